/*
 * Checks how the level of visual effort is chosen and adjusted. Headroom holds the plain rules: a
 * maximum from cores and memory, a cap from heat and power saving, missed frames, and the
 * thumbnail budget of a level. FrameWatch keeps a ceiling that runs of rough or clean frames move
 * down or up, and its level is the lower of that ceiling and the cap unless it is fixed. A run
 * goes through beginRun, frameShown and finish; callbacks save the ceiling, pass on the budget and
 * ask for relief.
 */
#include "prefs/FrameHeadroom.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <vector>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Frame times of one scroll as the window recorded them: a steady 60 Hz run with some long frames.
std::vector<double> recordedRun(int frames, int longFrames, double longBy = 2.0) {
    const double period = 1.0 / 60;
    std::vector<double> times;
    double t = 10;
    for (int i = 0; i <= frames; ++i) {
        times.push_back(t);
        t += i < longFrames ? period * longBy : period;
    }
    return times;
}

// Counts what a FrameWatch reports through its callbacks. The lists and counters are declared
// before the watch, so they exist before a callback can write to them and outlive it.
struct Watch {
    std::vector<int> saved;
    std::vector<std::pair<int, int>> budgets;
    int reliefs = 0;
    int announced = 0;
    FrameWatch watch;

    explicit Watch(FrameWatch::Start start, unsigned cores = 8)
        : watch(start, cores,
                {[this](int ceiling) { saved.push_back(ceiling); },
                 [this](int megabytes, int workers) { budgets.emplace_back(megabytes, workers); },
                 [this] { ++reliefs; }}) {
        watch.observe([this] { ++announced; });
    }

    // Plays one complete run; finish is the step that judges it and asks for relief.
    void run(const std::vector<double>& times, double expected = 1.0 / 60) {
        watch.beginRun();
        for (double t : times) watch.frameShown(t, expected);
        watch.finish();
    }
};

} // namespace

TEST(Headroom, theMachinesMaximumFromItsCoresAndMemory) {
    // Cores and memory each set a limit and the lower one wins. 16 cores with 4 GiB still give 1,
    // 14 cores with 24 GiB are held to 3 by memory, and 11 cores with 64 GiB to 3 by the cores.
    struct Case {
        unsigned cores;
        double gib;
        int maximum;
    } cases[] = {{4, 64, 1}, {16, 4, 1}, {8, 16, 2}, {10, 16, 3}, {12, 32, 4}, {14, 24, 3}, {10, 14.9, 2}, {11, 64, 3}};
    for (const auto& c : cases) EXPECT_EQ(Headroom::maximumFor(c.cores, c.gib), c.maximum) << c.cores << " " << c.gib;
}

TEST(Headroom, theOverrideTheCapAndTheMissedFrames) {
    // The whole text must be one number in range. A sign is accepted, but a leading blank, a word,
    // 7 or a number too long for an int gives no level.
    for (auto [text, level] :
         std::vector<std::pair<const char*, std::optional<int>>>{{"3", 3},
                                                                 {"+2", 2},
                                                                 {"0", 0},
                                                                 {"-0", 0},
                                                                 {"7", std::nullopt},
                                                                 {"", std::nullopt},
                                                                 {"two", std::nullopt},
                                                                 {" 3", std::nullopt},
                                                                 {"99999999999999999999", std::nullopt}})
        EXPECT_EQ(Headroom::overrideLevel(text), level) << text;

    // Heat and power saving each set a cap and the lower one counts: power saving alone allows 1,
    // but together with critical heat the result is 0.
    struct Cap {
        ThermalState thermal;
        bool lowPower;
        int cap;
    } caps[] = {{ThermalState::nominal, false, 4},  {ThermalState::fair, false, 3},   {ThermalState::serious, false, 1},
                {ThermalState::critical, false, 0}, {ThermalState::nominal, true, 1}, {ThermalState::fair, true, 1},
                {ThermalState::serious, true, 1},   {ThermalState::critical, true, 0}};
    for (const auto& c : caps) EXPECT_EQ(Headroom::capFor(c.thermal, c.lowPower), c.cap);

    const double f = 1.0 / 60;
    // The duration is rounded to whole frame times and one is taken off for the frame that was
    // shown: 2.4 rounds to 2 and misses 1, 2.6 rounds to 3 and misses 2. Exactly 1.5 still counts
    // as on time.
    struct Frame {
        double times;
        int missed;
    } frames[] = {{1, 0}, {1.5, 0}, {1.6, 1}, {2.4, 1}, {2.6, 2}, {3.6, 3}, {10, 9}};
    for (const auto& c : frames) EXPECT_EQ(Headroom::missedFrames(c.times * f, f), c.missed) << c.times;
    // An expected frame time of zero gives no missed frames, where a division would have no usable
    // result.
    EXPECT_EQ(Headroom::missedFrames(1, 0), 0);
}

TEST(Headroom, theThumbnailBudgetOfALevel) {
    EXPECT_EQ(Headroom::cacheMegabytes(4), 128);
    EXPECT_EQ(Headroom::workerCount(4, 8), 6);
    EXPECT_EQ(Headroom::cacheMegabytes(0), 24);
    EXPECT_EQ(Headroom::workerCount(0, 8), 2);
    EXPECT_EQ(Headroom::workerCount(0, 3), 1);
    // However few cores there are, one worker remains, or no thumbnails would be made.
    EXPECT_EQ(Headroom::workerCount(2, 1), 1);
}

TEST(Headroom, whereTheWatchStarts) {
    // The cases run with 10 cores and 16 GiB, for which the maximum is 3. A saved ceiling is
    // brought into the range 0 to 3, so "9" becomes 3 and "-2" becomes 0, while text that is no
    // number is ignored. A value from the environment wins over the saved one and replaces the
    // maximum too; an out-of-range "7" still counts as fixed, at the machine's own maximum.
    struct Case {
        const char* what;
        std::optional<std::string> headroom;
        bool speedReport;
        std::optional<std::string> saved;
        FrameWatch::Start start;
    } cases[] = {
        {"nothing kept", std::nullopt, false, std::nullopt, {3, false, 3}},
        {"a kept ceiling", std::nullopt, false, "1\n", {3, false, 1}},
        {"a kept ceiling above the maximum", std::nullopt, false, "9", {3, false, 3}},
        {"a negative one", std::nullopt, false, "-2", {3, false, 0}},
        {"not a number", std::nullopt, false, "high", {3, false, 3}},
        {"a speed run starts at the maximum", std::nullopt, true, "1", {3, false, 3}},
        {"fixed by the environment", "2", false, "0", {2, true, 2}},
        {"a fixed value out of range", "7", false, "0", {3, true, 3}},
        {"an empty fixed value", "", false, std::nullopt, {3, true, 3}},
    };
    for (const auto& c : cases) {
        FrameWatch::Start start = FrameWatch::startFrom(10, 16, c.headroom, c.speedReport, c.saved);
        EXPECT_EQ(start.maximum, c.start.maximum) << c.what;
        EXPECT_EQ(start.overridden, c.start.overridden) << c.what;
        EXPECT_EQ(start.ceiling, c.start.ceiling) << c.what;
    }
}

TEST(FrameWatch, roughRunsStepTheCeilingDownAndCleanOnesBackUp) {
    Watch w({4, false, 4});
    // Publishes the first level, so the budget callback has been called before the next line reads
    // it.
    w.watch.watchSystem();
    ASSERT_EQ(w.budgets.back(), std::make_pair(128, 6));
    const auto rough = recordedRun(100, 20); // 20 frames of two frame times: 20 missed of 100
    const auto clean = recordedRun(100, 0);
    const auto middling = recordedRun(100, 5);

    w.run(rough);
    EXPECT_EQ(w.watch.frames(), 100);
    EXPECT_EQ(w.watch.missed(), 20);
    EXPECT_EQ(w.watch.ceiling(), 4); // one rough run alone changes nothing
    // The second rough run in a row lowers the ceiling by one step, saves it and publishes the
    // smaller budget.
    w.run(rough);
    EXPECT_EQ(w.watch.ceiling(), 3);
    EXPECT_EQ(w.watch.headroomLevel(), 3);
    EXPECT_EQ(w.saved.back(), 3);
    EXPECT_EQ(w.budgets.back(), std::make_pair(48, 4));

    for (int i = 0; i < 5; ++i) w.run(clean);
    w.run(middling); // starts the count again
    // Climbing takes six clean runs in a row. The middling run broke the first series, so these
    // five are not enough and the sixth below is.
    for (int i = 0; i < 5; ++i) w.run(clean);
    EXPECT_EQ(w.watch.ceiling(), 3);
    w.run(clean);
    EXPECT_EQ(w.watch.ceiling(), 4);
    for (int i = 0; i < 12; ++i) w.run(clean);
    EXPECT_EQ(w.watch.ceiling(), 4); // never above the maximum
    // Relief is asked for once per run, whatever its verdict: 2 rough, 11 up to the second series,
    // 1 that climbs and 12 at the maximum.
    EXPECT_EQ(w.reliefs, 2 + 11 + 1 + 12);
}

TEST(FrameWatch, startingOverSetsTheCeilingAndForgetsTheRunsCountedWithoutPublishing) {
    Watch w({4, false, 4});
    w.watch.watchSystem();
    const int announced = w.announced;
    // judge takes the frame and missed counts directly, without playing frame times.
    w.watch.judge(100, 20); // one rough run counted
    w.watch.startOver(3);
    EXPECT_EQ(w.watch.ceiling(), 3);
    EXPECT_EQ(w.announced, announced);
    // Had the earlier rough run still counted, this would be the second in a row and would lower
    // the ceiling to 2.
    w.watch.judge(100, 20); // the first rough run after starting over: nothing yet
    EXPECT_EQ(w.watch.ceiling(), 3);
    w.watch.judge(100, 20);
    EXPECT_EQ(w.watch.ceiling(), 2);
    // The new ceiling is brought into range: 9 becomes the maximum of 4, and -1 below becomes 0.
    w.watch.startOver(9);
    EXPECT_EQ(w.watch.ceiling(), 4);
    w.watch.startOver(-1);
    EXPECT_EQ(w.watch.ceiling(), 0);
}

TEST(FrameWatch, aThumbnailCacheThatJoinsLateIsToldTheBudgetInForce) {
    // No actions are given, so the watch must cope with missing callbacks.
    FrameWatch watch({4, false, 2}, 8, {});
    std::vector<std::pair<int, int>> budgets;
    watch.setThumbnailBudget([&](int megabytes, int workers) { budgets.emplace_back(megabytes, workers); });
    EXPECT_TRUE(budgets.empty()); // nothing published yet
    watch.watchSystem();
    watch.setThumbnailBudget([&](int megabytes, int workers) { budgets.emplace_back(megabytes, workers); });
    // Two equal entries: the first callback was told when the level was published, the second as
    // soon as it was set.
    EXPECT_EQ(budgets, (std::vector<std::pair<int, int>>{{48, 4}, {48, 4}}));
}

TEST(FrameWatch, shortRunsAndRunsWithoutFramesAreNotJudgedButStillAskForRelief) {
    Watch w({2, false, 2});
    w.watch.watchSystem();
    // 19 frames of four frame times miss 57 in all, which would be very rough, yet the run is too
    // short to be judged. Two of them would otherwise lower the ceiling.
    w.run(recordedRun(19, 19, 4));
    w.run(recordedRun(19, 19, 4));
    EXPECT_EQ(w.watch.ceiling(), 2);
    w.watch.beginRun();
    w.watch.finish();
    EXPECT_EQ(w.reliefs, 3);
    // Frames outside a run are not counted.
    w.watch.frameShown(1, 1.0 / 60);
    w.watch.frameShown(2, 1.0 / 60);
    // The last run was empty, so the count stays at zero unless these two stray frames are wrongly
    // added.
    EXPECT_EQ(w.watch.frames(), 0);
}

TEST(FrameWatch, atCeilingZeroRoughRunsChangeNothing) {
    Watch w({1, false, 0});
    w.watch.watchSystem();
    const int announced = w.announced;
    // With the ceiling already at zero there is no step left to take, so the level stays the same
    // and observers are not told.
    for (int i = 0; i < 4; ++i) w.run(recordedRun(100, 30));
    EXPECT_EQ(w.watch.ceiling(), 0);
    EXPECT_EQ(w.announced, announced);
    // One clean run is not enough to climb, but ends the rough count.
    w.run(recordedRun(100, 0));
    w.run(recordedRun(100, 30));
    EXPECT_EQ(w.watch.ceiling(), 0);
}

TEST(FrameWatch, heatAndPowerSavingCapTheLevelAndLeavingThemBringsItBack) {
    Watch w({4, false, 3});
    w.watch.watchSystem();
    EXPECT_EQ(w.watch.lastLevel(), 3);
    // The ceiling stays at 3 throughout and the level is the lower of it and the cap, so nothing
    // has to be restored afterwards. Fair heat caps at 3 and changes nothing more than nominal
    // would.
    struct Step {
        ThermalState thermal;
        bool lowPower;
        int level;
    } steps[] = {{ThermalState::serious, false, 1}, {ThermalState::critical, false, 0},
                 {ThermalState::nominal, true, 1},  {ThermalState::critical, true, 0},
                 {ThermalState::fair, false, 3},    {ThermalState::nominal, false, 3}};
    int announced = w.announced;
    int lastLevel = 3;
    for (const auto& s : steps) {
        w.watch.setSystemState(s.thermal, s.lowPower);
        EXPECT_EQ(w.watch.headroomLevel(), s.level);
        // Observers are told when the level changes, not at each system report; the last step goes
        // from 3 to 3 and is silent.
        if (s.level != lastLevel) ++announced;
        EXPECT_EQ(w.announced, announced);
        lastLevel = s.level;
    }
}

TEST(FrameWatch, aFixedLevelIgnoresHeatAndRunsAndIsNeverSaved) {
    Watch w({3, true, 3});
    w.watch.watchSystem();
    // This state would cap a level that is not fixed at 0.
    w.watch.setSystemState(ThermalState::critical, true);
    EXPECT_EQ(w.watch.headroomLevel(), 3);
    for (int i = 0; i < 4; ++i) w.run(recordedRun(100, 30));
    EXPECT_EQ(w.watch.headroomLevel(), 3);
    EXPECT_TRUE(w.saved.empty());
}

TEST(Headroom, theThermalStateFromTheZonesOfSysfs) {
    using Zone = Headroom::ThermalZone;
    // Texts as sysfs gives them, with a line break at the end and temperatures in thousandths of a
    // degree.
    const std::vector<std::pair<std::string, std::string>> trips{
        {"active\n", "60000\n"}, {"passive\n", "90000\n"}, {"critical\n", "105000\n"}};
    // Active points just start fans and are ignored. Reaching a passive or hot point is serious,
    // reaching the critical one is critical, and coming within ten degrees is fair: 81 against a
    // passive point of 90, or 96 against a critical point of 100. Zones without a readable
    // temperature or trip points don't count.
    struct Case {
        const char* what;
        std::vector<Zone> zones;
        ThermalState state;
    } cases[] = {
        {"no zones", {}, ThermalState::nominal},
        {"cool", {{"45000\n", trips}}, ThermalState::nominal},
        {"past the fans only", {{"70000\n", trips}}, ThermalState::nominal},
        {"within ten degrees of throttling", {{"81000\n", trips}}, ThermalState::fair},
        {"throttling", {{"92000\n", trips}}, ThermalState::serious},
        {"at the critical point", {{"105000\n", trips}}, ThermalState::critical},
        {"the worst zone counts", {{"45000\n", trips}, {"93000\n", trips}}, ThermalState::serious},
        {"a zone with no trip points", {{"99000\n", {}}}, ThermalState::nominal},
        {"only a critical point", {{"96000\n", {{"critical", "100000"}}}}, ThermalState::fair},
        {"an unreadable temperature", {{"", trips}}, ThermalState::nominal},
        {"a hot point", {{"86000", {{"hot", "85000"}, {"critical", "100000"}}}}, ThermalState::serious},
    };
    for (const auto& c : cases) EXPECT_EQ(Headroom::thermalStateOf(c.zones), c.state) << c.what;

    EXPECT_TRUE(Headroom::lowPowerProfile("power-saver"));
    EXPECT_FALSE(Headroom::lowPowerProfile("balanced"));
    EXPECT_FALSE(Headroom::lowPowerProfile("performance"));
}

TEST(Headroom, theZonesAreReadFromTheirFiles) {
    const fs::path folder = fs::temp_directory_path() / ("roza-thermal-" + uuidString());
    fs::create_directories(folder / "thermal_zone0");
    // A neighbouring folder that is no thermal zone, to be left out of the result; hence the
    // single zone expected below.
    fs::create_directories(folder / "cooling_device0");
    writeReplacing(folder / "thermal_zone0" / "temp", "93000\n");
    writeReplacing(folder / "thermal_zone0" / "trip_point_0_type", "passive\n");
    writeReplacing(folder / "thermal_zone0" / "trip_point_0_temp", "90000\n");
    writeReplacing(folder / "thermal_zone0" / "trip_point_1_type", "critical\n");
    writeReplacing(folder / "thermal_zone0" / "trip_point_1_temp", "105000\n");
    const auto zones = Headroom::readThermalZones(folder);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].trips.size(), 2u);
    EXPECT_EQ(Headroom::thermalStateOf(zones), ThermalState::serious);
    // A system without this folder gives an empty list, which thermalStateOf reads as nominal.
    EXPECT_TRUE(Headroom::readThermalZones(folder / "missing").empty());
    fs::remove_all(folder);
}
