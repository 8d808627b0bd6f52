// The "nothere" group: item files that are here, only in the cloud (pretended) or gone, as every
// reader of the shipped program sees them: state looks, card decodes, the words, looks and
// fingerprint passes, a read and a save of the list, a fetch of one file, and the cost of a look.

#include "base/Digest.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/LooksReader.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "platform/FileHere.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/Thumbnails.h"

#include <algorithm>
#include <set>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// Decoded once in notHere and written to eight .png files, so the samples have the same content
// and differ only in name and pretended place.
constexpr std::string_view kPixel =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// The items whose file exists and is not pretended away: files 0 to 7 are written, 4 to 7 are
// listed as in the cloud, which leaves 0 to 3.
const std::set<std::string> kHere = {"i0", "i1", "i2", "i3"};

// Only whether a picture comes back counts, so one uncropped pixel is asked for and the result is
// thrown away.
bool decodes(const fs::path& file) {
    Thumbnails::Request request;
    request.sources = {file.string()};
    request.pixelWidth = 1;
    request.pixelHeight = 1;
    request.crop = Thumbnails::Crop::none();
    return Thumbnails::decode(request).has_value();
}

} // namespace

// Twelve items are split three ways by their files: 0 to 3 here, 4 to 7 in the cloud, 8 to 11 with
// no file. Each reader is then held to that split.
void notHere() {
    const fs::path root = Places::temporary() / ("roza-selftest-nothere-" + uuidString());
    const fs::path files = root / "files";
    // The error_code overloads do not throw, so a folder that can't be made shows as failed checks
    // further down.
    std::error_code ignored;
    fs::create_directories(files, ignored);
    fs::create_directories(root / "thumbs", ignored);
    const std::string picture = base64Decode(kPixel).value_or("");
    for (int k = 0; k < 8; ++k) writeInPlace(files / ("p" + std::to_string(k) + ".png"), picture);
    std::string list = R"({"items":[)";
    for (int k = 0; k < 12; ++k) list += (k ? "," : "") + pictureItemText(k);
    writeInPlace(root / "library.json", list + "]}");
    auto pretending = std::make_shared<FileHere::Pretending>(
        true, std::set<std::string>{"p4.png", "p5.png", "p6.png", "p7.png"}, 0.1);
    // Put in place before the first look at a file. The earlier value is kept, because the shared
    // one outlives this group and is handed back at the end.
    const auto before = FileHere::Pretending::replaceShared(pretending);

    const auto at = [&](const std::string& name) { return (files / name).string(); };
    check("not here: a file here, one in the cloud and one gone each say so",
          FileHere::state(at("p0.png")) == FileHere::State::here &&
              FileHere::state(at("p4.png")) == FileHere::State::inCloud &&
              FileHere::state(at("p8.png")) == FileHere::State::absent);

    check("not here: the words are exact", FileHere::noteText(FileHere::State::inCloud, std::string("Google Drive"),
                                                              false) == "Downloading from Google Drive\u2026");

    // This reading also serves the looks pass below. A file in the cloud or gone must not drop its
    // item, so 4 + 4 + 4 gives 12.
    const LibraryReading reading(root);
    check("not here: every item stays in the library", reading.manifest().items.size() == 12);

    check("not here: a card draws a file that's here, never one in the cloud or gone",
          decodes(files / "p0.png") && !decodes(files / "p4.png") && !decodes(files / "p8.png"));

    std::set<std::string> words;
    try {
        for (const auto& entry : Importer(root).wordsToRead(200)) words.insert(entry.id);
    } catch (...) {
        // A throw part of the way through leaves some ids behind; clearing them makes the check
        // fail plainly, with a count of 0.
        words.clear();
    }
    check("not here: words are read only from files here (" + std::to_string(words.size()) + ")", words == kHere);

    std::set<std::string> looks;
    for (const LibraryItem& item : reading.manifest().items)
        if (LooksReader::source(item, reading)) looks.insert(item.id);
    check("not here: looks are read only from files here", looks == kHere);

    // The prints go into this copy, and the save further down starts from a fresh reading of the
    // list.
    Manifest copy = LibraryReading(root).manifest();
    FilePrint::fillMissing(files, copy);
    std::vector<std::string> printed;
    for (const LibraryItem& item : copy.items)
        if (item.hash) printed.push_back(item.id);
    // The order of the vector matters in the comparison, and unlike the sets above it would also
    // show an id that came twice.
    std::sort(printed.begin(), printed.end());
    check("not here: only files here get a fingerprint", printed == std::vector<std::string>{"i0", "i1", "i2", "i3"});

    // The line is held for the save alone. The catch below swallows a throw, so release is still
    // reached.
    LibraryLine::hold(root);
    try {
        LibraryStore(root).save(LibraryReading(root).manifest(), true);
    } catch (...) {
        // a failed write shows in the reading below
    }
    LibraryLine::release();
    check("not here: a save keeps every item", LibraryReading(root).manifest().items.size() == 12);

    // The pretended fetch is asked first; the download goes ahead only when that returns false.
    if (!pretending->fetch(at("p4.png"))) {
        try {
            FileHere::download(at("p4.png"));
        } catch (...) {
            reportThrown("not here: asking for a file");
        }
    }
    // A file may land a while after it is asked for, so its state is polled until kPatience runs
    // out. p5.png was never asked for and must not have come along.
    const bool landed = waitFor([&] { return FileHere::state(at("p4.png")) == FileHere::State::here; }, kPatience);
    check("not here: a file asked for lands, and only that one",
          landed && FileHere::state(at("p5.png")) != FileHere::State::here);

    // None of these names was ever written, so the count must stay 0. Under a second for 10,000
    // looks means under 0.1 ms each on average.
    const OwnTime took;
    int hereCount = 0;
    for (int k = 0; k < 10000; ++k)
        if (FileHere::state(at("none" + std::to_string(k) + ".png")) == FileHere::State::here) ++hereCount;
    const double seconds = took.seconds();
    check("not here: looking at 10,000 files takes under a second (" +
              std::to_string(static_cast<long long>(seconds * 1000)) + " ms)",
          seconds < 1 && hereCount == 0);

    // Restored before the folder goes, so later groups do not inherit this group's pretended
    // files.
    FileHere::Pretending::replaceShared(before);
    removeFolder(root);
}

} // namespace roza::SelfTest
