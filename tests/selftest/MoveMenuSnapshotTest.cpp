/*
 * Pins the text and number rules of MoveMenuSnapshot's static helpers: which run names it answers
 * to, how optional strings become a card number, a delay or a board name, and how a menu level is
 * written as one line. The first three tests are tables of plain values; the last builds a
 * MenuLevel and reads it before and after a row is lit.
 */
#include "selftest/probes/MoveMenuSnapshot.h"

#include "support/QtApp.h"

#include "kit/menu/MenuLevel.h"

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

TEST(MoveMenuSnapshot, TheRunTakesTheMoveNames) {
    for (const char* name : {"move-grid", "move-canvas", "move-"})
        EXPECT_TRUE(MoveMenuSnapshot::isRequested(name)) << name;
    // The prefix is matched from the first character, with case and the dash counting, so "move"
    // alone is refused while "move-" is enough.
    for (const char* name : {"move", "Move-grid", " move-grid", "window"})
        EXPECT_FALSE(MoveMenuSnapshot::isRequested(name)) << name;
}

TEST(MoveMenuSnapshot, TheCardNumberAndTheDelay) {
    struct Card {
        std::optional<std::string> value;
        std::optional<std::size_t> card;
    };
    // Text that is missing, empty, not wholly a number or too large gives card 0. A negative
    // number is told apart from these: "-1" gives no card.
    for (const Card& c : {Card{"2", 2}, Card{"+2", 2}, Card{"0", 0}, Card{std::nullopt, 0}, Card{"", 0}, Card{"two", 0},
                          Card{"2 ", 0}, Card{"99999999999999999999", 0}, Card{"-1", std::nullopt}})
        EXPECT_EQ(MoveMenuSnapshot::cardNumber(c.value), c.card) << c.value.value_or("(none)");
    struct Delay {
        std::optional<std::string> value;
        double seconds;
    };
    // Unreadable text, a leading blank included, falls back to 3 seconds. "-1" does read as a
    // number, so it is raised to 0 instead.
    for (const Delay& d :
         {Delay{"0.5", 0.5}, Delay{"2", 2}, Delay{" 0.5", 3}, Delay{"0.5s", 3}, Delay{std::nullopt, 3}, Delay{"-1", 0}})
        EXPECT_EQ(MoveMenuSnapshot::startDelay(d.value), d.seconds) << d.value.value_or("(none)");
}

TEST(MoveMenuSnapshot, TheCanvasRunOpensTheNamedBoardElsePosters) {
    EXPECT_EQ(MoveMenuSnapshot::canvasBoard("Moodboard"), "Moodboard");
    EXPECT_EQ(MoveMenuSnapshot::canvasBoard(std::nullopt), "Posters");
    EXPECT_EQ(MoveMenuSnapshot::canvasBoard(""), "Posters");
}

TEST(MoveMenuSnapshot, TheFlyoutLineWritesRowsSearchAndNoteAndLeavesTheRestOut) {
    qtApp();
    MenuItem on(QStringLiteral("Moodboard"));
    on.isOn = true;
    std::vector<MenuEntry> entries = {MenuEntry::heading(QStringLiteral("Boards")),
                                      on,
                                      MenuItem(QStringLiteral("Posters")),
                                      MenuEntry::separator(),
                                      MenuEntry::search(QStringLiteral("int"), QStringLiteral("Search boards")),
                                      MenuEntry::note(QStringLiteral("No matching boards")),
                                      MenuEntry::header(QStringLiteral("Groups"))};
    auto level = std::make_shared<MenuLevel>(entries, 1, nullptr, 216, 300);
    // The heading, the separator and the header leave no trace. The tick follows the row that is
    // on, the search shows its text "int" rather than its prompt, and the note stands in round
    // brackets.
    EXPECT_EQ(MoveMenuSnapshot::flyoutLine(*level),
              "flyout \"\": Moodboard \u2713, Posters, [int], (No matching boards); lit none");
    // The index counts every entry, not just rows: 0 is the heading, 1 Moodboard, 2 Posters.
    level->light(2, false, false);
    EXPECT_EQ(MoveMenuSnapshot::flyoutLine(*level),
              "flyout \"\": Moodboard \u2713, Posters, [int], (No matching boards); lit Posters");
}

} // namespace
} // namespace roza
