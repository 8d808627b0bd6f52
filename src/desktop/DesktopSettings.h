#pragma once

// The desktop's own settings as the freedesktop settings portal hands them out (Qt 6.4 reads none of
// them itself).

#include "desktop/DesktopBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace roza::DesktopSettings {

// The settings portal on one bus. A read waits at most half a second for the portal; one that lets
// a read go unanswered (it hangs, or the bus cannot start it) is silent, and reads ask it nothing
// until it answers the question asked aside at once, then once a minute (DesktopBus::Silence).
class Portal {
public:
    explicit Portal(QDBusConnection bus, DesktopBus::After after = DesktopBus::mainTimer());
    ~Portal();
    Portal(const Portal&) = delete;
    Portal& operator=(const Portal&) = delete;

    // One setting, unwrapped; nothing when the portal has no such setting, is silent or does not
    // answer within half a second. Any thread.
    std::optional<QVariant> read(const QString& space, const QString& key);
    // The same without waiting: `answered` hears it on the thread of `context`, unless it is gone.
    void readAside(const QString& space, const QString& key, QObject* context,
                   std::function<void(std::optional<QVariant>)> answered);

    // Asks, aside, how the desktop has its windows' title bars (the two below); the answers are kept
    // as they come. Main thread.
    void readTitleBarsAhead();
    // What a double-click on a window's title bar does here: GNOME's "action-double-click-titlebar"
    // ("toggle-maximize", "minimize", "none", ...), as last heard; nothing when the desktop has said
    // nothing (yet). Each call asks again aside, for the next. Main thread.
    std::optional<std::string> titleBarDoubleClick();
    // Where the desktop puts its windows' title-bar buttons: GNOME's "button-layout" ("appmenu:close",
    // "close,minimize,maximize:"), through the portal, else as gsettings reads it, as last heard;
    // nothing when neither has said (another desktop, no GNOME settings on this computer, or not yet).
    std::optional<std::string> titleBarButtonLayout() const { return buttonLayout_; }

    const QDBusConnection& bus() const { return bus_; }
    // Emits `answering` when a silent portal is heard again: what was read from it meanwhile was
    // nothing, and may be read again now.
    DesktopBus::Silence& silence() { return *silence_; }

private:
    void askDoubleClick();
    void askGsettingsForButtonLayout();

    QDBusConnection bus_;
    std::unique_ptr<DesktopBus::Silence> silence_;
    std::unique_ptr<QObject> heard_; // what answers aside are heard on; they go with it
    std::optional<std::string> doubleClick_;
    std::optional<std::string> buttonLayout_;
};

// The session bus's portal, made on first use; it lives as long as the program.
Portal& session();

// One setting of the session's portal (Portal::read).
std::optional<QVariant> read(const QString& space, const QString& key);

// The session portal's title bars (Portal::readTitleBarsAhead, once at start; titleBarDoubleClick;
// titleBarButtonLayout).
void readTitleBarsAhead();
std::optional<std::string> titleBarDoubleClick();
std::optional<std::string> titleBarButtonLayout();

} // namespace roza::DesktopSettings
