#pragma once

// What the desktop asks for, light or dark: the freedesktop settings portal's colour scheme. Qt 6.4
// has no colour-scheme query of its own.

#include "desktop/DesktopSettings.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QDBusMessage;

namespace roza {

namespace DesktopAppearance {

// True for dark, false for light; nothing when no portal answers or it states no preference. The
// session's portal unless another is given; waits as Portal::read does.
std::optional<bool> prefersDark();
std::optional<bool> prefersDark(DesktopSettings::Portal& portal);

} // namespace DesktopAppearance

// Whether the desktop itself (not the program's own theme setting) is dark, as the floating panels
// outside the main window follow it: ROZA_MAC_APPEARANCE "dark" or "light" decides (exactly those
// words), else the desktop's preference; light when it states none.
bool macAppearanceIsDark();
// The same rule with the variable's value and the desktop's preference given.
bool appearanceIsDark(const std::optional<std::string>& variable, std::optional<bool> desktop);

// Hears the desktop's light or dark changes (the settings portal's colour scheme, the session's
// portal or the one given) and calls its handler on the main thread: after the changes the portal
// announces, and with what it says once a silent portal is heard again (it was read as no preference
// meanwhile). However many changes come at once (a portal may announce thousands a second), the
// handler hears only the last of them, a frame after the first: once a frame at most. The caller
// keeps it, and the portal outlives it; deleting it stops the calls.
class AppearanceObserver : public QObject {
    Q_OBJECT
public:
    explicit AppearanceObserver(std::function<void()> handler, QObject* parent = nullptr);
    AppearanceObserver(std::function<void()> handler, DesktopSettings::Portal& portal, QObject* parent = nullptr);

    // How long the changes that come together are gathered before the handler hears their last.
    static constexpr std::chrono::milliseconds kFrame{16};

    // What the last change the handler heard told, as prefersDark answers: dark, light, or nothing for
    // no preference (nothing before the first change, or the first answer of a portal that was silent).
    std::optional<bool> statedDark() const { return statedDark_; }
    // Whether the desktop itself is dark as macAppearanceIsDark tells it, with the desktop's word as
    // last heard here rather than asked again.
    bool isDark() const;

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void stated(std::optional<bool> dark);
    void tell();

    std::function<void()> handler_;
    std::optional<bool> statedDark_;
    std::optional<bool> heardDark_; // the last word of the frame under way
    QTimer frame_;
};

// Starts hearing the changes; the caller owns the observer.
AppearanceObserver* observeMacAppearance(std::function<void()> handler);

} // namespace roza
