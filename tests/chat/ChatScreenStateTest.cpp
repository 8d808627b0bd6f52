/*
 * Drives the state of a chat screen by calling its methods directly, with hand-written JSON
 * standing for the results of an answer. An exchange has a fixed order: takeQuestion stores the
 * question, marks the state as streaming and returns the chat's id, showPiece and finish then use
 * that id to fill in the answer, and finish reports which sound to play and whether to refresh the
 * phase. The current time and the source of new ids are arguments, so titles, stamps and order can
 * be compared exactly.
 */
#include "chat/ChatScreenState.h"

#include "chat/UtcTime.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// 15:00 UTC on 12 March 2025. Chats stamped 09:00 and 01:00 on that date fall under today, and one
// stamped 22:00 on the 11th under yesterday.
const double kNow = utc(2025, 3, 12, 15, 0);

// Leaves items and lang unset; tests that need them fill them in afterwards.
ChatMessage message(ChatMessage::Role role, std::string content, bool error = false) {
    ChatMessage m;
    m.role = role;
    m.content = std::move(content);
    m.error = error;
    return m;
}
ChatMessage user(std::string content) { return message(ChatMessage::Role::user, std::move(content)); }
ChatMessage answer(std::string content) { return message(ChatMessage::Role::assistant, std::move(content)); }
// A failure has the assistant's role and differs from an answer only by its error flag, so code
// that looks for answers has to check the flag as well as the role.
ChatMessage failure(std::string content) { return message(ChatMessage::Role::assistant, std::move(content), true); }

// Without a time the chat counts as undated, which the history puts under earlier.
ChatSession chat(std::string id, std::string title, std::vector<ChatMessage> messages = {},
                 std::optional<double> updated = std::nullopt) {
    return ChatSession{std::move(id), std::move(title), std::move(messages), updated};
}

// A new state starts in the checking phase, where it refuses questions, so most tests begin from
// this one instead.
ChatScreenState ready(std::vector<ChatSession> chats = {}) {
    ChatScreenState state;
    state.preset(std::move(chats), ChatPhase::ready);
    return state;
}

// Reduces chats to their ids in order, so one comparison checks both which chats are there and how
// they are sorted. The pointers must not be null, as each is dereferenced.
std::vector<std::string> ids(const std::vector<const ChatSession*>& chats) {
    std::vector<std::string> out;
    for (const ChatSession* chat : chats) out.push_back(chat->id);
    return out;
}

std::vector<std::string> ids(const std::vector<ChatSession>& chats) {
    std::vector<std::string> out;
    for (const ChatSession& chat : chats) out.push_back(chat.id);
    return out;
}

// Text that doesn't parse becomes JSON null, so a slip in a literal fails a comparison instead of
// reading an empty optional.
JSONValue json(std::string_view text) { return JSONValue::decode(text).value_or(JSONValue::null()); }

// Hands out the same id on every call. Tests that expect no new chat pass "unused", which would
// show up as an id if one were made.
std::function<std::string()> idsFrom(std::string id) {
    return [id] { return id; };
}

// The items differ only in their ids: found(2) gives "i0" and "i1".
std::vector<JSONValue> found(int count) {
    std::vector<JSONValue> out;
    for (int k = 0; k < count; ++k)
        out.push_back(json(R"({"id":"i)" + std::to_string(k) + R"(","kind":"image","title":"Poster"})"));
    return out;
}

} // namespace

// A blank screen needs the ready phase, no streaming and no messages to show. A current id that
// matches no chat counts as having nothing to show.
TEST(ChatScreenState, blankAndCanSendFollowPhaseStreamingAndInput) {
    ChatScreenState fresh;
    EXPECT_FALSE(fresh.blank()) << "not yet ready";
    EXPECT_EQ(fresh.phase, ChatPhase::checking);

    ChatScreenState state = ready();
    EXPECT_TRUE(state.blank());
    state.currentId = "gone";
    EXPECT_TRUE(state.blank()) << "a current id naming no chat";
    state.streaming = true;
    EXPECT_FALSE(state.blank()) << "streaming, even in an empty chat";

    // Sending needs all three at once: the ready phase, no answer under way, and input with
    // something besides white space. Each refused row breaks exactly one of them.
    struct Case {
        ChatPhase phase;
        bool streaming;
        std::string input;
        bool canSend;
    } cases[] = {
        {ChatPhase::ready, false, "hi", true},     {ChatPhase::ready, false, " \n\t ", false},
        {ChatPhase::ready, true, "hi", false},     {ChatPhase::setup, false, "hi", false},
        {ChatPhase::checking, false, "hi", false},
    };
    for (const Case& c : cases) {
        ChatScreenState s = ready();
        s.phase = c.phase;
        s.streaming = c.streaming;
        s.input = c.input;
        EXPECT_EQ(s.canSend(), c.canSend) << c.input;
    }
}

TEST(ChatScreenState, newChatsGoOnTopAndDeletingRepairsTheShownOne) {
    ChatScreenState state = ready();
    state.input = "half typed";
    state.showingHistory = true;
    // The number becomes the chat's updated time. Making a chat also shows it, empties the
    // half-typed input and closes the history.
    state.newChat("a", 1);
    state.newChat("b", 2);
    EXPECT_EQ(ids(state.sessions), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(state.currentId, "b");
    EXPECT_EQ(state.sessions[0].title, "New chat");
    EXPECT_EQ(state.sessions[0].updated, 2.0);
    EXPECT_TRUE(state.input.empty());
    EXPECT_FALSE(state.showingHistory);

    state.newChat("c", 3);
    // Making "c" has just shown it, so "b" is chosen by hand. The list is now c, b, a: deleting
    // "a" leaves the choice alone, and deleting "b" passes it to "c".
    state.currentId = "b";
    state.deleteChat("a"); // not shown
    EXPECT_EQ(state.currentId, "b");
    state.deleteChat("b"); // shown: the first left takes its place
    EXPECT_EQ(state.currentId, "c");
    state.deleteChat("nothing");
    EXPECT_EQ(ids(state.sessions), (std::vector<std::string>{"c"}));
    state.deleteChat("c");
    EXPECT_EQ(state.currentId, std::nullopt);
    EXPECT_TRUE(state.sessions.empty());

    ChatScreenState twice = ready({chat("x", "1"), chat("y", "2"), chat("x", "3")});
    twice.deleteChat("x");
    EXPECT_EQ(ids(twice.sessions), (std::vector<std::string>{"y"})) << "every chat with the id goes";
    EXPECT_EQ(twice.currentId, "y");
}

// The query loses blanks and tabs at its ends and ignores case; if nothing is left, it keeps every
// chat. Chat "p" is found through its preview, which drops the asterisks. Chat "f" is not, because
// its only assistant message is a failure and previews skip those.
TEST(ChatScreenState, theHistoryQueryMatchesTitlesThenPreviews) {
    ChatScreenState state = ready({
        chat("t", "Poster ideas"),
        chat("p", "Colours", {user("which?"), answer("Try **posters** in blue")}),
        chat("f", "Fonts", {user("which?"), failure("poster note only in a failure")}),
        chat("n", "Nothing"),
    });
    struct Case {
        std::string query;
        std::vector<std::string> ids;
    } cases[] = {
        {"  POSTER\t", {"t", "p"}}, {"   ", {"t", "p", "f", "n"}},
        {"", {"t", "p", "f", "n"}}, {"poster\n", {}}, // a newline at the end stays part of the query
        {"in blue", {"p"}},         {"zebra", {}},
    };
    for (const Case& c : cases) {
        state.historyQuery = c.query;
        EXPECT_EQ(ids(state.filteredSessions()), c.ids) << c.query;
    }
}

// A day without chats gets no entry, so the second group here is earlier and not an empty
// yesterday. Within a group the chats keep their order from the list, and the one without a time
// joins earlier.
TEST(ChatScreenState, historyGroupsLeaveOutEmptyDays) {
    const Calendar calendar("UTC", "en_US");
    ChatScreenState state = ready({
        chat("today1", "a", {}, utc(2025, 3, 12, 9)),
        chat("old", "b", {}, utc(2025, 2, 1)),
        chat("today2", "c", {}, utc(2025, 3, 12, 1)),
        chat("none", "d"),
    });
    const auto groups = state.historyGroups(kNow, calendar);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, ChatDay::today);
    EXPECT_EQ(ids(groups[0].second), (std::vector<std::string>{"today1", "today2"}));
    EXPECT_EQ(groups[1].first, ChatDay::earlier);
    EXPECT_EQ(ids(groups[1].second), (std::vector<std::string>{"old", "none"}));

    state.sessions.push_back(chat("yday", "e", {}, utc(2025, 3, 11, 22)));
    // Groups are built from the filtered list: only the new chat has an "e" in its title, so today
    // and earlier vanish.
    state.historyQuery = "e";
    const auto yesterday = state.historyGroups(kNow, calendar);
    ASSERT_EQ(yesterday.size(), 1u);
    EXPECT_EQ(yesterday[0].first, ChatDay::yesterday);
}

TEST(ChatScreenState, aQuestionIsRefusedWhenBlankStreamingOrNotReady) {
    // Takes the state by value, so each check changes its own copy. A refusal has to leave the
    // typed input in place and make no chat, or the user would lose the text.
    const auto refused = [](ChatScreenState state, const std::string& text) {
        state.input = "kept";
        const auto taken = state.takeQuestion(text, kNow, idsFrom("new"));
        return !taken && state.input == "kept" && state.sessions.empty();
    };
    EXPECT_TRUE(refused(ready(), " \n "));
    ChatScreenState streaming = ready();
    streaming.streaming = true;
    EXPECT_TRUE(refused(streaming, "hi"));
    ChatScreenState setup = ready();
    setup.phase = ChatPhase::setup;
    EXPECT_TRUE(refused(setup, "hi"));
}

TEST(ChatScreenState, theFirstQuestionMakesAChatTitledByIt) {
    const std::string hundred(100, 'q');
    ChatScreenState state = ready();
    // The question is the argument and not the input, yet taking it still empties the input.
    state.input = "starter replaces this";
    state.stopped = true;
    // No chat is current, so one is made with an id from the source. The title is the trimmed
    // question cut to 48 characters, here 48 of 100, while the message keeps all 100.
    ASSERT_EQ(state.takeQuestion("  \n" + hundred + " \n", kNow, idsFrom("made")), "made");
    ASSERT_EQ(state.sessions.size(), 1u);
    const ChatSession& made = state.sessions[0];
    EXPECT_EQ(made.title, std::string(48, 'q'));
    EXPECT_EQ(made.updated, kNow);
    ASSERT_EQ(made.messages.size(), 1u);
    EXPECT_EQ(made.messages[0].content, hundred) << "blanks around the question are not kept";
    EXPECT_EQ(state.currentId, "made");
    EXPECT_TRUE(state.input.empty());
    EXPECT_TRUE(state.streaming);
    EXPECT_FALSE(state.stopped);

    ChatScreenState fresh = ready();
    fresh.newChat("n", 1);
    // The empty chat made above is current, so the question goes there and the id source isn't
    // needed.
    fresh.takeQuestion("short one", kNow, idsFrom("unused"));
    EXPECT_EQ(fresh.sessions[0].title, "short one") << "the first question replaces \"New chat\"";
    // Cleared by hand, as no finish is called here. While streaming is set, the second question
    // would be refused and the title check would prove nothing.
    fresh.streaming = false;
    fresh.takeQuestion("second", kNow, idsFrom("unused"));
    EXPECT_EQ(fresh.sessions[0].title, "short one");
    EXPECT_EQ(fresh.sessions.size(), 1u);
}

TEST(ChatScreenState, aQuestionInTheThirdChatMovesItToTheTop) {
    ChatScreenState state = ready({chat("a", "A", {user("1")}, 30), chat("b", "B", {user("2")}, 20),
                                   chat("c", "C", {user("3"), answer("three")}, 10)});
    // A question goes to the current chat wherever it stands in the list. That chat then moves to
    // the front, the others keep their order, and its title stays because it already had messages.
    state.currentId = "c";
    ASSERT_EQ(state.takeQuestion("again", kNow, idsFrom("unused")), "c");
    EXPECT_EQ(ids(state.sessions), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(state.sessions[0].updated, kNow);
    EXPECT_EQ(state.sessions[0].title, "C");
}

TEST(ChatScreenState, theConversationLeavesOutFailureNotes) {
    ChatScreenState state =
        ready({chat("a", "A", {user("first"), failure("Couldn't reach the server: down"), user("second")})});
    ChatMessage withItems = answer("found");
    withItems.items = found(1);
    withItems.lang = "en";
    // Goes between the first question and the failure. Its items and lang must not turn up in the
    // conversation, which carries role and content only.
    state.sessions[0].messages.insert(state.sessions[0].messages.begin() + 1, withItems);
    EXPECT_TRUE(state.conversation("a").equals(json(R"([{"role":"user","content":"first"},
        {"role":"assistant","content":"found"},{"role":"user","content":"second"}])")))
        << state.conversation("a").encoded();
    // An unknown id gives an empty array, not null.
    EXPECT_TRUE(state.conversation("gone").equals(json("[]")));
}

TEST(ChatScreenState, piecesOutOfOrderNeverShortenTheAnswer) {
    ChatScreenState state = ready();
    const std::string id = *state.takeQuestion("tell me", kNow, idsFrom("q"));
    // Each piece holds the whole text so far, not just the new part. A shorter one has therefore
    // been overtaken by a later one and must not replace it.
    state.showPiece("one", found(2), id);
    state.showPiece("one two three", found(2), id);
    state.showPiece("one two", found(2), id); // overtaken
    const ChatSession& shown = *state.session(id);
    ASSERT_EQ(shown.messages.size(), 2u);
    EXPECT_EQ(shown.messages[1].content, "one two three");
    ASSERT_TRUE(shown.messages[1].items);
    EXPECT_EQ(shown.messages[1].foundIds(), (std::vector<std::string>{"i0", "i1"}));

    // The final text follows the same rule as a piece: "one two" is shorter than what is shown, so
    // it changes nothing. The ending still counts as a success and clears streaming.
    const auto ending = state.finish(json(R"({"ok":true,"text":"one two"})"), found(2), id);
    EXPECT_EQ(state.session(id)->messages[1].content, "one two three") << "a shorter final text";
    EXPECT_EQ(ending.sound, ChatScreenState::Ending::Sound::ready);
    EXPECT_FALSE(state.streaming);

    // A text of other characters is compared by its characters, not its bytes.
    ChatSession accents = chat("x", "x", {user("q"), answer("\u00e9\u00e9\u00e9")});
    // Two letters with separate accents take 6 bytes and 4 code points, against 6 bytes and 3 code
    // points for the text shown. Only a count of characters, 2 against 3, says that the new text
    // is shorter.
    accents.mergeAnswer("e\u0301e\u0301", {});
    EXPECT_EQ(accents.messages[1].content, "\u00e9\u00e9\u00e9");
    // Three characters against three: an equal length replaces the text, although "abc" has only
    // half the bytes.
    accents.mergeAnswer("abc", {});
    EXPECT_EQ(accents.messages[1].content, "abc");

    state.deleteChat(id);
    state.showPiece("late", {}, id); // a deleted chat takes nothing
    EXPECT_TRUE(state.sessions.empty());
}

TEST(ChatScreenState, anAnswerGoesRightAfterTheLastQuestion) {
    ChatSession chat1 = chat("a", "A", {user("q1"), answer("a1"), user("q2"), failure("note")});
    // The answer goes after "q2" and ahead of the failure note, at index 3. "a1" belongs to an
    // earlier question and must stay as it is.
    chat1.mergeAnswer("a2", found(1));
    ASSERT_EQ(chat1.messages.size(), 5u);
    EXPECT_EQ(chat1.messages[3].content, "a2");
    EXPECT_TRUE(chat1.messages[3].items);
    EXPECT_EQ(chat1.messages[4].content, "note");
    EXPECT_EQ(chat1.messages[1].content, "a1");

    // With no question to follow, the answer becomes the only message. An empty list of items
    // leaves the field unset.
    ChatSession noQuestion = chat("b", "B");
    noQuestion.mergeAnswer("alone", {});
    ASSERT_EQ(noQuestion.messages.size(), 1u);
    EXPECT_FALSE(noQuestion.messages[0].items) << "no found items, no list";
}

// Text that comes with a failed result is kept as an answer and takes the found items; the note
// follows without them. With no text there is no answer to hold the items, so the note carries
// them. A detail that is empty or not a string gives way to kNoServiceNote.
TEST(ChatScreenState, failuresAddNotesThatCarryItemsOnlyWithoutText) {
    struct Case {
        const char* result;
        std::string note;
        bool answerKept;
        bool noteHasItems;
        ChatScreenState::Ending::Sound sound;
        bool refresh;
    } cases[] = {
        {R"({"ok":false,"reason":"error","detail":"Stream read failed.","text":"half"})", "Stream read failed.", true,
         false, ChatScreenState::Ending::Sound::error, false},
        {R"({"ok":false,"reason":"error","detail":"Couldn't reach the server: down"})",
         "Couldn't reach the server: down", false, true, ChatScreenState::Ending::Sound::error, false},
        {R"({"ok":false,"reason":"error","detail":""})", std::string(ChatScreenState::kNoServiceNote), false, true,
         ChatScreenState::Ending::Sound::error, false},
        {R"({"ok":false,"reason":"error","detail":7})", std::string(ChatScreenState::kNoServiceNote), false, true,
         ChatScreenState::Ending::Sound::error, false},
        {R"({"ready":false,"ok":false,"reason":"not-configured"})", std::string(ChatScreenState::kNoServiceNote), false,
         true, ChatScreenState::Ending::Sound::error, true},
    };
    for (const Case& c : cases) {
        ChatScreenState state = ready();
        const std::string id = *state.takeQuestion("show me posters", kNow, idsFrom("q"));
        const auto ending = state.finish(json(c.result), found(3), id);
        const std::vector<ChatMessage>& messages = state.session(id)->messages;
        // Two messages are the question and the note; three have the half answer between them. The
        // assertion also guards the indexing below.
        ASSERT_EQ(messages.size(), c.answerKept ? 3u : 2u) << c.result;
        if (c.answerKept) {
            EXPECT_EQ(messages[1].content, "half");
            EXPECT_TRUE(messages[1].items);
        }
        const ChatMessage& note = messages.back();
        EXPECT_TRUE(note.error);
        EXPECT_EQ(note.content, c.note) << c.result;
        EXPECT_EQ(note.items.has_value(), c.noteHasItems) << c.result;
        EXPECT_EQ(ending.sound, c.sound);
        EXPECT_EQ(ending.refreshPhase, c.refresh) << c.result;
        EXPECT_EQ(state.session(id)->updated, kNow) << "a note does not stamp the chat";
    }
}

TEST(ChatScreenState, aStoppedAnswerKeepsItsTextWithoutNoteOrSound) {
    ChatScreenState state = ready();
    EXPECT_FALSE(state.stop()) << "nothing streams";
    const std::string id = *state.takeQuestion("tell me", kNow, idsFrom("q"));
    state.showPiece("so far", {}, id);
    EXPECT_TRUE(state.stop());
    // Stopping doesn't replace the ending: the cancelled result still goes through finish, which
    // keeps its text but adds no note and asks for no sound.
    const auto ending = state.finish(json(R"({"ok":false,"reason":"cancelled","text":"so far"})"), {}, id);
    EXPECT_EQ(ending.sound, ChatScreenState::Ending::Sound::none);
    ASSERT_EQ(state.session(id)->messages.size(), 2u);
    EXPECT_EQ(state.session(id)->messages[1].content, "so far");

    ChatScreenState early = ready();
    const std::string other = *early.takeQuestion("tell me", kNow, idsFrom("q"));
    // Stopped before any piece arrived, and the result has no text either, so no empty answer may
    // be added.
    early.stop();
    early.finish(json(R"({"ok":false,"reason":"cancelled"})"), {}, other);
    EXPECT_EQ(early.session(other)->messages.size(), 1u) << "the chat ends with the question";
}

TEST(ChatScreenState, foundItemsCarryIdKindTitleAndTheirLibrary) {
    LibraryItem item;
    item.id = "abc";
    item.kind = "font";
    item.title = "Inter";
    // The tag is there to be dropped: a found item has only its id, kind and title, plus the
    // library passed in.
    item.tags = {"sans"};
    const std::vector<JSONValue> items = ChatScreenState::foundItems({item}, "/Studio");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].equals(json(R"({"id":"abc","kind":"font","title":"Inter","library":"/Studio"})")));
    const std::string id = ChatScreenState::newChatId();
    // 36 characters is the length of a UUID written with hyphens, and its hex letters must be
    // lower case.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
}
