/*
 * Drives library saves, removals and canvas changes, then reads the resulting files under the sync
 * folder back as text. A segment starts with a head line, and each recorded turn adds its change
 * lines, then held lines, then one turn line. The identity's mac names the folder and its
 * incarnation names the segment, so those paths exist only once a save has made an identity. The
 * journal also keeps state in memory between saves, which resetState drops to imitate a new start.
 * Some tests call writeLines or recordCanvas directly to control exactly which changes are
 * written.
 */
#include "library/JournalRecord.h"

#include "base/Clock.h"
#include "base/JSONParser.h"
#include "JournalFixture.h"
#include "library/JournalBases.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalLines.h"
#include "library/JournalReading.h"
#include "library/JournalTurn.h"
#include "library/LibraryLine.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "records/SyncCoding.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

using namespace roza;

namespace {

struct JournalRecordTest : JournalFixture {

    // Needs a save to have made the identity first. Without one the expectation fails and an empty
    // identity comes back, so the test goes on to report wrong paths instead of reading an empty
    // optional.
    SyncIdentity identity() const {
        auto cached = SyncIdentity::cached(library.root);
        EXPECT_TRUE(cached);
        return cached ? *cached : SyncIdentity{};
    }
    fs::path syncFolder() const { return SyncIdentity::syncFolder(library.root); }
    fs::path macFolder() const { return syncFolder() / "journal" / identity().mac; }
    // The first segment has no number in its name; later ones of the same incarnation get a
    // suffix, such as "-2".
    fs::path segment(const std::string& suffix = "") const {
        return macFolder() / (identity().incarnation + suffix + ".jsonl");
    }

    // A missing file gives an empty list, so the caller's check of the line count is what reports
    // it. Text after the last line feed is not returned and fails the expectation, so a file with
    // a cut line has to be read with readFile.
    static std::vector<std::string> lines(const fs::path& file) {
        std::vector<std::string> out;
        auto text = readFile(file);
        if (!text) return out;
        std::size_t start = 0;
        // For "a\nb\n" start moves from 0 to 2 to 4, which equals the size, so nothing is left
        // over.
        for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text->substr(start, end - start));
        EXPECT_EQ(start, text->size()) << "a line without its line feed in " << file;
        return out;
    }

    // Gives nothing for text that is not JSON and for lines that do not decode to a change, such
    // as head and turn lines.
    static std::optional<SyncChange> change(const std::string& line) {
        JSONParser parser;
        auto root = parser.parse(line);
        if (!root) return std::nullopt;
        auto decoded = readSyncChange(*root);
        if (auto* made = std::get_if<SyncChange>(&decoded)) return *made;
        return std::nullopt;
    }

    // Keeps the order of the file, so the last element is the newest change in that segment.
    std::vector<SyncChange> changesIn(const fs::path& file) const {
        std::vector<SyncChange> out;
        for (const auto& line : lines(file))
            if (auto made = change(line)) out.push_back(*made);
        return out;
    }

    // The start of a turn line up to the wall time, which a test cannot predict. The stamp is
    // taken from library.json as it is now, so call this after the save being checked and before
    // the next one.
    std::string savedTurn(const std::string& by = "app") const {
        return "{\"by\":\"" + by + "\",\"saved\":\"" + Journal::fileStamp(library.root / "library.json") +
               "\",\"wall\":";
    }

    static bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

    // Writes the list without going through a recorded save, so the segment's first lines come
    // from the edit or save that follows.
    void writeStarter(int items = 2) const {
        Manifest manifest;
        for (int i = 1; i <= items; ++i) manifest.items.push_back(item("i" + std::to_string(i)));
        manifest.folders = {"A"};
        writeList(manifest);
    }

    // Puts one item in the trash; the true after the op marks the change as braked.
    static Journal::Diff::Change braked(std::string id) {
        return {SyncTarget{SyncTarget::Kind::item, std::move(id)}, SyncOp{SyncOp::Set{"trash", SyncValue::flag(true)}},
                true, std::nullopt, std::nullopt};
    }
};

} // namespace

TEST_F(JournalRecordTest, aSaveThroughTheStoreLeavesItsChangesHeldLinesAndOneTurnLine) {
    writeStarter(3);
    edit([](Manifest& m) {
        m.items.changing(0).starred = true;
        // Takes out i2. As nothing declares the removal, it must come out as a held line and not
        // as a change that would forget the item.
        m.items.erase(m.items.begin() + 1); // gone without a declared reason
    });
    auto written = lines(segment());
    // The head, the starred change, the held line for i2 and the turn line.
    ASSERT_EQ(written.size(), 4u);
    // The keys after the version are compared up to "opened", whose time differs from run to run.
    EXPECT_TRUE(startsWith(written[0], "{\"app\":\"" ROZA_VERSION "\",\"inc\":\"" + identity().incarnation +
                                           "\",\"journal\":1,\"library\":\"" + identity().library + "\",\"mac\":\"" +
                                           identity().mac + "\",\"opened\":"))
        << written[0];
    EXPECT_TRUE(written[0].ends_with(",\"seg\":1}"));
    auto starred = change(written[1]);
    ASSERT_TRUE(starred);
    EXPECT_EQ(starred->target, (SyncTarget{SyncTarget::Kind::item, "i1"}));
    EXPECT_EQ(starred->op, (SyncOp{SyncOp::Set{"starred", SyncValue::flag(true)}}));
    // The counter of a new incarnation starts at 1.
    EXPECT_EQ(starred->id, (ChangeID{identity().mac, *Journal::incarnationNumber(identity().incarnation), 1}));
    EXPECT_EQ(written[2], "{\"held\":\"absent\",\"kind\":\"item\",\"ids\":[\"i2\"]}");
    EXPECT_TRUE(startsWith(written[3], savedTurn())) << written[3];
    EXPECT_EQ(Journal::heldAbsentCount(), 1);

    // The next save appends, without a head line; a save that changes nothing leaves its turn line.
    edit([](Manifest&) {});
    written = lines(segment());
    ASSERT_EQ(written.size(), 5u);
    EXPECT_TRUE(startsWith(written[4], savedTurn()));
    EXPECT_TRUE(Journal::lastSave(Journal::libraryKey(library.root, identity().mac)));
}

TEST_F(JournalRecordTest, aSaveWithoutATurnWritesItsTurnLineOnly) {
    writeStarter();
    // Saves without a read for change before it, so there is no earlier manifest to compare with
    // and no change lines can be made. The two lines are the head and the turn.
    store.save(Manifest::parse(listText()));
    auto written = lines(segment());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(startsWith(written[1], savedTurn()));
}

// A library just made (its first save of an empty list) records the saves that follow however soon
// the first one's base is taken: a long next save (a million items) lets it be taken meanwhile, and
// the library, having no base before, is not waiting on outside changes.
TEST_F(JournalRecordTest, aSaveAfterALibraryIsMadeIsRecordedOnceTheFirstSavesBaseIsTaken) {
    store.ensureLibrary();
    // Puts the first save's base in place before the second save, instead of leaving their order
    // to chance.
    Journal::flushBasesAtExit();
    ASSERT_TRUE(Journal::hasBase(identity().mac));
    Manifest manifest;
    manifest.items.push_back(item("i1"));
    store.save(manifest);
    EXPECT_EQ(Journal::unrecordedCount(), 0);
    EXPECT_FALSE(fs::exists(syncFolder() / "journal" / "unrecorded.jsonl"));
    EXPECT_TRUE(startsWith(lines(segment()).back(), savedTurn())) << lines(segment()).back();
}

TEST_F(JournalRecordTest, theSavesAuthorIsNamedAndSyncWritesNothing) {
    writeStarter();
    {
        Journal::AuthorScope window("window");
        edit([](Manifest& m) { m.items.changing(0).title = "x"; });
    }
    EXPECT_TRUE(startsWith(lines(segment()).back(), savedTurn("window")));
    const auto before = lines(segment()).size();
    {
        // Changes written by sync came from another Mac, so recording them here would claim them
        // as this Mac's own. The last save still moves on to the synced manifest and the new file
        // stamp, as the checks below show.
        Journal::AuthorScope sync("sync");
        edit([](Manifest& m) { m.items.changing(0).title = "from another Mac"; });
    }
    EXPECT_EQ(lines(segment()).size(), before);
    auto last = Journal::lastSave(Journal::libraryKey(library.root, identity().mac));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->manifest->items[0].title, "from another Mac");
    EXPECT_EQ(last->stamp, Journal::fileStamp(library.root / "library.json"));
}

TEST_F(JournalRecordTest, anItemRemovedForGoodLeavesAGoneLine) {
    writeStarter();
    {
        Manifest m = Manifest::parse(listText());
        // The hash has to be in the list before the removal, because the gone line carries it as
        // "fp".
        m.items.changing(1).hash = "h2";
        writeList(m);
    }
    {
        LibraryLine::Guard line(library.root);
        EXPECT_EQ(store.removeItems({"i2"}), 1);
    }
    auto forgot = changesIn(segment());
    // A removal through removeItems is a declared one: it leaves a Forget change, where an
    // undeclared loss leaves only a held line.
    ASSERT_EQ(forgot.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SyncOp::Forget>(forgot[0].op.value));
    auto gone = lines(syncFolder() / "gone" / (identity().mac + ".jsonl"));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_TRUE(startsWith(gone[0], "{\"at\":"));
    // The gone line names the id of the Forget change, which ties the two files together.
    EXPECT_TRUE(gone[0].ends_with(",\"change\":\"" + Journal::changeIdText(forgot[0].id) +
                                  "\",\"fp\":\"h2\",\"item\":\"i2\",\"kind\":\"image\"}"))
        << gone[0];
}

TEST_F(JournalRecordTest, aTagRemovalSeesTheAddsItKnowsOfAndTheBaseAdd) {
    writeStarter();
    auto tag = [](bool on) {
        return [on](Manifest& m) {
            m.tags = {"red"};
            m.items.changing(0).tags = on ? std::vector<std::string>{"red"} : std::vector<std::string>{};
        };
    };
    // Takes an empty op only for its type and searches from the end, so it finds the newest change
    // of that type.
    auto lastOp = [&](auto type) {
        auto all = changesIn(segment());
        for (auto i = all.rbegin(); i != all.rend(); ++i)
            if (std::holds_alternative<decltype(type)>(i->op.value)) return *i;
        ADD_FAILURE() << "no such change";
        return SyncChange{};
    };
    edit(tag(true));
    SyncChange firstAdd = lastOp(SyncOp::TagAdd{});
    const std::string tagId = std::get<SyncOp::TagAdd>(firstAdd.op.value).tag;
    // The id of the base add is worked out from the item and the tag's id and has no line in the
    // segment, yet both removals below must list it.
    const ChangeID base = Journal::baseTag("i1", tagId);

    edit(tag(false));
    EXPECT_EQ(std::get<SyncOp::TagRemove>(lastOp(SyncOp::TagRemove{}).op.value).seen,
              (std::vector<ChangeID>{firstAdd.id, base}));

    edit(tag(true));
    SyncChange secondAdd = lastOp(SyncOp::TagAdd{});
    Journal::resetState(); // as after a new start: the known adds are read back from the segment
    edit(tag(false));
    // The first add was covered by the first removal, so only the second add and the base add are
    // listed now.
    EXPECT_EQ(std::get<SyncOp::TagRemove>(lastOp(SyncOp::TagRemove{}).op.value).seen,
              (std::vector<ChangeID>{secondAdd.id, base}));
}

TEST_F(JournalRecordTest, theClockNeverRunsBackAcrossLaunchesEvenFromTheFuture) {
    writeStarter();
    edit([](Manifest& m) { m.items.changing(0).starred = true; });
    // One hour ahead, in milliseconds.
    const std::int64_t future = wallMillis() + 3600000;
    // Any segment in this Mac's folder counts when the clock is set up again, not just the one
    // being written.
    appendToFile(macFolder() / "older.jsonl", Journal::savedTurnLine("app", "s", future) + "\n");
    Journal::resetState();
    edit([](Manifest& m) { m.items.changing(0).starred = false; });
    auto all = changesIn(segment());
    ASSERT_EQ(all.size(), 2u);
    // The real time is behind the time read back, so the wall part stays at the future value and
    // the logical part steps from 0 to 1. Taking the real time instead would order this change
    // before the turn line already written.
    EXPECT_EQ(all[1].stamp, (Stamp{future, 1, identity().mac}));
}

TEST_F(JournalRecordTest, noLineFollowsACutLine) {
    writeStarter();
    edit([](Manifest& m) { m.items.changing(0).starred = true; });
    appendToFile(segment(), "{\"by\":\"app\",\"sa"); // what a killed write left
    // Without the reset the journal would go on with what it remembers of the segment instead of
    // looking at how the file ends.
    Journal::resetState();
    edit([](Manifest& m) { m.items.changing(0).starred = false; });
    auto cut = readFile(segment());
    ASSERT_TRUE(cut);
    // The cut segment must stay as it was. A line appended there would be glued to the half line,
    // and both would be unreadable.
    EXPECT_TRUE(cut->ends_with("{\"by\":\"app\",\"sa"));
    auto next = lines(segment("-2"));
    // The new segment gets its own head line, then the change and the turn line.
    ASSERT_EQ(next.size(), 3u);
    EXPECT_TRUE(next[0].ends_with(",\"seg\":2}"));
}

TEST_F(JournalRecordTest, savesThatCannotBeRecordedAreCountedAndLeftInUnrecorded) {
    // No library here: no identity can be made.
    Journal::recordSave(std::make_shared<const Manifest>(), library.root, std::nullopt, "", true);
    // The path is written out because the other helpers need an identity, and here there is none.
    auto unrecorded = lines(library.root / ".roza-sync" / "journal" / "unrecorded.jsonl");
    ASSERT_EQ(unrecorded.size(), 1u);
    // The empty "saved" is the stamp handed to recordSave.
    EXPECT_TRUE(startsWith(unrecorded[0], "{\"saved\":\"\",\"unrecorded\":\"no-identity\",\"wall\":")) << unrecorded[0];
    EXPECT_EQ(Journal::unrecordedCount(), 1);
}

TEST_F(JournalRecordTest, anUnreadableCatalogueHoldsTheLibrary) {
    writeStarter();
    edit([](Manifest&) {});
    // Replaces the catalogue after a normal save has made the identity and the sync folder, so the
    // catalogue is the one thing wrong.
    writeReplacing(syncFolder() / "ids.json", "{\"v\":2}");
    edit([](Manifest& m) { m.items.changing(0).starred = true; });
    edit([](Manifest& m) { m.items.changing(0).starred = false; });
    auto unrecorded = lines(syncFolder() / "journal" / "unrecorded.jsonl");
    // The first save fails on the catalogue itself, which puts the library on hold. The second is
    // turned away by that hold, hence its different reason.
    ASSERT_EQ(unrecorded.size(), 2u);
    EXPECT_NE(unrecorded[0].find("\"unrecorded\":\"ids-unreadable\""), std::string::npos);
    EXPECT_NE(unrecorded[1].find("\"unrecorded\":\"outside-waiting\""), std::string::npos);
    EXPECT_EQ(Journal::unrecordedCount(), 2);
    auto held = readFile(syncFolder() / "held" / (identity().mac + ".json"));
    ASSERT_TRUE(held);
    EXPECT_TRUE(startsWith(*held, "{\"at\":"));
    // The second read finds a list that no journal line accounts for and cannot record it either.
    EXPECT_TRUE(held->ends_with(",\"reason\":\"unrecorded\",\"v\":1}")) << *held;
    EXPECT_EQ(changesIn(segment()).size(), 0u);
}

TEST_F(JournalRecordTest, aFailedAppendMovesToTheNextSegmentAndGivesTheCounterBack) {
    writeStarter();
    edit([](Manifest&) {});
    SyncIdentity me = identity();
    fs::remove(segment());
    // A folder at the segment's path makes the append fail whatever rights the test runs with,
    // which a read-only file would not do for root.
    fs::create_directories(segment()); // the segment cannot be appended to
    std::vector<Journal::Diff::Change> two = {braked("i1"), braked("i2")};
    EXPECT_FALSE(Journal::writeLines(&two, nullptr, library.root, me, nullptr, true, "app", "s"));
    EXPECT_EQ(Journal::unrecordedCount(), 1);
    auto unrecorded = lines(syncFolder() / "journal" / "unrecorded.jsonl");
    ASSERT_EQ(unrecorded.size(), 1u);
    EXPECT_NE(unrecorded[0].find("\"unrecorded\":\"short-write\""), std::string::npos);

    EXPECT_TRUE(Journal::writeLines(&two, nullptr, library.root, me, nullptr, true, "app", "s"));
    auto next = lines(segment("-2"));
    ASSERT_EQ(next.size(), 4u);
    EXPECT_TRUE(next[0].ends_with(",\"seg\":2}"));
    // The failed write had taken 1 and 2 and must hand them back; otherwise these would be 3 and 4
    // and leave a gap in the counters.
    EXPECT_EQ(change(next[1])->id.counter, 1u);
    EXPECT_EQ(change(next[2])->id.counter, 2u);

    // Through the store, the library is then held until the journal prepares it again.
    fs::remove(segment("-2"));
    fs::create_directories(segment("-2"));
    edit([](Manifest& m) { m.items.changing(0).starred = true; });
    edit([](Manifest& m) { m.items.changing(0).starred = false; });
    // The next read for change finds the unrecorded save and records it as an outside change in the
    // next segment, which lifts the hold.
    unrecorded = lines(syncFolder() / "journal" / "unrecorded.jsonl");
    // One line more than before: the first of the two edits failed, the second was recorded.
    ASSERT_EQ(unrecorded.size(), 2u);
    EXPECT_NE(unrecorded[1].find("\"unrecorded\":\"short-write\""), std::string::npos);
    EXPECT_FALSE(fs::exists(syncFolder() / "held" / (me.mac + ".json")));
}

TEST_F(JournalRecordTest, manyBrakedChangesAreHeldAsMass) {
    struct Row {
        int live, braked;
        bool mass;
    };
    // Both the share and the plain number count. Ten of a hundred is mass, but nine of a hundred
    // and ten of a thousand are not. Fifty-one is mass even among ten thousand, about half a
    // percent, while fifty of a thousand, five percent, is not.
    const Row rows[] = {{100, 10, true}, {1000, 10, false}, {10000, 51, true}, {100, 9, false}, {1000, 50, false}};
    writeStarter();
    edit([](Manifest&) {});
    for (const Row& row : rows) {
        Manifest before;
        for (int i = 0; i < row.live; ++i) before.items.push_back(item("x" + std::to_string(i)));
        std::vector<Journal::Diff::Change> changes;
        for (int i = 0; i < row.braked; ++i) changes.push_back(braked("x" + std::to_string(i)));
        // All rows append to the same segment, so each one looks only at the end of the file.
        ASSERT_TRUE(Journal::writeLines(&changes, nullptr, library.root, identity(), &before, true, "app", "s"));
        auto written = lines(segment());
        // The turn line is last, so a held line would be just before it. Without one, this is the
        // last change line and the prefix does not match.
        const std::string& held = written[written.size() - 2];
        EXPECT_EQ(startsWith(held, "{\"held\":\"mass\",\"ids\":[\"" + identity().mac + "."), row.mass)
            << row.live << " " << row.braked;
    }
}

TEST_F(JournalRecordTest, anOutsideTurnWithNothingToSayWritesNothing) {
    writeStarter();
    edit([](Manifest&) {});
    const auto before = lines(segment()).size();
    std::vector<Journal::Diff::Change> none;
    // The false makes this an outside turn, which is dropped when it has no changes and nothing
    // held. A save's turn line is written even then.
    EXPECT_TRUE(Journal::writeLines(&none, nullptr, library.root, identity(), nullptr, false, "app", "s"));
    EXPECT_EQ(lines(segment()).size(), before);
    std::map<std::string, std::vector<std::string>> absent{{"board", {"b1"}}};
    EXPECT_TRUE(Journal::writeLines(&none, &absent, library.root, identity(), nullptr, false, "app", "s"));
    auto written = lines(segment());
    // Names that went missing are worth a record without any change: one held line and one turn
    // line.
    ASSERT_EQ(written.size(), before + 2);
    EXPECT_TRUE(startsWith(written.back(), "{\"by\":\"app\",\"outside\":\"s\",\"wall\":"));
}

TEST_F(JournalRecordTest, canvasSavesShareTheBooksCounterAndClock) {
    writeStarter();
    edit([](Manifest& m) { m.items.changing(0).starred = true; });
    SyncIdentity me = identity();
    const SyncTarget thing{SyncTarget::Kind::thing, "t1"};
    std::vector<Journal::CanvasChange> changes = {{thing, SyncOp{SyncOp::Remove{}}},
                                                  {thing, SyncOp{SyncOp::Restore{}}}};
    // An entry without ids writes no line, so only the "absent" one shows up below.
    std::vector<Journal::CanvasHeld> held = {{"absent", {"t9"}}, {"empty", {}}};
    ASSERT_TRUE(
        Journal::recordCanvas(changes, held, {"b", "a"}, library.root, me, "Moods", "1/2/3.000000000", "canvas"));

    auto written = lines(macFolder() / "canvas" / (me.incarnation + ".jsonl"));
    // The head, two changes, one held line and the turn line.
    ASSERT_EQ(written.size(), 5u);
    EXPECT_TRUE(startsWith(written[0], "{\"app\":\"" ROZA_VERSION "\",\"canvas\":1,\"inc\":"));
    auto first = change(written[1]), second = change(written[2]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id.counter, 2u); // the library save took 1
    EXPECT_EQ(second->id.counter, 3u);
    // The names left on the canvas were passed as b, a and come out sorted in the turn line that
    // follows.
    EXPECT_EQ(written[3], "{\"held\":\"absent\",\"kind\":\"thing\",\"ids\":[\"t9\"]}");
    EXPECT_TRUE(startsWith(written[4], "{\"by\":\"canvas\",\"canvas\":\"Moods\",\"canvasSaved\":\"1/2/"
                                       "3.000000000\",\"left\":[\"a\",\"b\"],\"logic\":"));
    JSONParser parser;
    auto turn = parser.parse(written[4]);
    Journal::ClockReading turnStamp{*turn->member("wall")->signedInteger(),
                                    static_cast<std::uint32_t>(*turn->member("logic")->unsignedInteger())};
    // The turn line takes its own tick of the clock, so it is newer than the last change it
    // closes.
    EXPECT_TRUE(turnStamp.newerThan({second->stamp.wall, second->stamp.logic}));

    // A failed canvas append moves only the canvas segment on.
    fs::remove(macFolder() / "canvas" / (me.incarnation + ".jsonl"));
    fs::create_directories(macFolder() / "canvas" / (me.incarnation + ".jsonl"));
    EXPECT_FALSE(Journal::recordCanvas({}, {}, {}, library.root, me, "Moods", "s", "sync"));
    EXPECT_EQ(Journal::unrecordedCount(), 1);
    // Unlike a library save, a canvas save by sync does write its turn line. With no changes the
    // new segment holds just the head and that line, and an empty "left" is omitted.
    EXPECT_TRUE(Journal::recordCanvas({}, {}, {}, library.root, me, "Moods", "s", "sync"));
    auto next = lines(macFolder() / "canvas" / (me.incarnation + "-2.jsonl"));
    ASSERT_EQ(next.size(), 2u);
    EXPECT_TRUE(next[0].ends_with(",\"seg\":2}"));
    EXPECT_TRUE(startsWith(next[1], "{\"by\":\"sync\",\"canvas\":\"Moods\",\"canvasSaved\":\"s\",\"logic\":"));
    edit([](Manifest& m) { m.items.changing(0).starred = false; });
    EXPECT_EQ(changesIn(segment()).size(), 2u); // the library segment is still the first
}
