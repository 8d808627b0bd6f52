/*
 * Finds the Wayland connection Qt has opened and binds compositor globals on it while Qt's own
 * event handling stays undisturbed. The registry's announcements arrive on a private queue, so one
 * blocking round trip collects them; what was bound there then moves to the default queue.
 */
#include "desktop/WaylandGlobals.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace roza::WaylandGlobals {

wl_display* display() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

void bind(wl_display* display, std::initializer_list<Wanted> wanted) {
    if (!display) return;
    std::vector<Wanted> sought(wanted);
    wl_event_queue* queue = wl_display_create_queue(display);
    // The wrapper makes the registry start out on the private queue; assigned after creation, its
    // first announcements could already have landed on Qt's.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
            // A filled slot is skipped, so callers pass slots that start null.
            for (Wanted& one : *static_cast<std::vector<Wanted>*>(data))
                if (!*one.bound && std::strcmp(interface, one.interface->name) == 0)
                    *one.bound = wl_registry_bind(registry, name, one.interface, std::min(version, one.version));
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &sought);
    wl_display_roundtrip_queue(display, queue);
    // Must precede the queue's destruction, since proxies left on it would have nowhere to receive
    // events.
    for (const Wanted& one : sought)
        if (*one.bound) wl_proxy_set_queue(static_cast<wl_proxy*>(*one.bound), nullptr);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
}

} // namespace roza::WaylandGlobals
