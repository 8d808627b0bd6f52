/*
 * Builds the rows of the library list and works out edits to the stored "libraries" array. choices
 * first gathers candidates in display order, then makes one pass that drops repeated folders and
 * sets each row's flags, so the order of gathering decides which name a folder shows. The edit
 * functions hand back a new array and leave storing it to the caller. They match entries by the
 * stored path text, byte for byte, while choices standardises the preference's paths before
 * comparing them.
 */
#include "UI/Sidebar/plain/LibraryChoices.h"

#include "base/Text.h"
#include "library/BoardError.h"

#include <set>

namespace roza::LibraryChoices {

namespace fs = std::filesystem;

namespace {

struct Candidate {
    std::string name;
    fs::path path;
};

// The usable entries of a "libraries" value: objects with a non-empty "path" text; a missing or
// non-text name shows the folder's last component.
std::vector<Candidate> listed(const JSONValue& libraries) {
    std::vector<Candidate> out;
    const JSONValue::Array* list = libraries.arrayValue();
    if (!list) return out;
    for (const JSONValue& entry : *list) {
        const JSONValue* path = entry.valueForKey("path");
        const std::string* text = path ? path->stringValue() : nullptr;
        if (!text || text->empty()) continue;
        // Standardised before it is kept, because choices compares folders as text.
        const fs::path folder = KnownLibrary::standardised(fs::path(*text));
        const JSONValue* name = entry.valueForKey("name");
        const std::string* named = name ? name->stringValue() : nullptr;
        out.push_back({named ? *named : folder.filename().string(), folder});
    }
    return out;
}

} // namespace

std::vector<LibraryChoice> choices(const Inputs& inputs) {
    if (!inputs.current) return {};
    const KnownLibrary& current = *inputs.current;
    std::set<std::string> todays;
    for (const KnownLibrary& library : inputs.todays) todays.insert(KnownLibrary::standardised(library.path).string());
    // The current folder is standardised as the listed ones are, so a current library held with a
    // trailing slash or a "." part is one row, and that row is the current one.
    const fs::path currentFolder = KnownLibrary::standardised(current.path);
    const std::string currentPath = currentFolder.string();
    std::vector<Candidate> candidates;
    if (inputs.canWrite) {
        // Goes in ahead of the preference's entries: if one of them names the same folder, it is
        // dropped below and the row keeps the current library's own name.
        candidates.push_back({current.name, currentFolder});
        for (Candidate& entry : listed(inputs.libraries)) candidates.push_back(std::move(entry));
    } else {
        bool found = false;
        for (const KnownLibrary& library : inputs.todaysForList) {
            candidates.push_back({library.name, library.path});
            found = found || library.path.string() == currentPath;
        }
        // With today's libraries A, B, C and B current, the order stays A, B, C; with D current it
        // becomes D, A, B, C.
        if (!found) candidates.insert(candidates.begin(), {current.name, currentFolder});
    }
    std::set<std::string> taken;
    std::vector<LibraryChoice> out;
    for (Candidate& candidate : candidates) {
        const std::string path = candidate.path.string();
        if (!taken.insert(path).second) continue;
        LibraryChoice choice;
        choice.name = std::move(candidate.name);
        choice.path = candidate.path;
        // Without a callback every folder counts as present; calling an empty std::function would
        // throw.
        choice.exists = inputs.exists ? inputs.exists(candidate.path) : true;
        choice.isCurrent = path == currentPath;
        choice.isTodays = todays.count(path) != 0;
        out.push_back(std::move(choice));
    }
    return out;
}

std::string menuTitle(std::string_view stored) {
    const std::string tidy = tidyBoardName(stored);
    // Only the character counts are compared. When tidying changed the name without shortening it,
    // the stored text is shown and not the tidied one.
    if (characterCount(tidy) < characterCount(stored)) return tidy + "…";
    return std::string(stored);
}

JSONValue::Array librariesOf(const JSONValue& value) {
    const JSONValue* libraries = value.valueForKey("libraries");
    if (libraries && libraries->arrayValue()) return *libraries->arrayValue();
    return {};
}

bool entryNames(const JSONValue& entry, std::string_view path) {
    const JSONValue* stored = entry.valueForKey("path");
    const std::string* text = stored ? stored->stringValue() : nullptr;
    // An entry without a text path names no folder, so the edits below neither rename nor remove
    // it.
    return text && *text == path;
}

JSONValue::Array renamed(JSONValue::Array list, std::string_view path, const std::string& name) {
    for (JSONValue& entry : list) {
        if (!entryNames(entry, path)) continue;
        // entryNames found a "path" key in this entry, so it is an object and has an object value
        // to change.
        entry.objectValue()->set("name", JSONValue::string(name));
        return list;
    }
    JSONObject added;
    added.set("name", JSONValue::string(name));
    added.set("path", JSONValue::string(std::string(path)));
    list.push_back(JSONValue::object(std::move(added)));
    return list;
}

// Drops each matching entry, where renamed stops at the first: a duplicate left behind would bring
// the folder back into the list.
JSONValue::Array without(const JSONValue::Array& list, std::string_view path) {
    JSONValue::Array out;
    for (const JSONValue& entry : list)
        if (!entryNames(entry, path)) out.push_back(entry);
    return out;
}

JSONValue::Array adding(JSONValue::Array list, const std::string& name, std::string_view path) {
    // An entry already there keeps its name even when the given one differs; changing it is the
    // work of renamed.
    for (const JSONValue& entry : list)
        if (entryNames(entry, path)) return list;
    JSONObject added;
    added.set("name", JSONValue::string(name));
    added.set("path", JSONValue::string(std::string(path)));
    list.push_back(JSONValue::object(std::move(added)));
    return list;
}

std::optional<std::string> limitLength(std::string_view text) {
    if (tidyBoardName(text) == trimmed(text)) return std::nullopt;
    std::string cut = clippedCharacters(text, 40);
    // Thirty flags are 60 scalars but 30 characters: they pass the check above, yet the cut leaves
    // them whole, so there is no change to report.
    if (cut == text) return std::nullopt;
    return cut;
}

PillSurface pillSurface(bool pressed, bool open, bool hovering) {
    if (open) return PillSurface::rest;
    // Tested before hovering, since the pointer is normally over the pill during a press and the
    // pressed surface would otherwise not show.
    if (pressed) return PillSurface::pressed;
    return hovering ? PillSurface::hover : PillSurface::rest;
}

} // namespace roza::LibraryChoices
