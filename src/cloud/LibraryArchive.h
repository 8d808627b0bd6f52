#pragma once

// Bringing another library, or a backup, into the open library: what is here already is known by
// fingerprint and link key; the rest comes with its boards, tags, notes, stars, link previews and
// canvases. File items come in chunks of 32, each copied concurrently into a private folder of the
// run, handed to the intake in batches and saved before the next chunk is collected, so a stop loses
// at most the chunk being collected. A merge renames the boards that clash (" (merged)"); a restore
// keeps every name. Every call blocks its thread, which is never the main thread.

#include "cloud/ArchiveList.h"
#include "cloud/ArchiveSource.h"
#include "library/CancelFlag.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace roza {

struct LibraryStore;
struct Manifest;
class ThumbnailsAside;

namespace LibraryArchive {

// A run's progress: entries done, entries in all, the title of the entry under way (or empty).
// Called from the run's thread and from its copying threads, never two calls at once; whatever is
// meant for the window must be passed to the main thread by the callee.
using Progress = std::function<void(std::int64_t done, std::int64_t total, const std::string& title)>;
// From an archived item's id to the id of the library item that now stands for it.
using IdMap = std::map<std::string, std::string>;
// A file item waiting to be copied, with its safe file name.
using ChunkEntry = std::pair<ArchivedItem, std::string>;
// A copied item and its copy.
using CopiedPair = std::pair<ArchivedItem, std::filesystem::path>;

// The fingerprints and link keys of the live items of the library folder, from its list as the
// process's read cache holds it; a list that does not read whole, record by record, is read from its
// bytes. A missing fingerprint is worked out from the item's file (regular files only). Throws
// LibraryActionError "Couldn't read that library".
KnownSets knownSets(const std::filesystem::path& folder);
// knownSets worked out on the pool from its making, while the caller goes on: a run reads and parses
// the source's list meanwhile.
class KnownSetsAhead {
public:
    explicit KnownSetsAhead(std::filesystem::path folder);
    // The sets, once worked out; worked out here when no thread of the pool has begun them yet, so a
    // caller on the pool never waits behind its own work. Throws as knownSets throws. Once only.
    KnownSets take();

private:
    struct State;
    std::shared_ptr<State> state_;
};
// The known sets of a library's records.
KnownSets knownSetsOf(const Manifest& list, const std::filesystem::path& folder);
// The known sets read from the bytes of the folder's list: every entry that is an object counts, as
// far as its members are texts of the names the sets take.
KnownSets knownSetsOfBytes(const std::filesystem::path& folder);

// A new folder for one run's copies in `parent`: "roza-restore-<millis>-<n>" with the next n of the
// process for which no such name exists yet, made for this user alone (mode 0700). Throws
// LibraryActionError "Couldn't open the backup".
std::filesystem::path makeRunFolder(const std::filesystem::path& parent, std::int64_t millis);

// Copies the chunk's distinct files into `temporary` at once, then brings the copies in; emptied.
// Gives the number of entries it held. With `thumbnails`, the new items' thumbnails are made there.
std::size_t bringChunk(std::vector<ChunkEntry>& chunk, const ArchiveSource& source,
                       const std::filesystem::path& temporary, const LibraryStore& library, ImportSummary& summary,
                       IdMap& ids, std::int64_t done, std::int64_t total, const Progress& progress,
                       ThumbnailsAside* thumbnails = nullptr);
// Hands the copies to the intake, batch by batch, and lays each archived item's patch over the item
// it became, in one write. Throws the intake's and the write's errors. Emptied.
void bringCopied(std::vector<CopiedPair>& pairs, const LibraryStore& library, ImportSummary& summary, IdMap& ids,
                 ThumbnailsAside* thumbnails = nullptr);
// Brings one link in, with its preview. Throws the store's errors.
void bringLink(const ArchivedItem& item, const ArchiveSource& source, const LibraryStore& library,
               ImportSummary& summary, IdMap& ids);
// Copies a link's preview picture into "thumbs" as the new id and the archived name's last
// extension (".preview.jpg" without one); the name in "thumbs", or nothing.
std::optional<std::string> copyPreview(const std::filesystem::path& file, const std::string& previewImage,
                                       const std::string& newId, const LibraryStore& library);

// The source's tags and boards the library lacks, the order of the new boards, and its groups.
void bringBoards(const LibraryStore& library, const std::vector<std::string>& tags,
                 const std::vector<std::string>& folders, const std::vector<BoardGroup>& groups,
                 const std::set<std::string>& boardsBefore, bool merging);
// The source's colours and icons of the boards the run added (through `renames` for a merged board).
void bringBoardLooks(const LibraryStore& library, const std::map<std::string, std::string>& folderColors,
                     const std::map<std::string, std::string>& folderIcons, const std::set<std::string>& boardsBefore,
                     const std::optional<std::map<std::string, std::string>>& renames);

// The plan of bringing the source into the library: its live items, how many are already here
// (its own files fingerprinted, its copies of one file counted too) and the library's boards it
// shares. Writes nothing. Throws LibraryActionError; "Stopped." once `cancel` is raised, which it
// looks at between its steps and every few hundred fingerprints.
MergePlan planFromSource(const ArchiveSource& source, const std::filesystem::path& library, const CancelFlag& cancel);
// planFromSource for a folder, after refusing the open library itself; nothing stops it.
MergePlan planMerge(const std::string& sourcePath, const std::filesystem::path& library);

// The run. The caller holds the archive job and passes its flag.
ImportSummary importItems(const std::filesystem::path& library, const ArchiveSource& source, bool merging,
                          const CancelFlag& cancel, const Progress& progress);
// The whole merge of a chosen folder: the plan's refusals, the job, the run.
ImportSummary merge(const std::string& sourcePath, const std::filesystem::path& library, const Progress& progress);

} // namespace LibraryArchive

} // namespace roza
