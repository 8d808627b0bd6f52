/*
 * Checks the parts of ScrollProbe that need no window: reading the number of rounds, wording the
 * outcome of one check, listing failures with their counts, and placing a tooltip's rectangle. The
 * summary tests start from one passing check and spoil a single thing at a time, so that each
 * clause is seen on its own.
 */
#include "selftest/probes/ScrollProbe.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(ScrollProbe, RoundsFromTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        int rounds;
    };
    // Unreadable text falls back to 20 rounds. "0" and "-4" are readable but below the minimum, so
    // they become 1.
    for (const Case& c : std::vector<Case>{{std::nullopt, 20},
                                           {"", 20},
                                           {"1", 1},
                                           {"+3", 3},
                                           {"2.5", 20},
                                           {"3 ", 20},
                                           {"two", 20},
                                           {"+", 20},
                                           {"0", 1},
                                           {"-4", 1}})
        EXPECT_EQ(ScrollProbe::roundsFrom(c.value), c.rounds) << c.value.value_or("(unset)");
}

TEST(ScrollProbe, TheTextOfACheck) {
    ScrollProbe::Check good;
    good.hit = "GridCanvas";
    good.inGrid = good.moved = true;
    EXPECT_EQ(ScrollProbe::summary(good), "\u2713 hit GridCanvas, moved");

    ScrollProbe::Check covered = good;
    // One covering widget is enough for a cross, even at alpha 0.00 and though the grid was hit
    // and moved. Several are joined by semicolons.
    covered.over = {"QWidget (level 3, alpha 0.00, 200\u00d7200 at 540,380)",
                    "MenuPanel (level 101, alpha 1.00, 240\u00d7300 at 1,2)"};
    EXPECT_EQ(ScrollProbe::summary(covered),
              "\u2717 hit GridCanvas, moved, under QWidget (level 3, alpha 0.00, "
              "200\u00d7200 at 540,380); MenuPanel (level 101, alpha 1.00, 240\u00d7300 at 1,2)");

    ScrollProbe::Check unsized = good;
    // A check starts out as sized, which is why the good one above passes without setting it.
    unsized.sized = false;
    EXPECT_EQ(ScrollProbe::summary(unsized), "\u2717 hit GridCanvas, moved, content not sized to its cards");

    // A window without a grid: the empty check.
    EXPECT_EQ(ScrollProbe::summary(ScrollProbe::Check{}), "\u2717 hit  (not the grid), did not move");
}

TEST(ScrollProbe, Failures) {
    EXPECT_EQ(ScrollProbe::failureList({{"a toast shown and hidden", 2}, {"the library read again", 1}}),
              (std::vector<std::string>{"a toast shown and hidden \u00d72", "the library read again \u00d71"}));
}

TEST(ScrollProbe, TheTooltipStandsOnThePoint) {
    // The rectangle is centred across the point, 460 + 40 = 500, and its lower edge lies on it,
    // 272 + 28 = 300.
    EXPECT_EQ(ScrollProbe::tooltipAnchor(QPointF(500, 300)), QRectF(460, 272, 80, 28));
}
