#pragma once

// How much visual work this machine can afford, as one level from 0 (least) to 4 (most): the lower
// of a ceiling learned from how smoothly the grid scrolled here and a cap set by the machine's heat
// and its power-saving mode. The ceiling starts at what the machine's cores and memory allow and is
// kept across launches; two rough scrolls in a row step it down, six clean ones step it back up.
// The rules are plain functions; `FrameWatch` holds the process's state. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

enum class ThermalState { nominal, fair, serious, critical };

namespace Headroom {

constexpr int kMost = 4;

// The machine's own maximum from its active cores and its memory in GiB.
int maximumFor(unsigned cores, double gibibytes);
// The level `ROZA_HEADROOM` fixes: its value when a whole decimal number from 0 to 4 (an optional
// sign, digits only), else none (the maximum stands in, still fixed).
std::optional<int> overrideLevel(std::string_view text);
// The cap of a thermal state, lower in power-saving mode.
int capFor(ThermalState thermal, bool lowPower);
// The frames a frame that took `interval` missed when `expected` was its time: none up to 1.5 frame
// times, then the frame times it took (to the nearest whole number) less one, at least one.
int missedFrames(double interval, double expected);
// The thumbnail memory cache in megabytes and the decodes at once of a level.
int cacheMegabytes(int level);
int decodesAtOnce(int level);
// The decodes at once, held to all cores but two (at least one).
int workerCount(int level, unsigned cores);

// One thermal zone as its files read (sysfs): its temperature and its trip points (type, temperature),
// in millidegrees Celsius.
struct ThermalZone {
    std::string temperature;
    std::vector<std::pair<std::string, std::string>> trips;
};
// The machine's thermal state from its zones, the worst of them: critical at a zone's critical trip
// point, serious at its hot or passive (throttling) point, fair within 10 degrees of the lowest of
// those; nominal otherwise and when nothing can be read.
ThermalState thermalStateOf(const std::vector<ThermalZone>& zones);
// The zones under a sysfs thermal folder ("/sys/class/thermal").
std::vector<ThermalZone> readThermalZones(const std::filesystem::path& folder = "/sys/class/thermal");
// Whether the power profile in force is the power saver.
bool lowPowerProfile(std::string_view activeProfile);

} // namespace Headroom

class FrameWatch {
public:
    // Where the watch starts: the machine's maximum, whether `ROZA_HEADROOM` fixes the level, and
    // the ceiling to start from.
    struct Start {
        int maximum = 1;
        bool overridden = false;
        int ceiling = 1;
    };
    // The start from the machine and what was kept: `headroom` is `ROZA_HEADROOM` when set,
    // `speedReport` whether `ROZA_SPEED_REPORT` is, `saved` the kept ceiling's text.
    static Start startFrom(unsigned cores, double gibibytes, const std::optional<std::string>& headroom,
                           bool speedReport, const std::optional<std::string>& saved);

    // What the watch tells and asks of the rest of the program.
    struct Hooks {
        std::function<void(int ceiling)> saveCeiling;
        std::function<void(int megabytes, int workers)> setThumbnailBudget;
        std::function<void()> relieveMemorySoon; // 4 s after a scroll rests
    };

    // The process's watch over this machine (its cores, memory, environment and kept ceiling).
    static FrameWatch& shared();

    FrameWatch(Start start, unsigned cores, Hooks hooks);

    int headroomLevel() const;
    int workerCount() const;
    int ceiling() const { return ceiling_; }
    int maximum() const { return maximum_; }
    bool isOverridden() const { return overridden_; }

    // The machine's heat and power-saving mode as the system reports them; a change of the level
    // they cause is published.
    void setSystemState(ThermalState thermal, bool lowPower);
    // Publishes the level once (the system's reports then keep it current).
    void watchSystem();
    // Records, keeps and announces the current level.
    void publish();
    int lastLevel() const { return lastLevel_; }

    // A motion run of the grid: opened when its canvas starts moving (nothing when one is open),
    // every frame the window shows meanwhile, finished when the movement rests.
    void beginRun();
    bool runOpen() const { return runOpen_; }
    // Each frame shown, at `time` seconds, when a frame takes `expected` seconds on this display.
    void frameShown(double time, double expected);
    void countFrame(double interval, double expected);
    void finish();
    // Moves the ceiling after a run of `frames` frames of which `missed` were missed.
    void judge(int frames, int missed);
    // Puts the ceiling at `ceiling` (held to 0 to 4) and forgets the rough and clean runs counted so
    // far, publishing nothing: for a check that steps the level and puts it back.
    void startOver(int ceiling);
    int frames() const { return frames_; }
    int missed() const { return missed_; }

    // Where the thumbnail cache takes its budget (megabytes, decodes at once) at every publication;
    // told the current one at once when the level was published already.
    void setThumbnailBudget(std::function<void(int megabytes, int workers)> sink);

    // Calls `listener` each time the level is published ("RozaHeadroomChanged"); gives an id to stop it.
    int observe(std::function<void()> listener);
    void stopObserving(int id);

private:
    int maximum_;
    bool overridden_;
    int ceiling_;
    unsigned cores_;
    Hooks hooks_;
    ThermalState thermal_ = ThermalState::nominal;
    bool lowPower_ = false;
    int lastLevel_ = -1;
    int badRuns_ = 0;
    int cleanRuns_ = 0;
    bool runOpen_ = false;
    double last_ = 0;
    int frames_ = 0;
    int missed_ = 0;
    int nextListener_ = 0;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
};

} // namespace roza
