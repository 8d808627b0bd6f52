/*
 * Checks that a notice reaches the system log socket under the program's identifier and process
 * id. The test runs in two passes: the outer one starts this program again in its own user and
 * mount namespaces with an empty /dev, and the inner one binds /dev/log there, sends a notice and
 * reads it back.
 */
#include "platform/SystemLog.h"
#include "base/Environment.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

using namespace roza;

namespace {

// Marks the inner pass. Without it the child would take the outer branch and start yet another
// child.
constexpr const char* kInsideOwnDev = "ROZA_SYSTEMLOG_TEST_INSIDE";

int runSpawned(const char* const* argv) {
    pid_t pid = -1;
    // A failed start or an end by signal gives -1, which no exit status (0 to 255) can equal.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether this machine lets the test make its own user and mount namespaces.
bool ownDevIsAvailable() {
    const char* argv[] = {"unshare", "--user", "--map-root-user", "--mount", "true", nullptr};
    return runSpawned(argv) == 0;
}

// This test again where /dev is a folder of its own, so its /dev/log is the test's socket.
int runWithOwnDev() {
    // The link is resolved here because inside the shell it would name the shell. The path is
    // passed after the script and so becomes its $0.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string script =
        std::string("mount -t tmpfs none /dev && exec env ") + kInsideOwnDev + "=1 \"$0\" --gtest_filter=SystemLog.*";
    const char* argv[] = {"unshare", "--user",       "--map-root-user", "--mount", "sh",
                          "-c",      script.c_str(), self.c_str(),      nullptr};
    return runSpawned(argv);
}

} // namespace

TEST(SystemLog, linesGoUnderTheBundleIdentifier) {
    if (!Environment::value(kInsideOwnDev)) {
        if (!ownDevIsAvailable()) GTEST_SKIP() << "this machine refuses user and mount namespaces";
        EXPECT_EQ(runWithOwnDev(), 0) << "the run with a /dev of its own failed (unshare, mount)";
        return;
    }
    const int server = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    // The socket must be bound before the notice is sent, or the datagram has no receiver.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    SystemLog::heard() = nullptr;
    SystemLog::notice("prefs: cannot save here");
    // The wait is bounded, so a lost notice fails the test instead of blocking in recv.
    pollfd ready{server, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "nothing reached the system log";
    // One byte is held back so that the zeroed buffer stays terminated when printed on failure.
    char line[1024] = {};
    const ssize_t got = ::recv(server, line, sizeof line - 1, 0);
    ::close(server);
    ASSERT_GT(got, 0);
    // With process id 4321 the text ends in "[4321]: prefs: cannot save here". It is searched for,
    // not compared whole, so whatever precedes the identifier is left open.
    const std::string expected =
        std::string(" ") + ROZA_BUNDLE_ID + "[" + std::to_string(::getpid()) + "]: prefs: cannot save here";
    EXPECT_NE(std::string(line, std::size_t(got)).find(expected), std::string::npos) << line;
}
