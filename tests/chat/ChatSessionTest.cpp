/*
 * Checks how chats are kept in a JSON file and how the history describes them. The store tests put
 * bytes into a temporary folder, load them, and compare the records or the bytes saved again:
 * reading forgives damaged fields, while writing has one exact form. The other tests cover the
 * preview taken from an answer, the removal of inline markdown it relies on, and the day groups
 * and time texts, which get the current time and calendar as arguments.
 */
#include "chat/ChatSession.h"

#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "library/TempLibrary.h"

#include "chat/UtcTime.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The time is 1000 times the number, so a loaded chat can be recognised by it: chat 3 has 3000.
std::string chatText(int n) {
    return R"({"id":"c)" + std::to_string(n) + R"(","title":"Chat )" + std::to_string(n) +
           R"(","messages":[],"updatedAt":)" + std::to_string(1000 * n) + "}";
}

// Gives each test a chat file of its own in a temporary folder. The methods are const because they
// change the disk and not the object, which lets tests hold a const StoreFolder.
struct StoreFolder {
    TempLibrary folder;
    // Has to stay below folder: members are initialised in the order they are declared, and this
    // path is built from folder.root.
    ChatSessionStore store{folder.root / "support" / "chats.json"};

    void write(const std::string& bytes) const { folder.write("support/chats.json", bytes); }
    std::optional<std::string> file() const { return readFile(store.file()); }
};

} // namespace

// An object at the top level is valid JSON but no list of chats, so it counts as unreadable, as
// does an empty file. "[]" is a proper empty list and leaves nothing aside.
TEST(ChatSessionStore, unreadableFilesLoadEmptyAndAreKeptAside) {
    struct Case {
        const char* bytes;
        bool keptAside;
    } cases[] = {{"", true}, {"not json", true}, {R"({"id":"x"})", true}, {"[]", false}};
    for (const Case& c : cases) {
        // A new folder for each case, so a file set aside by one case can't satisfy the next.
        const StoreFolder folder;
        folder.write(c.bytes);
        EXPECT_TRUE(folder.store.load().empty()) << c.bytes;
        const fs::path aside = folder.store.file().parent_path() / "chats.json.unreadable";
        EXPECT_EQ(fs::exists(aside), c.keptAside) << c.bytes;
        if (c.keptAside) {
            EXPECT_EQ(readFile(aside).value_or("?"), c.bytes);
            // The first save after a failed load writes over chats.json, so the copy set aside is
            // then the only place the old bytes survive.
            folder.store.save({ChatSession{"new", "New chat", {}, std::nullopt}});
            EXPECT_EQ(readFile(aside).value_or("?"), c.bytes) << "a save leaves the unreadable file alone";
        }
    }
    const StoreFolder missing;
    EXPECT_TRUE(missing.store.load().empty());
    // Loading a missing file must not create its folder either.
    EXPECT_FALSE(fs::exists(missing.store.file().parent_path()));
}

TEST(ChatSessionStore, keepsTwentyChatsInFileOrder) {
    const StoreFolder folder;
    std::string text = "[";
    for (int n = 0; n < 25; ++n) text += (n ? "," : "") + chatText(n);
    folder.write(text + "]");
    std::vector<ChatSession> chats = folder.store.load();
    // The first 20 of the 25 in the file are kept, whatever their times: "c0" to "c19", though the
    // later ones are newer.
    ASSERT_EQ(chats.size(), 20u);
    EXPECT_EQ(chats.front().id, "c0");
    EXPECT_EQ(chats.back().id, "c19");
    EXPECT_EQ(chats[3].updated, 3000.0);

    chats.push_back({"c20", "more", {}, std::nullopt});
    // Over reverse iterators this moves the last element to the front, giving c20, c0 to c19. With
    // "c21" added at the end there are 22 chats, and the first 20 end at "c18".
    std::rotate(chats.rbegin(), chats.rbegin() + 1, chats.rend()); // the new chat first
    chats.push_back({"c21", "more", {}, std::nullopt});
    folder.store.save(chats);
    const std::vector<ChatSession> again = folder.store.load();
    ASSERT_EQ(again.size(), 20u);
    EXPECT_EQ(again.front().id, "c20");
    EXPECT_EQ(again.back().id, "c18");

    folder.store.save({});
    // An empty list is still written, as "[]", so the chats saved before don't come back.
    EXPECT_EQ(folder.file(), "[]");
}

TEST(ChatSessionStore, readsTolerantly) {
    const StoreFolder folder;
    // A chat is dropped only for its id: missing, empty or not a string. Elsewhere in a chat, a
    // value of the wrong type counts as absent. A message whose role is "User" is dropped, as
    // roles match by exact case, and so is the bare 5.
    folder.write(R"([
      {"title":"no id"},
      {"id":"","title":"empty id"},
      {"id":7,"title":"number id"},
      {"id":"a","title":3,"updatedAt":"soon","extra":true,"messages":[
        {"role":"user","content":"hi","error":"yes","lang":"","items":{"id":"x"}},
        {"role":"User","content":"dropped"},
        {"role":"assistant","content":"there","error":true,"lang":"fr","items":[{"id":"i1"}],"other":1},
        5
      ]},
      {"id":"b","title":"","updatedAt":1700000000123.0},
      {"id":"c","title":"whole","updatedAt":1700000000123,"messages":"none"}
    ])");
    const std::vector<ChatSession> chats = folder.store.load();
    ASSERT_EQ(chats.size(), 3u);
    const ChatSession& a = chats[0];
    EXPECT_EQ(a.id, "a");
    // The title 3 is no string, so the default takes its place, whereas the empty title of "b" is
    // a string and stays empty.
    EXPECT_EQ(a.title, "New chat");
    EXPECT_FALSE(a.updated);
    ASSERT_EQ(a.messages.size(), 2u);
    EXPECT_EQ(a.messages[0].role, ChatMessage::Role::user);
    EXPECT_FALSE(a.messages[0].error);
    EXPECT_FALSE(a.messages[0].lang);
    EXPECT_FALSE(a.messages[0].items);
    EXPECT_EQ(a.messages[1].role, ChatMessage::Role::assistant);
    EXPECT_TRUE(a.messages[1].error);
    EXPECT_EQ(a.messages[1].lang, "fr");
    EXPECT_EQ(a.messages[1].foundIds(), std::vector<std::string>{"i1"});
    EXPECT_EQ(chats[1].title, "");
    // The same time written with and without a decimal part reads as the same number.
    EXPECT_EQ(chats[1].updated, chats[2].updated);
    EXPECT_TRUE(chats[2].messages.empty());

    folder.store.save(chats);
    // Keys are sorted, and fields that are unset are left out, as is an error that is false. The
    // unknown keys "extra" and "other" are not carried over.
    EXPECT_EQ(folder.file(), R"([
  {
    "id": "a",
    "messages": [
      {
        "content": "hi",
        "role": "user"
      },
      {
        "content": "there",
        "error": true,
        "items": [
          {
            "id": "i1"
          }
        ],
        "lang": "fr",
        "role": "assistant"
      }
    ],
    "title": "New chat"
  },
  {
    "id": "b",
    "messages": [],
    "title": "",
    "updatedAt": 1700000000123
  },
  {
    "id": "c",
    "messages": [],
    "title": "whole",
    "updatedAt": 1700000000123
  }
])");
    EXPECT_EQ(folder.store.load(), chats);
}

// The file is written straight from the records and read straight from the parse: the same bytes
// as the records' JSON trees written out, and the same records back, over texts that need escapes,
// found items of any shape and times of every kind.
TEST(ChatSessionStore, streamedFileIsTheTreesFile) {
    ChatMessage asked;
    asked.content = "quote \" slash \\ tab \t line\n café \u00e9 😀 \x01";
    ChatMessage answered;
    answered.role = ChatMessage::Role::assistant;
    answered.content = "";
    answered.error = true;
    answered.lang = "pt-BR";
    answered.items = std::vector<JSONValue>{
        *JSONValue::decode(R"({"id":"i1","kind":"image","n":18446744073709551615,"f":0.1,"list":[null,true,{}]})"),
        JSONValue::string("plain"), JSONValue::array({})};
    const std::vector<ChatSession> chats{{"a", "Ünïcode ✓", {asked, answered}, -1500.5},
                                         {"b", "", {}, std::nullopt},
                                         {"c", "big", {answered}, 9007199254740993.0}};
    // The reference for the comparison: each chat first builds its JSON tree, and the writer then
    // writes them as one array. Both ways must order and escape alike.
    JSONWriter tree(true);
    JSONValue::Array values;
    for (const ChatSession& chat : chats) values.push_back(chat.json());
    tree.writeValue(JSONValue::array(std::move(values)));
    EXPECT_EQ(ChatSessionStore::encoded(chats), tree.takeBytes());

    const StoreFolder folder;
    folder.store.save(chats);
    std::vector<ChatSession> expected = chats;
    // Times are written as whole milliseconds, so -1500.5 comes back as -1501 and the saved
    // records can't be compared unchanged.
    expected[0].updated = -1501;
    // A double can't hold 9007199254740993, one more than 2 to the 53rd, so the value was already
    // this even neighbour before it was saved.
    expected[2].updated = 9007199254740992.0;
    EXPECT_EQ(folder.store.load(), expected);

    // Of repeated keys the last counts; a whole time beyond the signed range reads as its double.
    folder.write(R"([{"id":"x","id":"y","updatedAt":18446744073709551615,
                      "messages":[{"role":"user","role":"assistant","content":"a","content":"b"}]}])");
    const std::vector<ChatSession> read = folder.store.load();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].id, "y");
    EXPECT_EQ(read[0].updated, 18446744073709551615.0);
    ASSERT_EQ(read[0].messages.size(), 1u);
    EXPECT_EQ(read[0].messages[0].role, ChatMessage::Role::assistant);
    EXPECT_EQ(read[0].messages[0].content, "b");
}

// Halves round away from zero on both sides: 1500.5 gives 1501 and -1500.5 gives -1501.
TEST(ChatSessionStore, updatedTimesRoundToWholeMilliseconds) {
    const ChatSession chat{"r", "t", {}, 1500.5};
    EXPECT_EQ(chat.json().valueForKey("updatedAt")->integerValue(), 1501);
    const ChatSession back{"r", "t", {}, -1500.5};
    EXPECT_EQ(back.json().valueForKey("updatedAt")->integerValue(), -1501);
    // A time beyond the signed range (an edited file's) is written as the range's end.
    const std::vector<ChatSession> far{{"f", "t", {}, 1e300}, {"n", "t", {}, -1e300}};
    const std::string bytes = ChatSessionStore::encoded(far);
    EXPECT_NE(bytes.find("9223372036854775807"), std::string::npos);
    EXPECT_NE(bytes.find("-9223372036854775808"), std::string::npos);
}

// The bare string "two" and the number 3 used as an id are passed over without an error, and the
// remaining ids keep their order. A message without items gives an empty list.
TEST(ChatMessage, foundIdsSkipOtherShapes) {
    const auto decoded = JSONValue::decode(R"([{"id":"one"},"two",{"id":3},{"id":"four","kind":"image"}])");
    ChatMessage message;
    message.items = *decoded->arrayValue();
    EXPECT_EQ(message.foundIds(), (std::vector<std::string>{"one", "four"}));
    EXPECT_TRUE(ChatMessage{}.foundIds().empty());
}

TEST(ChatSession, previewOfTheFirstAnswer) {
    using Role = ChatMessage::Role;
    const auto said = [](Role role, std::string content, bool error = false) {
        ChatMessage message;
        message.role = role;
        message.content = std::move(content);
        message.error = error;
        return message;
    };
    const auto chat = [](std::vector<ChatMessage> messages) { return ChatSession{"p", "t", std::move(messages), {}}; };
    // Each run of white space, paragraph breaks included, becomes one blank after the markup is
    // gone.
    EXPECT_EQ(chat({said(Role::user, "q"), said(Role::assistant, "**Bold** plain\n\nthird")}).preview(),
              "Bold plain third");
    // The failure is skipped, so the answer after it supplies the preview.
    EXPECT_EQ(chat({said(Role::assistant, "It failed", true), said(Role::assistant, "real  answer")}).preview(),
              "real answer");
    // Only the first answer that isn't a failure counts. When it is blank there is no preview, and
    // the search doesn't move on to "later".
    EXPECT_EQ(chat({said(Role::assistant, " \n "), said(Role::assistant, "later")}).preview(), std::nullopt);
    EXPECT_EQ(chat({said(Role::user, "only a question")}).preview(), std::nullopt);
    // Words part at every white-space character, the next-line control too; a zero-width no-break
    // space is no white space and stays inside its word.
    EXPECT_EQ(chat({said(Role::assistant, "one\u0085two\u3000three\u2028four")}).preview(), "one two three four");
    EXPECT_EQ(chat({said(Role::assistant, "a\ufeffb c")}).preview(), "a\ufeffb c");
}

// Text in a code span stays as written, asterisks included, while emphasis inside a link's text is
// removed. Anything that doesn't form markup is left alone: an unclosed bracket, underscores
// inside a word, an asterisk between blanks, and "<b>", which is no address. Line breaks and
// indents stay too, since only the preview collapses them.
TEST(ChatSession, inlineMarkdownLosesItsMarkup) {
    struct Case {
        const char* markdown;
        const char* text;
    } cases[] = {
        {"*em* and _em_ and __strong__ and ***both***", "em and em and strong and both"},
        {"`a *b* c` d", "a *b* c d"},
        {"see [the *docs*](https://x.test/a_(b)) now", "see the docs now"},
        {"![a poster](p.png)", "a poster"},
        {"<https://roza.test/a> or <b>", "https://roza.test/a or <b>"},
        {"\\*not em\\* snake_case_name 2 * 3", "*not em* snake_case_name 2 * 3"},
        {"line one\n  line two", "line one\n  line two"},
        {"[unclosed link and *lonely", "[unclosed link and *lonely"},
    };
    for (const Case& c : cases) EXPECT_EQ(inlineMarkdownText(c.markdown), c.text) << c.markdown;
}

TEST(ChatDay, groupsAndTimeTexts) {
    const Calendar calendar("UTC", "en_US");
    // Just past midnight, so 23:59 on the 4th is only 31 minutes ago and must still count as
    // yesterday: the calendar day decides, not the hours passed.
    const double now = utc(2025, 3, 5, 0, 30); // a Wednesday
    // Weekday names reach back six days, to Thursday 27 February. The 26th, seven days back, would
    // be "Wed" like today, so it shows its date, and a date in another year adds the year.
    struct Case {
        std::optional<double> time;
        ChatDay day;
        std::optional<std::string> text;
    } cases[] = {
        {std::nullopt, ChatDay::earlier, std::nullopt},
        {utc(2025, 3, 5, 0, 10), ChatDay::today, "12:10\u202fAM"},
        {utc(2025, 3, 4, 23, 59), ChatDay::yesterday, "11:59\u202fPM"},
        {utc(2025, 3, 4, 0, 0), ChatDay::yesterday, "12:00\u202fAM"},
        {utc(2025, 2, 28, 9), ChatDay::earlier, "Fri"},
        {utc(2025, 2, 27, 9), ChatDay::earlier, "Thu"},
        {utc(2025, 2, 26, 23), ChatDay::earlier, "Feb 26"},
        {utc(2024, 12, 30, 9), ChatDay::earlier, "Dec 30, 2024"},
        {utc(2025, 3, 6, 9), ChatDay::earlier, "Thu"}, // a later day
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatDays::of(c.time, now, calendar), c.day);
        std::optional<std::string> text = ChatDays::timeText(c.time, now, calendar, "en_US");
        // Older ICU releases put a plain blank before the day period.
        if (text && c.text && c.text->find("\u202f") != std::string::npos) text = replacingAll(*text, " ", "\u202f");
        // Only a text expected to hold the narrow blank had its blanks swapped, so "Feb 26" still
        // has to match with its plain one.
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(ChatDays::title(ChatDay::yesterday), "Yesterday");
}

TEST(ChatDay, eachZoneAndLocaleKeepsItsOwnFormat) {
    const double now = utc(2025, 3, 5, 0, 30), time = utc(2025, 3, 5, 0, 10);
    // Turns the narrow blank into a plain one, so the expected texts hold whichever of the two ICU
    // uses.
    const auto text = [&](const char* zone, const char* locale) {
        std::optional<std::string> out = ChatDays::timeText(time, now, Calendar(zone, locale), locale);
        return out ? replacingAll(*out, "\u202f", " ") : std::string("none");
    };
    // Asked in turns, so a format kept from one reading is never used for the other.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(text("UTC", "en_US"), "12:10 AM");
        // Tokyo is nine hours ahead, so 00:10 UTC reads 9:10 there. Both times stay within one
        // Tokyo day, which is why a clock time is shown.
        EXPECT_EQ(text("Asia/Tokyo", "en_US"), "9:10 AM");
        EXPECT_EQ(text("UTC", "de_DE"), "00:10");
    }
}
