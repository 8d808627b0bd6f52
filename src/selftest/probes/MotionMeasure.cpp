/*
 * Turns a film of grey frames into the timings of one animation, into text for the log and the
 * table, and into a strip picture. The constructor does all the measuring in one pass over frames
 * that must be in time order; `line` and `row` only format what it stored. `visiblyDifferent` is
 * also what the check's run uses to decide whether to film on, so changing its limit changes both
 * the length of a film and the verdict on it.
 */
#include "selftest/probes/MotionMeasure.h"

#include "desktop/PictureFile.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace roza::MotionCheck {

namespace {

std::string whole(double value) { return std::to_string(static_cast<long long>(std::round(value))); }

} // namespace

double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.empty()) return 0;
    const std::size_t n = std::min(a.size(), b.size());
    std::int64_t sum = 0;
    // The bytes are widened to `int` first, so 10 against 250 counts as 240 and does not wrap.
    for (std::size_t i = 0; i < n; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    // Divided by the length of `a`: {10, 20, 30, 40} against {10, 24, 30, 36} sums to 8 and gives
    // 2.
    return double(sum) / double(a.size());
}

bool visiblyDifferent(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return meanDifference(a, b) > 0.1;
}

Measure::Measure(const std::vector<FrameRecorder::Frame>& all, double since) {
    if (all.empty()) return;
    const auto& final = all.back().grey;
    const FrameRecorder::Frame* before = nullptr;
    // Searched from the end, so the first hit is the newest frame before the start. Without one
    // there is nothing to measure from, and every field keeps its default.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->time < since) {
            before = &*it;
            break;
        }
    }
    if (!before) return;
    std::vector<const FrameRecorder::Frame*> after;
    for (const auto& frame : all)
        if (frame.time >= since) after.push_back(&frame);
    frames = int(after.size());
    if (!after.empty() && after.front()->time < after.back()->time)
        fps = double(frames - 1) / (after.back()->time - after.front()->time);
    // Also guards the division below, since past this line `span` is above 0.1.
    if (!visiblyDifferent(before->grey, final)) return;
    const double span = meanDifference(before->grey, final);
    changed = true;
    double previous = 0;
    for (const auto* frame : after) {
        // With a span of 20, a frame 15 away from the end is at 0.25; one 24 away is at -0.2,
        // further off than the start.
        const double p = 1 - meanDifference(frame->grey, final) / span;
        const double ms = (frame->time - since) * 1000;
        if (!starts && p >= 0.05) starts = ms;
        if (!half && p >= 0.5) half = ms;
        if (!ninetyFive && p >= 0.95) ninetyFive = ms;
        // A dip below 99 % cancels an earlier arrival: 0.995, 0.97, 0.992, 1 settles at the third
        // frame.
        if (p < 0.99)
            settled.reset();
        else if (!settled)
            settled = ms;
        biggest = std::max(biggest, (p - previous) * 100);
        back = std::max(back, (previous - p) * 100);
        previous = p;
    }
}

std::string msText(std::optional<double> ms) { return ms ? whole(*ms) : "-"; }

std::string Measure::line(const std::string& name) const {
    if (!changed) return name + ": no visible change (" + std::to_string(frames) + " frames)";
    return name + ": starts " + msText(starts) + " \u00b7 half " + msText(half) + " \u00b7 95% " + msText(ninetyFive) +
           " \u00b7 settled " + msText(settled) + " ms \u00b7 biggest frame " + whole(biggest) + "% \u00b7 back " +
           whole(back) + "% \u00b7 " + std::to_string(frames) + " frames at " + whole(fps) + " fps";
}

std::string Measure::row() const {
    const std::string fields[] = {std::to_string(frames),
                                  whole(fps),
                                  msText(starts),
                                  msText(half),
                                  msText(ninetyFive),
                                  msText(settled),
                                  changed ? whole(biggest) : "-",
                                  changed ? whole(back) : "-"};
    std::string out;
    for (const auto& field : fields) {
        if (!out.empty()) out += '\t';
        out += field;
    }
    return out;
}

void writeStrip(const std::vector<FrameRecorder::Frame>& frames, const std::string& path, double since) {
    std::vector<const FrameRecorder::Frame*> picked;
    int index = 0;
    for (const auto& frame : frames) {
        if (frame.time < since - 0.02) continue;
        // Only frames that passed the time check are counted, so ten of them give the 1st, 4th,
        // 7th and 10th.
        if (index++ % 3 == 0) picked.push_back(&frame);
    }
    if (picked.empty()) return;
    const int width = FrameRecorder::kGreyWidth;
    const int rows = int(picked.front()->grey.size()) / width;
    if (rows <= 0) return;
    QImage strip(width, rows * int(picked.size()), QImage::Format_Grayscale8);
    strip.fill(255);
    for (std::size_t k = 0; k < picked.size(); ++k) {
        const auto& grey = picked[k]->grey;
        for (int y = 0; y < rows; ++y) {
            const std::size_t from = std::size_t(y) * width;
            // A frame shorter than the first leaves the rest of its place white.
            if (from + width > grey.size()) break;
            // Copied row by row because QImage may pad its rows to a multiple of four bytes.
            std::memcpy(strip.scanLine(int(k) * rows + y), grey.data() + from, width);
        }
    }
    writePicture(strip, QString::fromStdString(path + ".png")); // a failed write leaves no file, and says nothing
}

} // namespace roza::MotionCheck
