// The roles this program plays as a child of its own tests (see ChildProcess.h).

#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryLine.h"
#include "library/LibraryMove.h"
#include "library/LibraryPrefs.h"
#include "library/LibraryStore.h"
#include "library/ManifestText.h"
#include "library/SaveStates.h"
#include "library/SyncIdentity.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace roza;

TEST(ChildRole, Run) {
    auto role = Environment::value("ROZA_TEST_CHILD_ROLE");
    if (!role) GTEST_SKIP() << "only run as a child";
    std::istringstream words(*role);
    std::string name, folder;
    words >> name >> folder;
    if (name == "identity") {
        // Writes the library id it ends with beside the library.
        auto identity = SyncIdentity::ofLibrary(folder, true);
        writeReplacing(std::filesystem::path(folder) / ("identity-of-" + std::to_string(::getpid())),
                       identity ? identity->library : "none");
    } else if (name == "save") {
        // Saves the states first, first + step, ... below end, each read-changed-saved under the line.
        int first = 0, end = 0, step = 1;
        words >> first >> end >> step;
        LibraryStore store(folder);
        for (int k = first; end <= 0 || k < end; k += step) {
            LibraryLine::Guard line(store.root);
            store.readManifest();
            store.save(SaveStates::state(k), true);
        }
    } else if (name == "move") {
        // Moves the library into the chosen folder, the preferences file naming it.
        std::string chosen, prefsFile;
        words >> chosen >> prefsFile;
        std::optional<std::filesystem::path> open = std::filesystem::path(folder);
        LibraryPrefs prefs = LibraryPrefs::load(prefsFile);
        LibraryMove::run(folder, chosen, open, prefs);
    } else {
        FAIL() << "no such role: " << name;
    }
}
