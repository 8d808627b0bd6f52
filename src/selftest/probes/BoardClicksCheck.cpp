#include "selftest/probes/BoardClicksCheck.h"

#include "base/Environment.h"
#include "desktop/EventSynth.h"
#include "desktop/PointerState.h"
#include "library/KnownLibrary.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "selftest/probes/WindowCheck.h"
#include "shell/Snapshot.h"
#include "UI/Sidebar/SidebarState.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace roza::BoardClicksCheck {

using Checks::CheckTask;
using Checks::pauseFor;
using Checks::waitUntil;

namespace {

struct Window {
    QPointer<QWidget> window;
    QPointer<AppModel> model;
    QPointer<SidebarState> sidebar;
    std::vector<std::string> start; // the board list as the check found it
    Checks::StepLog log{"[board-clicks]"};

    std::vector<std::string> folders() const { return model ? model->folders() : std::vector<std::string>{}; }
    std::vector<std::string> tags() const { return model ? model->tags() : std::vector<std::string>{}; }
    bool onBoard(const std::string& board) const { return model && model->route() == Route::board(board); }
};
using WindowPointer = std::shared_ptr<Window>;

std::string joined(const std::vector<std::string>& names, const std::string& between) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : between) + name;
    return text;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::size_t countOf(const std::vector<std::string>& names, const std::string& name) {
    return std::size_t(std::count(names.begin(), names.end(), name));
}

// The window, drawn as the snapshot runs draw it, at "<ROZA_SNAPSHOT>-<name>.png"; nothing when no
// picture can be made or written.
void picture(QWidget* window, const std::string& name) {
    if (!window) return;
    const std::string prefix = Environment::value("ROZA_SNAPSHOT").value_or("board-clicks");
    Snapshot::writeWindowPictureNamed(*window, QString::fromStdString(prefix), QString::fromStdString(name));
}

// The library line of `folder`, held for 2 s on a thread of its own so every save of that library
// waits: `holding` is true from just after it is taken to just before it is let go, `done` once it
// has been let go.
struct HeldLine {
    std::atomic<bool> taken{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
};

std::shared_ptr<HeldLine> holdLine(const std::filesystem::path& folder) {
    auto held = std::make_shared<HeldLine>();
    std::thread([folder, held] {
        LibraryLine::hold(folder);
        held->holding = true;
        held->taken = true;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        held->holding = false;
        LibraryLine::release();
        held->done = true;
    }).detach();
    return held;
}

// Waits, on a busy machine too, until the line is held: a save made after this waits behind it.
CheckTask<bool> lineTaken(const std::shared_ptr<HeldLine>& held) {
    return waitUntil(3000, 0.02, [held] { return held->taken.load(); });
}

// Whether `shows` held at a poll made while the line was held, from before the poll to after it: a
// save waits behind the line, so what showed then showed before its save landed. Once the line is
// let go the window may show the saved state, so later polls prove nothing and the answer is no.
CheckTask<bool> shownWhileHeld(std::shared_ptr<HeldLine> held, std::function<bool()> shows) {
    for (int poll = 0; poll < 40; ++poll) {
        if (!held->holding.load()) co_return false;
        const bool showing = shows();
        if (showing && held->holding.load()) co_return true;
        co_await pauseFor(0.05);
    }
    co_return false;
}

// A fresh reading of the folder's library.json.
Manifest readFresh(const std::filesystem::path& folder) { return LibraryReading(folder).manifest(); }

// The pointer as the system would see it over a window point (the rows ask where it is, not the
// events alone).
void pretendPointer(QWidget* window, const QPointF& at) {
    if (!window) return;
    const QPoint global = window->mapToGlobal(at).toPoint();
    PointerState::pretended = [global] { return std::optional<QPoint>(global); };
}

CheckTask<void> pointerSteps(WindowPointer run) {
    const std::vector<std::string>& start = run->start;
    EventSynth::LeftButton button(run->window);

    // Quick clicks from each row to the next (the last to the first): the second one opens its board
    // and is never taken for a drag held over it.
    for (std::size_t i = 0; i < start.size(); ++i) {
        const std::string& a = start[i];
        const std::string& b = start[(i + 1) % start.size()];
        const std::optional<QPointF> at = Checks::boardRowPoint(a, run->window);
        const std::optional<QPointF> to = Checks::boardRowPoint(b, run->window);
        if (!at || !to) continue;
        button.press(*at);
        co_await pauseFor(0.01);
        button.release(*at);
        co_await pauseFor(0.03);
        button.press(*to);
        button.release(*to);
        int sleeps = 0;
        while (!run->onBoard(b) && sleeps < 40) {
            co_await pauseFor(0.05);
            ++sleeps;
        }
        if (run->onBoard(b) && sleeps >= 2) run->log.line(b + " showed after " + std::to_string(sleeps * 50) + " ms");
        run->log.note("fast clicks on " + a + " then " + b + ": " + b + " shows, no white and blue row",
                      run->onBoard(b) && run->sidebar && !run->sidebar->dropOver());
    }

    if (run->sidebar && run->model) SidebarState::navigate(*run->model, Route::board(start[0]));
    co_await pauseFor(0.6);
    picture(run->window, "1-one-active");
    if (run->sidebar) run->sidebar->setDropOver(start[1]);
    co_await pauseFor(0.2);
    picture(run->window, "2-held-over");
    if (run->sidebar) run->sidebar->setDropOver(std::nullopt);

    // From here on the sidebar asks the check's own button; the desktop's stays up.
    auto held = std::make_shared<bool>(false);
    SidebarState::isMouseDown = [held] { return *held; };
    // The window floats above every other for the slipped clicks, and goes back to its level after.
    const QPointer<QWindow> handle = run->window ? run->window->windowHandle() : nullptr;
    const bool floated = handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
    if (handle) handle->setFlag(Qt::WindowStaysOnTopHint, true);
    if (run->window) {
        run->window->raise();
        run->window->activateWindow();
    }

    // Presses on the first row that slide 12 points down and are let go over another row (the last
    // over the pressed row itself): whatever they move, no row stays marked.
    const std::vector<std::string> candidates = {start[2], start[3], start[1], start[0]};
    for (const std::string& candidate : candidates) {
        const std::optional<QPointF> over = Checks::boardRowPoint(candidate, run->window);
        const std::optional<QPointF> pressed = Checks::boardRowPoint(start[0], run->window);
        if (!over || !pressed) continue;
        pretendPointer(run->window, *pressed);
        co_await pauseFor(0.2);
        const std::vector<std::string> before = run->folders();
        *held = true;
        button.press(*pressed);
        button.drag(*pressed + QPointF(0, 2));
        for (int step = 2; step <= 6; ++step) {
            co_await pauseFor(0.008);
            button.drag(*pressed + QPointF(0, 2.0 * step));
        }
        co_await pauseFor(0.008);
        co_await pauseFor(0.1);
        pretendPointer(run->window, *over);
        button.drag(*over);
        co_await pauseFor(0.25);
        *held = false;
        button.release(*over);
        co_await pauseFor(1.5);
        run->log.line("order " + joined(before, ",") + " \u2192 " + joined(run->folders(), ","));
        run->log.note("a slipped click dropped on " + candidate + " leaves no row marked",
                      run->sidebar && !run->sidebar->dropOver() && !run->sidebar->dropLine() &&
                          !run->sidebar->reordering());
    }
    PointerState::pretended = nullptr;
    if (handle) handle->setFlag(Qt::WindowStaysOnTopHint, floated);
    run->log.line(std::string("a drag moved the board this run: ") + (run->folders() != start ? "true" : "false"));

    // A drag of the first row that ends away from every row: the drag watch forgets it.
    if (run->sidebar) {
        run->sidebar->setReordering(start[0]);
        run->sidebar->watchDrag();
    }
    co_await pauseFor(1);
    run->log.note("a drag that ends off the rows forgets the board it held",
                  run->sidebar && !run->sidebar->reordering());
}

// Commits the edit `editing` names with the text and the colour, as the inline field's Return does.
void commit(const WindowPointer& run, SidebarEditing editing, const std::string& text, const std::string& colour) {
    if (!run->sidebar) return;
    run->sidebar->setEditing(std::move(editing));
    run->sidebar->finish(text, colour);
}

CheckTask<void> renameStep(WindowPointer run) {
    const std::vector<std::string> boards = run->folders();
    if (boards.empty() || !run->sidebar) {
        run->log.note("rename still renames", false);
        co_return;
    }
    const std::string old = boards.front();
    run->sidebar->setEditing(SidebarEditing::of(SidebarEditing::Case::renameBoard, old));
    co_await pauseFor(0.3);
    picture(run->window, "3-rename");
    std::optional<std::string> stored;
    if (run->model && run->model->reading()) {
        const auto& colours = run->model->reading()->manifest().folderColors;
        if (const auto found = colours.find(old); found != colours.end()) stored = found->second;
    }
    if (run->sidebar) run->sidebar->finish(std::string("Renamed"), SidebarState::boardColorName(stored));
    auto renamed = waitUntil(600, 0.1, [run] {
        return run->model && run->model->reading() && holds(run->model->reading()->manifest().folders, "Renamed");
    });
    co_await std::move(renamed);
    run->log.note("rename still renames", holds(run->folders(), "Renamed") && !holds(run->folders(), old));
}

CheckTask<void> newBoardScenario(WindowPointer run, std::filesystem::path folder) {
    const auto held = holdLine(folder);
    auto taken = lineTaken(held);
    co_await std::move(taken);
    commit(run, SidebarEditing::of(SidebarEditing::Case::newBoard), "Arrives first", "gray");
    const auto boardShows = [run] { return holds(run->folders(), "Arrives first"); };
    auto shown = shownWhileHeld(held, boardShows);
    run->log.note("a new board shows before its save lands", co_await std::move(shown));
    auto released = waitUntil(1200, 0.05, [held] { return held->done.load(); });
    co_await std::move(released);
    auto saved = waitUntil(600, 0.1, [folder] { return holds(readFresh(folder).folders, "Arrives first"); });
    co_await std::move(saved);
    if (run->model) run->model->reloadLibrary();
    co_await pauseFor(0.8);
    run->log.note("the new board is saved and shown once",
                  holds(readFresh(folder).folders, "Arrives first") && countOf(run->folders(), "Arrives first") == 1);
}

CheckTask<void> renameAndTagScenario(WindowPointer run, std::filesystem::path folder) {
    const auto held = holdLine(folder);
    auto taken = lineTaken(held);
    co_await std::move(taken);
    if (run->model) run->model->setRoute(Route::board("Arrives first"));
    commit(run, SidebarEditing::of(SidebarEditing::Case::renameBoard, "Arrives first"), "Renamed fast", "blue");
    commit(run, SidebarEditing::of(SidebarEditing::Case::newTag), "quickly", "gray");
    const auto renameShows = [run] {
        std::optional<std::string> colour;
        if (run->model && run->model->reading()) {
            const auto& colours = run->model->reading()->manifest().folderColors;
            if (const auto found = colours.find("Renamed fast"); found != colours.end()) colour = found->second;
        }
        return holds(run->folders(), "Renamed fast") && !holds(run->folders(), "Arrives first") &&
               colour == std::optional<std::string>("blue");
    };
    auto shown = shownWhileHeld(held, renameShows);
    run->log.note("a rename and its colour show before the save lands", co_await std::move(shown));
    run->log.note("the open board follows its new name", run->onBoard("Renamed fast"));
    auto tagShown = shownWhileHeld(held, [run] { return holds(run->tags(), "quickly"); });
    run->log.note("a new tag shows before its save lands", co_await std::move(tagShown));
    commit(run, SidebarEditing::of(SidebarEditing::Case::renameTag, "quickly"), "swiftly", "gray");
    const auto tagRenameShows = [run] { return holds(run->tags(), "swiftly") && !holds(run->tags(), "quickly"); };
    auto renamedShown = shownWhileHeld(held, tagRenameShows);
    run->log.note("a tag rename shows before its save lands", co_await std::move(renamedShown));
    auto released = waitUntil(1200, 0.05, [held] { return held->done.load(); });
    co_await std::move(released);
    auto saved = waitUntil(600, 0.1, [folder] { return holds(readFresh(folder).tags, "swiftly"); });
    co_await std::move(saved);
    if (run->model) run->model->reloadLibrary();
    co_await pauseFor(0.8);
    const Manifest disk = readFresh(folder);
    const auto diskColour = disk.folderColors.find("Renamed fast");
    run->log.note("all four are saved and shown once",
                  holds(disk.folders, "Renamed fast") && !holds(disk.folders, "Arrives first") &&
                      diskColour != disk.folderColors.end() && diskColour->second == "blue" &&
                      holds(disk.tags, "swiftly") && !holds(disk.tags, "quickly") &&
                      countOf(run->folders(), "Renamed fast") == 1 && countOf(run->tags(), "swiftly") == 1);
}

CheckTask<void> check(WindowPointer run) {
    auto shown = waitUntil(600, 0.1, [run] { return run->model && run->model->reading() && SidebarState::current(); });
    co_await std::move(shown);
    co_await pauseFor(2);
    run->sidebar = SidebarState::current();
    if (!run->sidebar || !run->model) {
        run->log.finish();
        co_return;
    }
    // The check renames and saves into the library the window has open: only a library named for the
    // run, never the user's own.
    if (!run->model->library() || run->model->library()->channel != KnownLibrary::kOverrideChannel) {
        run->log.note("needs a test library (ROZA_LIBRARY)", false);
        run->log.finish();
        co_return;
    }
    run->start = run->model->folders();
    // The pointer steps take the second, third and fourth boards by their place.
    if (run->start.size() < 4) {
        run->log.note("needs four boards (the library has " + std::to_string(run->start.size()) + ")", false);
        run->log.finish();
        co_return;
    }
    run->log.line("boards: " + joined(run->start, ", "));

    auto pointer = pointerSteps(run);
    co_await std::move(pointer);
    auto rename = renameStep(run);
    co_await std::move(rename);
    if (run->model && run->model->library()) {
        auto newBoard = newBoardScenario(run, run->model->library()->path);
        co_await std::move(newBoard);
    }
    if (run->model && run->model->library()) {
        auto renameAndTag = renameAndTagScenario(run, run->model->library()->path);
        co_await std::move(renameAndTag);
    }
    run->log.finish();
}

} // namespace

void start(QWidget* window, AppModel& model) {
    auto state = std::make_shared<Window>();
    state->window = window;
    state->model = &model;
    auto task = check(state);
    Checks::startCheck(std::move(task));
}

} // namespace roza::BoardClicksCheck
