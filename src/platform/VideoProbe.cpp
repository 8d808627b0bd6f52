/*
 * Passes each question about a video file to the media module, with the caller's limit in seconds
 * turned into the Until its entries take. Without the module's entries the answer is nothing.
 */
#include "platform/VideoProbe.h"

#include "base/Clock.h"
#include "platform/MediaModule.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace roza::VideoProbe {

namespace {

// A negative limit counts as zero: -3 becomes 0, while 2.5 stays 2.5. NaN becomes 0 too, since
// std::max keeps its first argument when the comparison is false.
MediaEntries::Until until(double seconds) { return steadyAfter(std::max(0.0, seconds)); }

} // namespace

std::optional<Facts> probe(const fs::path& file, double timeLimitSeconds) {
    const MediaEntries* media = MediaModule::entries();
    // The limit becomes an Until only after entries() has returned.
    return media ? media->probe(file, until(timeLimitSeconds)) : std::nullopt;
}

std::optional<Playback> playback(const fs::path& file, double timeLimitSeconds) {
    const MediaEntries* media = MediaModule::entries();
    return media ? media->playback(file, until(timeLimitSeconds)) : std::nullopt;
}

std::optional<MovieFacts> movieFacts(const fs::path& file, double timeLimitSeconds) {
    const MediaEntries* media = MediaModule::entries();
    return media ? media->movieFacts(file, until(timeLimitSeconds)) : std::nullopt;
}

std::optional<Picture::Pixels> firstPicture(const fs::path& file, int maxSide, double timeLimitSeconds) {
    const MediaEntries* media = MediaModule::entries();
    // maxSide goes through as given, so the 0 that asks for full size reaches the module.
    return media ? media->firstPicture(file, maxSide, until(timeLimitSeconds)) : std::nullopt;
}

} // namespace roza::VideoProbe
