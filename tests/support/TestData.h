#pragma once

// Where a test finds the fixtures of tests/data and the program it starts. Every test file sees these
// two names (tests/CMakeLists.txt includes this header first); only support/TestData.cpp is given the
// paths, so the other test objects compile alike in every checkout and ccache shares them.

namespace roza::test {

// The tests/data folder of the source tree.
const char* dataFolder();
// The roza executable of the build tree.
const char* executable();

} // namespace roza::test

#define ROZA_TEST_DATA (::roza::test::dataFolder())
#define ROZA_EXECUTABLE (::roza::test::executable())
