#pragma once

// The fixtures that self-test groups build: throw-away library folders and picture files in the
// temporary folder, small pictures made in memory, and the fixture folders of the source tree.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

namespace fs = std::filesystem;

// temporary folder / "roza-selftest-<tag>-<UUID>" with empty "files" and "thumbs"; never fails (a
// folder that could not be made shows up as a failed check later).
fs::path makeTempLibrary(std::string_view tag);
// temporary folder / "roza-selftest-<tag>-<UUID>.png".
fs::path tempPictureFile(std::string_view tag);
// PNG of width × height pixels, RGB without alpha, every pixel the grey level (0 to 1).
std::string makeGreyPNG(int width, int height, double grey);
// PNG of raw RGB pixels, rows from the top.
std::optional<std::string> makePNG(int width, int height, const std::vector<unsigned char>& rgb);
// PNG of black text lines on white: 900 wide, 120 × lines + 40 high, line k's baseline at 100 + 120 k;
// nothing when it cannot be drawn.
std::optional<std::string> makeTextPicture(const std::vector<std::string>& lines);
// Removes a file or folder, ignoring every failure.
void removeQuietly(const fs::path& url);
// A fixture folder of the source tree that built the program: tests/data/<name>.
fs::path fixtureFolder(std::string_view name);

} // namespace roza::SelfTest
