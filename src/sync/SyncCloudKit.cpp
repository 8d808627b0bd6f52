/*
 * Puts a cloud failure into words and carries it to JSON and back. Writing and reading both take
 * the object key from caseName, so a renamed case would no longer be found in text written before.
 * The server's tag goes along for serverRecordChanged alone.
 */
#include "sync/SyncCloudKit.h"

#include "base/JSONParser.h"
#include "base/JSONWriter.h"

namespace roza {

const char* CloudFailure::caseName(Kind kind) {
    switch (kind) {
    case Kind::networkUnavailable:
        return "networkUnavailable";
    case Kind::notAuthenticated:
        return "notAuthenticated";
    case Kind::quotaExceeded:
        return "quotaExceeded";
    case Kind::serverRecordChanged:
        return "serverRecordChanged";
    case Kind::zoneNotFound:
        return "zoneNotFound";
    case Kind::unknownItem:
        return "unknownItem";
    case Kind::limitExceeded:
        return "limitExceeded";
    case Kind::rateLimited:
        return "rateLimited";
    }
    // Reached only by a value outside the enum. With no default case in the switch, a compiler can
    // warn when a new kind is left out.
    return "networkUnavailable";
}

// Returns string literals, so nothing is allocated and the pointer outlives the failure.
const char* CloudFailure::what() const noexcept {
    switch (kind) {
    case Kind::networkUnavailable:
        return "the cloud could not be reached";
    case Kind::notAuthenticated:
        return "no account is signed in to the cloud";
    case Kind::quotaExceeded:
        return "the cloud storage is full";
    case Kind::serverRecordChanged:
        return "the record changed in the cloud";
    case Kind::zoneNotFound:
        return "the record's zone is not in the cloud";
    case Kind::unknownItem:
        return "the record is not in the cloud";
    case Kind::limitExceeded:
        return "the record or the request is too large";
    case Kind::rateLimited:
        return "the cloud asks to wait";
    }
    return "the cloud could not be reached";
}

std::string CloudFailure::json() const {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& failure) {
        failure.key(caseName(kind)).writeObject([&](ObjectWriter& payload) {
            // Other kinds get an empty payload even if a tag is set, in line with the equality,
            // which ignores it for them.
            if (kind == Kind::serverRecordChanged) payload.key("serverTag").writeString(serverTag);
        });
    });
    return writer.takeBytes();
}

// A string in the result is the reason the text was refused, not a failure that was read.
std::variant<CloudFailure, std::string> CloudFailure::fromJSON(std::string_view text) {
    JSONParser parser;
    auto root = parser.parse(text);
    if (!root) return std::string("The given data was not valid JSON.");
    if (!root->isObject()) return std::string("Expected to decode a dictionary but found something else.");
    std::optional<Kind> found;
    std::optional<JSONElement> payload;
    int present = 0;
    // Every kind is tried, without stopping at the first, so that two known keys in one object are
    // counted and refused.
    for (Kind kind : kAllKinds)
        if (auto member = root->member(caseName(kind))) {
            found = kind;
            payload = member;
            ++present;
        }
    if (present != 1) return std::string(kOneKeyExpected);
    if (!payload->isObject()) return std::string("Expected to decode a dictionary but found something else.");
    if (*found != Kind::serverRecordChanged) return CloudFailure(*found);
    auto tag = payload->member("serverTag");
    // A missing tag and one that is not a string end in the same message; an empty string is
    // accepted.
    std::optional<std::string_view> tagText = tag ? tag->string() : std::nullopt;
    if (!tagText) return std::string("No value associated with key \"serverTag\".");
    return CloudFailure(Kind::serverRecordChanged, std::string(*tagText));
}

} // namespace roza
