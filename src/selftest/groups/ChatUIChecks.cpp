// The chatui group: the Ask AI rail over a stand-in kit (its keys in a secrets file of its own), as
// a person sees it: the header, middle and bottom of each phase, "Check again" with and without a
// service, a starter making its chat, the composer's states, the close button, and the title menu's
// rows and its re-open guard.

#include "base/Digest.h"
#include "base/Environment.h"
#include "chat/ChatPresets.h"
#include "kit/design/Colours.h"
#include "kit/design/Spring.h"
#include "kit/menu/MenuController.h"
#include "kit/ScreenKit.h"
#include "kit/ScrollThumb.h"
#include "kit/Sounds.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "selftest/ChatScreens.h"
#include "selftest/ChatStandIn.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Chat/ChatComposer.h"
#include "UI/Chat/ChatHistoryList.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/ChatSetupCard.h"
#include "UI/Chat/ChatStarters.h"
#include "UI/Chat/ChatThreadView.h"
#include "UI/Chat/ChatTitleMenu.h"
#include "UI/Chat/FoundStrip.h"
#include "UI/Chat/TypingDots.h"
#include "UI/Inspector/PanelBlocks.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// Keeps handling events until the time is up, so queued calls, timers and animations go on
// meanwhile. With 0 the loop body does not run at all: spin(0) returns without handling a single
// event.
void spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Tests the condition before the clock, so one that already holds returns true without handling
// events. Callers that ignore the result leave it to the next check to fail when the time ran out.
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
    // Takes the place of the sounds service's clock and counts how often it is asked. The readings
    // go 1e12 + 1e6, 1e12 + 2e6 and so on, so two sounds are a million milliseconds apart. The
    // function holds this object's address, and the destructor puts the real clock back, so let
    // one counter end before the next begins.
    SoundCount() {
        Sounds::shared().now = [this] {
            ++count;
            return 1e12 + count * 1e6; // past every cooldown
        };
    }
    ~SoundCount() {
        Sounds::shared().now = &Sounds::uptimeMilliseconds;
        // The times noted under the false clock lie far ahead of the real one. They are dropped,
        // so that a later sound is not measured against them.
        Sounds::shared().lastPlayed.clear();
    }
    int count = 0;
};

// A rail over a kit in a window of its own, 340 × 800.
struct Rail {
    // The kit comes first because the app model is built from its preferences and the rail from
    // its screen model.
    ChatStandIn::Kit kit;
    AppModel app;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Not owned here: the rail is a child of the window and is deleted with it.
    ChatRail* rail;

    // The default answer is a single short piece, enough for the checks that only need a question
    // to be answered.
    explicit Rail(
        bool connected, SelfTest::FakeChatTransport::Answer answer =
                            [](const ChatRequest&) { return ChatStandIn::eventStream({"Here they are."}); })
        : kit(ChatStandIn::makeKit(connected, std::move(answer))), app(kit.prefs),
          rail(new ChatRail(*kit.model, app, window.get())) {
        window->resize(340, 800);
        // The window has no layout, so the rail is sized by hand to fill it.
        rail->setGeometry(0, 0, 340, 800);
        window->show();
        // Opened only after the window is shown; the short spin then lets the pending layout and
        // show events run before a check looks at the widgets.
        kit.model->setOpen(true);
        spin(20);
    }
    ~Rail() {
        // The window goes first, because the rail in it refers to the kit's model and to the app.
        // Left to the members' own destruction it would still be standing when removeKit runs.
        window.reset();
        ChatStandIn::removeKit(kit);
    }
    ChatScreenModel& model() { return *kit.model; }
};

// Asks whether the widget or a parent below the window is hidden, not whether it is on the screen.
// A null widget counts as not shown, so !shows also passes for one that was never made.
bool shows(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

void phaseChecks() {
    {
        // In a block of its own, so this rail and its kit are gone before the ready one is made.
        Rail setup(false);
        ChatRail& rail = *setup.rail;
        check("chatui: before a service is set the header says Ask AI with the close button only",
              !shows(rail.titleButton()) && !shows(rail.newChatButton()) && !shows(rail.backButton()) &&
                  shows(rail.closeButton()) && rail.parts().leading == ChatRailParts::Leading::plainTitle);
        check("chatui: the set-up card fills the middle and there is no composer",
              shows(rail.setupCard()) && !shows(rail.composer()) && !shows(rail.starters()));
        // The phase goes before the flag: with no service, asking for the history changes neither
        // the middle nor the header.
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
    // The button acts on the model's flag and nothing else is asked of it here; the rail follows
    // the model.
    rail.backButton()->press();
    check("chatui: Back to the chat only leaves the history", !ready.model().showingHistory());
}

void setupCardChecks() {
    Rail rail(false);
    ChatSetupCard* card = rail.rail->setupCard();
    {
        // In a block, so that the real clock is back before the second counter below takes over.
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
    // Written straight to the kit's preferences and not through the screen model, so it is the
    // click below that has to find the service.
    rail.kit.prefs->set(PrefKeys::aiServices, JSONValue::object(std::move(services)));
    rail.kit.prefs->set(PrefKeys::aiActive, JSONValue::string("local"));
    // Made after the preferences are written, so the count covers the click alone.
    SoundCount sounds;
    card->checkAgainButton()->click();
    // The card is still asked for its name after it has been swapped out, so the rail must hide it
    // and not delete it.
    check("chatui: Check again with a service turns ready, plays the success sound once and swaps the card out",
          rail.model().phase() == ChatPhase::ready && sounds.count == 1 && !shows(card) &&
              shows(rail.rail->starters()) && card->accessibleName() == "Set up Chat");
}

void starterChecks() {
    Rail rail(true);
    // A draft is in the composer first, so the check can tell that a starter sends its own text
    // and that the draft does not stay behind.
    rail.model().setInput("half typed");
    rail.rail->starters()->sendRow(0);
    // A pointer into the model's own sessions. It is read straight away, before events run and
    // newChat changes what is current.
    const ChatSession* chat = rail.model().current();
    check("chatui: a starter makes a chat titled from it, clears the composer and hides the starters",
          chat && chat->title == "Show me the posters I saved" && chat->messages.front().content == chat->title &&
              rail.model().input().empty() && !shows(rail.rail->starters()) && rail.rail->parts().divider);
    // The answer must have ended before a new chat is begun, or the stream would still be running
    // under the blank one.
    spinUntil([&] { return !rail.model().streaming(); }, 60000);
    ChatRail::forcedHover().insert("Show me the posters I saved");
    rail.model().newChat();
    spin(10);
    check("chatui: a forced hover lights only its own starter row",
          rail.rail->starters()->lit(0) && !rail.rail->starters()->lit(1));
    // The set is static and so shared by all rails; left filled, it would light the same row in a
    // later check.
    ChatRail::forcedHover().clear();
}

void composerChecks() {
    struct State {
        bool field, dictate, send;
        QString dictateName;
    };
    // Copies the values at the moment of the call, so an earlier state can be compared after the
    // composer has changed.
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
    // QLineEdit emits textEdited only for a person's typing and not for setText, so the signal is
    // sent by hand to bring the text to the model.
    emit composer.field()->textEdited("Posters");
    const State typed = state(composer);
    check("chatui: typed text enables the send button",
          typed.field && typed.dictate && typed.send && rail.model().input() == "Posters");
    Rail streaming(true);
    streaming.model().send("anything");
    // Read right after send, without handling events in between, while the answer is still on its
    // way. The stop button is the dictate button in another role: the same widget, enabled, under
    // a new name.
    const State busy = state(*streaming.rail->composer());
    check("chatui: while an answer streams only the stop button works",
          !busy.field && busy.dictate && !busy.send && busy.dictateName == "Stop response");
    // Lets the stream finish before the rail and its kit are taken down at the end of the
    // function.
    spinUntil([&] { return !streaming.model().streaming(); }, 60000);
}

void closeChecks() {
    Rail rail(true);
    {
        SoundCount sounds;
        // The press must close the rail and sound once. Two sounds would mean that both the button
        // and the closing play it.
        rail.rail->closeButton()->press();
        check("chatui: the close button closes the rail with one sound", !rail.model().open() && sounds.count == 1);
    }
    SoundCount sounds;
    // Called directly on a rail that is closed already: the sound belongs to the change and not to
    // the call.
    rail.rail->close();
    check("chatui: closing a closed rail plays nothing", sounds.count == 0);
}

// Puts the menu into plain lines that can be compared in one go. An item gives its title and its
// mark, a note is put down by its kind without reading its text, and anything else becomes a dash.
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

// The title is also the one user message, so the chat is not a blank one and belongs in the lists.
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
    // Set after the preset, since the id must be that of a chat the model already holds. The
    // second chat is taken so that the mark is not simply on the first row.
    rail.model().setCurrentId(seven[1].id);
    check("chatui: the title menu lists five of seven chats, the shown one marked",
          menuRows(rail.model()) ==
              std::vector<std::string>{"Chat 1", "Chat 2 (current)", "Chat 3", "Chat 4", "Chat 5", "-", "All chats"});
    spin(20);
    ChatTitleButton* title = rail.rail->titleButton();
    MenuController& menus = MenuController::shared();
    title->openMenu();
    // The menu must be open before its first level is asked for its width; the conditions are in
    // that order.
    const bool opened = menus.isOpen() && title->menuOpen() && title->accessibleDescription() == "Open" &&
                        menus.levels().front()->width() == ChatTitleMenu::kWidth;
    // The point handed to dismiss stands for the click that closed the menu, in screen
    // coordinates. Lying on the title, it is what sets the re-open guard.
    const QPointF onTitle = QPointF(title->mapToGlobal(title->rect().center()));
    menus.dismiss(true, onTitle);
    spin(150);
    // 150 ms after the dismissal the title must still refuse. The next 450 ms bring it to about
    // 600, when it must open again, so the guard's length has to lie between the two.
    title->openMenu();
    const bool guarded = !menus.isOpen() && !title->menuOpen() && title->accessibleDescription() == "Closed";
    spin(450);
    title->openMenu();
    const bool again = menus.isOpen();
    // The menu controller is shared by the whole program, so a menu left open here would reach
    // into the checks that follow.
    menus.closeAll(false);
    spin(50);
    check("chatui: the title opens its 240-point menu, and the click that closed it does not open it again",
          opened && guarded && again && !title->menuOpen());
}

// Leaves the items and the error flag at their defaults; callers set them afterwards where they
// need them.
ChatMessage said(ChatMessage::Role role, std::string content) {
    ChatMessage message;
    message.role = role;
    message.content = std::move(content);
    return message;
}

// Whether the picture holds a pixel within a few steps of the colour.
bool holdsColour(const QImage& picture, const QColor& colour) {
    // One known pixel format, so that reading a pixel means the same whatever format the grab came
    // in.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            // Each channel may differ by at most 5: a red of 200 is matched by 195 to 205. Pixels
            // with an alpha of 200 or less are passed over, so a faint edge does not count as the
            // colour.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < 6 &&
                std::abs(pixel.green() - colour.green()) < 6 && std::abs(pixel.blue() - colour.blue()) < 6)
                return true;
        }
    return false;
}

void streamingChecks() {
    std::vector<std::string> pieces{"You saved ", "three posters: ", "two from Behance ", "and a gig poster."};
    // Sixty more pieces make 64 in all, long enough that the thread has to scroll; the last check
    // depends on that.
    for (int k = 0; k < 60; ++k) pieces.push_back(" The third one is orange, and it came from a gig in March.");
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;
    Rail rail(true, [pieces](const ChatRequest&) { return ChatStandIn::eventStream(pieces); });
    ChatThreadView* thread = rail.rail->thread();
    rail.model().send("Show me the posters I saved");
    // Handles no events, so the next line sees the thread just as send left it, before a queued
    // piece can be taken in.
    spin(0);
    const bool dotsFirst = shows(thread) && thread->showsDots() && shows(thread->dots()) &&
                           thread->bubbles().size() == 1 && thread->bubbles()[0]->isUser();
    struct Seen {
        // Whether the dots were showing at that change of the model.
        bool dots;
        std::size_t answer; // the answer's length as drawn; none yet
        // Tells an answer bubble that is still empty from no answer bubble at all; both have the
        // length 0.
        bool answered;
    };
    std::vector<Seen> seen;
    // Slots run in the order they were connected, and this one is added after the rail was built,
    // so it records the thread once those connected earlier have reacted. The thread as context
    // ends the connection with it.
    QObject::connect(&rail.model(), &ChatScreenModel::changed, thread, [&](ChatScreenModel::Field) {
        const auto bubbles = thread->bubbles();
        const bool answered = bubbles.size() == 2;
        seen.push_back({shows(thread->dots()), answered ? bubbles[1]->text()->content().size() : 0, answered});
    });
    spinUntil([&] { return !rail.model().streaming(); }, 60000);
    // Both start true and are only ever cleared, so one bad moment anywhere in the record fails
    // its check.
    bool grows = true, dotsOnlyBefore = true;
    std::size_t last = 0;
    for (const Seen& s : seen) {
        // Equal lengths are allowed, because a change of another field is recorded too. The
        // lengths 10 then 25, from the first two pieces, pass; 25 then 10 would not. Moments
        // without an answer are left out.
        if (s.answered && s.answer < last) grows = false;
        if (s.answered) last = s.answer;
        if (s.answered && s.dots) dotsOnlyBefore = false;
    }
    const auto bubbles = thread->bubbles();
    check("chatui: the dots show under the question until the answer's first piece, and go with it",
          dotsFirst && dotsOnlyBefore && !shows(thread->dots()));
    check("chatui: the streamed answer grows in place and never shrinks",
          grows && bubbles.size() == 2 && bubbles[1]->text()->toPlainText() == QString::fromStdString(whole) &&
              bubbles[1]->text()->isReadOnly() && !bubbles[1]->text()->acceptRichText() &&
              (bubbles[1]->text()->textInteractionFlags() & Qt::TextSelectableByMouse) &&
              (bubbles[1]->text()->textInteractionFlags() & Qt::TextSelectableByKeyboard));
    QScrollBar* bar = thread->scroll()->verticalScrollBar();
    // The maximum must be above 0, or a thread too short to scroll would pass with both values at
    // 0.
    check("chatui: a long answer keeps the thread scrolled to its end",
          bar->maximum() > 0 && bar->value() == bar->maximum());
}

// A reading of `count` posters, p1 … pN, and an icon whose colour tries to write markup of its own.
LibraryReading posterReading(int count) {
    Manifest manifest;
    for (int k = 1; k <= count; ++k) {
        LibraryItem item;
        item.id = "p" + std::to_string(k);
        item.kind = "image";
        item.title = "Poster " + std::to_string(k);
        item.file = item.id + ".png";
        manifest.items.push_back(std::move(item));
    }
    LibraryItem icon;
    icon.id = "hostile";
    icon.kind = "icon";
    icon.title = "Clock";
    // A drawable circle followed by a script element: the tile must still get its picture out of
    // this.
    icon.makeRare().path = R"(<circle cx="12" cy="12" r="9" stroke="currentColor"/><script>alert(1)</script>)";
    // Holds a quote, which would end the attribute and begin another if the colour went into the
    // markup as it stands.
    icon.makeRare().color = R"~(red" onload="alert(1))~";
    manifest.items.push_back(icon);
    icon.id = "huge";
    // The digits alone are 1,048,576 characters, and the tags around them come on top. The kind,
    // title and colour stay those of the first icon, so the two differ in their id and the length
    // of their markup.
    icon.makeRare().path = "<path d=\"" + std::string(1024 * 1024, '1') + "\"/>";
    manifest.items.push_back(icon);
    // Nothing here creates this folder, so the posters' files are names without pictures behind
    // them.
    return LibraryReading(Places::temporary() / "roza-chatui-no-library", std::move(manifest), {});
}

// The form in which an answer stores what it found: an id, a kind and the title as it was at that
// time.
JSONValue foundItem(const std::string& id, const std::string& kind, const std::string& title) {
    JSONObject object;
    object.set("id", JSONValue::string(id));
    object.set("kind", JSONValue::string(kind));
    object.set("title", JSONValue::string(title));
    return JSONValue::object(std::move(object));
}

void foundChecks() {
    Rail rail(true);
    // Set before the chats are shown, so that the tiles can find their items when they are made.
    rail.app.setReading(posterReading(12));
    ChatSession chat{ChatScreenState::newChatId(), "Show me the posters I saved", {}, 1};
    chat.messages.push_back(said(ChatMessage::Role::user, chat.title));
    ChatMessage answer = said(ChatMessage::Role::assistant, "Here are the posters you saved.");
    std::vector<JSONValue> found;
    for (int k = 1; k <= 12; ++k)
        found.push_back(foundItem("p" + std::to_string(k), "image", "Old " + std::to_string(k)));
    answer.items = found;
    chat.messages.push_back(answer);
    chat.messages.push_back(said(ChatMessage::Role::user, "And the invoice one?"));
    ChatMessage failure = said(ChatMessage::Role::assistant, "The server is rate limiting. Try again in a moment.");
    failure.error = true;
    chat.messages.push_back(failure);
    ChatMessage odd = said(ChatMessage::Role::assistant, "Two more.");
    // Four cases in one strip: an icon that can be drawn, one whose markup is too long, an id the
    // library does not have, and a value that is no object at all.
    odd.items = std::vector<JSONValue>{foundItem("hostile", "icon", "Clock"), foundItem("huge", "icon", "Clock"),
                                       foundItem("gone", "image", ""), JSONValue::string("not an object")};
    chat.messages.push_back(odd);
    ChatMessage asked = said(ChatMessage::Role::user, "A question with items");
    // The same twelve items on a question. The bubble must ignore them, because a strip belongs to
    // answers.
    asked.items = found;
    chat.messages.push_back(asked);
    rail.model().preset({chat}, ChatPhase::ready);
    spin(30);
    const auto bubbles = rail.rail->thread()->bubbles();
    // The checks below index bubbles 0 to 5, so a wrong number is reported as one failure and the
    // rest is left out.
    if (bubbles.size() != 6) {
        check("chatui: the thread shows one bubble per message", false);
        return;
    }
    FoundStrip* strip = bubbles[1]->strip();
    bool inOrder = strip && strip->tiles().size() == 8;
    // Stops at the first mismatch and does not start without a strip of eight tiles, so the
    // pointer is not used when it is null.
    for (std::size_t k = 0; inOrder && k < 8; ++k)
        inOrder = strip->tiles()[k]->id() == "p" + std::to_string(k + 1) &&
                  strip->tiles()[k]->title() == "Poster " + std::to_string(k + 1);
    check("chatui: eight tiles of twelve found, in stored order, titled from the library", inOrder);
    check("chatui: a question with items and an answer without ids show no strip",
          !bubbles[0]->strip() && !bubbles[5]->strip() && !bubbles[3]->strip());

    const QImage red = bubbles[3]->grab().toImage();
    // The colour is asked for both as a value and as drawn pixels. The question's bubble must hold
    // the blue that the failure must not, which shows that the search for blue can find it.
    check("chatui: a failure note is drawn red, without a bubble",
          bubbles[3]->textColour() == Colours::red11.color() && holdsColour(red, Colours::red11.color()) &&
              !holdsColour(red, Colours::blue9.color()) &&
              holdsColour(bubbles[2]->grab().toImage(), Colours::blue9.color()));
    // With a thread 340 wide the bubbles may reach 0.88 x 340 + 1 = 300.2, and the short question
    // must stay under 204. A rectangle's right() is its last pixel, 339 when flush, so 338 still
    // passes.
    const double threadWidth = rail.rail->thread()->width();
    check("chatui: a question hugs its text at the trailing edge; every bubble keeps within 88 % of the thread",
          bubbles[2]->geometry().right() >= threadWidth - 2 && bubbles[2]->width() < threadWidth * 0.6 &&
              std::all_of(bubbles.begin(), bubbles.end(),
                          [&](ChatBubble* b) { return b->width() <= threadWidth * 0.88 + 1; }) &&
              bubbles[2]->accessibleName() == "You: And the invoice one?" &&
              bubbles[1]->accessibleName() == "Here are the posters you saved.");

    FoundStrip* odds = bubbles[4]->strip();
    // Gives null for a missing strip or a short one, so each condition below can test the tile
    // before using it.
    const auto tile = [&](std::size_t k) { return odds && k < odds->tiles().size() ? odds->tiles()[k] : nullptr; };
    check("chatui: an icon tile's picture is drawn safely; one whose markup is too long keeps its glyph",
          tile(0) && tile(0)->picture() && tile(1) && !tile(1)->picture() && tile(1)->glyph() == "C");
    // The stored title is empty and the library has none to offer, hence the general name. The
    // value that is not an object still takes a tile, with an empty id.
    check("chatui: a tile the library no longer has shows ?, asks for no picture and is announced as Item",
          tile(2) && !tile(2)->hasLibraryItem() && tile(2)->glyph() == "?" && !tile(2)->askedForThumbnail() &&
              tile(2)->accessibleName() == "Item" && tile(3) && tile(3)->id().empty());

    FoundTile* third = strip ? strip->tiles()[2] : nullptr;
    if (third) {
        // The centre of the tile's face and not of the whole widget, so the click lands on the
        // part that takes it.
        const QPointF centre = FoundTile::face().center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, third->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(third, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, third->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(third, &release);
    }
    // The third tile is index 2 and stands for p3. The selection is compared as a whole set, so an
    // item left selected beside it would fail.
    check("chatui: a tile click selects and focuses its item and notes it as recent; the rail stays open",
          rail.app.selection() == std::set<std::string>{"p3"} && rail.app.focusedItem() == "p3" &&
              !rail.app.recentIds().empty() && rail.app.recentIds().front() == "p3" && rail.model().open());
    if (tile(2)) tile(2)->open();
    // Also shows that opening replaces the selection: p3 from the click above must be gone.
    check("chatui: a click on a tile the library no longer has still selects its id",
          rail.app.selection() == std::set<std::string>{"gone"});
}

// Sends both halves of a click straight to the widget. sendEvent does not look for a child under
// the point, so the caller must name the widget meant to receive it. The point is in that widget's
// own coordinates, and the release reports no button held, as Qt does.
void click(QWidget* widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// A move with no button held, which is what hovering gives. The real pointer stays where it is.
void moveTo(QWidget* widget, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

void historyChecks() {
    Rail rail(true);
    ChatScreenModel& model = rail.model();
    model.preset({}, ChatPhase::ready);
    model.setShowingHistory(true);
    spin(10);
    ChatHistoryList* history = rail.rail->history();
    check("chatui: with no chats the history shows its search field and No chats yet",
          shows(history) && shows(history->searchField()) && history->emptyText() == "No chats yet" &&
              !shows(history->scroll()));

    const std::vector<ChatSession> samples = ChatScreens::sampleChatSessions();
    model.preset(samples, ChatPhase::ready);
    model.setShowingHistory(true);
    spin(10);
    // Title and number of each group, so the grouping and its order are compared in one step.
    std::vector<std::pair<std::string, std::size_t>> sections;
    for (const RowGroup& group : history->rows()->groups()) sections.emplace_back(group.title, group.ids.size());
    check("chatui: the six sample chats make two today, one yesterday and three earlier",
          sections ==
                  std::vector<std::pair<std::string, std::size_t>>{{"Today", 2}, {"Yesterday", 1}, {"Earlier", 3}} &&
              history->rows()->rows().size() == 6 && history->emptyText().isEmpty());
    HistoryRow* current = history->row(samples[0].id);
    check("chatui: the shown chat's row is marked current; a row without a time shows none",
          current && current->current() && !history->row(samples[1].id)->current() && current->timeText() &&
              current->preview() == "Here are 4 posters, 3 from Behance and a gig poster.");

    // The blanks around the word are kept in the field as typed but left out of the search and of
    // the message.
    model.setHistoryQuery("  zebra\t");
    spin(10);
    check("chatui: a search that matches nothing says so, in curly quotes, without the blanks around it",
          history->emptyText() == QString::fromUtf8("No chats with \u201Czebra\u201D") && !shows(history->scroll()) &&
              history->searchField()->text() == "  zebra\t");
    model.setHistoryQuery("   ");
    spin(10);
    check("chatui: a search of blanks only lists every chat", history->rows()->rows().size() == 6);
    // Back to the full list, because the hover checks below need all six rows in place.
    model.setHistoryQuery("");
    spin(10);

    GlidingRows* rows = history->rows();
    // Gives a row's place in the coordinates of the rows widget. at throws for an id without a
    // row, so ask only for chats that are listed.
    const auto frame = [&](const std::string& id) { return rows->glide().frames().at(id); };
    // Over the current row: lit, but no plate (the row draws its own selection).
    moveTo(rows, frame(samples[0].id).center());
    const bool plateHidden = rows->shownId() == samples[0].id && !rows->plate();
    // Into the 2-point gap between the two rows of today, nearer the lower one.
    const double gap = frame(samples[1].id).top() - 0.5;
    moveTo(rows, QPointF(20, gap));
    HistoryRow* second = history->row(samples[1].id);
    // The point lies outside every row, yet the second row must be lit and show its bin, so the
    // light comes from the rows widget and not from the row itself.
    const bool gapLit = rows->shownId() == samples[1].id && second->lit() && shows(second->bin());
    // Leaving the current row, the plate fades in over its 0.08 s.
    const bool plateBack = spinUntil([&] { return rows->plate().has_value(); }, 2000);
    check("chatui: the plate keeps off the current row, and the gap between rows lights the nearer one",
          plateHidden && gapLit && plateBack);
    // The bin deletes at once, without opening.
    HistoryRow* third = history->row(samples[2].id);
    moveTo(third, QPointF(20, 10));
    // The bin is clicked only if the move has lit the row. If it has not, nothing is deleted and
    // the check below fails on the count.
    if (third->lit()) click(third->bin(), QPointF(third->bin()->rect().center()));
    spin(10);
    // Six chats less one makes five. The current chat and the history must stay as they were, or
    // the click has also counted as one on the row.
    check("chatui: the bin deletes its chat at once and does not open it",
          model.sessions().size() == 5 && !model.state().session(samples[2].id) && model.showingHistory() &&
              model.currentId() == samples[0].id);
    // A click in the gap opens the lit row's chat and leaves the history.
    moveTo(rows, QPointF(20, frame(samples[1].id).top() - 0.5));
    // Sent to the rows widget, because the gap belongs to no row.
    click(rows, QPointF(20, frame(samples[1].id).top() - 0.5));
    spin(10);
    check("chatui: a click in the gap between rows opens the lit chat",
          model.currentId() == samples[1].id && !model.showingHistory() && shows(rail.rail->thread()));
    // Opening a chat has left the history, so it is shown again before the next row can be
    // clicked.
    model.setShowingHistory(true);
    spin(10);
    click(history->row(samples[3].id), QPointF(30, 10));
    check("chatui: a click on a row opens its chat", model.currentId() == samples[3].id && !model.showingHistory());
}

} // namespace

void chatUI() {
    const fs::path folder = Places::temporary() / ("roza-selftest-chatui-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    {
        // The rails make their kits inside this block, so their keys go to this file. The kits'
        // own folders are removed by each rail, and the one here is removed after the block has
        // ended.
        Environment::StandIn secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
        phaseChecks();
        setupCardChecks();
        starterChecks();
        composerChecks();
        closeChecks();
        titleMenuChecks();
        streamingChecks();
        foundChecks();
        historyChecks();
    }
    removeFolder(folder);
}

} // namespace roza::SelfTest
