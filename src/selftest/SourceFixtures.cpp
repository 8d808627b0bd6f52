/*
 * Finds test data in the source tree and makes a throwaway copy of the edge library, so a check
 * can change it freely; an empty path means the copy failed.
 */
#include "base/Digest.h"
#include "platform/Places.h"
#include "selftest/SelfTest.h"

namespace roza::SelfTest {

namespace fs = std::filesystem;

fs::path fixtureFolder(std::string_view name) { return fs::path(ROZA_SOURCE_DIR) / "tests" / "data" / name; }

fs::path copyEdgeLibrary(std::string_view name) {
    fs::path copy = Places::temporary() / ("roza-selftest-" + std::string(name) + "-" + uuidString());
    std::error_code error;
    fs::copy(fixtureFolder("edge-library"), copy, fs::copy_options::recursive, error);
    if (error) {
        fs::remove_all(copy, error);
        return {};
    }
    return copy;
}

} // namespace roza::SelfTest
