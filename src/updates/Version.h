#pragma once

// A release's version: three whole numbers and the pre-release parts after the first "-", in the
// order releases come out (a release comes after its betas; numeric parts compare as numbers).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct Version {
    std::int64_t core[3] = {0, 0, 0};
    std::vector<std::string> pre;

    // A leading "v" is dropped; the rest splits at its first "-" into the core and the pre-release
    // text, each non-empty and made of ASCII letters, digits and "." only (so no version text can
    // name another folder). The core is exactly three decimal numbers; the pre-release text's
    // parts are its non-empty pieces between dots. None otherwise.
    static std::optional<Version> parse(std::string_view text);
    // One of a version's whole numbers: decimal digits only, and within 64 bits; a longer number is
    // no number, as a piece of text that is not one.
    static std::optional<std::int64_t> number(std::string_view piece);
    // A beta by its numbers: the third is not 0, or there is a pre-release part.
    bool betaNumbering() const { return core[2] != 0 || !pre.empty(); }

    // True when this version comes before `other`.
    bool precedes(const Version& other) const;
    bool operator==(const Version& other) const;
    bool operator<(const Version& other) const { return precedes(other); }
};

} // namespace roza
