/*
 * Keeps the chats and the state of one question at a time. A question passes through takeQuestion,
 * then showPiece for each longer text, then finish; takeQuestion turns `streaming` on and finish
 * turns it off, and no second question is taken in between. The later steps find their chat by id,
 * because the list can be reordered or the chat deleted while the answer runs. Pointers given out
 * by the lookups and the history filters point into `sessions` and hold only until that list
 * changes.
 */
#include "chat/ChatScreenState.h"

#include "base/Digest.h"
#include "base/Text.h"

#include <algorithm>

namespace roza {

const ChatSession* ChatScreenState::current() const { return currentId ? session(*currentId) : nullptr; }

ChatSession* ChatScreenState::session(std::string_view id) {
    for (ChatSession& chat : sessions)
        if (chat.id == id) return &chat;
    return nullptr;
}

const ChatSession* ChatScreenState::session(std::string_view id) const {
    // The cast only shares the lookup: the other overload changes nothing, and its result becomes
    // const again here.
    return const_cast<ChatScreenState*>(this)->session(id);
}

bool ChatScreenState::blank() const {
    if (phase != ChatPhase::ready || streaming) return false;
    const ChatSession* shown = current();
    return !shown || shown->messages.empty();
}

bool ChatScreenState::canSend() const { return phase == ChatPhase::ready && !streaming && !trimmed(input).empty(); }

std::string ChatScreenState::trimmedHistoryQuery() const { return trimmedWhere(historyQuery, isBlank); }

std::vector<const ChatSession*> ChatScreenState::filteredSessions() const {
    // An empty query lets every chat through, so the unfiltered history takes the same road.
    const std::string query = fullLowercased(trimmedHistoryQuery());
    std::vector<const ChatSession*> out;
    out.reserve(sessions.size());
    for (const ChatSession& chat : sessions) {
        if (query.empty() || fullLowercased(chat.title).find(query) != std::string::npos) {
            out.push_back(&chat);
            continue;
        }
        // The preview is worked out only after the title has missed, since it has to read the
        // answer's Markdown.
        const std::optional<std::string> preview = chat.preview();
        if (preview && fullLowercased(*preview).find(query) != std::string::npos) out.push_back(&chat);
    }
    return out;
}

std::vector<ChatScreenState::HistoryGroup> ChatScreenState::historyGroups(double now, const Calendar& calendar) const {
    const std::vector<const ChatSession*> chats = filteredSessions();
    std::vector<HistoryGroup> groups;
    // The order of this list is the order of the groups. ChatDays::of gives a chat one day, so it
    // lands in one group, and within a group the chats keep their order from `sessions`.
    for (ChatDay day : {ChatDay::today, ChatDay::yesterday, ChatDay::earlier}) {
        std::vector<const ChatSession*> those;
        for (const ChatSession* chat : chats)
            if (ChatDays::of(chat->updated, now, calendar) == day) those.push_back(chat);
        if (!those.empty()) groups.emplace_back(day, std::move(those));
    }
    return groups;
}

void ChatScreenState::preset(std::vector<ChatSession> chats, ChatPhase newPhase) {
    sessions = std::move(chats);
    // The id is read from `sessions` because `chats` has already been moved from.
    currentId = sessions.empty() ? std::nullopt : std::optional<std::string>(sessions.front().id);
    phase = newPhase;
}

void ChatScreenState::newChat(std::string id, double now) {
    ChatSession chat;
    chat.id = std::move(id);
    chat.updated = now;
    // Copied before the chat is moved into the list, which would leave its id unspecified.
    currentId = chat.id;
    sessions.insert(sessions.begin(), std::move(chat));
    input.clear();
    showingHistory = false;
}

void ChatScreenState::deleteChat(std::string_view id) {
    std::erase_if(sessions, [&](const ChatSession& chat) { return chat.id == id; });
    // Another chat stays shown if it was the shown one. With no chats left nothing is shown, and
    // the next question starts a new chat.
    if (currentId == id) currentId = sessions.empty() ? std::nullopt : std::optional<std::string>(sessions.front().id);
}

std::optional<std::string> ChatScreenState::takeQuestion(std::string_view text, double now,
                                                         const std::function<std::string()>& newId) {
    const std::string question = trimmed(text);
    // The same conditions as canSend, but tested on the text handed in, which need not be the
    // composer's.
    if (question.empty() || streaming || phase != ChatPhase::ready) return std::nullopt;
    std::string id;
    // An id in `currentId` that names no chat counts as nothing shown, so this question also gets
    // a new chat.
    if (const ChatSession* shown = current()) {
        id = shown->id;
    } else {
        ChatSession chat;
        chat.id = newId();
        chat.title = clippedCharacters(question, ChatSession::kTitleCharacters);
        chat.updated = std::nullopt;
        id = chat.id;
        sessions.insert(sessions.begin(), std::move(chat));
        currentId = id;
    }
    // Looked up again by id because inserting a chat can move the others in memory. The search
    // finds one on both paths: the shown chat or the one just inserted.
    auto at = std::find_if(sessions.begin(), sessions.end(), [&](const ChatSession& chat) { return chat.id == id; });
    at->addQuestion(question, now);
    // Moves this chat to the front and the ones before it down by one: with A, B, C, a question in
    // C leaves C, A, B.
    if (at != sessions.begin()) std::rotate(sessions.begin(), at, at + 1);
    input.clear();
    streaming = true;
    // Cleared for the new question, or an earlier stop would silence the sound at its end.
    stopped = false;
    return id;
}

JSONValue ChatScreenState::conversation(std::string_view chatId) const {
    JSONValue::Array messages;
    if (const ChatSession* chat = session(chatId)) {
        for (const ChatMessage& message : chat->messages) {
            // A failure note is shown as an assistant message but is not something the model said,
            // so it is not sent back to it.
            if (message.error) continue;
            JSONObject object;
            object.set("role", JSONValue::string(message.role == ChatMessage::Role::user ? "user" : "assistant"));
            object.set("content", JSONValue::string(message.content));
            messages.push_back(JSONValue::object(std::move(object)));
        }
    }
    return JSONValue::array(std::move(messages));
}

void ChatScreenState::showPiece(const std::string& text, const std::vector<JSONValue>& found, std::string_view chatId) {
    // `text` is the whole answer so far, not just the new part. If the chat was deleted meanwhile,
    // the piece is dropped.
    if (ChatSession* chat = session(chatId)) chat->mergeAnswer(text, found);
}

// Missing members, or members of the wrong type, read as no text, not ok and no reason, so an
// empty result ends as a failure with the standard note.
ChatScreenState::Ending ChatScreenState::finish(const JSONValue& result, const std::vector<JSONValue>& found,
                                                std::string_view chatId) {
    const JSONValue* textValue = result.valueForKey("text");
    const std::string text = textValue && textValue->stringValue() ? *textValue->stringValue() : std::string();
    // Shown even when the result is a failure, so that a partial answer stays in the chat above
    // the note.
    if (!text.empty()) showPiece(text, found, chatId);
    streaming = false;
    const JSONValue* okValue = result.valueForKey("ok");
    const bool ok = okValue && okValue->boolValue() && *okValue->boolValue();
    const JSONValue* reasonValue = result.valueForKey("reason");
    const std::optional<std::string> reason = reasonValue && reasonValue->stringValue()
                                                  ? std::optional<std::string>(*reasonValue->stringValue())
                                                  : std::nullopt;
    Ending ending;
    // After a stop by the user the sound stays at none, whatever the result says.
    if (!stopped) ending.sound = ok ? Ending::Sound::ready : Ending::Sound::error;
    // A cancelled question gets no failure note; the text received so far is all that remains of
    // it.
    if (ok || reason == "cancelled") return ending;
    const bool notConfigured = reason == "not-configured";
    const JSONValue* detail = result.valueForKey("detail");
    const bool hasDetail = detail && detail->stringValue() && !detail->stringValue()->empty();
    // The service's own words are used only when there are some and the reason is not a missing
    // set-up. "not-configured" shows the standard note even if a detail came with it.
    const std::string note = notConfigured || !hasDetail ? std::string(kNoServiceNote) : *detail->stringValue();
    if (ChatSession* chat = session(chatId)) chat->addFailure(note, text, found);
    ending.refreshPhase = notConfigured;
    return ending;
}

// Only leaves a mark for finish: `streaming` stays on until the result arrives, so no new question
// can be taken in between.
bool ChatScreenState::stop() {
    if (!streaming) return false;
    stopped = true;
    return true;
}

std::vector<JSONValue> ChatScreenState::foundItems(const std::vector<LibraryItem>& items, const std::string& root) {
    std::vector<JSONValue> out;
    out.reserve(items.size());
    for (const LibraryItem& item : items) {
        JSONObject object;
        object.set("id", JSONValue::string(item.id));
        object.set("kind", JSONValue::string(item.kind));
        object.set("title", JSONValue::string(item.title));
        object.set("library", JSONValue::string(root));
        out.push_back(JSONValue::object(std::move(object)));
    }
    return out;
}

std::string ChatScreenState::newChatId() { return asciiLowercased(uuidString()); }

} // namespace roza
