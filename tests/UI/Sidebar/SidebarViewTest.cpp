#include "SidebarFixture.h"

#include "design/Colours.h"
#include "platform/qt/Pasteboard.h"
#include "UI/Sidebar/SidebarView.h"

#include <QMimeData>

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace roza {
namespace {

using Row = SidebarRowID;
using RC = SidebarRowID::Case;

class SidebarViewTest : public SidebarFixture {
protected:
    std::unique_ptr<SidebarView> makeView() {
        auto view = std::make_unique<SidebarView>(*model);
        view->resize(200, 700);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    static void click(SidebarView& view, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QCoreApplication::sendEvent(&view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QCoreApplication::sendEvent(&view, &release);
    }
    static QPointF centre(const SidebarView& view, const Row& id) {
        const auto* placed = view.placed(id);
        EXPECT_TRUE(placed) << id.text();
        return placed ? placed->frame.center() : QPointF();
    }
};

TEST_F(SidebarViewTest, RowsShowTheCountsBoardsAndGroups) {
    const auto folder = showLibrary({"A", "B", "C", "D"});
    LibraryStore store(folder);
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
    EXPECT_EQ(boards, (std::vector<Row>{Row::board("A"), Row::board("D"), Row::group("G"), Row::board("B"),
                                        Row::board("C"), Row::of(RC::addBoard)}));
    const auto* a = view->placed(Row::board("A"));
    EXPECT_EQ(a->row.iconColor, &Colours::boardTeal);
    EXPECT_EQ(a->row.icon.name, "bolt");
    EXPECT_EQ(a->row.leading, 8);
    const auto* b = view->placed(Row::board("B"));
    EXPECT_EQ(b->row.iconColor, &Colours::boardPurple);
    EXPECT_EQ(b->row.icon, IconDrawing::folder());
    EXPECT_EQ(b->row.leading, 24);
    EXPECT_EQ(view->placed(Row::group("G"))->row.count, 2);
    EXPECT_TRUE(view->placed(Row::of(RC::addBoard))->row.muted);

    // Folding keeps the group's number and hides its boards; a click in the gap below folds too.
    click(*view, centre(*view, Row::group("G")));
    EXPECT_FALSE(view->placed(Row::board("B")));
    EXPECT_EQ(view->placed(Row::group("G"))->row.count, 2);
    EXPECT_EQ(view->placed(Row::group("G"))->row.chevron->angle(), -90);
    const QRectF group = view->placed(Row::group("G"))->frame;
    const QPointF gap(group.center().x(), group.bottom() + 1.5);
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
    EXPECT_FALSE(view->selected());
    click(*view, centre(*view, Row::of(RC::unsorted)));
    EXPECT_EQ(model->route(), Route::of(Route::Case::unsorted));
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(view->selected(), Row::of(RC::unsorted));

    click(*view, centre(*view, Row::board("A")), Qt::ControlModifier);
    click(*view, centre(*view, Row::board("B")), Qt::ControlModifier);
    EXPECT_EQ(view->state().picked(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(model->route(), Route::of(Route::Case::unsorted)); // picking goes nowhere
    EXPECT_TRUE(view->placed(Row::board("A"))->row.picked);
    click(*view, centre(*view, Row::board("B")), Qt::ControlModifier);
    EXPECT_EQ(view->state().picked(), (std::vector<std::string>{"A"}));
    click(*view, centre(*view, Row::board("B")));
    EXPECT_EQ(model->route(), Route::board("B"));
    model->setQuery("red");
    EXPECT_EQ(view->selected(), Row::board("B")); // a board stays selected under a search

    // Tags opens and closes its flyout and is never selected; Ask AI asks for the chat.
    click(*view, centre(*view, Row::of(RC::tags)));
    EXPECT_TRUE(view->state().tagsOpen());
    EXPECT_EQ(view->placed(Row::of(RC::tags))->row.chevron->angle(), 90);
    EXPECT_TRUE(view->state().tagsAnchor());
    click(*view, centre(*view, Row::of(RC::tags)));
    EXPECT_FALSE(view->state().tagsOpen());
    EXPECT_FALSE(view->state().tagsAnchor());
    int chats = 0;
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
    click(*view, view->collapseButtonFrame().center());
    EXPECT_FALSE(model->sidebarCollapsed());
    EXPECT_FALSE(view->state().tagsOpen()); // opening again does not reopen it
}

TEST_F(SidebarViewTest, TheNewBoardCommandOpensAFieldAndReturnAddsTheBoard) {
    const auto folder = showLibrary({"A"});
    auto view = makeView();
    Command::perform(Command::newBoard);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->nameField());
    EXPECT_FALSE(view->placed(Row::of(RC::addBoard))); // the field takes Add board's place
    InlineTextField* field = view->nameField()->field();
    ASSERT_TRUE(field);
    field->setText("Posters");
    view->nameField()->stepColour(); // purple to magenta
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    EXPECT_FALSE(view->nameField());
    EXPECT_TRUE(view->placed(Row::board("Posters")));
    ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::seconds(10)));
    EXPECT_EQ(stored(folder).folderColors.at("Posters"), "magenta");
}

TEST_F(SidebarViewTest, RightClicksOpenTheMenusOfTheirPlace) {
    const auto folder = showLibrary({"A", "B", "C"});
    LibraryStore(folder).makeGroup("G", {"B", "C"});
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return !model->reading()->manifest().boardGroups.empty(); }));
    auto view = makeView();
    EXPECT_TRUE(view->menuAt(centre(*view, Row::of(RC::all)), Qt::NoModifier).empty());
    EXPECT_TRUE(view->menuAt(view->collapseButtonFrame().center(), Qt::NoModifier).empty());
    // Shift and a right click on a group opens its name field at once, with no menu.
    EXPECT_TRUE(view->menuAt(centre(*view, Row::group("G")), Qt::ShiftModifier).empty());
    EXPECT_EQ(view->state().editing(), SidebarEditing::of(SidebarEditing::Case::renameGroup, "G"));
    ASSERT_TRUE(view->nameField());
    EXPECT_EQ(view->nameField()->text(), "G");
}

TEST_F(SidebarViewTest, ADraggedBoardsDataIsItsPrefixedName) {
    // What the drag carries is what the drop readers look for.
    Pasteboard::Written item;
    item.strings.emplace_back(std::string(Pasteboard::stringType), "roza-board:Moodboard");
    auto data = Pasteboard::mimeData({item});
    EXPECT_EQ(data->text().toStdString(), "roza-board:Moodboard");
}

TEST_F(SidebarViewTest, TheSelectionPillSpringsToTheNewRow) {
    showLibrary({"A"});
    auto view = makeView();
    const QRectF all = view->placed(Row::of(RC::all))->frame;
    ASSERT_EQ(view->pill(), all);
    model->setRoute(Route::of(Route::Case::trash));
    const QRectF trash = view->placed(Row::of(RC::trash))->frame;
    const auto start = view->pill();
    ASSERT_TRUE(start);
    EXPECT_LT(std::abs(start->top() - all.top()), 1);
    KitTimers::advance(0.05);
    EXPECT_GT(view->pill()->top(), all.top() + 1);
    EXPECT_LT(view->pill()->top(), trash.top());
    KitTimers::advance(1);
    EXPECT_EQ(view->pill(), trash);
    model->setQuery("x");
    EXPECT_EQ(view->pill(), std::nullopt);
}

} // namespace
} // namespace roza
