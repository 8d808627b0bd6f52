// The main() of every test program. One that tests window code (built with ROZA_TEST_QT_APP) makes
// the program's one application first, and one that links the window's areas (ROZA_TEST_WEB_ENGINE)
// writes the web engine's switches before that, as the program does; then the tests run.
//
// A program that gathers the tests of several folders of tests/ runs one folder's when given
// --tests-in=<folder> (as "UI/Grid"): the tests written in the files directly inside it. Each such
// folder is a CTest row of its own that way (tests/CMakeLists.txt).
//
// What the code under test keeps beside the user's libraries (journal bases, logs, caches, settings)
// goes to a home of the run's own, under the temporary folder and removed at the end: a test never
// writes into the real home's data, state, cache or settings folders.

#if ROZA_TEST_QT_APP
#include "support/QtApp.h"
#endif
#if ROZA_TEST_WEB_ENGINE
#include "UI/WebPage/WebEngine.h"
#endif

#include "base/Sanitizer.h"
#if !ROZA_UNDER_SANITIZER // the sanitizers report a crash themselves
#include "base/FatalTrace.h"
#endif

#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The folder of tests/ a source file lies in, as "UI/Grid"; empty for a file outside tests/.
std::string_view testsFolderOf(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view folder = file.substr(0, slash);
    if (const std::size_t at = folder.rfind("/tests/"); at != std::string_view::npos) return folder.substr(at + 7);
    if (folder.starts_with("tests/")) return folder.substr(6);
    return {};
}

// Keeps only the tests of the folder to the run; false when the folder holds none, which names a
// folder wrongly (or one whose tests all went).
bool selectFolder(std::string_view folder) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::string filter;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            if (testsFolderOf(test.file()) != folder) continue;
            if (!filter.empty()) filter += ':';
            filter += std::string(suite.name()) + '.' + test.name();
        }
    }
    if (filter.empty()) return false;
    GTEST_FLAG_SET(filter, filter);
    return true;
}

} // namespace

int main(int argc, char** argv) {
#if ROZA_TEST_WEB_ENGINE
    // As in the program's main: the web engine's switches go into the environment while this is the
    // program's one thread.
    roza::WebEngine::prepareAtStart();
#endif
#if !ROZA_UNDER_SANITIZER
    roza::FatalTrace::install();
#endif
    static roza::PrivateHome privateHome;
    // The home goes last of what runs at the program's end: the handlers that work behind the tests
    // adds later (the journal's bases) run before this one, and finish or cut off what they write in it.
    std::at_quick_exit([] {
        privateHome.remove();
        std::fflush(nullptr);
    });
#if ROZA_TEST_QT_APP
    roza::qtApp();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    constexpr std::string_view kTestsIn = "--tests-in=";
    // A death test's own run (the program run again for that one test, with its filter) keeps the
    // filter it was given.
    const bool deathTestRun = !GTEST_FLAG_GET(internal_run_death_test).empty();
    for (int i = 1; i < argc && !deathTestRun; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with(kTestsIn)) continue;
        if (GTEST_FLAG_GET(filter) != "*") {
            std::fprintf(stderr, "%s and --gtest_filter choose tests two ways: give one of them\n", argv[i]);
            return 2;
        }
        if (!selectFolder(arg.substr(kTestsIn.size()))) {
            std::fprintf(stderr, "no test of this program lies in tests/%s\n", argv[i] + kTestsIn.size());
            return 2;
        }
    }
    const int failed = RUN_ALL_TESTS();
    // As the application does, the program ends without running static destructors: the application
    // is never destroyed, and the statics that background work a test left behind still uses (a
    // queue's delayed write, a pass on a pool thread) must not go first.
    std::fflush(nullptr);
    std::quick_exit(failed);
}
