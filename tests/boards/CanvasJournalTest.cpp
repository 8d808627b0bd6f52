/*
 * Checks how canvas changes reach the journal: each state is saved through the fixture or written
 * behind its back, and the journal, told as short lines by described(), is compared with the lines
 * expected. A board's base, the things and file stamp last accounted for, is what the next state
 * is compared with; it lives on disk and in memory, and some tests make the two disagree. Calling
 * openFirstTime() after a canvas is written has it taken as found, while calling it before has the
 * first save recorded. relaunch() followed by recoverCanvases() plays a later opening.
 */
#include "CanvasJournalFixture.h"

#include "library/JournalBases.h"
#include "library/JournalTurn.h"
#include "library/LibraryLine.h"

#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;
using Thing = BoardCanvas::Thing;
using Strings = std::vector<std::string>;

namespace {

// The bases of this test program live in a folder of its own under the temporary folder.
struct BasesEnvironment : ::testing::Environment {
    fs::path folder;
    void SetUp() override {
        // The process id keeps two runs at the same time from sharing, and at the end deleting,
        // one folder.
        folder = fs::temp_directory_path() / ("roza-canvas-bases-tests-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        roza::Environment::standIn("TMPDIR", folder.string());
        roza::Environment::standIn("ROZA_SELFTEST", "canvas");
    }
    void TearDown() override {
        // With an error code passed in, remove_all reports a failure there instead of throwing, so
        // a folder that cannot be removed does not upset the end of the run.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};
// Registered while statics are initialised, so SetUp runs before the first test. GoogleTest owns
// the object and deletes it.
[[maybe_unused]] auto* const basesEnvironment = ::testing::AddGlobalTestEnvironment(new BasesEnvironment);

// The id is set over whatever noteThing() gave, so that the expected journal lines can name the
// note.
Thing note(std::string id, double x = 0) {
    Thing thing = BoardCanvas::noteThing("gold", "", {x, 0, 200, 200});
    thing.fields.set("id", JSONValue::string(std::move(id)));
    return thing;
}

Thing picture(std::string id, std::string item) {
    Thing thing = BoardCanvas::itemThing(item, {0, 0, 240, 300});
    thing.fields.set("id", JSONValue::string(std::move(id)));
    return thing;
}

struct CanvasJournalTest : CanvasJournalFixture {
    std::string b;
    void SetUp() override {
        CanvasJournalFixture::SetUp();
        b = boardID();
    }
    // The journal names a thing by board id and key joined with a slash; "left" and the gone set
    // of a base hold the bare key.
    std::string t(const std::string& key) const { return b + "/" + key; }

    // The first opening of the library: canvases already there are taken as found.
    void openFirstTime() {
        CanvasJournal::recoverCanvases(library.root);
        // ASSERT returns from this helper only: a failure is reported, but the calling test runs
        // on.
        ASSERT_TRUE(CanvasJournal::hasBegun(mac()));
    }
};

} // namespace

// Taken as found means that a base is written but no journal line. The base carries the file's
// stamp, so with the file unchanged the second check has nothing to record.
TEST_F(CanvasJournalTest, theFirstCheckTakesCanvasesAsFoundAndASecondRecordsNothing) {
    writeOutside({note("a"), note("b", 300)});
    openFirstTime();
    EXPECT_EQ(described(), Strings{});
    auto base = CanvasJournal::readBase(mac(), b);
    ASSERT_TRUE(base);
    EXPECT_EQ(*base->stamp, Journal::fileStamp(canvasFile()));
    EXPECT_EQ(base->things.size(), 2u);

    relaunch();
    CanvasJournal::recoverCanvases(library.root);
    EXPECT_EQ(described(), Strings{});
}

TEST_F(CanvasJournalTest, aChangeMadeWhileClosedIsRecordedOnceByOutside) {
    writeOutside({note("a"), note("b", 300)});
    openFirstTime();
    writeOutside({note("a", 50), note("c", 600)}); // b taken away, c added, a moved
    relaunch();
    CanvasJournal::recoverCanvases(library.root);
    // The base has a at 0 and b at 300, the file a at 50 and c at 600. That gives one set of x,
    // one create, and b held as absent, not removed, since nobody is known to have deleted it. A
    // single canvas line closes the batch.
    EXPECT_EQ(described(),
              (Strings{"set " + t("a") + " x", "create " + t("c"), "held absent " + t("b"), "canvas outside"}));
    EXPECT_EQ(lines().back().texts("left"), Strings{"b"});
    EXPECT_EQ(lines().back().text("canvasSaved"), Journal::fileStamp(canvasFile()));

    relaunch();
    CanvasJournal::recoverCanvases(library.root);
    EXPECT_EQ(described().size(), 4u);
}

TEST_F(CanvasJournalTest, aCanvasInTheCloudAtTheFirstCheckIsTakenAsFoundWhenItArrives) {
    writeOutside({note("a")});
    // The canvas file itself is present as well; the placeholder beside it, a dot in front of the
    // name and .icloud behind, is enough to make the board pending.
    const fs::path placeholder = canvasFile().parent_path() / ("." + canvasFile().filename().string() + ".icloud");
    library.write("canvas/" + placeholder.filename().string(), "");
    openFirstTime();
    // The begin mark is set although this board is not settled yet, so its id has to be kept.
    // Without that, its arrival would look like a change made since.
    EXPECT_EQ(CanvasJournal::pendingBoards(mac()), std::set<std::string>{b});
    EXPECT_FALSE(CanvasJournal::readBase(mac(), b));

    fs::remove(placeholder); // it has downloaded
    CanvasJournal::recoverCanvases(library.root);
    EXPECT_EQ(described(), Strings{});
    EXPECT_TRUE(CanvasJournal::readBase(mac(), b));
    EXPECT_TRUE(CanvasJournal::pendingBoards(mac()).empty());
    // Once no board is pending the list is removed, not left behind empty.
    EXPECT_FALSE(fs::exists(CanvasJournal::basesFolder(mac()) / ".pending"));
}

TEST_F(CanvasJournalTest, aCatalogueThatWontReadHoldsTheBeginMarkBack) {
    writeOutside({note("a")});
    const fs::path ids = SyncIdentity::syncFolder(library.root) / "ids.json";
    const std::string good = *readFile(ids);
    writeReplacing(ids, "{not json");
    NameIds::forgetCached();
    CanvasJournal::recoverCanvases(library.root);
    // A mark set now would count the library as begun before its canvases were taken as found, and
    // this one could later be recorded as new.
    EXPECT_FALSE(CanvasJournal::hasBegun(mac()));

    writeReplacing(ids, good);
    NameIds::forgetCached();
    openFirstTime();
    EXPECT_EQ(described(), Strings{}); // still taken as found
}

TEST_F(CanvasJournalTest, anotherWritersChangeIsRecordedAsTheirsBeforeTheSaveAndNothingIsDeleted) {
    openFirstTime();
    ASSERT_TRUE(save({note("a"), note("b", 300)}, {}, std::set<std::string>{}));
    // Another machine takes b away and adds c; this window, which read only a and b, then saves.
    writeOutside({note("a"), note("c", 600)});
    // Two comparisons run in turn. The base {a, b} against the file {a, c} gives their lines. The
    // file {a, c} against this save {a, d} gives the rest: a moved from 0 to 10, d created, and c
    // held as overwritten because the read set {a, b} lacks it. Compared in one step with the
    // base, b would be a delete by this window and c would leave no trace.
    ASSERT_TRUE(save({note("a", 10), note("d", 900)}, {}, std::set<std::string>{"a", "b"}));
    EXPECT_EQ(described(),
              (Strings{// the first save
                       "create " + t("a"), "create " + t("b"), "canvas canvas",
                       // theirs
                       "create " + t("c"), "held absent " + t("b"), "canvas outside",
                       // this save
                       "set " + t("a") + " x", "create " + t("d"), "held overwritten " + t("c"), "canvas canvas"}));
}

TEST_F(CanvasJournalTest, aDroppedPictureIsHeldAutoAndADeleteOfAThingReadIsRecorded) {
    openFirstTime();
    ASSERT_TRUE(save({note("a"), picture("p", "i1")}));
    // The second argument names what was dropped automatically: p is in it and is held, while a,
    // read and simply left out, is removed.
    ASSERT_TRUE(save({}, {"p"}, std::set<std::string>{"a", "p"}));
    Strings got = described();
    // The first save left three lines, two creates and its canvas line, so the new ones start at
    // index 3.
    EXPECT_EQ(Strings(got.begin() + 3, got.end()),
              (Strings{"remove " + t("a"), "held auto " + t("p"), "canvas canvas"}));
    EXPECT_EQ(lines().back().texts("left"), (Strings{"a", "p"}));
    // Removed and held things both join the gone set, which makes a thing that returns a restore
    // as well as a create.
    EXPECT_EQ(CanvasJournal::readBase(mac(), b)->gone, (std::set<std::string>{"a", "p"}));

    // Putting a back is a create and a restore.
    ASSERT_TRUE(save({note("a")}));
    got = described();
    EXPECT_EQ(Strings(got.end() - 3, got.end()), (Strings{"create " + t("a"), "restore " + t("a"), "canvas canvas"}));
}

TEST_F(CanvasJournalTest, aBaseThatWasNotKeptIsNeverRecordedTwice) {
    openFirstTime();
    ASSERT_TRUE(save({note("a")}));
    // The next base cannot be written: its temporary name is taken by a folder.
    const fs::path blocker = CanvasJournal::basesFolder(mac()) / ("." + b + ".json.tmp");
    // With something inside it, the folder gives way neither to a plain remove nor to a rename
    // over it, so the write of the base fails.
    fs::create_directories(blocker / "inside");
    ASSERT_TRUE(save({note("a"), note("b", 300)}));
    // The disk still holds the first base; the memory holds the second.
    const fs::path baseFile = CanvasJournal::basesFolder(mac()) / (b + ".json");
    EXPECT_EQ(BoardCanvas::parse(*readFile(baseFile))->things.size(), 1u);
    EXPECT_EQ(CanvasJournal::readBase(mac(), b)->things.size(), 2u);
    // Nothing differs from the base in memory, so only a canvas line is added. Against the one on
    // disk, which has just a, b would be created a second time.
    ASSERT_TRUE(save({note("a"), note("b", 300)}));
    Strings once = {"create " + t("a"), "canvas canvas", "create " + t("b"), "canvas canvas", "canvas canvas"};
    EXPECT_EQ(described(), once);

    // After a relaunch the old base is on disk, but the journal knows the file's stamp.
    fs::remove_all(blocker);
    relaunch();
    CanvasJournal::recoverCanvases(library.root);
    EXPECT_EQ(described(), once);
    // Recovery has brought the base up to the file without adding a line.
    EXPECT_EQ(*CanvasJournal::readBase(mac(), b)->stamp, Journal::fileStamp(canvasFile()));
}

TEST_F(CanvasJournalTest, basesForgottenFromMemoryGoBackToTheFileAndTheBookGoesOnCounting) {
    openFirstTime();
    ASSERT_TRUE(save({note("a")}));
    const fs::path blocker = CanvasJournal::basesFolder(mac()) / ("." + b + ".json.tmp");
    fs::create_directories(blocker / "inside");
    ASSERT_TRUE(save({note("a"), note("b", 300)}));
    EXPECT_EQ(CanvasJournal::readBase(mac(), b)->things.size(), 2u);
    // Dropping the copy in memory uncovers the first base, with one thing, since the second never
    // reached the disk.
    CanvasJournal::forgetBasesInMemory();
    EXPECT_EQ(CanvasJournal::readBase(mac(), b)->things.size(), 1u);
    fs::remove_all(blocker);
    ASSERT_TRUE(save({note("a"), note("b", 300), note("c", 600)}));
    std::set<std::string> ids;
    std::size_t changes = 0;
    // Mac, incarnation and counter together make up the id of a change. An id given out twice
    // would collapse in the set and leave it smaller than the count.
    for (const Line& line : lines())
        if (line.change) {
            ++changes;
            ids.insert(line.change->id.mac.str() + "." + std::to_string(line.change->id.incarnation) + "." +
                       std::to_string(line.change->id.counter));
        }
    EXPECT_GE(changes, 3u);
    EXPECT_EQ(ids.size(), changes);
}

TEST_F(CanvasJournalTest, aDeleteWhoseBaseWasLostComesBackRestoredAfterARelaunch) {
    openFirstTime();
    ASSERT_TRUE(save({note("a"), note("b", 300)}));
    const fs::path blocker = CanvasJournal::basesFolder(mac()) / ("." + b + ".json.tmp");
    fs::create_directories(blocker / "inside");
    ASSERT_TRUE(save({note("a")}, {}, std::set<std::string>{"a", "b"})); // b deleted, base not kept
    fs::remove_all(blocker);
    relaunch();
    // The base on disk still lists b, and against it alone this save would show no change. The
    // expected create and restore need the delete known to the journal to count over that older
    // base.
    ASSERT_TRUE(save({note("a"), note("b", 300)}));
    Strings got = described();
    EXPECT_EQ(Strings(got.end() - 3, got.end()), (Strings{"create " + t("b"), "restore " + t("b"), "canvas canvas"}));
}

TEST_F(CanvasJournalTest, aGoneCanvasFileIsHeldAndItsReturnRestores) {
    writeOutside({note("a"), note("b", 300)});
    openFirstTime();
    const std::string bytes = *readFile(canvasFile());
    fs::remove(canvasFile());
    relaunch();
    CanvasJournal::recoverCanvases(library.root);
    EXPECT_EQ(described(), (Strings{"held absent " + t("a") + " " + t("b"), "canvas outside"}));
    // An empty stamp stands for a file that is not there, in the journal line and in the base
    // alike, so the next recovery finds the absence already recorded.
    EXPECT_EQ(lines().back().text("canvasSaved"), "");
    auto base = CanvasJournal::readBase(mac(), b);
    EXPECT_TRUE(base->things.empty());
    EXPECT_EQ(*base->stamp, "");

    relaunch();
    CanvasJournal::recoverCanvases(library.root); // still gone: nothing more
    EXPECT_EQ(described().size(), 2u);

    writeReplacing(canvasFile(), bytes);
    CanvasJournal::recoverCanvases(library.root);
    Strings got = described();
    // Skips the two lines of the disappearance. Each returning thing gives a create with its
    // restore directly behind it, and one canvas line ends the batch.
    EXPECT_EQ(Strings(got.begin() + 2, got.end()), (Strings{"create " + t("a"), "restore " + t("a"), "create " + t("b"),
                                                            "restore " + t("b"), "canvas outside"}));
}

TEST_F(CanvasJournalTest, aWriteBySyncRecordsOnlyItsCanvasLine) {
    openFirstTime();
    ASSERT_TRUE(save({note("a")}));
    {
        // Within these braces the author is sync: neither the create of b nor the loss of a gets a
        // line of its own. The base still moves on, so the save after them reports c and not b.
        Journal::AuthorScope author("sync");
        ASSERT_TRUE(save({note("b")}));
    }
    ASSERT_TRUE(save({note("b"), note("c", 300)}));
    EXPECT_EQ(described(),
              (Strings{"create " + t("a"), "canvas canvas", "canvas sync", "create " + t("c"), "canvas canvas"}));
    EXPECT_EQ(lines()[3].texts("left"), Strings{"a"});
}

TEST_F(CanvasJournalTest, aSaveWithoutIdentityIsCountedAndRecordedAtTheNextOpening) {
    openFirstTime();
    ASSERT_TRUE(save({note("a")}));
    // With the identity forgotten the save still writes the file but is only counted. The next
    // opening finds b in the file and not in the base, and can record it only as outside.
    SyncIdentity::forgetCached();
    // Compared as a difference, because other tests in the same process may have raised the
    // counter.
    const auto counted = CanvasJournal::unjournalledSaves();
    ASSERT_TRUE(save({note("a"), note("b", 300)}));
    EXPECT_EQ(CanvasJournal::unjournalledSaves(), counted + 1);
    relaunch();
    CanvasJournal::recoverCanvases(library.root);
    EXPECT_EQ(described(), (Strings{"create " + t("a"), "canvas canvas", "create " + t("b"), "canvas outside"}));
}

TEST_F(CanvasJournalTest, aBoardIdThatCannotNameAFileIsNoId) {
    for (std::string id : {"", ".hidden", "a/b", "..", "x\"y"}) EXPECT_FALSE(CanvasJournal::namesFile(id)) << id;
    EXPECT_TRUE(CanvasJournal::namesFile("b0123456789abcdef"));

    openFirstTime();
    const auto counted = CanvasJournal::unjournalledSaves();
    const Thing a = note("a");
    // Writing and journalling are called apart here so that an id can be handed over; the bytes
    // and stamp passed on are those of this very write.
    const BoardCanvas::Written written = BoardCanvas::writeFile(library.root, "Posters", {a}, {});
    CanvasJournal::journalWrite(library.root, "Posters", std::string("../escape"), {},
                                {std::vector<Thing>{a}, written.bytes, written.stamp}, "canvas", {}, std::nullopt);
    // The unsafe id given is dropped and the board's own id is looked up instead.
    EXPECT_EQ(CanvasJournal::unjournalledSaves(), counted);
    EXPECT_FALSE(fs::exists(Journal::baseRoot() / "escape.json"));
    EXPECT_EQ(described(), (Strings{"create " + t("a"), "canvas canvas"}));
}

TEST_F(CanvasJournalTest, lastSavedTakesTheNewestLineAndEveryLeftKey) {
    const fs::path folder = Journal::journalFolder(library.root) / mac() / "canvas";
    fs::create_directories(folder);
    // The left argument is raw JSON with its own leading comma, so an empty text leaves the key
    // out of the line.
    auto lineOf = [&](std::string saved, std::int64_t wall, std::int64_t logic, std::string left) {
        return "{\"by\":\"canvas\",\"canvas\":\"" + b + "\",\"canvasSaved\":\"" + saved + "\"" + left +
               ",\"logic\":" + std::to_string(logic) + ",\"wall\":" + std::to_string(wall) + "}\n";
    };
    // The line of the other board has a later wall time, 900, than s1 and s2, and must still not
    // count for this one.
    std::string older = lineOf("s1", 100, 0, ",\"left\":[\"x\"]") + lineOf("s2", 200, 1, "") +
                        "{\"by\":\"canvas\",\"canvas\":\"other\",\"canvasSaved\":\"s9\",\"logic\":0,\"wall\":900}\n";
    writeReplacing(folder / "a.jsonl", older);
    // Cut to 40 characters, the s4 line has no closing brace and no line end. Read whole, its wall
    // time of 999 would win.
    std::string newer = lineOf("s3", 200, 1, ",\"left\":[\"y\"]") + lineOf("s4", 999, 0, "").substr(0, 40);
    writeReplacing(folder / "b.jsonl", newer);
    // Both files were written just now, so their times are set by hand: the hour between them
    // makes b.jsonl the one read later, which settles the tie of s2 and s3 at wall 200, logic 1.
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(folder / "a.jsonl", now - std::chrono::hours(1));
    fs::last_write_time(folder / "b.jsonl", now);

    auto last = CanvasJournal::lastSaved(library.root, mac(), b);
    EXPECT_EQ(last.stamp, std::optional<std::string>("s3")); // equal stamps: the one read later; a cut line is not read
    // The stamp comes from one line, the left keys from all that were read: x was left at 100,
    // before s3 at 200, and still counts.
    EXPECT_EQ(last.left, (std::set<std::string>{"x", "y"}));
    EXPECT_FALSE(CanvasJournal::lastSaved(library.root, mac(), "nobody").stamp);
}
