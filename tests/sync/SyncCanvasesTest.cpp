/*
 * Exercises the path between canvas files and the replica: reading canvases out as numbered base
 * changes, and writing a board's replica things back into its file. The fixture holds what a write
 * needs, namely the boards' fields, the things the replica knows and the map of recorded digests.
 * Tests fill these, write, and read the file back. The digest map carries over from one write to
 * the next and decides whether the file is touched, so the order of calls within a test matters.
 */
#include "sync/SyncCanvases.h"

#include "base/Digest.h"
#include "boards/CanvasJournalFixture.h"
#include "platform/InstanceLock.h"
#include "prefs/Channel.h"

#include <gtest/gtest.h>

#include <list>

using namespace roza;
namespace fs = std::filesystem;
using Thing = BoardCanvas::Thing;

namespace {

Thing note(std::string id, double x = 0) {
    Thing thing = BoardCanvas::noteThing("gold", "", {x, 0, 200, 200});
    thing.fields.set("id", JSONValue::string(std::move(id)));
    return thing;
}

// The things of a board as the replica's view groups them, kept for the test's length.
SyncApply::ThingRefs grouped(const std::vector<Thing>& things) {
    // The refs handed out are pointers into these groups. A std::list does not move its elements
    // when another is added, so refs from an earlier call stay good when one expression calls this
    // twice.
    static std::list<SyncApply::Things> kept;
    SyncApply::Things& owned = kept.emplace_back();
    for (const Thing& thing : things)
        owned.emplace_back(BoardCanvas::thingID(thing), CanvasJournal::compactFields(thing.fields));
    SyncApply::ThingRefs refs;
    // Pointers are taken in a second pass, once the group is full, so that its growth cannot move
    // the fields they point at.
    for (const auto& [key, fields] : owned) refs.emplace_back(key, &fields);
    return refs;
}

std::vector<std::string> ids(const std::vector<Thing>& things) {
    std::vector<std::string> out;
    for (const Thing& thing : things) out.push_back(BoardCanvas::thingID(thing));
    return out;
}

struct SyncCanvasesTest : CanvasJournalFixture {
    std::string posters;
    SyncView::FieldsByID boards;
    SyncEntities known;
    std::map<std::string, std::string> canvases;

    void SetUp() override {
        CanvasJournalFixture::SetUp();
        posters = boardID("Posters");
        // The name must be the one whose file the tests read: onDisk looks for "Posters" unless
        // told otherwise.
        boards[posters] = SyncFields{{"name", SyncValue::text("Posters")}};
    }
    // A known thing is keyed by board id, slash, thing id. The entity stays empty because these
    // tests depend on the key alone being there.
    void know(const std::string& key) { known[SyncTarget{SyncTarget::Kind::thing, posters + "/" + key}] = {}; }
    bool write(const std::vector<Thing>& things) {
        return SyncCanvases::write(library.root, boards, {{posters, grouped(things)}}, known, canvases);
    }
    // A missing or unreadable file reads as no things, so a failed write shows up as an unequal
    // list and not as a crash on an empty optional.
    std::vector<Thing> onDisk(const std::string& board = "Posters") const {
        auto read = BoardCanvas::readFile(library.root, board);
        return read.document ? read.document->things : std::vector<Thing>{};
    }
    // A missing file gives empty text, which lets a before and after comparison work whether or
    // not the file exists.
    std::string bytes() const { return readFile(canvasFile()).value_or(""); }
};

} // namespace

TEST_F(SyncCanvasesTest, baseChangesNumberOnAcrossCanvasesInBoardOrder) {
    const std::string prints = boardID("Prints");
    writeOutside({note("t1"), note("t2", 300)}, "Posters");
    writeOutside({note("t3")}, "Prints");
    writeOutside({note("t9")}, "Stray"); // a board the library does not name
    // A file that cannot be parsed adds no change and must not stop the readable boards from being
    // read.
    library.write("canvas/damaged.json", "{");

    const std::vector<SyncChange> changes =
        SyncCanvases::baseChanges(library.root, NameIds::read(library.root)->boards);

    std::vector<std::string> expected = {posters + "/t1", posters + "/t2"};
    const std::string printsThing = prints + "/t3";
    // Board ids are not fixed by the test, so the place of the Prints thing is worked out: after
    // both Posters things if the id of Posters sorts first, otherwise before them.
    expected.insert(canonicalOrder(posters, prints) < 0 ? expected.end() : expected.begin(), printsThing);
    ASSERT_EQ(changes.size(), 3u);
    for (std::size_t at = 0; at < changes.size(); ++at) {
        const SyncChange& change = changes[at];
        // One count runs over all the boards. The third thing gets counter 3 although it comes
        // from another file than at least one of the others, and the stamp counts along with it.
        EXPECT_EQ(change.id, (ChangeID{"base", 2, at + 1}));
        EXPECT_EQ(change.stamp, (Stamp{0, static_cast<std::uint32_t>(at + 1), "base"}));
        EXPECT_EQ(change.target, (SyncTarget{SyncTarget::Kind::thing, expected[at]}));
        const auto* create = std::get_if<SyncOp::Create>(&change.op.value);
        ASSERT_NE(create, nullptr) << at;
        // The expected fields are rebuilt from the target: the part after the slash is the thing's
        // id, and only t2 was placed at x 300.
        EXPECT_EQ(
            create->fields,
            CanvasJournal::compactFields(
                note(expected[at].substr(expected[at].find('/') + 1), expected[at].ends_with("t2") ? 300 : 0).fields));
    }
    EXPECT_TRUE(SyncCanvases::baseChanges(library.root, {}).empty()) << "no board named, no change";
}

TEST_F(SyncCanvasesTest, theDigestSortsEachThingsFieldTexts) {
    // By name x comes before x2, so a digest that simply walked the fields in name order would
    // fail here. The quote inside the text also shows that values are escaped.
    const SyncFields first = {
        {"x", SyncValue::number(1.5)}, {"x2", SyncValue::text("a\"b")}, {"y", SyncValue::flag(true)}};
    const SyncFields second = {{"a", SyncValue::none()}, {"b", SyncValue::number(2)}};
    // "x2=…" sorts before "x=…": '2' comes before '='.
    EXPECT_EQ(SyncCanvases::boardDigest({{"t1", &first}, {"t2", &second}}),
              sha256Hex("t1 x2=\"a\\\"b\",x=#1.5,y=T\nt2 a=-,b=#2"));
    EXPECT_EQ(SyncCanvases::boardDigest({}), sha256Hex(""));
}

TEST_F(SyncCanvasesTest, aBoardIsWrittenOnlyWhenItsThingsChanged) {
    JSONObject rest;
    // A key the canvas format does not use itself. It has to survive the rewrite, which is checked
    // below through rest.
    rest.set("extra", JSONValue::integer(7));
    library.write("canvas/" + BoardCanvas::fileName("Posters"),
                  BoardCanvas::jsonObject("Posters", {note("t3"), note("t4", 50)}, rest));
    for (const char* key : {"t1", "t2", "t3"}) know(key); // t3 left elsewhere; t4 only this file has

    ASSERT_TRUE(write({note("t1", 10), note("t2", 20)}));
    // t3 is known to the replica but not among the things written, so it was removed elsewhere and
    // goes. t4 was never known, so it counts as this file's own and is kept after the replica's
    // things.
    EXPECT_EQ(ids(onDisk()), (std::vector<std::string>{"t1", "t2", "t4"}));
    EXPECT_EQ(onDisk()[0], note("t1", 10));
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").document->rest.find("extra")->integerValue(), 7);
    // The digest covers the replica's things and leaves out t4, though t4 is in the file.
    // Otherwise a thing only this file has would make the board look changed on the next write.
    EXPECT_EQ(canvases.at(posters), SyncCanvases::boardDigest(grouped({note("t1", 10), note("t2", 20)})));
    for (const std::string& line : described())
        EXPECT_FALSE(line.starts_with("create") || line.starts_with("set") || line.starts_with("remove"))
            << "a sync write is not journalled as this machine's change: " << line;

    // A hand edit stays while the board's things are as they were.
    writeOutside({note("t1", 500)});
    const std::string edited = bytes();
    // The digest equals the recorded one, so the file is not touched, even though t1 now stands at
    // 500 and t2 is missing from it.
    ASSERT_TRUE(write({note("t1", 10), note("t2", 20)}));
    EXPECT_EQ(bytes(), edited);

    // One moved thing changes the digest and the whole board is written again: t1 goes back from
    // 500 to 10 and t2 returns at 99. t4 stays away because the hand edit took it out of the file.
    ASSERT_TRUE(write({note("t1", 10), note("t2", 99)}));
    EXPECT_EQ(onDisk(), (std::vector<Thing>{note("t1", 10), note("t2", 99)}));
}

TEST_F(SyncCanvasesTest, aFileThatHoldsTheThingsAlreadyIsOnlyRecorded) {
    // Not as the program writes it: a rewrite would show.
    library.write("canvas/" + BoardCanvas::fileName("Posters"),
                  "{\"version\":1,\"board\":\"Posters\",\"things\":" +
                      JSONValue::array({JSONValue::object(note("t1").fields)}).encoded() + "}");
    const std::string before = bytes();
    know("t1");
    // No digest is recorded yet, so the one thing that can spare the file is a comparison of the
    // things it holds with those to be written.
    ASSERT_TRUE(write({note("t1")}));
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(canvases.at(posters), SyncCanvases::boardDigest(grouped({note("t1")})));
}

TEST_F(SyncCanvasesTest, boardsTheViewLacksOrCannotNameAreLeftAlone) {
    const CanonicalMap<SyncApply::ThingRefs> things = {{"bGone", grouped({note("t1")})},
                                                       {"bOdd", grouped({note("t1")})}};
    // A name that is a number gives no file name. The other board, bGone, has things but no entry
    // among the boards at all.
    boards["bOdd"] = SyncFields{{"name", SyncValue::number(3)}};
    // Skipped boards do not count as failures: the call still returns true, records no digest and
    // makes no file.
    EXPECT_TRUE(SyncCanvases::write(library.root, boards, things, known, canvases));
    EXPECT_TRUE(canvases.empty());
    EXPECT_TRUE(BoardCanvas::canvasFiles(library.root).empty());
}

TEST_F(SyncCanvasesTest, aBoardWhoseLastThingsLeftElsewhereLetsThemGo) {
    writeOutside({note("t1"), note("t4")});
    know("t1");
    // Stands for an earlier write of the board. It has to differ from the digest of no things, or
    // the board would pass as unchanged and t1 would stay.
    canvases[posters] = "an earlier digest";
    // The board has no entry among the things, which must be taken as a board with none and not as
    // a board to pass over.
    ASSERT_TRUE(SyncCanvases::write(library.root, boards, {}, known, canvases));
    EXPECT_EQ(ids(onDisk()), std::vector<std::string>{"t4"}) << "only the thing the replica never knew stays";
    EXPECT_EQ(canvases.at(posters), SyncCanvases::boardDigest({}));
}

TEST_F(SyncCanvasesTest, aBoardThatCannotBeWrittenIsTriedAgain) {
    // Makes this process one flavour of the program for the length of the test, so that the lock
    // taken below belongs to the other one.
    Channel::BundleIdOverride native(std::string("com.gantrelle.roza.native"));
    struct Case {
        const char* name;
        std::function<std::function<void()>()> arrange; // sets the cause up; gives what takes it away
    } cases[] = {
        {"open in the other flavour",
         [&]() -> std::function<void()> {
             // The other flavour's preferences name this same library, which together with its
             // held lock makes the library count as open there.
             support.write("com.gantrelle.roza/prefs.json", "{\"libraryRoot\":\"" + library.root.string() + "\"}");
             // A std::function must be copyable, so the lock is held by a shared pointer that the
             // returned closure keeps alive until it resets it.
             auto running = std::make_shared<InstanceLock>("com.gantrelle.roza");
             EXPECT_TRUE(running->locked());
             writeOutside({note("t1")});
             return [running]() mutable { running.reset(); };
         }},
        {"a file naming another board",
         [&]() -> std::function<void()> {
             // The file has the name that belongs to Posters but says inside that it is the canvas
             // of Prints, so writing would overwrite another board's data.
             library.write("canvas/" + BoardCanvas::fileName("Posters"), BoardCanvas::jsonObject("Prints", {}, {}));
             return [&] { fs::remove(canvasFile()); };
         }},
    };
    know("t1");
    for (const Case& c : cases) {
        // Both cases write the same things. The digest recorded at the end of the first would make
        // the second look unchanged, and its write would return true without trying.
        canvases.clear();
        const auto takeAway = c.arrange();
        const std::string before = bytes();
        EXPECT_FALSE(write({note("t1", 10)})) << c.name;
        EXPECT_EQ(bytes(), before) << c.name;
        EXPECT_TRUE(canvases.empty()) << c.name << ": nothing recorded";
        takeAway();
        // The same things go through now because the failed attempt recorded no digest. Had it
        // done so, this call would skip the board and the change would be lost.
        EXPECT_TRUE(write({note("t1", 10)})) << c.name;
        EXPECT_EQ(onDisk(), std::vector<Thing>{note("t1", 10)}) << c.name;
    }
}
