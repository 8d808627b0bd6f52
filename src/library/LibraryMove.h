#pragma once

// Moving a library to another folder or disk by copy, check and switch: the old folder is never
// changed, a complete copy is made (each file by the kernel's copy, never read here), caught up
// while the library is in use, checked by name and size, and only then do the preferences and the
// open library point at it. Any failure or stop takes the
// copy back and leaves the old library whole, in use. Every failure is a LibraryActionError whose
// text the user reads.
//
// The questions the move asks about the cloud go through the replaceable settings below; checks put
// their own in place and restore them.

#include "library/CancelFlag.h"
#include "library/LibraryPrefs.h"
#include "platform/CloudPlace.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roza::LibraryMove {

using Path = std::filesystem::path;
// Relative path inside a library ("files/a.png") → size in bytes; regular files only. Unordered:
// whatever goes in an order sorts by pathOrder or copyOrder itself.
using FileMap = std::unordered_map<std::string, std::uint64_t>;

inline constexpr std::string_view kReadFailedText = "Couldn't read part of the library. Is it still there?";
inline constexpr std::string_view kFolderInCloudText = "A folder is still only in the cloud.";
inline constexpr std::string_view kStoppedText = "Stopped. Nothing moved.";
inline constexpr std::string_view kChangedText = "The library changed, so nothing moved";
inline constexpr std::string_view kCannotSaveText = "Roza can't save there. Choose another folder.";
inline constexpr std::string_view kNoRoomText = "Not enough space on that disk";
inline constexpr std::string_view kBusyText = "Wait for the current move to finish";
inline constexpr std::string_view kCheckFileName = ".roza-move-check";

// --- folder paths and walks ----------------------------------------------------------------------

// The folder's real path: links, "..", "." and a trailing "/" resolved; a folder that does not exist
// yet lies under the real path of its nearest existing ancestor, its ".." folded as text first (so
// "link/../New" is New beside the link, not beside its target). Relative paths start at the current
// directory. Never fails.
Path resolvedURL(std::string_view path);
bool isSameFolder(const Path& first, const Path& second);
// Whether `folder` is `container` or lies inside it, piece by piece.
bool isInside(const Path& folder, const Path& container);
// Adds every regular file below `folder` to `files`, keyed by its path relative to `root`, with its
// size. Never follows a link; skips the disk's own hidden folders at the top of the root. Throws
// kFolderInCloudText for a folder that cannot be listed because it is only in the cloud, else
// kReadFailedText.
void walk(const Path& root, const Path& folder, FileMap& files);
// The same without any entry whose name begins with "." (at any level); unreadable entries are
// skipped; a failed listing is always kReadFailedText.
void walkVisible(const Path& root, const Path& folder, FileMap& files);
// Whether every entry's name begins with "."; throws kReadFailedText when the folder can't be listed.
bool isEmptyFolder(const Path& folder);
// Removes a folder the move made when it is empty or holds only ".DS_Store" and "._" files. Silent.
void removeMadeFolder(const Path& folder);
// Free bytes of the disk of the folder (or of its nearest existing ancestor), a multiple of 1024.
std::optional<std::uint64_t> freeSpace(const Path& folder);
// Piece by piece, by unsigned bytes; a path with fewer pieces first when all shared pieces agree.
bool pathOrder(std::string_view first, std::string_view second);

// The names a walk never enters at the top of a library (what a disk's top folder holds).
bool isDiskHiddenFolder(std::string_view name);

// --- the module settings -------------------------------------------------------------------------

// Whether the file's data lies only in the cloud. Standard: the pretend mode (FileHere::state).
extern std::function<bool(const Path&)> isDataless;
// Asks for the file to be brought down; may throw. Standard: FileHere::fetch.
extern std::function<void(const Path&)> startDownload;
// Whether the cloud reported a failed download. Standard: never.
extern std::function<bool(const Path&)> downloadFailed;
struct DiskUsage {
    std::uint64_t bytes = 0;
    bool downloading = false;
};
// Bytes on disk (st_blocks × 512) and whether the cloud says it is downloading (never, here).
extern std::function<DiskUsage(const Path&)> downloadProgress;
extern double pollInterval; // seconds, 0.5
extern double stallLimit;   // seconds, 60
extern double minimumWait;  // seconds, 900

inline constexpr std::size_t kMostAskedAtOnce = 32;
inline constexpr double kNudgeAfterSeconds = 10;
inline constexpr int kMostNudges = 8;
inline constexpr std::uint64_t kBytesPerSecondAllowed = 500'000;

// Every setting above, to put back what a check replaced.
struct Settings {
    std::function<bool(const Path&)> isDataless;
    std::function<void(const Path&)> startDownload;
    std::function<bool(const Path&)> downloadFailed;
    std::function<DiskUsage(const Path&)> downloadProgress;
    double pollInterval = 0, stallLimit = 0, minimumWait = 0;
    static Settings current();
    void install() const;
};

// --- checks and plan -----------------------------------------------------------------------------

struct Plan {
    Path source;
    Path dest;
    FileMap files;
    std::uint64_t total = 0;
    bool madeDest = false;
    bool icloud = false;
    std::set<std::string> tried;

    void recomputeTotal();
};

Plan plan(const Path& library, const Path& chosen);
// The free room a copy of that many bytes needs: a tenth more (the largest value when it overflows).
std::uint64_t roomFor(std::uint64_t bytes);
Path targetFolder(const Path& chosen, const Path& library);
void checkWritable(const Path& target);
// The relative path of the file an iCloud placeholder (".name.icloud") stands for.
std::optional<std::string> placeholderFile(std::string_view relative);
// "Some pictures are still only in <the cloud's name>. Check you're online. Nothing moved."
std::string stillInCloudText(const Path& folder);
// The same words for a place already classified ("the cloud" for none, or a service of no name).
std::string stillInCloudText(const std::optional<CloudPlace>& place);

// --- bringing files down -------------------------------------------------------------------------

struct Waiting {
    Path file;
    std::optional<Path> standIn;
    std::optional<std::string> standInRel;
    std::uint64_t bytes = 0;
};

// (files done, files in this pass)
using FetchProgress = std::function<void(int done, int total)>;
// (bytes copied so far, bytes in all, relative path of the file just copied)
using CopyProgress = std::function<void(std::uint64_t done, std::uint64_t total, const std::string& relative)>;

std::vector<Waiting> waitingFiles(const Plan& plan, bool icloud);
bool isGone(const Waiting& waiting);
// Brings down what is only in the cloud before anything is copied; true when anything was waiting.
bool bringDown(const Plan& plan, const CancelFlag& cancel, const FetchProgress& progress);
void fetch(const std::vector<Waiting>& waiting, const Plan& plan, const CancelFlag* cancel,
           const FetchProgress& progress);
// Reads one byte of the file to prompt a cloud that seems stuck.
void nudge(const Path& file);
// How many nudges run now.
int nudgesRunning();

// --- copy, catch-up, live copy, verify, take back ------------------------------------------------

// The copy order: every other file, then ".roza-sync/", then "library.json"; path order within.
std::vector<std::string> copyOrder(const FileMap& files);
bool isLiveFile(std::string_view relative);

// The bytes copied, or nothing when the file vanished from the library.
std::optional<std::uint64_t> copyOne(const std::string& relative, Plan& plan, bool linesHeld, const CancelFlag* cancel);
// True when the bytes copied reached the planned total.
bool copyAll(Plan& plan, const CancelFlag& cancel, const CopyProgress& progress);
int catchUp(Plan& plan, const CancelFlag& cancel, bool linesHeld);
void recopyLive(Plan& plan);
void verify(const Plan& plan);
void takeBack(const Plan& plan);

// --- the move ------------------------------------------------------------------------------------

// The one move that may run at a time.
struct Slot {
    std::mutex lock;
    std::shared_ptr<CancelFlag> cancel;
};
Slot& slot();

// Moves the library and answers the path of its new folder. `openLibrary` and `prefs` are given back
// changed only when the move succeeded.
std::string run(const Path& library, const Path& chosen, std::optional<Path>& openLibrary, LibraryPrefs& prefs,
                const FetchProgress& fetchProgress = {}, const CopyProgress& copyProgress = {});
std::string move(const Path& library, const Path& chosen, std::optional<Path>& openLibrary, LibraryPrefs& prefs,
                 const CancelFlag& cancel, const FetchProgress& fetchProgress = {},
                 const CopyProgress& copyProgress = {});
// Stops the running move; true when one was running.
bool cancel();
// Points the open library and the preferences at the new folder: the new folder is made ready
// first, then "libraryRoot" and "libraries" change in one write, and only then does the open library
// change. A failure leaves both as they were.
void switchPrefs(const Path& oldFolder, const Path& newFolder, std::optional<Path>& openLibrary, LibraryPrefs& prefs);
// The "libraries" value with the old folder's row pointing at the new folder, and a row that already
// named the new folder dropped; nothing when nothing changes.
std::optional<JSONValue> repointLibraries(const JSONValue& libraries, const Path& oldFolder, const Path& newFolder);

} // namespace roza::LibraryMove
