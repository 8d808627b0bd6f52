#include "platform/CrashLog.h"

#include "base/Calendar.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/TimedLock.h"
#include "platform/Places.h"

#include <chrono>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza::CrashLog {

fs::path url() { return Places::logsFolder(ROZA_BUNDLE_ID) / "roza-crash.log"; }

std::string homeAsTilde(std::string_view text) {
    std::string home = Places::home().string();
    if (home.empty() || home == "/") return std::string(text);
    return replacingAll(text, home, "~");
}

void note(std::string_view text, const fs::path& log, std::time_t date) {
    append(log, "[" + iso8601(date) + "] note: " + homeAsTilde(text) + "\n");
}

namespace {

// One writer at a time inside the process; the file's own advisory lock keeps another copy of the
// program (or a check beside it) from cutting into a line or trimming under an append.
std::timed_mutex& writers() {
    static std::timed_mutex lock;
    return lock;
}

void writeAll(int fd, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (written <= 0) break;
        at += static_cast<std::size_t>(written);
    }
}

// Takes the file's lock, waiting without end or, with a deadline, at most until it.
bool lockFile(int fd, const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    if (!deadline) return ::flock(fd, LOCK_EX) == 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= *deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Under both locks: cuts the file to the whole lines after its middle when it is too large.
void trimHeld(const fs::path& log) {
    auto content = readFile(log);
    if (!content || content->size() <= kTrimThreshold) return;
    std::string_view kept(*content);
    kept.remove_prefix(content->size() / 2);
    auto lineEnd = kept.find('\n');
    if (lineEnd != std::string_view::npos) kept.remove_prefix(lineEnd + 1);
    // Cut in place rather than replaced by a renamed copy, which is allowed of a log: writers in other
    // processes lock this very file, which a new file under its name would not be. A failure leaves
    // the file as it was, or loses the log; nothing else is lost.
    int fd = ::open(log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return;
    writeAll(fd, kept);
    ::close(fd);
}

// Appends and trims under both locks. With `wait`, neither lock is waited for longer than that: a
// crash must not hang on a writer that will never finish, so the line then goes out regardless.
void appendLocked(const fs::path& log, std::string_view text, std::optional<std::chrono::milliseconds> wait) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (wait) deadline = std::chrono::steady_clock::now() + *wait;
    std::unique_lock<std::timed_mutex> inProcess(writers(), std::defer_lock);
    const bool held = deadline ? takeTimedLock(writers(), [&] { return inProcess.try_lock_until(*deadline); })
                               : (inProcess.lock(), true);
    std::error_code ignored;
    fs::create_directories(log.parent_path(), ignored);
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return; // the log never reports its own failures
    const bool fileHeld = lockFile(fd, deadline);
    writeAll(fd, text);
    if (held && fileHeld) trimHeld(log);
    ::close(fd); // closing lets the file's lock go
}

} // namespace

void append(const fs::path& log, std::string_view text) { appendLocked(log, text, std::nullopt); }

void trim(const fs::path& log) {
    std::lock_guard inProcess(writers());
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX) == 0) trimHeld(log);
    ::close(fd);
}

void recordException(std::string_view location, std::string_view reason) {
    appendLocked(url(),
                 "[" + iso8601(std::time(nullptr)) + "] crash at " + std::string(location) + ": " +
                     std::string(reason) + "\n",
                 std::chrono::milliseconds(100));
}

std::vector<std::string> lastLines(const fs::path& file, std::size_t count) {
    auto content = readFile(file);
    if (!content || !isValidUtf8(*content)) return {};
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        auto end = content->find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(content->substr(start));
            break;
        }
        lines.push_back(content->substr(start, end - start));
        start = end + 1;
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

std::string currentExceptionReason() {
    std::exception_ptr current = std::current_exception();
    if (!current) return "terminate called without an exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        std::string reason = error.what();
        if (!reason.empty()) return reason;
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
        std::string text = status == 0 && name ? name : typeid(error).name();
        std::free(name);
        return text;
    } catch (...) {
        return "unknown exception";
    }
}

namespace {

std::string throwLocation() {
    void* frames[8];
    int count = ::backtrace(frames, 8);
    // Frame 0 is this function and frame 1 the terminate handler; the next is where it came from.
    if (count <= 2) return "unknown location";
    char** symbols = ::backtrace_symbols(frames + 2, 1);
    if (!symbols) return "unknown location";
    std::string location = symbols[0] ? symbols[0] : "unknown location";
    std::free(symbols);
    return location;
}

[[noreturn]] void onTerminate() {
    recordException(throwLocation(), currentExceptionReason());
    std::abort();
}

} // namespace

void installUncaughtExceptionHandler() { std::set_terminate(onTerminate); }

} // namespace roza::CrashLog
