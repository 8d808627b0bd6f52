// The bridge's media: the picture or video of a capture, from a data address or from the web.

#include "base/Digest.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "bridge/Bridge.h"
#include "intake/KnownExtensions.h"
#include "intake/LiveWeb.h"

#include <array>

namespace roza {

namespace {

// Handed to the decoder as the characters it may pass over, so a payload broken into lines decodes
// as if it were unbroken. All six are below 0x80 and so never cause the copy made below.
constexpr const char* kAsciiWhiteSpace = " \t\r\n\v\f";

// The Base64 digits without any white space; nothing when one of them is not ASCII (then no
// copy is needed: the decoder skips ASCII white space itself).
std::optional<std::string> withoutUnicodeWhiteSpace(std::string_view payload) {
    // In UTF-8 every byte of a character beyond ASCII is 0x80 or more, so testing single bytes is
    // enough. A plain payload costs one scan and no second buffer, which matters for a body of
    // many megabytes.
    bool ascii = true;
    for (unsigned char c : payload)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // An empty result means "use the payload as it stands", not a failure; decodeDataAddress picks
    // between the two.
    if (ascii) return std::nullopt;
    std::string kept;
    kept.reserve(payload.size());
    std::size_t at = 0;
    while (at < payload.size()) {
        // The decoding call moves `at` past one character, so start to `at` spans exactly its
        // bytes: a white-space character of three bytes at 40 moves `at` to 43, and those three
        // are left out. Any other character is kept, even one that is no Base64 digit, so that
        // judging it stays with the decoder.
        const std::size_t start = at;
        const Scalar scalar = decodeUtf8At(payload, at);
        if (!isWhiteSpace(scalar)) kept.append(payload.substr(start, at - start));
    }
    return kept;
}

} // namespace

// The match is exact, so callers lowercase the type and cut off its parameters first. The views
// returned point at string literals and stay valid after the call. Several types may share an
// extension: image/heif gives ".heic" too.
std::optional<std::string_view> Bridge::extensionForType(std::string_view type) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> table{{
        {"image/png", ".png"},
        {"image/jpeg", ".jpg"},
        {"image/jpg", ".jpg"},
        {"image/webp", ".webp"},
        {"image/gif", ".gif"},
        {"image/svg+xml", ".svg"},
        {"image/avif", ".avif"},
        {"image/heic", ".heic"},
        {"image/heif", ".heic"},
        {"image/bmp", ".bmp"},
        {"image/tiff", ".tiff"},
        {"image/x-icon", ".ico"},
        {"image/vnd.microsoft.icon", ".ico"},
        {"video/mp4", ".mp4"},
        {"video/quicktime", ".mov"},
        {"video/webm", ".webm"},
        {"video/x-matroska", ".mkv"},
        {"video/x-msvideo", ".avi"},
        {"video/avi", ".avi"},
        {"image/vnd.adobe.photoshop", ".psd"},
        {"application/pdf", ".pdf"},
        {"video/x-m4v", ".m4v"},
    }};
    for (const auto& [name, extension] : table)
        if (name == type) return extension;
    return std::nullopt;
}

// A textual "dataUrl" wins over "url", and its failure is final: the web address is not tried
// after it. A "dataUrl" that is not text is passed over. The string alternative of the result is
// an error message.
Bridge::MediaResult Bridge::mediaFromBody(const JSONValue& body) {
    const JSONObject* object = body.objectValue();
    if (!object || object->empty()) return std::string("nothing to save");
    if (const JSONValue* data = object->find("dataUrl"); data && data->stringValue())
        return decodeDataAddress(*data->stringValue());
    if (const JSONValue* address = object->find("url"); address && address->stringValue())
        return fetchMedia(*address->stringValue());
    return std::string("nothing to save");
}

Bridge::MediaResult Bridge::decodeDataAddress(std::string_view text, std::string buffer) {
    const std::string bad = "bad data url";
    if (!text.starts_with("data:")) return bad;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return bad;
    // For "data:image/png;base64,AAAA" the comma is at 21, so this takes the 16 characters
    // "image/png;base64", and the cut at ";" leaves "image/png". Without a ";" the whole part
    // counts as the type.
    const std::string_view meta = text.substr(5, comma - 5);
    const auto extension = extensionForType(asciiLowercased(meta.substr(0, meta.find(';'))));
    if (!extension) return bad;
    const std::string_view payload = text.substr(comma + 1);
    const auto kept = withoutUnicodeWhiteSpace(payload);
    if (!base64DecodeInto(kept ? std::string_view(*kept) : payload, kAsciiWhiteSpace, buffer)) return bad;
    // The limit applies to the decoded bytes and is inclusive: exactly kMostMediaBytes still
    // passes.
    if (static_cast<std::int64_t>(buffer.size()) > kMostMediaBytes) return std::string("file too large");
    return Media{std::move(buffer), std::string(*extension)};
}

Bridge::MediaResult Bridge::fetchMedia(std::string_view text) {
    const auto address = WebAddress::parse(text);
    if (!address) return std::string("bad media url");
    if (address->scheme != "http" && address->scheme != "https") return std::string("media url must be http or https");
    // The cap is one byte above the limit, which leaves room for a body that is just too long to
    // arrive and be answered "file too large" below.
    auto fetched =
        LiveWeb::get(address->text(), {{"User-Agent", "Mozilla/5.0 Roza"}}, kMostMediaBytes + 1, kOtherBodySeconds);
    if (const auto* failure = std::get_if<std::string>(&fetched)) return "fetch failed: " + *failure;
    auto& reply = std::get<LiveWeb::Reply>(fetched);
    // A status of 304 reads "fetch failed: 304", while 404 also names the final address, which may
    // differ from the one asked for.
    if (reply.status < 200 || (reply.status >= 300 && reply.status < 400))
        return "fetch failed: " + std::to_string(reply.status);
    if (reply.status >= 400)
        return "fetch failed: " + reply.finalAddress + ": status code " + std::to_string(reply.status);
    if (static_cast<std::int64_t>(reply.body.size()) > kMostMediaBytes) return std::string("file too large");

    std::string extension;
    if (const auto type = reply.headers.find("content-type"); type != reply.headers.end()) {
        const std::string_view value = std::string_view(type->second).substr(0, type->second.find(';'));
        if (const auto known = extensionForType(asciiLowercased(trimmed(value)))) extension = std::string(*known);
    }
    // Without a type the table knows, the last segment of the requested path decides:
    // "/a/photo.JPG" gives "photo.JPG", whose last dot at 5 yields ".JPG". A leading dot, as in
    // ".jpg", marks a name and not an extension; ".." has its last dot at 1 and so is excluded by
    // name.
    if (extension.empty()) {
        const std::string_view path = address->path;
        const std::string_view segment =
            path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
        const std::size_t dot = segment.rfind('.');
        if (segment != ".." && dot != std::string_view::npos && dot != 0)
            extension = "." + std::string(segment.substr(dot + 1));
    }
    const std::string unsupported = "remote response was not a supported media type";
    // Both sources of the extension pass this test. Lowercasing serves the test alone, so ".JPG"
    // is kept as written.
    if (extension.empty() || !KnownExtensions::isPictureOrVideo(asciiLowercased(extension))) return unsupported;
    return Media{std::move(reply.body), extension};
}

} // namespace roza
