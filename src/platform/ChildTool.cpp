#include "platform/ChildTool.h"
#include "base/Clock.h"
#include "base/Environment.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace roza {

namespace {

using Clock = std::chrono::steady_clock;

// Drains one pipe, keeping at most `cap` bytes and noting whether more came.
struct Drain {
    std::string bytes;
    bool over = false;
    void run(int fd, std::size_t cap) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            const std::size_t room = cap > bytes.size() ? cap - bytes.size() : 0;
            if (std::size_t(got) > room) over = true;
            bytes.append(buffer, std::min(room, std::size_t(got)));
        }
        ::close(fd);
    }
};

struct Spawned {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// This process's environment as a child is given it, read through the environment's lock: another
// thread may be changing it, and glibc's is not safe to read meanwhile.
std::vector<std::string> currentEnvironment() {
    std::vector<std::string> entries;
    for (const auto& [name, value] : Environment::snapshot()) entries.push_back(name + "=" + value);
    return entries;
}

// Starts the tool in a process group of its own, so that stopping it stops whatever it started.
// With `ownSession`, in a session of its own instead; `environment` (NAME=value texts) replaces ours.
// A name without a "/" is looked for on PATH.
Spawned spawn(const std::string& executable, const std::vector<std::string>& arguments, bool captureOut,
              bool captureErr, const std::vector<std::string>* environment = nullptr, bool ownSession = false) {
    const std::optional<std::string> program = toolOnPath(executable);
    if (!program) throw ToolStartError{executable, ENOENT};
    const std::vector<std::string> ours = environment ? std::vector<std::string>() : currentEnvironment();
    if (!environment) environment = &ours;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0) ::close(fd);
    };
    if ((captureOut && ::pipe2(outPipe, O_CLOEXEC) != 0) || (captureErr && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        const int code = errno;
        closeAll();
        throw ToolStartError{executable, code};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOut)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (captureErr)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, static_cast<short>((ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP) |
                                                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    if (!ownSession) posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : *environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    Spawned child;
    const int result = ::posix_spawn(&child.pid, program->c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (outPipe[1] >= 0) ::close(outPipe[1]);
    if (errPipe[1] >= 0) ::close(errPipe[1]);
    outPipe[1] = errPipe[1] = -1;
    if (result != 0) {
        closeAll();
        throw ToolStartError{executable, result};
    }
    child.out = outPipe[0];
    child.err = errPipe[0];
    return child;
}

// SIGTERM to the child's group, SIGKILL 2 s later to whatever of the group still runs (the child, or
// what it started and left in its group, such as the services a bus started, which can hang in their
// own ending); the child reaped either way.
void stopGroup(pid_t pid) {
    int status = 0;
    ::kill(-pid, SIGTERM);
    const auto killAt = Clock::now() + std::chrono::seconds(2);
    bool reaped = false;
    for (;;) {
        if (!reaped) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            reaped = done == pid || (done < 0 && errno != EINTR);
        }
        // The group's id stays taken while any of its processes lives.
        if (reaped && ::kill(-pid, 0) != 0) return;
        if (Clock::now() >= killAt) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid, SIGKILL);
    while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Waits for the child until the deadline (none: for ever): its wait status once it ended, reaped;
// nothing when it still runs at the deadline (or is no child of ours).
std::optional<int> waitUntil(pid_t pid, std::optional<Clock::time_point> deadline) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (deadline && Clock::now() >= *deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits for the child until the deadline; then stops it. Gives the wait status when it ended by
// itself in time.
std::optional<int> waitBounded(pid_t pid, std::optional<Clock::time_point> deadline) {
    if (const auto status = waitUntil(pid, deadline)) return status;
    stopGroup(pid);
    return std::nullopt;
}

std::optional<Clock::time_point> deadlineAfter(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    return steadyAfter(std::max(0.0, *seconds));
}

bool endedWell(const std::optional<int>& status) { return status && endedWithSuccess(*status); }

} // namespace

bool runQuietTool(const std::string& executable, const std::vector<std::string>& arguments,
                  std::optional<double> timeLimitSeconds, const std::optional<std::vector<std::string>>& environment) {
    const auto deadline = deadlineAfter(timeLimitSeconds);
    const Spawned child = spawn(executable, arguments, false, false, environment ? &*environment : nullptr);
    return endedWell(waitBounded(child.pid, deadline));
}

void launchDetached(const std::string& executable, const std::vector<std::string>& arguments) {
    spawn(executable, arguments, false, false, nullptr, true);
}

std::optional<ToolRun> runToolReporting(const std::string& executable, const std::vector<std::string>& arguments,
                                        std::size_t byteCap, double timeLimitSeconds) {
    const auto deadline = deadlineAfter(timeLimitSeconds);
    Spawned child;
    try {
        child = spawn(executable, arguments, true, true);
    } catch (const ToolStartError&) {
        return std::nullopt;
    }
    Drain out, err;
    std::thread outReader([&] { out.run(child.out, byteCap); });
    std::thread errReader([&] { err.run(child.err, byteCap); });
    const auto status = waitBounded(child.pid, deadline);
    outReader.join();
    errReader.join();
    ToolRun run;
    run.finished = status.has_value();
    run.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    run.overCap = out.over || err.over;
    run.output = std::move(out.bytes);
    run.errors = std::move(err.bytes);
    return run;
}

std::optional<std::string> runToolCapped(const std::string& executable, const std::vector<std::string>& arguments,
                                         std::size_t byteCap, double timeLimitSeconds) {
    const auto deadline = deadlineAfter(timeLimitSeconds);
    Spawned child;
    try {
        child = spawn(executable, arguments, true, false);
    } catch (const ToolStartError&) {
        return std::nullopt;
    }
    Drain out;
    std::thread reader([&] { out.run(child.out, byteCap); });
    const auto status = waitBounded(child.pid, deadline);
    reader.join();
    if (!endedWell(status) || out.over) return std::nullopt;
    return std::move(out.bytes);
}

std::optional<std::string> toolOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const std::string path = Environment::value("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        if (end > start) {
            const std::string candidate = path.substr(start, end - start) + "/" + name;
            struct stat facts {};
            if (::stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool endedWithSuccess(int waitStatus) { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0; }

RunningChild::RunningChild(const std::string& executable, const std::vector<std::string>& arguments,
                           ChildStreams streams) {
    const Spawned child = spawn(executable, arguments, streams.output, streams.errors, nullptr, streams.ownSession);
    pid_ = child.pid;
    out_ = child.out;
    err_ = child.err;
    for (int descriptor : {out_, err_})
        if (descriptor >= 0) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    // Taken before anything reaps the child, so it names this one (close-on-exec, as every process
    // descriptor is); none on a system without them.
    // (By the system call: glibc 2.36's header declares its wrapper without C linkage.)
    end_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

RunningChild::~RunningChild() {
    if (pid_ > 0) stopGroup(pid_);
    closeDescriptors();
}

void RunningChild::closeDescriptors() {
    for (int* descriptor : {&end_, &out_, &err_}) {
        if (*descriptor >= 0) ::close(*descriptor);
        *descriptor = -1;
    }
}

std::string RunningChild::readAvailable(int& descriptor) {
    std::string bytes;
    char buffer[65536];
    while (descriptor >= 0) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, std::size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        ::close(descriptor); // its end of file, or a pipe that can no longer be read
        descriptor = -1;
    }
    return bytes;
}

std::optional<int> RunningChild::ended() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == 0) return std::nullopt;
    pid_ = -1;
    return done > 0 ? status : -1; // -1: reaped elsewhere, neither exited nor signalled
}

std::optional<int> RunningChild::waitWithin(double seconds) {
    if (pid_ <= 0) return std::nullopt;
    const auto status = waitUntil(pid_, deadlineAfter(seconds));
    if (status) pid_ = -1;
    return status;
}

void RunningChild::stop() {
    if (pid_ > 0) stopGroup(pid_);
    pid_ = -1;
}

} // namespace roza
