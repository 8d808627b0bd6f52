#pragma once

// A short silent test clip made with ffmpeg for tests of video playback.

#include <filesystem>
#include <string>

namespace roza::test {

// Writes "clip-<width>.mp4" of 1.5 s into `folder`; an empty path when ffmpeg fails.
std::filesystem::path makeClip(const std::filesystem::path& folder, int width, int height);

} // namespace roza::test
