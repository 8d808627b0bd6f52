#pragma once

// The snapshot render "drop-box-sheet": eight states of the drop target under the top bar, side by
// side in two rows of four, each under its label: the box waiting for a drop and with a drag over it,
// then the notices that follow a drop, drawn as the tab. One picture 1640 points wide.

#include "UI/Notch/plain/NotchRules.h"

#include <QString>

#include <string>
#include <vector>

namespace roza::DropBoxSheet {

struct State {
    std::string label;
    NotchMessage message;
    bool dragOver = false;
};
// The eight states, in the sheet's order.
std::vector<State> states();

// Prints "[snapshot] drop box sheet, 8 states", renders the sheet to `path` and ends the application.
void render(const QString& path);

} // namespace roza::DropBoxSheet
