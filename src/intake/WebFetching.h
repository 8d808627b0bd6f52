#pragma once

// The web fetcher's interface: one request, one reply, no redirects followed. Link saves and
// picture fetches reach the web only through the process-wide fetcher (`LiveWeb::shared`), which
// checks replace with fakes that answer from a table.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

struct WebRequest {
    std::string url;
    std::string method = "GET"; // "HEAD" asks for no body
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 30;
    std::int64_t maxBytes = 0; // the most body bytes to accept; a negative value counts as 0
};

struct WebResponse {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct WebError {
    std::string description;
};

using WebResult = std::variant<WebResponse, WebError>;

class WebFetching {
public:
    virtual ~WebFetching() = default;
    // Blocks the calling thread; callable from any thread.
    virtual WebResult fetch(const WebRequest& request) = 0;
};

} // namespace roza
