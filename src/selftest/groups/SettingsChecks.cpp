#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "platform/Places.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <filesystem>

namespace roza::SelfTest {

// The settings checks reach the desktop's secret store, which a release build must not touch. The
// secrets file stays named for the rest of the run, as the settings window's checks expect.
void settings() {
    MainActor::run([] {
        auto folder = Places::temporary() / ("roza-selftest-settings-" + uuidString());
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        Environment::set("ROZA_SECRETS_FILE", (folder / "secrets.json").string());
        check("settings self-tests need a debug build (they must not touch the Keychain)", false);
        removeFolder(folder);
    });
}

} // namespace roza::SelfTest
