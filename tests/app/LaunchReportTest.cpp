/*
 * Checks the launch report's JSON and the meter that finds stalls of the main thread. Encoding is
 * tested on hand-made contents, and the meter is tested both with a real blocked thread and with
 * tick times given by hand. The stall threshold comes from an environment variable, which is
 * overridden only for the scope of each check.
 */
#include "app/LaunchReport.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "base/JSONValue.h"
#include "prefs/LaunchClock.h"

#include "support/QtApp.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace roza;

TEST(LaunchReport, writesSortedKeysRoundedMarksWholeStallsAndTheLoad) {
    LaunchReport::Contents contents;
    contents.marks = {{"main", 3.25}, {"menu", 40.04}, {"window-revealed", 120.25}};
    contents.stalls = {{101.5, 62.4, "window-made"}, {300.2, 50.6, "launched"}};
    contents.items = 3;
    contents.cards = 2;
    contents.pictures = 1;
    contents.load[0] = 0.126;
    contents.load[1] = 1.5;
    contents.load[2] = 2.004;
    const std::string text = LaunchReport::encode(contents);
    const auto report = JSONValue::decode(text);
    ASSERT_TRUE(report);

    // Keys in sorted order, pretty-printed.
    const std::vector<std::string> order = {"\"cards\"", "\"items\"",    "\"load\"",
                                            "\"marks\"", "\"pictures\"", "\"stalls\""};
    // Zero works as the starting point because the text opens with a brace, so even the first key
    // is found at a later position.
    std::size_t last = 0;
    for (const auto& key : order) {
        const auto at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_NE(text.find('\n'), std::string::npos);

    // A rounded value such as 40.0 may be read back as an integer, so both kinds are accepted. A
    // missing or non-numeric value gives -1, which matches none of the expected numbers.
    const auto number = [](const JSONValue* value) {
        if (!value) return -1.0;
        if (auto whole = value->integerValue()) return static_cast<double>(*whole);
        return value->numberValue() ? value->numberValue()->value : -1.0;
    };
    const JSONValue* marks = report->valueForKey("marks");
    ASSERT_TRUE(marks);
    // 3.25 and 120.25 are exact in binary, so they are true ties: rounding half to even would give
    // 3.2 and 120.2 instead.
    EXPECT_DOUBLE_EQ(number(marks->valueForKey("main")), 3.3); // half away from zero
    EXPECT_DOUBLE_EQ(number(marks->valueForKey("menu")), 40.0);
    EXPECT_DOUBLE_EQ(number(marks->valueForKey("window-revealed")), 120.3);
    // Stall times are rounded to whole milliseconds: 101.5 becomes 102, 62.4 becomes 62 and 50.6
    // becomes 51.
    EXPECT_EQ(report->valueForKey("stalls")->encoded(),
              R"([{"at":102,"ms":62,"phase":"window-made"},{"at":300,"ms":51,"phase":"launched"}])");
    const auto* load = report->valueForKey("load")->arrayValue();
    ASSERT_TRUE(load && load->size() == 3);
    EXPECT_DOUBLE_EQ(number(&(*load)[0]), 0.13);
    EXPECT_DOUBLE_EQ(number(&(*load)[1]), 1.5);
    EXPECT_DOUBLE_EQ(number(&(*load)[2]), 2.0);
    EXPECT_EQ(report->valueForKey("items")->encoded(), "3");
    EXPECT_EQ(report->valueForKey("pictures")->encoded(), "1");
}

// The launch's stalls are timed from the process start, as its marks are: a block of the main thread
// is booked when it began on the launch clock, however the meter's own clock counts.
TEST(LaunchReport, AStallIsBookedFromTheProcessStartAsTheMarksAre) {
    qtApp();
    const auto sinceStartMs = [] { return (wallSeconds() - LaunchClock::shared().started()) * 1000.0; };
    std::unique_ptr<MainThreadMeter> meter = LaunchReport::meterFromProcessStart({});
    const double before = sinceStartMs();
    // The meter is started with the monotonic clock while the bounds here use the wall clock, so
    // the test fails if a stall's time is not carried over to the process start.
    meter->start(monotonicSeconds());
    std::this_thread::sleep_for(std::chrono::milliseconds(120)); // the block to be measured, not a wait
    const double after = sinceStartMs();
    ASSERT_TRUE(spinUntil([&] { return !meter->stalls().empty(); }, 60000));
    // Other stalls may be booked around the sleep, so the search goes by length and not by
    // position.
    const auto blocked = std::find_if(meter->stalls().begin(), meter->stalls().end(),
                                      [](const LaunchReport::Stall& stall) { return stall.ms >= 120; });
    ASSERT_NE(blocked, meter->stalls().end());
    EXPECT_GE(blocked->at, before - 2);
    // A block of at least 120 ms that ended by the second reading began at least 120 ms before it;
    // 5 ms of that is given up as slack.
    EXPECT_LE(blocked->at, after - 115);
    meter->stop();
}

// A closer look at the launch (the benchmark's) books shorter stalls; any other value keeps 50 ms.
TEST(LaunchReport, AStallIsAGapOverFiftyMillisecondsOrOverTheLengthAsked) {
    const std::vector<std::pair<std::optional<std::string>, double>> cases = {
        {std::nullopt, 50}, {"16", 16}, {"2.5", 2.5}, {"0", 50}, {"-16", 50}, {"16ms", 50}, {"", 50}};
    for (const auto& [asked, over] : cases) {
        const Environment::Override variable{"ROZA_LAUNCH_STALLS_OVER", asked};
        EXPECT_DOUBLE_EQ(LaunchReport::stallsOverMs(), over) << asked.value_or("(none)");
    }
    // The variable is set before the meter is made, so the meter is built with the 16 ms threshold
    // in place.
    const Environment::Override variable{"ROZA_LAUNCH_STALLS_OVER", "16"};
    std::unique_ptr<MainThreadMeter> meter = LaunchReport::meterFromProcessStart({});
    meter->tick(100.0);
    // Counting from here leaves out anything the first tick may have booked against the meter's
    // starting time.
    const std::size_t before = meter->stalls().size();
    meter->tick(100.015); // 15 ms: no stall
    // Gaps run from the tick just before: 100.032 - 100.015 is 17 ms, over the 16 asked for. The
    // comparison below allows a tiny error because the times are fractions of a second.
    meter->tick(100.032); // 17 ms
    ASSERT_EQ(meter->stalls().size(), before + 1);
    EXPECT_NEAR(meter->stalls().back().ms, 17, 1e-6);
}
