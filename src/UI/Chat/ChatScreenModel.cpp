/*
 * Carries each change of the chat state through update(), which compares the published fields
 * before and after and emits a signal for those that differ. A question is stored and saved first,
 * then given to the engine, whose callbacks post back to the main actor and end in showPiece() and
 * finish(). Chats are saved when one is made or deleted, when a question is taken and when its
 * answer ends, but not for each piece.
 */
#include "UI/Chat/ChatScreenModel.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "chat/AskSearch.h"
#include "kit/Sounds.h"
#include "prefs/Prefs.h"

#include <QPointer>

#include <cmath>
#include <mutex>
#include <tuple>

namespace roza {

namespace {

double nowMillis() { return static_cast<double>(wallMillis()); }

void play(Sounds::Event event) {
    Sounds::onMain([event](Sounds& sounds) { sounds.playEvent(event); });
}

// The answer of one question as its pieces arrive on the engine's thread.
struct Pieces {
    // Guards the text, which the piece callback extends away from the main thread. The callback
    // shares ownership, so the text lives as long as the callback does.
    std::mutex lock;
    std::string text;
};

} // namespace

ChatScreenModel::ChatScreenModel(std::shared_ptr<Prefs> prefs, std::unique_ptr<Chat> chat, ChatSessionStore store,
                                 QObject* parent)
    : QObject(parent), prefs_(std::move(prefs)), library_(std::make_shared<ChatLibraryBox>()), store_(std::move(store)),
      chat_(chat ? std::move(chat) : Chat::live(prefs_)) {
    // The first stored chat becomes the current one; with no stored chats no id is set here.
    state_.width = prefs_->number(PrefKeys::aiRailWidth);
    state_.sessions = store_.load();
    if (!state_.sessions.empty()) state_.currentId = state_.sessions.front().id;
    std::shared_ptr<ChatLibraryBox> box = library_;
    // The providers hold the box itself and not the model, so the engine can call them without
    // touching the model or its lifetime.
    chat_->setProviders([box] { return box->reading(); }, [box] { return box->shownBoard(); });
    QPointer<ChatScreenModel> weak(this);
    chat_->setPrefsChanged([weak](const std::vector<std::string>&) {
        MainActor::post([weak] {
            // The pointer is tested inside the posted closure, on the main thread, because the
            // model may have gone between the post and its run.
            if (weak) weak->refreshPhase();
        });
    });
}

ChatScreenModel::~ChatScreenModel() = default;

// The change runs to its end before the first signal, so a slot for one field already sees the new
// values of the others. Sessions are not compared: the change itself returns whether they count as
// changed. Setting a field to the value it has emits nothing.
template <class Change> void ChatScreenModel::update(Change&& change) {
    const auto before = std::make_tuple(state_.open, state_.phase, state_.currentId, state_.input, state_.streaming,
                                        state_.showingHistory, state_.historyQuery, state_.width);
    const bool sessionsChanged = change();
    if (sessionsChanged) emit changed(Field::sessions);
    // The old values are a copy, but they are compared with the live state. If a slot changes
    // another field meanwhile, that field can be announced by the inner update and again here.
    const auto& [open, phase, currentId, input, streaming, showingHistory, historyQuery, width] = before;
    if (open != state_.open) emit changed(Field::open);
    if (phase != state_.phase) emit changed(Field::phase);
    if (currentId != state_.currentId) emit changed(Field::currentId);
    if (input != state_.input) emit changed(Field::input);
    if (streaming != state_.streaming) emit changed(Field::streaming);
    if (showingHistory != state_.showingHistory) emit changed(Field::showingHistory);
    if (historyQuery != state_.historyQuery) emit changed(Field::historyQuery);
    if (width != state_.width) emit changed(Field::width);
}

void ChatScreenModel::save() const { store_.save(state_.sessions); }

void ChatScreenModel::setOpen(bool open) {
    update([&] {
        state_.open = open;
        return false;
    });
}

void ChatScreenModel::setCurrentId(std::optional<std::string> id) {
    update([&] {
        state_.currentId = std::move(id);
        return false;
    });
}

void ChatScreenModel::setInput(std::string input) {
    update([&] {
        state_.input = std::move(input);
        return false;
    });
}

void ChatScreenModel::setShowingHistory(bool showing) {
    update([&] {
        state_.showingHistory = showing;
        return false;
    });
}

void ChatScreenModel::setHistoryQuery(std::string query) {
    update([&] {
        state_.historyQuery = std::move(query);
        return false;
    });
}

void ChatScreenModel::setWidth(double width) {
    update([&] {
        state_.width = width;
        return false;
    });
}

void ChatScreenModel::saveWidth() {
    // Stored as a whole number, cut towards zero: 412.9 is saved as 412, while the state keeps
    // 412.9.
    prefs_->set(PrefKeys::aiRailWidth, JSONValue::integer(static_cast<std::int64_t>(std::trunc(state_.width))));
}

void ChatScreenModel::refreshPhase() {
    const JSONValue readiness = chat_->readiness();
    const JSONValue* ready = readiness.valueForKey("ready");
    // A missing "ready", or one that is not a boolean, counts as not ready and shows the set-up
    // phase.
    const bool isReady = ready && ready->boolValue() && *ready->boolValue();
    update([&] {
        state_.phase = isReady ? ChatPhase::ready : ChatPhase::setup;
        return false;
    });
}

void ChatScreenModel::toggle() {
    if (state_.open) {
        setOpen(false);
        return;
    }
    // The rail opens first and the phase follows as a second change. setOpen() alone does not ask
    // for the phase.
    setOpen(true);
    refreshPhase();
}

// Announces the chats but does not save them, so the chats file keeps its contents.
void ChatScreenModel::preset(std::vector<ChatSession> chats, ChatPhase phase) {
    update([&] {
        state_.preset(std::move(chats), phase);
        return true;
    });
}

void ChatScreenModel::newChat() {
    update([&] {
        state_.newChat(ChatScreenState::newChatId(), nowMillis());
        return true;
    });
    save();
}

void ChatScreenModel::deleteChat(const std::string& id) {
    update([&] {
        state_.deleteChat(id);
        return true;
    });
    save();
}

void ChatScreenModel::send(const std::string& text) {
    std::optional<std::string> chatId;
    update([&] {
        chatId = state_.takeQuestion(text, nowMillis(), &ChatScreenState::newChatId);
        return chatId.has_value();
    });
    // No id means the state did not take the question: nothing is saved, played or asked.
    if (!chatId) return;
    // Saved before the engine is asked, so the question is stored even if no answer comes.
    save();
    play(Sounds::Event::aiSend);

    const ChatSession* chat = state_.session(*chatId);
    // Copied out of the session, which is only borrowed from the state.
    const std::string question = chat->messages.back().content;
    std::vector<JSONValue> found;
    // Items are looked up only for a question in search mode and with a library reading at hand.
    // The list is made once and goes with every piece and the result.
    if (Chat::questionMode(question) == Chat::QuestionMode::search)
        if (const std::optional<LibraryReading> reading = library_->reading())
            found = ChatScreenState::foundItems(
                AskSearch::shared().find(question, ChatScreenState::kMostFoundItems, *reading),
                reading->root().string());

    auto pieces = std::make_shared<Pieces>();
    QPointer<ChatScreenModel> weak(this);
    chat_->ask(
        state_.conversation(*chatId),
        [pieces, weak, found, id = *chatId](const std::string& piece) {
            std::string soFar;
            {
                std::lock_guard guard(pieces->lock);
                pieces->text += piece;
                soFar = pieces->text;
            }
            // Posts the whole text so far, not the new piece: "Hel" and then "lo" arrive as "Hel"
            // and "Hello". The post is made after the lock is released.
            MainActor::post([weak, soFar = std::move(soFar), found, id] {
                if (weak) weak->showPiece(soFar, found, id);
            });
        },
        [weak, found, id = *chatId](JSONValue result) {
            MainActor::post([weak, result = std::move(result), found, id] {
                if (weak) weak->finish(result, found, id);
            });
        });
}

void ChatScreenModel::showPiece(const std::string& text, const std::vector<JSONValue>& found,
                                const std::string& chatId) {
    update([&] {
        state_.showPiece(text, found, chatId);
        return true;
    });
}

void ChatScreenModel::finish(const JSONValue& result, const std::vector<JSONValue>& found, const std::string& chatId) {
    ChatScreenState::Ending ending;
    update([&] {
        ending = state_.finish(result, found, chatId);
        return true;
    });
    // The ending is filled in during the update, so sounds and the new phase come after the fields
    // are announced.
    if (ending.sound == ChatScreenState::Ending::Sound::ready) play(Sounds::Event::aiReady);
    if (ending.sound == ChatScreenState::Ending::Sound::error) play(Sounds::Event::inlineError);
    if (ending.refreshPhase) refreshPhase();
    save();
}

void ChatScreenModel::stopOrDictate(const std::function<void()>& focus) {
    // Runs outside update(), so this call announces no field itself. Only when the state reports a
    // stop is the engine cancelled.
    if (state_.stop()) {
        chat_->cancel();
        play(Sounds::Event::aiStop);
        return;
    }
    // While the phase is still being checked or needs set-up, the button does nothing, not even
    // move the focus.
    if (state_.phase != ChatPhase::ready) return;
    if (focus) focus();
    QPointer<ChatScreenModel> weak(this);
    MainActor::post([weak] {
        // Both the model and the handler are tested when the turn comes, as either may be gone or
        // unset by then.
        if (weak && weak->dictate) weak->dictate();
    });
}

} // namespace roza
