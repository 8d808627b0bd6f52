/*
 * Moves a library by copying its folder, switching the preferences to the copy and marking the old
 * folder as moved; the source's files are not deleted here. A move claims the one process-wide
 * slot, checks the two folders, and lists the files and sizes in a Plan that the later steps read
 * and correct. Cloud files are brought down and the bulk is copied while the library stays usable.
 * Then the source's lines are held for a last catch-up, a check of the copy and the switch. A
 * refusal is a thrown LibraryActionError, and a failure after copying has begun takes back what
 * the plan says was tried.
 */
#include "library/LibraryMove.h"

#include "base/Files.h"
#include "base/PropertyList.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "library/JournalBases.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/SyncIdentity.h"
#include "platform/CloudPlace.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileHere.h"
#include "platform/Places.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza::LibraryMove {

namespace {

// The text is all a refusal carries, so plan and run recognise a folder that is still in the cloud
// by comparing the message with kFolderInCloudText. That constant must not be reworded at the
// throwing place alone.
[[noreturn]] void refuse(std::string_view text) { throw LibraryActionError(std::string(text)); }

bool isDirectory(const Path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// stat(2), which follows links: a list reached through a link still counts.
bool isRegularFile(const Path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The names in a folder, without "." and ".."; nothing when it cannot be listed.
std::optional<std::vector<std::string>> listNames(const Path& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(directory);
    return names;
}

// The test is made by subtraction, which cannot wrap: with b = 5, any a above the maximum minus 5
// gives the maximum instead of a small wrapped sum. A huge size therefore fails a room check
// rather than slipping through it.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string lastComponent(std::string_view relative) {
    const auto slash = relative.rfind('/');
    return std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

// A library walk takes dot names too and refuses when a file can't be examined, because a file
// left out would be missing from the copy. A visible walk skips dot names and passes over such
// files. A folder that can't be opened is refused in both.
enum class WalkKind { library, visible };

// The length of this prefix is where relative names begin, so it must end in exactly one slash:
// "/a/lib" and "/a/lib/" both give 7 characters.
std::string prefixOf(const Path& root) {
    std::string prefix = root.string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

// What a walk finds, in the order found: gathered first and put into the map in one go, so the map
// grows once instead of rehashing all the way.
using Found = std::vector<std::pair<std::string, std::uint64_t>>;

void walkFolder(DIR* directory, std::size_t prefixSize, std::string& path, bool atRoot, WalkKind kind, Found& files);

// Opens the folder whose path `path` holds (with a trailing "/"), `name` in the folder open as
// `parent` (or by its whole path, for the root), and walks it. A folder that vanished since it was
// listed is passed over, as a file is.
void walkBelow(int parent, std::string_view name, std::size_t prefixSize, std::string& path, bool atRoot, WalkKind kind,
               Found& files) {
    DIR* directory = nullptr;
    if (parent < 0) {
        directory = ::opendir(path.c_str());
    } else {
        // Opening by name from the parent's descriptor keeps the walk in the folder that was
        // listed. With O_NOFOLLOW, a folder replaced by a link since the listing fails to open and
        // is refused instead of leading the walk elsewhere.
        const int opened = ::openat(parent, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (opened < 0 && errno == ENOENT) return;
        // On success the directory stream owns the descriptor and closedir closes it, so it is
        // closed here only when fdopendir fails.
        if (opened >= 0 && !(directory = ::fdopendir(opened))) ::close(opened);
    }
    if (!directory) {
        if (kind == WalkKind::library && isDataless(Path(path.substr(0, path.size() - 1)))) refuse(kFolderInCloudText);
        refuse(kReadFailedText);
    }
    // A refusal deeper in the walk is thrown through every open level, and this closes each
    // level's directory on the way out.
    struct Closer {
        DIR* directory;
        ~Closer() { ::closedir(directory); }
    } closer{directory};
    walkFolder(directory, prefixSize, path, atRoot, kind, files);
}

// Walks the open folder whose path `path` holds; the path grows and shrinks back as the walk goes
// down and up, so an entry costs no path of its own. The listing's own entry types spare a stat of
// each folder and link: a file costs one fstatat, a folder one openat from its parent.
void walkFolder(DIR* directory, std::size_t prefixSize, std::string& path, bool atRoot, WalkKind kind, Found& files) {
    const int descriptor = ::dirfd(directory);
    // The length to cut the shared path back to after each subfolder; without that the next entry
    // would be named below the folder just left.
    const std::size_t folderSize = path.size();
    while (dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The disk's own folders are skipped only at the top of the walk, where they appear when
        // the root is a whole disk. The same name further down is treated as ordinary content.
        if (atRoot && isDiskHiddenFolder(name)) continue;
        if (kind == WalkKind::visible && name.front() == '.') continue;
        unsigned char type = entry->d_type;
        std::uint64_t size = 0;
        // Some filesystems don't give a type in the listing, so DT_UNKNOWN is settled by the same
        // fstatat that gives a file its size. Links match neither branch below and are left out of
        // the result, whether the listing names them as links or the fstatat finds them.
        if (type == DT_REG || type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT || kind == WalkKind::visible) continue;
                refuse(kReadFailedText);
            }
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
            size = static_cast<std::uint64_t>(status.st_size);
        }
        if (type == DT_DIR) {
            path.append(name).push_back('/');
            walkBelow(descriptor, name, prefixSize, path, false, kind, files);
            path.resize(folderSize);
        } else if (type == DT_REG) {
            std::string relative;
            // With the root "/a/lib/" (7 characters), the folder "/a/lib/canvas/" and the name
            // "x", the relative name is "canvas/x". The min keeps the start within the path, since
            // append throws when asked to start past the end.
            relative.reserve(folderSize - std::min(prefixSize, folderSize) + name.size());
            relative.append(path, std::min(prefixSize, folderSize)).append(name);
            files.emplace_back(std::move(relative), size);
        }
    }
}

// Names are made relative to root even when the walk starts lower: walking ".roza-sync" with the
// copy as root gives names starting with ".roza-sync/", which match the plan's. Entries already in
// files stay, and a name found again takes the new size.
void walkFrom(const Path& root, const Path& folder, WalkKind kind, FileMap& files) {
    const std::string prefix = prefixOf(root);
    std::string path = folder.string();
    if (path.empty() || path.back() != '/') path.push_back('/');
    Found found;
    walkBelow(-1, {}, prefix.size(), path, folder == root, kind, found);
    files.reserve(files.size() + found.size());
    for (auto& [relative, size] : found) files.insert_or_assign(std::move(relative), size);
}

} // namespace

// --- folder paths and walks ----------------------------------------------------------------------

namespace {

// realpath(3) of the path, when it answers.
std::optional<std::string> realPathOf(const std::string& path) {
    // Given no buffer, realpath allocates the result with malloc, so it must go back through free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

} // namespace

// Gives one spelling to a path that need not exist yet. If "/data/link" leads to "/mnt/disk" and
// "new" is missing, "/data/link/new/lib" becomes "/mnt/disk/new/lib": the shortening stops at
// "/data/link", takes its real path and appends the two remaining parts.
Path resolvedURL(std::string_view path) {
    std::string text(path);
    if (auto real = realPathOf(text)) return Path(*real);
    if (text.empty() || text.front() != '/') {
        std::error_code error;
        text = fs::current_path(error).string() + "/" + text;
    }
    // ".." is folded as text before any link is looked at: "link/../new" is the link's own folder's
    // "new", not its target's neighbour.
    std::vector<std::string_view> kept;
    for (const std::string_view piece : splitNonEmpty(text, '/')) {
        if (piece == ".") continue;
        if (piece == "..") {
            // A ".." at the top has nothing to remove and stays at the root.
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(piece);
    }
    // The nearest part that exists takes its real path; the rest follows it as written.
    for (std::size_t existing = kept.size();; --existing) {
        std::string head;
        for (std::size_t i = 0; i < existing; ++i) head += "/" + std::string(kept[i]);
        if (head.empty()) head = "/";
        std::error_code error;
        if (fs::exists(head, error)) {
            std::string out = realPathOf(head).value_or(head);
            for (std::size_t i = existing; i < kept.size(); ++i) {
                if (out.empty() || out.back() != '/') out += '/';
                out += kept[i];
            }
            return Path(out);
        }
        if (existing == 0) return Path(head);
    }
}

bool isSameFolder(const Path& first, const Path& second) {
    return resolvedURL(first.string()) == resolvedURL(second.string());
}

// Compares whole components, so "/a/lib2" is not inside "/a/lib", while a folder counts as inside
// itself. Only the text is looked at: links and ".." have to be resolved before the call for the
// answer to mean anything.
bool isInside(const Path& folder, const Path& container) {
    const std::string folderText = folder.string(), containerText = container.string();
    const auto pieces = splitNonEmpty(folderText, '/');
    const auto within = splitNonEmpty(containerText, '/');
    if (pieces.size() < within.size()) return false;
    return std::equal(within.begin(), within.end(), pieces.begin());
}

bool isDiskHiddenFolder(std::string_view name) {
    // The per-user trash folder carries the user id, which is read once and kept for the life of
    // the process.
    static const std::string trash = ".Trash-" + std::to_string(::getuid());
    return name == ".Trashes" || name == ".Spotlight-V100" || name == ".fseventsd" || name == ".TemporaryItems" ||
           name == ".DocumentRevisions-V100" || name == ".PKInstallSandboxManager" || name == "lost+found" ||
           name == trash;
}

void walk(const Path& root, const Path& folder, FileMap& files) { walkFrom(root, folder, WalkKind::library, files); }

void walkVisible(const Path& root, const Path& folder, FileMap& files) {
    walkFrom(root, folder, WalkKind::visible, files);
}

// Empty means nothing but dot names, so a folder that holds only a ".DS_Store" can still be
// chosen. A folder that can't be listed is refused instead of being taken for empty.
bool isEmptyFolder(const Path& folder) {
    auto names = listNames(folder);
    if (!names) refuse(kReadFailedText);
    return std::all_of(names->begin(), names->end(), [](const std::string& name) { return name.front() == '.'; });
}

// Relies on rmdir refusing a folder with content. File-manager leftovers are deleted only when
// nothing else is there: ".DS_Store" with "._a" goes, but ".DS_Store" with "notes" is left
// untouched, both files included.
void removeMadeFolder(const Path& folder) {
    if (::rmdir(folder.c_str()) == 0) return;
    auto names = listNames(folder).value_or(std::vector<std::string>{});
    if (names.empty()) return;
    const bool onlyLeftovers = std::all_of(names.begin(), names.end(), [](const std::string& name) {
        return name == ".DS_Store" || name.starts_with("._");
    });
    if (!onlyLeftovers) return;
    for (const std::string& name : names) ::unlink((folder / name).c_str());
    ::rmdir(folder.c_str());
}

// The target may not exist yet, so the nearest existing folder above it is measured. Nothing means
// the space is unknown, and the callers then go on without a room check.
std::optional<std::uint64_t> freeSpace(const Path& folder) {
    std::string path = folder.string();
    while (!somethingAt(path)) {
        if (path.empty() || path == "/") return std::nullopt;
        path = Path(path).parent_path().string();
    }
    struct statvfs disk {};
    if (::statvfs(path.c_str(), &disk) != 0) return std::nullopt;
    // f_bavail counts the blocks an ordinary user may fill, without those reserved for root, in
    // units of f_frsize. The result is rounded down to whole KiB, so 5000 bytes count as 4096.
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * static_cast<std::uint64_t>(disk.f_frsize);
    return free / 1024 * 1024;
}

// Orders by component, not by the whole text. "a/b" comes before "a-b/c" because "a" is shorter
// than "a-b", although "-" sorts before "/" as a byte. This keeps a folder's content together, and
// a path comes before anything below it.
bool pathOrder(std::string_view first, std::string_view second) {
    const auto a = splitNonEmpty(first, '/');
    const auto b = splitNonEmpty(second, '/');
    const std::size_t shared = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (a[i] == b[i]) continue;
        // std::string_view compares its characters as unsigned bytes.
        return a[i] < b[i];
    }
    return a.size() < b.size();
}

// --- the module settings -------------------------------------------------------------------------

std::function<bool(const Path&)> isDataless = [](const Path& file) {
    return FileHere::state(file.string()) == FileHere::State::inCloud;
};
// The throw is not the user's message: fetch catches it and either refuses with its own text or,
// when the file has vanished, counts the file as done.
std::function<void(const Path&)> startDownload = [](const Path& file) {
    if (!FileHere::fetch(file.string())) throw LibraryActionError("The download didn't start");
};
// By default no download is reported as failed, so an unsuccessful one ends through the stall
// limits in fetch.
std::function<bool(const Path&)> downloadFailed = [](const Path&) { return false; };
std::function<DiskUsage(const Path&)> downloadProgress = [](const Path& file) {
    struct stat status {};
    DiskUsage usage;
    // Counts the disk blocks really allocated, in the fixed 512-byte unit of st_blocks, so the
    // number can grow while content arrives even if the file's stated length doesn't change. A
    // missing file gives the default usage.
    if (::lstat(file.c_str(), &status) == 0) usage.bytes = static_cast<std::uint64_t>(status.st_blocks) * 512;
    return usage;
};
// These three are in seconds: the pause between looks at the downloads, the time without progress
// after which a fetch that isn't moving is refused, and the least time allowed to one that is
// still moving.
double pollInterval = 0.5;
double stallLimit = 60;
double minimumWait = 900;

// Takes a snapshot of the module's settings that install can put back later. The values are given
// by position, so their order has to match the members of Settings.
Settings Settings::current() {
    return {LibraryMove::isDataless,       LibraryMove::startDownload, LibraryMove::downloadFailed,
            LibraryMove::downloadProgress, LibraryMove::pollInterval,  LibraryMove::stallLimit,
            LibraryMove::minimumWait};
}

void Settings::install() const {
    // Inside this method a bare name means the member, so the module's own variable needs the
    // qualified name.
    LibraryMove::isDataless = isDataless;
    LibraryMove::startDownload = startDownload;
    LibraryMove::downloadFailed = downloadFailed;
    LibraryMove::downloadProgress = downloadProgress;
    LibraryMove::pollInterval = pollInterval;
    LibraryMove::stallLimit = stallLimit;
    LibraryMove::minimumWait = minimumWait;
}

// --- checks and plan -----------------------------------------------------------------------------

void Plan::recomputeTotal() {
    // The total is derived from files and goes stale when they change. copyAll, catchUp and
    // recopyLive recompute it after their changes, and bringDown bases its room calculation on it.
    total = 0;
    for (const auto& [relative, bytes] : files) total = saturatingAdd(total, bytes);
}

// Asks for a tenth more than the files' own bytes: 1000 needs 1100 free.
std::uint64_t roomFor(std::uint64_t bytes) { return saturatingAdd(bytes, bytes / 10); }

// A missing or empty choice becomes the library folder itself. A choice with content gets a
// subfolder named after the library: choosing "/mnt/disk" for "/home/a/Pics" gives
// "/mnt/disk/Pics". The fixed name serves a library whose path has no last component.
Path targetFolder(const Path& chosen, const Path& library) {
    struct stat status {};
    if (::stat(chosen.c_str(), &status) != 0) return chosen;
    if (!S_ISDIR(status.st_mode)) refuse("That's a file. Choose a folder.");
    if (isEmptyFolder(chosen)) return chosen;
    std::string name = library.filename().string();
    if (name.empty() || name == "/") name = "Roza Library";
    return chosen / name;
}

void checkWritable(const Path& target) {
    std::error_code error;
    fs::create_directories(target, error);
    if (error || !isDirectory(target)) refuse(kCannotSaveText);
    const Path check = target / kCheckFileName;
    // A real write finds a full or read-only disk, which the folder's permissions alone would not
    // show. The check file is removed before the result is judged, so a failed write doesn't leave
    // it behind.
    const int file = createFresh(check);
    if (file < 0) refuse(kCannotSaveText);
    const bool written = ::write(file, "roza", 4) == 4;
    ::close(file);
    ::unlink(check.c_str());
    if (!written) refuse(kCannotSaveText);
}

Plan plan(const Path& library, const Path& chosenFolder) {
    const Path source = resolvedURL(library.string());
    if (!isDirectory(source)) refuse("That library's folder is missing");
    if (!isRegularFile(source / LibraryStore::kListName)) refuse("That folder isn't a Roza library");
    const Path chosen = resolvedURL(chosenFolder.string());
    // Has to come before the isInside test, which is also true for the library's own folder and
    // would give the less fitting message.
    if (chosen.string() == source.string()) refuse("The library is already there");
    if (isInside(chosen, source)) refuse("Choose a folder outside the library");
    // Asked of the chosen folder before a target is derived from it; otherwise a folder that is
    // itself a library would count as merely non-empty, and the new library would be nested inside
    // it.
    if (isRegularFile(chosen / LibraryStore::kListName)) refuse("That folder already has a library");
    const Path target = targetFolder(chosen, source);
    if (isRegularFile(target / LibraryStore::kListName)) refuse("That folder already has a library");
    if (somethingAt(target) && !isEmptyFolder(target)) refuse("That folder isn't empty. Choose an empty one.");
    if (isInside(target, source)) refuse("Choose a folder outside the library");

    // Has to be asked before checkWritable, which creates the folder. The answer becomes madeDest,
    // which decides whether a failed move may remove the destination folder itself.
    const bool existed = somethingAt(target);
    checkWritable(target);
    Plan made;
    made.source = source;
    made.dest = target;
    made.madeDest = !existed;
    try {
        try {
            walk(source, source, made.files);
        } catch (const LibraryActionError& error) {
            // The walk knows only that some folder is in the cloud; here the text is exchanged for
            // one that names the cloud service of this library.
            if (std::string_view(error.message()) == kFolderInCloudText) refuse(stillInCloudText(source));
            throw;
        }
        made.recomputeTotal();
        const auto free = freeSpace(target);
        if (free && *free < roomFor(made.total)) refuse(kNoRoomText);
    } catch (...) {
        if (made.madeDest) removeMadeFolder(target);
        throw;
    }
    return made;
}

// Gives the name of the file a placeholder stands for. The 8 characters taken off are the leading
// dot and the 7 of ".icloud": "canvas/.a.png.icloud" gives "canvas/a.png". A name of just those 8
// characters stands for nothing.
std::optional<std::string> placeholderFile(std::string_view relative) {
    const auto slash = relative.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    if (!name.starts_with('.') || !name.ends_with(".icloud") || name.size() <= 8) return std::nullopt;
    std::string file(name.substr(1, name.size() - 8));
    if (slash == std::string_view::npos) return file;
    return std::string(relative.substr(0, slash)) + "/" + file;
}

std::string stillInCloudText(const Path& folder) {
    return stillInCloudText(CloudPlace::classify(folder, Places::homeFollowingOverride()));
}

std::string stillInCloudText(const std::optional<CloudPlace>& place) {
    std::string name = "the cloud";
    if (place && place->service != CloudPlace::Service::other) name = std::string(CloudPlace::progressWord(place));
    return "Some pictures are still only in " + name + ". Check you're online. Nothing moved.";
}

// --- bringing files down -------------------------------------------------------------------------

namespace {

// "NSURLFileSizeKey" of a placeholder's property list; 0 when it cannot be read.
std::uint64_t placeholderBytes(const Path& standIn) {
    auto list = readFile(standIn);
    // An unknown size counts as 0, so such a file adds nothing to the room checks or to the time
    // allowed for its download.
    return list ? PropertyList::unsignedMember(*list, "NSURLFileSizeKey").value_or(0) : 0;
}

struct Nudges {
    std::mutex lock;
    int running = 0;
};

Nudges& nudges() {
    // Never deleted, because a detached nudge thread may still be running while the process ends
    // and must find the lock and the count alive.
    static auto* shared = new Nudges;
    return *shared;
}

// A null flag means that the caller offers no way to stop.
bool isSet(const CancelFlag* cancel) { return cancel && cancel->isSet(); }

} // namespace

std::vector<Waiting> waitingFiles(const Plan& plan, bool icloud) {
    FileMap files;
    // Walks the disk afresh instead of using the plan's files, since bringDown calls this again
    // after each fetch to learn what is still missing. The map has no useful order, so the entries
    // are sorted before they are looked at.
    walk(plan.source, plan.source, files);
    std::vector<std::pair<std::string, std::uint64_t>> entries(files.begin(), files.end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return pathOrder(a.first, b.first); });
    std::vector<Waiting> waiting;
    for (const auto& [relative, bytes] : entries) {
        // Only in an iCloud library does such a name mark a placeholder; elsewhere it is an
        // ordinary file and is tested like the others.
        if (icloud) {
            if (auto file = placeholderFile(relative)) {
                Waiting item;
                item.file = plan.source / *file;
                item.standIn = plan.source / relative;
                item.standInRel = relative;
                item.bytes = placeholderBytes(*item.standIn);
                waiting.push_back(std::move(item));
                continue;
            }
        }
        if (isDataless(plan.source / relative)) {
            Waiting item;
            item.file = plan.source / relative;
            item.bytes = bytes;
            waiting.push_back(std::move(item));
        }
    }
    return waiting;
}

// True when neither the file nor its placeholder exists, meaning that it was deleted while being
// waited for. fetch counts such a file as done, as there is nothing left to bring down.
bool isGone(const Waiting& waiting) {
    if (somethingAt(waiting.file)) return false;
    if (!waiting.standIn) return true;
    return !somethingAt(*waiting.standIn);
}

// Reading one byte makes the filesystem supply the content, and the byte itself isn't needed. The
// read can block for long, hence a thread of its own. The caller must already have raised the
// running count, because this lowers it at the end even when the file can't be opened.
void nudge(const Path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(descriptor, &byte, 1);
        ::close(descriptor);
    }
    std::lock_guard guard(nudges().lock);
    --nudges().running;
}

int nudgesRunning() {
    std::lock_guard guard(nudges().lock);
    return nudges().running;
}

// Works in rounds: ask for files up to the limit, sleep, then look at each file asked for. An
// index leaves pending only when its file has arrived or vanished, so an empty pending list means
// that nothing is waited for any more. Failure, cancelling and stalling all leave by a throw.
void fetch(const std::vector<Waiting>& waiting, const Plan& plan, const CancelFlag* cancel,
           const FetchProgress& progress) {
    using Clock = std::chrono::steady_clock;
    const int count = static_cast<int>(waiting.size());
    std::vector<std::size_t> pending;
    for (std::size_t index = 0; index < waiting.size(); ++index) pending.push_back(index);
    std::map<std::size_t, Clock::time_point> asked;
    std::map<std::size_t, std::uint64_t> lastBytes;
    std::set<std::size_t> nudged;
    int done = 0;
    auto lastProgress = Clock::now();
    auto report = [&](int finished) {
        if (progress) progress(finished, count);
    };
    auto drop = [&](std::size_t index) {
        asked.erase(index);
        pending.erase(std::remove(pending.begin(), pending.end(), index), pending.end());
        ++done;
    };

    report(0);
    while (!pending.empty()) {
        if (isSet(cancel)) refuse(kStoppedText);
        // Loops over a copy because drop removes from pending. The later loop over asked copies
        // its map for the same reason.
        for (const std::size_t index : std::vector<std::size_t>(pending)) {
            if (asked.count(index) || asked.size() >= kMostAskedAtOnce) continue;
            const Waiting& item = waiting[index];
            if (somethingAt(item.file) || (item.standIn && somethingAt(*item.standIn))) {
                try {
                    startDownload(item.file);
                    asked[index] = Clock::now();
                } catch (...) {
                    // A start that fails is excused only if the file was deleted in the meantime;
                    // if it is still there, its content can't be had and the move must not go on.
                    if (!isGone(item)) refuse(stillInCloudText(plan.source));
                    drop(index);
                }
            } else {
                drop(index);
            }
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(pollInterval));
        if (isSet(cancel)) refuse(kStoppedText);

        bool moving = false;
        bool changed = false;
        for (const auto& [index, when] : std::map<std::size_t, Clock::time_point>(asked)) {
            const Waiting& item = waiting[index];
            // Existing isn't enough: the content must be local and the placeholder gone, or the
            // following walk would list the file as waiting again.
            const bool here =
                somethingAt(item.file) && !isDataless(item.file) && !(item.standIn && somethingAt(*item.standIn));
            if (here || isGone(item)) {
                drop(index);
                changed = true;
                continue;
            }
            if (downloadFailed(item.file)) refuse(stillInCloudText(plan.source));
            const DiskUsage usage = downloadProgress(item.file);
            // The first look at a file only records its bytes; from the second on, growth counts
            // as progress. One growing file is enough to restart the stall clock for the whole
            // batch.
            if (auto last = lastBytes.find(index); last != lastBytes.end() && last->second < usage.bytes)
                changed = true;
            lastBytes[index] = usage.bytes;
            if (usage.downloading || (item.standIn && somethingAt(*item.standIn))) moving = true;
            const double waited = std::chrono::duration<double>(Clock::now() - when).count();
            if (waited > kNudgeAfterSeconds && !nudged.count(index)) {
                {
                    std::lock_guard guard(nudges().lock);
                    // The limit covers the whole process, not this call alone. At the limit the
                    // file isn't marked as nudged, so it gets another chance in the next round.
                    if (nudges().running > kMostNudges - 1) continue;
                    ++nudges().running;
                }
                std::thread([file = item.file] { nudge(file); }).detach();
                nudged.insert(index);
            }
        }
        if (changed) {
            report(done);
            lastProgress = Clock::now();
        } else {
            const double stalled = std::chrono::duration<double>(Clock::now() - lastProgress).count();
            if (stalled > stallLimit) {
                // Two limits apply once nothing has changed for stallLimit. With the default
                // settings, 61 idle seconds end a fetch in which no file shows signs of moving.
                // One that is still moving may stay idle for 900 seconds, or longer if the bytes
                // asked for need more at the allowed rate.
                if (!moving) refuse(stillInCloudText(plan.source));
                std::uint64_t inFlight = 0;
                bool overflow = false;
                for (const auto& entry : asked) {
                    const std::uint64_t bytes = waiting[entry.first].bytes;
                    if (inFlight > std::numeric_limits<std::uint64_t>::max() - bytes) overflow = true;
                    inFlight += bytes;
                }
                // When the sum has wrapped it means nothing, so 0 is used and minimumWait alone
                // decides.
                const double forSize = overflow ? 0 : static_cast<double>(inFlight) / kBytesPerSecondAllowed;
                if (stalled >= std::max(minimumWait, forSize)) refuse(stillInCloudText(plan.source));
            }
        }
    }
}

// True means that files on disk have changed and the plan is out of date, so move plans again.
// False means that nothing was waiting and the plan still holds.
bool bringDown(const Plan& plan, const CancelFlag& cancel, const FetchProgress& progress) {
    auto waiting = waitingFiles(plan, plan.icloud);
    if (waiting.empty()) return false;

    std::uint64_t allBytes = 0, placeholderSum = 0, standingFor = 0;
    for (const Waiting& item : waiting) {
        allBytes = saturatingAdd(allBytes, item.bytes);
        if (item.standInRel)
            if (auto found = plan.files.find(*item.standInRel); found != plan.files.end())
                placeholderSum = saturatingAdd(placeholderSum, found->second);
        if (item.standIn) standingFor = saturatingAdd(standingFor, item.bytes);
    }
    // The cap keeps the subtraction in the next step from wrapping, as the sizes are unsigned.
    placeholderSum = std::min(placeholderSum, plan.total);
    // The plan counts the small placeholders, but the copy will hold the real files. With a total
    // of 1000 that includes a 200-byte placeholder for 5000 bytes, the copy needs 5000 + 800 =
    // 5800. Cloud files without a placeholder are in the total at full size already.
    const std::uint64_t copyNeed = saturatingAdd(standingFor, plan.total - placeholderSum);
    struct stat library {
    }, destination{};
    const bool sameDisk = ::stat(plan.source.c_str(), &library) == 0 && ::stat(plan.dest.c_str(), &destination) == 0 &&
                          library.st_dev == destination.st_dev;
    // On one disk the downloads and the copy share the room: in the example above 5800 + 5000 =
    // 10800, which roomFor raises to 11880. On two disks each is checked for its own part.
    const std::uint64_t destNeed = sameDisk ? saturatingAdd(copyNeed, allBytes) : copyNeed;
    if (auto free = freeSpace(plan.dest); free && *free < roomFor(destNeed)) refuse(kNoRoomText);
    if (!sameDisk)
        if (auto free = freeSpace(plan.source); free && *free < roomFor(allBytes))
            refuse("Not enough space on this computer to bring it down. Nothing moved.");

    // More files can turn up as waiting during a fetch, so the library is looked at again after
    // each pass. If something is still waiting after the third, the library is changing too fast
    // to follow.
    for (int pass = 0; pass < 3; ++pass) {
        fetch(waiting, plan, &cancel, progress);
        if (cancel.isSet()) refuse(kStoppedText);
        waiting = waitingFiles(plan, plan.icloud);
        if (cancel.isSet()) refuse(kStoppedText);
        if (waiting.empty()) return true;
    }
    refuse(kChangedText);
}

// --- copy, catch-up, live copy, verify, take back ------------------------------------------------

namespace {

bool isSyncRecord(std::string_view relative) { return relative.starts_with(".roza-sync/"); }

// The library list is copied last, after the sync records, because its presence is what makes plan
// regard a folder as a library. A copy broken off earlier therefore doesn't look like one.
int copyGroup(std::string_view relative) {
    if (relative == LibraryStore::kListName) return 2;
    if (isSyncRecord(relative)) return 1;
    return 0;
}

std::vector<std::string> inPathOrder(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return pathOrder(a, b); });
    return paths;
}

// A copy of a regular file with its data, mode, times and user attributes; whatever was at the
// destination is unlinked first.
bool copyFile(const Path& from, const Path& to) {
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) return false;
    try {
        // Flushed all at once before the copy is switched to (flushCopy).
        copyExclusive(from, to, false);
    } catch (const std::exception&) {
        return false;
    }
    struct stat status {};
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    if (::stat(from.c_str(), &status) != 0 || ::chmod(to.c_str(), status.st_mode & 07777) != 0) return false;
    return ExtendedAttributes::copyAll(from, to);
}

// Puts every copied file on the disk before anything names the copy.
void flushCopy(const Path& dest) {
    // One syncfs call writes out the whole filesystem that holds the copy, in place of a flush for
    // each file. Failure here still comes before the preferences change, so the move can be taken
    // back.
    const int folder = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::syncfs(folder) != 0) {
        if (folder >= 0) ::close(folder);
        refuse("A file didn't copy. Nothing moved. Check the disk has room.");
    }
    ::close(folder);
}

[[noreturn]] void didNotCopy(std::string_view relative) {
    refuse(lastComponent(relative) + " didn't copy. Nothing moved.");
}

} // namespace

std::vector<std::string> copyOrder(const FileMap& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& entry : files) paths.push_back(entry.first);
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        const int groupA = copyGroup(a), groupB = copyGroup(b);
        if (groupA != groupB) return groupA < groupB;
        return pathOrder(a, b);
    });
    return paths;
}

bool isLiveFile(std::string_view relative) {
    if (relative == LibraryStore::kListName || isSyncRecord(relative) || relative.starts_with("sync/")) return true;
    if (!relative.starts_with("canvas/")) return false;
    // Only files directly in "canvas/" are live: "canvas/a" is, "canvas/a/b" is not.
    const std::string_view name = relative.substr(std::string_view("canvas/").size());
    return !name.empty() && name.find('/') == std::string_view::npos;
}

// Copies one file and returns the size of the copy, or nothing when the source file has vanished,
// which the callers answer by dropping it from the plan. Any other failure is a refusal.
std::optional<std::uint64_t> copyOne(const std::string& relative, Plan& plan, bool linesHeld,
                                     const CancelFlag* cancel) {
    const Path from = plan.source / relative;
    const Path to = plan.dest / relative;
    // bringDown left no placeholders, so one seen now means that the library has changed since it
    // was planned.
    if (plan.icloud && placeholderFile(relative)) refuse(kChangedText);
    if (isDataless(from)) {
        // A download can take many minutes, and while the lines are held every other change to the
        // library would wait for it. Under the lines the move is given up instead.
        if (linesHeld || !cancel) refuse(kChangedText);
        Waiting item;
        item.file = from;
        struct stat status {};
        if (::lstat(from.c_str(), &status) == 0) item.bytes = static_cast<std::uint64_t>(status.st_size);
        fetch({item}, plan, cancel, {});
    }
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error) refuse(kCannotSaveText);
    if (!copyFile(from, to)) {
        struct stat status {};
        // A copy that failed because its source was deleted is no error. Whatever part of it
        // reached the destination is removed, so that verify doesn't find a file the plan no
        // longer has.
        if (::lstat(from.c_str(), &status) != 0 && errno == ENOENT) {
            ::unlink(to.c_str());
            return std::nullopt;
        }
        if (isDataless(from)) refuse(stillInCloudText(plan.source));
        refuse("A file didn't copy. Nothing moved. Check the disk has room.");
    }
    struct stat status {};
    if (::stat(to.c_str(), &status) != 0) return std::uint64_t(0);
    return static_cast<std::uint64_t>(status.st_size);
}

bool copyAll(Plan& plan, const CancelFlag& cancel, const CopyProgress& progress) {
    std::error_code error;
    fs::create_directories(plan.dest, error);
    if (error) refuse(kCannotSaveText);
    // Progress is measured against the total as planned at the start. The result says whether the
    // copied bytes ever reached it; if files vanished or shrank they may not, and move then sends
    // a closing report.
    const std::uint64_t planned = plan.total;
    std::uint64_t copied = 0;
    bool reached = planned == 0;
    for (const std::string& relative : copyOrder(plan.files)) {
        if (cancel.isSet()) refuse(kStoppedText);
        // Noted before copying, so that takeBack also removes a file whose copy broke off halfway.
        // A successful copy doesn't update the size in the plan: if the source grew meanwhile, the
        // old size makes catchUp notice it.
        plan.tried.insert(relative);
        if (auto bytes = copyOne(relative, plan, false, &cancel)) {
            copied = saturatingAdd(copied, *bytes);
            if (copied >= planned) reached = true;
        } else {
            plan.files.erase(relative);
        }
        if (progress) progress(copied, planned, relative);
    }
    plan.recomputeTotal();
    return reached;
}

// Copies files that are new or whose size differs from the plan, and returns how many copies that
// took. Each pass can miss what changes while it runs, so the source is looked at again: after
// three passes a fourth look must find nothing, or the move is refused.
int catchUp(Plan& plan, const CancelFlag& cancel, bool linesHeld) {
    int copiedAgain = 0;
    auto changedFiles = [&plan] {
        FileMap now;
        walk(plan.source, plan.source, now);
        std::vector<std::pair<std::string, std::uint64_t>> changed;
        for (const auto& [relative, bytes] : now) {
            auto known = plan.files.find(relative);
            if (known == plan.files.end() || known->second != bytes) changed.emplace_back(relative, bytes);
        }
        std::sort(changed.begin(), changed.end(),
                  [](const auto& a, const auto& b) { return pathOrder(a.first, b.first); });
        return changed;
    };
    for (int pass = 0; pass < 3; ++pass) {
        const auto changed = changedFiles();
        if (changed.empty()) return copiedAgain;
        for (const auto& [relative, bytes] : changed) {
            if (cancel.isSet()) refuse(kStoppedText);
            plan.tried.insert(relative);
            if (copyOne(relative, plan, linesHeld, &cancel))
                plan.files[relative] = bytes;
            else
                plan.files.erase(relative);
        }
        copiedAgain += static_cast<int>(changed.size());
        plan.recomputeTotal();
    }
    if (!changedFiles().empty()) refuse(kChangedText);
    return copiedAgain;
}

// Must run with the source's lines held. Live files are copied again whatever their size, because
// an edit that keeps the length would not show up in catchUp.
void recopyLive(Plan& plan) {
    std::vector<std::string> live;
    // The names are gathered first because the loop below erases entries from the map.
    for (const auto& entry : plan.files)
        if (isLiveFile(entry.first)) live.push_back(entry.first);
    for (const std::string& relative : inPathOrder(std::move(live))) {
        const Path from = plan.source / relative;
        if (somethingAt(from)) {
            plan.tried.insert(relative);
            if (auto bytes = copyOne(relative, plan, true, nullptr)) {
                // Records the size of the new copy, which verify will compare with the file at the
                // destination.
                plan.files[relative] = *bytes;
            } else {
                plan.files.erase(relative);
                ::unlink((plan.dest / relative).c_str());
            }
        } else if (relative != LibraryStore::kListName) {
            // A live file that is gone from the source must go from the copy too, or a deletion
            // would be undone by the move. The library list is the exception: if it is missing,
            // the copy made earlier stays.
            const Path folder = from.parent_path();
            // A placeholder in its place means that the file went back to the cloud and was not
            // deleted, so removing the copy would lose it.
            if (plan.icloud && somethingAt(folder / ("." + from.filename().string() + ".icloud"))) refuse(kChangedText);
            removeBelow(plan.dest, relative);
            plan.files.erase(relative);
        }
    }
    plan.recomputeTotal();
}

// Compares both ways: each planned file must be a regular file of the planned size, with lstat so
// that a link doesn't pass for one, and the copy may hold no visible file outside the plan. Extra
// dot files are tolerated, since plan accepts a destination that has some.
void verify(const Plan& plan) {
    for (const std::string& relative : copyOrder(plan.files)) {
        struct stat status {};
        const Path to = plan.dest / relative;
        if (::lstat(to.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<std::uint64_t>(status.st_size) != plan.files.at(relative))
            didNotCopy(relative);
    }
    FileMap copy;
    walkVisible(plan.dest, plan.dest, copy);
    for (const auto& entry : copy)
        if (!plan.files.count(entry.first)) refuse("The copy has an extra file. Nothing moved.");
}

void takeBack(const Plan& plan) {
    // Works from names, not from what lies in the folder, so files that the move never planned or
    // tried are left alone. tried is needed besides files because vanished files are erased from
    // the latter.
    std::set<std::string> names = plan.tried;
    for (const auto& entry : plan.files) names.insert(entry.first);
    std::set<std::string> folders;
    for (const std::string& relative : names) {
        // Never through a link: a folder on the way that is a link is left alone.
        removeBelow(plan.dest, relative);
        std::string folder = relative;
        // Collects the folders above each file: "canvas/a/b" gives "canvas/a" and "canvas".
        for (auto slash = folder.rfind('/'); slash != std::string::npos; slash = folder.rfind('/')) {
            folder.resize(slash);
            if (!folder.empty()) folders.insert(folder);
        }
    }
    std::vector<std::string> ordered(folders.begin(), folders.end());
    // A folder's path is longer than its parent's, so sorting by length removes inner folders
    // first; the other way round the parents would not yet be empty.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : ordered) {
        struct stat status {};
        const Path path = plan.dest / folder;
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) removeMadeFolder(path);
    }
    if (plan.madeDest) removeMadeFolder(plan.dest);
}

// --- the move ------------------------------------------------------------------------------------

Slot& slot() {
    static auto* shared = new Slot;
    return *shared;
}

// True means that a running move was asked to stop, not that it will. The flag is only looked at
// between steps, and once the final catch-up is over the move runs to its end.
bool cancel() {
    std::lock_guard guard(slot().lock);
    if (!slot().cancel) return false;
    slot().cancel->set();
    return true;
}

std::string run(const Path& library, const Path& chosen, std::optional<Path>& openLibrary, LibraryPrefs& prefs,
                const FetchProgress& fetchProgress, const CopyProgress& copyProgress) {
    auto flag = std::make_shared<CancelFlag>();
    {
        std::lock_guard guard(slot().lock);
        if (slot().cancel) refuse(kBusyText);
        slot().cancel = flag;
    }
    // Set up only after the slot has been taken, so a call refused as busy doesn't clear the flag
    // of the move that is running. It frees the slot on success and on a throw alike.
    struct Leave {
        ~Leave() {
            std::lock_guard guard(slot().lock);
            slot().cancel.reset();
        }
    } leave;
    try {
        return move(library, chosen, openLibrary, prefs, *flag, fetchProgress, copyProgress);
    } catch (const LibraryActionError& error) {
        if (std::string_view(error.message()) == kFolderInCloudText)
            refuse(stillInCloudText(resolvedURL(library.string())));
        throw;
    }
}

// Moving A to B turns the rows A, B, C into B, C: A's row keeps its other members and gets the new
// path, and the old row for B is dropped so that the folder isn't listed twice. Rows without a
// readable path stay as they are. Nothing is returned when no row is affected.
std::optional<JSONValue> repointLibraries(const JSONValue& libraries, const Path& oldFolder, const Path& newFolder) {
    const JSONValue::Array* rows = libraries.arrayValue();
    if (!rows) return std::nullopt;
    JSONValue::Array changed;
    bool repointed = false, dropped = false;
    const std::string newPath = newFolder.string();
    for (const JSONValue& row : *rows) {
        const JSONObject* object = row.objectValue();
        const JSONValue* path = object ? object->find("path") : nullptr;
        const std::string* text = path ? path->stringValue() : nullptr;
        if (text && isSameFolder(*text, oldFolder)) {
            JSONObject moved = *object;
            moved.set("path", JSONValue::string(newPath));
            changed.push_back(JSONValue::object(std::move(moved)));
            repointed = true;
        } else if (text && isSameFolder(*text, newFolder)) {
            dropped = true;
        } else {
            changed.push_back(row);
        }
    }
    if (!repointed && !dropped) return std::nullopt;
    return JSONValue::array(std::move(changed));
}

void switchPrefs(const Path& oldFolder, const Path& newFolder, std::optional<Path>& openLibrary, LibraryPrefs& prefs) {
    // Works on a copy of the preferences, so a throw on the way leaves prefs and openLibrary as
    // they were. The file is read again first, so that changes saved since prefs was loaded are
    // not overwritten; if it can't be read or decoded, the values in memory serve.
    LibraryPrefs changed = prefs;
    if (auto text = readFile(changed.url))
        if (auto value = JSONValue::decode(*text)) changed.data = std::move(*value);

    const bool openIsMoved = openLibrary && isSameFolder(*openLibrary, oldFolder);
    // Comes before the write, so a new folder that can't be opened as a library stops the switch
    // while the file still names the old one.
    if (openIsMoved) LibraryStore(newFolder).ensureLibrary(oldFolder);

    std::vector<PrefValue> members;
    if (const JSONObject* object = changed.data.objectValue()) {
        if (const JSONValue* root = object->find(PrefKeys::libraryRoot.name))
            if (const std::string* text = root->stringValue(); text && isSameFolder(*text, oldFolder))
                members.push_back({PrefKeys::libraryRoot, JSONValue::string(newFolder.string())});
        if (const JSONValue* rows = object->find(PrefKeys::libraries.name))
            if (auto repointed = repointLibraries(*rows, oldFolder, newFolder))
                members.push_back({PrefKeys::libraries, std::move(*repointed)});
    }
    // One write: the file names either the old folder or the new one, never half of each.
    if (!members.empty()) changed.setValues(std::move(members));
    prefs = std::move(changed);
    if (openIsMoved) openLibrary = newFolder;
}

std::string move(const Path& library, const Path& chosen, std::optional<Path>& openLibrary, LibraryPrefs& prefs,
                 const CancelFlag& cancel, const FetchProgress& fetchProgress, const CopyProgress& copyProgress) {
    // Later failures have to undo what this call made on disk, which may include the destination
    // folder.
    Plan current = plan(library, chosen);
    const auto place = CloudPlace::classify(current.source, Places::homeFollowingOverride());
    current.icloud = place && place->service == CloudPlace::Service::icloud;

    try {
        if (bringDown(current, cancel, fetchProgress)) {
            Plan again = plan(library, chosen);
            // The first plan may have created the destination, and the second then finds it
            // existing and would report it as not made here. Without carrying the answer over, a
            // failed move would leave an empty folder behind.
            again.madeDest = current.madeDest;
            again.icloud = current.icloud;
            current = std::move(again);
            if (cancel.isSet()) refuse(kStoppedText);
        }
        if (current.icloud)
            for (const auto& entry : current.files)
                if (placeholderFile(entry.first)) refuse(stillInCloudText(current.source));
    } catch (...) {
        // Nothing has been copied at this point, so removing the folder is enough and takeBack
        // isn't needed.
        if (current.madeDest) removeMadeFolder(current.dest);
        throw;
    }

    if (!SyncIdentity::cached(current.source) && SyncIdentity::libraryId(current.source)) {
        SyncIdentity::forgetCachedFor(current.source);
        SyncIdentity::ofLibrary(current.source, true);
    }
    SyncIdentity::setAsideStaleRecords(current.dest);

    if (copyProgress) copyProgress(0, current.total, "");
    try {
        const bool reached = copyAll(current, cancel, copyProgress);
        // This round runs without the lines and takes the bulk of what changed during the copy,
        // which leaves little for the round under the lines and keeps others waiting only briefly.
        const int again = catchUp(current, cancel, false);
        if ((!reached || again > 0) && copyProgress) copyProgress(current.total, current.total, "");
    } catch (...) {
        takeBack(current);
        throw;
    }

    // From here until the switch is done, nobody who respects the lines can change the source. A
    // change made after its last copy would stay behind in the old folder.
    LibraryLine::hold(current.source);
    LibraryLine::hold(current.source, LibraryLine::Scope::canvas);
    // release ends the thread's most recent hold, so two calls undo the two holds, and a hold on
    // the destination has to be released before them.
    auto releaseLines = [] {
        LibraryLine::release();
        LibraryLine::release();
    };
    const Path carryRecord = Journal::carryRecordPath(current.dest);
    bool carryWritten = false;
    bool destHeld = false;
    try {
        // The order matters: the live files are renewed and other changes caught up first, then
        // the result is checked and flushed, and only then may the preferences name it.
        recopyLive(current);
        catchUp(current, cancel, true);
        verify(current);
        flushCopy(current.dest);
        // A record that can't be written leaves the bases behind; the move itself is whole.
        carryWritten = Journal::carryIdentity(current.source, current.dest);
        // Opening the copy starts work on it in the background, which waits for its line: a copy
        // taken back is gone before that work looks at it.
        LibraryLine::hold(current.dest);
        // Set only once the line is held, so that the failure path doesn't release a hold it never
        // got and give up one of the source's too early.
        destHeld = true;
        switchPrefs(current.source, current.dest, openLibrary, prefs);
    } catch (...) {
        // The record belongs to a copy that is about to be removed, so it must not outlive it.
        if (carryWritten) ::unlink(carryRecord.c_str());
        // Opening the copy gave it this computer's sync records. Any stale records were set aside
        // before the copy, so everything in its sync folder is the move's own, and goes too.
        try {
            FileMap records;
            walk(current.dest, current.dest / ".roza-sync", records);
            for (const auto& record : records) current.tried.insert(record.first);
        } catch (const LibraryActionError&) {
            // No sync folder: nothing more to take back.
        }
        takeBack(current);
        if (destHeld) LibraryLine::release();
        releaseLines();
        throw;
    }
    // Marked while the source's lines are still held, so that a thread waiting for them can
    // already learn from isMoved, once it gets its turn, that the library has left this folder.
    LibraryLine::markMoved(current.source);
    LibraryLine::release();
    releaseLines();
    return current.dest.string();
}

} // namespace roza::LibraryMove
