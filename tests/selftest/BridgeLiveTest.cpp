/*
 * Checks BridgeLive's library comparisons, marks, canvas lines, mailbox counts and arrival
 * conditions against small libraries written to temporary folders on disk. A typical test gets its
 * folders from freshFolder, takes the manifest of twoItems, changes single fields through
 * itemNamed, and writes it with writeLibrary before asking BridgeLive about the folder. Changes to
 * a Manifest in memory reach BridgeLive only after writeLibrary, so a test that edits twice must
 * write twice. The state shared between steps is the folder itself, and tests remove theirs at the
 * end. One test also runs a real SyncBridge, which needs process-wide settings redirected first.
 */
#include "selftest/BridgeLive.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace roza;
using namespace roza::SelfTest;
namespace fs = std::filesystem;

namespace {

// Must be called from inside a running test, as the folder is named after it. Process id, test
// name and `name` together keep parallel runs, other tests and the "a" and "b" of one test apart.
fs::path freshFolder(const std::string& name) {
    // A parameterised test's name holds a "/", which would leave its folder inside one never removed.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    const fs::path folder =
        fs::temp_directory_path() / ("bridgelive-test-" + std::to_string(::getpid()) + "-" + test + "-" + name);
    // Clears what an earlier run may have left under the same process id, so a test starts from
    // nothing. The "files" folder is made at once because tests write stored files straight into
    // it.
    fs::remove_all(folder);
    fs::create_directories(folder / "files");
    return folder;
}

// Two items: a picture whose stored file holds `bytes`, and a link with one comment.
Manifest twoItems() {
    Manifest manifest;
    LibraryItem picture;
    picture.id = "p1";
    picture.kind = "image";
    picture.title = "One";
    picture.file = "One.png";
    // The digest of the very bytes writeLibrary stores as One.png, so list and file agree by
    // default. Change one and the other has to follow.
    picture.hash = sha256Hex("picture bytes");
    picture.folder = "Posters";
    picture.tags = {"red", "blue"};
    LibraryItem link;
    link.id = "link1";
    link.kind = "link";
    link.title = "A link";
    link.url = "https://example.com/";
    // The text differs from the "From A" used by the cases below, which lets them change a comment
    // while keeping the count at one.
    JSONObject note;
    note.set("text", JSONValue::string("From B"));
    link.notes.push_back(JSONValue::object(std::move(note)));
    manifest.items.push_back(picture);
    manifest.items.push_back(link);
    manifest.folders = {"Posters", "Prints"};
    manifest.tags = {"red", "blue"};
    return manifest;
}

// With `withFile` false the picture is merely not written; a One.png from an earlier call stays.
// Calling this again on a folder therefore swaps the list and leaves other stored files, such as
// Two.png further down, as they were.
void writeLibrary(const fs::path& folder, const Manifest& manifest, bool withFile = true) {
    LibraryStore(folder).writeManifest(manifest, true);
    if (withFile) writeReplacing(folder / "files" / "One.png", "picture bytes");
}

// Searches from the front, so with an id held twice the first item is the one returned. The
// reference comes from writable(), and a change through it lands in `manifest`. An unknown id
// throws, which fails the test instead of letting an edit go nowhere.
LibraryItem& itemNamed(Manifest& manifest, const std::string& id) {
    for (auto at = manifest.items.begin(); at != manifest.items.end(); ++at)
        if (at->id == id) return *manifest.items.writable(at);
    throw std::runtime_error("no item " + id);
}

// One row of the comparison table. Library A is always twoItems() unchanged, so a row describes
// only how B departs from it and which sides have the stored picture. `same` is the expected
// answer and has no default initializer; rows spell out all five values.
struct SameCase {
    const char* name;
    std::function<void(Manifest&)> changeB; // B's list, starting as A's
    bool fileOnA = true;
    bool fileOnB = true;
    bool same;
};

class SameLibraries : public ::testing::TestWithParam<SameCase> {};

// The comparison is an EXPECT, so a failing row still reaches the two removals below and reports
// its own name.
TEST_P(SameLibraries, ComparesWhatBothSidesMustAgreeOn) {
    const SameCase& c = GetParam();
    const fs::path a = freshFolder("a");
    const fs::path b = freshFolder("b");
    Manifest onB = twoItems();
    c.changeB(onB);
    writeLibrary(a, twoItems(), c.fileOnA);
    writeLibrary(b, onB, c.fileOnB);
    EXPECT_EQ(BridgeLive::sameLibraries(a, b), c.same) << c.name;
    fs::remove_all(a);
    fs::remove_all(b);
}

// The table fixes what counts as a difference. Ignored are the order of items, the order of the
// library's own tags, the text of a comment and the address of a link. Counted are the order of
// boards, the order of tags on an item, titles, the Trash, the number of comments, and repeated
// ids or hashes. A missing stored file counts only when one side still has it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameLibraries,
    ::testing::Values(
        SameCase{"identical", [](Manifest&) {}, true, true, true},
        SameCase{"items in another order",
                 [](Manifest& m) {
                     // Works on a copy because `m` must stay readable while the new order is
                     // built: emptying m.items first would leave itemNamed nothing to find.
                     Manifest swapped = m;
                     swapped.items.clear();
                     swapped.items.push_back(itemNamed(m, "link1"));
                     swapped.items.push_back(itemNamed(m, "p1"));
                     m = swapped;
                 },
                 true, true, true},
        SameCase{"tags of the library in another order",
                 [](Manifest& m) {
                     m.tags = {"blue", "red"};
                 },
                 true, true, true},
        SameCase{"boards in another order",
                 [](Manifest& m) {
                     m.folders = {"Prints", "Posters"};
                 },
                 true, true, false},
        SameCase{"stored file gone on both", [](Manifest&) {}, false, false, true},
        SameCase{"stored file gone on one side", [](Manifest&) {}, true, false, false},
        SameCase{"another title", [](Manifest& m) { itemNamed(m, "p1").title = "One, from A"; }, true, true, false},
        SameCase{"an item's tags in another order",
                 [](Manifest& m) {
                     itemNamed(m, "p1").tags = {"blue", "red"};
                 },
                 true, true, false},
        SameCase{"in the Trash on one side", [](Manifest& m) { itemNamed(m, "link1").deleted = true; }, true, true,
                 false},
        SameCase{"another comment text, same count",
                 [](Manifest& m) {
                     // Replaces the single comment with another single one, so the count stays 1
                     // and the libraries still match. The later row that appends a comment makes
                     // it 2 against 1, and that is a difference.
                     JSONObject note;
                     note.set("text", JSONValue::string("From A"));
                     itemNamed(m, "link1").notes = {JSONValue::object(std::move(note))};
                 },
                 true, true, true},
        SameCase{"another link address", [](Manifest& m) { itemNamed(m, "link1").url = "https://example.org/"; }, true,
                 true, true},
        SameCase{"another number of comments",
                 [](Manifest& m) {
                     JSONObject note;
                     note.set("text", JSONValue::string("From A"));
                     itemNamed(m, "link1").notes.push_back(JSONValue::object(std::move(note)));
                 },
                 true, true, false},
        SameCase{"an id twice",
                 [](Manifest& m) {
                     // B ends up with three entries but two distinct ids, so a comparison by id
                     // alone would miss it.
                     LibraryItem copy = itemNamed(m, "link1");
                     m.items.push_back(copy);
                 },
                 true, true, false},
        SameCase{"one content hash on two items",
                 [](Manifest& m) { itemNamed(m, "link1").hash = itemNamed(m, "p1").hash; }, true, true, false}),
    [](const ::testing::TestParamInfo<SameCase>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here, and the results must stay
        // distinct across the rows: "an item's tags in another order" becomes
        // "an_item_s_tags_in_another_order". The cast is needed because isalnum is undefined for
        // negative char values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Both folders do have a written list and an empty "files" folder. This covers libraries without
// items, not folders without a library.
TEST(SameLibrariesEmpty, TwoEmptyLibrariesAreTheSame) {
    const fs::path a = freshFolder("a");
    const fs::path b = freshFolder("b");
    writeLibrary(a, Manifest::empty(), false);
    writeLibrary(b, Manifest::empty(), false);
    EXPECT_TRUE(BridgeLive::sameLibraries(a, b));
    fs::remove_all(a);
    fs::remove_all(b);
}

// A stored file rewritten in place with other bytes of the same size, its modification time put back,
// is a different file: the comparison reads the bytes each time, never what a file looked like.
TEST(SameLibrariesRewritten, ASameSizeRewriteKeepingItsTimeStillDiffers) {
    const fs::path a = freshFolder("a");
    const fs::path b = freshFolder("b");
    writeLibrary(a, twoItems());
    writeLibrary(b, twoItems());
    EXPECT_TRUE(BridgeLive::sameLibraries(a, b));
    const fs::path stored = b / "files" / "One.png";
    // Read before the rewrite, since writing moves the modification time.
    const fs::file_time_type written = fs::last_write_time(stored);
    {
        // Opening for both reading and writing keeps the content, where writing alone would
        // truncate it. One byte changes, "picture bytes" to "Picture bytes", and the size stays
        // 13. The inner scope closes the stream before the time is put back; a later flush would
        // move it again.
        std::fstream in(stored, std::ios::in | std::ios::out | std::ios::binary);
        in.seekp(0);
        in.write("P", 1);
    }
    fs::last_write_time(stored, written);
    EXPECT_FALSE(BridgeLive::sameLibraries(a, b));
    fs::remove_all(a);
    fs::remove_all(b);
}

// The two objects share one work folder, and a mark is a file in its "marks" folder named after
// the writing side and the mark, such as "b-joined". Side a reads by naming b; b writes under its
// own name.
TEST(BridgeLiveMarks, AreWrittenWholeAndAPartMarkIsNeverRead) {
    const fs::path work = freshFolder("work");
    fs::create_directories(work / "marks");
    const BridgeLive a("a", work / "cloud", work, SyncCloud::iCloud());
    const BridgeLive b("b", work / "cloud", work, SyncCloud::iCloud());
    EXPECT_FALSE(a.readMark("b", "joined"));
    // A mark still being written is not the mark.
    writeReplacing(work / "marks" / ".b-joined.part", "/half/writ");
    EXPECT_FALSE(a.readMark("b", "joined"));
    b.writeMark("joined", "/work/b/Bridge test");
    EXPECT_EQ(a.readMark("b", "joined"), "/work/b/Bridge test");
    EXPECT_FALSE(fs::exists(work / "marks" / ".b-joined.part"));
    // An empty mark is still a mark: reading gives an empty string, whereas a mark never written
    // gives no value at all.
    b.writeMark("settled", "");
    EXPECT_EQ(a.readMark("b", "settled"), "");
    // Written again, the mark is replaced whole.
    b.writeMark("joined", "/x");
    EXPECT_EQ(a.readMark("b", "joined"), "/x");
    // Invalid bytes are replaced, never refused.
    writeReplacing(work / "marks" / "b-edits", std::string("id\xff"));
    // The byte 0xFF cannot occur in UTF-8, so it comes back as the three bytes of U+FFFD, with the
    // "id" before it kept.
    EXPECT_EQ(a.readMark("b", "edits"), "id\xEF\xBF\xBD");
    fs::remove_all(work);
}

// A line holds id, kind, frame, text, item and the two ends, parted by single spaces. An empty
// field keeps its space, which is why the expected strings contain double and triple spaces that
// must not be tidied.
TEST(BridgeLiveCanvas, ThingLinesShowFramesCutToWholeNumbersAndEndsByWhatTheyHold) {
    BoardCanvas::Thing note = BoardCanvas::noteThing("yellow", "Look", {400.7, 60.2, 160, 120});
    const std::string id = BoardCanvas::thingID(note);
    EXPECT_EQ(BridgeLive::thingLine(note), id + " note 400,60,160,120 Look  none none");
    EXPECT_TRUE(BridgeLive::hasNoteAt400({BridgeLive::thingLine(note)}, note));
    // Moves x from 400.7 to 4000.7, so the same note no longer counts as being at 400 although its
    // id and text are unchanged.
    BoardCanvas::moveThing(note, 3600, 0);
    EXPECT_FALSE(BridgeLive::hasNoteAt400({BridgeLive::thingLine(note)}, note));

    // Cutting goes toward zero: -40.9 gives -40, where rounding down would give -41.
    const BoardCanvas::Thing item = BoardCanvas::itemThing("i1", {-40.9, 40, 200, 150});
    EXPECT_EQ(BridgeLive::thingLine(item), BoardCanvas::thingID(item) + " item -40,40,200,150  i1 none none");
    // An arrow has no frame and shows "-" there. Its ends are told apart by prefix, and a point
    // keeps its fraction (10.5), unlike a frame.
    const BoardCanvas::Thing arrow =
        BoardCanvas::arrowThing(BoardCanvas::Thing::End::thing(id), BoardCanvas::Thing::End::point({10.5, -2}));
    EXPECT_EQ(BridgeLive::thingLine(arrow), BoardCanvas::thingID(arrow) + " arrow -   thing:" + id + " point:10.5,-2");

    // No frame, and numbers no canvas written here holds: the line is still made.
    BoardCanvas::Thing odd;
    odd.fields.set("id", JSONValue::string("t1"));
    // A kind that is a number, not a string, is shown as empty, hence the two spaces after "t1".
    odd.fields.set("kind", JSONValue::number(3));
    EXPECT_EQ(BridgeLive::thingLine(odd), "t1  -   none none");
    // 1e300 is far beyond a 64-bit integer, and converting it directly would be undefined. The
    // expected line shows it held at 9200000000000000000 on either side of zero, just inside the
    // range.
    odd.fields.set("x", JSONValue::number(1e300));
    odd.fields.set("y", JSONValue::number(-1e300));
    odd.fields.set("w", JSONValue::number(10));
    odd.fields.set("h", JSONValue::number(10));
    EXPECT_EQ(BridgeLive::thingLine(odd), "t1  9200000000000000000,-9200000000000000000,10,10   none none");
}

// Covers three states of the file at the path for "Posters": absent, naming "Posters", and naming
// "Prints". Only the second gives lines, so the board name inside the file has to match the one
// asked for.
TEST(BridgeLiveCanvas, ACanvasFileNamingAnotherBoardGivesNoLines) {
    const fs::path library = freshFolder("library");
    const BoardCanvas::Thing note = BoardCanvas::noteThing("yellow", "Look", {300, 60, 160, 120});
    EXPECT_TRUE(BridgeLive::canvasLines(library, "Posters").empty());
    fs::create_directories(BoardCanvas::canvasFolder(library));
    writeReplacing(BoardCanvas::fileURL(library, "Posters"), BoardCanvas::jsonObject("Posters", {note}, {}));
    EXPECT_EQ(BridgeLive::canvasLines(library, "Posters"), std::vector{BridgeLive::thingLine(note)});
    writeReplacing(BoardCanvas::fileURL(library, "Posters"), BoardCanvas::jsonObject("Prints", {note}, {}));
    EXPECT_TRUE(BridgeLive::canvasLines(library, "Posters").empty());
    fs::remove_all(library);
}

// The same index and size must give the same bytes again, and neighbouring indexes different ones,
// or the pictures would share a content hash. A negative index gives an empty string.
TEST(BridgeLiveBig, NoisePicturesAreTheirIndexsOwnAndFillAWholeLibrary) {
    EXPECT_EQ(BridgeLive::noisePicture(7, 80), BridgeLive::noisePicture(7, 80));
    EXPECT_NE(BridgeLive::noisePicture(7, 80), BridgeLive::noisePicture(8, 80));
    EXPECT_EQ(BridgeLive::noisePicture(-1, 80), "");

    const fs::path library = freshFolder("big");
    writeLibrary(library, twoItems());
    const auto filled = BridgeLive::fillPictures(library, 3);
    const Manifest list = Manifest::parse(readFile(library / LibraryStore::kListName).value_or(""));
    ASSERT_EQ(list.items.size(), 3u); // the items there before are dropped
    const LibraryItem& last = *std::next(list.items.begin(), 2);
    EXPECT_EQ(last.id, "big00002");
    EXPECT_EQ(last.title, "Picture 2");
    EXPECT_EQ(last.file, "pic-00002.png");
    const auto bytes = readFile(library / "files" / "pic-00002.png");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(last.hash, sha256Hex(*bytes));
    // The reported total covers the picture files alone, neither the list nor the One.png written
    // earlier.
    std::uint64_t total = 0;
    for (const char* file : {"pic-00000.png", "pic-00001.png", "pic-00002.png"})
        total += readFile(library / "files" / file).value_or("").size();
    EXPECT_EQ(filled.bytes, total);
    // Asking for no pictures still rewrites the list, leaving it empty instead of keeping the
    // three from before.
    EXPECT_TRUE(BridgeLive::fillPictures(library, 0).bytes == 0);
    EXPECT_TRUE(Manifest::parse(readFile(library / LibraryStore::kListName).value_or("")).items.empty());
    fs::remove_all(library);
}

TEST(BridgeLiveBig, TheMailboxIsFoundByItsExactMarkerAndHalfWrittenOriginalsDoNotCount) {
    const fs::path work = freshFolder("mailboxes");
    const BridgeLive run("a", work / "cloud", work, SyncCloud::iCloud());
    const fs::path roza = work / "cloud" / "Roza";
    fs::create_directories(roza / "Other");
    // The trailing newline alone makes this marker differ from "l123", so the folder is not taken
    // for the mailbox.
    writeReplacing(roza / "Other" / ".roza-library", "l123\n");
    EXPECT_FALSE(run.findMailbox("l123"));
    fs::create_directories(roza / "Studio" / "files" / "ab");
    writeReplacing(roza / "Studio" / ".roza-library", "l123");
    EXPECT_EQ(run.findMailbox("l123"), roza / "Studio");
    EXPECT_EQ(run.uploadedOriginals("l123").files, 0u);
    writeReplacing(roza / "Studio" / "files" / "ab" / "one", "1");
    writeReplacing(roza / "Studio" / "files" / "two", "2");
    // A name of this form is a file still being written. uploadedOriginals leaves it out and finds
    // 2, looking into subfolders as well, while diskUse counts 4: both originals, this one and the
    // marker.
    writeReplacing(roza / "Studio" / "files" / ".three.part", "3");
    const auto originals = run.uploadedOriginals("l123");
    EXPECT_EQ(originals.files, 2u);
    EXPECT_EQ(originals.uploaded, 0u); // nothing on this computer reports a file uploaded
    EXPECT_EQ(BridgeLive::diskUse(roza / "Studio").files, 4u);

    // Folders that do not exist yet count as zero, not as an error.
    EXPECT_EQ(run.noteCount("m1", "l123"), 0u);
    EXPECT_EQ(run.newestSnapshotCount("m1", "l123"), 0);
    fs::create_directories(roza / "Studio" / "notes" / "m1");
    for (const char* note : {"1-a.note", "2-b.note", ".3-c.note.part"})
        writeReplacing(roza / "Studio" / "notes" / "m1" / note, "n");
    EXPECT_EQ(run.noteCount("m1", "l123"), 2u);
    fs::create_directories(roza / "Studio" / "snapshots" / "m1");
    // A name without a leading number gives no count, so the answer stays 0.
    writeReplacing(roza / "Studio" / "snapshots" / "m1" / "latest.snap", "s");
    EXPECT_EQ(run.newestSnapshotCount("m1", "l123"), 0);
    for (const char* snapshot : {"120-5-abc.snap", "6050-7-xyz.snap"})
        writeReplacing(roza / "Studio" / "snapshots" / "m1" / snapshot, "s");
    // The count is the number before the first dash, and the largest wins: 6050 over 120.
    EXPECT_EQ(run.newestSnapshotCount("m1", "l123"), 6050);
    fs::remove_all(work);
}

TEST(BridgeLiveBig, TheFirstUploadIsOverOnlyOnceTheOriginalsAreInTheMailbox) {
    const fs::path work = freshFolder("upload");
    const Environment::StandIn data("XDG_DATA_HOME", (work / "data").string());
    const Environment::StandIn logs("XDG_STATE_HOME", (work / "state").string());
    const auto stateBefore = SyncBridge::setStateFolder(work / "state-a");
    const BridgeLive run("a", work / "cloud", work, SyncCloud::iCloud());
    const fs::path library = work / "a" / "Big test";
    BridgeLive::fillPictures(library, 3);
    const auto bridge = run.turnOnSync(library);
    ASSERT_TRUE(bridge);
    bridge->reloadLibrary = [] {};
    const std::string id = bridge->identity().library;
    // Each look moves the upload on. The loop stops when none is reported or after ten passes, so
    // a stuck upload fails at the assertion below instead of hanging.
    for (int pass = 0; pass < 10 && bridge->facts().upload; ++pass) bridge->look();
    ASSERT_FALSE(bridge->facts().upload);
    EXPECT_TRUE(run.firstUploadDone(*bridge, id, 3));
    // The caller's expected number matters: with three originals in the mailbox, asking for four
    // is not done.
    EXPECT_FALSE(run.firstUploadDone(*bridge, id, 4));
    // Nothing is under way, yet the originals are not in the mailbox: the upload is not over.
    fs::remove_all(run.findMailbox(id).value_or(work / "none") / "files");
    EXPECT_FALSE(bridge->facts().upload);
    EXPECT_FALSE(run.firstUploadDone(*bridge, id, 1));
    SyncBridge::setStateFolder(stateBefore);
    fs::remove_all(work);
}

// Two items plus 3000 links make 3002, so the last link, numbered 2999, sits at index 3001.
TEST(BridgeLiveAway, TheAwayLinksFollowTheItemsAlreadyThere) {
    const fs::path library = freshFolder("away");
    writeLibrary(library, twoItems());
    BridgeLive::addAwayLinks(library);
    const Manifest list = Manifest::parse(readFile(library / LibraryStore::kListName).value_or(""));
    ASSERT_EQ(list.items.size(), 3002u);
    EXPECT_EQ(list.items.begin()->id, "p1");
    const LibraryItem& last = *std::next(list.items.begin(), 3001);
    EXPECT_EQ(last.id, "away2999");
    EXPECT_EQ(last.title, "While B was away 2999");
    EXPECT_EQ(last.url, "https://example.com/away/2999");
    fs::remove_all(library);
}

// The fixtures append to the list without looking for an existing id. addLink once on each side
// gives equal libraries; a second call on one side leaves two entries there against one.
TEST(BridgeLiveFixtures, TheLinksGoStraightIntoTheListAndALinkTwiceMakesTheLibrariesDiffer) {
    const fs::path library = freshFolder("links");
    const fs::path other = freshFolder("other");
    writeLibrary(library, Manifest::empty(), false);
    BridgeLive::addManyLinks(library);
    const Manifest list = Manifest::parse(readFile(library / LibraryStore::kListName).value_or(""));
    ASSERT_EQ(list.items.size(), 60u);
    const LibraryItem& first = *list.items.begin();
    const LibraryItem& last = *std::next(list.items.begin(), 59);
    EXPECT_EQ(first.id, "many0");
    EXPECT_EQ(first.title, "Many 0");
    EXPECT_EQ(first.addedAt, 10u);
    EXPECT_EQ(last.id, "many59");
    EXPECT_EQ(last.url, "https://example.com/many/59");

    writeLibrary(library, Manifest::empty(), false);
    writeLibrary(other, Manifest::empty(), false);
    BridgeLive::addLink(library);
    BridgeLive::addLink(other);
    EXPECT_TRUE(BridgeLive::sameLibraries(library, other));
    BridgeLive::addLink(library); // no check for an id already there
    EXPECT_EQ(Manifest::parse(readFile(library / LibraryStore::kListName).value_or("")).items.size(), 2u);
    EXPECT_FALSE(BridgeLive::sameLibraries(library, other));
    fs::remove_all(library);
    fs::remove_all(other);
}

// Separates being in the Trash from being gone. link1 marked deleted is still found by hasItem and
// linkGone stays false; only erasing its entry turns linkGone true.
TEST(BridgeLiveConditions, LookAtTheItemsTheTrashIncluded) {
    const fs::path library = freshFolder("conditions");
    Manifest list = twoItems();
    itemNamed(list, "link1").deleted = true;
    writeLibrary(library, list);
    EXPECT_TRUE(BridgeLive::hasItem("link1", library)); // in the Trash, still there
    EXPECT_FALSE(BridgeLive::hasItem("gone", library));
    EXPECT_FALSE(BridgeLive::linkGone(library));
    EXPECT_TRUE(BridgeLive::itemOutOfTrash("p1", library));
    EXPECT_FALSE(BridgeLive::itemOutOfTrash("link1", library));
    EXPECT_FALSE(BridgeLive::itemOutOfTrash("gone", library)); // missing counts as not kept
    // No ids to check is true, while an id missing from the list makes the answer false: an item
    // deleted forever is not in the Trash.
    EXPECT_TRUE(BridgeLive::allInTrash({}, library));
    EXPECT_TRUE(BridgeLive::allInTrash({"link1"}, library));
    EXPECT_FALSE(BridgeLive::allInTrash({"link1", "gone"}, library));
    EXPECT_FALSE(BridgeLive::allInTrash({"p1"}, library));

    Manifest without = twoItems();
    without.items.erase(std::next(without.items.begin()));
    writeLibrary(library, without);
    EXPECT_TRUE(BridgeLive::linkGone(library));
    fs::remove_all(library);
}

// Counts items titled "Five" on each side and wants exactly one on both. Here A keeps one and B
// goes from one to two.
TEST(BridgeLiveConditions, FiveOnceOnEachSideTheTrashIncluded) {
    const fs::path a = freshFolder("a");
    const fs::path b = freshFolder("b");
    Manifest one = twoItems();
    itemNamed(one, "p1").title = "Five";
    Manifest two = one;
    writeLibrary(a, one);
    writeLibrary(b, two);
    EXPECT_TRUE(BridgeLive::oneFiveOnEach(a, b));
    itemNamed(two, "link1").title = "Five";
    itemNamed(two, "link1").deleted = true;
    writeLibrary(b, two);
    EXPECT_FALSE(BridgeLive::oneFiveOnEach(a, b)); // twice on B, one of them in the Trash
    fs::remove_all(a);
    fs::remove_all(b);
}

TEST(BridgeLiveConditions, TheJoinAndTheEditsArriveWholeOrNotAtAll) {
    const fs::path a = freshFolder("a");
    const fs::path b = freshFolder("b");
    Manifest onA = twoItems();
    LibraryItem second = itemNamed(onA, "p1");
    second.id = "p2";
    second.file = "Two.png";
    // Without a recorded hash, the list says nothing about this file's content. The check below
    // must notice "other bytes" from the stored files of both sides.
    second.hash = std::nullopt;
    second.folder = std::nullopt;
    second.tags = {"red"};
    onA.items.push_back(second);
    onA.folders = {"Posters"};
    onA.tags = {"red"};
    writeLibrary(a, onA);
    writeReplacing(a / "files" / "Two.png", "second bytes");
    const LibraryItem first = itemNamed(onA, "p1");
    writeLibrary(b, onA);
    writeReplacing(b / "files" / "Two.png", "second bytes");
    EXPECT_TRUE(BridgeLive::joinArrived(b, first, second, a));
    writeReplacing(b / "files" / "Two.png", "other bytes");
    EXPECT_FALSE(BridgeLive::joinArrived(b, first, second, a)); // not byte for byte
    writeReplacing(b / "files" / "Two.png", "second bytes");
    // One tag more in the library's own list is enough to say the join has not arrived, even with
    // items and files as expected.
    Manifest moreTags = onA;
    moreTags.tags = {"red", "blue"};
    writeLibrary(b, moreTags);
    EXPECT_FALSE(BridgeLive::joinArrived(b, first, second, a));

    // The edits: the third picture is the second one as saved on A, on "Posters".
    LibraryItem third = second;
    third.folder = "Posters";
    Manifest edited = onA;
    itemNamed(edited, "p1").title = "One, from A";
    itemNamed(edited, "p1").tags = {"red"};
    itemNamed(edited, "link1").deleted = true;
    itemNamed(edited, "p2").folder = "Posters";
    writeLibrary(a, edited);
    Manifest onB = edited;
    itemNamed(onB, "p1").tags = {"blue"}; // the tag is asked of the second picture
    writeLibrary(b, onB);
    EXPECT_FALSE(BridgeLive::editsArrived(b, "p1", "p2", third, a));
    // Now p2 carries "blue" and the edits count as arrived, although p1 on B still has other tags
    // than on A.
    itemNamed(onB, "p2").tags = {"red", "blue"};
    writeLibrary(b, onB);
    EXPECT_TRUE(BridgeLive::editsArrived(b, "p1", "p2", third, a));
    // Taking the link out of the Trash undoes one edit, and that alone makes the whole answer
    // false again.
    itemNamed(onB, "link1").deleted = false;
    writeLibrary(b, onB);
    EXPECT_FALSE(BridgeLive::editsArrived(b, "p1", "p2", third, a));
    fs::remove_all(a);
    fs::remove_all(b);
}

} // namespace
