#include "platform/JpegReader.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace roza::JpegReader {

namespace {

// The decoder reports a fault by jumping back into the step that called it. Every step that can
// jump (the functions calling setjmp below) holds only plain values of its own, so nothing is left
// undestroyed by the jump; what needs destroying lives in the Reader, which outlives the steps.
struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void giveUp(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

// The decoder's warnings (a damaged or cut-off file, which it shows as far as it can) are the
// file's, not faults of ours: it is shown as the general reader shows it, without a word.
void stayQuiet(j_common_ptr) {}

struct Reader {
    jpeg_decompress_struct info{};
    Failure failure{};
    std::FILE* file = nullptr;
    bool made = false;
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (made) jpeg_destroy_decompress(&info);
        if (file) std::fclose(file);
    }
};

bool readHeader(Reader& reader, std::string_view bytes) {
    reader.info.err = jpeg_std_error(&reader.failure.manager);
    reader.failure.manager.error_exit = giveUp;
    reader.failure.manager.output_message = stayQuiet;
    if (setjmp(reader.failure.jump)) return false;
    jpeg_create_decompress(&reader.info);
    reader.made = true;
    if (reader.file)
        jpeg_stdio_src(&reader.info, reader.file);
    else
        jpeg_mem_src(&reader.info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_save_markers(&reader.info, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&reader.info, TRUE) == JPEG_HEADER_OK;
}

bool planOutput(Reader& reader, int shrink) {
    if (setjmp(reader.failure.jump)) return false;
    reader.info.scale_num = 1;
    reader.info.scale_denom = unsigned(shrink);
    // 0xFFRRGGBB words: B, G, R, A in memory on a little-endian machine. The alpha forms are the ones
    // the decoder promises to fill with 255.
    reader.info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_calc_output_dimensions(&reader.info);
    return true;
}

bool readRows(Reader& reader, std::uint8_t* pixels, std::size_t rowBytes) {
    if (setjmp(reader.failure.jump)) return false;
    jpeg_start_decompress(&reader.info);
    constexpr JDIMENSION batch = 16;
    JSAMPROW rows[batch];
    while (reader.info.output_scanline < reader.info.output_height) {
        const JDIMENSION first = reader.info.output_scanline;
        const JDIMENSION count = std::min(batch, reader.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + std::size_t(first + i) * rowBytes;
        if (jpeg_read_scanlines(&reader.info, rows, count) == 0) return false;
    }
    // The rest of the file (its end marker, anything after it) holds no pixels: it is not read.
    return true;
}

std::string_view segmentOf(const jpeg_saved_marker_ptr marker) {
    return {reinterpret_cast<const char*>(marker->data), marker->data_length};
}

// The words of `pixels` (`width` × `height`) as the EXIF orientation `orientation` says to show them.
Picture::Pixels turned(const Picture::Pixels& pixels, int orientation) {
    const int w = pixels.width, h = pixels.height;
    const bool sideways = orientation >= 5;
    Picture::Pixels out;
    out.width = sideways ? h : w;
    out.height = sideways ? w : h;
    out.bands = 4;
    out.words = true;
    out.data.resize(pixels.data.size());
    // Where the word shown at (x, y) is stored.
    auto source = [&](int x, int y) -> std::size_t {
        int sx = x, sy = y;
        switch (orientation) {
        case 2:
            sx = w - 1 - x;
            break;
        case 3:
            sx = w - 1 - x, sy = h - 1 - y;
            break;
        case 4:
            sy = h - 1 - y;
            break;
        case 5:
            sx = y, sy = x;
            break;
        case 6:
            sx = y, sy = h - 1 - x;
            break;
        case 7:
            sx = w - 1 - y, sy = h - 1 - x;
            break;
        case 8:
            sx = w - 1 - y, sy = x;
            break;
        default:
            break;
        }
        return (std::size_t(sy) * w + sx) * 4;
    };
    // In tiles, so that a quarter turn reads the stored rows a cache line at a time.
    constexpr int tile = 64;
    for (int ty = 0; ty < out.height; ty += tile)
        for (int tx = 0; tx < out.width; tx += tile)
            for (int y = ty; y < std::min(ty + tile, out.height); ++y) {
                std::uint8_t* row = out.data.data() + std::size_t(y) * out.width * 4;
                for (int x = tx; x < std::min(tx + tile, out.width); ++x)
                    std::memcpy(row + std::size_t(x) * 4, pixels.data.data() + source(x, y), 4);
            }
    return out;
}

} // namespace

bool looksLikeJPEG(std::string_view head) {
    return head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
           static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF;
}

int exifOrientation(std::string_view segment) {
    static constexpr std::string_view exifHeader("Exif\0\0", 6);
    if (!segment.starts_with(exifHeader)) return 1;
    const std::string_view tiff = segment.substr(exifHeader.size());
    if (tiff.size() < 8) return 1;
    bool little = false;
    if (tiff.starts_with("II"))
        little = true;
    else if (!tiff.starts_with("MM"))
        return 1;
    auto byteAt = [&](std::size_t at) { return std::uint32_t(static_cast<unsigned char>(tiff[at])); };
    // Both read nothing (0) past the end.
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        if (at > tiff.size() || tiff.size() - at < 2) return 0;
        return little ? byteAt(at) | byteAt(at + 1) << 8 : byteAt(at) << 8 | byteAt(at + 1);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        if (at > tiff.size() || tiff.size() - at < 4) return 0;
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const std::size_t directory = u32(4);
    if (directory < 8 || directory >= tiff.size()) return 1;
    const std::uint32_t entries = u16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + std::size_t(i) * 12;
        if (entry > tiff.size() || tiff.size() - entry < 12) return 1;
        if (u16(entry) != 0x0112) continue;
        constexpr std::uint32_t shortType = 3;
        if (u16(entry + 2) != shortType || u32(entry + 4) < 1) return 1;
        const std::uint32_t orientation = u16(entry + 8);
        return orientation >= 1 && orientation <= 8 ? int(orientation) : 1;
    }
    return 1;
}

namespace {

// Opens the JPEG in `file` (or, without one, in `bytes`) and reads its header.
bool open(Reader& reader, const std::filesystem::path* file, std::string_view bytes) {
    if (file) {
        reader.file = std::fopen(file->c_str(), "rb");
        if (!reader.file) return false;
        char head[3] = {};
        if (std::fread(head, 1, 3, reader.file) != 3 || !looksLikeJPEG({head, 3})) return false;
        std::rewind(reader.file);
    } else if (!looksLikeJPEG(bytes)) {
        return false;
    }
    return readHeader(reader, bytes) && reader.info.image_width > 0 && reader.info.image_height > 0;
}

int orientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && segmentOf(marker).starts_with(std::string_view("Exif\0\0", 6)))
            return exifOrientation(segmentOf(marker));
    return 1;
}

Picture::Size shownSize(const jpeg_decompress_struct& info, int orientation) {
    const bool sideways = orientation >= 5;
    return {sideways ? info.image_height : info.image_width, sideways ? info.image_width : info.image_height};
}

} // namespace

std::optional<Picture::Size> size(const std::filesystem::path* file, std::string_view bytes) {
    Reader reader;
    if (!open(reader, file, bytes)) return std::nullopt;
    return shownSize(reader.info, orientationOf(reader.info));
}

std::optional<Picture::Pixels> decode(const std::filesystem::path* file, std::string_view bytes, int width,
                                      int height) {
    Reader reader;
    if (!open(reader, file, bytes)) return std::nullopt;
    const jpeg_decompress_struct& info = reader.info;
    if (std::uint64_t(info.image_width) * info.image_height > Picture::kMaxPixels) return std::nullopt;
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
        info.jpeg_color_space != JCS_RGB)
        return std::nullopt;
    const int orientation = orientationOf(info);
    if (!planOutput(reader, shrinkFor(shownSize(info, orientation), width, height))) return std::nullopt;
    Picture::Pixels pixels;
    pixels.width = int(info.output_width);
    pixels.height = int(info.output_height);
    pixels.bands = 4;
    pixels.words = true;
    const std::size_t rowBytes = std::size_t(pixels.width) * 4;
    pixels.data.resize(rowBytes * pixels.height);
    if (!readRows(reader, pixels.data.data(), rowBytes)) return std::nullopt;
    if (orientation != 1) return turned(pixels, orientation);
    return pixels;
}

} // namespace roza::JpegReader
