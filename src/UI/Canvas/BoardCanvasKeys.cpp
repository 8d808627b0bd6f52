// The keyboard of the board canvas view: one key table that chooses tools, aligns, spaces and
// reorders things, duplicates, deletes, cancels, opens or edits the single picked thing, holds the
// space-bar hand and nudges things with the arrow keys. Letters are matched by the character they
// type, everything else by the key's place (so Option with the A key's place aligns left on any
// layout).

#include "desktop/MacKeyCodes.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"

#include <QKeyEvent>

namespace roza {

namespace {

using Tool = BoardCanvasState::Tool;
using Kind = BoardCanvasState::Kind;
using Align = BoardCanvasState::Align;

// Key events are reduced by keyInput to modifiers, a place code and a character, and handleKey
// then tries the fixed keys first and sorts the rest by modifier into commands, Option chords or
// plain letters. A false answer passes the event on to QWidget. The space bar alone spans press
// and release: spaceDown_ and spaceUsed_ carry its state from handleKey to handleKeyUp.
constexpr std::uint16_t kA = 0, kS = 1, kD = 2, kH = 4, kV = 9, kW = 13, kOne = 18, kReturn = 36, kSpace = 49,
                        kDelete = 51, kEscape = 53, kEnter = 76, kForwardDelete = 117;

} // namespace

BoardCanvasView::KeyInput BoardCanvasView::keyInput(const QKeyEvent& event) {
    KeyInput input;
    const Qt::KeyboardModifiers mods = event.modifiers();
    input.shift = mods & Qt::ShiftModifier;
    // Ctrl fills the command slot and Meta the control slot; handleKey treats the two alike, so
    // either one with D duplicates.
    input.command = mods & Qt::ControlModifier;
    input.control = mods & Qt::MetaModifier;
    input.option = mods & Qt::AltModifier;
    const QString typed = event.text();
    // Qt gives no Caps Lock flag. The key's modifier state from the window system holds it, as X11's
    // Lock bit (xkb keymaps under Wayland keep Lock at the same place); synthetic events have no such
    // state, and then a letter that arrives upper-case with Shift up tells it.
    constexpr quint32 kLockBit = 0x2;
    if (event.nativeModifiers() & kLockBit) input.capsLock = true;
    if (typed.size() == 1 && typed[0].isLetter() && typed[0].isUpper() && !input.shift) input.capsLock = true;
    // The key's place when the system gives it; synthetic events have only the Qt key.
    const std::optional<MacKeyCodes::Key> qtKey = MacKeyCodes::fromEvent(event);
    if (auto place = MacKeyCodes::codeAtPlace(event.nativeScanCode()))
        input.code = place;
    else if (qtKey)
        input.code = qtKey->code;
    if (qtKey) input.characters = qtKey->character;
    // Lower case lets Shift+M match "m". With Ctrl held the text is usually a control character
    // and not a letter, so the character from the Qt key stands.
    if (typed.size() == 1 && typed[0].isLetter()) input.characters = typed.toLower().toStdString();
    input.arrow = event.key() == Qt::Key_Left || event.key() == Qt::Key_Right || event.key() == Qt::Key_Up ||
                          event.key() == Qt::Key_Down
                      ? event.key()
                      : 0;
    input.repeat = event.isAutoRepeat();
    return input;
}

bool BoardCanvasView::handleKey(const KeyInput& key) {
    const bool cc = key.command || key.control;
    // Caps Lock defeats both tests, so no tool letter answers while it is on; the arrows do not
    // look at it.
    const bool none = !key.shift && !key.command && !key.control && !key.option && !key.capsLock;
    const bool shiftAlone = key.shift && !key.command && !key.control && !key.option && !key.capsLock;
    // Also the fallback of the other two lambdas, where it comes out false: each branch here rules
    // out command, control and Option.
    auto letters = [&]() -> bool {
        if (shiftAlone) {
            if (key.characters == "m") {
                model_.setPenKind(BoardCanvasState::PenKind::highlighter);
                chooseTool(Tool::pen);
                return true;
            }
            if (key.characters == "s") {
                chooseTool(Tool::section);
                return true;
            }
        } else if (none) {
            const std::string& c = key.characters;
            if (c == "v") return chooseTool(Tool::select), true;
            if (c == "h") return chooseTool(Tool::hand), true;
            if (c == "s") return chooseTool(Tool::note), true;
            if (c == "t") return chooseTool(Tool::text), true;
            if (c == "r" || c == "o") {
                model_.setShapeKind({},
                                    c == "r" ? BoardCanvasState::ShapeKind::box : BoardCanvasState::ShapeKind::circle);
                chooseTool(Tool::shape);
                return true;
            }
            if (c == "x" || c == "l") return chooseTool(Tool::arrow), true;
            if (c == "m") {
                model_.setPenKind(BoardCanvasState::PenKind::marker);
                chooseTool(Tool::pen);
                return true;
            }
        }
        // The arrow keys.
        if (key.arrow && !key.control && !key.option && !key.command) {
            // Shift+Left gives nudge(-10, 0) and a plain Down nudge(0, 1), as y grows downward.
            const double step = key.shift ? 10 : 1;
            const double dx = key.arrow == Qt::Key_Left ? -step : key.arrow == Qt::Key_Right ? step : 0;
            const double dy = key.arrow == Qt::Key_Up ? -step : key.arrow == Qt::Key_Down ? step : 0;
            nudge(dx, dy);
            return true;
        }
        return false;
    };
    auto commands = [&]() -> bool {
        if (key.characters == "e" && key.shift) {
            exportBoard(CanvasExport::Format::png, !pickedIds().empty());
            return true;
        }
        if (key.characters == "d") return duplicatePicked(), true;
        if (key.characters == "]" || key.characters == "[") {
            model_.state().reorder(pickedIds(), key.characters == "]");
            return true;
        }
        return letters();
    };
    auto optionKeys = [&]() -> bool {
        if (key.shift) {
            if (key.code == kV) return model_.state().spaceEvenly(pickedIds(), true), true;
            if (key.code == kH) return model_.state().spaceEvenly(pickedIds(), false), true;
            return letters();
        }
        std::optional<Align> how;
        // 0xFFFF stands for a key without a known place. Zero would not do, because it is the
        // place of A and would align left.
        switch (key.code.value_or(0xFFFF)) {
        case kA:
            how = Align::left;
            break;
        case kD:
            how = Align::right;
            break;
        case kH:
            how = Align::centre;
            break;
        case kW:
            how = Align::top;
            break;
        case kS:
            how = Align::bottom;
            break;
        case kV:
            how = Align::middle;
            break;
        default:
            break;
        }
        if (!how) return letters();
        model_.state().align(pickedIds(), *how);
        return true;
    };
    // Option together with command or control belongs to neither table and ends in letters, which
    // declines it.
    auto byModifiers = [&]() -> bool {
        if (key.option && !cc) return optionKeys();
        if (cc && !key.option) return commands();
        return letters();
    };

    // These keys are taken by place before the modifiers are sorted, so each case decides for
    // itself which modifiers matter.
    switch (key.code.value_or(0xFFFF)) {
    case kOne:
        if (shiftAlone) return zoomToFit(), true;
        return byModifiers();
    case kReturn:
    case kEnter:
        // With command or control held, Return is swallowed and does nothing.
        if (!cc) openOrEdit();
        return true;
    case kSpace:
        if (!cc) {
            // A repeat must not clear spaceUsed_, or holding the bar through a pan would still
            // open quick look on release.
            if (!key.repeat) {
                spaceDown_ = true;
                spaceUsed_ = false;
                updateCursor();
            }
            return true;
        }
        return key.option ? letters() : commands();
    case kDelete:
    case kForwardDelete:
        // Delete with Option is consumed without deleting.
        if (!key.option) deletePicked();
        return true;
    case kEscape:
        escape();
        return true;
    default:
        return byModifiers();
    }
    return false;
}

bool BoardCanvasView::handleKeyUp(const KeyInput& key) {
    if (key.code != kSpace) return false;
    // Auto-repeat can send releases while the bar is still down; they must not end the hold.
    if (key.repeat) return true;
    const bool was = spaceDown_;
    spaceDown_ = false;
    updateCursor();
    // Quick look needs a press that was seen here, no use of the bar in between, and at least one
    // grid target.
    if (was && !spaceUsed_ && grid_ && !grid_->targetIds().empty()) grid_->quickLook();
    return true;
}

void BoardCanvasView::keyPressEvent(QKeyEvent* event) {
    // QWidget ignores a key it has no use for, which lets the parent widget have it.
    if (gone_ || !handleKey(keyInput(*event))) QWidget::keyPressEvent(event);
}

void BoardCanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (gone_ || !handleKeyUp(keyInput(*event))) QWidget::keyReleaseEvent(event);
}

std::set<std::string> BoardCanvasView::pickedIds() const {
    std::set<std::string> ids;
    for (std::size_t k : pickedIndices()) ids.insert(model_.state().placed()[k].thing);
    return ids;
}

void BoardCanvasView::openOrEdit() {
    const std::vector<std::size_t> picked = pickedIndices();
    // Does nothing for an empty or a multiple pick.
    if (picked.size() != 1) return;
    const auto& entry = model_.state().placed()[picked.front()];
    if (entry.item) {
        // The grid opens a shown item that is not a font, focused as recently opened.
        if (grid_) grid_->open(*entry.item);
        return;
    }
    if (entry.kind == Kind::note || entry.kind == Kind::text || entry.kind == Kind::shape ||
        entry.kind == Kind::section)
        editThing(entry.thing);
}

// One press undoes one layer: an active band first, then a tool other than select, and only then
// the pick.
void BoardCanvasView::escape() {
    if (drag_) {
        if (auto* band = std::get_if<BandDrag>(&*drag_); band && band->active) {
            // Copied first, because `band` points into drag_ and the reset destroys it.
            const std::set<std::string> base = band->base;
            drag_.reset();
            band_.reset();
            update();
            setPicked(base);
            return;
        }
    }
    if (model_.tool() != Tool::select) {
        chooseTool(Tool::select);
        return;
    }
    setPicked({});
}

void BoardCanvasView::nudge(double dx, double dy) {
    BoardCanvasState& state = model_.state();
    // A set, so that a thing both picked and inside a picked section moves once.
    std::set<std::size_t> moving;
    for (std::size_t k : pickedIndices()) moving.insert(k);
    if (moving.empty()) return;
    if (!writable()) {
        state.refuseChange();
        return;
    }
    // Loops over a copy: indices inserted into the set being walked could be visited too, and
    // sections that were not picked would then be expanded.
    for (std::size_t k : std::set<std::size_t>(moving))
        if (state.placed()[k].kind == Kind::section)
            for (std::size_t inner : state.thingsInside(k)) moving.insert(inner);
    // Must be taken before moveThings, as it serves both the comparison and the undo step.
    const ThingList before = state.things();
    refreshMoved(state.moveThings({moving.begin(), moving.end()}, dx, dy));
    // A nudge that changed nothing adds no undo step and keeps the redo list.
    if (!sameThings(state.things(), before)) {
        // The count includes the contents of sections: one picked section holding two things makes
        // 3 and is named "Move".
        state.pushUndoStep(moving.size() == 1 ? "Nudge" : "Move", before);
        state.clearRedo();
        state.markDirty();
    }
    layoutHandles();
}

void BoardCanvasView::duplicatePicked() {
    BoardCanvasState& state = model_.state();
    // Works from the marks alone; the copies are offset by 24 both ways and become the new pick,
    // unless none were made.
    const std::set<std::string> marks = state.marks();
    if (marks.empty()) return;
    const std::set<std::string> copies = state.insertCopies(state.thingsForCopy(marks), "Duplicate", 24, 24);
    if (!copies.empty()) setPicked(copies);
}

// Items and marks go by separate routes: the grid moves items to the trash, the state deletes
// marked things. Without a grid the second still happens.
void BoardCanvasView::deletePicked() {
    if (grid_) {
        const std::vector<std::string> targets = grid_->targetIds();
        std::vector<std::string> placed;
        // Grid targets that are not placed on this board are left alone: of a, b and c with only a
        // and c placed, b stays.
        for (const std::string& id : targets)
            if (model_.state().placedAt().count(id)) placed.push_back(id);
        if (!placed.empty()) grid_->moveToTrash(placed);
    }
    // The marks of things that went are pruned by the rebuild; a refused delete keeps them picked.
    const std::set<std::string> marks = model_.state().marks();
    if (!marks.empty()) model_.state().deleteThings(marks);
}

} // namespace roza
