#include "selftest/probes/SweepHarness.h"

#include "desktop/DesktopFocus.h"
#include "desktop/EventSynth.h"
#include "desktop/FileViewer.h"
#include "desktop/GlobalKeyGrab.h"
#include "desktop/KeyWindow.h"
#include "desktop/Pasteboard.h"
#include "desktop/PointerState.h"
#include "desktop/RunEnd.h"
#include "desktop/ScreenCapture.h"
#include "kit/dialogs/Dialogs.h"
#include "platform/HttpClient.h"
#include "prefs/Command.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace roza {

// The local static is built on the first call, once even when several threads arrive together, and
// lasts until the process ends.
SweepLog& SweepLog::shared() {
    static SweepLog log;
    return log;
}

void SweepLog::add(std::string line) {
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(line));
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on adding
// lines.
std::vector<std::string> SweepLog::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

namespace SweepNet {

namespace {

struct Address {
    std::string host;
    std::string path;
};

// The host and path of an address: "scheme://[user@]host[:port]/path?query".
Address split(const std::string& url) {
    Address out;
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return out;
    std::size_t start = scheme + 3;
    // With none of the three characters present the search gives npos; the minimum turns that into
    // the length, so the authority runs to the end and the path comes out empty.
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // An IPv6 host holds colons itself, so it is read between its brackets; cutting it at the
    // first colon, as the other branch does, would leave only "[".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        out.host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        out.host = authority.substr(0, authority.find(':'));
    }
    const std::size_t pathEnd = std::min(url.find_first_of("?#", end), url.size());
    out.path = url.substr(end, pathEnd - end);
    return out;
}

} // namespace

// The host is compared as written, with its port and user part already removed. An address that
// `split` can't read has an empty host, which is none of the three names, so it is taken as well.
bool takes(const std::string& url) {
    const std::string host = split(url).host;
    return host != "127.0.0.1" && host != "localhost" && host != "::1";
}

std::string line(const std::string& method, const std::string& url) {
    const Address address = split(url);
    const std::string target = address.host + address.path;
    return (method.empty() || method == "GET" ? "asks the web for " : "sends to ") + target;
}

} // namespace SweepNet

std::optional<std::uint64_t> sweepWindowAt(const std::vector<SweepCandidate>& windows,
                                           const std::vector<std::uint64_t>& frontToBack, QPoint point) {
    // The smaller the index, the nearer the front: with the order {7, 3}, window 7 gets 0, window
    // 3 gets 1 and an unlisted window gets 2.
    const auto place = [&](std::uint64_t id) {
        const auto found = std::find(frontToBack.begin(), frontToBack.end(), id);
        return std::size_t(found - frontToBack.begin()); // missing ones stand after every listed one
    };
    const SweepCandidate* best = nullptr;
    for (const auto& w : windows) {
        if (!w.visible || w.ignoresMouse) continue;
        // A menu panel is judged by its open card alone, so one without an open card can't be hit,
        // even at a point inside its frame.
        if (w.isMenuPanel ? !(w.openMenuCard && w.openMenuCard->contains(point)) : !w.frame.contains(point)) continue;
        // Level decides before stacking, so a popup at level 2 beats a plain window that stands
        // further forward in the list. Both comparisons are strict: on a full tie the window that
        // came first in `windows` stays.
        if (!best || w.level > best->level || (w.level == best->level && place(w.id) < place(best->id))) best = &w;
    }
    if (!best) return std::nullopt;
    return best->id;
}

namespace {

// The type is compared as a whole value because Qt's window types share bits: a tooltip's value
// contains the popup's, so testing for the popup flag would match tooltips too.
int windowLevel(const QWidget* w) {
    const Qt::WindowFlags flags = w->windowFlags();
    const Qt::WindowType type = w->windowType();
    if (type == Qt::ToolTip) return 3;
    if (type == Qt::Popup) return 2;
    if (flags.testFlag(Qt::WindowStaysOnTopHint)) return 1;
    return 0;
}

bool installed = false;

// Hands the keyboard to the other program that was in front before, or lets go of it.
void giveKeyboardBack() {
    // Counted before the message is built, so the first time reads (1). The name is only for the
    // message; the hand-back is asked for even when no other program is known.
    ++SweepHarness::cameForward;
    const std::optional<DesktopFocus::Other> other = DesktopFocus::lastOther();
    const std::string name = other && !other->name.empty() ? other->name : "the last app";
    RunEnd::say("[sweep] the test copy came forward (" + std::to_string(SweepHarness::cameForward) +
                "); giving the keyboard back to " + name);
    DesktopFocus::handBack();
}

// Every visible window of ours at opacity 0, whatever was asked for since it showed.
void holdWindowsTransparent() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowOpacity() > 0) w->setWindowOpacity(0);
}

// Keeps every window of ours drawn fully transparent while the harness is installed, and hands the
// keyboard back when we come forward.
class Hider : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application object, this sees events for the main thread's objects before
    // they do. Returning true swallows the event, which happens only for the application's own
    // quit; everything else is noted or adjusted and then goes on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Quit && watched == QCoreApplication::instance()) {
            SweepLog::shared().add("quits Roza");
            return true; // the program keeps running
        }
        if (type == QEvent::Show)
            if (auto* panel = qobject_cast<QFileDialog*>(watched)) {
                SweepLog::shared().add(panel->acceptMode() == QFileDialog::AcceptSave ? "opens the save box"
                                       : panel->fileMode() == QFileDialog::Directory  ? "opens the folder picker"
                                                                                      : "opens the file picker");
                // Answered as a cancelling user, in a later turn, never within the call that opened it.
                QTimer::singleShot(0, panel, [panel] { panel->reject(); });
            }
        // A file panel comes through here as well, after its line was logged, so it is transparent
        // while it waits for its rejection. Child widgets are passed over, since opacity belongs
        // to whole windows.
        if (type == QEvent::Show) {
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget->isWindow() && widget->windowOpacity() > 0)
                widget->setWindowOpacity(0);
        } else if (type == QEvent::ApplicationActivate && watched == QCoreApplication::instance()) {
            giveKeyboardBack();
        }
        return false;
    }
};

} // namespace

// Gives each top-level widget a number for this call only, describes it as a candidate and lets
// the other overload choose. `isMenuPanel` keeps its default of false, so each window here is
// judged by its whole frame.
QWidget* sweepWindowAt(QPoint point) {
    std::vector<SweepCandidate> candidates;
    std::map<std::uint64_t, QWidget*> byId;
    std::uint64_t next = 1;
    std::map<std::uint32_t, std::uint64_t> byX11;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        SweepCandidate c;
        c.id = next++;
        c.frame = w->frameGeometry();
        c.level = windowLevel(w);
        c.visible = w->isVisible();
        c.ignoresMouse = w->testAttribute(Qt::WA_TransparentForMouseEvents) ||
                         w->windowFlags().testFlag(Qt::WindowTransparentForInput);
        candidates.push_back(c);
        byId[c.id] = w;
        // A widget whose window id comes back as 0 gets no entry, so it never enters the stacking
        // order and loses to a listed window of the same level.
        if (std::uint32_t x = ScreenCapture::windowOf(w)) byX11[x] = c.id;
    }
    // The X server's stacking order, bottom to top, read through a connection of our own; the
    // harness draws every window at opacity 0, and each still takes the pointer where it stands.
    std::vector<std::uint64_t> frontToBack;
    ScreenCapture screen;
    if (screen.connected()) {
        const auto stacked = screen.ownWindows({}, ScreenCapture::Transparent::kept);
        // Walked in reverse because the list runs bottom to top while the choice wants front to
        // back. Ids that belong to no widget gathered above are skipped.
        for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
            if (auto found = byX11.find(*it); found != byX11.end()) frontToBack.push_back(found->second);
    } else if (QWidget* active = QApplication::activeWindow()) {
        // Without a connection only the active window has a known place, at the front; the others
        // tie behind it and are settled by level, then by their order in the widget list.
        for (const auto& [id, w] : byId)
            if (w == active) frontToBack.push_back(id);
    }
    const auto picked = sweepWindowAt(candidates, frontToBack, point);
    return picked ? byId[*picked] : nullptr;
}

bool sweepHarnessInstalled() { return installed; }

void installSweepHarness() {
    // The flag is never cleared. A second run would add another event filter and another
    // connection to the event loop.
    if (installed) return;
    installed = true;

    PointerState::pretended = [] { return SweepHarness::pretendedPointer; };
    // The outer optional is empty when no window is pretended, and also once the pretended window
    // has been destroyed, because the QPointer then reads as null.
    KeyWindow::pretended = []() -> std::optional<QWidget*> {
        if (!SweepHarness::pretendedKeyWindow) return std::nullopt;
        return SweepHarness::pretendedKeyWindow.data();
    };
    FileViewer::interceptor = [](const std::vector<std::filesystem::path>& paths) {
        std::string names;
        for (const auto& p : paths) names += (names.empty() ? "" : ", ") + p.filename().string();
        SweepLog::shared().add("shows " + names + " in the file manager");
    };
    Dialogs::alertInterceptor = [](const Dialogs::AlertText& alert) {
        SweepLog::shared().add("shows the system alert \u201c" + alert.message.toStdString() + "\u201d");
        return false; // the second button: cancel
    };
    Pasteboard::useNamedBoard("com.gantrelle.roza.sweep");
    GlobalKeyGrab::dropsHandlers = true;
    // Starts from the actions already installed and replaces three of them, so the remaining ones
    // keep working when the set is put back.
    CommandActions actions = installedCommandActions();
    actions.openAddress = [](std::string_view address) {
        const std::string text(address);
        if (text.rfind("file://", 0) == 0) {
            SweepLog::shared().add("opens the file " + std::filesystem::path(text.substr(7)).filename().string());
        } else {
            SweepLog::shared().add("opens " + text);
        }
    };
    actions.quit = [] { SweepLog::shared().add("quits Roza"); };
    actions.bringMainWindowForward = [] { SweepLog::shared().add("brings Roza to the front"); };
    installCommandActions(std::move(actions));
    // Our own file panels, never the desktop's, so the hider below can answer them as a cancelling user.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    Http::setRequestPolicy([](const Http::Request& request) -> std::optional<Http::Error> {
        // An empty result means no objection, so loopback requests go ahead; for the others the
        // log line is written before the error is returned.
        if (!SweepNet::takes(request.url)) return std::nullopt;
        SweepLog::shared().add(SweepNet::line(request.method, request.url));
        return Http::Error{SweepNet::kOfflineError};
    });

    // The application object is the parent, so it owns the filter and deletes it at its own end.
    auto* hider = new Hider(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(hider);
    // Windows already on screen send no further show event for the filter to catch, so they are
    // made transparent here.
    holdWindowsTransparent();
    // Each pass of the event loop, as the desktop's own updates would: a window whose opacity was
    // raised after it showed goes back to 0.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, hider, holdWindowsTransparent);

    DesktopFocus::watchOthers();
    // If the program is active already, its activation event has passed before the filter was in
    // place, so the keyboard is given back directly.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) giveKeyboardBack();
}

} // namespace roza

namespace roza {

void sweepClick(QWidget* window, QPointF at) {
    if (!window) return;
    SweepHarness::pretendedPointer = window->mapToGlobal(at.toPoint());
    // The pointer arrives first, as the window system delivers it, so what lights under it is lit
    // before the press.
    EventSynth::postToWindowSystem(window, QEvent::MouseMove, at);
    // Both timers share this one button object, so the release continues the press made on it, and
    // it lives until the later timer has run.
    auto button = std::make_shared<EventSynth::LeftButton>(window);
    QPointer<QWidget> held(window);
    QTimer::singleShot(150, [held, button, at] {
        if (!held) return;
        // Only a top-level window becomes key: for a child widget `window()` is another widget,
        // and the pretended key window stays as it was.
        if (held->window() == held) SweepHarness::pretendedKeyWindow = held;
        // Mapped again because the window may have moved since the pointer event was posted.
        SweepHarness::pretendedPointer = held->mapToGlobal(at.toPoint());
        button->press(at);
    });
    // Counted from the call, not from the press, so the button is held for about 40 ms.
    QTimer::singleShot(190, [held, button, at] {
        if (!held) return;
        SweepHarness::pretendedPointer = held->mapToGlobal(at.toPoint());
        button->release(at);
    });
}

namespace {

// Whether a window may become the key window: tooltips, and windows that never take the keyboard,
// cannot.
bool canBecomeKey(const QWidget& window) {
    return window.windowType() != Qt::ToolTip && !window.testAttribute(Qt::WA_ShowWithoutActivating) &&
           !window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

struct ClickEvent {
    QEvent::Type type;
    int waitAfterMs;
};
// The pointer comes to the point, then the press, then the release.
constexpr std::array<ClickEvent, 3> kClick{
    {{QEvent::MouseMove, 150}, {QEvent::MouseButtonPress, 60}, {QEvent::MouseButtonRelease, 0}}};

void postClickEvent(QPointF point, QEvent::Type type) {
    const QPoint whole = point.toPoint();
    // Set before the window is looked up, so the pointer moves even over empty desktop.
    SweepHarness::pretendedPointer = whole;
    QWidget* window = sweepWindowAt(whole);
    if (!window) return;
    // The window's origin is subtracted from the unrounded point: (300.5, 220) over a window at
    // (100, 80) gives (200.5, 140). Only the lookup uses whole pixels.
    const QPointF local = point - QPointF(window->mapToGlobal(QPoint(0, 0)));
    if (type == QEvent::MouseButtonPress) {
        if (SweepHarness::pretendedKeyWindow && canBecomeKey(*window)) SweepHarness::pretendedKeyWindow = window;
    }
    EventSynth::postToWindowSystem(window, type, local);
}

// Posts one step and arms a timer for the next, so the steps can't overtake each other: the move
// at 0 ms, the press at about 150 and the release at about 210. The window is looked up afresh at
// each step.
void clickFrom(QPointF point, std::size_t index) {
    if (index >= kClick.size()) return;
    postClickEvent(point, kClick[index].type);
    if (index + 1 < kClick.size())
        QTimer::singleShot(kClick[index].waitAfterMs, Qt::PreciseTimer, qApp,
                           [point, index] { clickFrom(point, index + 1); });
}

} // namespace

void clickAtScreenPoint(QPointF point) { clickFrom(point, 0); }

} // namespace roza
