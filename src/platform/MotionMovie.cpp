#include "platform/MotionMovie.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "platform/FilePlacing.h"
#include "platform/MediaModule.h"

#include <system_error>

namespace fs = std::filesystem;

namespace roza::MotionMovie {

namespace {

// Runs the transcode into a temporary beside the movie and places it, flushed: a preview found
// under its name is taken as made, and is never made again. What is kept of the source: its first
// `maxSeconds` (0: all of it), at most a frame each `minFrameGap` seconds.
bool writeMovie(const fs::path& source, const fs::path& movie, int maxWidth, double maxSeconds = 0,
                double minFrameGap = 0) {
    std::error_code error;
    if (!movie.parent_path().empty()) fs::create_directories(movie.parent_path(), error);
    const fs::path temporary = movie.parent_path() / ("." + movie.filename().string() + "." + uuidString() + ".part");
    const MediaEntries* media = MediaModule::entries();
    if (!media || !media->transcode(source, temporary, maxWidth, maxSeconds, minFrameGap)) {
        fs::remove(temporary, error);
        return false;
    }
    try {
        placeFlushed(temporary, movie, Placing::replacing);
    } catch (const FileError&) {
        return false;
    }
    return true;
}

} // namespace

std::optional<bool> gifLoopsForever(std::string_view bytes) {
    if (bytes.size() < 13 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) return std::nullopt;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::size_t at = 13;
    if (byte(10) & 0x80) at += 3u * (1u << ((byte(10) & 0x07) + 1));
    // Skips sub-blocks (a size byte, then that many bytes) up to the empty one.
    const auto skipBlocks = [&](std::size_t from) {
        while (from < bytes.size() && byte(from) != 0) from += 1 + byte(from);
        return from + 1;
    };
    while (at < bytes.size()) {
        const unsigned char kind = byte(at);
        if (kind == 0x3B) break; // the end
        if (kind == 0x21 && at + 1 < bytes.size()) {
            const unsigned char label = byte(at + 1);
            if (label == 0xFF && at + 2 < bytes.size() && byte(at + 2) == 11 && at + 14 <= bytes.size()) {
                const std::string_view name = bytes.substr(at + 3, 11);
                const std::size_t data = at + 14;
                if ((name == "NETSCAPE2.0" || name == "ANIMEXTS1.0") && data + 4 <= bytes.size() && byte(data) >= 3 &&
                    byte(data + 1) == 1)
                    return (byte(data + 2) | (byte(data + 3) << 8)) == 0;
            }
            at = skipBlocks(at + 2);
        } else if (kind == 0x2C && at + 10 <= bytes.size()) {
            const unsigned char flags = byte(at + 9);
            at += 10;
            if (flags & 0x80) at += 3u * (1u << ((flags & 0x07) + 1));
            at = skipBlocks(at + 1); // past the LZW code size
        } else {
            break;
        }
    }
    return false;
}

std::optional<bool> fromGIF(const fs::path& gif, const fs::path& movie, int maxWidth) {
    const std::optional<std::string> bytes = readFile(gif);
    if (!bytes) return std::nullopt;
    const std::optional<bool> forever = gifLoopsForever(*bytes);
    if (!forever) return std::nullopt;
    if (!writeMovie(gif, movie, maxWidth)) return std::nullopt;
    return !*forever;
}

bool fromVideo(const fs::path& video, const fs::path& movie, int maxWidth) {
    return writeMovie(video, movie, maxWidth, kVideoSeconds, 1.0 / kVideoRate);
}

} // namespace roza::MotionMovie
