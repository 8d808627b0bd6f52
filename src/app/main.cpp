// The process entry: starts the launch clock, applies the process-wide switches and chooses the mode.

#include "app/Application.h"
#include "app/LaunchClock.h"
#include "base/Environment.h"
#include "selftest/SelfTestMode.h"

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using namespace roza;
    LaunchClock::shared().mark("main");
    const EnvironmentTable environment = Environment::snapshot();
    const auto value = [&](const char* name) { return processEnvironmentValue(name, environment); };

    // Linux holds no files that only exist in the cloud, so there is no I/O policy to set for them.

    if (value("ROZA_LAUNCH_PAUSE") == "1" && !value("ROZA_LAUNCH_REPORT").value_or("").empty())
        std::raise(SIGSTOP); // waits here until a measuring tool continues the process

    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mcp") == 0) {
            std::fputs("roza: the MCP relay is not available in this build\n", stderr);
            return 1;
        }
    }

    if (auto group = value("ROZA_SELFTEST")) return SelfTest::runMode(argc, argv, *group);

    return runApplication(argc, argv);
}
