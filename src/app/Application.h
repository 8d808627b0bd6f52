#pragma once

namespace roza {

// The application mode: runs the window system with the main window until the user quits.
int runApplication(int& argc, char** argv);

} // namespace roza
