#pragma once

// The snapshot render "shelf-sheet": eleven states of the drop shelf's card side by side in two
// rows, each under its label: empty, a drag over it, one, three and six things held, a repeat, a
// drag over a full card, sending, sent, refused and a send that left one file behind. One picture
// 1532 points wide.

#include <QString>

namespace roza::ShelfSheet {

inline constexpr int stateCount = 11;

// Prints "[snapshot] shelf sheet, 11 states", renders the sheet to `path` and ends the application.
void render(const QString& path);

} // namespace roza::ShelfSheet
