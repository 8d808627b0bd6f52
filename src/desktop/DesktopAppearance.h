#pragma once

// What the desktop asks for, light or dark: the freedesktop settings portal's colour scheme. Qt 6.4
// has no colour-scheme query of its own.

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QDBusConnection;
class QDBusMessage;

namespace roza {

namespace DesktopAppearance {

// True for dark, false for light; nothing when no portal answers or it states no preference.
std::optional<bool> prefersDark();

} // namespace DesktopAppearance

// Whether the desktop itself (not the program's own theme setting) is dark, as the floating panels
// outside the main window follow it: ROZA_MAC_APPEARANCE "dark" or "light" decides (exactly those
// words), else the desktop's preference; light when it states none.
bool macAppearanceIsDark();
// The same rule with the variable's value and the desktop's preference given.
bool appearanceIsDark(const std::optional<std::string>& variable, std::optional<bool> desktop);

// Hears the desktop's light or dark changes (the settings portal's colour scheme, on the session bus
// or the bus given) and calls its handler on the main thread. The caller keeps it; deleting it stops
// the calls.
class AppearanceObserver : public QObject {
    Q_OBJECT
public:
    explicit AppearanceObserver(std::function<void()> handler, QObject* parent = nullptr);
    AppearanceObserver(std::function<void()> handler, QDBusConnection bus, QObject* parent = nullptr);

    // What the last change told, as prefersDark answers: dark, light, or nothing for no preference
    // (nothing before the first change).
    std::optional<bool> statedDark() const { return statedDark_; }

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    std::function<void()> handler_;
    std::optional<bool> statedDark_;
};

// Starts hearing the changes; the caller owns the observer.
AppearanceObserver* observeMacAppearance(std::function<void()> handler);

} // namespace roza
