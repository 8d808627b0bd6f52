/*
 * Checks the chat title's menu: which rows it lists, what running a row does, the day or time text
 * for a moment, where the card is placed, and how the title button, the starter block and the
 * rail's round buttons answer clicks and accessibility queries. Most tests build a Menu, fill its
 * model through preset, then read the model back through ChatTitleMenu::entries or hand it to a
 * widget. The text and placement tests need no model and pass plain values. Tests that open the
 * menu go through the one shared MenuController, so they close it before they end.
 */
#include "UI/Chat/ChatTitleMenu.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "kit/menu/MenuController.h"
#include "library/TempLibrary.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/ChatStarters.h"
#include "UI/Inspector/PanelBlocks.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>

using namespace roza;

namespace {

// Without the message the session is an empty chat, which gets a row only while it is the current
// one.
ChatSession chat(std::string id, std::string title, bool withMessage, std::optional<double> updated = 1) {
    ChatSession session{std::move(id), std::move(title), {}, updated};
    if (withMessage) session.messages.push_back(ChatMessage{ChatMessage::Role::user, "q", {}, {}, false});
    return session;
}

// Members are built in order and destroyed in reverse: the folder exists before paths under it are
// formed, and the model goes before the environment override and the folder do.
struct Menu {
    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    std::unique_ptr<ChatScreenModel> model;

    // The model is made in the body, not in an initializer, so that qtApp() has run first.
    Menu() {
        qtApp();
        model = std::make_unique<ChatScreenModel>(Prefs::open(folder.root / "prefs.json"), nullptr,
                                                  ChatSessionStore(folder.root / "chats.json"));
    }
    // Flattens the menu to strings that compare in one step: an item gives its title, with " *" if
    // current, a separator "--" and a note "note". An entry of another kind would be left out
    // silently.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const MenuEntry& entry : ChatTitleMenu::entries(*model, 1)) {
            if (const MenuItem* item = entry.item())
                out.push_back(item->title.toStdString() + (item->isCurrent ? " *" : ""));
            else if (entry.kind() == MenuEntry::Case::separator)
                out.push_back("--");
            else if (entry.kind() == MenuEntry::Case::note)
                out.push_back("note");
        }
        return out;
    }
};

} // namespace

TEST(ChatTitleMenu, listsChatsWithMessagesAndTheShownEmptyOne) {
    Menu menu;
    menu.model->preset({chat("n", "New chat", false)}, ChatPhase::ready);
    EXPECT_EQ(menu.rows(), (std::vector<std::string>{"New chat *", "--", "All chats"}));
    // preset makes the first chat given the current one, so here the empty chat is not shown and
    // loses its row.
    menu.model->preset({chat("o", "Other", true), chat("n", "New chat", false)}, ChatPhase::ready);
    EXPECT_EQ(menu.rows(), (std::vector<std::string>{"Other *", "--", "All chats"})) << "an empty chat not shown";
    menu.model->preset({chat("n", "New chat", false)}, ChatPhase::ready);
    // With no current chat the empty one has no claim to a row, and a note stands where the chats
    // would be.
    menu.model->setCurrentId(std::nullopt);
    EXPECT_EQ(menu.rows(), (std::vector<std::string>{"note", "--", "All chats"}));

    // Seven chats give five rows, the first five in the order given. "c3" is among them, so the
    // mark moves to it without reordering; "Chat 5" and "Chat 6" get no row.
    std::vector<ChatSession> seven;
    for (int k = 0; k < 7; ++k) seven.push_back(chat("c" + std::to_string(k), "Chat " + std::to_string(k), true));
    menu.model->preset(seven, ChatPhase::ready);
    menu.model->setCurrentId("c3");
    EXPECT_EQ(menu.rows(),
              (std::vector<std::string>{"Chat 0", "Chat 1", "Chat 2", "Chat 3 *", "Chat 4", "--", "All chats"}));
}

TEST(ChatTitleMenu, rowsShowTheirChatAndAllChatsTheHistory) {
    Menu menu;
    menu.model->preset({chat("a", "A", true), chat("b", "B", true)}, ChatPhase::ready);
    menu.model->setShowingHistory(true);
    // Both actions below run from this one list, made while "a" was current. Index 1 is "B", and
    // the last entry is "All chats", after the separator.
    std::vector<MenuEntry> entries = ChatTitleMenu::entries(*menu.model, 1);
    entries[1].item()->action();
    EXPECT_EQ(menu.model->currentId(), "b");
    EXPECT_FALSE(menu.model->showingHistory());
    entries.back().item()->action();
    EXPECT_TRUE(menu.model->showingHistory());
    EXPECT_EQ(menu.model->currentId(), "b") << "the shown chat stays";
}

TEST(ChatTitleMenu, valuesTellTheDayOrTime) {
    const Calendar calendar = Calendar::current();
    const double now = static_cast<double>(wallMillis());
    const double today = *calendar.startOfDay(now);
    // Moments are in milliseconds: 9 * 60 + 5 = 545 minutes after midnight, times 60000.
    const double nineOFive = today + (9 * 60 + 5) * 60000.0;
    // Noon of a day counted from today. Stepping by calendar days and then adding twelve hours
    // keeps the moment inside the wanted day even if the clocks change by an hour.
    const auto at = [&](int days) { return *calendar.addingDays(today, days) + 12 * 3600000.0; };
    EXPECT_EQ(ChatTitleMenu::valueText(std::nullopt, now), std::nullopt);
    EXPECT_EQ(ChatTitleMenu::valueText(at(-1), now), QStringLiteral("Yesterday"));
    const QString time = ChatTitleMenu::valueText(nineOFive, now).value_or("");
    // Looks only for the digits, so a 12-hour and a 24-hour clock both pass.
    EXPECT_TRUE(time.contains("9") && time.contains("05")) << time.toStdString();
    const QString weekday = ChatTitleMenu::valueText(at(-3), now).value_or("");
    EXPECT_FALSE(weekday.isEmpty());
    EXPECT_FALSE(weekday.contains(QRegularExpression("\\d"))) << "a weekday: " << weekday.toStdString();
    // Thirteen months back falls in an earlier calendar year on whatever day the test runs.
    const double lastYear = *calendar.addingMonths(today, -13);
    const QString old = ChatTitleMenu::valueText(lastYear, now).value_or("");
    EXPECT_TRUE(old.contains(QRegularExpression("\\d{4}"))) << "with its year: " << old.toStdString();
}

TEST(ChatTitleMenu, theCardOpensBelowAboveOrPulledInFromTheEdge) {
    const QRectF bounds(0, 0, 1000, 800);
    const QSizeF card(240, 200);
    // Room below.
    auto below = ChatTitleMenu::place(QRectF(700, 40, 80, 32), bounds, card);
    // The title ends at 40 + 32 = 72 and the card starts 6 below it. The origin is a fraction of
    // the card: the title's centre, 740, lies 40 into a width of 240.
    EXPECT_EQ(below.frame, QRectF(700, 78, 240, 200));
    EXPECT_EQ(below.origin.y(), 0);
    EXPECT_DOUBLE_EQ(below.origin.x(), 40.0 / 240);
    // Short below, more room above: above, no taller than the room.
    auto above = ChatTitleMenu::place(QRectF(100, 700, 80, 32), bounds, card);
    // Below, only 800 - 12 - 738 = 50 points are left for a card of 200. Above, its bottom edge
    // stands 6 over the title: 700 - 6 - 200 = 494.
    EXPECT_EQ(above.frame, QRectF(100, 494, 240, 200));
    EXPECT_EQ(above.origin.y(), 1);
    // A short window: the side with more room, cut to it.
    auto short1 = ChatTitleMenu::place(QRectF(100, 150, 80, 32), QRectF(0, 0, 1000, 300), card);
    // Room above is 150 - 6 - 12 = 132, below 300 - 12 - 188 = 100, so above wins.
    EXPECT_EQ(short1.frame, QRectF(100, 12, 240, 132)) << "above, cut to its room";
    auto short2 = ChatTitleMenu::place(QRectF(100, 100, 80, 32), QRectF(0, 0, 1000, 300), card);
    // With the title 50 points higher, above has 82 and below 288 - 138 = 150.
    EXPECT_EQ(short2.frame, QRectF(100, 138, 240, 150)) << "below, cut to its room";
    // Near the right edge the card is pulled in, 12 points inside.
    auto edge = ChatTitleMenu::place(QRectF(900, 40, 80, 32), bounds, card);
    EXPECT_EQ(edge.frame.left(), 1000 - 12 - 240);
    // The origin still points at the title's centre, 940, though the card moved left to 748: 192 /
    // 240 = 0.8.
    EXPECT_DOUBLE_EQ(edge.origin.x(), (940.0 - 748) / 240);
}

// The title is a button a screen reader can press, and the starter block reads as its invitation and
// one button per question, inset once so the plates start at the block's edge.
TEST(ChatTitleMenu, theTitleAndTheStarterRowsAreButtons) {
    Menu menu;
    ChatTitleButton title(*menu.model);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&title);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Ask AI, chat history");
    EXPECT_EQ(button->text(QAccessible::Value), "Closed");
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    title.openMenu();
    ASSERT_TRUE(title.menuOpen());
    EXPECT_EQ(button->text(QAccessible::Value), "Open");
    // Closes the menu from outside the button, whose state and spoken value must follow all the
    // same.
    MenuController::shared().closeAll(false);
    EXPECT_FALSE(title.menuOpen());
    EXPECT_EQ(button->text(QAccessible::Value), "Closed");

    ChatStarters starters(*menu.model);
    starters.resize(292, int(ChatStarters::blockHeight()));
    QAccessibleInterface* block = QAccessible::queryAccessibleInterface(&starters);
    ASSERT_NE(block, nullptr);
    QStringList buttons;
    // Keeps only the children with the button role, in their order, so the invitation's text is
    // not counted.
    for (int i = 0; i < block->childCount(); ++i)
        if (block->child(i)->role() == QAccessible::Button) buttons << block->child(i)->text(QAccessible::Name);
    EXPECT_EQ(buttons, (QStringList{"Show me the posters I saved", "Anything with the word invoice in it"}));
    EXPECT_EQ(starters.rowFrame(0).left(), 0);
    EXPECT_EQ(starters.rowFrame(0).width(), 292);
}

// The title button is a capsule: a click in a corner of its rectangle, outside it, opens no menu;
// one inside it does.
TEST(ChatTitleMenu, theTitleTakesClicksOnlyOnItsCapsule) {
    Menu menu;
    QWidget window;
    window.resize(400, 200);
    auto* title = new ChatTitleButton(*menu.model, &window);
    title->setGeometry(20, 20, 120, 32);
    window.show();
    MenuController& menus = MenuController::shared();
    // Sends a press and a release straight to the title, in its own coordinates, and tells whether
    // a menu is open afterwards.
    const auto click = [&](QPointF at) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, title->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(title, &event);
        }
        return menus.isOpen();
    };
    // The ends of a 120 × 32 capsule have radius 16. This point is 15 across and 15 down from the
    // end's centre, about 21 away, so it misses.
    EXPECT_FALSE(click(QPointF(1, 1)));
    EXPECT_FALSE(click(QPointF(119, 31)));
    // The hit comes last: the menu it opens would make a later miss look like a hit.
    EXPECT_TRUE(click(QPointF(60, 16)));
    menus.closeAll(false);
}

// The rail's round header buttons light and take presses only inside their circle.
TEST(ChatTitleMenu, theRailsHeaderButtonsAreRound) {
    Menu menu;
    // Has its own preferences file, apart from the one the chat model opened in the same folder.
    AppModel model(Prefs::open(menu.folder.root / "app-prefs.json"));
    ChatRail rail(*menu.model, model);
    rail.resize(320, 600);
    for (PanelButton* button : {rail.closeButton(), rail.newChatButton()}) {
        ASSERT_NE(button, nullptr);
        const QRectF frame(button->rect());
        // A button without a real size would make the corner checks meaningless: in a tiny circle,
        // a point half a unit from the corner could lie inside.
        ASSERT_GT(frame.width(), 8);
        EXPECT_FALSE(button->hits(frame.topLeft() + QPointF(0.5, 0.5)));
        EXPECT_FALSE(button->hits(QPointF(frame.right() - 0.5, frame.bottom() - 0.5)));
        EXPECT_TRUE(button->hits(frame.center()));
    }
}
