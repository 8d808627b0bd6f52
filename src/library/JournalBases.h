#pragma once

// This machine's base copies of its libraries' lists: for every library identity (by mac id), the
// "library.json" the journal last accounted for, with the stamp of the file it was taken from and
// the id catalogue that went with it. Bases live in one folder per user, outside every library;
// they are taken by cloning the saved list on the caller's thread, else by a write queued on the
// base queue, and ordered by a generation per base so that an older write never lands over a newer
// base. A library whose folder moved takes its bases along through a carry record.
//
// Where the file system keeps no user attributes, a base's stamp and ids go to sidecar files beside
// it; each sidecar names the inode and size of the base it was written for and counts only for it.

#include "library/NameIds.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct Manifest;
class SerialQueue;

namespace Journal {

inline constexpr std::string_view kBaseStampAttribute = "com.gantrelle.roza.stamp";
inline constexpr std::string_view kBaseIdsAttribute = "com.gantrelle.roza.ids";

// The key of a library on this machine: its folder key, a line feed and the mac id.
std::string libraryKey(const std::filesystem::path& library, std::string_view mac);

// The bases root, computed once per process: with ROZA_SELFTEST set, "roza-selftest-bases" in the
// temporary folder; otherwise "sync-base" in the support folder all flavours share.
const std::filesystem::path& baseRoot();
// The serial queue "roza.journal.base" of queued base writes.
SerialQueue& baseQueue();
// Creates the root with its parents, once per process (until the bases are reset).
void ensureBaseRoot();
// The base file of a mac id: mac id + ".json" in the root.
std::filesystem::path baseFile(const std::string& mac);

// In a self-test run, notes `entry` (a file or folder directly in the bases root) as one of the run's
// own; elsewhere does nothing. The base files, carry records and canvas bases folders are noted where
// their paths are made.
void noteRunEntry(const std::filesystem::path& entry);
// At the end of a self-test run: once every queued base is written, removes the entries the run
// noted (with their sidecars), then the bases root when nothing else is in it. The root is shared by
// every self-test run in the temporary folder, so what other runs keep there stays. Elsewhere does
// nothing.
void removeRunEntries();

// Whether a base of the mac id is kept.
bool hasBase(const std::string& mac);
// The stamp the base was tagged with (at most 128 bytes), or nothing.
std::optional<std::string> baseStamp(const std::string& mac);
// The id catalogue the base was tagged with, or nothing.
std::optional<NameIds::Catalogue> baseIds(const std::string& mac);

// Takes the library's "library.json" as the mac id's base by a copy-on-write clone (a plain copy in
// the kernel where the file system cannot clone), when the file still has `stamp`; true when the
// base now holds it. `ids` is the catalogue's text, empty for none.
bool cloneBase(const std::filesystem::path& library, const std::string& mac, const std::string& stamp,
               const std::string& ids);
// Queues the bytes as the mac id's base (a later call replaces an earlier one not yet written).
void keepBase(const std::string& mac, const std::string& stamp, std::string bytes, std::string_view ids);
// Takes a save's "library.json" as the mac id's base on the base queue, off the saving thread: a
// clone of the file while it still has `stamp`, else the bytes that were written, encoded again from
// the saved manifest in the form (`pretty` or not) they were written in. It is queued as the mac
// id's base and taken once kQuietBeforeBase has passed without another save queued over it, or at
// once by a flush of the queued bases.
inline constexpr std::chrono::milliseconds kQuietBeforeBase{1000};
void takeBaseLater(const std::filesystem::path& library, const std::string& mac, const std::string& stamp,
                   std::shared_ptr<const Manifest> saved, bool pretty, std::string ids);
// A launch holds the bases taken as the list is found, and those of its first saves, until the
// window shows the library: the first start at a million items copies a 700 MB list, which shared
// the processors, the memory and the disk with the first cards. While held, the list found is taken
// as a save's is (takeBaseLater), and a queued base that comes due waits; `releaseBases` takes
// those on the base queue, and a hold ends by itself after kLongestBaseHold. A flush of the queued
// bases writes them all, held or not. The base queue runs at background priority.
inline constexpr std::chrono::milliseconds kLongestBaseHold{10000};
void holdBases();
void releaseBases();
bool basesHeld();
// Writes the mac id's queued base, or every queued base. Run on the base queue.
void flushPendingBase(const std::string& mac);
void flushPendingBases();
// Waits until every queued base is written (before relying on bases).
void flushBasesAtExit();
// The end of the process: no base is queued from here (one queued later is dropped, and the launch
// after takes it again from the list it finds), and every queued base, held or not, is written, and
// a base being taken on another thread (a library's first look, a carry) ends, for at most `most`. Past that, none is
// written any more: the write under way stops at its next step, leaving the base it would have replaced and no
// temporary, and this waits a moment longer for it to have stopped. True when every queued base was written. The
// handler the first queued base adds for the end of the process (at exit, and at a quick exit) calls it with
// kQuitPatience.
inline constexpr std::chrono::milliseconds kQuitPatience{10000};
bool finishBasesAtQuit(std::chrono::milliseconds most);
// Takes the mac id's base and its sidecars away, once every queued base is written, and the bases
// root with them when nothing else is left in it: what a library that lived only for a run (a
// self-test's copy) left here. Not while another thread keeps bases.
void forgetBase(const std::string& mac);

// Tags a base temporary with its stamp (required) and ids (optional, empty for none).
bool tagBase(const std::filesystem::path& temporary, const std::string& stamp, const std::string& ids);
// Renames the temporary over the mac id's base, once the journal lines this process appended for the
// mac id are on the disk (flushAppended), unless (without `force`) another commit or carry touched
// the base since `expected` was read. A forced commit drops the base queued for the mac
// id, unless it is a save's list queued after the first `savesBefore` of them.
bool commitBase(const std::filesystem::path& temporary, const std::string& mac, std::int64_t expected, bool force,
                std::uint64_t savesBefore = UINT64_MAX);

// The carry record of a library folder: "carry-" and the 64 hexadecimal digits of the SHA-256 of its
// resolved path, in the root. Every writer and reader of carry records names them through this.
std::filesystem::path carryRecordPath(const std::filesystem::path& library);
// What a move of the library from `from` to `to` leaves behind: the carry record of `to` naming this
// machine's id of the library at `from`, written once every queued base is on disk, so that the next
// open at the new place takes those bases. Nothing when `from` has no identity cached here; whether
// the record was written (a failed write is no failure of the move: the bases just stay behind).
// The only writer of carry records: one naming a library's own id at its own place would carry
// nothing (carryBases leaves such a record be), so none is written.
bool carryIdentity(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies the bases of the mac id the library's carry record names onto `mac` (and its canvas bases).
void carryBases(const std::filesystem::path& library, const std::string& mac);

// Holds a library back with a reason: its saves are not recorded until a check lifts the hold.
// Writes "held/<mac>.json" in its sync folder when the reason changes.
void holdLibrary(const std::string& key, const std::filesystem::path& library, const std::string& mac,
                 const std::string& reason);
// Removes the library's hold record.
void releaseHold(const std::filesystem::path& library, const std::string& mac);

} // namespace Journal

} // namespace roza
