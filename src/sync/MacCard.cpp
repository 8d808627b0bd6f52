/*
 * Writes a machine's card as sealed text and reads it back, refusing the whole card on any doubt.
 * Going out, sealed takes the text of json, which write fills, and adds its digest line. Coming
 * in, unseal checks that line before fromJSON looks at the text; fromJSON called directly checks
 * no seal. The counter table functions serve the card's "read" map in both directions.
 */
#include "sync/MacCard.h"

#include "base/Digest.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"

namespace roza {

void writeCounterTable(JSONWriter& writer, const CounterTable& table) {
    writer.writeObject([&](ObjectWriter& names) {
        for (const auto& [name, incarnations] : table)
            names.key(name).writeObject([&](ObjectWriter& counters) {
                for (const auto& [incarnation, counter] : incarnations)
                    counters.key(incarnation).writeUnsigned(counter);
            });
    });
}

std::optional<CounterTable> readCounterTable(const JSONElement& element) {
    if (!element.isObject()) return std::nullopt;
    CounterTable table;
    // One wrong value rejects the whole table, so a caller never works with part of the counters.
    // A name with an empty object is kept, with no counters under it.
    for (auto [name, incarnations] : element.members()) {
        if (!incarnations.isObject()) return std::nullopt;
        auto& entry = table[std::string(name)];
        for (auto [incarnation, counter] : incarnations.members()) {
            auto value = counter.unsignedInteger();
            if (!value) return std::nullopt;
            entry[std::string(incarnation)] = *value;
        }
    }
    return table;
}

std::string MacCard::json() const {
    JSONWriter writer(false);
    write(writer);
    return writer.takeBytes();
}

// The keys are written by hand in alphabetical order, so a new one must go in at its sorted place.
// "digest" and "left" are left out when unset, not written as null.
void MacCard::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& card) {
        card.key("at").writeInteger(at);
        if (digest) card.key("digest").writeString(*digest);
        card.key("incarnation").writeUnsigned(incarnation);
        card.key("last").writeUnsigned(last);
        if (left) card.key("left").writeBool(*left);
        card.key("mac").writeString(mac);
        card.key("name").writeString(name);
        writeCounterTable(card.key("read"), read);
    });
}

std::string MacCard::sealed() const {
    std::string text = json();
    // The digest is taken before the line feed is added, so it covers the JSON alone, just as
    // unseal cuts it.
    std::string digestLine = sha256Hex(text);
    text += '\n';
    text += digestLine;
    return text;
}

std::optional<MacCard> MacCard::unseal(std::string_view bytes) {
    // The seal is the last line: a card written over several lines still reads.
    const auto feed = bytes.rfind('\n');
    if (feed == std::string_view::npos) return std::nullopt;
    const std::string_view text = bytes.substr(0, feed);
    // The 65 is the line feed and 64 hexadecimal digits: a text of 100 bytes needs a file of
    // exactly 165. A line feed after the digest would itself be the last one found, and the card
    // would be refused.
    if (bytes.size() != feed + 65 || bytes.substr(feed + 1) != sha256Hex(text)) return std::nullopt;
    return fromJSON(text);
}

// Looks up with find at both levels, so asking about an unknown machine or incarnation adds no
// entry.
std::uint64_t MacCard::readUpTo(const std::string& of, const std::string& incarnation) const {
    auto byMac = read.find(of);
    if (byMac == read.end()) return 0;
    auto found = byMac->second.find(incarnation);
    return found == byMac->second.end() ? 0 : found->second;
}

std::optional<MacCard> MacCard::fromJSON(std::string_view json) {
    JSONParser parser;
    auto root = parser.parse(json);
    if (!root || !root->isObject()) return std::nullopt;
    MacCard card;
    auto mac = root->member("mac"), name = root->member("name"), incarnation = root->member("incarnation"),
         last = root->member("last"), read = root->member("read"), at = root->member("at");
    if (!mac || !name || !incarnation || !last || !read || !at) return std::nullopt;
    auto macText = mac->string(), nameText = name->string();
    auto incarnationValue = incarnation->unsignedInteger(), lastValue = last->unsignedInteger();
    auto atValue = at->signedInteger();
    auto readTable = readCounterTable(*read);
    if (!macText || !nameText || !incarnationValue || !lastValue || !atValue || !readTable) return std::nullopt;
    card.mac = std::string(*macText);
    card.name = std::string(*nameText);
    card.incarnation = *incarnationValue;
    card.last = *lastValue;
    card.at = *atValue;
    card.read = std::move(*readTable);
    // The two optional keys may be absent or null, which both leave the member unset, but a value
    // of the wrong type refuses the card.
    if (auto digest = root->member("digest"); digest && !digest->isNull()) {
        auto text = digest->string();
        if (!text) return std::nullopt;
        card.digest = std::string(*text);
    }
    if (auto left = root->member("left"); left && !left->isNull()) {
        auto flag = left->boolean();
        if (!flag) return std::nullopt;
        card.left = *flag;
    }
    return card;
}

} // namespace roza
