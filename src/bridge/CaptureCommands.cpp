#include "bridge/CaptureCommands.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "base/ThreadPriority.h"
#include "boards/BoardImports.h"
#include "boards/BoardLibrary.h"
#include "bridge/AIAccess.h"
#include "bridge/MCPServer.h"
#include "intake/Importer.h"
#include "library/KnownLibrary.h"
#include "platform/Places.h"
#include "platform/SystemLog.h"
#include "prefs/Channel.h"
#include "prefs/LaunchClock.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace roza {

namespace {

std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}

CaptureNotice& noticeSlot() {
    static CaptureNotice notice;
    return notice;
}

CaptureCommands::Desk& deskSlot() {
    static CaptureCommands::Desk desk;
    return desk;
}

// A screenshot or a paste that could not be saved: said once, on standard error, as the notices show
// none for it.
void sayNotSaved(const char* what) {
    try {
        throw;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "✗ [capture] %s could not be saved: %s\n", what, failure.what());
    } catch (...) {
        std::fprintf(stderr, "✗ [capture] %s could not be saved\n", what);
    }
}

CaptureCommands::Desk desk() {
    std::lock_guard guard(sharedLock());
    return deskSlot();
}

std::shared_ptr<Bridge>& bridgeSlot() {
    static std::shared_ptr<Bridge> bridge;
    return bridge;
}

std::optional<BridgeTrouble>& troubleSlot() {
    static std::optional<BridgeTrouble> trouble;
    return trouble;
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace

CaptureNotice setCaptureNotice(CaptureNotice notice) {
    std::lock_guard guard(sharedLock());
    std::swap(noticeSlot(), notice);
    return notice;
}

void captureNotice(const std::string& title, const std::optional<std::string>& detail,
                   const std::optional<LibraryItem>& item, const std::optional<std::filesystem::path>& root) {
    CaptureNotice notice;
    {
        std::lock_guard guard(sharedLock());
        notice = noticeSlot();
    }
    if (notice) notice(title, detail, item, root);
}

void WindowBridgeHost::saved(const LibraryItem& item, const std::filesystem::path& root, bool) const {
    MainActor::post([item, root] { CaptureCommands::announceSaved(item, root); });
}

void installBoardImports() {
    // The window's import flow points the runner at the library shown and reloads it as items come.
    Bridge::setBoardOfferEntry(
        [](const JSONValue& offer, const std::filesystem::path& root) -> std::variant<JSONObject, std::string> {
            try {
                return BoardImports::shared()->acceptCapture(offer, root.string());
            } catch (...) {
                return currentBoardErrorText();
            }
        });
}

namespace {

// The application's bridge, made on the main thread and not yet started.
std::shared_ptr<Bridge> makeBridge(const std::string& version, std::uint16_t port) {
    installBoardImports();
    auto bridge = std::make_shared<Bridge>(port, std::make_shared<WindowBridgeHost>(version, false),
                                           [] { return KnownLibrary::writableLibraryRoot(); });
    auto server = std::make_shared<const MCPServer>(version, AIAccess::serverHooks());
    bridge->mcp = [server](const Bridge::Request& request) { return server->handleRequest(request); };
    return bridge;
}

// Starts the bridge (asking first whether another copy's bridge answers on the port, which may take
// the ask's whole time-out): any thread. Nothing when it listens or another copy's answers.
std::optional<BridgeTrouble> listen(Bridge& bridge, std::uint16_t port) {
    try {
        bridge.start();
    } catch (const BridgeListenError& error) {
        const std::string line = "bridge: could not listen on " + std::to_string(port) + ": " + error.description;
        std::fprintf(stderr, "%s\n", line.c_str());
        SystemLog::notice(line); // where a failure nobody saw on a terminal can still be found
        return BridgeTrouble{port, error.description, error.portTaken};
    }
    return std::nullopt;
}

void keepBridge(std::shared_ptr<Bridge> bridge, std::optional<BridgeTrouble> trouble) {
    std::lock_guard guard(sharedLock());
    troubleSlot() = std::move(trouble);
    // Another copy's bridge answers on the port, or the listener could not be made.
    if (troubleSlot() || !bridge->listening()) return;
    bridgeSlot() = std::move(bridge);
}

} // namespace

void startBridgeBehind(const std::string& version, std::uint16_t port, std::function<void()> then) {
    std::shared_ptr<Bridge> bridge = makeBridge(version, port);
    // The ask may wait on another program for its whole time-out, so it runs on a thread of its own (the
    // shared pools are waited for at quit). The process ends without waiting for it.
    std::thread([bridge = std::move(bridge), port, then = std::move(then)]() mutable {
        std::optional<BridgeTrouble> trouble = listen(*bridge, port);
        MainActor::post([bridge = std::move(bridge), trouble = std::move(trouble), then = std::move(then)]() mutable {
            keepBridge(std::move(bridge), std::move(trouble));
            if (then) then();
        });
    }).detach();
}

std::optional<BridgeTrouble> bridgeTrouble() {
    std::lock_guard guard(sharedLock());
    return troubleSlot();
}

std::string bridgeTroubleText(const BridgeTrouble& trouble) {
    const std::string port = std::to_string(trouble.port);
    const std::string unreached = ", so the browser extension and AI apps that ask for an address can't reach Roza. ";
    if (trouble.portTaken)
        return "Another program holds port " + port + " on this computer" + unreached +
               "Close that program, then quit Roza and open it again.";
    return "Roza couldn't listen on port " + port + " on this computer (" + trouble.description + ")" + unreached +
           "Quit Roza and open it again.";
}

std::shared_ptr<Bridge> applicationBridge() {
    std::lock_guard guard(sharedLock());
    return bridgeSlot();
}

namespace CaptureCommands {

void install(Desk newDesk) {
    std::lock_guard guard(sharedLock());
    deskSlot() = std::move(newDesk);
}

void announceSaved(const LibraryItem& item, const std::filesystem::path& root, std::string_view title) {
    bumpDockBadge(1);
    Command::perform(Command::reload);
    captureNotice(std::string(title), item.title, item, root);
}

void perform(Command command) {
    switch (command.value()) {
    case Command::captureArea:
        return capture(Capture::Mode::area);
    case Command::captureScreen:
        return capture(Capture::Mode::screen);
    case Command::captureWindow:
        return capture(Capture::Mode::window);
    case Command::pasteImage:
        return paste();
    default:
        return;
    }
}

void capture(Capture::Mode mode) {
    const Desk current = desk();
    const std::optional<std::string> why =
        current.whyNoCapture ? current.whyNoCapture() : std::optional<std::string>(Capture::kNoScreenHere);
    if (why) {
        captureNotice(std::string(kCannotCapture), *why);
        return;
    }
    const auto root = KnownLibrary::writableLibraryRoot();
    if (!root) {
        captureNotice(std::string(kReadOnly));
        return;
    }
    ThreadPool::userInitiated().async([mode, folder = *root, take = current.takeScreenshot] {
        const Capture::Shot shot = take ? take(mode) : Capture::Shot{Capture::takeScreenshot(mode), std::nullopt};
        if (shot.refusal) {
            MainActor::post([why = *shot.refusal] { captureNotice(std::string(kCannotCapture), why); });
            return;
        }
        if (!shot.png) return; // cancelled or failed: nothing to say
        std::optional<LibraryItem> item;
        try {
            item = Capture::saveScreenshot(*shot.png, Importer(folder));
        } catch (...) {
            sayNotSaved("the screenshot");
        }
        if (item)
            MainActor::post([item = std::move(*item), folder, whole = shot.wholeScreen] {
                announceSaved(item, folder, whole ? kSavedWholeScreen : kSavedTitle);
            });
    });
}

void paste() {
    const auto root = KnownLibrary::writableLibraryRoot();
    if (!root) {
        captureNotice(std::string(kReadOnly));
        return;
    }
    const Desk current = desk();
    Capture::Clipboard clipboard = current.readPasteboard ? current.readPasteboard() : Capture::Clipboard{};
    ThreadPool::userInitiated().async([clipboard = std::move(clipboard), folder = *root] {
        std::optional<LibraryItem> item;
        try {
            item = Capture::savePasted(clipboard, Importer(folder));
        } catch (...) {
            sayNotSaved("the paste");
        }
        MainActor::post([item = std::move(item), folder] { announcePaste(item, folder); });
    });
}

void announcePaste(const std::optional<LibraryItem>& item, const std::filesystem::path& root) {
    if (!item) {
        captureNotice(std::string(kNothingToPaste));
        return;
    }
    announceSaved(*item, root);
}

void reloadAfterConversion(const std::string&) {
    MainActor::post([] { Command::perform(Command::reload); });
}

void startUp(const std::string& version, bool upkeep, std::function<void()> started) {
    static CommandObserver observer = Command::observe([](Command command) { perform(command); });
    LaunchClock::shared().mark("capture");
    Importer::setConversionHook(reloadAfterConversion);
    startBridgeBehind(version, Channel::current().port, [upkeep, started = std::move(started)] {
        LaunchClock& clock = LaunchClock::shared();
        if (const auto root = upkeep ? KnownLibrary::writableLibraryRoot() : std::nullopt) {
            startUpkeep(upkeepFor(*root));
        } else {
            clock.mark("sweeps-done");
        }
        clock.mark("extension-link");
        if (started) started();
    });
}

UpkeepWork upkeepFor(const std::filesystem::path& folder) {
    UpkeepWork work;
    const Importer importer(folder);
    work.sweeps = Channel::current().id != Channel::native().id;
    work.inbox = Places::captureInbox();
    work.sweepInbox = [importer, inbox = work.inbox] { return importer.sweepInbox(inbox); };
    work.removeStrayPending = [importer, launched = std::filesystem::file_time_type::clock::now()] {
        importer.removeStrayPending(launched);
    };
    work.makeMissingThumbs = [importer] { return importer.makeMissingThumbs(); };
    work.convertVideos = [folder] { Importer::convertVideoInBackground(folder, reloadAfterConversion); };
    work.thumbnailsToRedo = [importer] { return importer.thumbnailsToRedo(); };
    work.redoThumbnailFile = [importer](const std::string& name) { return importer.redoThumbnailFile(name); };
    work.recogniseText = [folder](std::function<void()> wordsWritten) {
        TextReader::shared().recognise(folder, std::move(wordsWritten));
    };
    work.redoPalettes = [importer] { return importer.redoPalettes(50); };
    work.onMain = [](std::function<void()> step) { MainActor::post(std::move(step)); };
    work.reload = [] { Command::perform(Command::reload); };
    work.reloadWhenIdle = [] {
        if (const Desk current = desk(); current.reloadWhenIdle) current.reloadWhenIdle();
    };
    work.announceSharpened = [](std::set<std::string> names) {
        if (const Desk current = desk(); current.announceSharpened) current.announceSharpened(std::move(names));
    };
    work.mark = [](std::string_view name) { LaunchClock::shared().mark(name); };
    return work;
}

void startUpkeep(UpkeepWork work) {
    // A thread starts at the priority of the thread that makes it: the shared pools the upkeep hands
    // work to are made first, here, so that none of them is made from the lowered thread.
    ThreadPool::userInitiated();
    ThreadPool::utility();
    ThreadPool::drawing();
    std::thread([work = std::move(work)] {
        ThreadPriority::lowerThisThreadToBackground();
        runUpkeep(work);
    }).detach();
}

void runUpkeep(const UpkeepWork& work) {
    pause(work.firstPause);
    if (work.removeStrayPending) {
        try {
            work.removeStrayPending();
        } catch (...) {
            // Upkeep: strays that cannot be removed stay in pending/ for the next pass.
        }
    }
    bool tookSome = false;
    if (work.sweeps) {
        try {
            tookSome = work.sweepInbox() > 0;
        } catch (...) {
            // Upkeep: a sweep that fails counts as none taken; the inbox is swept again at the next pass.
        }
    }
    bool madeSome = false;
    try {
        madeSome = !work.makeMissingThumbs().empty();
    } catch (...) {
        // Upkeep: counts as none made; the next pass makes them.
    }
    try {
        work.convertVideos();
    } catch (...) {
        // Upkeep: the videos wait for the next pass.
    }
    if (tookSome || madeSome) work.onMain(work.reload);
    work.mark("sweeps-done");

    try {
        std::set<std::string> batch;
        for (const std::string& name : work.thumbnailsToRedo()) {
            try {
                if (work.redoThumbnailFile(name)) batch.insert(name);
            } catch (...) {
                // One thumbnail that cannot be made again keeps the one it has; the others go on.
            }
            if (batch.size() == 12) {
                work.announceSharpened(std::exchange(batch, {}));
            }
            pause(work.pace);
        }
        if (!batch.empty()) work.announceSharpened(std::move(batch));
    } catch (...) {
        // The list of thumbnails to redo cannot be read: they wait for the next pass.
    }

    const auto idleReload = [onMain = work.onMain, reloadWhenIdle = work.reloadWhenIdle] { onMain(reloadWhenIdle); };
    try {
        work.recogniseText(idleReload);
    } catch (...) {
        // Upkeep: the text is read at the next pass.
    }
    try {
        if (!work.redoPalettes().empty()) idleReload();
    } catch (...) {
        // Upkeep: the palettes are read at the next pass.
    }
}

} // namespace CaptureCommands

} // namespace roza
