#pragma once

// The launch sequence of the screens coordinator, once per process: the welcome while it was never
// completed; 0.6 s after install (or after the welcome finished) the choose-a-folder question when
// the first library got stuck, else the check that the library folder is there (off the main
// thread, at most 30 s), then the missing-library question when it is gone, else the guides.
// Quiet runs (snapshots, speed reports) get none of it. Time and threads come in as hooks, so the
// sequence runs on a virtual clock in tests.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace roza {

class ScreensLaunch {
public:
    static constexpr double kPause = 0.6;
    static constexpr double kFolderCheckLimit = 30;

    struct Library {
        std::string name;
        std::filesystem::path path;
    };

    struct Hooks {
        // Runs work on the main thread `seconds` from now.
        std::function<void(double seconds, std::function<void()>)> after;
        // Runs `work` off the main thread and hands its answer to `done` on the main thread.
        std::function<void(std::function<bool()> work, std::function<void(bool)> done)> offMain;
        std::function<bool()> quietRun;
        std::function<bool()> welcomeCompleted;
        std::function<bool()> firstLibraryStuck;
        // The library whose folder the check looks at: none without a current library or when it may
        // not be written.
        std::function<std::optional<Library>()> libraryToCheck;
        std::function<void()> showWelcome;
        std::function<void()> askForLibraryFolder;
        std::function<void(const std::string& name)> showMissingLibrary;
        std::function<void()> offerGuides;
    };

    explicit ScreensLaunch(Hooks hooks) : hooks_(std::move(hooks)) {}

    // The coordinator's install, from the quiet-run test on: the welcome at once, or the rest of the
    // launch after the pause.
    void install();
    // The welcome's end: the rest of the launch after the pause.
    void welcomeFinished();
    void continueLaunch();

    // Missing means no file at the path, or a file that is not a folder.
    static bool folderMissing(const std::filesystem::path& path);

private:
    void checkLibrary();

    Hooks hooks_;
};

} // namespace roza
