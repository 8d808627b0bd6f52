/*
 * Builds a chat stack in a temporary folder and works out its replies from the text of the request
 * itself. makeKit writes the service preferences first, then joins the fake transport, engine,
 * chats store and screen model around them. cannedAnswer takes a request body, looks at its first
 * message and hands the text to the general, facts or search reply, while eventStream wraps
 * finished text in event lines for the transport. The facts and search replies read their numbers
 * and names out of the prompt, so they change with the library the prompt describes.
 */
#include "selftest/ChatStandIn.h"

#include "base/Digest.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "chat/Chat.h"
#include "chat/ChatPresets.h"
#include "chat/ChatPrompts.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "UI/Chat/ChatScreenModel.h"

#include <set>
#include <system_error>

namespace roza::ChatStandIn {

namespace fs = std::filesystem;
using Reply = SelfTest::FakeChatTransport::Reply;

namespace {

constexpr std::string_view kUnknown = "\u2026";
constexpr std::string_view kGeneralAnswer =
    "Kerning is the space between two particular letters, set by eye so that a word looks evenly spaced. "
    "Tracking is different: it changes the space across a whole line.";

// The lines are views into `text`, which must outlive them. The piece after the last line break is
// kept even when empty: "a\n" gives "a" and "", and an empty text gives one empty line, so the
// result is never empty.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) return lines;
        from = end + 1;
    }
}

// The run of numeric characters at the start of the text.
std::string leadingNumber(std::string_view text) {
    std::string digits;
    // The loop has no step of its own because decodeUtf8At moves `at` past the character it reads.
    // The bytes from `start` are copied, so a numeric character of several bytes stays whole: "12
    // saves" gives "12", and "about 12" gives an empty string.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const Scalar c = decodeUtf8At(text, at);
        if (!isNumber(c)) break;
        digits += text.substr(start, at - start);
    }
    return digits;
}

std::string factsAnswer(std::string_view content) {
    // The last heading is taken, so an earlier mention of it in the prompt's instructions does not
    // count. The 7 below is the length of the heading with its line break; without a heading the
    // whole content is read.
    const std::size_t facts = content.rfind("FACTS:\n");
    const std::vector<std::string_view> lines =
        linesOf(facts == std::string_view::npos ? content : content.substr(facts + 7));
    // Points into `lines`, which must therefore stay unchanged until the count has been read.
    const std::string_view* matching = nullptr;
    for (const std::string_view& line : lines)
        if (line.starts_with("Saves matching")) {
            matching = &line;
            break;
        }
    const std::size_t colon = matching ? matching->find(": ") : std::string_view::npos;
    // Without a matching line that holds ": ", the reply falls back to the whole "Whole library"
    // line, and to the ellipsis when that is absent too.
    if (!matching || colon == std::string_view::npos) {
        for (const std::string_view& line : lines)
            if (line.starts_with("Whole library")) return std::string(line);
        return std::string(kUnknown);
    }
    const std::string count = leadingNumber(matching->substr(colon + 2));
    // The set drops repeats and sorts the names: items in "Type", "Posters" and "Type" give
    // "Posters and Type".
    std::set<std::string> boards;
    for (const std::string_view& line : lines) {
        const std::size_t at = line.find("folder: ");
        if (at == std::string_view::npos) continue;
        // Skips the 8 characters of "folder: ". The name ends at the next semicolon, or at the end
        // of the line when there is none.
        const std::string_view rest = line.substr(at + 8);
        boards.emplace(rest.substr(0, rest.find(';')));
    }
    std::string newest = "one of them";
    // The first bullet is taken as the newest save, so the answer depends on the prompt listing
    // the newest first. The title is what stands before the long dash, without the blanks around
    // it; a line with no dash is used whole.
    for (const std::string_view& line : lines)
        if (line.starts_with("- ")) {
            const std::string_view rest = line.substr(2);
            newest = trimmedWhere(rest.substr(0, rest.find("\u2014")), isSpaceOrTab);
            break;
        }
    std::string answer = "You have " + count + " posters";
    if (!boards.empty()) {
        answer += ", all on your ";
        bool first = true;
        for (const std::string& board : boards) {
            if (!first) answer += " and ";
            answer += board;
            first = false;
        }
        answer += " board";
    }
    return answer + ". The newest is " + newest + ".";
}

// Counts bullets from the last "LIBRARY" on, so bullets in the instructions above it are not taken
// for saves. Three bullets there give "Here are your 3 posters".
std::string searchAnswer(std::string_view content) {
    const std::size_t library = content.rfind("LIBRARY");
    std::size_t hits = 0;
    for (const std::string_view& line : linesOf(library == std::string_view::npos ? content : content.substr(library)))
        if (line.starts_with("- ")) ++hits;
    if (hits > 0) return "Here are your " + std::to_string(hits) + " posters, mostly blue and orange.";
    return "Nothing saved matches that. Try other words.";
}

} // namespace

Reply emptyReply(const ChatRequest&) { return Reply{}; }

Kit makeKit(bool connected, SelfTest::FakeChatTransport::Answer answer) {
    // The random part of the name keeps kits made side by side in separate folders. The store with
    // the empty path only fills the member until the real one is assigned below.
    Kit kit{Places::temporary() / ("roza-chat-standin-" + uuidString()), nullptr, nullptr, nullptr,
            ChatSessionStore(fs::path())};
    std::error_code ignored;
    fs::create_directories(kit.folder, ignored);
    kit.prefs = Prefs::open(kit.folder / "prefs.json");
    // Both branches set the same two keys, so the kit's state is spelled out when it is not
    // connected too. chatPreset must know "chatgpt", as its result is dereferenced at once.
    if (connected) {
        JSONObject service;
        service.set("baseUrl", JSONValue::string(std::string(chatPreset("chatgpt")->baseAddress)));
        service.set("model", JSONValue::string("gpt-5-mini"));
        JSONObject services;
        services.set("chatgpt", JSONValue::object(std::move(service)));
        kit.prefs->set(PrefKeys::aiServices, JSONValue::object(std::move(services)));
        kit.prefs->set(PrefKeys::aiActive, JSONValue::string("chatgpt"));
    } else {
        kit.prefs->set(PrefKeys::aiServices, JSONValue::object({}));
        kit.prefs->set(PrefKeys::aiActive, JSONValue::string(""));
    }
    // The kit and the engine's poster share this transport, so a check can reach the very object
    // the engine talks to through `kit.transport`.
    kit.transport = std::make_shared<SelfTest::FakeChatTransport>(std::move(answer));
    auto engine = std::make_unique<Chat>(kit.prefs, ChatPoster{kit.transport, NetGuard{&SelfTest::resolveChatHosts}});
    // Must come before the model is made, since the model is constructed from `kit.store` and
    // would otherwise be given the one with the empty path.
    kit.store = ChatSessionStore(kit.folder / std::string(ChatSessionStore::kFileName));
    kit.model = std::make_shared<ChatScreenModel>(kit.prefs, std::move(engine), kit.store);
    kit.model->refreshPhase();
    return kit;
}

void removeKit(const Kit& kit) {
    std::error_code ignored;
    fs::remove_all(kit.folder, ignored);
}

Reply eventStream(const std::vector<std::string>& pieces, double hangSeconds) {
    Reply reply;
    for (const std::string& piece : pieces) {
        // The text stops right after "content": because appendJSONString supplies the quoted,
        // escaped piece. The piece Hi becomes data: {"choices":[{"delta":{"content":"Hi"}}]}, and
        // the blank line after it ends the event.
        std::string line = R"(data: {"choices":[{"delta":{"content":)";
        appendJSONString(line, piece);
        line += "}}]}\n\n";
        reply.chunks.push_back(std::move(line));
    }
    if (hangSeconds == 0) reply.chunks.push_back("data: [DONE]\n\n");
    reply.hangSeconds = hangSeconds;
    return reply;
}

std::string cannedAnswer(std::string_view body) {
    // A body that is not JSON, or whose "messages" is missing or not an array, gets the ellipsis
    // instead of a failure.
    const std::optional<JSONValue> value = JSONValue::decode(body);
    const JSONValue* messages = value ? value->valueForKey("messages") : nullptr;
    if (!messages || !messages->arrayValue()) return std::string(kUnknown);
    std::string content;
    if (!messages->arrayValue()->empty())
        if (const JSONValue* text = messages->arrayValue()->front().valueForKey("content"); text && text->stringValue())
            content = *text->stringValue();
    // The general prompt must match whole, while the facts prompt is matched by its beginning
    // because the facts follow it in the same message. Whatever fits neither is answered as a
    // search.
    if (content == ChatPrompts::general) return std::string(kGeneralAnswer);
    if (std::string_view(content).starts_with(ChatPrompts::facts)) return factsAnswer(content);
    return searchAnswer(content);
}

} // namespace roza::ChatStandIn
