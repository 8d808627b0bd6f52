#include "base/FatalTrace.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>

namespace roza::FatalTrace {

namespace {

constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Room to write the stack from when the thread's own ran out (a runaway recursion).
alignas(16) char alternateStack[64 * 1024];

void writeText(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= std::size_t(written);
    }
}

void onFatalSignal(int signal, siginfo_t*, void*) {
    // Only async-signal-safe work: write(2), and backtrace, whose library was loaded at install.
    writeText("roza: fatal signal ");
    char number[4] = {char('0' + signal / 10 % 10), char('0' + signal % 10), 0, 0};
    writeText(signal >= 10 ? number : number + 1);
    writeText(" (");
    writeText(sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    writeText("), the stack of the thread that took it:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The handler was reset on entry: the signal again ends the process in the default way.
    ::raise(signal);
}

} // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* warm[1];
        ::backtrace(warm, 1); // loads the unwinder now, never inside the handler
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        ::sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
    });
}

} // namespace roza::FatalTrace
