/*
 * Drives a live board canvas with made-up mouse, wheel and key events and prints a pass or fail
 * line for each thing it expects to see. `install` puts `run` into the view's hook. `run` first
 * plays the synchronous scenarios in `Probe`, which judge the state straight after each event; if
 * the canvas suits them it saves and queues a `Task` that drops files, pastes and plays media
 * while the event loop runs. Both build on `Driver`, which makes the events and does the look-ups.
 * The task can outlive the view's good health, so it asks whether the view is still there after
 * every wait.
 */
#include "selftest/probes/CanvasLiveProbe.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "desktop/RunEnd.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/groups/CanvasGroup.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Canvas/NoteView.h"
#include "UI/Drag/DropRead.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <unordered_set>

namespace roza::CanvasLiveProbe {

namespace {

using Kind = BoardCanvasState::Kind;
using Tool = BoardCanvasState::Tool;
using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;

// Only reports: a failed line does not stop the run, so a caller that cannot go on has to return
// by itself.
void check(const std::string& label, bool ok) {
    RunEnd::say(std::string("[canvas-probe] ") + (ok ? "✓ " : "✗ ") + label);
}

// The events the probe makes and the look-ups it reads, over one canvas view.
class Driver {
public:
    // Holds plain references, so it must not be used once the view is destroyed; `Task` adds a
    // guarded pointer for that.
    explicit Driver(BoardCanvasView& view) : view_(view), model_(view.model()), state_(view.model().state()) {}

protected:
    // --- events --------------------------------------------------------------------------------------
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers) {
        // Qt's convention: a move names no causing button but reports the left one as held, while
        // a release names the left button and reports none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton) : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, at, view_.mapToGlobal(at), button, buttons, modifiers);
        // `sendEvent` delivers before it returns, which is why the scenarios can judge the result
        // on the very next line.
        QCoreApplication::sendEvent(&view_, &event);
    }
    void down(QPointF at, Qt::KeyboardModifiers modifiers = {}) { mouse(QEvent::MouseButtonPress, at, modifiers); }
    void moved(QPointF at, Qt::KeyboardModifiers modifiers = {}) { mouse(QEvent::MouseMove, at, modifiers); }
    void up(QPointF at, Qt::KeyboardModifiers modifiers = {}) { mouse(QEvent::MouseButtonRelease, at, modifiers); }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        down(at, modifiers);
        up(at, modifiers);
    }
    // Down with no flags, a third of the way and the rest with them, up with them.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        down(from);
        // For a drag of (150, 60) the moves are at (50, 20) and then at the full distance, so the
        // view sees the drag under way before it ends.
        moved(from + (to - from) / 3, modifiers);
        moved(to, modifiers);
        up(to, modifiers);
    }
    // The pointer moved there with no button down: the cursor and the hover follow it.
    void hover(QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, view_.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view_, &event);
    }
    void pointAndClick(QPointF at) {
        hover(at);
        click(at);
    }
    // One step of a trackpad's scroll, in pixels, over the middle of the view.
    void scroll(QPoint pixels) {
        const QPointF at(view_.width() / 2.0, view_.height() / 2.0);
        // The same numbers go in as pixel delta and angle delta.
        QWheelEvent event(at, view_.mapToGlobal(at), pixels, pixels, Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate,
                          false);
        QCoreApplication::sendEvent(&view_, &event);
    }
    void key(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
        // A press alone, with no release, sent to the canvas view itself whatever holds the
        // keyboard focus.
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
        QCoreApplication::sendEvent(&view_, &event);
    }

    // --- look-ups ----------------------------------------------------------------------------------------
    QPointF viewOf(Point p) const {
        const Point v = view_.camera().toView(p);
        return {v.x, v.y};
    }
    QRectF viewOf(const Rect& r) const {
        const Rect v = view_.camera().toView(r);
        return {v.x, v.y, v.w, v.h};
    }
    // An item that is not placed gives a default rectangle, so a comparison in a check can fail
    // instead of the probe crashing.
    Rect frameOfItem(const std::string& item) const { return SelfTest::frameOfItem(state_, item).value_or(Rect{}); }
    Rect frameOfThing(const std::string& id) const {
        // `placedBy` maps a thing's id to its index in `placed`. Indexes are looked up afresh each
        // time, since adding, deleting and undoing change that list.
        auto at = state_.placedBy().find(id);
        return at == state_.placedBy().end() ? Rect{} : state_.placed()[at->second].frame;
    }
    const BoardCanvas::Thing* thingOf(const std::string& id) const {
        auto at = state_.placedBy().find(id);
        return at == state_.placedBy().end() ? nullptr : &state_.thingOfPlaced(at->second);
    }
    std::string textOf(const std::string& id) const {
        const BoardCanvas::Thing* thing = thingOf(id);
        return thing ? BoardCanvas::textOfThing(*thing) : std::string();
    }
    bool isPlaced(const std::string& id) const { return state_.placedBy().count(id) > 0; }
    std::vector<std::string> picked() const {
        // The picks are read from the grid controller, so without one the list is empty.
        GridController* grid = view_.gridController();
        return grid ? grid->targetIds() : std::vector<std::string>{};
    }
    QPointF centre(const Rect& r) const { return viewOf(Point{r.x + r.w / 2, r.y + r.h / 2}); }
    QPointF centreOfItem(const std::string& item) const { return centre(frameOfItem(item)); }
    CardView* cardOfItem(const std::string& item) const {
        // Goes from the item to its place in `placed`, then by that entry's thing to the card;
        // null when the item is not placed.
        auto at = state_.placedAt().find(item);
        return at == state_.placedAt().end() ? nullptr : view_.cardOf(state_.placed()[at->second].thing);
    }
    // The library items the board's canvas knows.
    std::unordered_set<std::string> itemKeys() const {
        // Taken before an action so that `newItem` can tell afterwards what the action brought.
        std::unordered_set<std::string> keys;
        for (const auto& [id, item] : state_.items()) keys.insert(id);
        return keys;
    }
    // The first item the canvas knows that is not among `before`.
    std::optional<std::string> newItem(const std::unordered_set<std::string>& before) const {
        for (const auto& [id, item] : state_.items())
            if (!before.count(id)) return id;
        return std::nullopt;
    }
    // The note editor that holds the window's keyboard; none when something else holds it.
    NoteEditor* editor() const { return qobject_cast<NoteEditor*>(view_.window()->focusWidget()); }
    // Ends the typing as Escape does; the end lets go of the editor's hooks, so it runs from a copy.
    static void finish(NoteEditor& typing) {
        const auto end = typing.onEnd;
        if (end) end(typing.toPlainText());
    }
    void undo(int times = 1) {
        // Calls the state directly, not through a key, so a check on undo does not hang on the
        // shortcut.
        for (int i = 0; i < times; ++i) state_.undo();
    }

    BoardCanvasView& view_;
    BoardCanvasModel& model_;
    BoardCanvasState& state_;
};

// The scenarios that need no waiting. They run in order on the same board and compare counts taken
// at their own start, so things drawn by one have to be undone before the next begins.
class Probe : private Driver {
public:
    using Driver::Driver;

    // The synchronous scenarios; false when the canvas is not one the probe can work on.
    bool run() {
        const auto& placed = state_.placed();
        // A view that was never shown in a window of the desktop has no window to take events.
        if (placed.size() < 3 || !view_.window()->windowHandle() || !placed.front().item) {
            check("needs three pictures on a canvas", false);
            return false;
        }
        picturesNotesAndUndo();
        boxesArrowsAndSections();
        return true;
    }

private:
    // --- pictures, notes and undo ------------------------------------------------------------------------
    void picturesNotesAndUndo() {
        // `run` has made sure the first entry has an item, so this dereference holds.
        const std::string picture = *state_.placed().front().item;
        // Pointer distances are in view pixels and frames in canvas points. At a zoom of 0.5, a
        // drag of 150 pixels has to move the picture 300 points.
        const double zoom = view_.camera().zoom;
        const Rect before = frameOfItem(picture);

        QPointF from = centre(before);
        // Control keeps the drag from snapping to neighbours, which would change the distance
        // being measured.
        drag(from, from + QPointF(150, 60), Qt::ControlModifier);
        const Rect moved = frameOfItem(picture);
        check("dragging a picture moves it by the pointer's distance",
              std::abs(moved.x - before.x - 150 / zoom) < 0.5 && std::abs(moved.y - before.y - 60 / zoom) < 0.5 &&
                  picked() == std::vector<std::string>{picture});

        const QRectF movedView = viewOf(moved);
        // The width is judged against the 80 pixels across; the height is judged only by the kept
        // ratio, so the 10 pixels down do not enter the sum.
        drag(movedView.bottomRight(), movedView.bottomRight() + QPointF(80, 10), Qt::ControlModifier);
        const Rect resized = frameOfItem(picture);
        check("the corner handle resizes it, keeping its shape",
              std::abs(resized.w - (moved.w + 80 / zoom)) < 0.5 &&
                  std::abs(resized.w / resized.h - moved.w / moved.h) < 0.01);

        // Takes back the resize first and then the move, which leaves the move as the last entry
        // on the redo list.
        undo(2);
        check("Undo twice puts it back where it was", frameOfItem(picture) == before && !state_.redoSteps().empty() &&
                                                          state_.redoSteps().back().name == "Move Picture");

        // Copies, not references, so the two entries stay as they were while the band is drawn and
        // judged.
        const auto second = state_.placed()[1], third = state_.placed()[2];
        const QRectF both = viewOf(second.frame).united(viewOf(third.frame));
        // Starts 8 pixels outside the box around both pictures, so the press lands on neither of
        // them and begins a band instead of a drag.
        drag(both.topLeft() - QPointF(8, 8), both.bottomRight() + QPointF(8, 8));
        const std::vector<std::string> band = picked();
        auto has = [&](const std::optional<std::string>& item) {
            return std::find(band.begin(), band.end(), item.value_or("")) != band.end();
        };
        // Other pictures may lie in between, so the check asks that these two are among the picks,
        // not that they are the only ones.
        check("a rubber band picks what it touches", has(second.item) && has(third.item));

        const double left = state_.placed()[1].frame.x;
        // The nudge is in canvas points, so unlike the drags it is not divided by the zoom. It is
        // not undone later, which does no harm to the counts below.
        key(Qt::Key_Right, QString(), Qt::ShiftModifier);
        check("⇧→ nudges the picked pictures 10 points", std::abs(state_.placed()[1].frame.x - (left + 10)) < 0.01);

        key(Qt::Key_Escape, QStringLiteral("\x1b"));
        check("Escape lets go of the picks", picked().empty());

        // Measured before the note exists, so that the click, 200 points to the right of
        // everything, falls on empty canvas.
        const Rect bounds = state_.contentBounds().value_or(Rect{});
        key(Qt::Key_S, QStringLiteral("s"));
        check("S picks the note tool", model_.tool() == Tool::note);

        // The count the undo checks start from: n + 1 with the note, n + 2 with its copy, n + 1
        // after Delete, n + 2 after the first Undo, and n again after three more.
        const std::size_t n = state_.placed().size();
        click(viewOf(Point{bounds.maxX() + 200, bounds.y + 120}));
        const auto& after = state_.placed();
        // The newest entry is judged as the note whatever the click added: a click that placed two
        // things, or none, shows in the lines below rather than hiding them.
        const std::string note = after.empty() ? std::string() : after.back().thing;
        check("a click puts a note there and starts typing", after.size() == n + 1 && after.back().kind == Kind::note &&
                                                                 view_.editing() && view_.editing()->thing == note &&
                                                                 model_.tool() == Tool::select);
        // Without a note the typing, copying and deleting below would act on something else, so
        // the scenario ends here.
        if (note.empty() || !isPlaced(note)) return;

        // Text goes straight into the editor and the typing is ended through its hook, so neither
        // depends on key events reaching the right widget.
        if (NoteEditor* typing = editor()) {
            typing->insertPlainText(QStringLiteral("Lead with the poster"));
            finish(*typing);
        }
        check("typing goes on the note, Escape keeps it", textOf(note) == "Lead with the poster" && !view_.editing());

        key(Qt::Key_D, QStringLiteral("d"), Qt::ControlModifier);
        check("⌘D duplicates the note", state_.placed().size() == n + 2 && state_.placed().back().kind == Kind::note);
        key(Qt::Key_Backspace, QStringLiteral("\x7f"));
        check("Delete takes the copy away", state_.placed().size() == n + 1);
        undo();
        check("Undo brings it back", state_.placed().size() == n + 2);
        // Three steps, newest first: the copy, the typed text, the note itself.
        undo(3);
        check("Undo again takes the typing, then the note, away", state_.placed().size() == n);
    }

    // --- boxes, arrows, pen, sections, snapping, align and zoom -------------------------------------------
    void boxesArrowsAndSections() {
        // Kept as it is now. The content grows as things are drawn, and a fresh value would shift
        // every later position given to `at`.
        const Rect b = state_.contentBounds().value_or(Rect{});
        const std::size_t m = state_.placed().size();
        // Offsets are in canvas points from the content's top right corner and go through the
        // camera at the moment of the call, so they hold at any zoom.
        auto at = [&](double dx, double dy) { return viewOf(Point{b.maxX() + dx, b.y + dy}); };
        // Reads the end of the placed list and returns a copy, which stays usable as later steps
        // add, move and remove things.
        auto newest = [&]() -> std::optional<BoardCanvasState::Placed> {
            if (state_.placed().empty()) return std::nullopt;
            return state_.placed().back();
        };

        key(Qt::Key_R, QStringLiteral("r"));
        drag(at(100, 40), at(260, 140));
        const auto box1 = newest();
        // From 100 to 260 across is 160 points, whatever the zoom.
        check("R and a drag draw a box that size",
              box1 && box1->kind == Kind::shape && std::abs(box1->frame.w - 160) < 1 && model_.tool() == Tool::select);
        key(Qt::Key_R, QStringLiteral("r"));
        drag(at(500, 40), at(660, 140));
        const auto box2 = newest();
        key(Qt::Key_X, QStringLiteral("x"));
        // (180, 90) is the middle of the first box and (580, 90) the middle of the second, so both
        // ends of the arrow are let go on a box.
        drag(at(180, 90), at(580, 90));
        const auto arrow = newest();
        bool holds = false;
        if (arrow && box1 && box2)
            if (const BoardCanvas::Thing* thing = thingOf(arrow->thing)) {
                // An end that holds a thing carries its id. Both are compared, so an arrow drawn
                // the wrong way round fails as well.
                const auto from = BoardCanvas::fromEnd(*thing), to = BoardCanvas::toEnd(*thing);
                holds = from && to && from->thingID() && to->thingID() && *from->thingID() == box1->thing &&
                        *to->thingID() == box2->thing;
            }
        check("X and a drag from box to box draw an arrow holding both", holds);

        if (box2 && arrow && isPlaced(arrow->thing)) {
            // The end's height before the box moves. The pointer goes down 200 points and the
            // limit works out at y + 149 for any zoom, which leaves room for snapping, since this
            // drag does not hold Control.
            const double y = state_.placed()[state_.placedBy().at(arrow->thing)].b.y;
            drag(at(580, 90), at(580, 290));
            const double zoom = view_.camera().zoom;
            // If the arrow has gone, the old height is used, and the check then fails.
            const double now = isPlaced(arrow->thing) ? state_.placed()[state_.placedBy().at(arrow->thing)].b.y : y;
            check("dragging the box drags the arrow's end", now > y + zoom * (150 / zoom) - 1 && isPlaced(box2->thing));
        }

        key(Qt::Key_M, QStringLiteral("m"));
        // Pen lines are counted by kind instead of taking the newest entry.
        auto pens = [&] {
            return std::count_if(state_.placed().begin(), state_.placed().end(),
                                 [](const auto& entry) { return entry.kind == Kind::pen; });
        };
        const auto pensBefore = pens();
        drag(at(100, 400), at(300, 460));
        check("M and a drag draw a pen line, and the pen stays in hand",
              pens() == pensBefore + 1 && model_.tool() == Tool::pen);

        key(Qt::Key_Escape, QStringLiteral("\x1b"));
        key(Qt::Key_S, QStringLiteral("S"), Qt::ShiftModifier);
        check("⇧S picks the section tool", model_.tool() == Tool::section);

        // Runs from (60, 10) to (330, 200), right around the first box, which spans 100 to 260
        // across and 40 to 140 down. The checks below need the box inside the section.
        drag(at(60, 10), at(330, 200));
        if (NoteEditor* typing = editor()) {
            typing->setPlainText(QStringLiteral("Ideas"));
            finish(*typing);
        }
        // A new section is looked for at the front of the placed list, where the other new things
        // are read from the back.
        const auto section =
            state_.placed().empty() ? std::nullopt : std::optional<BoardCanvasState::Placed>(state_.placed().front());
        check("a dragged section is named as it is made",
              section && section->kind == Kind::section && textOf(section->thing) == "Ideas");

        if (section && box1) {
            key(Qt::Key_Escape, QStringLiteral("\x1b"));
            // The press at (70, 30) is inside the section but left of and above the box, and the
            // band then covers the whole box. It must not take the press as a drag of the section.
            drag(at(70, 30), at(280, 150));
            const std::set<std::string> marks = state_.marks();
            check("a band drawn inside a section picks what is on it, not the section",
                  marks.count(box1->thing) && !marks.count(section->thing));
            key(Qt::Key_Escape, QStringLiteral("\x1b"));
            // (75, 185) is within the section, left of the box and below it.
            click(at(75, 185));
            check("a click inside a section, away from what is on it, picks the section",
                  state_.marks() == std::set<std::string>{section->thing});
            key(Qt::Key_Backspace, QStringLiteral("\x7f"));
            check("Delete takes the section away and leaves what was in it",
                  !isPlaced(section->thing) && isPlaced(box1->thing));
            undo();
            check("Undo brings the section back", isPlaced(section->thing));
            // The section has just been deleted and brought back, so its index is looked up again
            // for the label.
            if (isPlaced(section->thing)) {
                // The label's frame is worked out for a given zoom, so it is asked for at the
                // present one.
                const QRectF label =
                    viewOf(state_.sectionLabelFrame(state_.placedBy().at(section->thing), model_.zoom()));
                const Rect box = frameOfThing(box1->thing);
                const QPointF grab(label.left() + 10, label.center().y());
                // 100 pixels down with Control held, so the box has to move exactly 100 divided by
                // the zoom, with no snapping in between.
                drag(grab, grab + QPointF(0, 100), Qt::ControlModifier);
                check("dragging a section by its name carries the box inside it",
                      std::abs(frameOfThing(box1->thing).y - (box.y + 100 / view_.camera().zoom)) < 1);
            }
        }

        const std::string a = state_.addNote({200, 800}).value_or("");
        const std::string bNote = state_.addNote({560, 860}).value_or("");
        // Brings both new notes into view so that events can reach them. It may change the zoom,
        // which is why the blocks below read it again.
        view_.zoomToFit();
        {
            const double zoom = view_.camera().zoom;
            // The view distance that leaves the second note's left edge 3 pixels right of the
            // first one's right edge. Say the zoom is 0.5 and the edges are at 560 and 400: 0.5 ×
            // (6 − 160) = −77, where −80 would make them touch. Snapping has to close the last 3.
            const double g = zoom * (3 / zoom + frameOfThing(a).maxX() - frameOfThing(bNote).x);
            const QPointF start = centre(frameOfThing(bNote));
            down(start);
            moved(start + QPointF(g / 2, 0));
            moved(start + QPointF(g, 0));
            // Read before the button goes up, because the guide has to be gone after the release.
            const bool showing = !view_.guides().empty();
            up(start + QPointF(g, 0));
            check("a note dragged 3 points from another's edge snaps onto it, with a guide line",
                  std::abs(frameOfThing(bNote).x - frameOfThing(a).maxX()) < 0.06 && showing && view_.guides().empty());
        }
        {
            const double zoom = view_.camera().zoom;
            const QPointF start = centre(frameOfThing(bNote));
            // The notes touch after the snap, so this drag starts from a known place. It goes 40
            // pixels out and back to 3 from the start; positions count from the press, not from
            // the last move. Control must leave the gap of 3 pixels open.
            down(start);
            moved(start + QPointF(40, 0), Qt::ControlModifier);
            moved(start + QPointF(3, 0), Qt::ControlModifier);
            up(start + QPointF(3, 0), Qt::ControlModifier);
            check("holding ⌘ drags without snapping",
                  std::abs(frameOfThing(bNote).x - (frameOfThing(a).maxX() + 3 / zoom)) < 0.06);
        }
        click(centre(frameOfThing(a)));
        // Shift adds the second note to the picks, so aligning has two notes to work on.
        click(centre(frameOfThing(bNote)), Qt::ShiftModifier);
        key(Qt::Key_A, QStringLiteral("a"), Qt::AltModifier);
        check("⌥A lines the picked notes up on their left edges", frameOfThing(a).x == frameOfThing(bNote).x &&
                                                                      !state_.undoSteps().empty() &&
                                                                      state_.undoSteps().back().name == "Align Left");

        // How many steps there are depends on which checks found their things, so the loop goes by
        // the count of placed things and not by a number of undos. It also ends when the undo list
        // is empty or an undo changes nothing, so it cannot run for ever.
        while (state_.placed().size() > m && !state_.undoSteps().empty()) {
            const std::size_t steps = state_.undoSteps().size();
            state_.undo();
            if (state_.undoSteps().size() == steps) break; // refused
        }
        check("Undo takes all of it away again", state_.placed().size() == m);

        const double zoom = view_.camera().zoom;
        view_.zoomStep(true);
        // Gathers the cards built at the moment; notes are not among them. An empty list fails the
        // check, since `all_of` would pass it.
        std::vector<const CardView*> cards;
        for (const auto& [id, built] : view_.built())
            if (built.card) cards.push_back(built.card.get());
        const double now = view_.camera().zoom;
        check("zoomed in, a picture's corners grow with it, as a note's do",
              now > zoom && !cards.empty() && std::all_of(cards.begin(), cards.end(), [&](const CardView* card) {
                  return std::abs(card->look.scale - now) < 0.0001;
              }));
        // Steps back out, so the drops that follow do not start from the enlarged view.
        view_.zoomStep(false);
    }
};

// What the task after the synchronous pass carries: the drop's read, the pasted picture and the
// folder the dropped files are kept in.
struct Arrivals {
    // Stays on disk after the run.
    std::filesystem::path folder;
    // Already read from its pasteboard, which can go before the drop is made.
    DropSnapshot dropped;
    Point dropAt;
    // The paste is read only when it happens, so this pasteboard has to live until then; the task
    // lets go of it afterwards.
    std::unique_ptr<SelfTest::PrivatePasteboard> pasted;
    Point pasteAt;
};

// One item holding one type, the file's URL, as a file manager offers a dragged file.
Pasteboard::Written fileOnPasteboard(const std::filesystem::path& file) {
    return {{{std::string(Pasteboard::fileURLType),
              QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString()}}};
}

// The drops, the paste and the media steps, one after another on the main thread; between steps the
// event loop runs the program's own work (saving, placing, playing). It ends early when the view goes.
class Task : private Driver {
public:
    // The base class gets the reference for its work, and the guarded pointer beside it is what
    // tells later whether that reference may still be used.
    Task(BoardCanvasView& view, Arrivals arrivals) : Driver(view), view(&view), arrivals_(std::move(arrivals)) {}

    void run() {
        // False means the view went, not that the check failed, so a failed drop still lets the
        // paste and the media steps run.
        if (!expectArrival(
                "a file dropped on the canvas", [this](Point at) { view_.saveDrop(arrivals_.dropped, at); },
                arrivals_.dropAt))
            return;
        if (!expectArrival(
                "a pasted picture", [this](Point at) { view_.pasteDrop(arrivals_.pasted->read(), at); },
                arrivals_.pasteAt))
            return;
        arrivals_.pasted.reset();
        runMedia();
        if (alive()) model_.saveNow(true);
    }

    // Becomes null when the view is destroyed. The references in `Driver` cannot show that, so
    // `alive` has to be asked after each wait before they are used.
    QPointer<BoardCanvasView> view;

private:
    bool alive() const { return view && !view->gone(); }
    // Lets the event loop run a while; whether the view is still there.
    bool pause(int milliseconds) {
        // Anything can happen to the view in here, its closing included, so callers have to heed
        // the result.
        SelfTest::sleepFor(milliseconds);
        return alive();
    }

    // Runs the action at the point and judges the first new item once it is placed: its centre within
    // a point of where it was let go, and it alone picked. False when the view went meanwhile.
    bool expectArrival(const std::string& label, const std::function<void(Point)>& action, Point at) {
        const std::string line = label + " is saved to the board, lands where it was let go, and is picked";
        const auto before = itemKeys();
        action(at);
        // Fifty waits of 200 ms, so up to 10 s.
        for (int tries = 0; tries < 50; ++tries) {
            if (!pause(200)) return false;
            const std::optional<std::string> fresh = newItem(before);
            // The canvas can know an item before it has a place; until both are true there is no
            // frame to judge.
            if (!fresh || !state_.placedAt().count(*fresh)) continue;
            const Rect frame = frameOfItem(*fresh);
            // `at` is where the picture's middle belongs, so half the size is added to its corner.
            // A 120 by 90 picture let go at (300, 200) should start at (240, 155).
            check(line, std::abs(frame.x + frame.w / 2 - at.x) <= 1 && std::abs(frame.y + frame.h / 2 - at.y) <= 1 &&
                            picked() == std::vector<std::string>{*fresh});
            return true;
        }
        // Out of time is a failed check, but the view is still there, so the answer is true and
        // the task goes on.
        check(line, false);
        return true;
    }

    // Drops the file at the canvas point as a drag from another program would; the new item once its
    // card is built, none after 10 s.
    std::optional<std::string> dropFile(const std::filesystem::path& file, Point at) {
        const auto before = itemKeys();
        {
            // The pasteboard lives only for this block, since the snapshot is taken before the
            // wait starts.
            SelfTest::PrivatePasteboard dragged;
            dragged.write({fileOnPasteboard(file)});
            view_.saveDrop(DropSnapshot::fromPasteboard(dragged.read()), at);
        }
        for (int tries = 0; tries < 50; ++tries) {
            if (!pause(200)) return std::nullopt;
            // Waits for the card and not just the place, because the media checks read the card.
            if (const std::optional<std::string> fresh = newItem(before); fresh && cardOfItem(*fresh)) return fresh;
        }
        return std::nullopt;
    }

    // One disc serves as both buttons: `state.playing` tells which it shows, while `playing` asks
    // the card whether it really runs. The checks compare the two, and a missing card counts as
    // neither.
    static bool showsPause(const CardView* card) { return card && !card->playDisc.hidden && card->state.playing; }
    static bool showsPlay(const CardView* card) { return card && !card->playDisc.hidden && !card->state.playing; }
    static bool playing(const CardView* card) { return card && card->isPlaying(); }

    // A looping GIF and a short video dropped side by side: how their cards play, pause and rest.
    void runMedia() {
        const std::filesystem::path gifFile = arrivals_.folder / "moving.gif";
        const std::filesystem::path videoFile = arrivals_.folder / "clip.mp4";
        bool made = SelfTest::makeMovingGIF(gifFile);
        if (made) {
            // The video is made by a child tool; the event loop keeps running meanwhile.
            auto making = std::async(std::launch::async, [videoFile] { return SelfTest::makeShortVideo(videoFile); });
            while (making.wait_for(std::chrono::seconds(0)) != std::future_status::ready) SelfTest::sleepFor(20);
            // The future is ready by now, so this does not block.
            made = making.get();
        }
        // Asked before the outcome is reported: when the view went during the waiting, the run
        // ends without a line.
        if (!alive()) return;
        if (!made) {
            check("a GIF and a video can be made for the check", false);
            return;
        }

        // A copy, so the two drop points stay 200 canvas points either side of the same middle,
        // wherever the view is when the video is dropped.
        const CanvasCamera camera = view_.camera();
        const Point middle = camera.toCanvas({view_.width() / 2.0, view_.height() / 2.0});
        const std::optional<std::string> gif = dropFile(gifFile, {middle.x - 200, middle.y});
        if (!alive()) return;
        if (!gif) {
            check("a dropped GIF lands on the canvas", false);
            return;
        }
        if (!pause(300)) return;
        // The view owns its cards, so the pointer is looked up again after waits and presses, not
        // kept.
        const CardView* card = cardOfItem(*gif);
        check("a GIF on the canvas plays by itself, with no button over it", playing(card) && card->playDisc.hidden);

        hover(centreOfItem(*gif));
        check("with the pointer on it, a pause button shows in its middle", showsPause(cardOfItem(*gif)));

        // The press has to go to the button alone, so the picks are compared with what they were
        // before it.
        const std::vector<std::string> before = picked();
        pointAndClick(centreOfItem(*gif));
        card = cardOfItem(*gif);
        check("pressing it pauses the GIF and shows a play button, picking nothing",
              card && !card->isPlaying() && showsPlay(card) && picked() == before);

        pointAndClick(centreOfItem(*gif));
        check("pressing play runs it again", playing(cardOfItem(*gif)));

        const std::optional<std::string> video = dropFile(videoFile, {middle.x + 200, middle.y});
        if (!alive()) return;
        if (!video) {
            check("a dropped video lands on the canvas", false);
            return;
        }
        // Takes the pointer off to the corner, so that the play button on the waiting video is not
        // there because of hovering.
        hover(QPointF(2, 2));
        card = cardOfItem(*video);
        check("a video waits, its play button in the middle", card && !card->isPlaying() && showsPlay(card));

        pointAndClick(centreOfItem(*video));
        // Playback gets 300 ms to start; the pause further down is judged at once.
        if (!pause(300)) return;
        card = cardOfItem(*video);
        check("pressing play runs the video, a pause button under the pointer", playing(card) && showsPause(card));

        pointAndClick(centreOfItem(*video));
        card = cardOfItem(*video);
        check("pressing pause stops it", card && !card->isPlaying() && showsPlay(card));

        // Five steps 16 ms apart: the canvas is still moving when it is judged.
        for (int step = 0; step < 5; ++step) {
            // Five steps of 4 pixels move the canvas 20 in all, little enough to keep the GIF in
            // view.
            scroll(QPoint(0, -4));
            if (!pause(16)) return;
        }
        card = cardOfItem(*gif);
        // Resting must not unload it: the card still has its animation or its player.
        check("panning, the GIF rests on its frame", card && !card->isPlaying() && (card->animating || card->player));

        // Long enough after the last scroll step for the view to count as settled.
        if (!pause(450)) return;
        check("once the view settles, the GIF plays on", playing(cardOfItem(*gif)));
    }

    Arrivals arrivals_;
};

// Makes the dropped file and the pasted picture, then starts the task that drops, pastes and plays;
// returns at once. The folder stays, with what was dropped from it.
void runDropsAndMedia(BoardCanvasView& view) {
    Arrivals arrivals;
    // A fresh name for each run keeps it apart from folders left by earlier ones.
    arrivals.folder = Places::temporary() / ("roza-canvas-probe-" + uuidString());
    std::error_code ignored;
    // A failure here needs no handling of its own, since writing the file below then fails too.
    std::filesystem::create_directories(arrivals.folder, ignored);
    const std::filesystem::path dropped = arrivals.folder / "dropped.png";
    try {
        writeReplacing(dropped, SelfTest::makeGreyPNG(120, 90, 0.3));
    } catch (const std::exception&) {
        // The drop then brings nothing, and its check says so.
    }
    {
        SelfTest::PrivatePasteboard dragged;
        dragged.write({fileOnPasteboard(dropped)});
        arrivals.dropped = DropSnapshot::fromPasteboard(dragged.read());
    }
    arrivals.pasted = std::make_unique<SelfTest::PrivatePasteboard>();
    // Pasted as bare PNG data, where the drop is a file, so the two arrivals cover both kinds of
    // content.
    arrivals.pasted->write({{{{std::string(Pasteboard::pngType), SelfTest::makeGreyPNG(90, 120, 0.6)}}}});
    const CanvasCamera& camera = view.camera();
    const double midX = view.width() / 2.0, midY = view.height() / 2.0;
    // 120 view pixels left and right of the middle, turned into canvas points now; later panning
    // does not move the targets.
    arrivals.dropAt = camera.toCanvas({midX - 120, midY});
    arrivals.pasteAt = camera.toCanvas({midX + 120, midY});

    // Shared, so that the queued lambda keeps the task alive after this function has returned.
    auto task = std::make_shared<Task>(view, std::move(arrivals));
    // With the view as context, the call is dropped if the view is destroyed before it comes due.
    QTimer::singleShot(0, &view, [task] {
        if (task->view) task->run();
    });
}

} // namespace

void run(BoardCanvasView& view) {
    // On an unsuitable canvas `Probe` has already said so, and nothing is saved or dropped.
    if (!Probe(view).run()) return;
    // Saves the outcome of the first pass before new items begin to arrive.
    view.model().saveNow(true);
    runDropsAndMedia(view);
}

void install() {
    // Only fills the hook; no check runs until it is called with a view.
    BoardCanvasView::liveProbe = [](BoardCanvasView& view) { run(view); };
}

} // namespace roza::CanvasLiveProbe
