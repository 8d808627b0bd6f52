#pragma once

// The local bridge: a small HTTP/1.1 server on 127.0.0.1 through which the browser extension sends
// pictures, videos and links into the library, reads the board names, offers drags and whole boards,
// and through which AI apps reach the MCP server ("/mcp"). One request a connection, one reply, then
// the connection is closed. Only this user's own programs are answered: a connection from a socket
// of another user is closed before a byte of it is read.

#include "base/JSONValue.h"
#include "library/LibraryItem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

// Who owns a bridge: the version and the hidden flag the ping shows, and who hears of each new item
// the bridge saved (not of repeats or failures). `saved` is called on the bridge's own threads.
class BridgeHost {
public:
    virtual ~BridgeHost() = default;
    virtual std::string version() const = 0;
    virtual bool hidden() const = 0;
    // `root`: the folder of the library the item was saved into. `fromCapture`: saved by POST
    // "/capture" (true) or "/capture/link" (false).
    virtual void saved(const LibraryItem& item, const std::filesystem::path& root, bool fromCapture) const = 0;
};

// A host that hears nothing: the bridges of the checks.
class QuietBridgeHost : public BridgeHost {
public:
    QuietBridgeHost(std::string version, bool hidden) : version_(std::move(version)), hidden_(hidden) {}
    std::string version() const override { return version_; }
    bool hidden() const override { return hidden_; }
    void saved(const LibraryItem&, const std::filesystem::path&, bool) const override {}

private:
    std::string version_;
    bool hidden_;
};

// The listener could not be made (the port is taken, or the system refused a socket).
struct BridgeListenError {
    std::string description;
    bool portTaken = false; // another listener holds the port
};

class Bridge {
public:
    // One request as it came: method and target as sent, headers in their order (duplicates kept).
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The target up to its first "?"; every route and limit uses it.
        std::string_view path() const;
    };
    // A status and the JSON object of the body, or no body; or the body already encoded, shared by
    // the replies that give the same one.
    struct Reply {
        int status = 200;
        std::optional<JSONValue> body;
        std::shared_ptr<const std::string> encodedBody = nullptr;
    };

    // The two error bodies: a route's failure {"ok": false, "error": …} and a check's refusal
    // {"error": …}.
    static Reply failure(int status, std::string_view error);
    static Reply refusal(int status, std::string_view error);

    // The folder of the library the bridge may write, or none.
    using LibraryProvider = std::function<std::optional<std::filesystem::path>()>;
    // The "/mcp" entry, any method; none: "/mcp" answers 404.
    using MCPHandler = std::function<Reply(const Request&)>;

    // The board import runner's entry for boards the extension offers: the runner's answer record, or
    // the user text of its refusal. Installed once by whoever owns the runner.
    using BoardOfferEntry =
        std::function<std::variant<JSONObject, std::string>(const JSONValue& offer, const std::filesystem::path& root)>;
    static void setBoardOfferEntry(BoardOfferEntry entry);

    // Limits of the head, the bodies and the wait for them.
    static constexpr std::size_t kMostHeadBytes = 65'536;
    static constexpr std::size_t kMostReadBytes = 1'048'576;
    static constexpr std::int64_t kMostMediaBytes = 104'857'600;
    static constexpr std::int64_t kMostCaptureBody = kMostMediaBytes + 1;
    // A batch of a board the extension offers carries up to 500 entries, far past 64 KiB: cut there, its
    // JSON would break and the whole batch be lost.
    static constexpr std::int64_t kMostBoardOfferBody = 4 * 1024 * 1024;
    static constexpr std::int64_t kMostOtherBody = 65'536;
    // Only this user's programs reach the bridge, but one of them can still stop mid-request (a
    // browser tab closed during an upload, a relay that died): its connection would hold a buffer of
    // up to kMostMediaBytes and a socket for good. So a head not whole in kHeadSeconds, or a body not
    // whole in its time (a capture's picture is the largest and slowest), is cut off unanswered, and
    // at most kMostConnections are open at once, which bounds the memory and sockets the bridge holds
    // whatever a peer does; a stuck peer then frees its places within those times.
    static constexpr double kHeadSeconds = 10;
    static constexpr double kCaptureBodySeconds = 120;
    static constexpr double kOtherBodySeconds = 30;
    static constexpr std::size_t kMostConnections = 32;

    // A bridge for this port: draws its token, listens nowhere yet. Port 0: the system gives the
    // bridge a free port when it starts, which `port` tells from then on.
    Bridge(std::uint16_t port, std::shared_ptr<const BridgeHost> host, LibraryProvider library);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    const BridgeHost& host() const { return *host_; }
    std::optional<std::filesystem::path> library() const { return library_ ? library_() : std::nullopt; }

    // Set before start; never changed after.
    MCPHandler mcp;

    // Listens on 127.0.0.1 at the port, unless a bridge already answers the ping there (then it
    // does nothing; a bridge of port 0 asks nobody). Throws BridgeListenError when the listener
    // cannot be made. Called once.
    void start();
    // Whether this bridge listens (false after start when another bridge answered).
    bool listening() const;
    // Stops listening and closes every open connection; waits for routes under way to end.
    void cancel();

    // {"ok", "name", "channel", "port", "version", "hidden", "token"}.
    JSONValue pingAnswer() const;
    // Whether something answers GET "/ping" on 127.0.0.1 at the port with status 200 within 2 s.
    static bool answersPing(std::uint16_t port);

    // --- the head --------------------------------------------------------------------------------

    // The value of the first header of that name in any letter case.
    static std::optional<std::string_view> header(std::string_view name, const Request& request);
    // Both given and byte for byte equal, compared in time that does not depend on where they differ.
    static bool tokenMatches(std::string_view expected, std::optional<std::string_view> given);
    // No Host, or exactly "127.0.0.1:<port>", "localhost:<port>" or "[::1]:<port>" in any case.
    static bool hostAllowed(std::optional<std::string_view> host, std::uint16_t port);
    // No header reads as 0; a trimmed decimal with an optional sign that fits 64 bits and is not
    // negative; anything else gives none.
    static std::optional<std::int64_t> contentLength(std::optional<std::string_view> value);
    // The refusal of a head, or none when the request may go on.
    static std::optional<Reply> checkHead(const Request& request, std::string_view token, std::uint16_t port);
    // Parses a head (the bytes before the blank line) into a request without a body.
    static Request parseHead(std::string_view head);
    // The largest body a path takes.
    static std::int64_t bodyLimit(std::string_view path);

    // --- the routes --------------------------------------------------------------------------------

    // Takes the request whole: a capture's body is let go once it is read.
    Reply route(Request request) const;
    // The reply's bytes: status line, headers and compact JSON body.
    static std::string replyBytes(const Reply& reply);
    // The same in two parts, so that a shared body is sent without being copied: the status line
    // and headers for a body of that size, and the body's bytes (empty when none).
    static std::string replyHead(const Reply& reply, std::size_t bodySize);
    static std::shared_ptr<const std::string> replyBody(const Reply& reply);

    // --- media -------------------------------------------------------------------------------------

    struct Media {
        std::string bytes;
        std::string extension; // with its dot
    };
    // The bytes and their extension, or the failure text the caller is shown.
    using MediaResult = std::variant<Media, std::string>;
    // "dataUrl" (a data address) wins over "url" (a web address); neither: "nothing to save".
    static MediaResult mediaFromBody(const JSONValue& body);
    // `buffer`: room the bytes are decoded into (what it holds is overwritten; it must not hold `text`).
    static MediaResult decodeDataAddress(std::string_view text, std::string buffer = {});
    static MediaResult fetchMedia(std::string_view address);
    // The extension of a lower-cased media type, or none.
    static std::optional<std::string_view> extensionForType(std::string_view type);

    class Listener;

private:
    Reply capture(Request& request) const;
    Reply captureLink(const Request& request) const;
    Reply offerBoards(const Request& request) const;

    std::uint16_t port_;
    std::shared_ptr<const BridgeHost> host_;
    LibraryProvider library_;
    std::string token_;
    std::unique_ptr<Listener> listener_;
};

} // namespace roza
