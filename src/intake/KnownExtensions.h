#pragma once

// The kinds of file the library keeps, by file extension (lower case, with its dot), and the kind
// of item each becomes.

#include <string>
#include <string_view>
#include <vector>

namespace roza::KnownExtensions {

const std::vector<std::string>& fonts();
// Videos the program's player does not take as they are: converted to MP4 when saved.
const std::vector<std::string>& videosToConvert();
const std::vector<std::string>& videos();
const std::vector<std::string>& picturesAndDesignFiles();
// Design files among the pictures: their previews come from what the files hold.
const std::vector<std::string>& designFiles();

// The extension of a name's or path's last component, with a dot, in lower case (".jpg"); empty
// when it has none (a name such as ".hidden" has none).
std::string fileExtension(std::string_view nameOrPath);

// The extension lower-cased, with a dot put in front when it lacks one ("PNG" gives ".png").
std::string normalised(std::string_view extension);

// True when the extension (normalised) is in one of the four lists.
bool isKnownMedia(std::string_view extension);
// True for the three lists of pictures and videos (fonts not included).
bool isPictureOrVideo(std::string_view extension);
bool isDesignFile(std::string_view extension);
bool isVideo(std::string_view extension); // either video list
// True when the extension names a type of picture: one the desktop's shared MIME database files under
// "image/" (the system's image type). Vector pictures (SVG, EPS), icons, Photoshop files and camera
// raws are pictures; PDF and Illustrator files are documents.
bool isImageType(std::string_view extension);

// The item kind for an extension: "font", "video", "image", "icon" for ".svg" (with or without the
// kind override "icon", which the icon sets' imports give); empty when the library does not keep it.
std::string kindFor(std::string_view extension, std::string_view kindOverride = {});

} // namespace roza::KnownExtensions

namespace roza {
// The same test under the name the bridge and drops use.
inline bool isKnownMediaExtension(std::string_view extension) { return KnownExtensions::isKnownMedia(extension); }
} // namespace roza
