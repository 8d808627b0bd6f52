#include "base/Environment.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;

TEST(Environment, emptyIsNotUnset) {
    Environment::Override empty("ROZA_TEST_EMPTY", std::string());
    EXPECT_EQ(Environment::value("ROZA_TEST_EMPTY"), "");
    auto table = Environment::snapshot();
    EXPECT_EQ(processEnvironmentValue("ROZA_TEST_EMPTY", table), "");
    EXPECT_EQ(processEnvironmentValue("ROZA_TEST_NEVER_SET", table), std::nullopt);
}

TEST(Environment, overridePutsBackWhatWasThere) {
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

TEST(Environment, readsAndChangesFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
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
