/*
 * Drives a chat screen model through whole turns, from a question to its saved answer, with a
 * scripted transport in place of the network and a temporary folder in place of the user's files.
 * A test writes preferences and scripts the transport's lines, makes the model, acts on it, then
 * runs the event loop until streaming ends, since answers arrive through that loop. Results are
 * read from four sides: the model itself, the chats on disk, the requests the transport kept, and
 * the sounds and field changes the fixture recorded.
 */
#include "UI/Chat/ChatScreenModel.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "kit/Sounds.h"
#include "library/TempLibrary.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "support/ScriptedChatTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class ChatScreenModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        Sounds& sounds = Sounds::shared();
        // Sounds is shared by the whole process and this lambda holds the fixture's address, so
        // TearDown has to take it out before the fixture goes.
        sounds.output = [this](Sounds::Sound sound, float) { played.push_back(sound); };
        sounds.now = [clock = 0.0]() mutable { return clock += 1000; }; // past every cooldown
    }
    void TearDown() override {
        Sounds& sounds = Sounds::shared();
        sounds.output = nullptr;
        sounds.now = &Sounds::uptimeMilliseconds;
        // Play times noted under the made-up clock mean nothing to the real one just restored, so
        // they are dropped.
        sounds.lastPlayed.clear();
    }
    // Expected sounds are looked up by event, so a test names what happened and still holds when
    // an event is given another sound.
    static std::vector<Sounds::Sound> cues(std::initializer_list<Sounds::Event> events) {
        std::vector<Sounds::Sound> out;
        for (Sounds::Event event : events) out.push_back(Sounds::cue(event).sound);
        return out;
    }

    std::shared_ptr<Prefs> prefs() { return Prefs::open(folder.root / "prefs.json"); }
    // Replaces the whole preferences file. It may run after the model is made: a later toggle or
    // refreshPhase finds the service.
    void configure() {
        writeReplacing(folder.root / "prefs.json",
                       R"({"aiServices":{"chatgpt":{"baseUrl":"https://api.openai.com/v1","model":"m"}},)"
                       R"("aiActive":"chatgpt"})");
    }
    std::unique_ptr<ChatScreenModel> make() {
        auto model = std::make_unique<ChatScreenModel>(prefs(), scriptedChat(prefs(), transport),
                                                       ChatSessionStore(folder.root / "chats.json"));
        // Connected once the constructor is done, so `fields` holds only changes signalled after
        // that.
        QObject::connect(model.get(), &ChatScreenModel::changed,
                         [this](ChatScreenModel::Field field) { fields.push_back(field); });
        return model;
    }
    // A new store reads the file each time, so this shows what was saved and not what the model
    // has in memory.
    std::vector<ChatSession> stored() const { return ChatSessionStore(folder.root / "chats.json").load(); }

    // Declared first because the overrides below build their paths from it; members are destroyed
    // in reverse, so both overrides end before the folder does.
    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    Environment::Override data{"XDG_DATA_HOME", (folder.root / "data").string()};
    // Shared with the model's chat, so a test can script lines before a send and read the requests
    // after it.
    std::shared_ptr<ScriptedChatTransport> transport = std::make_shared<ScriptedChatTransport>();
    std::vector<ChatScreenModel::Field> fields;
    std::vector<Sounds::Sound> played;
};

} // namespace

TEST_F(ChatScreenModelTest, theWidthComesFromThePreferencesClampedAndIsSavedWhole) {
    // Numbers are held to 260 through 760 and may keep a fraction; a value that is no number gives
    // 340. The text goes into the JSON as it stands, which is why "wide" carries its own quotes.
    const std::pair<const char*, double> cases[] = {
        {"200", 260}, {"1000", 760}, {"300.5", 300.5}, {"\"wide\"", 340}, {"null", 340},
    };
    for (const auto& [stored, width] : cases) {
        writeReplacing(folder.root / "prefs.json", std::string(R"({"panelWidth.aiRail":)") + stored + "}");
        EXPECT_EQ(make()->width(), width) << stored;
    }
    auto model = make();
    // The fraction is cut, not rounded: 300.9 is stored as 300, where rounding would give 301.
    model->setWidth(300.9);
    model->saveWidth();
    EXPECT_EQ(Prefs::fileContent(folder.root / "prefs.json").find("panelWidth.aiRail")->encoded(), "300");
}

TEST_F(ChatScreenModelTest, aNewModelWaitsAndToggleAsksThePhase) {
    auto model = make();
    EXPECT_TRUE(model->sessions().empty());
    EXPECT_EQ(model->currentId(), std::nullopt);
    EXPECT_EQ(model->phase(), ChatPhase::checking);
    // Having no chats is not enough to be blank while the phase is still being checked.
    EXPECT_FALSE(model->blank());

    model->toggle();
    EXPECT_TRUE(model->open());
    EXPECT_EQ(model->phase(), ChatPhase::setup);
    model->toggle();
    EXPECT_FALSE(model->open());

    // The service appears while the screen is closed, so only asking again on the next opening can
    // find it.
    configure();
    model->toggle();
    EXPECT_EQ(model->phase(), ChatPhase::ready);
    // Opening reports open and then phase, closing reports open alone: two openings with a closing
    // between them make five entries, in this order.
    EXPECT_EQ(fields, (std::vector<ChatScreenModel::Field>{ChatScreenModel::Field::open, ChatScreenModel::Field::phase,
                                                           ChatScreenModel::Field::open, ChatScreenModel::Field::open,
                                                           ChatScreenModel::Field::phase}));
    model->toggle();
    EXPECT_EQ(model->phase(), ChatPhase::ready) << "closing leaves the phase";
}

// Settings an earlier version saved are read for the phase on the main thread without the keyring:
// their key is moved to its service off the main thread, by the first question, which carries it.
TEST_F(ChatScreenModelTest, thePhaseOfOldSettingsIsReadWithoutTheKeyring) {
    writeReplacing(folder.root / "prefs.json", R"({"aiBaseUrl":"https://api.openai.com/v1","aiModel":"m"})");
    ASSERT_FALSE(SecretStore::write(Chat::kKeyService, Chat::kLegacyAccount, "sk-old"));
    // Moving the key would change this file, so its content is kept to compare after the phase is
    // read.
    const std::optional<std::string> keys = readFile(folder.root / "secrets.json");
    ASSERT_TRUE(keys);
    transport->lines = {piece("ok"), "data: [DONE]"};
    auto model = make();

    model->toggle();
    EXPECT_EQ(model->phase(), ChatPhase::ready);
    EXPECT_EQ(readFile(folder.root / "secrets.json"), keys) << "no keyring call on the main thread";
    // The phase came from the old pair of settings, which has not been rewritten in the new form.
    EXPECT_FALSE(Prefs::fileContent(folder.root / "prefs.json").find("aiServices"));

    model->send("what is kerning?");
    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    ASSERT_EQ(transport->headers().size(), 1u);
    const std::vector<ChatRequest::Header> sent = transport->headers()[0];
    EXPECT_NE(std::find(sent.begin(), sent.end(), ChatRequest::Header{"Authorization", "Bearer sk-old"}), sent.end());
    // After the question the key is found under the service's own account.
    EXPECT_EQ(Chat::readKey("api-key-chatgpt"), "sk-old");
    EXPECT_EQ(model->phase(), ChatPhase::ready);
}

TEST_F(ChatScreenModelTest, aSavedServiceAsksThePhaseAgain) {
    auto model = make();
    model->refreshPhase();
    ASSERT_EQ(model->phase(), ChatPhase::setup);
    // Saved through the chat, with no toggle or refreshPhase after it: the model has to hear of
    // the change by itself, which takes turns of the event loop.
    const auto saved = model->chat().saveService("local", "http://127.0.0.1:11434/v1", "llama", std::nullopt, true);
    ASSERT_TRUE(std::holds_alternative<JSONValue>(saved));
    EXPECT_TRUE(spinUntil([&] { return model->phase() == ChatPhase::ready; }));
}

TEST_F(ChatScreenModelTest, aQuestionStreamsIntoItsChatAndIsSavedWithItsAnswer) {
    configure();
    transport->lines = {piece("Hel"), piece("lo"), "data: [DONE]"};
    auto model = make();
    model->refreshPhase();
    // The question sent differs from the typed text, yet sending still empties the input.
    model->setInput("typed");
    model->send("  what is kerning?  ");
    EXPECT_TRUE(model->streaming());
    EXPECT_TRUE(model->input().empty());
    // No event loop has run since the send, so the question is on disk before any piece of the
    // answer arrives.
    ASSERT_EQ(stored().size(), 1u) << "saved with the question";
    EXPECT_EQ(stored()[0].messages.size(), 1u);

    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    const ChatSession& chat = model->sessions().front();
    EXPECT_EQ(chat.title, "what is kerning?");
    ASSERT_EQ(chat.messages.size(), 2u);
    EXPECT_EQ(chat.messages[1].content, "Hello");
    EXPECT_FALSE(chat.messages[1].items);
    EXPECT_EQ(stored(), model->sessions()) << "saved again with the answer";
    // One request in all: the title is the trimmed question and costs no call of its own.
    EXPECT_EQ(transport->bodies().size(), 1u);
    EXPECT_EQ(played, cues({Sounds::Event::aiSend, Sounds::Event::aiReady}));

    model->send("and tracking?");
    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    const auto sent = JSONValue::decode(transport->bodies().back());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->valueForKey("messages")->arrayValue()->size(), 4u) << "system, question, answer, question";
}

TEST_F(ChatScreenModelTest, aLibrarySearchKeepsAtMostEightFoundItems) {
    configure();
    transport->lines = {piece("Here"), "data: [DONE]"};
    TempLibrary library;
    std::string items;
    // Twelve items that all fit the question, p0 to p11, with a comma before each but the first;
    // more than eight are needed for the limit to show.
    for (int k = 0; k < 12; ++k)
        items += std::string(k ? "," : "") + R"({"id":"p)" + std::to_string(k) +
                 R"(","kind":"image","title":"Blue poster","file":"f.png","size":"1 KB","bytes":1,"format":"PNG",)"
                 R"("source":"","date":"","addedAt":)" +
                 std::to_string(k + 1) + R"(,"tags":[],"notes":[],"starred":false,"deleted":false})";
    library.write("library.json", R"({"items":[)" + items + "]}");
    auto model = make();
    model->refreshPhase();
    // Given before the question, as the search looks through the reading the model holds when it
    // sends.
    model->library().setReading(LibraryReading(library.root));
    model->send("Show me the posters I saved");
    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    const ChatMessage& answer = model->sessions().front().messages.back();
    EXPECT_EQ(answer.content, "Here");
    EXPECT_EQ(answer.foundIds().size(), 8u);

    model->send("what is kerning?"); // a general question finds nothing
    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    EXPECT_FALSE(model->sessions().front().messages.back().items);
}

TEST_F(ChatScreenModelTest, noServiceAtSendTimeAddsTheNoteAndTurnsToSetUp) {
    auto model = make();
    // Forces the ready phase with no service in the preferences, so the lack of one is met only
    // during the send.
    model->preset({}, ChatPhase::ready);
    model->send("what is kerning?");
    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    EXPECT_EQ(model->phase(), ChatPhase::setup);
    const ChatMessage& note = model->sessions().front().messages.back();
    EXPECT_TRUE(note.error);
    EXPECT_EQ(note.content, ChatScreenState::kNoServiceNote);
    EXPECT_TRUE(transport->bodies().empty());
    EXPECT_EQ(played, cues({Sounds::Event::aiSend, Sounds::Event::inlineError}));
}

TEST_F(ChatScreenModelTest, stopEndsTheAnswerKeepingItsTextAndIdleStartsDictation) {
    configure();
    // One piece and no closing line, with a transport that hangs: the answer stays open until it
    // is stopped.
    transport->lines = {piece("so far")};
    transport->hangs = true;
    auto model = make();
    model->refreshPhase();
    model->send("tell me a story");
    // Two messages mean the first piece has come in; stopping sooner would leave no text to keep.
    ASSERT_TRUE(spinUntil([&] {
        const ChatSession* chat = model->current();
        return chat && chat->messages.size() == 2;
    }));
    int focused = 0;
    // While streaming, the call only stops the answer, and the focus callback is not run.
    model->stopOrDictate([&] { ++focused; });
    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    EXPECT_EQ(focused, 0);
    const std::vector<ChatMessage>& messages = model->current()->messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].content, "so far");
    EXPECT_FALSE(messages[1].error);
    EXPECT_EQ(played, cues({Sounds::Event::aiSend, Sounds::Event::aiStop})) << "no end sound after a stop";

    int dictated = 0;
    model->dictate = [&] { ++dictated; };
    // When idle and ready the same call focuses at once and leaves dictation to the event loop.
    model->stopOrDictate([&] { ++focused; });
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(dictated, 0) << "on the next turn";
    EXPECT_TRUE(spinUntil([&] { return dictated == 1; }));

    model->preset({}, ChatPhase::setup);
    model->stopOrDictate([&] { ++focused; });
    // Runs the loop for a while so that a dictation put off to a later turn would be counted.
    spinFor(20);
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(dictated, 1);
}

TEST_F(ChatScreenModelTest, anAnswerForADeletedChatChangesNothing) {
    configure();
    transport->lines = {piece("late")};
    transport->hangs = true;
    auto model = make();
    model->refreshPhase();
    model->send("question");
    // A copy, so the id stays valid once its chat is deleted.
    const std::string id = *model->currentId();
    model->deleteChat(id);
    // Ends the hanging request, so its finish reaches the model when the chat is already gone; it
    // must neither bring the chat back nor save it.
    model->chat().cancel();
    ASSERT_TRUE(spinUntil([&] { return !model->streaming(); }));
    EXPECT_TRUE(model->sessions().empty());
    EXPECT_TRUE(stored().empty());
}
