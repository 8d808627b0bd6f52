/*
 * Checks the program's view of its environment variables and the readers that turn their text into
 * numbers, sizes and waits. Override changes the process environment for a scope, while StandIn
 * changes just what Environment::value and Environment::snapshot report. The readers take an
 * optional text, so an unset variable can be passed straight in, and answer nothing or a fallback
 * where the text is no usable value.
 */
#include "base/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include <optional>
#include <string>
#include <thread>
#include <utility>

using namespace roza;

TEST(Environment, emptyIsNotUnset) {
    Environment::Override empty("ROZA_TEST_EMPTY", std::string());
    EXPECT_EQ(Environment::value("ROZA_TEST_EMPTY"), "");
    // A snapshot must keep the difference too: a variable set to nothing is an empty text in it,
    // one never set is no value at all.
    auto table = Environment::snapshot();
    EXPECT_EQ(processEnvironmentValue("ROZA_TEST_EMPTY", table), "");
    EXPECT_EQ(processEnvironmentValue("ROZA_TEST_NEVER_SET", table), std::nullopt);
}

TEST(Environment, overridePutsBackWhatWasThere) {
    // Starts from unset, so the end of the outer override must remove the variable again rather
    // than leave it empty.
    Environment::unset("ROZA_TEST_SCOPE");
    {
        Environment::Override first("ROZA_TEST_SCOPE", "one");
        {
            Environment::Override second("ROZA_TEST_SCOPE", std::nullopt);
            EXPECT_EQ(Environment::value("ROZA_TEST_SCOPE"), std::nullopt);
        }
        EXPECT_EQ(Environment::value("ROZA_TEST_SCOPE"), "one");
    }
    EXPECT_EQ(Environment::value("ROZA_TEST_SCOPE"), std::nullopt);
}

TEST(Environment, aSnapshotIsACopy) {
    Environment::set("ROZA_TEST_COPY", "before");
    auto table = Environment::snapshot();
    Environment::set("ROZA_TEST_COPY", "after");
    EXPECT_EQ(processEnvironmentValue("ROZA_TEST_COPY", table), "before");
    EXPECT_EQ(Environment::value("ROZA_TEST_COPY"), "after");
    Environment::unset("ROZA_TEST_COPY");
}

// The program's reads see a stand-in (a value, or unset) and the one it replaced once it ends;
// the process environment, which libraries read, never changes.
TEST(Environment, aStandInIsSeenByTheProgramOnlyAndPutsBackTheOneBefore) {
    Environment::Override real("ROZA_TEST_STAND_IN", "real");
    {
        Environment::StandIn first("ROZA_TEST_STAND_IN", "first");
        EXPECT_EQ(Environment::value("ROZA_TEST_STAND_IN"), "first");
        EXPECT_EQ(processEnvironmentValue("ROZA_TEST_STAND_IN", Environment::snapshot()), "first");
        {
            Environment::StandIn unset("ROZA_TEST_STAND_IN", std::nullopt);
            EXPECT_EQ(Environment::value("ROZA_TEST_STAND_IN"), std::nullopt);
            EXPECT_EQ(processEnvironmentValue("ROZA_TEST_STAND_IN", Environment::snapshot()), std::nullopt);
            EXPECT_STREQ(std::getenv("ROZA_TEST_STAND_IN"), "real");
        }
        EXPECT_EQ(Environment::value("ROZA_TEST_STAND_IN"), "first");
        EXPECT_STREQ(std::getenv("ROZA_TEST_STAND_IN"), "real");
    }
    EXPECT_EQ(Environment::value("ROZA_TEST_STAND_IN"), "real");

    // One that is not scoped holds until another replaces it (here the scope's end, which had none).
    {
        Environment::StandIn outer("ROZA_TEST_STAND_IN", "outer");
        Environment::standIn("ROZA_TEST_STAND_IN", "held");
        { Environment::StandIn scoped("ROZA_TEST_STAND_IN", "scoped"); }
        EXPECT_EQ(Environment::value("ROZA_TEST_STAND_IN"), "held");
    }
    EXPECT_EQ(Environment::value("ROZA_TEST_STAND_IN"), "real");
}

TEST(Environment, readsAndChangesFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            // Each thread has a name of its own and can therefore foresee its value; what the
            // threads share is the environment behind the names. A failed ASSERT ends just that
            // thread's function.
            std::string name = "ROZA_TEST_THREAD_" + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                Environment::set(name, std::to_string(i));
                ASSERT_EQ(Environment::value(name), std::to_string(i));
                auto table = Environment::snapshot();
                ASSERT_EQ(processEnvironmentValue(name, table), std::to_string(i));
            }
            Environment::unset(name);
        });
    }
    for (auto& thread : threads) thread.join();
}

TEST(Environment, aWholeNumberIsReadWholeWithOneSign) {
    // The C library's strtoll would skip a leading space and stop at a stray character, reading "
    // 20" as 20 and "2x" as 2. Here the whole text must be the number, with at most one sign.
    const std::pair<const char*, std::optional<long long>> cases[] = {
        {"20", 20},
        {"+20", 20},
        {"-20", -20},
        {"0", 0},
        {" 20", std::nullopt},
        {"20 ", std::nullopt},
        {"2x", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"++1", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(integerIn(std::string(text)), expected) << '"' << text << '"';
    EXPECT_EQ(integerIn(std::nullopt), std::nullopt);
}

TEST(Environment, aSizeIsExactlyTwoNumbersBetweenTheXs) {
    using Size = std::optional<std::pair<double, double>>;
    // The text is split at each "x", pieces that are no finite number are dropped, and exactly two
    // must remain. "1200xabcx800" leaves 1200 and 800; "1280x800x2" leaves three and is no size;
    // the pieces of "1200 x 800" carry spaces and are no numbers.
    const struct {
        const char* text;
        Size size;
    } cases[] = {
        {"1280x800", std::pair(1280.0, 800.0)},
        {"1200.5x800", std::pair(1200.5, 800.0)},
        {"1280xx800", std::pair(1280.0, 800.0)},    // empty pieces are dropped
        {"x1200xx800x", std::pair(1200.0, 800.0)},  // at either end too
        {"1200xabcx800", std::pair(1200.0, 800.0)}, // and so are pieces that are no number
        {"infx800x600", std::pair(800.0, 600.0)},   // a number that is no finite size is none
        {"1280X800", std::nullopt},                 // only the lower-case x splits
        {"1280x", std::nullopt},
        {"1280x800x2", std::nullopt},
        {"wide x tall", std::nullopt},
        {"1200 x 800", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeIn(std::string(c.text)), c.size) << c.text;
    EXPECT_EQ(sizeIn(std::nullopt), std::nullopt);
}

// Seconds past what 64 bits of nanoseconds count are no number, as the cloud run's hold and wait read them.
TEST(Environment, aSpanOfSecondsPast64BitsOfNanosecondsIsNoNumber) {
    // 64 signed bits of nanoseconds end at about 9223372036.85 seconds, so 9223372036 is still a
    // number and 9223372037 is not, with the same limit below zero.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"600", 600.0},
        {"0", 0.0},
        {"-5", -5.0},
        {"2.5", 2.5},
        {"9223372036", 9223372036.0},
        {"-9223372036", -9223372036.0},
        {"9223372037", std::nullopt},
        {"1e19", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"1e400", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"60 s", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(secondsIn(std::string(text)), expected) << '"' << text << '"';
}

// A snapshot's wait: a number as numberIn reads it, else the fallback; never below none, never past what
// a timer's milliseconds count.
TEST(EnvironmentTest, AWaitIsANumberOfSecondsATimerCanCount) {
    // 2147483647 milliseconds where int has 32 bits: 2147483.647 seconds, or nearly 25 days.
    const double longest = double(std::numeric_limits<int>::max()) / 1000;
    // A number out of range is held to the nearest end, while a text that is no number gives the
    // fallback: "-3" becomes 0 and "1e300" the longest wait, but "inf" and "nan" become 1.5.
    const std::pair<std::optional<std::string>, double> cases[] = {
        {std::nullopt, 1.5},
        {"0", 0},
        {"2.5", 2.5},
        {"-3", 0},
        {"abc", 1.5},
        {" 2", 1.5},
        {"2s", 1.5},
        {"", 1.5},
        {"inf", 1.5},
        {"nan", 1.5},
        {"99999999999", longest},
        {"1e300", longest},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(delayIn(text, 1.5), expected) << text.value_or("(none)");
}
