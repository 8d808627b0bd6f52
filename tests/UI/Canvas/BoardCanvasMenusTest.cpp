// The canvas view's right-click rows, its copy and paste, and the titles of Undo and Redo.

#include "desktop/Pasteboard.h"
#include "kit/menu/MenuController.h"
#include "kit/Toasts.h"

#include "support/CanvasViewFixture.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace roza;
using End = BoardCanvas::Thing::End;
using Kind = BoardCanvasState::Kind;
using Tool = BoardCanvasState::Tool;
using Rect = BoardCanvas::Rect;

namespace {

// The rows' titles in order, "-" for a separator.
std::vector<std::string> titles(const std::vector<MenuEntry>& rows) {
    std::vector<std::string> out;
    for (const MenuEntry& entry : rows)
        out.push_back(entry.item() ? entry.item()->title.toStdString() : std::string("-"));
    return out;
}

// Looks at the top level only and skips separators; children are reached through the returned
// item. Null means no such row, so a test can use the result as a presence check, but must have
// the row before dereferencing it. The tests look rows up again after each new contextRows call
// instead of keeping an old pointer.
const MenuItem* rowTitled(const std::vector<MenuEntry>& rows, const std::string& title) {
    for (const MenuEntry& entry : rows)
        if (entry.item() && entry.item()->title.toStdString() == title) return entry.item();
    return nullptr;
}

class CanvasMenusTest : public CanvasViewTest {
protected:
    void TearDown() override {
        // The controller is shared by all tests in the process, so a menu left open here would
        // still count as open in the next one. It is closed before the base fixture tears down.
        MenuController::shared().closeAll(false);
        CanvasViewTest::TearDown();
    }
    void rightPress(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton); }
    // Returns the id that add hands back, which is what setPicked, marks and frameOf work with.
    // The frame comes first here, although noteThing takes it last.
    std::string note(Rect frame, const std::string& words = "", const std::string& colour = "gold") {
        return add(BoardCanvas::noteThing(colour, words, frame));
    }
};

} // namespace

TEST_F(CanvasMenusTest, TheEmptyCanvasGetsItsFourteenRowsAndKeepsThePicks) {
    open();
    std::vector<MenuEntry> rows = view->contextRows({500, 400});
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"Add Note", "Add Text", "Add Box", "Add Arrow", "Draw",
                                                      "Add Section", "-", "Zoom to Fit", "Actual Size", "Export Board",
                                                      "-", "View as Grid", "-", "Select All"}));
    EXPECT_EQ(rowTitled(rows, "Add Note")->shortcut, QStringLiteral("S"));
    EXPECT_EQ(rowTitled(rows, "Add Section")->shortcut, QStringLiteral("Shift+S"));
    // Nothing placed: nothing to fit or pick.
    EXPECT_FALSE(rowTitled(rows, "Zoom to Fit")->isEnabled);
    EXPECT_FALSE(rowTitled(rows, "Select All")->isEnabled);
    EXPECT_FALSE(rowTitled(rows, "Export Board")->isEnabled);
    EXPECT_TRUE(rowTitled(rows, "Actual Size")->isEnabled);

    const std::string a = note({100, 100, 200, 200});
    view->setPicked({a});
    // The note covers 100 to 300 on both axes, so (800, 700) is still empty canvas and gives the
    // same set of rows, now with something to fit and select.
    rows = view->contextRows({800, 700});
    EXPECT_TRUE(rowTitled(rows, "Zoom to Fit")->isEnabled);
    EXPECT_TRUE(rowTitled(rows, "Select All")->isEnabled);
    EXPECT_EQ(titles(rowTitled(rows, "Export Board")->children), (std::vector<std::string>{"PNG", "PDF"}));
    EXPECT_EQ(rowTitled(rows, "Export Board")->children[0].item()->shortcut, QStringLiteral("Ctrl+Shift+E"));
    // Asking for rows over empty canvas leaves the earlier pick alone, unlike a right-click on an
    // unpicked thing.
    EXPECT_EQ(state().marks(), std::set<std::string>{a});
    // "Add Box" chooses the box shape and the shape tool.
    rowTitled(rows, "Add Box")->action();
    EXPECT_EQ(canvas->tool(), Tool::shape);
    EXPECT_EQ(state().shapeKind(), BoardCanvasState::ShapeKind::box);
    rowTitled(rows, "View as Grid")->action();
    EXPECT_EQ(canvas->mode(), BoardCanvas::Mode::grid);
}

TEST_F(CanvasMenusTest, ANoteASectionAndAnArrowGetTheirOwnRows) {
    open();
    // The section spans 0 to 600 by 0 to 500, so note a lies inside it and note b, starting at x
    // 700, lies outside. A point on a is therefore also on the section.
    const std::string section = add(BoardCanvas::sectionThing("Ideas", {0, 0, 600, 500}));
    const std::string a = note({50, 50, 200, 200}, "one", "blue");
    const std::string b = note({700, 50, 200, 200});
    const std::string arrow = add(BoardCanvas::arrowThing(End::thing(a), End::thing(b)));

    // An unpicked note is picked alone.
    view->setPicked({b});
    // contextRows is not a pure query: it settles the picks for the point before it returns the
    // rows. At (100, 100) both the section and note a are hit, the note wins, and b loses its
    // pick.
    std::vector<MenuEntry> rows = view->contextRows({100, 100});
    EXPECT_EQ(state().marks(), std::set<std::string>{a});
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"Export Selection", "-", "Edit Text", "Colour", "-", "Duplicate",
                                                      "Bring to Front", "Send to Back", "-", "Delete"}));
    const MenuItem* colour = rowTitled(rows, "Colour");
    EXPECT_EQ(titles(colour->children),
              (std::vector<std::string>{"Paper", "Gold", "Green", "Blue", "Magenta", "Orange"}));
    // The note was made blue, so exactly one of the six colours is ticked.
    for (const MenuEntry& child : colour->children) {
        EXPECT_EQ(child.item()->isOn, child.item()->title == QStringLiteral("Blue"));
        EXPECT_TRUE(child.item()->leading);
    }
    EXPECT_EQ(rowTitled(rows, "Delete")->role, MenuItem::Role::destructive);
    EXPECT_EQ(rowTitled(rows, "Edit Text")->shortcut, QStringLiteral("Enter"));
    // Children count from 0: Paper 0, Gold 1, Green 2, Blue 3, Magenta 4. The action has to run
    // before rows is assigned again below, because colour was looked up in the present list.
    colour->children[4].item()->action(); // Magenta
    EXPECT_EQ(BoardCanvas::colorOfThing(state().thingOfPlaced(*state().placedIndexOf(a))),
              std::optional<std::string>("magenta"));

    // Inside the section, on nothing else: the section.
    rows = view->contextRows({400, 400});
    // (400, 400) is past a's right and bottom edges at 250 and short of b at 700, so the section
    // is the one thing under the point.
    EXPECT_EQ(state().marks(), std::set<std::string>{section});
    EXPECT_TRUE(rowTitled(rows, "Rename"));
    EXPECT_FALSE(rowTitled(rows, "Edit Text"));

    // An arrow gets the common rows only.
    const auto& placedArrow = state().placed()[*state().placedIndexOf(arrow)];
    // The middle is worked out from the arrow's placed ends, so the test does not depend on where
    // on the notes the arrow attaches.
    const QPointF mid((placedArrow.a.x + placedArrow.b.x) / 2, (placedArrow.a.y + placedArrow.b.y) / 2);
    rows = view->contextRows(mid);
    EXPECT_EQ(state().marks(), std::set<std::string>{arrow});
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"Export Selection", "-", "Duplicate", "Bring to Front",
                                                      "Send to Back", "-", "Delete"}));
}

TEST_F(CanvasMenusTest, TheShapeRowTicksTheKindTheShapeStores) {
    open();
    struct Case {
        std::string stored;
        bool box;
        bool circle;
    };
    // A stored kind that the menu does not offer, such as hexagon, must still get the Shape row,
    // with neither choice ticked.
    const std::vector<Case> cases = {{"box", true, false}, {"circle", false, true}, {"hexagon", false, false}};
    double x = 0;
    for (const Case& c : cases) {
        const std::string shape = add(BoardCanvas::shapeThing(c.stored, "", {x, 0, 160, 110}));
        // The centre of the 160 by 110 frame. Each shape starts 300 further right, leaving a gap
        // of 140, so the point can hit one shape only.
        std::vector<MenuEntry> rows = view->contextRows({x + 80, 55});
        EXPECT_EQ(state().marks(), std::set<std::string>{shape});
        const MenuItem* kinds = rowTitled(rows, "Shape");
        ASSERT_TRUE(kinds) << c.stored;
        EXPECT_EQ(titles(kinds->children), (std::vector<std::string>{"Box", "Circle"}));
        EXPECT_EQ(kinds->children[0].item()->isOn, c.box) << c.stored;
        EXPECT_EQ(kinds->children[1].item()->isOn, c.circle) << c.stored;
        x += 300;
    }
}

TEST_F(CanvasMenusTest, AlignShowsForTwoAndSpacingForThree) {
    open();
    // The tops are staggered at 100, 120 and 140, so that aligning them has a visible effect.
    const std::string a = note({100, 100, 100, 100});
    const std::string b = note({300, 120, 100, 100});
    const std::string c = note({500, 140, 100, 100});
    const std::string arrow = add(BoardCanvas::arrowThing(End::thing(a), End::thing(b)));
    // Collects the enabled flags of the two spacing rows in menu order, across before down.
    auto spacing = [](const MenuItem* align) {
        std::vector<bool> enabled;
        for (const MenuEntry& child : align->children)
            if (child.item() && child.item()->title.startsWith(QStringLiteral("Space")))
                enabled.push_back(child.item()->isEnabled);
        return enabled;
    };
    view->setPicked({a, b});
    // The point is on a, which is already picked, so both picks survive and the Align row can
    // appear. A right-click on an unpicked note would have reduced the picks to that note.
    std::vector<MenuEntry> rows = view->contextRows({150, 150});
    const MenuItem* align = rowTitled(rows, "Align");
    ASSERT_TRUE(align);
    EXPECT_EQ(titles(align->children), (std::vector<std::string>{"Align Left", "Align Centres", "Align Right", "-",
                                                                 "Align Tops", "Align Middles", "Align Bottoms", "-",
                                                                 "Space Evenly Across", "Space Evenly Down"}));
    // With two things the spacing rows are listed but disabled, as there is no middle thing to
    // move; the third pick below enables them.
    EXPECT_EQ(spacing(align), (std::vector<bool>{false, false}));
    view->setPicked({a, b, c});
    rows = view->contextRows({150, 150});
    EXPECT_EQ(spacing(rowTitled(rows, "Align")), (std::vector<bool>{true, true}));
    // The index counts the separator too: three horizontal rows at 0 to 2, the separator at 3,
    // Align Tops at 4.
    rowTitled(rows, "Align")->children[4].item()->action(); // Align Tops
    // c moves from 140 to 100, the smallest top of the three, and the step is named after the row.
    EXPECT_EQ(frameOf(c).y, 100);
    EXPECT_EQ(lastStep(), "Align Tops");
    // A note and an arrow: nothing to align.
    view->setPicked({a, arrow});
    rows = view->contextRows({150, 150});
    EXPECT_FALSE(rowTitled(rows, "Align"));
}

TEST_F(CanvasMenusTest, APictureKeepsThePicksAndShowsTheCardRows) {
    open({picture("p1", 800, 600, 1)});
    const std::string a = note({2000, 2000, 100, 100});
    view->setPicked({a});
    // placedAt maps an id to its index in placed. The picture was opened without a position, so
    // the click point has to come from the frame it was given.
    const auto& entry = state().placed()[state().placedAt().at("p1")];
    const QPointF inside(entry.frame.x + entry.frame.w / 2, entry.frame.y + entry.frame.h / 2);
    const std::vector<MenuEntry> rows = view->contextRows(inside);
    // A picture under the pointer does not take over the picks, whereas an unpicked note would.
    EXPECT_EQ(state().marks(), std::set<std::string>{a});
    // The selection's rows end in a separator, and the grid's card rows follow.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(titles(rows)[0], "Export Selection");
    EXPECT_EQ(titles(rows)[1], "-");
    EXPECT_TRUE(rowTitled(rows, "Move to Trash"));
}

TEST_F(CanvasMenusTest, ASecondaryClickOpensAtThePointerButNotWhereAMenuJustClosed) {
    open();
    MenuController& menus = MenuController::shared();
    rightPress({300, 100});
    ASSERT_TRUE(menus.isOpen());
    const QRectF card = menus.levels().front()->cardFrame;
    // The press is given in view coordinates, but the card's frame is compared in global ones. The
    // card hangs 6 below the pointer with its left edge in line, give or take 1 for rounding.
    const QPointF global = view->mapToGlobal(QPointF(300, 100));
    EXPECT_NEAR(card.top(), global.y() + 6, 1);
    EXPECT_NEAR(card.left(), global.x(), 1);
    // The press that closes it is recorded; the same spot at once opens nothing.
    menus.dismiss(true, global);
    EXPECT_FALSE(menus.isOpen());
    rightPress({300, 100});
    EXPECT_FALSE(menus.isOpen());
    // 40 to the right is far enough from the recorded press to count as a new request.
    rightPress({340, 100});
    EXPECT_TRUE(menus.isOpen());
}

TEST_F(CanvasMenusTest, SelectAllLeavesOutPicturesTheGridHides) {
    open({picture("p1", 800, 600, 1), picture("p2", 800, 600, 2)}, {"p2"});
    const std::string a = note({2000, 2000, 100, 100});
    view->selectAll();
    // The selection is held in two places: notes and other canvas things in the marks, pictures in
    // the grid's targets. Both have to be checked to see what was selected.
    EXPECT_EQ(state().marks(), std::set<std::string>{a});
    EXPECT_EQ(grid->targetIds(), std::vector<std::string>{"p1"});
}

TEST_F(CanvasMenusTest, PastesFromTheCanvasClipboardStepAwayAndPenLinesStay) {
    open();
    const std::string a = note({100, 100, 200, 200}, "first");
    const std::string line = add(BoardCanvas::penThing({{500, 500}, {600, 550}}, "marker"));
    view->setPicked({a});
    view->copy();
    ASSERT_TRUE(view->clipboard());
    EXPECT_EQ(Toasts::shared().latest()->text, "Copied");
    EXPECT_EQ(Pasteboard::general().string(Pasteboard::stringType), std::optional<std::string>("first"));
    // Every paste steps 24 further from the copied original, giving 124, 148 and 172 on both axes.
    // Each is one undo step and leaves its copy as the sole pick.
    for (int n = 1; n <= 3; ++n) {
        const std::size_t before = steps();
        view->paste();
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(lastStep(), "Paste");
        ASSERT_EQ(state().marks().size(), 1u);
        const Rect copy = frameOf(*state().marks().begin());
        EXPECT_EQ(copy.x, 100 + 24 * n);
        EXPECT_EQ(copy.y, 100 + 24 * n);
        EXPECT_EQ(copy.w, 200);
    }

    view->setPicked({a, line});
    // A new copy starts the stepping afresh: two pastes from here put the note at 100 + 48 = 148,
    // not beyond the 172 reached above.
    view->copy();
    EXPECT_EQ(Toasts::shared().latest()->text, "Copied 2");
    view->paste();
    view->paste();
    Rect pastedNote, pastedLine;
    // The marks now hold the second paste's two copies. Their ids say nothing about which is
    // which, so they are told apart by kind.
    for (const std::string& id : state().marks()) {
        const auto& entry = state().placed()[*state().placedIndexOf(id)];
        (entry.kind == Kind::pen ? pastedLine : pastedNote) = entry.frame;
    }
    EXPECT_EQ(pastedNote.x, 148);
    // The pen line is still just 24 from its original after the second paste, while the note
    // beside it has moved 48.
    EXPECT_EQ(pastedLine.x, frameOf(line).x + 24);
    EXPECT_EQ(pastedLine.y, frameOf(line).y + 24);
}

TEST_F(CanvasMenusTest, CopyingTwoNotesAndTheArrowBetweenThemCountsThreeAndJoinsTheWords) {
    open();
    const std::string a = note({100, 100, 200, 200}, "left");
    const std::string b = note({500, 100, 200, 200}, "right");
    const std::string arrow = add(BoardCanvas::arrowThing(End::thing(a), End::thing(b)));
    view->setPicked({a, b, arrow});
    view->copy();
    EXPECT_EQ(Toasts::shared().latest()->text, "Copied 3");
    // The arrow counts towards the toast but has no words, so it adds no extra blank line to the
    // text.
    EXPECT_EQ(Pasteboard::general().string(Pasteboard::stringType), std::optional<std::string>("left\n\nright"));
}

TEST_F(CanvasMenusTest, WordsCopiedElsewhereArePastedAsANoteInTheMiddle) {
    open();
    const std::string a = note({100, 100, 200, 200}, "mine");
    view->setPicked({a});
    // Fills the canvas's own clipboard first, so that the paste below has two sources to choose
    // from.
    view->copy();
    // Another program's copy outranks the canvas's own things.
    QGuiApplication::clipboard()->setText(QStringLiteral("  from elsewhere \n"));
    // The pasted note takes the current note colour; green differs from the gold that a was made
    // with, so the two cannot be confused.
    canvas->setNoteColor({}, BoardCanvasState::NoteColor::green);
    view->paste();
    ASSERT_EQ(state().marks().size(), 1u);
    const std::string pasted = *state().marks().begin();
    EXPECT_NE(pasted, a);
    // A 200 by 200 note at (400, 300) has its centre at (500, 400). Its words are trimmed at both
    // ends.
    EXPECT_EQ(frameOf(pasted), (Rect{400, 300, 200, 200}));
    const auto& thing = state().thingOfPlaced(*state().placedIndexOf(pasted));
    EXPECT_EQ(BoardCanvas::textOfThing(thing), "from elsewhere");
    EXPECT_EQ(BoardCanvas::colorOfThing(thing), std::optional<std::string>("green"));
    EXPECT_EQ(lastStep(), "Paste");
    // Only white space: nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral(" \n\t "));
    const std::size_t before = steps();
    view->paste();
    // An unchanged step count shows that no empty note was added, and that the paste did not fall
    // back on the note copied earlier.
    EXPECT_EQ(steps(), before);
}

TEST_F(CanvasMenusTest, UndoAndRedoAreTitledByTheirStepsAndUndoEndsTheEditFirst) {
    open();
    // With no step to undo, the title is the bare word and the item is disabled.
    EXPECT_EQ(view->validateItem("undo"),
              (QVariantMap{{QStringLiteral("title"), QStringLiteral("Undo")}, {QStringLiteral("enabled"), false}}));
    EXPECT_TRUE(view->validateItem("copy").isEmpty());
    const std::string a = note({100, 100, 200, 200});
    view->setPicked({a});
    // One arrow key press moves the note by 1, from 100 to 101, and records the step called Nudge
    // that both titles quote.
    key(*view, Qt::Key_Right, "");
    EXPECT_EQ(view->validateItem("undo")["title"].toString(), QStringLiteral("Undo Nudge"));
    EXPECT_TRUE(view->validateItem("undo")["enabled"].toBool());
    view->undo();
    EXPECT_EQ(frameOf(a).x, 100);
    EXPECT_EQ(view->validateItem("redo")["title"].toString(), QStringLiteral("Redo Nudge"));
    view->redo();
    EXPECT_EQ(frameOf(a).x, 101);

    view->editThing(a);
    // Without this check the last expectation would also pass if the edit had never begun.
    ASSERT_TRUE(view->editing());
    view->undo();
    EXPECT_FALSE(view->editing());
}
