/*
 * Prints whole lines on standard output under one lock and ends the application from its event
 * loop.
 */
#include "desktop/RunEnd.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <mutex>
#include <string>

namespace roza::RunEnd {

void say(std::string_view line) {
    static std::mutex lock;
    std::string whole(line);
    whole.push_back('\n');
    std::lock_guard guard(lock);
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

void quitSoon() {
    // Calling quit() before the loop runs would do nothing; the timer waits for it.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

void endWith(std::string_view line) {
    say(line);
    quitSoon();
}

} // namespace roza::RunEnd
