#pragma once

// The shelf motion film ("shelf-motion" snapshot run): twelve moments of the drop shelf played in
// the running program through the calls a real drag makes (the card's drag callbacks, the shelf's
// show, drag end and hide, the model's send), each filmed and measured: when the picture starts to
// change, is half-way, 95 % of the way and settled, its biggest jump between two frames, the main
// loop's missed frames, how long the step itself held the main thread and, for the drops and the
// send, how long until a picture or the send's end showed. It judges nothing: a line a moment, a
// table of them at <prefix>.tsv, the shake table at <prefix>-shake.tsv, films when ROZA_SHELF_FILM
// (full pictures) or ROZA_MOTION_FRAMES (grey strips) is "1"; then the program ends.

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza::MotionCheck {
struct Measure;
}

namespace roza::ShelfMotion {

void run(QWidget* window, const QString& prefix);

// The photos dropped: the ROZA_SHELF_FILES folder's files (as the shelf probe lists them), else
// five 4032 × 3024 noise photos made once in the temporary folder's "roza-shelf-photos".
std::vector<std::string> photos();
// How soon the shake is told, at 3 to 6 shakes a second sampled at 60 Hz, for the low and the high
// sensitivity: "shake\tLow ms\tHigh ms" and a line a speed.
std::string shakeTable();

// The moments table: its header line of twelve cells, and a moment's line: its name, the call's
// milliseconds, the missed frames, the eight cells of the moment's motion and the milliseconds until
// its test held ("-" without one, or when it never held); each ends in a line feed.
std::string momentsHeader();
std::string momentRow(const std::string& name, long callMs, int missed, const MotionCheck::Measure& measure,
                      std::optional<double> until);

} // namespace roza::ShelfMotion
