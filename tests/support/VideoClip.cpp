/*
 * Has ffmpeg draw its own test pattern, so no input file is needed; the call returns when ffmpeg
 * ends.
 */
#include "support/VideoClip.h"

#include <cstdlib>

namespace roza::test {

std::filesystem::path makeClip(const std::filesystem::path& folder, int width, int height) {
    std::filesystem::create_directories(folder);
    // Only the width is in the name: a second clip of equal width but another height replaces the
    // first.
    const std::filesystem::path clip = folder / ("clip-" + std::to_string(width) + ".mp4");
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=25 -t 1.5 -an -pix_fmt yuv420p '" + clip.string() + "'";
    return std::system(command.c_str()) == 0 ? clip : std::filesystem::path();
}

} // namespace roza::test
