// The same-moment rounds of the writeline group. Each batch makes a library of 24 links and, round
// after round, starts a window, two panels and an import (and now and then a remover) at one moment,
// all changing one picture; only the library line orders them. After each round, and again at the
// batch's end, every change is looked for; the journal must replay the starting library into the
// one the batch ended with, by its own replay and through the sync core's replica.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "intake/Importer.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "library/PanelEdits.h"
#include "library/ReadMemory.h"
#include "library/TagWriter.h"
#include "selftest/Fixtures.h"
#include "selftest/groups/WriteLineGroup.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"
#include "sync/JournalReplay.h"
#include "sync/SyncOrder.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <latch>
#include <map>
#include <semaphore>
#include <set>
#include <unordered_set>
#include <vector>

namespace roza::SelfTest {

namespace fs = std::filesystem;

namespace {

// Lets several writers loose on one library at once and counts the changes that can't be found
// afterwards. sameMoment cuts the wanted rounds into batches and sums their records.
// sameMomentBatch seeds a new library, builds a list of closures for each round and gives it to
// runTogether, which returns once they have all finished, so checkRound reads a settled list.
// Expected values are worked out again from the round number, so writers and checks must keep to
// the same formulas. Two sets run through a batch: lost holds texts already counted as missing,
// gone holds what the removers were sent to take out; finishBatch needs both.
constexpr int kBatchRounds = 50;
constexpr int kPictures = 24;
// Four writers run in each round and up to two removers join them. Round 49 has both (49 % 10 is
// 9, 49 % 25 is 24), which makes six. This is also the ceiling of the semaphores in runTogether,
// so a further kind of writer means raising it.
constexpr int kMostWriters = 6;

using Writer = std::function<void()>;

// The writers run on a pool with a thread for each writer a round can have: every writer parks until
// all of its round have started, so a pool with fewer threads than writers would never let them go.
ThreadPool& writersPool() {
    static ThreadPool* pool = new ThreadPool(kMostWriters); // lives as long as the process
    return *pool;
}

// A picture comes back every 24 rounds, each time with the other star and board. Round 6 stars w6
// and moves it to Even; round 30 is w6 again, but 30 / 24 is 1, so it is unstarred and moved to
// Odd. A change lost on the second visit therefore shows, as the old value differs from the wanted
// one.
std::string pictureId(int round) { return "w" + std::to_string(round % kPictures); }
bool starFor(int round) { return (round / kPictures) % 2 == 0; }
std::string boardFor(bool starred) { return starred ? "Even" : "Odd"; }

// The ids w0 to w23 must match what pictureId gives, and the two folders what boardFor gives.
Manifest fixtureList() {
    Manifest manifest;
    std::vector<LibraryItem> items;
    for (int i = 0; i < kPictures; ++i) {
        LibraryItem item = fixtureLink("w" + std::to_string(i), "Picture " + std::to_string(i));
        item.addedAt = static_cast<std::uint64_t>(i);
        items.push_back(std::move(item));
    }
    manifest.items = ItemList(std::move(items));
    manifest.folders = {"Even", "Odd"};
    return manifest;
}

// A 2 × 2 PNG, every pixel (red, green, 128).
std::string roundPicture(int red, int green) {
    // Twelve bytes, three for each of the four pixels.
    std::vector<unsigned char> rgb;
    for (int pixel = 0; pixel < 4; ++pixel) {
        rgb.push_back(static_cast<unsigned char>(red));
        rgb.push_back(static_cast<unsigned char>(green));
        rgb.push_back(128);
    }
    return makePNG(2, 2, rgb).value_or("");
}

fs::path makeRoundsLibrary(const fs::path& folder) {
    const fs::path library = folder / ("writeline-" + uuidString());
    std::error_code ignored;
    // With an error code passed in, a folder that can't be made raises no filesystem exception
    // here.
    fs::create_directories(library / "files", ignored);
    fs::create_directories(library / "thumbs", ignored);
    return library;
}

// Star and board go in one patch under one hold of the line, so they count as a single change to
// the picture.
Writer windowWriter(const fs::path& library, int round) {
    return [library, round] {
        const bool starred = starFor(round);
        JSONObject patch;
        patch.set("starred", JSONValue::boolean(starred));
        patch.set("folder", JSONValue::string(boardFor(starred)));
        const JSONValue value = JSONValue::object(std::move(patch));
        underLine(library, [&](const LibraryStore& store) { store.updateItems({pictureId(round)}, value); });
    };
}

// A panel adds its comment, gives the line up, then adds its tag, so another writer may come between.
Writer panelWriter(const fs::path& library, int round, const std::string& comment, const std::string& tag) {
    return [library, round, comment, tag] {
        underLine(library, [&](const LibraryStore& store) {
            // The patch is made from the item the store hands over while the line is held. One
            // made from an earlier copy could leave out a comment the other panel has just added.
            store.updateItemsEach({pictureId(round)}, [&](const LibraryItem& item) -> std::optional<JSONValue> {
                return patchAddingNote(item, comment, round);
            });
        });
        underLine(library, [&](const LibraryStore& store) {
            store.updateItemsEach({pictureId(round)},
                                  [&](const LibraryItem& item) { return TagWriter::patchAddingTag(item, tag); });
        });
    };
}

Writer importWriter(const fs::path& library, int round, const std::string& picture) {
    // The thumbnails are drawn after the line is given up, as a save from outside does; a picture
    // without them loses nothing of the list.
    return [library, round, picture] {
        quietly([&] {
            // The title is the only mark by which checkRound and finishBatch find this save again.
            Importer(library).saveMediaData(picture, "save " + std::to_string(round), "", ".png", std::nullopt);
        });
    };
}

// Takes the second panel's tag of the round before off that round's picture: in round 9 it removes
// u8 from w8 while the window and panels change w9. It needs a round of at least 1, and the tag
// must be spelled as RoundTexts spells otherTag.
Writer tagRemover(const fs::path& library, int round) {
    return [library, round] {
        const std::string tag = "u" + std::to_string(round - 1);
        underLine(library, [&](const LibraryStore& store) {
            store.updateItemsEach({pictureId(round - 1)},
                                  [&](const LibraryItem& item) { return patchRemovingTag(item, tag); });
        });
    };
}

Writer saveRemover(const fs::path& library, const std::string& id) {
    return [library, id] { underLine(library, [&](const LibraryStore& store) { store.removeItems({id}); }); };
}

// Every writer is started and parked before any may begin, then all are let go together.
void runTogether(const std::vector<Writer>& writers) {
    const auto count = static_cast<std::ptrdiff_t>(writers.size());
    std::counting_semaphore<kMostWriters> ready(0);
    std::counting_semaphore<kMostWriters> go(0);
    std::latch finished(count);
    for (const Writer& writer : writers) {
        // The writer is copied into the task, but the semaphores and the latch are held by
        // reference, so this function must not return before the latch reaches zero. A writer has
        // to return normally, since one that threw would skip its count_down.
        writersPool().async([&, writer] {
            ready.release();
            go.acquire();
            writer();
            finished.count_down();
        });
    }
    // One permit is taken for each writer, so the loop ends only when all of them are at the gate;
    // a single release then opens it for all.
    for (std::ptrdiff_t i = 0; i < count; ++i) ready.acquire();
    go.release(count);
    finished.wait();
}

// A null item gives an empty list, so a missing picture counts as having lost both comments. Notes
// without a string under "text" are passed over.
std::vector<std::string> commentTexts(const LibraryItem* item) {
    std::vector<std::string> texts;
    if (!item) return texts;
    for (const JSONValue& note : item->notes) {
        const JSONObject* object = note.objectValue();
        const JSONValue* text = object ? object->find("text") : nullptr;
        if (text && text->stringValue()) texts.push_back(*text->stringValue());
    }
    return texts;
}

// Of texts or of an item's tags.
template <class Texts> bool holds(const Texts& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The pointer leads into the given manifest and is good only as long as that manifest is. Null
// means no item has the id.
const LibraryItem* firstWithId(const Manifest& manifest, const std::string& id) {
    for (const LibraryItem& item : manifest.items)
        if (item.id == id) return &item;
    return nullptr;
}

const LibraryItem* firstTitled(const Manifest& manifest, const std::string& title) {
    for (const LibraryItem& item : manifest.items)
        if (item.title == title) return &item;
    return nullptr;
}

// The texts differ from round to round, so a missing one names its round and its writer: round 7
// gives "note 7", "other 7", "t7", "u7" and "save 7".
struct RoundTexts {
    std::string note, otherNote, tag, otherTag, save;
    explicit RoundTexts(int round)
        : note("note " + std::to_string(round)), otherNote("other " + std::to_string(round)),
          tag("t" + std::to_string(round)), otherTag("u" + std::to_string(round)),
          save("save " + std::to_string(round)) {}
};

// What a round's read finds missing, counted into the record and remembered as lost.
void checkRound(const Manifest& manifest, int round, SameMoment& record, std::set<std::string>& lost) {
    const RoundTexts texts(round);
    const LibraryItem* item = firstWithId(manifest, pictureId(round));
    const bool starred = starFor(round);
    // A picture that is gone altogether counts as one lost star and one lost board; its comments
    // and tags are counted by the loops below.
    if (!item) {
        ++record.lostStars;
        ++record.lostBoards;
    } else {
        if (item->starred != starred) ++record.lostStars;
        if (item->folder != boardFor(starred)) ++record.lostBoards;
    }
    const std::vector<std::string> comments = commentTexts(item);
    for (const std::string& comment : {texts.note, texts.otherNote}) {
        if (holds(comments, comment)) continue;
        ++record.lostNotes;
        // Remembered so that finishBatch doesn't count the same loss a second time.
        lost.insert(comment);
    }
    for (const std::string& tag : {texts.tag, texts.otherTag}) {
        if (item && holds(item->tags, tag)) continue;
        ++record.lostTags;
        lost.insert(tag);
    }
    if (!firstTitled(manifest, texts.save)) {
        ++record.lostSaves;
        lost.insert(texts.save);
    }
}

// A library whose catalogue can't be had is treated as having an empty one.
NameIds::Catalogue catalogueOf(const fs::path& library) {
    return NameIds::read(library).value_or(NameIds::Catalogue{});
}

// The batch's end: the journal against the library it ended as, and every round looked for again.
void finishBatch(const fs::path& library, const Manifest& startingList, const NameIds::Catalogue& startingIds,
                 const std::set<std::string>& gone, const std::set<std::string>& lost, SameMoment& record) {
    // Cleared before the final reading, so that it doesn't rest on what the rounds left in the
    // shared memory.
    ReadMemory::shared().clear();
    const Manifest finalList = LibraryReading(library).manifest();
    const std::vector<SyncChange> lines = JournalReplay::readJournal(library);
    const NameIds::Catalogue finalIds = catalogueOf(library);

    JournalReplay replay = JournalReplay::ofManifest(startingList, startingIds);
    // The lines are applied in the order the journal gives them, on top of the starting list.
    for (const SyncChange& line : lines) replay.apply(line.target.kind, line.target.id, line.op);
    const JournalReplay found = JournalReplay::ofManifest(finalList, finalIds);
    std::optional<std::string> note = JournalReplay::firstDifference(replay.settled(), found.settled());
    // Runs only when the first comparison found no difference, so a batch adds at most one to
    // journalMisses, with one note to explain it.
    if (!note) note = JournalReplay::libraryMismatch(startingList, startingIds, lines, finalList, finalIds.boards);
    if (note) {
        record.journalMisses = 1;
        record.journalNote = note;
    }
    const auto held = JournalReplay::heldCounts(library);
    const auto absent = held.find("absent");
    record.absent = absent == held.end() ? 0 : absent->second;
    std::unordered_set<ChangeID, ChangeIDHash> ids;
    for (const SyncChange& line : lines) ids.insert(line.id);
    // Each line beyond the first with the same id counts once: three lines sharing one id give 3 -
    // 1 = 2.
    record.repeatedIds = static_cast<std::int64_t>(lines.size() - ids.size());
    record.outside = JournalReplay::outsideLines(library);
    if (finalList.fileUnreadable) record.unreadable = true;

    std::map<std::string, const LibraryItem*> byId;
    std::set<std::string> titles;
    for (const LibraryItem& item : finalList.items) {
        // emplace keeps the first item of a repeated id, the same one firstWithId would find. The
        // pointers lead into finalList, which outlives the map.
        byId.emplace(item.id, &item);
        titles.insert(item.title);
    }
    // Stars and boards are left out here because later rounds rightly overwrite them: round 24
    // unstars the w0 that round 0 starred. Comments, tags and saves pile up, so one that was there
    // after its own round and is missing now was lost later.
    for (int round = 0; round < record.rounds; ++round) {
        const RoundTexts texts(round);
        const auto at = byId.find(pictureId(round));
        const LibraryItem* item = at == byId.end() ? nullptr : at->second;
        const std::vector<std::string> comments = commentTexts(item);
        for (const std::string& comment : {texts.note, texts.otherNote})
            if (!holds(comments, comment) && !lost.count(comment)) ++record.lostNotes;
        for (const std::string& tag : {texts.tag, texts.otherTag})
            if (!(item && holds(item->tags, tag)) && !lost.count(tag) && !gone.count(tag)) ++record.lostTags;
        if (!titles.count(texts.save) && !lost.count(texts.save) && !gone.count(texts.save)) ++record.lostSaves;
        // The opposite case: a tag or save that a remover took out and that is here again, or
        // still, means the removal was lost. It is counted with the tags or the saves.
        if (gone.count(texts.otherTag) && item && holds(item->tags, texts.otherTag)) ++record.lostTags;
        if (gone.count(texts.save) && titles.count(texts.save)) ++record.lostSaves;
    }
}

} // namespace

void SameMoment::add(const SameMoment& batch) {
    rounds += batch.rounds;
    lostStars += batch.lostStars;
    lostNotes += batch.lostNotes;
    lostTags += batch.lostTags;
    lostBoards += batch.lostBoards;
    lostSaves += batch.lostSaves;
    unreadable = unreadable || batch.unreadable;
    unlined += batch.unlined;
    seconds += batch.seconds;
    journalMisses += batch.journalMisses;
    // The first batch with a note keeps its place; later notes are dropped, though their misses
    // are still added.
    if (!journalNote) journalNote = batch.journalNote;
    absent += batch.absent;
    repeatedIds += batch.repeatedIds;
    outside += batch.outside;
    compares += batch.compares;
}

// Comments and tags are set against twice the rounds, because two panels each add one of both in
// every round.
std::string SameMoment::summary() const {
    std::string words = std::to_string(rounds) + " rounds in " + decimalText(seconds, 1) + " s: lost " +
                        std::to_string(lostStars) + " stars, " + std::to_string(lostBoards) + " board moves, " +
                        std::to_string(lostNotes) + " of " + std::to_string(2 * rounds) + " comments, " +
                        std::to_string(lostTags) + " of " + std::to_string(2 * rounds) + " tags, " +
                        std::to_string(lostSaves) + " saves";
    if (unreadable) words += ", library.json unreadable";
    return words;
}

std::int64_t writeLineRounds() {
    // Falls back to 1000 rounds, twenty full batches, when the variable gives no whole number.
    return wholeDecimal(Environment::value("ROZA_WRITELINE_ROUNDS").value_or("")).value_or(1000);
}

SameMoment sameMoment(std::int64_t rounds, const std::optional<fs::path>& folder) {
    SameMoment total;
    // 120 rounds run as batches of 50, 50 and 20, each in its own library. The loop goes down by
    // the rounds the batch reports, so the record must carry the number it was given. Zero or
    // fewer rounds run nothing and return an empty total.
    for (std::int64_t left = rounds; left > 0;) {
        const SameMoment batch = sameMomentBatch(static_cast<int>(std::min<std::int64_t>(left, kBatchRounds)), folder);
        total.add(batch);
        left -= batch.rounds;
    }
    return total;
}

SameMoment sameMomentBatch(int rounds, const std::optional<fs::path>& folder) {
    const fs::path library = folder ? makeRoundsLibrary(*folder) : makeTempLibrary("writeline");
    const Manifest startingList = fixtureList();
    underLine(library, [&](const LibraryStore& store) { store.writeManifest(startingList, false); });

    // Read after the list is written and before any writer starts, so the ids belong to the same
    // state as startingList, from which the journal is replayed.
    const NameIds::Catalogue startingIds = catalogueOf(library);
    std::vector<std::string> pictures;
    // The round number is spread over two colour bytes, so the rounds of a batch get different
    // pictures: round 300 gives red 44 and green 1. They are drawn before the clock starts.
    for (int round = 0; round < rounds; ++round) pictures.push_back(roundPicture(round % 256, round / 256));
    // The count isn't kept per library, so the batch reports only how far it rose from here.
    const std::int64_t baseline = LibraryLine::unlinedCount();
    std::set<std::string> gone;
    std::set<std::string> lost;
    SameMoment record;
    record.rounds = rounds;
    const auto start = std::chrono::steady_clock::now();

    for (int round = 0; round < rounds; ++round) {
        const RoundTexts texts(round);
        std::vector<Writer> writers = {windowWriter(library, round), panelWriter(library, round, texts.note, texts.tag),
                                       panelWriter(library, round, texts.otherNote, texts.otherTag),
                                       importWriter(library, round, pictures[static_cast<std::size_t>(round)])};
        // Rounds 9, 19, 29 and so on. The tag was looked for at the end of its own round, before
        // this removal, so putting it in gone hides no earlier loss.
        if (round % 10 == 9) {
            gone.insert("u" + std::to_string(round - 1));
            writers.push_back(tagRemover(library, round));
        }
        if (round % 25 == 24) {
            const LibraryReading reading(library);
            const std::string title = "save " + std::to_string(round - 1);
            // A save goes into gone only if it is there to remove; if the round before lost it,
            // checkRound has already counted it. The writer keeps its own copy of the id, as this
            // reading ends with the block, before the writers run.
            if (const LibraryItem* earlier = firstTitled(reading.manifest(), title)) {
                gone.insert(title);
                writers.push_back(saveRemover(library, earlier->id));
            }
        }
        runTogether(writers);

        // Made after every writer has finished, so a change missing here is lost and not merely
        // late.
        const LibraryReading reading(library);
        if (reading.manifest().fileUnreadable) record.unreadable = true;
        checkRound(reading.manifest(), round, record, lost);
    }

    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record.unlined = LibraryLine::unlinedCount() - baseline;
    // Must come before the library is removed, since it reads the list, the journal and the ids
    // from it. The time is already taken, so this work isn't part of it.
    finishBatch(library, startingList, startingIds, gone, lost, record);
    removeQuietly(library);
    return record;
}

} // namespace roza::SelfTest
