// The "restore-timing" group: how long getting a large library back from a backup takes. It draws a
// library of a few hundred large pictures in four formats (photos as JPEG and HEIC, screens and marks as
// PNG, loops as GIF, now and then a byte copy of an earlier photo) with five links, backs it up into a
// folder standing for a cloud place, restores it into an empty library and again, asks the merge
// question, merges, and on request restores into a library of many saves and times the pieces of a
// restore. Each step prints its seconds; the checks say whether each step brought what it should.

#include "base/ByteCount.h"
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "cloud/BackupRestore.h"
#include "cloud/BackupRun.h"
#include "cloud/LibraryArchive.h"
#include "desktop/RunEnd.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/KnownExtensions.h"
#include "intake/SaveThumbnails.h"
#include "library/CancelFlag.h"
#include "library/LibraryActionError.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/ReadMemory.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FilePlacing.h"
#include "platform/Picture.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// --- the library ---------------------------------------------------------------------------------------

enum class Style { photo, screen, mark, copy };
// Chosen apart from the style: a photo may be JPEG or HEIC, a screen PNG or JPEG, a mark PNG or
// GIF. The value copy goes through no encoder; buildLibrary duplicates a finished file instead.
enum class Written { jpeg, heic, png, gif, copy };

// The plan for one picture, made before anything is drawn, so that the parallel drawing and the
// later copying both work from the same list.
struct Generated {
    std::string name;
    Style style = Style::copy;
    Written written = Written::copy;
    int width = 0;
    int height = 0;
};

// The number is padded to four digits and grows past them when needed: 7 with "photo-" and ".jpg"
// gives "photo-0007.jpg", and 12345 gives five digits. Sixteen characters hold any int with its
// sign and the closing zero.
std::string numbered(const char* prefix, int index, const char* extension) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", index);
    return prefix + std::string(digits) + extension;
}

// What picture i is, by its place in each run of twenty.
Generated pictureAt(int index) {
    // The shares of a run are 3 JPEG photos, 2 HEIC photos, 6 screens, 4 smaller web photos, 2
    // marks, 2 boards and 1 place that alternates between a loop and a copy.
    switch (index % 20) {
    case 0:
    case 1:
    case 2:
        return {numbered("photo-", index, ".jpg"), Style::photo, Written::jpeg, 4032, 3024};
    case 3:
    case 4:
        return {numbered("photo-", index, ".heic"), Style::photo, Written::heic, 4032, 3024};
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return {numbered("screen-", index, ".png"), Style::screen, Written::png, 2880, 1800};
    case 11:
    case 12:
    case 13:
    case 14:
        return {numbered("web-", index, ".jpg"), Style::photo, Written::jpeg, 1600, 1000};
    case 15:
    case 16:
        return {numbered("mark-", index, ".png"), Style::mark, Written::png, 800, 800};
    case 17:
    case 18:
        return {numbered("board-", index, ".jpg"), Style::screen, Written::jpeg, 1200, 1500};
    // Place 19 lands here. Index 19 leaves 19 when divided by 40 and is a loop; index 39 leaves 39
    // and is a copy, then 59 is a loop again. Of 300 pictures 8 are loops and 7 are copies. A copy
    // has no size because it is never drawn.
    default:
        if (index % 40 == 19) return {numbered("loop-", index, ".gif"), Style::mark, Written::gif, 480, 360};
        return {numbered("copy-", index, ".jpg"), Style::copy, Written::copy, 0, 0};
    }
}

// The generator's xorshift state, seeded from the picture's number.
class Steps {
public:
    // The product is formed first and then its lowest bit is set. That keeps the state from being
    // zero, a value xorshift can never leave: each later step would give zero again.
    explicit Steps(int index) : state_((std::uint64_t(index) + 1) * 0x9E3779B97F4A7C15ULL | 1) {}
    std::uint64_t step() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives 0 to 0.999 in thousandths, never 1, so a position scaled by the width or height stays
    // inside the canvas.
    double unit() { return double(step() % 1000) / 1000; }
    QColor colour(double alpha = 1) {
        // The three channels are drawn in separate declarations, which run from left to right. As
        // arguments of one call they could be evaluated in any order, and the same seed could then
        // give different colours.
        const double red = unit(), green = unit(), blue = unit();
        return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
    }

private:
    std::uint64_t state_;
};

// The part of the canvas a linear gradient from `from` to `to` covers when it does not extend past
// its ends: the band between the two lines across its axis.
QPolygonF gradientBand(QPointF from, QPointF to, double reach) {
    // The axis is turned by a right angle and scaled to `reach`, then added to and taken from both
    // ends. From (0,0) to (100,0) with reach 50, the corners are (0,50), (100,50), (100,-50) and
    // (0,-50). Equal ends have no direction and would divide by zero, so they give an empty
    // polygon.
    const QPointF axis = to - from;
    const double length = std::hypot(axis.x(), axis.y());
    if (length == 0) return {};
    const QPointF across(-axis.y() / length * reach, axis.x() / length * reach);
    return QPolygonF({from + across, to + across, to - across, from - across});
}

// Lays down a three-colour gradient, six translucent circles and then grain on each pixel. The
// grain makes the file costly to compress and large, as smooth colour alone would not. Ends the
// painter it is given, so the caller can't draw with it afterwards.
void drawPhoto(QPainter& painter, QImage& canvas, Steps& steps) {
    const double w = canvas.width(), h = canvas.height();
    const QColor first = steps.colour(), middle = steps.colour(), last = steps.colour();
    const QPointF from(0, steps.unit() * h), to(w, steps.unit() * h);
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, first);
    gradient.setColorAt(0.6, middle);
    gradient.setColorAt(1, last);
    QPainterPath band;
    // A reach of width plus height is longer than the canvas diagonal, so the band spans the
    // canvas across its axis. Along the axis it stops at the two ends, and with a slanted axis the
    // corners beyond them stay transparent.
    band.addPolygon(gradientBand(from, to, w + h));
    painter.fillPath(band, gradient);
    for (int circle = 0; circle < 6; ++circle) {
        const QColor colour = steps.colour(0.35);
        // The radius runs from 0.1 to just under 0.4 of the shorter side, so on a canvas 3024 high
        // it is about 302 to 1209 pixels.
        const double radius = (steps.unit() * 0.3 + 0.1) * std::min(w, h);
        const QPointF centre(steps.unit() * w, steps.unit() * h);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(centre, radius, radius);
    }
    // The painter must let go of the canvas before its bytes are changed directly below.
    painter.end();
    std::uint8_t* bytes = canvas.bits();
    // The loop walks the canvas as one unbroken run. That holds because a pixel takes four bytes,
    // so rows are already aligned to 32 bits and carry no padding. A format with three bytes a
    // pixel would need to go row by row.
    const std::size_t pixels = std::size_t(canvas.width()) * canvas.height();
    for (std::size_t at = 0; at < pixels; ++at) {
        // One offset from -8 to 7 is shared by red, green and blue, so the grain changes
        // brightness rather than hue. The fourth byte, alpha, is left alone. The clamp stops
        // wrapping: 250 + 7 becomes 255, not 1.
        const int grain = int(steps.step() % 16) - 8;
        for (int sample = 0; sample < 3; ++sample) {
            std::uint8_t& value = bytes[at * 4 + sample];
            value = std::uint8_t(std::clamp(int(value) + grain, 0, 255));
        }
    }
}

// Imitates a window: a pale ground, fourteen coloured blocks and rows of dark bars in place of
// text. Large flat areas compress quite differently from the grain of a photo. Blocks may start
// near an edge and are cut off there.
void drawScreen(QPainter& painter, const QImage& canvas, Steps& steps) {
    const double w = canvas.width(), h = canvas.height();
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgbF(0.96f, 0.96f, 0.97f));
    for (int block = 0; block < 14; ++block) {
        const QColor colour = steps.colour(1);
        const double x = steps.unit() * w, y = steps.unit() * h;
        const double width = steps.unit() * w * 0.4, height = steps.unit() * h * 0.3;
        painter.fillRect(QRectF(x, y, width, height), colour);
    }
    const QColor ink = QColor::fromRgbF(0.2f, 0.2f, 0.22f);
    // Rows are 24 units apart, so a canvas 1800 high has 75 and one 1500 high has 62.
    for (int row = 0; row < int(h / 24); ++row) {
        // About one row in three stays blank. The second condition leaves out canvases 120 wide or
        // narrower; without it the do loop would still draw its first bar there.
        if (steps.step() % 3 == 0 || w - 80 <= 40) continue;
        double x = 40;
        do {
            // One number sets both the bar and the step to the next, so the gap is always 12: a
            // remainder of 10 gives a bar 30 wide and moves x by 42. The loop bounds where a bar
            // starts, not where it ends; the widest, 109, can run over the right edge and is cut
            // there.
            const std::uint64_t s = steps.step();
            painter.fillRect(QRectF(x, 24.0 * row + 8, double(s % 90 + 20), 9), ink);
            x += double(s % 90 + 32);
        } while (x < w - 80);
    }
    painter.end();
}

// Draws eight rings round one centre and leaves the rest transparent, so these pictures are the
// ones with a large see-through ground.
void drawMark(QPainter& painter, const QImage& canvas, Steps& steps) {
    const double w = canvas.width(), h = canvas.height();
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 8; ++ring) {
        const QColor colour = steps.colour(0.8);
        // Both measures follow the width. At 800 the pen is 16 to about 56 wide and the radius 80
        // to about 360, so a ring fits the square. A 480 by 360 loop can get a radius near 216,
        // more than half its height, and loses the top and bottom of that ring.
        const double width = (steps.unit() * 0.05 + 0.02) * w;
        const double radius = (steps.unit() * 0.35 + 0.1) * w;
        painter.setPen(QPen(colour, width));
        painter.drawEllipse(QPointF(w / 2, h / 2), radius, radius);
    }
    painter.end();
}

// Picture i drawn and written to its file; one whose canvas or file can't be made is left out.
void drawPicture(const fs::path& files, int index, const Generated& picture) {
    // The premultiplied format is the one the painter blends in; it is turned to plain alpha after
    // the drawing.
    QImage canvas(picture.width, picture.height, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) return;
    // A new QImage holds whatever was in memory, so it has to be filled before the drawing leaves
    // any part untouched.
    canvas.fill(Qt::transparent);
    {
        // The inner block destroys the painter before the canvas is converted and replaced; a
        // QPainter must not outlive or overlap changes to the image it draws on.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing's origin is the bottom left.
        painter.translate(0, picture.height);
        // Together the two calls send y to height - y: on a screen 1800 high, 0 lands on the
        // bottom edge and 1800 on the top. Exchanging them would move the drawing off the canvas.
        painter.scale(1, -1);
        Steps steps(index);
        switch (picture.style) {
        case Style::photo:
            drawPhoto(painter, canvas, steps);
            break;
        case Style::screen:
            drawScreen(painter, canvas, steps);
            break;
        case Style::mark:
            drawMark(painter, canvas, steps);
            break;
        case Style::copy:
            return;
        }
    }
    // Divides the colours by their alpha again, so that the bytes handed to the encoders are
    // straight RGBA.
    canvas = canvas.convertToFormat(QImage::Format_RGBA8888);
    Picture::Pixels pixels;
    pixels.width = canvas.width();
    pixels.height = canvas.height();
    pixels.bands = 4;
    pixels.data.resize(std::size_t(pixels.width) * pixels.height * 4);
    // Rows are copied through constScanLine, so the packed result doesn't depend on how QImage
    // spaces its rows.
    for (int row = 0; row < pixels.height; ++row)
        std::copy_n(canvas.constScanLine(row), std::size_t(pixels.width) * 4,
                    pixels.data.data() + std::size_t(row) * pixels.width * 4);
    // Releases the canvas before encoding. A 4032 by 3024 photo takes about 49 MB at four bytes a
    // pixel, and several are drawn at the same time, so holding both buffers would double that for
    // each thread.
    canvas = QImage();
    constexpr int kQuality = 85;
    std::optional<std::string> bytes;
    switch (picture.written) {
    case Written::jpeg:
        bytes = Picture::encodeJPEG(pixels, kQuality);
        break;
    case Written::heic:
        bytes = Picture::encodeHEIC(pixels, kQuality);
        break;
    case Written::png:
        bytes = Picture::encodePNG(pixels);
        break;
    case Written::gif:
        bytes = Picture::encodeGIF(pixels);
        break;
    case Written::copy:
        break;
    }
    // The name stays in buildLibrary's list, so a picture that could not be encoded still gets a
    // record, only without a file behind it.
    if (!bytes) return;
    writeQuietly(files / picture.name, *bytes);
}

// Seven entries, taken by position modulo 7 in pictureRecord; the empty one stands for a picture
// on no board. The named boards are listed again in buildLibrary's manifest, so a change here
// needs the same change there and, if the length changes, a new modulus.
const std::vector<std::optional<std::string>>& boardList() {
    static const std::vector<std::optional<std::string>> boards = {"Moodboard", "Clients", "Type",  std::nullopt,
                                                                   "UI",        "Web",     "Photos"};
    return boards;
}

// Six entries, taken by position modulo 6, two of them without tags. Each tag used here is also
// listed in the manifest that buildLibrary writes.
const std::vector<std::vector<std::string>>& tagSets() {
    static const std::vector<std::vector<std::string>> tags = {{"blue"}, {"warm", "ref"}, {},
                                                               {"logo"}, {"dark", "ref"}, {}};
    return tags;
}

// Builds the record from the file on disk and from its position alone, so the same files in the
// same order always give the same records.
LibraryItem pictureRecord(const fs::path& files, const std::string& name, std::size_t position,
                          const std::map<std::string, FilePrint>& prints) {
    const std::uint64_t size = sizeOf(files / name);
    const std::string extension = Importer::fileExtension(name);
    LibraryItem item;
    item.id = "set-" + std::to_string(position);
    // Only a video the player takes as it is; one the program would convert when saving stays a picture record.
    const std::vector<std::string>& videos = KnownExtensions::videos();
    item.kind = std::find(videos.begin(), videos.end(), extension) != videos.end() ? "video" : "image";
    item.title = "Picture " + std::to_string(position);
    item.file = name;
    item.size = Importer::sizeText(size);
    item.bytes = size;
    // Drops the leading dot, ".jpg" becoming "JPG". The empty case is handled first because
    // substr(1) on an empty string throws.
    item.format = extension.empty() ? "" : fullUppercased(extension.substr(1));
    item.source = "Imported";
    item.date = "Oct 1, 2026";
    // Adding the position gives each picture its own time, in list order. The links start 100,000
    // higher, so they come after the pictures as long as there are no more than that many.
    item.addedAt = 1'790'000'000'000ULL + position;
    // The three cycles have different lengths, so boards, tags and stars mix. Position 18 gets the
    // tag "blue" (18 % 6 = 0), the board "UI" (18 % 7 = 4) and a star (18 % 9 = 0).
    item.tags = tagSets()[position % 6];
    item.folder = boardList()[position % 7];
    item.starred = position % 9 == 0;
    // The prints are keyed by full path, so the key must be formed just as buildLibrary forms its
    // paths. A file without a print leaves the hash unset.
    if (const auto print = prints.find((files / name).string()); print != prints.end()) item.hash = print->second.hash;
    return item;
}

// Leaves `file` empty, and that is how countsOf and the pieces tell a link from a picture.
LibraryItem linkRecord(int index) {
    LibraryItem item;
    item.id = "set-link-" + std::to_string(index);
    item.kind = "link";
    item.title = "Page " + std::to_string(index);
    item.size = "—";
    item.format = "LINK";
    item.source = "Imported";
    item.date = "Oct 1, 2026";
    item.addedAt = 1'790'000'100'000ULL + index;
    item.folder = "Web";
    item.url = "https://example.com/roza-timing/" + std::to_string(index);
    return item;
}

// The generated library: `count` pictures drawn side by side, the byte copies, the user's own files
// when a folder of them is given, then their records and five links. Never stops on an error.
void buildLibrary(const fs::path& library, int count, const std::optional<fs::path>& ownFiles) {
    const fs::path files = library / "files";
    std::error_code ignored;
    fs::create_directories(files, ignored);
    std::vector<std::string> names;
    std::vector<Generated> pictures;
    // Both lists are filled before any thread starts. The threads then only read them, and each
    // writes the one file named for its own index.
    for (int index = 0; index < count; ++index) {
        pictures.push_back(pictureAt(index));
        names.push_back(pictures.back().name);
    }
    ThreadPool::userInitiated().parallelFor(std::size_t(count), [&](std::size_t index) {
        if (pictures[index].style != Style::copy) drawPicture(files, int(index), pictures[index]);
    });
    // Runs after the parallel pass, since the source must already be written. Copies fall on 39,
    // 79 and so on, and 19 places back is the first JPEG photo of the same run: 39 copies 20. The
    // smallest copy index is 39, so the subtraction can't go below zero.
    for (int index = 0; index < count; ++index)
        if (pictures[std::size_t(index)].style == Style::copy)
            fs::copy_file(files / names[std::size_t(index) - 19], files / names[std::size_t(index)],
                          fs::copy_options::overwrite_existing, ignored);
    if (ownFiles) {
        std::vector<std::string> entries;
        for (fs::directory_iterator entry(*ownFiles, ignored), end; !ignored && entry != end; entry.increment(ignored))
            entries.push_back(entry->path().filename().string());
        // Directory order is unspecified; sorting fixes each file's position, and with it the id,
        // tags and board of its record.
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries) {
            if (entry.starts_with(".")) continue;
            std::error_code failed;
            // Copies a folder entry with all it holds. Only an entry that copied without error
            // gets a record; a file named like one already there fails, because no overwrite
            // option is given, and so adds no second record.
            fs::copy(*ownFiles / entry, files / entry, fs::copy_options::recursive, failed);
            if (!failed) names.push_back(entry);
        }
    }
    // Taken after the drawing, the copies and the user's files, so that a byte copy gets the same
    // hash as its source and can be recognised as a duplicate.
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((files / name).string());
    const auto prints = FilePrint::printsConcurrently(paths);

    Manifest manifest;
    for (std::size_t position = 0; position < names.size(); ++position)
        manifest.items.push_back(pictureRecord(files, names[position], position, prints));
    for (int link = 0; link < 5; ++link) manifest.items.push_back(linkRecord(link));
    manifest.tags = {"blue", "warm", "ref", "logo", "dark"};
    manifest.folders = {"Moodboard", "Clients", "Type", "UI", "Web", "Photos"};
    try {
        LibraryStore(library).save(manifest, true);
    } catch (const std::exception&) {
        // the restore's checks find what is missing
    }
}

// Save j of the library "Big": a record whose file is never made and whose fingerprint no file has.
LibraryItem bigSave(std::int64_t index) {
    LibraryItem item;
    item.id = "big-" + std::to_string(index);
    item.kind = "image";
    item.title = "Saved " + std::to_string(index);
    item.file = "saved-" + std::to_string(index) + ".png";
    item.size = "1.2 MB";
    item.bytes = 1'200'000;
    item.format = "PNG";
    item.source = "Imported";
    item.date = "Oct 1, 2026";
    item.addedAt = std::uint64_t(index);
    item.tags = {"ref"};
    // The hash is the index as 64 hexadecimal digits with leading zeros: 255 gives 62 zeros and
    // "ff". It has the length of a SHA-256 and differs for each index.
    char hash[80];
    std::snprintf(hash, sizeof hash, "%064llx", static_cast<unsigned long long>(index));
    item.hash = hash;
    return item;
}

// --- the run -------------------------------------------------------------------------------------------

const std::string kTag = "[restore-timing] ";

void timingLine(const std::string& step, double seconds, const char* indent = "") {
    char line[256];
    std::snprintf(line, sizeof line, "%s%s: %.2f s", indent, step.c_str(), seconds);
    RunEnd::say(kTag + line);
}

// Uses the steady clock, which setting the system time does not move. An exception from the work
// would skip the result, so the steps that may throw catch it inside the work and still get a
// time.
template <class Work> double timed(Work&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the checks expect, worked out from the source library. With 300 pictures drawn, no two
// drawings alike and no files of the user's own, there are 305 items, 300 pictures, 7 copies and 5
// links, and a restore into an empty library should add 298.
struct Counts {
    std::int64_t items = 0;    // N
    std::int64_t pictures = 0; // P
    std::uint64_t bytes = 0;   // B
    std::int64_t copies = 0;   // C
    std::int64_t links() const { return items - pictures; }
    std::int64_t restored() const { return items - copies; } // what a restore into an empty library adds
};

// Copies are the pictures beyond the number of distinct hashes: three records with hashes a, a and
// b give 3 - 2 = 1. The sum relies on each picture record carrying a hash. Sizes come from the
// files on disk, not from the records.
Counts countsOf(const Manifest& manifest, const fs::path& library) {
    Counts counts;
    std::set<std::string> hashes;
    for (const LibraryItem& item : manifest.items) {
        ++counts.items;
        if (item.file.empty()) continue;
        ++counts.pictures;
        counts.bytes += sizeOf(library / "files" / item.file);
        if (item.hash) hashes.insert(*item.hash);
    }
    counts.copies = counts.pictures - std::int64_t(hashes.size());
    return counts;
}

// A step's failure, kept while the clock runs and said after the step's check.
struct Failure {
    // Empty means that nothing failed, so sayAfterCheck can be called after each step without
    // asking first.
    std::string words;
    void keep(const std::exception& error) { words = LibraryActionError::messageFor(error); }
    void sayAfterCheck(std::string_view what) const {
        if (!words.empty()) RunEnd::say("  restore-timing: " + std::string(what) + " failed: " + words);
    }
};

std::optional<LibraryArchive::ImportSummary> restoreInto(const fs::path& backup, const fs::path& library,
                                                         Failure& failure) {
    // A throw becomes an empty summary plus its words, so the step still gets its time, its check
    // fails on the missing summary, and the run goes on.
    try {
        return CloudBackup::restore(backup, std::nullopt, library, {});
    } catch (const std::exception& error) {
        failure.keep(error);
        return std::nullopt;
    }
}

std::string summaryNumbers(const std::optional<LibraryArchive::ImportSummary>& summary) {
    if (!summary) return "0 added, 0 already, 0 failed";
    return std::to_string(summary->added) + " added, " + std::to_string(summary->duplicates) + " already, " +
           std::to_string(summary->failed) + " failed";
}

std::string orDash(const std::optional<std::string>& text) { return text ? *text : "-"; }

// One line per item of the library, without its id, sorted, so that two restores' dumps compare.
void writeDump(const fs::path& library, const fs::path& file) {
    const LibraryReading reading(library);
    std::vector<std::string> lines;
    // Date and adding time are not among the fields either, so a difference in those alone does
    // not show. The thumbnails go in by their hashes, which makes any changed byte in them
    // visible.
    const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    for (const LibraryItem& item : reading.manifest().items) {
        std::string tags;
        for (std::string_view tag : item.tags) (tags += tags.empty() ? "" : ",") += tag;
        const std::vector<std::string> fields = {
            item.kind,
            item.title,
            item.file,
            item.size,
            std::to_string(item.bytes),
            item.format,
            item.source,
            std::to_string(item.width) + "x" + std::to_string(item.height),
            flag(item.animated),
            orDash(item.hash),
            orDash(item.folder),
            tags,
            flag(item.starred),
            orDash(item.url),
            orDash(item.rare().setId),
            flag(item.converting),
            orDash(sha256HexOfFile(library / "thumbs" / (item.file + ".thumb.v2.jpg"))),
            orDash(sha256HexOfFile(library / "thumbs" / (item.file + ".grid.v1.jpg"))),
        };
        std::string line;
        for (const std::string& field : fields) line += (line.empty() ? "" : " | ") + field;
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    writeQuietly(file, text);
}

// A copy of every byte and the file's times, mode and extended attributes, never a clone.
void copyByteByByte(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    fs::remove(to, ignored);
    // The content passes through memory as a whole, which is what forces a real copy here and
    // makes the time comparable with that of cloning.
    const auto bytes = readFile(from);
    if (!bytes) return;
    try {
        writeFresh(to, *bytes);
    } catch (const std::exception&) {
        return;
    }
    struct stat facts {};
    // The mode also holds the file's type; the mask keeps the permission, set-id and sticky bits
    // that chmod takes.
    if (::stat(from.c_str(), &facts) != 0) return;
    ::chmod(to.c_str(), facts.st_mode & 07777);
    // Access time first, then modification time, the order utimensat reads them in. They are set
    // after the bytes are written, since writing gives the file a new modification time.
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    ExtendedAttributes::copyAll(from, to);
}

// Times the parts of a restore separately, each one in sequence and, where it can be, in parallel.
// All pieces read the same source files one after another, so a later piece may find them in the
// system's file cache.
void runPieces(const fs::path& source, const std::vector<std::string>& names, const fs::path& root) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((source / "files" / name).string());
    RunEnd::say(kTag + "the pieces");
    const char* indent = "  ";
    timingLine("fingerprints, one by one", timed([&] {
                   for (const std::string& path : paths) sha256HexOfFile(path);
               }),
               indent);
    timingLine("fingerprints, all at once", timed([&] { FilePrint::printsConcurrently(paths); }), indent);
    const fs::path copies = root / "Copies", clones = root / "Clones";
    std::error_code ignored;
    fs::create_directories(copies / "files", ignored);
    fs::create_directories(clones / "files", ignored);
    timingLine("copied byte by byte", timed([&] {
                   for (std::size_t at = 0; at < names.size(); ++at)
                       copyByteByByte(paths[at], copies / "files" / names[at]);
               }),
               indent);
    timingLine("cloned", timed([&] {
                   // The catch sits inside the loop, so one file that can't be placed doesn't end
                   // the measurement for the rest.
                   for (std::size_t at = 0; at < names.size(); ++at) try {
                           copyPlaced(paths[at], clones / "files" / names[at], Placing::replacing);
                       } catch (const FileError&) {
                           // Timed all the same: the clones are only measured, never read.
                       }
               }),
               indent);
    // Made outside the timed work. The two thumbnail runs use separate trees, Copies and Clones,
    // so the second can't find thumbnails left by the first; both depend on the copying and
    // cloning above.
    fs::create_directories(copies / "thumbs", ignored);
    fs::create_directories(clones / "thumbs", ignored);
    timingLine("thumbnails, one by one", timed([&] {
                   for (const std::string& name : names) SaveThumbnails::makeThumbnails(copies, name);
               }),
               indent);
    timingLine("thumbnails, side by side", timed([&] {
                   ThreadPool::userInitiated().parallelFor(
                       names.size(), [&](std::size_t at) { SaveThumbnails::makeThumbnails(clones, names[at]); });
               }),
               indent);
    removeFolder(copies);
    removeFolder(clones);
}

// Gives nothing when the variable has no value or wholeDecimal reads no number from it. The
// callers then fall back to 300 pictures or leave the optional step out.
std::optional<long long> wholeNumber(const EnvironmentTable& environment, std::string_view name) {
    const auto text = processEnvironmentValue(name, environment);
    return text ? wholeDecimal(*text) : std::nullopt;
}

} // namespace

// The steps build on each other: source library, backup, then restores and merges measured against
// the counts of the source. Each target library is removed once its checks are done, which keeps
// the disk use down.
void restoreTiming() {
    // One snapshot serves every setting below, so they all come from the same moment.
    const EnvironmentTable environment = Environment::snapshot();
    const auto value = [&environment](std::string_view name) { return processEnvironmentValue(name, environment); };
    // A negative count draws nothing, as 0 does; any larger count is drawn as asked (the pictures are
    // counted one by one in an int, which no disk fills).
    const int count = int(std::clamp<long long>(wholeNumber(environment, "ROZA_RESTORE_COUNT").value_or(300), 0,
                                                std::numeric_limits<int>::max()));
    const fs::path root = Places::temporary() / ("roza-restore-timing-" + uuidString());
    std::error_code ignored;
    fs::create_directories(root, ignored);
    // With ROZA_RESTORE_SET the source library lies outside `root`, survives the removal at the
    // end and can serve the next run. Without it, the library goes with `root`.
    const fs::path base = value("ROZA_RESTORE_SET") ? fs::path(*value("ROZA_RESTORE_SET")) : root;
    const fs::path source = base / "Source Library";

    // A library already there is used as it is; the asked count and ROZA_RESTORE_FILES then have
    // no effect. The expected numbers are read from its manifest, not from the count.
    if (!fs::is_regular_file(source / "library.json", ignored)) {
        const auto ownFiles = value("ROZA_RESTORE_FILES");
        const double seconds =
            timed([&] { buildLibrary(source, count, ownFiles ? std::optional<fs::path>(*ownFiles) : std::nullopt); });
        timingLine("made the pictures", seconds);
    }

    const LibraryReading reading(source);
    const Counts counts = countsOf(reading.manifest(), source);
    double loads[3] = {0, 0, 0};
    // getloadavg returns how many figures it filled in, or -1 when it can't tell; the line then
    // shows 0.
    if (getloadavg(loads, 3) < 1) loads[0] = 0;
    char facts[256];
    // "release" in every build a person is given; a developer's debug build says so (buildKind).
    std::snprintf(facts, sizeof facts,
                  "%s build, %lld pictures (%s, %lld exact copies) and %lld links, %ld cores, load %.1f",
                  std::string(buildKind()).c_str(), static_cast<long long>(counts.pictures),
                  byteCountText(counts.bytes).c_str(), static_cast<long long>(counts.copies),
                  static_cast<long long>(counts.links()), ::sysconf(_SC_NPROCESSORS_ONLN), loads[0]);
    RunEnd::say(kTag + facts);

    const fs::path cloud = root / "iCloud Drive";
    fs::create_directories(cloud, ignored);
    std::optional<fs::path> backup;
    const double now = wallSeconds();
    const CancelFlag never;
    Failure backupFailure;
    timingLine("back up to a stand-in cloud folder", timed([&] {
                   try {
                       backup = CloudBackup::backUp(source, cloud, CloudBackup::Keep::latest, "Timing Mac", now,
                                                    std::nullopt, never)
                                    .folder;
                   } catch (const std::exception& error) {
                       backupFailure.keep(error);
                   }
               }));
    // Every restore below reads this backup, so without it the run fails one check, clears its
    // folder and stops.
    if (!backup) {
        check("restore-timing: the backup was made", false);
        backupFailure.sayAfterCheck("the backup");
        removeFolder(root);
        return;
    }

    const fs::path restored = root / "Restored";
    makeEmptyLibrary(restored);
    // Drops what ReadMemory kept from the steps before, so that this time doesn't profit from
    // them. The repeated restore below is deliberately left without a clear, as is the merge after
    // its question.
    ReadMemory::shared().clear();
    std::optional<LibraryArchive::ImportSummary> first;
    Failure firstFailure;
    timingLine("restore into an empty library", timed([&] { first = restoreInto(*backup, restored, firstFailure); }));
    // Each distinct picture and link should be added once and each byte copy reported as already
    // there: 298 and 7 in the default set.
    check("restore-timing: everything came in (" + summaryNumbers(first) + ")",
          first && first->added == counts.restored() && first->duplicates == counts.copies && first->failed == 0);
    firstFailure.sayAfterCheck("the restore");

    if (const auto dump = value("ROZA_RESTORE_DUMP")) {
        // Written before the second restore and before the folder is removed, so it shows the
        // result of the first restore alone. The path is made absolute so that the printed line
        // says where the file is.
        const fs::path file = fs::absolute(fs::path(*dump), ignored);
        writeDump(restored, file);
        RunEnd::say(kTag + "what was saved: " + file.string());
    }

    std::optional<LibraryArchive::ImportSummary> again;
    Failure againFailure;
    timingLine("the same restore again, everything already here",
               timed([&] { again = restoreInto(*backup, restored, againFailure); }));
    // Now the copies and links count as duplicates too, so the number must equal all items, 305 in
    // the default set.
    check("restore-timing: again, nothing new", again && again->added == 0 && again->duplicates == counts.items);
    againFailure.sayAfterCheck("the restore");
    removeFolder(restored);

    const fs::path merged = root / "Merged";
    makeEmptyLibrary(merged);
    ReadMemory::shared().clear();
    std::optional<LibraryArchive::MergePlan> plan;
    Failure questionFailure;
    timingLine("the merge question", timed([&] {
                   try {
                       // Reads the source library directly, not the backup. The question must
                       // leave the target empty, or the merge after it could not add the full
                       // number.
                       plan = LibraryArchive::planMerge(source.string(), merged);
                   } catch (const std::exception& error) {
                       questionFailure.keep(error);
                   }
               }));
    check("restore-timing: the merge question counts the copies", plan && plan->duplicates == counts.copies);
    questionFailure.sayAfterCheck("the merge question");
    std::optional<LibraryArchive::ImportSummary> merge;
    Failure mergeFailure;
    timingLine("merge into an empty library", timed([&] {
                   try {
                       merge = LibraryArchive::merge(source.string(), merged, {});
                   } catch (const std::exception& error) {
                       mergeFailure.keep(error);
                   }
               }));
    check("restore-timing: the merge brought everything",
          merge && merge->failed == 0 && merge->added == counts.restored());
    mergeFailure.sayAfterCheck("the merge");
    removeFolder(merged);

    if (const auto saves = wholeNumber(environment, "ROZA_RESTORE_BIG"); saves && *saves > 0) {
        const fs::path big = root / "Big";
        makeEmptyLibrary(big);
        Manifest many;
        // The records have no files and hashes that are just small numbers, so none should match a
        // picture in the backup. The expected count of added items is therefore the same as for an
        // empty library.
        for (long long save = 0; save < *saves; ++save) many.items.push_back(bigSave(save));
        try {
            LibraryStore(big).save(many, true);
        } catch (const std::exception&) {
            // the restore into it says what it found
        }
        ReadMemory::shared().clear();
        std::optional<LibraryArchive::ImportSummary> into;
        Failure bigFailure;
        timingLine("restore into a library of " + groupedWhole(*saves) + " saves",
                   timed([&] { into = restoreInto(*backup, big, bigFailure); }));
        check("restore-timing: into the big library too", into && into->added == counts.restored());
        bigFailure.sayAfterCheck("the restore");
        removeFolder(big);
    }

    // Only the exact value 1 turns this on. Links have no file to hash or copy and are left out of
    // the names.
    if (value("ROZA_RESTORE_PIECES") == "1") {
        std::vector<std::string> names;
        for (const LibraryItem& item : reading.manifest().items)
            if (!item.file.empty()) names.push_back(item.file);
        runPieces(source, names, root);
    }
    removeFolder(root);
}

} // namespace roza::SelfTest
