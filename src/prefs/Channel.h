#pragma once

// The flavour the program runs as. One executable is either the stable flavour or the native one,
// told apart by the bundle identifier it was built with; the flavour names the support folder, the
// logs folder, the library folder and the bridge port.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct Channel {
    std::string name;
    std::string id;
    std::string libraryFolder;
    std::uint16_t port = 0;

    static const Channel& stable();
    static const Channel& native();

    // The running flavour, worked out afresh at every call from the build's bundle identifier (or
    // the one a BundleIdOverride put in its place).
    static Channel current();
    // The flavour a build under `bundleId` runs as: stable for exactly "com.gantrelle.roza", native
    // for any other identifier and for none.
    static Channel forBundleId(std::optional<std::string_view> bundleId);

    // The flavour's support folder: its id inside the user's Application Support folder.
    std::filesystem::path supportFolder() const;

    bool operator==(const Channel&) const = default;

    // Makes current() answer as a build under another bundle identifier would, for as long as it
    // lives (nothing stands for a run without a bundle). For checks of the other flavour; guards do
    // not nest across threads.
    class BundleIdOverride {
    public:
        explicit BundleIdOverride(std::optional<std::string> bundleId);
        ~BundleIdOverride();
        BundleIdOverride(const BundleIdOverride&) = delete;
        BundleIdOverride& operator=(const BundleIdOverride&) = delete;

    private:
        bool hadPrevious_;
        std::optional<std::string> previous_;
    };
};

} // namespace roza
