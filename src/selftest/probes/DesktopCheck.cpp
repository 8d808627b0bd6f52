#include "selftest/probes/DesktopCheck.h"

#include "app/MainWindow.h"
#include "base/Environment.h"
#include "bridge/CaptureCommands.h"
#include "desktop/RunEnd.h"
#include "desktop/WaylandWindow.h"
#include "kit/TitleBarButton.h"
#include "prefs/Command.h"
#include "prefs/LaunchClock.h"
#include "selftest/probes/WindowCheck.h"
#include "shell/LibraryShell.h"
#include "UI/Settings/SettingsWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::DesktopCheck {

using Checks::CheckTask;
using Checks::menuRow;
using Checks::StepLog;
using Checks::waitUntil;

namespace {

// Up to two minutes, in tenths of a second: the compositor and the row answer well within it.
constexpr int kPolls = 1200;
constexpr double kPoll = 0.1;
// The row drives the window's buttons, edges and keys through the compositor: a few minutes at most.
constexpr int kButtonPolls = 3000;

bool exposed(const QWidget* window) {
    return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

std::string at(QPoint point) { return std::to_string(point.x()) + " " + std::to_string(point.y()); }

CheckTask<> run(QPointer<MainWindow> window) {
    StepLog log("[desktop]");
    auto shown = waitUntil(kPolls, kPoll, [window] { return exposed(window); });
    const bool isShown = co_await std::move(shown);
    const QString platform = QGuiApplication::platformName();
    log.note("the main window shows on " + platform.toStdString(), isShown && platform == QLatin1String("wayland"));
    if (!isShown) {
        log.finish();
        co_return;
    }

    // The toolkit draws no frame: the band is the title bar, with the window's own buttons.
    const auto& buttons = window->titleBarButtons();
    static constexpr std::array<const char*, 3> names = {"close", "minimize", "maximize"};
    std::string ownButtons;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isVisible()) ownButtons += std::string(ownButtons.empty() ? "" : ", ") + names[i];
    log.note("the band is the window's title bar, with its own buttons: " + ownButtons,
             window->windowHandle()->frameMargins().isNull() && buttons[0]->isVisible());
    // The compositor leaves the frame to the window: it says so (xdg-decoration), or offers no choice.
    auto answered = waitUntil(kPolls, kPoll, [window] {
        return window && WaylandWindow::decorationOf(window->windowHandle()) != WaylandWindow::Decoration::asked;
    });
    co_await std::move(answered);
    const auto answer = WaylandWindow::decorationOf(window->windowHandle());
    log.note(std::string("the compositor leaves the window's frame to it: ") +
                 (answer == WaylandWindow::Decoration::own        ? "it says so"
                  : answer == WaylandWindow::Decoration::noChoice ? "it offers no frame of its own"
                                                                  : "it frames the window itself"),
             answer == WaylandWindow::Decoration::own || answer == WaylandWindow::Decoration::noChoice);

    // Where the row reads the window's colours and points at its parts, in the window's coordinates.
    LibraryShell& shell = window->shell();
    const auto inWindow = [&window](const QWidget* widget, QPoint point) { return widget->mapTo(window, point); };
    if (QWidget* menus = window->menuWidget())
        log.line("place menu-row " + at(inWindow(menus, {menus->width() - 24, menus->height() / 2})));
    const QWidget* band = shell.toolbarRegion();
    log.line("place band " + at(inWindow(band, {band->width() / 2, band->height() / 2})));
    const QWidget* sidebar = shell.sidebarRegion();
    log.line("place sidebar " + at(inWindow(sidebar, {sidebar->width() / 2, sidebar->height() * 3 / 5})));
    if (const QWidget* grid = shell.gridHost()) log.line("place grid " + at(inWindow(grid, {16, grid->height() - 60})));
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isVisible())
            log.line(std::string("place ") + names[i] + " " + at(inWindow(buttons[i], buttons[i]->rect().center())));

    // Settings from the keyboard, as a person opens it (the row reads its notes in the desktop
    // report), then closed from the keyboard too.
    log.line("waiting for Settings");
    auto opened = waitUntil(kButtonPolls, kPoll, [] { return exposed(SettingsWindow::shared()); });
    log.note("Ctrl+, typed into the window opens Settings", co_await std::move(opened));
    auto shut = waitUntil(kButtonPolls, kPoll, [] {
        const SettingsWindow* settings = SettingsWindow::shared();
        return !settings || !settings->isVisible();
    });
    log.note("Ctrl+W typed into Settings closes it", co_await std::move(shut));

    // Add files from the keyboard (the row reads where the desktop put it), closed from the keyboard.
    log.line("waiting for Add files");
    const auto addFiles = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(top) && exposed(top)) return true;
        return false;
    };
    auto chooser = waitUntil(kButtonPolls, kPoll, addFiles);
    log.note("Ctrl+O typed into the window opens Add files", co_await std::move(chooser));
    auto chosen = waitUntil(kButtonPolls, kPoll, [addFiles] { return !addFiles(); });
    log.note("Escape typed into Add files closes it", co_await std::move(chosen));

    // File › Capture Screen twice, through the desktop's portal: the row answers its question.
    auto settled = waitUntil(kPolls, kPoll, [] { return LaunchClock::shared().has("shelf"); });
    co_await std::move(settled);
    struct Notice {
        std::string title;
        std::optional<std::string> detail;
        std::optional<LibraryItem> item;
    };
    auto heard = std::make_shared<std::vector<Notice>>();
    auto passedOn = std::make_shared<CaptureNotice>();
    *passedOn = setCaptureNotice([heard, passedOn](const std::string& title, const std::optional<std::string>& detail,
                                                   const std::optional<LibraryItem>& item,
                                                   const std::optional<std::filesystem::path>& root) {
        heard->push_back({title, detail, item});
        if (*passedOn) (*passedOn)(title, detail, item, root);
    });
    for (const char* time : {"first", "second"}) {
        const std::size_t before = heard->size();
        QAction* row = menuRow(window, "File", "Capture Screen");
        if (!row) {
            log.note("File › Capture Screen: no such row in the File menu", false);
            break;
        }
        log.line(std::string("capture: ") + time);
        row->trigger();
        // A person takes the time they need to answer the desktop.
        auto came = waitUntil(kButtonPolls, kPoll, [heard, before] { return heard->size() > before; });
        const bool isTold = co_await std::move(came);
        if (!isTold) {
            log.note(std::string("File › Capture Screen, the ") + time + " time: nothing was said", false);
            continue;
        }
        const Notice& notice = (*heard)[before];
        log.line("told: " + notice.title + (notice.detail ? " · " + *notice.detail : ""));
        if (notice.item) log.line("saved: " + notice.item->file);
        log.note(std::string("File › Capture Screen, the ") + time + " time, tells the person what became of it", true);
    }

    // The save notice hangs over the middle of the band, where the row presses, until it goes.
    auto noticeGone = waitUntil(kPolls, kPoll, [window] {
        const QWidget* notice = window ? window->findChild<QWidget*>("notch-panel") : nullptr;
        return !notice || !notice->isVisible();
    });
    log.note("the save notice goes by itself", co_await std::move(noticeGone));

    // The row drives the window through the compositor. Its close button ends the program when no
    // tray icon can bring the window back: the verdict is then said as the program ends.
    log.line("waiting for the window's buttons");
    const QMetaObject::Connection atQuit =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [log, window]() mutable {
            log.note("the window's close button closes it", !window->isVisible());
            log.finish();
        });
    auto closed = waitUntil(kButtonPolls, kPoll, [window] { return !window || !window->isVisible(); });
    const bool isClosed = co_await std::move(closed);
    QObject::disconnect(atQuit);
    log.note("the window's close button closes it", isClosed);
    log.finish();
}

} // namespace

bool asked() { return Environment::value("ROZA_DESKTOP_CHECK") == "1"; }

void start(MainWindow* window) {
    Checks::startCheck(run(QPointer<MainWindow>(window)));
    // The process ends with its windows standing: one destroyed once the quit is under way is a fault
    // (Qt's Wayland client may still be handing it a frame on a thread of its own).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        for (QWindow* shown : QGuiApplication::allWindows()) {
            const std::string title = shown->title().toStdString();
            QObject::connect(shown, &QObject::destroyed, qApp, [title] {
                RunEnd::say("[desktop] \u2717 the window \"" + title +
                            "\" is destroyed at quit, before the process ends");
            });
        }
    });
}

} // namespace roza::DesktopCheck
