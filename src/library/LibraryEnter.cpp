/*
 * Looks into library folders, opens them, moves them to the Trash, and keeps process-wide marks of
 * the deletes and openings under way. The disk work blocks; offMain bounds the wait for it with
 * the two detail functions at the end, one for the timer and one for the error. Looking and
 * opening both call beforeLook first and test for a privacy refusal before they go into the
 * contents. The marks stop nothing by themselves: callers have to ask isBeingDeleted() and
 * isOpening().
 */
#include "library/LibraryEnter.h"

#include "base/Files.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "library/KnownLibrary.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/MacPrivacy.h"
#include "library/PathTests.h"
#include "platform/CloudPlace.h"
#include "platform/Places.h"
#include "platform/Trash.h"

#include <dirent.h>

#include <mutex>
#include <set>
#include <vector>

namespace roza {

namespace fs = std::filesystem;

namespace LibraryEnter {

std::atomic<double> answerWait{30.0};
// Called without a test, so it must always hold a callable: an empty std::function would throw.
std::function<void(const fs::path&)> beforeLook = [](const fs::path&) {};

namespace {

// The names in the folder that do not begin with ".", in the order the file system lists them;
// none when it cannot be listed.
std::vector<std::string> visibleNames(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return names;
    // Skipping names with a dot leaves out "." and "..", and also hidden files, so a folder
    // holding only those counts as empty.
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

} // namespace

std::string noAnswerText(const fs::path& folder) {
    auto place = CloudPlace::fromPath(CloudPlace::standardizedPath(fs::absolute(folder)),
                                      CloudPlace::standardizedPath(Places::home()));
    // Kept when the folder is in no known cloud place, and also for Service::other, which has no
    // name to show.
    std::string name = "That folder";
    if (place) switch (place->service) {
        case CloudPlace::Service::icloud:
            name = startingSentence(kICloudWord);
            break;
        case CloudPlace::Service::google:
            name = "Google Drive";
            break;
        case CloudPlace::Service::dropbox:
            name = "Dropbox";
            break;
        case CloudPlace::Service::onedrive:
            name = "OneDrive";
            break;
        case CloudPlace::Service::box:
            name = "Box";
            break;
        case CloudPlace::Service::other:
            break;
        }
    return name + " didn't answer, so nothing changed. If the desktop is asking about it, answer, then try again.";
}

namespace {

// Turns a refusal by the system into an error whose text is built from the need and the settings
// pane for this folder.
void throwWhenRefused(const fs::path& folder) {
    if (!MacPrivacy::isFolderRefused(folder)) return;
    MacPrivacy::Need need = MacPrivacy::needFor(folder, Places::home());
    throw LibraryActionError(MacPrivacy::notAllowedText(need.name, need.pane));
}

} // namespace

Holds holds(const fs::path& folder) {
    beforeLook(folder);
    // Has to come before visibleNames(), which gives no names for a folder it can't list: a
    // refused folder would be reported as empty.
    throwWhenRefused(folder);
    // A list still downloading makes the folder a library too, even if library.json is not found
    // yet.
    if (somethingAt(folder / "library.json") || LibraryStore(folder).isListDownloading())
        return Holds::of(Holds::Case::library);
    std::vector<std::string> names = visibleNames(folder);
    if (names.empty()) return Holds::of(Holds::Case::empty);
    // Each name costs a look on the disk, so the number is bounded. Of 800 entries the first 500
    // listed are tested, and a library among the other 300 is not counted.
    if (names.size() > kEntriesLookedAt) names.resize(kEntriesLookedAt);
    std::vector<fs::path> libraries;
    for (const auto& name : names)
        if (somethingAt(folder / name / "library.json")) libraries.push_back(folder / name);
    if (libraries.empty()) return Holds::of(Holds::Case::notLibrary);
    if (libraries.size() == 1) return Holds::libraryInsideAt(libraries.front());
    return Holds::librariesCounted(static_cast<int>(libraries.size()));
}

void openLibraryFolder(const fs::path& folder, const std::optional<fs::path>& leaving) {
    beforeLook(folder);
    std::error_code error;
    // Tested before the refusal so that a folder that has gone gets its own message.
    if (!fs::is_directory(folder, error)) throw LibraryActionError("That folder is not there any more");
    throwWhenRefused(folder);
    LibraryStore(folder).ensureLibrary(leaving);
}

void trashFolder(const fs::path& folder) { Trash::moveToTrash(folder); }

// The refusals that need no line come first, so a delete that can't go ahead never waits for a
// save.
void deleteLibrary(const std::string& path, const std::string& currentPath, const std::function<void()>& underLine) {
    if (samePath(path, currentPath)) throw LibraryActionError(std::string(kDeleteCurrentText));
    const fs::path folder(path);
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw LibraryActionError(std::string(kDeleteMissingText));
    if (const auto other = LibraryStore(folder).openElsewhere()) throw LibraryWriteError::openElsewhere(*other);
    // Two results are kept apart: `had` tells whether the line was obtained within the second,
    // `trashed` whether the move worked. Each failure has its own text, and the Trash's own reason
    // is dropped.
    bool trashed = false;
    const bool had = LibraryLine::holdWithin(folder, 1.0, [&] {
        if (underLine) underLine();
        try {
            trashFolder(folder);
            trashed = true;
        } catch (const std::exception&) {
            trashed = false;
        }
    });
    if (!had) throw LibraryActionError(std::string(kDeleteSavingText));
    if (!trashed) throw LibraryActionError(std::string(kDeleteTrashText));
}

namespace {

// The folders marked, by standardised path: the deletes under way and the openings under way.
struct Marks {
    std::mutex lock;
    // Multisets, because one folder can be marked more than once at a time and stays marked until
    // each mark has ended.
    std::multiset<std::string> deleting;
    std::multiset<std::string> opening;
};

Marks& marks() {
    // Never destroyed: a delete or an opening may still end as the process ends.
    static Marks* state = new Marks;
    return *state;
}

std::shared_ptr<const void> mark(std::multiset<std::string> Marks::*kind, const fs::path& folder) {
    // Worked out once and captured below, so the end of the mark removes the same text that was
    // inserted, even if the working directory has changed.
    const std::string key = KnownLibrary::standardised(folder).string();
    Marks& state = marks();
    {
        std::lock_guard guard(state.lock);
        (state.*kind).insert(key);
    }
    // The pointer is null and only its deleter matters: it runs when the last copy goes. A live
    // mark therefore tests false as a bool.
    return std::shared_ptr<const void>(nullptr, [kind, key](const void*) {
        Marks& state = marks();
        std::lock_guard guard(state.lock);
        std::multiset<std::string>& folders = state.*kind;
        // Erasing by iterator takes away one entry, where erasing by key would take all. With two
        // openings of "/a/lib", ending one leaves isOpening() true.
        if (auto found = folders.find(key); found != folders.end()) folders.erase(found);
    });
}

bool isMarked(std::multiset<std::string> Marks::*kind, const fs::path& folder) {
    Marks& state = marks();
    std::lock_guard guard(state.lock);
    // Saves standardising the path when nothing is marked.
    if ((state.*kind).empty()) return false;
    return (state.*kind).contains(KnownLibrary::standardised(folder).string());
}

} // namespace

DeleteMark markDeleting(const fs::path& folder) { return mark(&Marks::deleting, folder); }

bool isBeingDeleted(const fs::path& folder) { return isMarked(&Marks::deleting, folder); }

OpeningMark markOpening(const fs::path& folder) { return mark(&Marks::opening, folder); }

bool isOpening(const fs::path& folder) { return isMarked(&Marks::opening, folder); }

} // namespace LibraryEnter

namespace detail {

// The wait is read at the call, so 30.0 gives 30000 ms. Nothing cancels the timer: it fires after
// the work has answered too, and OneAnswer then drops it. All waits share one serial queue, so
// `fire` should be short.
void afterAnswerWait(std::function<void()> fire) {
    static SerialQueue timers("roza.library-enter.wait");
    auto wait = std::chrono::duration<double>(LibraryEnter::answerWait.load());
    timers.asyncAfter(std::chrono::duration_cast<std::chrono::milliseconds>(wait), std::move(fire));
}

std::exception_ptr noAnswerError(const fs::path& folder) {
    return std::make_exception_ptr(LibraryActionError(LibraryEnter::noAnswerText(folder)));
}

} // namespace detail

} // namespace roza
