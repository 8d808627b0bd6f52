#pragma once

// A chat service for the window side's tests, answering on the engine's own thread without a
// network: every request gets the same event lines, and, when asked, a body kept open until the
// exchange is stopped. `scriptedChat` makes an engine over it.

#include "chat/Chat.h"
#include "chat/ChatTransport.h"
#include "prefs/Prefs.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace roza {

// A service that answers every request with the same event lines, then, when asked, keeps the body
// open until the exchange is stopped.
class ScriptedChatTransport : public ChatTransport {
public:
    std::vector<std::string> lines;
    bool hangs = false;

    std::variant<ChatAnswer, ChatSendFailure> send(const ChatRequest& request, double) override {
        {
            std::lock_guard guard(lock_);
            bodies_.push_back(request.body);
            headers_.push_back(request.headers);
        }
        ChatAnswer answer;
        answer.status = 200;
        answer.body = std::make_unique<Body>(lines, hangs ? request.abort : nullptr);
        return answer;
    }
    std::vector<std::string> bodies() const {
        std::lock_guard guard(lock_);
        return bodies_;
    }
    std::vector<std::vector<ChatRequest::Header>> headers() const {
        std::lock_guard guard(lock_);
        return headers_;
    }

private:
    class Body : public ChatBody {
    public:
        Body(std::vector<std::string> lines, std::shared_ptr<Http::Abort> abort)
            : lines_(std::move(lines)), abort_(std::move(abort)) {}
        ChatChunk next() override {
            if (at_ < lines_.size()) return ChatChunk::data(lines_[at_++] + "\n");
            while (abort_ && !abort_->aborted()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return ChatChunk::ending();
        }

    private:
        std::vector<std::string> lines_;
        std::size_t at_ = 0;
        std::shared_ptr<Http::Abort> abort_;
    };
    mutable std::mutex lock_;
    std::vector<std::string> bodies_;
    std::vector<std::vector<ChatRequest::Header>> headers_;
};

// One streamed piece of an answer, in the OpenAI event form.
inline std::string piece(const std::string& text) {
    return R"(data: {"choices":[{"delta":{"content":")" + text + R"("}}]})";
}

// An engine over `transport`, under which every host resolves to one public address.
inline std::unique_ptr<Chat> scriptedChat(std::shared_ptr<Prefs> prefs, std::shared_ptr<ChatTransport> transport) {
    ChatPoster poster{std::move(transport),
                      NetGuard{[](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
                          return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
                      }}};
    return std::make_unique<Chat>(std::move(prefs), std::move(poster));
}

} // namespace roza
