/*
 * Turns a triggered menu action into a command: the action's text data is looked up as a command
 * name and performed. The other half supplies the callbacks that act on the window system when a
 * command is performed.
 */
#include "app/CommandTarget.h"

#include "desktop/LauncherBadge.h"
#include "desktop/WindowRestore.h"
#include "kit/OpenLink.h"
#include "prefs/Command.h"

#include <QAction>
#include <QGuiApplication>
#include <QWidget>

#include <charconv>

namespace roza {

CommandTarget& CommandTarget::shared() {
    static CommandTarget* target = new CommandTarget(); // never destroyed: menus may outlive statics
    return *target;
}

void CommandTarget::runFrom(QObject* sender) {
    auto* action = qobject_cast<QAction*>(sender);
    // A sender that is no QAction, or whose data is not a text, is ignored, as is a text that
    // names no command.
    if (!action || action->data().typeId() != QMetaType::QString) return;
    if (auto command = Command::named(action->data().toString().toStdString())) Command::perform(*command);
}

void CommandTarget::run() { runFrom(sender()); }

void installWindowCommandActions(std::function<QWidget*()> mainWindow, std::function<bool()> backgroundSnapshot,
                                 std::optional<QString> launcherBus) {
    CommandActions actions;
    actions.bringMainWindowForward = [mainWindow, backgroundSnapshot] {
        // Asked for at each call, not kept, since the window may not exist yet or may be gone.
        QWidget* window = mainWindow ? mainWindow() : nullptr;
        if (!window) return;
        WindowRestore::unminimise(*window);
        window->show();
        window->raise();
        // A background snapshot still shows and raises the window but does not take the focus.
        if (!(backgroundSnapshot && backgroundSnapshot())) window->activateWindow();
    };
    actions.openAddress = [](std::string_view address) { OpenLink::open(address, nullptr); };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.applicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    // The badge is the count on the launcher icon that the desktop's dock or panel shows; an empty
    // label takes it away.
    actions.showDockBadge = [launcherBus](std::string_view label) {
        // The count stays 0 when the label does not begin with a number, so "" gives 0 and "12"
        // gives 12.
        std::int64_t count = 0;
        std::from_chars(label.data(), label.data() + label.size(), count);
        LauncherBadge::show(count, launcherBus);
    };
    installCommandActions(std::move(actions));
}

} // namespace roza
