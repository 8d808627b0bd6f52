// The "bridge" group: a real bridge on the loopback address over a throw-away library, talked to as
// the extension talks to it, and as a hostile page or a broken client would; then its small rules,
// the drag offer a capture leaves for the shelf, and the sweep of the inbox folder.

#include "base/Digest.h"
#include "base/Files.h"
#include "bridge/Bridge.h"
#include "bridge/DragOffers.h"
#include "intake/Importer.h"
#include "library/LibraryReading.h"
#include "library/ReadMemory.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// One exchange of raw bytes: what the first receive brings, or the empty text after 30 s.
std::string raw(const std::string& text, std::uint16_t port) {
    // Each call opens its own connection and closes it before returning, so one raw exchange
    // leaves nothing behind for the next.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    // This limit keeps a peer that stops reading from blocking the send for good; the wait for the
    // answer has its own limit in the poll below.
    timeval wait{30, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    // The send runs only on a connected socket, and a short send counts as a failure. MSG_NOSIGNAL
    // turns a connection closed by the peer into an error return, where SIGPIPE would otherwise
    // end the whole test run.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
        pollfd one{socket, POLLIN, 0};
        if (::poll(&one, 1, 30'000) > 0) {
            char chunk[4096];
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            // Zero means the peer closed without a word and a negative count is an error; both
            // leave the text empty, so a caller's starts_with check fails on its own.
            if (n > 0) got.assign(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(socket);
    return got;
}

// A missing body, a missing key and a value that is not text all come back as empty text, so the
// checks can compare directly without testing for null first.
std::string textOf(const LoopbackAnswer& answer, std::string_view key) {
    if (!answer.body) return {};
    const JSONValue* value = answer.body->valueForKey(key);
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

} // namespace

// The steps depend on each other: /ping supplies the token for the later requests, the first
// capture stores the picture that the second capture and the inbox sweep must recognise as a
// repeat, and the library folder has to outlive the bridge.
void bridge() {
    const fs::path library = makeTempLibrary("bridge");
    // On a port the system picks: a port of a fixed range could be any other program's.
    Bridge bridge(0, std::make_shared<QuietBridgeHost>("9.9.9", true), [library] { return library; });
    try {
        bridge.start();
    } catch (const BridgeListenError& error) {
        // Without a listener no later check can mean anything, so the group ends here. The folder
        // is removed by hand because this return skips the clean-up at the end.
        check("the extension link listens on 127.0.0.1", false);
        reportFault("the listener was refused: " + error.description);
        removeQuietly(library);
        return;
    }
    // Port 0 was asked for, so the real number is known only once the listener has started.
    const std::uint16_t port = bridge.port();

    const LoopbackAnswer ping = loopbackRequest(port, "GET", "/ping", {});
    // If /ping failed this is empty, and the later checks that need a valid token fail with it.
    const std::string token = textOf(ping, "token");
    const JSONValue* pingPort = ping.body ? ping.body->valueForKey("port") : nullptr;
    check("/ping answers with name, port, version and a 64-letter token",
          ping.status == 200 && pingPort && pingPort->integerValue() == port && textOf(ping, "version") == "9.9.9" &&
              token.size() == 64);

    check("no token is refused", loopbackRequest(port, "GET", "/library/folders", {}).status == 401);
    // The token sent here is valid, so the 403 can only come from the Origin, unlike the 401 above
    // for a missing token.
    check(
        "a web page's origin is refused",
        loopbackRequest(port, "GET", "/library/folders", {{"Origin", "https://evil.example"}, {"X-Roza-Token", token}})
                .status == 403);
    const std::map<std::string, std::string> good = {
        {"Origin", "chrome-extension://abc"}, {"X-Roza-Token", token}, {"Content-Type", "application/json"}};
    const LoopbackAnswer folders = loopbackRequest(port, "GET", "/library/folders", good);
    const JSONValue* ok = folders.body ? folders.body->valueForKey("ok") : nullptr;
    check("the boards are listed", ok && ok->boolValue() == true);

    const std::string picture = makeGreyPNG(8, 8, 0.6);
    // The picture travels inside the request itself, so saving it needs no network.
    const std::string dataUrl = "data:image/png;base64," + base64Encode(picture);
    const LoopbackAnswer saved =
        loopbackRequest(port, "POST", "/capture", good, R"({"dataUrl":")" + dataUrl + R"(","title":"From Chrome"})");
    check("a picture from Chrome is saved", saved.status == 200 && textOf(saved, "title") == "From Chrome");
    // The same bytes go out without a title: the match has to come from the picture, and the
    // repeat is still a 200, told apart by its status text.
    const LoopbackAnswer again = loopbackRequest(port, "POST", "/capture", good, R"({"dataUrl":")" + dataUrl + R"("})");
    check("the same picture again is answered \"already saved\" (was 415)",
          again.status == 200 && textOf(again, "status") == "already saved");
    const LoopbackAnswer inside = loopbackRequest(port, "POST", "/capture", good, R"({"url":"http://10.0.0.1/a.png"})");
    check("a picture on the local network is not fetched",
          textOf(inside, "error").find("Can't reach that link") != std::string::npos);
    check("a broken body is a 500", loopbackRequest(port, "POST", "/capture", good, "nope").status == 500);
    check("an unknown route is a 404", loopbackRequest(port, "GET", "/nope", good).status == 404);

    const std::string dragged = "https://images.example.com/1.png";
    const LoopbackAnswer offered =
        loopbackRequest(port, "POST", "/drag/offer", good, R"({"url":")" + dragged + R"("})");
    // This has to be asked before currentOffer, because taking the offer uses it up: the check
    // expects true here and false afterwards. The offer is visible here because the bridge runs in
    // this same process.
    const bool held = DragOffers::shared().hasFreshOffer();
    const auto taken = DragOffers::shared().currentOffer();
    check("a drag offer is kept for the shelf", offered.status == 200 && held && taken &&
                                                    taken->urls == std::vector<std::string>{dragged} &&
                                                    !DragOffers::shared().hasFreshOffer());

    // The two texts differ only in their last letter, so a comparison that stopped early would be
    // caught.
    check("tokens are compared in full", Bridge::tokenMatches("abcd", std::string_view("abcd")) &&
                                             !Bridge::tokenMatches("abcd", std::string_view("abce")));

    const std::string portText = std::to_string(port);
    // The request carries no token either, so expecting a 400 and not a 401 also pins the order:
    // the length is judged before the token.
    const std::string negative =
        raw("POST /capture HTTP/1.1\r\nHost: 127.0.0.1:" + portText + "\r\nContent-Length: -1\r\n\r\n", port);
    check("safety: a negative length is a 400 and Roza keeps running",
          negative.starts_with("HTTP/1.1 400") && loopbackRequest(port, "GET", "/ping", {}).status == 200);
    // The port is right and only the name is foreign. /ping hands out the token without asking for
    // one, so the Host check must stop this request, and the answer must not contain the token.
    const std::string renamed = raw("GET /ping HTTP/1.1\r\nHost: evil.example:" + portText + "\r\n\r\n", port);
    check("safety: a page that renamed itself to this Mac is turned away",
          renamed.starts_with("HTTP/1.1 403") && renamed.find("token") == std::string::npos);
    // Fifty million bytes are announced and none are sent. A bridge that waited for them would let
    // the poll run out, and the empty text would fail the check.
    const std::string early =
        raw("POST /capture HTTP/1.1\r\nHost: 127.0.0.1:" + portText + "\r\nContent-Length: 50000000\r\n\r\n", port);
    check("safety: no token is refused before the body arrives", early.starts_with("HTTP/1.1 401"));

    // Each step keeps an earlier failure, so one wrong answer fails the whole check. The cases
    // cover a name in capitals, a right name with a wrong port, and a wrong name with the right
    // port.
    bool hosts = Bridge::hostAllowed(std::string_view("127.0.0.1:" + portText), port);
    hosts = hosts && Bridge::hostAllowed(std::string_view("LOCALHOST:" + portText), port);
    hosts = hosts && !Bridge::hostAllowed(std::string_view("127.0.0.1:1"), port);
    hosts = hosts && !Bridge::hostAllowed(std::string_view("evil.example:" + portText), port);
    check("safety: this Mac's own names are the allowed addresses", hosts);
    check("safety: a length is a count", Bridge::contentLength(std::string_view("12")) == 12 &&
                                             !Bridge::contentLength(std::string_view("-1")) &&
                                             !Bridge::contentLength(std::string_view("x")));

    const fs::path inbox = library / "inbox";
    std::error_code ignored;
    fs::create_directories(inbox, ignored);
    try {
        writeReplacing(inbox / "Saved-k1.png", makeGreyPNG(5, 5, 0.1));
        writeReplacing(inbox / "Saved-k1.roza.json", R"({"title":"From the inbox","folder":"Inbox"})");
        // These are the bytes already saved through /capture, so this file is the repeat: two
        // pictures lie in the inbox but only one is new.
        writeReplacing(inbox / "Again-k2.png", picture);
    } catch (...) {
        reportThrown("bridge: writing the inbox's files");
    }
    bool swept = false;
    try {
        // The count must be 1, for Saved-k1 alone, yet the folder must end up empty, so the repeat
        // has to be cleared away too. The error code is read last because is_empty sets it afresh.
        if (Importer(library).sweepInbox(inbox) == 1 && fs::is_empty(inbox, ignored) && !ignored) {
            ReadMemory::shared().clear();
            const LibraryReading reading(library);
            // Title and folder appear only in the JSON file beside the picture, so finding both on
            // one item shows that the pair was read together.
            for (const auto& item : reading.manifest().items)
                if (item.title == "From the inbox" && item.folder == std::optional<std::string>("Inbox")) swept = true;
        }
    } catch (...) {
        reportThrown("bridge: sweeping the inbox");
    }
    check("the inbox is swept and emptied, a repeat included", swept);

    // The bridge is stopped before its library folder is deleted, so that no request is served
    // from a folder that is disappearing.
    bridge.cancel();
    removeQuietly(library);
}

} // namespace roza::SelfTest
