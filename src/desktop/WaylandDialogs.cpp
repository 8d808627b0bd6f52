#include "desktop/WaylandDialogs.h"

#include "desktop/WaylandGlobals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <wayland-client.h>

#include <map>

namespace roza::WaylandDialogs {

namespace {

// GTK's shell protocol, the requests of its first version that this file sends, in the protocol's
// order (a request is known by its place): gtk_shell1.get_gtk_surface, gtk_surface1.set_modal and
// unset_modal.
extern const wl_interface gtkSurfaceInterface;
const wl_interface* const noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* const surfaceTypes[] = {&gtkSurfaceInterface, &wl_surface_interface};
const wl_interface* const bellTypes[] = {&gtkSurfaceInterface};
const wl_message shellRequests[] = {
    {"get_gtk_surface", "no", const_cast<const wl_interface**>(surfaceTypes)},
    {"set_startup_id", "?s", const_cast<const wl_interface**>(noTypes)},
    {"system_bell", "?o", const_cast<const wl_interface**>(bellTypes)},
};
const wl_message shellEvents[] = {{"capabilities", "u", const_cast<const wl_interface**>(noTypes)}};
const wl_interface gtkShellInterface = {"gtk_shell1", 1, 3, shellRequests, 1, shellEvents};
const wl_message surfaceRequests[] = {
    {"set_dbus_properties", "?s?s?s?s?s?s", const_cast<const wl_interface**>(noTypes)},
    {"set_modal", "", const_cast<const wl_interface**>(noTypes)},
    {"unset_modal", "", const_cast<const wl_interface**>(noTypes)},
    {"present", "u", const_cast<const wl_interface**>(noTypes)},
};
const wl_message surfaceEvents[] = {{"configure", "a", const_cast<const wl_interface**>(noTypes)}};
const wl_interface gtkSurfaceInterface = {"gtk_surface1", 1, 4, surfaceRequests, 1, surfaceEvents};
constexpr std::uint32_t getGtkSurface = 0;
constexpr std::uint32_t setModal = 1;
constexpr std::uint32_t unsetModal = 2;

// What the compositor tells of the window's states: nothing here needs it.
struct SurfaceListener {
    void (*configure)(void*, wl_proxy*, wl_array*);
};
const SurfaceListener surfaceListener = {[](void*, wl_proxy*, wl_array*) {}};
struct ShellListener {
    void (*capabilities)(void*, wl_proxy*, std::uint32_t);
};
const ShellListener shellListener = {[](void*, wl_proxy*, std::uint32_t) {}};

wl_proxy* shell() {
    static wl_proxy* const bound = [] {
        void* found = nullptr;
        WaylandGlobals::bind(WaylandGlobals::display(), {{&gtkShellInterface, 1, &found}});
        auto* proxy = static_cast<wl_proxy*>(found);
        if (proxy)
            wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<ShellListener*>(&shellListener)),
                                  nullptr);
        return proxy;
    }();
    return bound;
}

// A shown window's GTK surface: one for each of Qt's surfaces, which a hide takes away.
struct Asked {
    void* surface = nullptr;
    wl_proxy* gtkSurface = nullptr;
    bool modal = false;    // the compositor takes the window for a modal dialog now
    bool openOnce = false; // a dialog only while the compositor places it
    int framesShown = 0;   // frames the compositor has shown since the window was placed
};

std::map<QWindow*, Asked>& asked() {
    static std::map<QWindow*, Asked> windows;
    return windows;
}

wl_surface* surfaceOf(QWindow* window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return static_cast<wl_surface*>(native && window->handle() ? native->nativeResourceForWindow("surface", window)
                                                               : nullptr);
}

void send(Asked& entry, std::uint32_t request) {
    wl_proxy_marshal(entry.gtkSurface, request);
    entry.modal = request == setModal;
    wl_display_flush(WaylandGlobals::display());
}

void forget(QWindow* window) {
    const auto found = asked().find(window);
    if (found == asked().end()) return;
    // Qt's hide has taken the surface with it: the compositor has let go of its GTK surface too.
    if (found->second.gtkSurface) wl_proxy_destroy(found->second.gtkSurface);
    asked().erase(found);
}

class Watch : public QObject {
public:
    Watch() : QObject(qApp) { qApp->installEventFilter(this); }

    // The window's GTK surface for its present surface, made once; none where the compositor has no
    // GTK shell.
    Asked* entryFor(QWindow* window) {
        wl_surface* surface = surfaceOf(window);
        wl_proxy* gtk = surface ? shell() : nullptr;
        if (!gtk) return nullptr;
        auto [found, fresh] = asked().try_emplace(window);
        if (fresh)
            connect(window, &QWindow::visibleChanged, this, [window](bool visible) {
                if (!visible) forget(window);
            });
        connect(
            window, &QObject::destroyed, this, [window] { forget(window); }, Qt::UniqueConnection);
        Asked& entry = found->second;
        if (entry.surface != surface) {
            if (entry.gtkSurface) wl_proxy_destroy(entry.gtkSurface);
            entry = Asked{surface};
            entry.gtkSurface = wl_proxy_marshal_constructor(gtk, getGtkSurface, &gtkSurfaceInterface, nullptr, surface);
            wl_proxy_add_listener(entry.gtkSurface,
                                  reinterpret_cast<void (**)(void)>(const_cast<SurfaceListener*>(&surfaceListener)),
                                  nullptr);
        }
        return &entry;
    }

    void openOnce(QWindow* window) {
        Asked* entry = entryFor(window);
        if (!entry || entry->modal) return;
        entry->openOnce = true;
        send(*entry, setModal);
        // Placed as it first shows: a plain window again once the compositor has shown its frames,
        // or a second on where it shows none.
        QTimer::singleShot(1000, window, [window = QPointer<QWindow>(window)] {
            if (window) plainAgain(window);
        });
    }

    static void plainAgain(QWindow* window) {
        const auto found = asked().find(window);
        if (found == asked().end() || !found->second.openOnce || !found->second.modal) return;
        found->second.openOnce = false;
        send(found->second, unsetModal);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Expose && type != QEvent::UpdateRequest) || !watched->isWindowType()) return false;
        auto* window = static_cast<QWindow*>(watched);
        if (type == QEvent::Expose && window->isExposed() && window->transientParent() &&
            window->modality() != Qt::NonModal) {
            // A modal window tells the compositor before its first frame is drawn, which the
            // compositor places the window by.
            if (Asked* entry = entryFor(window); entry && !entry->modal && !entry->openOnce) send(*entry, setModal);
        }
        const auto found = asked().find(window);
        if (found == asked().end() || !found->second.openOnce) return false;
        // Each update Qt hands the window follows a frame the compositor showed: the second is after
        // the first frame of its own, so the window has been placed.
        if (type == QEvent::Expose && window->isExposed()) window->requestUpdate();
        if (type == QEvent::UpdateRequest) {
            if (++found->second.framesShown >= 2)
                plainAgain(window);
            else
                window->requestUpdate();
        }
        return false;
    }
};

Watch& watch() {
    static Watch* const made = new Watch;
    return *made;
}

bool onWayland() { return WaylandGlobals::display() != nullptr; }

} // namespace

void followModalWindows() {
    if (onWayland()) watch();
}

void openOverParent(QWindow* window) {
    if (!window || !onWayland() || !window->transientParent() || !window->isVisible()) return;
    watch().openOnce(window);
}

} // namespace roza::WaylandDialogs
