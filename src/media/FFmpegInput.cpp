/*
 * Opens local films and their decoders for the code that reads them, and frees FFmpeg's objects
 * through the owners' deleters. A caller opens an input first, then passes the codec parameters of
 * one of its streams to openDecoder.
 */
#include "media/FFmpegInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

namespace fs = std::filesystem;

namespace roza::FFmpegInput {

int interrupted(void* opaque) { return Clock::now() > static_cast<Deadline*>(opaque)->at ? 1 : 0; }

// FFmpeg's free functions take a pointer to the pointer and null it, so each deleter passes the
// address of its own parameter.
void InputCloser::operator()(AVFormatContext* context) const { avformat_close_input(&context); }
void CodecCloser::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void FrameFreer::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void PacketFreer::operator()(AVPacket* packet) const { av_packet_free(&packet); }

Input openLocal(const fs::path& file, Deadline& deadline) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return {};
    // Set before opening, so that the deadline also bounds the open itself.
    context->interrupt_callback.callback = interrupted;
    context->interrupt_callback.opaque = &deadline;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The prefix keeps a file name with a colon from being read as a protocol.
    const std::string url = "file:" + file.string();
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return {}; // the context is freed on failure
    Input input(context);
    // From here on `input` owns the context, so this early return closes it.
    if (avformat_find_stream_info(context, nullptr) < 0) return {};
    return input;
}

Codec openDecoder(const AVCodecParameters& parameters, std::int64_t maxPixels) {
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    if (!decoder) return {};
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), &parameters) < 0) return {};
    codec->thread_count = 1;
    if (maxPixels > 0) codec->max_pixels = maxPixels;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return {};
    return codec;
}

} // namespace roza::FFmpegInput
