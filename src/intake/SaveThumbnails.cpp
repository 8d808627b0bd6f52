/*
 * Draws, stores and refreshes the two JPEG thumbnails of a library file and reads the picture
 * facts they depend on. The source is measured first, fitPixelSize turns that into the big
 * thumbnail's size, and the grid picture is drawn from the big one, which must therefore exist
 * before it. makeThumbnails works from the file on disk; drawThumbnails works from bytes in
 * memory, and keepThumbnails writes its result later. The state these share is the "thumbs"
 * folder: makeThumbnails and keepThumbnails leave a thumbnail that is already there, while
 * redrawBigThumbnail replaces it.
 */
#include "intake/SaveThumbnails.h"
#include "base/ByteOrder.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "intake/DesignPreview.h"
#include "intake/KnownExtensions.h"
#include "library/SharedLibrary.h"
#include "platform/VideoProbe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace roza {

namespace {

// Never gives 0: a 10000 × 5 picture at 960 wide would be 0.48 high, which rounds to 0 and is
// raised to 1.
std::uint32_t rounded(double value) { return std::uint32_t(std::max(1.0, std::round(value))); }

std::string readHead(const fs::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), std::streamsize(count));
    // Cut to what was really read, so a file shorter than `count` gives only its own bytes and one
    // that does not open gives an empty string.
    bytes.resize(std::size_t(std::max<std::streamsize>(0, in.gcount())));
    return bytes;
}

// The picture type each picture extension names, as the picture reader calls it.
const std::map<std::string, std::string>& namedTypes() {
    static const std::map<std::string, std::string> types = {
        {".jpg", "jpeg"},  {".jpeg", "jpeg"}, {".jfif", "jpeg"}, {".png", "png"},   {".gif", "gif"},
        {".webp", "webp"}, {".tif", "tiff"},  {".tiff", "tiff"}, {".heic", "heif"}, {".heif", "heif"},
        {".avif", "heif"}, {".svg", "svg"},   {".pdf", "pdf"}};
    return types;
}

// Missing or empty bytes count as a failure and leave the destination untouched, so callers can
// pass an encoder's result straight in.
bool writeWhole(const fs::path& destination, const std::optional<std::string>& bytes) {
    if (!bytes || bytes->empty()) return false;
    try {
        std::error_code ignored;
        fs::create_directories(destination.parent_path(), ignored);
        writeReplacing(destination, *bytes);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// Design files and videos are ruled out first because they need a preview or a frame taken out
// before there is a picture to scale. SVG is not ruled out here; callers deal with it themselves.
bool isPictureFile(std::string_view extension) {
    return !KnownExtensions::isDesignFile(extension) && !KnownExtensions::isVideo(extension) &&
           KnownExtensions::kindFor(extension) == "image";
}

} // namespace

PixelSize fitPixelSize(std::uint32_t width, std::uint32_t height, std::uint32_t longSide, std::uint32_t minWidth) {
    if (width == 0 || height == 0 || std::max(width, height) <= longSide) return {width, height};
    // A 4000 × 1000 picture at a long side of 960 becomes 960 × 240.
    if (width >= height) return {longSide, rounded(double(height) * longSide / width)};
    const double plain = double(longSide) / height;
    if (double(width) * plain < minWidth) {
        // The scale keeps the minimum width without enlarging, and caps the height at 8000. With
        // 960 and 640, 1000 × 4000 would be only 240 wide, so it takes 0.64 and becomes 640 ×
        // 2560; 1000 × 20000 takes 0.4 and becomes 400 × 8000; 300 × 2000 takes 1 and stays as it
        // is.
        const double scale = std::min(double(std::max<std::uint32_t>(longSide, 8000)) / height,
                                      double(std::min(minWidth, width)) / width);
        // Falls through to the plain fit when the long side is itself 8000 or more, since the
        // scale then gains no height over it.
        if (double(height) * scale > longSide) return {rounded(width * scale), rounded(height * scale)};
    }
    return {rounded(width * plain), longSide};
}

std::optional<PixelSize> imagePixelSize(const fs::path& file, std::string_view extension) {
    const auto named = namedTypes().find(KnownExtensions::normalised(extension));
    // An extension that is not in the table skips the type check and is judged only by whether the
    // file opens.
    if (named != namedTypes().end() && Picture::typeOf(file) != named->second) return std::nullopt;
    const auto size = Picture::pixelSize(file);
    if (!size) return std::nullopt;
    return PixelSize{size->width, size->height};
}

bool pngIsAnimated(std::string_view bytes) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.substr(0, 8) != signature) return false;
    std::size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t length = bigEndian32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "acTL") return true;
        if (type == "IDAT" || type == "IEND") return false;
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, and the
        // length counts the data alone. The 13-byte header chunk at 8 thus leads to 8 + 12 + 13 =
        // 33. A length that runs past the bytes read ends the loop.
        at += 12 + std::size_t(length);
    }
    return false;
}

bool webpIsAnimated(std::string_view bytes) {
    if (bytes.size() < 21 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WEBP" ||
        bytes.substr(12, 4) != "VP8X")
        return false;
    // The VP8X chunk starts at 12 and its data at 20; the first data byte holds the flags, and
    // 0x02 is the animation flag.
    if ((std::uint8_t(bytes[20]) & 0x02) == 0) return false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view type = bytes.substr(at, 4);
        if (type == "ANIM" || type == "ANMF") return true;
        const std::uint32_t length = littleEndian32(bytes, at + 4);
        // The length leaves out the 8 bytes of type and size as well as the padding byte that
        // follows data of odd length. Without the last term the walk would lose step after the
        // first odd chunk.
        at += 8 + std::size_t(length) + (length & 1);
    }
    return false;
}

bool isMovingPicture(const fs::path& file, std::string_view extension) {
    const std::string ext = KnownExtensions::normalised(extension);
    if (ext == ".gif") return true;
    // The animation chunks sit near the start; a bounded read is enough and stays cheap.
    if (ext == ".png") return pngIsAnimated(readHead(file, 1 << 20));
    if (ext == ".webp") return webpIsAnimated(readHead(file, 1 << 20));
    return false;
}

bool isPictureData(std::string_view bytes) {
    const std::string type = Picture::typeOfData(bytes);
    // The type is checked before the size because the picture reader may open other types too,
    // which are not wanted here.
    if (type != "png" && type != "jpeg" && type != "tiff") return false;
    return Picture::pixelSizeOfData(bytes).has_value();
}

bool writeThumbnailFile(const fs::path& source, const fs::path& destination, int longSide, int quality) {
    return writeWhole(destination, Picture::thumbnailJPEG(source, longSide, longSide, quality));
}

namespace SaveThumbnails {

fs::path bigThumbPath(const fs::path& root, std::string_view fileName) {
    return root / "thumbs" / (std::string(fileName) + std::string(kBigThumbSuffix));
}

fs::path gridThumbPath(const fs::path& root, std::string_view fileName) {
    return root / "thumbs" / (std::string(fileName) + std::string(kGridThumbSuffix));
}

std::optional<Picture::Pixels> sourcePicture(const fs::path& file, std::string_view extension, int maxWidth,
                                             int maxHeight) {
    const std::string ext = KnownExtensions::normalised(extension);
    const Picture::DecodeOptions fit{.maxWidth = maxWidth, .maxHeight = maxHeight};
    if (ext == ".svg" || KnownExtensions::kindFor(ext) == "font") return std::nullopt;
    if (KnownExtensions::isVideo(ext)) {
        auto picture = VideoProbe::firstPicture(file, 0);
        if (!picture) return std::nullopt;
        // The frame goes through a lossless PNG so that the decoder can scale it by the same
        // options as the other sources.
        auto png = Picture::encodePNG(*picture);
        return png ? Picture::decodeData(*png, fit) : std::nullopt;
    }
    if (KnownExtensions::isDesignFile(ext)) {
        const DesignPreview preview = designPreview(file, ext);
        if (preview.kind == DesignPreview::Kind::none) return std::nullopt;
        return Picture::decodeData(preview.data, fit);
    }
    return Picture::decode(file, fit);
}

// Takes the same branches as sourcePicture and must stay in step with it, since drawBigThumbnail
// works out the target size from this answer and then asks for that picture.
std::optional<PixelSize> sourceSize(const fs::path& file, std::string_view extension) {
    const std::string ext = KnownExtensions::normalised(extension);
    if (ext == ".svg" || KnownExtensions::kindFor(ext) == "font") return std::nullopt;
    if (KnownExtensions::isVideo(ext)) {
        auto picture = VideoProbe::firstPicture(file, 0);
        if (!picture) return std::nullopt;
        return PixelSize{std::uint32_t(picture->width), std::uint32_t(picture->height)};
    }
    if (KnownExtensions::isDesignFile(ext)) {
        const DesignPreview preview = designPreview(file, ext);
        if (preview.kind == DesignPreview::Kind::none) return std::nullopt;
        const auto size = Picture::pixelSizeOfData(preview.data);
        if (!size) return std::nullopt;
        return PixelSize{size->width, size->height};
    }
    const auto size = Picture::pixelSize(file);
    if (!size) return std::nullopt;
    return PixelSize{size->width, size->height};
}

bool drawBigThumbnail(const fs::path& root, std::string_view fileName, const std::optional<fs::path>& into) {
    // The extension comes from the name in the library, not from the file a link resolves to.
    const std::string ext = KnownExtensions::fileExtension(fileName);
    // A link out of the library is not read; what is read is the file it resolved to, so a link
    // planted at its name meanwhile is not followed.
    const std::optional<fs::path> real = fileInsideLibrary(root / "files" / std::string(fileName), root);
    if (!real) return false;
    const fs::path& file = *real;
    const fs::path destination = into ? *into : bigThumbPath(root, fileName);
    const auto size = sourceSize(file, ext);
    if (!size || size->width == 0 || size->height == 0) return false;
    const PixelSize fit = fitPixelSize(size->width, size->height, kBigThumbLongSide, kBigThumbMinWidth);
    // Plain pictures are scaled and encoded straight from the file; videos and design files first
    // have to yield their pixels. SVG files and fonts have already left above, as sourceSize gives
    // nothing for them.
    if (isPictureFile(ext))
        return writeWhole(destination, Picture::thumbnailJPEG(file, int(fit.width), int(fit.height), kThumbQuality));
    const auto picture = sourcePicture(file, ext, int(fit.width), int(fit.height));
    return picture && writeWhole(destination, Picture::encodeJPEG(*picture, kThumbQuality));
}

bool drawGridThumbnail(const fs::path& root, std::string_view fileName) {
    // The minimum width does not apply here: a big thumbnail of 640 × 2560 gives a grid picture of
    // 120 × 480.
    return writeThumbnailFile(bigThumbPath(root, fileName), gridThumbPath(root, fileName), kGridLongSide,
                              kThumbQuality);
}

std::optional<fs::path> bigThumbnail(const fs::path& root, std::string_view fileName) {
    if (KnownExtensions::fileExtension(fileName) == ".svg") return std::nullopt;
    std::error_code error;
    const fs::path big = bigThumbPath(root, fileName);
    if (!fs::exists(big, error) && !drawBigThumbnail(root, fileName)) return std::nullopt;
    return big;
}

std::optional<fs::path> makeThumbnails(const fs::path& root, std::string_view fileName) {
    const auto big = bigThumbnail(root, fileName);
    if (!big) return std::nullopt;
    std::error_code error;
    if (!fs::exists(gridThumbPath(root, fileName), error)) {
        // The limit concerns the source, whose size can no longer be told from the shrunken big
        // thumbnail, so the source is measured again. When its size is unknown no grid picture is
        // made, and a failed one does not change the result.
        const auto size = sourceSize(root / "files" / std::string(fileName), KnownExtensions::fileExtension(fileName));
        if (size && std::max(size->width, size->height) <= kGridMaxSourceSide) drawGridThumbnail(root, fileName);
    }
    return big;
}

bool drawsFromBytes(std::string_view extension) {
    const std::string ext = KnownExtensions::normalised(extension);
    return ext != ".svg" && isPictureFile(ext);
}

std::optional<DrawnThumbnails> drawThumbnails(std::string_view bytes, std::string_view extension) {
    if (!drawsFromBytes(extension)) return std::nullopt;
    const auto size = Picture::pixelSizeOfData(bytes);
    if (!size || size->width == 0 || size->height == 0) return std::nullopt;
    const PixelSize fit = fitPixelSize(size->width, size->height, kBigThumbLongSide, kBigThumbMinWidth);
    auto big = Picture::thumbnailJPEGOfData(bytes, int(fit.width), int(fit.height), kThumbQuality);
    if (!big || big->empty()) return std::nullopt;
    DrawnThumbnails drawn{std::move(*big), std::nullopt};
    // The grid picture is made from the big JPEG rather than from the original bytes, as the file
    // route does, so both routes give the same pictures. A 17000 × 1000 source gets a big
    // thumbnail of 960 × 56 and no grid picture; a grid picture that fails is just left out.
    if (std::max(size->width, size->height) <= kGridMaxSourceSide)
        if (auto grid = Picture::thumbnailJPEGOfData(drawn.big, kGridLongSide, kGridLongSide, kThumbQuality);
            grid && !grid->empty())
            drawn.grid = std::move(*grid);
    return drawn;
}

std::optional<fs::path> keepThumbnails(const fs::path& root, std::string_view fileName, const DrawnThumbnails& drawn) {
    std::error_code error;
    const fs::path big = bigThumbPath(root, fileName);
    // Thumbnails of the file that are there already are its own: the file route goes on from them.
    if (fs::exists(big, error)) return makeThumbnails(root, fileName);
    if (!writeWhole(big, drawn.big)) return std::nullopt;
    const fs::path grid = gridThumbPath(root, fileName);
    // The big thumbnail alone decides the result, so a grid picture that cannot be written is
    // passed over.
    if (drawn.grid && !fs::exists(grid, error)) writeWhole(grid, drawn.grid);
    return big;
}

// Works from the "thumbs" folder alone and does not open the source, so a file without a big
// thumbnail gets nothing here.
std::optional<fs::path> existingThumbnail(const fs::path& root, std::string_view fileName) {
    std::error_code error;
    const fs::path grid = gridThumbPath(root, fileName);
    if (fs::exists(grid, error)) return grid;
    if (fs::exists(bigThumbPath(root, fileName), error) && drawGridThumbnail(root, fileName)) return grid;
    return std::nullopt;
}

// A missing or unreadable thumbnail, or a source of unknown size, answers false. A known size with
// a zero side is ignored and the source is measured instead. For a 1000 × 4000 source today's
// width is 640, so a thumbnail 240 wide answers true.
bool isNarrowerThanToday(const fs::path& root, std::string_view fileName, std::optional<PixelSize> knownSourceSize) {
    const auto thumb = Picture::pixelSize(bigThumbPath(root, fileName));
    if (!thumb) return false;
    auto source = knownSourceSize && knownSourceSize->width > 0 && knownSourceSize->height > 0
                      ? knownSourceSize
                      : sourceSize(root / "files" / std::string(fileName), KnownExtensions::fileExtension(fileName));
    if (!source) return false;
    const PixelSize today = fitPixelSize(source->width, source->height, kBigThumbLongSide, kBigThumbMinWidth);
    return thumb->width < today.width;
}

bool redrawBigThumbnail(const fs::path& root, std::string_view fileName) {
    // The draft lies in the same folder as its target, so the rename stays on one volume and the
    // old thumbnail remains in place until the new one is whole. The fresh id keeps two redraws
    // from sharing a draft.
    const fs::path draft = root / "thumbs" / ("." + uuidString() + ".redo.jpg");
    if (!drawBigThumbnail(root, fileName, draft)) {
        std::error_code ignored;
        fs::remove(draft, ignored);
        return false;
    }
    std::error_code error;
    fs::rename(draft, bigThumbPath(root, fileName), error);
    if (error) {
        fs::remove(draft, error);
        return false;
    }
    // Has to follow the rename, because it reads the big thumbnail from its final path. The redraw
    // counts as done even when this fails.
    drawGridThumbnail(root, fileName);
    return true;
}

} // namespace SaveThumbnails

} // namespace roza
