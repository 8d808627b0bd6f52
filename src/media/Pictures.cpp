#include "media/Media.h"

#include "base/Text.h"
#include "platform/JpegReader.h"

#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fs = std::filesystem;

namespace roza::media {

using Picture::DecodeOptions;
using Picture::kMaxPixels;
using Picture::Pixels;
using Picture::Size;

namespace {

// Whether this process is the page reader's child, as the program tells at the start.
bool pageReader = false;

void startVips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("roza") != 0) std::abort();
        // Loaders that their own authors do not trust with outside files (ImageMagick, the
        // scientific formats, ...) stay off: every picture here may come from the web.
        vips_block_untrusted_set(TRUE);
        // Poppler's PDF loader too, but in the page reader's child: design files (Illustrator's are
        // PDF inside) are pictures here, and a hostile page can ask it for gigabytes, which only the
        // child's own limits hold (PageReader.h).
        if (pageReader) vips_operation_block_set("VipsForeignLoadPdf", FALSE);
        // Thumbnails are made once per file; a large operation cache only holds memory.
        vips_cache_set_max(32);
        vips_cache_set_max_mem(64 * 1024 * 1024);
        vips_leak_set(FALSE);
        // libvips compiles some operations to machine code at run time (with liborc), and liborc's
        // store of that code is not safe from several threads at once: decodes on the thumbnail and
        // library pools crashed inside it. The plain code paths give the same pictures.
        vips_vector_set_enabled(FALSE);
    });
}

// Owns one VipsImage reference.
class Image {
public:
    Image() = default;
    explicit Image(VipsImage* image) : image_(image) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept : image_(other.image_) { other.image_ = nullptr; }
    Image& operator=(Image&& other) noexcept {
        std::swap(image_, other.image_);
        return *this;
    }
    ~Image() {
        if (image_) g_object_unref(image_);
    }
    VipsImage* get() const { return image_; }
    VipsImage** out() { return &image_; }
    explicit operator bool() const { return image_ != nullptr; }

private:
    VipsImage* image_ = nullptr;
};

// A loader's type name ("VipsForeignLoadJpegFile", "VipsForeignLoadNsgifBuffer") as its family
// ("jpeg", "gif").
std::string familyOf(const char* loader) {
    if (!loader) return {};
    std::string name = loader;
    static constexpr std::string_view prefix = "VipsForeignLoad";
    if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    for (std::string_view suffix : {"File", "Buffer", "Source"})
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.resize(name.size() - suffix.size());
            break;
        }
    for (char& c : name) c = asciiLowered(c);
    if (name == "nsgif") name = "gif";
    return name;
}

std::string familyOfFile(const fs::path& file) {
    startVips();
    const std::string type = familyOf(vips_foreign_find_load(file.c_str()));
    vips_error_clear();
    return type;
}

std::string familyOfData(std::string_view bytes) {
    startVips();
    if (bytes.empty()) return {};
    const std::string type = familyOf(vips_foreign_find_load_buffer(bytes.data(), bytes.size()));
    vips_error_clear();
    return type;
}

bool rotatesSides(VipsImage* image) {
    int orientation = 1;
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION) &&
        vips_image_get_int(image, VIPS_META_ORIENTATION, &orientation) != 0)
        orientation = 1;
    return orientation >= 5 && orientation <= 8;
}

std::optional<Size> sizeOf(VipsImage* image) {
    const int width = vips_image_get_width(image), height = vips_image_get_height(image);
    if (width <= 0 || height <= 0) return std::nullopt;
    if (rotatesSides(image)) return Size{std::uint32_t(height), std::uint32_t(width)};
    return Size{std::uint32_t(width), std::uint32_t(height)};
}

bool withinCap(VipsImage* image) {
    return std::uint64_t(vips_image_get_width(image)) * std::uint64_t(vips_image_get_height(image)) <= kMaxPixels;
}

// The header of a picture (pixels are decoded only when asked for); nothing when no loader takes it.
Image openFile(const fs::path& file) {
    startVips();
    const std::string name = file.string();
    if (!vips_foreign_find_load(name.c_str())) {
        vips_error_clear();
        return {};
    }
    Image image(vips_image_new_from_file(name.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!image) vips_error_clear();
    return image;
}

Image openData(std::string_view bytes) {
    startVips();
    if (bytes.empty() || !vips_foreign_find_load_buffer(bytes.data(), bytes.size())) {
        vips_error_clear();
        return {};
    }
    Image image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!image) vips_error_clear();
    return image;
}

// Each step replaces `image` with its result; false (and the error cleared) when one fails.
template <class Step> bool apply(Image& image, Step step) {
    Image next;
    if (step(image.get(), next.out()) != 0 || !next) {
        vips_error_clear();
        return false;
    }
    image = std::move(next);
    return true;
}

// sRGB, 8 bits a sample, 3 bands, or 4 with alpha when `keepAlpha`.
bool toDisplayForm(Image& image, bool keepAlpha, int background) {
    if (vips_image_get_interpretation(image.get()) != VIPS_INTERPRETATION_sRGB ||
        vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        if (!apply(image, [](VipsImage* in, VipsImage** out) {
                return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
            }))
            return false;
    }
    const bool alpha = vips_image_hasalpha(image.get());
    if (alpha && !keepAlpha) {
        double grey[3] = {double(background), double(background), double(background)};
        VipsArrayDouble* colour = vips_array_double_new(grey, 3);
        const bool ok = apply(image, [&](VipsImage* in, VipsImage** out) {
            return vips_flatten(in, out, "background", colour, nullptr);
        });
        vips_area_unref(VIPS_AREA(colour));
        if (!ok) return false;
    }
    if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR &&
        !apply(image, [](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); }))
        return false;
    const int wanted = keepAlpha && alpha ? 4 : 3;
    const int bands = vips_image_get_bands(image.get());
    if (bands < 3) {
        // A grey picture that the conversion left in one or two bands.
        Image grey = std::move(image);
        Image colour;
        VipsImage* parts[3] = {grey.get(), grey.get(), grey.get()};
        if (vips_bandjoin(parts, colour.out(), 3, nullptr) != 0) {
            vips_error_clear();
            return false;
        }
        image = std::move(colour);
    } else if (bands > wanted) {
        if (!apply(image,
                   [&](VipsImage* in, VipsImage** out) { return vips_extract_band(in, out, 0, "n", wanted, nullptr); }))
            return false;
    }
    return true;
}

std::optional<Pixels> readOut(Image& image) {
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(image.get(), &size);
    if (!memory) {
        vips_error_clear();
        return std::nullopt;
    }
    Pixels pixels;
    pixels.width = vips_image_get_width(image.get());
    pixels.height = vips_image_get_height(image.get());
    pixels.bands = vips_image_get_bands(image.get());
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    pixels.data.assign(bytes, bytes + size);
    g_free(memory);
    if (pixels.data.size() != std::size_t(pixels.width) * pixels.height * pixels.bands) return std::nullopt;
    return pixels;
}

bool isJPEG(VipsImage* header) {
    const char* loader = nullptr;
    return vips_image_get_typeof(header, VIPS_META_LOADER) != 0 &&
           vips_image_get_string(header, VIPS_META_LOADER, &loader) == 0 && loader &&
           std::string_view(loader).rfind("jpegload", 0) == 0;
}

// For a JPEG, the largest shrink its decoder offers (2, 4 or 8) that leaves the picture, turned the
// right way up, no smaller than it is shown fitted in `width` × `height`; 1 for any other picture.
int jpegShrink(VipsImage* header, int width, int height) {
    if (!isJPEG(header)) return 1;
    const std::optional<Size> size = sizeOf(header);
    return size ? JpegReader::shrinkFor(*size, width, height) : 1;
}

// Scaled (shrink-on-load) and turned the right way up by vips itself.
Image thumbnailOf(const fs::path* file, std::string_view bytes, int width, int height, bool pagesLarger = false,
                  bool decoderScaleOnly = false) {
    Image header = file ? openFile(*file) : openData(bytes);
    if (!header || !withinCap(header.get())) return {};
    const int shrink = jpegShrink(header.get(), width, height);
    if (decoderScaleOnly && (shrink > 1 || isJPEG(header.get()))) {
        Image shrunk(
            file ? vips_image_new_from_file(file->c_str(), "shrink", shrink, "access", VIPS_ACCESS_SEQUENTIAL, nullptr)
                 : vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "shrink", shrink, "access",
                                              VIPS_ACCESS_SEQUENTIAL, nullptr));
        if (!shrunk) vips_error_clear();
        if (!shrunk || !apply(shrunk, [](VipsImage* in, VipsImage** out) { return vips_autorot(in, out, nullptr); }))
            return {};
        return shrunk;
    }
    // Pages and drawings are drawn afresh at the size asked, so they may come out larger than their
    // own size and stay sharp; pixels are never enlarged.
    VipsSize size = VIPS_SIZE_DOWN;
    if (pagesLarger) {
        const std::string family = file ? familyOfFile(*file) : familyOfData(bytes);
        if (family == "pdf" || family == "svg") size = VIPS_SIZE_BOTH;
    }
    Image thumb;
    int result = 0;
    if (shrink > 1) {
        // vips itself leaves a factor of two to its resize and so decodes a 12-megapixel picture
        // whole to show it at 1920 pixels; the decoder's own shrink averages in the frequency
        // domain, so it loses nothing to aliasing and only the small rest is resized.
        Image shrunk(
            file ? vips_image_new_from_file(file->c_str(), "shrink", shrink, "access", VIPS_ACCESS_SEQUENTIAL, nullptr)
                 : vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "shrink", shrink, "access",
                                              VIPS_ACCESS_SEQUENTIAL, nullptr));
        result = shrunk
                     ? vips_thumbnail_image(shrunk.get(), thumb.out(), width, "height", height, "size", size, nullptr)
                     : -1;
    } else {
        result = file ? vips_thumbnail(file->c_str(), thumb.out(), width, "height", height, "size", size, nullptr)
                      : vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), thumb.out(), width,
                                              "height", height, "size", size, nullptr);
    }
    if (result != 0) {
        vips_error_clear();
        return {};
    }
    return thumb;
}

// The general way, once the program's own JPEG decoder has not taken the picture.
std::optional<Pixels> decodeImpl(const fs::path* file, std::string_view bytes, const DecodeOptions& options) {
    const bool box = options.maxWidth > 0 && options.maxHeight > 0;
    Image image;
    if (box) {
        image = thumbnailOf(file, bytes, options.maxWidth, options.maxHeight, false, options.decoderScaleOnly);
        if (!image) return std::nullopt;
    } else if (options.maxSide > 0) {
        image =
            thumbnailOf(file, bytes, options.maxSide, options.maxSide, options.pagesLarger, options.decoderScaleOnly);
        if (!image) return std::nullopt;
    } else {
        image = file ? openFile(*file) : openData(bytes);
        if (!image || !withinCap(image.get())) return std::nullopt;
        if (!apply(image, [](VipsImage* in, VipsImage** out) { return vips_autorot(in, out, nullptr); }))
            return std::nullopt;
    }
    if (!toDisplayForm(image, options.keepAlpha, options.background)) return std::nullopt;
    return readOut(image);
}

Image fromPixels(const Pixels& pixels) {
    startVips();
    if (pixels.words || pixels.width <= 0 || pixels.height <= 0 || (pixels.bands != 3 && pixels.bands != 4) ||
        pixels.data.size() != std::size_t(pixels.width) * pixels.height * pixels.bands)
        return {};
    Image image(vips_image_new_from_memory_copy(pixels.data.data(), pixels.data.size(), pixels.width, pixels.height,
                                                pixels.bands, VIPS_FORMAT_UCHAR));
    if (!image) {
        vips_error_clear();
        return {};
    }
    image.get()->Type = VIPS_INTERPRETATION_sRGB;
    return image;
}

std::optional<std::string> jpegOf(Image& image, int quality) {
    if (!toDisplayForm(image, false, 255)) return std::nullopt;
    void* buffer = nullptr;
    std::size_t size = 0;
    if (vips_jpegsave_buffer(image.get(), &buffer, &size, "Q", quality, "strip", TRUE, nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    std::string out(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return out;
}

// The pixels written by one of the library's savers to memory (without metadata).
template <class Save> std::optional<std::string> savedPixels(const Pixels& pixels, Save save) {
    Image image = fromPixels(pixels);
    if (!image) return std::nullopt;
    void* buffer = nullptr;
    std::size_t size = 0;
    if (save(image.get(), &buffer, &size) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    std::string out(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return out;
}

} // namespace

void startPictures(bool inPageReader) { pageReader = inPageReader; }

std::string pictureFamily(const fs::path* file, std::string_view bytes) {
    return file ? familyOfFile(*file) : familyOfData(bytes);
}

std::optional<Size> pictureSize(const fs::path* file, std::string_view bytes) {
    Image image = file ? openFile(*file) : openData(bytes);
    if (!image) return std::nullopt;
    return sizeOf(image.get());
}

std::optional<Pixels> decodePicture(const fs::path* file, std::string_view bytes, const DecodeOptions& options) {
    return decodeImpl(file, bytes, options);
}

std::optional<std::string> encodePicture(const Pixels& pixels, PictureForm form, int quality) {
    switch (form) {
    case PictureForm::jpeg: {
        Image image = fromPixels(pixels);
        if (!image) return std::nullopt;
        return jpegOf(image, quality);
    }
    case PictureForm::png:
        return savedPixels(pixels, [](VipsImage* image, void** buffer, std::size_t* size) {
            return vips_pngsave_buffer(image, buffer, size, "strip", TRUE, nullptr);
        });
    case PictureForm::tiff:
        return savedPixels(pixels, [](VipsImage* image, void** buffer, std::size_t* size) {
            return vips_tiffsave_buffer(image, buffer, size, "strip", TRUE, nullptr);
        });
    case PictureForm::heic:
        return savedPixels(pixels, [quality](VipsImage* image, void** buffer, std::size_t* size) {
            return vips_heifsave_buffer(image, buffer, size, "Q", quality, "compression",
                                        VIPS_FOREIGN_HEIF_COMPRESSION_HEVC, "strip", TRUE, nullptr);
        });
    case PictureForm::gif:
        return savedPixels(pixels, [](VipsImage* image, void** buffer, std::size_t* size) {
            return vips_gifsave_buffer(image, buffer, size, "strip", TRUE, nullptr);
        });
    }
    return std::nullopt;
}

std::optional<std::string> thumbnailPicture(const fs::path* file, std::string_view bytes, int width, int height,
                                            int quality) {
    Image image = thumbnailOf(file, bytes, width, height);
    if (!image) return std::nullopt;
    return jpegOf(image, quality);
}

} // namespace roza::media
