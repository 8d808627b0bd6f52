#include "selftest/probes/ToolbarSnapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace roza {
namespace {

using Size = std::optional<std::pair<double, double>>;

TEST(ToolbarSnapshot, ASizeIsExactlyTwoNumbersBetweenTheXs) {
    const struct {
        const char* text;
        Size size;
    } cases[] = {
        {"1200x800", std::pair(1200.0, 800.0)},
        {"1200.5x800", std::pair(1200.5, 800.0)},
        {"x1200xx800x", std::pair(1200.0, 800.0)},  // empty pieces are dropped
        {"1200xabcx800", std::pair(1200.0, 800.0)}, // and so are pieces that are no number
        {"1200x", std::nullopt},
        {"1200x800x600", std::nullopt},
        {"", std::nullopt},
        {"1200 x 800", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolbarSnapshot::sizeFrom(c.text), c.size) << c.text;
}

TEST(ToolbarSnapshot, RouteWordsAndTools) {
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("board:"), Route::board(""));
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("board:Posters"), Route::board("Posters"));
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("tag:blue"), Route::tag("blue"));
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("trash"), Route::of(Route::Case::trash));
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("Recent"), Route());
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar-sort"), 0);
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar-filter"), 1);
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar-add"), 2);
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar"), 3);
}

} // namespace
} // namespace roza
