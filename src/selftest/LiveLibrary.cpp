/*
 * Gives the live runs their looks at a library and their changes to it. A look parses the list
 * file anew and does not take the library line here; a change of the list goes through underLine,
 * and a picture goes in through the Importer. Failures do not reach the caller as exceptions from
 * the writers, so a run learns of them by looking again or by getting no item.
 */
#include "selftest/LiveLibrary.h"

#include "base/Files.h"
#include "intake/Importer.h"
#include "selftest/Fixtures.h"
#include "sync/SyncBridge.h"

#include <exception>

namespace fs = std::filesystem;

namespace roza::SelfTest {

Manifest liveList(const fs::path& library) {
    return Manifest::parse(readFile(library / LibraryStore::kListName).value_or(""));
}

std::optional<LibraryItem> liveItem(const fs::path& library, std::string_view id) {
    // The loop's range is a member of the temporary list, which keeps that whole list alive until
    // the loop ends; the item goes out as a copy.
    for (const LibraryItem& item : liveList(library).items)
        if (item.id == id) return item;
    return std::nullopt;
}

std::optional<LibraryItem> liveTitled(const fs::path& library, std::string_view title) {
    for (const LibraryItem& item : liveList(library).items)
        if (item.title == title) return item;
    return std::nullopt;
}

JSONValue livePatch(std::string_view key, JSONValue value) {
    JSONObject patch;
    patch.set(std::string(key), std::move(value));
    return JSONValue::object(std::move(patch));
}

void saveManifest(const fs::path& library, const Manifest& manifest) {
    underLine(library, [&](const LibraryStore& store) { store.save(manifest, true); });
}

void makeEmptyLibrary(const fs::path& library) {
    std::error_code ignored;
    fs::create_directories(library / "files", ignored);
    fs::create_directories(library / "thumbs", ignored);
    underLine(library, [](const LibraryStore& store) { store.writeManifest(Manifest::empty(), true); });
}

std::optional<LibraryItem> saveLivePicture(const fs::path& library, const std::string& title, const std::string& role,
                                           const std::string& word, const std::optional<std::string>& board) {
    auto picture = makeTextPicture({title, role, word});
    if (!picture) return std::nullopt;
    try {
        // Whatever the import throws ends in the catch below, so the caller sees one kind of
        // failure: no item.
        return Importer(library).saveMediaData(*picture, title, "", ".png", board).item;
    } catch (...) {
        return std::nullopt;
    }
}

std::unique_ptr<SyncBridge> runQuietly(std::unique_ptr<SyncBridge> bridge) {
    if (!bridge) return bridge;
    // The hook is set before the loop starts, so the loop finds something callable from its first
    // pass.
    bridge->reloadLibrary = [] {};
    bridge->run([](const SyncFacts&) {});
    return bridge;
}

} // namespace roza::SelfTest
