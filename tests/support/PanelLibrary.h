#pragma once

// The item panel tests' library: a throw-away home (its own data and state folders), a library in
// it with one picture item per id ("a" is titled "Item a"), and a window model open on it. Header
// only, as the programs that use it link the window model themselves.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "kit/Toasts.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace roza::test {

class PanelLibrary {
public:
    // Runs the main actor until `done` holds or a while passes: a MainLoop's or the Qt loop's.
    using RunUntil = std::function<bool(const std::function<bool()>& done)>;

    // Writes the library of these items; `open` opens the model on it.
    explicit PanelLibrary(std::initializer_list<const char*> ids) {
        std::filesystem::create_directories(folder);
        LibraryStore store(folder);
        store.ensureLibrary();
        Manifest manifest;
        for (const char* id : ids) {
            LibraryItem item;
            item.id = id;
            item.kind = "image";
            item.title = std::string("Item ") + id;
            item.file = item.id + ".png";
            item.addedAt = 1000;
            manifest.items.push_back(item);
        }
        store.save(manifest);
    }
    ~PanelLibrary() { close(); }
    PanelLibrary(const PanelLibrary&) = delete;
    PanelLibrary& operator=(const PanelLibrary&) = delete;

    // Makes the model, opens the library and waits for its reading; whether it came. No toast stays.
    bool open(const RunUntil& runUntil) {
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        model->setLibrary(KnownLibrary{"lib", folder, "Roza"});
        model->reloadLibrary();
        const bool read = runUntil([this] { return model->reading().has_value(); });
        clearToasts();
        return read;
    }
    // Waits for the panel's writes, lets the model go and removes the home.
    void close() {
        AppModel::waitForWindowEdits(std::chrono::seconds(60));
        model.reset();
        clearToasts();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    static void clearToasts() {
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    }
    std::string listText() const { return readFile(folder / "library.json").value_or(""); }
    // The item as the library file holds it now.
    LibraryItem onDisk(const std::string& id) const {
        for (const LibraryItem& item : LibraryStore(folder).readManifest(false).items)
            if (item.id == id) return item;
        return {};
    }
    std::vector<LibraryItem> itemsOnDisk(std::initializer_list<const char*> ids) const {
        std::vector<LibraryItem> items;
        for (const char* id : ids) items.push_back(onDisk(id));
        return items;
    }

    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("roza-panel-" + uuidString());
    const std::filesystem::path folder = home / "lib";
    std::unique_ptr<AppModel> model;

private:
    Environment::Override data_{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state_{"XDG_STATE_HOME", (home / "state").string()};
};

} // namespace roza::test
