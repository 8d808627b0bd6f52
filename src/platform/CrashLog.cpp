#include "platform/CrashLog.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Text.h"
#include "platform/Places.h"

#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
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

void append(const fs::path& log, std::string_view text) {
    std::error_code ignored;
    fs::create_directories(log.parent_path(), ignored);
    try {
        appendToFile(log, text);
    } catch (const FileError&) {
        return; // the log never reports its own failures
    }
    trim(log);
}

void trim(const fs::path& log) {
    auto content = readFile(log);
    if (!content || content->size() <= kTrimThreshold) return;
    std::string_view kept(*content);
    kept.remove_prefix(content->size() / 2);
    auto lineEnd = kept.find('\n');
    if (lineEnd != std::string_view::npos) kept.remove_prefix(lineEnd + 1);
    // Not atomic, as a log need not be; a failure leaves the file as it was or loses the log.
    int fd = ::open(log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t at = 0;
    while (at < kept.size()) {
        ssize_t written = ::write(fd, kept.data() + at, kept.size() - at);
        if (written <= 0) break;
        at += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

void recordException(std::string_view location, std::string_view reason) {
    append(url(), "[" + iso8601(std::time(nullptr)) + "] crash at " + std::string(location) + ": " +
                      std::string(reason) + "\n");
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

namespace {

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
