#include "base/Environment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace roza {

namespace {

// Allocated once and never freed, so code that runs during static destruction can still take the
// lock.
std::mutex& environmentLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// The stand-ins by name, each a value or nothing (unset); under environmentLock.
using StandIns = std::map<std::string, std::optional<std::string>, std::less<>>;
StandIns& standIns() {
    static StandIns* table = new StandIns;
    return *table;
}

// The stand-in of `name` there was, nothing when none, after `value` replaces it (nothing: it ends).
std::optional<std::optional<std::string>> replaceStandIn(std::string_view name,
                                                         std::optional<std::optional<std::string>> value) {
    std::lock_guard lock(environmentLock());
    StandIns& table = standIns();
    std::optional<std::optional<std::string>> previous;
    const auto found = table.find(name);
    if (found != table.end()) {
        previous = std::move(found->second);
        table.erase(found);
    }
    if (value) table.emplace(std::string(name), std::move(*value));
    return previous;
}

} // namespace

namespace Environment {

std::optional<std::string> value(std::string_view name) {
    std::string key(name);
    std::lock_guard lock(environmentLock());
    if (const auto stood = standIns().find(key); stood != standIns().end()) return stood->second;
    const char* found = std::getenv(key.c_str());
    if (!found) return std::nullopt;
    // Copied while the lock is held, since a later `set` or `unset` may invalidate the pointer
    // from getenv.
    return std::string(found);
}

EnvironmentTable snapshot() {
    EnvironmentTable table;
    std::lock_guard lock(environmentLock());
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // Split at the first "=", so "A=b=c" gives "b=c" for "A"; of two entries with one name,
        // emplace keeps the first.
        table.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    for (const auto& [name, stood] : standIns()) {
        if (stood)
            table.insert_or_assign(name, *stood);
        else
            table.erase(name);
    }
    return table;
}

void set(std::string_view name, std::string_view value) {
    std::string key(name), text(value);
    std::lock_guard lock(environmentLock());
    ::setenv(key.c_str(), text.c_str(), 1);
}

void unset(std::string_view name) {
    std::string key(name);
    std::lock_guard lock(environmentLock());
    ::unsetenv(key.c_str());
}

void standIn(std::string_view name, std::optional<std::string> value) {
    replaceStandIn(name, std::optional<std::optional<std::string>>(std::in_place, std::move(value)));
}

StandIn::StandIn(std::string name, std::optional<std::string> value)
    : name_(std::move(name)),
      previous_(replaceStandIn(name_, std::optional<std::optional<std::string>>(std::in_place, std::move(value)))) {}

StandIn::~StandIn() { replaceStandIn(name_, std::move(previous_)); }

Override::Override(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), previous_(Environment::value(name_)) {
    if (value)
        set(name_, *value);
    else
        unset(name_);
}

Override::~Override() {
    if (previous_)
        set(name_, *previous_);
    else
        unset(name_);
}

} // namespace Environment

std::optional<std::string> processEnvironmentValue(std::string_view name, const EnvironmentTable& environment) {
    auto found = environment.find(std::string(name));
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

std::optional<double> numberIn(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    double value = 0;
    const char* end = text->data() + text->size();
    auto result = std::from_chars(text->data(), end, value);
    // The `end` check refuses trailing text, as in "1.5s", where parsing stops at the "s".
    // from_chars also accepts "inf" and "nan", hence the finite check.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> secondsIn(const std::optional<std::string>& text) {
    const std::optional<double> seconds = numberIn(text);
    // 2^63 nanoseconds, about 292 years.
    constexpr double kMostSeconds = 9223372036.854775807;
    if (!seconds || std::fabs(*seconds) >= kMostSeconds) return std::nullopt;
    return seconds;
}

double delayIn(const std::optional<std::string>& text, double fallback) {
    const std::optional<double> seconds = numberIn(text);
    if (!seconds) return fallback;
    // The upper limit is 2147483647 ms, or 2147483.647 seconds; "-3" becomes 0.
    return std::clamp(*seconds, 0.0, double(std::numeric_limits<int>::max()) / 1000);
}

std::optional<long long> integerIn(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    long long value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    // One sign at most: the "+" is taken here, so a "-" after it is a second one.
    if (*begin == '+' && ++begin != end && *begin == '-') return std::nullopt;
    // from_chars reads a "-" but no "+", which is why the "+" was stepped over. A lone "+" leaves
    // an empty range and fails here, as does a number too large for long long.
    auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

std::optional<std::pair<double, double>> sizeIn(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::vector<double> numbers;
    std::size_t start = 0;
    // In "1280xabcx800" the pieces start at 0, 5 and 9; "abc" is dropped and 1280 and 800 remain.
    // The last piece sets `start` to 13, past the size of 12, which ends the loop.
    while (start <= text->size()) {
        const std::size_t end = std::min(text->find('x', start), text->size());
        if (const auto number = numberIn(text->substr(start, end - start))) numbers.push_back(*number);
        start = end + 1;
    }
    if (numbers.size() != 2) return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

} // namespace roza
