/*
 * Runs one HTTP request to its end on the calling thread with a libcurl easy handle. perform first
 * asks the installed policy, then sets the handle up and settles where it may connect; openSocket
 * and checkServerOwner enforce that while curl runs. A Transfer on perform's stack carries the
 * limits and the growing answer into the callbacks, which leave flags there (stopped,
 * foreignServer) that perform reads afterwards to tell a wanted stop from a failure. The policy
 * and the owner override are shared by all requests of the process.
 */
#include "platform/HttpClient.h"

#include "base/Text.h"
#include "platform/ConnectOverride.h"
#include "platform/LoopbackPeer.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace roza::Http {

namespace {

std::atomic<long long> ownerOverride{-1}; // the uid every server's socket reads as, when not -1

// The global set-up has to come before the first handle, and call_once keeps it to one run when
// several threads make their first requests together.
void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const Request* request = nullptr;
    CURL* handle = nullptr;
    // Set once onHead has been called, so the head is given either by the first body data or at
    // the end of perform, never by both.
    bool headGiven = false;
    Response response;
    std::int64_t limit = 0;
    std::int64_t received = 0;
    // Set when a callback ends the transfer on purpose. curl reports that as a write error, which
    // perform then does not treat as a failure.
    bool stopped = false;
    std::vector<std::string> allowedAddresses; // empty: any address
    bool loopbackOnly = false;
    bool foreignServer = false; // the server's socket is another user's
};

// Tells the caller the answer's head once; false when the caller wants no more.
bool giveHead(Transfer& transfer) {
    if (transfer.headGiven || !transfer.request->onHead) return true;
    transfer.headGiven = true;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    return transfer.request->onHead(static_cast<int>(status), transfer.response.headers);
}

// A non-zero result makes curl give the transfer up. It is installed only when the request has an
// abort object, so the pointer needs no check here, unlike in onBody.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    return transfer->request->abort->aborted() ? 1 : 0;
}

// Returning anything but `length` tells curl to stop. The head goes out before the first bytes, so
// a caller can turn the body down on its status or headers alone.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    if (!giveHead(*transfer) || (transfer->request->abort && transfer->request->abort->aborted())) {
        transfer->stopped = true;
        return 0;
    }
    // With a limit of 10, 8 bytes received and 5 arriving, room is 2: two bytes are kept and the
    // answer is marked cut. A body of exactly 10 bytes is not cut, because nothing arrives beyond
    // it.
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, transfer->limit - transfer->received));
    const std::size_t kept = std::min(length, room);
    transfer->received += static_cast<std::int64_t>(kept);
    if (transfer->request->onData) {
        // The data goes either to onData or into the response's body, not to both. The view points
        // into curl's buffer and holds only during the call.
        if (kept > 0 && !transfer->request->onData(std::string_view(data, kept))) {
            transfer->stopped = true;
            return 0;
        }
    } else {
        transfer->response.body.append(data, kept);
    }
    if (kept < length) {
        transfer->response.cut = true;
        transfer->stopped = true;
        return 0; // stop reading: nothing past the limit is wanted
    }
    return length;
}

// Called by curl once for each header line, with its line ending and without a terminating zero.
// It returns the full size throughout, even for lines it ignores, since a smaller number would end
// the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->response.headers.clear(); // a new response (after 100 Continue)
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    // Names are stored in lower case, so look them up that way.
    std::string name = asciiLowercased(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    // A header that comes twice keeps its last value.
    transfer->response.headers[name] = std::string(value);
    return size * count;
}

std::string numericAddress(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

// The last word on where a connection goes: a socket to any other address is never opened.
curl_socket_t openSocket(void* context, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::string target = numericAddress(&address->addr);
    if (transfer->loopbackOnly && target != "127.0.0.1") return CURL_SOCKET_BAD;
    // The comparison is by text, so a pinned address has to be spelled as inet_ntop writes it.
    if (!transfer->allowedAddresses.empty() &&
        std::find(transfer->allowedAddresses.begin(), transfer->allowedAddresses.end(), target) ==
            transfer->allowedAddresses.end())
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Before the request is sent: the other end of the connection must be a socket this user owns.
int checkServerOwner(void* context, char* serverAddress, char* localAddress, int serverPort, int localPort) {
    auto* transfer = static_cast<Transfer*>(context);
    in_addr server{}, local{};
    // Only IPv4 ends can be checked. A missing or IPv6 address counts as foreign, so the request
    // is not sent when the owner cannot be told.
    if (!serverAddress || !localAddress || ::inet_pton(AF_INET, serverAddress, &server) != 1 ||
        ::inet_pton(AF_INET, localAddress, &local) != 1) {
        transfer->foreignServer = true;
        return CURL_PREREQFUNC_ABORT;
    }
    // inet_pton leaves network byte order, and Ends is filled in host order. Our own end comes
    // first, then the server's.
    const LoopbackPeer::Ends ends{ntohl(local.s_addr), static_cast<std::uint16_t>(localPort), ntohl(server.s_addr),
                                  static_cast<std::uint16_t>(serverPort)};
    // The server's end of a connection that was just made may take a moment to be its own socket.
    std::optional<uid_t> owner;
    // Up to five looks with 2 ms between them, so a server that stays foreign costs about 8 ms of
    // sleep. An owner that is not found is unequal to our uid and is tried again too.
    for (int attempt = 0; attempt < 5 && owner != ::geteuid(); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        owner = LoopbackPeer::peerOwner(ends);
        if (const long long forced = ownerOverride; forced >= 0) owner = static_cast<uid_t>(forced);
    }
    if (owner != ::geteuid()) {
        transfer->foreignServer = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// Returns an empty host when the URL does not parse, and then leaves `port` as it was. Without a
// port in the URL the scheme's own is given, such as 443 for https.
std::string hostOf(const std::string& url, int& port) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
    if (curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* host = nullptr;
    char* portText = nullptr;
    curl_url_get(parts.get(), CURLUPART_HOST, &host, 0);
    curl_url_get(parts.get(), CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT);
    std::string out = host ? host : "";
    port = portText ? std::atoi(portText) : 0;
    curl_free(host);
    curl_free(portText);
    // An IPv6 host comes in brackets: "[::1]" becomes "::1".
    if (out.size() > 2 && out.front() == '[' && out.back() == ']') out = out.substr(1, out.size() - 2);
    return out;
}

} // namespace

namespace {
// Guards the pointer alone. perform copies it and calls the policy outside the lock, so a slow
// policy holds up no other request, and one replaced meanwhile lives until the calls using it
// return.
std::mutex policyLock;
std::shared_ptr<const RequestPolicy> installedPolicy;
} // namespace

void setRequestPolicy(RequestPolicy policy) {
    std::lock_guard guard(policyLock);
    // An empty function removes the policy, and requests then go ahead unasked.
    installedPolicy = policy ? std::make_shared<const RequestPolicy>(std::move(policy)) : nullptr;
}

Result perform(const Request& request) {
    std::shared_ptr<const RequestPolicy> policy;
    {
        std::lock_guard guard(policyLock);
        policy = installedPolicy;
    }
    if (policy)
        if (auto refused = (*policy)(request)) return *refused;
    ensureCurl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return Error{"the network is not available"};
    Transfer transfer;
    transfer.request = &request;
    transfer.handle = curl.get();
    transfer.limit = std::max<std::int64_t>(0, request.maxBytes);
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_PROXY, ""); // never a proxy from the environment
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    // A redirect comes back as the answer itself: the policy was asked about this URL alone, and
    // the pinned addresses belong to its host.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would not do in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""); // whatever libcurl can decode
    // At least 1 ms, because curl takes 0 to mean no time limit at all.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(0.001, request.timeoutSeconds) * 1000));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &transfer);
    if (request.ownUserServerOnly) {
        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, checkServerOwner);
        curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
    }
    if (request.abort) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    }
    if (request.method == "HEAD")
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    else if (request.method != "GET")
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
        // curl keeps the pointer and makes no copy; the body lives in `request`, which outlasts
        // the transfer.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        // release() comes first: append returns the head of the same list, and reset would
        // otherwise free the very list it is given.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    int port = 0;
    const std::string host = hostOf(request.url, port);
    // curl does not copy these lists, so they are held here until curl_easy_perform has returned.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr, &curl_slist_free_all);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connectTo(nullptr, &curl_slist_free_all);
    if (const std::vector<ConnectOverride::Row> overrides = ConnectOverride::rows(); !overrides.empty()) {
        // Under test: a name that no override maps is never looked up, so nothing leaves the machine.
        if (!ConnectOverride::loopbackPort(host, port))
            return Error{"refused under test: " + host + " is not a loopback test host"};
        transfer.loopbackOnly = true;
        for (const auto& o : overrides) {
            std::string line = o.host + ":" + std::to_string(port) + ":127.0.0.1:" + std::to_string(o.port);
            connectTo.reset(curl_slist_append(connectTo.release(), line.c_str()));
        }
    }
    if (!request.pinnedAddresses.empty() && !transfer.loopbackOnly) {
        std::string line = host + ":" + std::to_string(port) + ":";
        for (std::size_t i = 0; i < request.pinnedAddresses.size(); ++i) {
            const std::string& address = request.pinnedAddresses[i];
            // Addresses are joined by commas, with IPv6 ones in brackets to set their colons apart
            // from those that divide host and port.
            line += (i ? "," : "") + (address.find(':') != std::string::npos ? "[" + address + "]" : address);
        }
        resolve.reset(curl_slist_append(nullptr, line.c_str()));
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
        // The resolve entry answers the name lookup; this list makes openSocket hold the
        // connection to the same addresses.
        transfer.allowedAddresses = request.pinnedAddresses;
    }
    if (connectTo) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());

    CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    // Looked at before curl's own code, so a cancelled request reads as cancelled whichever
    // callback stopped it, even when the transfer had just finished.
    if (request.abort && request.abort->aborted()) return Error{"The request was cancelled."};
    if (transfer.foreignServer) return Error{"another user's program listens there"};
    // A write error with `stopped` set is the limit or the caller ending the body early, and what
    // has arrived is returned as a normal response.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stopped)) {
        Error error{errorText[0] ? errorText : curl_easy_strerror(code)};
        if (code == CURLE_OPERATION_TIMEDOUT) {
            error.description = "The request timed out.";
            error.kind = Error::Kind::timedOut;
        } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
                   code == CURLE_COULDNT_CONNECT) {
            error.kind = Error::Kind::offline;
        } else if (status != 0) {
            // A status means that the answer had begun before the connection failed, so the status
            // and headers go along with the error. A timeout is sorted out earlier and stays
            // timedOut even when a status had come.
            error.kind = Error::Kind::cutOff;
            error.status = static_cast<int>(status);
            error.headers = std::move(transfer.response.headers);
        }
        return error;
    }
    // An answer without a body never reaches onBody, so its head is given here. The result no
    // longer matters, as nothing is left to stop.
    giveHead(transfer);
    return transfer.response;
}

ServerOwnerOverride::ServerOwnerOverride(unsigned uid) { ownerOverride = uid; }
// Back to -1, with which checkServerOwner again believes what LoopbackPeer reports.
ServerOwnerOverride::~ServerOwnerOverride() { ownerOverride = -1; }

// perform copies the rows into its own list while setting up, so a request already running keeps
// its mapping when this object ends.
LoopbackOverride::LoopbackOverride(std::string host, int port) { ConnectOverride::push({std::move(host), port}); }

LoopbackOverride::~LoopbackOverride() { ConnectOverride::pop(); }

} // namespace roza::Http
