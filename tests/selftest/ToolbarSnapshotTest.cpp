/*
 * Pins what two text lookups of ToolbarSnapshot return, for words they know and for words they
 * don't.
 */
#include "selftest/probes/ToolbarSnapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace roza {
namespace {

TEST(ToolbarSnapshot, RouteWordsAndTools) {
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("board:"), Route::board(""));
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("board:Posters"), Route::board("Posters"));
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("tag:blue"), Route::tag("blue"));
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("trash"), Route::of(Route::Case::trash));
    // A word of no known form gives a default-constructed Route.
    EXPECT_EQ(ToolbarSnapshot::routeFromWord("Recent"), Route());
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar-sort"), 0);
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar-filter"), 1);
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar-add"), 2);
    // The bare word still gets a number, 3, not an error or a negative value.
    EXPECT_EQ(ToolbarSnapshot::toolFor("toolbar"), 3);
}

} // namespace
} // namespace roza
