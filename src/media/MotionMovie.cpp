/*
 * Turns a film's video stream into a silent H.264 preview in a QuickTime file. transcode calls
 * writeFrames, which decodes frames, drops those too close together or past the time limit, scales
 * them and flattens them onto white. Each kept frame waits until the next one arrives, because
 * only then is its duration known, and then goes to Writer. Writer needs open first, then add with
 * rising timestamps, then finish, which writes the trailer. Reading and writing share one
 * Deadline.
 */
#include "platform/MotionMovie.h"
#include "media/FFmpegInput.h"
#include "media/Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace roza::media {

namespace {

using namespace FFmpegInput;
using MotionMovie::previewSize;
using MotionMovie::Size;

// A preview that takes longer than this to make is given up.
constexpr auto kTimeLimit = std::chrono::seconds(60);
// The most frames a preview decodes, whatever the file claims.
constexpr int kMaxFrames = 2000;

struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        // avformat_free_context does not close the file, so it is closed first. `pb` is still null
        // when open failed before reaching avio_open2.
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

struct Job {
    double maxSeconds = 0;  // 0: every frame
    double minFrameGap = 0; // seconds between kept frames
};

// The writing half: frames in (RGBA on white), H.264 in a QuickTime file out.
class Writer {
public:
    // Sets up encoder, stream, file and conversion buffers in that order. After false the Writer
    // can only be destroyed; its owners free whatever was already made.
    bool open(const fs::path& file, Size size, AVRational timeBase, Deadline& deadline) {
        size_ = size;
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "mov", nullptr) < 0 || !context) return false;
        output_.reset(context);
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!encoder) return false;
        stream_ = avformat_new_stream(context, nullptr);
        codec_.reset(avcodec_alloc_context3(encoder));
        if (!stream_ || !codec_) return false;
        codec_->width = size.width;
        codec_->height = size.height;
        codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        codec_->time_base = timeBase;
        codec_->max_b_frames = 0;
        codec_->gop_size = 48;
        codec_->thread_count = 1;
        // QuickTime keeps the H.264 parameter sets in the file's header rather than in the
        // packets. The flag has to be set before avcodec_open2, which then produces them as
        // extradata for the stream.
        if (context->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // These are private options of the encoder. One that lacks them rejects the call, and the
        // result is not checked, so it opens with its own settings.
        av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
        av_opt_set(codec_->priv_data, "crf", "23", 0);
        if (avcodec_open2(codec_.get(), encoder, nullptr) < 0) return false;
        if (avcodec_parameters_from_context(stream_->codecpar, codec_.get()) < 0) return false;
        stream_->time_base = timeBase;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        // avio_open2 copies this struct, so it may be local, but the Deadline it points to must
        // outlive the output.
        AVIOInterruptCB interrupt{interrupted, &deadline};
        const std::string url = "file:" + file.string();
        const int opened = avio_open2(&context->pb, url.c_str(), AVIO_FLAG_WRITE, &interrupt, &options);
        av_dict_free(&options);
        if (opened < 0) return false;
        if (avformat_write_header(context, nullptr) < 0) return false;
        yuv_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!yuv_ || !packet_) return false;
        // av_frame_get_buffer reads the format and dimensions to work out how much to allocate.
        yuv_->format = AV_PIX_FMT_YUV420P;
        yuv_->width = size.width;
        yuv_->height = size.height;
        if (av_frame_get_buffer(yuv_.get(), 0) < 0) return false;
        toYUV_.reset(sws_getContext(size.width, size.height, AV_PIX_FMT_RGBA, size.width, size.height,
                                    AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        return toYUV_ != nullptr;
    }

    // One frame of RGBA pixels (size_ large) shown from `pts` for `duration` (encoder time base).
    bool add(const std::uint8_t* rgba, int stride, std::int64_t pts, std::int64_t duration) {
        // The encoder may still hold a reference to the previous picture's buffer. Without this
        // call, the conversion below could overwrite a picture that is not encoded yet.
        if (av_frame_make_writable(yuv_.get()) < 0) return false;
        const std::uint8_t* planes[1] = {rgba};
        const int strides[1] = {stride};
        sws_scale(toYUV_.get(), planes, strides, 0, size_.height, yuv_->data, yuv_->linesize);
        yuv_->pts = pts;
        // Kept by timestamp because the encoder can return a packet several frames after its
        // picture went in. The minimum of 1 avoids a frame of no length.
        durations_[pts] = std::max<std::int64_t>(1, duration);
        ++frames_;
        return send(yuv_.get());
    }

    // Call once, after the last add. A movie without frames counts as a failure.
    bool finish() {
        if (frames_ == 0) return false;
        // A null frame makes the encoder give out the packets it still holds.
        if (!send(nullptr)) return false;
        // The trailer completes the QuickTime index, without which players can't read the file.
        return av_write_trailer(output_.get()) == 0;
    }

private:
    // Passes one frame to the encoder, then writes each packet that is ready. EAGAIN means that it
    // wants more input and EOF that the flush is complete; both are success.
    bool send(AVFrame* frame) {
        if (avcodec_send_frame(codec_.get(), frame) < 0) return false;
        for (;;) {
            const int received = avcodec_receive_packet(codec_.get(), packet_.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return false;
            // The lookup has to come before the rescaling, since the keys are in the encoder's
            // time base.
            if (const auto found = durations_.find(packet_->pts); found != durations_.end())
                packet_->duration = found->second;
            // avformat_write_header may replace the stream's requested time base with one of the
            // container's own.
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            if (av_interleaved_write_frame(output_.get(), packet_.get()) < 0) return false;
        }
    }

    Size size_;
    Output output_;
    Codec codec_;
    // Owned by the context in output_, and freed with it.
    AVStream* stream_ = nullptr;
    Frame yuv_;
    Packet packet_;
    Scaler toYUV_;
    std::map<std::int64_t, std::int64_t> durations_;
    int frames_ = 0;
};

// Decodes the input's first picture track and hands its frames, scaled and put on white, to a
// writer at `temporary`.
bool writeFrames(const fs::path& source, const fs::path& temporary, int maxWidth, const Job& job) {
    // Declared before the input and the writer, so it is destroyed after both of them; their
    // callbacks point to it.
    Deadline deadline{Clock::now() + kTimeLimit};
    Input input = openLocal(source, deadline);
    if (!input) return false;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    AVStream* stream = input->streams[index];
    Codec codec = openDecoder(*stream->codecpar);
    if (!codec) return false;
    if (codec->width <= 0 || codec->height <= 0) return false;

    const Size size = previewSize(codec->width, codec->height, maxWidth);
    // The encoder takes over the source's time base, so timestamps need no conversion on the way.
    // Milliseconds stand in when the stream states none.
    const AVRational timeBase = stream->time_base.num > 0 ? stream->time_base : AVRational{1, 1000};
    Writer writer;
    if (!writer.open(temporary, size, timeBase, deadline)) return false;

    Scaler toRGBA;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size.width) * size.height * 4);
    const int stride = size.width * 4;
    // A frame is written once the next one shows when it ends.
    std::vector<std::uint8_t> held;
    // Counted from the first frame, like each `pts` once firstPts has been subtracted.
    std::int64_t heldPts = 0;
    bool holding = false;
    std::int64_t firstPts = AV_NOPTS_VALUE, lastGap = 0;
    const double seconds = av_q2d(timeBase);
    // Writes the waiting frame, if there is one, as lasting until `endPts`. With kept frames at 0,
    // 40 and 100, the first lasts 40 and the second 60.
    const auto flushHeld = [&](std::int64_t endPts) {
        if (!holding) return true;
        holding = false;
        return writer.add(held.data(), stride, heldPts, endPts - heldPts);
    };

    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    if (!packet || !frame) return false;
    bool draining = false, done = false;
    int decoded = 0;
    std::int64_t lastDuration = 0;
    while (!done) {
        if (!draining) {
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                // A failed read also ends the input, not just the end of the file. The null packet
                // then makes the decoder release the frames it has delayed.
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == index;
                const int sent = ours ? avcodec_send_packet(codec.get(), packet.get()) : 0;
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
                if (!ours) continue;
            }
        }
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == AVERROR(EAGAIN)) break;
            // The end of the stream and a decoding error both stop the loop, and the frames kept
            // so far still make a movie.
            if (received < 0) {
                done = true;
                break;
            }
            // Going over either limit fails the whole preview instead of shortening it.
            if (++decoded > kMaxFrames || interrupted(&deadline)) return false;
            std::int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = holding ? heldPts + std::max<std::int64_t>(1, lastGap) : 0;
            if (firstPts == AV_NOPTS_VALUE) firstPts = pts;
            pts -= firstPts;
            if (holding && pts <= heldPts) continue; // out of order or repeated: keep the first
            if (job.maxSeconds > 0 && pts * seconds >= job.maxSeconds) {
                done = true;
                break;
            }
            // The gap is measured from the last kept frame, not the last decoded one. The factor
            // leaves room for rounding: for a gap of 0.1 s the bound is 0.0999 s, so a frame 100
            // ms later is kept and one 99 ms later is dropped.
            if (holding && job.minFrameGap > 0 && (pts - heldPts) * seconds < job.minFrameGap * 0.999) continue;
            lastDuration = frame->pkt_duration;
            // Frames can change size or format within a stream. sws_getCachedContext reuses the
            // old context when it still fits and frees it otherwise, so ownership is released to
            // it and the result taken back.
            toRGBA.reset(sws_getCachedContext(toRGBA.release(), frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), size.width, size.height,
                                              AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr));
            if (!toRGBA) return false;
            std::uint8_t* planes[1] = {rgba.data()};
            const int strides[1] = {stride};
            sws_scale(toRGBA.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            // Transparent parts show on white, as the picture does on a card.
            for (std::size_t at = 0; at < rgba.size(); at += 4) {
                const unsigned alpha = rgba[at + 3];
                // Adding 127 rounds the division to the nearest value. Black at alpha 128 gives (0
                // + 255 * 127 + 127) / 255 = 127, a mid grey.
                for (int c = 0; c < 3; ++c)
                    rgba[at + c] = static_cast<std::uint8_t>((rgba[at + c] * alpha + 255 * (255 - alpha) + 127) / 255);
                rgba[at + 3] = 255;
            }
            if (holding) {
                lastGap = pts - heldPts;
                if (!flushHeld(pts)) return false;
            }
            // A copy, since the next kept frame is scaled into `rgba`.
            held = rgba;
            heldPts = pts;
            holding = true;
        }
    }
    if (holding) {
        // No later frame shows when the last one ends, so its own duration is used, or else the
        // gap before it.
        std::int64_t duration = lastDuration > 0 ? lastDuration : lastGap;
        // A lone frame without a duration is shown for a tenth of a second, which is 100 units at
        // a time base of 1/1000.
        if (duration <= 0) duration = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::llround(0.1 / seconds)));
        // Keeps the last frame from running past the limit. At 1/1000 with a limit of 2 s, a frame
        // at 1960 that would last 100 is cut to 40.
        if (job.maxSeconds > 0)
            duration = std::min<std::int64_t>(duration, static_cast<std::int64_t>(job.maxSeconds / seconds) - heldPts);
        if (!flushHeld(heldPts + std::max<std::int64_t>(1, duration))) return false;
    }
    return writer.finish();
}

} // namespace

bool transcode(const fs::path& source, const fs::path& into, int maxWidth, double maxSeconds, double minFrameGap) {
    return writeFrames(source, into, maxWidth, Job{maxSeconds, minFrameGap});
}

} // namespace roza::media
