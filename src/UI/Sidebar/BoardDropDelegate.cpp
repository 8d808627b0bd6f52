/*
 * Handles a drag over one board's row in the sidebar, from entry to drop. While the pointer moves,
 * a board being reordered gets a drop line at one edge of the row, and other content marks the
 * whole row as the target. Both marks live in the shared SidebarState, so a row leaving the drag
 * clears only those that name its own board. The drop itself reads its origin from the pasteboard
 * and then moves items, reorders boards or imports outside content.
 */
#include "UI/Sidebar/BoardDropDelegate.h"

#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/Sidebar/SidebarRow.h"
#include "UI/Sidebar/SidebarState.h"

#include <algorithm>

namespace roza {

namespace {

// Uses the same edge rule as the drop line in track, so a board lands on the side the line showed.
bool after(double y) { return SidebarRules::dropEdge(y, SidebarRow::kHeight) == DropEdge::after; }

} // namespace

const std::vector<std::string_view>& BoardDropDelegate::acceptedTypes() {
    static const std::vector<std::string_view> types = {
        Pasteboard::stringType, Pasteboard::fileURLType, Pasteboard::urlType,  Pasteboard::htmlType,
        Pasteboard::pngType,    Pasteboard::jpegType,    Pasteboard::tiffType, Pasteboard::itemIdsType};
    return types;
}

// An origin of Nothing also gives false, so it is treated like outside content while hovering.
bool BoardDropDelegate::fromProgram(const DropRead::Origin& origin) {
    return std::holds_alternative<DropRead::Items>(origin) || std::holds_alternative<DropRead::Board>(origin);
}

bool BoardDropDelegate::validateDrop(const std::vector<std::string>& types) {
    const auto& accepted = acceptedTypes();
    // One matching type is enough, and an image type outside the list passes by its "image/"
    // prefix.
    return std::any_of(types.begin(), types.end(), [&](const std::string& type) {
        return std::find(accepted.begin(), accepted.end(), type) != accepted.end() || type.starts_with("image/");
    });
}

void BoardDropDelegate::track(double y) {
    // Late updates after the button went up leave the state alone.
    if (!SidebarState::isMouseDown()) return;
    state_.watchDrag();
    if (const auto& dragged = state_.reordering()) {
        const DropEdge edge = SidebarRules::dropEdge(y, SidebarRow::kHeight);
        const std::vector<std::string> boards = state_.model() ? state_.model()->folders() : std::vector<std::string>{};
        // With no resulting order from movedBoards the line is removed, so a line stands only
        // where a drop would change something.
        const bool changes = SidebarRules::movedBoards(boards, *dragged, board_, edge == DropEdge::after).has_value();
        state_.setDropLine(changes ? std::optional(SidebarState::DropLine{board_, edge}) : std::nullopt);
        return;
    }
    if (state_.dropOver() != board_) state_.setDropOver(board_);
}

void BoardDropDelegate::dropEntered(double y, const DropRead::Origin& origin) {
    track(y);
    // Outside content keeps the window's overlay up while it is over board rows.
    if (!fromProgram(origin)) WindowDropState::shared().enter();
}

Qt::DropAction BoardDropDelegate::dropUpdated(double y, const DropRead::Origin& origin) {
    track(y);
    return state_.reordering() || fromProgram(origin) ? Qt::MoveAction : Qt::CopyAction;
}

void BoardDropDelegate::dropExited(const DropRead::Origin& origin) {
    // Another row may already have set its own line or highlight, which must survive this exit.
    if (const auto& line = state_.dropLine(); line && line->board == board_) state_.setDropLine(std::nullopt);
    if (state_.dropOver() == board_) state_.setDropOver(std::nullopt);
    if (!fromProgram(origin)) WindowDropState::shared().leave();
}

bool BoardDropDelegate::performDrop(double y, const Pasteboard& pasteboard) {
    // Runs before any return, so a refused drop ends the drag state too.
    state_.endDrag();
    // The window's overlay goes at once.
    WindowDropState::shared().dropped();
    const DropRead::Origin origin = DropRead::fromPasteboard(pasteboard).origin();
    if (const auto* items = std::get_if<DropRead::Items>(&origin)) {
        state_.moveItems(items->ids, board_);
        return true;
    }
    if (const auto* dragged = std::get_if<DropRead::Board>(&origin)) {
        state_.moveBoard(dragged->name, board_, after(y));
        return true;
    }
    if (std::holds_alternative<DropRead::Nothing>(origin)) return false;
    // Files and other outside content are saved into the board. Without a model nothing could be
    // saved, so the drop is refused and its source sees it fail.
    AppModel* model = state_.model();
    if (!model) return false;
    // A read-only library still returns true: the drop counts as handled, with the notice set in
    // place of an import.
    if (!model->canWriteLibrary())
        model->setLastError(std::string(kReadOnlyNotice));
    else
        WindowDrop::importToBoard(DropSnapshot::fromPasteboard(pasteboard), board_, *model);
    return true;
}

} // namespace roza
