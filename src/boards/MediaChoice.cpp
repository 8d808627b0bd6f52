/*
 * Picks the file ending of a download from its leading bytes and decides which addresses may be
 * fetched. downloadEnding asks the picture tests before the video tests and takes the first
 * answer; the order matters because HEIF pictures and MP4 clips share the same ISO media head. The
 * tests look at 64 bytes or fewer, so a match says nothing about whether the rest of the file is
 * whole.
 */
#include "boards/MediaChoice.h"

#include "base/Text.h"
#include "base/WebAddress.h"
#include "boards/BoardNet.h"
#include "intake/VideoConverter.h"

#include <array>

namespace roza::BoardSources {

namespace {

bool startsWith(std::string_view bytes, std::string_view head) { return bytes.starts_with(head); }

// The "ftyp" mark follows a four-byte box size, and the main brand follows the mark. Asking for 12
// bytes lets callers read that brand in full.
bool isISOMediaHead(std::string_view bytes) { return bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp"; }

BoardImportError refusal(std::string_view text) { return BoardImportError{std::string(text)}; }

} // namespace

bool windowContains(std::string_view bytes, std::string_view needle, std::size_t window) {
    return bytes.substr(0, window).find(needle) != std::string_view::npos;
}

std::optional<std::string> heifExtension(std::string_view bytes) {
    bytes = bytes.substr(0, 64);
    if (!isISOMediaHead(bytes)) return std::nullopt;
    // The AVIF brands are looked for in the whole window because a file may have "mif1" as its
    // main brand and list "avif" later. Tested after the list below, such a file would be named
    // ".heic".
    if (windowContains(bytes, "avif", 64) || windowContains(bytes, "avis", 64)) return ".avif";
    static constexpr std::array<std::string_view, 10> heicBrands = {"heic", "heix", "hevc", "hevx", "heim",
                                                                    "heis", "hevm", "hevs", "mif1", "msf1"};
    std::string_view brand = bytes.substr(8, 4);
    for (std::string_view known : heicBrands)
        if (brand == known) return ".heic";
    return std::nullopt;
}

PictureSniff pictureExtension(std::string_view bytes) {
    using namespace std::string_view_literals;
    bytes = bytes.substr(0, 32);
    auto ending = [](std::string_view text) { return PictureSniff{PictureSniff::Kind::ending, std::string(text)}; };
    const PictureSniff refused{PictureSniff::Kind::refused, ""};
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n"sv)) return ending(".png");
    if (startsWith(bytes, "\xFF\xD8\xFF"sv)) return ending(".jpg");
    if (startsWith(bytes, "GIF89a") || startsWith(bytes, "GIF87a")) return ending(".gif");
    // RIFF also holds WAV and AVI files, so the form type at byte 8 decides.
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return ending(".webp");
    // The sv suffix keeps the zero bytes. As plain literals these would end at the first zero, and
    // the icon pattern below would become an empty text that every body starts with.
    if (startsWith(bytes, "MM\x00\x2A"sv) || startsWith(bytes, "II\x2A\x00"sv)) return ending(".tiff");
    // A refusal ends downloadEnding with the unsupported-format error, whereas no match lets the
    // video tests have their turn.
    if (startsWith(bytes, "DDS ")) return refused;
    if (startsWith(bytes, "BM")) return ending(".bmp");
    if (startsWith(bytes, "\x00\x00\x01\x00"sv)) return ending(".ico");
    if (startsWith(bytes, "#?RADIANCE")) return refused;
    if (startsWith(bytes, "\x76\x2F\x31\x01"sv)) return refused;
    if (startsWith(bytes, "qoif") || startsWith(bytes, "farbfeld")) return refused;
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return refused;
    return {};
}

std::optional<std::string> videoExtension(std::string_view bytes) {
    using namespace std::string_view_literals;
    bytes = bytes.substr(0, 64);
    if (isISOMediaHead(bytes)) {
        if (heifExtension(bytes)) return std::nullopt;
        // Any ISO brand that is neither HEIF nor QuickTime counts as MP4.
        return bytes.substr(8, 2) == "qt" ? ".mov" : ".mp4";
    }
    if (startsWith(bytes, "\x1A\x45\xDF\xA3"sv) && windowContains(bytes, "webm", 64)) return ".webm";
    return std::nullopt;
}

std::variant<std::string, BoardImportError> originalAddress(std::string_view url) {
    std::optional<WebAddress> address = WebAddress::parse(url);
    if (!address) return refusal(kNoOriginal);
    bool refused = address->scheme != "https" || (address->user && !address->user->empty()) || address->password ||
                   address->port || !address->host || address->host->empty();
    if (!refused) {
        const std::string& host = *address->host;
        std::string lower = fullLowercased(host);
        // A name without a dot, such as `localhost`, is taken as a local one. Addresses written as
        // IPv6 or IPv4 numbers are refused whatever they point to.
        refused = host.starts_with('[') || IPAddress::parseV4(host) || lower.find('.') == std::string::npos ||
                  lower.ends_with(".local") || lower.ends_with(".internal") || lower.ends_with(".localhost");
    }
    if (refused) return refusal(kUnsupportedAddress);
    return address->text();
}

std::size_t downloadLimit(std::string_view kind) { return kind == "video" ? kClipLimit : kPictureLimit; }

std::variant<std::string, BoardImportError> downloadEnding(std::string_view body) {
    if (auto heif = heifExtension(body)) {
        // The size is tested again because a picture may have been fetched under the larger clip
        // limit: a 40 MiB PNG is within 100 MiB but is refused here.
        if (body.size() > kPictureLimit) return refusal(kBoardTooLarge);
        return *heif;
    }
    PictureSniff picture = pictureExtension(body);
    if (picture.kind == PictureSniff::Kind::refused) return refusal(kUnsupportedFormat);
    if (picture.kind == PictureSniff::Kind::ending) {
        if (body.size() > kPictureLimit) return refusal(kBoardTooLarge);
        return picture.ending;
    }
    if (auto video = videoExtension(body)) return *video;
    if (auto container = sniffVideoContainer(body.substr(0, 64))) return *container;
    return refusal(kNotMedia);
}

} // namespace roza::BoardSources
