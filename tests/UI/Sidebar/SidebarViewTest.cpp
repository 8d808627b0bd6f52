/*
 * Runs the real SidebarView on a model and a temporary library, and checks what a user would meet:
 * rows, clicks, name fields, menus, animation, keyboard focus and accessibility. Rows are looked
 * up by ID with placed(), which gives their frame and look, and mouse events are then sent to that
 * frame. Reading a library and storing an edit take time, so tests wait for them; animations move
 * only when KitTimers is advanced, and painting comes through the event loop.
 */
#include "SidebarFixture.h"

#include "desktop/Pasteboard.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/FocusStop.h"
#include "kit/KeyFocus.h"
#include "kit/MainWindowSlot.h"
#include "support/AccessibleWalk.h"
#include "UI/Sidebar/BackupButton.h"
#include "UI/Sidebar/LibraryPill.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Sidebar/UpdateCard.h"
#include "updates/Updater.h"

#include <QAccessible>
#include <QMimeData>

#include <QMouseEvent>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <set>

namespace roza {
namespace {

using Row = SidebarRowID;
using RC = SidebarRowID::Case;

class SidebarViewTest : public SidebarFixture {
protected:
    // Gives the view a fixed 200 by 700 points and handles pending events, so that frames are
    // settled before a test asks for them. The view refers to the model and, as a local of the
    // test, goes before it.
    std::unique_ptr<SidebarView> makeView() {
        auto view = std::make_unique<SidebarView>(*model);
        view->resize(200, 700);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    // Sends a press and a release straight to the view, past Qt's search for a child widget under
    // the point. Both are handled before the call returns, so a test can check the result on the
    // next line.
    static void click(SidebarView& view, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QCoreApplication::sendEvent(&view, &press);
        // A release reports the buttons still held, so the left button is the cause but no longer
        // in the set.
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QCoreApplication::sendEvent(&view, &release);
    }
    static QPointF centre(const SidebarView& view, const Row& id) {
        const auto* placed = view.placed(id);
        // EXPECT is used because ASSERT cannot leave a function that returns a value. A missing
        // row is reported by name and the point falls back to the origin.
        EXPECT_TRUE(placed) << id.text();
        return placed ? placed->frame.center() : QPointF();
    }
};

TEST_F(SidebarViewTest, RowsShowTheCountsBoardsAndGroups) {
    const auto folder = showLibrary({"A", "B", "C", "D"});
    LibraryStore store(folder);
    // The groups and looks are written to the folder directly, so the model knows nothing of them
    // until the reload below has been read.
    store.makeGroup("G", {"B", "C"});
    store.setBoardColor("A", "teal");
    store.setBoardIcon("A", "bolt");
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return !model->reading()->manifest().boardGroups.empty(); }));
    auto view = makeView();

    const auto* all = view->placed(Row::of(RC::all));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->row.count, 4);
    EXPECT_TRUE(all->row.selected);
    EXPECT_EQ(view->placed(Row::of(RC::unsorted))->row.count, 0); // shown as no number
    EXPECT_FALSE(view->placed(Row::of(RC::unsorted))->row.showsCount());

    std::vector<Row> boards;
    for (const auto& placed : view->rows())
        if (placed.inBoards) boards.push_back(placed.row.id);
    // The boards without a group, A and D, come before G although B and C stand between them in
    // the library.
    EXPECT_EQ(boards, (std::vector<Row>{Row::board("A"), Row::board("D"), Row::group("G"), Row::board("B"),
                                        Row::board("C"), Row::of(RC::addBoard)}));
    const auto* a = view->placed(Row::board("A"));
    EXPECT_EQ(a->row.iconColor, &Colours::boardTeal);
    EXPECT_EQ(a->row.icon.name, "bolt");
    EXPECT_EQ(a->row.leading, 8);
    const auto* b = view->placed(Row::board("B"));
    EXPECT_EQ(b->row.iconColor, &Colours::boardPurple);
    EXPECT_EQ(b->row.icon, IconDrawing::folder());
    // A board inside a group starts 16 points further in than the 8 of a free one.
    EXPECT_EQ(b->row.leading, 24);
    EXPECT_EQ(view->placed(Row::group("G"))->row.count, 2);
    EXPECT_TRUE(view->placed(Row::of(RC::addBoard))->row.muted);

    // Folding keeps the group's number and hides its boards; a click in the gap below folds too.
    click(*view, centre(*view, Row::group("G")));
    // A folded board has no placed row at all, so the lookup gives null rather than a hidden row.
    EXPECT_FALSE(view->placed(Row::board("B")));
    EXPECT_EQ(view->placed(Row::group("G"))->row.count, 2);
    EXPECT_EQ(view->placed(Row::group("G"))->row.chevron->angle(), -90);
    // The frame is copied before the next click changes the rows. The point 1.5 below it lies in
    // the gap, where the row with the nearest middle answers.
    const QRectF group = view->placed(Row::group("G"))->frame;
    const QPointF gap(group.center().x(), group.bottom() + 1.5);
    // click() sends no move, so the hover is set by an event of its own. It shows that the row lit
    // in the gap is also the one that takes the click.
    QMouseEvent move(QEvent::MouseMove, gap, view->mapToGlobal(gap), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    EXPECT_EQ(view->boardsGlide().lit(), Row::group("G"));
    click(*view, gap);
    EXPECT_TRUE(view->placed(Row::board("B")));
}

TEST_F(SidebarViewTest, RowsNavigateClearTheSearchAndCommandClickPicks) {
    showLibrary({"A", "B"});
    auto view = makeView();
    model->setQuery("red");
    // Under a search the All row loses its selection, although the route still points to it.
    EXPECT_FALSE(view->selected());
    click(*view, centre(*view, Row::of(RC::unsorted)));
    EXPECT_EQ(model->route(), Route::of(Route::Case::unsorted));
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(view->selected(), Row::of(RC::unsorted));

    // Qt reports the Command key of a Mac as ControlModifier, so this is the Command click of the
    // test's name.
    click(*view, centre(*view, Row::board("A")), Qt::ControlModifier);
    click(*view, centre(*view, Row::board("B")), Qt::ControlModifier);
    EXPECT_EQ(view->state().picked(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(model->route(), Route::of(Route::Case::unsorted)); // picking goes nowhere
    EXPECT_TRUE(view->placed(Row::board("A"))->row.picked);
    click(*view, centre(*view, Row::board("B")), Qt::ControlModifier);
    EXPECT_EQ(view->state().picked(), (std::vector<std::string>{"A"}));
    // A plain click navigates to B even though A is still picked.
    click(*view, centre(*view, Row::board("B")));
    EXPECT_EQ(model->route(), Route::board("B"));
    model->setQuery("red");
    EXPECT_EQ(view->selected(), Row::board("B")); // a board stays selected under a search

    // Tags opens and closes its flyout and is never selected; Ask AI asks for the chat.
    click(*view, centre(*view, Row::of(RC::tags)));
    EXPECT_TRUE(view->state().tagsOpen());
    EXPECT_EQ(view->placed(Row::of(RC::tags))->row.chevron->angle(), 90);
    // The anchor exists just while the flyout is open, and the click that closes it must take the
    // anchor away.
    EXPECT_TRUE(view->state().tagsAnchor());
    click(*view, centre(*view, Row::of(RC::tags)));
    EXPECT_FALSE(view->state().tagsOpen());
    EXPECT_FALSE(view->state().tagsAnchor());
    int chats = 0;
    // The observer is held in a variable because it listens only while it lives. The comparison
    // adds 1 for the chat command and 0 for others.
    CommandObserver chat = Command::observe([&](Command command) { chats += command == Command::toggleChat; });
    click(*view, centre(*view, Row::of(RC::askAI)));
    EXPECT_EQ(chats, 1);
}

TEST_F(SidebarViewTest, TheButtonCollapsesAndCollapsingClosesTheTagsFlyout) {
    showLibrary({"A"});
    auto view = makeView();
    view->state().setTagsOpen(true);
    view->state().setEditing(SidebarEditing::of(SidebarEditing::Case::newTag));
    click(*view, view->collapseButtonFrame().center());
    EXPECT_TRUE(model->sidebarCollapsed());
    EXPECT_FALSE(view->state().tagsOpen());
    EXPECT_EQ(view->state().editing(), std::nullopt);
    // The button's frame is asked for again, as it can stand elsewhere in the collapsed column.
    click(*view, view->collapseButtonFrame().center());
    EXPECT_FALSE(model->sidebarCollapsed());
    EXPECT_FALSE(view->state().tagsOpen()); // opening again does not reopen it
}

TEST_F(SidebarViewTest, TheNewBoardCommandOpensAFieldAndReturnAddsTheBoard) {
    const auto folder = showLibrary({"A"});
    auto view = makeView();
    Command::perform(Command::newBoard);
    // The command opens the field through the state; handling events here lets the view finish
    // laying it out before the test types.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->nameField());
    EXPECT_FALSE(view->placed(Row::of(RC::addBoard))); // the field takes Add board's place
    InlineTextField* field = view->nameField()->field();
    ASSERT_TRUE(field);
    field->setText("Posters");
    view->nameField()->stepColour(); // purple to magenta
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    // Return closes the field within the key event, so the pointer taken above is not used after
    // this point.
    EXPECT_FALSE(view->nameField());
    // The new row is there before the store has answered. The wait below is needed for the stored
    // colour alone.
    EXPECT_TRUE(view->placed(Row::board("Posters")));
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    EXPECT_EQ(stored(folder).folderColors.at("Posters"), "magenta");
}

// Records the regions a widget is painted in.
class PaintedRegions : public QObject {
public:
    // Watches the widget from outside, without a subclass. Qt drops the filter when this object is
    // destroyed.
    explicit PaintedRegions(QWidget& widget) { widget.installEventFilter(this); }
    QRegion painted;

protected:
    // Adds the region of each paint event to those before it, so a test can ask whether a place
    // was drawn in one or in several passes. Returning false lets the widget go on to paint
    // itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST_F(SidebarViewTest, TheLettersLeftComeAndGoWhileANameIsTyped) {
    showLibrary({"A"});
    auto view = makeView();
    Command::perform(Command::newBoard);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->nameField());
    InlineTextField* field = view->nameField()->field();
    ASSERT_TRUE(field);
    // One letter short of the point where the count appears, so this width is the field's full
    // one.
    field->setText(QString(31, 'a'));
    QCoreApplication::processEvents();
    const int wide = field->geometry().width();

    // Installed after the first drawing is done, so that just the repaints caused by the typing
    // are collected.
    PaintedRegions painted(*view);
    field->insert("a"); // the 32nd letter: 8 left
    ASSERT_EQ(SidebarRules::lettersLeft(view->nameField()->text()), std::optional<int>(8));
    const double count = SidebarRow::countStyle().widthWithEqualDigits("8");
    // The field gives up the width of the digit and 4 points beside it. Widget geometry is in
    // whole points, hence the tolerance of 1.
    EXPECT_NEAR(field->geometry().width(), wide - (count + 4), 1);
    // The row is drawn again where the count now stands, beside the field.
    const QRect countRect(field->geometry().right() + 1, field->geometry().top(), int(std::ceil(count)) + 4,
                          field->geometry().height());
    // An update is painted later, from the event loop, so the test has to let it run.
    ASSERT_TRUE(spinUntil([&] { return painted.painted.contains(countRect); }));

    // Emptied so that the next check cannot be met by the drawing that came before.
    painted.painted = QRegion();
    field->backspace(); // 31: the count goes and the field takes its room back
    EXPECT_EQ(field->geometry().width(), wide);
    EXPECT_TRUE(spinUntil([&] { return painted.painted.contains(countRect); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &escape);
    EXPECT_FALSE(view->nameField());
}

TEST_F(SidebarViewTest, RightClicksOpenTheMenusOfTheirPlace) {
    const auto folder = showLibrary({"A", "B", "C"});
    LibraryStore(folder).makeGroup("G", {"B", "C"});
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return !model->reading()->manifest().boardGroups.empty(); }));
    auto view = makeView();
    // An empty menu means that none opens at this place.
    EXPECT_TRUE(view->menuAt(centre(*view, Row::of(RC::all)), Qt::NoModifier).empty());
    EXPECT_TRUE(view->menuAt(view->collapseButtonFrame().center(), Qt::NoModifier).empty());
    // The foot row's library pill opens no menu; the free column beside it the add menu.
    const QRect pill = view->libraryPill()->geometry();
    EXPECT_TRUE(view->menuAt(QRectF(pill).center(), Qt::NoModifier).empty());
    // The point lies just past the pill but at its height, so it tests the free column in the same
    // row.
    EXPECT_FALSE(view->menuAt(QPointF(pill.right() + 4, pill.center().y()), Qt::NoModifier).empty());
    // Both stand 12 points in from the column's sides.
    EXPECT_EQ(pill.left(), 12);
    // Adding 1 to right() gives the edge itself: in the 200-point view it must be 200 - 1 - 12 =
    // 187.
    EXPECT_EQ(view->backupButton()->geometry().right() + 1, view->width() - 1 - 12);
    // Shift and a right click on a group opens its name field at once, with no menu.
    EXPECT_TRUE(view->menuAt(centre(*view, Row::group("G")), Qt::ShiftModifier).empty());
    EXPECT_EQ(view->state().editing(), SidebarEditing::of(SidebarEditing::Case::renameGroup, "G"));
    ASSERT_TRUE(view->nameField());
    EXPECT_EQ(view->nameField()->text(), "G");
}

TEST_F(SidebarViewTest, ADraggedBoardsDataIsItsPrefixedName) {
    // What the drag carries is what the drop readers look for.
    Pasteboard::Written item;
    // Uses the pasteboard's plain string type, which is why Qt gives the value back as the data's
    // text. The prefix tells a board from other dragged text.
    item.strings.emplace_back(std::string(Pasteboard::stringType), "roza-board:Moodboard");
    auto data = Pasteboard::mimeData({item});
    EXPECT_EQ(data->text().toStdString(), "roza-board:Moodboard");
}

TEST_F(SidebarViewTest, TheSelectionPillSpringsToTheNewRow) {
    showLibrary({"A"});
    auto view = makeView();
    const QRectF all = view->placed(Row::of(RC::all))->frame;
    ASSERT_EQ(view->pill(), all);
    // The row frames are final at once and just the pill travels, so the target can be read before
    // any time has passed.
    model->setRoute(Route::of(Route::Case::trash));
    const QRectF trash = view->placed(Row::of(RC::trash))->frame;
    const auto start = view->pill();
    ASSERT_TRUE(start);
    // The movement starts where the pill was. A jump to the new row at the change would fail here.
    EXPECT_LT(std::abs(start->top() - all.top()), 1);
    // After 0.05 s the pill must be on its way: more than a point from the old row and not yet at
    // the new one.
    KitTimers::advance(0.05);
    EXPECT_GT(view->pill()->top(), all.top() + 1);
    EXPECT_LT(view->pill()->top(), trash.top());
    KitTimers::advance(1);
    EXPECT_EQ(view->pill(), trash);
    // A search leaves All, Trash and the other fixed rows unselected, and without a selected row
    // there is no pill.
    model->setQuery("x");
    EXPECT_EQ(view->pill(), std::nullopt);
}

TEST_F(SidebarViewTest, ATitleChangesColourOverAFewFrames) {
    showLibrary({"A"});
    auto view = makeView();
    // Looks the row up again for each reading, since a route change can replace it, and asks for
    // the colour at the present frame time.
    const auto title = [&](RC kind) {
        const auto* placed = view->placed(Row::of(kind));
        return view->titleColour(placed->row, FrameClock::now());
    };
    ASSERT_EQ(title(RC::all), Colours::gray12.color());
    model->setRoute(Route::of(Route::Case::trash));
    // The row left fades from the selected title's colour to the plain one, the row chosen the other way.
    KitTimers::advance(0.03);
    EXPECT_NE(title(RC::all), Colours::gray12.color());
    EXPECT_NE(title(RC::all), Colours::gray11.color());
    EXPECT_NE(title(RC::trash), Colours::gray12.color());
    KitTimers::advance(0.06);
    EXPECT_EQ(title(RC::all), Colours::gray11.color());
    EXPECT_EQ(title(RC::trash), Colours::gray12.color());
    // Under Reduce Motion, read at the change, at once.
    IllustrationView::setReduceMotion(true);
    model->setRoute(Route());
    // Put back before the checks, which advance no time: the colours have to be final already, and
    // switching the setting off must not start a fade.
    IllustrationView::setReduceMotion(false);
    EXPECT_EQ(title(RC::all), Colours::gray12.color());
    EXPECT_EQ(title(RC::trash), Colours::gray11.color());
}

TEST_F(SidebarViewTest, AssistiveTechnologiesFindEachRowWithItsNameRoleAndState) {
    const auto folder = showLibrary({"A", "B", "C"});
    LibraryStore(folder).makeGroup("G", {"B", "C"});
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return !model->reading()->manifest().boardGroups.empty(); }));
    auto view = makeView();
    // The rows are no widgets of their own; the view's accessible interface presents them as
    // children.
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(column);
    const auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < column->childCount(); ++i)
            out.push_back(column->child(i)->text(QAccessible::Name).toStdString());
        return out;
    };
    // Searches afresh at each call, because names carry counts and rows come and go. The missing
    // name is reported as the failure.
    const auto named = [&](const std::string& name) -> QAccessibleInterface* {
        for (int i = 0; i < column->childCount(); ++i)
            if (column->child(i)->text(QAccessible::Name).toStdString() == name) return column->child(i);
        ADD_FAILURE() << name;
        return nullptr;
    };
    // A count is read after its name, and Unsorted, whose count is 0, is read without one. The
    // order is that of the column from top to bottom.
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Collapse sidebar", "All, 3", "Unsorted", "Saved", "Tags", "Trash", "Ask AI",
                                        "Boards", "A, 1", "G, 2", "B, 1", "C, 1", "Add board", "lib"}));
    EXPECT_EQ(named("Boards")->role(), QAccessible::Heading);
    // The foot row's library pill is a button that opens the library menu.
    EXPECT_EQ(named("lib")->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(named("lib")->object(), view->libraryPill());
    EXPECT_EQ(named("Trash")->role(), QAccessible::Button);
    EXPECT_TRUE(named("All, 3")->state().selected);
    EXPECT_FALSE(named("Trash")->state().selected);
    EXPECT_EQ(named("Tags")->text(QAccessible::Value), "Closed");
    EXPECT_EQ(named("G, 2")->text(QAccessible::Value), "Open");
    // The collapse button, six rows and the heading take 0 to 7, so the first board is child 8.
    // The name field is looked for at the same index below.
    EXPECT_EQ(column->indexOfChild(named("A, 1")), 8);
    // Both rect() and childAt() work in screen coordinates, so the middle of the row can be handed
    // over unchanged.
    EXPECT_EQ(column->childAt(named("Trash")->rect().center().x(), named("Trash")->rect().center().y()),
              named("Trash"));

    // Pressing a row does what a click does.
    named("Trash")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->route(), Route::of(Route::Case::trash));
    EXPECT_TRUE(named("Trash")->state().selected);
    named("Tags")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(named("Tags")->text(QAccessible::Value), "Open");
    named("G, 2")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(named("G, 2")->text(QAccessible::Value), "Shut");
    // Fourteen children less B and C.
    EXPECT_EQ(names().size(), 12u); // the folded group's boards went
    // An open name field stands in its line's place, a board's led by its colour dot.
    view->state().setEditing(SidebarEditing::of(SidebarEditing::Case::renameBoard, "A"));
    ASSERT_TRUE(view->nameField());
    // The dot takes the place of board A, and the text field follows it as child 9.
    QAccessibleInterface* dot = column->child(8);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->text(QAccessible::Name), "Board colour");
    EXPECT_EQ(dot->role(), QAccessible::Button);
    const QString before = dot->text(QAccessible::Value);
    EXPECT_FALSE(before.isEmpty());
    dot->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressing steps the colour, and the value has to follow, as it is what a screen reader says
    // about the dot.
    EXPECT_NE(dot->text(QAccessible::Value), before);
    EXPECT_EQ(column->child(9)->object(), view->nameField()->field());
    // Closes the field without finishing it, so board A keeps its name.
    view->state().setEditing(std::nullopt);
    named("Collapse sidebar")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(model->sidebarCollapsed());
    EXPECT_EQ(column->child(0)->text(QAccessible::Name), "Expand sidebar");
}

TEST_F(SidebarViewTest, TheKeyboardScrollsEachBoardItReachesIntoView) {
    std::vector<std::string> boards;
    // Forty boards are more than 700 points can hold, so the list has to scroll for the last ones
    // to be seen.
    for (int i = 0; i < 40; ++i) boards.push_back("Board " + std::to_string(i));
    showLibrary(boards);
    // The keyboard focus is shared by the process, so it is cleared here to start from nothing and
    // again at the end.
    KeyFocus::shared().reset();
    auto view = makeView();
    MainWindowSlot::set(view.get());
    std::set<std::string> reached;
    // From the collapse button through the six rows and every board: each board the keyboard comes
    // to lies in the visible list.
    for (int step = 0; step < 47; ++step) {
        ASSERT_TRUE(KeyFocus::shared().move(1, view.get()));
        const std::string current = KeyFocus::shared().current().value_or("");
        for (const std::string& board : boards) {
            // Focus names are the word sidebar, a dot and the row's text. The quotes in that text
            // keep Board 1 from matching Board 10.
            if (current != "sidebar." + Row::board(board).text()) continue;
            reached.insert(board);
            EXPECT_TRUE(view->boardsViewport().contains(view->placed(Row::board(board))->frame)) << board;
        }
    }
    // The check inside the loop runs only for boards that were reached, so this one makes sure
    // that none was passed over.
    EXPECT_EQ(reached.size(), boards.size());
    // Proves that the list did scroll; in a list that fits, the checks above would hold without
    // it.
    EXPECT_GT(view->boardsScroll().offset(), 0);
    // Back up the list, from the last board to the first.
    ASSERT_EQ(KeyFocus::shared().current(), "sidebar." + Row::board("Board 39").text());
    for (int step = 0; step < 39; ++step) ASSERT_TRUE(KeyFocus::shared().move(-1, view.get()));
    EXPECT_EQ(KeyFocus::shared().current(), "sidebar." + Row::board("Board 0").text());
    EXPECT_TRUE(view->boardsViewport().contains(view->placed(Row::board("Board 0"))->frame));
    // The slot holds a plain pointer to the view, which is destroyed when the test ends, so it is
    // emptied first.
    MainWindowSlot::set(nullptr);
    KeyFocus::shared().reset();
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// Every place of the sidebar that takes a click, the name field's colour dot among them, is an element
// a screen reader reaches and can name.
// The update card takes the pointer on its continuous radius-16 face, not its whole rectangle: a click
// in a corner outside the face starts nothing.
TEST_F(SidebarViewTest, TheUpdateCardTakesThePointerOnItsRoundedFaceOnly) {
    // Puts the updater into a failed state without any download, which is enough for the card to
    // show.
    model->updater().pretend(Updater::Failed{"not downloaded"});
    auto view = makeView();
    const QRectF frame = view->updateCardFrame();
    ASSERT_FALSE(frame.isEmpty());
    // On a circle of radius 16 around (16, 16), this point is about 20.5 from the centre, outside
    // the face but inside the rectangle.
    const QPointF corner = frame.topLeft() + QPointF(1.5, 1.5);
    EXPECT_FALSE(view->onUpdateCard(corner));
    EXPECT_FALSE(view->onUpdateCard(frame.bottomRight() - QPointF(1.5, 1.5)));
    EXPECT_TRUE(view->onUpdateCard(frame.center()));
    // One point below the top edge, but in its middle, where the face reaches the edge of the
    // rectangle.
    EXPECT_TRUE(view->onUpdateCard(QPointF(frame.center().x(), frame.top() + 1)));
    click(*view, corner);
    EXPECT_FALSE(view->updateCard().asked());
}

// A board's colour dot takes presses on its own 12-point square, none around it.
TEST_F(SidebarViewTest, TheColourDotTakesPressesOnItsOwnSquare) {
    showLibrary({"A"});
    auto view = makeView();
    view->state().setEditing(SidebarEditing::of(SidebarEditing::Case::renameBoard, "A"));
    ASSERT_TRUE(view->nameField());
    const QRectF dot = view->nameField()->dotRect(view->fieldFrame());
    EXPECT_EQ(dot.size(), QSizeF(12, 12));
    const std::string before = view->nameField()->colour();
    // Four points 2 or 3 outside the square, two off its corners and two at its sides, test the
    // limits closely.
    for (const QPointF near : {dot.topLeft() - QPointF(2, 2), dot.bottomRight() + QPointF(2, 2),
                               QPointF(dot.left() - 3, dot.center().y()), QPointF(dot.right() + 3, dot.center().y())}) {
        click(*view, near);
        // The next line reads through the field, so a press that closed it must end the test here.
        ASSERT_TRUE(view->nameField()) << "a press in the field keeps it";
        EXPECT_EQ(view->nameField()->colour(), before) << near.x() << "," << near.y();
    }
    click(*view, dot.center());
    EXPECT_NE(view->nameField()->colour(), before);
}

TEST_F(SidebarViewTest, EveryClickablePlaceIsNamedForScreenReaders) {
    showLibrary({"A", "B"}, {"red"});
    auto view = makeView();
    // Faults are gathered into one text, so a failure lists them together and not just the first.
    std::string faults;
    for (const AccessibleWalk::Unreachable& fault : AccessibleWalk::unreachable(view.get()))
        faults += fault.describe() + "\n";
    EXPECT_TRUE(faults.empty()) << faults;

    // Walked a second time with a field open, because the dot and the text field exist only then.
    view->state().setEditing(SidebarEditing::of(SidebarEditing::Case::newBoard, ""));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->nameField() && view->nameField()->hasDot());
    faults.clear();
    for (const AccessibleWalk::Unreachable& fault : AccessibleWalk::unreachable(view.get()))
        faults += fault.describe() + "\n";
    EXPECT_TRUE(faults.empty()) << faults;
}

} // namespace
} // namespace roza
