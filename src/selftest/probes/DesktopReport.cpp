/*
 * Builds a JSON picture of the running program's identity, resource places and visible windows,
 * and keeps a file up to date with it for a driver outside the process. Starting it creates one
 * Reporter, which listens to the application's events and runs two timers; both timers lead to the
 * same write. Each write builds the whole report afresh from the live widgets, so nothing is
 * carried over between reports except whether a write has failed. It reads widgets directly, so it
 * belongs on the main thread, after the QApplication exists.
 */
#include "selftest/probes/DesktopReport.h"

#include "app/StatusItem.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "desktop/PortalParent.h"
#include "desktop/XcbConnection.h"
#include "desktop/XcbReply.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/ScreenKit.h"
#include "kit/Sounds.h"
#include "UI/Screens/WhatsNewCard.h"
#include "UI/WebPage/WebEngine.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <iostream>
#include <memory>

namespace roza::DesktopReport {

namespace {

JSONValue text(const QString& value) { return JSONValue::string(value.toStdString()); }

JSONValue geometry(const QRect& rect) {
    return JSONValue::array({JSONValue::integer(rect.x()), JSONValue::integer(rect.y()),
                             JSONValue::integer(rect.width()), JSONValue::integer(rect.height())});
}

// WM_CLASS of an X11 window: its instance and class names, as the server holds them.
JSONValue wmClassOf(const QWidget* window) {
    xcb_connection_t* connection = Xcb::programConnection();
    // The windowHandle() test comes before winId(), which would otherwise create a native window
    // for a widget that has none. Null here means the question could not be put; a missing
    // property gives an empty array instead.
    if (!connection || !window || !window->windowHandle()) return JSONValue::null();
    const std::string value =
        Xcb::textOf(connection, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).value_or("");
    JSONValue::Array names;
    // Each name ends at a zero byte. For "ab\0Cd\0", six bytes, start goes 0, 3, 6 and the names
    // are "ab" and "Cd". Without a final zero, min() ends the last name at the end of the value.
    for (std::size_t start = 0; start < value.size();) {
        const std::size_t end = std::min(value.find('\0', start), value.size());
        names.push_back(JSONValue::string(value.substr(start, end - start)));
        start = end + 1;
    }
    return JSONValue::array(std::move(names));
}

// Pairs each text's full wording with the lines drawn for it, so a reader can tell a shortened
// text from a whole one.
JSONValue textsOf(const QWidget* window) {
    JSONValue::Array texts;
    for (const ScreenText* shown : window->findChildren<ScreenText*>()) {
        // isVisibleTo() leaves out texts hidden inside the window, such as those on a hidden page,
        // even though findChildren() returns them.
        if (!shown->isVisibleTo(window) || shown->text().isEmpty()) continue;
        const QStringList lines = shown->drawnLines();
        JSONValue::Array drawn;
        for (const QString& line : lines) drawn.push_back(text(line));
        JSONObject entry;
        entry.set("text", text(shown->text()));
        entry.set("lines", JSONValue::array(std::move(drawn)));
        entry.set("whole", JSONValue::boolean(shown->drawnWhole()));
        entry.set("oneLine", JSONValue::boolean(shown->oneLine()));
        texts.push_back(JSONValue::object(std::move(entry)));
    }
    return JSONValue::array(std::move(texts));
}

// The rows of a menu, or of the window's menu bar, each by its words and its place on the screen, for
// a driver that clicks them as a person does.
JSONValue rowsOf(const QWidget* window) {
    JSONValue::Array rows;
    const auto add = [&rows](const QWidget* owner, const QList<QAction*>& actions, auto placeOf) {
        for (QAction* action : actions) {
            if (action->isSeparator() || !action->isVisible()) continue;
            const QRect place = placeOf(action);
            // An action with no area has no place to click, so it is left out.
            if (place.isEmpty()) continue;
            JSONObject row;
            // Menu text may carry its shortcut after a tab: "Open\tCtrl+O" is reported as "Open".
            row.set("text", text(action->text().section(QLatin1Char('\t'), 0, 0)));
            row.set("enabled", JSONValue::boolean(action->isEnabled()));
            row.set("geometry", geometry(QRect(owner->mapToGlobal(place.topLeft()), place.size())));
            rows.push_back(JSONValue::object(std::move(row)));
        }
    };
    // An open menu is a top-level widget of its own, so its rows come under its own entry, apart
    // from the menu bar's. Other kinds of window get an empty array.
    if (const auto* menu = qobject_cast<const QMenu*>(window))
        add(menu, menu->actions(), [menu](QAction* action) { return menu->actionGeometry(action); });
    else if (const auto* main = qobject_cast<const QMainWindow*>(window))
        if (const auto* bar = qobject_cast<const QMenuBar*>(main->menuWidget()); bar && bar->isVisible())
            add(bar, bar->actions(), [bar](QAction* action) { return bar->actionGeometry(action); });
    return JSONValue::array(std::move(rows));
}

JSONValue windowOf(const QWidget* window) {
    JSONObject entry;
    entry.set("title", text(window->windowTitle()));
    entry.set("kind", JSONValue::string(window->metaObject()->className()));
    entry.set("active", JSONValue::boolean(window->isActiveWindow()));
    entry.set("minimized", JSONValue::boolean(window->isMinimized()));
    entry.set("maximized", JSONValue::boolean(window->isMaximized()));
    entry.set("fullScreen", JSONValue::boolean(window->isFullScreen()));
    entry.set("geometry", geometry(window->geometry()));
    const QWindow* parent = window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
    // Null means no transient parent; a parent without a title gives an empty string.
    entry.set("transientParent", parent ? text(parent->title()) : JSONValue::null());
    entry.set("texts", textsOf(window));
    entry.set("rows", rowsOf(window));
    return JSONValue::object(std::move(entry));
}

std::string report() {
    JSONObject top;
    top.set("platform", text(QGuiApplication::platformName()));
    top.set("applicationId", text(QGuiApplication::desktopFileName()));
    top.set("desktopEntry", text(QGuiApplication::desktopFileName() + QStringLiteral(".desktop")));
    top.set("applicationName", text(QCoreApplication::applicationName()));
    top.set("wmClass", wmClassOf(MainWindowSlot::window()));
    JSONObject places;
    places.set("resources", JSONValue::string(Kit::resourceFolder()));
    places.set("sounds", JSONValue::string(Sounds::folder().string()));
    places.set("releases", JSONValue::string(WhatsNewCard::releasesFolder().lexically_normal().string()));
    places.set("webEngineModule", text(WebEngine::moduleFile()));
    top.set("places", JSONValue::object(std::move(places)));
    top.set("portalParent", text(PortalParent::handle()));
    const std::optional<QRect> icon = StatusItem::statusItemFrame();
    top.set("statusItem", icon ? geometry(*icon) : JSONValue::null());
    JSONValue::Array windows;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) windows.push_back(windowOf(window));
    top.set("windows", JSONValue::array(std::move(windows)));
    JSONWriter writer(true);
    writer.writeValue(JSONValue::object(std::move(top)));
    return writer.takeBytes();
}

// Writes the report soon after a window's change, and once a second besides.
class Reporter : public QObject {
public:
    // The application owns the reporter, which is why start() keeps no pointer. The first report
    // comes about 250 ms after this, once the event loop runs.
    explicit Reporter(std::string file) : QObject(qApp), file_(std::move(file)) {
        soon_.setSingleShot(true);
        soon_.setInterval(250);
        connect(&soon_, &QTimer::timeout, this, &Reporter::write);
        // The steady tick picks up changes that send none of the filtered events, such as a
        // label's new text.
        tick_.setInterval(1000);
        connect(&tick_, &QTimer::timeout, this, &Reporter::write);
        tick_.start();
        qApp->installEventFilter(this);
        soon_.start();
    }

protected:
    // Installed on the application, this sees events for widgets and plain objects alike, hence
    // the isWidgetType() test before the cast. It only watches: returning false lets the event go
    // on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::Resize:
        case QEvent::ActivationChange:
            // A running timer is left alone, so a burst cannot keep putting the write off: resizes
            // at 0, 100 and 200 ms give one write at about 250 ms.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && !soon_.isActive())
                soon_.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void write() {
        // Called from a timer, so an exception must not escape into Qt's event loop.
        try {
            writeReplacing(file_, report());
        } catch (const std::exception& error) {
            // Only the first failure is printed, as the tick would otherwise repeat it each
            // second. Writing is still tried again on later ticks.
            if (!failed_) std::cerr << "[desktop-report] ✗ " << file_ << " cannot be written: " << error.what() << '\n';
            failed_ = true;
        }
    }

    std::string file_;
    QTimer soon_, tick_;
    bool failed_ = false;
};

} // namespace

// Empty when the variable is unset, which start() takes as no report wanted.
std::string path() { return Environment::value("ROZA_DESKTOP_REPORT").value_or(""); }

void start(const std::string& file) {
    static bool started = false;
    // A second call does nothing, even with another file. An empty path returns before the flag is
    // set, so a later call with a real path still works.
    if (started || file.empty()) return;
    started = true;
    new Reporter(file);
}

} // namespace roza::DesktopReport
