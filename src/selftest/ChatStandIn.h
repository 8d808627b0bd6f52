#pragma once

// The whole Ask AI stack without a network and away from the user's own preferences and chats: a
// kit of a fresh temporary folder with its own preferences and chats files, an engine over the fake
// transport and the chat hosts' resolver, and a screen model over both. The snapshots and checks
// give the transport its answers: a streamed reply of given pieces, or a canned answer that fits the
// system prompt of the request.

#include "chat/ChatSession.h"
#include "selftest/FakeChatTransport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class ChatScreenModel;
class Prefs;

namespace ChatStandIn {

struct Kit {
    std::filesystem::path folder;
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<SelfTest::FakeChatTransport> transport;
    std::shared_ptr<ChatScreenModel> model; // main thread only; let go on the main thread
    ChatSessionStore store;
};

// A status 200 reply with an empty body.
SelfTest::FakeChatTransport::Reply emptyReply(const ChatRequest& request);

// A kit whose service is set ("chatgpt" with "gpt-5-mini") when `connected`, with its phase asked at
// once. On the main thread. The folder stays behind; removeKit takes it away.
Kit makeKit(bool connected, SelfTest::FakeChatTransport::Answer answer = emptyReply);
// Removes the kit's folder.
void removeKit(const Kit& kit);

// A streamed reply, in the OpenAI event form, of these pieces: closed with "data: [DONE]" when
// `hangSeconds` is 0, else left open that long without a closing line.
SelfTest::FakeChatTransport::Reply eventStream(const std::vector<std::string>& pieces, double hangSeconds = 0);
// An answer that fits the system prompt of the request body: the general, facts or search form.
std::string cannedAnswer(std::string_view body);

} // namespace ChatStandIn

} // namespace roza
