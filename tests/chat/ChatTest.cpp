/*
 * Checks how Chat stores its AI services and their keys, and what its connection check reports.
 * The settings tests plant preferences and stored keys in a temporary folder and build the engine
 * on first use, so anything planted for it to find must be written before the first call to
 * chat(). They then save or query through that engine and compare the status it returns with what
 * is read back from the file and the key store. The connection tests take their engine from
 * Chat::live, with a local HTTP server to answer and record the requests that should arrive.
 */
#include "chat/Chat.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "platform/HttpClient.h"
#include "platform/SecretStore.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

using namespace roza;

namespace {

const std::string kService(Chat::kKeyService);

// An engine over a throw-away preferences file and a throw-away key store.
class ChatSettingsTest : public ::testing::Test {
protected:
    // The member initialisers only compose paths, so the folder has to be made here before a
    // preferences or key file can be written into it.
    void SetUp() override { fs::create_directories(folder); }
    // Runs before the members are destroyed, so the engine and the preferences object still exist
    // while their folder is deleted.
    void TearDown() override { fs::remove_all(folder); }

    // The preferences file as earlier versions left it.
    void writePrefs(std::string_view json) { writeReplacing(prefsFile, json); }
    // Opens the preferences on the first call and hands back the same engine afterwards. The delay
    // lets a test call writePrefs or SecretStore::write first; a file written after the first call
    // would not pass through Prefs::open again. The callback appends the changed keys to
    // `changes`, so tests can count notifications.
    Chat& chat() {
        if (!engine) {
            prefs = Prefs::open(prefsFile);
            engine = std::make_unique<Chat>(prefs, ChatPoster{},
                                            [this](const std::vector<std::string>& keys) { changes.push_back(keys); });
        }
        return *engine;
    }
    // Goes back to the file instead of asking `prefs`, so a value that was changed only in memory
    // would not pass. A missing key comes back as JSON null, which is how tests assert that
    // nothing was written.
    JSONValue onDisk(std::string_view key) const {
        const JSONObject content = Prefs::fileContent(prefsFile);
        const JSONValue* value = content.find(key);
        return value ? *value : JSONValue::null();
    }
    // The result points into `status`, so the caller must keep that value alive in a variable
    // while using the row. An id that is not listed throws, which ends the test instead of
    // comparing the wrong row.
    static const JSONValue& row(const JSONValue& status, std::string_view id) {
        for (const JSONValue& one : *status.valueForKey("services")->arrayValue())
            if (*one.valueForKey("id")->stringValue() == id) return one;
        throw std::logic_error("no row");
    }
    // Only for keys known to hold text: both pointers are dereferenced unchecked. flagOf asks the
    // same of booleans.
    static std::string textOf(const JSONValue& value, std::string_view key) {
        return *value.valueForKey(key)->stringValue();
    }
    static bool flagOf(const JSONValue& value, std::string_view key) { return *value.valueForKey(key)->boolValue(); }
    // Saves and returns the new status. A refusal is first recorded as a failure with its message,
    // then std::get throws because the result holds a string, so the test stops there. Leaving
    // `key` as nullopt means "say nothing about the key", which differs from passing a blank one.
    JSONValue saved(std::string_view id, std::string_view base, std::string_view model,
                    std::optional<std::string> key = std::nullopt, std::optional<bool> activate = std::nullopt) {
        auto result = chat().saveService(id, base, model, key, activate);
        if (auto* message = std::get_if<std::string>(&result)) ADD_FAILURE() << *message;
        return std::get<JSONValue>(result);
    }
    // The mirror of saved(): expects a message and returns it. If the save goes through, the
    // marker text "<saved>" makes the comparison fail with a readable reason.
    std::string refusal(std::string_view id, std::string_view base, std::string_view model) {
        auto result = chat().saveService(id, base, model, std::nullopt);
        auto* message = std::get_if<std::string>(&result);
        return message ? *message : "<saved>";
    }

    // The random part keeps tests that run at the same time out of each other's files. This member
    // must stay declared first, since the two below build their paths from it during construction.
    fs::path folder = fs::temp_directory_path() / ("roza-chat-" + uuidString());
    fs::path prefsFile = folder / "prefs.json";
    // Points the key store at a file inside this test's folder. Being declared before `engine`, it
    // is destroyed after it, so the engine never outlives the redirection.
    Environment::StandIn secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<Chat> engine;
    // One entry per notification, each holding the list of keys that notification named.
    std::vector<std::vector<std::string>> changes;
};

} // namespace

TEST_F(ChatSettingsTest, aNewFileBecomesPerServiceWithNothingSaved) {
    // Asking for the status is enough to write the empty "aiServices" object, as the next line
    // reads from disk; no save has happened yet.
    const JSONValue status = chat().servicesStatus();
    EXPECT_EQ(onDisk("aiServices"), JSONValue::object({}));
    EXPECT_EQ(textOf(status, "active"), "");
    EXPECT_FALSE(flagOf(status, "hasKey"));
    // Asserted rather than expected, because the loop below indexes six rows.
    ASSERT_EQ(status.valueForKey("services")->arrayValue()->size(), 6u);
    const char* order[] = {"chatgpt", "claude", "gemini", "openrouter", "local", "other"};
    for (std::size_t i = 0; i < 6; ++i) {
        const JSONValue& one = (*status.valueForKey("services")->arrayValue())[i];
        EXPECT_EQ(textOf(one, "id"), order[i]);
        EXPECT_FALSE(flagOf(one, "saved"));
        EXPECT_FALSE(flagOf(one, "active"));
    }
    // An unsaved row still offers its preset address, so a filled baseUrl does not mean the
    // service was saved; the "saved" flag does.
    EXPECT_EQ(textOf(row(status, "local"), "baseUrl"), "http://127.0.0.1:11434/v1");
    EXPECT_EQ(chat().readiness(), JSONValue::decode(R"({"ready":false,"reason":"not-configured"})").value());
}

TEST_F(ChatSettingsTest, legacySettingsMoveToTheirServiceOnceWithTheirKey) {
    // Capitals, outer blanks and doubled trailing slashes must not stop the address from being
    // recognised as Claude's.
    writePrefs(R"({"aiBaseUrl":"  HTTPS://API.ANTHROPIC.COM/v1// ","aiModel":"claude-x"})");
    ASSERT_FALSE(SecretStore::write(kService, "api-key", "  sk-legacy "));
    const JSONValue status = chat().servicesStatus();
    EXPECT_EQ(textOf(status, "active"), "claude");
    EXPECT_EQ(onDisk("aiActive"), JSONValue::string("claude"));
    const JSONValue& claude = row(status, "claude");
    EXPECT_TRUE(flagOf(claude, "saved"));
    EXPECT_TRUE(flagOf(claude, "active"));
    EXPECT_TRUE(flagOf(claude, "hasKey"));
    EXPECT_EQ(textOf(claude, "model"), "claude-x");
    // readKey returns keys as stored, blanks included, so getting "sk-legacy" shows that the
    // blanks were dropped while the key was moved.
    EXPECT_EQ(Chat::readKey("api-key-claude"), "sk-legacy");
    EXPECT_FALSE(SecretStore::read(kService, "api-key")) << "the old item is gone once its copy reads back";
    EXPECT_EQ(chat().currentKey(), "sk-legacy");

    // Once per-service, the old settings are not read again.
    ASSERT_FALSE(SecretStore::write(kService, "api-key", "sk-newer"));
    // The old item has been planted again with another key. A second pass must neither copy it
    // over the moved key nor erase it, which the two checks below tell apart.
    chat().servicesStatus();
    EXPECT_EQ(Chat::readKey("api-key-claude"), "sk-legacy");
    EXPECT_TRUE(SecretStore::read(kService, "api-key"));
}

TEST_F(ChatSettingsTest, aLegacyKeyNeverGoesToAServiceItWasNotMovedTo) {
    ASSERT_FALSE(SecretStore::write(kService, "api-key", "sk-for-someone-else"));
    // No old address was stored, so nothing ties the old key to a service. Saving the local one
    // must not adopt it: otherwise a key meant for one server would be sent to another.
    saved("local", "http://localhost:8080/v1", "llama");
    EXPECT_EQ(chat().currentKey(), std::nullopt);
    EXPECT_FALSE(flagOf(chat().servicesStatus(), "hasKey"));
}

TEST_F(ChatSettingsTest, legacyAddressesFindTheirPreset) {
    const struct {
        const char* base;
        const char* id;
    } cases[] = {
        {"https://api.openai.com/v1", "chatgpt"},
        {"https://api.openai.com/v1/engines", "chatgpt"},
        {"https://API.openai.com/v1/", "chatgpt"},
        {"https://openrouter.ai/api/v1", "openrouter"},
        {"http://127.0.0.1:11434/v1", "local"},
        {"https://llm.example.org/v1", "other"},
        {"", "other"},
    };
    // Matching ignores case in the host, a trailing slash and extra path after the preset, so
    // ".../v1/engines" is still ChatGPT. Anything unmatched, the empty address included, falls to
    // "other".
    for (const auto& one : cases) EXPECT_EQ(Chat::serviceForBaseAddress(one.base), one.id) << one.base;

    // An address without a preset still moves, keeping its own address and model under "other".
    writePrefs(R"({"aiBaseUrl":"https://llm.example.org/v1","aiModel":"m"})");
    EXPECT_EQ(chat().activeService(), "other");
    EXPECT_EQ(chat().currentSettings(), (Chat::Settings{"https://llm.example.org/v1", "m"}));
}

TEST_F(ChatSettingsTest, mistypedPreferencesReadAsAbsent) {
    // Wrong types are treated per field. The number under "gemini" still counts as a saved entry,
    // but gives the preset address and an empty model, while the numeric "aiActive" reads as no
    // active service.
    writePrefs(R"({"aiServices":{"gemini":7,"local":{"baseUrl":3,"model":" llama "}},"aiActive":5,"aiBaseUrl":[]})");
    const JSONValue status = chat().servicesStatus();
    EXPECT_EQ(textOf(status, "active"), "");
    const JSONValue& gemini = row(status, "gemini");
    EXPECT_TRUE(flagOf(gemini, "saved"));
    EXPECT_EQ(textOf(gemini, "baseUrl"), "https://generativelanguage.googleapis.com/v1beta/openai");
    EXPECT_EQ(textOf(gemini, "model"), "");
    EXPECT_EQ(textOf(row(status, "local"), "model"), "llama");
}

TEST_F(ChatSettingsTest, savingValidatesBeforeStoringAnything) {
    const std::string spelled = "Enter the model's name as the server spells it";
    EXPECT_EQ(refusal("gpt", "https://api.example.com/v1", "m"), "Pick a service from the list");
    // A blank address is refused here because a model is given. With both blank the same call
    // means removal, as the removal test relies on.
    EXPECT_EQ(refusal("claude", "", "claude-x"), "Enter the server's full address, like https://api.openai.com/v1");
    EXPECT_EQ(refusal("other", "http://192.168.1.5/v1", "m"),
              "Use https — an http address would send your key in the clear");
    EXPECT_EQ(refusal("other", "https://api.example.com/v1", "  "), "Enter a model name");
    // One over the limit: 201 characters are refused, and the 200 saved below are accepted.
    EXPECT_EQ(refusal("other", "https://api.example.com/v1", std::string(201, 'm')), spelled);
    EXPECT_EQ(refusal("other", "https://api.example.com/v1", "gpt\tmini"), spelled);
    EXPECT_EQ(refusal("other", "https://api.example.com/v1", "gpt\nmini"), spelled);
    EXPECT_EQ(refusal("other", "https://api.example.com/v1", "gpt\xC2\x85mini"), spelled) << "U+0085 is a control";
    // Refusals must leave no trace: no notification was sent, and "aiActive" is absent from the
    // file rather than empty.
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(onDisk("aiActive"), JSONValue::null());

    // 200 scalars are accepted, counted as scalars, not bytes.
    std::string model;
    for (int i = 0; i < 200; ++i) model += "é";
    // The id and address carry blanks to show that both are trimmed before they are matched and
    // checked. The model is 200 scalars but 400 bytes, so a limit counted in bytes would refuse
    // it.
    const JSONValue status = saved(" other ", " https://api.example.com/v1 ", model);
    EXPECT_EQ(textOf(row(status, "other"), "model"), model);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ChatSettingsTest, savingActivatesAndMirrorsAndKeepsKeysTrimmed) {
    JSONValue status = saved("chatgpt", "https://api.openai.com/v1", " gpt-5-mini ", std::string("  sk-1 \n"));
    EXPECT_EQ(textOf(status, "active"), "chatgpt");
    // The active service's address and model are also kept under the top-level keys, so these must
    // follow each change of the active service.
    EXPECT_EQ(onDisk("aiBaseUrl"), JSONValue::string("https://api.openai.com/v1"));
    EXPECT_EQ(onDisk("aiModel"), JSONValue::string("gpt-5-mini"));
    EXPECT_EQ(Chat::readKey("api-key-chatgpt"), "sk-1");
    EXPECT_EQ(chat().readiness(), JSONValue::decode(R"({"ready":true,"reason":"ready","model":"gpt-5-mini"})").value());

    // Without a key the stored one stays; a blank key deletes it.
    saved("chatgpt", "https://api.openai.com/v1", "gpt-5");
    EXPECT_EQ(Chat::readKey("api-key-chatgpt"), "sk-1");
    // Three blanks trim to nothing, and that deletes the key. The save just before passed no key
    // at all and left "sk-1" in place.
    status = saved("chatgpt", "https://api.openai.com/v1", "gpt-5", std::string("   "));
    EXPECT_FALSE(Chat::readKey("api-key-chatgpt"));
    EXPECT_FALSE(flagOf(status, "hasKey"));

    // Saving another without activating it leaves the active one.
    status = saved("gemini", "https://generativelanguage.googleapis.com/v1beta/openai", "g", std::nullopt, false);
    EXPECT_EQ(textOf(status, "active"), "chatgpt");
    EXPECT_TRUE(flagOf(row(status, "gemini"), "saved"));
    EXPECT_FALSE(flagOf(row(status, "gemini"), "active"));
}

TEST_F(ChatSettingsTest, aLocalServerIsReadyWithoutAKey) {
    // Saved without a key and still ready, so readiness cannot simply be read as "a key is
    // stored".
    saved("local", "http://127.0.0.1:11434/v1", "llama3");
    EXPECT_EQ(*chat().readiness().valueForKey("ready")->boolValue(), true);
    EXPECT_FALSE(chat().currentKey());
}

TEST_F(ChatSettingsTest, removingTheActiveServiceActivatesTheFirstRemainingOne) {
    // Local is saved before Gemini on purpose: when the active OpenRouter goes, Gemini takes over
    // because it stands earlier in the service list, not because of the order of saving.
    saved("local", "http://127.0.0.1:11434/v1", "llama", std::nullopt, false);
    saved("gemini", "https://generativelanguage.googleapis.com/v1beta/openai", "g-flash", std::nullopt, false);
    saved("openrouter", "https://openrouter.ai/api/v1", "auto", std::string("sk-or"));
    // Address and model that are blank after trimming remove the service. The mirrored address and
    // model must then switch to the successor's, as checked below.
    JSONValue status = saved("openrouter", "   ", "  ");
    EXPECT_FALSE(flagOf(row(status, "openrouter"), "saved"));
    EXPECT_FALSE(Chat::readKey("api-key-openrouter")) << "removal deletes the key even when none is passed";
    EXPECT_EQ(textOf(status, "active"), "gemini");
    EXPECT_EQ(onDisk("aiBaseUrl"), JSONValue::string("https://generativelanguage.googleapis.com/v1beta/openai"));
    EXPECT_EQ(onDisk("aiModel"), JSONValue::string("g-flash"));

    // With the last services gone, the active id and the mirrored address become empty strings
    // instead of disappearing, and "aiServices" stays as an empty object.
    saved("gemini", "", "", std::string(""), false);
    status = saved("local", "", "", std::string(""), false);
    EXPECT_EQ(textOf(status, "active"), "");
    EXPECT_EQ(onDisk("aiActive"), JSONValue::string(""));
    EXPECT_EQ(onDisk("aiBaseUrl"), JSONValue::string(""));
    EXPECT_EQ(onDisk("aiServices"), JSONValue::object({}));
}

TEST_F(ChatSettingsTest, keysThatAreNotUtf8OrBlankReadAsNone) {
    // The byte FF can never occur in UTF-8, so this key cannot be read as text and counts as none.
    ASSERT_FALSE(SecretStore::write(kService, "api-key-other", "sk-\xFF"));
    EXPECT_FALSE(Chat::readKey("api-key-other"));
    ASSERT_FALSE(SecretStore::write(kService, "api-key-other", " \t "));
    EXPECT_FALSE(Chat::readKey("api-key-other"));
    ASSERT_FALSE(SecretStore::write(kService, "api-key-other", " sk-2 "));
    EXPECT_EQ(Chat::readKey("api-key-other"), " sk-2 ") << "read as stored";
}

TEST_F(ChatSettingsTest, theChecksStoreIsPrivateToItsUser) {
    ASSERT_FALSE(SecretStore::write("svc", "acct", "secret"));
    struct stat facts {};
    ASSERT_EQ(::stat((folder / "secrets.json").c_str(), &facts), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_FALSE(SecretStore::memoryOnly());
    SecretStore::erase("svc", "acct");
    // Erasing an account that was never stored must pass quietly, so callers need not look first.
    SecretStore::erase("svc", "never stored");
    EXPECT_FALSE(SecretStore::read("svc", "acct"));
}

namespace {

// Pairs a local server with a live engine whose preferences file is its own. Members are built in
// order and destroyed in reverse, so `prefsFile` must precede `chat`, and the server is still up
// when the engine goes.
struct CheckFixture {
    explicit CheckFixture(test::TestHttpServer::Handler handler) : server(std::move(handler)) {}
    // The model travels in the request body, so a test can use it to choose which reply the
    // handler gives.
    JSONValue check(std::string_view model, std::string_view key = "sk-t") {
        return chat->check("http://127.0.0.1:" + std::to_string(server.port()) + "/v1", model, key);
    }
    test::TestHttpServer server;
    fs::path prefsFile = fs::temp_directory_path() / ("roza-chat-check-" + uuidString() + ".json");
    std::unique_ptr<Chat> chat = Chat::live(Prefs::open(prefsFile));
    // The destructor's body runs before the members are destroyed, so the file goes while the
    // engine still exists.
    ~CheckFixture() { fs::remove(prefsFile); }
};

JSONValue json(std::string_view text) { return JSONValue::decode(text).value(); }

} // namespace

TEST(ChatCheck, repliesTrimmed) {
    CheckFixture fixture([](const test::HttpExchange&) {
        return test::HttpReply{200, {}, R"({"choices":[{"message":{"content":"  ready\n"}}]})"};
    });
    EXPECT_EQ(fixture.check("llama"), json(R"({"ok":true,"reply":"ready"})"));
    const auto received = fixture.server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/v1/chat/completions");
    EXPECT_EQ(received[0].headers.at("authorization"), "Bearer sk-t");
    // Compared as exact text, so the key order (content before role, messages before model) and
    // the absence of spaces are part of the expectation.
    EXPECT_EQ(
        received[0].body,
        R"({"messages":[{"content":"Reply with the single word: ready","role":"user"}],"model":"llama","stream":false})");
}

TEST(ChatCheck, outcomes) {
    CheckFixture fixture([](const test::HttpExchange& exchange) {
        const std::string& body = exchange.body;
        // The quotes are part of the search, so only the JSON string "refused" matches, not the
        // word inside a longer text.
        if (body.find("\"refused\"") != std::string::npos) return test::HttpReply{401, {}, "no"};
        if (body.find("\"html\"") != std::string::npos) return test::HttpReply{200, {}, "<html>"};
        if (body.find("\"empty\"") != std::string::npos) return test::HttpReply{200, {}, R"({"choices":[]})"};
        if (body.find("\"moved\"") != std::string::npos) return test::HttpReply{302, {{"Location", "/v2"}}, ""};
        return test::HttpReply{200, {}, R"({"choices":[{"message":{"content":"ready"}}]})"};
    });
    const std::string keyText = "The server refused the key. Check it in Settings › AI.";
    const std::string unreadable = "The server answered, but not in a shape Roza understands";
    EXPECT_EQ(fixture.check(""), json(R"({"ok":false,"detail":"Enter the server address and a model name first"})"));
    // An empty model is turned down before anything is sent. This has to come before the other
    // checks, because the server's record keeps growing.
    EXPECT_TRUE(fixture.server.received().empty());
    EXPECT_EQ(fixture.check("refused"), json(R"({"ok":false,"status":401,"detail":")" + keyText + R"("})"));
    EXPECT_EQ(fixture.check("html"), json(R"({"ok":false,"detail":")" + unreadable + R"("})"));
    EXPECT_EQ(fixture.check("empty"), json(R"({"ok":false,"detail":")" + unreadable + R"("})"));
    // Had the redirect been followed as a request without a body, the handler would have reached
    // its last line and answered "ready". The check must report an unreadable answer instead.
    EXPECT_EQ(fixture.check("moved"), json(R"({"ok":false,"detail":")" + unreadable + R"("})"));

    // Nothing is expected to listen on port 1, so the connection itself fails. Only this outcome
    // carries "offline", and it has no "status" because no reply arrived.
    const JSONValue offline = fixture.chat->check("http://localhost:1/v1", "m", "");
    EXPECT_EQ(*offline.valueForKey("offline")->boolValue(), true);
    EXPECT_TRUE(offline.valueForKey("detail")->stringValue()->starts_with("Couldn't reach the server: "));
    EXPECT_FALSE(offline.valueForKey("status"));

    const JSONValue refused = fixture.chat->check("https://10.0.0.1/v1", "m", "");
    EXPECT_EQ(refused, json(R"({"ok":false,"detail":"Can't reach that link"})"));
}

// A service whose name cannot be looked up (no network), that looks up to no address at all, or to a
// private one, is refused alike: the check says "Can't reach that link", not that the network is
// off, and sends nothing.
TEST(ChatCheck, aNameThatCannotBeLookedUpIsRefused) {
    const fs::path prefsFile = fs::temp_directory_path() / ("roza-chat-check-" + uuidString() + ".json");
    // Three ways for a lookup to give no usable address: an empty list, a private address, and
    // nullopt for a lookup that failed, which is what api.openai.com gets here.
    auto previous = NetGuard::setResolver([](const std::string& host, int) -> std::optional<std::vector<IPAddress>> {
        if (host == "nowhere.example") return std::vector<IPAddress>{};
        if (host == "inside.example") return std::vector<IPAddress>{*IPAddress::parseV4("10.1.2.3")};
        return std::nullopt;
    });
    auto chat = Chat::live(Prefs::open(prefsFile));
    // Put back before the checks run, so the test counts on the engine having taken the resolver
    // in when it was built. Swapping these two lines would give the engine the usual resolver.
    NetGuard::setResolver(previous);
    for (const char* refusedHost :
         {"https://api.openai.com/v1", "https://nowhere.example/v1", "https://inside.example/v1"})
        EXPECT_EQ(chat->check(refusedHost, "m", "sk-t"), json(R"({"ok":false,"detail":"Can't reach that link"})"))
            << refusedHost;
    fs::remove(prefsFile);
}

TEST(ChatCheck, speaksAnthropicsFormToItsHost) {
    test::TestHttpServer server([](const test::HttpExchange&) {
        return test::HttpReply{200, {}, R"({"content":[{"type":"text","text":"ready"}]})"};
    });
    // Sends connections for this host to the local server's port, so the engine can treat the host
    // as Anthropic's while nothing leaves the machine.
    Http::LoopbackOverride override("api.anthropic.com", server.port());
    auto previous = NetGuard::setResolver([](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
        // A public address, so the name is not refused as a private one would be.
        return std::vector<IPAddress>{*IPAddress::parseV4("160.79.104.10")};
    });
    const fs::path prefsFile = fs::temp_directory_path() / ("roza-chat-check-" + uuidString() + ".json");
    auto chat = Chat::live(Prefs::open(prefsFile));
    NetGuard::setResolver(previous);
    EXPECT_EQ(chat->check("http://api.anthropic.com", "claude-x", "sk-ant"), json(R"({"ok":true,"reply":"ready"})"));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/v1/messages");
    EXPECT_EQ(received[0].headers.at("x-api-key"), "sk-ant");
    EXPECT_EQ(received[0].headers.at("anthropic-version"), "2023-06-01");
    // The key goes in x-api-key alone; a Bearer header as well would mean that both forms were
    // mixed.
    EXPECT_EQ(received[0].headers.count("authorization"), 0u);
    EXPECT_EQ(received[0].body, R"({"max_tokens":4096,"messages":[{"content":"Reply with the single word: ready",)"
                                R"("role":"user"}],"model":"claude-x","stream":false})");
    fs::remove(prefsFile);
}
