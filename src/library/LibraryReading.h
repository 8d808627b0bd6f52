#pragma once

// One read of a library folder: its root, its manifest (repaired) and the names in its "thumbs"
// folder. Reading goes through the process's read cache, so reading an unchanged library again costs
// two stat calls and the repair pass. A reading is a plain value: its manifest and names are shared
// between copies and never change.

#include "library/Manifest.h"
#include "library/ReadMemory.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// Whether a file name (or a path) ends in the extension of a picture type: PNG, JPEG, HEIC, GIF,
// TIFF, BMP, WebP or AVIF, in any letter case.
bool isPictureName(std::string_view name);

class LibraryReading {
public:
    using ThumbNames = ReadMemory::ThumbNames;

    static constexpr std::string_view kListName = "library.json";
    static constexpr std::string_view kThumbSuffix = ".thumb.v2.jpg";
    static constexpr std::string_view kGridThumbSuffix = ".grid.v1.jpg";

    // Reads the library folder at `root`. It does not fail: a folder without a list reads as the
    // empty manifest, a list that cannot be read as one marked unreadable.
    explicit LibraryReading(std::filesystem::path root);
    // A reading made of its parts.
    LibraryReading(std::filesystem::path root, Manifest manifest, ThumbNames thumbs);

    // The folder's list as the read cache holds it, else parsed now, before any repair: the one
    // reading that the window and every background walk of the library share. Several threads that
    // ask at once wait for a single parse. It does not fail, as a reading does not.
    static std::shared_ptr<const Manifest> sharedList(const std::filesystem::path& root);
    // The folder's list opened for reading (the caller closes it), never blocking on a FIFO or a
    // device, and through a symbolic link only to a regular file inside the folder: a list that is
    // a link leading out of the library (planted by whoever shares the folder) is not read. -1 with
    // errno set otherwise (EXDEV for such a link).
    static int openList(const std::filesystem::path& root);
    // Whether the folder's list is a symbolic link that leads out of the library, or nowhere.
    static bool listLeadsOutside(const std::filesystem::path& root);
    // The bytes of the folder's list as a reading takes them: opened as above, and only as far as the
    // disk holds them (a sparse stretch and what follows it are not read); nothing when it cannot be
    // opened or read.
    static std::optional<std::string> readListBytes(const std::filesystem::path& root, std::size_t spareCapacity = 0);
    // The folder's list read whole into `out` (with `spareCapacity` more bytes of room), opened as
    // above, only when the disk holds all of it: a list with a sparse stretch is neither read nor
    // given room. 0, or the errno of the failure, as the system gave it (EPERM where it keeps this
    // program out, EACCES, ENOENT), EXDEV for a link leading out of the folder, ENODATA for a list
    // the disk holds only part of.
    static int readWholeList(const std::filesystem::path& root, std::string& out, std::size_t spareCapacity = 0);
    // Hands the read cache the list the store has just renamed into place at `root`
    // (ReadMemory::storeWritten), as its own repaired form too when the repair would leave it so, as
    // it leaves the unchanged items of the repaired list it was read from: a reading of it then makes
    // no repair pass over every item.
    static void rememberWritten(std::shared_ptr<const Manifest> written, const std::filesystem::path& root);
    // Called on the reading's thread once a reading that parses the folder's list has opened it, and
    // before it reads it: for a test to replace the list at that very moment. Nothing by default; gives
    // what it replaces.
    using ListOpened = std::function<void(const std::filesystem::path& root)>;
    static ListOpened setListOpened(ListOpened listOpened);

    const std::filesystem::path& root() const { return root_; }
    const Manifest& manifest() const { return *manifest_; }
    const ThumbNames& thumbs() const { return *thumbs_; }
    const std::shared_ptr<const Manifest>& sharedManifest() const { return manifest_; }
    // Whether the folder's list file was there but blank when read: a library not written yet, or
    // a save made in place (another computer's, through a synced folder) caught before its first
    // byte. It reads as the empty manifest all the same.
    bool listBlank() const { return listBlank_; }

    // The items not in the trash, in manifest order, each as a pointer to the item; valid while any
    // copy of this reading lives.
    class LiveItems;
    LiveItems liveItems() const;

    // The path of a name in the root's "thumbs" folder, only when the listing held it; a name that
    // begins with "/" is given as it is.
    std::optional<std::string> thumbFilePath(std::string_view name) const;
    // The name of an item's large or grid thumbnail: only pictures and videos have one.
    static std::optional<std::string> thumbName(const LibraryItem& item, std::string_view suffix);
    std::optional<std::string> thumbPath(const LibraryItem& item) const;
    std::optional<std::string> gridThumbPath(const LibraryItem& item) const;

    // Whether the words of the item's picture still have to be read.
    bool waitsForWords(const LibraryItem& item) const;
    bool anyWaitsForWords() const;

private:
    std::filesystem::path root_;
    std::shared_ptr<const Manifest> manifest_;
    std::shared_ptr<const ThumbNames> thumbs_;
    bool listBlank_ = false;
};

// The live items of a reading walked where they lie: the passes over a library of a million items
// that walk them (the words, colours and looks of its pictures) hold no list of a million pointers.
class LibraryReading::LiveItems {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = const LibraryItem*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = const LibraryItem*;

        const_iterator() = default;
        const LibraryItem* operator*() const { return &*at_; }
        const_iterator& operator++() {
            ++at_;
            skipTrash();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        friend class LiveItems;
        const_iterator(ItemList::const_iterator at, ItemList::const_iterator end) : at_(at), end_(end) { skipTrash(); }
        void skipTrash() {
            while (at_ != end_ && at_->deleted) ++at_;
        }
        ItemList::const_iterator at_, end_;
    };
    using iterator = const_iterator;

    explicit LiveItems(const ItemList& items) : items_(&items) {}
    const_iterator begin() const { return {items_->begin(), items_->end()}; }
    const_iterator end() const { return {items_->end(), items_->end()}; }
    bool empty() const { return begin() == end(); }
    // Counted by a walk over the list.
    std::size_t size() const;

private:
    const ItemList* items_;
};

} // namespace roza
