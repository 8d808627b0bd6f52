#pragma once

// The snapshot render "shelf-sheet": the drop shelf's card in eleven states, each under its label, and a
// twelfth cell with its actions menu open, six cells to a row on the coloured desk: idle, a drag over it,
// holding one, three fanned and 24 with +20, a drag over a held shelf, sending at 60 %, sent, a failed
// send with its reason, a repeat and a link already in Roza. One picture 1532 points wide.

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace roza {
class ShelfModel;
}

namespace roza::ShelfSheet {

// A cell of the sheet: its caption and the shelf model it draws, brought to its state through the
// model's own operations; the menu's cell draws its model's actions menu, open.
struct Cell {
    std::string label;
    std::shared_ptr<ShelfModel> model;
    bool menu = false;
};

// The eleven states in their order, then the menu's cell.
std::vector<Cell> cells();

// Renders the sheet to `path`, prints "[snapshot] shelf sheet, desktop <dark or light>, 11 phases,
// 12 cards → <path>" and ends the application.
void render(const QString& path);

} // namespace roza::ShelfSheet
