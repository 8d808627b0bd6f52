/*
 * Checks how a typed or pasted web address is read and how links are saved into a library on disk.
 * The first tests call the address reader, the dialog state and the notice texts directly, with no
 * library. The rest share a fixture with a temporary library and a preview worker that does
 * nothing; they save one address several times and compare the returned result with the stored
 * items and with the ids waiting in PendingSaves. The worker has to be replaced before a save and
 * put back after running preview operations end, because it is shared beyond one test.
 */
#include "UI/BoardImport/plain/AddLink.h"

#include "base/Files.h"
#include "bridge/Capture.h"
#include "intake/Importer.h"
#include "intake/LinkPreviews.h"
#include "intake/PendingSaves.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace roza {
namespace {

TEST(AddLinkTest, theLinkTestTakesOneWebAddressWithOrWithoutItsScheme) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  https://a.co/x \n", "https://a.co/x"},
        {"a.co/x", "https://a.co/x"},
        {"www.example", "https://www.example"},
        {"HTTP://b.io/Path", "http://b.io/Path"},
        {"localhost:8080/x", "https://localhost:8080/x"},
        {"", std::nullopt},
        {"hello", std::nullopt},
        {"two b.co", std::nullopt},
        {"ftp://c.io/f", std::nullopt},
        {"file:///a", std::nullopt},
        {"a.", std::nullopt},
        {"https://", std::nullopt},
        // A separator further on: a "www." host is still an address, any other text without a web
        // scheme in front is not.
        {"www.a.co/?u=https://b.co", "https://www.a.co/?u=https://b.co"},
        {"WWW.a.co/r?to=http://b.io/x", "https://WWW.a.co/r?to=http://b.io/x"},
        {"a.co/go?next=https://b.co", std::nullopt},
        {"Https://a.co/?u=https://b.co", "https://a.co/?u=https://b.co"},
        {"www.a.co/x?u=b.co", "https://www.a.co/x?u=b.co"},
    };
    for (const auto& [text, link] : cases) EXPECT_EQ(linkFromText(text), link) << text;
}

TEST(AddLinkTest, saveIsOnForAnyTextAndTheRedLineWaitsForSave) {
    AddLinkState state("", std::nullopt);
    std::vector<std::string> saved;
    state.onSave = [&](const std::string& link) { saved.push_back(link); };
    // Saving while the field is empty must do nothing. The comparison at the end expects exactly
    // one link, so a call to onSave from here would show up there.
    state.save();
    EXPECT_FALSE(state.canSave());
    EXPECT_FALSE(state.showsError());
    state.setText("words");
    EXPECT_TRUE(state.canSave());
    EXPECT_FALSE(state.showsError());
    state.save();
    EXPECT_TRUE(state.showsError());
    state.setText("words");
    EXPECT_TRUE(state.showsError()); // the field handing the same words back
    // A real change of the text clears the red line before the next save, and the dot now makes
    // the word readable as an address.
    state.setText("words.com");
    EXPECT_FALSE(state.showsError());
    state.save();
    EXPECT_EQ(saved, std::vector<std::string>{"https://words.com"});
}

TEST(AddLinkTest, theWordsOfTheDialogAndTheNotices) {
    // Thirty letters are more than the 24 that a board name may show, so the texts below expect 24
    // letters and an ellipsis.
    const std::string thirty(30, 'p');
    EXPECT_EQ(addLinkLine(std::nullopt), "Paste a link to save it to your library.");
    EXPECT_EQ(addLinkLine(std::string("Posters")), "Paste a link to save it to Posters.");
    EXPECT_EQ(addLinkLine(thirty), "Paste a link to save it to " + std::string(24, 'p') + "….");
    EXPECT_EQ(LinkSave::savedText(1, std::nullopt), "Saved to All");
    EXPECT_EQ(LinkSave::savedText(3, std::string("Posters")), "Saved 3 to Posters");
    EXPECT_EQ(LinkSave::savedText(2, thirty), "Saved 2 to " + std::string(24, 'p') + "…");
    // Twenty letters each with a combining accent are twenty characters, shown whole.
    std::string accented;
    // Each round adds three bytes and two code points, so the name ends at 60 bytes and 40 code
    // points. Counting either against the limit of 24 would cut it.
    for (int i = 0; i < 20; ++i) accented += "e\xCC\x81";
    EXPECT_EQ(LinkSave::shownBoard(accented), accented);
    EXPECT_EQ(LinkSave::alreadyText({std::string("Posters")}), "Already in Posters");
    // An item on no board and items on two different boards get the same words, since neither case
    // leaves one board to name.
    EXPECT_EQ(LinkSave::alreadyText({std::nullopt}), "Already in your library");
    EXPECT_EQ(LinkSave::alreadyText({std::string("A"), std::string("B")}), "Already in your library");
    EXPECT_EQ(LinkSave::failedText(1), "Couldn't save that link");
    EXPECT_EQ(LinkSave::failedText(2), "Couldn't save 2 links");
}

// A library whose link saves read no page.
struct LinkSaveTest : ::testing::Test {
    TempLibrary library;
    LinkPreviews::Worker previous;

    void SetUp() override {
        LibraryStore(library.root).ensureLibrary();
        previous = LinkPreviews::setWorker([](const std::filesystem::path&, const std::string&, bool) {});
    }
    void TearDown() override {
        // Waiting comes first, so that no preview operation is still running when the worker
        // changes back and the temporary library goes away with the fixture.
        LinkPreviews::shared().waitUntilAllOperationsAreFinished();
        LinkPreviews::setWorker(previous);
    }
    std::vector<LibraryItem> items() const {
        // The shared read memory is emptied so that the list reflects what the last save wrote,
        // not an earlier reading. The items are returned as a copy because the list belongs to a
        // reading that ends with this method.
        ReadMemory::shared().clear();
        const LibraryReading reading(library.root);
        const auto& list = reading.manifest().items;
        return {list.begin(), list.end()};
    }
};

TEST_F(LinkSaveTest, aLinkSavedOnNoBoardGoesOnTheOpenBoardAndOneOnABoardStaysThere) {
    const std::string page = "http://127.0.0.1:9/page";
    LinkSaveResult first = LinkSave::saveLinks({page}, library.root, std::nullopt);
    ASSERT_EQ(first.saved.size(), 1u);
    EXPECT_TRUE(first.saved[0].folder.value_or("").empty());
    const std::vector<std::string> waitingBefore = PendingSaves::shared().ids();
    // The same address again, now with a board. It counts as saved and not as a repeat, the one
    // existing item moves to the board, and no extra id is left waiting.
    LinkSaveResult filed = LinkSave::saveLinks({page}, library.root, std::string("Posters"));
    ASSERT_EQ(filed.saved.size(), 1u);
    EXPECT_EQ(filed.saved[0].folder, "Posters");
    EXPECT_TRUE(filed.already.empty());
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0].folder, "Posters");
    EXPECT_EQ(PendingSaves::shared().ids(), waitingBefore);
    // Once the item is on a board, a save to another board leaves it there, and the result names
    // the board that holds it.
    LinkSaveResult stays = LinkSave::saveLinks({page}, library.root, std::string("Other"));
    EXPECT_TRUE(stays.saved.empty());
    EXPECT_EQ(stays.already, (std::vector<std::optional<std::string>>{std::string("Posters")}));
    EXPECT_EQ(items()[0].folder, "Posters");
}

// A paste settles the repeat it holds back itself: the window's repeat-save question, whose "Replace"
// would find nothing left to save, is never asked about it.
TEST_F(LinkSaveTest, aPastedRepeatIsSettledWithoutTellingTheWindow) {
    const std::string page = "http://127.0.0.1:9/told";
    ASSERT_EQ(LinkSave::saveLinks({page}, library.root, std::nullopt).saved.size(), 1u);
    std::vector<Importer::Notice::Kind> heard;
    // The sink records into a local vector, so the previous one is put back before the test can
    // end. Notices of kind liveItems are left out, as they aren't questions about a repeat.
    const Importer::NoticeSink previousSink = Importer::setOnNotice([&](const Importer::Notice& notice) {
        if (notice.kind != Importer::Notice::Kind::liveItems) heard.push_back(notice.kind);
    });
    const LinkSaveResult again = LinkSave::saveLinks({page}, library.root, std::nullopt);
    Importer::setOnNotice(previousSink);
    EXPECT_EQ(again.already.size(), 1u);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(PendingSaves::shared().ids().empty());
}

TEST_F(LinkSaveTest, anotherSavesHeldRepeatSurvivesAPasteOfAnAlreadySavedAddress) {
    const std::string page = "http://127.0.0.1:9/held";
    ASSERT_EQ(LinkSave::saveLinks({page}, library.root, std::nullopt).saved.size(), 1u);
    // Another caller (a drop awaiting the repeat question, say) holds back its own repeat.
    const LinkSaveAnswer held = Capture::saveLinkText(page, library.root);
    // Both checks stop the test on failure, because the id is dereferenced below.
    ASSERT_TRUE(held.heldBack);
    ASSERT_TRUE(held.pendingId);
    const LinkSaveResult again = LinkSave::saveLinks({page}, library.root, std::nullopt);
    EXPECT_EQ(again.already.size(), 1u);
    const std::vector<std::string> waiting = PendingSaves::shared().ids();
    // The other caller's id must still be waiting exactly once, and its entry under "pending" must
    // still be on disk.
    EXPECT_NE(std::find(waiting.begin(), waiting.end(), *held.pendingId), waiting.end());
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), *held.pendingId), 1);
    EXPECT_TRUE(std::filesystem::exists(library.root / "pending" / *held.pendingId));
}

TEST_F(LinkSaveTest, aBoardAddressIsOneLinkNamedForTheBoardWithoutItsQuery) {
    // The title comes from the last part of the path, "kitchen-light" with its hyphen turned into
    // a space. The second save drops the query and is still found to be the same link.
    const LinkSaveResult saved =
        LinkSave::saveLinks({"https://www.pinterest.com/p/kitchen-light/?utm_source=x"}, library.root, std::nullopt);
    ASSERT_EQ(saved.saved.size(), 1u);
    EXPECT_EQ(saved.saved[0].title, "kitchen light");
    EXPECT_EQ(saved.saved[0].kind, "link");
    const LinkSaveResult again =
        LinkSave::saveLinks({"https://www.pinterest.com/p/kitchen-light/"}, library.root, std::nullopt);
    EXPECT_TRUE(again.saved.empty());
    EXPECT_EQ(again.already.size(), 1u);
    EXPECT_EQ(again.failed, 0);
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(LinkSaveTest, aLibraryThatCannotBeWrittenCountsEveryLinkAsFailed) {
    // A plain file is passed as the library root. Nothing can be created beneath a file, so both
    // saves fail and are counted one by one.
    writeReplacing(library.root / "a-file", "");
    const LinkSaveResult saved = LinkSave::saveLinks({"http://127.0.0.1:9/three", "http://127.0.0.1:9/four"},
                                                     library.root / "a-file", std::nullopt);
    EXPECT_TRUE(saved.saved.empty());
    EXPECT_EQ(saved.failed, 2);
}

} // namespace
} // namespace roza
