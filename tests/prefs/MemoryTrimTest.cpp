#include "prefs/MemoryTrim.h"

#include "base/Meanings.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace roza;

namespace {

struct TrimClock : VirtualClock {
    std::vector<double> releases;
    std::optional<std::string> pressure; // the pressure file's text; none: the kernel has none

    MemoryTrim make() {
        return MemoryTrim({afterFunction(), [this] { releases.push_back(now); }, [this] { return pressure; }});
    }
};

std::string psi(double some, double full) {
    return "some avg10=" + std::to_string(some) +
           " avg60=0.00 avg300=0.00 total=1234\nfull avg10=" + std::to_string(full) +
           " avg60=0.00 avg300=0.00 total=99\n";
}

} // namespace

TEST(MemoryTrim, reliefsAt20And90SecondsAfterStartAndOnlyOnce) {
    TrimClock clock;
    MemoryTrim trim = clock.make();
    trim.start();
    trim.start(); // a second start schedules nothing
    EXPECT_TRUE(trim.started());
    clock.runUntil(300);
    EXPECT_EQ(clock.releases, (std::vector<double>{120, 190}));
    EXPECT_FALSE(trim.reliefPending());
}

TEST(MemoryTrim, requestsCloseTogetherGiveOneReliefAtTheLastOnesTime) {
    TrimClock clock;
    MemoryTrim trim = clock.make();
    trim.start(); // 20 s: at 120
    clock.runUntil(110);
    trim.relieveSoon(4); // a scroll rests: replaces the one at 120
    clock.runUntil(112);
    trim.relieveSoon(4);
    clock.runUntil(150);
    EXPECT_EQ(clock.releases, (std::vector<double>{116}));
    // The 90 s moment replaces what is pending at once.
    trim.relieveSoon(60); // would be at 210
    clock.runUntil(300);
    EXPECT_EQ(clock.releases, (std::vector<double>{116, 190}));
}

// A trim relieves through the relief itself, which forgets the one waiting without cancelling it:
// that one still runs at its time, and a schedule after the trim replaces nothing.
TEST(MemoryTrim, aTrimDropsTheCachesAndRelievesForgettingTheScheduledReliefWithoutCancellingIt) {
    TrimClock clock;
    MemoryTrim trim = clock.make();
    int dropped = 0;
    trim.addCache([&] { ++dropped; });
    Meanings::shared().loadEmbedding();
    trim.relieveSoon(4);
    clock.runUntil(101);
    trim.trim();
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(Meanings::shared().loaded());
    EXPECT_EQ(clock.releases, (std::vector<double>{101}));
    EXPECT_FALSE(trim.reliefPending());
    trim.relieveSoon(6);
    clock.runUntil(110);
    EXPECT_EQ(clock.releases, (std::vector<double>{101, 104, 107}));
}

TEST(MemoryTrim, thePressureTheKernelReportsAndWhenItCallsForATrim) {
    struct Case {
        const char* what;
        std::string text;
        MemoryPressure pressure;
    } cases[] = {
        {"calm", psi(0, 0), MemoryPressure::normal},
        {"some stalls", psi(9.99, 0), MemoryPressure::normal},
        {"a tenth of the time some stalled", psi(10, 1), MemoryPressure::warning},
        {"a tenth of the time all stalled", psi(30, 10), MemoryPressure::critical},
        {"only the some line", "some avg10=12.50 avg60=1.00 avg300=0.00 total=1\n", MemoryPressure::warning},
        {"nothing readable", "garbage\n", MemoryPressure::normal},
        {"empty", "", MemoryPressure::normal},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryTrim::pressureOf(c.text), c.pressure) << c.what;

    using P = MemoryPressure;
    EXPECT_TRUE(MemoryTrim::callsForTrim(P::normal, P::warning));
    EXPECT_TRUE(MemoryTrim::callsForTrim(P::normal, P::critical));
    EXPECT_TRUE(MemoryTrim::callsForTrim(P::warning, P::critical));
    EXPECT_FALSE(MemoryTrim::callsForTrim(P::warning, P::warning));
    EXPECT_FALSE(MemoryTrim::callsForTrim(P::critical, P::warning));
    EXPECT_FALSE(MemoryTrim::callsForTrim(P::warning, P::normal));
    EXPECT_FALSE(MemoryTrim::callsForTrim(P::normal, P::normal));
}

TEST(MemoryTrim, risingPressureTrimsOnceAndCalmDoesNot) {
    TrimClock clock;
    clock.pressure = psi(0, 0);
    MemoryTrim trim = clock.make();
    int dropped = 0;
    trim.addCache([&] { ++dropped; });
    trim.start();
    clock.runUntil(106);
    EXPECT_EQ(dropped, 0);
    clock.pressure = psi(20, 0);
    clock.runUntil(111); // the look at 110 sees the warning
    EXPECT_EQ(dropped, 1);
    clock.runUntil(116); // still warning: no second trim
    EXPECT_EQ(dropped, 1);
    clock.pressure = psi(40, 15);
    clock.runUntil(121);
    EXPECT_EQ(dropped, 2);
    clock.pressure = psi(0, 0);
    clock.runUntil(131);
    EXPECT_EQ(dropped, 2);
}

TEST(MemoryTrim, withoutThePressureFileTheWatchDoesNotRun) {
    TrimClock clock;
    MemoryTrim trim = clock.make();
    trim.start();
    EXPECT_EQ(clock.due.size(), 2u); // the 20 s relief and the 90 s moment
}
