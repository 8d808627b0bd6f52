// The "canvas" group's note and shape checks, on the model of the board "Board" that the model
// scenario lends them while it holds pictures only: how notes and texts are added, typed, copied,
// coloured, ordered, deleted and saved; how arrows hold and follow what they join, how boxes and pen
// lines are framed and hit, how an empty drawing goes, how a section lies under and carries things
// and where its name sits. Each leaves the model holding pictures only again, saved.

#include "boards/BoardCanvasState.h"
#include "selftest/groups/CanvasGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Canvas/BoardCanvasModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace roza::SelfTest {

namespace {

using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;
using Thing = BoardCanvas::Thing;
using Kind = BoardCanvasState::Kind;

// Returns a copy, so a place read before a change can still be compared after it. Taking an
// optional id lets a failed add pass straight through: no id and an id that is not placed both
// give none, and the check then fails instead of crashing.
std::optional<BoardCanvasState::Placed> placeOf(const BoardCanvasState& state, const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    const auto index = state.placedIndexOf(*id);
    if (!index) return std::nullopt;
    return state.placed()[*index];
}

// Looks the index up afresh on each call, because adding, deleting and reordering shift the
// places. Like placeOf, it gives none for a missing id.
std::optional<Thing> thingOf(const BoardCanvasState& state, const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    const auto index = state.placedIndexOf(*id);
    if (!index) return std::nullopt;
    return state.thingOfPlaced(*index);
}

// No thing, no such field and a field that is not a string all read as empty, so a comparison with
// a real word fails in all three cases.
std::string fieldText(const std::optional<Thing>& thing, const char* key) {
    if (!thing) return {};
    const JSONValue* value = thing->fields.find(key);
    return value && value->stringValue() ? std::string(*value->stringValue()) : std::string();
}

std::string lastStepName(const BoardCanvasState& state) {
    return state.undoSteps().empty() ? std::string() : state.undoSteps().back().name;
}

// The things of the board's saved canvas file, counted by their "kind"; none when it does not read.
std::optional<std::map<std::string, int>> savedKinds(const BoardCanvasModel& model) {
    // Reads the file and not the model, so the counts show what was really saved. The caller has
    // to save first.
    const auto saved = canvasOf(model.root(), model.board());
    if (!saved) return std::nullopt;
    std::map<std::string, int> kinds;
    for (const Thing& thing : saved->things) ++kinds[fieldText(thing, "kind")];
    return kinds;
}

// Looks the kind up without adding it, and counts one that is not there as 0.
int count(const std::map<std::string, int>& kinds, const std::string& kind) {
    const auto found = kinds.find(kind);
    return found == kinds.end() ? 0 : found->second;
}

// Removes every place that is not a picture and saves.
void keepPicturesOnly(BoardCanvasModel& model) {
    // The ids are gathered before anything is deleted, since a deletion changes the list being
    // walked. Places with no thing id are passed over, as there is nothing to delete them by.
    std::set<std::string> added;
    for (const auto& place : model.state().placed())
        if (place.kind != Kind::picture && !place.thing.empty()) added.insert(place.thing);
    model.state().deleteThings(added);
    model.saveNow(true);
}

} // namespace

// Each step builds on the ones before: the same note is typed on, copied, recoloured, reordered,
// deleted and brought back. The counts at the end depend on exactly which of these notes and texts
// are left.
void canvasNotes(BoardCanvasModel& model) {
    BoardCanvasState& state = model.state();
    const std::size_t pictures = state.placed().size();

    // With no ids given, no existing note changes. This sets the colour that the next note takes.
    model.setNoteColor({}, BoardCanvasState::NoteColor::green);
    const std::optional<std::string> note = state.addNote({100, 100});
    {
        const auto thing = thingOf(state, note);
        const auto frame = thing ? BoardCanvas::frameOfThing(*thing) : std::nullopt;
        // Notes are 200 square, so one centred on (100, 100) has its corner at (0, 0). It must
        // also be the last place, in front of the pictures.
        check("canvas: a note lands centred where it is put, in the chosen colour",
              placeOf(state, note) && fieldText(thing, "color") == "green" && frame == Rect{0, 0, 200, 200} &&
                  state.placed().back().thing == *note && lastStepName(state) == "Add Note");
    }

    const std::string words = "Warmer than last year";
    if (note) state.setText(*note, words, state.things());
    check("canvas: typing on a note keeps the words",
          fieldText(thingOf(state, note), "text") == words && lastStepName(state) == "Typing");

    const std::optional<std::string> text = state.addText(BoardCanvasState::TextSize::small, {0, 400});
    // Gives 0 for a text that is not placed, so a text that failed to land cannot pass the
    // comparison below.
    auto height = [&](const std::optional<std::string>& id) {
        const auto place = placeOf(state, id);
        return place ? place->frame.h : 0.0;
    };
    // Measured before the long words are typed, as the same text is then measured again.
    const double oneLine = height(text);
    if (text)
        state.setText(*text, "Spring campaign, first pass, with a line long enough to wrap onto a second line",
                      state.things());
    check("canvas: words grow taller as they wrap", oneLine < height(text));

    const std::optional<std::string> empty = state.addText(BoardCanvasState::TextSize::small, {0, 900});
    if (empty) state.setText(*empty, "   ", state.things());
    // Spaces alone count as empty. The first text must still be there, which shows that only the
    // blank one was taken away.
    check("canvas: words left empty go away", empty && !placeOf(state, empty) && placeOf(state, text));

    // insertCopies returns the ids of the new things. The copy is used only when there is exactly
    // one, so a wrong number shows as a missing copy below.
    const std::set<std::string> duplicated =
        note ? state.insertCopies(state.thingsForCopy({*note}), "Duplicate", 24, 24) : std::set<std::string>{};
    const std::optional<std::string> copy =
        duplicated.size() == 1 ? std::optional<std::string>(*duplicated.begin()) : std::nullopt;
    {
        const auto place = placeOf(state, copy);
        const auto thing = thingOf(state, copy);
        // The note's corner is at (0, 0), so a shift of 24 both ways must put the copy's corner at
        // (24, 24).
        check("canvas: Duplicate copies a note a step down and right, words and colour too",
              place && place->frame.x == 24 && place->frame.y == 24 && fieldText(thing, "text") == words &&
                  fieldText(thing, "color") == "green");
    }

    // The board held pictures only at the start, so they fill the first places, with the notes and
    // texts after them. This has to be read before the reordering further down puts a note in
    // front of the list.
    std::set<std::string> pictureIDs;
    for (std::size_t i = 0; i < pictures && i < state.placed().size(); ++i)
        if (state.placed()[i].kind == Kind::picture) pictureIDs.insert(state.placed()[i].thing);
    // With no picture to pass, nothing would come back whatever Duplicate does with pictures.
    check("canvas: Duplicate leaves pictures alone (one place each)",
          !pictureIDs.empty() && state.insertCopies(state.thingsForCopy(pictureIDs), "Duplicate", 24, 24).empty());

    if (note) model.setNoteColor({*note}, BoardCanvasState::NoteColor::magenta);
    // Recolouring a picked note also changes the colour for new notes, so both are checked.
    check("canvas: a picked note changes colour", fieldText(thingOf(state, note), "color") == "magenta" &&
                                                      state.noteColor() == BoardCanvasState::NoteColor::magenta);

    // Places are drawn in list order, so the frontmost thing is the last entry and the one at the
    // back is the first.
    if (note) state.reorder({*note}, true);
    check("canvas: Bring to Front draws it last", note && state.placed().back().thing == *note);
    if (note) state.reorder({*note}, false);
    check("canvas: Send to Back draws it first", note && state.placed().front().thing == *note);

    const std::size_t places = state.placed().size();
    std::set<std::string> both;
    if (note) both.insert(*note);
    if (copy) both.insert(*copy);
    state.deleteThings(both);
    // The 2 is added on the left rather than taken from the right because sizes are unsigned, and
    // a subtraction could wrap round.
    check("canvas: notes can be deleted", state.placed().size() + 2 == places && !placeOf(state, note));
    // A single Undo must bring back both notes, as they were deleted in one call.
    state.undo();
    check("canvas: Undo brings deleted notes back", state.placed().size() == places && placeOf(state, note));

    // Uses the note as it is after the Undo. The pasted one must have an id of its own, or the two
    // would be one thing to the canvas.
    std::set<std::string> pasted;
    if (const auto thing = thingOf(state, note)) pasted = state.insertCopies({*thing}, "Paste", 10, 0);
    check("canvas: Paste makes a fresh note beside the copied one",
          pasted.size() == 1 && note && *pasted.begin() != *note);

    model.saveNow(true);
    {
        const auto kinds = savedKinds(model);
        int items = 0;
        for (const auto& thing : state.things()) items += fieldText(*thing, "kind") == "item" ? 1 : 0;
        // Three notes are left: the first, its duplicate and the pasted one. One text is left, as
        // the blank one went away. The pictures in the file must match those in the model, and
        // there must be at least one, so an empty file cannot pass.
        check("canvas: notes and words are saved with the pictures", kinds && count(*kinds, "note") == 3 &&
                                                                         count(*kinds, "text") == 1 && items > 0 &&
                                                                         count(*kinds, "item") == items);
    }

    keepPicturesOnly(model);
}

void canvasShapes(BoardCanvasModel& model) {
    BoardCanvasState& state = model.state();
    const auto bounds = state.contentBounds();
    // Everything below is placed from here, 400 to the right of all content, so that no picture
    // lies near the arrow, the lines or the section.
    const double x0 = bounds ? bounds->maxX() + 400 : 400;

    const std::optional<std::string> note = state.addNote({x0 + 100, 100});
    const std::optional<std::string> box =
        state.addThing(BoardCanvas::shapeThing("box", "", {x0 + 400, 50, 160, 100}), "Add Box");
    {
        const auto place = placeOf(state, box);
        check("canvas: a box is drawn where it is put", place && place->kind == Kind::shape &&
                                                            fieldText(thingOf(state, box), "shape") == "box" &&
                                                            lastStepName(state) == "Add Box");
    }

    // Both ends hold things by id instead of fixed points, so the arrow is expected to follow when
    // either one moves.
    const std::optional<std::string> arrow =
        note && box
            ? state.addThing(BoardCanvas::arrowThing(Thing::End::thing(*note), Thing::End::thing(*box)), "Add Arrow")
            : std::nullopt;
    // The steps after this read these three places without asking again whether they are there, so
    // nothing further may run unless all of them landed.
    if (!placeOf(state, arrow) || !placeOf(state, box) || !placeOf(state, note)) {
        check("canvas: an arrow holds a note and a box", false);
        return;
    }
    {
        const auto a = *placeOf(state, arrow);
        const Rect n = placeOf(state, note)->frame, b = placeOf(state, box)->frame;
        // The note spans x0 to x0 + 200 and the box starts at x0 + 400, both with their middle at
        // y 100. The arrow is therefore level and runs from x0 + 206 to x0 + 394.
        check("canvas: an arrow runs edge to edge, 6 clear of what it holds",
              std::abs(a.a.x - (n.maxX() + 6)) <= 0.5 && std::abs(a.b.x - (b.x - 6)) <= 0.5);
    }

    const Point endBefore = placeOf(state, arrow)->b;
    const ThingList kept = state.things();
    // The result lists the indexes of the places that changed, and the arrow must be among them
    // though only the box was asked to move. The box goes down by 200, so the arrow's end must
    // drop by more than 100.
    const std::vector<std::size_t> moved = state.moveThings({*state.placedIndexOf(*box)}, 0, 200);
    {
        const std::size_t arrowIndex = *state.placedIndexOf(*arrow);
        check("canvas: moving a box drags the arrow's end with it",
              std::find(moved.begin(), moved.end(), arrowIndex) != moved.end() &&
                  placeOf(state, arrow)->b.y > endBefore.y + 100);
    }
    // Compares the things themselves and not the pointers to them, and the length too. An Undo
    // step is pushed only when something changed, with the list kept from before the move.
    if (!std::equal(kept.begin(), kept.end(), state.things().begin(), state.things().end(),
                    [](const auto& a, const auto& b) { return *a == *b; })) {
        state.pushUndoStep("Move", kept);
        state.clearRedo();
        state.markDirty();
    }
    state.undo();
    check("canvas: Undo puts the arrow back too", placeOf(state, arrow) && placeOf(state, arrow)->b == endBefore);

    model.setShapeKind({*box}, BoardCanvasState::ShapeKind::circle);
    check("canvas: a box can become a circle", fieldText(thingOf(state, box), "shape") == "circle");

    // The points span 100 across and 100 down from (x0, 400). The frame must be just that, with
    // nothing added for the thickness of the stroke.
    const std::optional<std::string> line =
        state.addThing(BoardCanvas::penThing({{x0, 400}, {x0 + 100, 400}, {x0 + 100, 500}}, "marker"), "Draw");
    const auto linePlace = placeOf(state, line);
    check("canvas: a pen line's frame is the box round its points",
          linePlace && linePlace->frame == Rect{x0, 400, 100, 100});
    if (linePlace) {
        const std::size_t i = *state.placedIndexOf(*line);
        // The first point is 1 below the level stroke. The second is 60 from both strokes yet
        // inside the frame, so a test against the frame alone would wrongly find the line there.
        check("canvas: a click on a pen line finds it, beside it does not",
              state.distanceToLine(i, {x0 + 50, 401}) < 2 && state.distanceToLine(i, {x0 + 40, 460}) > 30);
    }

    // Two equal points make a line with no length, as a press without a drag would.
    const std::optional<std::string> dot =
        state.addThing(BoardCanvas::penThing({{0, 0}, {0, 0}}, "highlighter"), "Highlighter");
    // Counted after the dot was added, so its own step is included and must be the one that goes.
    const std::size_t steps = state.undoSteps().size();
    if (dot) state.takeBackAddition(*dot);
    check("canvas: a drawing that came to nothing leaves no trace, nor an Undo step",
          dot && !placeOf(state, dot) && state.undoSteps().size() + 1 == steps);

    const std::optional<std::string> section =
        state.addThing(BoardCanvas::sectionThing("Section", {x0 - 50, 0, 700, 600}), "Add Section");
    const auto sectionPlace = placeOf(state, section);
    // The section was added last but must stand first in the list, where it is drawn under the
    // rest.
    check("canvas: a section lies under everything", sectionPlace && state.placed().front().thing == *section);
    if (sectionPlace) {
        const std::size_t s = *state.placedIndexOf(*section);
        std::set<std::string> inside;
        for (std::size_t i : state.thingsInside(s)) inside.insert(state.placed()[i].thing);
        // The section spans x0 - 50 to x0 + 650 across and 0 to 600 down. The note's top edge is
        // at 0 too, so touching the border still counts as inside. The arrow is the other thing
        // that brings the number above 2.
        check("canvas: a section carries what lies wholly inside it",
              inside.count(*note) && inside.count(*box) && line && inside.count(*line) && inside.size() > 2);
        const Rect label = state.sectionLabelFrame(s);
        check("canvas: a section's name sits above its corner, and an arrow can hold it there, not by its inside",
              label.maxY() <= sectionPlace->frame.y &&
                  state.thingAt(std::nullopt, {label.x + 4, label.y + label.h / 2}) == *section &&
                  state.thingAt(std::nullopt, {x0 - 40, 10}) != *section);
        // The label's height in canvas points times the zoom is its height on screen. At a zoom of
        // 0.25 it must be eight times as tall on the canvas as at 2 for both to come out as
        // kLabelLine.
        const double far = state.sectionLabelFrame(s, 0.25).h * 0.25, near = state.sectionLabelFrame(s, 2).h * 2;
        check("canvas: a section's name is one size on screen at any zoom",
              std::abs(far - near) < 0.01 && std::abs(far - BoardCanvasState::kLabelLine) < 0.01);
    }

    // Read while the arrow still holds the note, to compare with its loose end once the note is
    // gone.
    const Point start = placeOf(state, arrow)->a;
    {
        // The arrow is copied without the note and the box, so the copy has nothing of its own to
        // hold and both its ends must be free points.
        const std::set<std::string> copies = state.insertCopies(state.thingsForCopy({*arrow}), "Duplicate", 24, 24);
        const std::optional<std::string> copied =
            copies.empty() ? std::nullopt : std::optional<std::string>(*copies.begin());
        const auto thing = thingOf(state, copied);
        const auto from = thing ? BoardCanvas::fromEnd(*thing) : std::nullopt;
        const auto to = thing ? BoardCanvas::toEnd(*thing) : std::nullopt;
        check("canvas: a copied arrow lets go of what it held",
              placeOf(state, copied) && from && from->freePoint() && to && to->freePoint());
    }

    // The arrow's start must turn from a hold on the note into a free point at exactly the same
    // spot, so that the arrow does not jump.
    state.deleteThings({*note});
    {
        const auto thing = thingOf(state, arrow);
        const auto from = thing ? BoardCanvas::fromEnd(*thing) : std::nullopt;
        check("canvas: deleting what an arrow held leaves its end where it was",
              from && from->freePoint() && *from->freePoint() == start);
    }

    model.saveNow(true);
    {
        const auto kinds = savedKinds(model);
        // The circle is still saved under the kind "shape". The second arrow is the copy, and
        // there is one pen line because the dot was taken back.
        check("canvas: shapes, arrows, pen lines and sections are saved",
              kinds && count(*kinds, "shape") == 1 && count(*kinds, "arrow") == 2 && count(*kinds, "pen") == 1 &&
                  count(*kinds, "section") == 1);
    }

    keepPicturesOnly(model);
}

} // namespace roza::SelfTest
