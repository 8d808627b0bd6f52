// The intake group's several-files sub-check: four paths dropped at once the way the shelf saves
// them, each answered on its own, then the rules of file handling beneath: a file brought in through
// a symbolic link, a fingerprint's stamp, and a file changed since it was read.

#include "base/Files.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "library/LibraryReading.h"
#include "platform/FilePlacing.h"
#include "selftest/Fixtures.h"
#include "selftest/groups/IntakeGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DropImporter.h"

#include <algorithm>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

std::vector<LibraryItem> itemsOf(const fs::path& library) { return LibraryReading(library).manifest().items; }

// Gives no value when the date can't be read. Two such empty answers compare equal, so a caller
// comparing dates must first make sure that one of them is present.
std::optional<fs::file_time_type> modificationDate(const fs::path& file) {
    std::error_code error;
    const auto date = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    return date;
}

// Equal bytes; two unreadable files count as equal, one unreadable as different.
bool sameBytes(const fs::path& a, const fs::path& b) { return readFile(a) == readFile(b); }

// Turns an outcome into one comparable line, such as "saved pic-2.png" or "already". The last
// return dereferences without a test, so it relies on an outcome being one of these three cases.
std::string answerText(const DropOutcome& outcome) {
    if (const auto* saved = outcome.savedCase())
        return "saved " + (saved->items.empty() ? std::string() : saved->items.front().file.str());
    if (outcome.duplicateCase()) return "already";
    return outcome.nothingCase()->text;
}

} // namespace

void intakeSeveralFiles(const fs::path& library) {
    const fs::path many = library / "many";
    std::error_code ignored;
    fs::create_directories(many / "other", ignored);
    const fs::path first = many / "pic.png";
    const fs::path second = many / "other" / "pic.png";
    const fs::path twin = many / "twin.png";
    // The first file and the twin come from the same size and shade, so their bytes match. The
    // second swaps the sides and changes the shade, so it shares nothing but the name with the
    // first.
    writeQuietly(first, makeGreyPNG(21, 13, 0.15));
    writeQuietly(second, makeGreyPNG(13, 21, 0.85));
    writeQuietly(twin, makeGreyPNG(21, 13, 0.15));
    // The library is shared with other sub-checks and may already hold items, so what this drop
    // added is told by count.
    const std::size_t before = itemsOf(library).size();

    std::vector<DropOutcome> answers; // a drop that throws answers nothing, and the checks say so
    quietly([&] {
        // notes.txt is not written beforehand; its place in the middle shows that a refusal
        // doesn't stop the twin after it from being answered.
        answers = DropImporter(library).saveEachFile(
            {first.string(), second.string(), (many / "notes.txt").string(), twin.string()}, std::nullopt);
    });
    const std::vector<LibraryItem> all = itemsOf(library);
    // Items past the old count are the new ones. The min keeps the start inside the list should it
    // have become shorter, which then gives no added items.
    const std::vector<LibraryItem> added(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end());
    // The twin was dropped last, so its answer is the last one. The token stays empty when that
    // answer isn't a duplicate, and the pending check below then fails.
    std::string twinToken;
    if (!answers.empty())
        if (const auto* duplicate = answers.back().duplicateCase(); duplicate && !duplicate->hits.empty())
            twinToken = duplicate->hits.front().token;

    std::vector<std::string> texts;
    for (const auto& answer : answers) texts.push_back(answerText(answer));
    check("several files at once: each answered in order, in the words it has alone",
          texts == std::vector<std::string>{"saved pic.png", "saved pic-2.png", "Couldn't import that .txt file",
                                            "already"});

    check("several files at once: saved in drop order, two of one name apart",
          added.size() == 2 && added[0].file == "pic.png" && added[1].file == "pic-2.png" &&
              added[0].rare().originPath == first.string() && added[1].rare().originPath == second.string() &&
              added[1].addedAt >= added[0].addedAt);

    // Starts false unless two items were added, so the loop can't pass by having too little to
    // look at.
    bool prints = added.size() == 2;
    for (const auto& item : added) {
        const auto hash = sha256HexOfFile(library / "files" / item.file);
        prints = prints && item.hash && hash && *hash == *item.hash;
    }
    check("several files at once: each fingerprint is its saved file's", prints);

    bool thumbs = true;
    for (const auto& item : added)
        thumbs = thumbs && fs::exists(library / "thumbs" / (item.file + ".thumb.v2.jpg"), ignored) &&
                 fs::exists(library / "thumbs" / (item.file + ".grid.v1.jpg"), ignored);
    check("several files at once: every thumbnail made", thumbs);

    // The presence of the saved date is tested before the comparison, because two unreadable dates
    // would count as equal.
    const auto savedDate = modificationDate(library / "files" / "pic.png");
    check("several files at once: a saved file has the dropped file's bytes and date",
          sameBytes(library / "files" / "pic.png", first) && savedDate && savedDate == modificationDate(first));

    check("several files at once: a twin within the drop waits in pending/",
          !twinToken.empty() && fs::exists(library / "pending" / twinToken / "twin.png", ignored));
    // Clears the waiting twin out of the shared library once its check is done.
    quietly([&] {
        if (!twinToken.empty()) Importer(library).discardPending({twinToken}, false);
    });

    const fs::path link = many / "link.png";
    const fs::path through = many / "through.png";
    fs::create_symlink(second, link, ignored);
    bool copied = true;
    try {
        copyPlaced(link, through, Placing::replacing);
    } catch (const FileError&) {
        copied = false;
    }
    std::error_code statError;
    // symlink_status describes the entry itself. Plain status would follow a link and report its
    // target, which would hide a copy that is still a link.
    const auto status = fs::symlink_status(through, statError);
    check("a file brought in through a link is the file itself",
          copied && !statError && !fs::is_symlink(status) && sameBytes(through, second));

    // The print must be taken before the file is overwritten below, because the last check
    // compares its stamp with the stamp of the new content.
    const auto prints8 = FilePrint::printsConcurrently({first.string()});
    const auto entry = prints8.find(first.string());
    const auto hash = sha256HexOfFile(first);
    check("a fingerprint knows the file it was read from", entry != prints8.end() && hash &&
                                                               entry->second.hash == *hash &&
                                                               entry->second.stamp == FilePrint::stampOf(first));

    writeQuietly(first, makeGreyPNG(5, 5, 0.4));
    const auto newStamp = FilePrint::stampOf(first);
    // A new stamp that can't be had also counts as different; what fails is a stamp equal to the
    // old one.
    check("a file changed since it was read is told apart",
          entry != prints8.end() && !entry->second.hash.empty() && (!newStamp || newStamp != entry->second.stamp));
}

} // namespace roza::SelfTest
