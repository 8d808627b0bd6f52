#pragma once

// A machine busy with a person's other work, for the runs measured beside a load: one spinning
// process per processor, each a little kinder than the program (nice 5), as a build or a video call
// beside it would be. They spin from when it is made until it goes.

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace roza::bench {

class BusyMachine {
public:
    BusyMachine() {
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        char nice[] = "nice", by[] = "-n", five[] = "5", shell[] = "sh", command[] = "-c",
             spin[] = "while :; do :; done";
        char* argv[] = {nice, by, five, shell, command, spin, nullptr};
        for (unsigned at = 0; at < processors; ++at) {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "nice", nullptr, nullptr, argv, environ) == 0) spinners_.push_back(pid);
        }
    }
    ~BusyMachine() {
        for (pid_t pid : spinners_) ::kill(pid, SIGKILL);
        for (pid_t pid : spinners_) ::waitpid(pid, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    std::size_t spinners() const { return spinners_.size(); }

private:
    std::vector<pid_t> spinners_;
};

} // namespace roza::bench
