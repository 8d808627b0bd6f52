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

class JSONElement;
class JSONWriter;

// Counters by a name (a machine, a snapshot) and an incarnation in decimal: a card's "read" map and
// the snapshot covers an engine keeps are stored in this one form.
using CounterTable = std::map<std::string, std::map<std::string, std::uint64_t>>;
void writeCounterTable(JSONWriter& writer, const CounterTable& table);
// The table of a JSON object of objects of unsigned integers; nothing for anything else.
std::optional<CounterTable> readCounterTable(const JSONElement& element);

struct MacCard {
    // Per other machine, per incarnation in decimal: the highest counter up to which every change of
    // that incarnation from counter 1 on is held.
    using ReadMap = CounterTable;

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
    void write(JSONWriter& writer) const;
    // The JSON sealed with its digest line: the bytes of a card file.
    std::string sealed() const;
    // The card of a card file, or nothing when the seal does not hold byte for byte or the JSON lacks
    // a required key ("mac", "name", "incarnation", "last", "read", "at") or has one of the wrong type.
    static std::optional<MacCard> unseal(std::string_view bytes);
    static std::optional<MacCard> fromJSON(std::string_view json);

    // Up to which counter this card has read `of`'s changes of an incarnation (in decimal): 0 when it
    // says nothing of them.
    std::uint64_t readUpTo(const std::string& of, const std::string& incarnation) const;
};

} // namespace roza
