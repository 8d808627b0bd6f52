#include "intake/PaletteReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace roza {

namespace {

// Colours are counted in buckets of 16 levels a channel; a bucket's colour is the mean of its pixels.
constexpr int kBucketBits = 4;
constexpr int kBucketCount = 1 << (3 * kBucketBits);
// Main colours closer than this (RGB distance) are one colour: the larger keeps its own.
constexpr int kSameColourDistance = 40;
// Main colours stand this far apart (RGB distance), so a gradient gives steps along it rather than
// four neighbouring shades; a colour nearer to one already chosen is passed over.
constexpr int kDistinctDistance = 80;
// A main colour after the first must cover at least 1% of the picture.
constexpr double kMainShare = 0.01;
// An accent covers at least 0.25% of the finer sampling.
constexpr double kAccentShare = 0.0025;
// An accent is vivid: HSL saturation and lightness within these bounds.
constexpr double kAccentSaturation = 0.5;
constexpr double kAccentLightMin = 0.2;
constexpr double kAccentLightMax = 0.85;
// A main colour with at least this saturation shows its hue; an accent within this many degrees of a
// shown hue adds nothing.
constexpr double kShownSaturation = 0.25;
constexpr double kSameHueDegrees = 30;

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Bucket {
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    std::uint64_t count = 0;
};

struct Counted {
    Colour colour;
    std::uint64_t count = 0;
};

struct HSL {
    double h = 0; // degrees
    double s = 0;
    double l = 0;
};

HSL hslOf(const Colour& c) {
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    HSL out;
    out.l = (max + min) / 2;
    const double d = max - min;
    if (d == 0) return out;
    out.s = out.l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    if (max == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    out.h = h * 60;
    return out;
}

int distanceSquared(const Colour& a, const Colour& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

double hueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360 - d);
}

std::string hexText(const Colour& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The picture sampled into the box, nearest pixel, counted by bucket. Gives the total counted.
std::uint64_t sampleInto(const Picture::Pixels& pixels, int box, std::vector<Bucket>& buckets) {
    buckets.assign(kBucketCount, Bucket{});
    const PaletteReader::Size size = PaletteReader::fitSize(pixels.width, pixels.height, box);
    std::vector<int> columns(static_cast<std::size_t>(size.width));
    for (int x = 0; x < size.width; ++x) columns[static_cast<std::size_t>(x)] = PaletteReader::nearestSource(x, pixels.width, size.width);
    std::uint64_t total = 0;
    for (int y = 0; y < size.height; ++y) {
        const int sy = PaletteReader::nearestSource(y, pixels.height, size.height);
        for (int sx : columns) {
            const std::uint8_t* p = pixels.pixel(sx, sy);
            if (pixels.bands == 4 && p[3] < 128) continue;
            const int key = ((p[0] >> (8 - kBucketBits)) << (2 * kBucketBits)) | ((p[1] >> (8 - kBucketBits)) << kBucketBits) |
                            (p[2] >> (8 - kBucketBits));
            Bucket& bucket = buckets[static_cast<std::size_t>(key)];
            bucket.r += p[0];
            bucket.g += p[1];
            bucket.b += p[2];
            ++bucket.count;
            ++total;
        }
    }
    return total;
}

Colour meanOf(const Bucket& bucket) {
    const auto mean = [&](std::uint64_t sum) { return static_cast<int>((sum + bucket.count / 2) / bucket.count); };
    return {mean(bucket.r), mean(bucket.g), mean(bucket.b)};
}

// The buckets that hold pixels, most pixels first; equal counts keep bucket order.
std::vector<Counted> byCount(const std::vector<Bucket>& buckets) {
    std::vector<Counted> counted;
    for (const Bucket& bucket : buckets)
        if (bucket.count > 0) counted.push_back({meanOf(bucket), bucket.count});
    std::stable_sort(counted.begin(), counted.end(), [](const Counted& a, const Counted& b) { return a.count > b.count; });
    return counted;
}

std::vector<Counted> mainColours(const Picture::Pixels& pixels) {
    std::vector<Bucket> buckets;
    const std::uint64_t total = sampleInto(pixels, PaletteReader::kMainBox, buckets);
    std::vector<Counted> chosen;
    if (total == 0) return chosen;
    for (const Counted& candidate : byCount(buckets)) {
        auto same = std::find_if(chosen.begin(), chosen.end(), [&](const Counted& c) {
            return distanceSquared(c.colour, candidate.colour) < kSameColourDistance * kSameColourDistance;
        });
        if (same != chosen.end())
            same->count += candidate.count;
        else
            chosen.push_back(candidate);
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const Counted& a, const Counted& b) { return a.count > b.count; });
    const auto least = static_cast<std::uint64_t>(std::ceil(kMainShare * static_cast<double>(total)));
    std::vector<Counted> mains;
    for (const Counted& c : chosen) {
        if (mains.size() == 4) break;
        if (!mains.empty() && c.count < least) break;
        const bool distinct = std::all_of(mains.begin(), mains.end(), [&](const Counted& m) {
            return distanceSquared(m.colour, c.colour) >= kDistinctDistance * kDistinctDistance;
        });
        if (distinct) mains.push_back(c);
    }
    return mains;
}

bool isVivid(const HSL& hsl) {
    return hsl.s >= kAccentSaturation && hsl.l >= kAccentLightMin && hsl.l <= kAccentLightMax;
}

// A small vivid colour that the main colours do not show, or none.
std::optional<Colour> accentColour(const Picture::Pixels& pixels, const std::vector<Counted>& mains) {
    std::vector<Bucket> buckets;
    const std::uint64_t total = sampleInto(pixels, PaletteReader::kAccentBox, buckets);
    if (total == 0) return std::nullopt;
    const auto least = static_cast<std::uint64_t>(std::ceil(kAccentShare * static_cast<double>(total)));
    for (const Counted& candidate : byCount(buckets)) {
        if (candidate.count < least) break;
        const HSL hsl = hslOf(candidate.colour);
        if (!isVivid(hsl)) continue;
        const bool shown = std::any_of(mains.begin(), mains.end(), [&](const Counted& main) {
            if (distanceSquared(main.colour, candidate.colour) < kSameColourDistance * kSameColourDistance) return true;
            const HSL mainHSL = hslOf(main.colour);
            return mainHSL.s >= kShownSaturation && hueDistance(mainHSL.h, hsl.h) < kSameHueDegrees;
        });
        if (!shown) return candidate.colour;
    }
    return std::nullopt;
}

} // namespace

PaletteReader::Size PaletteReader::fitSize(int width, int height, int box) {
    if (width <= 0 || height <= 0) return {1, 1};
    const double scale = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
    return {std::max(1, static_cast<int>(std::lround(width * scale))), std::max(1, static_cast<int>(std::lround(height * scale)))};
}

int PaletteReader::nearestSource(int index, int source, int destination) {
    const auto at = static_cast<int>(std::floor((index + 0.5) * source / destination));
    return std::clamp(at, 0, source - 1);
}

std::vector<std::string> PaletteReader::paletteOf(const Picture::Pixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0 || (pixels.bands != 3 && pixels.bands != 4) ||
        pixels.data.size() < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * static_cast<std::size_t>(pixels.bands))
        return {};
    const std::vector<Counted> mains = mainColours(pixels);
    std::vector<std::string> palette;
    if (mains.empty()) return palette;
    const std::optional<Colour> accent = accentColour(pixels, mains);
    const std::size_t mainCount = accent ? std::min<std::size_t>(3, mains.size()) : mains.size();
    for (std::size_t k = 0; k < mainCount; ++k) palette.push_back(hexText(mains[k].colour));
    if (accent) palette.push_back(hexText(*accent));
    return palette;
}

std::vector<std::string> PaletteReader::read(const std::filesystem::path& picture) {
    Picture::DecodeOptions options;
    options.maxSide = kDecodeSide;
    options.keepAlpha = true;
    const std::optional<Picture::Pixels> pixels = Picture::decode(picture, options);
    return pixels ? paletteOf(*pixels) : std::vector<std::string>{};
}

} // namespace roza
