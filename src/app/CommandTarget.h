#pragma once

// The menu side of the command bus: every command row of a menu triggers CommandTarget::run with the
// command's raw name as its action's data, and the window system's part of performing a command
// (bringing the window forward, opening a page, quitting) is installed here.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace roza {

class CommandTarget : public QObject {
    Q_OBJECT
public:
    // Made on first use; lives for the process. Main thread only.
    static CommandTarget& shared();

    // Performs the command named by the sender's data (a QAction's), when it is a text naming one.
    void runFrom(QObject* sender);

public slots:
    // The action of every command row.
    void run();

private:
    CommandTarget() = default;
};

// Installs what performing a command does in the window system. `mainWindow` gives the main window
// (none before it is made and after it is gone); `backgroundSnapshot` tells a background snapshot
// run, in which the application never comes forward on its own. The dock badge is the count on the
// launcher icon, sent on `launcherBus` (the user's session bus when none); the application delegate
// clears it when the application becomes active.
void installWindowCommandActions(std::function<QWidget*()> mainWindow, std::function<bool()> backgroundSnapshot,
                                 std::optional<QString> launcherBus = std::nullopt);

} // namespace roza
