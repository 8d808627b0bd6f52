#include "library/FirstLibrary.h"

#include "base/Files.h"
#include "library/BoardError.h"
#include "library/KnownLibrary.h"
#include "library/LibraryEnter.h"
#include "library/LibraryPrefs.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "platform/CrashLog.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"

#include <dirent.h>

#include <ctime>
#include <set>
#include <vector>

namespace roza::FirstLibrary {

namespace fs = std::filesystem;

std::atomic<bool> stuck{false};

namespace {

// Every name in the folder, hidden ones included; none when it cannot be listed.
std::vector<std::string> allNames(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

JSONValue entryFor(const std::string& name, const std::string& path) {
    return JSONValue::object(
        JSONObject::fromMembers({{"name", JSONValue::string(name)}, {"path", JSONValue::string(path)}}));
}

std::string folderName(const fs::path& path) { return KnownLibrary::standardised(path).filename().string(); }

std::optional<fs::path> candidateIn(const fs::path& place) {
    try {
        LibraryEnter::Holds holds = LibraryEnter::holds(place);
        if (holds.kind == LibraryEnter::Holds::Case::library) return place;
        if (holds.kind == LibraryEnter::Holds::Case::libraryInside) return holds.inside;
    } catch (const std::exception&) {
        // A place that cannot be read holds no library to offer.
    }
    return std::nullopt;
}

bool usableTarget(const fs::path& place) {
    try {
        return LibraryEnter::holds(place).kind == LibraryEnter::Holds::Case::empty;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string Outcome::text() const {
    switch (kind) {
    case Case::made:
        return "made(" + fileURLText(folder, true) + ")";
    case Case::opened:
        return "opened(" + fileURLText(folder, true) + ")";
    case Case::stuck:
        break;
    }
    return "stuck";
}

void atLaunch() {
    const Channel channel = Channel::current();
    if (channel.id == Channel::native().id) return;
    if (KnownLibrary::current()) return;
    Outcome outcome = run(Places::home(), Prefs::fileURL(channel), channel.libraryFolder);
    stuck = outcome.kind == Outcome::Case::stuck;
    CrashLog::note("first library: " + outcome.text(), CrashLog::url(), std::time(nullptr));
}

Outcome run(const fs::path& home, const fs::path& prefsFile, std::string_view name) {
    if (somethingAt(prefsFile)) {
        // The file may name a library that is only out of reach for now: never write over it.
        auto text = readFile(prefsFile);
        if (!text || !JSONValue::decode(*text)) return {};
    }
    const std::string folder(name);
    // The desktop's Pictures folder of this home, where earlier versions made their libraries too.
    const fs::path pictures = Places::pictures(home);
    for (const fs::path& place : {pictures / folder, home / folder, pictures / "Roza Beta Library", home / "Roza"})
        if (auto candidate = candidateIn(place))
            if (remember(*candidate, prefsFile)) return {Outcome::Case::opened, *candidate};
    for (const fs::path& target : {pictures / folder, pictures / (folder + " 2"), home / folder}) {
        if (!usableTarget(target)) continue;
        try {
            LibraryStore(target).ensureLibrary();
        } catch (const std::exception&) {
            continue;
        }
        if (remember(target, prefsFile)) return {Outcome::Case::made, target};
    }
    return {};
}

bool listHasPath(std::string_view path, const JSONValue::Array& list) {
    for (const auto& entry : list) {
        const JSONValue* listed = entry.objectValue() ? entry.valueForKey("path") : nullptr;
        const std::string* text = listed ? listed->stringValue() : nullptr;
        if (text && *text == path) return true;
    }
    return false;
}

bool remember(const fs::path& library, const fs::path& prefsFile) {
    LibraryPrefs prefs = LibraryPrefs::load(prefsFile);
    JSONValue::Array list;
    if (prefs.data.objectValue()) {
        if (const JSONValue* libraries = prefs.data.valueForKey(PrefKeys::libraries.name);
            libraries && libraries->arrayValue())
            list = *libraries->arrayValue();
        if (auto root = prefs.libraryRoot(); root && !root->empty() && !listHasPath(*root, list))
            list.push_back(entryFor(tidyBoardName(folderName(*root)), *root));
    }
    const std::string path = library.string();
    if (!listHasPath(path, list)) list.push_back(entryFor(tidyBoardName(folderName(library)), path));
    try {
        // Both keys in one write, so the file never names the library in one and not the other.
        prefs.setValues({{PrefKeys::libraryRoot, JSONValue::string(path)},
                         {PrefKeys::libraries, LibraryPrefs::clipLibraryNames(JSONValue::array(std::move(list)))}});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool isUntouched(const fs::path& folder) {
    LibraryReading reading(folder);
    if (!reading.manifest().items.empty() || reading.manifest().fileUnreadable) return false;
    LibraryStore store(folder);
    if (store.isListDownloading()) return false;
    // Only the program's own entries may be there; the sync folder goes with them. Any other entry,
    // a hidden one too (a ".git", a sync client's own folder), keeps the library: the folder would be
    // removed whole, and what someone else put there with it.
    static const std::set<std::string> own = {"library.json", "files", "thumbs", ".roza-sync"};
    for (const auto& name : allNames(folder))
        if (!own.count(name)) return false;
    for (const char* inner : {"files", "thumbs"})
        if (!allNames(folder / inner).empty()) return false;
    return true;
}

bool discardIfUntouched(const fs::path& folder) {
    if (!isUntouched(folder)) return false;
    std::error_code error;
    for (const char* entry : {"files", "thumbs", "library.json"}) {
        fs::remove(folder / entry, error);
        if (error) return false;
    }
    fs::remove_all(folder / ".roza-sync", error);
    if (error) return false;
    return fs::remove(folder, error) && !error;
}

} // namespace roza::FirstLibrary
