#include "selftest/probes/FullScreenCheck.h"

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "desktop/DesktopWindows.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "desktop/ScreenCapture.h"
#include "kit/TitleBarButton.h"
#include "model/AppModel.h"
#include "selftest/probes/FrameRecorder.h"
#include "selftest/probes/WindowCheck.h"
#include "shell/FullScreenWindowButtons.h"
#include "shell/LibraryShell.h"
#include "shell/Snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace roza::FullScreenCheck {

using Checks::CheckTask;
using Checks::pauseFor;
using Checks::waitUntil;

std::string rectText(const QRectF& rect, const QRectF& screen) {
    const auto whole = [](double value) { return std::to_string(static_cast<long long>(std::trunc(value))); };
    return "x" + whole(rect.x()) + " y" + whole(rect.y()) + " w" + whole(rect.width()) + " h" + whole(rect.height()) +
           " top" + whole(rect.y() - screen.y());
}

QPoint pointerSpot(const QRect& screen, bool topEdge) {
    return {screen.center().x(), topEdge ? screen.top() : screen.center().y()};
}

bool picturesWholeWindow(const std::string& step) { return !step.empty() && (step[0] == '1' || step[0] == '2'); }

namespace {

void say(const std::string& text) { RunEnd::say("[fs-check] " + text); }

const char* flag(bool value) { return value ? "true" : "false"; }

QRect screenOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen ? screen->geometry() : QRect();
}

// In full screen as the desktop shows it: the state asked for and the frame over the whole screen.
bool coversScreen(const QWidget& window) {
    return window.isFullScreen() && window.screen() && window.frameGeometry() == screenOf(window);
}

// Root pixels of a rectangle in the desktop's logical coordinates.
QRect rootPixels(const QRect& logical) {
    const QScreen* first = QGuiApplication::primaryScreen();
    return FrameRecorder::toPixels(logical, first ? first->devicePixelRatio() : 1.0);
}

// Moves the pointer there (an X pointer warp) and tells the widget under it with a move of its own,
// as a desktop that moved the pointer would.
void warpPointer(QPoint point) {
    QCursor::setPos(point);
    QWidget* under = QApplication::widgetAt(point);
    if (!under) return;
    QCoreApplication::postEvent(under, new QMouseEvent(QEvent::MouseMove, under->mapFromGlobal(QPointF(point)),
                                                       QPointF(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier));
}

// How long the window manager is given to put a frame where it was asked: on a loaded machine it
// answers late, and a step read before it answered would report the frame on its way.
constexpr double kDesktopSeconds = 60;

// Waits until the frame settled as `settled` says, at most kDesktopSeconds; when it did not, says
// where the window stood then.
CheckTask<> waitForFrame(QPointer<MainWindow> window, const char* wanted, std::function<bool()> settled) {
    auto there = waitUntil(int(kDesktopSeconds * 10), 0.1, std::move(settled));
    const bool inTime = co_await std::move(there);
    if (inTime || !window) co_return;
    say(std::string("after ") + std::to_string(int(kDesktopSeconds)) + " s the window manager has not " + wanted +
        ": fullScreen=" + flag(window->isFullScreen()) + " window " +
        rectText(window->frameGeometry(), screenOf(*window)));
}

CheckTask<> setFullScreen(QPointer<MainWindow> window, bool on) {
    if (window && window->isFullScreen() != on) MainMenu::toggleFullScreen(window);
    auto there = waitForFrame(window, on ? "put the window over the screen" : "put the window back", [window, on] {
        if (!window) return true;
        // Out of full screen the state turns at the asking; the frame only once the window manager moved it.
        return on ? coversScreen(*window) : !window->isFullScreen() && window->frameGeometry() != screenOf(*window);
    });
    co_await std::move(there);
    co_await pauseFor(1.5);
}

CheckTask<> movePointer(QPointer<MainWindow> window, bool topEdge) {
    if (!window || !window->screen()) co_return;
    const QPoint spot = pointerSpot(screenOf(*window), topEdge);
    warpPointer(spot);
    for (int k = 0; k < 6; ++k) {
        co_await pauseFor(0.12);
        warpPointer(spot + QPoint(k, 0));
    }
    co_await pauseFor(2);
    // A loaded window manager may still be moving the frame then (its title bar's margins come and
    // go with full screen): a window in full screen is waited for until it covers the screen again
    // before the step is reported, which then shows where it stayed.
    auto covered = waitForFrame(window, "put the window back over the screen",
                                [window] { return !window || !window->isFullScreen() || coversScreen(*window); });
    co_await std::move(covered);
}

} // namespace

std::string describeWindow(std::uint32_t number) {
    const std::optional<DesktopWindows::Window> window = DesktopWindows::describe(number);
    if (!window) return std::to_string(number) + " (gone)";
    // X11 stacks windows in one order and gives them no layer numbers.
    const std::string owner = window->thisProcess ? "Roza's own" : window->name.empty() ? "?" : window->name;
    return std::to_string(number) + " " + owner + " layer ?";
}

std::string clickTarget(const QWidget& window, QPoint point) {
    if (DesktopWindows::onX11()) {
        // The topmost window there on the X server, whoever's it is; 0 when only the root is there,
        // which names no window.
        const std::uint32_t number = DesktopWindows::topWindowAt(rootPixels(QRect(point, QSize(1, 1))).topLeft());
        if (number != 0 && number == ScreenCapture::windowOf(&window)) return "Roza's window";
        return "another window: " + describeWindow(number);
    }
    // A Wayland client is told nothing of other clients' windows nor where its own stand on the
    // screen, so there (and without a window system) only this program's own windows can be named.
    const QWidget* at = QApplication::topLevelAt(point);
    if (at == &window) return "Roza's window";
    if (at) return "another window: Roza's own " + std::string(at->metaObject()->className());
    return "the desktop's";
}

void saveScreenPicture(const QRect& logical, const QString& path) {
    if (logical.isEmpty()) return;
    // Everything on the screen there, read from the X server's root window. A Wayland client may not
    // read the screen (only the desktop's screenshot portal could, asking the person each time), so
    // there, and without a window system, the picture is this program's windows as they draw.
    const QImage picture = DesktopWindows::onX11() ? DesktopWindows::screenPixels(rootPixels(logical))
                                                   : ScreenCapture::grabWidgets(logical, {});
    writePicture(picture, path);
}

namespace {

void report(const std::string& step, MainWindow& window, const QString& base) {
    const AppModel& model = window.model();
    const QRect screen = screenOf(window);
    const QRect available = window.screen() ? window.screen()->availableGeometry() : QRect();
    say("── " + step);
    say(std::string("fullScreen=") + flag(window.isFullScreen()) + " model.fullScreen=" + flag(model.fullScreen()) +
        " hiddenTop=" + Snapshot::decimal(model.hiddenTop()) +
        " menuBarDrop=" + Snapshot::decimal(model.menuBarDrop()));
    say("screen " + rectText(screen, screen) + " visible " + rectText(available, screen) + " window " +
        rectText(window.frameGeometry(), screen));
    // The window's own title-bar buttons, close (0), minimize (1) and maximize (2), in the toolbar band
    // of the window itself: there is no strip window here, and the window casts its shadow and draws
    // whole unless its flags or opacity say otherwise.
    const std::array<TitleBarButton*, 3>& own = window.titleBarButtons();
    for (std::size_t kind = 0; kind < own.size(); ++kind) {
        const TitleBarButton* button = own[kind];
        if (!button) continue;
        const QWidget* holder = button->parentWidget();
        const bool shown = !button->isHidden() && holder && !holder->isHidden() && window.isVisible();
        say("window button " + std::to_string(kind) + ": " +
            rectText(QRect(button->mapToGlobal(QPoint()), button->size()), screen) + " shown=" + flag(shown) +
            " inMainWindow=true stripShadow=" + flag(!window.windowFlags().testFlag(Qt::NoDropShadowWindowHint)) +
            " stripAlpha=" + Snapshot::decimal(window.windowOpacity()));
    }

    // The window's own buttons of the bar that comes down in full screen, in their group's order. The
    // group stays in the window's tree and the bar that holds it hides whole, so "hidden" says whether
    // a button shows: its own flag alone would read false whatever the bar does.
    const QList<FullScreenWindowButtons*> groups = window.findChildren<FullScreenWindowButtons*>();
    if (groups.isEmpty()) say("roza buttons: none");
    for (const FullScreenWindowButtons* group : groups) {
        for (const FullScreenWindowButtons::Button role : group->order().buttons) {
            const QAbstractButton* button = group->button(role);
            const QRect onScreen(button->mapToGlobal(QPoint()), button->size());
            say("roza button: " + rectText(onScreen, screen) + " hidden=" + flag(!button->isVisible()) +
                " enabled=" + flag(button->isEnabled()));
        }
    }
    say("menu bar on screen: false");

    // The bar begins at the window's content: the desktop's title bar lies above it when windowed.
    const QRect content = window.geometry();
    const double barTop = model.fullScreen() ? model.menuBarDrop() : content.top() - screen.top();
    const int row = screen.top() + int(barTop) + 32;
    const std::pair<const char*, int> targets[] = {{"close", 24 + 7}, {"search", 600}, {"bar", 1000}};
    for (const auto& [name, x] : targets)
        say(std::string("click on ") + name + " lands in " + clickTarget(window, QPoint(content.left() + x, row)));
    say("bar middle expected at top" + std::to_string(int(barTop + 32)));

    const QString prefix = base + "-" + QString::fromStdString(step);
    const QRect frame = window.frameGeometry();
    if (window.screen()) saveScreenPicture(QRect(frame.topLeft(), QSize(420, 90)), prefix + "-screen.png");
    if (window.screen() && picturesWholeWindow(step)) saveScreenPicture(frame, prefix + "-whole.png");
    // The window as it draws itself, at its own scale: no snapshot setting of another run
    // (ROZA_SNAPSHOT_SCALE, ROZA_SNAPSHOT_COMPOSITED) changes what a step shows.
    const QImage drawn = Snapshot::windowPicture(window, Snapshot::Scale::own);
    writePicture(drawn, prefix + ".png");
}

// The strip and shadow-line probe at its three steps. This desktop keeps no strip window over a
// full-screen window (README), so the probe's first condition never holds and it ends, as it does
// without a strip, having printed and changed nothing.
void stripProbe() {}

// Keeps the window open while the check asks it to close, and tells whether it was asked.
class CloseCatcher : public QObject {
public:
    explicit CloseCatcher(QWidget& window) : window_(&window) { window.installEventFilter(this); }
    ~CloseCatcher() override {
        if (window_) window_->removeEventFilter(this);
    }
    bool asked() const { return asked_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        asked_ = true;
        event->ignore();
        return true;
    }

private:
    QPointer<QWidget> window_;
    bool asked_ = false;
};

// A click of the left button at the middle of the bar's button that does `role`, through whatever
// widget stands there on the screen (so a button drawn elsewhere than its frame misses); what it
// reached is said.
void clickBarButton(MainWindow& window, FullScreenWindowButtons::Button role) {
    const QList<FullScreenWindowButtons*> groups = window.findChildren<FullScreenWindowButtons*>();
    const QAbstractButton* button = groups.isEmpty() ? nullptr : groups.front()->button(role);
    const std::string name = FullScreenWindowButtons::actionName(role);
    if (!button || !button->isVisible()) {
        say("click on the " + name + " button: no such button shows");
        return;
    }
    const QPoint middle = button->mapToGlobal(button->rect().center());
    QWidget* under = QApplication::widgetAt(middle);
    say("click on the " + name + " button lands on " + (under == button ? "it" : "something else"));
    if (!under) return;
    const QPointF local = under->mapFromGlobal(QPointF(middle));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, local, QPointF(middle), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(under, &click);
    }
}

CheckTask<> run(QPointer<MainWindow> window, QString base, QPoint pointerStart) {
    if (window) {
        window->raise();
        window->activateWindow();
    }
    co_await pauseFor(2);
    // Each step's report, then what follows it; a window gone half way ends the steps.
    const auto at = [&](const char* step) {
        if (window) report(step, *window, base);
        return bool(window);
    };
    if (at("1-window")) {
        auto full = setFullScreen(window, true);
        co_await std::move(full);
        auto middle = movePointer(window, false);
        co_await std::move(middle);
    }
    if (at("2-full")) {
        stripProbe();
        auto top = movePointer(window, true);
        co_await std::move(top);
    }
    if (at("3-full-menubar")) {
        stripProbe();
        auto middle = movePointer(window, false);
        co_await std::move(middle);
    }
    if (at("4-full-menubar-gone")) {
        auto windowed = setFullScreen(window, false);
        co_await std::move(windowed);
    }
    if (at("5-window-again")) {
        auto full = setFullScreen(window, true);
        co_await std::move(full);
        auto middle = movePointer(window, false);
        co_await std::move(middle);
    }
    if (at("6-full-again")) {
        auto top = movePointer(window, true);
        co_await std::move(top);
    }
    if (at("7-full-menubar-again")) {
        stripProbe();
        auto middle = movePointer(window, false);
        co_await std::move(middle);
        auto windowed = setFullScreen(window, false);
        co_await std::move(windowed);
    }
    at("8-window-last");
    warpPointer(pointerStart);
    say("done");
    RunEnd::quitSoon();
}

// The bar's buttons clicked where they stand, in a run of their own: full screen on, the pointer to
// the top edge to bring the bar down, Close (the window kept open, so the run goes on), then Leave
// full screen.
CheckTask<> buttonsRun(QPointer<MainWindow> window) {
    if (window) {
        window->raise();
        window->activateWindow();
    }
    co_await pauseFor(2);
    auto full = setFullScreen(window, true);
    co_await std::move(full);
    auto top = movePointer(window, true);
    co_await std::move(top);
    if (window) {
        CloseCatcher catcher(*window);
        clickBarButton(*window, FullScreenWindowButtons::Button::close);
        say(std::string("close button asks the window to close: ") + flag(catcher.asked()));
    }
    if (window) {
        clickBarButton(*window, FullScreenWindowButtons::Button::leaveFullScreen);
        auto left = waitUntil(600, 0.1, [window] { return !window || !window->isFullScreen(); });
        co_await std::move(left);
    }
    if (window) say(std::string("leave full screen button left full screen: ") + flag(!window->isFullScreen()));
    say("done");
    RunEnd::quitSoon();
}

} // namespace

void start(MainWindow* window, const QString& base, bool collapseSidebar) {
    if (collapseSidebar && window) window->model().setSidebarCollapsed(true);
    const QPoint pointerStart = QCursor::pos();
    // A warp is the X server's own pointer move, which needs no leave of the desktop's.
    say("may post pointer moves: true");
    startCheck(run(QPointer<MainWindow>(window), base, pointerStart));
}

void startButtons(MainWindow* window) { startCheck(buttonsRun(QPointer<MainWindow>(window))); }

} // namespace roza::FullScreenCheck
