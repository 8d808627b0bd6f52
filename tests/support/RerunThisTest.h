#pragma once

// The running test again in a process of its own, started through a wrapper (unshare, setpriv) that
// gives it what this process cannot have alone: a mount namespace, or root without its right to read
// every file. The run inside is told by an environment value, so that it does the work instead of
// starting itself again.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace roza::test {

// The exit status of the command, or -1 when it could not start or did not exit.
inline int runCommand(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether this run is the one inside the wrapper.
inline bool rerunInside(const char* flag) { return ::getenv(flag) != nullptr; }

// Runs the current test alone inside the first wrapper that this machine lets run `true`, with `flag`
// set: its exit status, or -1 when every wrapper is refused.
inline int rerunThisTest(const std::vector<std::vector<std::string>>& wrappers, const char* flag) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const std::vector<std::string>& wrapper : wrappers) {
        std::vector<std::string> probe = wrapper;
        probe.push_back("true");
        if (runCommand(probe) != 0) continue;
        std::vector<std::string> run = wrapper;
        run.insert(run.end(), {"env", std::string(flag) + "=1", self,
                               std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
        return runCommand(run);
    }
    return -1;
}

} // namespace roza::test
