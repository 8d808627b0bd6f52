/*
 * Turns the report of one import job into the values and wording that its card shows. The record
 * is read through small helpers that replace missing or mistyped members with defaults, and it is
 * refused just when one of three required texts is absent. The text functions then derive their
 * wording from the filled fields and change nothing, testing their conditions in order so that the
 * first match decides. One table joins the buckets to their raw names and labels and is read by
 * position, so its order must agree with the enum and with the counts in resultRows.
 */
#include "boards/BoardImportCard.h"

#include "base/JSONValue.h"
#include "base/Text.h"
#include "boards/StrictJSON.h"

#include <array>
#include <limits>

namespace roza {

namespace {

const std::string* textAt(const JSONObject& record, std::string_view key) {
    const JSONValue* value = record.find(key);
    return value ? value->stringValue() : nullptr;
}

// Counts arrive as unsigned values but are kept signed, so one above the signed maximum is clamped
// instead of wrapping to a negative: 9223372036854775808 becomes 9223372036854775807. A missing
// member, or one that is no integer, counts as 0.
std::int64_t countAt(const JSONObject& record, std::string_view key) {
    const JSONValue* value = record.find(key);
    if (!value) return 0;
    if (auto whole = Strict::wholeValue(*value))
        return *whole > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : std::int64_t(*whole);
    return value->integerValue().value_or(0);
}

bool flagAt(const JSONObject& record, std::string_view key) {
    const JSONValue* value = record.find(key);
    return value && value->boolValue().value_or(false);
}

std::optional<std::string> optionalTextAt(const JSONObject& record, std::string_view key) {
    if (const std::string* text = textAt(record, key)) return *text;
    return std::nullopt;
}

struct BucketInfo {
    BoardImportCard::Bucket bucket;
    std::string_view name;
    std::string_view label;
};

// bucketName and bucketLabel use the enum value as the index here, so a new bucket needs its row
// at the same position as in the enum.
constexpr std::array<BucketInfo, 4> kBuckets = {{
    {BoardImportCard::Bucket::added, "added", "Added"},
    {BoardImportCard::Bucket::alreadyInRoza, "alreadyInRoza", "Already in Roza"},
    {BoardImportCard::Bucket::unsupported, "unsupported", "Unsupported"},
    {BoardImportCard::Bucket::failed, "failed", "Failed"},
}};

} // namespace

std::optional<BoardImportCard> BoardImportCard::fromRecord(const JSONObject& record) {
    const std::string* id = textAt(record, "id");
    const std::string* board = textAt(record, "board");
    const std::string* status = textAt(record, "status");
    // The test is for presence, not content: an empty text is accepted, while a missing or
    // non-text member refuses the whole record.
    if (!id || !board || !status) return std::nullopt;
    BoardImportCard card;
    card.id = *id;
    card.board = *board;
    card.status = *status;
    card.url = optionalTextAt(record, "url").value_or("");
    card.provider = optionalTextAt(record, "provider").value_or("arena");
    card.imported = countAt(record, "imported");
    card.added = countAt(record, "added");
    card.alreadyInRoza = countAt(record, "alreadyInRoza");
    card.unsupported = countAt(record, "unsupported");
    card.skipped = countAt(record, "skipped");
    card.failed = countAt(record, "failed");
    card.remaining = countAt(record, "remaining");
    card.canUseExisting = flagAt(record, "canUseExisting");
    card.finding = flagAt(record, "finding");
    card.skipNote = optionalTextAt(record, "skipNote");
    card.error = optionalTextAt(record, "error");
    card.libraryPath = optionalTextAt(record, "libraryPath").value_or("");
    return card;
}

std::optional<BoardImportCard::Bucket> BoardImportCard::bucketNamed(std::string_view raw) {
    for (const BucketInfo& info : kBuckets)
        if (info.name == raw) return info.bucket;
    return std::nullopt;
}

std::string_view BoardImportCard::bucketName(Bucket bucket) { return kBuckets[std::size_t(bucket)].name; }
std::string_view BoardImportCard::bucketLabel(Bucket bucket) { return kBuckets[std::size_t(bucket)].label; }

// Goes by the status text first. "running" and any status not listed fall through to the last
// line, where `finding` picks the wording.
std::string BoardImportCard::statusTitle() const {
    if (status == "removed") return "Board deleted";
    // Tests `imported`, not `added`, so a job that has saved items before still reads as complete
    // when its latest pass added none.
    if (status == "completed") return imported >= 1 ? "Import complete" : "Nothing to import";
    if (status == "cancelled") return "Import cancelled";
    if (status == "partial") return "Import finished with errors";
    if (status == "paused") return "Import paused";
    if (status == "queued") return "Waiting in line";
    return finding ? "Finding items" : "Importing";
}

// The saved count is shown even at zero, the others from 1 up: 0 imported with 4 skipped gives "0
// saved, 4 skipped".
std::string BoardImportCard::summary() const {
    std::string line = std::to_string(imported) + " saved";
    if (remaining >= 1) line += ", " + std::to_string(remaining) + " queued";
    if (skipped >= 1) line += ", " + std::to_string(skipped) + " skipped";
    if (failed >= 1) line += ", " + std::to_string(failed) + " failed";
    return line;
}

// "completed" and "removed" get no button. For a stopped job the failed count picks the wording,
// whatever else is still waiting.
std::optional<std::string> BoardImportCard::actionTitle() const {
    if (status == "running" || status == "queued") return "Cancel";
    if (status == "paused" || status == "partial" || status == "cancelled")
        return failed >= 1 ? "Retry failed items" : "Resume";
    return std::nullopt;
}

// Failures come before success: 40 added and 1 failed gives "Some items didn't import", not the
// ready text.
std::string BoardImportCard::doneTitle() const {
    if (failed >= 1) return "Some items didn't import";
    if (added >= 1) return board + " is ready";
    if (alreadyInRoza >= 1) return "Already in Roza";
    return "Nothing was added";
}

// The offer to use existing items outranks the retry hint, so a board with both shows the offer.
std::optional<std::string> BoardImportCard::doneLine() const {
    if (canUseExisting) return "You can add the existing items to this board.";
    if (failed >= 1) return "The rest are in the board. You can retry just the failed ones.";
    if (unsupported >= 1 && added == 0) return "It had no pictures or videos Roza can open.";
    return std::nullopt;
}

std::vector<BoardImportCard::Row> BoardImportCard::resultRows() const {
    // Listed in the order of kBuckets, since the loop pairs the two by index.
    const std::array<std::int64_t, 4> counts = {added, alreadyInRoza, unsupported, failed};
    std::vector<Row> rows;
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (counts[i] >= 1) rows.push_back({kBuckets[i].bucket, std::string(kBuckets[i].label), counts[i]});
    return rows;
}

} // namespace roza
