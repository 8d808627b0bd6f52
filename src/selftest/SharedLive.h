#pragma once

// The "sharedlive" run: two processes, Mac A ("a") and Mac B (any other role, "b" in practice), share
// one library folder ("Dropbox/Studio" in a work folder both see). A owns it, B joins it with a local
// copy whose pictures are links into the folder, both open it with the shared-folder bridge and
// change it, and each checks that the other's changes arrive. They meet through empty mark files.

#include "library/LibraryItem.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

class SharedLive {
public:
    using Path = std::filesystem::path;

    SharedLive(std::string role, Path work);

    std::string role;
    Path work;
    double limit = 60.0; // the longest an eventual check waits

    // An empty file <role>-<name> in the marks folder; a failure is dropped.
    void putMark(std::string_view name) const;
    // Looks every 0.1 s for the other side's mark, for at most 180 s; gives up without a word.
    void waitForMark(std::string_view letter, std::string_view name) const;
    // Asks the condition every 0.2 s until it holds or `limit` passes, then once more:
    // "shared (<role>): <text> (<seconds> s)", passing when it holds and under 10 s have passed.
    void checkSoon(std::string_view text, const std::function<bool()>& condition) const;

    // A text picture of the title, the role and a fresh UUID, saved into the library.
    std::optional<LibraryItem> savePicture(const Path& library, const std::string& title) const;

    // --- looks at a library, read afresh each time, Trash included ---------------------------------
    static std::optional<LibraryItem> findItem(const Path& library, std::string_view title);
    static std::optional<LibraryItem> findItemByID(const Path& library, std::string_view id);
    static bool hasItem(const Path& library, std::string_view title);
    // "One" is on "Posters" and "Two" is there.
    static bool boardArrived(const Path& library);
    // "From A" carries the words "Read on B".
    static bool wordsArrived(const Path& library);
    // Gives "From A" the words "Read on B" in one save; the caller holds the library line.
    static void readWordsOnFromA(const Path& library);
    // Exactly two items are titled "photo", under two file names.
    static bool twoPhotosTwoFiles(const Path& library);
    static bool whileJoiningGone(const Path& library);
    // As many entries in "files" as items that name a file.
    static bool filesMatchItems(const Path& library);
    static bool missedArrived(const Path& library);
    // Every file an item names is in "files".
    static bool allFilesPresent(const Path& library);
    // The SHA-256 of every regular file below the folder (hidden ones too), to its path.
    static std::map<std::string, std::string> fingerprints(const Path& folder);
    // The files below the folder whose names end in ".note".
    static std::size_t noteCount(const Path& folder);
    // The items titled "Rushed ..." that are starred, in order.
    static std::vector<LibraryItem> rushedStarred(const std::vector<LibraryItem>& items);
    static std::vector<std::string> titles(const std::vector<LibraryItem>& items);
    // By title, code point by code point; equal titles keep their order.
    static void sortByTitle(std::vector<LibraryItem>& items);
    // The ids of the first 50 items titled "Bulk ...", in title order.
    static std::vector<std::string> rushList(const Path& library);

    void runA() const;
    void runB() const;

private:
    Path marks() const { return work / "marks"; }
    Path shared() const { return work / "Dropbox" / "Studio"; }
};

} // namespace roza::SelfTest
