#include "UI/Settings/plain/GlideRows.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// Five 36-point rows 4 points apart, as the rail stacks them.
std::vector<GlideRows::RowFrame> railRows() {
    std::vector<GlideRows::RowFrame> rows;
    const char* ids[] = {"general", "capture", "ai", "library", "account"};
    double top = 0;
    for (const char* id : ids) {
        rows.push_back({id, top, 36});
        top += 40;
    }
    return rows;
}

TEST(GlideRowsTest, RowAtAHeight) {
    const auto rows = railRows();
    const struct {
        double y;
        const char* row;
    } cases[] = {
        {0, "general"},   {35.9, "general"}, // the bottom edge belongs to the gap
        {40, "capture"},  {37, "general"},   // in the gap: the nearer middle (18 against 58)
        {39, "capture"},  {-30, "general"},  // above the first row
        {500, "account"}, {38, "general"},   // a tie (20 from each middle) keeps the first met
        {119, "library"}, {118, "ai"},
    };
    for (const auto& c : cases) EXPECT_EQ(GlideRows::rowAt(rows, c.y), c.row) << c.y;
}

TEST(GlideRowsTest, NoRowsNoRow) { EXPECT_FALSE(GlideRows::rowAt({}, 10)); }

} // namespace
