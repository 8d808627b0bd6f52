#include "library/LibraryStoreHooks.h"

namespace roza {

LibraryStoreHooks& LibraryStoreHooks::installed() {
    static LibraryStoreHooks hooks;
    return hooks;
}

} // namespace roza
