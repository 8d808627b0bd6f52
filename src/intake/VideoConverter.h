#pragma once

// Videos the program's player does not take: telling their container from their first bytes,
// reading the converter's report, and converting them to MP4 with the `ffmpeg` tool. A downloaded
// film is outside input, so the converter reads it only as local file data of the kind its name
// says (never a playlist or another protocol), and every run has a time limit.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// ".mkv" for a Matroska head (1A 45 DF A3) whose document type is not "webm"; ".avi" for at least
// 12 bytes starting "RIFF" with the form type "AVI " at bytes 8 to 11; otherwise nothing.
std::optional<std::string> sniffVideoContainer(std::string_view firstBytes);

struct StreamCodecs {
    std::optional<std::string> video;
    std::optional<std::string> audio;
};
// The codecs of the first "Stream #" lines with "Video: " and with "Audio: " in ffmpeg's report.
StreamCodecs readStreamCodecs(std::string_view report);

// "-protocol_whitelist", "file", "-f" and the input format for the file's lower-cased extension;
// nothing for any other extension, or none, so such files never reach the converter.
std::optional<std::vector<std::string>> videoInputArguments(const std::filesystem::path& file);

// The converter: "ffmpeg" beside the program, else "/usr/bin/ffmpeg", else "/usr/local/bin/ffmpeg";
// nothing when none of them is an executable file.
std::optional<std::filesystem::path> findVideoConverter();

// Converts `input` to an MP4 at `output`, trying a stream copy first when `allowCopy` and the
// streams are already H.264 (with AAC, MP3 or no sound), then re-encoding (H.264 and AAC) when
// `allowEncode`. Gives nothing on success, else a failure text; "No video converter was enabled"
// when neither way is allowed. Nothing is left at `output` after a failure.
std::optional<std::string> runVideoConverter(const std::filesystem::path& converter, const std::filesystem::path& input,
                                             const std::filesystem::path& output, bool allowCopy, bool allowEncode);

} // namespace roza
