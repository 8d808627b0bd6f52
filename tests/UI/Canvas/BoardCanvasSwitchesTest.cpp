// The canvas check switches at their edges: numbers read whole, zooms clamped, the pick list's empty
// pieces, and the export's kind told by the path's ending as written.

#include "UI/Canvas/BoardCanvasView.h"

#include "support/CanvasViewFixture.h"

#include <fstream>
#include <iterator>

using namespace roza;

namespace {

std::string switchFileStart(const std::filesystem::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.substr(0, count);
}

} // namespace

TEST_F(CanvasViewTest, TheZoomSwitchIsClampedAndReadOnlyFromAWholeNumber) {
    struct Case {
        const char* value;
        double zoom;
    };
    // The view's centre is (500, 400), its camera at (0, 0) and zoom 1.
    for (const Case& c : {Case{"2", 2}, Case{"8", 4}, Case{"0.01", 0.1}, Case{" 2", 1}, Case{"2 ", 1}, Case{"two", 1},
                          Case{"", 1}, Case{"inf", 1}}) {
        SCOPED_TRACE(c.value);
        // A fresh view for each: the view goes before the canvas it shows.
        view.reset();
        canvas.reset();
        open();
        add(BoardCanvas::noteThing("gold", "", {100, 100, 200, 200}));
        canvas->setFittedNow(true);
        view->runCheckSwitches({{"ROZA_CANVAS_ZOOM", c.value}});
        EXPECT_EQ(view->camera().zoom, c.zoom);
        EXPECT_EQ(view->camera().offset.x, 500 - 500 * c.zoom);
        EXPECT_EQ(view->camera().offset.y, 400 - 400 * c.zoom);
        EXPECT_EQ(canvas->isFitted(), c.zoom == 1); // an unread value leaves the fit alone
    }
}

TEST_F(CanvasViewTest, TheLiveZoomSwitchIsClampedAndLeavesTheFitAlone) {
    open();
    add(BoardCanvas::noteThing("gold", "", {100, 100, 200, 200}));
    canvas->setFittedNow(true);
    view->runCheckSwitches({{"ROZA_CANVAS_LIVE", "12"}});
    EXPECT_EQ(view->camera().zoom, 4);
    EXPECT_TRUE(canvas->isFitted());
}

TEST_F(CanvasViewTest, ThePickSwitchesSkipEmptyPiecesAndCountsThatDoNotRead) {
    open();
    const std::string a = add(BoardCanvas::noteThing("gold", "", {0, 0, 100, 100}));
    const std::string b = add(BoardCanvas::noteThing("gold", "", {200, 0, 100, 100}));
    const std::string c = add(BoardCanvas::noteThing("gold", "", {400, 0, 100, 100}));
    const auto picked = [&] {
        std::set<std::string> ids;
        for (std::size_t at : view->pickedIndices()) ids.insert(state().placed()[at].thing);
        return ids;
    };
    struct Case {
        EnvironmentTable switches;
        std::set<std::string> picks;
    };
    const Case cases[] = {
        {{{"ROZA_CANVAS_PICK", a + ",," + c}}, {a, c}},
        {{{"ROZA_CANVAS_PICK", "," + b + ",not-placed,"}}, {b}},
        // No trimming: a piece with a space names no thing.
        {{{"ROZA_CANVAS_PICK", a + ", " + b}}, {a}},
        {{{"ROZA_GRID_PICK", "2"}}, {a, b}},
        {{{"ROZA_GRID_PICK", "9"}}, {a, b, c}},
        {{{"ROZA_GRID_PICK", "0"}}, {}},
        {{{"ROZA_GRID_PICK", "-1"}}, {}},
        {{{"ROZA_GRID_PICK", " 2"}}, {}},
        {{{"ROZA_GRID_PICK", "1.5"}}, {}},
        // Both set: the list wins.
        {{{"ROZA_GRID_PICK", "3"}, {"ROZA_CANVAS_PICK", b}}, {b}},
    };
    for (const Case& one : cases) {
        view->setPicked({});
        view->runCheckSwitches(one.switches);
        EXPECT_EQ(picked(), one.picks) << one.switches.begin()->second;
    }
}

TEST_F(CanvasViewTest, TheExportSwitchWritesAPdfOnlyForALowerCaseEnding) {
    open();
    add(BoardCanvas::noteThing("gold", "Words", {0, 0, 200, 200}));
    struct Case {
        const char* name;
        std::string start;
    };
    for (const Case& c : {Case{"board.pdf", "%PDF"}, Case{"board.PDF", "\x89PNG"}, Case{"board.Pdf", "\x89PNG"},
                          Case{"board.png", "\x89PNG"}}) {
        const std::filesystem::path file = home / c.name;
        testing::internal::CaptureStdout();
        view->runCheckSwitches({{"ROZA_CANVAS_EXPORT", file.string()}});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[canvas] export written: " + file.string() + "\n");
        EXPECT_EQ(switchFileStart(file, c.start.size()), c.start) << c.name;
    }
    // A folder that is not there is not made: the line says so.
    const std::filesystem::path nowhere = home / "missing" / "board.png";
    testing::internal::CaptureStdout();
    view->runCheckSwitches({{"ROZA_CANVAS_EXPORT", nowhere.string()}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[canvas] export failed: " + nowhere.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path()));
}
