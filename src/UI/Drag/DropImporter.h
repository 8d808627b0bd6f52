#pragma once

// Turning a dropped or pasted snapshot into library items: files through the intake's file
// import, an inline picture, a picture fetched from the web, the picture bytes the drag carried, a
// link, or nothing and the words why. Items are written by the intake; web material is fetched by
// the link fetching. Every saving operation blocks its thread (web fetches included) and must not
// run on the main thread; the intake's and the store's errors are thrown as they come.

#include "intake/PendingSaves.h"
#include "library/LibraryItem.h"
#include "UI/Drag/DropRead.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

class AppModel;

// The answer to one drop.
struct DropOutcome {
    struct Saved {
        std::vector<LibraryItem> items;
    };
    struct Duplicate {
        std::vector<DuplicateHit> hits;
    };
    struct Nothing {
        std::string text;
    };
    std::variant<Saved, Duplicate, Nothing> value;

    static DropOutcome saved(std::vector<LibraryItem> items) { return {Saved{std::move(items)}}; }
    static DropOutcome duplicate(std::vector<DuplicateHit> hits) { return {Duplicate{std::move(hits)}}; }
    static DropOutcome nothing(std::string text) { return {Nothing{std::move(text)}}; }

    const Saved* savedCase() const { return std::get_if<Saved>(&value); }
    const Duplicate* duplicateCase() const { return std::get_if<Duplicate>(&value); }
    const Nothing* nothingCase() const { return std::get_if<Nothing>(&value); }
    // The tokens of a duplicate outcome's hits, in order; empty for the other cases.
    std::vector<std::string> tokens() const;
};

class DropImporter {
public:
    explicit DropImporter(std::filesystem::path libraryRoot) : root(std::move(libraryRoot)) {}
    std::filesystem::path root;

    struct Result {
        DropOutcome outcome;
        std::vector<std::string> skipped; // names of dropped files the intake turned away
        bool wasFiles = false;
    };

    // An inline picture is decoded only up to the bridge's capture limit.
    static constexpr std::size_t kMostInlinePictureBytes = 100 * 1024 * 1024;

    Result save(const DropSnapshot& snapshot, const std::optional<std::string>& board) const;
    Result saveFiles(const std::vector<std::string>& paths, const std::optional<std::string>& board) const;
    DropOutcome importDrop(const DropSnapshot& snapshot, const std::optional<std::string>& board) const;
    std::vector<DropOutcome> saveEachFile(const std::vector<std::string>& paths,
                                          const std::optional<std::string>& board) const;
    // Puts the items on the board (one patch under the library line) and gives them with it set.
    std::vector<LibraryItem> placeOnFolder(std::vector<LibraryItem> items,
                                           const std::optional<std::string>& board) const;
    // The pending saves now in the intake's table that `before` did not hold, as hits carrying only
    // their token.
    static std::vector<DuplicateHit> newPendingHits(const std::vector<std::string>& before);
    // The open panel of the command that adds files (the window drop's saving; returns at once).
    static void chooseFiles(AppModel& model);

    // --- pictures in dropped HTML -----------------------------------------------------------------
    using Attributes = std::map<std::string, std::string>;
    static std::optional<Attributes> firstImgAttributes(std::string_view html);
    static std::string bestSource(const Attributes& attributes);
    static std::vector<std::string> pictureSources(std::string_view html, const std::vector<std::string>& addresses);
    static void addPicture(std::string_view candidate, const std::vector<std::string>& addresses,
                           std::vector<std::string>& list);
    static std::optional<std::string> altText(std::string_view html);
    struct DataImage {
        std::string fileName; // "web-image." and the subtype
        std::string bytes;
    };
    // None past `limit` decoded bytes (the capture limit unless a caller names another).
    static std::optional<DataImage> decodeDataImage(std::string_view address,
                                                    std::size_t limit = kMostInlinePictureBytes);
    // The entries of a tag's source set ("srcset", else "data-srcset"): each address and descriptor.
    struct SourceEntry {
        std::string address;
        std::optional<std::string> descriptor;
    };
    static std::vector<SourceEntry> sourceSet(const Attributes& attributes);
    static long long sourceScore(const std::optional<std::string>& descriptor);
};

// The words for dropped files that were not imported.
std::string dropFailureText(const std::vector<std::string>& names);
// The words for dropped or added files that were saved to the whole library: "Saved to All" names the
// place only where All shows them, which it does of pictures, videos and links alone; a lone font or
// icon says its kind was added, as the save notice does, and several say how many of them All shows.
std::string savedFilesText(const std::vector<LibraryItem>& items);

} // namespace roza
