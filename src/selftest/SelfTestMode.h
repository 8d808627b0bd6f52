#pragma once

#include <string>

namespace roza::SelfTest {

// The self-test mode of the process: runs the runner off the main thread while the main run loop
// turns, and returns the process's exit status (1 when a check failed).
int runMode(int& argc, char** argv, const std::string& name);

} // namespace roza::SelfTest
