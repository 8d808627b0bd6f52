/*
 * Turns board import jobs, with their pictures and matches, into JSON and back. Each decode gives
 * nothing as soon as one of its reads fails, and a job's nested lists go through readRecords,
 * which calls the decode of each record, so one bad entry refuses the whole job. The slots in `m`
 * follow the order of the `keys` array beside them, so a key that is added or moved shifts the
 * indexes used after it. The write methods use the same key names, and the two sides have to
 * change together.
 */
#include "library/BoardImportJob.h"

#include "base/JSONFields.h"
#include "base/JSONWriter.h"

namespace roza {

namespace {

// The slot must hold a member, since it is dereferenced at once; callers test that first. On
// failure `out` may keep the records read so far, which does no harm as the callers then drop the
// whole job.
template <class Record> bool readRecords(const JSONMemberSlot& member, std::vector<Record>& out) {
    if (!member->isArray()) return false;
    out.clear();
    out.reserve(member->count());
    for (JSONElement entry : member->elements()) {
        auto record = Record::decode(entry);
        if (!record) return false;
        out.push_back(std::move(*record));
    }
    return true;
}

template <class Record> void writeRecords(JSONWriter& writer, const std::vector<Record>& records) {
    writer.writeArray([&](ArrayWriter& array) {
        for (const Record& record : records) record.write(array.element());
    });
}

// Keeps the key in the object with a null value when there is no text.
void writeOptionalText(JSONWriter& writer, const std::optional<std::string>& text) {
    if (text)
        writer.writeString(*text);
    else
        writer.writeNull();
}

} // namespace

std::optional<BoardImportImage> BoardImportImage::decode(const JSONElement& object) {
    if (!object.isObject()) return std::nullopt;
    static constexpr std::array<std::string_view, 5> keys = {"id", "title", "url", "source", "kind"};
    auto m = collectMembers(object, keys);
    BoardImportImage image;
    if (readRequired(m[0], image.id) && readRequired(m[1], image.title) && readRequired(m[2], image.url) &&
        readDefaulted(m[3], image.source) && readDefaulted(m[4], image.kind))
        return image;
    return std::nullopt;
}

void BoardImportImage::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& o) {
        o.key("id").writeUnsigned(id);
        o.key("title").writeString(title);
        o.key("url").writeString(url);
        o.key("source").writeString(source);
        o.key("kind").writeString(kind);
    });
}

std::optional<BoardImportJob::ExistingMatch> BoardImportJob::ExistingMatch::decode(const JSONElement& object) {
    if (!object.isObject()) return std::nullopt;
    static constexpr std::array<std::string_view, 2> keys = {"existingId", "sourceUrl"};
    auto m = collectMembers(object, keys);
    ExistingMatch match;
    if (readRequired(m[0], match.existingId) && readRequired(m[1], match.sourceUrl)) return match;
    return std::nullopt;
}

void BoardImportJob::ExistingMatch::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& o) {
        o.key("existingId").writeString(existingId);
        o.key("sourceUrl").writeString(sourceUrl);
    });
}

std::optional<BoardImportJob> BoardImportJob::decode(const JSONElement& object) {
    if (!object.isObject()) return std::nullopt;
    static constexpr std::array<std::string_view, 19> keys = {
        "id",        "provider",        "url",   "slug",      "board",   "status",       "cursor",
        "pending",   "failed",          "seen",  "imported",  "added",   "usedExisting", "skipped",
        "skipNotes", "existingMatches", "error", "dismissed", "expected"};
    auto m = collectMembers(object, keys);
    BoardImportJob job;
    // The chain stops at the first failure, and `m[7]` and `m[8]` are tested before readRecords
    // dereferences them. Both lists are required: a null is refused like a missing member, because
    // it is not an array.
    bool ok = readRequired(m[0], job.id) && readDefaulted(m[1], job.provider) && readRequired(m[2], job.url) &&
              readRequired(m[3], job.slug) && readRequired(m[4], job.board) && readRequired(m[5], job.status) &&
              readOptional(m[6], job.cursor) && m[7] && readRecords(m[7], job.pending) && m[8] &&
              readRecords(m[8], job.failed) && readRequired(m[9], job.seen) && readRequired(m[10], job.imported) &&
              readDefaulted(m[11], job.added) && readDefaulted(m[12], job.usedExisting) &&
              readRequired(m[13], job.skipped);
    if (!ok) return std::nullopt;
    // Missing or null notes leave the map empty; any other value that is not an object refuses the
    // job, as does a single count that cannot be read.
    if (m[14] && !m[14]->isNull()) {
        if (!m[14]->isObject()) return std::nullopt;
        for (auto [note, count] : m[14]->members()) {
            std::uint64_t value = 0;
            if (!readValue(count, value)) return std::nullopt;
            job.skipNotes.insert_or_assign(std::string(note), value);
        }
    }
    // Missing or null means no matches, unlike `pending` and `failed`, which must be there.
    if (m[15] && !m[15]->isNull() && !readRecords(m[15], job.existingMatches)) return std::nullopt;
    if (readOptional(m[16], job.error) && readRequired(m[17], job.dismissed) && readOptional(m[18], job.expected))
        return job;
    return std::nullopt;
}

void BoardImportJob::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& o) {
        o.key("id").writeString(id);
        o.key("provider").writeString(provider);
        o.key("url").writeString(url);
        o.key("slug").writeString(slug);
        o.key("board").writeString(board);
        o.key("status").writeString(status);
        writeOptionalText(o.key("cursor"), cursor);
        writeRecords(o.key("pending"), pending);
        writeRecords(o.key("failed"), failed);
        o.key("seen").writeStringArray(seen);
        o.key("imported").writeUnsigned(imported);
        o.key("added").writeUnsigned(added);
        o.key("usedExisting").writeUnsigned(usedExisting);
        o.key("skipped").writeUnsigned(skipped);
        // Written even without notes, as an empty object, which decode reads back as an empty map.
        o.key("skipNotes").writeObject([&](ObjectWriter& notes) {
            notes.writeMembers(skipNotes, [](JSONWriter& w, std::uint64_t count) { w.writeUnsigned(count); });
        });
        writeRecords(o.key("existingMatches"), existingMatches);
        writeOptionalText(o.key("error"), error);
        o.key("dismissed").writeBool(dismissed);
        // Left out altogether when the site gave no count, whereas an absent cursor or error is
        // written as null.
        if (expected) o.key("expected").writeUnsigned(*expected);
    });
}

} // namespace roza
