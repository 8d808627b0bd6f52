#include "UI/BoardImport/BoardImportSnapshot.h"

#include "boards/BoardNet.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/Kit/KitTimers.h"
#include "UI/Screens/ScreenSheet.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <deque>
#include <memory>

namespace roza::BoardImportSnapshot {

namespace {

constexpr const char* kChannel = "https://www.are.na/jane-okafor/paper-shapes";

// Work for the pool that runs when the run says so: a check that is still out stays out.
struct HeldPool {
    std::deque<std::function<void()>> work;
    void runAll() {
        while (!work.empty()) {
            auto next = std::move(work.front());
            work.pop_front();
            next();
        }
    }
};

// Kept for the life of the run: the sheet, its state and the held pool.
struct Run {
    std::shared_ptr<ScreenSheet> sheet;
    std::shared_ptr<BoardImportURLState> url;
    std::shared_ptr<BoardImportNameState> name;
    HeldPool pool;
};

Run& run() {
    static Run held;
    return held;
}

void quitWith(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
}

std::shared_ptr<BoardImportNameState> nameState(const std::string& name) {
    BoardImportTasks tasks{
        [](std::function<void()> work) { run().pool.work.push_back(std::move(work)); },
        [](std::function<void()> work) { work(); },
        [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); }};
    auto state = BoardImportNameState::make(*BoardSource::fromText(kChannel), "/library", 0, std::move(tasks));
    if (name == "boardimport-name")
        state->preview = [](const std::string&) { return std::string("Paper Shapes"); };
    else
        state->preview = [](const std::string&) -> std::string { throw BoardImportError{std::string(kBoardTimedOut)}; };
    return state;
}

} // namespace

bool draws(const std::string& name) {
    for (const char* known : {"boardimport-url", "boardimport-url-filled", "boardimport-url-error",
                              "boardimport-name-checking", "boardimport-name", "boardimport-name-error"})
        if (name == known) return true;
    return false;
}

void start(QWidget* window, const std::string& name, const QString& path,
           std::function<void(QWidget* window, const QString& path)> draw) {
    if (!draws(name)) {
        quitWith("[snapshot] ✗ no snapshot window \"" + name + "\" in this build");
        return;
    }
    QPointer<QWidget> held(window);
    // The window settles first; then the dialog comes in and is drawn once its sheet stands.
    KitTimers::after(0.5, [held, name, path, draw = std::move(draw)] {
        if (!held) return quitWith("[boardimport] ✗ no main window");
        Run& current = run();
        if (name.rfind("boardimport-url", 0) == 0) {
            std::string text;
            if (name == "boardimport-url-filled") text = kChannel;
            if (name == "boardimport-url-error") text = "https://example.com/jane-okafor/posters";
            current.url = std::make_shared<BoardImportURLState>(text);
            current.sheet = BoardImportWindow::presentURL(held, current.url, [] {});
        } else {
            current.name = nameState(name);
            current.sheet = BoardImportWindow::presentName(held, current.name, [] {});
            current.name->check();
            if (name != "boardimport-name-checking") current.pool.runAll();
        }
        if (!current.sheet) return quitWith("[boardimport] ✗ the sheet did not open");
        KitTimers::after(0.6, [held, path, draw] {
            if (held) draw(held, path);
        });
    });
}

} // namespace roza::BoardImportSnapshot
