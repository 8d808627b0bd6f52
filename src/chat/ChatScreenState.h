#pragma once

// What the Ask AI rail shows and the rules that change it, without a window: whether the rail is
// open, the readiness of the chat service, the chats and the shown one, the composer's text, the
// answer under way, the history list's state and the rail's width; starting, deleting and searching
// chats; and the road of one question (taking it into its chat, the conversation sent, the answer
// shown as it streams, and the end of it). The window's screen model holds one and does the saving,
// the asking and the sounds the road calls for.

#include "base/Calendar.h"
#include "base/JSONValue.h"
#include "chat/ChatSession.h"
#include "library/LibraryItem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// The readiness of the chat service: nothing tested yet, no usable service (the set-up card), or
// ready for questions.
enum class ChatPhase { checking, setup, ready };

struct ChatScreenState {
    static constexpr double kLeastWidth = 260;
    static constexpr double kMostWidth = 760;
    static constexpr double kDefaultWidth = 340;
    // The most items a question shows under its answer.
    static constexpr std::size_t kMostFoundItems = 8;
    // The note of a question that found no service, or whose failure came without words.
    static constexpr std::string_view kNoServiceNote =
        "Chat needs an AI first. Add your ChatGPT, Claude or Gemini key in Settings \u203a AI.";

    bool open = false;
    ChatPhase phase = ChatPhase::checking;
    std::vector<ChatSession> sessions; // most recent first: the shown and the stored order
    std::optional<std::string> currentId;
    std::string input;
    bool streaming = false;
    bool showingHistory = false;
    std::string historyQuery;
    double width = kDefaultWidth;
    bool stopped = false; // the user stopped the answer under way

    // The first chat with `currentId`; nothing when it names none.
    const ChatSession* current() const;
    // The first chat with the id.
    ChatSession* session(std::string_view id);
    const ChatSession* session(std::string_view id) const;
    // Ready, with nothing shown or an empty chat, and nothing streaming: the starter questions show.
    bool blank() const;
    // Ready, nothing streaming, and something typed besides white space.
    bool canSend() const;
    // The history query without blanks and tabs at its ends (a line break there stays part of it):
    // what the search looks for and the empty history names.
    std::string trimmedHistoryQuery() const;
    // The chats whose title, or else whose preview, holds the trimmed query in any letter case.
    std::vector<const ChatSession*> filteredSessions() const;
    // The filtered chats by day, today first, days without chats left out.
    using HistoryGroup = std::pair<ChatDay, std::vector<const ChatSession*>>;
    std::vector<HistoryGroup> historyGroups(double now, const Calendar& calendar) const;

    // Shows these chats, the first one current, in this phase (the snapshots' fixed screens).
    void preset(std::vector<ChatSession> chats, ChatPhase newPhase);
    // An empty chat titled "New chat" at the top, shown.
    void newChat(std::string id, double now);
    // Removes every chat with the id; a removed shown chat gives way to the first one left.
    void deleteChat(std::string_view id);

    // Takes a question into the shown chat (a new one when none is shown), which moves to the top,
    // clears the composer and starts streaming. Gives the chat's id, or nothing when the question is
    // refused: blank, an answer under way, or not ready.
    std::optional<std::string> takeQuestion(std::string_view text, double now,
                                            const std::function<std::string()>& newId);
    // The chat's messages as sent to the service: {"role", "content"} each, failure notes left out.
    JSONValue conversation(std::string_view chatId) const;
    // Shows the answer so far in the chat, if it still exists.
    void showPiece(const std::string& text, const std::vector<JSONValue>& found, std::string_view chatId);

    // How a question ended, for the sound and the phase.
    struct Ending {
        enum class Sound { none, ready, error };
        Sound sound = Sound::none;
        bool refreshPhase = false; // no service was set: the phase must be asked again
    };
    // Ends the question with the engine's result: the last text, the failure note, streaming off.
    Ending finish(const JSONValue& result, const std::vector<JSONValue>& found, std::string_view chatId);
    // Marks the answer under way as stopped by the user; false when nothing streams.
    bool stop();

    // The {"id", "kind", "title", "library"} of each item found in the library at `root`: a tile acts
    // on the window only while that library is the one shown.
    static std::vector<JSONValue> foundItems(const std::vector<LibraryItem>& items, const std::string& root);
    // A new chat id: a random UUID in lower case.
    static std::string newChatId();
};

} // namespace roza
