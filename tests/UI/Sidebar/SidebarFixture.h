#pragma once

// Sidebar tests run on one offscreen application, with the kit's delayed work on the virtual frame
// clock, and (where they need one) a real library in a throw-away folder shown by a window model.

#include "support/KitClock.h"
#include "support/SharedBackupSettled.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuEntry.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace roza {

// The titles of a menu's rows, "—" for a separator.
inline std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& entry : entries) out.push_back(entry.item() ? entry.item()->title.toStdString() : "—");
    return out;
}

// The first row of a menu with that title.
inline const MenuItem* rowTitled(const std::vector<MenuEntry>& entries, const std::string& title) {
    for (const MenuEntry& entry : entries)
        if (entry.item() && entry.item()->title.toStdString() == title) return entry.item();
    return nullptr;
}

class SidebarFixture : public KitClockTest {
protected:
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("roza-sidebar-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override route{"ROZA_ROUTE", std::nullopt};
    Environment::Override open{"ROZA_SIDEBAR_OPEN", std::nullopt};
    Environment::Override newTag{"ROZA_SNAPSHOT_NEWTAG", std::nullopt};
    MainLoop loop;
    std::unique_ptr<AppModel> model;
    // How long a test waits for the window's edits to reach the disk, or for a reading: every save
    // syncs its files, and on a busy machine a queue of them takes far longer than it does alone.
    static constexpr std::chrono::seconds kPatience{60};

    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        std::filesystem::create_directories(home);
        writeReplacing(home / "prefs.json", "{}");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
    }
    void TearDown() override {
        AppModel::waitForWindowEdits(kPatience);
        until(test::sharedBackupSettled);
        loop.drain();
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        KitClockTest::TearDown();
    }
    // A library with one picture on each of these boards, shown by the model.
    std::filesystem::path showLibrary(const std::vector<std::string>& boards,
                                      const std::vector<std::string>& tags = {}) {
        const std::filesystem::path folder = home / "lib";
        std::filesystem::create_directories(folder);
        LibraryStore store(folder);
        store.ensureLibrary();
        Manifest manifest;
        for (std::size_t i = 0; i < boards.size(); ++i) {
            LibraryItem item;
            item.id = "i" + std::to_string(i);
            item.kind = "image";
            item.file = item.id + ".png";
            item.addedAt = 1000 + static_cast<long long>(i);
            item.folder = boards[i];
            manifest.items.push_back(item);
        }
        manifest.folders = boards;
        manifest.tags = tags;
        store.save(manifest);
        model->setLibrary(KnownLibrary{"lib", folder, "Roza"});
        model->reloadLibrary();
        EXPECT_TRUE(until([&] { return model->reading() && model->folders() == boards; }));
        return folder;
    }
    // Runs the main loop and Qt's events until `done` holds (a minute at most).
    bool until(const std::function<bool()>& done) {
        return loop.runUntil(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            kPatience);
    }
    // The same, moving the kit's clock on in small steps: the opening notice and the wait for a
    // reading keep their time on the kit's clock.
    bool untilOnKitClock(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.runUntil(done, std::chrono::milliseconds(5));
            QCoreApplication::processEvents();
            KitTimers::advance(0.02);
        }
        return true;
    }
    Manifest stored(const std::filesystem::path& folder) { return LibraryStore(folder).readManifest(); }
};

} // namespace roza
