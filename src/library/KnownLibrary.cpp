/*
 * Works out library folders from the stable flavour's prefs.json, the environment and the Pictures
 * folder. all() turns the preferences into a list, current() picks one folder by a fixed order of
 * sources, and writableLibraryRoot() narrows that pick to one this run may change. Paths are
 * standardised before they are returned, so two spellings of one folder compare equal as text.
 * Preferences that can't be read or decoded count as having no rows, and are not an error.
 */
#include "library/KnownLibrary.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryMove.h"
#include "platform/CloudPlace.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"

#include <set>

namespace roza {

namespace fs = std::filesystem;

namespace {

// The last component of a standardised folder path ("/" for the root).
std::string lastComponent(const fs::path& path) {
    std::string name = path.filename().string();
    // A path ending in "/" has an empty filename as well, so pass a standardised one: "/a/b/"
    // would come back whole instead of as "b".
    return name.empty() ? path.string() : name;
}

// A missing value, a value that is not text and an empty text all become null, so callers need one
// test. The text stays the value's own; keep the value alive while using it.
const std::string* nonEmptyText(const JSONValue* value) {
    const std::string* text = value ? value->stringValue() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

} // namespace

// A relative path is taken from the working directory. If making it absolute fails, the path is
// tidied as given and may stay relative.
fs::path KnownLibrary::standardised(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return CloudPlace::standardizedPath(error ? path : absolute);
}

std::optional<JSONObject> KnownLibrary::flavourPrefs(std::string_view bundleId) {
    auto text = readFile(Places::supportFolder(bundleId) / "prefs.json");
    if (!text) return std::nullopt;
    auto value = JSONValue::decode(*text);
    if (!value || !value->objectValue()) return std::nullopt;
    return std::move(*value->objectValue());
}

std::vector<KnownLibrary> KnownLibrary::all(bool otherFlavourOnly) {
    const Channel& stable = Channel::stable();
    if (otherFlavourOnly && Channel::current().id == stable.id) return {};
    auto prefs = flavourPrefs(stable.id);
    if (!prefs) return {};

    // `name` points into `prefs` or at `rootName`, so both must outlive the entries.
    struct Entry {
        const JSONValue* name;
        std::string path;
    };
    std::vector<Entry> entries;
    if (const JSONValue* libraries = prefs->find(PrefKeys::libraries.name))
        if (const auto* list = libraries->arrayValue()) {
            // The list counts as a whole: one element that is not an object drops every row, and
            // only the root below can still give an entry.
            bool allObjects = true;
            for (const auto& element : *list) allObjects = allObjects && element.objectValue();
            if (allObjects)
                for (const auto& element : *list) {
                    const std::string* path = nonEmptyText(element.valueForKey("path"));
                    if (path) entries.push_back({element.valueForKey("name"), *path});
                }
        }
    // Declared outside the `if` because the root's entry keeps its address until the last loop has
    // run.
    JSONValue rootName;
    if (const std::string* root = nonEmptyText(prefs->find(PrefKeys::libraryRoot.name))) {
        rootName = JSONValue::string(lastComponent(standardised(*root)));
        // Added after the rows so that a row for the same folder comes first and keeps its own
        // name and place.
        entries.push_back({&rootName, *root});
    }

    std::vector<KnownLibrary> known;
    std::set<std::string> seen;
    for (const Entry& entry : entries) {
        fs::path folder = standardised(entry.path);
        // The first entry for a folder wins. With a row "Work" at "/a/lib/" and the root "/a/lib",
        // both become "/a/lib" and only "Work" is kept.
        if (!seen.insert(folder.string()).second) continue;
        const std::string* name = nonEmptyText(entry.name);
        known.push_back({name ? *name : lastComponent(folder), folder, stable.name});
    }
    return known;
}

std::optional<std::filesystem::path> KnownLibrary::writableLibraryRoot() {
    const auto library = current();
    if (!library) return std::nullopt;
    // Tested before the two refusals below, so a self-test or native run can still write when
    // ROZA_LIBRARY names its folder.
    if (library->channel == kOverrideChannel) return library->path;
    // A self-test run, like the native flavour, must leave the person's own library as it is.
    if (Environment::value("ROZA_SELFTEST")) return std::nullopt;
    if (Channel::current().id == Channel::native().id) return std::nullopt;
    return library->path;
}

std::optional<KnownLibrary> KnownLibrary::current() {
    // An empty ROZA_LIBRARY counts as unset. A named folder is taken without checking that it
    // exists.
    if (auto override = Environment::value("ROZA_LIBRARY"); override && !override->empty()) {
        fs::path folder = standardised(*override);
        return KnownLibrary{lastComponent(folder), folder, std::string(kOverrideChannel)};
    }
    const Channel& stable = Channel::stable();
    std::vector<KnownLibrary> known = all(false);
    if (auto prefs = flavourPrefs(stable.id))
        if (const std::string* root = nonEmptyText(prefs->find(PrefKeys::libraryRoot.name))) {
            fs::path folder = standardised(*root);
            for (const auto& library : known)
                if (library.path == folder) return library;
            // all() reads the preferences separately, so the root may be absent from `known` if
            // the file changed between the two reads.
            return KnownLibrary{lastComponent(folder), folder, stable.name};
        }
    fs::path pictured = Places::pictures() / stable.libraryFolder;
    std::error_code error;
    // The folder alone is not enough, it must hold a list. With the error code a failed look
    // counts as no library instead of throwing.
    if (fs::exists(pictured / "library.json", error))
        return KnownLibrary{stable.libraryFolder, standardised(pictured), stable.name};
    if (!known.empty()) return known.front();
    return std::nullopt;
}

KnownLibrary KnownLibrary::forPath(const KnownLibrary& from, const std::string& path, const JSONValue& prefs) {
    KnownLibrary known{from.name, standardised(path), from.channel};
    const JSONValue* libraries = prefs.valueForKey("libraries");
    const JSONValue::Array* rows = libraries ? libraries->arrayValue() : nullptr;
    if (!rows) return known;
    for (const JSONValue& row : *rows) {
        const JSONObject* object = row.objectValue();
        const JSONValue* rowPath = object ? object->find("path") : nullptr;
        const std::string* text = rowPath ? rowPath->stringValue() : nullptr;
        if (!text || !LibraryMove::isSameFolder(*text, path)) continue;
        const JSONValue* name = object->find("name");
        if (const std::string* given = name ? name->stringValue() : nullptr; given && !given->empty())
            known.name = *given;
        // Stops at the first row for the folder even when its name is empty, so a later row for it
        // can't supply one.
        break;
    }
    return known;
}

} // namespace roza
