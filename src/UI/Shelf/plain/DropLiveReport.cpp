/*
 * Builds the log line in steps that share no state: preferenceFacts fills the three preference
 * fields of a Facts, windowFrame computes a frame from its arguments alone, and line joins the
 * fields through frameText and numberText.
 */
#include "UI/Shelf/plain/DropLiveReport.h"

#include "UI/Shelf/plain/ShakeDetector.h"

#include <algorithm>
#include <charconv>

namespace roza::DropLiveReport {

namespace {

const char* yesNo(bool value) { return value ? "true" : "false"; }

} // namespace

Facts preferenceFacts(const Prefs& prefs, const std::optional<std::string>& styleOverride) {
    Facts facts;
    const JSONValue style = prefs.value(PrefKeys::dropStyle);
    facts.style = style.stringValue() ? *style.stringValue() : "tab";
    // An override changes only this flag, so a stored "tab" with the override "box" reports style
    // tab, chosen true.
    facts.chosenBox = styleOverride.value_or(facts.style) == "box";
    facts.on = DragShake::watchesMenuBar(prefs);
    return facts;
}

std::string numberText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string written(text, end);
    // to_chars writes 100 without a point, so it becomes "100.0"; the "e" and "n" leave 1e+30, inf
    // and nan as they are.
    if (written.find_first_of(".en") == std::string::npos) written += ".0";
    return written;
}

NotchRules::Frame windowFrame(const NotchRules::Frame& anchor, const NotchRules::Frame& screen, bool boxed) {
    const double width = boxed ? 248 : 640;
    const double height = boxed ? 142 : 260;
    // The right edge is applied last: boxed, on a screen from 0 to 1440 with the anchor centred at
    // 1420, x goes from 1296 to 1192.
    const double x =
        std::min(screen.x + screen.width - width, std::max(screen.x, anchor.x + anchor.width / 2 - width / 2));
    return {x, anchor.y - height, width, height};
}

std::string frameText(const NotchRules::Frame& frame) {
    return "(" + numberText(frame.x) + ", " + numberText(frame.y) + ", " + numberText(frame.width) + ", " +
           numberText(frame.height) + ")";
}

std::string line(const Facts& facts) {
    return "[drop-live] style " + facts.style + " chosen " + yesNo(facts.chosenBox) + " on " + yesNo(facts.on) +
           " shape " + facts.shape + " boxed " + yesNo(facts.boxed) + " offering " + yesNo(facts.offering) +
           " message " + facts.message.value_or("none") + " anchor " + frameText(facts.anchor) + " window " +
           frameText(facts.window);
}

} // namespace roza::DropLiveReport
