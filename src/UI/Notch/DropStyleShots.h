#pragma once

// The snapshot run "drop-clip": a short film of the drop target in one drop style. A pretend desk (a
// plain or pictured background under a top-bar strip with the program's tray picture) is put over the
// main window, the real notch window hangs under its strip, and a pretend pointer carrying a picture
// comes in, drags it over the offer, drops it, and leaves while the saved notice shows and goes. The
// desk's rectangle is taken from the screen 30 times a second into 144 numbered PNG frames beside
// the snapshot path ("<path>-000.png" to "<path>-143.png"), then one line tells how many were written
// and the application ends. ROZA_DROP_STYLE "box" films the box (anything else the tab),
// ROZA_NOTICE_THUMB is the carried picture (else the sample picture), ROZA_NOTICE_BACKDROP the desk's
// picture (else a plain grey desk).

#include "base/Environment.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza::DropStyleShots {

constexpr int kFrames = 144;
constexpr double kFramesPerSecond = 30;
constexpr double kDeskWidth = 560;
constexpr double kDeskHeight = 360;

// Slow in, slow out: 0 before 0, 4t³ to the middle, 1 - (2 - 2t)³ / 2 after it, 1 from 1 on.
double ease(double t);

// Where the pretend pointer is at film time `seconds`, how much of the picture it still carries
// (1: all, 0: dropped) and how much of it shows.
struct Pointer {
    QPointF at;
    double carried = 1;
    double shown = 0;
};
Pointer pointerAt(double seconds, bool box, double bar);
// The pointer's stop over the offer: lower for the box, which hangs further down.
QPointF targetFor(bool box, double bar);

// The film's notch steps, in order: 0 nothing shown, 1 the offer, 2 the offer with the drag over it,
// 3 the saved notice, 4 nothing again. The step reached at `seconds` from `step`, one at most.
int nextStep(int step, double seconds);
// Every step one tick at `seconds` takes from `step`, in order: a late tick takes each whose time has
// come, so none of the notices is skipped.
std::vector<int> stepsDue(int step, double seconds);

// The frame the film's clock is on: 30 a second, the last one 143.
int frameAt(double seconds);
// "<path>-NNN.png": frame 7 of /tmp/clip is /tmp/clip-007.png.
QString framePath(const QString& path, int frame);
// Writes `picture` as PNG under every frame number from `first` to `last`; gives how many files were
// written (a frame whose file could not be written is not counted, nor any when no PNG can be made).
int writeFrames(const QImage& picture, int first, int last, const QString& path);
// Only exactly "box" films the box.
bool filmsBox(const std::optional<std::string>& style);
// "[snapshot] drop clip <style>: <n> pictures → <path>-NNN.png"
std::string endLine(bool box, int written, const QString& path);

// Starts the film 2 s from now over `mainWindow`; the application ends once every frame is written.
void startClip(QWidget* mainWindow, const QString& path, const EnvironmentTable& environment);

} // namespace roza::DropStyleShots
