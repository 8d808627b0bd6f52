#include "UI/Settings/plain/ChatSettingsState.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "platform/SecretStore.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;
using namespace roza;
using State = ChatSettingsState;

namespace {

std::string keyOf(std::string prefix, std::size_t length) {
    prefix.resize(length, 'x');
    return prefix;
}

// The pane's state over a live engine whose checks reach a loopback server, with its preferences and
// keys in throw-away files and the clipboard, pages and sounds recorded.
class ChatSettingsStateTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        drainKeyring();
        state.reset();
        engine.reset();
        fs::remove_all(folder);
    }

    State& make(std::string_view prefsText = "{}", const std::function<void(State::Hooks&)>& adjust = {}) {
        // A state made before has its keyring work done, and its engine gone, before the file is written.
        drainKeyring();
        state.reset();
        engine.reset();
        writeReplacing(folder / "prefs.json", prefsText);
        engine = Chat::live(Prefs::open(folder / "prefs.json"));
        State::Hooks hooks;
        hooks.check = [this](const std::string& base, const std::string& model, const std::string& key) {
            asked.push_back(base + " " + model);
            return engine->check(server.url("/v1"), model, key);
        };
        hooks.readClipboard = [this] { return clipboard; };
        hooks.clearClipboard = [this] { clipboard.reset(); };
        hooks.openPage = [this](const std::string& page) { pages.push_back(page); };
        hooks.play = [this](State::Cue cue) { cues.push_back(cue); };
        if (adjust) adjust(hooks);
        state = std::make_unique<State>(engine, std::move(hooks));
        return *state;
    }
    // The keyring's worker has done what the states gave it (its queue runs in order), even when a
    // state went first.
    void drainKeyring() {
        auto drained = std::make_shared<std::atomic<bool>>(false);
        SecretStore::runAside([drained] { MainActor::post([drained] { *drained = true; }); });
        EXPECT_TRUE(loop.runUntil([&drained] { return drained->load(); }, std::chrono::seconds(60)));
    }
    // Runs the main thread's work until no job is under way.
    void settle() {
        ASSERT_TRUE(
            loop.runUntil([this] { return !state->busy() && !state->readingKeys(); }, std::chrono::seconds(60)));
    }
    std::string noteText(std::string_view id) const {
        const auto note = state->note(id);
        return note ? note->text : "<none>";
    }
    bool noteIsError(std::string_view id) const { return state->note(id) && state->note(id)->isError; }

    fs::path folder = fs::temp_directory_path() / ("roza-ai-pane-" + uuidString());
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
    MainLoop loop;
    std::atomic<int> status{200};
    std::string reply = R"({"choices":[{"message":{"content":"ready"}}]})";
    test::TestHttpServer server{[this](const test::HttpExchange&) {
        return test::HttpReply{status.load(), {}, reply};
    }};
    std::shared_ptr<Chat> engine;
    std::unique_ptr<State> state;
    std::optional<std::string> clipboard;
    std::vector<std::string> pages;
    std::vector<State::Cue> cues;
    std::vector<std::string> asked;
};

} // namespace

TEST(ChatSettingsKeys, aPasteIsTheKeyOfTheServiceItsPrefixNames) {
    const struct {
        std::string text;
        std::optional<std::string> service;
    } cases[] = {
        {keyOf("sk-ant-", 40), "claude"},
        {keyOf("sk-or-", 40), "openrouter"},
        {keyOf("AIza", 39), "gemini"},
        {keyOf("sk-", 40), "chatgpt"},
        {keyOf("sk-", 40) + "\n", "chatgpt"},  // copied from a web page with a line break after it
        {" \t" + keyOf("sk-", 40), "chatgpt"}, // and blanks before it
        {keyOf("sk-", 19), std::nullopt},      // too short
        {keyOf("sk-", 20), "chatgpt"},         // the shortest
        {keyOf("sk-", 400), "chatgpt"},        // the longest
        {keyOf("sk-", 401), std::nullopt},     // one too many
        {"sk-abcdefghij klmnopqrstuv", std::nullopt},
        {keyOf("pk-", 40), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& one : cases) EXPECT_EQ(State::keyService(one.text), one.service) << one.text;
}

TEST(ChatSettingsKeys, aFailedCheckIsToldInTheVendorsWords) {
    const auto json = [](std::string_view text) { return JSONValue::decode(text).value(); };
    const struct {
        std::string_view id;
        std::string answer;
        std::string words;
    } cases[] = {
        {"chatgpt", R"({"ok":false,"offline":true,"detail":"Couldn't reach the server: refused"})",
         "Couldn't reach OpenAI. Check the internet, then paste again."},
        {"claude", R"({"ok":false,"status":401,"detail":"You exceeded your current quota"})",
         "Your Anthropic account needs credit first. Add some on their site, then paste again."},
        {"gemini", R"({"ok":false,"status":403})", "Google didn't accept that key. Copy it again, then paste."},
        {"openrouter", R"({"ok":false,"status":400,"detail":"Invalid API key given"})",
         "OpenRouter didn't accept that key. Copy it again, then paste."},
        {"chatgpt", R"({"ok":false,"status":500,"detail":"Model Overloaded"})", "OpenAI said: Model Overloaded"},
        {"chatgpt", R"({"ok":false})", "OpenAI didn't answer. Try again in a moment."},
        {"chatgpt", R"({"ok":false,"detail":7,"status":"401"})", "OpenAI didn't answer. Try again in a moment."},
        {"claude", "null", "Anthropic didn't answer. Try again in a moment."},
    };
    for (const auto& one : cases) EXPECT_EQ(State::failureText(one.id, json(one.answer)), one.words) << one.answer;
}

TEST_F(ChatSettingsStateTest, theListShowsTheFourServicesInTheirOrderAndMoreOpensForASavedOne) {
    make();
    ASSERT_EQ(state->services().size(), 4u);
    EXPECT_EQ(state->services()[0].id, "chatgpt");
    EXPECT_EQ(state->services()[3].id, "openrouter");
    EXPECT_FALSE(state->moreOpen());
    EXPECT_EQ(State::statusLine(state->services()[2]), "Needs a Google AI Studio key, free to start");

    state.reset();
    make(R"({"aiServices":{"openrouter":{"baseUrl":"","model":"openrouter/auto"}}})");
    EXPECT_TRUE(state->moreOpen());
}

// Preferences of an earlier version name one service by its address alone ("aiBaseUrl", no
// "aiServices"): once they are brought up to date, off the main thread, a Gemini or OpenRouter
// service is saved, and the fold opens over it as for settings read up to date; one the person
// closed meanwhile stays closed.
TEST_F(ChatSettingsStateTest, settingsOfAnEarlierVersionOpenTheFoldOverTheirServiceOnceUpToDate) {
    const std::string earlier =
        R"({"aiBaseUrl":"https://generativelanguage.googleapis.com/v1beta/openai","aiModel":"gemini-2.5-flash"})";
    make(earlier);
    settle();
    ASSERT_TRUE(state->service("gemini") && state->service("gemini")->saved);
    EXPECT_TRUE(state->moreOpen());

    make(R"({"aiBaseUrl":"https://openrouter.ai/api/v1","aiModel":"openrouter/auto"})");
    EXPECT_FALSE(state->moreOpen()) << "not yet brought up to date";
    state->setMoreOpen(true);
    state->setMoreOpen(false);
    settle();
    EXPECT_TRUE(state->service("openrouter")->saved);
    EXPECT_FALSE(state->moreOpen()) << "the person's choice stands";

    make(R"({"aiBaseUrl":"https://api.openai.com/v1","aiModel":"gpt-5-mini"})");
    settle();
    EXPECT_FALSE(state->moreOpen()) << "a main service keeps the fold closed";
}

// The keyring's worker holds every question: the list is the preferences' at once, a saved service's
// key is said to be unread once the keyring's patience has passed, and a save waits, saying why.
TEST_F(ChatSettingsStateTest, aKeyringThatHasNotAnsweredLeavesTheListShownAndSaysTheKeyIsUnread) {
    std::vector<std::function<void()>> held;
    make(R"({"aiServices":{"claude":{"baseUrl":"https://api.anthropic.com/v1","model":"claude-sonnet-5"}},)"
         R"("aiActive":"claude"})",
         [&held](State::Hooks& hooks) {
             hooks.keyring = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
         });
    const State::Service* claude = state->service("claude");
    ASSERT_TRUE(claude && claude->saved && claude->active) << "the list comes from the preferences at once";
    EXPECT_TRUE(state->readingKeys());
    EXPECT_EQ(State::statusLine(*claude), "Answers Ask AI") << "within the keyring's patience nothing is said";
    ASSERT_TRUE(loop.runUntil([this] { return state->service("claude")->keyUnread; }, std::chrono::seconds(60)));
    EXPECT_EQ(State::statusLine(*state->service("claude")), "Its key couldn't be read from the keyring yet");
    EXPECT_FALSE(state->service("chatgpt")->keyUnread) << "a service not saved has no key to miss";

    state->openModel("claude");
    state->setModelDraft("claude-opus-5");
    state->saveModel("claude");
    ASSERT_TRUE(loop.runUntil([this] { return noteText("claude") == "Waiting for the keyring to answer\u2026"; },
                              std::chrono::seconds(60)));
    EXPECT_TRUE(state->busy());
    ASSERT_EQ(held.size(), 2u) << "the refresh's read, then the save, in that order";
    for (const auto& work : held) work();
    settle();
    EXPECT_FALSE(state->readingKeys());
    EXPECT_FALSE(state->service("claude")->keyUnread) << "the keyring answered";
    EXPECT_EQ(State::statusLine(*state->service("claude")), "Answers Ask AI");
    EXPECT_EQ(noteText("claude"), "Model changed to claude-opus-5.");
}

TEST_F(ChatSettingsStateTest, aStatusWithoutAServicesArrayLeavesTheListAsItWas) {
    make();
    const auto before = state->services();
    state->reload(JSONValue::decode(R"({"services":{"id":"chatgpt"}})").value());
    state->reload(JSONValue::string("services"));
    EXPECT_EQ(state->services(), before);
    state->reload(JSONValue::decode(R"({"services":[{"id":"claude","saved":true},{"id":"local"},{"id":3}]})").value());
    ASSERT_EQ(state->services().size(), 1u);
    EXPECT_TRUE(state->services()[0].saved);
}

TEST_F(ChatSettingsStateTest, aMissingOrForeignKeyIsToldOnTheRowBeforeAnythingIsSent) {
    make();
    clipboard = "sk-abcdefghij klmnopqrstuv";
    state->pasteKey("chatgpt");
    EXPECT_EQ(noteText("chatgpt"), "No key copied yet. Copy it on OpenAI's page, then click Paste key.");
    EXPECT_TRUE(noteIsError("chatgpt"));
    clipboard = keyOf("sk-ant-", 40);
    state->pasteKey("chatgpt");
    EXPECT_EQ(noteText("chatgpt"), "That's a Claude key. Paste it on the Claude row.");
    clipboard = keyOf("sk-or-", 40);
    state->pasteKey("gemini");
    EXPECT_EQ(noteText("gemini"), "That's a OpenRouter key. Paste it on the OpenRouter row.");
    EXPECT_EQ(cues, std::vector<State::Cue>(3, State::Cue::inlineError));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(state->busy());
}

TEST_F(ChatSettingsStateTest, anAcceptedKeyIsSavedActiveAndLeavesTheClipboard) {
    make();
    const std::string key = keyOf("sk-ant-", 48);
    clipboard = key + "\n";
    state->pasteKey("claude");
    ASSERT_TRUE(state->busy());
    EXPECT_EQ(state->busy()->job, "paste");
    EXPECT_FALSE(state->note("claude"));
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "https://api.anthropic.com/v1 claude-sonnet-5") << "the preset's address and model";
    EXPECT_EQ(noteText("claude"), "Connected. Ask AI answers with Claude now.");
    EXPECT_FALSE(noteIsError("claude"));
    EXPECT_EQ(cues, std::vector<State::Cue>{State::Cue::inlineSuccess});
    EXPECT_FALSE(clipboard) << "the key is kept, so it leaves the clipboard";
    const State::Service* claude = state->service("claude");
    ASSERT_TRUE(claude);
    EXPECT_TRUE(claude->saved && claude->active && claude->hasKey);
    EXPECT_EQ(Chat::readKey(Chat::keyAccount("claude")), key);
    EXPECT_EQ(State::statusLine(*claude), "Answers Ask AI");
}

TEST_F(ChatSettingsStateTest, theClipboardStaysWhenSomethingElseWasCopiedMeanwhile) {
    make();
    clipboard = keyOf("sk-", 40);
    state->pasteKey("chatgpt");
    clipboard = "a note of my own"; // copied while the key was being checked
    settle();
    EXPECT_EQ(noteText("chatgpt"), "Connected. Ask AI answers with ChatGPT now.");
    EXPECT_EQ(clipboard, "a note of my own");
}

TEST_F(ChatSettingsStateTest, aRefusedKeyIsNotSavedAndStaysOnTheClipboard) {
    make();
    status = 401;
    reply = R"({"error":{"message":"You exceeded your current quota"}})";
    clipboard = keyOf("sk-", 40);
    state->pasteKey("chatgpt");
    settle();
    EXPECT_EQ(noteText("chatgpt"), "Your OpenAI account needs credit first. Add some on their site, then paste again.");
    EXPECT_TRUE(noteIsError("chatgpt"));
    EXPECT_EQ(clipboard, keyOf("sk-", 40));
    EXPECT_FALSE(state->service("chatgpt")->saved);
    EXPECT_FALSE(Chat::readKey(Chat::keyAccount("chatgpt")));
}

TEST_F(ChatSettingsStateTest, aServerThatCannotBeReachedIsOffline) {
    make();
    State::Hooks& hooks = state->hooks();
    hooks.check = [this](const std::string&, const std::string& model, const std::string& key) {
        return engine->check("http://127.0.0.1:1/v1", model, key);
    };
    clipboard = keyOf("AIza", 39);
    state->pasteKey("gemini");
    settle();
    EXPECT_EQ(noteText("gemini"), "Couldn't reach Google. Check the internet, then paste again.");
}

TEST_F(ChatSettingsStateTest, aSecondPasteWaitsForTheFirst) {
    make();
    clipboard = keyOf("sk-", 40);
    state->pasteKey("chatgpt");
    state->pasteKey("chatgpt");
    settle();
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ChatSettingsStateTest, switchingChangingTheModelAndRemoving) {
    make(
        R"({"aiServices":{"chatgpt":{"baseUrl":"","model":"gpt-5-mini"},"claude":{"baseUrl":"","model":"claude-sonnet-5"}},"aiActive":"chatgpt"})");
    EXPECT_EQ(State::statusLine(*state->service("claude")), "Ready. Click Use to switch to it.");
    state->use("claude");
    EXPECT_EQ(state->busy(), (State::Busy{"claude", "use"}));
    settle();
    EXPECT_TRUE(state->service("claude")->active);
    EXPECT_FALSE(state->service("chatgpt")->active);
    EXPECT_EQ(noteText("claude"), "Ask AI answers with Claude now.");

    state->openModel("chatgpt");
    EXPECT_EQ(state->modelFor(), "chatgpt");
    EXPECT_EQ(state->modelDraft(), "gpt-5-mini");
    state->setModelDraft("  gpt-5\t");
    state->saveModel("chatgpt");
    settle();
    EXPECT_FALSE(state->modelFor());
    EXPECT_EQ(noteText("chatgpt"), "Model changed to gpt-5.");
    EXPECT_EQ(state->service("chatgpt")->model, "gpt-5");
    EXPECT_FALSE(state->service("chatgpt")->active) << "a model change leaves the active service";

    state->openModel("chatgpt");
    state->setModelDraft("   ");
    state->saveModel("chatgpt");
    settle();
    EXPECT_EQ(noteText("chatgpt"), "Enter a model name");
    EXPECT_TRUE(noteIsError("chatgpt"));
    EXPECT_EQ(state->modelFor(), "chatgpt") << "the editor stays open with the text as typed";

    state->remove("chatgpt");
    settle();
    EXPECT_FALSE(state->modelFor()) << "removing the edited service closes its editor";
    EXPECT_FALSE(state->service("chatgpt")->saved);
    EXPECT_EQ(noteText("chatgpt"), "Removed. Add it again any time.");
}

TEST_F(ChatSettingsStateTest, anUnknownIdDoesNothingButRemovingAsksTheEngine) {
    make();
    state->use("local");
    state->pasteKey("other");
    state->openModel("nothing");
    EXPECT_TRUE(state->notes().empty());
    state->remove("nothing");
    settle();
    EXPECT_EQ(noteText("nothing"), "Pick a service from the list");
}

TEST_F(ChatSettingsStateTest, theKeyPageOpensWithItsHint) {
    make();
    state->getKey("gemini");
    EXPECT_EQ(pages, std::vector<std::string>{"https://aistudio.google.com/app/apikey"});
    EXPECT_EQ(noteText("gemini"), "Make a key on Google's page and copy it. Then come back and click Paste key.");
    EXPECT_TRUE(cues.empty());
}

TEST_F(ChatSettingsStateTest, anAnswerThatFindsTheStateGoneIsDropped) {
    make();
    clipboard = keyOf("sk-", 40);
    state->pasteKey("chatgpt");
    state.reset();
    loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(cues.empty());
}

TEST_F(ChatSettingsStateTest, aKeyKeptOnlyInMemorySaysSo) {
    make();
    state->hooks().keysInMemoryOnly = [] { return true; };
    clipboard = keyOf("sk-", 40);
    state->pasteKey("chatgpt");
    settle();
    EXPECT_EQ(noteText("chatgpt"),
              "Connected. Ask AI answers with ChatGPT now. Kept until Roza quits: no keyring answered.");
}

TEST_F(ChatSettingsStateTest, theMenuActsOnItsRowAndNothingOnceTheStateIsGone) {
    make();
    auto rows = state->menu("claude");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].title, "Remove");
    EXPECT_TRUE(rows[3].destructive);
    rows[1].action();
    EXPECT_EQ(pages.size(), 1u);
    state.reset();
    rows[1].action();
    EXPECT_EQ(pages.size(), 1u);
}
