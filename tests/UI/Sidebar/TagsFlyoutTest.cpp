#include "UI/Sidebar/TagsFlyout.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/Tooltips.h"
#include "SidebarFixture.h"
#include "support/DrawnWindow.h"
#include "UI/Sidebar/SidebarState.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace roza;
using E = SidebarEditing::Case;

namespace {

struct TagsFlyoutTest : SidebarFixture {};

// The sidebar's state over a shown window shell 900 × 500 with the flyout's layer on it.
struct Shell {
    explicit Shell(AppModel& model) : layer(state, model, &shell) {
        state.attach(model);
        shell.resize(900, 500);
        shell.show();
    }
    SidebarState state;
    QWidget shell;
    TagsFlyoutLayer layer;
};

std::vector<std::string> names(const TagsFlyout& flyout) {
    std::vector<std::string> out;
    for (const auto& row : flyout.rows()) out.push_back(row.name);
    return out;
}

} // namespace

TEST_F(TagsFlyoutTest, TheListsHeightsAndTheRoomItHas) {
    EXPECT_EQ(TagsFlyout::listHeight(0, true), 64);
    EXPECT_EQ(TagsFlyout::listHeight(3, false), 140);
    EXPECT_EQ(TagsFlyout::listHeight(10, false), 392);
    EXPECT_EQ(TagsFlyout::maxHeight(500, 300), 188);
    EXPECT_EQ(TagsFlyout::maxHeight(2000, 100), 280);
    EXPECT_EQ(TagsFlyout::shownListHeight(392, 188), 136);
    EXPECT_EQ(TagsFlyout::shownListHeight(392, 280), 228);
    EXPECT_EQ(TagsFlyout::shownListHeight(140, 40), 0); // under 52 points: the search row alone
    EXPECT_EQ(TagsFlyout::emptyMessage(0, " \t", false), std::optional<std::string>("No tags yet"));
    EXPECT_EQ(TagsFlyout::emptyMessage(0, "zz", false), std::optional<std::string>("No matching tags"));
    EXPECT_EQ(TagsFlyout::emptyMessage(0, "zz", true), std::nullopt);
    EXPECT_EQ(TagsFlyout::emptyMessage(2, "", false), std::nullopt);
}

TEST_F(TagsFlyoutTest, TypingNarrowsTheTagsAndEscapeClearsThenCloses) {
    showLibrary({"B"}, {"party", "posters", "artwork", "poster", "dashboard", "poster"});
    SidebarState state;
    state.attach(*model);
    state.setTagsOpen(true);
    TagsFlyout flyout(state, *model);
    // Every tag in the list's order (a repeated name twice), then New tag.
    EXPECT_EQ(names(flyout),
              (std::vector<std::string>{"party", "posters", "artwork", "poster", "dashboard", "poster", "New tag"}));
    EXPECT_NE(flyout.rows()[3].key, flyout.rows()[5].key);
    state.setTagQuery("post");
    EXPECT_EQ(names(flyout), (std::vector<std::string>{"posters", "poster", "poster", "New tag"}));
    state.setTagQuery("zzz");
    EXPECT_EQ(names(flyout), (std::vector<std::string>{"No matching tags", "New tag"}));
    state.setTagQuery("po");
    flyout.escape();
    EXPECT_TRUE(state.tagQuery().empty());
    EXPECT_TRUE(state.tagsOpen());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(flyout.searchField(), &escape);
    EXPECT_FALSE(state.tagsOpen());
}

TEST_F(TagsFlyoutTest, ATagPutsTheWindowOnItAndANewTagNarrowsWhileTyped) {
    showLibrary({"B"}, {"poster", "party"});
    SidebarState state;
    state.attach(*model);
    state.setTagsOpen(true);
    TagsFlyout flyout(state, *model);
    state.setEditing(SidebarEditing::of(E::newTag));
    state.setNewTagText("pa");
    EXPECT_EQ(names(flyout), (std::vector<std::string>{"party", ""})); // the field, no message
    EXPECT_EQ(flyout.rows().back().kind, TagsFlyout::Row::Kind::field);
    flyout.openTag("party");
    EXPECT_FALSE(state.tagsOpen());
    EXPECT_FALSE(state.editing()); // closing ends a new tag
    EXPECT_EQ(model->route(), Route::tag("party"));
    // Closing while a tag's name is edited leaves that edit alone.
    state.setTagsOpen(true);
    state.setEditing(SidebarEditing::of(E::renameTag, "poster"));
    EXPECT_EQ(flyout.rows().front().kind, TagsFlyout::Row::Kind::field);
    state.closeTagsFlyout();
    EXPECT_EQ(state.editing(), SidebarEditing::of(E::renameTag, "poster"));
}

TEST_F(TagsFlyoutTest, TheLayerOpensBesideTheTagsRowAndAClickOutsideCloses) {
    showLibrary({"B"}, {"poster"});
    Shell shown(*model);
    SidebarState& state = shown.state;
    TagsFlyoutLayer& layer = shown.layer;
    EXPECT_FALSE(layer.isVisible());
    state.setTagsAnchor(QRectF(8, 300, 184, 32));
    state.setTagsOpen(true);
    EXPECT_TRUE(layer.isVisible());
    EXPECT_DOUBLE_EQ(layer.shownShare(), 0) << "it fades in";
    FrameClock::advance(1);
    EXPECT_DOUBLE_EQ(layer.shownShare(), 1);
    EXPECT_EQ(layer.card()->pos(), QPoint(198, 300));
    EXPECT_EQ(layer.card()->listFrame().height(), 68); // one tag and New tag, under the 136 of room
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(600, 50), QPointF(600, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&layer, &press);
    EXPECT_FALSE(state.tagsOpen());
    // It fades out, taking no clicks meanwhile, and then goes.
    EXPECT_TRUE(layer.isVisible());
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    FrameClock::advance(1);
    EXPECT_TRUE(loop.runUntil(
        [&] {
            QCoreApplication::processEvents();
            return !layer.isVisible();
        },
        std::chrono::seconds(60)));
}

// The flyout comes in over 0.14 s and leaves over 0.08 s, both on the settling curve (0.22, 1)-(0.36, 1):
// a quarter of the way in time it is already most of the way; under Reduce Motion it shows and goes at
// once, with no fade.
TEST_F(TagsFlyoutTest, TheFlyoutFadesInOver140AndOutOver80MillisecondsOnTheSettlingCurve) {
    showLibrary({"B"}, {"poster"});
    Shell shown(*model);
    SidebarState& state = shown.state;
    TagsFlyoutLayer& layer = shown.layer;
    const TimingCurve settle = TimingCurve::settle();
    state.setTagsAnchor(QRectF(8, 300, 184, 32));
    state.setTagsOpen(true);
    FrameClock::advance(0.035);
    EXPECT_NEAR(layer.shownShare(), settle.at(0.25), 0.01);
    FrameClock::advance(0.105);
    EXPECT_DOUBLE_EQ(layer.shownShare(), 1) << "in after 0.14 s";
    state.closeTagsFlyout();
    FrameClock::advance(0.02);
    EXPECT_NEAR(layer.shownShare(), 1 - settle.at(0.25), 0.01);
    FrameClock::advance(0.061);
    EXPECT_DOUBLE_EQ(layer.shownShare(), 0);

    IllustrationView::setReduceMotion(true);
    state.setTagsOpen(true);
    EXPECT_TRUE(layer.isVisible());
    EXPECT_DOUBLE_EQ(layer.shownShare(), 1) << "at once under Reduce Motion";
    state.closeTagsFlyout();
    EXPECT_FALSE(layer.isVisible());
    IllustrationView::setReduceMotion(false);
}

// The flyout lives as long as the window: when the program turns dark while it runs, the search
// field's words are drawn in the dark primary text colour at its next paint, not the light one it
// was made with.
TEST_F(TagsFlyoutTest, TheSearchFieldsInkFollowsAChangeOfLightAndDark) {
    showLibrary({"B"}, {"poster"});
    Shell shown(*model);
    Appearances::setApplicationOwn(Appearance::light);
    QLineEdit& field = *shown.layer.card()->searchField();
    field.grab();
    EXPECT_EQ(field.palette().color(QPalette::Text), Colours::textPrimary.color(Appearance::light));
    Appearances::setApplicationOwn(Appearance::dark);
    field.grab();
    EXPECT_EQ(field.palette().color(QPalette::Text), Colours::textPrimary.color(Appearance::dark));
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), Colours::gray9.color(Appearance::dark));
    Appearances::setApplicationOwn(std::nullopt);
}

TEST_F(TagsFlyoutTest, ANewTagTypedFromTheStartNarrowsTheListAndKeepsItsField) {
    showLibrary({"B"}, {"poster", "party"});
    Environment::Override typed{"ROZA_SNAPSHOT_NEWTAG", std::string("post")};
    SidebarState state;
    state.attach(*model);
    QWidget shell;
    shell.resize(900, 600);
    TagsFlyoutLayer layer(state, *model, &shell);
    state.setTagsAnchor(QRectF(8, 100, 184, 32));
    shell.show();
    loop.runUntil(
        [] {
            QCoreApplication::processEvents();
            return false;
        },
        std::chrono::milliseconds(300));
    EXPECT_EQ(state.editing(), SidebarEditing::of(E::newTag));
    EXPECT_EQ(names(*layer.card()), (std::vector<std::string>{"poster", ""}));
}

// A tag row and the New tag row set a 16-point glyph 8 points before the title, stand 8 points in
// from each side and write the title in gray-12, where the sidebar's own rows are larger and gray-11.
TEST_F(TagsFlyoutTest, TagAndNewTagRowsAreTheFlyoutsSmallerRows) {
    showLibrary({"B"}, {"poster"});
    SidebarState state;
    state.attach(*model);
    state.setTagsOpen(true);
    TagsFlyout flyout(state, *model);
    ASSERT_EQ(flyout.rows().size(), 2u);
    for (const TagsFlyout::Row& row : flyout.rows()) {
        SCOPED_TRACE(row.name);
        const SidebarRow look = TagsFlyout::rowLook(row);
        const QRectF frame(0, 0, 200, 32);
        EXPECT_EQ(look.titleBox(frame), QRectF(8 + 16 + 8, 0, 200 - 32 - 8, 32));
        EXPECT_EQ(&look.titleColour(), &Colours::gray12);
        EXPECT_EQ(look.glyphSide, 16);
    }
    SidebarRow sidebar;
    sidebar.label = "poster";
    EXPECT_EQ(sidebar.titleBox(QRectF(0, 0, 200, 32)), QRectF(8 + 18 + 12, 0, 200 - 38 - 12, 32));
    EXPECT_EQ(&sidebar.titleColour(), &Colours::gray11);
}

// A tag's name cut to its row offers the whole name as the kit's tooltip while the pointer rests on
// it; a name that fits offers none, and leaving the card lets it go.
TEST_F(TagsFlyoutTest, ATagNameCutToItsRowOffersTheWholeNameAsATooltip) {
    const std::string longName = "a tag with a name far longer than the flyout's row can hold";
    showLibrary({"B"}, {longName, "poster"});
    Shell shown(*model);
    shown.state.setTagsAnchor(QRectF(8, 100, 184, 32));
    shown.state.setTagsOpen(true);
    FrameClock::advance(1);
    TagsFlyout& flyout = *shown.layer.card();
    ASSERT_EQ(names(flyout), (std::vector<std::string>{longName, "poster", "New tag"}));
    const QRectF list = flyout.listFrame();
    auto moveTo = [&](const TagsFlyout::Row& row) {
        const QPointF at = row.frame.translated(list.topLeft()).center();
        QMouseEvent move(QEvent::MouseMove, at, flyout.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&flyout, &move);
    };
    Tooltips::shared().hide();
    moveTo(flyout.rows()[0]);
    ASSERT_TRUE(Tooltips::shared().owner());
    EXPECT_EQ(Tooltips::shared().owner()->rfind("tags.title.", 0), 0u) << *Tooltips::shared().owner();
    moveTo(flyout.rows()[1]); // "poster" fits its row
    EXPECT_FALSE(Tooltips::shared().owner());
    moveTo(flyout.rows()[0]);
    EXPECT_TRUE(Tooltips::shared().owner());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&flyout, &leave);
    EXPECT_FALSE(Tooltips::shared().owner());
}

// The card casts the menu's shadow past its widget, which is the card alone, and fades with the layer;
// a click in that shadow, or in a corner outside the rounded card, lands on the layer and closes it.
TEST_F(TagsFlyoutTest, TheCardsShadowFallsBelowItAndAClickThereCloses) {
    showLibrary({"B"}, {"poster"});
    Shell shown(*model);
    shown.state.setTagsAnchor(QRectF(8, 100, 184, 32));
    shown.state.setTagsOpen(true);
    FrameClock::advance(1);
    TagsFlyout& flyout = *shown.layer.card();
    ASSERT_TRUE(spinUntil([&] { return flyout.shownOpacity() == 1; })) << "faded in";
    const QRectF card(QPointF(flyout.pos()), QSizeF(flyout.size()));
    const test::DrawnWindow drawn(shown.shell);
    EXPECT_LT(drawn.under(card, 12), drawn.under(card, 200)) << "a shadow under the card";
    EXPECT_GT(drawn.under(card, 30), drawn.under(card, 12)) << "softening as it goes";
    EXPECT_EQ(shown.shell.childAt(card.center().toPoint()), &flyout);
    EXPECT_EQ(shown.shell.childAt(card.topLeft().toPoint() + QPoint(1, 1)), &shown.layer) << "a corner";
    const QPoint below(int(card.center().x()), int(card.bottom()) + 12);
    ASSERT_EQ(shown.shell.childAt(below), &shown.layer);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(below), QPointF(shown.shell.mapToGlobal(below)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&shown.layer, &press);
    EXPECT_FALSE(shown.state.tagsOpen());
}
