/*
 * Checks that TagWriter adds a tag to saved items on disk without losing, repeating or needlessly
 * writing anything. The tests write a library file, call addNow directly or queue calls through
 * the shared writer, and read the file back. Several also check that the library line, the lock on
 * the folder, is free again afterwards, above all when the call threw. The last test needs a
 * running main loop, since queued calls answer there.
 */
#include "library/TagWriter.h"

#include "base/Files.h"
#include "base/MainActor.h"
#include "library/LibraryLine.h"
#include "library/LibraryWriteError.h"
#include "library/StoreFixture.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct TagWriterTest : StoreFixture {
    // Items get the ids i1, i2 and so on in the order of the lists, so tagsOn(0) below reads what
    // was written for "i1".
    void writeItems(std::vector<std::vector<std::string>> tagsOf, std::vector<std::string> listTags = {}) {
        Manifest manifest;
        for (std::size_t i = 0; i < tagsOf.size(); ++i) {
            LibraryItem made = item("i" + std::to_string(i + 1));
            made.tags = tagsOf[i];
            manifest.items.push_back(made);
        }
        manifest.tags = std::move(listTags);
        writeList(manifest);
    }
    std::vector<std::string> tagsOn(std::size_t index) const { return onDisk().items[index].tags.texts(); }

    // Every file of the library folder with its bytes: a write or a journal line changes it.
    std::map<std::string, std::string> folderBytes() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(library.root))
            if (entry.is_regular_file()) out[entry.path().string()] = readFile(entry.path()).value_or("");
        return out;
    }
};

} // namespace

// The patch replaces the tags as a whole, so it must repeat those already there. "Blue" and "blue"
// are two tags, but two encodings of the same "é" are one, and then there is no patch at all.
TEST_F(TagWriterTest, ThePatchCarriesTheWholeListAndComparesWithCapitals) {
    LibraryItem blue = item("a");
    blue.tags = {"Blue"};
    const std::optional<JSONValue> patch = TagWriter::patchAddingTag(blue, "blue");
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->encoded(), R"({"tags":["Blue","blue"]})");
    EXPECT_FALSE(TagWriter::patchAddingTag(blue, "Blue"));
    LibraryItem composed = item("b");
    composed.tags = {"caf\xC3\xA9"};                                   // é as one scalar
    EXPECT_FALSE(TagWriter::patchAddingTag(composed, "cafe\xCC\x81")); // e and a combining accent
}

TEST_F(TagWriterTest, AddsToItemsThatLackItAndJoinsTheTagListInTheSameWrite) {
    writeItems({{"Blue"}, {}, {"x"}}, {"x"});
    // Answers 2: i1 has only "Blue" and i2 has nothing. The second "i2" is not counted again, and
    // the unknown id is passed over without an error.
    EXPECT_EQ(TagWriter::addNow("blue", {"i1", "i2", "i2", "nope"}, store), 2);
    EXPECT_EQ(tagsOn(0), (std::vector<std::string>{"Blue", "blue"}));
    EXPECT_EQ(tagsOn(1), (std::vector<std::string>{"blue"}));
    EXPECT_EQ(tagsOn(2), (std::vector<std::string>{"x"}));
    const std::vector<std::string> listed = onDisk().tags;
    // The new tag also joins the library's own list of tags, at its end.
    EXPECT_EQ(listed.back(), "blue");
    EXPECT_FALSE(LibraryLine::isHeld(library.root));
}

TEST_F(TagWriterTest, NothingIsWrittenOrJournalledWhenEveryItemHasTheTag) {
    writeItems({{"red"}, {"red", "blue"}}, {"red", "blue"});
    {
        // The read needs the line, and the block gives it back before addNow runs. The snapshot
        // has to come after this read, or the identity it writes would look like a change made by
        // addNow.
        LibraryLine::Guard line(library.root);
        store.readManifest(); // the first read gives the folder its identity
    }
    const auto before = folderBytes();
    EXPECT_EQ(TagWriter::addNow("red", {"i1", "i2"}, store), 0);
    EXPECT_EQ(folderBytes(), before);
}

// With no ids the answer is 0 before the folder is looked at. A single id is enough to make the
// missing library an error.
TEST_F(TagWriterTest, NoIdsReadNothingEvenWhereThereIsNoLibrary) {
    LibraryStore nowhere(library.root / "missing");
    EXPECT_EQ(TagWriter::addNow("red", {}, nowhere), 0);
    EXPECT_THROW(TagWriter::addNow("red", {"i1"}, nowhere), LibraryWriteError);
    EXPECT_FALSE(LibraryLine::isHeld(nowhere.root));
}

TEST_F(TagWriterTest, AnUnreadableOrReadOnlyLibraryThrowsAndKeepsItsList) {
    // Cut off inside its second item: the first is rescued for showing, and a tag on it is refused.
    writeItems({{}, {}});
    const std::string whole = listText();
    // The cut falls four bytes after the quoted "i2", which leaves the second item unfinished and
    // the first one whole.
    const std::string damaged = whole.substr(0, whole.find("\"i2\"") + 8);
    library.write("library.json", damaged);
    EXPECT_THROW(TagWriter::addNow("red", {"i1"}, store), LibraryWriteError);
    EXPECT_FALSE(LibraryLine::isHeld(library.root));
    // Writing back what could be rescued would lose the second item for good, so the damaged bytes
    // have to stay exactly as they are.
    EXPECT_EQ(listText(), damaged);

    // A library moved away this run is refused before anything is written.
    writeItems({{}});
    const std::string kept = listText();
    LibraryLine::markMoved(library.root);
    EXPECT_THROW(TagWriter::addNow("red", {"i1"}, store), LibraryWriteError);
    // The mark is kept outside the fixture, so the test takes it off itself before it goes on.
    LibraryLine::clearMoved(library.root);
    EXPECT_FALSE(LibraryLine::isHeld(library.root));
    EXPECT_EQ(listText(), kept);
}

// Both adds rewrite the whole tag list of i1, so the second must read what the first has written;
// otherwise "first" would be lost. The third call fails on a missing folder and still answers in
// its turn.
TEST_F(TagWriterTest, TwoAddsInARowBothStayInTheOrderOfTheCalls) {
    writeItems({{"old"}});
    MainLoop loop;
    std::vector<std::string> answered;
    TagWriter::shared().add("first", {"i1"}, library.root,
                            [&](std::exception_ptr error) { answered.push_back(error ? "failed" : "first"); });
    TagWriter::shared().add("second", {"i1"}, library.root, [&](std::exception_ptr error) {
        EXPECT_TRUE(MainActor::isMainThread());
        answered.push_back(error ? "failed" : "second");
    });
    TagWriter::shared().add("third", {"i1"}, library.root / "missing",
                            [&](std::exception_ptr error) { answered.push_back(error ? "failed" : "third"); });
    // The callbacks write to a local vector by reference, so the test waits until all three have
    // answered before it looks at the result.
    ASSERT_TRUE(loop.runUntil([&] { return answered.size() == 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(answered, (std::vector<std::string>{"first", "second", "failed"}));
    EXPECT_EQ(tagsOn(0), (std::vector<std::string>{"old", "first", "second"}));
}
