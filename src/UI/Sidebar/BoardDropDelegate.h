#pragma once

// What a board row of the sidebar does with a drag over it: the program's own items dropped on it
// move onto the board, a dragged board shows where it would land and takes that place, and
// anything from outside is saved into the board. The sidebar's view takes the drags itself and
// runs the delegate of the board row under the pointer, with the pointer's height in that row.
// Main thread only.

#include "UI/Drag/DropRead.h"

#include <Qt>

#include <string>
#include <string_view>
#include <vector>

namespace roza {

class SidebarState;

class BoardDropDelegate {
public:
    BoardDropDelegate(std::string board, SidebarState& state) : board_(std::move(board)), state_(state) {}

    const std::string& board() const { return board_; }

    // The content a board row takes, as pasteboard types: plain text, a file address, an address,
    // HTML, a picture and the program's own items (any other picture type counts as a picture).
    static const std::vector<std::string_view>& acceptedTypes();
    // Whether a drag offering these types takes part over board rows at all.
    static bool validateDrop(const std::vector<std::string>& types);
    // Whether the drag is the program's own items or one of the sidebar's boards.
    static bool fromProgram(const DropRead::Origin& origin);

    // `y` is the pointer's height below the row's top; `origin` what the drag is.
    void dropEntered(double y, const DropRead::Origin& origin);
    // The proposal: a move for the program's own items and boards, else a copy.
    Qt::DropAction dropUpdated(double y, const DropRead::Origin& origin);
    void dropExited(const DropRead::Origin& origin);
    // Whether the drop was taken.
    bool performDrop(double y, const Pasteboard& pasteboard);
    // The step entering and updating share: the landing line of a dragged board, else the row as
    // the drop target. Nothing once no mouse button is held.
    void track(double y);

private:
    std::string board_;
    SidebarState& state_;
};

} // namespace roza
