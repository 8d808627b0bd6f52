// The chatui group: the Ask AI rail over a stand-in kit (its keys in a secrets file of its own), as
// a person sees it: the header, middle and bottom of each phase, "Check again" with and without a
// service, a starter making its chat, the composer's states, the close button, and the title menu's
// rows and its re-open guard.

#include "app/plain/Prefs.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "chat/ChatPresets.h"
#include "design/Spring.h"
#include "platform/Places.h"
#include "selftest/ChatStandIn.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Chat/ChatComposer.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/ChatSetupCard.h"
#include "UI/Chat/ChatStarters.h"
#include "UI/Chat/ChatTitleMenu.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Kit/Sounds.h"
#include "UI/Menu/MenuController.h"
#include "UI/Model/AppModel.h"
#include "UI/Screens/ScreenKit.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <memory>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

void spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Counts the sound events that reach the sounds service while it lives.
class SoundCount {
public:
    SoundCount() {
        Sounds::shared().now = [this] {
            ++count;
            return 1e12 + count * 1e6; // past every cooldown
        };
    }
    ~SoundCount() {
        Sounds::shared().now = &Sounds::uptimeMilliseconds;
        Sounds::shared().lastPlayed.clear();
    }
    int count = 0;
};

// A rail over a kit in a window of its own, 340 × 800.
struct Rail {
    ChatStandIn::Kit kit;
    AppModel app;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ChatRail* rail;

    explicit Rail(bool connected)
        : kit(ChatStandIn::makeKit(connected,
                                   [](const ChatRequest&) { return ChatStandIn::eventStream({"Here they are."}); })),
          app(kit.prefs), rail(new ChatRail(*kit.model, app, window.get())) {
        window->resize(340, 800);
        rail->setGeometry(0, 0, 340, 800);
        window->show();
        kit.model->setOpen(true);
        spin(20);
    }
    ~Rail() {
        window.reset();
        ChatStandIn::removeKit(kit);
    }
    ChatScreenModel& model() { return *kit.model; }
};

bool shows(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

void phaseChecks() {
    {
        Rail setup(false);
        ChatRail& rail = *setup.rail;
        check("chatui: before a service is set the header says Ask AI with the close button only",
              !shows(rail.titleButton()) && !shows(rail.newChatButton()) && !shows(rail.backButton()) &&
                  shows(rail.closeButton()) && rail.parts().leading == ChatRailParts::Leading::plainTitle);
        check("chatui: the set-up card fills the middle and there is no composer",
              shows(rail.setupCard()) && !shows(rail.composer()) && !shows(rail.starters()));
        setup.model().setShowingHistory(true);
        check("chatui: the history flag in the set-up phase still shows the card",
              shows(rail.setupCard()) && rail.parts().leading == ChatRailParts::Leading::plainTitle);
    }
    Rail ready(true);
    ChatRail& rail = *ready.rail;
    check("chatui: a ready blank chat shows the title menu, New chat, the starters and the composer",
          shows(rail.titleButton()) && shows(rail.newChatButton()) && shows(rail.closeButton()) &&
              shows(rail.starters()) && shows(rail.composer()) && !shows(rail.setupCard()) && !rail.parts().divider);
    ready.model().setShowingHistory(true);
    check("chatui: the history shows the back button and History, keeps New chat and hides the composer",
          shows(rail.backButton()) && !shows(rail.titleButton()) && shows(rail.newChatButton()) &&
              !shows(rail.composer()) && rail.parts().middle == ChatRailParts::Middle::historyList);
    rail.backButton()->press();
    check("chatui: Back to the chat only leaves the history", !ready.model().showingHistory());
}

void setupCardChecks() {
    Rail rail(false);
    ChatSetupCard* card = rail.rail->setupCard();
    {
        SoundCount sounds;
        card->checkAgainButton()->click();
        check("chatui: Check again without a service keeps the card and plays nothing",
              rail.model().phase() == ChatPhase::setup && shows(card) && sounds.count == 0);
    }
    const ChatPreset* local = chatPreset("local");
    JSONObject service;
    service.set("baseUrl", JSONValue::string(std::string(local->baseAddress)));
    service.set("model", JSONValue::string("llama"));
    JSONObject services;
    services.set("local", JSONValue::object(std::move(service)));
    rail.kit.prefs->set(PrefKeys::aiServices, JSONValue::object(std::move(services)));
    rail.kit.prefs->set(PrefKeys::aiActive, JSONValue::string("local"));
    SoundCount sounds;
    card->checkAgainButton()->click();
    check("chatui: Check again with a service turns ready, plays the success sound once and swaps the card out",
          rail.model().phase() == ChatPhase::ready && sounds.count == 1 && !shows(card) &&
              shows(rail.rail->starters()) && card->accessibleName() == "Set up Chat");
}

void starterChecks() {
    Rail rail(true);
    rail.model().setInput("half typed");
    rail.rail->starters()->sendRow(0);
    const ChatSession* chat = rail.model().current();
    check("chatui: a starter makes a chat titled from it, clears the composer and hides the starters",
          chat && chat->title == "Show me the posters I saved" && chat->messages.front().content == chat->title &&
              rail.model().input().empty() && !shows(rail.rail->starters()) && rail.rail->parts().divider);
    spinUntil([&] { return !rail.model().streaming(); }, 5000);
    ChatRail::forcedHover().insert("Show me the posters I saved");
    rail.model().newChat();
    spin(10);
    check("chatui: a forced hover lights only its own starter row",
          rail.rail->starters()->lit(0) && !rail.rail->starters()->lit(1));
    ChatRail::forcedHover().clear();
}

void composerChecks() {
    struct State {
        bool field, dictate, send;
        QString dictateName;
    };
    const auto state = [](ChatComposer& composer) {
        return State{composer.field()->isEnabled(), composer.dictateButton()->isEnabled(),
                     composer.sendButton()->isEnabled(), composer.dictateButton()->accessibleName()};
    };
    {
        Rail setup(false);
        const State s = state(*setup.rail->composer());
        check("chatui: in set-up the composer is inert",
              !s.field && !s.dictate && !s.send && s.dictateName == "Dictate");
    }
    Rail rail(true);
    ChatComposer& composer = *rail.rail->composer();
    const State blank = state(composer);
    check("chatui: a blank composer can dictate but not send", blank.field && blank.dictate && !blank.send);
    composer.field()->setText("Posters");
    emit composer.field()->textEdited("Posters");
    const State typed = state(composer);
    check("chatui: typed text enables the send button",
          typed.field && typed.dictate && typed.send && rail.model().input() == "Posters");
    Rail streaming(true);
    streaming.model().send("anything");
    const State busy = state(*streaming.rail->composer());
    check("chatui: while an answer streams only the stop button works",
          !busy.field && busy.dictate && !busy.send && busy.dictateName == "Stop response");
    spinUntil([&] { return !streaming.model().streaming(); }, 5000);
}

void closeChecks() {
    Rail rail(true);
    {
        SoundCount sounds;
        rail.rail->closeButton()->press();
        check("chatui: the close button closes the rail with one sound", !rail.model().open() && sounds.count == 1);
    }
    SoundCount sounds;
    rail.rail->close();
    check("chatui: closing a closed rail plays nothing", sounds.count == 0);
}

std::vector<std::string> menuRows(ChatScreenModel& model) {
    std::vector<std::string> rows;
    for (const MenuEntry& entry : ChatTitleMenu::entries(model, 1)) {
        if (const MenuItem* item = entry.item())
            rows.push_back(item->title.toStdString() + (item->isCurrent ? " (current)" : ""));
        else if (entry.kind() == MenuEntry::Case::note)
            rows.push_back("No chats yet");
        else
            rows.push_back("-");
    }
    return rows;
}

ChatSession withMessage(const std::string& title) {
    ChatSession chat{ChatScreenState::newChatId(), title, {}, 1};
    chat.messages.push_back(ChatMessage{ChatMessage::Role::user, title, {}, {}, false});
    return chat;
}

void titleMenuChecks() {
    Rail rail(true);
    check("chatui: the title menu of no chats says so",
          menuRows(rail.model()) == std::vector<std::string>{"No chats yet", "-", "All chats"});
    std::vector<ChatSession> seven;
    for (int k = 1; k <= 7; ++k) seven.push_back(withMessage("Chat " + std::to_string(k)));
    rail.model().preset(seven, ChatPhase::ready);
    rail.model().setCurrentId(seven[1].id);
    check("chatui: the title menu lists five of seven chats, the shown one marked",
          menuRows(rail.model()) ==
              std::vector<std::string>{"Chat 1", "Chat 2 (current)", "Chat 3", "Chat 4", "Chat 5", "-", "All chats"});
    spin(20);
    ChatTitleButton* title = rail.rail->titleButton();
    MenuController& menus = MenuController::shared();
    title->openMenu();
    const bool opened = menus.isOpen() && title->menuOpen() && title->accessibleDescription() == "Open" &&
                        menus.levels().front()->width() == ChatTitleMenu::kWidth;
    const QPointF onTitle = QPointF(title->mapToGlobal(title->rect().center()));
    menus.dismiss(true, onTitle);
    spin(150);
    title->openMenu();
    const bool guarded = !menus.isOpen() && !title->menuOpen() && title->accessibleDescription() == "Closed";
    spin(450);
    title->openMenu();
    const bool again = menus.isOpen();
    menus.closeAll(false);
    spin(50);
    check("chatui: the title opens its 240-point menu, and the click that closed it does not open it again",
          opened && guarded && again && !title->menuOpen());
}

} // namespace

void chatUI() {
    const fs::path folder = Places::temporary() / ("roza-selftest-chatui-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    {
        Environment::Override secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
        phaseChecks();
        setupCardChecks();
        starterChecks();
        composerChecks();
        closeChecks();
        titleMenuChecks();
    }
    removeFolder(folder);
}

} // namespace roza::SelfTest
