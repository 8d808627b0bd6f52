#pragma once

// The speed probe's figures without a window: one measured run of an action (a `Sample`), the run
// state the script fills (the actions in the order first measured, their samples, a mark at the
// start of each), and what the report makes of them: one object per action with lower medians and
// one-decimal rounding, and one record per main-thread stall with the action it fell in and the
// stack frames sampled during it. Also the small rules the run and the script read from the
// environment and the window: repetitions, selected groups, the stall threshold, the clamp of a
// scroll offset, the biggest board and where the window is placed.

#include "base/JSONValue.h"
#include "selftest/probes/BusyMeter.h"
#include "selftest/probes/StallStacks.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace roza::SpeedProbe {

// One frame at 60 Hz, what "slow" and "lost" are counted against.
inline constexpr double kFrameMs = 1000.0 / 60;

struct Sample {
    double first = 0;   // ms of the first busy stretch
    double busy = 0;    // ms of all busy stretches
    double longest = 0; // ms of the longest one
    int slow = 0;       // stretches longer than a frame
    int lost = 0;       // whole frames those stretches took
    int stretches = 0;
    int over8 = 0;       // stretches longer than 8 ms
    int frames = 0;      // display frames seen
    int missed = 0;      // display frames missed
    double worstGap = 0; // ms between two display frames, at most
    int jumpy = 0;       // the motion fields, for scrolls and gestures only
    double moved = 0;
    int blank = 0;
    int still = 0;
    double leap = 0;
    double gpu = 0;
};

struct Mark {
    double at = 0; // monotonic seconds
    std::string name;
};

struct RunState {
    std::vector<std::string> order;
    std::map<std::string, std::vector<Sample>> samples;
    std::vector<Mark> marks;

    // Files a sample under its action, the name joining the order the first time.
    void record(const std::string& name, Sample sample);
    std::size_t runs(const std::string& name) const;
};

// The running count plus the whole frames a stretch took (a 40 ms stretch adds 2, 16 ms none).
int lostFrames(int count, const BusyMeter::Stretch& stretch);
// The busy fields of a sample from an action's own stretches and the display frames meanwhile.
Sample sampleOf(const std::vector<BusyMeter::Stretch>& own, const BusyMeter::Dropped& frames);

// The lower median: the element at (count - 1) / 2 of the sorted values; 0 for none.
double median(std::vector<double> values);
// To the nearest tenth, halves away from zero.
double roundTenth(double value);
// To the nearest hundredth, halves away from zero.
double roundHundredth(double value);

// The report's object for one action: its runs, the medians, sums and largest values of its
// samples (none gives runs 0 and zeros).
JSONObject actionReport(const std::string& name, const RunState& run);

// The action that had begun at `uptime`: the latest mark at most 1 ms after it; none before every mark.
std::optional<std::string> actionAt(const std::vector<Mark>& marks, double uptime);

// `ROZA_SPEED_STALL_MS` as a number, 50 when missing or not a number.
double stallThreshold(const std::optional<std::string>& value);
// One record per stretch longer than the threshold: when it began after the run's first stretch,
// its length, its action ("before" when none had begun), its stack samples and their frames counted
// by sample, most frequent first (60 at most); with `raw` the first 120 samples themselves,
// outermost caller first.
JSONValue::Array stallRecords(const std::vector<BusyMeter::Stretch>& stretches, double thresholdMs,
                              const std::vector<Mark>& marks, const std::vector<StallStacks::Named>& samples, bool raw);

// `ROZA_SPEED_REPS`: a decimal integer with an optional sign; 5 when missing, not an integer or
// below 0.
int repsFrom(const std::optional<std::string>& value);
// `ROZA_SPEED_ONLY` split at commas, empty parts dropped, each part as it stands.
std::vector<std::string> onlyFrom(const std::optional<std::string>& value);
// Whether a group runs: every group when nothing is selected, else the groups named exactly.
bool selected(const std::vector<std::string>& only, const std::string& word);

// A scroll offset held between the top and the last full page of a document.
double clampedScroll(double y, double documentHeight, double clipHeight);

// The board with the most items, the earliest in the list on a tie; none for no boards. A board
// missing from the counts counts 0.
std::optional<std::string> biggestBoard(const std::vector<std::string>& boards,
                                        const std::map<std::string, std::size_t>& counts);

// Where a probe puts the window on a screen's available area (top-down coordinates): 40 points in
// from its left edge and 20 down from its top, at most 1680 x 1050.
struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};
Frame placedWindow(const Frame& available);

// The system's three load averages to two decimals, zeros for those it does not give.
JSONValue::Array loadAverages();

} // namespace roza::SpeedProbe
