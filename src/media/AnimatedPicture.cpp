#include "media/FFmpegInput.h"
#include "media/Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace roza::media {

namespace fs = std::filesystem;

namespace {

using namespace FFmpegInput;

// Counting the frames reads the whole file once; a single frame gets this long.
constexpr auto kOpenLimit = std::chrono::seconds(20);
constexpr auto kFrameLimit = std::chrono::seconds(5);

bool canvasAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && std::uint64_t(width) * std::uint64_t(height) <= AnimatedPicture::kMaxCanvasPixels;
}

// --- drawing ----------------------------------------------------------------------------------------

// Draws a decoded picture at `size` as premultiplied B, G, R, A.
std::optional<AnimatedPicture::Frame> draw(SwsContext*& scaler, const std::uint8_t* const planes[], const int strides[],
                                           int width, int height, AVPixelFormat format, AnimatedPicture::Size size,
                                           bool premultiplied) {
    scaler = sws_getCachedContext(scaler, width, height, format, size.width, size.height, AV_PIX_FMT_BGRA, SWS_AREA,
                                  nullptr, nullptr, nullptr);
    if (!scaler) return std::nullopt;
    AnimatedPicture::Frame frame;
    frame.width = size.width;
    frame.height = size.height;
    frame.pixels.resize(std::size_t(size.width) * size.height * 4);
    std::uint8_t* out[4] = {frame.pixels.data(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {size.width * 4, 0, 0, 0};
    if (sws_scale(scaler, planes, strides, 0, height, out, outStrides) <= 0) return std::nullopt;
    if (!premultiplied) {
        for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
            const unsigned a = frame.pixels[i + 3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) frame.pixels[i + c] = std::uint8_t((frame.pixels[i + c] * a + 127) / 255);
        }
    }
    return frame;
}

// --- GIF and animated PNG, through FFmpeg ---------------------------------------------------------------

// What the readers through FFmpeg share: the file and its decoder, read forwards from the start.
class FFmpegFrames : public AnimatedPicture {
protected:
    explicit FFmpegFrames(fs::path file) : file_(std::move(file)) {}
    ~FFmpegFrames() override { sws_freeContext(scaler_); }

    // Opens the file as input_ with its picture track as stream_, checking the canvas it claims.
    virtual bool openInput() = 0;

    // Whether frame `index` can be read: within the count, with its own time limit, the file opened
    // again from its start when that frame was passed already (or nothing is open).
    bool readyFor(int index) {
        if (index < 0 || index >= count()) return false;
        deadline_.at = Clock::now() + kFrameLimit;
        if (input_ && index >= next_) return true;
        input_.reset();
        codec_.reset();
        next_ = 0;
        draining_ = false;
        if (!openInput()) return false;
        codec_ = openDecoder(*input_->streams[stream_]->codecpar, std::int64_t(AnimatedPicture::kMaxCanvasPixels));
        return codec_ && packet_ && decoded_;
    }

    fs::path file_;
    Deadline deadline_{Clock::now()};
    Input input_;
    Codec codec_;
    Packet packet_{av_packet_alloc()};
    FFmpegInput::Frame decoded_{av_frame_alloc()};
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    int next_ = 0;
    bool draining_ = false;
};

class FFmpegPicture final : public FFmpegFrames {
public:
    FFmpegPicture(fs::path file, const char* format) : FFmpegFrames(std::move(file)), format_(format) {}

    // Reads the header and every packet once: the canvas, the frames and their delays.
    bool scan(int loops) {
        loops_ = loops;
        deadline_.at = Clock::now() + kOpenLimit;
        if (!openInput()) return false;
        AVStream* stream = input_->streams[stream_];
        const AVRational base = stream->time_base;
        Packet packet(av_packet_alloc());
        if (!packet) return false;
        while (count() < kMaxFrames && av_read_frame(input_.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream_) {
                if (packet->duration > 0 && base.den > 0)
                    delays_.push_back(double(packet->duration) * base.num / base.den);
                else
                    delays_.push_back(std::nullopt);
            }
            av_packet_unref(packet.get());
        }
        input_.reset();
        codec_.reset();
        return count() > 0;
    }

    std::optional<Frame> frame(int index, double longest) override {
        if (!readyFor(index)) return std::nullopt;
        while (next_ <= index) {
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                // The file ends early (or was cut since it was counted): nothing more to decode.
                next_ = count();
                return std::nullopt;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_.get());
                continue;
            }
            const int mine = next_++;
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (sent < 0) continue; // a damaged frame is passed over
            const int received = avcodec_receive_frame(codec_.get(), decoded_.get());
            if (received < 0) continue;
            if (mine != index) continue;
            const AVFrame* f = decoded_.get();
            if (!canvasAllowed(f->width, f->height)) return std::nullopt;
            return draw(scaler_, f->data, f->linesize, f->width, f->height, AVPixelFormat(f->format),
                        drawnSize(f->width, f->height, longest), false);
        }
        return std::nullopt;
    }

private:
    bool openInput() override {
        av_log_set_level(AV_LOG_QUIET);
        AVFormatContext* context = avformat_alloc_context();
        if (!context) return false;
        context->interrupt_callback.callback = interrupted;
        context->interrupt_callback.opaque = &deadline_;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        // The file's own delays, unclamped: the player applies its own floor.
        av_dict_set(&options, "min_delay", "0", 0);
        av_dict_set(&options, "max_fps", "0", 0);
        av_dict_set(&options, "default_fps", "10", 0);
        const std::string url = "file:" + file_.string();
        const int opened = avformat_open_input(&context, url.c_str(), av_find_input_format(format_), &options);
        av_dict_free(&options);
        if (opened < 0) return false; // the context is freed on failure
        input_.reset(context);
        stream_ = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) return false;
        // The canvas the header claims is checked before anything is decoded.
        const AVCodecParameters* parameters = context->streams[stream_]->codecpar;
        if (!canvasAllowed(parameters->width, parameters->height)) return false;
        width_ = parameters->width;
        height_ = parameters->height;
        return true;
    }

    const char* format_;
};

// --- movies, through FFmpeg -----------------------------------------------------------------------------

// A movie's frames in the order they show. A decoder may hold a few packets before it gives their
// frames (reordered pictures), so packets go in and frames come out as the decoder allows, and the
// frames it still holds are drained at the end of the file.
class MoviePicture final : public FFmpegFrames {
public:
    explicit MoviePicture(fs::path file) : FFmpegFrames(std::move(file)) {}

    // Reads every packet of the picture track once, without decoding: the showing times of its
    // frames give their delays. Then decodes the first frame, so a movie that opens also plays.
    bool scan() {
        deadline_.at = Clock::now() + kOpenLimit;
        if (!openInput()) return false;
        const AVRational base = input_->streams[stream_]->time_base;
        std::vector<std::int64_t> times;
        std::int64_t lastDuration = 0;
        int frames = 0;
        Packet packet(av_packet_alloc());
        if (!packet) return false;
        while (frames < kMaxFrames && av_read_frame(input_.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream_) {
                ++frames;
                if (packet->pts != AV_NOPTS_VALUE) times.push_back(packet->pts);
                lastDuration = packet->duration;
            }
            av_packet_unref(packet.get());
        }
        std::sort(times.begin(), times.end());
        const auto seconds = [base](std::int64_t ticks) -> std::optional<double> {
            if (ticks <= 0 || base.num <= 0 || base.den <= 0) return std::nullopt;
            return double(ticks) * base.num / base.den;
        };
        for (int i = 0; i < frames; ++i) {
            const std::size_t at = std::size_t(i);
            if (at + 1 < times.size())
                delays_.push_back(seconds(times[at + 1] - times[at]));
            else
                delays_.push_back(seconds(lastDuration));
        }
        input_.reset();
        return count() > 0 && frame(0, 1).has_value();
    }

    std::optional<Frame> frame(int index, double longest) override {
        if (!readyFor(index)) return std::nullopt;
        AVFrame* decoded = decoded_.get();
        for (;;) {
            const int received = avcodec_receive_frame(codec_.get(), decoded);
            if (received == 0) {
                const int mine = next_++;
                std::optional<Frame> drawn;
                if (mine == index && canvasAllowed(decoded->width, decoded->height))
                    drawn =
                        draw(scaler_, decoded->data, decoded->linesize, decoded->width, decoded->height,
                             AVPixelFormat(decoded->format), drawnSize(decoded->width, decoded->height, longest), true);
                av_frame_unref(decoded);
                if (mine == index) return drawn;
                continue;
            }
            if (received != AVERROR(EAGAIN) || draining_ || interrupted(&deadline_)) {
                // The file ends early (or is damaged past here): nothing more to decode.
                next_ = count();
                return std::nullopt;
            }
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                draining_ = true;
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            // A damaged packet is passed over.
            if (packet_->stream_index == stream_) avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
        }
    }

private:
    bool openInput() override {
        input_ = openLocal(file_, deadline_);
        if (!input_) return false;
        stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) return false;
        // The picture the stream claims is checked before anything is decoded.
        const AVCodecParameters* parameters = input_->streams[stream_]->codecpar;
        if (!canvasAllowed(parameters->width, parameters->height)) return false;
        width_ = parameters->width;
        height_ = parameters->height;
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            if (int(i) != stream_) input_->streams[i]->discard = AVDISCARD_ALL;
        return true;
    }
};

// --- animated WebP, through libwebp ------------------------------------------------------------------------

struct DemuxFreer {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimDecoderFreer {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

class WebPPicture final : public AnimatedPicture {
public:
    explicit WebPPicture(std::string bytes) : bytes_(std::move(bytes)) {}
    ~WebPPicture() override { sws_freeContext(scaler_); }

    bool scan() {
        WebPData data{reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
        std::unique_ptr<WebPDemuxer, DemuxFreer> demuxer(WebPDemux(&data));
        if (!demuxer) return false;
        const std::uint32_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
        const std::uint32_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
        if (!canvasAllowed(width, height)) return false;
        width_ = int(width);
        height_ = int(height);
        loops_ = int(std::min<std::uint32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT), 0x7fffffff));
        const int frames = int(std::min<std::uint32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT), kMaxFrames));
        for (int i = 1; i <= frames; ++i) {
            WebPIterator iterator;
            if (!WebPDemuxGetFrame(demuxer.get(), i, &iterator)) break;
            delays_.push_back(iterator.duration > 0 ? std::optional<double>(iterator.duration / 1000.0) : std::nullopt);
            WebPDemuxReleaseIterator(&iterator);
        }
        return count() > 0;
    }

    std::optional<Frame> frame(int index, double longest) override {
        if (index < 0 || index >= count()) return std::nullopt;
        if (!decoder_) {
            WebPAnimDecoderOptions options;
            if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
            options.color_mode = MODE_bgrA; // premultiplied B, G, R, A
            options.use_threads = 0;
            WebPData data{reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
            decoder_.reset(WebPAnimDecoderNew(&data, &options));
            if (!decoder_) return std::nullopt;
            next_ = 0;
        }
        if (index < next_) {
            WebPAnimDecoderReset(decoder_.get());
            next_ = 0;
        }
        while (next_ <= index) {
            std::uint8_t* canvas = nullptr;
            int timestamp = 0;
            if (!WebPAnimDecoderGetNext(decoder_.get(), &canvas, &timestamp) || !canvas) {
                // The decoder cannot go on past a damaged frame: start again next time.
                decoder_.reset();
                return std::nullopt;
            }
            if (next_++ != index) continue;
            const std::uint8_t* planes[4] = {canvas, nullptr, nullptr, nullptr};
            const int strides[4] = {width_ * 4, 0, 0, 0};
            return draw(scaler_, planes, strides, width_, height_, AV_PIX_FMT_BGRA, drawnSize(width_, height_, longest),
                        true);
        }
        return std::nullopt;
    }

private:
    std::string bytes_;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderFreer> decoder_;
    SwsContext* scaler_ = nullptr;
    int next_ = 0;
};

} // namespace

std::unique_ptr<AnimatedPicture> openFrames(const fs::path& file, const char* format, int loops) {
    auto picture = std::make_unique<FFmpegPicture>(file, format);
    if (!picture->scan(loops)) return nullptr;
    return picture;
}

std::unique_ptr<AnimatedPicture> openWebP(std::string bytes) {
    auto picture = std::make_unique<WebPPicture>(std::move(bytes));
    if (!picture->scan()) return nullptr;
    return picture;
}

std::unique_ptr<AnimatedPicture> openMovie(const fs::path& file) {
    auto movie = std::make_unique<MoviePicture>(file);
    if (!movie->scan()) return nullptr;
    return movie;
}

} // namespace roza::media
