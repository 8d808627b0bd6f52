// The "drag" group: which library a drop may change.

#include "base/Environment.h"
#include "bridge/CaptureCommands.h"
#include "library/KnownLibrary.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

namespace roza::SelfTest {

void drag() {
    const auto copied = copyEdgeLibrary("drag");
    if (!copied) {
        check("drag: the edge fixture copies", false);
        return;
    }
    const std::filesystem::path library = *copied;
    const auto remembered = Environment::value("ROZA_LIBRARY");
    Environment::set("ROZA_LIBRARY", library.string());
    const auto droppable = writableLibraryRoot();
    check("drag: ROZA_LIBRARY is the library a drop may change",
          droppable && KnownLibrary::standardised(*droppable) == KnownLibrary::standardised(library));
    if (remembered)
        Environment::set("ROZA_LIBRARY", *remembered);
    else
        Environment::unset("ROZA_LIBRARY");
    removeQuietly(library);
}

} // namespace roza::SelfTest
