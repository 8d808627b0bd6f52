/*
 * Decides by extension alone whether and as what the library keeps a file. fileExtension cuts the
 * extension out of a name, normalised brings it to the spelling the lists use, and the tests
 * search those lists for it. Each list is built on its first call and never changed, so the
 * functions can be called in any order. The wider tests are built from the narrower ones, while
 * kindFor depends on the order of its checks.
 */
#include "intake/KnownExtensions.h"

#include "base/Text.h"

#include <algorithm>

namespace roza::KnownExtensions {

namespace {

// An empty extension stays empty when normalised and so matches no list.
bool holds(const std::vector<std::string>& list, std::string_view extension) {
    const std::string wanted = normalised(extension);
    return std::find(list.begin(), list.end(), wanted) != list.end();
}

} // namespace

const std::vector<std::string>& fonts() {
    static const std::vector<std::string> list = {".ttf", ".otf", ".ttc", ".woff", ".woff2"};
    return list;
}

const std::vector<std::string>& videosToConvert() {
    static const std::vector<std::string> list = {".mkv", ".avi", ".wmv", ".asf", ".flv", ".mpg", ".mpeg", ".ogv"};
    return list;
}

const std::vector<std::string>& videos() {
    static const std::vector<std::string> list = {".mp4", ".mov", ".webm", ".m4v", ".3gp", ".3g2", ".mts", ".m2ts"};
    return list;
}

const std::vector<std::string>& picturesAndDesignFiles() {
    static const std::vector<std::string> list = {
        ".png", ".jpg", ".jpeg", ".webp",   ".gif", ".svg",       ".avif", ".heic",     ".heif",    ".bmp",   ".tiff",
        ".tif", ".ico", ".jfif", ".psd",    ".pdf", ".dng",       ".cr2",  ".cr3",      ".arw",     ".nef",   ".raf",
        ".orf", ".ai",  ".eps",  ".sketch", ".fig", ".procreate", ".indd", ".afdesign", ".afphoto", ".afpub", ".xd"};
    return list;
}

// Each entry here also stands in picturesAndDesignFiles(). One added only here would pass
// isDesignFile, yet kindFor would give it no kind.
const std::vector<std::string>& designFiles() {
    static const std::vector<std::string> list = {".ai",   ".eps",      ".sketch",  ".fig",   ".procreate",
                                                  ".indd", ".afdesign", ".afphoto", ".afpub", ".xd"};
    return list;
}

std::string fileExtension(std::string_view nameOrPath) {
    // The folders go first, so that a dot in one is not taken for the name's: "v1.2/readme" has no
    // extension.
    const auto slash = nameOrPath.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? nameOrPath : nameOrPath.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // No dot, a leading dot only (".hidden") or a closing dot ("name.") gives nothing; "a.tar.GZ"
    // gives ".gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return normalised(name.substr(dot));
}

std::string normalised(std::string_view extension) {
    std::string out;
    // Must come before front(), which is undefined on an empty view.
    if (extension.empty()) return out;
    if (extension.front() != '.') out += '.';
    out += asciiLowercased(extension);
    return out;
}

bool isKnownMedia(std::string_view extension) { return isPictureOrVideo(extension) || holds(fonts(), extension); }

bool isPictureOrVideo(std::string_view extension) {
    return holds(picturesAndDesignFiles(), extension) || isVideo(extension);
}

bool isDesignFile(std::string_view extension) { return holds(designFiles(), extension); }

bool isVideo(std::string_view extension) { return holds(videos(), extension) || holds(videosToConvert(), extension); }

// Independent of the lists above: ".apng" is an image type though kindFor gives it no kind, and
// ".pdf" is none though kindFor calls it "image".
bool isImageType(std::string_view extension) {
    static const std::vector<std::string> list = {
        ".png",  ".apng", ".jpg",  ".jpeg", ".jpe", ".jfif", ".gif", ".bmp", ".dib",  ".tiff", ".tif",
        ".webp", ".avif", ".heic", ".heif", ".jxl", ".jp2",  ".jpx", ".j2k", ".jpf",  ".jxr",  ".svg",
        ".svgz", ".eps",  ".epsi", ".epsf", ".emf", ".wmf",  ".ico", ".cur", ".icns", ".psd",  ".xcf",
        ".tga",  ".exr",  ".hdr",  ".dds",  ".qoi", ".pcx",  ".pbm", ".pgm", ".ppm",  ".pnm",  ".xbm",
        ".xpm",  ".wbmp", ".dng",  ".cr2",  ".cr3", ".crw",  ".arw", ".srf", ".sr2",  ".nef",  ".nrw",
        ".raf",  ".orf",  ".rw2",  ".pef",  ".srw", ".x3f",  ".erf", ".kdc", ".dcr",  ".mrw",  ".3fr"};
    return holds(list, extension);
}

// Gives a kind for just the extensions isKnownMedia accepts, so a new list has to be added to
// both. ".svg" is tested first because it is also among the pictures and would otherwise come out
// as "image".
std::string kindFor(std::string_view extension, std::string_view) {
    const std::string ext = normalised(extension);
    // An SVG is markup from anywhere: it is kept as an icon, whose drawing is only ever shown made
    // safe, never handed to a renderer as the file has it.
    if (ext == ".svg") return "icon";
    if (holds(fonts(), ext)) return "font";
    if (isVideo(ext)) return "video";
    if (holds(picturesAndDesignFiles(), ext)) return "image";
    return {};
}

} // namespace roza::KnownExtensions
