// The board canvas view's right-click menus, its Select All, copy and paste, and Undo and Redo with
// their Edit menu titles. Rows are the program's own drawn menus; each row's action holds the view
// weakly and does nothing once it is gone.

#include "desktop/Pasteboard.h"
#include "kit/design/IconDrawing.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/Toasts.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Grid/ExportFlow.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace roza {

namespace {

using Kind = BoardCanvasState::Kind;
using Tool = BoardCanvasState::Tool;
using Align = BoardCanvasState::Align;
using NoteColor = BoardCanvasState::NoteColor;
using ShapeKind = BoardCanvasState::ShapeKind;

// The offset of a paste from the canvas's own clipboard, and of a duplicate.
constexpr double kCopyOffset = 24;

// An unknown name gives an item without an icon rather than an error: byName answers with a null
// pointer, and the drawing is copied out only when there is one.
std::optional<IconDrawing> glyph(std::string_view name) {
    if (const IconDrawing* found = IconDrawing::byName(name)) return *found;
    return std::nullopt;
}

// Shared builder of the rows below. An empty icon name skips the lookup, and a shortcut of nullopt
// leaves the row without one. The shortcut is only text stored on the item; nothing here binds a
// key, so changing the text does not change which key works.
MenuItem row(QString title, std::string_view icon, std::optional<QString> shortcut, std::function<void()> action) {
    MenuItem item(std::move(title), std::move(action));
    if (!icon.empty()) item.icon = glyph(icon);
    item.shortcut = std::move(shortcut);
    return item;
}

// A colour row's 12 × 12 swatch of the note colour.
class SwatchView : public MenuView {
public:
    explicit SwatchView(const ColourToken& token) : token_(token) {}
    QSizeF idealSize() const override { return {12, 12}; }
    void paint(QPainter& painter, const QRectF& box) const override {
        // Centred in whatever box the menu hands over: in a 20 × 20 box at the origin the square
        // runs from 4 to 16 both ways.
        const QRectF square(box.center().x() - 6, box.center().y() - 6, 12, 12);
        // The painter is the caller's, so the hint, pen and brush set here are undone again by
        // restore().
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(token_.color());
        painter.drawRoundedRect(square, 3, 3);
        painter.restore();
    }

private:
    // A reference, not a copy: the token must outlive the menu that shows the swatch. The colour
    // is asked for at each paint, not kept from construction.
    const ColourToken& token_;
};

// The order here is the order of the rows in the Colour menu.
constexpr NoteColor kNoteColours[] = {NoteColor::paper, NoteColor::gold,    NoteColor::green,
                                      NoteColor::blue,  NoteColor::magenta, NoteColor::orange};

// A number written back into a thing: rounded to a tenth, whole results as integers.
JSONValue tenth(double value) { return BoardCanvas::roundedValue(value); }

} // namespace

// --- right-click menus -------------------------------------------------------------------------------------

std::vector<MenuEntry> BoardCanvasView::contextRows(QPointF v) {
    // Editing ends before the hit test, so the rows are built from the board with the typed words
    // already in it.
    endEditing();
    const BoardCanvasState& state = model_.state();
    const Point p = camera_.toCanvas({v.x(), v.y()});
    // Things win over sections: a section is asked for only when nothing else lies under the
    // pointer. The two tests take different coordinates, thingAt the view's and sectionAt the
    // canvas's.
    std::optional<std::size_t> hit = thingAt(v);
    if (!hit) hit = sectionAt(p);
    if (!hit) return canvasRows();
    // A copy, because entry.thing is still read after setPicked below and should not depend on the
    // placed list staying as it was.
    const auto entry = state.placed()[*hit];
    // A library item's card gets the rows of the selection first and then the grid's own card
    // menu. This branch does not touch the selection itself, and without a grid only the
    // selection's rows remain.
    if (entry.item) {
        std::vector<MenuEntry> rows = selectionRows();
        if (grid_)
            for (MenuEntry& card : grid_->cardMenu(*entry.item)) rows.push_back(std::move(card));
        return rows;
    }
    // A right click on something already picked keeps the whole selection, so the rows act on all
    // of it; on anything else it replaces the selection. With A and B picked, a click on B keeps
    // both, while a click on C leaves only C picked.
    if (!pickedIds().count(entry.thing)) setPicked({entry.thing});
    std::vector<MenuEntry> rows = selectionRows();
    // Looked up again by id, since the position found by the hit test may no longer hold after the
    // selection changed. If the thing is not found, the menu has only the selection's rows.
    const auto index = model_.state().placedIndexOf(entry.thing);
    if (index)
        for (MenuEntry& thing : thingRows(*index)) rows.push_back(std::move(thing));
    return rows;
}

void BoardCanvasView::contextClick(QPointF v) {
    std::vector<MenuEntry> rows = contextRows(v);
    // The rows are built first because that also ends editing and sets the selection; those
    // effects stay even when no menu opens.
    if (rows.empty() || !window()) return;
    // Below the pointer 6 points away (above when there is more room there), inside the visible
    // frame; the secondary click that just closed a menu at this spot opens none.
    const QPointF at = mapTo(window(), v);
    MenuController::shared().openUnder(std::move(rows), QRectF(at, QSizeF(0, 0)), window(), 216, 300);
}

std::vector<MenuEntry> BoardCanvasView::selectionRows() {
    // Align and Space Evenly capture this set and so act on what was picked when the menu was
    // built. Export Selection does not: exportBoard reads the picked ids when its row is chosen.
    const std::set<std::string> ids = pickedIds();
    if (ids.empty()) return {};
    std::vector<MenuEntry> rows;
    QPointer<BoardCanvasView> self(this);
    // Counts what the state can arrange, not what is picked. With three things picked of which two
    // can be arranged, the Align menu appears but both Space Evenly rows are disabled.
    const std::size_t alignable = model_.state().arrangeable(ids).size();
    if (alignable >= 2) {
        // Makes one action per direction. The direction and the ids are captured by value because
        // the action runs long after this function has returned.
        auto align = [self, ids](Align how) {
            return [self, ids, how] {
                // The pointer is tested before gone_ is read, as gone_ is a member of the view. A
                // view that still exists but has gone_ set is left alone too.
                if (self && !self->gone_) self->model_.state().align(ids, how);
            };
        };
        auto space = [self, ids](bool down) {
            return [self, ids, down] {
                if (self && !self->gone_) self->model_.state().spaceEvenly(ids, down);
            };
        };
        MenuItem parent(QStringLiteral("Align"));
        parent.children = {
            row(QStringLiteral("Align Left"), {}, MenuGeometry::shortcutText(QStringLiteral("Alt+A")),
                align(Align::left)),
            row(QStringLiteral("Align Centres"), {}, MenuGeometry::shortcutText(QStringLiteral("Alt+H")),
                align(Align::centre)),
            row(QStringLiteral("Align Right"), {}, MenuGeometry::shortcutText(QStringLiteral("Alt+D")),
                align(Align::right)),
            MenuEntry::separator(),
            row(QStringLiteral("Align Tops"), {}, MenuGeometry::shortcutText(QStringLiteral("Alt+W")),
                align(Align::top)),
            row(QStringLiteral("Align Middles"), {}, MenuGeometry::shortcutText(QStringLiteral("Alt+V")),
                align(Align::middle)),
            row(QStringLiteral("Align Bottoms"), {}, MenuGeometry::shortcutText(QStringLiteral("Alt+S")),
                align(Align::bottom)),
            MenuEntry::separator(),
        };
        MenuItem across = row(QStringLiteral("Space Evenly Across"), {},
                              MenuGeometry::shortcutText(QStringLiteral("Alt+Shift+H")), space(false));
        MenuItem down = row(QStringLiteral("Space Evenly Down"), {},
                            MenuGeometry::shortcutText(QStringLiteral("Alt+Shift+V")), space(true));
        // Two things have a single gap between them, so there is nothing to even out; from three
        // on there are at least two gaps.
        across.isEnabled = down.isEnabled = alignable >= 3;
        parent.children.emplace_back(std::move(across));
        parent.children.emplace_back(std::move(down));
        rows.emplace_back(std::move(parent));
    }
    // Offered for any selection, even a single thing that gets no Align menu. The separator after
    // it parts these rows from the ones contextRows appends.
    rows.emplace_back(exportRow(QStringLiteral("Export Selection"), true));
    rows.push_back(MenuEntry::separator());
    return rows;
}

std::vector<MenuEntry> BoardCanvasView::thingRows(std::size_t i) {
    const BoardCanvasState& state = model_.state();
    // The index comes from an earlier lookup; one past the end gives no rows instead of reading
    // outside the list.
    if (i >= state.placed().size()) return {};
    // Both references point into the state and are used only while the rows are being built. The
    // actions capture the copied id, or read the selection later, and must not capture these.
    const auto& entry = state.placed()[i];
    const BoardCanvas::Thing& thing = state.thingOfPlaced(i);
    QPointer<BoardCanvasView> self(this);
    // Gives the actions a plain pointer, or null when the view is destroyed or has gone_ set, so
    // each one needs a single test.
    auto live = [self] { return self && !self->gone_ ? self.data() : nullptr; };
    std::vector<MenuEntry> rows;
    const std::string id = entry.thing;
    // Only these four kinds have words to edit here; for a section the same action is called
    // Rename. It takes the id of the clicked thing, whereas the rows further down act on
    // everything picked.
    if (entry.kind == Kind::note || entry.kind == Kind::text || entry.kind == Kind::shape ||
        entry.kind == Kind::section)
        rows.emplace_back(row(entry.kind == Kind::section ? QStringLiteral("Rename") : QStringLiteral("Edit Text"), {},
                              MenuGeometry::shortcutText(QStringLiteral("Enter")), [live, id] {
                                  if (auto* view = live()) view->editThing(id);
                              }));
    if (entry.kind == Kind::shape) {
        // The tick describes the clicked shape alone, but choosing a row changes all things picked
        // at that moment. In a mixed selection the tick therefore says nothing about the other
        // shapes.
        const std::optional<std::string> stored = BoardCanvas::shapeOfThing(thing);
        MenuItem parent(QStringLiteral("Shape"));
        for (const ShapeKind kind : {ShapeKind::box, ShapeKind::circle}) {
            MenuItem choice(kind == ShapeKind::box ? QStringLiteral("Box") : QStringLiteral("Circle"), [live, kind] {
                if (auto* view = live()) view->model_.setShapeKind(view->pickedIds(), kind);
            });
            // On only for the stored word: a shape whose file names neither ticks neither.
            choice.isOn = stored == std::optional<std::string>(kind == ShapeKind::box ? "box" : "circle");
            parent.children.emplace_back(std::move(choice));
        }
        rows.emplace_back(std::move(parent));
    }
    if (entry.kind == Kind::note) {
        // Ticks work as in the Shape menu: a note with no stored colour ticks no row, because an
        // empty optional does not equal one that holds a word.
        const std::optional<std::string> stored = BoardCanvas::colorOfThing(thing);
        MenuItem parent(QStringLiteral("Colour"));
        for (const NoteColor color : kNoteColours) {
            MenuItem choice(QString::fromStdString(BoardCanvasState::title(color)), [live, color] {
                if (auto* view = live()) view->model_.setNoteColor(view->pickedIds(), color);
            });
            choice.leading = std::make_shared<SwatchView>(NoteView::paperToken(color));
            choice.isOn = stored == std::optional<std::string>(std::string(BoardCanvasState::rawText(color)));
            parent.children.emplace_back(std::move(choice));
        }
        rows.emplace_back(std::move(parent));
    }
    // Kinds that got none of the rows above would otherwise start this part with a separator.
    if (!rows.empty()) rows.push_back(MenuEntry::separator());
    rows.emplace_back(
        row(QStringLiteral("Duplicate"), {}, MenuGeometry::shortcutText(QStringLiteral("Command+D")), [live] {
            if (auto* view = live()) view->duplicatePicked();
        }));
    rows.emplace_back(
        row(QStringLiteral("Bring to Front"), {}, MenuGeometry::shortcutText(QStringLiteral("Command+]")), [live] {
            // True moves the picked things to the front and false, in the next row, to the back.
            // The selection is read when the row is chosen, not when the menu is built.
            if (auto* view = live()) view->model_.state().reorder(view->pickedIds(), true);
        }));
    rows.emplace_back(
        row(QStringLiteral("Send to Back"), {}, MenuGeometry::shortcutText(QStringLiteral("Command+[")), [live] {
            if (auto* view = live()) view->model_.state().reorder(view->pickedIds(), false);
        }));
    rows.push_back(MenuEntry::separator());
    MenuItem remove = row(QStringLiteral("Delete"), "trash", MenuGeometry::deleteShortcut(), [live] {
        if (auto* view = live()) view->deletePicked();
    });
    remove.role = MenuItem::Role::destructive;
    rows.emplace_back(std::move(remove));
    return rows;
}

std::vector<MenuEntry> BoardCanvasView::canvasRows() {
    QPointer<BoardCanvasView> self(this);
    auto live = [self] { return self && !self->gone_ ? self.data() : nullptr; };
    auto tool = [live](Tool chosen) {
        return [live, chosen] {
            if (auto* view = live()) view->chooseTool(chosen);
        };
    };
    // An empty board has no content bounds, so there is nothing to fit and Zoom to Fit is
    // disabled.
    const bool anything = model_.state().contentBounds().has_value();
    std::vector<MenuEntry> rows;
    rows.emplace_back(row(QStringLiteral("Add Note"), "sticky-note", QStringLiteral("S"), tool(Tool::note)));
    rows.emplace_back(row(QStringLiteral("Add Text"), "text", QStringLiteral("T"), tool(Tool::text)));
    rows.emplace_back(row(QStringLiteral("Add Box"), "shape-square", QStringLiteral("R"), [live] {
        if (auto* view = live()) {
            // The empty set names no existing thing, so a shape that happens to be picked is not
            // turned into a box. The kind is set before the tool is chosen, so the tool starts out
            // with it.
            view->model_.setShapeKind({}, ShapeKind::box);
            view->chooseTool(Tool::shape);
        }
    }));
    rows.emplace_back(row(QStringLiteral("Add Arrow"), "connector", QStringLiteral("X"), tool(Tool::arrow)));
    rows.emplace_back(row(QStringLiteral("Draw"), "pencil", QStringLiteral("M"), [live] {
        if (auto* view = live()) {
            // Draw means the marker: the pen kind is set first, or the pen tool would start with
            // whichever kind was used last.
            view->model_.setPenKind(BoardCanvasState::PenKind::marker);
            view->chooseTool(Tool::pen);
        }
    }));
    rows.emplace_back(row(QStringLiteral("Add Section"), "section",
                          MenuGeometry::shortcutText(QStringLiteral("Shift+S")), tool(Tool::section)));
    rows.push_back(MenuEntry::separator());
    MenuItem fit =
        row(QStringLiteral("Zoom to Fit"), {}, MenuGeometry::shortcutText(QStringLiteral("Command+0")), [live] {
            if (auto* view = live()) view->zoomToFit();
        });
    fit.isEnabled = anything;
    rows.emplace_back(std::move(fit));
    rows.emplace_back(row(QStringLiteral("Actual Size"), {}, std::nullopt, [live] {
        auto* view = live();
        if (!view) return;
        // Zooms to 1 about the middle of the view, so what is in the centre stays there. The
        // fitted flag is then cleared, since the camera no longer follows from fitting the
        // content.
        view->zoomAbout(QPointF(view->width() / 2.0, view->height() / 2.0), 1);
        if (view->model_.isFitted()) view->model_.setFittedNow(false);
        view->settleCamera();
    }));
    rows.emplace_back(exportRow(QStringLiteral("Export Board"), false));
    rows.push_back(MenuEntry::separator());
    rows.emplace_back(row(QStringLiteral("View as Grid"), {}, std::nullopt, [live] {
        if (auto* view = live()) view->model_.setMode(BoardCanvas::Mode::grid);
    }));
    rows.push_back(MenuEntry::separator());
    MenuItem all =
        row(QStringLiteral("Select All"), {}, MenuGeometry::shortcutText(QStringLiteral("Command+A")), [live] {
            if (auto* view = live()) view->pickAll();
        });
    all.isEnabled = !model_.state().placed().empty();
    rows.emplace_back(std::move(all));
    return rows;
}

// One builder for both Export rows. The parent has an empty action and only opens its two formats;
// pickedOnly travels by value into each of them, and exportBoard works out the ids later.
MenuItem BoardCanvasView::exportRow(const QString& title, bool pickedOnly) {
    QPointer<BoardCanvasView> self(this);
    auto exporting = [self, pickedOnly](CanvasExport::Format format) {
        return [self, pickedOnly, format] {
            if (self && !self->gone_) self->exportBoard(format, pickedOnly);
        };
    };
    MenuItem parent = row(title, "export", std::nullopt, {});
    // Depends on the whole board having content, not on the selection, for both values of
    // pickedOnly.
    parent.isEnabled = model_.state().contentBounds().has_value();
    parent.children = {row(QStringLiteral("PNG"), {}, MenuGeometry::shortcutText(QStringLiteral("Shift+Command+E")),
                           exporting(CanvasExport::Format::png)),
                       row(QStringLiteral("PDF"), {}, std::nullopt, exporting(CanvasExport::Format::pdf))};
    return parent;
}

void BoardCanvasView::exportBoard(CanvasExport::Format format, bool pickedOnly) {
    // The chain runs from the outside in, as each pointer must be there before the next is read.
    // The grid's reading is needed because the scene is made from it as well as from the canvas
    // state.
    if (gone_ || !window() || !grid_ || !grid_->model || !grid_->model->reading()) return;
    // Must come before the scene is made, or words still being typed would be missing from the
    // export.
    endEditing();
    // No value stands for the whole board, which is different from a set that happens to be empty.
    std::optional<std::set<std::string>> ids;
    if (pickedOnly) ids = pickedIds();
    std::optional<CanvasExport::Scene> scene =
        CanvasExport::makeScene(model_.state(), ids, *grid_->model->reading(), Appearances::effective());
    if (!scene) return;
    // The scene is the board as it is now: edits while the panel is up are not exported.
    ExportFlow::hooks().savePanel(window(), CanvasExport::proposedName(model_.board(), format),
                                  [scene = std::move(*scene), format](const std::filesystem::path& file) {
                                      CanvasExport::writeFile(scene, format, file);
                                  });
}

void BoardCanvasView::pickAll() {
    std::set<std::string> ids;
    // Notes, shapes and other things of the canvas are taken without a test; library items only
    // while the grid shows them, so Select All does not pick cards that are hidden.
    for (const auto& entry : model_.state().placed())
        if (!entry.item || gridShows(*entry.item)) ids.insert(entry.thing);
    setPicked(ids);
}

// --- copy and paste ----------------------------------------------------------------------------------------

void BoardCanvasView::copyPicked() {
    if (gone_) return;
    BoardCanvasState& state = model_.state();
    std::vector<Thing> things = state.thingsForCopy(state.marks());
    if (things.empty()) {
        // Library items only: the grid copies them.
        if (grid_) grid_->copy(grid_->targetIds());
        return;
    }
    // Other programs get the texts alone, with a blank line between them. Things without text or
    // with an empty one are skipped before the break is added: "a", "" and "b" give "a", a blank
    // line and "b".
    std::string words;
    for (const Thing& thing : things) {
        const JSONValue* text = thing.fields.find("text");
        const std::string* value = text ? text->stringValue() : nullptr;
        if (!value || value->empty()) continue;
        if (!words.empty()) words += "\n\n";
        words += *value;
    }
    Pasteboard::writeGeneralText(words);
    // The count is read after the write, so it is the count of this very copy. Read before it,
    // pasteThings would take the program's own copy for somebody else's and paste plain text.
    clipboard_ = Clipboard{std::move(things), Pasteboard::changeCount()};
    // Counted from the clipboard because the list has been moved out of things. One thing shows
    // "Copied", three show "Copied 3".
    const std::size_t n = clipboard_->things.size();
    Toasts::shared().show(n == 1 ? std::string("Copied") : "Copied " + std::to_string(n), Toasts::Tone::success,
                          std::nullopt, 2);
}

void BoardCanvasView::pasteThings() {
    if (gone_) return;
    BoardCanvasState& state = model_.state();
    // The canvas's own things are pasted only while the system clipboard has not changed since
    // copyPicked. A later copy, here or in another program, changes the count and sends the paste
    // down the second path.
    if (clipboard_ && clipboard_->count == Pasteboard::changeCount()) {
        const std::set<std::string> ids = state.insertCopies(clipboard_->things, "Paste", kCopyOffset, kCopyOffset);
        // The next paste lands another step away; lines and arrows keep their one offset.
        for (Thing& thing : clipboard_->things) {
            const std::optional<Rect> frame = BoardCanvas::frameOfThing(thing);
            if (!frame) continue;
            // The stored things move along with each paste. A note copied at x 100 is pasted at
            // 124 and stored at 124, so the next paste puts it at 148. Width and height are only
            // rounded.
            thing.fields.set("x", tenth(frame->x + kCopyOffset));
            thing.fields.set("y", tenth(frame->y + kCopyOffset));
            thing.fields.set("w", tenth(frame->w));
            thing.fields.set("h", tenth(frame->h));
        }
        // When nothing was inserted the selection stays as it is instead of being cleared.
        if (!ids.empty()) setPicked(ids);
        return;
    }
    const Pasteboard pasteboard = Pasteboard::general();
    const Point at = pastePoint();
    // The order is a priority: dropped content first, then links, and plain text only if neither
    // took the paste. The first one to succeed ends it.
    if (pasteDrop(pasteboard, at) || pasteLinks(at)) return;
    std::optional<std::string> text = pasteboard.string(Pasteboard::stringType);
    if (!text) return;
    const QString trimmed = QString::fromStdString(*text).trimmed();
    // Text of nothing but spaces and line breaks makes no note.
    if (trimmed.isEmpty()) return;
    // The note goes to the middle of the view, not to the pointer as the two attempts above do. It
    // is 200 × 200, so half of that is taken off: a centre of 500, 300 puts its corner at 400,
    // 200.
    const Point c = camera_.toCanvas({width() / 2.0, height() / 2.0});
    const Thing note = BoardCanvas::noteThing(BoardCanvasState::rawText(state.noteColor()), trimmed.toStdString(),
                                              {c.x - 100, c.y - 100, 200, 200});
    const std::set<std::string> ids = state.insertCopies({note}, "Paste", 0, 0);
    if (!ids.empty()) setPicked(ids);
}

// The pointer's place if it is over the view, otherwise the view's middle, so a paste chosen from
// a menu bar still lands in sight. The pointer is mapped into the view first because rect() is in
// the view's own coordinates.
BoardCanvas::Point BoardCanvasView::pastePoint() const {
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    const QPointF v = rect().contains(pointer.toPoint()) ? pointer : QPointF(width() / 2.0, height() / 2.0);
    return camera_.toCanvas({v.x(), v.y()});
}

void BoardCanvasView::runUndoCommand(bool redo) {
    if (gone_) return;
    // Open editing is closed first, so the words being typed are part of the history before a step
    // is taken back or forward.
    endEditing();
    if (redo)
        model_.state().redo();
    else
        model_.state().undo();
}

// Answers for undo and redo only; other actions get an empty map. The last step in the list gives
// the title: a step named "Paste" reads "Undo Paste". With no steps the title is the bare word and
// the item is disabled.
QVariantMap BoardCanvasView::validateItem(const QString& action) const {
    if (action != QLatin1String("undo") && action != QLatin1String("redo")) return {};
    const bool redo = action == QLatin1String("redo");
    const auto& steps = redo ? model_.state().redoSteps() : model_.state().undoSteps();
    QString title = redo ? QStringLiteral("Redo") : QStringLiteral("Undo");
    if (!steps.empty()) title += QLatin1Char(' ') + QString::fromStdString(steps.back().name);
    return {{QStringLiteral("title"), title}, {QStringLiteral("enabled"), !steps.empty()}};
}

} // namespace roza
