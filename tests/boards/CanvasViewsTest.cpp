#include "boards/CanvasViews.h"

#include "base/SerialQueue.h"
#include "CanvasJournalFixture.h"
#include "library/Journal.h"
#include "library/LibraryLine.h"

#include <future>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;
using View = CanvasViews::View;
using Mode = BoardCanvas::Mode;

namespace {

struct CanvasViewsTest : CanvasJournalFixture {
    void SetUp() override {
        CanvasJournalFixture::SetUp();
        CanvasViews::forgetAll();
    }
    void TearDown() override {
        CanvasViews::forgetAll();
        CanvasJournalFixture::TearDown();
    }
    std::string libraryId() const { return *SyncIdentity::libraryId(library.root); }
    fs::path viewsFile() const { return CanvasViews::folder() / (libraryId() + ".json"); }
    std::optional<CanvasViews::Table> onDisk() const {
        auto bytes = readFile(viewsFile());
        return bytes ? CanvasViews::parse(*bytes) : std::nullopt;
    }
    static View canvasAt(double x, std::uint64_t at) {
        return View{Mode::canvas, BoardCanvas::Camera{x, -2.5, 0.75}, at};
    }
};

} // namespace

TEST_F(CanvasViewsTest, theFileTextIsCompactSortedAndReadsBack) {
    CanvasViews::Table table = {{"b2", View{Mode::grid, std::nullopt, 7}}, {"b1", canvasAt(12, 1700000000000)}};
    const std::string text = CanvasViews::fileText(table);
    EXPECT_EQ(text, R"({"boards":{"b1":{"at":1700000000000,"mode":"canvas","x":12.0,"y":-2.5,"zoom":0.75},)"
                    R"("b2":{"at":7,"mode":"grid"}},"v":1})");
    EXPECT_EQ(CanvasViews::parse(text), table);
    EXPECT_EQ(CanvasViews::fileText({}), R"({"boards":{},"v":1})");
}

TEST_F(CanvasViewsTest, readingTakesWhatIsThereAndNothingElse) {
    struct Case {
        const char* json;
        std::optional<CanvasViews::Table> table;
    };
    const View grid{Mode::grid, std::nullopt, 0};
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases = {
        {R"({"boards":{},"v":2})", std::nullopt},
        {R"({"boards":{}})", std::nullopt},
        {R"([1])", std::nullopt},
        {R"({"v":1})", CanvasViews::Table{}},
        {R"({"boards":{"a":{"mode":"grid"},"b":3},"v":1})", CanvasViews::Table{}},
        {R"({"boards":{"a":{"mode":"list"},"b":{"mode":"grid"}},"v":1})", CanvasViews::Table{{"b", grid}}},
        {R"({"boards":{"a":{"mode":"canvas","x":1,"y":2,"zoom":0}},"v":1})",
         CanvasViews::Table{{"a", View{Mode::canvas, std::nullopt, 0}}}},
        {R"({"boards":{"a":{"mode":"canvas","x":1,"zoom":2}},"v":1})",
         CanvasViews::Table{{"a", View{Mode::canvas, std::nullopt, 0}}}},
        // "at" from any number: negative gives 0, beyond the unsigned range the largest value.
        {R"({"boards":{"a":{"at":-5,"mode":"grid"}},"v":1})", CanvasViews::Table{{"a", grid}}},
        {R"({"boards":{"a":{"at":"5","mode":"grid"}},"v":1})", CanvasViews::Table{{"a", grid}}},
        {R"({"boards":{"a":{"at":12.9,"mode":"grid"}},"v":1})", CanvasViews::Table{{"a", View{Mode::grid, {}, 12}}}},
        {R"({"boards":{"a":{"at":18446744073709551615,"mode":"grid"}},"v":1})",
         CanvasViews::Table{{"a", View{Mode::grid, {}, most}}}},
        {R"({"boards":{"a":{"at":1e300,"mode":"grid"}},"v":1})", CanvasViews::Table{{"a", View{Mode::grid, {}, most}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(CanvasViews::parse(c.json), c.table) << c.json;
}

TEST_F(CanvasViewsTest, aRememberedViewIsWrittenOnceASecondAndFollowsARename) {
    CanvasViews::remember(canvasAt(1, 100), library.root, "Posters", true);
    CanvasViews::remember(canvasAt(2, 200), library.root, "Posters", true);
    CanvasViews::remember(View{Mode::grid, std::nullopt, 300}, library.root, "Prints", true);
    EXPECT_FALSE(fs::exists(viewsFile())); // nothing yet: the changes wait for the second to pass
    const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(viewsFile()) && std::chrono::steady_clock::now() < written)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(CanvasViews::queue().waitForQueued(std::chrono::seconds(60)));
    auto table = onDisk();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at(boardID("Posters")), canvasAt(2, 200));
    EXPECT_EQ(table->at(boardID("Prints")).mode, Mode::grid);

    // A flush with nothing new leaves the file as it is.
    const std::string stamp = Journal::fileStamp(viewsFile());
    CanvasViews::flush(libraryId());
    EXPECT_EQ(Journal::fileStamp(viewsFile()), stamp);

    // The view is the board's, by id: a new name finds it.
    store.renameBoardUnderLine(true, "Posters", "Walls");
    NameIds::forgetCached();
    CanvasViews::forgetAll();
    EXPECT_EQ(CanvasViews::view(library.root, "Walls"), canvasAt(2, 200));
}

TEST_F(CanvasViewsTest, aChangeInTheLastSecondBeforeQuitLands) {
    CanvasViews::remember(canvasAt(5, 500), library.root, "Posters", true);
    EXPECT_TRUE(CanvasViews::flushAtQuit(std::chrono::seconds(10)));
    EXPECT_EQ(onDisk()->at(boardID("Posters")), canvasAt(5, 500));
}

TEST_F(CanvasViewsTest, theNewerViewWinsWhenTwoCopiesMeetAndASeedNeverDoes) {
    CanvasViews::store(canvasAt(1, 100), libraryId(), boardID("Posters"));
    CanvasViews::store(canvasAt(1, 900), libraryId(), boardID("Prints"));
    // The other flavour wrote a newer view of Posters and an older one of Prints meanwhile.
    fs::create_directories(CanvasViews::folder());
    writeReplacing(viewsFile(), CanvasViews::fileText({{boardID("Posters"), canvasAt(7, 700)},
                                                       {boardID("Prints"), canvasAt(3, 300)},
                                                       {"b-elsewhere", View{Mode::grid, std::nullopt, 50}}}));
    CanvasViews::flushAll();
    auto table = onDisk();
    EXPECT_EQ(table->at(boardID("Posters")), canvasAt(7, 700));
    EXPECT_EQ(table->at(boardID("Prints")), canvasAt(1, 900));
    EXPECT_EQ(table->at("b-elsewhere").at, 50u);
    EXPECT_EQ(CanvasViews::view(library.root, "Posters"), canvasAt(7, 700));

    // A seed held for a board with a stored view gives the stored one; alone, it gives nothing.
    CanvasViews::remember(View{Mode::canvas, std::nullopt, 0}, library.root, "Prints", false);
    EXPECT_EQ(CanvasViews::view(library.root, "Prints"), canvasAt(1, 900));
    edit([](Manifest& manifest) { manifest.folders.push_back("Empty"); });
    NameIds::forgetCached();
    CanvasViews::remember(View{Mode::canvas, std::nullopt, 0}, library.root, "Empty", false);
    EXPECT_EQ(CanvasViews::view(library.root, "Empty"), std::nullopt);
}

TEST_F(CanvasViewsTest, viewsHeldWhileABoardHasNoIdAreStoredOnceItHasOne) {
    // A board made moments ago: the catalogue does not name it yet.
    CanvasViews::remember(canvasAt(4, 400), library.root, "Fresh", true);
    EXPECT_EQ(CanvasViews::view(library.root, "Fresh"), canvasAt(4, 400)); // held, and still held
    CanvasViews::flushAll();
    EXPECT_FALSE(fs::exists(viewsFile()));

    edit([](Manifest& manifest) { manifest.folders.push_back("Fresh"); });
    NameIds::forgetCached();
    ASSERT_TRUE(NameIds::read(library.root)->boards.count("Fresh"));
    EXPECT_EQ(CanvasViews::view(library.root, "Fresh"), canvasAt(4, 400));
    CanvasViews::flushAll();
    EXPECT_EQ(onDisk()->at(boardID("Fresh")), canvasAt(4, 400));

    // A view remembered for a library that may not be written is held too, and stored when newer.
    CanvasViews::remember(canvasAt(6, 600), library.root, "Fresh", false);
    CanvasViews::flushAll();
    EXPECT_EQ(onDisk()->at(boardID("Fresh")), canvasAt(4, 400));
    EXPECT_EQ(CanvasViews::view(library.root, "Fresh"), canvasAt(6, 600));
    CanvasViews::flushAll();
    EXPECT_EQ(onDisk()->at(boardID("Fresh")), canvasAt(6, 600));
}

TEST_F(CanvasViewsTest, aLibraryIdThatCannotNameAFileKeepsItsViewsInMemory) {
    const fs::path identity = SyncIdentity::syncFolder(library.root) / "identity.json";
    std::string text = *readFile(identity);
    const std::string id = libraryId();
    text.replace(text.find(id), id.size(), "l../../escape");
    writeReplacing(identity, text);
    SyncIdentity::forgetCached();
    EXPECT_FALSE(CanvasViews::key(library.root, "Posters"));
    CanvasViews::remember(canvasAt(1, 100), library.root, "Posters", true);
    EXPECT_EQ(CanvasViews::view(library.root, "Posters"), canvasAt(1, 100));
    EXPECT_TRUE(CanvasViews::flushAtQuit(std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(CanvasViews::folder().parent_path() / "escape.json"));
}

TEST_F(CanvasViewsTest, onlyForgettingAllEmptiesTheMemory) {
    CanvasViews::remember(canvasAt(4, 400), library.root, "Posters", true);
    CanvasViews::remember(canvasAt(9, 900), library.root, "Prints", false);
    CanvasViews::flushAll();
    ASSERT_TRUE(onDisk());
    EXPECT_EQ(onDisk()->at(boardID("Posters")), canvasAt(4, 400));
    // The view held in memory only lasts past the flush; forgetting all leaves what the file holds.
    EXPECT_EQ(CanvasViews::view(library.root, "Prints"), canvasAt(9, 900));
    CanvasViews::forgetAll();
    EXPECT_EQ(CanvasViews::view(library.root, "Prints"), std::nullopt);
    EXPECT_EQ(CanvasViews::view(library.root, "Posters"), canvasAt(4, 400));
}

// At the end of a self-test run the views files its libraries left in the temporary folder go, and
// the folder with them once it is empty; a view still waiting for its second is let go, not written
// after; what another run keeps in the shared folder stays; a view stored afterwards is written.
TEST_F(CanvasViewsTest, theEndOfASelfTestRunTakesAwayItsOwnViewsFilesAndTheFolderOnceEmpty) {
    CanvasViews::store(canvasAt(1, 100), libraryId(), boardID("Posters"));
    CanvasViews::flushAll();
    ASSERT_TRUE(fs::exists(viewsFile()));
    const fs::path others = CanvasViews::folder() / "l-another-run.json";
    writeReplacing(others, "{}");
    CanvasViews::store(canvasAt(2, 200), libraryId(), boardID("Prints")); // written a second from now
    std::promise<void> passed;
    CanvasViews::queue().asyncAfter(std::chrono::seconds(1), [&passed] { passed.set_value(); });

    CanvasViews::removeRunFiles();
    EXPECT_FALSE(fs::exists(viewsFile()));
    EXPECT_TRUE(fs::exists(others)) << "another run's views were taken";
    ASSERT_EQ(passed.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(CanvasViews::flushAtQuit(std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(viewsFile())) << "a view let go was written after all";

    fs::remove(others);
    CanvasViews::store(canvasAt(3, 300), libraryId(), boardID("Posters"));
    CanvasViews::flushAll();
    ASSERT_TRUE(fs::exists(viewsFile())) << "a view stored afterwards is written";
    CanvasViews::removeRunFiles();
    EXPECT_FALSE(fs::exists(CanvasViews::folder())) << "the folder outlives the run's files";
}
