#pragma once

// A library's mailbox: the one folder of a cloud drive where the machines that sync it meet, each
// writing only its own notes, card and snapshots (and the originals it offers) and reading the
// others'. Under its root: ".roza-library" (the library id), "notes/<mac>/", "cards/<mac>.card",
// "snapshots/<mac>/", "files/<xx>/<fingerprint>[.<ext>]" and "packs/<mac>/". A note's file name
// "<incarnation>-<first counter>-<last counter>-<random part>.note" lists the changes it holds.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

struct SyncMailbox {
    std::filesystem::path root;
    // The library's sync id; none for the mailbox inside a shared library folder, which has no marker.
    std::optional<std::string> libraryID;
    // A root whose marker was there but could not be read: which library the folder belongs to is
    // not known yet, so nothing may be written into it until a read of the marker says (`confirm`).
    bool unconfirmed = false;

    // The mailbox of a library in a cloud folder: "<cloud>/Roza/<safe name>" when that folder is free
    // or its marker names this library, else "<cloud>/Roza/<safe name> · <library id>". Makes nothing.
    static SyncMailbox init(const std::filesystem::path& cloudFolder, std::string_view libraryName,
                            std::string_view libraryID);
    // The mailbox kept in a folder of its own (a shared library folder's "mail"): no marker.
    static SyncMailbox inFolder(std::filesystem::path root);

    // The marker's text (invalid UTF-8 replaced), or nothing when it cannot be read.
    static std::optional<std::string> markerLibraryId(const std::filesystem::path& folder);

    // For an unconfirmed root, reads the marker again: naming this library, the root is confirmed;
    // missing or naming another, the root moves to the " · <id>" folder. False while it stays
    // unreadable.
    bool confirm();
    // Makes the root. One that names a library appears with its marker already inside (made aside and
    // renamed into place), so another computer looking the moment it appears never takes it for
    // another library's folder; a root there already gets the marker written into it. Throws
    // `FileError` when a folder or the marker cannot be made.
    void makeRoot() const;

    // "<root>/files/<first two characters>/<fingerprint>[.<ext>]".
    std::filesystem::path originalURL(std::string_view fingerprint, std::string_view ext) const;
    std::filesystem::path notesFolder(std::string_view mac) const { return root / "notes" / std::string(mac); }
    std::filesystem::path snapshotsFolder(std::string_view mac) const { return root / "snapshots" / std::string(mac); }
    std::filesystem::path cardsFolder() const { return root / "cards"; }
    std::filesystem::path cardURL(std::string_view mac) const { return cardsFolder() / (std::string(mac) + ".card"); }
    std::filesystem::path packsFolder(std::string_view mac) const { return root / "packs" / std::string(mac); }

    // The folder name a library name gives: CloudBackup's safe name with its leading dots as "-", so
    // that no name opens the cloud folder itself, its parent or a hidden folder.
    static std::string folderName(std::string_view libraryName);

    // Per incarnation, the (first, last) counter ranges the note names list, in the order of the names.
    // Names that are not note names add nothing.
    static std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>
    noteRanges(const std::vector<std::string>& names);

    // The number in front of a snapshot name's first "-", 0 when there is none.
    static std::int64_t snapshotSeenCount(std::string_view name);
    // Snapshot names, the largest number first.
    static void orderSnapshots(std::vector<std::string>& names);

    // A random unsigned 32-bit number in base 36 ("0"-"9", "a"-"z"), the random part of every name.
    static std::string randomPart();
};

} // namespace roza
