#include "UI/Kit/OverlaySnapshot.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(OverlaySnapshot, OnlyTheFileNamesEndingNamesTheFlyoutsPicture) {
    struct Case {
        const char* path;
        const char* flyout;
    } cases[] = {
        {"/tmp/out.png", "/tmp/out-flyout.png"},
        // A folder with ".png" in its name keeps it: the picture stays beside the root card's.
        {"/tmp/shots.png/out.png", "/tmp/shots.png/out-flyout.png"},
        {"/tmp/a.png.png", "/tmp/a.png-flyout.png"},
        // Without the ending the path is used as it is (the flyout's picture is written last).
        {"/tmp/out", "/tmp/out"},
        {"/tmp/out.PNG", "/tmp/out.PNG"},
        {"/tmp/out.png.txt", "/tmp/out.png.txt"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OverlaySnapshot::flyoutPicturePath(c.path), c.flyout) << c.path;
}

} // namespace
} // namespace roza
