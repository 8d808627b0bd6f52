/*
 * Plays a chat service in memory and resolves its hosts without DNS. Each send logs the request,
 * asks the owner's function for a reply and wraps that reply in a body, which the reader drains by
 * calling next until it gets the ending. The resolver side works from a host list built once out
 * of the chat presets.
 */
#include "selftest/FakeChatTransport.h"

#include "chat/ChatPresets.h"
#include "selftest/Fixtures.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace roza::SelfTest {

namespace {

// The reply's body: its pieces in order, then, when asked, an open body until its time is over or
// the exchange is stopped; it always ends without a failure.
class FakeBody : public ChatBody {
public:
    FakeBody(std::deque<std::string> pieces, double hangSeconds, std::shared_ptr<Http::Abort> abort)
        : pieces_(std::move(pieces)), hangSeconds_(hangSeconds), abort_(std::move(abort)) {}

    ChatChunk next() override {
        if (!pieces_.empty()) {
            ChatChunk chunk = ChatChunk::data(std::move(pieces_.front()));
            pieces_.pop_front();
            return chunk;
        }
        // Reached once the pieces are used up. The time is set to zero before waiting, so the body
        // hangs only once and further calls give the ending at once.
        if (hangSeconds_ > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(hangSeconds_);
            hangSeconds_ = 0;
            // Short naps instead of one long sleep let a stop cut the wait within about 5 ms; with
            // no abort object only the clock ends it.
            while (std::chrono::steady_clock::now() < until && !(abort_ && abort_->aborted()))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ChatChunk::ending();
    }

private:
    std::deque<std::string> pieces_;
    double hangSeconds_;
    std::shared_ptr<Http::Abort> abort_;
};

} // namespace

std::variant<ChatAnswer, ChatSendFailure> FakeChatTransport::send(const ChatRequest& request, double) {
    {
        // The lock covers the log alone and is released before the owner's function runs, so that
        // function may call log() without a deadlock. It can run on several threads at once and
        // must cope with that.
        std::lock_guard guard(lock_);
        log_.push_back(request);
    }
    Reply reply = answer_(request);
    // A failure text wins over everything else in the reply: status, location and pieces are then
    // ignored.
    if (reply.fails) return ChatSendFailure{*reply.fails};
    std::deque<std::string> pieces;
    for (std::string& chunk : reply.chunks) pieces.push_back(std::move(chunk));
    for (std::string& bytes : reply.raw) pieces.push_back(std::move(bytes));
    ChatAnswer answer;
    answer.status = reply.status;
    answer.location = reply.location;
    answer.body = std::make_unique<FakeBody>(std::move(pieces), reply.hangSeconds, request.abort);
    return answer;
}

std::vector<ChatRequest> FakeChatTransport::log() const {
    std::lock_guard guard(lock_);
    return log_;
}

const std::vector<std::string>& chatHosts() {
    // Built on the first call and kept for the whole run; the language makes this initialisation
    // happen once even when threads race to it.
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> out;
        for (const ChatPreset& preset : chatPresets()) {
            const auto address = WebAddress::parse(preset.baseAddress);
            if (!address || !address->host || address->scheme != "https") continue; // the local and other ones
            out.push_back(*address->host);
        }
        out.push_back(std::string(kFakePublicHost));
        return out;
    }();
    return hosts;
}

IPAddress chatHostAddress() { return *IPAddress::parseV4(kFakePublicAddress); }

std::optional<std::vector<IPAddress>> resolveChatHosts(const std::string& host, int) {
    const std::vector<std::string>& hosts = chatHosts();
    // The match is exact, so a host in another letter case or with a trailing dot is not found.
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) return std::nullopt;
    return std::vector<IPAddress>{chatHostAddress()};
}

} // namespace roza::SelfTest
