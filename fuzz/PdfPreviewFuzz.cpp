// libFuzzer target: a page file from outside, read the way the full view reads it (its preview at 3200
// pixels on the longer side, drawn afresh at that size, alpha kept; a page larger than Picture::kMaxPixels
// refused). The input is written to a file first, as the full view reads files.
//
// Built and run by scripts/fuzz-pdf-previews, with AddressSanitizer and UndefinedBehaviorSanitizer over
// our code; a crash, a read out of bounds, a decode of more pixels than the full view's cap, a run over
// the time limit or a process over the memory limit is a finding.

#include "platform/Picture.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// What the full view asks at most of a page: FullCanvasView::decodeMostPixels.
constexpr double kFullViewMostPixels = 64.0 * 1024 * 1024;

const std::filesystem::path& inputFile() {
    static const std::filesystem::path file = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::filesystem::path(dir && *dir ? dir : "/tmp") /
               ("roza-pdf-fuzz-" + std::to_string(::getpid()) + ".pdf");
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Only what the PDF loader takes: the other loaders have their own readers and tests.
    if (roza::Picture::typeOfData(bytes) != "pdf") return 0;
    {
        std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    roza::Picture::DecodeOptions options;
    options.keepAlpha = true;
    options.pagesLarger = true;
    options.maxSide = 3200;
    if (const auto pixels = roza::Picture::decode(inputFile(), options)) {
        const double drawn = double(pixels->width) * double(pixels->height);
        if (pixels->width < 1 || pixels->height < 1 || pixels->width > 3200 || pixels->height > 3200 ||
            drawn > kFullViewMostPixels ||
            pixels->data.size() != std::size_t(pixels->width) * std::size_t(pixels->height) * pixels->bands) {
            std::fprintf(stderr, "a page came out as %d × %d × %d in %zu bytes\n", pixels->width, pixels->height,
                         pixels->bands, pixels->data.size());
            std::abort();
        }
    }
    // The same bytes through the thumbnail path the grid takes.
    (void)roza::Picture::thumbnailJPEGOfData(bytes, 512, 512, 80);
    return 0;
}
