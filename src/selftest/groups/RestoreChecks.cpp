// The "restore" group: a library backed up into a folder standing for a cloud place comes back whole
// when it is restored into another library (its pictures' bytes, times and attributes, each record's
// board, tags, star and icon set, both thumbnails, a link's cover), a second restore finds everything
// already here, and a merge keeps a link's cover as a restore does; then the catch-up of link covers,
// restores that read and count only what they need, and a stopped restore that keeps its saved passes.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "cloud/ArchiveSource.h"
#include "cloud/ArchiveTexts.h"
#include "cloud/BackupRestore.h"
#include "cloud/BackupRun.h"
#include "cloud/LibraryArchive.h"
#include "desktop/RunEnd.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/LinkCovers.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "platform/CrashLog.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAttribute = "com.gantrelle.roza.selftest";
// Put on a.png as its modification time and compared in whole seconds after the restore.
constexpr std::int64_t kPictureTime = 1'780'000'000;
// The name has several dots; only its last extension, .jpg, is carried into the name the restored
// cover gets.
const std::string kCoverName = "old-link.preview.png.thumb.v2.jpg";

// Set-up steps: a file or list that did not land shows in the checks that read it.
void write(const fs::path& file, const std::string& bytes) {
    try {
        writeFresh(file, bytes);
    } catch (...) {
        // ignored
    }
}

void saveList(const fs::path& library, const Manifest& manifest) {
    try {
        LibraryStore(library).save(manifest, true);
    } catch (...) {
        // ignored
    }
}

// The hash is taken from the file on disk, so the file must be written before its item is made.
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

// The first item with a given file name wins. Links have no file and share the empty key, so look
// them up with firstLink instead.
std::map<std::string, LibraryItem> byFile(const Manifest& manifest) {
    std::map<std::string, LibraryItem> items;
    for (const LibraryItem& item : manifest.items) items.emplace(item.file, item);
    return items;
}

// The pointer leads into the manifest passed in, which must outlive it. Null means the list holds
// no link.
const LibraryItem* firstLink(const Manifest& manifest) {
    for (const LibraryItem& item : manifest.items)
        if (item.kind == "link") return &item;
    return nullptr;
}

// A restore that throws is reported and gives nothing, so the checks on its counts fail while the
// group runs on.
std::optional<LibraryArchive::ImportSummary> restoreInto(const fs::path& backup, const fs::path& library) {
    try {
        return CloudBackup::restore(backup, std::nullopt, library, {});
    } catch (const std::exception&) {
        reportThrown("restore: restoring the backup");
        return std::nullopt;
    }
}

// Two files that can't be read do not count as the same; both must be read first.
bool sameBytes(const fs::path& a, const fs::path& b) {
    const auto left = readFile(a), right = readFile(b);
    return left && right && *left == *right;
}

// --- link covers ---------------------------------------------------------------------------------------

LibraryItem linkItem(const std::string& name) {
    LibraryItem item;
    item.id = "link-" + name;
    item.kind = "link";
    item.title = name;
    item.size = "—";
    item.format = "LINK";
    item.source = "Imported";
    item.date = "Oct 1, 2026";
    item.addedAt = 0;
    item.url = "https://example.com/" + name;
    return item;
}

// The catch-up of link covers over a library of three links, one with a cover: the two without are
// wanted, a pass fills the one whose page gives a cover and counts 2 of 2, and neither is wanted again,
// by a later launch's catch-up either.
void linkCovers(const fs::path& root) {
    const fs::path covers = root / "Covers";
    std::error_code ignored;
    fs::create_directories(covers / "files", ignored);
    Manifest list;
    list.items.push_back(linkItem("a"));
    list.items.push_back(linkItem("b"));
    LibraryItem c = linkItem("c");
    // Only the name in the record marks this link as having a cover; no picture file is written
    // for it.
    c.makeRare().previewImage = "link-c.preview.jpg";
    list.items.push_back(c);
    saveList(covers, list);

    // Each setter hands back the value it replaces. All three settings outlast the LinkCovers
    // objects made here, so the old values are kept and put back at the end.
    const double pause = LinkCovers::setPause(0);
    const fs::path folder = LinkCovers::setFolder(root / "link-covers");
    auto fetched = std::make_shared<std::atomic<int>>(0);
    const LinkCovers::FetchCover fetch =
        LinkCovers::setFetchCover([fetched](const fs::path& library, const std::string& id) {
            // Counted before the early return, so link-b, whose page gives no cover, is a try as
            // well. That is why two fetches are expected but only one change.
            ++*fetched;
            if (id != "link-a") return;
            // The library's line is held while the list is changed and let go afterwards, so a
            // change made here takes its turn with others.
            LibraryLine::hold(library);
            LibraryStore(library).fillLinkPreview(id, std::nullopt, std::nullopt, std::string("link-a.preview.jpg"));
            LibraryLine::release();
        });

    LinkCovers first;
    // The expected order, link-a then link-b, is that of the list; link-c is left out because it
    // names a cover.
    check("covers: only the links with no cover are wanted",
          first.cover(LibraryReading(covers).manifest().items, covers) == std::vector<std::string>{"link-a", "link-b"});

    // Shared by the three callbacks and the waiting check. Each callback holds its own pointer to
    // it, so the box stays alive as long as a callback does, and every access goes through the
    // lock.
    struct Box {
        std::mutex lock;
        std::condition_variable ended;
        std::pair<std::size_t, std::size_t> last{0, 0};
        int changed = 0;
        bool finished = false;
    };
    auto box = std::make_shared<Box>();
    first.fill(
        {"link-a", "link-b"}, covers,
        [box](std::size_t done, std::size_t total) {
            std::lock_guard guard(box->lock);
            box->last = {done, total};
        },
        [box] {
            std::lock_guard guard(box->lock);
            ++box->changed;
        },
        [box] {
            // The flag is set under the lock before the notify, so the waiter can't miss it
            // between testing the flag and going to sleep.
            std::lock_guard guard(box->lock);
            box->finished = true;
            box->ended.notify_all();
        });
    {
        // The pass uses `first` until it has called `finished`: the check waits for that, not for the last
        // progress, before `first` goes out of scope.
        std::unique_lock guard(box->lock);
        // The condition is tested before sleeping, so a pass that ended earlier is noticed at
        // once. After ten seconds the wait gives up and the unset flag fails the check below.
        box->ended.wait_for(guard, std::chrono::seconds(10), [&] { return box->finished; });
    }
    // Read anew, because the fetch changed the list on disk. The reading has a name because the
    // pointer found below leads into its manifest.
    const LibraryReading after(covers);
    const LibraryItem* a = nullptr;
    for (const LibraryItem& item : after.manifest().items)
        if (item.id == "link-a") a = &item;
    {
        std::lock_guard guard(box->lock);
        check("covers: the page that gives one fills it, counted 2 of 2",
              box->finished && a && a->rare().previewImage == "link-a.preview.jpg" &&
                  box->last == std::pair<std::size_t, std::size_t>(2, 2) && box->changed == 1);
    }
    // A second object has no memory of the first one's pass, so its empty answer shows that tried
    // links are remembered outside the object.
    LinkCovers later;
    check("covers: each link is tried once, a later launch too",
          first.cover(after.manifest().items, covers).empty() && later.cover(after.manifest().items, covers).empty() &&
              *fetched == 2);

    // Put back only after the last check, since the checks above still depend on the test's own
    // folder and fetch.
    LinkCovers::setFetchCover(fetch);
    LinkCovers::setPause(pause);
    LinkCovers::setFolder(folder);
}

// --- counted and stopped restores ---------------------------------------------------------------------

// A folder source that remembers which files were read from it.
class CountingSource : public ArchiveSource {
public:
    explicit CountingSource(const fs::path& folder) : inner_(folder) {}

    std::string readList() const override { return inner_.readList(); }
    void copyFile(const std::string& name, const fs::path& destination) const override {
        {
            // The name is noted before the copy, so a copy that fails counts as a read too. The
            // lock covers only the note and is free again while the file is copied.
            std::lock_guard guard(lock_);
            read_.push_back(name);
        }
        inner_.copyFile(name, destination);
    }
    std::vector<std::string> canvasData() const override { return inner_.canvasData(); }
    // Covers asked for here are not noted, nor are the list and the canvas data: read() tells only
    // of files fetched through copyFile.
    std::optional<fs::path> previewFile(const std::string& name) const override { return inner_.previewFile(name); }
    std::string failureText() const override { return inner_.failureText(); }
    std::map<std::string, std::string> fingerprints(const std::vector<std::string>& names) const override {
        return inner_.fingerprints(names);
    }
    std::vector<std::string> read() const {
        // Gives a copy made under the lock, so the caller can look through it while more names may
        // still be added.
        std::lock_guard guard(lock_);
        return read_;
    }

private:
    FolderSource inner_;
    // Mutable because copyFile is const in the interface but has to note the name.
    mutable std::mutex lock_;
    mutable std::vector<std::string> read_;
};

// What one restore did: its summary, the names of the files it copied, and the total given by each
// progress call, in the order the calls came.
struct Counted {
    LibraryArchive::ImportSummary summary;
    std::vector<std::string> read;
    std::vector<std::int64_t> totals;
};

// Runs the import through a CountingSource with a cancel flag that is never set. A thrown error
// gives nothing, which each caller tests before it looks at the counts.
std::optional<Counted> countedRestore(const fs::path& library, const fs::path& backup) {
    const CountingSource source(backup);
    const CancelFlag cancel;
    auto totals = std::make_shared<std::vector<std::int64_t>>();
    auto lock = std::make_shared<std::mutex>();
    try {
        const auto summary = LibraryArchive::importItems(
            library, source, false, cancel, [totals, lock](std::int64_t, std::int64_t total, const std::string&) {
                std::lock_guard guard(*lock);
                totals->push_back(total);
            });
        std::lock_guard guard(*lock);
        return Counted{summary, source.read(), *totals};
    } catch (...) {
        return std::nullopt;
    }
}

// The items are copied out, so they stay valid after the reading ends. Deleted records are left
// out, because only what is still in use must survive a restore.
std::vector<LibraryItem> liveItems(const fs::path& library) {
    std::vector<LibraryItem> items;
    const LibraryReading reading(library);
    for (const LibraryItem& item : reading.manifest().items)
        if (!item.deleted) items.push_back(item);
    return items;
}

// A restore reads only the files it needs and counts only them; the target already holds everything
// of the backup.
void countedRestores(const fs::path& root, const fs::path& backup, const fs::path& target) {
    // The target has been through two restores of this same backup by now; the expected counts
    // depend on that.
    const auto everything = countedRestore(target, backup);
    // A read count of -1 in this line means the restore failed, which keeps it apart from 0, a
    // restore that read no file.
    RunEnd::say("[restore] onto a library holding everything: read " +
                std::to_string(everything ? static_cast<long>(everything->read.size()) : -1L) + ", skipped " +
                std::to_string(everything ? everything->summary.duplicates : 0));
    // All six items of the backup count as duplicates: the four pictures, the icon and the link.
    check("restore: with everything here, not one file is read or downloaded",
          everything && everything->read.empty() && everything->summary.duplicates == 6);
    // No progress call at all passes as well as calls that give a total of 0.
    check("restore: and its progress counts nothing to do",
          everything && std::all_of(everything->totals.begin(), everything->totals.end(),
                                    [](std::int64_t total) { return total == 0; }));
    check("restore: it says Everything is already here",
          everything && LibraryArchive::restoreSummaryText(
                            everything->summary.added, everything->summary.duplicates, everything->summary.failed,
                            everything->summary.failedTitles) == "Everything is already here");

    const fs::path some = root / "Some";
    std::error_code ignored;
    fs::create_directories(some / "files", ignored);
    saveList(some, Manifest());
    try {
        // The picture is taken from the backup's own files, so its bytes are the same as those the
        // restore would otherwise fetch.
        IconPaint::ingest({(backup / "files" / "a.png").string()}, std::nullopt, std::nullopt, std::nullopt,
                          LibraryStore(some));
    } catch (...) {
        // a picture that did not come in shows in the checks on what was kept
    }
    const std::vector<LibraryItem> before = liveItems(some);
    const auto one = countedRestore(some, backup);
    std::vector<std::string> names = one ? one->read : std::vector<std::string>{};
    // Sorted so that the printed line does not depend on the order in which the files were copied.
    std::sort(names.begin(), names.end());
    RunEnd::say("[restore] onto a library holding 1 picture: read " + quotedList(names) + ", added " +
                std::to_string(one ? one->summary.added : 0) + ", skipped " +
                std::to_string(one ? one->summary.duplicates : 0));
    check("restore: with one picture here, its file isn't read and the others are",
          one && std::find(names.begin(), names.end(), "a.png") == names.end() && !names.empty() &&
              one->summary.duplicates != 0);
    // The backup holds six items, so a last total below 6 shows that what is already here was left
    // out of the count.
    check("restore: progress counts only what's needed", one && !one->totals.empty() && one->totals.back() < 6);
    const std::vector<LibraryItem> afterwards = liveItems(some);
    // One picture was here, and b.png, c.png, the icon and the link are new: 1 + 4 = 5, the fewest
    // that pass.
    bool kept = afterwards.size() > 4;
    // An item is kept only if both its id and its file name are unchanged; a record replaced by an
    // equal one under a new id would fail.
    for (const LibraryItem& item : before)
        kept = kept && std::any_of(afterwards.begin(), afterwards.end(),
                                   [&](const LibraryItem& now) { return now.id == item.id && now.file == item.file; });
    check("restore: what was here is kept, and nothing is lost", kept);
}

// A restore of forty pictures stopped at the thirty-sixth keeps its first pass of 32.
void stoppedRestore(const fs::path& root) {
    const fs::path forty = root / "Forty", stopped = root / "Stopped";
    std::error_code ignored;
    fs::create_directories(forty / "files", ignored);
    Manifest list;
    for (int k = 0; k < 40; ++k) {
        const std::string n = std::to_string(k);
        // The first size runs from 3 to 42, so no two pictures have the same bytes and none can be
        // held back as a copy of another.
        write(forty / "files" / ("pic-" + n + ".png"), makeGreyPNG(k + 3, 2, 0.5));
        LibraryItem item;
        item.id = "p" + n;
        item.kind = "image";
        item.title = "Picture " + n;
        item.file = "pic-" + n + ".png";
        item.size = "1 KB";
        item.format = "PNG";
        item.source = "Imported";
        item.date = "Oct 1, 2026";
        item.addedAt = static_cast<std::uint64_t>(k);
        list.items.push_back(item);
    }
    saveList(forty, list);
    fs::create_directories(stopped / "files", ignored);
    saveList(stopped, Manifest());

    // The progress callback refers to this flag directly, so it must outlive the import; the
    // counts and their lock are shared instead.
    CancelFlag cancel;
    auto counts = std::make_shared<std::vector<std::int64_t>>();
    auto lock = std::make_shared<std::mutex>();
    std::optional<LibraryArchive::ImportSummary> summary;
    std::string refusal;
    try {
        summary = LibraryArchive::importItems(
            stopped, FolderSource(forty), false, cancel,
            [&cancel, counts, lock](std::int64_t done, std::int64_t, const std::string& title) {
                {
                    std::lock_guard guard(*lock);
                    counts->push_back(done);
                }
                // Numbering starts at 0, so this is the thirty-sixth picture, the fourth of the
                // second pass. The stop is asked for from inside the import's own progress call.
                if (title == "Picture 35") cancel.set();
            });
    } catch (...) {
        refusal = CrashLog::currentExceptionReason();
    }
    // Pictures 32 to 35 belong to the pass under way and must not appear: both the summary and the
    // saved list stay at 32.
    check("restore: a stop keeps the passes already saved and leaves the one under way",
          summary && summary->cancelled && summary->added == 32 && summary->failed == 0 &&
              LibraryReading(stopped).manifest().items.size() == 32);
    if (!summary) RunEnd::say("  restore: the stopped restore failed: " + refusal);
    std::lock_guard guard(*lock);
    // More than 32 calls are needed, so that the comparison below reaches past the first pass.
    // Equal neighbours are allowed, a step back is not.
    bool forward = counts->size() > 32;
    for (std::size_t n = 1; n < counts->size(); ++n)
        forward = forward && static_cast<std::uint64_t>((*counts)[n]) >= static_cast<std::uint64_t>((*counts)[n - 1]);
    check("restore: its progress only goes forward", forward);
}

} // namespace

// Builds an old library, backs it up and restores it into another that already holds one picture.
// The later helpers need the backup and the filled target, so they come after the first restore.
// The whole folder is removed on both ways out.
void restoreGroup() {
    const fs::path root = Places::temporary() / ("roza-selftest-restore-" + uuidString());
    const fs::path old = root / "Old Library", target = root / "Roza Library";
    std::error_code ignored;
    fs::create_directories(old / "files", ignored);
    fs::create_directories(old / "thumbs", ignored);
    write(old / "files" / "a.png", makeGreyPNG(21, 13, 0.15));
    write(old / "files" / "b.png", makeGreyPNG(13, 21, 0.85));
    write(old / "files" / "c.png", makeGreyPNG(40, 30, 0.5));
    // Same bytes under another name: this is the one duplicate that the merge question and the
    // first restore must find.
    fs::copy_file(old / "files" / "a.png", old / "files" / "copy-of-a.png", ignored);
    write(old / "files" / "mark.svg",
          R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor"><path d="M5 12h14"/></svg>)");
    // Kept in memory so that the cover's bytes can be compared in the backup and again in the
    // restored library.
    const std::string cover = makeGreyPNG(12, 8, 0.4);
    write(old / "thumbs" / kCoverName, cover);
    ExtendedAttributes::set(old / "files" / "a.png", kAttribute, "kept");
    // The first entry is the access time, the second the modification time. They are set after the
    // file is written, because a write would move the date.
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
    mark.makeRare().setId = "set-1";
    LibraryItem link;
    link.id = "old-link";
    link.kind = "link";
    link.title = "A page";
    link.size = "—";
    link.format = "LINK";
    link.source = "Imported";
    link.date = "Oct 1, 2026";
    link.url = "https://example.com/roza-selftest";
    link.makeRare().previewTitle = "A page's own name";
    link.makeRare().previewImage = kCoverName;
    for (const LibraryItem& item : {a, b, c, fileItem("copy-of-a.png", "image", old), mark, link})
        list.items.push_back(item);
    saveList(old, list);

    fs::create_directories(target / "files", ignored);
    write(target / "files" / "old.png", makeGreyPNG(9, 9, 0.3));
    Manifest here;
    // This record is given no hash, though its file exists. The fingerprint check further down
    // expects the restore to have filled it in.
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
        reportThrown("restore: asking the merge question");
    }
    // All six items are counted, the link too, and the second copy of a.png is the one duplicate.
    check("restore: the merge question counts two copies of one picture once",
          plan && plan->items == 6 && plan->duplicates == 1);

    fs::create_directories(root / "iCloud", ignored);
    std::optional<CloudBackup::Outcome> outcome;
    try {
        const CancelFlag stop;
        const double now = wallSeconds();
        outcome =
            CloudBackup::backUp(old, root / "iCloud", CloudBackup::Keep::latest, "Test Mac", now, std::nullopt, stop);
    } catch (const std::exception&) {
        reportThrown("restore: making the backup to restore");
    }
    // Everything below needs the backup, so without one the group records a failed check, clears
    // its folder and stops.
    if (!outcome) {
        check("restore: the backup to restore was made", false);
        removeFolder(root);
        return;
    }
    const fs::path backup = outcome->folder;
    // The cover lies in thumbs in the library but in covers in the backup, under the same name.
    check("restore: the backup keeps each link's cover", readFile(backup / "covers" / kCoverName) == cover);

    const auto first = restoreInto(backup, target);
    // Five added and one held back make up the six items of the backup.
    check("restore: every picture in one pass, a copy of one held back",
          first && first->added == 5 && first->duplicates == 1 && first->failed == 0);

    const LibraryReading reading(target);
    const Manifest& restored = reading.manifest();
    // Six here means the one picture that was in the target plus the five added.
    bool printed = restored.items.size() == 6;
    // The link has no file and is passed over. The hash is tested by itself first, so a missing
    // one can't pass by matching a file that gave none.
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
    // A file that did not arrive gives a blank item, so the comparisons below fail instead of
    // following a bad iterator.
    const auto at = [&files](const std::string& name) {
        const auto found = files.find(name);
        return found == files.end() ? LibraryItem() : found->second;
    };
    check("restore: each keeps its board, tags, star and icon set",
          at("a.png").folder == "Moodboard" && at("b.png").tags == std::vector<std::string>{"blue"} &&
              at("c.png").starred && at("mark.svg").kind == "icon" && at("mark.svg").rare().setId == "set-1");

    // Three pictures with two suffixes each make six files that must exist, while the icon must
    // not have the first kind.
    bool thumbs = !fs::exists(target / "thumbs" / "mark.svg.thumb.v2.jpg", ignored);
    for (const char* name : {"a.png", "b.png", "c.png"})
        for (const char* suffix : {".thumb.v2.jpg", ".grid.v1.jpg"})
            thumbs = thumbs && fs::exists(target / "thumbs" / (std::string(name) + suffix), ignored);
    check("restore: every picture has both thumbnails, an icon none", thumbs);

    const fs::path alone = root / "Alone";
    fs::create_directories(alone, ignored);
    saveList(alone, Manifest());
    try {
        // The same picture goes into an empty library by the ordinary way in, which gives
        // thumbnails to compare byte for byte with the restored ones.
        IconPaint::ingest({(old / "files" / "a.png").string()}, std::nullopt, std::nullopt, std::nullopt,
                          LibraryStore(alone));
    } catch (const std::exception&) {
        reportThrown("restore: saving a picture alone");
    }
    check("restore: a thumbnail made in a pass is the one made alone",
          sameBytes(target / "thumbs" / "a.png.thumb.v2.jpg", alone / "thumbs" / "a.png.thumb.v2.jpg") &&
              sameBytes(target / "thumbs" / "a.png.grid.v1.jpg", alone / "thumbs" / "a.png.grid.v1.jpg"));

    // The merge run names a brought cover by the new id and the old name's last extension.
    const LibraryItem* restoredLink = firstLink(restored);
    check("restore: a link gets its cover back under its new name, and its page's name",
          restoredLink && restoredLink->rare().previewImage == restoredLink->id + ".jpg" &&
              restoredLink->rare().previewTitle == "A page's own name" &&
              readFile(target / "thumbs" / *restoredLink->rare().previewImage) == cover);

    // Here the old library itself is merged, not its backup, so the cover has to come straight
    // from its thumbs folder.
    const fs::path merged = root / "Merged";
    fs::create_directories(merged / "files", ignored);
    saveList(merged, Manifest());
    try {
        LibraryArchive::merge(old.string(), merged, {});
    } catch (...) {
        // a merge that failed shows in the check below
    }
    const LibraryReading mergedReading(merged);
    const LibraryItem* mergedLink = firstLink(mergedReading.manifest());
    // Only the cover's presence is asked for; unlike the restore check, neither its name nor its
    // bytes are compared.
    check("restore: a merged library's link keeps its cover too",
          mergedLink && mergedLink->rare().previewImage &&
              fs::exists(merged / "thumbs" / *mergedLink->rare().previewImage, ignored));

    linkCovers(root);
    // Now all six count as duplicates, since a.png and its copy both match the picture already
    // restored.
    const auto again = restoreInto(backup, target);
    bool pendingEmpty = true;
    // A pending folder that does not exist sets the error, the loop is skipped and the folder
    // counts as empty. Any entry at all fails the check.
    for (fs::directory_iterator entry(target / "pending", ignored), end; !ignored && entry != end; ++entry)
        pendingEmpty = false;
    check("restore: again, everything is already here and nothing waits behind",
          again && again->added == 0 && again->duplicates == 6 && LibraryReading(target).manifest().items.size() == 6 &&
              LibraryArchive::restoreSummaryText(again->added, again->duplicates, again->failed, again->failedTitles) ==
                  "Everything is already here" &&
              pendingEmpty);

    countedRestores(root, backup, target);
    stoppedRestore(root);
    removeFolder(root);
}

} // namespace roza::SelfTest
