#pragma once

// The records the record-database transport speaks in: a plain value with an id (zone and name), one
// of six fixed kinds, a few typed fields, an optional attached body and the cloud's opaque version
// tag. Everything a library syncs travels inside these six kinds, mostly as an opaque body (a note, a
// card, a pack of previews, a snapshot, an original file), so no new kind is ever needed.

#include "sync/MacCard.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

class JSONElement;
class JSONWriter;

// The decoder's words for an enumeration object that does not name exactly one case.
inline constexpr const char* kOneKeyExpected = "Invalid number of keys found, expected one.";

// One field value: a text, a signed 64-bit number or bytes.
struct CloudField {
    enum class Kind { text, number, bytes };
    Kind kind = Kind::text;
    std::string data; // the text or the bytes
    std::int64_t number = 0;

    static CloudField ofText(std::string text) { return {Kind::text, std::move(text), 0}; }
    static CloudField ofNumber(std::int64_t value) { return {Kind::number, {}, value}; }
    static CloudField ofBytes(std::string bytes) { return {Kind::bytes, std::move(bytes), 0}; }

    const std::string* text() const { return kind == Kind::text ? &data : nullptr; }
    const std::string* bytes() const { return kind == Kind::bytes ? &data : nullptr; }
    std::optional<std::int64_t> numberValue() const {
        return kind == Kind::number ? std::optional<std::int64_t>(number) : std::nullopt;
    }

    bool operator==(const CloudField& other) const;

    // {"text":{"_0":"a"}}, {"number":{"_0":42}}, {"bytes":{"_0":"<base64>"}}.
    std::string json() const;
    void write(JSONWriter& writer) const;
    // The value, or the decoder's message: keys other than the three case names are ignored.
    static std::variant<CloudField, std::string> fromJSON(const JSONElement& element);
    static std::variant<CloudField, std::string> fromJSON(std::string_view text);
};

struct CloudRecord {
    struct ID {
        std::string zone;
        std::string name;
        bool operator==(const ID&) const = default;
        // By zone, then by name, in byte order (the names the engine makes are ASCII).
        std::strong_ordering operator<=>(const ID&) const = default;

        std::string json() const;
        void write(JSONWriter& writer) const;
        static std::optional<ID> fromJSON(const JSONElement& element);
        // A JSON list of ids, and back; nothing when any element is not an id.
        static void writeList(JSONWriter& writer, const std::vector<ID>& ids);
        static std::optional<std::vector<ID>> listFromJSON(const JSONElement& element);
    };
    struct IDHash {
        std::size_t operator()(const ID& id) const;
    };

    enum class Kind { library, card, note, previewPack, snapshot, original };
    static constexpr Kind kAllKinds[] = {Kind::library,     Kind::card,     Kind::note,
                                         Kind::previewPack, Kind::snapshot, Kind::original};
    // The record type written to the cloud: "Library", "MacCard", "Note", "PreviewPack", "Snapshot",
    // "Original"; its JSON form is that text as a string.
    static const char* recordType(Kind kind);
    static std::optional<Kind> kindOfRecordType(std::string_view type);

    ID id;
    Kind kind = Kind::library;
    std::map<std::string, CloudField> fields;
    std::optional<std::string> asset;
    std::optional<std::string> tag;

    bool operator==(const CloudRecord&) const = default;

    // A copy with only the named fields and no asset: what a fetch of some fields gives.
    CloudRecord withOnlyFields(const std::vector<std::string>& names) const;

    // Bodies up to this many bytes ride among the fields as "body"; larger ones as the asset.
    static constexpr std::size_t kLargestInlineBody = 786432;

    static CloudRecord withBody(std::string zone, std::string name, Kind kind, std::map<std::string, CloudField> fields,
                                std::string body);
    // "note-<mac>-<note name>", with "mac" and the body.
    static CloudRecord note(std::string zone, std::string_view mac, std::string_view noteName, std::string body);
    // "pack-<mac>-<pack name>", with "mac" and the body.
    static CloudRecord pack(std::string zone, std::string_view mac, std::string_view packName, std::string body);
    // "card-<mac>", with "mac" and the sealed card as the body. Throws std::invalid_argument when the
    // card has no JSON form.
    static CloudRecord card(std::string zone, const MacCard& card);
    // "snapshot-<mac>", with "mac", "changes" and the body.
    static CloudRecord snapshot(std::string zone, std::string_view mac, std::int64_t changes, std::string body);

    // The asset when there is one, else the "body" field when it holds bytes, else nothing. The
    // pointer is valid while the record is unchanged.
    static const std::string* body(const CloudRecord& record);
    // The size of the fields: each name's UTF-8 length plus its value's (text: its length; number:
    // 8; bytes: their count). The asset does not count.
    static std::int64_t fieldBytes(const CloudRecord& record);
    // (Mac id, note name) of a "note-<mac>-<note name>" record name, or nothing.
    static std::optional<std::pair<std::string, std::string>> noteParts(std::string_view recordName);
    // The card a card record carries, sealed and whole; nothing for any other record.
    static std::optional<MacCard> readCard(const CloudRecord& record);

    // The library zone "Library · <id>" and the file zone "Files · <id>" of a library.
    static std::string libraryZone(std::string_view libraryID);
    static std::string filesZone(std::string_view libraryID);
};

} // namespace roza
