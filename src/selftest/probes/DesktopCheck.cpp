#include "selftest/probes/DesktopCheck.h"

#include "app/MainWindow.h"
#include "base/Environment.h"
#include "bridge/CaptureCommands.h"
#include "desktop/WaylandWindow.h"
#include "kit/design/Appearance.h"
#include "kit/ScreenKit.h"
#include "kit/TitleBarButton.h"
#include "prefs/Command.h"
#include "prefs/LaunchClock.h"
#include "selftest/probes/WindowCheck.h"
#include "shell/LibraryShell.h"
#include "UI/Settings/SettingsWindow.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

#include <array>
#include <memory>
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

// Whether a note is drawn whole, and where not, why: given all the room it asks, it puts no ink
// below its own height, and what its parents show of it (up to its window, or to the content of the
// scroll view it is in) is all of it.
std::optional<std::string> whereCut(ScreenText* text) {
    const QSize shown = text->size();
    if (shown.isEmpty()) return "it has no size";
    // Drawn with room to spare below, the lines its own height would cut off show as ink there.
    const int room = shown.height() * 2 + 100;
    text->resize(shown.width(), room);
    QImage tall(shown.width(), room, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::transparent);
    text->render(&tall, QPoint(), QRegion(0, 0, shown.width(), room), QWidget::RenderFlags());
    text->resize(shown);
    for (int y = shown.height(); y < room; ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qAlpha(tall.pixel(x, y)) > 0)
                return "its lines go on below its " + std::to_string(shown.height()) + " pixels";
    QRect left = text->rect();
    for (QWidget* parent = text->parentWidget(); parent; parent = parent->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (scroll && scroll->viewport() == parent) break;
        left &= parent->rect().translated(-text->mapTo(parent, QPoint(0, 0)));
        if (parent->isWindow()) break;
    }
    if (left != text->rect())
        return "its parents show " + std::to_string(left.height()) + " of its " + std::to_string(shown.height()) +
               " pixels";
    return std::nullopt;
}

// The wrapping texts the settings window's pane shows.
std::vector<ScreenText*> paneNotes() {
    std::vector<ScreenText*> notes;
    SettingsWindow* settings = SettingsWindow::shared();
    if (!settings || !settings->pane()) return notes;
    for (ScreenText* text : settings->pane()->findChildren<ScreenText*>())
        if (text->isVisibleTo(settings) && text->hasHeightForWidth() && !text->text().isEmpty()) notes.push_back(text);
    return notes;
}

const char* stateName(Qt::WindowStates states) {
    if (states & Qt::WindowFullScreen) return "full screen";
    if (states & Qt::WindowMinimized) return "minimized";
    if (states & Qt::WindowMaximized) return "maximized";
    return "normal";
}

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
    const auto& buttons = window->shell().titleBarButtons();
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
        if (buttons[i]->isVisible()) log.line(std::string("place ") + names[i] + " " + at(inWindow(buttons[i], buttons[i]->rect().center())));
    window->repaint();
    log.line(std::string("look: ") + (Appearances::effective() == Appearance::dark ? "dark" : "light"));

    // The desktop turned dark, the window follows.
    log.line("waiting for the dark style");
    auto dark = waitUntil(kPolls, kPoll, [] { return Appearances::effective() == Appearance::dark; });
    const bool isDark = co_await std::move(dark);
    if (window) window->repaint();
    log.note("the desktop's dark style turns the window dark", isDark);
    log.line(std::string("look: ") + (isDark ? "dark" : "light"));

    // Settings from the keyboard, as a person opens it; General's notes each drawn whole.
    log.line("waiting for Settings");
    auto opened = waitUntil(kPolls, kPoll, [] {
        SettingsWindow* settings = SettingsWindow::shared();
        return exposed(settings) && !paneNotes().empty();
    });
    const bool isOpen = co_await std::move(opened);
    log.note("Ctrl+, typed into the window opens Settings", isOpen);
    for (ScreenText* note : paneNotes()) {
        const std::optional<std::string> cut = whereCut(note);
        log.note("Settings › General draws its note whole: \"" + note->text().toStdString() + "\"" +
                     (cut ? " (" + *cut + ")" : ""),
                 !cut);
    }
    if (SettingsWindow* settings = SettingsWindow::shared()) settings->close();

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
                                                   const std::optional<LibraryItem>& item) {
        heard->push_back({title, detail, item});
        if (*passedOn) (*passedOn)(title, detail, item);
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

    // The row drives the window through the compositor; the window says each state it is given.
    log.line("waiting for the window's buttons");
    QObject::connect(window->windowHandle(), &QWindow::windowStateChanged, window,
                     [log](Qt::WindowState state) { log.line(std::string("state: ") + stateName(state)); });
    auto closed = waitUntil(kButtonPolls, kPoll, [window] { return !window || !window->isVisible(); });
    log.note("the window's close button closes it", co_await std::move(closed));
    log.finish();
}

} // namespace

bool asked() { return Environment::value("ROZA_DESKTOP_CHECK") == "1"; }

void start(MainWindow* window) { Checks::startCheck(run(QPointer<MainWindow>(window))); }

} // namespace roza::DesktopCheck
