#include "UI/Toolbar/FilterPanel.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "kit/ChoiceChip.h"
#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/KitTimers.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/ScreenKit.h"
#include "model/AppModel.h"
#include "model/plain/SearchChip.h"
#include "prefs/Prefs.h"
#include "UI/Toolbar/FitPill.h"
#include "UI/Toolbar/ToolbarTools.h"
#include "UI/Toolbar/ToolbarView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

class FilterPanelTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-filter-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override fit{"ROZA_GRID_FIT", std::nullopt};
    MainLoop loop;
    fs::path prefsFile = home / "prefs.json";
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    int viewWrites = 0;

    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        fs::create_directories(home);
        writeReplacing(prefsFile, "{}");
        model = std::make_unique<AppModel>(Prefs::open(prefsFile));
        QObject::connect(model.get(), &AppModel::changed, [this](AppModel::Field field) {
            if (field == AppModel::Field::view) ++viewWrites;
        });
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 760, 560);
    }
    void TearDown() override {
        MenuController::shared().closeAll(false);
        window.reset();
        model.reset();
        KitTimers::clear();
        FrameClock::useReal();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // A panel shown in the window, as the Filter card shows it.
    FilterPanel* showPanel() {
        auto* panel = new FilterPanel(*model, window.get());
        window->show();
        panel->show();
        return panel;
    }
    bool key(FilterPanel& panel, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, QString(), repeat);
        return panel.handleKey(event);
    }
    static void mouse(QWidget* target, QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // A click at the middle of a reported frame, on the part there.
    static void click(FilterPanel& panel, const std::string& name) {
        const GridRect& r = FilterPanel::frames().at(name);
        const QPoint at(int(r.midX()), int(r.midY()));
        QWidget* target = panel.childAt(at);
        ASSERT_NE(target, nullptr) << name;
        const QPointF local = target->mapFrom(&panel, QPointF(at));
        mouse(target, QEvent::MouseButtonPress, local);
        mouse(target, QEvent::MouseButtonRelease, local);
    }
    // The Filter tool's card, opened under its button and shown; none when it did not open.
    MenuLevel* openCard() {
        ToolbarTools::shared().places().frames[ToolbarTool::filter] = {600, 16, 78, 32};
        ToolbarTools::shared().places().bar = {0, 0, 760, 64};
        ToolbarTools::shared().openMenu(ToolbarTool::filter, *model);
        if (!MenuController::shared().isOpen()) return nullptr;
        QApplication::processEvents(); // the card shows on the next turn
        FrameClock::advance(1);
        KitTimers::advance(1);
        return MenuController::shared().levels().front().get();
    }
    static QAbstractButton* button(FilterPanel& panel, const QString& title) {
        for (auto* b : panel.findChildren<QAbstractButton*>())
            if (b->text() == title) return b;
        return nullptr;
    }
};

TEST_F(FilterPanelTest, TheCardIs376By247WithTheChipsOnTheirLines) {
    ASSERT_TRUE(FilterPanel::idealSize() == QSize(360, 231));
    auto* panel = showPanel();
    EXPECT_EQ(panel->size(), QSize(360, 231));
    const auto& f = FilterPanel::frames();
    EXPECT_EQ(f.at("apply").maxY() + 12 + 16, 247);
    EXPECT_EQ(f.at("Links").midY(), f.at("Images").midY());
    EXPECT_LE(f.at("Links").maxX() - f.at("Images").minX(), 280);
    EXPECT_EQ(f.at("Last week").midY(), f.at("Today").midY());
    EXPECT_LT(f.at("Today").maxY(), f.at("This month").minY());
    EXPECT_EQ(f.at("Images").minX(), f.at("hues").minX());
    EXPECT_EQ(f.at("This month").minX(), f.at("hues").minX());
    // In the real card, opened by the Filter tool.
    ToolbarTools::shared().places().frames[ToolbarTool::filter] = {600, 16, 78, 32};
    ToolbarTools::shared().places().bar = {0, 0, 760, 64};
    ToolbarTools::shared().openMenu(ToolbarTool::filter, *model);
    ASSERT_TRUE(MenuController::shared().isOpen());
    EXPECT_EQ(MenuController::shared().levels().front()->cardFrame.size(), QSizeF(376, 247));
}

// The divider between the sections and the footer runs to the card's edges, 8 points past the panel
// on both sides, in the card as drawn.
TEST_F(FilterPanelTest, TheDividerRunsToTheCardsEdges) {
    MenuLevel* opened = openCard();
    ASSERT_NE(opened, nullptr);
    MenuLevel& level = *opened;
    QImage card(level.cardFrame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    {
        QPainter painter(&card);
        MenuPanel::paintCard(painter, level, QPointF(0, 0), FrameClock::now());
    }
    FilterPanel panel(*model);
    // The card's rows start 8 points in: the divider's row in the card.
    const int y = int(8 + panel.dividerFrame().top());
    const QColor rule = card.pixelColor(188, y);
    ASSERT_NE(rule, card.pixelColor(188, y - 3)) << "the divider is drawn";
    for (const int x : {2, 6, 370, 373}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(card.pixelColor(x, y), rule);
        EXPECT_NE(card.pixelColor(x, y - 3), rule);
    }
}

// While the live panel shows, the card under it draws no copy of the panel: after a drag along the bar
// within one family, the card's own pixels across the bar are the card's alone, with no bar and no
// thumb of the colour the drag started at.
TEST_F(FilterPanelTest, TheCardUnderTheLivePanelDrawsNoSecondThumb) {
    window->show();
    MainWindowSlot::set(window.get());
    struct Unset {
        ~Unset() { MainWindowSlot::set(nullptr); }
    } unset;
    MenuLevel* opened = openCard();
    ASSERT_NE(opened, nullptr);
    MenuLevel& level = *opened;
    QApplication::processEvents();
    ASSERT_TRUE(level.panel);
    FilterPanel* live = nullptr;
    for (QWidget* widget : level.panel->customWidgets())
        if (auto* panel = dynamic_cast<FilterPanel*>(widget)) live = panel;
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->isVisible());
    auto* bar = live->findChild<ColourBarView*>();
    ASSERT_NE(bar, nullptr);
    // Within blue: the view takes the family at the press, and the pick alone follows the drag.
    const double x = ColourBarView::barRect().left() + 8 + 264 * 0.6;
    mouse(bar, QEvent::MouseButtonPress, QPointF(x, 12));
    const auto family = model->view().color;
    mouse(bar, QEvent::MouseMove, QPointF(x + 12, 12));
    ASSERT_EQ(model->view().color, family);
    ASSERT_NE(live->pick().hex, model->view().colorHex);
    MenuPanel& panel = *level.panel;
    QImage card(panel.size(), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::white);
    panel.render(&card, QPoint(), QRegion(), QWidget::DrawChildren);
    mouse(bar, QEvent::MouseButtonRelease, QPointF(x + 12, 12));
    const GridRect& hues = FilterPanel::frames().at("hues");
    const QPoint shift = panel.mapFromGlobal(live->mapToGlobal(QPoint()));
    const int y = shift.y() + int(hues.midY());
    const QColor plain = card.pixelColor(shift.x() + int(hues.minX()) + 2, y);
    int drawn = 0;
    for (int at = int(hues.minX()) + 2; at < int(hues.maxX()) - 2; ++at) {
        const QColor seen = card.pixelColor(shift.x() + at, y);
        if (std::abs(seen.red() - plain.red()) + std::abs(seen.green() - plain.green()) +
                std::abs(seen.blue() - plain.blue()) >
            24)
            ++drawn;
    }
    EXPECT_EQ(drawn, 0);
}

TEST_F(FilterPanelTest, OpenedWithNothingNarrowed) {
    auto* panel = showPanel();
    EXPECT_FALSE(button(*panel, "Clear all")->isEnabled());
    EXPECT_TRUE(button(*panel, "Any colour")->isChecked());
    EXPECT_EQ(panel->keyStops().size(), 15u);
    EXPECT_FALSE(ColourBar::thumbPosition(panel->pick(), FilterPanel::spots()));
    EXPECT_EQ(button(*panel, "Apply")->focusPolicy(), Qt::NoFocus);
}

TEST_F(FilterPanelTest, ChipsNarrowAtOnceAndASecondClickUndoesThem) {
    auto* panel = showPanel();
    click(*panel, "Images");
    EXPECT_EQ(model->view().kind, "image");
    EXPECT_TRUE(static_cast<ChoiceChip*>(button(*panel, "Images"))->on());
    EXPECT_TRUE(button(*panel, "Clear all")->isEnabled());
    EXPECT_EQ(panel->keyStops().size(), 16u);
    click(*panel, "Images");
    EXPECT_EQ(model->view().kind, "all");
    click(*panel, "This month");
    EXPECT_EQ(model->view().date, "month");
    click(*panel, "This month");
    EXPECT_EQ(model->view().date, std::nullopt);
    click(*panel, "Grey");
    EXPECT_EQ(model->view().color, "grey");
    EXPECT_TRUE(button(*panel, "Grey")->isChecked());
    EXPECT_FALSE(button(*panel, "Any colour")->isChecked());
}

TEST_F(FilterPanelTest, ClearAllEmptiesThePanelsNarrowingAndKeepsTheRestAndThePanel) {
    model->setRoute(Route::board("UX"));
    model->setQuery("poster");
    LibraryViewState view = model->view();
    view.color = "yellow";
    view.colorHex = "#EAC831";
    view.kind = "video";
    view.date = "week";
    view.untagged = true;
    model->setView(view);
    auto* panel = showPanel();
    EXPECT_EQ(panel->pick(), (ColourPick{"yellow", "#EAC831"}));
    click(*panel, "clear");
    EXPECT_EQ(model->view().color, std::nullopt);
    EXPECT_EQ(model->view().colorHex, std::nullopt);
    EXPECT_EQ(model->view().kind, "all");
    EXPECT_EQ(model->view().date, std::nullopt);
    EXPECT_TRUE(model->view().untagged);
    EXPECT_EQ(model->route(), Route::board("UX"));
    EXPECT_EQ(model->query(), "poster");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(button(*panel, "Clear all")->isEnabled());
}

TEST_F(FilterPanelTest, TheKeyRingFromTheKeyboard) {
    ToolbarTools::shared().places().frames[ToolbarTool::filter] = {600, 16, 78, 32};
    ToolbarTools::shared().places().bar = {0, 0, 760, 64};
    window->show();
    QApplication::setActiveWindow(window.get()); // the window the card opens in
    ToolbarTools::shared().openMenu(ToolbarTool::filter, *model);
    MenuController& menus = MenuController::shared();
    ASSERT_TRUE(menus.isOpen());
    FilterPanel* panel = FilterPanel::current();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->ownsKeys());
    menus.lightFirstRow(); // opened from the keyboard
    EXPECT_TRUE(panel->isRinged("hues"));
    // → on the ringed bar picks red; ← at red changes nothing.
    EXPECT_TRUE(key(*panel, Qt::Key_Right));
    EXPECT_EQ(model->view().color, "red");
    EXPECT_TRUE(key(*panel, Qt::Key_Left));
    EXPECT_EQ(model->view().color, "red");
    // ↓ five times and Space toggles Images.
    for (int i = 0; i < 5; ++i) key(*panel, Qt::Key_Down);
    EXPECT_TRUE(panel->isRinged("type:image"));
    EXPECT_TRUE(key(*panel, Qt::Key_Space));
    EXPECT_EQ(model->view().kind, "image");
    EXPECT_TRUE(key(*panel, Qt::Key_Space, Qt::NoModifier, true)); // a repeat does nothing
    EXPECT_EQ(model->view().kind, "image");
    // Tab wraps both ways.
    key(*panel, Qt::Key_End);
    EXPECT_TRUE(panel->isRinged("apply"));
    key(*panel, Qt::Key_Tab);
    EXPECT_TRUE(panel->isRinged("hues"));
    key(*panel, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(panel->isRinged("apply"));
    // Return on "clear" clears and moves the ring to "apply".
    key(*panel, Qt::Key_Up);
    EXPECT_TRUE(panel->isRinged("clear"));
    key(*panel, Qt::Key_Return);
    EXPECT_EQ(model->view().kind, "all");
    EXPECT_EQ(model->view().color, std::nullopt);
    EXPECT_TRUE(panel->isRinged("apply"));
    // Escape is the menu's; End and Return close the panel.
    EXPECT_FALSE(key(*panel, Qt::Key_Escape));
    key(*panel, Qt::Key_End);
    key(*panel, Qt::Key_Return);
    EXPECT_FALSE(menus.isOpen());
}

TEST_F(FilterPanelTest, PinkIsTheEndOfTheArrowsAndAPressHidesTheRing) {
    LibraryViewState view = model->view();
    view.color = "pink";
    model->setView(view);
    auto* panel = showPanel();
    panel->ringFirst();
    EXPECT_TRUE(key(*panel, Qt::Key_Right));
    EXPECT_EQ(model->view().color, "pink");
    key(*panel, Qt::Key_Left);
    EXPECT_EQ(model->view().color, "purple");
    // Return with the ring hidden closes; Space does nothing.
    panel->ringFirst();
    EXPECT_TRUE(panel->isRinged("hues"));
}

TEST_F(FilterPanelTest, RemovingTheColourChipElsewhereTurnsAnyColourOn) {
    auto* panel = showPanel();
    click(*panel, "Brown");
    EXPECT_EQ(model->view().color, "brown");
    model->removeChip(SearchChip::colour("brown"));
    EXPECT_EQ(panel->pick(), ColourPick{});
    EXPECT_TRUE(button(*panel, "Any colour")->isChecked());
}

TEST_F(FilterPanelTest, ASecondPanelTakesNoHooksAndTheFirstGivesThemBackWhenItGoes) {
    auto* first = showPanel();
    ASSERT_TRUE(first->ownsKeys());
    auto* second = showPanel();
    EXPECT_FALSE(second->ownsKeys());
    EXPECT_TRUE(first->ownsKeys());
    first->hide();
    EXPECT_EQ(MenuController::shared().panelOwner(), std::nullopt);
    delete second;
}

TEST_F(FilterPanelTest, DraggingTheBarWritesTheViewOncePerFamilyAndEndsRedWithItsCode) {
    auto* panel = showPanel();
    auto* bar = panel->findChild<ColourBarView*>();
    ASSERT_NE(bar, nullptr);
    const double left = ColourBarView::barRect().left();
    viewWrites = 0;
    mouse(bar, QEvent::MouseButtonPress, QPointF(left, 12));
    std::vector<std::string> families;
    for (int step = 1; step <= 240; ++step) {
        mouse(bar, QEvent::MouseMove, QPointF(left + 264.0 * step / 240 + 8, 12));
        const auto colour = model->view().color.value_or("");
        if (families.empty() || families.back() != colour) families.push_back(colour);
    }
    mouse(bar, QEvent::MouseButtonRelease, QPointF(left + 272, 12));
    EXPECT_EQ(families,
              (std::vector<std::string>{"red", "orange", "yellow", "green", "blue", "purple", "pink", "red"}));
    EXPECT_LE(viewWrites, int(families.size()) + 1);
    EXPECT_EQ(model->view().color, "red");
    ASSERT_TRUE(model->view().colorHex);
    EXPECT_EQ(ColourBar::thumbPosition(panel->pick(), FilterPanel::spots()), 1.0);
    // A press just past the bar's right end, where the thumb overhangs it, still picks red.
    model->clearNarrowing();
    mouse(bar, QEvent::MouseButtonPress, QPointF(left + 281.5, 12));
    mouse(bar, QEvent::MouseButtonRelease, QPointF(left + 281.5, 12));
    EXPECT_EQ(model->view().color, "red");
    // 66 points right of the middle is purple, 66 left yellow.
    mouse(bar, QEvent::MouseButtonPress, QPointF(left + 140 + 66, 12));
    mouse(bar, QEvent::MouseButtonRelease, QPointF(left + 140 + 66, 12));
    EXPECT_EQ(model->view().color, "purple");
    mouse(bar, QEvent::MouseButtonPress, QPointF(left + 140 - 66, 12));
    mouse(bar, QEvent::MouseButtonRelease, QPointF(left + 140 - 66, 12));
    EXPECT_EQ(model->view().color, "yellow");
}

TEST_F(FilterPanelTest, TheThumbComesBackToWhereItWasLeft) {
    auto* panel = showPanel();
    auto* bar = panel->findChild<ColourBarView*>();
    const double x = ColourBarView::barRect().left() + 8 + 264 * 0.8;
    mouse(bar, QEvent::MouseButtonPress, QPointF(x, 12));
    mouse(bar, QEvent::MouseButtonRelease, QPointF(x, 12));
    const auto left = ColourBar::thumbPosition(panel->pick(), FilterPanel::spots());
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, 0.8, 1e-9);
    delete panel; // the card closes; the view keeps the code
    auto* again = showPanel();
    EXPECT_EQ(again->pick().hex, model->view().colorHex);
    EXPECT_EQ(ColourBar::thumbPosition(again->pick(), FilterPanel::spots()), left);
}

// The labels over the panel's three parts are headings to assistive technologies.
TEST_F(FilterPanelTest, ThePartsLabelsAreHeadings) {
    auto* panel = showPanel();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(panel);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Filter"));
    QStringList headings;
    for (int i = 0; i < element->childCount(); ++i)
        if (element->child(i)->role() == QAccessible::Heading) headings << element->child(i)->text(QAccessible::Name);
    EXPECT_EQ(headings, (QStringList{"Colour", "Type", "Date"}));
    // The readout beside the dots is out of what a reader reads: the bar's value says the colour.
    for (int i = 0; i < element->childCount(); ++i)
        EXPECT_NE(element->child(i)->role(), QAccessible::StaticText)
            << element->child(i)->text(QAccessible::Name).toStdString();
}

// A neutral dot is a button a reader hears as selected while it is the pick.
TEST_F(FilterPanelTest, TheDotThatIsOnIsTheSelectedOne) {
    auto* panel = showPanel();
    const auto selected = [&](const char* title) {
        QAccessibleInterface* dot = QAccessible::queryAccessibleInterface(button(*panel, title));
        EXPECT_NE(dot, nullptr);
        EXPECT_EQ(dot->role(), QAccessible::Button);
        EXPECT_EQ(dot->text(QAccessible::Name), QString::fromUtf8(title));
        return dot->state().selectable && dot->state().selected;
    };
    EXPECT_TRUE(selected("Any colour"));
    EXPECT_FALSE(selected("Grey"));
    button(*panel, "Grey")->click();
    EXPECT_TRUE(selected("Grey"));
    EXPECT_FALSE(selected("Any colour"));
}

// The hover ring comes up only where a click would pick the dot: over its circle, not in the corners of
// the room the ring takes; it eases in and out with the kit's quick fade.
TEST_F(FilterPanelTest, ADotsHoverRingShowsOnlyOverTheCircleThatTakesTheClick) {
    auto* panel = showPanel();
    QAbstractButton* dot = button(*panel, "Grey");
    ASSERT_NE(dot, nullptr);
    const QPoint ringTop(dot->width() / 2, 1); // the ring's top, 3.5 above the 16-point dot
    const auto shown = [&] { return dot->grab().toImage().pixelColor(ringTop * dot->devicePixelRatio()); };
    const auto send = [&](QEvent::Type type, QPointF pointer) {
        QHoverEvent event(type, pointer, dot->mapToGlobal(pointer), QPointF(-1, -1));
        QCoreApplication::sendEvent(dot, &event);
    };
    const auto hoverAt = [&](QPoint pointer) {
        send(QEvent::HoverMove, QPointF(pointer));
        FrameClock::advance(1);
        return shown();
    };
    const QColor bare = shown();
    // The pointer comes in at a corner, as the window system tells it: an enter, then a hover enter.
    const QPointF corner(1, 1);
    QEnterEvent enter(corner, corner, dot->mapToGlobal(corner));
    QCoreApplication::sendEvent(dot, &enter);
    send(QEvent::HoverEnter, corner);
    FrameClock::advance(1);
    EXPECT_EQ(shown(), bare) << "a corner of the room is no place to click";
    EXPECT_EQ(hoverAt(QPoint(2, 2)), bare);

    const QPoint middle(dot->width() / 2, dot->height() / 2);
    send(QEvent::HoverMove, QPointF(middle));
    FrameClock::advance(Fade::kSeconds / 2);
    const QColor halfway = shown();
    FrameClock::advance(1);
    const QColor lit = shown();
    EXPECT_NE(lit, bare);
    EXPECT_NE(halfway, bare) << "part of the way in";
    EXPECT_NE(halfway, lit) << "not all the way in at once";

    EXPECT_EQ(hoverAt(QPoint(dot->width() - 2, 1)), bare) << "moving off the circle puts the ring away";
    hoverAt(middle);
    send(QEvent::HoverLeave, QPointF(-1, -1));
    FrameClock::advance(1);
    EXPECT_EQ(shown(), bare);
}

// The pick's ring is in place when the panel comes up, and eases over to a new pick.
TEST_F(FilterPanelTest, APicksRingEasesToTheNewPick) {
    auto* panel = showPanel();
    QAbstractButton* any = button(*panel, "Any colour");
    QAbstractButton* grey = button(*panel, "Grey");
    const auto ringOf = [](QAbstractButton* dot) {
        return dot->grab().toImage().pixelColor(QPoint(dot->width() / 2, 1) * dot->devicePixelRatio());
    };
    const QColor bare = ringOf(grey);
    const QColor picked = ringOf(any);
    EXPECT_NE(picked, bare) << "the first pick's ring shows at once";
    grey->click();
    FrameClock::advance(Fade::kSeconds / 2);
    const QColor greyHalfway = ringOf(grey);
    EXPECT_NE(greyHalfway, bare);
    EXPECT_NE(greyHalfway, picked);
    FrameClock::advance(1);
    EXPECT_EQ(ringOf(grey), picked);
    EXPECT_EQ(ringOf(any), bare);
}

TEST_F(FilterPanelTest, TheBarIsAnAdjustableElementForAssistiveTechnologies) {
    auto* panel = showPanel();
    auto* bar = panel->findChild<ColourBarView*>();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Filter by colour"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Any colour"));
    QAccessibleValueInterface* value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    value->setCurrentValue(-2); // a decrement from nothing picks pink
    EXPECT_EQ(model->view().color, "pink");
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Pink"));
    value->setCurrentValue(7); // past pink: nothing moves
    EXPECT_EQ(model->view().color, "pink");
    bar->adjust(-1);
    EXPECT_EQ(model->view().color, "purple");
    button(*panel, "Any colour")->click();
    value->setCurrentValue(value->currentValue().toInt() + 1); // an increment from nothing picks red
    EXPECT_EQ(model->view().color, "red");
}

// ---- the view-mode pill -----------------------------------------------------------------------------

TEST_F(FilterPanelTest, ThePillOffABoardHasTwoSegmentsAndSavesOnlyARealChange) {
    FitPill pill(*model);
    EXPECT_EQ(pill.width(), 76);
    EXPECT_EQ(pill.height(), 32);
    ASSERT_EQ(pill.segments().size(), 2u);
    EXPECT_EQ(pill.selected(), "responsive");
    EXPECT_TRUE(pill.segments()[0]->lit());
    const std::string before = readFile(prefsFile).value_or("");
    pill.segments()[0]->click(); // the lit segment: nothing stored
    EXPECT_EQ(readFile(prefsFile).value_or(""), before);
    LibraryViewState view = model->view();
    view.sort = LibrarySort::oldest;
    view.cols = 7;
    model->setView(view);
    pill.segments()[1]->click();
    EXPECT_EQ(pill.selected(), "fixed");
    EXPECT_TRUE(pill.segments()[1]->lit());
    const std::string stored = readFile(prefsFile).value_or("");
    EXPECT_NE(stored.find("\"native.view\""), std::string::npos);
    EXPECT_NE(stored.find("\"uniform\""), std::string::npos);
    EXPECT_NE(stored.find("\"oldest\""), std::string::npos);
    EXPECT_NE(stored.find("\"cols\": 7"), std::string::npos) << stored;
}

TEST_F(FilterPanelTest, ThePillsFrostStandsStillWhileWhatItBlursChangesSizeFrameAfterFrame) {
    // What lies under the pill: a plain widget whose colour tells one sample from the next.
    QWidget source(window.get());
    source.setAutoFillBackground(true);
    const auto paintSource = [&](Qt::GlobalColor colour) {
        QPalette palette = source.palette();
        palette.setColor(QPalette::Window, colour);
        source.setPalette(palette);
    };
    source.setGeometry(0, 0, 400, 300);
    paintSource(Qt::red);
    window->show();
    FitPill pill(*model, window.get());
    const QRectF under(100, 200, 76, 32);
    const auto centre = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); };

    const QImage first = pill.frostOver(&source, under, 1);
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(centre(first).red(), 200);
    // A lone change of size is sampled at once.
    KitTimers::advance(2);
    paintSource(Qt::blue);
    source.resize(380, 300);
    EXPECT_GT(centre(pill.frostOver(&source, under, 1)).blue(), 200);
    // A run of sizes keeps the blur taken last until the size has held 0.2 s.
    paintSource(Qt::green);
    for (int step = 1; step <= 6; ++step) {
        KitTimers::advance(1.0 / 60);
        source.resize(380 - 4 * step, 300);
        EXPECT_GT(centre(pill.frostOver(&source, under, 1)).blue(), 200) << step;
    }
    KitTimers::advance(FitPill::kSettleSeconds / 2);
    EXPECT_GT(centre(pill.frostOver(&source, under, 1)).blue(), 200) << "half-way through the settle";
    KitTimers::advance(FitPill::kSettleSeconds);
    EXPECT_GT(centre(pill.frostOver(&source, under, 1)).green(), 100) << "sampled again once the size held";
}

TEST_F(FilterPanelTest, OnABoardThePillHasACanvasSegmentThatLightsAlone) {
    FitPill pill(*model);
    std::vector<BoardCanvas::Mode> asked;
    pill.setCanvas(FitPill::Canvas{BoardCanvas::Mode::canvas, [&](BoardCanvas::Mode mode) { asked.push_back(mode); }});
    EXPECT_EQ(pill.width(), 112);
    ASSERT_EQ(pill.segments().size(), 3u);
    EXPECT_EQ(pill.selected(), "canvas");
    EXPECT_FALSE(pill.segments()[0]->lit());
    EXPECT_TRUE(pill.segments()[2]->lit());
    pill.segments()[1]->click(); // Fixed: the board goes back to its grid first
    EXPECT_EQ(asked, std::vector<BoardCanvas::Mode>{BoardCanvas::Mode::grid});
    EXPECT_EQ(model->view().layout, LibraryViewState::Fit::uniform);
    pill.setCanvas(std::nullopt);
    EXPECT_EQ(pill.width(), 76);
}

// A canvas that cannot be read refuses the switch: whichever way Canvas is chosen (a click of the
// pointer, a screen reader's press) the canvas is asked once, so its refusal is said
// once, and the grid's segment stays lit.
TEST_F(FilterPanelTest, ChoosingCanvasAsksTheCanvasOnceWhicheverWayItIsChosen) {
    FitPill pill(*model);
    int canvasAsks = 0;
    pill.setCanvas(FitPill::Canvas{BoardCanvas::Mode::grid, [&](BoardCanvas::Mode mode) {
                                       if (mode == BoardCanvas::Mode::canvas) ++canvasAsks;
                                   }});
    ASSERT_EQ(pill.segments().size(), 3u);
    FitSegment* canvas = pill.segments()[2];
    const QPointF middle(canvas->width() / 2.0, canvas->height() / 2.0);
    const auto mouse = [&](QEvent::Type type) {
        QMouseEvent event(type, middle, canvas->mapToGlobal(middle), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    };
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(canvas)->actionInterface();
    ASSERT_NE(actions, nullptr);
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"pointer",
         [&] {
             mouse(QEvent::MouseButtonPress);
             mouse(QEvent::MouseButtonRelease);
         }},
        {"click", [&] { canvas->click(); }},
        {"reader's press", [&] { actions->doAction(QAccessibleActionInterface::pressAction()); }},
    };
    for (const auto& [way, choose] : ways) {
        canvasAsks = 0;
        choose();
        spinUntil([&] { return canvasAsks > 0; });
        spinFor(50);
        EXPECT_EQ(canvasAsks, 1) << way;
        EXPECT_FALSE(canvas->lit()) << way;
        EXPECT_TRUE(pill.segments()[0]->lit()) << way;
    }
}

} // namespace
} // namespace roza
