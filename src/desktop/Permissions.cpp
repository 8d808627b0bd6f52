/*
 * Works out what a Linux desktop lets the program do. desktopSources() gathers the facts,
 * statesFrom() turns them into the three states without asking the desktop again, and
 * currentStates() delivers them through the main actor's queue. session() answers from readings of
 * the same kind unless sessionForChecks() holds a replacement, which leaves the states as they
 * are.
 */
#include "desktop/Permissions.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "desktop/GlobalKeyGrab.h"
#include "desktop/OverlayPanel.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace roza::Permissions {

bool waylandSession() {
    if (Environment::value("XDG_SESSION_TYPE") == std::optional<std::string>("wayland")) return true;
    const auto display = Environment::value("WAYLAND_DISPLAY");
    // A variable that is set but empty names no display.
    return display && !display->empty();
}

std::optional<Session>& sessionForChecks() {
    static std::optional<Session> pretended;
    return pretended;
}

Session session() {
    if (const auto& pretended = sessionForChecks()) return *pretended;
    // Asked of the session bus once a run: whether a tray is there does not change under a window.
    static const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    return {!waylandSession(), OverlayPanel::desktopPlacesWindows(), tray, keysReachOtherApps(desktopSources())};
}

Sources desktopSources() {
    Sources sources;
    sources.waylandSession = waylandSession();
    // XWayland also reports xcb, so the session is tested too. The two flags are never both true,
    // and an offscreen run outside Wayland leaves both false, which statesFrom() reads as denied.
    sources.x11Session = QGuiApplication::platformName() == "xcb" && !sources.waylandSession;
    sources.keyGrabsWork = GlobalKeyGrab::desktop().available();
    return sources;
}

bool keysReachOtherApps(const Sources& sources) { return sources.keyGrabsWork && !sources.waylandSession; }

MacPermissions::States statesFrom(const Sources& sources) {
    using MacPermissions::State;
    MacPermissions::States states;
    states[MacPermission::screenRecording] = sources.x11Session       ? State::granted
                                             : sources.waylandSession ? State::notDetermined
                                                                      : State::denied;
    states[MacPermission::accessibility] = keysReachOtherApps(sources) ? State::granted : State::denied;
    states[MacPermission::notifications] = State::granted;
    return states;
}

MacPermissions::States desktopStates() { return statesFrom(desktopSources()); }

// `done` must hold a function, as it is called untested.
void currentStates(std::function<void(MacPermissions::States)> done) {
    // Read now, handed over later, as the answer of a slower reading would be.
    MainActor::post([done = std::move(done), states = desktopStates()]() mutable { done(std::move(states)); });
}

} // namespace roza::Permissions
