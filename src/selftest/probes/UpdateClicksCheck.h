#pragma once

// Two scripted runs of the settings window's Updates section, each over the real updater as the
// application left it after its look at launch, in the Account pane sized 760 × 1300:
// - "screen-update-clicks" drives the update row through a release offered by a stand-in host on
//   the loopback interface: offered, a click starts the download, the row counts up, and the
//   archive, not signed with the product's key, is refused and offered again. One "[update]" line
//   per step and a picture each; it ends the process with status 1 when a step failed, else 0.
// - "screen-track-clicks" clicks one side of the track choice (ROZA_TRACK_TO, "beta" by default),
//   then logs and pictures every change of the section's state line, answering the "Go back"
//   question with the keyboard when ROZA_TRACK_ANSWER asks it to, until the click has been tried
//   and the line has since stood unchanged for 140 looks in a row (one every 0.05 s); it passes no
//   verdict and ends with status 0 after its "[track] end:" line.
// Main thread only.

#include <QString>

class QWidget;

namespace roza::UpdateClicksCheck {

void run(QWidget* window, const QString& picturePath);
void runTrack(QWidget* window, const QString& picturePath);

} // namespace roza::UpdateClicksCheck
