// The operations that move a board import job on: a new job and its id, a refresh, the pages the site
// readers answer, failed pictures, and the report that the cards and the extension's answer read.

#include "base/Clock.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "library/BoardImportJob.h"
#include "library/ItemIds.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <unordered_map>

namespace roza {

namespace {

// The note under which a provider's shortfall (entries the site counted but never showed) is kept.
const std::string* shortfallNote(std::string_view provider) {
    // The notes are static because callers get a pointer to them. Their texts must match the
    // singulars in pluralOf, or the plural falls back to a bare "s".
    static const std::array<std::pair<std::string_view, std::string>, 2> notes = {{
        {"pinterest", "pin Pinterest didn't show"},
        {"cosmos", "element Cosmos didn't show"},
    }};
    for (const auto& [name, note] : notes)
        if (name == provider) return &note;
    return nullptr;
}

// Looks for phrases that stay as they are, then for irregular plurals, and otherwise adds "s". A
// new reason whose plural changes inside the phrase needs a row in the table.
std::string pluralOf(std::string_view reason) {
    static constexpr std::array<std::string_view, 4> unchanged = {"already in this board", "already in Roza",
                                                                  "embedded media", "unsupported media"};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> plurals = {{
        {"advert or story card", "adverts and story cards"},
        {"pin without a picture", "pins without a picture"},
        {"link without a picture", "links without a picture"},
        {"embed without a picture", "embeds without a picture"},
        {"attachment without a preview", "attachments without a preview"},
        {"text or link post", "text and link posts"},
        {"picture on another site", "pictures on other sites"},
        {"pin Pinterest didn't show", "pins Pinterest didn't show"},
        {"element Cosmos didn't show", "elements Cosmos didn't show"},
        {"unreadable entry", "unreadable entries"},
    }};
    if (std::find(unchanged.begin(), unchanged.end(), reason) != unchanged.end()) return std::string(reason);
    for (const auto& [singular, plural] : plurals)
        if (singular == reason) return std::string(plural);
    return std::string(reason) + "s";
}

std::uint64_t noteCount(const CanonicalMap<std::uint64_t>& notes, std::string_view note) {
    auto found = notes.find(std::string(note));
    return found == notes.end() ? 0 : found->second;
}

// Values above the signed 64-bit maximum carry their decimal text along, because a double alone
// would round them: 9223372036854775809 keeps its last digit in the text.
JSONValue whole(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return JSONValue::integer(static_cast<std::int64_t>(value));
    return JSONValue::bigInteger(static_cast<double>(value), std::to_string(value));
}

JSONValue textOrNull(const std::optional<std::string>& text) {
    return text ? JSONValue::string(*text) : JSONValue::null();
}

} // namespace

// Count 1 takes the singular and everything else, 0 included, the plural: "1 unreadable entry", "3
// unreadable entries".
std::string BoardFeedItem::skipPhrase(std::string_view reason, std::uint64_t count) {
    return std::to_string(count) + " " + (count == 1 ? std::string(reason) : pluralOf(reason));
}

// Largest count first; equal counts go by the bytes of the note, so the order doesn't depend on
// how the notes arrived.
void sortSkipNotes(SkipNoteCounts& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return utf8BytesLess(a.first, b.first);
    });
}

// Covers the ranges below 0x20 and from 0x7F to 0x9F, so tabs and line breaks count as control
// characters too.
bool hasControlCharacter(std::string_view text) {
    for (Scalar c : decodeUtf8(text))
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return false;
}

BoardImportJob BoardImportJob::init(std::string provider, std::string url, std::string slug, std::string board) {
    static Counter counter;
    std::int64_t millis = wallMillis();
    assert(millis >= 0);
    BoardImportJob job;
    // The counter keeps two ids apart when both jobs are made in the same millisecond of one run.
    job.id = std::to_string(static_cast<std::uint64_t>(millis)) + "-" + std::to_string(counter.next());
    // Must stand before the next line, which moves `provider` away.
    job.cursor = firstCursor(provider);
    job.provider = std::move(provider);
    job.url = std::move(url);
    job.slug = std::move(slug);
    job.board = std::move(board);
    job.status = "running";
    return job;
}

std::string BoardImportJob::firstCursor(std::string_view provider) {
    return provider == "pinterest" || provider == "cosmos" ? "start" : "1";
}

// Takes the job back to its first page. With `seen` empty, every entry counts as new again. The
// id, status, `imported` and `usedExisting` are kept, so the saved total goes on across refreshes.
void BoardImportJob::resetForRefresh() {
    cursor = firstCursor(provider);
    seen.clear();
    pending.clear();
    failed.clear();
    existingMatches.clear();
    added = 0;
    skipped = 0;
    skipNotes.clear();
    error.reset();
    expected.reset();
    dismissed = false;
}

void BoardImportJob::applyPage(const BoardPage& page) {
    // The page's keys, each marked once it is known: the keys seen before are looked up in this small
    // table, so a page costs one pass over `seen` and no table of every key the job has seen.
    // A cheap sieve of the length and the last eight bytes turns most seen keys away before any hashing.
    const auto sieveSlot = [](std::string_view key) {
        // Each step shifts in one byte, so for keys of eight bytes or more the length is pushed
        // out and the last eight bytes remain; in shorter keys it still sits above them.
        std::uint64_t tail = key.size();
        for (std::size_t i = key.size() > 8 ? key.size() - 8 : 0; i < key.size(); ++i)
            tail = (tail << 8) | static_cast<unsigned char>(key[i]);
        // Keeps the top 16 bits, a slot from 0 to 65535, which is the size of the sieve.
        return static_cast<std::size_t>((tail * 0x9E3779B97F4A7C15ULL) >> 48);
    };
    std::vector<bool> sieve(0x10000, false);
    // The keys are views into `page.items`, which must stay unchanged while this table is in use.
    std::unordered_map<std::string_view, bool> taken;
    taken.reserve(page.items.size() * 2);
    for (const BoardFeedItem& item : page.items) {
        taken.emplace(item.key, false);
        sieve[sieveSlot(item.key)] = true;
    }
    for (const std::string& key : seen)
        if (sieve[sieveSlot(key)])
            if (auto found = taken.find(key); found != taken.end()) found->second = true;
    for (const BoardFeedItem& item : page.items) {
        bool& known = taken.find(item.key)->second;
        if (known) continue;
        // Marks the key at its first use, so a repeat within the same page is passed over as well.
        known = true;
        seen.push_back(item.key);
        if (item.image) {
            pending.push_back(*item.image);
        } else {
            ++skipped;
            ++skipNotes[item.skip ? *item.skip : std::string("unreadable entry")];
        }
    }
    // A page without a total keeps the one learned earlier, whereas the cursor is replaced even by
    // nothing, which marks the end of the board.
    if (page.expected) expected = page.expected;
    cursor = page.cursor;
    const std::string* note = shortfallNote(provider);
    // Worked out after the last page: 120 expected and 113 seen gives a note of 7. It is assigned,
    // not added, so applying a last page again can't double it, and it isn't part of `skipped`.
    if (!cursor && expected && note && seen.size() < *expected) skipNotes[*note] = *expected - seen.size();
}

// The flag is set on an error and left alone on success, so the caller must start it as false.
void BoardImportJob::applyFetch(const BoardFetchResult& result, bool& failedFlag) {
    if (const auto* page = std::get_if<BoardPage>(&result)) {
        applyPage(*page);
    } else {
        pause(std::get<BoardImportError>(result));
        failedFlag = true;
    }
}

// The cursor and the waiting pictures stay as they are, so the job can go on from the same place.
void BoardImportJob::pause(const BoardImportError& problem) {
    status = "paused";
    error = problem.message();
}

// `image` must not refer to an element of `pending`, since that element is erased before the copy
// into `failed` is made. The status is left as it is.
void BoardImportJob::recordFailure(const BoardImportImage& image, const BoardImportError& problem) {
    std::erase_if(pending, [&](const BoardImportImage& waiting) { return waiting.id == image.id; });
    failed.push_back(image);
    error = problem.message();
}

// Sorts a copy, leaving the job's own notes alone. 2 "already in Roza" and 5 "unreadable entry"
// read "5 unreadable entries, 2 already in Roza".
std::optional<std::string> BoardImportJob::skipNoteText() const {
    if (skipNotes.empty()) return std::nullopt;
    SkipNoteCounts notes(skipNotes.begin(), skipNotes.end());
    sortSkipNotes(notes);
    std::string text;
    for (const auto& [note, count] : notes) {
        if (!text.empty()) text += ", ";
        text += BoardFeedItem::skipPhrase(note, count);
    }
    return text;
}

JSONObject BoardImportJob::report(std::string_view libraryPath, bool running) const {
    std::uint64_t alreadyInRoza =
        noteCount(skipNotes, "already in this board") + noteCount(skipNotes, "already in Roza");
    JSONObject out;
    out.set("id", JSONValue::string(id));
    out.set("board", JSONValue::string(board));
    out.set("url", JSONValue::string(url));
    out.set("provider", JSONValue::string(provider));
    // A job stored as running while the caller says no worker has it is shown as paused, so the
    // card offers to resume it. The stored status doesn't change.
    out.set("status", JSONValue::string(status == "running" && !running ? "paused" : status));
    out.set("imported", whole(imported));
    out.set("added", whole(added));
    out.set("alreadyInRoza", whole(alreadyInRoza));
    // The comparison keeps the unsigned subtraction from wrapping: 10 skipped with 4 already in
    // Roza gives 6, and fewer skipped than already there gives 0.
    out.set("unsupported", whole(skipped > alreadyInRoza ? skipped - alreadyInRoza : 0));
    out.set("skipped", whole(skipped));
    out.set("failed", whole(failed.size()));
    out.set("canUseExisting", JSONValue::boolean(!existingMatches.empty()));
    out.set("remaining", whole(pending.size()));
    // A cursor means there are more pages to read, so this turns false once the last page has been
    // applied.
    out.set("finding", JSONValue::boolean(cursor.has_value()));
    out.set("skipNote", textOrNull(skipNoteText()));
    out.set("error", textOrNull(error));
    out.set("libraryPath", JSONValue::string(std::string(libraryPath)));
    return out;
}

} // namespace roza
