#pragma once

// The Ask AI history: the records of a chat and its messages, the chats file that keeps the most
// recent twenty (`chats.json` in the channel's support folder) and the small readings the rail shows
// of them: the day group of a chat, its short time text, the preview of its first answer and the ids
// of the items an answer found.

#include "base/Calendar.h"
#include "base/JSONValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class JSONElement;
class JSONWriter;

struct ChatMessage {
    enum class Role { user, assistant };

    Role role = Role::user;
    std::string content;
    std::optional<std::vector<JSONValue>> items; // {"id", "kind", "title"} of each item found
    std::optional<std::string> lang;             // carried through the file, never set by the rail
    bool error = false;                          // a failure note in place of an answer

    static std::optional<ChatMessage> fromJSON(const JSONElement& element);
    JSONValue json() const;
    // Writes json() as it stands, with no tree between.
    void write(JSONWriter& writer) const;
    // The text "id" of each found item that has one, in order.
    std::vector<std::string> foundIds() const;

    bool operator==(const ChatMessage& other) const;
};

struct ChatSession {
    static constexpr std::string_view kNewTitle = "New chat";

    std::string id; // lower-case UUID text
    std::string title{kNewTitle};
    std::vector<ChatMessage> messages;
    std::optional<double> updated; // milliseconds since 1970

    static std::optional<ChatSession> fromJSON(const JSONElement& element);
    JSONValue json() const;
    // Writes json() as it stands, with no tree between.
    void write(JSONWriter& writer) const;
    // The plain words of the first answer that is no failure note; nothing when it has none.
    std::optional<std::string> preview() const;

    // The most characters of a question that title its chat.
    static constexpr std::size_t kTitleCharacters = 48;
    // A question asked at `now` (milliseconds since 1970); the first one titles the chat.
    void addQuestion(const std::string& text, double now);
    // The answer so far to the last question: a new answer right after it, or the text of the one
    // there when the text is not shorter (pieces shown out of order never shorten an answer).
    void mergeAnswer(const std::string& text, const std::vector<JSONValue>& found);
    // A failure note at the end of the chat; it carries the found items only when no answer text came.
    void addFailure(const std::string& note, const std::string& textSoFar, const std::vector<JSONValue>& found);

    bool operator==(const ChatSession&) const = default;
};

// The day group of a chat in the history list.
enum class ChatDay { today, yesterday, earlier };

namespace ChatDays {
// "Today", "Yesterday", "Earlier".
std::string_view title(ChatDay day);
ChatDay of(std::optional<double> time, double now, const Calendar& calendar);
// "9:41 AM" today and yesterday, the weekday within the week, the day of the month within the year,
// the full day before it; in the calendar's zone and the locale's own patterns ("" for the default).
std::optional<std::string> timeText(std::optional<double> time, double now, const Calendar& calendar,
                                    const std::string& locale = "");
} // namespace ChatDays

// The text of inline Markdown without its markup: emphasis, strong and code marks, links and
// pictures to their text, autolinks to their address, backslash escapes to the character escaped.
// White space is kept as written.
std::string inlineMarkdownText(std::string_view markdown);

class ChatSessionStore {
public:
    static constexpr std::size_t kMostChats = 20;
    static constexpr std::string_view kFileName = "chats.json";
    // A chats file that could not be read is moved here once, before anything replaces it.
    static constexpr std::string_view kUnreadableName = "chats.json.unreadable";

    explicit ChatSessionStore(std::filesystem::path file) : file_(std::move(file)) {}
    // The running channel's chats file.
    static ChatSessionStore forChannel();

    const std::filesystem::path& file() const { return file_; }

    // The stored chats, at most twenty; nothing when the file is missing or cannot be read. A file
    // that exists but cannot be read or decoded is moved aside (to "chats.json.unreadable"), so the
    // next save does not wipe a history that only failed to read.
    std::vector<ChatSession> load() const;
    // Writes the first twenty chats, whole and atomically; a failure leaves the file as it was.
    void save(const std::vector<ChatSession>& chats) const;
    // The pretty JSON of the first twenty chats.
    static std::string encoded(const std::vector<ChatSession>& chats);

private:
    std::filesystem::path file_;
};

} // namespace roza
