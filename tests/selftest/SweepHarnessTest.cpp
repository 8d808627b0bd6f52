#include "selftest/probes/SweepHarness.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(SweepNet, everyHostButLoopbackIsTakenWhateverTheScheme) {
    struct Row {
        const char* url;
        bool taken;
    } rows[] = {
        {"http://localhost:8080/api", false}, {"https://127.0.0.1/x", false},    {"http://[::1]:9/", false},
        {"https://example.com/a", true},      {"ftp://example.com/file", true}, // not only http and https
        {"ws://example.com/socket", true},    {"http://LOCALHOST/", true},      // compared exactly
        {"http://127.0.0.2/", true},          {"http://user@localhost/", false}, {"mailto:someone", true}, // no host
    };
    for (const auto& r : rows) EXPECT_EQ(SweepNet::takes(r.url), r.taken) << r.url;
}

TEST(SweepNet, itsLineTellsReadsFromSends) {
    EXPECT_EQ(SweepNet::line("GET", "https://example.com/a/b?q=1"), "asks the web for example.com/a/b");
    EXPECT_EQ(SweepNet::line("", "https://example.com"), "asks the web for example.com");
    EXPECT_EQ(SweepNet::line("POST", "https://api.example.com/v1/chat"), "sends to api.example.com/v1/chat");
    EXPECT_EQ(SweepNet::line("get", "https://example.com/x"), "sends to example.com/x"); // exact method
}

TEST(SweepWindowAt, levelThenFrontToBack) {
    const QRect everywhere(0, 0, 1000, 1000);
    const std::vector<SweepCandidate> windows = {
        {1, everywhere, 0, true, false, false, std::nullopt},
        {2, everywhere, 0, true, false, false, std::nullopt},
        {3, QRect(0, 0, 100, 100), 1, true, false, false, std::nullopt},
        {4, everywhere, 5, true, true, false, std::nullopt},              // ignores the pointer
        {5, everywhere, 6, false, false, false, std::nullopt},            // hidden
        {6, everywhere, 3, true, false, true, QRect(400, 400, 100, 100)}, // a menu panel and its card
    };
    EXPECT_EQ(sweepWindowAt(windows, {2, 1}, QPoint(500, 100)), 2u); // nearer the front
    EXPECT_EQ(sweepWindowAt(windows, {1, 2}, QPoint(500, 100)), 1u);
    EXPECT_EQ(sweepWindowAt(windows, {2}, QPoint(500, 100)), 2u);     // a missing one stands behind
    EXPECT_EQ(sweepWindowAt(windows, {}, QPoint(500, 100)), 1u);      // both missing: the first found
    EXPECT_EQ(sweepWindowAt(windows, {1, 2, 3}, QPoint(50, 50)), 3u); // a higher level wins wherever it stands
    EXPECT_EQ(sweepWindowAt(windows, {1}, QPoint(450, 450)), 6u);     // inside the open card
    EXPECT_EQ(sweepWindowAt(windows, {1}, QPoint(390, 450)), 1u);     // the panel's margin is not the menu
    EXPECT_EQ(sweepWindowAt(windows, {1}, QPoint(2000, 2000)), std::nullopt);
}
