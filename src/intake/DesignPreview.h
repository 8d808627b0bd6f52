#pragma once

// Previews of design files, only from what the files themselves hold (a preview picture kept
// inside), so that every machine shows the same; a drawn document icon where a file holds none.
// Design files come from anywhere: they are parsed, never run, and every read is bounded.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct DesignPreview {
    enum class Kind { picture, icon, none };
    Kind kind = Kind::none;
    std::string data; // PNG, JPEG or TIFF bytes of the picture or icon
};

// In order: the picture stored inside (".ai", ".sketch", ".fig", ".procreate", ".indd", ".eps",
// ".xd"), the PNG kept by Affinity files (".afdesign", ".afphoto", ".afpub"), the system thumbnail;
// the first that gives a picture is the preview, else the application's icon.
DesignPreview designPreview(const std::filesystem::path& file, std::string_view extension);

// The picture stored inside a design file (checked to be a real picture), or nothing:
// ZIP containers (Sketch, Figma, Procreate, XD) by their preview entries; Illustrator and InDesign
// by the thumbnail in their XMP packet; EPS by the TIFF of its binary header, else its XMP thumbnail.
std::optional<std::string> embeddedDesignPicture(const std::filesystem::path& file, std::string_view extension);

// The PNG an Affinity file keeps inside, whole, or nothing.
std::optional<std::string> affinityKeptPNG(const std::filesystem::path& file);

// The system's thumbnail of a file. This desktop has no thumbnail service the program may hand
// outside files to, so it answers at once with nothing.
std::optional<std::string> finderThumbnail(const std::filesystem::path& file);

// A document icon for a file with no picture of its own, drawn 480 by 480 with its lower left
// corner at (240, 120) on a 960 by 720 canvas, as PNG; its colour is plain grey, so the picture
// holds no colour of its own.
std::optional<std::string> appIconPicture(const std::filesystem::path& file);

// Whether a saved design file is shown by its application's icon (no picture of its own).
bool showsApplicationIcon(const std::filesystem::path& file, std::string_view extension);

} // namespace roza
