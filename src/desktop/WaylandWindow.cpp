#include "desktop/WaylandWindow.h"

#include "base/Environment.h"
#include "base/Text.h"
#include "desktop/WaylandGlobals.h"

#include <QEvent>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-foreign-unstable-v1-client.h"
#include "xdg-foreign-unstable-v2-client.h"
#include "xdg-shell-client.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>

namespace roza::WaylandWindow {

namespace {

using WaylandGlobals::display;

// The compositor's globals this layer speaks to (the decoration manager, the exporters of
// xdg-foreign), bound once; their objects' answers arrive on the main thread.
struct Globals {
    zxdg_decoration_manager_v1* decorations = nullptr;
    zxdg_exporter_v2* exporter = nullptr;
    zxdg_exporter_v1* oldExporter = nullptr; // a compositor that offers only the first version
};

const Globals& globals() {
    static const Globals bound = [] {
        Globals found;
        void* decorations = nullptr;
        void* exporter = nullptr;
        void* oldExporter = nullptr;
        WaylandGlobals::bind(display(), {{&zxdg_decoration_manager_v1_interface, 1, &decorations},
                                         {&zxdg_exporter_v2_interface, 1, &exporter},
                                         {&zxdg_exporter_v1_interface, 1, &oldExporter}});
        found.decorations = static_cast<zxdg_decoration_manager_v1*>(decorations);
        found.exporter = static_cast<zxdg_exporter_v2*>(exporter);
        found.oldExporter = static_cast<zxdg_exporter_v1*>(oldExporter);
        return found;
    }();
    return bound;
}

zxdg_decoration_manager_v1* decorationManager() { return globals().decorations; }

struct Asked {
    void* toplevel = nullptr; // Qt's xdg_toplevel the decoration belongs to
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    Decoration answer = Decoration::notAsked;
};

std::map<const QWindow*, Asked>& asked() {
    static std::map<const QWindow*, Asked> windows;
    return windows;
}

void answered(void*, zxdg_toplevel_decoration_v1* decoration, std::uint32_t mode) {
    for (auto& [window, entry] : asked())
        if (entry.decoration == decoration)
            entry.answer =
                mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE ? Decoration::own : Decoration::compositors;
}

const zxdg_toplevel_decoration_v1_listener decorationListener = {answered};

// A window's toplevel as exported to other programs, and who is told its handle.
struct Exported {
    zxdg_exported_v2* exported = nullptr;
    zxdg_exported_v1* oldExported = nullptr;
    std::function<void(const QString&)> handed;
};

std::map<const QWindow*, Exported>& exports() {
    static std::map<const QWindow*, Exported> windows;
    return windows;
}

void handleGiven(void* object, const char* handle) {
    for (auto& [window, entry] : exports())
        if (static_cast<void*>(entry.exported) == object || static_cast<void*>(entry.oldExported) == object) {
            if (entry.handed) entry.handed(QString::fromUtf8(handle));
            return;
        }
}

const zxdg_exported_v2_listener exportedListener = {
    [](void*, zxdg_exported_v2* exported, const char* handle) { handleGiven(exported, handle); }};
const zxdg_exported_v1_listener oldExportedListener = {
    [](void*, zxdg_exported_v1* exported, const char* handle) { handleGiven(exported, handle); }};

// Revokes a window's export, before its surface goes.
void forgetExport(const QWindow* window) {
    const auto found = exports().find(window);
    if (found == exports().end()) return;
    if (found->second.exported) zxdg_exported_v2_destroy(found->second.exported);
    if (found->second.oldExported) zxdg_exported_v1_destroy(found->second.oldExported);
    exports().erase(found);
    if (wl_display* shown = display()) wl_display_flush(shown);
}

// Drops a window's decoration before its platform window, and with it its toplevel, goes.
class SurfaceWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            forgetDecoration(static_cast<QWindow*>(watched));
            forgetExport(static_cast<QWindow*>(watched));
        }
        return false;
    }
};

// Watches the window's surface for its end (once per window), and forgets the window when it goes.
void watchSurface(QWindow* window) {
    static SurfaceWatch* const watch = new SurfaceWatch(qApp);
    static std::set<const QWindow*> watched;
    if (!watched.insert(window).second) return;
    window->installEventFilter(watch);
    QObject::connect(window, &QObject::destroyed, watch, [window] {
        asked().erase(window);
        exports().erase(window);
        watched.erase(window);
    });
}

// Holds a window's hide until Qt's frame thread is through with the window's last frame. Qt hands the
// window an update once a frame is answered, or at once when none is outstanding; the first may be for
// an older frame, answered before the window last drew (a button draws itself as its click lands), so
// the hide waits for the update after it. A window Qt took off screen, for a compositor slow to answer
// its frame, comes back only with the late answer, and that counts as such an update. The window
// draws nothing meanwhile, so asks for no new frame.
class FrameGate : public QObject {
public:
    static constexpr int deadlineMs = 1000;

    FrameGate(QWidget* window, std::function<void()> hide)
        : QObject(window), window_(window), surface_(window->windowHandle()), hide_(std::move(hide)),
          drew_(window->updatesEnabled()), offScreen_(!surface_->isExposed()) {
        window->setUpdatesEnabled(false);
        surface_->installEventFilter(this);
        QTimer::singleShot(deadlineMs, this, [this] { pass(); });
        surface_->requestUpdate();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != surface_) return false;
        if (event->type() == QEvent::Expose && !surface_->isExposed()) offScreen_ = true;
        const bool through = event->type() == QEvent::UpdateRequest ||
                             (event->type() == QEvent::Expose && offScreen_ && surface_->isExposed());
        if (!through) return false;
        if (++handed_ < 2) {
            surface_->requestUpdate();
            return false;
        }
        const QPointer<QObject> alive(watched);
        pass();
        return !alive; // a hide that took the window with it leaves nothing to hand the event to
    }

private:
    void pass() {
        if (passed_) return;
        passed_ = true;
        if (surface_) surface_->removeEventFilter(this);
        const QPointer<QWidget> window = window_;
        const QPointer<FrameGate> self(this);
        const bool drew = drew_;
        hide_();
        if (window && drew) window->setUpdatesEnabled(true);
        if (self) deleteLater();
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> surface_;
    std::function<void()> hide_;
    bool drew_;
    bool offScreen_; // Qt took the window off screen: its coming back says the late frame is through
    int handed_ = 0; // updates handed since the window stopped drawing
    bool passed_ = false;
};

bool namesSway(std::string_view named) {
    const std::string desktops = asciiLowercased(named);
    std::size_t start = 0;
    while (start <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        if (desktops.compare(start, end - start, "sway") == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

States desktopStates() {
    return statesOf(onWayland(), Environment::value("SWAYSOCK"), Environment::value("XDG_CURRENT_DESKTOP"));
}

States statesOf(bool wayland, const std::optional<std::string>& swaySocket,
                const std::optional<std::string>& currentDesktops) {
    if (!wayland) return {};
    if ((swaySocket && !swaySocket->empty()) || (currentDesktops && namesSway(*currentDesktops))) return {false, false};
    return {};
}

void askOwnDecoration(QWindow* window) {
    if (!window || !onWayland() || !window->handle()) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* toplevel = native ? native->nativeResourceForWindow("xdg_toplevel", window) : nullptr;
    if (!toplevel) return; // not shown yet
    auto [found, fresh] = asked().try_emplace(window);
    Asked& entry = found->second;
    if (entry.toplevel == toplevel) return;
    if (fresh) watchSurface(window);
    if (entry.decoration) zxdg_toplevel_decoration_v1_destroy(entry.decoration);
    entry = Asked{toplevel, nullptr, Decoration::noChoice};
    zxdg_decoration_manager_v1* manager = decorationManager();
    if (!manager) return;
    entry.decoration =
        zxdg_decoration_manager_v1_get_toplevel_decoration(manager, static_cast<xdg_toplevel*>(toplevel));
    zxdg_toplevel_decoration_v1_add_listener(entry.decoration, &decorationListener, nullptr);
    zxdg_toplevel_decoration_v1_set_mode(entry.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    entry.answer = Decoration::asked;
    wl_display_flush(display());
}

void forgetDecoration(QWindow* window) {
    const auto found = asked().find(window);
    if (found == asked().end()) return;
    Asked& entry = found->second;
    if (entry.decoration) {
        zxdg_toplevel_decoration_v1_destroy(entry.decoration);
        if (wl_display* shown = display()) wl_display_flush(shown);
    }
    entry = Asked{};
}

void exportToplevel(QWindow* window, std::function<void(const QString& handle)> handed) {
    if (!window || !onWayland() || !window->handle()) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface = static_cast<wl_surface*>(native ? native->nativeResourceForWindow("surface", window) : nullptr);
    if (!surface) return;
    forgetExport(window);
    watchSurface(window);
    const Globals& bound = globals();
    Exported entry;
    entry.handed = std::move(handed);
    if (bound.exporter) {
        entry.exported = zxdg_exporter_v2_export_toplevel(bound.exporter, surface);
        zxdg_exported_v2_add_listener(entry.exported, &exportedListener, nullptr);
    } else if (bound.oldExporter) {
        entry.oldExported = zxdg_exporter_v1_export(bound.oldExporter, surface);
        zxdg_exported_v1_add_listener(entry.oldExported, &oldExportedListener, nullptr);
    } else {
        return; // the compositor exports nothing
    }
    exports()[window] = std::move(entry);
    wl_display_flush(display());
}

bool hideBetweenFrames(QWidget* window, std::function<void()> hide) {
    QWindow* surface = window ? window->windowHandle() : nullptr;
    if (!onWayland() || !surface || !window->isVisible()) return false;
    new FrameGate(window, std::move(hide));
    return true;
}

Decoration decorationOf(const QWindow* window) {
    const auto found = asked().find(window);
    return found == asked().end() ? Decoration::notAsked : found->second.answer;
}

} // namespace roza::WaylandWindow
