#pragma once

// A process of the test's own that plants what another program (or another user of the computer)
// would leave in a folder: forked, it takes another user id when asked, runs the plant, says whether
// it worked and then serves or waits until it is ended. The test process has threads, so the child
// makes system calls only (async-signal-safe). The child is killed and reaped when the object goes.

#include <functional>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class PlantedProcess {
public:
    // `user`: the user id (and group id) the child takes first, or -1 to stay this user. `plant` runs
    // next and tells whether it did its work; `serve`, when given, runs after that until the end.
    PlantedProcess(int user, const std::function<bool()>& plant, const std::function<void()>& serve = {}) {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe[0]);
            bool done = true;
            if (user >= 0) {
                const auto id = static_cast<uid_t>(user);
                done = ::setgroups(0, nullptr) == 0 && ::setresgid(id, id, id) == 0 && ::setresuid(id, id, id) == 0;
            }
            done = done && plant();
            const char word = done ? '1' : '0';
            if (::write(pipe[1], &word, 1) != 1) ::_exit(2);
            if (done && serve) serve();
            for (;;) ::pause();
        }
        ::close(pipe[1]);
        if (pid_ > 0) {
            pollfd told{pipe[0], POLLIN, 0};
            char word = 0;
            planted_ = ::poll(&told, 1, 60000) == 1 && ::read(pipe[0], &word, 1) == 1 && word == '1';
        }
        ::close(pipe[0]);
    }
    ~PlantedProcess() { end(); }
    PlantedProcess(const PlantedProcess&) = delete;
    PlantedProcess& operator=(const PlantedProcess&) = delete;

    bool planted() const { return planted_; }
    pid_t pid() const { return pid_; }

    // Stops the child (SIGSTOP) and waits until it is stopped; whether it is.
    bool stop() {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return false;
        int status = 0;
        return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }

    // Kills the child and reaps it; what it held (locks, a listening socket) goes with it.
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool planted_ = false;
};
