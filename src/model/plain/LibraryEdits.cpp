/*
 * Turns renames and additions of boards and tags into change objects that can be shown before they
 * are stored. Each change carries three callbacks: `apply` edits a manifest in memory, `landed`
 * tells whether a manifest already shows the result, and `edit` makes the same change through the
 * store. readingWithAhead calls that same pair, `landed` then `apply`, on its pending entries to
 * lay them over a reading. The callbacks capture copies, so they can run after the builder has
 * returned, and each `apply` has to leave a manifest it doesn't fit as it is.
 */
#include "model/plain/LibraryEdits.h"

#include "base/Text.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "prefs/Channel.h"

#include <algorithm>
#include <utility>

namespace roza {

namespace {

// Of texts or of an item's tags.
template <class Names> bool holds(const Names& names, std::string_view name) {
    // canonicallyEqual instead of ==, so that this test agrees with replaceName and with the
    // checks that decide whether a typed name is new.
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view other) { return canonicallyEqual(other, name); });
}

// Drops every later copy of a name, counting from `seen` on; the first copy keeps its place.
void dropLaterCopies(std::vector<std::string>& names, std::vector<std::string>& seen) {
    // `seen` grows as names are kept, so passing one `seen` through several lists removes copies
    // across them: with A seen, the list B, A, B becomes B, and `seen` ends as A, B.
    std::vector<std::string> kept;
    for (auto& name : names) {
        if (holds(seen, name)) continue;
        // Copied into `seen` before the move below empties `name`.
        seen.push_back(name);
        kept.push_back(std::move(name));
    }
    names = std::move(kept);
}

// Can leave the new name in the list twice when it was there already; callers drop the copies
// afterwards.
void replaceName(std::vector<std::string>& names, std::string_view old, const std::string& tidy) {
    for (auto& name : names)
        if (canonicallyEqual(name, old)) name = tidy;
}

// Moves a board's entry of a colour or icon map to its new name, replacing what the new name had.
void moveEntry(TextMap& map, const std::string& old, const std::string& tidy) {
    auto found = map.find(old);
    if (found == map.end()) return;
    // The value is taken out before the erase, which invalidates `found`. Without an entry for the
    // old name, the new name keeps its own.
    std::string value = found->second;
    map.erase(found);
    map[tidy] = std::move(value);
}

} // namespace

// The override channel is tested first and wins over the bundle id; with no known library the
// bundle id alone decides.
bool canWriteLibrary(const std::optional<KnownLibrary>& library, std::string_view bundleId) {
    if (library && library->channel == KnownLibrary::kOverrideChannel) return true;
    return bundleId != kReadOnlyBundleId;
}

// Entries of this root that have landed are removed from the caller's list for good; entries of
// other roots stay untouched. The rest are applied in list order, so a later one can build on an
// earlier one, such as renaming a board just added. With none left, the reading comes back without
// its manifest being copied.
LibraryReading readingWithAhead(std::vector<Ahead>& ahead, const LibraryReading& reading) {
    const auto ofReading = [&](const Ahead& entry) { return entry.root == reading.root(); };
    std::erase_if(ahead, [&](const Ahead& entry) { return ofReading(entry) && entry.landed(reading.manifest()); });
    if (std::none_of(ahead.begin(), ahead.end(), ofReading)) return reading;
    Manifest manifest = reading.manifest();
    for (const auto& entry : ahead)
        if (ofReading(entry)) entry.apply(manifest);
    return LibraryReading(reading.root(), std::move(manifest), reading.thumbs());
}

// `error` must hold an exception, since rethrowing a null pointer is undefined. A
// LibraryWriteError speaks for itself; the text of anything else is dropped for `failText` or the
// general notice.
WriteFailure writeFailure(const std::exception_ptr& error, const std::optional<std::string>& failText) {
    try {
        std::rethrow_exception(error);
    } catch (const LibraryWriteError& failure) {
        return {failure.what(),
                failure.kind() == LibraryWriteError::Kind::openElsewhere ? ToastTone::defaultTone : ToastTone::error};
    } catch (...) {
        return {failText ? *failText : std::string(kSaveFailedNotice), ToastTone::error};
    }
}

BoardRename boardRename(const std::string& old, std::string_view typed, const std::string& colour) {
    const std::string tidy = LibraryStore::tidyBoardName(typed);
    // A name that tidies to nothing, or to the old one, leaves the old spelling in place, and the
    // change then concerns the colour alone.
    const bool renames = !tidy.empty() && !canonicallyEqual(tidy, old);
    const std::string name = renames ? tidy : old;
    BoardRename rename{{}, name, renames};
    rename.change.failText = "Couldn't rename the board";
    rename.change.reindex = renames;
    rename.change.apply = [old, tidy, name, renames, colour](Manifest& manifest) {
        if (renames && holds(manifest.folders, old)) {
            replaceName(manifest.folders, old, tidy);
            // Renaming onto an existing board merges the two: Home, Work with Work renamed to Home
            // becomes Home, Home and then just Home.
            std::vector<std::string> seen;
            dropLaterCopies(manifest.folders, seen);
            moveEntry(manifest.folderColors, old, tidy);
            moveEntry(manifest.folderIcons, old, tidy);
            // Shared by all groups, so a merged board stays only in the first group that lists it.
            std::vector<std::string> grouped;
            for (auto& group : manifest.boardGroups) {
                replaceName(group.boards, old, tidy);
                dropLaterCopies(group.boards, grouped);
            }
            for (std::size_t at = 0; at < manifest.items.size(); ++at) {
                // Read through const, so that `changing` is asked only for items that really move.
                const auto& folder = std::as_const(manifest.items)[at].folder;
                if (folder && canonicallyEqual(*folder, old)) manifest.items.changing(at).folder = tidy;
            }
        }
        // Comes after the entries have moved, so the chosen colour replaces the one carried over
        // from the old name.
        if (holds(manifest.folders, name) && !colour.empty()) manifest.folderColors[name] = colour;
    };
    rename.change.landed = [old, name, renames, colour](const Manifest& manifest) {
        if (renames && holds(manifest.folders, old)) return false;
        if (!holds(manifest.folders, name)) return false;
        if (colour.empty()) return true;
        auto found = manifest.folderColors.find(name);
        return found != manifest.folderColors.end() && found->second == colour;
    };
    rename.change.edit = [old, typed = std::string(typed), name, renames, colour](const LibraryStore& store) {
        // The rename goes first because the colour is stored under the new name. The inner scope
        // releases the first guard before the second is taken.
        if (renames) {
            LibraryLine::Guard line(store.root);
            store.renameBoard(typed, old, true);
        }
        LibraryLine::Guard line(store.root);
        store.setBoardColor(name, colour);
    };
    return rename;
}

std::optional<LibraryChange> tagRename(const std::string& old, std::string_view typed) {
    const std::string tidy = LibraryStore::tidyBoardName(typed);
    if (tidy.empty() || canonicallyEqual(tidy, old)) return std::nullopt;
    LibraryChange change;
    change.failText = "Couldn't rename the tag";
    change.reindex = true;
    change.apply = [old, tidy](Manifest& manifest) {
        if (!holds(manifest.tags, old)) return;
        replaceName(manifest.tags, old, tidy);
        std::vector<std::string> seen;
        dropLaterCopies(manifest.tags, seen);
        for (std::size_t at = 0; at < manifest.items.size(); ++at) {
            if (!holds(std::as_const(manifest.items)[at].tags, old)) continue;
            LibraryItem& item = manifest.items.changing(at);
            std::vector<std::string> tags = item.tags.texts();
            replaceName(tags, old, tidy);
            // Sorting brings equal tags together, as std::unique removes only neighbours: b, a
            // with b renamed to a gives a, a, then a.
            std::sort(tags.begin(), tags.end());
            tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
            item.tags = tags;
        }
    };
    change.landed = [old, tidy](const Manifest& manifest) {
        return !holds(manifest.tags, old) && holds(manifest.tags, tidy);
    };
    change.edit = [old, typed = std::string(typed)](const LibraryStore& store) {
        LibraryLine::Guard line(store.root);
        store.renameBoard(typed, old, false);
    };
    return change;
}

LibraryChange boardAddition(std::string_view typed, const std::optional<std::string>& colour) {
    const std::string name = LibraryStore::tidyBoardName(typed);
    LibraryChange change;
    change.apply = [name, colour](Manifest& manifest) {
        // A board already listed keeps its colour; the given one is set only for a new board.
        if (name.empty() || holds(manifest.folders, name)) return;
        manifest.folders.push_back(name);
        if (colour) manifest.folderColors[name] = *colour;
    };
    change.landed = [name](const Manifest& manifest) { return holds(manifest.folders, name); };
    change.edit = [typed = std::string(typed), colour](const LibraryStore& store) {
        store.addBoard(true, typed, colour);
    };
    return change;
}

LibraryChange tagAddition(std::string_view typed) {
    const std::string name = LibraryStore::tidyBoardName(typed);
    LibraryChange change;
    change.apply = [name](Manifest& manifest) {
        if (!name.empty() && !holds(manifest.tags, name)) manifest.tags.push_back(name);
    };
    change.landed = [name](const Manifest& manifest) { return holds(manifest.tags, name); };
    change.edit = [typed = std::string(typed)](const LibraryStore& store) {
        store.addBoard(false, typed, std::nullopt);
    };
    return change;
}

} // namespace roza
