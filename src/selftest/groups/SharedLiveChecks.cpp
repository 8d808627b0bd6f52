// The "sharedlive" run's entry: the environment read once, the process made a machine of its own, one
// side played.

#include "base/Environment.h"
#include "library/SharedLibrary.h"
#include "platform/MachineFacts.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "selftest/SharedLive.h"
#include "sync/SyncBridge.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace roza::SelfTest {

void sharedLive() {
    const auto role = Environment::value("ROZA_SHARED_ROLE");
    const auto work = Environment::value("ROZA_SHARED_WORK");
    if (!role || !work) {
        check("shared: ROZA_SHARED_ROLE and ROZA_SHARED_WORK are set", false);
        return;
    }
    const fs::path folder = *work;
    SyncBridge::setStateFolder(folder / ("state-" + *role));
    setSharedCopiesFolder(folder / ("local-" + *role));
    // Both processes run on this one computer: each plays a machine of its own, or B would take A's
    // record in the shared folder for its own and never see another machine there.
    MachineFacts::setHardwareId(MachineFacts::hardwareId().value_or("") + "/" + *role);
    SyncBridge::setCoverFetcher(
        [](const fs::path&, const std::string&, const std::string&) { return std::optional<std::string>(); });
    const SharedLive run(*role, folder);
    if (run.role == "a")
        run.runA();
    else
        run.runB();
}

} // namespace roza::SelfTest
