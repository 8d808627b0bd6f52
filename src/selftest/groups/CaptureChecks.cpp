// The "capture" group (how the capture tool is called, where the shutter sound is, how screenshots,
// pasted pictures, pasted paths and empty pastes are saved, and which library takes a capture), and
// the two live groups that meet the real world: "board-live" (one real board imported) and
// "capture-live" (the bridge opened for the real browser extension, the boards it sends recorded).

#include "base/Environment.h"
#include "base/Files.h"
#include "boards/BoardImports.h"
#include "bridge/Capture.h"
#include "bridge/CaptureCommands.h"
#include "desktop/CaptureClipboard.h"
#include "desktop/RunEnd.h"
#include "intake/Importer.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "library/ReadMemory.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

bool kept() { return Environment::value("ROZA_BOARD_KEEP").has_value(); }

void removeUnlessKept(const fs::path& folder) {
    if (!kept()) removeQuietly(folder);
}

// A keyed table as the summaries print it: ["a": 1, "b": 2], or [:] when empty.
template <class Map> std::string tableText(const Map& table) {
    if (table.empty()) return "[:]";
    std::string text = "[";
    bool first = true;
    for (const auto& [key, value] : table) {
        if (!first) text += ", ";
        first = false;
        text += "\"" + key + "\": " + std::to_string(value);
    }
    return text + "]";
}

std::string importSummary(std::string_view prefix, std::string_view title, const BoardImportJob& job,
                          const std::vector<LibraryItem>& items, bool live) {
    std::map<std::string, std::uint64_t> kinds;
    for (const auto& item : items) ++kinds[item.kind];
    std::string line = std::string(prefix) + std::string(title) + ": status " + job.status;
    line += live ? ", the service says " : ", " + job.provider + " says ";
    line += job.expected ? std::to_string(*job.expected) : "nothing";
    line += ", listed " + std::to_string(job.seen.size()) + ", ";
    line += "saved " + std::to_string(items.size()) + " " + tableText(kinds);
    line += ", skipped " + std::to_string(job.skipped) + " " + tableText(job.skipNotes);
    line += ", failed " + std::to_string(job.failed.size());
    if (job.error) line += ", error: " + *job.error;
    return line;
}

// ROZA_CAPTURE_SECONDS as a whole decimal number, read the same under every locale (no blank before
// it, from_chars takes none, and nothing after); 300 otherwise.
double captureSeconds() {
    const auto text = Environment::value("ROZA_CAPTURE_SECONDS");
    if (!text || text->empty()) return 300;
    double seconds = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, seconds);
    return error == std::errc() && stop == end ? seconds : 300;
}

} // namespace

void capture() {
    using Capture::Mode;
    check("Capture Area waits for a drag, silently, as PNG",
          Capture::screencaptureArguments(Mode::area, "/t.png") ==
              std::vector<std::string>{"--select", "--silent", "/t.png"});
    check("Capture Window picks a window", Capture::screencaptureArguments(Mode::window, "/t.png") ==
                                               std::vector<std::string>{"--select", "--border", "--silent", "/t.png"});
    check("Capture Screen takes the whole screen",
          Capture::screencaptureArguments(Mode::screen, "/t.png") == std::vector<std::string>{"--silent", "/t.png"});
    (void)Capture::whyNoCapture();
    std::error_code error;
    check("the shutter sound is where the Mac keeps it", fs::exists(fs::path(Capture::kShutterSound), error));

    const fs::path library = makeTempLibrary("capture");
    const Importer importer(library);
    // A save that throws saves nothing: its check fails.
    std::optional<LibraryItem> shot;
    quietly([&] { shot = Capture::saveScreenshot(makeGreyPNG(30, 20, 0.4), importer); });
    // The dashes are in the file name: the title keeps the time as it is written, colons and all
    // ("Screenshot 2025-01-05 14:03:22"), and the intake turns them into dashes when it names the file.
    check("a screenshot is saved as Screenshot and the time, colons made dashes",
          shot && shot->title.starts_with("Screenshot ") && shot->source.empty() && shot->file.ends_with(".png") &&
              shot->file.find(':') == std::string::npos);
    std::optional<LibraryItem> pasted;
    quietly([&] { pasted = Capture::savePasted({makeGreyPNG(6, 6, 0.9), std::nullopt}, importer); });
    check("a pasted picture is saved as Paste and the time",
          pasted && pasted->title.starts_with("Paste ") && pasted->source == "Pasted");
    std::optional<LibraryItem> fromPath;
    writeQuietly(library / "p.png", makeGreyPNG(7, 7, 0.2));
    quietly([&] { fromPath = Capture::savePastedText("file://" + (library / "p.png").string(), importer); });
    check("a pasted path brings the file in", fromPath && fromPath->file == "p.png");
    bool savedNothing = true; // a throw saves nothing too
    quietly([&] { savedNothing = !Capture::savePastedText("   ", importer); });
    check("pasting nothing saves nothing", savedNothing);
    check("only a library this copy may change takes a capture (D109)",
          !KnownLibrary::writableLibraryRoot() || Environment::value("ROZA_LIBRARY").has_value());
    removeQuietly(library);
}

void boardLive() {
    const auto address = Environment::value("ROZA_BOARD_URL");
    if (!address) {
        check("board-live needs ROZA_BOARD_URL", false);
        return;
    }
    const fs::path library = makeTempLibrary("board-live");
    const std::string root = library.string();
    auto runner = BoardImports::make();
    runner->setCurrentRoot([root] { return std::optional<std::string>(root); });
    std::string name = "Board";
    try {
        if (auto title = runner->preview(*address).first; title && !title->empty()) name = *title;
    } catch (...) {
        // Without its title the board is imported under the name "Board".
    }
    try {
        runner->start(*address, name, root);
    } catch (...) {
        check("board-live: the import starts", false);
        removeUnlessKept(library);
        return;
    }
    // A paused import has failed: it ends the wait as well.
    const std::vector<std::string> terminal = {"completed", "paused", "cancelled"};
    const auto ended = [&] {
        ReadMemory::shared().clear();
        const LibraryReading reading(library);
        const auto& jobs = reading.manifest().boardImports;
        return !jobs.empty() && std::find(terminal.begin(), terminal.end(), jobs[0].status) != terminal.end() &&
               !runner->isRunning(root, jobs[0].id);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    bool finished = false;
    while (!(finished = ended()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ReadMemory::shared().clear();
    const LibraryReading reading(library);
    const auto& jobs = reading.manifest().boardImports;
    if (jobs.empty()) {
        check("board-live: a job was made", false);
        removeUnlessKept(library);
        return;
    }
    const std::vector<LibraryItem> items(reading.manifest().items.begin(), reading.manifest().items.end());
    RunEnd::say(importSummary("[board-live] ", name, jobs[0], items, true));
    if (kept()) RunEnd::say("[board-live] kept at " + root);
    check("board-live: the import finished", finished && jobs[0].status == "completed");
    removeUnlessKept(library);
}

void captureLive() {
    const fs::path library = makeTempLibrary("capture-live");
    installBoardImports();
    BoardImports::shared()->setCurrentRoot([root = library.string()] { return std::optional<std::string>(root); });
    // The port the browser extension's test build speaks to: fixed on purpose. Another run of this
    // group (a second copy of the suite on this computer) may hold it for a while, so a port taken
    // is tried again, quietly, for as long as a person would wait; only the group's own lines print.
    constexpr std::uint16_t kPort = 43119;
    std::unique_ptr<Bridge> listening;
    const auto patience = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (!listening) {
        auto bridge = std::make_unique<Bridge>(kPort, std::make_shared<QuietBridgeHost>("9.9.9", true),
                                               [library] { return library; });
        try {
            bridge->start();
            if (bridge->listening()) {
                listening = std::move(bridge);
                break;
            }
        } catch (const BridgeListenError&) {
            // taken: tried again below until the patience runs out
        }
        if (std::chrono::steady_clock::now() >= patience) {
            check("capture-live: the bridge listens on 43119", false);
            removeUnlessKept(library);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    RunEnd::say("[capture-live] listening on 43119, library " + library.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(captureSeconds());
    const std::vector<std::string> terminal = {"completed", "partial", "cancelled"};
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ReadMemory::shared().clear();
        const LibraryReading reading(library);
        const auto& jobs = reading.manifest().boardImports;
        bool ended = !jobs.empty();
        for (const auto& job : jobs)
            if (std::find(terminal.begin(), terminal.end(), job.status) == terminal.end() ||
                BoardImports::shared()->isRunning(library.string(), job.id))
                ended = false;
        std::error_code error;
        if (ended && fs::exists(library / ".capture-done", error)) break;
    }
    ReadMemory::shared().clear();
    const LibraryReading reading(library);
    for (const auto& job : reading.manifest().boardImports) {
        std::vector<LibraryItem> onBoard;
        for (const auto& item : reading.manifest().items)
            if (item.folder == std::optional<std::string>(job.board)) onBoard.push_back(item);
        RunEnd::say(importSummary("[capture-live] ", job.board, job, onBoard, false));
    }
    RunEnd::say("[capture-live] library at " + library.string());
    check("capture-live: boards came in", !reading.manifest().boardImports.empty());
    listening->cancel();
    removeUnlessKept(library);
}

} // namespace roza::SelfTest
