/*
 * Covers two decisions about a download: whether an address may be fetched, and which file ending
 * the received bytes deserve. downloadEnding looks at the content, not at a name or a declared
 * type, and then applies the size limit for the sort of media it found. Both functions return
 * either a string or a BoardImportError, which the tests reduce to one text so that successes and
 * refusals fit in the same table.
 */
#include "boards/MediaChoice.h"
#include "boards/BoardNet.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::BoardSources;
using namespace std::string_view_literals;

namespace {

// Builds the start of an ISO media file: a four-byte box size, "ftyp", the main brand, four
// version bytes, then any further brands. The size always says 32, even when only 16 bytes are
// written. The sv suffix is needed because a plain literal would end at its first zero byte.
std::string isoHead(std::string_view brand, std::string_view rest = "") {
    return std::string("\x00\x00\x00\x20"sv) + "ftyp" + std::string(brand) + std::string("\x00\x00\x00\x00"sv) +
           std::string(rest);
}

// The prefix keeps a refusal from being mistaken for an ending.
std::string endingOf(std::string_view body) {
    auto result = downloadEnding(body);
    if (const auto* ending = std::get_if<std::string>(&result)) return *ending;
    return "refused: " + std::get<BoardImportError>(result).description;
}

// Must use the same prefix as endingOf, or the refusal rows cannot match.
std::string refusedBecause(std::string_view why) { return "refused: " + std::string(why); }

} // namespace

TEST(MediaChoice, signatures) {
    struct Case {
        std::string head;
        std::string answer;
    };
    // WebM and Matroska begin with the same four bytes, so only the document type that follows can
    // tell them apart.
    const std::string webmHead = std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv);
    const std::string mkvHead = std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"sv);
    // Known formats that are not accepted give kUnsupportedFormat; everything else, including an
    // empty body, a cut-off RIFF head and P8, gives kNotMedia. With main brand mif1 the further
    // brands decide: avis makes it .avif, none leaves .heic. The AVI literal is split in two
    // because the A would otherwise be read as part of the hex escape before it.
    for (const Case& c : std::vector<Case>{
             {"\x89PNG\r\n\x1A\n....", ".png"},
             {"\xFF\xD8\xFF\xE0", ".jpg"},
             {"GIF89a..", ".gif"},
             {"GIF87a..", ".gif"},
             {std::string("RIFF\x10\x00\x00\x00WEBPVP8 "sv), ".webp"},
             {std::string("RIFF\x10\x00\x00\x00WEBP"sv), ".webp"},
             {std::string("MM\x00\x2A...."sv), ".tiff"},
             {std::string("II\x2A\x00...."sv), ".tiff"},
             {"BM......", ".bmp"},
             {std::string("\x00\x00\x01\x00\x01\x00"sv), ".ico"},
             {"DDS |...", refusedBecause(kUnsupportedFormat)},
             {"#?RADIANCE\n", refusedBecause(kUnsupportedFormat)},
             {"\x76\x2F\x31\x01....", refusedBecause(kUnsupportedFormat)},
             {"qoif....", refusedBecause(kUnsupportedFormat)},
             {"farbfeld....", refusedBecause(kUnsupportedFormat)},
             {"P6\n640 480\n255\n", refusedBecause(kUnsupportedFormat)},
             {"P1\n", refusedBecause(kUnsupportedFormat)},
             {isoHead("avif"), ".avif"},
             {isoHead("mif1", "miafavis"), ".avif"},
             {isoHead("mif1"), ".heic"},
             {isoHead("heic"), ".heic"},
             {isoHead("qt  "), ".mov"},
             {isoHead("isom"), ".mp4"},
             {isoHead("mp42"), ".mp4"},
             {webmHead, ".webm"},
             {mkvHead, ".mkv"},
             {std::string("RIFF\x10\x00\x00\x00"
                          "AVI LIST"sv),
              ".avi"},
             {std::string("RIFF\x10\x00\x00"sv), refusedBecause(kNotMedia)},
             {"<!doctype html><html>", refusedBecause(kNotMedia)},
             {"P8", refusedBecause(kNotMedia)},
             {"", refusedBecause(kNotMedia)},
         })
        EXPECT_EQ(endingOf(c.head), c.answer) << c.head;
}

TEST(MediaChoice, sizes) {
    std::string bigPicture = "\x89PNG\r\n\x1A\n" + std::string(40 * 1024 * 1024, 'x');
    EXPECT_EQ(endingOf(bigPicture), refusedBecause(kBoardTooLarge));
    // Sixteen head bytes on top of a full limit are too many. HEIC shares its container with MP4
    // but is held to the picture limit.
    std::string bigHeic = isoHead("heic") + std::string(kPictureLimit, 'x');
    EXPECT_EQ(endingOf(bigHeic), refusedBecause(kBoardTooLarge));
    // The same 40 MiB of filler that was refused behind a PNG signature is accepted here, since
    // clips have a larger limit.
    std::string bigClip = isoHead("isom") + std::string(40 * 1024 * 1024, 'x');
    EXPECT_EQ(endingOf(bigClip), ".mp4");
    // The signature takes 8 bytes, so this body is exactly kPictureLimit long: the limit itself is
    // still allowed.
    std::string fullPicture = "\x89PNG\r\n\x1A\n" + std::string(kPictureLimit - 8, 'x');
    EXPECT_EQ(endingOf(fullPicture), ".png");
    EXPECT_EQ(downloadLimit("video"), kClipLimit);
    EXPECT_EQ(downloadLimit("image"), kPictureLimit);
    // Only the head is read: a signature past byte 64 is not seen.
    EXPECT_FALSE(windowContains(std::string(64, 'x') + "avif", "avif", 64));
    // 60 + 4 = 64, so a match that ends exactly at the edge of the window counts.
    EXPECT_TRUE(windowContains(std::string(60, 'x') + "avif", "avif", 64));
}

TEST(MediaChoice, originalAddresses) {
    struct Case {
        const char* url;
        const char* answer; // the address to fetch, or the refusal
    };
    // Text that is no address gives kNoOriginal; a real address that may not be fetched gives
    // kUnsupportedAddress. The latter covers other schemes, a port such as 8443, user names or
    // passwords, numeric hosts including the short form 10.1, single-word hosts and local
    // suffixes. The host is lowercased but the query stays. Using data() here requires the
    // constants to be null-terminated.
    for (const Case& c : std::initializer_list<Case>{
             {"https://i.pinimg.com/originals/a.jpg", "https://i.pinimg.com/originals/a.jpg"},
             {"https://I.PINIMG.com/a.jpg?w=3", "https://i.pinimg.com/a.jpg?w=3"},
             {"", kNoOriginal.data()},
             {"not an address", kNoOriginal.data()},
             {"http://i.pinimg.com/a.jpg", kUnsupportedAddress.data()},
             {"https://i.pinimg.com:8443/a.jpg", kUnsupportedAddress.data()},
             {"https://me@i.pinimg.com/a.jpg", kUnsupportedAddress.data()},
             {"https://:secret@i.pinimg.com/a.jpg", kUnsupportedAddress.data()},
             {"https://127.0.0.1/a.jpg", kUnsupportedAddress.data()},
             {"https://10.1/a.jpg", kUnsupportedAddress.data()},
             {"https://[::1]/a.jpg", kUnsupportedAddress.data()},
             {"https://intranet/a.jpg", kUnsupportedAddress.data()},
             {"https://printer.local/a.jpg", kUnsupportedAddress.data()},
             {"https://db.internal/a.jpg", kUnsupportedAddress.data()},
             {"https://app.localhost/a.jpg", kUnsupportedAddress.data()},
             {"file:///etc/passwd", kUnsupportedAddress.data()},
         }) {
        auto result = originalAddress(c.url);
        // Both branches compare with the same field, so an address returned where a refusal is
        // expected fails as well.
        if (const auto* address = std::get_if<std::string>(&result))
            EXPECT_EQ(*address, c.answer) << c.url;
        else
            EXPECT_EQ(std::get<BoardImportError>(result).description, c.answer) << c.url;
    }
}
