#pragma once

// What every reader of films with FFmpeg's libraries shares: owners that free the libraries' objects,
// and the one way a film is opened (a local file only, within a time limit, with the libraries' logs
// silenced).

#include <chrono>
#include <filesystem>
#include <memory>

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

} // namespace roza::FFmpegInput
