#include "desktop/WaylandWindow.h"

#include "base/Environment.h"
#include "desktop/WaylandGlobals.h"

#include <QEvent>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <wayland-client.h>

#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace roza::WaylandWindow {

namespace {

using WaylandGlobals::display;

// The compositor's decoration manager, bound once; the decorations' answers arrive on the main thread.
zxdg_decoration_manager_v1* decorationManager() {
    static zxdg_decoration_manager_v1* const manager = [] {
        void* found = nullptr;
        WaylandGlobals::bind(display(), {{&zxdg_decoration_manager_v1_interface, 1, &found}});
        return static_cast<zxdg_decoration_manager_v1*>(found);
    }();
    return manager;
}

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

// Drops a window's decoration before its platform window, and with it its toplevel, goes.
class SurfaceWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            forgetDecoration(static_cast<QWindow*>(watched));
        return false;
    }
};

bool namesSway(std::string desktops) {
    std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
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
    if (fresh) {
        static SurfaceWatch* const watch = new SurfaceWatch(qApp);
        window->installEventFilter(watch);
        QObject::connect(window, &QObject::destroyed, watch, [window] { asked().erase(window); });
    }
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

Decoration decorationOf(const QWindow* window) {
    const auto found = asked().find(window);
    return found == asked().end() ? Decoration::notAsked : found->second.answer;
}

} // namespace roza::WaylandWindow
