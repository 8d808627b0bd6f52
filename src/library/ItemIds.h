#pragma once

// New item ids: "i", the time in milliseconds, the process id mixed with it, optionally "m" and six
// characters of the machine's sync id, and a process-wide counter; all numbers in lower-case hexadecimal.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace roza {

// A lock-guarded count, for work counted on several threads.
class Counter {
public:
    // Returns the count before this call and raises it by one.
    std::uint64_t next();
    std::uint64_t value() const;

private:
    mutable std::mutex lock_;
    std::uint64_t n_ = 0;
};

// A new item id without a machine part.
std::string newItemId();
// A new item id for the library: its machine part from the library's sync identity on this machine
// (cached, else loaded or made), or processMacPart() when it has none.
std::string newItemIdInLibrary(const std::filesystem::path& library);
// A new item id carrying `macPart` (six characters of the machine's sync id).
std::string newItemIdWithMacPart(std::string_view macPart);
// The machine part of a sync mac id ("m" and sixteen hexadecimal digits): its first six after the "m".
std::string macPartOf(std::string_view macId);
// Six random hexadecimal digits drawn once per process, for libraries without a sync identity.
const std::string& processMacPart();

// The parts of an id, for tests and for callers that must make one at a known time.
std::string itemIdFrom(std::uint64_t millis, std::uint64_t processId, std::string_view macPart, std::uint64_t counter);

} // namespace roza
