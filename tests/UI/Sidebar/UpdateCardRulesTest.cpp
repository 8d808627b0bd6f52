/*
 * Checks the update card's rules as plain values, with no widget built. An updater state and a
 * press go through shown() to give what the card displays, and line() turns that into its wording.
 * A pretended state comes from fakeState() by name, and fakeStep() carries its download forward
 * one value at a time until it is ready.
 */
#include "UI/Sidebar/plain/UpdateCardRules.h"

#include <gtest/gtest.h>

namespace roza::UpdateCard {
namespace {

TEST(UpdateCardRulesTest, WhatTheCardShowsForEachStateAndPress) {
    using U = Updater;
    struct Case {
        const char* what;
        U::State state;
        bool asked;
        // Empty means no card. A press changes the outcome only for the offered and failed states.
        std::optional<Shown> shows;
    };
    const Case cases[] = {
        {"hidden", U::Hidden{}, false, std::nullopt},
        {"hidden, pressed", U::Hidden{}, true, std::nullopt},
        {"offered", U::Available{}, false, Available{}},
        {"offered, pressed: at 0 at once", U::Available{}, true, Downloading{0, 0, 0}},
        {"downloading", U::Downloading{24, 9.6, 12.8}, false, Downloading{24, 9.6, 12.8}},
        {"downloading, pressed", U::Downloading{24, 9.6, 12.8}, true, Downloading{24, 9.6, 12.8}},
        {"ready", U::Ready{}, false, Ready{}},
        {"ready, pressed", U::Ready{}, true, Ready{}},
        {"failed", U::Failed{"The update could not be unpacked."}, false, Failed{}},
        {"failed, pressed", U::Failed{"x"}, true, Downloading{0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(std::nullopt, c.state, c.asked), c.shows) << c.what;
    // A pretended state wins over the updater's.
    EXPECT_EQ(shown(Shown(Ready{}), U::Hidden{}, true), Shown(Ready{}));

    EXPECT_EQ(line(Available{}), "Install update");
    EXPECT_EQ(line(Downloading{24, 0, 0}), "Updating 24%");
    // The percentage is printed as given, with no clamp at 100.
    EXPECT_EQ(line(Downloading{130, 0, 0}), "Updating 130%");
    EXPECT_EQ(line(Ready{}), "Restart to update");
    EXPECT_EQ(line(Failed{}), "Retry update");
}

TEST(UpdateCardRulesTest, ThePretendStatesAndTheirDownload) {
    EXPECT_EQ(fakeState("available"), Shown(Available{}));
    EXPECT_EQ(fakeState("downloading"), Shown(Downloading{24, 9.6, 12.8}));
    EXPECT_EQ(fakeState("ready"), Shown(Ready{}));
    EXPECT_EQ(fakeState("failed"), Shown(Failed{}));
    // Names match by exact case.
    EXPECT_EQ(fakeState("Available"), std::nullopt);
    EXPECT_EQ(fakeState(std::nullopt), std::nullopt);

    // From a press at 0 of 12.8 MB: 8 % a step, a tenth of a megabyte rounded, ready on the 13th.
    Shown now = Downloading{0, 0, 12.8};
    std::vector<Downloading> steps;
    int count = 0;
    while (const auto* downloading = std::get_if<Downloading>(&now)) {
        // The assignment replaces what downloading points into, so the new value is fetched afresh
        // below.
        now = fakeStep(*downloading);
        ++count;
        if (const auto* next = std::get_if<Downloading>(&now)) steps.push_back(*next);
    }
    EXPECT_EQ(count, 13);
    EXPECT_DOUBLE_EQ(count * kFakeStepSeconds, 2.6);
    EXPECT_EQ(now, Shown(Ready{}));
    // One fewer than the count, because the last step, from 96, yields Ready and is not collected.
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[0], (Downloading{8, 1.0, 12.8}));
    EXPECT_EQ(steps[1], (Downloading{16, 2.0, 12.8}));
    // 24 % of 12.8 is 3.072, hence 3.1; adding up rounded steps of 1.0 would give 3.0.
    EXPECT_EQ(steps[2], (Downloading{24, 3.1, 12.8}));
    EXPECT_EQ(steps[11], (Downloading{96, 12.3, 12.8}));
}

TEST(UpdateCardRulesTest, SizesHaveOneDecimalWhateverTheLocale) {
    EXPECT_EQ(sizeText(9.6), "9.6 MB");
    EXPECT_EQ(sizeText(12.84), "12.8 MB");
    EXPECT_EQ(sizeText(0), "0.0 MB");
    // 1024.25 is exact in binary, so the tie goes to the even digit; thousands get no separator.
    EXPECT_EQ(sizeText(1024.25), "1024.2 MB");
}

} // namespace
} // namespace roza::UpdateCard
