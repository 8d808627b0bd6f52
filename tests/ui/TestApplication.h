#pragma once

// The Qt application object a test makes for its own span (widgets need QApplication).

template <class Application> struct TestApplication {
    int argc = 1;
    char name[11] = "roza-tests";
    char* argv[2] = {name, nullptr};
    Application application{argc, argv};
};
