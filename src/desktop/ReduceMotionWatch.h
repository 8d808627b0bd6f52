#pragma once

// Tells whoever started it whether the desktop asks for less motion, the way Linux desktops say it: GNOME's
// "enable-animations" turned off, or KDE's animation speed set to instant, both read through the freedesktop settings
// portal and read again whenever the portal announces a setting change. Without a portal the desktop counts as asking
// for full motion.

#include <QObject>

#include <functional>
#include <optional>

class QDBusMessage;

namespace roza {

class ReduceMotionWatch : public QObject {
    Q_OBJECT
public:
    // Reads the setting off the main thread and follows its changes, and a silent portal once it
    // answers (once per process): `answered` hears each answer on the main thread, nothing when no
    // portal answers.
    static void start(std::function<void(std::optional<bool> reduce)> answered);

    // Whether the desktop asks for less motion; nothing when no portal answers (waits up to 0.5 s;
    // at once while the portal is silent).
    static std::optional<bool> read();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    explicit ReduceMotionWatch(std::function<void(std::optional<bool>)> answered) : answered_(std::move(answered)) {}
    void readNow();

    std::function<void(std::optional<bool>)> answered_;
};

} // namespace roza
