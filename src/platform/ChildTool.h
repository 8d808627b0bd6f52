#pragma once

// Running a command-line tool as a child process: directly (no shell, so no argument is ever read
// as a command), standard input from the null device, and a time limit after which the tool is
// asked to stop (SIGTERM) and killed 2 seconds later if it still runs.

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

} // namespace roza
