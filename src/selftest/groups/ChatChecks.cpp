// The chat group: the engine over the fake transport and the chat hosts' resolver (the move of
// earlier settings, both stream forms, the ways a stream ends, refusals, the service check), the
// fake transport and resolver themselves, and the stand-in kits with a question answered through
// the screen model. Keys go to a secrets file in the group's own folder, never to the keyring.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "chat/Chat.h"
#include "chat/ChatPresets.h"
#include "platform/Places.h"
#include "platform/SecretStore.h"
#include "prefs/Prefs.h"
#include "selftest/ChatStandIn.h"
#include "selftest/FakeChatTransport.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Chat/ChatScreenModel.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace roza::SelfTest {

namespace fs = std::filesystem;
using Reply = FakeChatTransport::Reply;

namespace {

// Holds a single user message. The stream check below finds two messages in the request body, a
// system message first, so the engine adds that one itself on the way to the transport.
JSONValue question(const std::string& text) {
    JSONObject message;
    message.set("role", JSONValue::string("user"));
    message.set("content", JSONValue::string(text));
    return JSONValue::array({JSONValue::object(std::move(message))});
}

// A missing key and a value that is not a string both give the same placeholder, so a comparison
// with an expected text fails the check instead of reading through a null pointer.
std::string member(const JSONValue& value, std::string_view key) {
    const JSONValue* found = value.valueForKey(key);
    return found && found->stringValue() ? *found->stringValue() : std::string("<none>");
}

// Holds only for a boolean that is true. An absent or non-boolean "ok" counts as not ok, so the
// failure checks that use it also compare a reason, a detail or a status; a malformed result alone
// would satisfy !isOk.
bool isOk(const JSONValue& value) {
    const JSONValue* ok = value.valueForKey("ok");
    return ok && ok->boolValue() && *ok->boolValue();
}

// One server-sent event: an event line, a data line and the blank line that ends it. The text goes
// into the JSON without escaping, so pass nothing with a quote, a backslash or a line break.
std::string anthropicPiece(const std::string& text) {
    return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
           "\"text_delta\",\"text\":\"" +
           text + "\"}}\n\n";
}

// One engine over its own preferences file, the fake transport and the chat hosts' resolver.
struct Bench {
    // Members are initialised in the order they are declared: the preferences path is built from
    // the folder, and the engine takes the preferences and the transport. Keep this order when
    // adding a member.
    fs::path folder;
    std::shared_ptr<Prefs> prefs;
    // Shared with the engine's poster, so a check can still read the log of requests once a
    // question has ended.
    std::shared_ptr<FakeChatTransport> transport;
    std::unique_ptr<Chat> chat;

    // The folder gets a fresh name for each bench, so the settings one check writes are not found
    // by the next. The answer function decides what the transport replies to this bench's
    // requests.
    Bench(const fs::path& parent, FakeChatTransport::Answer answer)
        : folder(parent / uuidString()), prefs(Prefs::open(folder / "prefs.json")),
          transport(std::make_shared<FakeChatTransport>(std::move(answer))),
          chat(std::make_unique<Chat>(prefs, ChatPoster{transport, NetGuard{&resolveChatHosts}})) {}

    // Replaces the whole services map with this one entry and then makes it the active one, so a
    // second call drops the first service. No key is written here. The secrets file is common to
    // the group, and the claude key that migrationCheck moves there is not removed by a later
    // check.
    void configure(const std::string& id, const std::string& base, const std::string& model) {
        JSONObject service;
        service.set("baseUrl", JSONValue::string(base));
        service.set("model", JSONValue::string(model));
        JSONObject services;
        services.set(id, JSONValue::object(std::move(service)));
        prefs->set(PrefKeys::aiServices, JSONValue::object(std::move(services)));
        prefs->set(PrefKeys::aiActive, JSONValue::string(id));
    }
    // The id must be one chatPreset knows, since the result is used directly. A preset with no
    // default model gets "m", so the saved model is not left empty.
    void preset(const std::string& id) {
        const ChatPreset* preset = chatPreset(id);
        configure(id, std::string(preset->baseAddress), std::string(preset->defaultModel.value_or("m")));
    }

    // After a time-out the pieces stay empty and the seconds stay 0; the result then holds a plain
    // text instead of an object.
    struct Asked {
        JSONValue result;
        std::vector<std::string> pieces;
        double seconds = 0;
    };
    // Asks and waits at most 20 seconds; `onPiece` also runs on each piece.
    Asked ask(const std::string& text, std::function<void(Chat&)> onPiece = {}) {
        // The callbacks hold their own shares of the pieces and the promise, so both stay alive
        // for as long as the engine keeps the callbacks, whatever happens to this call's locals.
        auto pieces = std::make_shared<std::vector<std::string>>();
        auto done = std::make_shared<std::promise<JSONValue>>();
        std::future<JSONValue> future = done->get_future();
        const auto start = std::chrono::steady_clock::now();
        // A plain pointer, not a share: the bench owns the engine and must outlive the question.
        // ask keeps to this by not returning before the result has come.
        Chat* engine = chat.get();
        chat->ask(
            question(text),
            [pieces, onPiece, engine](const std::string& piece) {
                pieces->push_back(piece);
                // Runs inside the piece callback, so a cancel given here reaches the engine in the
                // middle of the stream, not after it.
                if (onPiece) onPiece(*engine);
            },
            [done](JSONValue result) { done->set_value(std::move(result)); });
        Asked asked;
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A plain text has none of the members the checks look up, so a late answer fails them
            // and isOk is false.
            asked.result = JSONValue::string("no result within 20 seconds");
            chat->cancel();
            // This wait has no limit. It relies on a cancelled question still delivering its
            // result, and it keeps the bench from being torn down while the question is running.
            future.wait();
            return asked;
        }
        asked.result = future.get();
        // Copied only once the future is ready. What was pushed before set_value is visible after
        // get, so the vector needs no lock of its own.
        asked.pieces = *pieces;
        asked.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return asked;
    }
};

void migrationCheck(const fs::path& folder) {
    Bench bench(folder, ChatStandIn::emptyReply);
    // The earlier form: one address and one model at the top level, with no service named. Nothing
    // here says "claude"; the engine has to work it out from these settings.
    bench.prefs->set(PrefKeys::aiBaseUrl, JSONValue::string("https://api.anthropic.com/v1"));
    bench.prefs->set(PrefKeys::aiModel, JSONValue::string("claude-old"));
    // write gives something that tests false on success, hence the negation: stored is true when
    // the key went in.
    const bool stored = !SecretStore::write(Chat::kKeyService, Chat::kLegacyAccount, "sk-legacy");
    // Asked before the services map is read, so the lines below look at what the preferences hold
    // after this call and not at what was set above.
    const std::string active = bench.chat->activeService();
    const JSONObject services = bench.prefs->object(PrefKeys::aiServices);
    const Chat::Settings moved = Chat::savedSettings(services, "claude");
    // The key must be found under the new account and be gone from the old one, so a copy that
    // leaves the old key behind fails as well.
    check("chat: earlier single-service settings move to their service, key and all",
          stored && active == "claude" && moved.baseAddress == "https://api.anthropic.com/v1" &&
              moved.model == "claude-old" && Chat::readKey(Chat::keyAccount("claude")) == "sk-legacy" &&
              !SecretStore::read(Chat::kKeyService, Chat::kLegacyAccount) && bench.chat->currentSettings() == moved);
}

void streamChecks(const fs::path& folder) {
    {
        Bench bench(folder, [](const ChatRequest&) { return ChatStandIn::eventStream({"Hel", "lo", " there"}); });
        bench.preset("chatgpt");
        const Bench::Asked asked = bench.ask("what is kerning?");
        const auto log = bench.transport->log();
        // An empty log or a body that is not JSON becomes null. The look-up of the messages then
        // finds nothing and the check fails in the ordinary way.
        const JSONValue body =
            log.empty() ? JSONValue::null() : JSONValue::decode(log[0].body).value_or(JSONValue::null());
        const JSONValue* messages = body.valueForKey("messages");
        // The order of the conditions matters: the log's size is tested before its first entry is
        // read, and the messages pointer and size before the front message.
        check("chat: an OpenAI stream ends complete with its pieces in order",
              isOk(asked.result) && member(asked.result, "text") == "Hello there" &&
                  asked.pieces == std::vector<std::string>{"Hel", "lo", " there"} && log.size() == 1 &&
                  log[0].url == "https://api.openai.com/v1/chat/completions" && messages && messages->arrayValue() &&
                  messages->arrayValue()->size() == 2 && member(messages->arrayValue()->front(), "role") == "system");
    }
    {
        Bench bench(folder, [](const ChatRequest&) {
            Reply reply;
            // Four chunks but two pieces: the start and stop events carry no text and must not
            // appear among the pieces.
            reply.chunks = {"event: message_start\ndata: {\"type\":\"message_start\"}\n\n", anthropicPiece("Kern"),
                            anthropicPiece("ing."), "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"};
            return reply;
        });
        bench.preset("claude");
        const Bench::Asked asked = bench.ask("what is kerning?");
        const auto log = bench.transport->log();
        check("chat: an Anthropic stream ends complete with its pieces in order",
              isOk(asked.result) && member(asked.result, "text") == "Kerning." &&
                  asked.pieces == std::vector<std::string>{"Kern", "ing."} && log.size() == 1 &&
                  log[0].url == "https://api.anthropic.com/v1/messages");
    }
    {
        Bench bench(folder, [](const ChatRequest&) {
            Reply reply = ChatStandIn::eventStream({"So far"}, 0);
            // Goes in after the first chunk, the piece "So far", and ahead of whatever eventStream
            // put behind it. The events that follow must not turn the failed answer into a
            // complete one.
            reply.chunks.insert(reply.chunks.begin() + 1, "data: {\"error\":{\"message\":\"Overloaded\"}}\n\n");
            return reply;
        });
        bench.preset("chatgpt");
        const Bench::Asked asked = bench.ask("what is kerning?");
        check("chat: an error event ends the answer with its message and the text so far",
              !isOk(asked.result) && member(asked.result, "reason") == "error" &&
                  member(asked.result, "detail") == "Overloaded" && member(asked.result, "text") == "So far");
    }
    {
        Bench bench(folder, [](const ChatRequest&) {
            Reply reply = ChatStandIn::eventStream({"Part"}, 0);
            // Takes off the closing chunk, so the stream does not reach its normal end before the
            // broken line is met.
            reply.chunks.pop_back();
            // The bytes FF and FE occur in no valid UTF-8 text, so the line cannot be decoded
            // although the JSON around them is well formed.
            reply.raw = {std::string("data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}\n\n")};
            return reply;
        });
        bench.preset("chatgpt");
        const Bench::Asked asked = bench.ask("what is kerning?");
        check("chat: a line that is not UTF-8 ends the answer as a broken stream with the text so far",
              !isOk(asked.result) && member(asked.result, "detail") == "Stream read failed." &&
                  member(asked.result, "text") == "Part");
    }
    {
        // Neither configure nor preset is called on this bench, so no service is active. The empty
        // log shows the refusal comes before anything reaches the transport.
        Bench bench(folder, ChatStandIn::emptyReply);
        const Bench::Asked asked = bench.ask("what is kerning?");
        check("chat: without a service nothing is sent and the answer is not-configured",
              member(asked.result, "reason") == "not-configured" && bench.transport->log().empty());
    }
    {
        Bench bench(folder, [](const ChatRequest&) { return ChatStandIn::eventStream({"Half"}, 30); });
        bench.preset("chatgpt");
        const Bench::Asked asked = bench.ask("what is kerning?", [](Chat& chat) { chat.cancel(); });
        // A question that ran into ask's own limit leaves seconds at 0, which would meet the bound
        // of 10; the reason and the text are what fail in that case.
        check("chat: a cancel while streaming ends at once and keeps the text so far",
              member(asked.result, "reason") == "cancelled" && member(asked.result, "text") == "Half" &&
                  asked.seconds < 10);
    }
}

void refusalChecks(const fs::path& folder) {
    {
        Bench bench(folder, ChatStandIn::emptyReply);
        bench.configure("other", "https://unknown-host.example.org/v1", "m1");
        const Bench::Asked asked = bench.ask("what is kerning?");
        // No look-up answers for it, as when the network is down: the guard refuses it.
        check("chat: an address no look-up finds is refused, and nothing is sent",
              member(asked.result, "detail") == "Can't reach that link" && bench.transport->log().empty());
    }
    {
        Bench bench(folder, [](const ChatRequest&) {
            Reply reply;
            reply.status = 302;
            // The log's size is the proof here: a request that followed the redirect would go
            // through the same transport and make it two.
            reply.location = "https://" + std::string(kFakePublicHost) + "/v1/chat/completions";
            return reply;
        });
        bench.preset("chatgpt");
        const Bench::Asked asked = bench.ask("what is kerning?");
        const auto log = bench.transport->log();
        check("chat: a redirect to another host is refused and not followed",
              member(asked.result, "detail") ==
                      "The server tried to send this to a different address, so Roza stopped. Check the server URL." &&
                  log.size() == 1);
    }
    {
        Bench bench(folder, [](const ChatRequest&) {
            Reply reply = ChatStandIn::eventStream({"never"});
            // The reply still has a piece to give. That none arrives shows the failure comes
            // before the body, while the log shows the request was noted before it failed.
            reply.fails = "The network is down for this check.";
            return reply;
        });
        bench.preset("chatgpt");
        const Bench::Asked asked = bench.ask("what is kerning?");
        check("chat: a failing send still logs its request and reads as no connection",
              member(asked.result, "detail") == "Couldn't reach the server: The network is down for this check." &&
                  bench.transport->log().size() == 1 && asked.pieces.empty());
    }
}

void serviceCheckChecks(const fs::path& folder) {
    const std::string base(chatPreset("chatgpt")->baseAddress);
    // Makes a new bench for each reply and passes the address, model and key as arguments. The
    // bench is left unconfigured, so the service check must work from its arguments alone. It
    // returns its result directly, with no callback to wait for.
    const auto checked = [&](Reply reply) {
        Bench bench(folder, [reply](const ChatRequest&) { return reply; });
        return bench.chat->check(base, "gpt-5-mini", "sk-check");
    };
    Reply answered;
    // A whole JSON reply and not an event stream. The content " ready\n" has to come back as
    // "ready".
    answered.chunks = {R"({"choices":[{"message":{"role":"assistant","content":" ready\n"}}]})"};
    const JSONValue fine = checked(answered);
    check("chat: the service check gives the reply, trimmed", isOk(fine) && member(fine, "reply") == "ready");
    Reply refused;
    refused.status = 401;
    // The body is not JSON, so the message about the key has to come from the status 401.
    refused.chunks = {"unauthorised"};
    const JSONValue key = checked(refused);
    const JSONValue* status = key.valueForKey("status");
    check("chat: the service check tells a refused key with its status",
          !isOk(key) && status && status->integerValue() == 401 &&
              member(key, "detail") == "The server refused the key. Check it in Settings \u203a AI.");
    Reply odd;
    // The status is left as it was, so this is an answer that arrives normally and fails only in
    // the reading.
    odd.chunks = {"<html>not a reply</html>"};
    const JSONValue unreadable = checked(odd);
    check("chat: the service check tells a reply it cannot read",
          !isOk(unreadable) &&
              member(unreadable, "detail") == "The server answered, but not in a shape Roza understands");
}

void resolverChecks() {
    // The number is fixed on purpose of the check: adding or removing a chat host fails it until
    // the count here is changed too.
    bool everyHost = chatHosts().size() == 5;
    for (const std::string& host : chatHosts()) {
        const auto addresses = resolveChatHosts(host, 443);
        // Each test guards the next: the optional is tested before its size, and the size before
        // the front address. One failing host keeps the result false for the rest of the loop.
        everyHost = everyHost && addresses && addresses->size() == 1 && addresses->front() == chatHostAddress() &&
                    !isBlocked(addresses->front());
    }
    check("chat: the five chat hosts resolve to one public address", everyHost);
    // The names catch a loose match: one has a chat host as its beginning, one as its end, and one
    // is a host cut short. Only a comparison of whole names refuses all three.
    check("chat: a look-alike host resolves to nothing",
          !resolveChatHosts("api.openai.com.example.net", 443) && !resolveChatHosts("x.api.openai.com", 443) &&
              !resolveChatHosts("api.openai.co", 443) && !resolveChatHosts("localhost", 11434));
}

void kitChecks() {
    // Optional, so that the kits can be made and destroyed inside MainActor::run while the
    // variables live out here. The calls on their models go through the main actor as well.
    std::optional<ChatStandIn::Kit> connected;
    std::optional<ChatStandIn::Kit> unconfigured;
    MainActor::run([&] {
        connected = ChatStandIn::makeKit(true, [](const ChatRequest& request) {
            return ChatStandIn::eventStream({ChatStandIn::cannedAnswer(request.body)});
        });
        unconfigured = ChatStandIn::makeKit(false);
    });
    // Read from the file and not through the kit's Prefs object, so the check covers what has been
    // saved.
    const JSONObject onFile = Prefs::fileContent(connected->folder / "prefs.json");
    const JSONValue* services = onFile.find("aiServices");
    const JSONValue* chatgpt = services ? services->valueForKey("chatgpt") : nullptr;
    const JSONValue* active = onFile.find("aiActive");
    bool ready = false;
    MainActor::run([&] { ready = connected->model->phase() == ChatPhase::ready; });
    check("chat: a connected kit is ready, its preferences naming chatgpt with gpt-5-mini",
          ready && chatgpt && member(*chatgpt, "model") == "gpt-5-mini" && active && active->stringValue() &&
              *active->stringValue() == "chatgpt");

    const JSONObject bare = Prefs::fileContent(unconfigured->folder / "prefs.json");
    const JSONValue* noServices = bare.find("aiServices");
    const JSONValue* noActive = bare.find("aiActive");
    bool setup = false;
    MainActor::run([&] { setup = unconfigured->model->phase() == ChatPhase::setup; });
    // The two entries must be present and empty. An absent entry fails the check just as a filled
    // one does.
    check("chat: an unconfigured kit asks for set-up, with no services and no active one",
          setup && noServices && noServices->objectValue() && noServices->objectValue()->empty() && noActive &&
              noActive->stringValue() && noActive->stringValue()->empty() && connected->folder != unconfigured->folder);

    // The blanks and the line break around the question must be gone from the chat's title, which
    // is compared below with "what is kerning?".
    MainActor::run([&] { connected->model->send("  what is kerning?\n"); });
    const bool answered = waitOnMain([&] { return !connected->model->streaming(); }, 20);
    std::vector<ChatSession> kept;
    std::vector<ChatSession> shown;
    MainActor::run([&] {
        shown = connected->model->sessions();
        // Loaded from the store while the sessions come from the model, so the comparison shows
        // that the file has the finished answer too.
        kept = connected->store.load();
    });
    check("chat: a question through a connected kit is answered and kept in its chats file",
          answered && shown.size() == 1 && shown[0].title == "what is kerning?" && shown[0].messages.size() == 2 &&
              shown[0].messages[1].content.starts_with("Kerning is the space") && kept == shown);

    MainActor::run([&] {
        // removeKit needs the kit itself, so it comes before the reset, and both run on the main
        // actor.
        ChatStandIn::removeKit(*connected);
        ChatStandIn::removeKit(*unconfigured);
        connected.reset();
        unconfigured.reset();
    });
}

} // namespace

void chat() {
    const fs::path folder = Places::temporary() / ("roza-selftest-chat-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    {
        // In force for the block only. It must stand before the first key is read or written, and
        // it ends before the folder that holds the secrets file is removed.
        Environment::StandIn secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
        migrationCheck(folder);
        streamChecks(folder);
        refusalChecks(folder);
        serviceCheckChecks(folder);
        resolverChecks();
        kitChecks();
    }
    removeFolder(folder);
}

} // namespace roza::SelfTest
