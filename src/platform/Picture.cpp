/*
 * Finds a picture's type, size and pixels, and encodes pixels or thumbnails, by passing each
 * request along a chain of readers. Size requests try the JPEG reader first, and decoding does so
 * when the options allow words; the media module comes next, and a page drawn in a child process
 * is the last resort. Each step gives nothing when it cannot serve, which sends control to the
 * next one. The same code runs inside that child, where the last step is left out. The only state
 * held here is the module's entry table, fetched on first need.
 */
#include "platform/Picture.h"

#include "platform/JpegReader.h"
#include "platform/MediaModule.h"
#include "platform/PageReader.h"

#include <system_error>

namespace fs = std::filesystem;

namespace roza::Picture {

namespace {

// The module's entries, libvips started in it as this process may use it.
const MediaEntries* pictures() {
    // Set once, on the first call, even when several threads arrive together. A null result is
    // kept too, so a module that did not load is not tried again in this process.
    static const MediaEntries* const media = [] {
        const MediaEntries* entries = MediaModule::entries();
        if (entries) entries->startPictures(PageReader::isReader());
        return entries;
    }();
    return media;
}

std::optional<Pixels> decodeImpl(const fs::path* file, std::string_view bytes, const DecodeOptions& options) {
    // A box counts only with both sides above 0. With maxWidth 300, maxHeight 0 and maxSide 200,
    // the box is ignored and the JPEG reader is given 200 × 200.
    const bool box = options.maxWidth > 0 && options.maxHeight > 0;
    if (options.opaqueWords && options.decoderScaleOnly && (box || options.maxSide > 0)) {
        // The picture pipeline costs more than a JPEG's own decode at its halvings; anything that
        // decoder does not take is read the general way below.
        if (auto words = JpegReader::decode(file, bytes, box ? options.maxWidth : options.maxSide,
                                            box ? options.maxHeight : options.maxSide))
            return words;
    }
    const MediaEntries* media = pictures();
    return media ? media->decodePicture(file, bytes, options) : std::nullopt;
}

std::optional<std::string> encoded(const Pixels& pixels, PictureForm form, int quality = 0) {
    const MediaEntries* media = pictures();
    return media ? media->encodePicture(pixels, form, quality) : std::nullopt;
}

} // namespace

std::string typeOf(const fs::path& file) {
    const MediaEntries* media = pictures();
    const std::string type = media ? media->pictureFamily(&file, {}) : std::string();
    // Outside the child a page has no loader, so its type comes from its first bytes alone,
    // without starting a child. "pdf" here therefore does not promise that the page can be drawn.
    if (type.empty() && !PageReader::isReader() && PageReader::looksLikePage(file)) return "pdf";
    return type;
}

std::string typeOfData(std::string_view bytes) {
    if (bytes.empty()) return {};
    const MediaEntries* media = pictures();
    const std::string type = media ? media->pictureFamily(nullptr, bytes) : std::string();
    if (type.empty() && !PageReader::isReader() && PageReader::looksLikePage(bytes)) return "pdf";
    return type;
}

std::optional<Size> pixelSize(const fs::path& file) {
    // A file that is not there has no size: the decoders (libvips starts in tens of milliseconds) are
    // not started for it, so the grid's first cards of missing files are answered at once.
    std::error_code error;
    // Only a missing file ends here; a status that fails otherwise, as for a folder without
    // access, still goes on to the readers.
    if (fs::status(file, error).type() == fs::file_type::not_found) return std::nullopt;
    // Asked before pictures(), so a JPEG whose size is found here does not start libvips.
    if (std::optional<Size> size = JpegReader::size(&file, {})) return size;
    const MediaEntries* media = pictures();
    if (auto size = media ? media->pictureSize(&file, {}) : std::nullopt) return size;
    // The child must stop here: asking PageReader again would have it start a child of its own for
    // the same page, and so on.
    return PageReader::isReader() ? std::nullopt : PageReader::size(file);
}

std::optional<Size> pixelSizeOfData(std::string_view bytes) {
    if (std::optional<Size> size = JpegReader::size(nullptr, bytes)) return size;
    const MediaEntries* media = pictures();
    if (auto size = media ? media->pictureSize(nullptr, bytes) : std::nullopt) return size;
    return PageReader::isReader() ? std::nullopt : PageReader::sizeOfData(bytes);
}

std::optional<Pixels> decode(const fs::path& file, const DecodeOptions& options) {
    if (auto pixels = decodeImpl(&file, {}, options)) return pixels;
    // Any file the decoders refused gets here, not just pages; PageReader gives nothing for the
    // others.
    return PageReader::isReader() ? std::nullopt : PageReader::read(file, options);
}

std::optional<Pixels> decodeData(std::string_view bytes, const DecodeOptions& options) {
    if (auto pixels = decodeImpl(nullptr, bytes, options)) return pixels;
    return PageReader::isReader() ? std::nullopt : PageReader::readData(bytes, options);
}

std::optional<std::string> encodeJPEG(const Pixels& pixels, int quality) {
    return encoded(pixels, PictureForm::jpeg, quality);
}
std::optional<std::string> encodePNG(const Pixels& pixels) { return encoded(pixels, PictureForm::png); }
std::optional<std::string> encodeTIFF(const Pixels& pixels) { return encoded(pixels, PictureForm::tiff); }
std::optional<std::string> encodeHEIC(const Pixels& pixels, int quality) {
    return encoded(pixels, PictureForm::heic, quality);
}
std::optional<std::string> encodeGIF(const Pixels& pixels) { return encoded(pixels, PictureForm::gif); }

std::optional<std::string> thumbnailJPEG(const fs::path& file, int width, int height, int quality) {
    const MediaEntries* media = pictures();
    if (auto jpeg = media ? media->thumbnailPicture(&file, {}, width, height, quality) : std::nullopt) return jpeg;
    if (PageReader::isReader()) return std::nullopt;
    // The other options keep their defaults, so transparency is flattened onto 255, the white a
    // JPEG needs.
    const auto page = PageReader::read(file, {.maxWidth = width, .maxHeight = height});
    return page ? encodeJPEG(*page, quality) : std::nullopt;
}

std::optional<std::string> thumbnailJPEGOfData(std::string_view bytes, int width, int height, int quality) {
    const MediaEntries* media = pictures();
    if (auto jpeg = media ? media->thumbnailPicture(nullptr, bytes, width, height, quality) : std::nullopt) return jpeg;
    if (PageReader::isReader()) return std::nullopt;
    const auto page = PageReader::readData(bytes, {.maxWidth = width, .maxHeight = height});
    return page ? encodeJPEG(*page, quality) : std::nullopt;
}

} // namespace roza::Picture
