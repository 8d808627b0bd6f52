/*
 * Picks one of two fixed flavours by comparing a bundle identifier with the stable one. A lock
 * guards the process-wide override, which replaces the build's identifier while a guard object
 * lives.
 */
#include "prefs/Channel.h"

#include "platform/Places.h"

#include <mutex>

namespace roza {

namespace {

std::mutex overrideLock;
// Present while a BundleIdOverride lives; its value is the identifier it stands in (or none).
std::optional<std::optional<std::string>> overridden;

} // namespace

const Channel& Channel::stable() {
    static const Channel channel{"Roza", "com.gantrelle.roza", "Roza Library", 43110};
    return channel;
}

const Channel& Channel::native() {
    static const Channel channel{"Roza Native", "com.gantrelle.roza.native", "Roza Native Library", 43113};
    return channel;
}

Channel Channel::forBundleId(std::optional<std::string_view> bundleId) {
    return bundleId && *bundleId == stable().id ? stable() : native();
}

Channel Channel::current() {
    {
        std::lock_guard guard(overrideLock);
        // The flavour is returned by value, so nothing refers to the overriding text once the lock
        // is released.
        if (overridden) return forBundleId(*overridden);
    }
    return forBundleId(std::string_view(ROZA_BUNDLE_ID));
}

std::filesystem::path Channel::supportFolder() const { return Places::supportFolder(id); }

Channel::BundleIdOverride::BundleIdOverride(std::optional<std::string> bundleId) {
    std::lock_guard guard(overrideLock);
    // Whether an override was present is kept apart from its value, because an override may itself
    // hold no identifier. Nested guards must end in reverse order, since each puts back what it
    // found.
    hadPrevious_ = overridden.has_value();
    if (hadPrevious_) previous_ = *overridden;
    overridden.emplace(std::move(bundleId)); // emplace: assigning an empty optional would clear it
}

Channel::BundleIdOverride::~BundleIdOverride() {
    std::lock_guard guard(overrideLock);
    if (hadPrevious_)
        overridden.emplace(previous_);
    else
        overridden.reset();
}

} // namespace roza
