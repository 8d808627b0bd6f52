/*
 * Measures the kit's still pictures against fixed coordinates and drives its toast stack through
 * time. The still tests pick out frames, cards, buttons and bubbles by C++ type and compare their
 * geometry, so a layout change has to be matched by the numbers here. The toast tests press the
 * kit's buttons on a local Toasts and move time on with KitTimers::advance instead of waiting for
 * it.
 */
#include "kit/KitStills.h"
#include "base/Environment.h"
#include "kit/KitSheet.h"
#include "kit/ToastView.h"
#include "kit/Tooltips.h"
#include "support/FindView.h"
#include "support/KitClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

// Goes depth first and does not look inside a card once it has found one. The result follows the
// order of the children, which the toast still's test relies on when it picks cards by index. The
// else belongs to the inner if.
std::vector<ToastCard*> cardsIn(QWidget* root) {
    std::vector<ToastCard*> cards;
    for (auto* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* card = dynamic_cast<ToastCard*>(child))
            cards.push_back(card);
        else
            for (auto* inner : cardsIn(child)) cards.push_back(inner);
    return cards;
}

TEST(KitStills, SnapshotNamesChooseTheirStillByExactName) {
    qtApp();
    struct Case {
        const char* name;
        bool toastStill; // else the sheet's stills
    } cases[] = {{"kit-toast", true},  {"kit", false},         {"kit-toast ", false},
                 {"Kit-Toast", false}, {"kit-nothing", false}, {"kit-live", false}};
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> view(Kit::snapshotView(c.name));
        auto* sheet = findView<KitStills>(view.get());
        EXPECT_EQ(sheet == nullptr, c.toastStill) << c.name;
        // The sheet holds a toast still too, so this must pass in both cases; the missing
        // KitStills above is what tells the lone still from the sheet.
        EXPECT_NE(findView<KitToastStill>(view.get()), nullptr) << c.name;
        // The still lies 24 points in on every side.
        const QWidget* still = view->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(still, nullptr);
        EXPECT_EQ(still->pos(), QPoint(24, 24)) << c.name;
        EXPECT_EQ(view->size(), still->size() + QSize(48, 48)) << c.name;
        EXPECT_EQ(view->minimumSize(), view->maximumSize()) << c.name;
    }
}

TEST(KitStills, TheSheetHoldsItsStillsInPageOrder) {
    qtApp();
    KitStills stills;
    const auto names = stills.names();
    const auto& order = KitStillTable::sheetOrder();
    ASSERT_EQ(order, (std::vector<std::string>{"kit-menu", "kit-tooltip", "kit-toast", "kit-dialog"}));
    ASSERT_FALSE(names.empty());
    // Only sheet stills, each once, in the page's order.
    size_t at = 0;
    // The index moves only forward, so a repeated, misplaced or unknown name runs it to the end
    // and fails. With kit-toast before kit-menu it stops at 2, steps to 3 and reaches 4 without a
    // match. A still absent from the names is just stepped over.
    for (const auto& name : names) {
        while (at < order.size() && order[at] != name) ++at;
        ASSERT_LT(at, order.size()) << name;
        ++at;
    }
}

TEST(KitStills, StillFrameTitlesACardOfItsSize) {
    qtApp();
    auto* content = new QWidget;
    StillFrame frame("Toasts", QSizeF(900, 310), content);
    // The card starts 24 down, which makes the frame 24 + 310 = 334 high, while the content keeps
    // 0, 0 as its own origin.
    EXPECT_EQ(frame.cardRect(), QRect(0, 16 + 8, 900, 310));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 900, 310));
    EXPECT_EQ(frame.size(), QSize(900, 334));
}

TEST(KitStills, ToastStillStandsItsCardsAlongTheBottom) {
    qtApp();
    KitToastStill still;
    auto* frame = findView<StillFrame>(&still);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Toasts: a stack, an error, and Export's (D203)");
    const auto cards = cardsIn(frame->content());
    ASSERT_EQ(cards.size(), 7u);
    int lowest = 0;
    for (auto* card : cards) {
        // QRect's right and bottom name the last pixel inside, hence the + 1 wherever an edge is
        // compared. Across, the cards must stay between 24 and 876.
        const QRect r = card->geometry();
        EXPECT_GE(r.left(), 24);
        EXPECT_LE(r.right() + 1, 900 - 24);
        EXPECT_GE(r.top(), 24);
        EXPECT_GE(r.width(), 240);
        lowest = std::max(lowest, r.bottom() + 1);
    }
    EXPECT_EQ(lowest, 310 - 24);
    // The last card of each column touches the bottom; the left column's fourth is the lowest there.
    EXPECT_EQ(cards[3]->geometry().bottom() + 1, 286);
    EXPECT_EQ(cards[6]->geometry().bottom() + 1, 286);
    EXPECT_EQ(cards[4]->geometry().left() - 24 >= cards[0]->geometry().right(), true);
    EXPECT_EQ(cards[1]->geometry().top() - cards[0]->geometry().bottom() - 1, 8);
}

using KitToasts = KitClockTest;

TEST_F(KitToasts, AFourthToastDropsTheOldestAtOnce) {
    qtApp();
    static Environment::StandIn quietRun("ROZA_SELFTEST", "kit");
    Toasts stack;
    std::vector<std::optional<Toasts::Motion>> motions;
    stack.observe([&](const std::optional<Toasts::Motion>& motion) { motions.push_back(motion); });
    const auto& saved = KitSection::toastButtons()[0];
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(KitSection::press(saved, stack));
        KitTimers::advance(0.3);
    }
    ASSERT_EQ(stack.stack().size(), 3u);
    EXPECT_EQ(stack.stack().front().id, ids[1]);
    // The drop is drawn at once, the new toast comes in with the show curve.
    ASSERT_GE(motions.size(), 2u);
    // The fourth press ends in two reports, first the removal without a motion and then the
    // arrival with one, so the order of the last two entries matters.
    EXPECT_FALSE(motions[motions.size() - 2].has_value());
    ASSERT_TRUE(motions.back().has_value());
    EXPECT_DOUBLE_EQ(motions.back()->seconds, 0.2);
    // The dropped toast's time running out changes nothing.
    const size_t changes = motions.size();
    // The presses came at 0, 0.3, 0.6 and 0.9 s, and the clock now stands at 1.2. Another 1.15
    // takes it to 2.35, past the second toast's end at 2.3 but short of the third's at 2.6.
    KitTimers::advance(2.0 - 4 * 0.3 + 0.35); // first toast's 2 s have passed
    EXPECT_EQ(motions.size(), changes + 1);   // only the second toast left, the first was gone already
    EXPECT_EQ(stack.stack().size(), 2u);
}

TEST_F(KitToasts, EachButtonShowsItsToastForItsTime) {
    qtApp();
    static Environment::StandIn quietRun("ROZA_SELFTEST", "kit");
    const auto& buttons = KitSection::toastButtons();
    ASSERT_EQ(buttons.size(), 5u);
    struct Expect {
        const char* title;
        const char* text;
        Toasts::Tone tone;
        std::optional<std::string> action;
        double seconds;
    } expected[] = {
        {"Saved", "Saved to All", Toasts::Tone::success, std::nullopt, 2},
        {"Moved to Trash", "Moved to Trash", Toasts::Tone::quiet, "Undo", 6},
        {"Couldn't copy", "Couldn't copy", Toasts::Tone::error, "Got it", 6},
        {"Importing…", "Importing…", Toasts::Tone::info, std::nullopt, 2},
        {"Long words", "Library moved. You can delete the old folder.", Toasts::Tone::info, "Open", 6},
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        Toasts stack;
        EXPECT_EQ(buttons[i].title, expected[i].title);
        const std::string id = KitSection::press(buttons[i], stack);
        ASSERT_EQ(stack.stack().size(), 1u);
        const auto& toast = stack.stack().front();
        EXPECT_EQ(toast.text, expected[i].text);
        EXPECT_EQ(toast.tone, expected[i].tone);
        EXPECT_EQ(toast.actionTitle, expected[i].action) << expected[i].title;
        // This holds even for toasts whose actionTitle is empty, so hasAction cannot be used to
        // tell whether a title is set.
        EXPECT_TRUE(stack.hasAction(id));
        // The two steps straddle the end by 0.01 s: a 2 s toast is still there at 1.99 and gone at
        // 2.01.
        KitTimers::advance(expected[i].seconds - 0.01);
        EXPECT_EQ(stack.stack().size(), 1u) << expected[i].title;
        KitTimers::advance(0.02);
        EXPECT_TRUE(stack.stack().empty()) << expected[i].title;
    }
}

TEST(KitToastStack, TheKitKeepsItsOwnStack) {
    EXPECT_NE(&KitSection::toasts(), &Toasts::shared());
    EXPECT_EQ(&KitSection::toasts(), &KitSection::toasts());
}

} // namespace
} // namespace roza

namespace roza {
namespace {

TEST(KitStills, TooltipStillPlacesEachBubbleAsTheLiveTooltipWould) {
    qtApp();
    KitTooltipStill still;
    auto* frame = findView<StillFrame>(&still);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Tooltips: plain and with a key chip");
    EXPECT_EQ(frame->cardRect().size(), QSize(900, 110));
    std::vector<KitIconButton*> buttons;
    std::vector<TooltipBubbleView*> bubbles;
    for (auto* child : frame->content()->findChildren<QWidget*>()) {
        if (auto* b = dynamic_cast<KitIconButton*>(child)) buttons.push_back(b);
        if (auto* t = dynamic_cast<TooltipBubbleView*>(child)) bubbles.push_back(t);
    }
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_EQ(bubbles.size(), 3u);
    // Buttons and bubbles are paired by index, so both kinds must come in the same order among the
    // children. The buttons start at 80, 340 and 600, and each bubble ends at 52. The tolerance of
    // 1 on the centres leaves room for whole-pixel placement.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->geometry(), QRect(i * 260 + 80, 60, 36, 36));
        EXPECT_FALSE(buttons[i]->hover());
        // Every sample, the widest included, fits on one line, 8 above its button and centred on it.
        EXPECT_EQ(bubbles[i]->height(), i == 1 ? 24 : 20) << i; // the key chip is 20 high
        EXPECT_EQ(bubbles[i]->geometry().bottom() + 1, 60 - 8) << i;
        EXPECT_NEAR(bubbles[i]->geometry().center().x() + 0.5, buttons[i]->geometry().center().x() + 0.5, 1.0) << i;
    }
}

} // namespace
} // namespace roza
