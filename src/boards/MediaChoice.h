#pragma once

// What a downloaded board picture or clip really is, told from its first bytes, and the checks an
// original's address and size pass before anything is written: addresses that could reach this
// machine or its network are refused, and formats the library cannot show.

#include "library/BoardImportJob.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace roza::BoardSources {

inline constexpr std::size_t kPictureLimit = 31'457'280; // 30 MiB
inline constexpr std::size_t kClipLimit = 104'857'600;   // 100 MiB

inline constexpr std::string_view kNoOriginal = "No original file is available";
inline constexpr std::string_view kUnsupportedAddress = "The original file uses an unsupported address";
inline constexpr std::string_view kUnsupportedFormat = "This image format is not supported";
inline constexpr std::string_view kNotMedia = "The download is not a picture or a video";

// A picture signature's answer: an ending (with its dot), a format refused, or no match.
struct PictureSniff {
    enum class Kind { ending, refused, noMatch } kind = Kind::noMatch;
    std::string ending;
    bool operator==(const PictureSniff&) const = default;
};

// Whether `needle` occurs within the first `window` bytes.
bool windowContains(std::string_view bytes, std::string_view needle, std::size_t window);
// ".avif" or ".heic" for an ISO media head of those pictures, else nothing.
std::optional<std::string> heifExtension(std::string_view bytes);
PictureSniff pictureExtension(std::string_view bytes);
// ".mp4", ".mov" or ".webm", else nothing.
std::optional<std::string> videoExtension(std::string_view bytes);

// The address an original is fetched from, written back as text, or the refusal.
std::variant<std::string, BoardImportError> originalAddress(std::string_view url);
// The download limit of an image of this kind.
std::size_t downloadLimit(std::string_view kind);
// The file ending of a downloaded body, or the refusal.
std::variant<std::string, BoardImportError> downloadEnding(std::string_view body);

} // namespace roza::BoardSources
