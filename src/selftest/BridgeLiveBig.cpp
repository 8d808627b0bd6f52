// The big scenario of the bridgelive run: side A writes a library of many pictures and turns sync
// on, side B joins it and fills; a change each way, a look with nothing new and the final comparison
// are timed, and A reports disk and memory use in "RESULT " lines.

#include "selftest/BridgeLive.h"

#include "base/ByteCount.h"
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "platform/CloudFileStatus.h"
#include "selftest/Fixtures.h"
#include "selftest/LiveLibrary.h"
#include "selftest/probes/BusyMeter.h"
#include "selftest/SelfTest.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncBridge.h"
#include "sync/SyncFolderFiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// Both sides set markLimit to this before their first wait. It equals the limit of B's wait for
// its pictures, so lowering it alone could let A give up on "full" while B is still filling.
constexpr double kBigMarkLimit = 21600;

// One plain write, neither flushed nor atomic: a fixture of 10,000 files flushed one by one would
// time the disk's flushes instead of the program. A failure is dropped.
void writePlainly(const fs::path& file, const std::string& data) {
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
}

// Decimal megabytes, rounded to whole ones: 12,600,000 bytes read "13 MB", and 400,000 bytes read
// "0 MB".
std::string megabytes(std::uint64_t bytes) { return liveFormat("%.0f MB", static_cast<double>(bytes) / 1e6); }

// A missing item counts as not yet titled, so this can be polled before the item or its edit has
// arrived.
bool titledAs(const fs::path& library, std::string_view id, std::string_view title) {
    const auto item = liveItem(library, id);
    return item && item->title == title;
}

void retitle(const fs::path& library, const std::string& id, const std::string& title) {
    underLine(library, [&](const LibraryStore& store) {
        store.updateItems({id}, livePatch("title", JSONValue::string(title)));
    });
}

} // namespace

// --- fixtures and probes -----------------------------------------------------------------------------

std::string BridgeLive::noisePicture(long long index, int side) {
    // The picture depends only on index and side, so a rerun makes the same bytes. The + 1
    // matters: a state of 0 would stay 0 through every shift and xor, and picture 0 would be plain
    // black. The multiplier is odd, so no index from 0 up gives a zero state.
    if (index < 0 || side <= 0) return "";
    std::uint64_t state = static_cast<std::uint64_t>(index + 1) * 0x9E3779B97F4A7C15ULL;
    auto advance = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
    };
    // One step before the first pixel, so that it does not simply show the low bytes of the
    // multiplied index.
    advance();
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3);
    // Each pixel takes the three lowest bytes of the state as red, green and blue: a state ending
    // in 0x030201 gives 1, 2, 3. Side 80 makes 6,400 pixels and 19,200 bytes, which as noise
    // hardly shrink in the PNG.
    for (int pixel = 0; pixel < side * side; ++pixel) {
        rgb.push_back(static_cast<unsigned char>(state & 0xFF));
        rgb.push_back(static_cast<unsigned char>((state >> 8) & 0xFF));
        rgb.push_back(static_cast<unsigned char>((state >> 16) & 0xFF));
        advance();
    }
    return makePNG(side, side, rgb).value_or("");
}

// Writes the picture files straight into the library's folder and lists them all in one manifest
// write at the end, instead of saving them one by one. The time returned covers the whole of it,
// the making of the noise included.
BridgeLive::Filled BridgeLive::fillPictures(const Path& library, long long count) {
    const double start = monotonicSeconds();
    makeEmptyLibrary(library);
    quietly([&] {
        LibraryLine::Guard line(library);
        NameIds::refresh(library);
    });
    Filled filled;
    std::vector<LibraryItem> items;
    // The clamp keeps a negative count from turning into a huge unsigned size. The loop then runs
    // zero times and the library stays empty.
    items.reserve(static_cast<std::size_t>(std::max(0LL, count)));
    for (long long i = 0; i < count; ++i) {
        const std::string data = noisePicture(i, 80);
        const std::string file = liveFormat("pic-%05lld.png", i);
        writePlainly(library / "files" / file, data);
        LibraryItem item;
        // Padded to five digits, so index 42 becomes big00042. The two sides later edit big00042
        // and big00043 by these literal ids, so a run needs at least 44 pictures.
        item.id = liveFormat("big%05lld", i);
        item.kind = "image";
        item.title = "Picture " + std::to_string(i);
        item.file = file;
        item.size = byteCountText(data.size());
        // Size and hash come from the bytes in memory, so no file has to be read back.
        item.bytes = data.size();
        item.format = "PNG";
        // One higher for each picture, so no two share a time and sorting by it gives the order of
        // the index.
        item.addedAt = 1'792'000'000'000ULL + static_cast<std::uint64_t>(i);
        item.width = 80;
        item.height = 80;
        item.hash = sha256Hex(data);
        items.push_back(std::move(item));
        filled.bytes += data.size();
    }
    underLine(library, [&](const LibraryStore& store) {
        // The manifest is read first so that only its items are replaced and its other fields stay
        // as makeEmptyLibrary left them.
        Manifest manifest = store.readManifest(true);
        manifest.items = std::move(items);
        store.writeManifest(manifest, true);
    });
    filled.seconds = monotonicSeconds() - start;
    return filled;
}

// Finds the library's folder by the text in its marker file, not by the folder's name. A folder
// without a readable marker is passed over, and a missing "Roza" folder gives nullopt, which
// callers treat as nothing there yet.
std::optional<BridgeLive::Path> BridgeLive::findMailbox(std::string_view library) const {
    const Path roza = place / "Roza";
    for (const std::string& name : namesInFolder(roza).value_or(std::vector<std::string>{})) {
        const auto marker = readFile(roza / name / ".roza-library");
        // The whole text is compared, so even a trailing line break in the marker would make it
        // another library.
        if (marker && validUtf8(*marker) == library) return roza / name;
    }
    return std::nullopt;
}

bool BridgeLive::firstUploadDone(SyncBridge& bridge, std::string_view library, std::size_t count) const {
    // Both halves are needed: a bridge that reports no upload may not have begun one, and a full
    // count of files may be reached while the bridge is still at work. This says nothing about the
    // cloud having taken the files.
    return !bridge.facts().upload && uploadedOriginals(library).files >= count;
}

BridgeLive::Originals BridgeLive::uploadedOriginals(std::string_view library) const {
    Originals originals;
    const auto mailbox = findMailbox(library);
    if (!mailbox) return originals;
    const auto status = CloudFileStatus::shared();
    std::error_code error;
    // The folder changes while it is walked, so errors go into a code instead of being thrown. An
    // error ends the walk with what was counted so far, and a polling caller simply counts again.
    for (fs::recursive_directory_iterator at(*mailbox / "files", error), end; !error && at != end;
         at.increment(error)) {
        // A separate code, so that a failed look at one entry does not end the walk.
        std::error_code kind;
        if (at->is_directory(kind)) continue;
        // A file still being written is no original yet.
        if (at->path().filename().string().starts_with(".")) continue;
        ++originals.files;
        // Files lying in the folder and files the cloud has taken are counted apart, so uploaded
        // is at most files.
        if (status->isUploaded(at->path())) ++originals.uploaded;
    }
    return originals;
}

// Counts every name in that computer's notes folder, with no filter. A missing mailbox or folder
// gives 0.
std::size_t BridgeLive::noteCount(std::string_view mac, std::string_view library) const {
    const auto mailbox = findMailbox(library);
    if (!mailbox) return 0;
    return namesInFolder(*mailbox / "notes" / std::string(mac)).value_or(std::vector<std::string>{}).size();
}

long long BridgeLive::newestSnapshotCount(std::string_view mac, std::string_view library) const {
    const auto mailbox = findMailbox(library);
    if (!mailbox) return 0;
    long long newest = 0;
    for (const std::string& name :
         namesInFolder(*mailbox / "snapshots" / std::string(mac)).value_or(std::vector<std::string>{})) {
        // The count is the part of the name between any leading dashes and the next dash. For a
        // name like "-00120-x", first is 1, the next dash is at 6, and the piece is the 5
        // characters "00120". With no further dash the length is huge and substr stops at the end
        // of the name.
        const std::size_t first = name.find_first_not_of('-');
        if (first == std::string::npos) continue;
        const std::string piece = name.substr(first, name.find('-', first) - first);
        // Compared as numbers, so the result does not depend on how the names sort. A piece that
        // is no integer is skipped.
        if (const auto count = integerIn(piece)) newest = std::max(newest, *count);
    }
    return newest;
}

BridgeLive::DiskUse BridgeLive::diskUse(const Path& folder) {
    DiskUse use;
    std::error_code error;
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        struct stat facts {};
        // lstat does not follow links, so a link never adds its target's size. Folders and links
        // are left out altogether.
        if (::lstat(at->path().c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
        // Space taken on disk, not file length: a 100-byte file that occupies 8 blocks counts as
        // 4,096 bytes.
        use.bytes += static_cast<std::uint64_t>(facts.st_blocks) * 512;
        ++use.files;
    }
    return use;
}

std::string BridgeLive::memoryText() {
    const double bytes = memoryFootprintBytes();
    // A footprint that is zero or negative is shown as unknown, not as "0 MB".
    if (bytes <= 0) return "?";
    return liveFormat("%.0f MB", bytes / 1e6);
}

// --- side A ----------------------------------------------------------------------------------------

void BridgeLive::bigSideA(long long count) {
    // A's half of the exchange: it writes "on", waits for "full", writes "edit", waits for
    // "edited" and ends with "done". bigSideB follows the same marks from the other side.
    markLimit = kBigMarkLimit;
    const std::string n = groupedWhole(count);
    const fs::path a = work / "a" / "Big test";
    const Filled filled = fillPictures(a, count);
    log("RESULT made " + n + " pictures, " + megabytes(filled.bytes) + ", in " +
        std::to_string(static_cast<long long>(filled.seconds)) + " s");

    double turnOn = monotonicSeconds();
    auto bridge = turnOnSync(a);
    if (!bridge) {
        SelfTest::check("bridgelive big: Turn on sync", false);
        return;
    }
    log(liveFormat("RESULT Turn on sync (snapshot of the library) took %.1f s", monotonicSeconds() - turnOn));
    // Restarted here, so the upload time reported below leaves out the snapshot just timed.
    turnOn = monotonicSeconds();
    bridge = runQuietly(std::move(bridge));
    const std::string library = bridge->identity().library;
    // Three lines, with the library first and the count last. B reads exactly those two ends, so a
    // new line belongs in the middle.
    writeMark("on", library + "\n" + a.string() + "\n" + std::to_string(count));

    check("the first upload puts all " + n + " originals in the cloud's folder",
          waitUntil([&] { return firstUploadDone(*bridge, library, static_cast<std::size_t>(count)); }, 10800));
    if (FolderSyncEngine::readsThroughCloud) {
        std::size_t up = 0;
        // The wait is a statement of its own so that up holds its final value when the label is
        // built. Inside the call to check, the label could be put together before the wait had
        // run.
        const auto taken = waitUntil(
            [&] {
                up = uploadedOriginals(library).uploaded;
                return up >= static_cast<std::size_t>(count);
            },
            21600);
        // The time is taken from Turn on, not from the start of this wait, which began only after
        // the first upload had ended.
        check("the cloud takes all " + n + " originals (" + groupedWhole(static_cast<std::int64_t>(up)) +
                  " up), from Turn on",
              taken ? std::optional(monotonicSeconds() - turnOn) : std::nullopt);
    }

    const auto full = waitForMark("b", "full");
    if (!full) {
        SelfTest::check("bridgelive big: B fills", false);
        return;
    }
    // Where this side stops before its checklist is done, it says so in a failed line (here, and when
    // B's edit never comes), so that a run that stopped early cannot end at 0 failures.
    const auto joined = readMark("b", "joined");
    // Reading without a wait is enough here, because B writes "joined" before "full".
    if (!joined) {
        SelfTest::check("bridgelive big: B says where its library is", false);
        return;
    }
    const fs::path b = *joined;
    log("RESULT B joined and had every picture after " + *full + " s");

    // A and B edit different pictures, so neither check can be met by the other side's change.
    retitle(a, "big00042", "Edited on A");
    check("a change on A reaches B at " + n + " pictures",
          waitUntil([&] { return titledAs(b, "big00042", "Edited on A"); }));
    writeMark("edit", "");
    if (!waitForMark("b", "edited")) {
        // As above: a failed line, not a quiet end.
        SelfTest::check("bridgelive big: B edits", false);
        return;
    }
    check("a change on B reaches A at " + n + " pictures",
          waitUntil([&] { return titledAs(a, "big00043", "Edited on B"); }));

    std::array<double, 3> looks{};
    // Both edits have arrived by now, so these looks should find nothing to do. The reference is
    // what stores each time back into the array.
    for (double& look : looks) {
        const double start = monotonicSeconds();
        bridge->look();
        look = monotonicSeconds() - start;
    }
    std::sort(looks.begin(), looks.end());
    // After the sort the middle entry is the median, so one slow look does not distort the result:
    // 1.5, 0.25 and 0.2 s print "250 ms".
    log("RESULT a look with nothing new takes " + (looks[1] < 1
                                                       ? std::to_string(static_cast<long long>(looks[1] * 1000)) + " ms"
                                                       : liveFormat("%.1f s", looks[1])));

    // The number of items is compared first. It catches a picture listed twice on both sides,
    // which comparing the two libraries with each other would not show.
    check("both end with the same " + n + " pictures, none twice, every file byte for byte",
          waitUntil([&] { return liveList(b).items.size() == static_cast<std::size_t>(count) && sameLibraries(a, b); },
                    600));

    // Measured once both libraries match and before "done", while the sync state of both sides is
    // still in use.
    const DiskUse onA = diskUse(a);
    const DiskUse onB = diskUse(b);
    const DiskUse inCloud = diskUse(place);
    auto files = [](const DiskUse& use) { return groupedWhole(static_cast<std::int64_t>(use.files)); };
    log("RESULT disk: A's library " + megabytes(onA.bytes) + " (" + files(onA) + " files), B's " +
        megabytes(onB.bytes) + " (" + files(onB) + " files), the cloud folder " + megabytes(inCloud.bytes) + " (" +
        files(inCloud) + " files), sync state on A " + megabytes(diskUse(work / "state-a").bytes) + " and on B " +
        megabytes(diskUse(work / "state-b").bytes));
    log("RESULT memory: A " + memoryText() + ", B " + readMark("b", "memory").value_or("?"));
    writeMark("done", "");
    bridge->stop();
    log("the test's cloud folder, to delete when done: " + place.string());
}

// --- side B ----------------------------------------------------------------------------------------

void BridgeLive::bigSideB() {
    // B's half. It joins, fills, makes one edit when asked to, and keeps its bridge running until
    // A has finished measuring.
    markLimit = kBigMarkLimit;
    const auto on = waitForMark("a", "on");
    if (!on) {
        SelfTest::check("bridgelive big: A turns sync on", false);
        return;
    }
    const auto pieces = markLines(*on);
    const std::string library = pieces.empty() ? "" : pieces.front();
    // The last line of the mark is the count. An empty mark or a last line that is no integer
    // gives 0.
    const long long count = pieces.empty() ? 0 : integerIn(pieces.back()).value_or(0);

    const auto found = listedInCloud(library, 3600);
    // Started once the search for the library has returned, so the time covers joining and filling
    // but not the wait for A's folder to appear.
    const double joinStart = monotonicSeconds();
    const auto bridge = joinInto(found);
    if (!bridge) {
        SelfTest::check("bridgelive big: Join", false);
        return;
    }
    const fs::path b = bridge->root();
    writeMark("joined", b.string());
    check("B fills with all " + groupedWhole(count) + " pictures",
          waitUntil(
              [&] {
                  // An item can be listed before its file has arrived, so each must also name a
                  // file. The number is tested too, because all_of is true for an empty list.
                  const Manifest list = liveList(b);
                  return list.items.size() == static_cast<std::size_t>(std::max(0LL, count)) &&
                         std::all_of(list.items.begin(), list.items.end(),
                                     [](const LibraryItem& item) { return !item.file.empty(); });
              },
              21600));
    // A prints this text as a number of seconds, so it must hold nothing but the number.
    writeMark("full", liveFormat("%.0f", monotonicSeconds() - joinStart));

    if (!waitForMark("a", "edit")) return;
    // Made only after A has seen its own edit arrive here, so the two directions are checked one
    // after the other.
    retitle(b, "big00043", "Edited on B");
    writeMark("edited", "");
    // Taken after the fill and the edit. A reads this mark without waiting and prints "?" if it is
    // not there.
    writeMark("memory", memoryText());
    waitForMark("a", "done");
    bridge->stop();
}

} // namespace roza::SelfTest
