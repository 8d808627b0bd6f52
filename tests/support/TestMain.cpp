// The main() of every test program that tests window code: the program's one application comes
// first, then the tests.

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    roza::qtApp();
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // As the application does, the program ends without running static destructors: the application
    // is never destroyed, and objects it or a test's background work still use must not go first.
    std::fflush(nullptr);
    std::_Exit(failed);
}
