/*
 * Holds the chats as records, changes them as questions and answers come in, and keeps them in one
 * JSON file. Loading goes from the file through ChatSession::fromJSON to ChatMessage::fromJSON,
 * dropping single records it cannot use; saving goes the other way through the write methods.
 * Previews pass the first answer through a small inline Markdown reader that splits text into
 * pieces and then pairs the emphasis marks. The day functions sort a chat's time by calendar day
 * and choose how it is written.
 */
#include "chat/ChatSession.h"

#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "prefs/Channel.h"

#include <cmath>
#include <limits>
#include <system_error>

namespace roza {

namespace fs = std::filesystem;

// ---- Records

std::optional<ChatMessage> ChatMessage::fromJSON(const JSONElement& element) {
    // A message is lost only when it is not an object or has no known role. A wrong type in
    // another member leaves that member at its default and keeps the rest.
    if (!element.isObject()) return std::nullopt;
    // Keys matched by their bytes: no other text is canonically equal to a plain ASCII word.
    static constexpr std::string_view keys[] = {"content", "error", "items", "lang", "role"};
    std::optional<JSONElement> slots[std::size(keys)];
    element.collectMembers(keys, std::size(keys), slots);
    // The names are bound by position, so they must stay in the order of `keys`; swapping two of
    // them would still compile and would read the wrong members.
    const auto& [content, error, items, lang, role] = slots;
    const std::optional<std::string_view> roleText = role ? role->string() : std::nullopt;
    if (!roleText) return std::nullopt;
    ChatMessage message;
    if (*roleText == "user")
        message.role = Role::user;
    else if (*roleText == "assistant")
        message.role = Role::assistant;
    else
        return std::nullopt;
    if (const auto text = content ? content->string() : std::nullopt) message.content = std::string(*text);
    if (items && items->isArray()) {
        std::vector<JSONValue> found;
        found.reserve(items->count());
        // Items are taken as they are, without a check of their members; foundIds does its own
        // checking when it reads them.
        for (const JSONElement item : items->elements()) found.push_back(item.value());
        message.items = std::move(found);
    }
    // An empty language is read as none, so such a member is gone after the next save.
    if (const auto text = lang ? lang->string() : std::nullopt; text && !text->empty())
        message.lang = std::string(*text);
    if (const auto flag = error ? error->boolean() : std::nullopt) message.error = *flag;
    return message;
}

// Members that say nothing are left out: `error` unless it is true, `items` and `lang` unless they
// are set. A set but empty item list is still written, so it stays different from no list.
JSONValue ChatMessage::json() const {
    JSONObject object;
    object.set("content", JSONValue::string(content));
    if (error) object.set("error", JSONValue::boolean(true));
    if (items) object.set("items", JSONValue::array(*items));
    if (lang) object.set("lang", JSONValue::string(*lang));
    object.set("role", JSONValue::string(role == Role::user ? "user" : "assistant"));
    return JSONValue::object(std::move(object));
}

// Writes the same members in the same order as json(), without building the value first. A member
// added to one belongs in the other and in fromJSON too.
void ChatMessage::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& object) {
        object.key("content").writeString(content);
        if (error) object.key("error").writeBool(true);
        if (items)
            object.key("items").writeArray([&](ArrayWriter& array) {
                for (const JSONValue& item : *items) array.element().writeValue(item);
            });
        if (lang) object.key("lang").writeString(*lang);
        object.key("role").writeString(role == Role::user ? "user" : "assistant");
    });
}

// Items without a text id are passed over, so the result can be shorter than `items` and its
// positions need not match.
std::vector<std::string> ChatMessage::foundIds() const {
    std::vector<std::string> ids;
    if (!items) return ids;
    for (const JSONValue& item : *items)
        if (const JSONValue* id = item.valueForKey("id"); id && id->stringValue()) ids.push_back(*id->stringValue());
    return ids;
}

// The items are compared pairwise with equals, so their order matters. No list and an empty list
// count as different.
bool ChatMessage::operator==(const ChatMessage& other) const {
    if (role != other.role || content != other.content || lang != other.lang || error != other.error) return false;
    if (items.has_value() != other.items.has_value()) return false;
    if (!items) return true;
    if (items->size() != other.items->size()) return false;
    for (std::size_t k = 0; k < items->size(); ++k)
        if (!(*items)[k].equals((*other.items)[k])) return false;
    return true;
}

namespace {

// A finite time as the whole milliseconds the file keeps: rounded, and held to the signed range a
// time read from an edited file can lie beyond (converting such a double would be undefined).
std::int64_t wholeMilliseconds(double milliseconds) {
    // Two to the 63rd is exact as a double, while the largest signed value, one less, is not;
    // hence the test with >= against this bound. The lower limit itself fits, so the test below it
    // is strict. NaN would slip past both, which is why callers check for a finite time first.
    constexpr double twoTo63 = 9223372036854775808.0;
    const double rounded = std::round(milliseconds);
    if (rounded >= twoTo63) return std::numeric_limits<std::int64_t>::max();
    if (rounded < -twoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

} // namespace

std::optional<ChatSession> ChatSession::fromJSON(const JSONElement& element) {
    if (!element.isObject()) return std::nullopt;
    static constexpr std::string_view keys[] = {"id", "messages", "title", "updatedAt"};
    std::optional<JSONElement> slots[std::size(keys)];
    element.collectMembers(keys, std::size(keys), slots);
    const auto& [id, messages, title, updated] = slots;
    const std::optional<std::string_view> idText = id ? id->string() : std::nullopt;
    // Chats are found by their id, so one without an id, or with an empty one, is dropped with all
    // its messages.
    if (!idText || idText->empty()) return std::nullopt;
    ChatSession chat;
    chat.id = std::string(*idText);
    if (const auto text = title ? title->string() : std::nullopt) chat.title = std::string(*text);
    if (messages && messages->isArray()) {
        chat.messages.reserve(messages->count());
        // A message that cannot be read is left out by itself; the others keep their order.
        for (const JSONElement message : messages->elements())
            if (auto read = ChatMessage::fromJSON(message)) chat.messages.push_back(std::move(*read));
    }
    if (updated) {
        // A whole number in the signed range as it is; any other number (a fraction, or a whole
        // one beyond that range) as its double, when finite.
        if (const auto whole = updated->signedInteger())
            chat.updated = static_cast<double>(*whole);
        else if (const auto number = updated->number(); number && std::isfinite(*number))
            chat.updated = *number;
    }
    return chat;
}

JSONValue ChatSession::json() const {
    JSONObject object;
    object.set("id", JSONValue::string(id));
    JSONValue::Array list;
    list.reserve(messages.size());
    for (const ChatMessage& message : messages) list.push_back(message.json());
    object.set("messages", JSONValue::array(std::move(list)));
    object.set("title", JSONValue::string(title));
    // An unset or non-finite time is left out, and the chat then reads back without a time, which
    // ChatDays::of counts as earlier.
    if (updated && std::isfinite(*updated)) object.set("updatedAt", JSONValue::integer(wholeMilliseconds(*updated)));
    return JSONValue::object(std::move(object));
}

// The streamed twin of json(): same members, same order, same rule for the time. The two have to
// be changed together.
void ChatSession::write(JSONWriter& writer) const {
    writer.writeObject([&](ObjectWriter& object) {
        object.key("id").writeString(id);
        object.key("messages").writeArray([&](ArrayWriter& array) {
            for (const ChatMessage& message : messages) message.write(array.element());
        });
        object.key("title").writeString(title);
        if (updated && std::isfinite(*updated)) object.key("updatedAt").writeInteger(wholeMilliseconds(*updated));
    });
}

// Uses the first assistant message that is not a failure note and joins its words with single
// spaces, so line breaks vanish. If that message comes out empty there is no preview; later
// answers are not tried.
std::optional<std::string> ChatSession::preview() const {
    for (const ChatMessage& message : messages) {
        if (message.role != ChatMessage::Role::assistant || message.error) continue;
        std::string out;
        for (const std::string& word : whiteSpaceWords(inlineMarkdownText(message.content))) {
            if (!out.empty()) out += ' ';
            out += word;
        }
        if (out.empty()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

void ChatSession::addQuestion(const std::string& text, double now) {
    // Only the first question names the chat, replacing whatever title it had; later ones leave
    // the title alone.
    if (messages.empty()) title = clippedCharacters(text, kTitleCharacters);
    ChatMessage question;
    question.role = ChatMessage::Role::user;
    question.content = text;
    messages.push_back(std::move(question));
    updated = now;
}

// Takes the whole answer so far, so calling it again with the same text changes nothing. The
// answer belongs to the last question: the first assistant message after it that is not a failure
// note is updated, and if there is none, a new one is inserted.
void ChatSession::mergeAnswer(const std::string& text, const std::vector<JSONValue>& found) {
    // Stays 0 in a chat without a question, so the search covers all messages and a new answer
    // goes to the front.
    std::size_t after = 0; // the position right after the last question
    for (std::size_t k = messages.size(); k > 0; --k)
        if (messages[k - 1].role == ChatMessage::Role::user) {
            after = k;
            break;
        }
    for (std::size_t k = after; k < messages.size(); ++k) {
        ChatMessage& message = messages[k];
        if (message.role != ChatMessage::Role::assistant || message.error) continue;
        // A text that extends the answer is never shorter; only another text needs counting.
        if (text.starts_with(message.content) || characterCount(text) >= characterCount(message.content))
            message.content = text;
        // Reached whether or not the text was taken. The found items are not looked at here: they
        // are attached only when the answer is first created.
        return;
    }
    ChatMessage answer;
    answer.role = ChatMessage::Role::assistant;
    answer.content = text;
    if (!found.empty()) answer.items = found;
    // Placed right after the question and not at the end, so the answer stands above a failure
    // note that is already there.
    messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(after), std::move(answer));
}

void ChatSession::addFailure(const std::string& note, const std::string& textSoFar,
                             const std::vector<JSONValue>& found) {
    ChatMessage failure;
    failure.role = ChatMessage::Role::assistant;
    failure.content = note;
    // With some text, mergeAnswer has already had the chance to put the items on the answer; they
    // go on the note only when there is no text to carry them.
    if (textSoFar.empty() && !found.empty()) failure.items = found;
    failure.error = true;
    messages.push_back(std::move(failure));
}

// ---- Inline Markdown

namespace {

// The four ranges are the ASCII marks around the digits and letters. A backslash counts as an
// escape only before one of these.
bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The position is signed so that a caller can ask for the one before the text, -1. Both edges
// count as blank, which lets marks at the very start only open and marks at the very end only
// close.
bool isBlankOrEdge(std::string_view text, std::ptrdiff_t at) {
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(text.size())) return true;
    const char c = text[static_cast<std::size_t>(at)];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An edge is not alphanumeric here, so an underscore at the start or end of the text is never
// taken as part of a word.
bool isAlphanumericAt(std::string_view text, std::ptrdiff_t at) {
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(text.size())) return false;
    return isWordByte(static_cast<unsigned char>(text[static_cast<std::size_t>(at)]));
}

// The end of a bracketed text that starts at `open` ('['), or npos; brackets nest, escapes count.
std::size_t closingBracket(std::string_view text, std::size_t open) {
    // For "[a [b] c]" the depth goes 1, 2, 1, 0 and the last bracket, at 8, is the answer. A
    // backslash skips the byte after it, so an escaped bracket does not count.
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '[') {
            ++depth;
        } else if (text[at] == ']' && --depth == 0) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The end of "(destination)" that starts at `open`, or npos.
std::size_t closingParenthesis(std::string_view text, std::size_t open) {
    // Callers pass the position right after a closing bracket, which may be the end of the text.
    // Anything but an opening parenthesis there means this is not a link.
    if (open >= text.size() || text[open] != '(') return std::string_view::npos;
    // Parentheses nest as the brackets do, so a destination may contain a pair. A blank line
    // inside the outer pair ends the search, which keeps an unclosed parenthesis from reaching
    // into the next paragraph.
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '(') {
            ++depth;
        } else if (text[at] == ')' && --depth == 0) {
            return at;
        } else if (text[at] == '\n' && depth == 1 && at + 1 < text.size() && text[at + 1] == '\n') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// Either plain text, with no delimiter, or one run of emphasis marks. Pairing shortens the text of
// a run, and whatever is left of it is printed as it stands.
struct Piece {
    std::string text;
    char delimiter = 0; // '*' or '_' for a run of emphasis marks
    bool canOpen = false;
    bool canClose = false;
};

// Cuts the text into plain pieces and runs of marks, in order, without deciding which marks belong
// together; inlineMarkdownText does that afterwards. Each branch moves `at` forward, so the loop
// ends on any input, and syntax left unclosed comes out as plain text.
void readInline(std::string_view text, std::vector<Piece>& pieces) {
    const auto literal = [&](std::string_view part) {
        // Plain text joins the piece before it unless that is a run of marks, which must stay a
        // piece of its own to be paired.
        if (pieces.empty() || pieces.back().delimiter) pieces.push_back({});
        pieces.back().text += part;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        // An escaped mark goes in as plain text and so takes no part in pairing: "\*a\*" gives
        // "*a*". Before a letter the backslash itself is kept, by the last branch.
        if (c == '\\' && at + 1 < text.size() && isAsciiPunctuation(text[at + 1])) {
            literal(text.substr(at + 1, 1));
            at += 2;
        } else if (c == '`') {
            std::size_t run = at;
            while (run < text.size() && text[run] == '`') ++run;
            const std::string_view fence = text.substr(at, run - at);
            // The code ends at the next run of as many backticks. What lies between is copied
            // unread, so the star in "`a*b`" survives. Without an end, the backticks are printed
            // and reading goes on right after them.
            const std::size_t close = text.find(fence, run);
            if (close == std::string_view::npos) {
                literal(fence);
                at = run;
            } else {
                literal(text.substr(run, close - run));
                at = close + fence.size();
            }
        } else if (c == '<') {
            const std::size_t close = text.find('>', at);
            const std::string_view inside =
                close == std::string_view::npos ? std::string_view() : text.substr(at + 1, close - at - 1);
            const std::size_t colon = inside.find(':');
            // A web or mail address in angle brackets is kept without them. It needs a colon with
            // at least two characters before it, or an @, and no space, line feed or second "<".
            // So "<mailto:me>" gives "mailto:me", while "<b>" stays as written. With no ">" found,
            // `inside` is empty and this is false, so `close` is not used.
            const bool autolink =
                !inside.empty() && inside.find_first_of(" <\n") == std::string_view::npos &&
                ((colon != std::string_view::npos && colon >= 2) || inside.find('@') != std::string_view::npos);
            if (autolink) {
                literal(inside);
                at = close + 1;
            } else {
                literal("<");
                ++at;
            }
        } else if (c == '[' || (c == '!' && at + 1 < text.size() && text[at + 1] == '[')) {
            // For an image the bracket is one past the "!", and its description is treated like
            // the text of a link.
            const std::size_t open = c == '!' ? at + 1 : at;
            const std::size_t close = closingBracket(text, open);
            const std::size_t end =
                close == std::string_view::npos ? std::string_view::npos : closingParenthesis(text, close + 1);
            if (end == std::string_view::npos) {
                // Only the "[" or "![" is printed as text; reading resumes right behind it, so
                // marks inside the brackets still count.
                literal(text.substr(at, open + 1 - at));
                at = open + 1;
            } else {
                // The link's words are read into the same list and its destination is dropped:
                // "see [the *docs*](x)" ends as "see the docs".
                readInline(text.substr(open + 1, close - open - 1), pieces);
                at = end + 1;
            }
        } else if (c == '*' || c == '_') {
            std::size_t run = at;
            while (run < text.size() && text[run] == c) ++run;
            const auto before = static_cast<std::ptrdiff_t>(at) - 1;
            const auto after = static_cast<std::ptrdiff_t>(run);
            // A run can open when something other than a blank follows it and close when something
            // other than a blank precedes it. In "2 * 3" it can do neither, so the star stays.
            const bool leftFlanking = !isBlankOrEdge(text, after);
            const bool rightFlanking = !isBlankOrEdge(text, before);
            Piece piece{std::string(text.substr(at, run - at)), c, leftFlanking, rightFlanking};
            if (c == '_' && isAlphanumericAt(text, before) && isAlphanumericAt(text, after))
                piece.canOpen = piece.canClose = false; // snake_case stays as written
            pieces.push_back(std::move(piece));
            at = run;
        } else {
            // Starting one past `at` takes at least one character, which also covers a "!" without
            // a bracket and a backslash that escapes nothing.
            std::size_t next = at + 1;
            while (next < text.size() && std::string_view("\\`<[!*_").find(text[next]) == std::string_view::npos)
                ++next;
            literal(text.substr(at, next - at));
            at = next;
        }
    }
}

} // namespace

// Gives the text without its inline marks. The pieces are walked once from left to right, with
// `openers` as a stack of the runs still waiting for an end.
std::string inlineMarkdownText(std::string_view markdown) {
    std::vector<Piece> pieces;
    readInline(markdown, pieces);
    // Pair each closing run with the nearest open run of the same mark; paired marks are dropped.
    std::vector<std::size_t> openers;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        Piece& piece = pieces[k];
        if (!piece.delimiter) continue;
        bool closed = false;
        // A run that can do both tries to close first and becomes an opener only if it found no
        // partner. In "*a*b*" the second star ends the emphasis and the third stays in the text.
        if (piece.canClose) {
            for (std::size_t back = openers.size(); back-- > 0;) {
                Piece& opener = pieces[openers[back]];
                if (opener.delimiter != piece.delimiter || opener.text.empty()) continue;
                // Equal numbers are taken from both runs. In "**a*" one star goes from each side,
                // the opener keeps one, and the result is "*a". Marks left on a closing run are
                // not tried again: "*a**" gives "a*".
                const std::size_t used = std::min(opener.text.size(), piece.text.size());
                opener.text.erase(0, used);
                piece.text.erase(0, used);
                // Drops the runs opened after the partner, and the partner too once it is used up,
                // so pairs nest and do not cross. In "*a _b* c_" the stars pair, the first
                // underscore is forgotten, and the result is "a _b c_".
                openers.resize(back + (opener.text.empty() ? 0 : 1));
                closed = true;
                break;
            }
        }
        if (!closed && piece.canOpen) openers.push_back(k);
    }
    std::string out;
    // Runs without a partner still hold their marks and so appear as they were typed.
    for (const Piece& piece : pieces) out += piece.text;
    return out;
}

// ---- Days and times

namespace ChatDays {

std::string_view title(ChatDay day) {
    switch (day) {
    case ChatDay::today:
        return "Today";
    case ChatDay::yesterday:
        return "Yesterday";
    case ChatDay::earlier:
        return "Earlier";
    }
    // Reached only by a value that is none of the three enumerators.
    return "Earlier";
}

// Compares calendar days, not hours passed: a chat of 23:50 seen at 00:10 is already yesterday's.
// No time, a failed calendar step, and a day after today all count as earlier.
ChatDay of(std::optional<double> time, double now, const Calendar& calendar) {
    if (!time) return ChatDay::earlier;
    const std::optional<double> day = calendar.startOfDay(*time);
    const std::optional<double> today = calendar.startOfDay(now);
    if (day && today && *day == *today) return ChatDay::today;
    const std::optional<double> before = calendar.addingDays(now, -1);
    if (!before) return ChatDay::earlier;
    const std::optional<double> yesterday = calendar.startOfDay(*before);
    if (day && yesterday && *day == *yesterday) return ChatDay::yesterday;
    return ChatDay::earlier;
}

std::optional<std::string> timeText(std::optional<double> time, double now, const Calendar& calendar,
                                    const std::string& locale) {
    if (!time) return std::nullopt;
    DateForm form = DateForm::hourMinute;
    // Today and yesterday keep the hour and minute, since the heading of the group already names
    // the day.
    if (of(time, now, calendar) == ChatDay::earlier) {
        const std::optional<double> today = calendar.startOfDay(now);
        // Six days back from today makes seven days in all, so no weekday name stands for two
        // dates. On a Friday the weekday form reaches back to Saturday; the Friday before is
        // written as a date.
        const std::optional<double> weekBack = today ? calendar.addingDays(*today, -6) : std::nullopt;
        if (weekBack && *time >= *weekBack) {
            form = DateForm::weekday;
        } else {
            const std::optional<int> yearNow = calendar.year(now);
            // The year is left out only when both years are known and equal; if this year cannot
            // be worked out, the form with the year is used.
            form = yearNow && yearNow == calendar.year(*time) ? DateForm::monthDay : DateForm::monthDayYear;
        }
    }
    const std::string text = localDate(*time, form, locale, calendar.timeZoneId());
    if (text.empty()) return std::nullopt;
    return text;
}

} // namespace ChatDays

// ---- The file

ChatSessionStore ChatSessionStore::forChannel() {
    return ChatSessionStore(Channel::current().supportFolder() / std::string(kFileName));
}

// Copies the chats out as values of their own, since the parsed elements depend on the bytes and
// the parser that live only in this call.
std::vector<ChatSession> ChatSessionStore::load() const {
    // No file yet is the normal first start and gives no chats; returning here keeps it apart from
    // a file that cannot be read, which is moved aside.
    if (!somethingAt(file_)) return {};
    std::optional<std::string> bytes = readFile(file_, JSONParser::padding());
    JSONParser parser;
    const std::optional<JSONElement> root = bytes ? parser.parseInPlace(*bytes) : std::nullopt;
    // This covers a file that could not be read, text that is not JSON, and JSON whose root is not
    // a list. An empty list is a good file and stays in place.
    if (!root || !root->isArray()) {
        // Kept for the user instead of being replaced by the next save.
        std::error_code error;
        fs::rename(file_, file_.parent_path() / std::string(kUnreadableName), error);
        return {};
    }
    std::vector<ChatSession> chats;
    for (const JSONElement element : root->elements()) {
        // The limit counts the chats taken, not the entries seen, so unusable entries do not use
        // up room.
        if (chats.size() == kMostChats) break;
        if (auto chat = ChatSession::fromJSON(element)) chats.push_back(std::move(*chat));
    }
    return chats;
}

std::string ChatSessionStore::encoded(const std::vector<ChatSession>& chats) {
    JSONWriter writer(true);
    writer.writeArray([&](ArrayWriter& array) {
        // Keeps the front of the list, so the caller's order, most recent first, decides that the
        // oldest chats fall away.
        for (std::size_t k = 0; k < chats.size() && k < kMostChats; ++k) chats[k].write(array.element());
    });
    return writer.takeBytes();
}

void ChatSessionStore::save(const std::vector<ChatSession>& chats) const {
    const std::string bytes = encoded(chats);
    std::error_code error;
    // The error is not looked at: if the folder is still missing, the write below fails and is
    // caught there. The caller is not told of a failed save.
    fs::create_directories(file_.parent_path(), error);
    try {
        writeReplacing(file_, bytes);
    } catch (const FileError&) {
        // The history in memory stays as it is; the next change writes it again.
    }
}

} // namespace roza
