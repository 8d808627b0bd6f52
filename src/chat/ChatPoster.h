#pragma once

// Everything that depends on the kind of chat service (Anthropic's messages form, or the OpenAI
// chat-completions form every other service speaks): the request address, headers and body, the
// text of a reply and of one stream event, and the test of a base address. And the one way a
// request reaches a service: `post`, which asks the guard, follows redirects only within the address
// the user configured and turns every outcome into an answer or a failure in the user's words.

#include "base/JSONValue.h"
#include "base/WebAddress.h"
#include "chat/ChatRequest.h"
#include "chat/ChatTransport.h"
#include "platform/NetGuard.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

struct ChatPostFailure {
    enum class Kind {
        refused,     // not sent, or a redirect not followed; `text` is for the user
        status,      // the server refused (400 or above, or a redirect without "Location")
        unreachable, // the transport failed; `text` is its description
    };
    Kind kind = Kind::refused;
    std::string text;
    int status = 0;   // for `status`
    std::string body; // for `status`: the body as read, empty when reading it failed

    static ChatPostFailure refusedWith(std::string text) { return {Kind::refused, std::move(text), 0, {}}; }
    static ChatPostFailure unreachableWith(std::string text) { return {Kind::unreachable, std::move(text), 0, {}}; }
    static ChatPostFailure statusWith(int status, std::string body) {
        return {Kind::status, {}, status, std::move(body)};
    }
};

struct ChatPoster {
    std::shared_ptr<ChatTransport> transport;
    NetGuard guardian;

    // The hosts for which plain http is accepted and the guard is not asked.
    static const std::vector<std::string>& loopbackHosts();
    static bool isLoopbackHost(std::string_view host);

    static bool isAnthropic(std::string_view base);
    // A base address without the "/" at its end, however many there are.
    static std::string withoutTrailingSlashes(std::string base);
    // The request address for a base address.
    static std::string endpoint(std::string_view base);
    static std::vector<ChatRequest::Header> headers(bool anthropic, const std::optional<std::string>& key);
    // The JSON body for a message list (an array of {"role", "content"} objects).
    static std::string body(bool anthropic, std::string_view model, const JSONValue& messages, bool stream);
    struct Split {
        std::optional<std::string> system;
        JSONValue::Array messages;
    };
    // The system messages' text, joined by blank lines, and the other messages in order.
    static Split splitSystem(const JSONValue& messages);
    // The answer text of a whole reply, or nothing.
    static std::optional<std::string> replyText(bool anthropic, const JSONValue& reply);
    // The piece of answer text one stream event carries, or nothing.
    static std::optional<std::string> deltaText(bool anthropic, const JSONValue& event);
    // What is wrong with a base address, in the user's words; nothing when it may be saved.
    static std::optional<std::string> baseProblem(std::string_view base);

    // Sends the request and gives the answer to read or stream, or the failure. Blocks its thread
    // (the guard's look-up and the transport both do): callers run it off the main thread.
    std::variant<ChatAnswer, ChatPostFailure> post(std::string_view base, std::string_view url,
                                                   const std::vector<ChatRequest::Header>& headers,
                                                   const std::string& body, double timeoutSeconds,
                                                   std::shared_ptr<Http::Abort> abort = nullptr) const;
    // The next address of a redirect, or its refusal: only the first address's scheme, host and
    // port are followed.
    static std::variant<WebAddress, ChatPostFailure> redirectTarget(const WebAddress& first, const WebAddress& current,
                                                                    std::string_view location);
    // The user's words for a refusing status.
    static std::string failureText(int status, std::string_view body);

    static constexpr int kMostRedirects = 5;
};

} // namespace roza
