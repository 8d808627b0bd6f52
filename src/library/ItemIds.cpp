/*
 * Joins the clock's milliseconds, the process id and a count into item ids; the newItemId
 * functions all draw on one counter, so ids made within one millisecond still differ in it.
 */
#include "library/ItemIds.h"

#include "library/SyncIdentity.h"

#include "base/Clock.h"
#include "base/Digest.h"

#include <cstdio>
#include <unistd.h>

namespace roza {

namespace {

Counter& sharedCounter() {
    // Never freed, so ids can still be made while static objects are destroyed at exit.
    static Counter* counter = new Counter;
    return *counter;
}

std::string hex(std::uint64_t value) {
    // Sixteen digits for the largest value, and the NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string makeId(std::string_view macPart) {
    const std::uint64_t counter = sharedCounter().next();
    const auto millis = static_cast<std::uint64_t>(wallMillis());
    return itemIdFrom(millis, static_cast<std::uint64_t>(::getpid()), macPart, counter);
}

} // namespace

std::uint64_t Counter::next() {
    std::lock_guard guard(lock_);
    return n_++;
}

std::uint64_t Counter::value() const {
    std::lock_guard guard(lock_);
    return n_;
}

std::string itemIdFrom(std::uint64_t millis, std::uint64_t processId, std::string_view macPart, std::uint64_t counter) {
    // Numbers are not padded: millis 0x10, process 0x3, part "abc123" and counter 5 give
    // "i1013mabc1235".
    std::string id = "i" + hex(millis) + hex(processId ^ millis);
    if (!macPart.empty()) id += "m" + std::string(macPart);
    return id + hex(counter);
}

std::string newItemId() { return makeId({}); }

std::string newItemIdWithMacPart(std::string_view macPart) { return makeId(macPart); }

std::string newItemIdInLibrary(const std::filesystem::path& library) {
    auto identity = SyncIdentity::cached(library);
    if (!identity) identity = SyncIdentity::ofLibrary(library, true);
    // An identity with an empty mac gives no machine part, not the random one.
    return makeId(identity ? macPartOf(identity->mac) : processMacPart());
}

std::string macPartOf(std::string_view macId) {
    // On an empty text, substr(1) would throw.
    if (macId.empty()) return {};
    return std::string(macId.substr(1, 6));
}

const std::string& processMacPart() {
    static const std::string part = hexLower(randomBytes(3));
    return part;
}

} // namespace roza
