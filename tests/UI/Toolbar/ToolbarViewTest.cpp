#include "UI/Toolbar/ToolbarView.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuWatch.h"
#include "kit/TooltipAnchor.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"
#include "UI/Search/plain/SearchRow.h"
#include "UI/Search/SearchChipView.h"
#include "UI/Search/SearchTextField.h"
#include "UI/Toolbar/LibraryHeader.h"
#include "UI/Toolbar/ToolbarMenus.h"
#include "UI/Toolbar/ToolbarStyles.h"
#include "UI/Toolbar/ToolbarTools.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "support/InkFollows.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace roza {
namespace {

namespace fs = std::filesystem;

// ---- shapes and styles ---------------------------------------------------------------------------

TEST(ToolbarShapeTest, CapsulesRoundedRectanglesAndTabs) {
    const QRectF wide(0, 0, 100, 32);
    EXPECT_TRUE((ToolbarShape{999, 0}.isCapsule(wide)));
    EXPECT_EQ((ToolbarShape{999, 0}.radius(wide)), 16);
    const ToolbarShape inset{8, 1};
    EXPECT_FALSE(inset.isCapsule(wide));
    EXPECT_EQ(inset.radius(wide), 7);
    EXPECT_EQ(inset.path(wide).boundingRect(), QRectF(1, 1, 98, 30));
    EXPECT_EQ((ToolbarShape{8, 0}.insetBy(1).inset), 1);
    // A corner smaller than the inset is a plain rectangle.
    EXPECT_EQ((ToolbarShape{1, 2}.radius(wide)), 0);

    const QRectF face(0, 0, 100, 32);
    EXPECT_EQ((TabShape{16, 0, 0}.bottomRadius(face)), 16);
    const TabShape tab{16, 1, 1};
    EXPECT_EQ(tab.bottomRadius(face), 0);
    EXPECT_EQ(tab.innerRect(face).bottom(), face.bottom()); // a tab reaches the bottom edge, inset or not
    EXPECT_EQ(tab.path(face).boundingRect().bottom(), face.bottom());
    const TabShape almost{16, 0.999, 0};
    EXPECT_NEAR(almost.bottomRadius(face), 0.016, 1e-9);
    EXPECT_GT(almost.bottomRadius(face), TabShape::arcLimit); // still drawn as an arc
    // The square corner of a tab: the path reaches the bottom-right corner itself.
    EXPECT_TRUE((TabShape{16, 1, 0}.path(face).contains(QPointF(99.5, 31.5))));
    EXPECT_FALSE((TabShape{16, 0, 0}.path(face).contains(QPointF(99.5, 31.5))));
}

TEST(ToolbarStylesTest, ToolButtonStates) {
    struct Case {
        const char* what;
        ToolButtonStyle style;
        bool pressed, over;
        const ColourToken *fill, *rim, *ink;
        double scale, tab;
    };
    ToolButtonStyle open{true, false, false, false, 12, {}, {}};
    ToolButtonStyle joined{true, true, false, false, 12, {}, {}};
    ToolButtonStyle applied{false, false, true, false, 32, {}, {}};
    ToolButtonStyle rest{};
    ToolButtonStyle forcedOver = rest;
    forcedOver.hovered = true;
    ToolButtonStyle forcedHeld = rest;
    forcedHeld.held = true;
    const Case cases[] = {
        {"open", open, true, true, &Colours::popover, &Colours::glassEdge, &Colours::gray12, 1, 0},
        {"open and joined", joined, false, false, &Colours::popover, &Colours::glassEdge, &Colours::gray12, 1, 1},
        {"applied", applied, false, false, &Colours::blue9, &Colours::blue9, &Colours::white, 1, 0},
        {"applied and pressed", applied, true, false, &Colours::fillSelected, &Colours::glassStroke, &Colours::white,
         0.97, 0},
        {"pressed", rest, true, true, &Colours::fillPressed, &Colours::fillPressed, &Colours::gray11, 0.97, 0},
        {"over", rest, false, true, &Colours::fillHover, &Colours::fillHover, &Colours::gray11, 1, 0},
        {"at rest", rest, false, false, &Colours::fillRest, &Colours::fillRest, &Colours::gray11, 1, 0},
        {"hover forced", forcedOver, false, false, &Colours::fillHover, &Colours::fillHover, &Colours::gray11, 1, 0},
        {"held forced", forcedHeld, false, true, &Colours::fillPressed, &Colours::fillPressed, &Colours::gray11, 0.97,
         0},
    };
    for (const auto& c : cases) {
        const ButtonLook look = c.style.look(c.pressed, c.over);
        EXPECT_EQ(look.fill, c.fill) << c.what;
        EXPECT_EQ(look.rim, c.rim) << c.what;
        EXPECT_EQ(look.ink, c.ink) << c.what;
        EXPECT_EQ(look.scale, c.scale) << c.what;
        EXPECT_EQ(look.tab, c.tab) << c.what;
    }
    EXPECT_TRUE(applied.look(false, false).semibold);
    // Compact insets: 7 both sides with trailing 12, the cross's 32 kept.
    EXPECT_EQ((ToolButtonStyle{false, false, false, true, 12, {}, {}}.insets().trailing), 7);
    EXPECT_EQ((ToolButtonStyle{false, false, true, true, 32, {}, {}}.insets().trailing), 32);
}

TEST(ToolbarStylesTest, IconAccentAndCrossStyles) {
    EXPECT_EQ((ToolbarIconButtonStyle{false, {}, true, 20}.size()), 32);
    EXPECT_EQ((ToolbarIconButtonStyle{false, {}, false, 28}.size()), 28);
    EXPECT_EQ((ToolbarIconButtonStyle{false, {}, false, 28}.look(false, false).fill), nullptr);
    EXPECT_EQ((ToolbarIconButtonStyle{true, {}, false, 28}.look(false, false).fill), &Colours::fillSelected);
    EXPECT_EQ((ToolbarIconButtonStyle{false, {}, false, 28}.look(false, true).ink), &Colours::primaryInk);
    EXPECT_EQ((ToolbarIconButtonStyle{true, {}, true, 28}.look(false, false).rim), &Colours::glassStroke);
    EXPECT_EQ((AccentButtonStyle{false, 8}.look(true, true).fill), &Colours::blue11);
    EXPECT_EQ((AccentButtonStyle{false, 8}.look(false, true).fill), &Colours::blue10);
    EXPECT_EQ((AccentButtonStyle{false, 8}.look(false, false).fill), &Colours::blue9);
    EXPECT_EQ((AccentButtonStyle{false, 8}.look(true, false).scale), 1);
    const ClearCrossStyle free{{}, false}, onCard{{}, true};
    EXPECT_EQ(free.look(false, true).scale, 1.15);
    EXPECT_EQ(free.look(false, true).fill, &Colours::blue10);
    EXPECT_EQ(free.look(true, false).fill, &Colours::blue11);
    EXPECT_EQ(free.look(false, false).fill, nullptr);
    EXPECT_EQ(free.look(false, false).ink, &Colours::white);
    EXPECT_EQ(onCard.look(false, true).fill, &Colours::fillHover);
    EXPECT_EQ(onCard.look(false, false).ink, &Colours::gray12);
    EXPECT_EQ(ClearCrossStyle::hitArea(QRectF(0, 0, 12, 12)).width(), 20);
    EXPECT_EQ(ClearCrossStyle::circle(QRectF(0, 0, 12, 12)).width(), 16);
    EXPECT_EQ(Dissolve{false}.scale(), 0.6);
    EXPECT_EQ(Dissolve{false}.blur(), 2);
    EXPECT_EQ(Dissolve{true}.opacity(), 1);
    // A chip on its way in runs from the dissolved end to the whole one.
    EXPECT_EQ(Dissolve::blurAt(0), 2);
    EXPECT_EQ(Dissolve::blurAt(0.5), 1);
    EXPECT_EQ(Dissolve::blurAt(1.1), 0);
    EXPECT_EQ(Dissolve::scaleAt(0), 0.6);
    EXPECT_EQ(Dissolve::scaleAt(1), 1);
    EXPECT_EQ(Dissolve::opacityAt(1.1), 1);
}

// A change of state eases the look over 0.08 s on the glide curve, from wherever it was drawn.
TEST(ToolbarStylesTest, LooksEaseFromStateToState) {
    const double half = Fade::curve().at(0.5);
    const auto between = [](double from, double to, double t) { return from + (to - from) * t; };
    const ToolButtonStyle tool;
    LookFade fade;
    EXPECT_EQ(fade.follow(tool.look(false, false), 100, false).fill, &Colours::fillRest); // the first look at once

    // Pointed at: the face goes from the resting fill to the hover fill, in both appearances.
    EXPECT_EQ(fade.follow(tool.look(false, true), 100, false).fill->light(), Colours::fillRest.light());
    const ButtonLook& midway = fade.follow(tool.look(false, true), 100.04, false);
    EXPECT_NEAR(midway.fill->light().red, between(Colours::fillRest.light().red, Colours::fillHover.light().red, half),
                1e-9);
    EXPECT_NEAR(midway.rim->dark().red, between(Colours::fillRest.dark().red, Colours::fillHover.dark().red, half),
                1e-9);
    EXPECT_TRUE(fade.isMoving(100.04));
    EXPECT_EQ(fade.follow(tool.look(false, true), 100.09, false).fill,
              &Colours::fillHover); // settled: the state's own token
    EXPECT_FALSE(fade.isMoving(100.09));

    // Pressed: it shrinks to 0.97 the same way; let go a quarter of the way in, it grows back from there.
    EXPECT_EQ(fade.follow(tool.look(true, true), 101, false).scale, 1);
    EXPECT_NEAR(fade.follow(tool.look(true, true), 101.04, false).scale, between(1, 0.97, half), 1e-9);
    const double partway = fade.follow(tool.look(true, true), 101.02, false).scale;
    EXPECT_NEAR(fade.follow(tool.look(false, true), 101.02, false).scale, partway, 1e-9);
    EXPECT_NEAR(fade.follow(tool.look(false, true), 101.06, false).scale, between(partway, 1, half), 1e-9);
    EXPECT_EQ(fade.follow(tool.look(false, true), 101.1, false).scale, 1);

    // A clear circle fades in as the hover colour from no opacity.
    const ToolbarIconButtonStyle icon{false, {}, false, 28};
    LookFade round;
    EXPECT_EQ(round.follow(icon.look(false, false), 100, false).fill, nullptr);
    const ButtonLook& lighting = round.follow(icon.look(false, true), 100, false);
    ASSERT_NE(lighting.fill, nullptr);
    EXPECT_EQ(lighting.fill->light().alpha, 0);
    const ButtonLook& lit = round.follow(icon.look(false, true), 100.04, false);
    EXPECT_NEAR(lit.fill->light().alpha, half, 1e-9);
    EXPECT_EQ(lit.fill->light().red, Colours::fillHover.light().red);
    EXPECT_EQ(round.follow(icon.look(false, false), 100.2, false).fill->light().alpha, 1); // going out starts lit
    EXPECT_EQ(round.follow(icon.look(false, false), 100.3, false).fill, nullptr);

    // Still pictures and Reduce Motion: every look at once.
    EXPECT_EQ(round.follow(icon.look(false, true), 102, true).fill, &Colours::fillHover);
}

TEST(ToolbarStylesTest, ToolButtonsEaseIntoATabTheirWeightAndTheirGlyphInk) {
    const double half = Fade::curve().at(0.5);
    const ToolLabel closed{IconDrawing::navFilter(), QStringLiteral("Filter")};
    const ToolLabel open{IconDrawing::navFilter(), QStringLiteral("Filter"), false, true};
    ToolButtonStyle resting;
    ToolButtonStyle attached;
    attached.open = attached.attached = true;
    LookFade fade;
    EXPECT_EQ(fade.follow(closed.look(resting, false, false), 100, false).glyph, &Colours::secondaryInk);

    // Into a tab over 0.14 s, the glyph lighting to the primary ink over 0.08 s beside it.
    const ButtonLook& joining = fade.follow(open.look(attached, false, false), 100, false);
    EXPECT_EQ(joining.tab, 0);
    EXPECT_EQ(joining.glyph->light(), Colours::secondaryInk.light());
    const ButtonLook& partway = fade.follow(open.look(attached, false, false), 100.04, false);
    EXPECT_NEAR(partway.glyph->dark().red,
                Colours::secondaryInk.dark().red +
                    (Colours::primaryInk.dark().red - Colours::secondaryInk.dark().red) * half,
                1e-9);
    EXPECT_NEAR(fade.follow(open.look(attached, false, false), 100.07, false).tab, half, 1e-9);
    EXPECT_LT(fade.follow(open.look(attached, false, false), 100.09, false).tab, 1); // the colours have settled
    const ButtonLook& joined = fade.follow(open.look(attached, false, false), 100.15, false);
    EXPECT_EQ(joined.tab, 1);
    EXPECT_EQ(joined.glyph, &Colours::primaryInk);
    EXPECT_FALSE(fade.isMoving(100.15));

    // Out of it over 0.08 s.
    EXPECT_EQ(fade.follow(closed.look(resting, false, false), 101, false).tab, 1);
    EXPECT_NEAR(fade.follow(closed.look(resting, false, false), 101.04, false).tab, 1 - half, 1e-9);
    EXPECT_EQ(fade.follow(closed.look(resting, false, false), 101.081, false).tab, 0);

    // An applied filter's words ease to semibold, its glyph to white.
    ToolButtonStyle applied = resting;
    applied.applied = true;
    const ToolLabel filtering{IconDrawing::navFilter(), QStringLiteral("Filter"), false, true, true};
    EXPECT_EQ(fade.follow(filtering.look(applied, false, false), 102, false).semibold, 0);
    const ButtonLook& thickening = fade.follow(filtering.look(applied, false, false), 102.04, false);
    EXPECT_NEAR(thickening.semibold, half, 1e-9);
    EXPECT_NEAR(thickening.glyph->light().green,
                Colours::secondaryInk.light().green +
                    (Colours::white.light().green - Colours::secondaryInk.light().green) * half,
                1e-9);
    EXPECT_EQ(fade.follow(filtering.look(applied, false, false), 102.09, false).semibold, 1);

    // Still pictures: the tab and the weight at once.
    EXPECT_EQ(fade.follow(open.look(attached, false, false), 103, true).tab, 1);
    EXPECT_EQ(fade.follow(open.look(attached, false, false), 103, true).semibold, 0);
}

// A chip's hover look eases over 0.08 s, but like every look of the toolbar and the search field it
// changes at once under Reduce Motion, though it is only a change of colour.
TEST(SearchChipViewTest, TheHoverLookEasesAndChangesAtOnceUnderReduceMotion) {
    FrameClock::useVirtual(100);
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        SearchChipView chip;
        ASSERT_TRUE(chip.setPointer(true));
        EXPECT_EQ(chip.lit(), reduce ? 1 : 0) << reduce;
        FrameClock::advance(Fade::kSeconds / 2);
        const double halfway = chip.lit();
        if (reduce) {
            EXPECT_EQ(halfway, 1);
        } else {
            EXPECT_GT(halfway, 0);
            EXPECT_LT(halfway, 1);
        }
        FrameClock::advance(Fade::kSeconds);
        EXPECT_EQ(chip.lit(), 1) << reduce;
    }
    IllustrationView::setReduceMotion(false);
    FrameClock::useReal();
}

TEST(SearchChipViewTest, WidthsFitsAndWords) {
    qtApp(); // text is measured with the application's fonts
    SearchChipView chip;
    chip.chip = SearchChip::colour("blue");
    EXPECT_EQ(chip.wholeWidth(), std::ceil(50 + chip.titleWidth()));
    EXPECT_EQ(SearchChipView::fitFor(chip.wholeWidth(), chip.titleWidth()), SearchChipView::Fit::whole);
    EXPECT_EQ(SearchChipView::fitFor(44, chip.titleWidth()), SearchChipView::Fit::bare);
    EXPECT_EQ(SearchChipView::fitFor(80, 200), SearchChipView::Fit::cut);
    SearchChipView longChip;
    longChip.chip = SearchChip::board(std::string(60, 'W'));
    EXPECT_EQ(longChip.wholeWidth(), 160);
    EXPECT_TRUE(longChip.isCut(longChip.wholeWidth())); // its whole title goes to a tooltip
    EXPECT_FALSE(chip.isCut(chip.wholeWidth()));
    SearchChipView tag;
    tag.chip = SearchChip::tag("poster");
    EXPECT_EQ(tag.accessibilityLabel(), QStringLiteral("Remove #poster filter"));
    EXPECT_EQ(&SearchChipView::colourWord("gray"), &Colours::gray8);
    EXPECT_EQ(&SearchChipView::colourWord("White"), &Colours::gray8);
    EXPECT_EQ(&SearchChipView::colourWord("grey"), &Colours::swatchGrey);
}

// ---- the window's parts over a model ---------------------------------------------------------------

class ToolbarViewTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-toolbar-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override fit{"ROZA_GRID_FIT", std::nullopt};
    Environment::Override tiles{"ROZA_GRID_TILES", std::nullopt};
    MainLoop loop;
    fs::path prefsFile = home / "prefs.json";
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;

    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        fs::create_directories(home);
        writeReplacing(prefsFile, "{}");
        model = std::make_unique<AppModel>(Prefs::open(prefsFile));
        window = std::make_unique<QWidget>();
        window->resize(1040, 700);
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
    void set(void (*edit)(LibraryViewState&)) {
        LibraryViewState view = model->view();
        edit(view);
        model->setView(view);
    }
};

TEST_F(ToolbarViewTest, TheToolbarLaysOutItsControlsAndReportsTheirFrames) {
    auto* toolbar = new ToolbarView(*model, window.get());
    toolbar->setGeometry(0, 0, 792, 64);
    window->show();
    EXPECT_FALSE(toolbar->frames().compact);
    toolbar->resize(791, 64);
    EXPECT_TRUE(toolbar->frames().compact);
    EXPECT_EQ(toolbar->frames().add.width, 32); // the glyph alone
    EXPECT_EQ(toolbar->frames().sort.width, 32);
    EXPECT_EQ(toolbar->frames().title.x, 16);
    model->setSidebarCollapsed(true);
    EXPECT_EQ(toolbar->frames().title.x, 134);
    EXPECT_FALSE(toolbar->frames().expand.isZero());
    EXPECT_TRUE(toolbar->host(ToolbarView::Control::expand)->isVisible());
    // The tool buttons' frames reach the shared places, in window coordinates.
    const GridRect sort = ToolbarTools::shared().places().frame(ToolbarTool::sort);
    EXPECT_EQ(sort, toolbar->frames().sort);
    EXPECT_EQ(ToolbarPlacesTable::all().at("bar"), (GridRect{0, 0, 791, 64}));
    // The Sort words follow the order, never its direction; Filter lights for a colour.
    EXPECT_EQ(toolbar->sortWords(), QStringLiteral("By Date"));
    set([](LibraryViewState& v) { v.sort = LibrarySort::name; });
    EXPECT_EQ(toolbar->sortWords(), QStringLiteral("By Name"));
    EXPECT_FALSE(toolbar->filterApplied());
    EXPECT_TRUE(toolbar->frames().filterClear.isZero());
    // A cross that is not drawn is not there for a screen reader either.
    EXPECT_FALSE(toolbar->host(ToolbarView::Control::filterClear)->isVisible());
    set([](LibraryViewState& v) { v.color = "red"; });
    EXPECT_TRUE(toolbar->filterApplied());
    EXPECT_FALSE(toolbar->frames().filterClear.isZero());
    EXPECT_TRUE(toolbar->host(ToolbarView::Control::filterClear)->isVisible());
    EXPECT_EQ(toolbar->host(ToolbarView::Control::filterClear)->accessibleName(), "Clear all filters");
    // Its cross clears the narrowing and keeps a board.
    model->setRoute(Route::board("UX"));
    model->setQuery("poster");
    toolbar->click(ToolbarView::Control::filterClear);
    EXPECT_EQ(model->route(), Route::board("UX"));
    EXPECT_FALSE(model->view().color);
    EXPECT_TRUE(model->query().empty());
    EXPECT_EQ(model->view().sort, LibrarySort::name);
}

// Every control is round: a press in a corner of its host, outside the capsule or circle, neither
// lights nor runs it; the same press inside its shape does both.
TEST_F(ToolbarViewTest, AControlTakesThePointerOnlyInsideItsRoundShape) {
    auto* toolbar = new ToolbarView(*model, window.get());
    toolbar->setGeometry(0, 0, 792, 64);
    model->setSidebarCollapsed(true);
    window->show();
    int searched = 0;
    const auto keep = ToolbarView::paletteToggle;
    ToolbarView::paletteToggle = [&] { ++searched; };
    const auto send = [](QWidget* host, QEvent::Type type, QPointF at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, at, host->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(host, &event);
    };
    const auto clickAt = [&](ToolbarView::Control control, QPointF at) {
        QWidget* host = toolbar->host(control);
        send(host, QEvent::MouseMove, at);
        const bool lit = toolbar->over(control);
        send(host, QEvent::MouseButtonPress, at);
        send(host, QEvent::MouseButtonRelease, at);
        return lit;
    };
    for (const ToolbarView::Control control : {ToolbarView::Control::search, ToolbarView::Control::expand}) {
        QWidget* host = toolbar->host(control);
        ASSERT_GT(host->height(), 8);
        EXPECT_FALSE(clickAt(control, QPointF(1, 1)));
        EXPECT_FALSE(clickAt(control, QPointF(host->width() - 1, host->height() - 1)));
    }
    EXPECT_EQ(searched, 0);
    EXPECT_TRUE(model->sidebarCollapsed());
    QWidget* search = toolbar->host(ToolbarView::Control::search);
    EXPECT_TRUE(clickAt(ToolbarView::Control::search, QRectF(search->rect()).center()));
    EXPECT_EQ(searched, 1);
    ToolbarView::paletteToggle = keep;
}

TEST_F(ToolbarViewTest, ToolCardsOpenByTheirButtonsAndSettleWhenTheyClose) {
    // Inside the offscreen screen (800 × 600), where the cards must stay.
    window->setGeometry(0, 0, 760, 560);
    auto* toolbar = new ToolbarView(*model, window.get());
    toolbar->setGeometry(0, 0, 760, 64);
    window->show();
    QApplication::processEvents();
    ToolbarTools& tools = ToolbarTools::shared();
    tools.openMenu(ToolbarTool::sort, *model);
    MenuController& menus = MenuController::shared();
    ASSERT_TRUE(menus.isOpen());
    EXPECT_EQ(tools.open(), ToolbarTool::sort);
    EXPECT_FALSE(tools.attached());
    EXPECT_TRUE(tools.isLit(ToolbarTool::sort));
    const QRectF card = menus.levels().front()->cardFrame;
    const QRectF button = QRectF(toolbar->frames().sort.x, toolbar->frames().sort.y, toolbar->frames().sort.width,
                                 toolbar->frames().sort.height)
                              .translated(QPointF(window->mapToGlobal(QPoint(0, 0))));
    EXPECT_EQ(card.top(), button.bottom() + 6);
    // Lined up with the button's left edge would leave the bounds: it slides left to stay 12 inside.
    EXPECT_LT(card.left(), button.left());
    EXPECT_EQ(card.right(), menus.bounds().right() - 12);
    EXPECT_LE(menus.bounds().right(), window->mapToGlobal(QPoint(760, 0)).x());
    EXPECT_EQ(card.width(), 216);
    // Filter while Sort is open: Sort closes at once, then Filter's card opens, always 376 wide.
    tools.openMenu(ToolbarTool::filter, *model);
    EXPECT_EQ(tools.open(), ToolbarTool::filter);
    ASSERT_TRUE(menus.isOpen());
    EXPECT_EQ(menus.levels().front()->cardFrame.width(), 376);
    EXPECT_EQ(tools.settling(), std::nullopt);
    EXPECT_EQ(MenuWatch::shared().latest(QStringLiteral("toolbar")), menus.levels().front());
    menus.closeAll(false);
    EXPECT_EQ(tools.open(), std::nullopt);
    EXPECT_EQ(tools.settling(), ToolbarTool::filter);
    EXPECT_TRUE(tools.isLit(ToolbarTool::filter));
    KitTimers::advance(0.07);
    EXPECT_EQ(tools.settling(), ToolbarTool::filter);
    KitTimers::advance(0.02);
    EXPECT_EQ(tools.settling(), std::nullopt);
    // Add opens right-aligned with its button.
    tools.openMenu(ToolbarTool::add, *model);
    ASSERT_TRUE(menus.isOpen());
    const double addRight = toolbar->frames().add.maxX() + window->mapToGlobal(QPoint(0, 0)).x();
    EXPECT_EQ(menus.levels().front()->cardFrame.right(), addRight);
    // A tool whose button has no frame yet opens nothing and changes nothing.
    menus.closeAll(false);
    KitTimers::advance(0.1);
    const GridRect laidOut = tools.places().frame(ToolbarTool::sort);
    tools.places().frames[ToolbarTool::sort] = {};
    tools.openMenu(ToolbarTool::sort, *model);
    EXPECT_FALSE(menus.isOpen());
    EXPECT_EQ(tools.open(), std::nullopt);
    tools.places().frames[ToolbarTool::sort] = laidOut;
}

TEST_F(ToolbarViewTest, SortRowsRewriteTheSavedViewOnlyWhenItChanges) {
    auto entries = sortMenuEntries(*model);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].kind(), MenuEntry::Case::heading);
    EXPECT_TRUE(entries[1].item()->isOn);
    EXPECT_FALSE(entries[3].item()->isOn);
    EXPECT_EQ(entries[3].item()->title, QStringLiteral("Name A–Z"));
    entries[3].item()->action();
    EXPECT_EQ(model->view().sort, LibrarySort::name);
    const auto stored = readFile(prefsFile);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("\"name\""), std::string::npos);
    // The same row again, and a colour: the file stays byte for byte.
    sortMenuEntries(*model)[3].item()->action();
    set([](LibraryViewState& v) { v.color = "red"; });
    EXPECT_EQ(readFile(prefsFile), stored);
    // Oldest first keeps the colour for the window and saves only the order.
    sortMenuEntries(*model)[2].item()->action();
    EXPECT_EQ(model->view().color, "red");
    EXPECT_EQ(readFile(prefsFile)->find("red"), std::string::npos);
}

TEST_F(ToolbarViewTest, AddRowsAreDisabledInTheTrash) {
    for (const Route& route : {Route(), Route::of(Route::Case::unsorted), Route::board("UX"), Route::tag("poster")}) {
        model->setRoute(route);
        for (const auto& entry : addMenuEntries(*model)) EXPECT_TRUE(entry.item()->isEnabled) << route.text();
    }
    model->setRoute(Route::of(Route::Case::trash));
    const auto entries = addMenuEntries(*model);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].item()->title, QStringLiteral("Add files"));
    EXPECT_EQ(entries[0].item()->shortcut, QStringLiteral("Ctrl+O"));
    EXPECT_EQ(entries[1].item()->shortcut, std::nullopt);
    EXPECT_EQ(entries[2].item()->shortcut, QStringLiteral("Ctrl+V"));
    for (const auto& entry : entries) EXPECT_FALSE(entry.item()->isEnabled);
}

TEST_F(ToolbarViewTest, TheHeaderShowsTheResultsLineAndTheNarrowingChips) {
    auto* header = new LibraryHeader(*model, nullptr, window.get());
    header->resize(1040, 100);
    window->show();
    model->setRoute(Route::board("UX"));
    EXPECT_FALSE(header->showsResults());
    EXPECT_TRUE(header->chips().empty());
    EXPECT_EQ(header->height(), 0);
    EXPECT_EQ(header->sizeHint().height(), 0);
    model->setQuery("poster");
    EXPECT_EQ(header->resultsText(), QStringLiteral("Results for “poster”"));
    EXPECT_GT(header->height(), 0);
    set([](LibraryViewState& v) {
        v.color = "blue";
        v.kind = "image";
    });
    ASSERT_EQ(header->chips().size(), 2u); // the board's chip stays with the title
    EXPECT_EQ(header->chips()[0].chip, SearchChip::colour("blue"));
    EXPECT_EQ(header->chipFrame(0).left(), 16);
    EXPECT_EQ(header->chipHost(0)->accessibleName(), QStringLiteral("Remove Blue filter"));
    // A click in the host's corner, outside the chip's capsule, removes nothing.
    QWidget* host = header->chipHost(0);
    ASSERT_GT(host->height(), 4);
    for (const QPointF at : {QPointF(1, 1), QPointF(host->width() - 1, host->height() - 1)}) {
        QMouseEvent corner(QEvent::MouseButtonRelease, at, host->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
        QApplication::sendEvent(host, &corner);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(header->chips().size(), 2u);
    // To a reader each chip is a button, named for what pressing it removes, and pressed as a click.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(header->chipHost(0));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Remove Blue filter"));
    ASSERT_TRUE(element->actionInterface());
    ASSERT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(spinUntil([&] { return header->chips().size() == 1; }));
    EXPECT_EQ(model->route(), Route::board("UX"));
    EXPECT_FALSE(model->view().color);
    EXPECT_EQ(model->view().kind, "image");
    EXPECT_EQ(model->query(), "poster");
    ASSERT_EQ(header->chips().size(), 1u);
    header->clickChip(0);
    EXPECT_TRUE(header->chips().empty());
    set([](LibraryViewState& v) { v.kind = "image"; });
    ASSERT_EQ(header->chips().size(), 1u);
    model->setSidebarCollapsed(true);
    EXPECT_EQ(header->chipFrame(0).left(), 134);
    header->clickCross();
    EXPECT_TRUE(model->query().empty());
    EXPECT_FALSE(header->showsResults());
    EXPECT_EQ(model->view().kind, "image");
}

// In a narrow library column the chips give way as in the search row: whole while they fit, then cut
// short or bare, each with its cross inside the header, and the cut ones offer their words as a tooltip.
TEST_F(ToolbarViewTest, TheChipsOfANarrowHeaderFitWithEveryCrossInside) {
    auto* header = new LibraryHeader(*model, nullptr, window.get());
    header->resize(1040, 100);
    window->show();
    set([](LibraryViewState& v) {
        v.similar = LookAlike{"i1", "Spring poster", {"i1"}};
        v.color = "blue";
        v.kind = "image";
        v.date = "week";
        v.untagged = true;
    });
    ASSERT_EQ(header->chips().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(header->chipFrame(i).width(), header->chips()[i].wholeWidth()) << i;
        EXPECT_FALSE(header->chipTip(i)) << i;
    }

    const int oneRow = header->height();
    // At 200 points not even the bare chips share one row: they go on below.
    for (const int width : {400, 300, 200}) {
        header->resize(width, 100);
        EXPECT_EQ(header->height() > oneRow, width == 200) << width;
        const double right = width - LibraryHeader::endInset;
        bool someCut = false;
        for (std::size_t i = 0; i < 5; ++i) {
            const QRectF frame = header->chipFrame(i);
            EXPECT_LE(frame.right(), right + 0.01) << width << " chip " << i;
            EXPECT_GE(frame.width(), SearchRow::chipBareWidth) << width << " chip " << i;
            const bool cut = header->chips()[i].isCut(frame.width());
            someCut = someCut || cut;
            ASSERT_EQ(header->chipTip(i) != nullptr, cut) << width << " chip " << i;
            if (cut) {
                EXPECT_EQ(header->chipTip(i)->text(), header->chips()[i].title());
            }
            if (i > 0 && frame.top() == header->chipFrame(i - 1).top()) {
                EXPECT_GE(frame.left(), header->chipFrame(i - 1).right() + LibraryHeader::spacing - 0.01);
            }
        }
        EXPECT_TRUE(someCut) << width;
        // Each chip's host, which takes its clicks, stands within the header.
        for (std::size_t i = 0; i < 5; ++i) EXPECT_LE(header->chipHost(i)->geometry().right(), width) << i;
    }

    // Room enough again: every chip whole, and no tooltips.
    header->resize(1040, 100);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(header->chipFrame(i).width(), header->chips()[i].wholeWidth()) << i;
        EXPECT_FALSE(header->chipTip(i)) << i;
    }
}

// A chip's hover look (the pressed fill and the primary ink of its cross) glides in and out over
// 0.08 s on the glide curve, judged on the stepped clock; under Reduce Motion it changes at once.
TEST_F(ToolbarViewTest, AChipsHoverGlidesInAndOut) {
    auto* header = new LibraryHeader(*model, nullptr, window.get());
    header->resize(1040, 100);
    window->show();
    model->setQuery("poster");
    set([](LibraryViewState& v) { v.color = "blue"; });
    ASSERT_EQ(header->chips().size(), 1u);
    QWidget* host = header->chipHost(0);
    const QPointF middle = QRectF(host->rect()).center();
    const auto move = [&](QEvent::Type type) {
        if (type == QEvent::Leave) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(host, &leave);
            return;
        }
        QMouseEvent over(QEvent::MouseMove, middle, host->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(host, &over);
    };
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        struct Step {
            QEvent::Type event;
            double from, to;
        };
        for (const Step& step : {Step{QEvent::MouseMove, 0, 1}, Step{QEvent::Leave, 1, 0}}) {
            move(step.event);
            const double start = header->chips()[0].lit();
            if (reduce) {
                EXPECT_EQ(start, step.to) << "at once under Reduce Motion";
                continue;
            }
            EXPECT_EQ(start, step.from);
            FrameClock::advance(0.02);
            const double between = header->chips()[0].lit();
            EXPECT_GT(std::abs(between - step.from), 0.3);
            EXPECT_GT(std::abs(between - step.to), 0.01);
            FrameClock::advance(0.07);
            EXPECT_EQ(header->chips()[0].lit(), step.to);
        }
    }
    IllustrationView::setReduceMotion(false);
}

// When the chip list changes, a chip coming in dissolves in and the chips that stay glide from where
// they stood to their new places over 0.14 s (a curve that overshoots a little); under Reduce Motion
// both happen at once.
TEST_F(ToolbarViewTest, ChipsThatStayGlideToTheirNewPlaces) {
    auto* header = new LibraryHeader(*model, nullptr, window.get());
    header->resize(1040, 100);
    window->show();
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        set([](LibraryViewState& v) {
            v.color = std::nullopt;
            v.kind = "image";
        });
        FrameClock::advance(0.5);
        ASSERT_EQ(header->chips().size(), 1u);
        const double alone = header->chipFrame(0).left();
        // The colour chip comes in ahead of the type chip, which moves along to make room.
        set([](LibraryViewState& v) { v.color = "blue"; });
        ASSERT_EQ(header->chips().size(), 2u);
        ASSERT_EQ(header->chips()[1].chip, SearchChip::ofKind("image"));
        const double after = header->chipFrame(1).left();
        ASSERT_GT(after, alone);
        if (reduce) {
            EXPECT_EQ(header->chipShown(0), 1) << "at once under Reduce Motion";
            EXPECT_EQ(header->drawnFrame(1).left(), after);
            continue;
        }
        EXPECT_LT(header->chipShown(0), 0.01);
        EXPECT_EQ(header->drawnFrame(1).left(), alone);
        FrameClock::advance(0.02);
        const double between = header->drawnFrame(1).left();
        EXPECT_GT(between, alone + 1);
        EXPECT_LT(between, after - 1);
        EXPECT_GT(header->chipShown(0), 0.01);
        FrameClock::advance(0.13);
        EXPECT_EQ(header->drawnFrame(1), header->chipFrame(1));
        EXPECT_EQ(header->chipShown(0), 1);
        // Its host, which takes its clicks, stands where it is drawn.
        EXPECT_TRUE(spinUntil([&] { return header->chipHost(1)->geometry() == header->chipFrame(1).toAlignedRect(); }));
        // Removing the colour chip takes it at once; the type chip glides back.
        header->clickChip(0);
        ASSERT_EQ(header->chips().size(), 1u);
        EXPECT_EQ(header->drawnFrame(0).left(), after);
        FrameClock::advance(0.02);
        EXPECT_LT(header->drawnFrame(0).left(), after - 1);
        EXPECT_GT(header->drawnFrame(0).left(), alone + 1);
        FrameClock::advance(0.13);
        EXPECT_EQ(header->drawnFrame(0).left(), alone);
    }
    IllustrationView::setReduceMotion(false);
}

TEST_F(ToolbarViewTest, SearchFieldKeys) {
    SearchFocus focus;
    ToolbarPlace box;
    int returns = 0, backspaces = 0;
    bool take = false;
    SearchTextField::Actions actions;
    actions.onReturn = [&] {
        ++returns;
        return take;
    };
    actions.onBackspace = [&] { ++backspaces; };
    // The field goes before the focus it tells it has the keyboard, which lives in the test.
    const std::unique_ptr<SearchTextField> field(new SearchTextField(focus, box, actions, window.get()));
    field->setGeometry(10, 10, 300, 24);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    // Opening the window leaves it without the keyboard.
    EXPECT_FALSE(field->hasFocus());
    focus.focus(true);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->focused());
    const auto key = [&](int code, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(field.get(), &press);
    };
    key(Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(field->text(), QStringLiteral("b"));
    key(Qt::Key_Backspace);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(backspaces, 0);
    key(Qt::Key_Backspace);
    EXPECT_EQ(backspaces, 1);
    field->setText(QStringLiteral("blue"));
    key(Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(field->text(), QStringLiteral("blue"));
    take = true;
    key(Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    field->setText(QStringLiteral("poster"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    key(Qt::Key_Escape);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->focused());
}

// Find reaches the field however the person asks for it: it takes the keyboard from the control that
// had it and selects every typed word, a second Find again. A click outside the search box ends the
// editing; a click inside it does not.
TEST_F(ToolbarViewTest, FindFocusesTheFieldWithItsWordsAndAClickOutsideTheBoxEndsIt) {
    SearchFocus focus;
    ToolbarPlace box;
    // The field goes before the focus it tells it has the keyboard, which lives in the test.
    const std::unique_ptr<SearchTextField> field(new SearchTextField(focus, box, {}, window.get()));
    field->setGeometry(10, 10, 300, 24);
    box.rect = GridRect{4, 6, 312, 32};
    auto* other = new QLineEdit(window.get());
    other->setGeometry(10, 200, 200, 24);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    other->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(other->hasFocus());
    field->setText(QStringLiteral("poster wall"));

    Command::perform(Command::find);
    ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(field->focused());
    EXPECT_EQ(field->selectedText(), QStringLiteral("poster wall"));
    field->setCursorPosition(3);
    Command::perform(Command::find);
    EXPECT_TRUE(spinUntil([&] { return field->selectedText() == QStringLiteral("poster wall"); }));

    const auto press = [&](QWidget* on, QPoint at) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), on->mapToGlobal(QPointF(at)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &down);
    };
    press(window.get(), QPoint(312, 20)); // inside the box, beside the field
    EXPECT_TRUE(field->hasFocus());
    press(window.get(), QPoint(400, 300));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->focused());
}

TEST(SearchTextFieldTest, PlaceholdersFitTheirWidth) {
    qtApp();
    const QString text = QStringLiteral("Search in Interesting ui");
    EXPECT_EQ(SearchTextField::fittedPlaceholder(text, 0), text);
    EXPECT_EQ(SearchTextField::fittedPlaceholder(text, 1000), text);
    const QString fitted = SearchTextField::fittedPlaceholder(text, 86);
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("…")));
    EXPECT_TRUE(text.startsWith(fitted.chopped(1)));
    EXPECT_FALSE(fitted.chopped(1).endsWith(u' '));
    EXPECT_LE(QFontMetricsF(TextStyle::body.font()).horizontalAdvance(fitted), 86);
    EXPECT_TRUE(SearchTextField::fittedPlaceholder(text, 3).isEmpty());
}

TEST(SearchTextFieldTest, ThePlaceholderShowsAsFittedInTheRegularStyle) {
    qtApp();
    SearchFocus focus;
    ToolbarPlace box;
    QWidget window;
    auto* field = new SearchTextField(focus, box, {}, &window);
    field->setGeometry(0, 0, 90, 24);
    field->setPlaceholder(QStringLiteral("Search in Interesting ui"));
    // The field draws the words it fitted, as they are: the line edit's own placeholder, drawn in
    // the typing face and cut again, stays empty.
    EXPECT_EQ(field->shownPlaceholder(), SearchTextField::fittedPlaceholder(field->placeholder(), 90 - 4));
    EXPECT_TRUE(field->placeholderText().isEmpty());
}

// The search field lives as long as the window: its typed words follow a change of light and dark.
TEST(SearchTextFieldTest, TheTypedWordsFollowAChangeOfLightAndDark) {
    qtApp();
    SearchFocus focus;
    ToolbarPlace box;
    QWidget window;
    auto* field = new SearchTextField(focus, box, {}, &window);
    field->setGeometry(0, 0, 200, 24);
    EXPECT_TRUE(test::inkFollowsTheLook(*field, QPalette::Text, Colours::gray12));
}

} // namespace
} // namespace roza
