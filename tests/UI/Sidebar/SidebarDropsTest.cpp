/*
 * Sends Qt drag events to a sidebar view and checks its state, the window's drop count, the toasts
 * and the stored library. A test loads a library, lays out a view, builds a payload and then plays
 * enter, move, leave or drop at points taken from the placed rows. A board payload reorders
 * boards, an item payload moves items, and a file is saved as a new item. Saving finishes after
 * the drop returns, so tests wait with `until` before they read the library. Toasts, the window's
 * count and the mouse button check are shared by the whole process, so the fixture sets them for
 * each test.
 */
#include "SidebarFixture.h"

#include "desktop/Pasteboard.h"
#include "kit/Toasts.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/Sidebar/SidebarView.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace roza {
namespace {

using Row = SidebarRowID;

// Builds the id list as JSON by hand: i0 and i1 become ["i0","i1"], and no ids give []. Nothing is
// escaped, so ids must not contain quotes or backslashes.
std::unique_ptr<QMimeData> itemsDrag(const std::vector<std::string>& ids) {
    std::string json = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) json += (i ? ",\"" : "\"") + ids[i] + "\"";
    Pasteboard::Written item;
    item.strings.emplace_back(std::string(Pasteboard::itemIdsType), json + "]");
    return Pasteboard::mimeData({item});
}

// The board travels as a string with a prefix, "roza-board:A" for A, which sets it apart from
// other dragged text.
std::unique_ptr<QMimeData> boardDrag(const std::string& board) {
    Pasteboard::Written item;
    item.strings.emplace_back(std::string(Pasteboard::stringType), "roza-board:" + board);
    return Pasteboard::mimeData({item});
}

class SidebarDropsTest : public SidebarFixture {
protected:
    void SetUp() override {
        SidebarFixture::SetUp();
        // No real button is held during a test, and the sidebar ignores drag updates once the
        // button is up, so the check is replaced by one that says it is down.
        SidebarState::isMouseDown = [] { return true; };
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
        // A drag that an earlier test left unfinished would otherwise still count here and upset
        // the checks on `inside`.
        WindowDropState::shared().dropped();
    }
    void TearDown() override {
        // The replacement is static and outlives the fixture, so it is set back to "up" for
        // whatever runs next.
        SidebarState::isMouseDown = [] { return false; };
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
        SidebarFixture::TearDown();
    }
    // With `shown` false the view is laid out but its state gets no model, which the refusal test
    // relies on.
    std::unique_ptr<SidebarView> makeView(bool shown = true) {
        auto view = std::make_unique<SidebarView>(*model);
        view->resize(200, 700);
        if (shown) view->show();
        // Handles what resizing and showing have queued, so that rows are in place before a test
        // asks for their frames.
        QCoreApplication::processEvents();
        return view;
    }
    // A point of a board row, `y` points below its top.
    static QPointF onRow(const SidebarView& view, const std::string& board, double y) {
        const auto* placed = view.placed(Row::board(board));
        // A gtest ASSERT needs a function returning void, so this only records the failure. The
        // fallback point below keeps a missing row from being dereferenced.
        EXPECT_TRUE(placed) << board;
        return placed ? QPointF(placed->frame.center().x(), placed->frame.top() + y) : QPointF();
    }
    // `sendEvent` is synchronous, so an event on the stack that borrows `data` is enough. The
    // result tells whether the view accepted the drag.
    static bool enter(SidebarView& view, QPointF at, const QMimeData& data, Qt::DropActions actions) {
        QDragEnterEvent event(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    // An unaccepted move is reported as `IgnoreAction`, so one comparison checks both that the
    // view took the drag and which action it proposed.
    static Qt::DropAction move(SidebarView& view, QPointF at, const QMimeData& data, Qt::DropActions actions) {
        QDragMoveEvent event(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    static void leave(SidebarView& view) {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&view, &event);
    }
    static bool drop(SidebarView& view, QPointF at, const QMimeData& data, Qt::DropActions actions) {
        QDropEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    // Looks the item up in the stored library and not in the model, so it shows what was really
    // saved. An unknown id gives no value.
    std::optional<std::string> folderOf(const std::filesystem::path& library, const std::string& id) {
        for (const auto& item : stored(library).items)
            if (item.id == id) return item.folder;
        return std::nullopt;
    }
};

TEST_F(SidebarDropsTest, ADraggedBoardShowsItsLineOnlyWhereTheOrderWouldChange) {
    showLibrary({"A", "B", "C"});
    auto view = makeView();
    const auto data = boardDrag("A");
    // No mouse starts the drag here, so the state is told by hand which board is on the move.
    view->state().setReordering("A");
    ASSERT_TRUE(enter(*view, onRow(*view, "B", 4), *data, Qt::MoveAction | Qt::CopyAction));
    // A sits right above B: before B changes nothing, so no line.
    EXPECT_EQ(view->state().dropLine(), std::nullopt);
    // 15 points is still the top half, so this means before B. The move is accepted although there
    // is no line: a missing line is not a refusal.
    EXPECT_EQ(move(*view, onRow(*view, "B", 15), *data, Qt::MoveAction | Qt::CopyAction), Qt::MoveAction);
    EXPECT_EQ(view->state().dropLine(), std::nullopt);
    // 16 points down is the bottom half: after B.
    move(*view, onRow(*view, "B", 16), *data, Qt::MoveAction | Qt::CopyAction);
    EXPECT_EQ(view->state().dropLine(), (SidebarState::DropLine{"B", DropEdge::after}));
    // The line must reach the placed row as well as the state.
    EXPECT_EQ(view->placed(Row::board("B"))->row.dropLine, DropEdge::after);
    // Onto the next row: B's line goes, C's comes.
    move(*view, onRow(*view, "C", 2), *data, Qt::MoveAction | Qt::CopyAction);
    // Before C and after B are the same gap, both giving B, A, C, but the line belongs to the row
    // under the pointer.
    EXPECT_EQ(view->state().dropLine(), (SidebarState::DropLine{"C", DropEdge::before}));
    // Its own row: no line.
    move(*view, onRow(*view, "A", 20), *data, Qt::MoveAction | Qt::CopyAction);
    EXPECT_EQ(view->state().dropLine(), std::nullopt);
    // Once the button is up, late updates leave the state alone.
    SidebarState::isMouseDown = [] { return false; };
    // With the button down, 20 points into C would mean after C and would bring up a line.
    move(*view, onRow(*view, "C", 20), *data, Qt::MoveAction | Qt::CopyAction);
    EXPECT_EQ(view->state().dropLine(), std::nullopt);
    leave(*view);
    // A board being reordered never counts as a drop for the window.
    EXPECT_EQ(WindowDropState::shared().inside(), 0);
}

TEST_F(SidebarDropsTest, DroppingABoardSavesTheNewOrder) {
    const auto folder = showLibrary({"A", "B", "C"});
    auto view = makeView();
    const auto data = boardDrag("A");
    view->state().setReordering("A");
    // 20 points down is the bottom half of C, so A goes after it: A, B, C becomes B, C, A.
    enter(*view, onRow(*view, "C", 20), *data, Qt::MoveAction);
    EXPECT_TRUE(drop(*view, onRow(*view, "C", 20), *data, Qt::MoveAction));
    // The drag's marks are gone as soon as the drop returns, before the wait for the new order.
    EXPECT_EQ(view->state().reordering(), std::nullopt);
    EXPECT_EQ(view->state().dropLine(), std::nullopt);
    ASSERT_TRUE(until([&] { return model->folders() == std::vector<std::string>{"B", "C", "A"}; }));
    EXPECT_EQ(stored(folder).folders, (std::vector<std::string>{"B", "C", "A"}));
    // Reordering is silent, unlike moving items, which raises a toast.
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

TEST_F(SidebarDropsTest, GridItemsMoveOntoABoardWithTheMovedToast) {
    const std::string longName(30, 'x');
    const auto folder = showLibrary({"A", "B", longName});
    auto view = makeView();

    // The grid's drags offer only a copy; the move proposal falls back to what the source allows.
    const auto one = itemsDrag({"i0"});
    ASSERT_TRUE(enter(*view, onRow(*view, "B", 10), *one, Qt::CopyAction));
    // Items mark the whole board they hover over, where a dragged board marks an edge.
    EXPECT_EQ(view->state().dropOver(), "B");
    EXPECT_EQ(WindowDropState::shared().inside(), 0); // the program's own items are no drop for the window
    EXPECT_TRUE(drop(*view, onRow(*view, "B", 10), *one, Qt::CopyAction));
    EXPECT_EQ(view->state().dropOver(), std::nullopt);
    // The toast signals that the move is done, so the stored folder is read only after it.
    ASSERT_TRUE(until([&] { return !Toasts::shared().stack().empty(); }));
    EXPECT_EQ(Toasts::shared().latest()->text, "Moved to B");
    EXPECT_EQ(folderOf(folder, "i0"), "B");

    // Three, one of them already there, onto a board of 30 letters: 24 of them and "…".
    const auto three = itemsDrag({"i0", "i1", "i2"});
    enter(*view, onRow(*view, longName, 10), *three, Qt::MoveAction | Qt::CopyAction);
    EXPECT_EQ(move(*view, onRow(*view, longName, 10), *three, Qt::MoveAction | Qt::CopyAction), Qt::MoveAction);
    EXPECT_TRUE(drop(*view, onRow(*view, longName, 10), *three, Qt::MoveAction | Qt::CopyAction));
    // The first toast is still in the stack, so the second move is done when there are two.
    ASSERT_TRUE(until([&] { return Toasts::shared().stack().size() == 2; }));
    // The count appears for several items only: one item reads "Moved to B", three read "Moved 3
    // to" and the name.
    EXPECT_EQ(Toasts::shared().latest()->text, "Moved 3 to " + std::string(24, 'x') + "…");
    EXPECT_EQ(Toasts::shared().latest()->tone, Toasts::Tone::success);
    for (const char* id : {"i0", "i1", "i2"}) EXPECT_EQ(folderOf(folder, id), longName) << id;
}

TEST_F(SidebarDropsTest, AFileDroppedOnABoardIsSavedIntoItAndTheOverlayGoes) {
    const auto folder = showLibrary({"A", "B"});
    auto view = makeView();
    const auto picture = home / "Dropped.png";
    // A real picture is written to disk, since the payload holds only a link to the file. The
    // saved item takes its title from the file name without the extension.
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(picture.string()))});

    // Entering the column counts once for the window's overlay, and once more on a board row.
    ASSERT_TRUE(enter(*view, onRow(*view, "B", 10), data, Qt::CopyAction));
    EXPECT_EQ(WindowDropState::shared().inside(), 2);
    EXPECT_TRUE(WindowDropState::shared().visible());
    EXPECT_EQ(move(*view, onRow(*view, "B", 10), data, Qt::CopyAction), Qt::CopyAction);
    EXPECT_TRUE(drop(*view, onRow(*view, "B", 10), data, Qt::CopyAction));
    // A single drop clears both counts, from 2 to 0. If one stayed behind, the overlay would
    // remain visible.
    EXPECT_EQ(WindowDropState::shared().inside(), 0);
    EXPECT_FALSE(WindowDropState::shared().visible());
    ASSERT_TRUE(until([&] {
        const auto items = stored(folder).items;
        return std::any_of(items.begin(), items.end(), [](const auto& item) { return item.title == "Dropped"; });
    }));
    // The wait above has already found an item with this title, so the loop cannot pass by
    // matching nothing.
    for (const auto& item : stored(folder).items) {
        if (item.title == "Dropped") {
            EXPECT_EQ(item.folder, "B");
        }
    }
}

// Two separate reasons to refuse: the first view has a usable link but no model, the second has a
// model but nothing to save.
TEST_F(SidebarDropsTest, AnOutsideDropWithoutAModelIsRefused) {
    showLibrary({"A"});
    auto view = makeView(false); // never shown: the state has no model
    ASSERT_EQ(view->state().model(), nullptr);
    const auto* row = view->placed(Row::board("A"));
    ASSERT_TRUE(row);
    QMimeData data;
    data.setUrls({QUrl("https://example.com/picture.jpg")});
    EXPECT_FALSE(drop(*view, row->frame.center(), data, Qt::CopyAction));
    // Nothing to save at all is refused too, model or not.
    auto shown = makeView();
    QMimeData nothing;
    // Plain text is among the kinds that board rows take, so this refusal depends on what the text
    // holds.
    nothing.setText("just words");
    EXPECT_FALSE(drop(*shown, onRow(*shown, "A", 10), nothing, Qt::CopyAction));
}

// One known type is enough, whatever comes with it: "public.url-name" passes next to "public.url"
// but not next to an unknown type. An empty list is refused.
TEST(BoardDropDelegateTest, BoardRowsTakeTheSixKindsOfContent) {
    struct Case {
        std::vector<std::string> types;
        bool takes;
    };
    const Case cases[] = {
        {{"public.utf8-plain-text"}, true},
        {{"public.file-url"}, true},
        {{"public.url", "public.url-name"}, true},
        {{"public.html"}, true},
        {{"public.png"}, true},
        {{"image/gif"}, true},
        {{std::string(Pasteboard::itemIdsType)}, true},
        {{"application/x-something", "public.url-name"}, false},
        {{}, false},
    };
    // The failure message names the first type. The empty case prints "none" because calling
    // `front()` on an empty vector is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(BoardDropDelegate::validateDrop(c.types), c.takes) << (c.types.empty() ? "none" : c.types.front());
    // Five kinds with one type each and three for the picture make 8.
    EXPECT_EQ(BoardDropDelegate::acceptedTypes().size(), 8u); // the picture is three of them
}

} // namespace
} // namespace roza
