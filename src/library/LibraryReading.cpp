#include "library/LibraryReading.h"

#include "base/Text.h"
#include "library/ItemRunScan.h"

#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/MainActor.h"
#include "library/Descriptor.h"
#include "library/ItemRunScan.h"
#include "library/ListCopy.h"
#include "library/ManifestRepair.h"
#include "library/ManifestSlices.h"
#include "library/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

namespace {

// The picture types whose words are read.
constexpr std::array<std::string_view, 11> pictureExtensions = {"png",  "jpg", "jpeg", "heic", "heif", "gif",
                                                                "tiff", "tif", "bmp",  "webp", "avif"};

std::string folderPath(const fs::path& root, const char* name) {
    std::string folder = (root / name).string();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

constexpr std::size_t kRepairSlice = 4096;

// The manifest with the items `found` repaired at their places: copied only when there are any.
std::shared_ptr<const Manifest> withRepaired(std::shared_ptr<const Manifest> manifest, RepairedSlices& found) {
    std::shared_ptr<Manifest> copy;
    for (auto& slice : found) {
        for (auto& [position, item] : slice) {
            if (!copy) copy = std::make_shared<Manifest>(*manifest);
            copy->items.setNode(position, std::make_shared<LibraryItem>(std::move(item)));
        }
    }
    if (copy) return copy;
    return manifest;
}

// The manifest with its items repaired, copied only when the repair changes something. When no id
// repeats, each item's repair looks at that item alone, and the slices of the list run on the pool.
// `settled` says whether the repair rests on the list alone (no icon's SVG file was missing).
std::shared_ptr<const Manifest> repaired(std::shared_ptr<const Manifest> manifest, const fs::path& root,
                                         bool& settled) {
    const ItemList& items = manifest->items;
    ItemRepair repair(root);
    // Each item's own repair is worked out as its id is read for the look for one twice, which
    // throws it away when one is.
    RepairedSlices found((items.size() + kRepairSlice - 1) / kRepairSlice);
    const bool distinct = ItemRepair::noIdTwice(items, kRepairSlice, [&](std::size_t slice, std::size_t position) {
        if (auto item = repair.repairedAlone(items[position], position))
            found[slice].emplace_back(position, std::move(*item));
    });
    if (!distinct) {
        found.assign(1, {});
        for (std::size_t position = 0; position < items.size(); ++position)
            if (auto item = repair.repaired(items[position], position))
                found.back().emplace_back(position, std::move(*item));
    }
    settled = repair.settled();
    return withRepaired(std::move(manifest), found);
}

std::shared_ptr<const ReadMemory::ThumbNames> listThumbs(const fs::path& root) {
    fs::path folder = root / "thumbs";
    ReadMemory& memory = ReadMemory::shared();
    // A local copy's "thumbs" that no longer leads into its shared folder lists nothing.
    if (!libraryFilesFolder(root, "thumbs")) return std::make_shared<const ReadMemory::ThumbNames>();
    if (auto names = memory.cachedListing(folder)) return names;
    // The stamp is taken before the folder is listed, so that a thumbnail written while it is listed
    // leaves the listing uncached rather than kept without it under the folder's new stamp.
    const auto before = ReadMemory::Stamp::read(folder);
    auto names = std::make_shared<ReadMemory::ThumbNames>();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names->insert(it->path().filename().string());
    if (error) names->clear();
    std::shared_ptr<const ReadMemory::ThumbNames> listing = std::move(names);
    memory.storeListing(listing, folder, before);
    return listing;
}

// The lists being parsed now. A thread that wants one of them waits for that parse and takes what
// it left in the read cache rather than parsing the same list beside it: at launch the window, the
// board imports and the upkeep all read the library at once.
struct ListsInParse {
    std::mutex lock;
    std::condition_variable done;
    std::set<std::string> files;
};

ListsInParse& listsInParse() {
    static ListsInParse lists;
    return lists;
}

// Marks a list as being parsed until it goes.
class ParseClaim {
public:
    explicit ParseClaim(std::string file) : file_(std::move(file)) {}
    ParseClaim(const ParseClaim&) = delete;
    ParseClaim& operator=(const ParseClaim&) = delete;
    ~ParseClaim() {
        ListsInParse& lists = listsInParse();
        {
            std::lock_guard guard(lists.lock);
            lists.files.erase(file_);
        }
        lists.done.notify_all();
    }

private:
    std::string file_;
};

std::mutex listOpenedLock;
LibraryReading::ListOpened& installedListOpened() {
    static LibraryReading::ListOpened listOpened;
    return listOpened;
}

void tellListOpened(const fs::path& root) {
    LibraryReading::ListOpened listOpened;
    {
        std::lock_guard guard(listOpenedLock);
        listOpened = installedListOpened();
    }
    if (listOpened) listOpened(root);
}

// What a list file that is there but blank reads as: the read cache keeps this very manifest, so a
// reading can tell it from a list that is missing or empty.
const std::shared_ptr<const Manifest>& blankList() {
    static const auto blank = std::make_shared<const Manifest>(Manifest::empty());
    return blank;
}

// The list of the folder as the read cache holds it, or as parsed now: as read, or with `repair`,
// repaired. The read cache keeps the repaired list beside the one it was made from, so the window
// and every upkeep that reads an unchanged library share one repair of it; a list being parsed or
// repaired on one thread is waited for by the others.
std::shared_ptr<const Manifest> readList(const fs::path& root, bool repair) {
    fs::path file = root / LibraryReading::kListName;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::make_shared<const Manifest>(Manifest::empty());
    ReadMemory& memory = ReadMemory::shared();
    // What the cache already holds that answers the ask, else the list as read when it holds that.
    std::shared_ptr<const Manifest> cached;
    const auto answered = [&]() -> std::shared_ptr<const Manifest> {
        cached = memory.cachedManifest(file);
        if (!cached || !repair) return cached;
        return memory.cachedRepair(file, cached);
    };
    if (auto kept = answered()) return kept;
    ListsInParse& lists = listsInParse();
    {
        std::unique_lock guard(lists.lock);
        while (lists.files.count(file.string())) {
            lists.done.wait(guard);
            guard.unlock();
            if (auto kept = answered()) return kept;
            guard.lock();
        }
        lists.files.insert(file.string());
    }
    const ParseClaim claim(file.string());
    std::shared_ptr<const Manifest> list = cached;
    // Off the main thread, a list replaced a moment ago is read once its stamp can be trusted (at
    // most a tick of the file clock later), so that the parse is kept for every reader after: a pass
    // that began its reading at once had parsed a million items that the window's reading, waiting
    // for it, then parsed again.
    std::optional<ReadMemory::Stamp> before;
    if (!list)
        before = MainActor::isMainThread() ? ReadMemory::Stamp::read(file) : ReadMemory::Stamp::readSettled(file);
    const bool long_ = before && std::uint64_t(before->size) >= ListCopy::kLongFrom;
    // The list read as it stands now, holding the items of the one read or written before that it
    // has unchanged. A long list parsed is kept as its copy for the readings after.
    const auto remembered = [&](Manifest read, bool parsed = true) {
        if (const auto earlier = memory.heldManifest(file))
            read.items.takeIdenticalItems(
                earlier->items, [](std::size_t count, const auto& body) { spreadOverListThreads(count, body); });
        auto kept = memory.rememberManifest(std::make_shared<const Manifest>(std::move(read)), file, before);
        if (parsed && long_) ListCopy::keepLater(kept, file);
        return kept;
    };
    // A long list unchanged since its copy was made is read from the copy, without opening the list, each
    // item repaired as it is read when the copy knows its ids distinct.
    std::optional<ItemRepair> repairRead;
    std::optional<RepairedSlices> repairedRead;
    if (!list && long_) {
        if (repair) repairRead.emplace(root);
        if (auto copied = ListCopy::read(file, *before, repairRead ? &*repairRead : nullptr)) {
            list = remembered(std::move(copied->manifest), false);
            repairedRead = std::move(copied->repaired);
        }
    }
    if (!list) {
        // Opened only once the stamp is taken: a list replaced between an opening and a later stamp
        // would be kept under the stamp of the list replacing it, and the next change, made from
        // it, would write that save away. Replaced after the stamp, it is kept under neither.
        const Descriptor opened(LibraryReading::openList(root));
        tellListOpened(root);
        // A long list is read in slices without holding its text; any other, or one the slices
        // cannot read, whole.
        const auto unreadable = [] {
            Manifest unreadable;
            unreadable.fileUnreadable = true;
            return std::make_shared<const Manifest>(std::move(unreadable));
        };
        // A reading costs what the disk holds of the list: a sparse stretch (which costs nothing to
        // plant) is never read, nor room made for it, and the list is damaged from there on.
        struct stat facts {};
        const bool open = opened.fd >= 0 && ::fstat(opened.fd, &facts) == 0;
        const std::uint64_t claimed = open ? std::uint64_t(std::max<off_t>(0, facts.st_size)) : 0;
        const std::uint64_t held = open ? bytesHeld(opened.fd, claimed) : 0;
        try {
            std::string bytes;
            std::optional<Manifest> sliced;
            if (open && held == claimed) sliced = readManifestInSlices(opened.fd, claimed);
            if (sliced) {
                list = remembered(std::move(*sliced));
            } else if (!open || !readOpenedInto(opened.fd, bytes, JSONParser::padding(), held)) {
                list = unreadable();
            } else if (held < claimed) {
                list = remembered(Manifest::unreadable(bytes));
            } else if (Manifest::isBlank(bytes)) {
                // Remembered as itself, so that a reading from the cache still tells it apart.
                list = memory.rememberManifest(blankList(), file, before);
            } else {
                list = remembered(Manifest::parseInPlace(bytes));
            }
        } catch (const std::bad_alloc&) {
            // A list larger than this process can hold is as unreadable as a damaged one: it is never
            // written over.
            list = unreadable();
        }
    }
    if (!repair) return list;
    // The list kept already for this file, from another reader's parse, may carry its repair.
    if (auto kept = memory.cachedRepair(file, list)) return kept;
    bool settled = false;
    std::shared_ptr<const Manifest> fixed;
    if (repairedRead) {
        settled = repairRead->settled();
        fixed = withRepaired(list, *repairedRead);
    } else {
        fixed = repaired(list, root, settled);
    }
    if (settled) memory.rememberRepair(file, list, fixed);
    return fixed;
}

} // namespace

bool isPictureName(std::string_view name) {
    std::size_t slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string extension = asciiLowercased(last.substr(dot + 1));
    for (std::string_view known : pictureExtensions)
        if (extension == known) return true;
    return false;
}

std::shared_ptr<const Manifest> LibraryReading::sharedList(const fs::path& root) { return readList(root, false); }

int LibraryReading::openList(const fs::path& root) {
    const int fd = openRegularBelow(root, kListName);
    if (fd >= 0 || errno != ELOOP) return fd;
    // A link is followed only to a regular file inside the library folder, opened there without
    // following any link again.
    const fs::path file = root / kListName;
    const auto inside = regularFileInside(file, root);
    std::error_code error;
    const fs::path folder = fs::canonical(root, error);
    if (!inside || error) {
        errno = EXDEV;
        return -1;
    }
    return openRegularBelow(folder, inside->lexically_relative(folder).string());
}

bool LibraryReading::listLeadsOutside(const fs::path& root) {
    const fs::path file = root / kListName;
    struct stat facts {};
    if (::lstat(file.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) return false;
    return !regularFileInside(file, root);
}

std::optional<std::string> LibraryReading::readListBytes(const fs::path& root, std::size_t spareCapacity) {
    const Descriptor list(openList(root));
    struct stat facts {};
    if (list.fd < 0 || ::fstat(list.fd, &facts) != 0) return std::nullopt;
    std::string bytes;
    const std::uint64_t claimed = std::uint64_t(std::max<off_t>(0, facts.st_size));
    if (!readOpenedInto(list.fd, bytes, spareCapacity, bytesHeld(list.fd, claimed))) return std::nullopt;
    return bytes;
}

LibraryReading::ListOpened LibraryReading::setListOpened(ListOpened listOpened) {
    std::lock_guard guard(listOpenedLock);
    return std::exchange(installedListOpened(), std::move(listOpened));
}

int LibraryReading::readWholeList(const fs::path& root, std::string& out, std::size_t spareCapacity) {
    out.clear();
    const Descriptor list(openList(root));
    if (list.fd < 0) return errno ? errno : EIO;
    struct stat facts {};
    if (::fstat(list.fd, &facts) != 0) return errno ? errno : EIO;
    const std::uint64_t claimed = std::uint64_t(std::max<off_t>(0, facts.st_size));
    if (bytesHeld(list.fd, claimed) < claimed) return ENODATA;
    errno = 0;
    if (!readOpenedInto(list.fd, out, spareCapacity, claimed)) return errno ? errno : EIO;
    return 0;
}

void LibraryReading::rememberWritten(std::shared_ptr<const Manifest> written, const fs::path& root) {
    if (!written) return;
    const fs::path file = root / kListName;
    ReadMemory& memory = ReadMemory::shared();
    const std::shared_ptr<const Manifest> before = memory.heldRepair(file);
    const bool repaired = before && ItemRepair::leavesAsRepaired(written->items, before->items, root);
    memory.storeWritten(written, file, repaired);
    // The copy of a long list, for the next reading of it (the next launch among them).
    ListCopy::keepLater(std::move(written), file);
}

LibraryReading::LibraryReading(fs::path root) : root_(std::move(root)) {
    manifest_ = readList(root_, true);
    listBlank_ = manifest_ == blankList();
    thumbs_ = listThumbs(root_);
}

LibraryReading::LibraryReading(fs::path root, Manifest manifest, ThumbNames thumbs)
    : root_(std::move(root)), manifest_(std::make_shared<const Manifest>(std::move(manifest))),
      thumbs_(std::make_shared<const ThumbNames>(std::move(thumbs))) {}

LibraryReading::LiveItems LibraryReading::liveItems() const { return LiveItems(manifest_->items); }

std::size_t LibraryReading::LiveItems::size() const {
    std::size_t count = 0;
    for (const LibraryItem& item : *items_) count += item.deleted ? 0 : 1;
    return count;
}

std::optional<std::string> LibraryReading::thumbFilePath(std::string_view name) const {
    if (name.starts_with('/')) return std::string(name);
    if (thumbs_->find(name) == thumbs_->end()) return std::nullopt;
    return folderPath(root_, "thumbs") + std::string(name);
}

std::optional<std::string> LibraryReading::thumbName(const LibraryItem& item, std::string_view suffix) {
    if (item.kind != "image" && item.kind != "video") return std::nullopt;
    return item.file + std::string(suffix);
}

std::optional<std::string> LibraryReading::thumbPath(const LibraryItem& item) const {
    auto name = thumbName(item, kThumbSuffix);
    return name ? thumbFilePath(*name) : std::nullopt;
}

std::optional<std::string> LibraryReading::gridThumbPath(const LibraryItem& item) const {
    auto name = thumbName(item, kGridThumbSuffix);
    return name ? thumbFilePath(*name) : std::nullopt;
}

bool LibraryReading::waitsForWords(const LibraryItem& item) const {
    if (item.deleted || item.ocr) return false;
    if (item.kind == "image") return !item.file.empty() && isPictureName(item.file);
    if (item.kind == "video") return !item.file.empty() && thumbs_->count(item.file + std::string(kThumbSuffix)) > 0;
    if (item.kind == "link")
        return item.rare().previewImage && thumbs_->count(*item.rare().previewImage) > 0 &&
               isPictureName(*item.rare().previewImage);
    return false;
}

bool LibraryReading::anyWaitsForWords() const {
    // Asked of every reading, after each change too: the runs of items the change left alone are
    // not read again while the thumbnails named are the same.
    static ItemRunScan scan;
    return scan.any(
        manifest_->items, root_.string(), thumbs_, [this](const LibraryItem& item) { return waitsForWords(item); },
        [](const LibraryItem&) { return true; });
}

} // namespace roza
