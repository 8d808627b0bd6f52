#pragma once

namespace roza {

// The application mode: runs the window system with the main window until the user quits. At the
// quit the windows are hidden, and the application and its windows are left standing for the
// caller to end the process (std::_Exit) without tearing them down.
int runApplication(int& argc, char** argv);

} // namespace roza
