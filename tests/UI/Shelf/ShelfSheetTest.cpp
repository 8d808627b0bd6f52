/*
 * Compares the cells that ShelfSheet::cells() returns, one by one and in order, with a table of
 * the state each cell's model should publish. Rows and cells are paired by position alone, so
 * adding, removing or moving a cell means the same change in the table. Staged items are compared
 * by name only.
 */
#include "UI/Shelf/ShelfSheet.h"

#include "UI/Shelf/plain/ShelfModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace roza {
namespace {

using Phase = ShelfModel::Phase;

// What one cell's model publishes.
struct Published {
    std::string label;
    Phase phase;
    std::vector<std::string> staged; // the staged items' names
    // Unset means no toast at all, which compares unequal to a toast with empty text.
    std::optional<std::string> toast;
    std::string reason;
    double progress;
    // Independent of the phase: it is true in a hover row and also in a staged one.
    bool over;
    bool ringUp;
};

std::vector<std::string> names(const ShelfModel& model) {
    std::vector<std::string> out;
    for (const ShelfItem& item : model.staged()) out.push_back(item.name);
    return out;
}

TEST(ShelfSheetTest, EachCellsModelPublishesItsState) {
    const std::vector<std::string> three{"a.png", "b.png", "c.png"};
    std::vector<std::string> twentyFour;
    // Gives m0.png to m23.png, in the order the model must hold them.
    for (int n = 0; n < 24; ++n) twentyFour.push_back("m" + std::to_string(n) + ".png");
    const std::vector<Published> expected{
        {"Idle", Phase::idle, {}, std::nullopt, "", 0, false, false},
        {"Drag over", Phase::hover, {}, std::nullopt, "", 0, true, false},
        {"Holding 1", Phase::staged, {"shot.png"}, std::nullopt, "", 0, false, false},
        {"Holding 3, fanned", Phase::staged, three, std::nullopt, "", 0, false, false},
        {"Holding 24: +20", Phase::staged, twentyFour, std::nullopt, "", 0, false, false},
        {"Drag over a held shelf", Phase::staged, three, std::nullopt, "", 0, true, false},
        {"Sending, 60 %", Phase::importing, three, std::nullopt, "", 0.6, false, true},
        {"Sent", Phase::done, three, std::nullopt, "", 1, false, false},
        // A failed send keeps the item it could not save.
        {"Failed", Phase::failed, {"page"}, std::nullopt, "Couldn't get that picture", 0, false, false},
        {"Repeat", Phase::staged, {"shot.png"}, "Already on the shelf", "", 0, false, false},
        {"A link", Phase::staged, {"page"}, "Already in Roza", "", 0, false, false},
        {"Actions menu (the chevron)", Phase::staged, three, std::nullopt, "", 0, false, false},
    };
    const std::vector<ShelfSheet::Cell> cells = ShelfSheet::cells();
    // Stops the test on a mismatch, since the loop indexes the table by the cells' count.
    ASSERT_EQ(cells.size(), expected.size());
    for (std::size_t at = 0; at < cells.size(); ++at) {
        const Published& want = expected[at];
        const ShelfSheet::Cell& cell = cells[at];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(cell.label, want.label);
        // Only the last cell may have its menu set: with 12 cells, that is at == 11.
        EXPECT_EQ(cell.menu, at + 1 == cells.size());
        const ShelfModel& model = *cell.model;
        EXPECT_EQ(model.phase(), want.phase);
        EXPECT_EQ(names(model), want.staged);
        EXPECT_EQ(model.toast(), want.toast);
        EXPECT_EQ(model.reason(), want.reason);
        // Allows for rounding of a few units in the last place, as 0.6 has no exact binary form.
        EXPECT_DOUBLE_EQ(model.progress(), want.progress);
        EXPECT_EQ(model.over(), want.over);
        EXPECT_EQ(model.ringUp(), want.ringUp);
    }
}

} // namespace
} // namespace roza
