#pragma once

// Runs a role of this test program in a child process: the program again, filtered to the one test
// ChildRole.Run, which acts out the role named by ROZA_TEST_CHILD_ROLE and its arguments. The child's
// environment is the parent's as its own code reads it, stand-ins in place.

#include "base/Environment.h"
#include "support/SpawnEnvironment.h"

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline pid_t startChildRole(const std::string& role) {
    roza::EnvironmentTable table = roza::Environment::snapshot();
    table["ROZA_TEST_CHILD_ROLE"] = role;
    roza::test::SpawnEnvironment environment(table);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=ChildRole.Run";
    std::string quiet = "--gtest_brief=1";
    char* argv[] = {program.data(), filter.data(), quiet.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environment.envp()) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The child's exit status, or -1 when it did not exit by itself.
inline int waitForChild(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
