/*
 * Turns decoded pixels into up to four hex colours and keeps them in the items of a library.
 * Pixels are counted in coarse colour buckets twice, on a small grid for the main colours and on a
 * finer one for an accent. readLibrary starts a pass on a pool thread that takes waiting items in
 * batches, reads their colours and then saves them; redoPalettes does the same for palettes
 * already stored, with its progress kept in the library folder. The manifest is read, changed and
 * saved while the library line is held; lock_ covers only the bookkeeping of passes.
 */
#include "intake/PaletteReader.h"

#include "base/Files.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "intake/DesignPreview.h"
#include "intake/KnownExtensions.h"
#include "intake/LooksReader.h"
#include "intake/ProgressFile.h"
#include "library/ColourWords.h"
#include "library/ItemRunScan.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/SharedLibrary.h"
#include "platform/CloudPlace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

namespace {

// Colours are counted in buckets of 16 levels a channel; a bucket's colour is the mean of its pixels.
constexpr int kBucketBits = 4;
// Three channels of 4 bits make a 12-bit key, so 4096 buckets.
constexpr int kBucketCount = 1 << (3 * kBucketBits);
// Main colours closer than this (RGB distance) are one colour: the larger keeps its own.
constexpr int kSameColourDistance = 40;
// Main colours stand this far apart (RGB distance), so a gradient gives steps along it rather than
// four neighbouring shades; a colour nearer to one already chosen is passed over, unless both show a
// hue and their colour words differ: a red-orange beside an orange is a colour of its own to search
// by ("red" finds it), where black, greys and white are steps of one scale.
constexpr int kDistinctDistance = 80;
// A main colour after the first must cover at least 1% of the picture.
constexpr double kMainShare = 0.01;
// An accent covers at least 0.25% of the finer sampling.
constexpr double kAccentShare = 0.0025;
// An accent is vivid: HSL saturation and lightness within these bounds.
constexpr double kAccentSaturation = 0.5;
constexpr double kAccentLightMin = 0.2;
constexpr double kAccentLightMax = 0.85;
// A main colour with at least this saturation shows its hue; an accent of the colour word of a shown
// hue adds nothing (a small red beside a red), one of another word does (a red rule on an orange).
constexpr double kShownSaturation = 0.25;

// Channels run from 0 to 255 but are signed ints, so distanceSquared can subtract them without
// wrapping.
struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Channel sums, not a colour: meanOf divides them once all pixels are in.
struct Bucket {
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    std::uint64_t count = 0;
};

// A colour with the sampled pixels it stands for. When mainColours merges near shades, the count
// grows and the colour stays as it was.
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
    // Equal channels mean a grey: hue and saturation stay 0. Going on would divide by d, and for
    // black by max + min, both 0.
    if (d == 0) return out;
    // For (200, 40, 40), l is 0.47 and s is 160 / 240 = 0.67.
    out.s = out.l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    // The largest channel picks the third of the colour circle. The 6 added for reds leaning to
    // blue keeps the hue positive: (255, 0, 128) gives -0.5 + 6 = 5.5, about 330 degrees.
    if (max == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    out.h = h * 60;
    return out;
}

// Callers compare this with the square of their limit, which saves the root. The largest value, 3
// × 255², is 195075 and fits an int.
int distanceSquared(const Colour& a, const Colour& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

std::string hexText(const Colour& c) {
    // Room for "#", six digits and the closing zero, which is enough only while each channel stays
    // within 0 to 255.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The picture sampled into the box, nearest pixel, counted by bucket. Gives the total counted.
std::uint64_t sampleInto(const Picture::Pixels& pixels, int box, std::vector<Bucket>& buckets) {
    buckets.assign(kBucketCount, Bucket{});
    const PaletteReader::Size size = PaletteReader::fitSize(pixels.width, pixels.height, box);
    // Each row samples the same source columns, so they are worked out once.
    std::vector<int> columns(static_cast<std::size_t>(size.width));
    for (int x = 0; x < size.width; ++x)
        columns[static_cast<std::size_t>(x)] = PaletteReader::nearestSource(x, pixels.width, size.width);
    std::uint64_t total = 0;
    for (int y = 0; y < size.height; ++y) {
        const int sy = PaletteReader::nearestSource(y, pixels.height, size.height);
        for (int sx : columns) {
            const std::uint8_t* p = pixels.pixel(sx, sy);
            // See-through pixels are left out of the total as well, so the 1% and 0.25% shares are
            // shares of what is visible. The band count is tested first because RGB data has no
            // fourth byte to a pixel.
            if (pixels.bands == 4 && p[3] < 128) continue;
            // The top 4 bits of each channel, red highest: (200, 100, 50) gives 12, 6 and 3, so
            // key 12 × 256 + 6 × 16 + 3 = 3171.
            const int key = ((p[0] >> (8 - kBucketBits)) << (2 * kBucketBits)) |
                            ((p[1] >> (8 - kBucketBits)) << kBucketBits) | (p[2] >> (8 - kBucketBits));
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
    // Adding half the count rounds to the nearest level: a sum of 7 over 2 pixels gives 4. The
    // bucket must hold pixels, or this divides by zero; byCount passes over the empty ones.
    const auto mean = [&](std::uint64_t sum) { return static_cast<int>((sum + bucket.count / 2) / bucket.count); };
    return {mean(bucket.r), mean(bucket.g), mean(bucket.b)};
}

// The buckets that hold pixels, most pixels first; equal counts keep bucket order.
std::vector<Counted> byCount(const std::vector<Bucket>& buckets) {
    std::vector<Counted> counted;
    for (const Bucket& bucket : buckets)
        if (bucket.count > 0) counted.push_back({meanOf(bucket), bucket.count});
    std::stable_sort(counted.begin(), counted.end(),
                     [](const Counted& a, const Counted& b) { return a.count > b.count; });
    return counted;
}

// Merges near buckets first and picks distinct colours afterwards, so a shade spread over several
// buckets is weighed as one. The result is empty only when no pixel counted, and paletteOf relies
// on that.
std::vector<Counted> mainColours(const Picture::Pixels& pixels) {
    std::vector<Bucket> buckets;
    const std::uint64_t total = sampleInto(pixels, PaletteReader::kMainBox, buckets);
    std::vector<Counted> chosen;
    if (total == 0) return chosen;
    for (const Counted& candidate : byCount(buckets)) {
        // Takes the first chosen colour within reach, not the nearest one. As candidates come
        // largest first, the colour that is kept belongs to the larger bucket. A distance of
        // exactly 40 does not merge.
        auto same = std::find_if(chosen.begin(), chosen.end(), [&](const Counted& c) {
            return distanceSquared(c.colour, candidate.colour) < kSameColourDistance * kSameColourDistance;
        });
        if (same != chosen.end())
            same->count += candidate.count;
        else
            chosen.push_back(candidate);
    }
    // Merging can upset the order: with counts 100, 60 and 50, where the third joins the second,
    // the second now has 110 and must come first.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Counted& a, const Counted& b) { return a.count > b.count; });
    // On a full 48 × 48 sampling, 2304 pixels, this is 23.04 rounded up to 24.
    const auto least = static_cast<std::uint64_t>(std::ceil(kMainShare * static_cast<double>(total)));
    std::vector<Counted> mains;
    std::vector<std::string> mainWords;
    for (const Counted& c : chosen) {
        if (mains.size() == 4) break;
        // Counts only fall from here, so the first one too small ends the search. The largest
        // colour is taken whatever its share.
        if (!mains.empty() && c.count < least) break;
        const std::string word = colourWord(hexText(c.colour));
        const auto hued = [](const std::string& w) { return w != "black" && w != "white" && w != "grey"; };
        bool distinct = true;
        for (std::size_t k = 0; k < mains.size() && distinct; ++k)
            distinct = distanceSquared(mains[k].colour, c.colour) >= kDistinctDistance * kDistinctDistance ||
                       (hued(word) && hued(mainWords[k]) && word != mainWords[k]);
        // A colour passed over is dropped; its pixels are not added to the main colour it
        // resembles.
        if (!distinct) continue;
        mains.push_back(c);
        // mainWords runs parallel to mains: both must grow together, as the test above reads them
        // by the same index.
        mainWords.push_back(word);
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
    // On a full 256 × 256 sampling, 65536 pixels, this is 163.84 rounded up to 164.
    const auto least = static_cast<std::uint64_t>(std::ceil(kAccentShare * static_cast<double>(total)));
    for (const Counted& candidate : byCount(buckets)) {
        if (candidate.count < least) break;
        const HSL hsl = hslOf(candidate.colour);
        if (!isVivid(hsl)) continue;
        const std::string word = colourWord(hexText(candidate.colour));
        // All the main colours are compared, up to four, even though an accent would push out the
        // fourth. So a vivid colour that the fourth already shows is no accent, and the fourth
        // keeps its place.
        const bool shown = std::any_of(mains.begin(), mains.end(), [&](const Counted& main) {
            if (distanceSquared(main.colour, candidate.colour) < kSameColourDistance * kSameColourDistance) return true;
            return hslOf(main.colour).s >= kShownSaturation && colourWord(hexText(main.colour)) == word;
        });
        // Candidates come largest first, so this is the largest vivid colour not shown yet.
        if (!shown) return candidate.colour;
    }
    return std::nullopt;
}

} // namespace

PaletteReader::Size PaletteReader::fitSize(int width, int height, int box) {
    if (width <= 0 || height <= 0) return {1, 1};
    // The tighter side decides: 1920 × 1080 in a box of 48 has scale 0.025 and gives 48 × 27. For
    // 4000 × 10 the height rounds to 0 and is raised to 1.
    const double scale = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
    return {std::max(1, static_cast<int>(std::lround(width * scale))),
            std::max(1, static_cast<int>(std::lround(height * scale)))};
}

int PaletteReader::nearestSource(int index, int source, int destination) {
    // The half samples the middle of the stretch a destination pixel covers: index 0 of 48 over
    // 1000 source pixels gives 10.4, so pixel 10. It also makes the product floating point, so it
    // cannot overflow an int. The source must be at least 1, or the clamp has no valid range.
    const auto at = static_cast<int>(std::floor((index + 0.5) * source / destination));
    return std::clamp(at, 0, source - 1);
}

std::vector<std::string> PaletteReader::paletteOf(const Picture::Pixels& pixels) {
    // Sampling reads pixels by position, so the data must cover the whole picture. The sides are
    // tested before the product, since a negative side cast to size_t would become huge.
    if (pixels.width <= 0 || pixels.height <= 0 || (pixels.bands != 3 && pixels.bands != 4) ||
        pixels.data.size() < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) *
                                 static_cast<std::size_t>(pixels.bands))
        return {};
    const std::vector<Counted> mains = mainColours(pixels);
    std::vector<std::string> palette;
    if (mains.empty()) return palette;
    const std::optional<Colour> accent = accentColour(pixels, mains);
    // An accent is placed last and costs a main colour only when there are four: four mains give
    // three and the accent, two mains give both and the accent.
    const std::size_t mainCount = accent ? std::min<std::size_t>(3, mains.size()) : mains.size();
    for (std::size_t k = 0; k < mainCount; ++k) palette.push_back(hexText(mains[k].colour));
    if (accent) palette.push_back(hexText(*accent));
    return palette;
}

std::vector<std::string> PaletteReader::read(const std::filesystem::path& picture) {
    Picture::DecodeOptions options;
    options.maxSide = kDecodeSide;
    // Without the alpha band sampleInto could not leave out see-through pixels.
    options.keepAlpha = true;
    const std::optional<Picture::Pixels> pixels = Picture::decode(picture, options);
    return pixels ? paletteOf(*pixels) : std::vector<std::string>{};
}

namespace {

bool hasPictureFile(const LibraryItem& item) { return !item.deleted && item.kind == "image" && !item.file.empty(); }

// An unreadable list must not pass for one with nothing to do: redoPalettes would take that as
// finished and write its marker.
LibraryReading readingOrThrow(const fs::path& root) {
    LibraryReading reading(root);
    if (reading.manifest().fileUnreadable) throw LibraryWriteError::unreadable();
    return reading;
}

// Made absolute so that a relative and a full path to one folder share the same pass and the same
// given-up ids.
std::string libraryKey(const fs::path& root) { return CloudPlace::standardizedPath(fs::absolute(root)); }

} // namespace

PaletteReader& PaletteReader::shared() {
    // Never deleted, so a pass still running on the pool while the program exits keeps a valid
    // reader.
    static PaletteReader* reader = new PaletteReader;
    return *reader;
}

std::vector<PaletteReader::Entry> PaletteReader::coloursWaiting(const fs::path& root, std::size_t limit,
                                                                const std::set<std::string>& skip) {
    const LibraryReading reading = readingOrThrow(root);
    std::vector<Entry> waiting;
    for (const LibraryItem* item : reading.liveItems()) {
        if (waiting.size() >= limit) break;
        if (!hasPictureFile(*item) || !item->palette.empty() || skip.count(item->id)) continue;
        fs::path file = item->filePath(root);
        // An item whose file is not here takes no place in the batch and is not given up either,
        // so a later pass can still find it.
        if (LooksReader::isHere(file)) waiting.emplace_back(item->id, std::move(file));
    }
    return waiting;
}

std::vector<std::string> PaletteReader::readColours(const fs::path& named, const fs::path& root) {
    // A link out of the library is not read; what is read is the file it resolved to, so a link
    // planted at its name meanwhile is not followed.
    const std::optional<fs::path> real = fileInsideLibrary(named, root);
    if (!real) return {};
    const fs::path& file = *real;
    // The type comes from the item's own name, not from that of the file it resolved to.
    const std::string extension = asciiLowercased(named.extension().string());
    if (KnownExtensions::isDesignFile(extension)) {
        // A design file's colours are those of its own preview; its application's icon has none.
        const DesignPreview preview = designPreview(file, extension);
        if (preview.kind != DesignPreview::Kind::picture) return {};
        Picture::DecodeOptions options;
        options.maxSide = kDecodeSide;
        options.keepAlpha = true;
        const std::optional<Picture::Pixels> pixels = Picture::decodeData(preview.data, options);
        return pixels ? paletteOf(*pixels) : std::vector<std::string>{};
    }
    std::vector<std::string> palette = read(file);
    if (palette.empty()) {
        // A picture the decoder cannot open may still have the big thumbnail made from it.
        std::error_code error;
        const fs::path relative = fs::relative(named, root / "files", error);
        // Thumbnails mirror the tree under "files": files/a/b.png has its thumbnail at
        // thumbs/a/b.png plus the suffix.
        const fs::path thumb = root / "thumbs" / (relative.string() + std::string(LibraryReading::kThumbSuffix));
        if (!error && LooksReader::isHere(thumb))
            if (const auto inside = pictureInsideLibrary(thumb, root)) palette = read(*inside);
    }
    return palette;
}

std::vector<std::string> PaletteReader::keepColours(const fs::path& root, const std::vector<Result>& results) {
    // Points into results, which outlives the map. Empty palettes are left out, so they never
    // overwrite stored colours; for an id given twice the later one counts.
    std::map<std::string, const std::vector<std::string>*> byId;
    for (const Result& result : results)
        if (!result.second.empty()) byId[result.first] = &result.second;
    std::vector<std::string> kept;
    if (byId.empty()) return kept;
    // Held from the read to the save, so a change made by another holder of the line in between is
    // not overwritten.
    LibraryLine::Guard line(root);
    const LibraryStore store(root);
    Manifest manifest = store.readManifest();
    for (std::size_t at = 0; at < manifest.items.size(); ++at) {
        const LibraryItem& item = std::as_const(manifest.items)[at];
        const auto found = byId.find(item.id);
        if (found == byId.end() || item.deleted) continue;
        // Noted before the comparison, so an item that already has this very palette is reported
        // too.
        kept.push_back(item.id);
        if (item.palette != *found->second) manifest.items.changing(at).palette = *found->second;
        byId.erase(found);
    }
    if (!kept.empty()) store.save(manifest);
    return kept;
}

std::vector<std::string> PaletteReader::paletteOf(const fs::path& root, const std::string& id) {
    LibraryLine::Guard line(root);
    const LibraryStore store(root);
    Manifest manifest = store.readManifest();
    const auto item =
        std::find_if(manifest.items.begin(), manifest.items.end(), [&](const LibraryItem& i) { return i.id == id; });
    if (item == manifest.items.end()) return {};
    // Colours already stored are given back without opening the picture.
    if (!item->palette.empty() || item->file.empty()) return item->palette;
    std::vector<std::string> palette = readColours(item->filePath(root), root);
    // An empty result is not stored, so the next call for this item tries the file again.
    if (!palette.empty()) {
        manifest.items.writable(item)->palette = palette;
        store.save(manifest);
    }
    return palette;
}

std::vector<PaletteReader::Entry> PaletteReader::palettesToRedo(const fs::path& root, std::size_t limit) {
    if (fs::exists(root / kRedoneName)) return {};
    const LibraryReading reading = readingOrThrow(root);
    // Ids listed by an earlier run that was cut short are skipped, so the redo goes on where it
    // stopped.
    const std::set<std::string> done = idsInProgressFile(root / PaletteReader::kRedoProgressName);
    std::vector<Entry> entries;
    for (const LibraryItem* item : reading.liveItems()) {
        if (entries.size() >= limit) break;
        if (!hasPictureFile(*item) || item->palette.empty() || done.count(item->id)) continue;
        fs::path file = item->filePath(root);
        if (LooksReader::isHere(file)) entries.emplace_back(item->id, std::move(file));
    }
    return entries;
}

std::vector<std::string> PaletteReader::redoPalettes(const fs::path& root, std::size_t batch) {
    std::vector<std::string> changed;
    for (;;) {
        // A batch of 0 would give an empty list, which the next line takes as the end, and the
        // marker would be written with nothing redone.
        const std::vector<Entry> entries = palettesToRedo(root, std::max<std::size_t>(1, batch));
        if (entries.empty()) break;
        // Only palettes with colours get in; a picture that gives none now keeps its stored
        // palette. The files are read before the line is taken, so other writers do not wait for
        // the decoding.
        std::map<std::string, std::vector<std::string>> fresh;
        for (const auto& [id, file] : entries)
            if (std::vector<std::string> palette = readColours(file, root); !palette.empty())
                fresh[id] = std::move(palette);
        if (!fresh.empty()) {
            LibraryLine::Guard line(root);
            const LibraryStore store(root);
            Manifest manifest = store.readManifest();
            bool wrote = false;
            for (std::size_t at = 0; at < manifest.items.size(); ++at) {
                const LibraryItem& item = std::as_const(manifest.items)[at];
                const auto found = fresh.find(item.id);
                // The manifest was read anew under the line, so an item may have been deleted or
                // changed since the batch was listed.
                if (found == fresh.end() || item.deleted || item.palette == found->second) continue;
                changed.push_back(item.id);
                manifest.items.changing(at).palette = found->second;
                wrote = true;
            }
            if (wrote) store.save(manifest);
        }
        // Every entry is listed, also those without colours or change, or palettesToRedo would
        // return them for ever. This comes after the save: a stop in between only repeats the
        // batch.
        std::string lines;
        for (const auto& entry : entries) lines += entry.first + "\n";
        appendToFile(root / kRedoProgressName, lines);
    }
    if (!fs::exists(root / kRedoneName)) {
        // The marker goes in before the progress file is removed. The other way round, a stop in
        // between would start the whole redo again.
        writeReplacing(root / kRedoneName, "");
        std::error_code ignored;
        fs::remove(root / kRedoProgressName, ignored);
    }
    return changed;
}

bool PaletteReader::hasWork(const LibraryReading& reading) {
    // Copied so that lock_ is free during the scan, which looks at files.
    std::set<std::string> givenUp;
    {
        std::lock_guard guard(lock_);
        if (const auto found = givenUp_.find(libraryKey(reading.root())); found != givenUp_.end())
            givenUp = found->second;
    }
    // Asked of every reading, after each change too: the runs of items the change left alone with
    // no picture waiting for its colours are not read again.
    static ItemRunScan scan;
    // The first test depends on the item alone. The second depends on the given-up ids and on the
    // file being here, which can change while the item stays the same.
    return scan.any(
        reading.manifest().items, libraryKey(reading.root()), nullptr,
        [](const LibraryItem& item) { return hasPictureFile(item) && item.palette.empty(); },
        [&](const LibraryItem& item) {
            return !givenUp.count(item.id) && LooksReader::isHere(item.filePath(reading.root()));
        });
}

void PaletteReader::readLibrary(const fs::path& root, std::function<void()> completion) {
    const std::string key = libraryKey(root);
    {
        std::lock_guard guard(lock_);
        // Stored before the check for a running pass, so the completion of a request made during a
        // pass is called when that pass ends.
        if (completion) completions_[key].push_back(std::move(completion));
        if (!running_.insert(key).second) {
            again_.insert(key);
            return;
        }
    }
    // Key and root are copied into the task, as the caller's may be gone when it runs.
    ThreadPool::utility().async([this, key, root] { runPass(key, root); });
}

void PaletteReader::runPass(const std::string& key, const fs::path& root) {
    for (;;) {
        std::set<std::string> tried; // each picture once a pass, whatever its write gave
        try {
            for (;;) {
                std::set<std::string> skip = tried;
                {
                    std::lock_guard guard(lock_);
                    // Read again for each batch, since the batch before may have added ids. They
                    // last as long as the reader, so a new start of the program tries those
                    // pictures again.
                    skip.insert(givenUp_[key].begin(), givenUp_[key].end());
                }
                const std::vector<Entry> waiting = coloursWaiting(root, kBatchSize, skip);
                if (waiting.empty()) break;
                std::vector<Result> results;
                for (const auto& [id, file] : waiting) {
                    results.emplace_back(id, readColours(file, root));
                    tried.insert(id);
                }
                keepColours(root, results);
                std::lock_guard guard(lock_);
                // Pictures that give no colours are not tried again in this run.
                for (const Result& result : results)
                    if (result.second.empty()) givenUp_[key].insert(result.first);
            }
        } catch (const std::exception&) {
            // The library cannot be read or written now; a later reading asks again.
        }
        std::vector<std::function<void()>> done;
        {
            std::lock_guard guard(lock_);
            // Tested under the same lock that clears running_, so no request is lost: it either
            // comes before and causes another round, or comes after and starts a pass of its own.
            if (again_.erase(key)) continue;
            running_.erase(key);
            done.swap(completions_[key]);
        }
        // Called without lock_, so a completion may call readLibrary or hasWork again; both take
        // this lock, which is not recursive.
        for (const auto& completion : done) completion();
        return;
    }
}

} // namespace roza
