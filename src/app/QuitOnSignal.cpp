#include "app/QuitOnSignal.h"

#include "prefs/Command.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace roza::QuitOnSignal {

namespace {

constexpr int ending[] = {SIGTERM, SIGHUP, SIGINT};
int wake[2] = {-1, -1};
std::atomic<bool> heard{false};
bool runBegun = false; // on the window's thread

// Only what a signal handler may do: the first signal wakes the window's thread, a second one ends
// the process the signal's own way.
void handler(int signal) {
    if (heard.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake[1], &byte, 1);
}

} // namespace

void install() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    installed = true;
    auto* notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        while (::read(wake[0], &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        if (runBegun) {
            Command::perform(Command::quit);
            return;
        }
        // No quit is heard before the run's loop: every loop now running ends (and each begun later
        // returns at once), and the run does not begin.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : ending) sigaction(signal, &action, nullptr);
}

bool heardBeforeTheRun() { return !runBegun && heard.load(); }

bool runBegins() {
    if (heard.load()) return false;
    runBegun = true;
    return true;
}

} // namespace roza::QuitOnSignal
