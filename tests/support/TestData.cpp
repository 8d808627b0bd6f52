/*
 * Passes on two paths that the build defines as macros for this source.
 */
#include "support/TestData.h"

namespace roza::test {

const char* dataFolder() { return ROZA_TEST_DATA_FOLDER; }

const char* executable() { return ROZA_EXECUTABLE_FILE; }

} // namespace roza::test
