/*
 * Boils measured stretches down to report figures. sampleOf condenses one run of an action into a
 * Sample, RunState::record files it under the action's name, and actionReport later reduces all
 * samples of that name field by field. stallRecords takes a separate path from the raw stretches:
 * it picks the long ones, finds their action through the marks and counts the stack frames sampled
 * while they lasted. RunState is the only thing carried between calls, and its marks must be in
 * time order for the lookup to work. The remaining functions turn settings and sizes into plain
 * values.
 */
#include "selftest/probes/SpeedReport.h"

#include "base/Environment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace roza::SpeedProbe {

// The first sample of a name adds the name to the order and an empty list to the map in the same
// call, so a name stands in the order once however often it is measured. Later calls only append.
void RunState::record(const std::string& name, Sample sample) {
    auto found = samples.find(name);
    if (found == samples.end()) {
        order.push_back(name);
        found = samples.emplace(name, std::vector<Sample>{}).first;
    }
    found->second.push_back(sample);
}

std::size_t RunState::runs(const std::string& name) const {
    const auto found = samples.find(name);
    return found == samples.end() ? 0 : found->second.size();
}

int lostFrames(int count, const BusyMeter::Stretch& stretch) { return count + int(stretch.ms / kFrameMs); }

// With no stretches the busy fields stay 0, but the display frame figures are still copied. The
// comparisons are strict, and a long stretch counts in both groups: 40 ms raises slow by 1, lost
// by 2 and over8 by 1, while 10 ms raises only over8. The motion fields and gpu keep their
// defaults here.
Sample sampleOf(const std::vector<BusyMeter::Stretch>& own, const BusyMeter::Dropped& frames) {
    Sample sample;
    if (!own.empty()) sample.first = own.front().ms;
    for (const auto& stretch : own) {
        sample.busy += stretch.ms;
        sample.longest = std::max(sample.longest, stretch.ms);
        if (stretch.ms > kFrameMs) {
            ++sample.slow;
            sample.lost = lostFrames(sample.lost, stretch);
        }
        if (stretch.ms > 8) ++sample.over8;
    }
    sample.stretches = int(own.size());
    sample.frames = frames.frames;
    sample.missed = frames.missed;
    sample.worstGap = frames.worstMs;
    return sample;
}

// Takes a copy because sorting reorders it. The empty check must come first, since size() - 1
// would wrap around on an unsigned 0. For 1, 2, 3 and 10 the index is (4 - 1) / 2 = 1, which gives
// 2, a value that was really measured and not an average.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

double roundTenth(double value) { return std::round(value * 10) / 10; }
double roundHundredth(double value) { return std::round(value * 100) / 100; }

JSONObject actionReport(const std::string& name, const RunState& run) {
    // An unmeasured action needs a list that outlives the expression below, because samples is a
    // reference and not a copy.
    static const std::vector<Sample> none;
    const auto found = run.samples.find(name);
    const std::vector<Sample>& samples = found == run.samples.end() ? none : found->second;
    // The helpers take a pointer to a Sample member, so one lambda serves both the int and the
    // double fields. Rounding comes last, after the median or maximum is found, so it cannot
    // change which value is chosen.
    const auto field = [&](auto member) {
        std::vector<double> values;
        for (const auto& sample : samples) values.push_back(double(sample.*member));
        return values;
    };
    const auto sum = [&](auto member) {
        std::int64_t total = 0;
        for (const auto& sample : samples) total += sample.*member;
        return JSONValue::integer(total);
    };
    const auto largest = [&](auto member) {
        double most = 0;
        for (const auto& sample : samples) most = std::max(most, double(sample.*member));
        return JSONValue::number(roundTenth(most));
    };
    const auto mid = [&](auto member) { return JSONValue::number(roundTenth(median(field(member)))); };
    JSONObject out;
    out.set("name", JSONValue::string(name));
    out.set("runs", JSONValue::integer(std::int64_t(samples.size())));
    out.set("first ms", mid(&Sample::first));
    out.set("busy ms", mid(&Sample::busy));
    out.set("longest ms", largest(&Sample::longest));
    out.set("slow frames", sum(&Sample::slow));
    out.set("lost frames", sum(&Sample::lost));
    out.set("over 8 ms", sum(&Sample::over8));
    out.set("frames", sum(&Sample::stretches));
    out.set("screen frames", sum(&Sample::frames));
    out.set("missed frames", sum(&Sample::missed));
    out.set("worst gap ms", largest(&Sample::worstGap));
    out.set("jumpy frames", sum(&Sample::jumpy));
    out.set("moved pt", mid(&Sample::moved));
    out.set("blank frames", sum(&Sample::blank));
    out.set("still frames", sum(&Sample::still));
    out.set("largest step pt", largest(&Sample::leap));
    out.set("gpu %", mid(&Sample::gpu));
    return out;
}

// Searches from the newest mark back and stops at the first that fits, which is the latest only
// while marks are in time order. The 1 ms of slack lets a stretch at 10.0000 s belong to an action
// marked at 10.0005 s.
std::optional<std::string> actionAt(const std::vector<Mark>& marks, double uptime) {
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark)
        if (mark->at <= uptime + 0.001) return mark->name;
    return std::nullopt;
}

double stallThreshold(const std::optional<std::string>& value) { return numberIn(value).value_or(50); }

JSONValue::Array stallRecords(const std::vector<BusyMeter::Stretch>& stretches, double thresholdMs,
                              const std::vector<Mark>& marks, const std::vector<StallStacks::Named>& samples,
                              bool raw) {
    JSONValue::Array records;
    if (stretches.empty()) return records;
    // Times are counted from the first stretch of the list, even when that one is too short to get
    // a record itself.
    const double runStart = stretches.front().start;
    for (const auto& stretch : stretches) {
        // A stretch exactly as long as the threshold gets no record.
        if (!(stretch.ms > thresholdMs)) continue;
        const auto taken = StallStacks::takenBetween(samples, stretch.start, stretch.start + stretch.ms / 1000);
        // How many samples each frame text occurs in, in the order the texts first appear.
        std::vector<std::pair<std::string, std::int64_t>> counts;
        std::unordered_map<std::string, std::size_t> at;
        for (const auto& sample : taken) {
            // A recursive function can appear many times in one stack; the set makes it count once
            // per sample, so a count never exceeds the number of samples taken.
            std::set<std::string> seen;
            for (const auto& frame : sample.frames) {
                if (!seen.insert(frame).second) continue;
                // The map holds each text's position in counts. The size passed here is the
                // position a new text will get, so the entry must be appended right after a
                // successful insertion and before any other.
                const auto [place, added] = at.emplace(frame, counts.size());
                if (added) counts.emplace_back(frame, 0);
                ++counts[place->second].second;
            }
        }
        // A stable sort keeps texts with equal counts in the order they first appeared. It also
        // makes the positions in the map stale, so the map is not used after this.
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        JSONValue::Array frames;
        for (std::size_t i = 0; i < counts.size() && i < 60; ++i)
            frames.push_back(JSONValue::string(std::to_string(counts[i].second) + " " + counts[i].first));
        JSONObject record;
        record.set("at", JSONValue::integer(std::llround((stretch.start - runStart) * 1000)));
        record.set("ms", JSONValue::integer(std::llround(stretch.ms)));
        record.set("action", JSONValue::string(actionAt(marks, stretch.start).value_or("before")));
        record.set("stacks", JSONValue::integer(std::int64_t(taken.size())));
        record.set("frames", JSONValue::array(std::move(frames)));
        if (raw) {
            JSONValue::Array rawSamples;
            for (std::size_t i = 0; i < taken.size() && i < 120; ++i) {
                JSONValue::Array outermostFirst;
                // Captured stacks start at the interrupted code, so walking them backwards puts
                // the outermost caller first.
                for (auto frame = taken[i].frames.rbegin(); frame != taken[i].frames.rend(); ++frame)
                    outermostFirst.push_back(JSONValue::string(*frame));
                rawSamples.push_back(JSONValue::array(std::move(outermostFirst)));
            }
            record.set("raw", JSONValue::array(std::move(rawSamples)));
        }
        records.push_back(JSONValue::object(std::move(record)));
    }
    return records;
}

int repsFrom(const std::optional<std::string>& value) {
    if (!value || value->empty()) return 5;
    std::string_view text = *value;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars rejects a leading plus. The digit
    // check below then refuses a lone sign, a second sign and spaces: "+7" gives 7, "+-7" gives 5.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 5;
    int reps = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), reps);
    // Digits too large for an int end here with an out-of-range error and give the default.
    if (error != std::errc() || end != text.data() + text.size()) return 5;
    // A negative count of repetitions means nothing: the default stands for it.
    return negative && reps != 0 ? 5 : reps;
}

std::vector<std::string> onlyFrom(const std::optional<std::string>& value) {
    std::vector<std::string> words;
    if (!value) return words;
    std::size_t start = 0;
    // A missing comma counts as one at the end of the text, so the last part needs no special
    // case. For "clicks,,pan" the commas are at 6, 7 and 11: the empty middle part is skipped, and
    // start becomes 12, past the size of 11, which ends the loop.
    while (start <= value->size()) {
        const std::size_t comma = std::min(value->find(',', start), value->size());
        if (comma > start) words.push_back(value->substr(start, comma - start));
        start = comma + 1;
    }
    return words;
}

bool selected(const std::vector<std::string>& only, const std::string& word) {
    return only.empty() || std::find(only.begin(), only.end(), word) != only.end();
}

// The maximum with 0 must be applied last: a document of 500 in a clip of 800 gives an upper limit
// of -300, which becomes 0.
double clampedScroll(double y, double documentHeight, double clipHeight) {
    return std::max(0.0, std::min(y, documentHeight - clipHeight));
}

std::optional<std::string> biggestBoard(const std::vector<std::string>& boards,
                                        const std::map<std::string, std::size_t>& counts) {
    std::optional<std::string> best;
    std::size_t most = 0;
    for (const auto& board : boards) {
        const auto found = counts.find(board);
        const std::size_t count = found == counts.end() ? 0 : found->second;
        // The first board is taken even with a count of 0, so a list with boards always yields
        // one. The strict comparison lets the earlier board keep a tie.
        if (!best || count > most) {
            best = board;
            most = count;
        }
    }
    return best;
}

Frame placedWindow(const Frame& available) {
    const double width = std::min(available.width, 1680.0);
    const double height = std::min(available.height, 1050.0);
    return {available.x + 40, available.y + 20, width, height};
}

JSONValue::Array loadAverages() {
    double loads[3] = {0, 0, 0};
    const int got = getloadavg(loads, 3);
    JSONValue::Array out;
    // getloadavg returns how many values it filled in, or -1 on failure. In either case the array
    // has three entries.
    for (int i = 0; i < 3; ++i) out.push_back(JSONValue::number(i < got ? roundHundredth(loads[i]) : 0));
    return out;
}

} // namespace roza::SpeedProbe
