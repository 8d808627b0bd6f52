/*
 * Turns field values and record ids into JSON and back, and builds the records a library syncs.
 * The builders for notes, packs, cards and snapshots compose a record name and then go through
 * withBody, which decides by size whether the bytes travel as a field or as the asset; body makes
 * the same distinction when reading. Decoding reports bad input through its return value, either
 * as a message or as nothing, and a list of ids is accepted or refused as a whole.
 */
#include "sync/CloudRecord.h"

#include "base/Digest.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"

#include <algorithm>

namespace roza {

// Compares just the member that the kind makes meaningful, so a leftover value in the other one
// does not make two fields differ.
bool CloudField::operator==(const CloudField& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::number ? number == other.number : data == other.data;
}

std::string CloudField::json() const {
    JSONWriter writer(false);
    write(writer);
    return writer.takeBytes();
}

void CloudField::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& field) {
        switch (kind) {
        case Kind::text:
            field.key("text").writeObject([&](ObjectWriter& value) { value.key("_0").writeString(data); });
            break;
        case Kind::number:
            field.key("number").writeObject([&](ObjectWriter& value) { value.key("_0").writeInteger(number); });
            break;
        case Kind::bytes:
            field.key("bytes").writeObject(
                [&](ObjectWriter& value) { value.key("_0").writeString(base64Encode(data)); });
            break;
        }
    });
}

std::variant<CloudField, std::string> CloudField::fromJSON(const JSONElement& element) {
    if (!element.isObject()) return std::string("Expected to decode a dictionary but found something else.");
    // The position in this list is what the switch below selects on: 0 is text, 1 is number and
    // the remaining index is bytes. Reordering the names means reordering the cases.
    const char* names[] = {"text", "number", "bytes"};
    std::optional<JSONElement> found;
    int which = -1;
    int present = 0;
    for (int i = 0; i < 3; ++i)
        if (auto member = element.member(names[i])) {
            found = member;
            which = i;
            ++present;
        }
    // Counts case names, not keys. An object with both "text" and "number" counts 2 and an empty
    // one counts 0, and both are refused. Past this point found holds a value and which is 0, 1 or
    // 2.
    if (present != 1) return std::string(kOneKeyExpected);
    auto payload = found->member("_0");
    if (!payload) return std::string("No value associated with key \"_0\".");
    switch (which) {
    case 0:
        if (auto text = payload->string()) return ofText(std::string(*text));
        return std::string("Expected to decode a string but found something else.");
    case 1:
        if (auto value = payload->signedInteger()) return ofNumber(*value);
        return std::string("Expected to decode a 64-bit integer but found something else.");
    default:
        if (auto text = payload->string())
            if (auto bytes = base64Decode(*text)) return ofBytes(std::move(*bytes));
        // Reached both when the payload is not a string and when its text does not decode, so the
        // two share one message.
        return std::string("Encountered Data is not valid Base64.");
    }
}

std::variant<CloudField, std::string> CloudField::fromJSON(std::string_view text) {
    JSONParser parser;
    auto root = parser.parse(text);
    if (!root) return std::string("The given data was not valid JSON.");
    return fromJSON(*root);
}

std::string CloudRecord::ID::json() const {
    JSONWriter writer(false);
    write(writer);
    return writer.takeBytes();
}

void CloudRecord::ID::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& id) {
        id.key("zone").writeString(zone);
        id.key("name").writeString(name);
    });
}

std::optional<CloudRecord::ID> CloudRecord::ID::fromJSON(const JSONElement& element) {
    auto zone = element.member("zone"), name = element.member("name");
    if (!zone || !name) return std::nullopt;
    // Both members must be strings. Empty strings pass here; whether a name is usable is not
    // judged at this point.
    auto zoneText = zone->string(), nameText = name->string();
    if (!zoneText || !nameText) return std::nullopt;
    return ID{std::string(*zoneText), std::string(*nameText)};
}

void CloudRecord::ID::writeList(JSONWriter& writer, const std::vector<ID>& ids) {
    writer.writeArray([&](ArrayWriter& list) {
        for (const ID& id : ids) id.write(list.element());
    });
}

std::optional<std::vector<CloudRecord::ID>> CloudRecord::ID::listFromJSON(const JSONElement& element) {
    if (!element.isArray()) return std::nullopt;
    std::vector<ID> ids;
    for (JSONElement each : element.elements()) {
        auto id = fromJSON(each);
        // One bad element discards the whole list, so a caller cannot mistake a shortened list for
        // a complete one. An empty array gives an empty list, not nothing.
        if (!id) return std::nullopt;
        ids.push_back(std::move(*id));
    }
    return ids;
}

CloudRecord CloudRecord::withOnlyFields(const std::vector<std::string>& names) const {
    // The tag is kept along with the id and kind, so the copy still tells which version it was
    // taken from. Requested names that the record lacks are simply not in the result.
    CloudRecord copy{id, kind, {}, std::nullopt, tag};
    for (const auto& [fieldName, value] : fields)
        if (std::find(names.begin(), names.end(), fieldName) != names.end()) copy.fields.emplace(fieldName, value);
    return copy;
}

std::size_t CloudRecord::IDHash::operator()(const ID& id) const {
    const std::size_t zone = std::hash<std::string>{}(id.zone);
    // The zone's hash is shifted and added before the exclusive or, which makes the order of the
    // two parts count. A plain exclusive or would give 0 for every id whose zone equals its name.
    return zone ^ (std::hash<std::string>{}(id.name) + 0x9e3779b97f4a7c15ull + (zone << 6) + (zone >> 2));
}

const char* CloudRecord::recordType(Kind kind) {
    switch (kind) {
    case Kind::library:
        return "Library";
    case Kind::card:
        return "MacCard";
    case Kind::note:
        return "Note";
    case Kind::previewPack:
        return "PreviewPack";
    case Kind::snapshot:
        return "Snapshot";
    case Kind::original:
        return "Original";
    }
    // Reached only by a value outside the six enumerators, since each of those returns inside the
    // switch.
    return "Library";
}

// Searches by calling recordType for each kind, so both directions share one table. The match is
// exact, including case: "Note" gives Kind::note and "note" gives nothing.
std::optional<CloudRecord::Kind> CloudRecord::kindOfRecordType(std::string_view type) {
    for (Kind kind : kAllKinds)
        if (type == recordType(kind)) return kind;
    return std::nullopt;
}

CloudRecord CloudRecord::withBody(std::string zone, std::string name, Kind kind,
                                  std::map<std::string, CloudField> fields, std::string body) {
    CloudRecord record{{std::move(zone), std::move(name)}, kind, std::move(fields), std::nullopt, std::nullopt};
    // The limit itself is still inline: 786432 bytes become the "body" field and 786433 become the
    // asset. An inline body replaces any "body" entry passed in fields. An empty body is stored
    // too, so reading it back gives an empty string and not a null pointer.
    if (body.size() <= kLargestInlineBody)
        record.fields["body"] = CloudField::ofBytes(std::move(body));
    else
        record.asset = std::move(body);
    return record;
}

CloudRecord CloudRecord::note(std::string zone, std::string_view mac, std::string_view noteName, std::string body) {
    return withBody(std::move(zone), "note-" + std::string(mac) + "-" + std::string(noteName), Kind::note,
                    {{"mac", CloudField::ofText(std::string(mac))}}, std::move(body));
}

CloudRecord CloudRecord::pack(std::string zone, std::string_view mac, std::string_view packName, std::string body) {
    return withBody(std::move(zone), "pack-" + std::string(mac) + "-" + std::string(packName), Kind::previewPack,
                    {{"mac", CloudField::ofText(std::string(mac))}}, std::move(body));
}

CloudRecord CloudRecord::card(std::string zone, const MacCard& card) {
    // The name depends on the Mac id alone, so within a zone a newer card has the same id as the
    // older one and takes its place instead of adding a record.
    return withBody(std::move(zone), "card-" + card.mac, Kind::card, {{"mac", CloudField::ofText(card.mac)}},
                    card.sealed());
}

CloudRecord CloudRecord::snapshot(std::string zone, std::string_view mac, std::int64_t changes, std::string body) {
    // As with cards, there is one snapshot name per Mac and zone; "changes" is a field of its own
    // and can be read without the body.
    return withBody(std::move(zone), "snapshot-" + std::string(mac), Kind::snapshot,
                    {{"mac", CloudField::ofText(std::string(mac))}, {"changes", CloudField::ofNumber(changes)}},
                    std::move(body));
}

const std::string* CloudRecord::body(const CloudRecord& record) {
    if (record.asset) return &*record.asset;
    auto field = record.fields.find("body");
    return field == record.fields.end() ? nullptr : field->second.bytes();
}

std::int64_t CloudRecord::fieldBytes(const CloudRecord& record) {
    std::int64_t total = 0;
    for (const auto& [name, value] : record.fields)
        total +=
            std::int64_t(name.size()) + (value.kind == CloudField::Kind::number ? 8 : std::int64_t(value.data.size()));
    return total;
}

std::optional<std::pair<std::string, std::string>> CloudRecord::noteParts(std::string_view recordName) {
    if (!recordName.starts_with("note-")) return std::nullopt;
    recordName.remove_prefix(5);
    // Cuts at the first dash after the prefix, so a note name may contain dashes but a Mac id must
    // not. "note-a1-x-y" gives "a1" and "x-y"; "note-a1" has no second dash and gives nothing.
    const auto dash = recordName.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(recordName.substr(0, dash)), std::string(recordName.substr(dash + 1))};
}

std::optional<MacCard> CloudRecord::readCard(const CloudRecord& record) {
    // The kind is tested before the body, so bytes from another kind of record are not handed to
    // unseal.
    if (record.kind != Kind::card) return std::nullopt;
    const std::string* bytes = body(record);
    if (!bytes) return std::nullopt;
    return MacCard::unseal(*bytes);
}

std::string CloudRecord::libraryZone(std::string_view libraryID) { return "Library \u00b7 " + std::string(libraryID); }

std::string CloudRecord::filesZone(std::string_view libraryID) { return "Files \u00b7 " + std::string(libraryID); }

} // namespace roza
