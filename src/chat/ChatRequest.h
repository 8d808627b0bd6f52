#pragma once

// One request to a chat service, as the transport sends it.

#include "platform/HttpClient.h"

#include <memory>
#include <string>
#include <vector>

namespace roza {

struct ChatRequest {
    struct Header {
        std::string name;
        std::string value;
        bool operator==(const Header&) const = default;
    };

    std::string url;
    std::vector<Header> headers; // in sending order
    std::string body;            // the JSON body
    // The numeric addresses the guard checked for the url's host: the connection goes to one of them
    // and nowhere else. Not part of what the request says, so not part of its equality.
    std::vector<std::string> pinnedAddresses;
    // Stops the exchange from another thread: the send fails, the body's reading ends. Not part of
    // the request's equality either.
    std::shared_ptr<Http::Abort> abort = nullptr;

    bool operator==(const ChatRequest& other) const {
        return url == other.url && headers == other.headers && body == other.body;
    }
};

} // namespace roza
