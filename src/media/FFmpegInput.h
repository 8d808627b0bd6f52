#pragma once

// What every reader of films with FFmpeg's libraries shares: owners that free the libraries' objects,
// and the one way a film is opened (a local file only, within a time limit, with the libraries' logs
// silenced).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

struct AVCodecParameters;
struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace roza::FFmpegInput {

using Clock = std::chrono::steady_clock;

// The moment after which a read is given up.
struct Deadline {
    Clock::time_point at;
};

// FFmpeg's interrupt callback: `opaque` is a Deadline; non-zero once it has passed.
int interrupted(void* opaque);

struct InputCloser {
    void operator()(AVFormatContext* context) const;
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const;
};
struct FrameFreer {
    void operator()(AVFrame* frame) const;
};
struct PacketFreer {
    void operator()(AVPacket* packet) const;
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

// Opens a local file and nothing else: the file protocol alone, bounded by `deadline` (which must
// outlive the input), quiet logs. Its stream facts are read; empty when it cannot be opened.
Input openLocal(const std::filesystem::path& file, Deadline& deadline);

// A decoder of a stream on one thread (a decoder's own threads cost megabytes each), refusing
// pictures of more than `maxPixels` when it is above 0; empty when the stream has none here.
Codec openDecoder(const AVCodecParameters& parameters, std::int64_t maxPixels = 0);

} // namespace roza::FFmpegInput
