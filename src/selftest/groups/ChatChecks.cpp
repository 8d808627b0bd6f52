#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

namespace roza::SelfTest {

// The chat checks reach the desktop's secret store, which a release build must not touch.
void chat() {
    printLine("\u2717 chat self-tests need a debug build (they must not touch the Keychain)");
    check("chat self-tests ran", false);
}

} // namespace roza::SelfTest
