#pragma once

// Running a command-line tool as a child process: directly (no shell, so no argument is ever read
// as a command), standard input from the null device, and a time limit after which the tool is
// asked to stop (SIGTERM) and killed 2 seconds later if it still runs. An executable named without
// a "/" is looked for on PATH (toolOnPath), and the environment it gets, unless given, is read through
// the environment's layer. Every child of the program is started here, by posix_spawn, so that
// nothing of ours runs in the child between its start and the program it runs.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace roza {

// Thrown when the tool cannot be started at all.
struct ToolStartError {
    std::string tool;
    int code;
};

// Runs the tool with its output and errors sent to the null device. True only when it ended by
// itself with status 0 within the limit (no limit when absent). Throws ToolStartError when the
// executable cannot be started. `environment` (NAME=value texts), when given, is the tool's whole
// environment instead of this process's.
bool runQuietTool(const std::string& executable, const std::vector<std::string>& arguments,
                  std::optional<double> timeLimitSeconds,
                  const std::optional<std::vector<std::string>>& environment = std::nullopt);

// Starts a program that outlives the caller: in a session of its own, its standard streams on the
// null device, every signal at its default; nothing waits for it. Throws ToolStartError.
void launchDetached(const std::string& executable, const std::vector<std::string>& arguments);

// Runs the tool with errors to the null device and gives what it wrote on its standard output, only
// when it ended with status 0 within the limit and wrote no more than `byteCap` bytes; nothing
// otherwise (also when it cannot be started). Its output is read on a thread of its own.
std::optional<std::string> runToolCapped(const std::string& executable, const std::vector<std::string>& arguments,
                                         std::size_t byteCap, double timeLimitSeconds);

// The same, also giving back the tool's error output (capped likewise) whatever its status, for
// tools whose report is written there (the converter's stream list). Nothing only when it cannot
// be started.
struct ToolRun {
    bool finished = false; // ended by itself within the limit
    int status = -1;       // its exit status when it finished
    bool overCap = false;  // it wrote more than the cap on one of the two
    std::string output;
    std::string errors;
};
std::optional<ToolRun> runToolReporting(const std::string& executable, const std::vector<std::string>& arguments,
                                        std::size_t byteCap, double timeLimitSeconds);

// The executable a tool's name names: a name with a "/" as it is, else the first executable file of
// that name in a folder of PATH (read through the environment's layer); nothing when there is none.
std::optional<std::string> toolOnPath(const std::string& name);

// True when a wait status says the child ended by itself with status 0.
bool endedWithSuccess(int waitStatus);

// How a child that runs beside its caller is started: each standard stream it writes goes to a pipe
// the caller reads or to the null device, and it runs in a process group of its own (stopping it
// stops whatever it started) or, with `ownSession`, in a session of its own.
struct ChildStreams {
    bool output = false;
    bool errors = false;
    bool ownSession = false;
};

// A child that runs beside its caller, started as the tools above are. Nothing here waits on it but
// `waitWithin` and `stop`, for a worker thread or a test: the main thread never waits on a child, it
// watches `endDescriptor` and the pipes (desktop/ChildWatch). Reads of its pipes never block. Gone
// with the object: a child still running is stopped then (as `stop`).
class RunningChild {
public:
    // Throws ToolStartError when the executable cannot be started.
    RunningChild(const std::string& executable, const std::vector<std::string>& arguments, ChildStreams streams = {});
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    pid_t pid() const { return pid_; }
    // Readable once the child has ended (the system's process descriptor); -1 where it has none, and
    // then only asking `ended` again tells.
    int endDescriptor() const { return end_; }
    // The read ends of its output and errors, -1 for a stream not captured or once it is closed.
    int outputDescriptor() const { return out_; }
    int errorsDescriptor() const { return err_; }
    // What it wrote on its output (or errors) that has not been read yet, without waiting; the pipe is
    // closed once its last writer has (its end of file).
    std::string readOutput() { return readAvailable(out_); }
    std::string readErrors() { return readAvailable(err_); }
    // Its wait status once it has ended (reaped then; -1 if something else reaped it); nothing while
    // it runs, and nothing again after the status was given once.
    std::optional<int> ended();
    // Waits at most `seconds` for its end: its wait status, or nothing while it still runs.
    std::optional<int> waitWithin(double seconds);
    // Asks it to stop (SIGTERM to its group), kills what of its group still runs 2 seconds later, and
    // reaps it.
    void stop();

private:
    static std::string readAvailable(int& descriptor);
    void closeDescriptors();

    pid_t pid_ = -1;
    int end_ = -1;
    int out_ = -1;
    int err_ = -1;
};

} // namespace roza
