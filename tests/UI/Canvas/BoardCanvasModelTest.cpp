/*
 * Drives a BoardCanvasModel over a temporary library on disk and checks the zoom commands, the
 * remembered mode and camera, the queued writes and the route handling in AppModel. The model
 * talks to its view through hooks, and a recording view keeps the words of those calls in one list
 * for comparison. Canvas writes run on a queue that can outlive the model, so the tests spin, save
 * or wait before they judge the file. Remembered views, toasts and the static hooks are shared by
 * the whole process: they are forgotten, told apart by id, or put back.
 */
#include "UI/Canvas/BoardCanvasModel.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "boards/CanvasViews.h"
#include "kit/Toasts.h"
#include "library/Journal.h"
#include "library/LibraryReading.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"

#include "library/TempLibrary.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace roza;
using Mode = BoardCanvas::Mode;

namespace {

// One list for several hooks shows their order as well as their number. The two empty hooks leave
// no word, so an exact comparison of the list says nothing about them.
struct CountingView : CanvasViewHooks {
    std::vector<std::string> calls;
    BoardCanvasModel* model = nullptr;
    void modelChanged() override { calls.push_back("changed"); }
    void endEditing() override { calls.push_back("end"); }
    void cancelDrag() override {}
    void selectThings(const std::set<std::string>&) override {}
    void zoomStep(bool in) override { calls.push_back(in ? "in" : "out"); }
    BoardCanvas::Camera fitCamera() override { return {5, 6, 0.5}; }
    // Hands the camera back to the model, so after a fit model->camera() holds what fitCamera()
    // returned. It needs the model pointer, which open() sets before it attaches the view.
    void applyCamera(const BoardCanvas::Camera& camera) override {
        calls.push_back("apply");
        model->setCamera(camera.x, camera.y, camera.zoom);
    }
    void toggleFit(std::optional<BoardCanvas::Point>) override { calls.push_back("toggle"); }
    void zoomToFit() override { calls.push_back("fit"); }
};

class CanvasModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        CanvasViews::forgetAll();
        Manifest manifest;
        manifest.folders = {"Board", "Other"};
        library_.write("library.json", manifestText(manifest, true));
        // The hook is static and the new one captures this fixture, so the old one has to be back
        // in place before the fixture is destroyed.
        saved_ = BoardCanvasModel::fullViewShowing;
        BoardCanvasModel::fullViewShowing = [this] { return fullView_; };
    }
    void TearDown() override { BoardCanvasModel::fullViewShowing = saved_; }

    // The caller owns the model. The view keeps a plain pointer to it, good only while that model
    // lives, and a second open() points the same view at the newer model.
    std::unique_ptr<BoardCanvasModel> open(const std::string& board = "Board") {
        auto model = std::make_unique<BoardCanvasModel>(board, library_.root, true);
        view_.model = model.get();
        model->setView(&view_);
        return model;
    }

    TempLibrary library_;
    CountingView view_;
    bool fullView_ = false;
    std::function<bool()> saved_;
};

} // namespace

TEST_F(CanvasModelTest, ZoomCommandsReachTheViewOnlyOnTheCanvasAndNotUnderTheFullView) {
    auto model = open();
    Command::perform(Command::zoomIn);
    EXPECT_TRUE(view_.calls.empty()); // the grid shows
    model->setMode(Mode::canvas);
    Command::perform(Command::zoomIn);
    Command::perform(Command::zoomOut);
    // The flag is read through the hook when the command comes, so flipping it between two
    // commands is enough. Of the three zooms sent on the canvas, this one leaves no word.
    fullView_ = true;
    Command::perform(Command::zoomIn);
    fullView_ = false;
    Command::perform(Command::zoomFit); // nothing placed: nothing to fit
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"in", "out"}));

    model->state().addNote({0, 0});
    view_.calls.clear();
    Command::perform(Command::zoomFit);
    // The model asks fitCamera() and passes the answer to applyCamera(), hence "apply" and not the
    // "fit" of the zoomToFit() hook. The setCamera() inside applyCamera() does not cost the model
    // its fitted state.
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"apply"}));
    EXPECT_TRUE(model->isFitted());
    EXPECT_EQ(model->camera(), (BoardCanvas::Camera{5, 6, 0.5}));
}

TEST_F(CanvasModelTest, ModeAndCameraAreRememberedRoundedAndNeverTouchTheFile) {
    {
        auto model = open();
        int modes = 0;
        model->setOnMode([&](Mode) { ++modes; });
        model->setMode(Mode::grid);
        // Setting the mode that already holds is no switch and calls nobody.
        EXPECT_EQ(modes, 0);
        model->setMode(Mode::canvas);
        model->setCamera(12.34, -5, 0.75125);
        // Offsets are rounded to one decimal and the zoom to three: 12.34 gives 12.3 and 0.75125
        // gives 0.751.
        EXPECT_EQ(model->camera(), (BoardCanvas::Camera{12.3, -5, 0.751}));
        model->setMode(Mode::grid);
        // Leaving the canvas ends an edit, while entering it leaves no word: the two switches so
        // far give a single "end".
        EXPECT_EQ(view_.calls, (std::vector<std::string>{"end"}));
        model->setMode(Mode::canvas);
        EXPECT_EQ(modes, 3);
        model->saveNow(true);
    }
    // Mode and camera are no content of the board, so even a forced save has nothing to write. The
    // second model gets both from the remembered views.
    EXPECT_FALSE(std::filesystem::exists(BoardCanvas::fileURL(library_.root, "Board")));
    auto again = open();
    EXPECT_EQ(again->mode(), Mode::canvas);
    EXPECT_EQ(again->camera(), (BoardCanvas::Camera{12.3, -5, 0.751}));
}

// A camera another writer left (an earlier version's canvas file, a view remembered elsewhere) is
// kept as it was loaded, and remembered rounded when the mode switches: the views file never takes
// its fractions.
TEST_F(CanvasModelTest, ACameraOfAnotherWriterIsRememberedRounded) {
    library_.write("canvas/" + BoardCanvas::fileName("Board"),
                   R"({"board":"Board","camera":{"x":12.34,"y":-5,"zoom":0.75125},"things":[],"version":1})");
    CanvasViews::remember({Mode::grid, BoardCanvas::Camera{1.26, 2.34, 1.23456}, 5}, library_.root, "Other", true);
    const struct {
        const char* board;
        BoardCanvas::Camera loaded;
        BoardCanvas::Camera remembered;
    } cases[] = {{"Board", {12.34, -5, 0.75125}, {12.3, -5, 0.751}},
                 {"Other", {1.26, 2.34, 1.23456}, {1.3, 2.3, 1.235}}};
    for (const auto& one : cases) {
        auto model = open(one.board);
        EXPECT_EQ(model->camera(), one.loaded) << one.board;
        const auto atOpen = CanvasViews::view(library_.root, one.board);
        ASSERT_TRUE(atOpen && atOpen->camera) << one.board;
        // A camera read from the canvas file is remembered rounded as soon as the board opens. One
        // that was already remembered stays with its fractions until the mode switch below, where
        // 1.23456 becomes 1.235.
        EXPECT_EQ(*atOpen->camera, std::string(one.board) == "Board" ? one.remembered : one.loaded) << one.board;
        model->setMode(Mode::canvas);
        const auto switched = CanvasViews::view(library_.root, one.board);
        ASSERT_TRUE(switched && switched->camera) << one.board;
        EXPECT_EQ(*switched->camera, one.remembered) << one.board;
    }
}

TEST_F(CanvasModelTest, AnUnreadableCanvasStaysInTheGridWithItsToast) {
    library_.write("canvas/" + BoardCanvas::fileName("Board"), "{ not json");
    auto model = open();
    int modes = 0;
    model->setOnMode([&](Mode) { ++modes; });
    model->setMode(Mode::canvas);
    EXPECT_EQ(model->mode(), Mode::grid);
    // The switch is refused before anyone is told of it, so a listener does not see a canvas that
    // could not be read.
    EXPECT_EQ(modes, 0);
    auto toast = Toasts::shared().latest();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text, CanvasUnreadable::kText);
}

TEST_F(CanvasModelTest, AChangeIsWrittenOnTheQueueAndItsOwnWriteIsNotReadAgain) {
    auto model = open();
    model->state().placeArrivals(std::vector<LibraryItem>{});
    model->state().addNote({0, 0});
    EXPECT_TRUE(
        spinUntil([&] { return std::filesystem::exists(BoardCanvas::fileURL(library_.root, "Board")); }, 60000));
    // The file can be there before its write is counted as done, so the stamp is compared after
    // the count has dropped to zero.
    EXPECT_TRUE(spinUntil([&] { return model->state().writesInFlight() == 0; }, 60000));
    EXPECT_EQ(model->state().stamp(), Journal::fileStamp(BoardCanvas::fileURL(library_.root, "Board")));
    model->reloadFromDisk();
    // The note's undo step outlives the reload, which shows that the matching stamp kept the state
    // in place. It also shows that the empty arrivals pushed no step.
    EXPECT_EQ(model->state().undoSteps().size(), 1u);
}

TEST_F(CanvasModelTest, AWriteThatFailsAfterItsBoardWasLeftStillSaysSo) {
    auto model = open();
    model->state().placeArrivals(std::vector<LibraryItem>{});
    model->state().addNote({0, 0});
    // Another writer leaves a file that does not read: the save the leaving hands over is refused.
    library_.write("canvas/" + BoardCanvas::fileName("Board"), "{ not json");
    // Toasts are shared between tests, and another test can leave one with this same text. The id
    // tells a new toast from an old one.
    const std::optional<std::string> before =
        Toasts::shared().latest() ? std::optional(Toasts::shared().latest()->id) : std::nullopt;
    model->leave();
    // The model is gone before the result of the write is awaited, so the failure has to be
    // reported without it.
    model.reset();
    EXPECT_TRUE(spinUntil(
        [&] {
            auto toast = Toasts::shared().latest();
            return toast && toast->id != before && toast->text == CanvasUnreadable::kText;
        },
        60000));
    EXPECT_EQ(readFile(BoardCanvas::fileURL(library_.root, "Board")), std::optional<std::string>("{ not json"));
}

TEST_F(CanvasModelTest, ABoardRouteMakesItsModelAndLeavesTheFileUntouched) {
    BoardCanvasModel::installInAppModel();
    library_.write("canvas/" + BoardCanvas::fileName("Board"),
                   BoardCanvas::jsonObject("Board", {BoardCanvas::noteThing("gold", "", {0, 0, 10, 10})}, {}));
    auto before = readFile(BoardCanvas::fileURL(library_.root, "Board"));
    AppModel app(Prefs::open(library_.root / "prefs.json"));
    app.setLibrary(KnownLibrary{"lib", library_.root, "Roza"});
    // No reading shown yet: the board opens from the library's folder all the same.
    app.setRoute(Route::board("Board"));
    ASSERT_TRUE(app.boardCanvas());
    EXPECT_EQ(app.boardCanvas()->root(), library_.root);
    BoardCanvasLink* first = app.boardCanvas();
    Manifest manifest;
    manifest.folders = {"Board", "Other"};
    app.setReading(LibraryReading(library_.root, std::move(manifest), {}));
    app.openRoute(); // the reading holds the board: read again, not made again
    // The same pointer means the link was kept. A new model for the same board would pass the
    // check of its name but fail here.
    EXPECT_EQ(app.boardCanvas(), first);
    EXPECT_EQ(app.boardCanvas()->board(), "Board");
    app.openRoute(); // the same board: read again, not made again
    EXPECT_EQ(app.boardCanvas(), first);
    app.setRoute(Route::board("Other"));
    EXPECT_EQ(app.boardCanvas()->board(), "Other");
    app.setRoute(Route());
    EXPECT_FALSE(app.boardCanvas());
    // A stray write could still be queued after the board is left. Waiting for the queue first
    // makes the comparison of bytes mean something.
    EXPECT_TRUE(BoardCanvasModel::waitForWrites(std::chrono::seconds(60)));
    EXPECT_EQ(readFile(BoardCanvas::fileURL(library_.root, "Board")), before);
    // make() gives a reference to a static hook. Clearing it keeps AppModels of later tests in
    // this process from building canvases.
    BoardCanvasLink::make() = nullptr;
}
