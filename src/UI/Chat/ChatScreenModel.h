#pragma once

// The one model behind the Ask AI rail: the state of ChatScreenState, published field by field
// through `changed`, with the engine it asks, the chats file it saves to and the box through which
// the engine reads the window's library and board. Main thread only, but for the box; an answer's
// pieces come back from the engine's thread through the main actor, holding the model weakly.

#include "chat/Chat.h"
#include "chat/ChatLibraryBox.h"
#include "chat/ChatScreenState.h"
#include "chat/ChatSession.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class Prefs;

class ChatScreenModel : public QObject {
    Q_OBJECT
public:
    // The published fields.
    enum class Field { open, phase, sessions, currentId, input, streaming, showingHistory, historyQuery, width };

    // Over the preferences and the chats file; without an engine it makes the live one. Reads the
    // width and the chats; the phase stays `checking` until something asks.
    ChatScreenModel(std::shared_ptr<Prefs> prefs, std::unique_ptr<Chat> chat, ChatSessionStore store,
                    QObject* parent = nullptr);
    ~ChatScreenModel() override;

    const ChatScreenState& state() const { return state_; }
    bool open() const { return state_.open; }
    ChatPhase phase() const { return state_.phase; }
    const std::vector<ChatSession>& sessions() const { return state_.sessions; }
    const std::optional<std::string>& currentId() const { return state_.currentId; }
    const std::string& input() const { return state_.input; }
    bool streaming() const { return state_.streaming; }
    bool showingHistory() const { return state_.showingHistory; }
    const std::string& historyQuery() const { return state_.historyQuery; }
    double width() const { return state_.width; }
    const ChatSession* current() const { return state_.current(); }
    bool blank() const { return state_.blank(); }
    bool canSend() const { return state_.canSend(); }

    Chat& chat() { return *chat_; }
    const ChatSessionStore& store() const { return store_; }
    ChatLibraryBox& library() { return *library_; }
    const std::shared_ptr<Prefs>& prefs() const { return prefs_; }

    // What the views set directly.
    void setOpen(bool open);
    void setCurrentId(std::optional<std::string> id);
    void setInput(std::string input);
    void setShowingHistory(bool showing);
    void setHistoryQuery(std::string query);
    // While the rail's edge is dragged; saveWidth stores it when the drag ends.
    void setWidth(double width);
    void saveWidth();

    // Sets the phase from the engine's readiness.
    void refreshPhase();
    // Opens the rail (and asks for the phase) or closes it.
    void toggle();
    // Shows these chats, the first one current, in this phase (the snapshots' fixed screens).
    void preset(std::vector<ChatSession> chats, ChatPhase phase);
    void newChat();
    void deleteChat(const std::string& id);

    // Sends a question: into the shown chat (or a new one), saved, answered by the engine piece by
    // piece, ended with the answer or a failure note, and saved again.
    void send(const std::string& text);
    // The composer's stop-or-dictate button: stops the answer under way; else, when ready, gives the
    // field the keyboard (`focus`) and starts dictation on the next turn.
    void stopOrDictate(const std::function<void()>& focus);
    // How dictation starts. This desktop offers no system dictation, so by default it does nothing.
    std::function<void()> dictate;

signals:
    void changed(roza::ChatScreenModel::Field field);

private:
    // Runs a change of the state and announces every published field it changed.
    template <class Change> void update(Change&& change);
    void showPiece(const std::string& text, const std::vector<JSONValue>& found, const std::string& chatId);
    void finish(const JSONValue& result, const std::vector<JSONValue>& found, const std::string& chatId);
    void save() const;

    ChatScreenState state_;
    std::shared_ptr<Prefs> prefs_;
    std::shared_ptr<ChatLibraryBox> library_; // shared with the engine's providers
    ChatSessionStore store_;
    std::unique_ptr<Chat> chat_; // last: it ends its asks before the rest goes
};

} // namespace roza
