// The "twomac" run's entry: reads its settings and plays the side its role names.

#include "base/Environment.h"
#include "platform/MachineFacts.h"
#include "selftest/Groups.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"
#include "selftest/TwoMac.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

void twoMac() {
    const auto cloud = Environment::value("ROZA_TWOMAC_CLOUD");
    const auto state = Environment::value("ROZA_TWOMAC_STATE");
    const auto role = Environment::value("ROZA_TWOMAC_ROLE");
    if (!cloud || !state || !role) {
        check("twomac: ROZA_TWOMAC_CLOUD, ROZA_TWOMAC_STATE and ROZA_TWOMAC_ROLE are set", false);
        return;
    }
    std::string name = Environment::value("ROZA_TWOMAC_NAME").value_or(MachineFacts::computerName());
    if (name.empty()) name = "This Mac";
    FolderSyncEngine::readsThroughCloud = liveSwitch("ROZA_TWOMAC_THROUGH_CLOUD");
    std::error_code ignored;
    fs::create_directories(*cloud, ignored);
    if (*role == "answer") {
        // Past some 30 years the end would not fit the clock's count; no one waits that long.
        const double seconds = std::min(numberIn(Environment::value("ROZA_TWOMAC_SECONDS")).value_or(259200), 1e9);
        TwoMacAnswerer(*cloud, *state, name, seconds).answerAll();
        return;
    }
    std::vector<std::string> scenarios;
    const std::string words = Environment::value("ROZA_TWOMAC_SCENARIOS").value_or("trips,same,delete,rejoin,restore");
    for (std::size_t start = 0; start <= words.size();) {
        const std::size_t comma = std::min(words.find(',', start), words.size());
        if (comma > start) scenarios.push_back(words.substr(start, comma - start));
        start = comma + 1;
    }
    // Any number, a negative one waiting not at all; held under 100,000 hours, which the clock's
    // seconds still count exactly.
    const double hours = std::min(numberIn(Environment::value("ROZA_TWOMAC_OFFLINE_HOURS")).value_or(48), 1e5);
    // A negative count of round trips makes none, as 0 does; one that does not read, the 100.
    const long long trips = std::max(0LL, integerIn(Environment::value("ROZA_TWOMAC_N")).value_or(100));
    TwoMacAsker(*cloud, *state, name, trips, hours).run(scenarios);
}

} // namespace roza::SelfTest
