/*
 * Translates between the program's own message list and the two request forms that chat services
 * speak. The host of the base address decides the form through isAnthropic; callers pass that
 * answer on as a flag to the functions that build headers and body and that read replies, so one
 * request must use one value throughout. No state is kept between calls apart from a constant host
 * list. Replies are read leniently: a missing member or one of another type gives nothing rather
 * than an error.
 */
#include "base/Text.h"
#include "chat/ChatPoster.h"
#include "chat/ChatPresets.h"

#include <algorithm>

namespace roza {

namespace {

// The pointer leads into the given value and lasts only as long as that value is alive and
// unchanged. It is null both when the key is missing and when its member is not a string.
const std::string* stringMember(const JSONValue& value, std::string_view key) {
    const JSONValue* member = value.valueForKey(key);
    return member ? member->stringValue() : nullptr;
}

} // namespace

const std::vector<std::string>& ChatPoster::loopbackHosts() {
    static const std::vector<std::string> hosts = {"localhost", "127.0.0.1", "[::1]"};
    return hosts;
}

// The whole host must be equal to an entry; a longer name that merely begins with "localhost" does
// not count. The IPv6 entry is written with its brackets.
bool ChatPoster::isLoopbackHost(std::string_view host) {
    const auto& hosts = loopbackHosts();
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

std::string ChatPoster::withoutTrailingSlashes(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

bool ChatPoster::isAnthropic(std::string_view base) {
    const auto address = WebAddress::parse(trimmed(base));
    if (!address || !address->host) return false;
    const std::string& host = *address->host;
    // A longer host must have a dot just before the domain. With "api." in front of the 13
    // characters the index is 17 - 13 - 1 = 3, the dot; with "not" in front it is 2, a "t", so
    // that host fails. The size test comes first to keep the subtraction from wrapping below zero.
    return host == kAnthropicDomain || (host.size() > kAnthropicDomain.size() && host.ends_with(kAnthropicDomain) &&
                                        host[host.size() - kAnthropicDomain.size() - 1] == '.');
}

std::string ChatPoster::endpoint(std::string_view base) {
    const std::string text = withoutTrailingSlashes(trimmed(base));
    const std::string_view segment = isAnthropic(base) ? "messages" : "chat/completions";
    bool addVersion;
    const auto address = WebAddress::parse(text);
    // The version is added only when the address has no path of its own. An empty path or "/" gets
    // "/v1/chat/completions", while "/v1beta/openai" just gets "/chat/completions" after it. Text
    // that does not parse to a host is judged by its ending instead.
    if (address && address->host)
        addVersion = std::all_of(address->path.begin(), address->path.end(), [](char c) { return c == '/'; });
    else
        addVersion = !text.ends_with("/v1");
    // A user may have entered the full request address already; it is then used as it stands.
    if (text.ends_with(segment)) return text;
    return text + (addVersion ? "/v1/" : "/") + std::string(segment);
}

// With no key, the header that would carry it is left out rather than sent empty; the version
// header goes to Anthropic either way.
std::vector<ChatRequest::Header> ChatPoster::headers(bool anthropic, const std::optional<std::string>& key) {
    std::vector<ChatRequest::Header> headers = {{"Content-Type", "application/json"}};
    if (anthropic) {
        if (key) headers.push_back({"x-api-key", *key});
        headers.push_back({"anthropic-version", "2023-06-01"});
    } else if (key) {
        headers.push_back({"Authorization", "Bearer " + *key});
    }
    return headers;
}

ChatPoster::Split ChatPoster::splitSystem(const JSONValue& messages) {
    Split split;
    const JSONValue::Array* list = messages.arrayValue();
    if (!list) return split;
    std::string system;
    for (const JSONValue& message : *list) {
        const std::string* role = stringMember(message, "role");
        // A system message whose content is not a string is dropped here and does not reach the
        // other list.
        if (message.objectValue() && role && *role == "system") {
            if (const std::string* content = stringMember(message, "content")) {
                if (!system.empty()) system += "\n\n";
                system += *content;
            }
            continue;
        }
        split.messages.push_back(message);
    }
    // Left unset when no system text was found, so that body omits the field instead of sending an
    // empty string.
    if (!system.empty()) split.system = std::move(system);
    return split;
}

std::string ChatPoster::body(bool anthropic, std::string_view model, const JSONValue& messages, bool stream) {
    JSONObject object;
    if (anthropic) {
        // Anthropic's form takes the system text as a field beside the messages, not as a message
        // with that role, and requires a limit on the reply's tokens.
        Split split = splitSystem(messages);
        object.set("max_tokens", JSONValue::integer(4096));
        object.set("messages", JSONValue::array(std::move(split.messages)));
        if (split.system) object.set("system", JSONValue::string(std::move(*split.system)));
    } else {
        object.set("messages", messages);
    }
    object.set("model", JSONValue::string(std::string(model)));
    object.set("stream", JSONValue::boolean(stream));
    return JSONValue::object(std::move(object)).encoded();
}

std::optional<std::string> ChatPoster::replyText(bool anthropic, const JSONValue& reply) {
    if (anthropic) {
        const JSONValue* content = reply.valueForKey("content");
        const JSONValue::Array* blocks = content ? content->arrayValue() : nullptr;
        if (!blocks) return std::nullopt;
        // Blocks without a string "text" are passed over; the first that has one is the reply, and
        // later ones are not joined to it.
        for (const JSONValue& block : *blocks)
            if (const std::string* text = stringMember(block, "text")) return *text;
        return std::nullopt;
    }
    const JSONValue* choices = reply.valueForKey("choices");
    const JSONValue::Array* list = choices ? choices->arrayValue() : nullptr;
    if (!list || list->empty()) return std::nullopt;
    const JSONValue* message = list->front().valueForKey("message");
    const std::string* content = message ? stringMember(*message, "content") : nullptr;
    if (!content) return std::nullopt;
    return *content;
}

std::optional<std::string> ChatPoster::deltaText(bool anthropic, const JSONValue& event) {
    if (anthropic) {
        const std::string* type = stringMember(event, "type");
        // The stream also carries events that start, stop or keep it alive; they give nothing, as
        // does a delta without text.
        if (!type || *type != "content_block_delta") return std::nullopt;
        const JSONValue* delta = event.valueForKey("delta");
        const std::string* text = delta ? stringMember(*delta, "text") : nullptr;
        if (!text) return std::nullopt;
        return *text;
    }
    const JSONValue* choices = event.valueForKey("choices");
    const JSONValue::Array* list = choices ? choices->arrayValue() : nullptr;
    // A chunk may come with an empty "choices" list, so front() must not be reached before this
    // test.
    if (!list || list->empty()) return std::nullopt;
    const JSONValue* delta = list->front().valueForKey("delta");
    const std::string* content = delta ? stringMember(*delta, "content") : nullptr;
    if (!content) return std::nullopt;
    return *content;
}

// Plain http passes for loopback hosts only, since the key travels in a header; https passes here
// for other hosts too.
std::optional<std::string> ChatPoster::baseProblem(std::string_view base) {
    const auto address = WebAddress::parse(trimmed(base));
    if (!address) return "Enter the server's full address, like " + std::string(kExampleBaseAddress);
    if (address->scheme == "https") return std::nullopt;
    if (address->scheme == "http") {
        if (address->host && isLoopbackHost(*address->host)) return std::nullopt;
        return std::string("Use https — an http address would send your key in the clear");
    }
    return std::string("Enter an http(s) address");
}

} // namespace roza
