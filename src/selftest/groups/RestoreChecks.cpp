// The "restore" group: a library backed up into a folder standing for a cloud place comes back whole
// when it is restored into another library (its pictures' bytes, times and attributes, each record's
// board, tags, star and icon set, both thumbnails, a link's cover), a second restore finds everything
// already here, and a merge keeps a link's cover as a restore does.

#include "base/Digest.h"
#include "base/Files.h"
#include "cloud/ArchiveTexts.h"
#include "cloud/BackupRestore.h"
#include "cloud/BackupRun.h"
#include "cloud/LibraryArchive.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "library/LibraryActionError.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <map>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAttribute = "com.gantrelle.roza.selftest";
constexpr std::int64_t kPictureTime = 1'780'000'000;
const std::string kCoverName = "old-link.preview.png.thumb.v2.jpg";

void write(const fs::path& file, const std::string& bytes) {
    try {
        writeFresh(file, bytes);
    } catch (const std::exception&) {
    }
}

void saveList(const fs::path& library, const Manifest& manifest) {
    try {
        LibraryStore(library).save(manifest, true);
    } catch (const std::exception&) {
    }
}

LibraryItem fileItem(const std::string& file, const std::string& kind, const fs::path& library) {
    LibraryItem item;
    item.id = "old-" + file;
    item.kind = kind;
    item.title = file;
    item.file = file;
    item.size = "1 KB";
    item.format = "PNG";
    item.source = "Imported";
    item.date = "Oct 1, 2026";
    item.hash = sha256HexOfFile(library / "files" / file);
    return item;
}

std::map<std::string, LibraryItem> byFile(const Manifest& manifest) {
    std::map<std::string, LibraryItem> items;
    for (const LibraryItem& item : manifest.items) items.emplace(item.file, item);
    return items;
}

const LibraryItem* firstLink(const Manifest& manifest) {
    for (const LibraryItem& item : manifest.items)
        if (item.kind == "link") return &item;
    return nullptr;
}

std::optional<LibraryArchive::ImportSummary> restoreInto(const fs::path& backup, const fs::path& library) {
    try {
        return CloudBackup::restore(backup, std::nullopt, library, {});
    } catch (const std::exception& error) {
        printLine("  restore refused: " + LibraryActionError::messageFor(error));
        return std::nullopt;
    }
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    const auto left = readFile(a), right = readFile(b);
    return left && right && *left == *right;
}

} // namespace

void restoreGroup() {
    const fs::path root = Places::temporary() / ("roza-selftest-restore-" + uuidString());
    const fs::path old = root / "Old Library", target = root / "Roza Library";
    std::error_code ignored;
    fs::create_directories(old / "files", ignored);
    fs::create_directories(old / "thumbs", ignored);
    write(old / "files" / "a.png", makeGreyPNG(21, 13, 0.15));
    write(old / "files" / "b.png", makeGreyPNG(13, 21, 0.85));
    write(old / "files" / "c.png", makeGreyPNG(40, 30, 0.5));
    fs::copy_file(old / "files" / "a.png", old / "files" / "copy-of-a.png", ignored);
    write(old / "files" / "mark.svg",
          R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor"><path d="M5 12h14"/></svg>)");
    const std::string cover = makeGreyPNG(12, 8, 0.4);
    write(old / "thumbs" / kCoverName, cover);
    ExtendedAttributes::set(old / "files" / "a.png", kAttribute, "kept");
    const struct timespec times[2] = {{kPictureTime, 0}, {kPictureTime, 0}};
    ::utimensat(AT_FDCWD, (old / "files" / "a.png").c_str(), times, 0);

    Manifest list;
    list.tags = {"blue"};
    list.folders = {"Moodboard"};
    LibraryItem a = fileItem("a.png", "image", old);
    a.folder = "Moodboard";
    LibraryItem b = fileItem("b.png", "image", old);
    b.tags = {"blue"};
    LibraryItem c = fileItem("c.png", "image", old);
    c.starred = true;
    LibraryItem mark = fileItem("mark.svg", "icon", old);
    mark.setId = "set-1";
    LibraryItem link;
    link.id = "old-link";
    link.kind = "link";
    link.title = "A page";
    link.size = "—";
    link.format = "LINK";
    link.source = "Imported";
    link.date = "Oct 1, 2026";
    link.url = "https://example.com/roza-selftest";
    link.previewTitle = "A page's own name";
    link.previewImage = kCoverName;
    for (const LibraryItem& item : {a, b, c, fileItem("copy-of-a.png", "image", old), mark, link})
        list.items.push_back(item);
    saveList(old, list);

    fs::create_directories(target / "files", ignored);
    write(target / "files" / "old.png", makeGreyPNG(9, 9, 0.3));
    Manifest here;
    LibraryItem kept;
    kept.id = "here";
    kept.kind = "image";
    kept.title = "old";
    kept.file = "old.png";
    kept.size = "1 KB";
    kept.format = "PNG";
    kept.source = "Imported";
    kept.date = "Oct 1, 2026";
    here.items.push_back(kept);
    saveList(target, here);

    std::optional<LibraryArchive::MergePlan> plan;
    try {
        plan = LibraryArchive::planMerge(old.string(), target);
    } catch (const std::exception&) {
    }
    check("restore: the merge question counts two copies of one picture once",
          plan && plan->items == 6 && plan->duplicates == 1);

    fs::create_directories(root / "iCloud", ignored);
    std::optional<CloudBackup::Outcome> outcome;
    try {
        const CancelFlag stop;
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        outcome =
            CloudBackup::backUp(old, root / "iCloud", CloudBackup::Keep::latest, "Test Mac", now, std::nullopt, stop);
    } catch (const std::exception&) {
    }
    if (!outcome) {
        check("restore: the backup to restore was made", false);
        removeFolder(root);
        return;
    }
    const fs::path backup = outcome->folder;
    check("restore: the backup keeps each link's cover", readFile(backup / "covers" / kCoverName) == cover);

    const auto first = restoreInto(backup, target);
    check("restore: every picture in one pass, a copy of one held back",
          first && first->added == 5 && first->duplicates == 1 && first->failed == 0);

    const LibraryReading reading(target);
    const Manifest& restored = reading.manifest();
    bool printed = restored.items.size() == 6;
    for (const LibraryItem& item : restored.items)
        if (!item.file.empty())
            printed = printed && item.hash && item.hash == sha256HexOfFile(target / "files" / item.file);
    check("restore: each fingerprint is its saved file's, an old record's too", printed);

    struct stat facts {};
    const bool timed =
        ::stat((target / "files" / "a.png").c_str(), &facts) == 0 && facts.st_mtim.tv_sec == kPictureTime;
    check("restore: a picture keeps its bytes, date and extended attributes",
          sameBytes(target / "files" / "a.png", old / "files" / "a.png") && timed &&
              ExtendedAttributes::get(target / "files" / "a.png", kAttribute) == "kept");

    const auto files = byFile(restored);
    const auto at = [&files](const std::string& name) {
        const auto found = files.find(name);
        return found == files.end() ? LibraryItem() : found->second;
    };
    check("restore: each keeps its board, tags, star and icon set",
          at("a.png").folder == "Moodboard" && at("b.png").tags == std::vector<std::string>{"blue"} &&
              at("c.png").starred && at("mark.svg").kind == "icon" && at("mark.svg").setId == "set-1");

    bool thumbs = !fs::exists(target / "thumbs" / "mark.svg.thumb.v2.jpg", ignored);
    for (const char* name : {"a.png", "b.png", "c.png"})
        for (const char* suffix : {".thumb.v2.jpg", ".grid.v1.jpg"})
            thumbs = thumbs && fs::exists(target / "thumbs" / (std::string(name) + suffix), ignored);
    check("restore: every picture has both thumbnails, an icon none", thumbs);

    const fs::path alone = root / "Alone";
    fs::create_directories(alone, ignored);
    saveList(alone, Manifest());
    try {
        IconPaint::ingest({(old / "files" / "a.png").string()}, std::nullopt, std::nullopt, std::nullopt,
                          LibraryStore(alone));
    } catch (const std::exception&) {
    }
    check("restore: a thumbnail made in a pass is the one made alone",
          sameBytes(target / "thumbs" / "a.png.thumb.v2.jpg", alone / "thumbs" / "a.png.thumb.v2.jpg") &&
              sameBytes(target / "thumbs" / "a.png.grid.v1.jpg", alone / "thumbs" / "a.png.grid.v1.jpg"));

    // The merge run names a brought cover by the new id and the old name's last extension.
    const LibraryItem* restoredLink = firstLink(restored);
    check("restore: a link gets its cover back under its new name, and its page's name",
          restoredLink && restoredLink->previewImage == restoredLink->id + ".jpg" &&
              restoredLink->previewTitle == "A page's own name" &&
              readFile(target / "thumbs" / *restoredLink->previewImage) == cover);

    const fs::path merged = root / "Merged";
    fs::create_directories(merged / "files", ignored);
    saveList(merged, Manifest());
    try {
        LibraryArchive::merge(old.string(), merged, {});
    } catch (const std::exception&) {
    }
    const LibraryReading mergedReading(merged);
    const LibraryItem* mergedLink = firstLink(mergedReading.manifest());
    check("restore: a merged library's link keeps its cover too",
          mergedLink && mergedLink->previewImage && fs::exists(merged / "thumbs" / *mergedLink->previewImage, ignored));

    const auto again = restoreInto(backup, target);
    bool pendingEmpty = true;
    for (fs::directory_iterator entry(target / "pending", ignored), end; !ignored && entry != end; ++entry)
        pendingEmpty = false;
    check("restore: again, everything is already here and nothing waits behind",
          again && again->added == 0 && again->duplicates == 6 && LibraryReading(target).manifest().items.size() == 6 &&
              LibraryArchive::restoreSummaryText(again->added, again->duplicates, again->failed, again->failedTitles) ==
                  "Everything is already here" &&
              pendingEmpty);

    removeFolder(root);
}

} // namespace roza::SelfTest
