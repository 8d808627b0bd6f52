/*
 * Chooses a level from 0 to 4 that sets the thumbnail cache size and the number of decode workers,
 * and adapts it to how smoothly frames arrive. The machine's cores and memory, or an override,
 * give the maximum; a learned ceiling moves beneath it, and heat or low power caps the result for
 * the moment. Frames are counted between `beginRun` and `finish`, which judges the run and
 * publishes a change of level to the saved file, the thumbnail budget and the listeners.
 * FrameWatch takes no lock, so calls to it must not overlap across threads.
 */
#include "prefs/FrameHeadroom.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/MemoryTrim.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace roza {

namespace fs = std::filesystem;

namespace {

int heldLevel(int level) { return std::clamp(level, 0, Headroom::kMost); }

} // namespace

namespace Headroom {

// The weaker figure decides: 8 cores with 64 GiB stop at 2, while 10 cores with 15.5 GiB reach 3.
// Level 0 is not given here; it comes from an override, a cap or a lowered ceiling.
int maximumFor(unsigned cores, double gibibytes) {
    if (cores < 5 || gibibytes < 7.5) return 1;
    if (cores < 10 || gibibytes < 15) return 2;
    if (gibibytes < 30 || cores < 12) return 3;
    return 4;
}

std::optional<int> overrideLevel(std::string_view text) {
    std::optional<long long> value = wholeDecimal(text);
    if (!value || *value < 0 || *value > kMost) return std::nullopt;
    return static_cast<int>(*value);
}

int capFor(ThermalState thermal, bool lowPower) {
    switch (thermal) {
    case ThermalState::critical:
        return 0;
    case ThermalState::serious:
        return 1;
    case ThermalState::fair:
        return lowPower ? 1 : 3;
    case ThermalState::nominal:
        break;
    }
    return lowPower ? 1 : 4;
}

int missedFrames(double interval, double expected) {
    // The negated comparisons make a NaN count as nothing missed. A frame 50 ms after the last,
    // where 16.7 ms was expected, rounds to 3 intervals and so 2 missed frames.
    if (!(expected > 0) || !(interval > 1.5 * expected)) return 0;
    const long long times = std::llround(interval / expected);
    return static_cast<int>(std::max<long long>(times - 1, 1));
}

int cacheMegabytes(int level) {
    static constexpr std::array<int, 5> megabytes{24, 32, 48, 48, 128};
    return megabytes[static_cast<std::size_t>(heldLevel(level))];
}

int decodesAtOnce(int level) {
    static constexpr std::array<int, 5> decodes{2, 2, 4, 4, 6};
    return decodes[static_cast<std::size_t>(heldLevel(level))];
}

int workerCount(int level, unsigned cores) {
    // The cast comes before the subtraction because an unsigned 1 - 2 would wrap. Level 4 asks for
    // 6 workers but gets 4 on 6 cores; one or two cores still give one worker.
    const int spare = std::max(static_cast<int>(cores) - 2, 1);
    return std::min(decodesAtOnce(level), spare);
}

ThermalState thermalStateOf(const std::vector<ThermalZone>& zones) {
    ThermalState worst = ThermalState::nominal;
    for (const ThermalZone& zone : zones) {
        std::optional<long long> temperature = wholeDecimal(trimmed(zone.temperature));
        if (!temperature || *temperature <= 0) continue;
        std::optional<long long> critical, throttle;
        for (const auto& [type, text] : zone.trips) {
            std::optional<long long> at = wholeDecimal(trimmed(text));
            if (!at || *at <= 0) continue;
            const std::string kind = trimmed(type);
            if (kind == "critical")
                critical = std::min(critical.value_or(*at), *at);
            else if (kind == "hot" || kind == "passive")
                throttle = std::min(throttle.value_or(*at), *at);
        }
        ThermalState state = ThermalState::nominal;
        // Linux reports these temperatures in thousandths of a degree, so fair begins 10 degrees
        // below the first trip. With passive at 95000 and critical at 105000, 86000 is fair, 95000
        // serious and 105000 critical. A zone with only a critical trip goes from fair straight to
        // critical.
        const std::optional<long long> first = throttle ? throttle : critical;
        if (critical && *temperature >= *critical)
            state = ThermalState::critical;
        else if (throttle && *temperature >= *throttle)
            state = ThermalState::serious;
        else if (first && *temperature >= *first - 10000)
            state = ThermalState::fair;
        // This relies on the values of ThermalState rising from nominal to critical.
        worst = std::max(worst, state);
    }
    return worst;
}

std::vector<ThermalZone> readThermalZones(const fs::path& folder) {
    std::vector<ThermalZone> zones;
    std::error_code error;
    // The error-code forms do not throw: a missing folder gives an empty list, and a failure part
    // way keeps the zones read so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with("thermal_zone")) continue;
        ThermalZone zone;
        zone.temperature = readFile(entry->path() / "temp").value_or("");
        for (int trip = 0; trip < 32; ++trip) {
            const std::string stem = "trip_point_" + std::to_string(trip) + "_";
            std::optional<std::string> type = readFile(entry->path() / (stem + "type"));
            if (!type) break;
            zone.trips.emplace_back(*type, readFile(entry->path() / (stem + "temp")).value_or(""));
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

bool lowPowerProfile(std::string_view activeProfile) { return trimmed(activeProfile) == "power-saver"; }

} // namespace Headroom

FrameWatch::Start FrameWatch::startFrom(unsigned cores, double gibibytes, const std::optional<std::string>& headroom,
                                        bool speedReport, const std::optional<std::string>& saved) {
    Start start;
    // A text that is no valid level still counts as an override: the machine's maximum then
    // applies, and the saved ceiling, the learning and the caps are all left out.
    start.overridden = headroom.has_value();
    std::optional<int> fixed = headroom ? Headroom::overrideLevel(*headroom) : std::nullopt;
    start.maximum = fixed ? *fixed : Headroom::maximumFor(cores, gibibytes);
    start.ceiling = start.maximum;
    if (!start.overridden && !speedReport && saved)
        if (std::optional<long long> kept = wholeDecimal(trimmed(*saved)))
            start.ceiling = static_cast<int>(std::min<long long>(std::max<long long>(*kept, 0), start.maximum));
    return start;
}

FrameWatch& FrameWatch::shared() {
    static FrameWatch* watch = [] {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        const double bytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
        const unsigned activeCores = cores > 0 ? static_cast<unsigned>(cores) : 1;
        const fs::path kept = Places::supportFolder(Channel::current().id) / "RozaHeadroomLevel";
        Start start = startFrom(activeCores, bytes / double(1ull << 30), Environment::value("ROZA_HEADROOM"),
                                Environment::value("ROZA_SPEED_REPORT").has_value(), readFile(kept));
        Hooks hooks;
        // Written behind the window's thread, one after another: the file is flushed to the disk, and a
        // run of frames that lowers the ceiling ends while the window is still moving.
        static SerialQueue writes("roza.headroom.write");
        hooks.saveCeiling = [kept](int ceiling) {
            writes.async([kept, ceiling] {
                try {
                    std::error_code ignored;
                    fs::create_directories(kept.parent_path(), ignored);
                    writeReplacing(kept, std::to_string(ceiling) + "\n");
                } catch (const std::exception&) {
                    // the ceiling is learned again next time
                }
            });
        };
        hooks.relieveMemorySoon = [] { MemoryTrim::shared().relieveSoon(4); };
        return new FrameWatch(start, activeCores, std::move(hooks));
    }();
    return *watch;
}

FrameWatch::FrameWatch(Start start, unsigned cores, Hooks hooks)
    : maximum_(heldLevel(start.maximum)), overridden_(start.overridden), ceiling_(heldLevel(start.ceiling)),
      cores_(cores), hooks_(std::move(hooks)) {}

int FrameWatch::headroomLevel() const {
    if (overridden_) return ceiling_;
    return std::min(Headroom::capFor(thermal_, lowPower_), ceiling_);
}

int FrameWatch::workerCount() const { return Headroom::workerCount(headroomLevel(), cores_); }

void FrameWatch::setSystemState(ThermalState thermal, bool lowPower) {
    thermal_ = thermal;
    lowPower_ = lowPower;
    // A negative `lastLevel_` means nothing has been published yet, and the new state is then only
    // noted.
    if (lastLevel_ >= 0 && headroomLevel() != lastLevel_) publish();
}

void FrameWatch::watchSystem() { publish(); }

void FrameWatch::publish() {
    // Set before the calls out, so that a listener reporting an unchanged system state does not
    // publish again.
    lastLevel_ = headroomLevel();
    // The ceiling is saved rather than the level, so a passing cap from heat or low power is not
    // carried into the next launch.
    if (!overridden_ && hooks_.saveCeiling) hooks_.saveCeiling(ceiling_);
    if (hooks_.setThumbnailBudget) hooks_.setThumbnailBudget(Headroom::cacheMegabytes(lastLevel_), workerCount());
    const auto listeners = listeners_; // a listener may stop observing
    for (const auto& [id, listener] : listeners) listener();
}

void FrameWatch::beginRun() {
    if (runOpen_) return;
    runOpen_ = true;
    last_ = 0;
    frames_ = 0;
    missed_ = 0;
}

void FrameWatch::frameShown(double time, double expected) {
    if (!runOpen_) return;
    // A `last_` of 0 marks a run without a frame so far, so the first frame only starts the clock.
    if (last_ > 0 && expected > 0) countFrame(time - last_, expected);
    last_ = time;
}

void FrameWatch::countFrame(double interval, double expected) {
    ++frames_;
    missed_ += Headroom::missedFrames(interval, expected);
}

// The counters are cleared only by `beginRun`, so each call needs a `beginRun` of its own before
// it.
void FrameWatch::finish() {
    runOpen_ = false;
    last_ = 0;
    judge(frames_, missed_);
    if (hooks_.relieveMemorySoon) hooks_.relieveMemorySoon();
}

void FrameWatch::judge(int frames, int missed) {
    const int before = headroomLevel();
    if (!overridden_ && frames >= 20) {
        // Missed frames join the total too: 50 counted with 5 missed is 5/55, about 0.09, a bad
        // run, while 60 with 5 is about 0.077, neither bad nor clean.
        const double share = static_cast<double>(missed) / static_cast<double>(frames + missed);
        if (share > 1.0 / 12) {
            cleanRuns_ = 0;
            // Two bad runs in a row lower the ceiling by one, and six clean ones raise it. A run
            // in between resets both tallies; one under 20 frames leaves them alone.
            if (++badRuns_ >= 2 && ceiling_ > 0) {
                --ceiling_;
                badRuns_ = 0;
            }
        } else if (share < 0.02) {
            badRuns_ = 0;
            if (++cleanRuns_ >= 6 && ceiling_ < maximum_) {
                ++ceiling_;
                cleanRuns_ = 0;
            }
        } else {
            badRuns_ = 0;
            cleanRuns_ = 0;
        }
    }
    // A ceiling that moves above a lower cap publishes nothing: with low power holding the level
    // at 1, going from 4 to 3 changes no level.
    if (headroomLevel() != before) publish();
}

void FrameWatch::startOver(int ceiling) {
    ceiling_ = std::clamp(ceiling, 0, Headroom::kMost);
    badRuns_ = 0;
    cleanRuns_ = 0;
}

void FrameWatch::setThumbnailBudget(std::function<void(int megabytes, int workers)> sink) {
    hooks_.setThumbnailBudget = std::move(sink);
    // A sink that arrives after the first publish gets the present budget at once instead of
    // waiting for the next change.
    if (lastLevel_ >= 0 && hooks_.setThumbnailBudget)
        hooks_.setThumbnailBudget(Headroom::cacheMegabytes(lastLevel_), workerCount());
}

int FrameWatch::observe(std::function<void()> listener) {
    // Ids count upwards and are not reused, so an old id cannot remove a later listener.
    listeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

void FrameWatch::stopObserving(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

} // namespace roza
