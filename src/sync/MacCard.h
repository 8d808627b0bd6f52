#pragma once

// A machine's card in a mailbox ("cards/<mac>.card"): who it is, how far it has got with its own
// changes, and up to where it holds every change of every other machine. The file is the card's JSON
// (compact, keys sorted at every level), a line feed and the lower-case hexadecimal SHA-256 of that
// text, with nothing after it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct MacCard {
    // Per other machine, per incarnation in decimal: the highest counter up to which every change of
    // that incarnation from counter 1 on is held.
    using ReadMap = std::map<std::string, std::map<std::string, std::uint64_t>>;

    std::string mac;
    std::string name;
    std::uint64_t incarnation = 0;
    std::uint64_t last = 0;
    ReadMap read;
    std::int64_t at = 0; // milliseconds since 1970
    std::optional<std::string> digest;
    std::optional<bool> left;

    bool operator==(const MacCard&) const = default;

    std::string json() const;
    // The JSON sealed with its digest line: the bytes of a card file.
    std::string sealed() const;
    // The card of a card file, or nothing when the seal does not hold byte for byte or the JSON lacks
    // a required key ("mac", "name", "incarnation", "last", "read", "at") or has one of the wrong type.
    static std::optional<MacCard> unseal(std::string_view bytes);
    static std::optional<MacCard> fromJSON(std::string_view json);
};

} // namespace roza
