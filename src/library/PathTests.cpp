/*
 * Both tests keep nothing between calls and report a failed file system lookup as false, not as an
 * error.
 */
#include "library/PathTests.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace roza {

bool isRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool samePath(std::string_view a, std::string_view b) {
    // Equal texts match without a lookup, even when nothing exists there.
    if (a == b) return true;
    auto resolved = [](std::string_view path) -> std::string {
        // Given a null buffer, realpath allocates its result with malloc, so free must release it.
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(std::string(path).c_str(), nullptr), &std::free);
        return real ? std::string(real.get()) : std::string();
    };
    const std::string first = resolved(a);
    // Empty means unresolved; two different missing paths must not match through it.
    if (first.empty()) return false;
    const std::string second = resolved(b);
    return !second.empty() && first == second;
}

} // namespace roza
