#include "selftest/probes/WaylandCheck.h"

#include "app/MainWindow.h"
#include "base/Clock.h"
#include "base/Environment.h"
#include "bridge/CaptureCommands.h"
#include "desktop/DesktopIdle.h"
#include "desktop/DesktopNotices.h"
#include "desktop/WaylandIdle.h"
#include "desktop/WaylandWindow.h"
#include "kit/ScreenKit.h"
#include "kit/TitleBarButton.h"
#include "prefs/Command.h"
#include "prefs/LaunchClock.h"
#include "selftest/probes/WindowCheck.h"
#include "shell/LibraryShell.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/SettingsWindow.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace roza::WaylandCheck {

using Checks::CheckTask;
using Checks::menuRow;
using Checks::StepLog;
using Checks::waitUntil;

namespace {

// What the person was told through the capture notice, in order.
struct Notice {
    std::string title;
    std::optional<std::string> detail;
    std::optional<LibraryItem> item;
};
using Notices = std::shared_ptr<std::vector<Notice>>;

// Up to a minute, in tenths of a second: the portal and the compositor answer well within it.
constexpr int kPolls = 600;
constexpr double kPoll = 0.1;

std::string said(const Notice& notice) { return notice.title + (notice.detail ? " · " + *notice.detail : ""); }

bool exposed(const QPointer<MainWindow>& window) {
    return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

// Every text the shown settings window draws.
std::vector<std::string> settingsTexts() {
    std::vector<std::string> texts;
    SettingsWindow* settings = SettingsWindow::shared();
    if (!settings) return texts;
    for (QWidget* child : settings->findChildren<QWidget*>())
        if (auto* text = dynamic_cast<ScreenText*>(child); text && text->isVisibleTo(settings))
            texts.push_back(text->text().toStdString());
    return texts;
}

// The desktop's notification service, as the check stands it up on the session's bus (a headless
// session runs none): it answers Notify and keeps each summary and body it was given.
class NotificationsHeard : public QDBusVirtualObject {
public:
    static constexpr const char* kConnection = "roza-wayland-check-notifications";
    NotificationsHeard() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
        listening_ = bus_.isConnected() && bus_.registerVirtualObject(DesktopNotices::kPath, this) &&
                     bus_.registerService(DesktopNotices::kService);
    }
    ~NotificationsHeard() override {
        bus_.unregisterService(DesktopNotices::kService);
        bus_.unregisterObject(DesktopNotices::kPath);
        QDBusConnection::disconnectFromBus(kConnection);
    }
    bool listening() const { return listening_; }
    std::vector<std::string> heard() const {
        std::lock_guard guard(lock_);
        return heard_;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8) return false;
        std::lock_guard guard(lock_);
        heard_.push_back(message.arguments()[3].toString().toStdString() + " · " +
                         message.arguments()[4].toString().toStdString());
        connection.send(message.createReply(QVariant::fromValue(uint(heard_.size()))));
        return true;
    }

private:
    QDBusConnection bus_;
    bool listening_ = false;
    mutable std::mutex lock_;
    std::vector<std::string> heard_;
};

// Waits for the next notice after the `count` heard so far; the notice, or none within the minute.
CheckTask<std::optional<Notice>> nextNotice(Notices heard, std::size_t count) {
    auto came = waitUntil(kPolls, kPoll, [heard, count] { return heard->size() > count; });
    if (!co_await std::move(came)) co_return std::nullopt;
    co_return (*heard)[count];
}

CheckTask<> run(QPointer<MainWindow> window) {
    StepLog log("[wayland]");
    auto shown = waitUntil(kPolls, kPoll, [window] { return exposed(window); });
    const bool isShown = co_await std::move(shown);
    const QString platform = QGuiApplication::platformName();
    const QSize size = window ? window->size() : QSize();
    log.note("the main window shows on " + platform.toStdString() + " at " + std::to_string(size.width()) + "×" +
                 std::to_string(size.height()),
             isShown && platform == QLatin1String("wayland"));

    // The toolkit draws no title bar of its own around the window: the toolbar band is the title bar,
    // with the window's own buttons in it.
    const QMargins frame = window && window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const bool ownButtons = window && window->titleBarButtons()[0]->isVisible();
    log.note("the main window's toolbar band is its title bar, with its own buttons (frame " +
                 std::to_string(frame.left()) + "," + std::to_string(frame.top()) + "," +
                 std::to_string(frame.right()) + "," + std::to_string(frame.bottom()) + ")",
             isShown && frame.isNull() && ownButtons);

    // The window asks the compositor to leave its frame to it; sway answers (for a tiled window it
    // keeps its own title bar, which the row reads from its tree).
    auto answered = waitUntil(kPolls, kPoll, [window] {
        const auto answer =
            window ? WaylandWindow::decorationOf(window->windowHandle()) : WaylandWindow::Decoration::notAsked;
        return answer == WaylandWindow::Decoration::own || answer == WaylandWindow::Decoration::compositors;
    });
    const bool isAnswered = co_await std::move(answered);
    const auto answer =
        window ? WaylandWindow::decorationOf(window->windowHandle()) : WaylandWindow::Decoration::notAsked;
    log.note(std::string("the main window asks the compositor for its own frame; the compositor answers: ") +
                 (answer == WaylandWindow::Decoration::own           ? "the window's own"
                  : answer == WaylandWindow::Decoration::compositors ? "its own title bar"
                                                                     : "nothing"),
             isAnswered);

    // Hidden (a close while the tray holds Roza) and shown again, the window's new toplevel asks again:
    // its old decoration went before its old toplevel, as the protocol wants.
    if (window) window->hide();
    auto hidden = waitUntil(kPolls, kPoll, [window] { return !exposed(window); });
    const bool isHidden = co_await std::move(hidden);
    if (window) window->show();
    auto again = waitUntil(kPolls, kPoll, [window] {
        return exposed(window) &&
               WaylandWindow::decorationOf(window->windowHandle()) != WaylandWindow::Decoration::asked;
    });
    const bool isAgain = co_await std::move(again);
    log.note("hidden and shown again, the window asks again and the compositor answers",
             isHidden && isAgain && WaylandWindow::decorationOf(window->windowHandle()) == answer);

    // sway keeps no window minimised or maximised: no button, menu row or double-click asks for it.
    const WaylandWindow::States states = WaylandWindow::desktopStates();
    const auto visible = [window](int button) { return window && window->titleBarButtons()[button]->isVisible(); };
    const bool closeOnly = visible(0) && !visible(1) && !visible(2);
    const bool noRows = !menuRow(window, "Window", "Minimize") && !menuRow(window, "Window", "Maximize") &&
                        menuRow(window, "Window", "Close");
    log.note("sway keeps no window minimised or maximised: the band shows the close button alone and the "
             "Window menu offers neither",
             !states.minimize && !states.maximize && closeOnly && noRows);

    // The capture commands and the save notice are installed by the launch's deferred steps.
    auto settled = waitUntil(kPolls, kPoll, [] { return LaunchClock::shared().has("shelf"); });
    co_await std::move(settled);
    Notices heard = std::make_shared<std::vector<Notice>>();
    auto passedOn = std::make_shared<CaptureNotice>();
    *passedOn = setCaptureNotice([heard, passedOn](const std::string& title, const std::optional<std::string>& detail,
                                                   const std::optional<LibraryItem>& item,
                                                   const std::optional<std::filesystem::path>& root) {
        heard->push_back({title, detail, item});
        if (*passedOn) (*passedOn)(title, detail, item, root);
    });

    struct Step {
        const char* label;
        const char* row; // the File menu's row, or none for the hot key's command
        Command command;
        std::string title;
        std::optional<std::string_view> detail;
    };
    const std::vector<Step> steps = {
        {"File › Capture Screen saves the desktop's picture", "Capture Screen", Command::captureScreen,
         std::string(CaptureCommands::kSavedTitle), std::nullopt},
        {"File › Capture Area says the desktop's area picker didn't open", "Capture Area", Command::captureArea,
         std::string(CaptureCommands::kCannotCapture), Capture::kNoAreaPicker},
        {"Capture Window says the desktop's window picker didn't open", nullptr, Command::captureWindow,
         std::string(CaptureCommands::kCannotCapture), Capture::kNoWindowPicker},
    };
    for (const Step& capture : steps) {
        const std::size_t before = heard->size();
        if (capture.row) {
            QAction* row = menuRow(window, "File", capture.row);
            if (!row) {
                log.note(std::string(capture.label) + ": no such row in the File menu", false);
                continue;
            }
            row->trigger();
        } else {
            Command::perform(capture.command);
        }
        auto next = nextNotice(heard, before);
        const std::optional<Notice> notice = co_await std::move(next);
        if (!notice) {
            log.note(std::string(capture.label) + ": nothing was said within a minute", false);
            continue;
        }
        log.line("told: " + said(*notice));
        bool right = notice->title == capture.title;
        if (capture.detail)
            right = right && notice->detail == std::string(*capture.detail);
        else
            right = right && notice->item && notice->item->title.starts_with("Screenshot ");
        if (notice->item) log.line("saved: " + notice->item->file);
        log.note(capture.label, right);
    }

    // A save while the window is hidden (closed to the tray) shows in no window: the desktop's
    // notifications say it.
    {
        NotificationsHeard desktop;
        if (!desktop.listening()) {
            log.note("the check could not stand up the desktop's notification service on the session bus", false);
        } else {
            if (window) window->hide();
            auto gone = waitUntil(kPolls, kPoll, [window] { return !exposed(window); });
            co_await std::move(gone);
            const std::size_t before = heard->size();
            Command::perform(Command::captureScreen);
            auto next = nextNotice(heard, before);
            const std::optional<Notice> notice = co_await std::move(next);
            auto told = waitUntil(kPolls, kPoll, [&desktop] { return !desktop.heard().empty(); });
            const bool isTold = co_await std::move(told);
            const std::vector<std::string> said = desktop.heard();
            if (!said.empty()) log.line("the desktop was told: " + said.front());
            log.note("a capture saved while the window is hidden is told by the desktop's notifications",
                     notice && notice->title == CaptureCommands::kSavedTitle && isTold &&
                         said.front().starts_with(std::string(CaptureCommands::kSavedTitle) + " · Screenshot "));
        }
        if (window) window->show();
        auto back = waitUntil(kPolls, kPoll, [window] { return exposed(window) && window->isActiveWindow(); });
        co_await std::move(back);
    }

    // The compositor tells how long the whole session has had no input: a quiet second before the
    // keys come, which it then tells of too.
    auto quiet = waitUntil(kPolls, kPoll, [] {
        const std::optional<double> idle = DesktopIdle::seconds();
        return idle && *idle >= 1;
    });
    const bool isQuiet = co_await std::move(quiet);
    const double beforeKeys = bootSeconds();

    // Settings from the keyboard, as a person opens it: the row types Ctrl+, through the compositor.
    log.line("waiting for Settings");
    auto opened = waitUntil(kPolls, kPoll, [] {
        SettingsWindow* settings = SettingsWindow::shared();
        return settings && settings->isVisible() && settings->windowHandle() && settings->windowHandle()->isExposed();
    });
    const bool isOpen = co_await std::move(opened);
    log.note("Ctrl+, typed into the window opens Settings", isOpen);
    auto keysHeard = waitUntil(kPolls, kPoll, [beforeKeys] {
        const std::optional<double> input = WaylandIdle::resumedAt();
        return input && *input > beforeKeys;
    });
    const bool isHeard = co_await std::move(keysHeard);
    log.note(std::string("the compositor tells the session's idle time (") +
                 WaylandIdle::nameOf(WaylandIdle::protocol()) + "): a quiet second, then the keys",
             isQuiet && isHeard);
    // Settings draws its own title bar too: no frame of the toolkit's, its own frame asked of the
    // compositor, and under sway its close button alone in the rail's strip.
    auto settingsAnswered = waitUntil(kPolls, kPoll, [] {
        SettingsWindow* settings = SettingsWindow::shared();
        const auto answer =
            settings ? WaylandWindow::decorationOf(settings->windowHandle()) : WaylandWindow::Decoration::notAsked;
        return answer == WaylandWindow::Decoration::own || answer == WaylandWindow::Decoration::compositors;
    });
    const bool isSettingsAnswered = co_await std::move(settingsAnswered);
    SettingsWindow* settings = SettingsWindow::shared();
    const QMargins settingsFrame =
        settings && settings->windowHandle() ? settings->windowHandle()->frameMargins() : QMargins();
    const bool settingsCloseOnly = settings && settings->windowButtons()[0]->isVisible() &&
                                   !settings->windowButtons()[1]->isVisible() &&
                                   !settings->windowButtons()[2]->isVisible();
    log.note("Settings draws its own title bar, asks the compositor for its own frame and shows the close button "
             "alone",
             isOpen && settingsFrame.isNull() && isSettingsAnswered && settingsCloseOnly);
    // The desktop places it, over the main window it belongs to.
    log.note("Settings belongs to the main window: the desktop places it over that window",
             settings && window && settings->windowHandle() &&
                 settings->windowHandle()->transientParent() == window->windowHandle());
    const auto shows = [](std::string_view line) {
        for (const std::string& text : settingsTexts())
            if (text == line) return true;
        return false;
    };
    auto told = waitUntil(kPolls, kPoll, [shows] { return shows(GeneralTab::kShelfOnWayland); });
    const bool isTold = co_await std::move(told);
    log.note("Settings › General says the shelf and the drop spot follow other apps' drags on X11 only", isTold);
    log.note("Settings › General says notifications hang from the top of Roza's window",
             shows(GeneralTab::kNoticesOnWayland));
    // Each of its notes and rows is drawn whole: its drawn lines hold all its words.
    std::vector<std::string> cut;
    if (SettingsWindow* shown = SettingsWindow::shared(); shown && shown->pane())
        for (const ScreenText* text : shown->pane()->findChildren<ScreenText*>())
            if (text->isVisibleTo(shown) && !text->oneLine() && !text->drawnWhole())
                cut.push_back(text->drawnLines().join(" | ").toStdString());
    for (const std::string& line : cut) log.line("cut: " + line);
    log.note("every note and row of Settings › General is drawn whole", isTold && cut.empty());
    // No window of its own takes the keyboard from the main one: the notice is a part of it.
    const QWidget* notice = window ? window->findChild<QWidget*>("notch-panel") : nullptr;
    log.note("the save notice hung inside the main window", notice && !notice->isWindow());
    log.finish();
}

} // namespace

bool asked() { return Environment::value("ROZA_WAYLAND_CHECK") == "1"; }

void start(MainWindow* window) { Checks::startCheck(run(QPointer<MainWindow>(window))); }

} // namespace roza::WaylandCheck
