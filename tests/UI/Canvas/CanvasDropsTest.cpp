// Drops and pastes onto the canvas: which drags are taken, files and links saved onto the board and
// landing round the drop point, a board's address handed to the board import, lists of links told
// from words.

#include "base/Files.h"
#include "intake/Importer.h"
#include "kit/Toasts.h"
#include "library/KnownLibrary.h"
#include "library/LibraryStore.h"
#include "platform/Picture.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"
#include "UI/Canvas/CanvasScreen.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/WindowDrop.h"

#include "support/CanvasViewFixture.h"
#include "support/TestPictures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace roza;
using Point = BoardCanvas::Point;

namespace {

class CanvasDropsTest : public CanvasViewTest {
protected:
    void SetUp() override {
        CanvasViewTest::SetUp();
        LibraryStore(home / "lib").ensureLibrary();
        model->setLibrary(KnownLibrary{"lib", home / "lib", "Roza"});
    }
    void TearDown() override {
        Importer::setConversionHook({});
        WindowDrop::hooks() = {};
        DragOut::dragging = false;
        CanvasViewTest::TearDown();
    }
    std::string file(const std::string& name, std::uint8_t grey) {
        const auto path = home / "in" / name;
        std::filesystem::create_directories(path.parent_path());
        writeReplacing(path, test::greyPNG(40, 30, grey));
        return path.string();
    }
    // A copy of a film of the test data under a name of its own.
    std::string film(const std::string& fixture, const std::string& name) {
        const auto path = home / "in" / name;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(std::filesystem::path(ROZA_TEST_DATA) / "convert" / fixture, path);
        return path.string();
    }
    // The canvas screen of "Wall" at zoom 1, as the window shows it.
    std::unique_ptr<CanvasScreen> openScreen() {
        grid = std::make_unique<GridController>();
        grid->model = model.get();
        canvas = std::make_unique<BoardCanvasModel>("Wall", home / "lib", true);
        canvas->setCamera(0, 0, 1);
        canvas->setMode(BoardCanvas::Mode::canvas);
        auto screen = std::make_unique<CanvasScreen>(*canvas, *grid, *model);
        screen->resize(1000, 800);
        screen->show();
        return screen;
    }
    // With a save of one item running: the library as the save wrote it, read before the main loop
    // hears back from the save (the loop does not run meanwhile), as a look at the folder may read
    // it, is shown; the item still lands centred on `at`, picked alone.
    void readingFirstLandsAt(Point at) {
        std::vector<LibraryItem> items;
        for (int tries = 0; tries < 2000 && items.empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& item : LibraryStore(home / "lib").readManifest().items) items.push_back(item);
        }
        ASSERT_EQ(items.size(), 1u);
        const std::string id = items.front().id;
        grid->items = ShownItems::all(ItemList{items.front()});
        show(items);
        ASSERT_TRUE(spinUntil([&] { return state().placedAt().count(id) > 0; }));
        const Rect frame = frameOf(state().placed()[state().placedAt().at(id)].thing);
        EXPECT_NEAR(frame.x + frame.w / 2, at.x, 1);
        EXPECT_NEAR(frame.y + frame.h / 2, at.y, 1);
        EXPECT_EQ(grid->targetIds(), std::vector<std::string>{id});
    }
    // The ids of the toasts up now that say the text.
    static std::set<std::string> toastsSaying(const std::string& text) {
        std::set<std::string> ids;
        for (const auto& toast : Toasts::shared().stack())
            if (toast.text == text) ids.insert(toast.id);
        return ids;
    }
};

// The items whose conversion the intake reported, on its conversion thread.
struct Conversions {
    std::mutex lock;
    std::set<std::string> ids;
    std::size_t count() {
        std::lock_guard guard(lock);
        return ids.size();
    }
};

} // namespace

TEST_F(CanvasDropsTest, OnlyOutsideDragsOfSomethingToSaveAreTaken) {
    open();
    canvas->setMode(BoardCanvas::Mode::canvas);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file("a.png", 1)))});
    EXPECT_TRUE(view->dropOperation(Pasteboard(&files)));
    // The program's own items, its own drag out, or a board shown as a grid: no.
    QMimeData own;
    own.setData(QString::fromUtf8(Pasteboard::kItemIdsMime.data(), int(Pasteboard::kItemIdsMime.size())),
                QByteArray("[\"p1\"]"));
    own.setUrls(files.urls());
    EXPECT_FALSE(view->dropOperation(Pasteboard(&own)));
    DragOut::dragging = true;
    EXPECT_FALSE(view->dropOperation(Pasteboard(&files)));
    DragOut::dragging = false;
    canvas->setMode(BoardCanvas::Mode::grid);
    EXPECT_FALSE(view->dropOperation(Pasteboard(&files)));
    canvas->setMode(BoardCanvas::Mode::canvas);
    QMimeData nothing;
    nothing.setText(QStringLiteral("   "));
    EXPECT_FALSE(view->dropOperation(Pasteboard(&nothing)));
}

TEST_F(CanvasDropsTest, ThreeDroppedFilesLandRoundTheDropPoint) {
    open();
    canvas->setMode(BoardCanvas::Mode::canvas);
    const Point at{-3000, 2500};
    view->saveDrop(DropSnapshot::ofFiles({file("a.png", 1), file("b.png", 2), file("c.png", 3)}), at);
    ASSERT_TRUE(spinUntil([&] { return state().arrivals() && state().arrivals()->items.size() == 3; }));
    EXPECT_EQ(state().arrivals()->at, at);
    // The library, read again, shows them on the board: they are placed round the point.
    std::vector<LibraryItem> items;
    for (const auto& item : LibraryStore(home / "lib").readManifest().items) items.push_back(item);
    ASSERT_EQ(items.size(), 3u);
    for (const auto& item : items) EXPECT_EQ(item.folder, std::optional<std::string>("Wall"));
    state().placeArrivals(items);
    std::optional<BoardCanvas::Rect> around;
    for (const auto& item : items) {
        ASSERT_TRUE(state().placedAt().count(item.id));
        const auto& frame = state().placed()[state().placedAt().at(item.id)].frame;
        around = around ? around->united(frame) : frame;
    }
    EXPECT_NEAR(around->x + around->w / 2, at.x, 1);
    EXPECT_NEAR(around->y + around->h / 2, at.y, 1);
}

TEST_F(CanvasDropsTest, AFileThatCannotBeSavedIsToldOnceWithGotItAndTheOthersStillLand) {
    open();
    canvas->setMode(BoardCanvas::Mode::canvas);
    const std::string failure = "Couldn't import that .png file";
    // The toasts that came up since `before` (the stack keeps only the latest few).
    const auto newSince = [](const std::set<std::string>& before) {
        std::vector<Toasts::Toast> fresh;
        for (const auto& toast : Toasts::shared().stack())
            if (!before.count(toast.id)) fresh.push_back(toast);
        return fresh;
    };
    const auto upNow = [] {
        std::set<std::string> ids;
        for (const auto& toast : Toasts::shared().stack()) ids.insert(toast.id);
        return ids;
    };
    std::set<std::string> before = upNow();
    const Point at{400, 300};
    view->saveDrop(DropSnapshot::ofFiles({file("a.png", 1), (home / "in" / "missing.png").string()}), at);
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& toast : newSince(before))
            if (toast.text == failure) return true;
        return false;
    }));
    ASSERT_TRUE(state().arrivals());
    EXPECT_EQ(state().arrivals()->items.size(), 1u) << "what was saved is still placed";
    for (const auto& toast : newSince(before)) {
        if (toast.text == failure) {
            EXPECT_EQ(toast.actionTitle, std::optional<std::string>("Got it"));
        }
    }

    // Nothing saved at all: the one failure, not a second notice beside it (both would come from the
    // one handling of the save's result, so the second would be up with the first).
    before = upNow();
    view->saveDrop(DropSnapshot::ofFiles({(home / "in" / "gone.png").string()}), at);
    ASSERT_TRUE(spinUntil([&] { return !newSince(before).empty(); }));
    const std::vector<Toasts::Toast> told = newSince(before);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().text, failure);
}

TEST_F(CanvasDropsTest, AReadingThatComesBeforeTheSaveTellsItsItemsStillLandsThemAtTheDropPoint) {
    const std::unique_ptr<CanvasScreen> screen = openScreen();
    const Point at{-3000, 2500};
    screen->view()->saveDrop(DropSnapshot::ofFiles({file("a.png", 1)}), at);
    readingFirstLandsAt(at);
}

namespace {

// The import flow the canvas saves links through, on this test's model, its link saves run by
// `runner`; let go of the model once the test is over.
struct FlowOnModel {
    FlowOnModel(AppModel& model, decltype(BoardImportFlow::linkRunner) runner)
        : flow(BoardImportWindow::flow()), kept(flow->linkRunner) {
        QPointer<AppModel> held(&model);
        BoardImportFlow::Host host;
        host.model = &model;
        host.alive = [held] { return !held.isNull(); };
        host.canWrite = [held] { return held && held->library() && held->canWriteLibrary(); };
        host.writableLibrary = [held, writable = writable]() -> std::optional<std::string> {
            if (!*writable || !held || !held->library() || !held->canWriteLibrary()) return std::nullopt;
            return held->library()->path.string();
        };
        host.toast = [toasts = toasts](BoardImportFlow::Toast toast) { toasts->push_back(std::move(toast)); };
        flow->attach(std::move(host));
        flow->linkRunner = std::move(runner);
    }
    ~FlowOnModel() {
        flow->linkRunner = kept;
        flow->attach({});
    }
    std::shared_ptr<BoardImportFlow> flow;
    decltype(BoardImportFlow::linkRunner) kept;
    // The notices it put up, and whether it may write the library.
    std::shared_ptr<std::vector<BoardImportFlow::Toast>> toasts =
        std::make_shared<std::vector<BoardImportFlow::Toast>>();
    std::shared_ptr<bool> writable = std::make_shared<bool>(true);
};

} // namespace

TEST_F(CanvasDropsTest, ALinkSavesItemsStillLandAtTheDropPointWhenAReadingComesFirst) {
    // The link save writes a picture onto the board, as a saved page's picture would be.
    const std::string picture = file("page.png", 2);
    FlowOnModel links(*model, [picture](const std::vector<std::string>&, const std::filesystem::path& root,
                                        const std::optional<std::string>& board) {
        LinkSaveResult made;
        const DropImporter::Result result = DropImporter(root).saveFiles({picture}, board);
        if (const auto* saved = result.outcome.savedCase()) made.saved = saved->items;
        return made;
    });
    const std::unique_ptr<CanvasScreen> screen = openScreen();
    const Point at{2400, -1800};
    screen->view()->saveLinks({"https://a.example/page"}, at);
    readingFirstLandsAt(at);
}

TEST_F(CanvasDropsTest, ALinkSaveThatSavesNothingHoldsNoReadingBack) {
    auto fails = std::make_shared<std::atomic<bool>>(true);
    FlowOnModel links(*model, [fails](const std::vector<std::string>& asked, const std::filesystem::path&,
                                      const std::optional<std::string>&) {
        LinkSaveResult made;
        if (*fails)
            made.failed = int(asked.size());
        else
            made.already = {std::string("Wall")};
        return made;
    });
    const std::unique_ptr<CanvasScreen> screen = openScreen();
    std::vector<LibraryItem> items;
    // Once the save has told how it ended, a reading's new item is placed.
    const auto placesTheNext = [&](const std::string& name) {
        if (!spinUntil([&] { return !screen->view()->savingDrops(); })) return false;
        LibraryItem item = picture(name, 400, 300, 1000 + items.size());
        item.folder = "Wall";
        items.push_back(item);
        ItemList shown = grid->items.toList();
        shown.push_back(item);
        grid->items = ShownItems::all(std::move(shown));
        show(items);
        return spinUntil([&] { return state().placedAt().count(name) > 0; });
    };
    // A save that failed.
    screen->view()->saveLinks({"https://a.example/one"}, {0, 0});
    EXPECT_TRUE(screen->view()->savingDrops());
    EXPECT_TRUE(placesTheNext("after-failure"));
    // Its Try again, which finds the link already there.
    ASSERT_FALSE(links.toasts->empty());
    ASSERT_EQ(links.toasts->back().text, "Couldn't save that link");
    *fails = false;
    const auto again = links.toasts->back().action;
    again();
    EXPECT_TRUE(screen->view()->savingDrops());
    EXPECT_TRUE(placesTheNext("after-already"));
    EXPECT_EQ(links.toasts->back().text, "Already in Wall");
    // One the library refuses.
    *links.writable = false;
    screen->view()->saveLinks({"https://a.example/two"}, {0, 0});
    EXPECT_TRUE(placesTheNext("after-refusal"));
    EXPECT_FALSE(state().arrivals());
}

TEST_F(CanvasDropsTest, ABoardsAddressIsNotSavedThroughTheDropImporter) {
    open();
    bool asked = false;
    WindowDrop::hooks().boardSourceFromText = [&](std::string_view text) -> std::optional<std::string> {
        asked = true;
        if (text.starts_with("https://www.pinterest.com/")) return std::string(text);
        return std::nullopt;
    };
    DropSnapshot snapshot;
    snapshot.read.url = "https://www.pinterest.com/someone/moods/";
    snapshot.read.uris = {*snapshot.read.url};
    view->saveDrop(snapshot, {0, 0});
    EXPECT_TRUE(spinUntil([&] { return asked; }, 60000));
    spinFor(300);
    // The import flow's link save takes it (it has no window here); the drop importer saved nothing.
    EXPECT_FALSE(state().arrivals());
    EXPECT_TRUE(LibraryStore(home / "lib").readManifest().items.empty());
}

TEST_F(CanvasDropsTest, ALineThatIsNotALinkMakesThePasteANote) {
    open();
    QGuiApplication::clipboard()->setText(QStringLiteral("https://a.example/one\nnot a link"));
    EXPECT_FALSE(view->pasteLinks({0, 0}));
    view->paste();
    ASSERT_EQ(state().marks().size(), 1u);
    EXPECT_EQ(BoardCanvas::textOfThing(state().thingOfPlaced(*state().placedIndexOf(*state().marks().begin()))),
              "https://a.example/one\nnot a link");
    // Links alone on a canvas that cannot change: taken, and refused with the notice.
    QGuiApplication::clipboard()->setText(QStringLiteral("https://a.example/one\r\nhttps://b.example/two"));
    BoardCanvasModel readOnly("Wall", home / "lib", false);
    BoardCanvasView other(readOnly, *grid);
    EXPECT_TRUE(other.pasteLinks({0, 0}));
    EXPECT_FALSE(readOnly.state().arrivals());
}

TEST_F(CanvasDropsTest, FilmsThatNeedConvertingSayConvertingVideoOnce) {
    auto conversions = std::make_shared<Conversions>();
    Importer::setConversionHook([conversions](const std::string& id) {
        std::lock_guard guard(conversions->lock);
        conversions->ids.insert(id);
    });
    open();
    canvas->setMode(BoardCanvas::Mode::canvas);
    const std::string converting = "Converting video…";
    // Two films the player does not take as they are (HEVC tagged hev1, VP9 in WebM), in one drop.
    const auto before = toastsSaying(converting);
    view->saveDrop(DropSnapshot::ofFiles({film("hevc-hev1.mp4", "a.mp4"), film("vp9-opus.webm", "b.webm")}), {0, 0});
    ASSERT_TRUE(spinUntil([&] { return state().arrivals() && state().arrivals()->items.size() == 2; }));
    std::set<std::string> shown;
    for (const auto& id : toastsSaying(converting))
        if (!before.count(id)) shown.insert(id);
    EXPECT_EQ(shown.size(), 1u);
    // The save started their conversion, which reports each film once it is done with it.
    ASSERT_TRUE(spinUntil([&] { return conversions->count() == 2; }, 60000));
    for (const auto& item : LibraryStore(home / "lib").readManifest().items) EXPECT_FALSE(item.converting) << item.file;

    // A picture dropped after them says nothing of the kind.
    const auto afterFilms = toastsSaying(converting);
    view->saveDrop(DropSnapshot::ofFiles({file("c.png", 3)}), {0, 0});
    ASSERT_TRUE(spinUntil([&] { return state().arrivals() && state().arrivals()->items.size() == 1; }));
    for (const auto& id : toastsSaying(converting)) EXPECT_TRUE(afterFilms.count(id));
}
