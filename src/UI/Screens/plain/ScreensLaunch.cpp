#include "UI/Screens/plain/ScreensLaunch.h"

#include <memory>
#include <system_error>

namespace roza {

void ScreensLaunch::install() {
    if (hooks_.quietRun()) return;
    if (hooks_.welcomeCompleted()) {
        hooks_.after(kPause, [this] { continueLaunch(); });
        return;
    }
    hooks_.showWelcome();
}

void ScreensLaunch::welcomeFinished() {
    hooks_.after(kPause, [this] { continueLaunch(); });
}

void ScreensLaunch::continueLaunch() {
    if (hooks_.firstLibraryStuck()) {
        hooks_.askForLibraryFolder(); // no guide follows in this launch
        return;
    }
    checkLibrary();
}

void ScreensLaunch::checkLibrary() {
    const std::optional<Library> library = hooks_.libraryToCheck();
    if (!library) {
        hooks_.offerGuides();
        return;
    }
    // The first of the folder test and the time limit decides; a test that never answers (a network
    // volume gone quiet) counts as present.
    auto answered = std::make_shared<bool>(false);
    const std::string name = library->name;
    hooks_.offMain([path = library->path] { return folderMissing(path); },
                   [this, answered, name](bool missing) {
                       if (*answered) return;
                       *answered = true;
                       if (missing)
                           hooks_.showMissingLibrary(name);
                       else
                           hooks_.offerGuides();
                   });
    hooks_.after(kFolderCheckLimit, [this, answered] {
        if (*answered) return;
        *answered = true;
        hooks_.offerGuides();
    });
}

bool ScreensLaunch::folderMissing(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (error) return false; // a folder the test cannot look at is not known to be gone
    return status.type() != std::filesystem::file_type::directory;
}

} // namespace roza
