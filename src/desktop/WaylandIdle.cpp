/*
 * Turns a compositor's idle notifications into a running count of seconds without input. The first
 * call to protocol(), seconds() or resumedAt() builds one shared Watch, which binds the globals
 * and settles on one protocol for the rest of the run. After that the listeners only record what
 * they are told and when, and seconds() works out its answer from those records on demand.
 */
#include "desktop/WaylandIdle.h"

#include "base/Clock.h"
#include "desktop/WaylandGlobals.h"

#include <wayland-client.h>

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"

#include <cstdint>

namespace roza::WaylandIdle {

namespace {

// The quiet the program asks to hear of: the pause the quiet reload waits for.
constexpr std::uint32_t kQuietMs = 1000;

struct Watch {
    Protocol protocol = Protocol::none;
    bool idle = false;
    // Boot-clock time at which the quiet was reported, not when it began: the last input lies
    // about kQuietMs earlier. Meaningful only while idle is true.
    double idleSince = 0;
    std::optional<double> resumedAt;
};

void quiet(void* data) {
    auto* watch = static_cast<Watch*>(data);
    watch->idle = true;
    watch->idleSince = bootSeconds();
}

void input(void* data) {
    auto* watch = static_cast<Watch*>(data);
    watch->idle = false;
    watch->resumedAt = bootSeconds();
}

const ext_idle_notification_v1_listener extListener = {
    [](void* data, ext_idle_notification_v1*) { quiet(data); },
    [](void* data, ext_idle_notification_v1*) { input(data); },
};
const org_kde_kwin_idle_timeout_listener kdeListener = {
    [](void* data, org_kde_kwin_idle_timeout*) { quiet(data); },
    [](void* data, org_kde_kwin_idle_timeout*) { input(data); },
};

Watch& watch() {
    // Never deleted, because the listeners keep this pointer as their data and may be called as
    // long as Qt dispatches events.
    static Watch* const made = [] {
        auto* watch = new Watch;
        wl_display* display = WaylandGlobals::display();
        // This outcome is kept too, so a first call made before Qt's platform is up would settle
        // on no protocol for good.
        if (!display) return watch;
        void* notifier = nullptr;
        void* kdeIdle = nullptr;
        void* seat = nullptr;
        WaylandGlobals::bind(display, {{&ext_idle_notifier_v1_interface, 1, &notifier},
                                       {&org_kde_kwin_idle_interface, 1, &kdeIdle},
                                       {&wl_seat_interface, 1, &seat}});
        // Either protocol needs a seat to watch; with both on offer, the ext one wins and the KDE
        // one goes unused.
        if (seat && notifier) {
            ext_idle_notification_v1* notification = ext_idle_notifier_v1_get_idle_notification(
                static_cast<ext_idle_notifier_v1*>(notifier), kQuietMs, static_cast<wl_seat*>(seat));
            ext_idle_notification_v1_add_listener(notification, &extListener, watch);
            watch->protocol = Protocol::extIdleNotify;
        } else if (seat && kdeIdle) {
            org_kde_kwin_idle_timeout* timeout = org_kde_kwin_idle_get_idle_timeout(
                static_cast<org_kde_kwin_idle*>(kdeIdle), static_cast<wl_seat*>(seat), kQuietMs);
            org_kde_kwin_idle_timeout_add_listener(timeout, &kdeListener, watch);
            watch->protocol = Protocol::kdeIdle;
        }
        // What is not used goes back; the seat stays with the notification asked on it.
        if (notifier && watch->protocol != Protocol::extIdleNotify)
            ext_idle_notifier_v1_destroy(static_cast<ext_idle_notifier_v1*>(notifier));
        if (kdeIdle && watch->protocol != Protocol::kdeIdle)
            org_kde_kwin_idle_destroy(static_cast<org_kde_kwin_idle*>(kdeIdle));
        if (seat && watch->protocol == Protocol::none) wl_seat_destroy(static_cast<wl_seat*>(seat));
        // Requests are only buffered until a flush, and the compositor starts counting once it has
        // received them.
        wl_display_flush(display);
        return watch;
    }();
    return *made;
}

} // namespace

Protocol protocol() { return watch().protocol; }

const char* nameOf(Protocol protocol) {
    switch (protocol) {
    case Protocol::extIdleNotify:
        return "ext_idle_notifier_v1";
    case Protocol::kdeIdle:
        return "org_kde_kwin_idle";
    case Protocol::none:
        break;
    }
    return "none";
}

std::optional<double> seconds() {
    const Watch& told = watch();
    if (told.protocol == Protocol::none) return std::nullopt;
    if (!told.idle) return 0.0;
    // The report comes after a full quiet second, which is added back: told at 50.0 and asked at
    // 52.5, the answer is 1.0 + 2.5 = 3.5.
    return kQuietMs / 1000.0 + (bootSeconds() - told.idleSince);
}

std::optional<double> resumedAt() { return watch().resumedAt; }

} // namespace roza::WaylandIdle
