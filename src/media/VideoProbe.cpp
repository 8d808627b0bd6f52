/*
 * Answers questions about local movie files with libavformat and libavcodec: whether the player
 * takes one, how long it runs, how many frames it holds and what its first picture looks like.
 * Each public function builds a deadline, opens the file with it and lets av_find_best_stream
 * choose the video stream. The two that need a real picture, probe and firstPicture, share
 * firstFrame; firstPicture then scales the frame to RGB and turns it upright. No state is kept
 * between calls, and an empty optional means that no answer could be given.
 */
#include "media/FFmpegInput.h"
#include "media/Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace roza::media {

using VideoProbe::Facts;
using VideoProbe::MovieFacts;
using VideoProbe::Playback;

namespace {

using namespace FFmpegInput;

// One demuxer serves the whole family and carries a comma-separated list of names, so both are
// looked for inside it rather than compared whole.
bool isISOMedia(const AVFormatContext* context) {
    return context->iformat && std::string_view(context->iformat->name).find("mp4") != std::string_view::npos &&
           std::string_view(context->iformat->name).find("mov") != std::string_view::npos;
}

// The display rotation in quarter turns (0 to 3).
int quarterTurns(const AVStream* stream) {
    const auto* matrix =
        reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    // FFmpeg gives the angle counterclockwise, and NaN for a matrix that cannot be inverted.
    // Negating it makes the turns clockwise, as rotated() expects: -90 gives 1, while 90 gives -1,
    // which the double modulo brings to 3.
    const double degrees = av_display_rotation_get(matrix);
    if (std::isnan(degrees)) return 0;
    const long turns = std::lround(-degrees / 90.0);
    return int(((turns % 4) + 4) % 4);
}

// The first character sits in the lowest byte: 0x31637668 reads "hvc1". One unprintable byte
// empties the whole text, so a tag of 0 gives "".
std::string tagText(std::uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) return {};
        text += c;
    }
    return text;
}

// The player's codecs. HEVC plays only in its "hvc1" form, where the parameter sets sit in the
// sample description; the "hev1" form keeps them in the stream, which the player refuses.
bool playerTakes(const std::string& codec, const std::string& tag) {
    static const std::set<std::string> codecs = {"h264", "mpeg4", "prores", "mjpeg", "h263"};
    if (codec == "hevc") return tag == "hvc1";
    return codecs.count(codec) > 0;
}

// Decodes frames of the stream until the first picture comes out.
Frame firstFrame(AVFormatContext* format, int index, Codec& codec) {
    const AVStream* stream = format->streams[index];
    codec = openDecoder(*stream->codecpar);
    if (!codec) return {};
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    if (!packet || !frame) return {};
    int packets = 0;
    bool draining = false;
    // Packets of every stream count towards this limit, sound included, so a file whose picture
    // never comes is not read to its end.
    while (packets < 2000) {
        if (!draining) {
            const int read = av_read_frame(format, packet.get());
            // The end of the file and a read error are treated alike: the null packet asks the
            // decoder for frames it still holds back, and the receive below then ends the loop
            // either way.
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                ++packets;
                const bool ours = packet->stream_index == index;
                if (ours && avcodec_send_packet(codec.get(), packet.get()) < 0) {
                    av_packet_unref(packet.get());
                    return {};
                }
                // The packet is reused for the next read, so its data is released before the skip
                // to another stream's packet; the decoder keeps its own reference.
                av_packet_unref(packet.get());
                if (!ours) continue;
            }
        }
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) return frame;
        // EAGAIN only means that more packets are needed. While draining there are none to give,
        // so it ends the search.
        if (received == AVERROR(EAGAIN) && !draining) continue;
        return {};
    }
    return {};
}

// Turns RGB pixels a quarter turn clockwise `turns` times.
Picture::Pixels rotated(Picture::Pixels pixels, int turns) {
    for (int t = 0; t < turns; ++t) {
        Picture::Pixels out;
        out.width = pixels.height;
        out.height = pixels.width;
        out.bands = pixels.bands;
        out.data.resize(pixels.data.size());
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) {
                // The top row becomes the right column: in a 3 × 2 picture, (0, 0) goes to (1, 0)
                // and (2, 1) to (0, 2). The fixed 3 bytes rely on the RGB24 that toPixels makes.
                const int nx = pixels.height - 1 - y, ny = x;
                std::memcpy(&out.data[(std::size_t(ny) * out.width + nx) * 3], pixels.pixel(x, y), 3);
            }
        pixels = std::move(out);
    }
    return pixels;
}

std::optional<Picture::Pixels> toPixels(const AVFrame* frame, int maxSide) {
    int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0) return std::nullopt;
    // Pictures are only ever shrunk, and a `maxSide` of 0 keeps the frame's size. 1920 × 1080 at
    // 480 becomes 480 × 270; at 100, 4000 × 3 would round to a height of 0, hence the least of 1.
    if (maxSide > 0 && std::max(width, height) > maxSide) {
        const double scale = double(maxSide) / std::max(width, height);
        width = std::max(1, int(std::lround(width * scale)));
        height = std::max(1, int(std::lround(height * scale)));
    }
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                                     AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) return std::nullopt;
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.bands = 3;
    pixels.data.resize(std::size_t(width) * height * 3);
    std::uint8_t* planes[4] = {pixels.data.data(), nullptr, nullptr, nullptr};
    // Rows are packed without padding, matching the buffer's size and the offsets used in
    // rotated().
    int strides[4] = {width * 3, 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    if (rows != height) return std::nullopt;
    return pixels;
}

} // namespace

std::optional<Facts> probe(const fs::path& file, Until until) {
    Deadline deadline{until};
    Input format = openLocal(file, deadline);
    if (!format || !isISOMedia(format.get())) return std::nullopt;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    const AVStream* stream = format->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) return std::nullopt;
    Facts facts;
    facts.codec = avcodec_get_name(parameters->codec_id);
    facts.codecTag = tagText(parameters->codec_tag);
    // An odd number of quarter turns swaps the sides: 1920 × 1080 turned once is reported as 1080
    // × 1920.
    const bool sideways = quarterTurns(stream) % 2 == 1;
    facts.width = std::uint32_t(sideways ? parameters->height : parameters->width);
    facts.height = std::uint32_t(sideways ? parameters->width : parameters->height);
    // An accepted codec name is not enough: `plays` becomes true only when a first frame really
    // decodes.
    if (playerTakes(facts.codec, facts.codecTag)) {
        Codec codec;
        facts.plays = firstFrame(format.get(), index, codec) != nullptr;
    }
    if (Clock::now() > deadline.at) return std::nullopt;
    return facts;
}

// Takes any container that opens, and a file without video still gets an answer. `decodable` says
// only that a decoder exists for the codec; nothing is decoded here.
std::optional<Playback> playback(const fs::path& file, Until until) {
    Deadline deadline{until};
    Input format = openLocal(file, deadline);
    if (!format || Clock::now() > deadline.at) return std::nullopt;
    Playback answer;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        answer.durationSeconds = double(format->duration) / AV_TIME_BASE;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    answer.hasVideo = index >= 0;
    if (answer.hasVideo) answer.decodable = avcodec_find_decoder(format->streams[index]->codecpar->codec_id) != nullptr;
    return answer;
}

std::optional<MovieFacts> movieFacts(const fs::path& file, Until until) {
    Deadline deadline{until};
    Input format = openLocal(file, deadline);
    if (!format) return std::nullopt;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    MovieFacts facts;
    const AVCodecParameters* picture = format->streams[index]->codecpar;
    // A negative size would turn into a huge unsigned number, so it is raised to 0 first. These
    // are the stored sides, without the display rotation.
    facts.width = std::uint32_t(std::max(0, picture->width));
    facts.height = std::uint32_t(std::max(0, picture->height));
    for (unsigned i = 0; i < format->nb_streams; ++i)
        facts.hasSound = facts.hasSound || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    // Durations count in millionths of a second, rounded here to thousandths: 12345678 becomes
    // 12.346.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        facts.seconds = std::round(double(format->duration) / AV_TIME_BASE * 1000) / 1000;
    Packet packet(av_packet_alloc());
    if (!packet) return std::nullopt;
    // Frames are counted by reading the whole file, one for each packet of the video stream,
    // without decoding.
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) ++facts.frames;
        av_packet_unref(packet.get());
    }
    // The loop ends on any failed read, so a count finished after the deadline may be partial and
    // is not given out.
    if (Clock::now() > deadline.at) return std::nullopt;
    return facts;
}

std::optional<Picture::Pixels> firstPicture(const fs::path& file, int maxSide, Until until) {
    Deadline deadline{until};
    Input format = openLocal(file, deadline);
    if (!format) return std::nullopt;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    const int turns = quarterTurns(format->streams[index]);
    Codec codec;
    Frame frame = firstFrame(format.get(), index, codec);
    if (!frame) return std::nullopt;
    // Scaling before turning moves fewer pixels, and the limit still holds, as a quarter turn
    // leaves the longer side's length unchanged.
    auto pixels = toPixels(frame.get(), maxSide);
    if (!pixels) return std::nullopt;
    return rotated(std::move(*pixels), turns);
}

} // namespace roza::media
