/*
 * Opens animated pictures and movies through the media module, and reads loop counts straight from
 * GIF and PNG bytes. A picture's family is judged by its first bytes, not its file name; GIF and
 * PNG are then walked block by block for the loop count, while WebP is handed over as bytes. Each
 * walker expects its stream at the very start of the data. Failure is reported as null or no
 * value.
 */
#include "platform/AnimatedPicture.h"

#include "platform/MediaModule.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace roza {

namespace fs = std::filesystem;

namespace {

enum class Family { none, gif, png, webp };

// Each size test guards the substr comparisons after it, so a short or empty head is simply no
// family.
Family familyOf(std::string_view head) {
    if (head.size() >= 6 && (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a")) return Family::gif;
    if (head.size() >= 8 && head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return Family::png;
    if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") return Family::webp;
    return Family::none;
}

// --- loop counts from the containers' bytes ----------------------------------------------------------

// Walks a GIF's blocks to its application extension; stops at the trailer or the end of the bytes.
std::optional<int> gifLoops(std::istream& in) {
    // The 6-byte signature and the 7-byte screen descriptor; byte 10 holds the flags of the global
    // colour table.
    char header[13];
    if (!in.read(header, 13)) return std::nullopt;
    if (familyOf(std::string_view(header, 6)) != Family::gif) return std::nullopt;
    auto skipTable = [&](unsigned char packed) {
        // The high bit says a table follows, and the low three bits give its size: 7 means 2^8 =
        // 256 colours of 3 bytes, so 768 bytes are skipped.
        if (packed & 0x80) in.seekg(3 * (1 << ((packed & 7) + 1)), std::ios::cur);
    };
    // Sub-blocks are a length byte and that many bytes, ended by a zero length. False means the
    // bytes ran out first. A file seek past the end may succeed, and the next get() then finds the
    // end.
    auto skipSubBlocks = [&]() -> bool {
        for (;;) {
            const int size = in.get();
            if (size == EOF) return false;
            if (size == 0) return true;
            in.seekg(size, std::ios::cur);
            if (!in) return false;
        }
    };
    skipTable(static_cast<unsigned char>(header[10]));
    for (;;) {
        const int block = in.get();
        if (block == EOF || block == 0x3B) return std::nullopt;
        if (block == 0x2C) {
            char descriptor[9];
            if (!in.read(descriptor, 9)) return std::nullopt;
            // The last descriptor byte has the same flag layout for the image's own colour table,
            // which sits before the image data.
            skipTable(static_cast<unsigned char>(descriptor[8]));
            if (in.get() == EOF) return std::nullopt; // the code size
            if (!skipSubBlocks()) return std::nullopt;
        } else if (block == 0x21) {
            const int label = in.get();
            if (label == EOF) return std::nullopt;
            if (label == 0xFF) {
                const int size = in.get();
                if (size == EOF) return std::nullopt;
                std::string name(std::size_t(size), '\0');
                if (size > 0 && !in.read(name.data(), size)) return std::nullopt;
                if (name == "NETSCAPE2.0" || name == "ANIMEXTS1.0") {
                    for (;;) {
                        const int sub = in.get();
                        if (sub == EOF || sub == 0) break;
                        std::string data(std::size_t(sub), '\0');
                        if (!in.read(data.data(), sub)) return std::nullopt;
                        // The count is two bytes, low byte first: 01 05 00 gives 5 and 01 00 01
                        // gives 256. The unsigned casts stop bytes from 0x80 up turning negative.
                        if (sub >= 3 && data[0] == 1)
                            return int(static_cast<unsigned char>(data[1])) |
                                   (int(static_cast<unsigned char>(data[2])) << 8);
                    }
                    // The sub-blocks are already consumed here, so the skip below must not run.
                    continue;
                }
            }
            // Serves other extensions too, whose first length byte is still unread, and
            // application extensions with another name, whose name block is already read.
            if (!skipSubBlocks()) return std::nullopt;
        } else {
            return std::nullopt; // not a block: the rest is damaged
        }
    }
}

std::uint32_t bigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | u[3];
}

struct PngFacts {
    bool animated = false;
    int loops = 0;
};

// Walks a PNG's chunks up to its first image data: an "acTL" chunk before it makes it animated.
PngFacts pngFacts(std::istream& in) {
    char signature[8];
    if (!in.read(signature, 8) || familyOf(std::string_view(signature, 8)) != Family::png) return {};
    for (;;) {
        char head[8];
        if (!in.read(head, 8)) return {};
        const std::uint32_t length = bigEndian32(head);
        const std::string_view type(head + 4, 4);
        // Image data before any "acTL" means a still picture, so the walk needn't read the rest of
        // the file.
        if (type == "IDAT" || type == "IEND") return {};
        if (type == "acTL") {
            char data[8];
            if (length < 8 || !in.read(data, 8)) return {};
            // The first four bytes are the frame count, the next four the plays. The cap keeps a
            // value such as 0x80000000 from becoming a negative int.
            return {true, int(std::min<std::uint32_t>(bigEndian32(data + 4), 0x7fffffff))};
        }
        // The extra 4 bytes are the chunk's checksum: a 13-byte IHDR moves on by 17.
        in.seekg(std::streamoff(length) + 4, std::ios::cur);
        if (!in) return {};
    }
}

} // namespace

std::optional<double> AnimatedPicture::delay(int index) const {
    if (index < 0 || index >= count()) return std::nullopt;
    return delays_[std::size_t(index)];
}

std::optional<int> AnimatedPicture::gifLoopCount(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    return gifLoops(in);
}

std::optional<int> AnimatedPicture::pngLoopCount(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    const PngFacts facts = pngFacts(in);
    // Zero is a loop count an animated picture can have, so a still one gives no value instead.
    if (!facts.animated) return std::nullopt;
    return facts.loops;
}

std::unique_ptr<AnimatedPicture> AnimatedPicture::openMovie(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return nullptr;
    const MediaEntries* media = MediaModule::entries();
    return media ? media->openMovie(file) : nullptr;
}

std::unique_ptr<AnimatedPicture> AnimatedPicture::open(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return nullptr;
    std::ifstream in(file, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    // Only the bytes really read are looked at, as a file may be shorter than 16.
    const Family family = familyOf(std::string_view(head, std::size_t(in.gcount())));
    // A short read leaves the fail bit set, and seekg() would then do nothing; the readers below
    // need the stream back at byte 0.
    in.clear();
    in.seekg(0);
    // Files of other families leave before the media module is asked for.
    if (family == Family::none) return nullptr;
    const MediaEntries* media = MediaModule::entries();
    if (!media) return nullptr;
    switch (family) {
    case Family::gif:
        // A GIF that states no loop count is opened with 0, though gifLoopCount() tells the two
        // apart.
        return media->openFrames(file, "gif", gifLoops(in).value_or(0));
    case Family::png: {
        const PngFacts facts = pngFacts(in);
        if (!facts.animated) return nullptr;
        return media->openFrames(file, "apng", facts.loops);
    }
    case Family::webp: {
        const std::uintmax_t size = fs::file_size(file, error);
        // The size is checked before the buffer is made, so an oversized file costs no memory.
        if (error || size > kMaxWebPBytes) return nullptr;
        std::string bytes(std::size_t(size), '\0');
        if (!in.read(bytes.data(), std::streamsize(size))) return nullptr;
        return media->openWebP(std::move(bytes));
    }
    case Family::none:
        break;
    }
    return nullptr;
}

} // namespace roza
