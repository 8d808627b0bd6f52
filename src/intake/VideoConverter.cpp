/*
 * Turns films into MP4 by running ffmpeg as a child process. A conversion takes its input options
 * from the file's extension, reads the stream codecs from a report run, and then copies the
 * streams or re-encodes them, both through one helper that builds the command and cleans up after
 * a failure. In the converting functions an empty result means success and a text means failure,
 * the reverse of the lookups, where empty means nothing was found.
 */
#include "intake/VideoConverter.h"

#include "intake/KnownExtensions.h"
#include "platform/ChildTool.h"

#include <unistd.h>

#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace roza {

namespace {

// Time limits of the converter's runs: the report is quick; a copy reads the film once; a
// re-encode of a long film takes a while, but never forever.
constexpr double kReportSeconds = 30;
constexpr double kCopySeconds = 300;
constexpr double kEncodeSeconds = 1800;
constexpr std::size_t kReportBytes = 1 << 20;

// The word after the marker, up to a space, comma, bracket or line end: "Video: h264 (High),
// yuv420p" gives "h264". Empty when the marker is absent.
std::string codecAfter(std::string_view line, std::string_view marker) {
    const auto at = line.find(marker);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + marker.size());
    const auto end = rest.find_first_of(" ,(\r\n");
    return std::string(rest.substr(0, end));
}

// The regular-file test is needed because a directory can pass the X_OK check too; the error
// overload makes a missing path false instead of throwing.
bool isExecutableFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// "file:" keeps a name that begins with "-" from being read as an option.
std::string fileURL(const fs::path& path) { return "file:" + fs::absolute(path).string(); }

// The order of arguments matters: ffmpeg applies options to the next file named, so `input` must
// come before "-i" and the codec arguments between the input and the output.
std::optional<std::string> convertOnce(const fs::path& converter, const std::vector<std::string>& input,
                                       const fs::path& inputFile, const fs::path& output,
                                       const std::vector<std::string>& codecArguments, double limit) {
    // "-y" lets a second attempt replace an existing output; with "-nostdin" nobody could answer
    // ffmpeg's question about it.
    std::vector<std::string> arguments = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    // The first video stream is required, while the "?" makes sound optional, so a silent film
    // still converts. Subtitles and data streams are left out.
    arguments.insert(arguments.end(), {"-i", fileURL(inputFile), "-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn"});
    arguments.insert(arguments.end(), codecArguments.begin(), codecArguments.end());
    // "+faststart" moves the index to the front of the file, so playing can begin before the end
    // is read.
    arguments.insert(arguments.end(), {"-movflags", "+faststart", "-f", "mp4", fileURL(output)});
    const auto run = runToolReporting(converter.string(), arguments, kReportBytes, limit);
    if (run && run->finished && run->status == 0) return std::nullopt;
    std::error_code ignored;
    // Removed before the cause is sorted out, so a run that timed out or failed midway does not
    // leave a partial film behind.
    fs::remove(output, ignored);
    if (!run) return "The video converter could not be started";
    if (!run->finished) return "The video converter took too long";
    std::string reason = run->errors;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    // Keeps only the last line of the errors. The trailing line ends must be gone by now, or the
    // cut would leave an empty reason.
    if (const auto cut = reason.find_last_of('\n'); cut != std::string::npos) reason = reason.substr(cut + 1);
    return reason.empty() ? std::string("The video could not be converted")
                          : "The video could not be converted: " + reason;
}

} // namespace

std::optional<std::string> sniffVideoContainer(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\x1A\x45\xDF\xA3", 4)) {
        const std::string_view head = bytes.substr(0, 64);
        // The document type is searched for as plain text in the first 64 bytes, not parsed; a
        // shorter head is searched as far as it goes.
        if (head.find("webm") != std::string_view::npos) return std::nullopt;
        return std::string(".mkv");
    }
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "AVI ") return std::string(".avi");
    return std::nullopt;
}

StreamCodecs readStreamCodecs(std::string_view report) {
    StreamCodecs codecs;
    std::size_t start = 0;
    while (start <= report.size()) {
        const auto end = report.find('\n', start);
        const std::string_view line =
            report.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.find("Stream #") != std::string_view::npos) {
            // The first codec found stays, so a later video stream, such as a cover picture, does
            // not replace that of the film.
            if (!codecs.video && line.find("Video: ") != std::string_view::npos) {
                if (auto codec = codecAfter(line, "Video: "); !codec.empty()) codecs.video = codec;
            }
            if (!codecs.audio && line.find("Audio: ") != std::string_view::npos) {
                if (auto codec = codecAfter(line, "Audio: "); !codec.empty()) codecs.audio = codec;
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return codecs;
}

// Extensions of one container family share a format name: ".mkv" and ".webm" both give "matroska".
// Naming the format also keeps ffmpeg from choosing one by the file's content.
std::optional<std::vector<std::string>> videoInputArguments(const fs::path& file) {
    static const std::map<std::string, std::string> formats = {
        {".mkv", "matroska"}, {".webm", "matroska"}, {".avi", "avi"},     {".mp4", "mov"},
        {".m4v", "mov"},      {".mov", "mov"},       {".3gp", "mov"},     {".3g2", "mov"},
        {".wmv", "asf"},      {".asf", "asf"},       {".flv", "flv"},     {".mpg", "mpeg"},
        {".mpeg", "mpeg"},    {".mts", "mpegts"},    {".m2ts", "mpegts"}, {".ogv", "ogg"}};
    const auto found = formats.find(KnownExtensions::fileExtension(file.string()));
    if (found == formats.end()) return std::nullopt;
    return std::vector<std::string>{"-protocol_whitelist", "file", "-f", found->second};
}

std::optional<fs::path> findVideoConverter() {
    std::error_code error;
    // The link to the running program on Linux; when it cannot be read, the search goes on with
    // the fixed places.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && isExecutableFile(self.parent_path() / "ffmpeg")) return self.parent_path() / "ffmpeg";
    for (const char* place : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"})
        if (isExecutableFile(place)) return fs::path(place);
    return std::nullopt;
}

std::optional<std::string> runVideoConverter(const fs::path& converter, const fs::path& input, const fs::path& output,
                                             bool allowCopy, bool allowEncode) {
    if (!allowCopy && !allowEncode) return std::string("No video converter was enabled");
    const auto inputArguments = videoInputArguments(input);
    if (!inputArguments) return std::string("Roza can't convert this kind of video");
    std::optional<std::string> failure;
    if (allowCopy) {
        // The report: ffmpeg lists the streams and then complains that no output was given.
        std::vector<std::string> arguments = {"-nostdin", "-hide_banner"};
        arguments.insert(arguments.end(), inputArguments->begin(), inputArguments->end());
        arguments.insert(arguments.end(), {"-i", fileURL(input)});
        // With no output named, ffmpeg ends with an error status even for a good film, so the
        // status is not checked and only the error text is read.
        const auto report = runToolReporting(converter.string(), arguments, kReportBytes, kReportSeconds);
        const StreamCodecs codecs = report ? readStreamCodecs(report->errors) : StreamCodecs{};
        // A failed report leaves the video codec absent, which compares unequal to "h264" and so
        // leads to a re-encode. H.264 with Opus sound is re-encoded as well; H.264 without sound
        // is copied.
        const bool copies = codecs.video == "h264" && (!codecs.audio || codecs.audio == "aac" || codecs.audio == "mp3");
        if (copies) {
            failure =
                convertOnce(converter, *inputArguments, input, output, {"-c", "copy", "-tag:v", "avc1"}, kCopySeconds);
            if (!failure) return std::nullopt;
        }
    }
    if (allowEncode) {
        // Reached when copying was not allowed, not suitable or failed; a failure here replaces
        // the copy's text. The scale rounds each side down to an even number, which yuv420p in
        // H.264 needs: 853 by 481 becomes 852 by 480.
        failure = convertOnce(converter, *inputArguments, input, output,
                              {"-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264", "-preset", "veryfast",
                               "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k"},
                              kEncodeSeconds);
        if (!failure) return std::nullopt;
    }
    // No failure text exists here only when copying alone was allowed and the codecs ruled it out,
    // so no conversion ran.
    return failure ? failure : std::optional<std::string>("The video could not be copied into MP4");
}

} // namespace roza
