/*
 * Builds the alert's words from the reason the running copy cannot be reached: the reason picks
 * the middle text, and the title, the closing line and the two buttons are shared.
 */
#include "app/CopyNotAnswering.h"

namespace roza::CopyNotAnswering {

// The wait is used for the silent case alone.
Dialogs::AlertText alert(const std::string& name, long long pid, Why why, std::chrono::milliseconds waited) {
    const QString app = QString::fromStdString(name);
    const QString process = QString::number(pid);
    QString what;
    switch (why) {
    case Why::stopped:
        // Name and process go in with one call, so a "%2" inside the name is not taken for a
        // placeholder. Each placeholder may occur several times and is filled everywhere.
        what = QStringLiteral("The %1 that's open (process %2) is paused, so it can't come forward. Resume it with "
                              "“kill -CONT %2” in a terminal, or end it from your system monitor, then choose Try "
                              "Again.")
                   .arg(app, process);
        break;
    case Why::silent:
        // The wait is written in seconds with two significant digits: 2500 ms reads "2.5", 3000 ms
        // reads "3".
        what = QStringLiteral("The %1 that's open (process %2) hasn't answered for %3 seconds. It may be busy or "
                              "stuck: give it a moment, or end it from your system monitor (or with “kill %2” in a "
                              "terminal), then choose Try Again.")
                   .arg(app, process, QString::number(std::chrono::duration<double>(waited).count(), 'g', 2));
        break;
    case Why::unsound:
        what = QStringLiteral("The %1 that's open (process %2) answered in a way this one doesn't understand: it may "
                              "be another version of %1. Quit it, or end it from your system monitor (or with "
                              "“kill %2” in a terminal), then choose Try Again.")
                   .arg(app, process);
        break;
    }
    // The last arg applies to the closing sentence only, before it is joined on, so the finished
    // text in front is not searched for placeholders again.
    return {QStringLiteral("%1 is already open, but it isn't answering").arg(app),
            what + QStringLiteral("\n\nQuitting here leaves that %1 as it is.").arg(app), QStringLiteral("Try Again"),
            QStringLiteral("Quit"), false};
}

} // namespace roza::CopyNotAnswering
