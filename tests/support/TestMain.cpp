// The main() of every test program. One that tests window code (built with ROZA_TEST_QT_APP) makes
// the program's one application first; then the tests run.

#if ROZA_TEST_QT_APP
#include "support/QtApp.h"
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
#if ROZA_TEST_QT_APP
    roza::qtApp();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // As the application does, the program ends without running static destructors: the application
    // is never destroyed, and the statics that background work a test left behind still uses (a
    // queue's delayed write, a pass on a pool thread) must not go first.
    std::fflush(nullptr);
    std::_Exit(failed);
}
