#pragma once

// A release's version: three whole numbers and the pre-release parts after the first "-".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct Version {
    int core[3] = {0, 0, 0};
    std::vector<std::string> pre;

    // A leading "v" is dropped; the core needs exactly three whole numbers joined by "."; every
    // pre-release part is non-empty and made of ASCII letters, digits and "." only. None otherwise.
    static std::optional<Version> parse(std::string_view text);
    // A beta by its numbers: the third is not 0, or there is a pre-release part.
    bool betaNumbering() const { return core[2] != 0 || !pre.empty(); }
};

} // namespace roza
