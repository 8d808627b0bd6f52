#include "UI/Canvas/CanvasScreen.h"

#include "UI/Empty/EmptyStateView.h"

#include "support/CanvasViewFixture.h"

#include <functional>
#include <memory>

using namespace roza;

namespace {

class CanvasScreenTest : public CanvasViewTest {
protected:
    // The canvas screen of the empty board "Wall", open as a canvas over a read library.
    std::unique_ptr<CanvasScreen> openEmptyBoard() {
        show({});
        model->setRoute(Route::board("Wall"));
        grid = std::make_unique<GridController>();
        grid->model = model.get();
        canvas = std::make_unique<BoardCanvasModel>("Wall", home / "lib", true);
        canvas->setMode(BoardCanvas::Mode::canvas);
        auto screen = std::make_unique<CanvasScreen>(*canvas, *grid, *model);
        screen->resize(1000, 800);
        screen->show();
        return screen;
    }
};

// The empty state follows the filters of the view as it follows the typed words: a board that a kind,
// a date, a colour, Untagged or a look-alike list narrows to nothing reads "Nothing matches", and
// "This board is empty" again once the narrowing is taken off.
TEST_F(CanvasScreenTest, AnEmptyBoardNarrowedByTheViewSaysNothingMatches) {
    const std::unique_ptr<CanvasScreen> screen = openEmptyBoard();
    EmptyStateView* empty = screen->emptyState();
    ASSERT_TRUE(spinUntil([&] { return empty->isVisible(); })) << "the empty board's state";
    EXPECT_EQ(empty->screen(), EmptyScreen::emptyBoard());
    const struct {
        const char* narrowing;
        std::function<void(LibraryViewState&)> apply;
    } cases[] = {
        {"kind", [](LibraryViewState& v) { v.kind = "image"; }},
        {"date", [](LibraryViewState& v) { v.date = "week"; }},
        {"colour", [](LibraryViewState& v) { v.color = "red"; }},
        {"Untagged", [](LibraryViewState& v) { v.untagged = true; }},
        {"look-alike",
         [](LibraryViewState& v) {
             v.similar = LookAlike{"p1", "p1", {}};
         }},
    };
    for (const auto& c : cases) {
        const LibraryViewState plain = model->view();
        LibraryViewState narrowed = plain;
        c.apply(narrowed);
        model->setView(narrowed);
        EXPECT_EQ(empty->screen(), EmptyScreen::noMatches()) << c.narrowing;
        EXPECT_TRUE(empty->isVisible()) << c.narrowing;
        model->setView(plain);
        EXPECT_EQ(empty->screen(), EmptyScreen::emptyBoard()) << c.narrowing;
    }
}

// "Nothing matches" on a narrowed empty board clears the narrowing and keeps the board open, where its
// button opened the file picker and cleared nothing.
TEST_F(CanvasScreenTest, NothingMatchesClearsTheNarrowingAndKeepsTheBoard) {
    const std::unique_ptr<CanvasScreen> screen = openEmptyBoard();
    EmptyStateView* empty = screen->emptyState();
    ASSERT_TRUE(spinUntil([&] { return empty->isVisible(); })) << "the empty board's state";
    LibraryViewState narrowed = model->view();
    narrowed.kind = "image";
    model->setView(narrowed);
    model->setQuery("red");
    ASSERT_EQ(empty->screen(), EmptyScreen::noMatches());
    empty->action();
    EXPECT_EQ(model->view().kind, "all");
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->route(), Route::board("Wall"));
    EXPECT_EQ(empty->screen(), EmptyScreen::emptyBoard());
}

} // namespace
