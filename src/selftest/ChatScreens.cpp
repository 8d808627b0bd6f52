#include "selftest/ChatScreens.h"

#include "base/Calendar.h"
#include "base/Clock.h"
#include "chat/AskSearch.h"
#include "chat/Chat.h"
#include "chat/ChatScreenState.h"
#include "desktop/RunEnd.h"
#include "model/AppModel.h"
#include "selftest/ChatStandIn.h"
#include "selftest/SelfTest.h"
#include "UI/Chat/ChatComposer.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/ChatTitleMenu.h"
#include "UI/Screens/Screens.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace roza::ChatScreens {

namespace {

using Reply = SelfTest::FakeChatTransport::Reply;

// The kit of the render: it lives for the rest of the process.
std::optional<ChatStandIn::Kit>& keptKit() {
    // prepareChat assigns over this, which lets go of an earlier kit. The callbacks below hold the
    // model as a QPointer, so they notice when it is gone.
    static std::optional<ChatStandIn::Kit> kit;
    return kit;
}

ChatMessage message(ChatMessage::Role role, std::string content) {
    ChatMessage m;
    m.role = role;
    m.content = std::move(content);
    return m;
}

// The items the window's library finds for the words, as found items.
std::vector<JSONValue> foundFor(const std::string& words) {
    AppModel* model = Screens::shared().model();
    // Either can be missing: no window model yet, or a window with no library open.
    if (!model || !model->reading()) return {};
    return ChatScreenState::foundItems(
        AskSearch::shared().find(words, ChatScreenState::kMostFoundItems, *model->reading()),
        model->reading()->root().string());
}

std::size_t countFor(const std::string& question) {
    AppModel* model = Screens::shared().model();
    if (!model || !model->reading()) return 0;
    // The search is capped at kMostFoundItems, so a result equal to the cap can mean that there
    // are more.
    return AskSearch::shared().find(question, ChatScreenState::kMostFoundItems, *model->reading()).size();
}

// One thread with both looks of a reply: an answer that carries found items and one marked as an
// error.
ChatSession sampleThread() {
    ChatSession chat;
    chat.id = ChatScreenState::newChatId();
    chat.title = "Show me the posters I saved";
    chat.updated = std::nullopt;
    chat.messages.push_back(message(ChatMessage::Role::user, "Show me the posters I saved"));
    ChatMessage answer =
        message(ChatMessage::Role::assistant, "Here are the posters you saved, from Behance and a gig poster.");
    // Items are set only when something was found; otherwise the field stays unset instead of
    // holding an empty list.
    if (std::vector<JSONValue> found = foundFor("poster"); !found.empty()) answer.items = std::move(found);
    chat.messages.push_back(std::move(answer));
    chat.messages.push_back(message(ChatMessage::Role::user, "And the invoice one?"));
    ChatMessage failure = message(ChatMessage::Role::assistant, "The server is rate limiting. Try again in a moment.");
    failure.error = true;
    chat.messages.push_back(std::move(failure));
    return chat;
}

void runChatAnswers(QPointer<ChatScreenModel> model, std::vector<std::string> questions);

// Logs the answer the model shows for the question, then asks the next one on a later turn.
void logAnswer(QPointer<ChatScreenModel> model, const std::string& question, std::size_t before,
               std::vector<std::string> questions) {
    // With no model, no current chat or an empty one, last is null and the line is still logged,
    // with 0 pictures and an empty answer.
    const ChatSession* chat = model ? model->current() : nullptr;
    const ChatMessage* last = chat && !chat->messages.empty() ? &chat->messages.back() : nullptr;
    const Chat::QuestionMode mode = Chat::questionMode(question);
    const char* kind = mode == Chat::QuestionMode::search  ? "find"
                       : mode == Chat::QuestionMode::facts ? "library"
                                                           : "general";
    // Puts the count of a direct search beside the number of items the answer carries, so a line
    // shows whether the two agree.
    RunEnd::say("[chat-answers] " + std::string(kind) + ": \"" + question + "\" pictures before " +
                std::to_string(before) + ", now " + std::to_string(last ? last->foundIds().size() : 0) +
                "; answer: " + (last ? last->content : std::string()));
    // The zero timer lets the model finish sending its changed signal before the next question
    // goes in; a direct call would send from inside that signal. With the model as context, the
    // timer is dropped if the model is destroyed.
    if (model)
        QTimer::singleShot(0, model, [model, questions = std::move(questions)] { runChatAnswers(model, questions); });
}

// Asks the questions one after the other, each when the one before has ended, and logs each answer. A
// question the model refuses to take has ended at once: its line shows what the panel shows.
void runChatAnswers(QPointer<ChatScreenModel> model, std::vector<std::string> questions) {
    // An empty list ends the chain. Each round takes the first question off its own copy: three
    // questions, then two, then one, then none.
    if (!model || questions.empty()) return;
    const std::string question = questions.front();
    questions.erase(questions.begin());
    const std::size_t before = countFor(question);
    // The slot has to disconnect itself, but the handle exists only once connect has returned. The
    // shared pointer lets the slot see the value filled in afterwards; a plain copy would stay
    // empty.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(model, &ChatScreenModel::changed, model,
                              [model, question, before, questions, watch](ChatScreenModel::Field field) {
                                  // The field also changes when streaming starts, so only a change
                                  // that leaves the model not streaming counts as the end.
                                  if (field != ChatScreenModel::Field::streaming || !model || model->streaming())
                                      return;
                                  // Without this the slot would stay connected and log this
                                  // question again when the next answer ends.
                                  QObject::disconnect(*watch);
                                  logAnswer(model, question, before, questions);
                              });
    // Connected before sending, so an answer that ends inside send is not missed.
    model->send(question);
    // Covers a question that ended without a streaming change. If the slot has already run, it has
    // emptied the shared handle, *watch is false, and the question is not logged twice.
    if (model && !model->streaming() && *watch) {
        QObject::disconnect(*watch);
        logAnswer(model, question, before, questions);
    }
}

} // namespace

// Builds a chat of one question and one answer, titled with the question. With daysAgo 1, hour 16
// and minute 12, it is dated yesterday at 16:12 local time.
ChatSession sampleSession(const std::string& question, const std::string& answer, int daysAgo, int hour, int minute) {
    const Calendar calendar = Calendar::current();
    const double now = static_cast<double>(wallMillis());
    const std::optional<double> today = calendar.startOfDay(now);
    // Steps back by calendar days, not by spans of 24 hours, so a clock change in between does not
    // move the date.
    const std::optional<double> day = today ? calendar.addingDays(*today, -daysAgo) : std::nullopt;
    ChatSession chat;
    chat.id = ChatScreenState::newChatId();
    chat.title = question;
    chat.messages = {message(ChatMessage::Role::user, question), message(ChatMessage::Role::assistant, answer)};
    // If the calendar cannot give the day, the chat comes back without a time.
    if (!day) return chat;
    // The hour and minute on the calendar's clock of that day; its start when the clock skips them.
    const double start = *day;
    chat.updated = calendar.atTime(start, hour, minute).value_or(start);
    return chat;
}

// Ordered newest first, from today to ten days back. prepareChat forces a hover by one of these
// titles, so that title must be changed in both places.
std::vector<ChatSession> sampleChatSessions() {
    return {
        sampleSession("Posters with a lot of orange", "Here are 4 posters, 3 from Behance and a gig poster.", 0, 14,
                      41),
        sampleSession("Where\u2019s the invoice from March?", "Found it: a PDF you saved on 2 April.", 0, 11, 8),
        sampleSession("What did I save from Behance?", "12 things, mostly posters and type studies.", 1, 16, 12),
        sampleSession("Show me the fonts I have", "You have 34 fonts. 6 of them are serifs.", 3, 10, 0),
        sampleSession("Blue packaging I liked", "5 boxes and a bottle label.", 7, 9, 30),
        sampleSession("Screenshots with Figma in them", "8 screenshots from the last month.", 10, 15, 5),
    };
}

Reply cannedChatReply(const ChatRequest& request, bool answers, double holdSeconds) {
    // Here the reply is made from the request itself and sent in one piece, and holdSeconds has no
    // part in it. The other reply is the same for each request and comes in three pieces.
    if (answers) return ChatStandIn::eventStream({ChatStandIn::cannedAnswer(request.body)});
    return ChatStandIn::eventStream({"You saved three ", "posters: two from Behance ", "and one gig poster."},
                                    holdSeconds);
}

double prepareChat(QWidget*, const std::string& name) {
    // The long hold keeps the answer unfinished while chat-streaming is rendered; every other name
    // gets no hold.
    const double hold = name == "chat-streaming" ? 30 : 0;
    const bool answers = name == "chat-answers";
    // The replier is kept by the kit and called after this function has returned, so it captures
    // both values by copy.
    keptKit() = ChatStandIn::makeKit(name != "chat-setup", [answers, hold](const ChatRequest& request) {
        return cannedChatReply(request, answers, hold);
    });
    std::shared_ptr<ChatScreenModel> model = keptKit()->model;
    Screens& screens = Screens::shared();
    // The chat gets the library open in the window, and gets it before refreshPhase, so that the
    // phase is worked out with the library in place.
    if (AppModel* window = screens.model()) model->library().setReading(window->reading());
    screens.setChat(model);
    model->refreshPhase();
    QPointer<ChatScreenModel> held(model.get());
    // Fires from the event loop, so the branches below have already run and the panel opens on the
    // finished state.
    QTimer::singleShot(300, model.get(), [held] {
        if (!held) return;
        held->setOpen(true);
        held->refreshPhase();
    });

    // A reference to the rail's own set, so inserting here changes what it draws. Entries are the
    // visible texts, which have to match exactly.
    std::set<std::string>& hovered = ChatRail::forcedHover();
    double wait = 0.8;
    if (name == "chat-streaming") {
        model->send("Show me the posters I saved");
        wait = 1.2;
    } else if (name == "chat-answers") {
        runChatAnswers(held, {"What is kerning?", "How many posters do I have?", "Show me the posters"});
        wait = 1.6;
    } else if (name == "chat-thread") {
        // Loads the thread directly with the ready phase, so no question is sent.
        model->preset({sampleThread()}, ChatPhase::ready);
    } else if (name == "chat-empty-hover") {
        hovered.insert({"Show me the posters I saved", "New chat"});
    } else if (name == "chat-title-hover") {
        hovered.insert("Ask AI");
    } else if (name == "chat-close-hover") {
        hovered.insert("Close Ask AI");
    } else if (name == "chat-typed") {
        ChatComposer::forcedRing() = true;
        model->setInput("Posters with a lot of orange");
    } else if (name == "chat-title-menu") {
        model->preset(sampleChatSessions(), ChatPhase::ready);
        // Set before the timer above opens the panel, since the menu looks at it on appearing.
        ChatTitleMenu::openOnAppear() = true;
        wait = 1.4;
    } else if (name == "chat-history" || name == "chat-history-hover" || name == "chat-history-search") {
        model->preset(sampleChatSessions(), ChatPhase::ready);
        model->setShowingHistory(true);
        if (name == "chat-history-hover") hovered.insert({"What did I save from Behance?", "Back to the chat"});
        // The word occurs in none of the sample titles or answers, so the search shows its state
        // without matches.
        if (name == "chat-history-search") model->setHistoryQuery("zebra");
    } else if (name == "chat-history-empty") {
        model->preset({}, ChatPhase::ready);
        model->setShowingHistory(true);
    }
    // A name without a branch, such as chat-setup, gets the plain open panel and the default wait.
    return wait;
}

} // namespace roza::ChatScreens
