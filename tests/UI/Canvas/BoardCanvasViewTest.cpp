// The board canvas view over a fixture canvas, offscreen, driven by synthetic Qt events.

#include "UI/Canvas/BoardCanvasView.h"
#include "kit/design/Illustration.h"

#include "UI/Canvas/CanvasTools.h"
#include "UI/Canvas/MarkView.h"
#include "UI/Canvas/NoteView.h"

#include "support/CanvasViewFixture.h"
#include "support/InkFollows.h"
#include "support/QtApp.h"
#include "support/ScreenScale.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>

#include <cmath>
#include <map>

using namespace roza;
using Kind = BoardCanvasState::Kind;
using Tool = BoardCanvasState::Tool;
using Point = BoardCanvas::Point;
using Rect = BoardCanvas::Rect;

// The camera stands at (0, 0) with zoom 1, so points of the view are points of the canvas. The
// press at (150, 150) lies on the note, and the drag by (100, 40) takes its corner from (100, 100)
// to (200, 140).
TEST_F(CanvasViewTest, MovingOneNoteGivesMoveNoteAndAMoveBackGivesNothing) {
    open();
    const std::string note = add(BoardCanvas::noteThing("gold", "", {100, 100, 200, 200}));
    const std::size_t before = steps();
    gesture({150, 150}, {250, 190});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStep(), "Move Note");
    EXPECT_EQ(frameOf(note).x, 200);
    EXPECT_EQ(frameOf(note).y, 140);
    // There and back again in one gesture: nothing to undo.
    press({250, 190});
    dragTo({400, 400});
    dragTo({250, 190});
    release({250, 190});
    // A step is judged by where the gesture ends against where it began, not by the places it
    // passed on the way.
    EXPECT_EQ(steps(), before + 1);
    // Two things moving together are one "Move".
    const std::string other = add(BoardCanvas::noteThing("blue", "", {500, 100, 100, 100}));
    // Both are picked before the press, and a press on one of several picked things keeps the
    // whole group, so the drag carries both: the other goes from y 100 to 200.
    view->setPicked({note, other});
    gesture({250, 190}, {250, 290});
    EXPECT_EQ(lastStep(), "Move");
    EXPECT_EQ(frameOf(other).y, 200);
}

TEST_F(CanvasViewTest, APressBelowTheThresholdMovesNothingAndNarrowsThePicks) {
    open();
    const std::string a = add(BoardCanvas::noteThing("gold", "", {100, 100, 200, 200}));
    const std::string b = add(BoardCanvas::noteThing("gold", "", {400, 100, 200, 200}));
    view->setPicked({a, b});
    const std::size_t before = steps();
    // The pointer goes 2 across and 1 down, about 2.2 in all, which still counts as a click. The
    // click takes the picks down to the pressed thing, while a real drag from the same press would
    // have moved both.
    gesture({150, 150}, {152, 151});
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(frameOf(a).x, 100);
    EXPECT_EQ(state().marks(), std::set<std::string>{a});
}

TEST_F(CanvasViewTest, SnappingPullsAMoveOntoANeighbourAndShowsItsGuide) {
    open();
    add(BoardCanvas::noteThing("gold", "", {0, 0, 100, 100}));
    const std::string moving = add(BoardCanvas::noteThing("gold", "", {300, 300, 100, 100}));
    // Left edge brought to 104: within 6 of the other's right edge at 100.
    press({350, 350});
    // A first long drag takes the gesture past its threshold, far from any edge to snap to. The
    // next one goes 196 left of the press, which would put the left edge at 300 - 196 = 104.
    dragTo({450, 400});
    dragTo({154, 400});
    EXPECT_EQ(frameOf(moving).x, 100);
    EXPECT_FALSE(view->guides().empty());
    // With Command held nothing snaps.
    dragTo({154, 400}, Qt::ControlModifier);
    // The place is worked out from the start of the drag and not from the snapped frame: the same
    // pointer gives 104 again once snapping is off, and the guide goes with it.
    EXPECT_EQ(frameOf(moving).x, 104);
    EXPECT_TRUE(view->guides().empty());
    release({154, 400}, Qt::ControlModifier);
    EXPECT_TRUE(view->guides().empty());
}

TEST_F(CanvasViewTest, ResizingKeeps48AndTheAspectRules) {
    open();
    const std::string note = add(BoardCanvas::noteThing("gold", "", {100, 100, 200, 100}));
    const std::string shape = add(BoardCanvas::shapeThing("box", "", {500, 100, 200, 100}));
    // Picks one thing, since the grip belongs to the pick, and drags the grip from its centre. The
    // Control modifier in each call keeps the edges from snapping to the other thing and spoiling
    // the exact sizes.
    auto resize = [&](const std::string& id, QPointF by, Qt::KeyboardModifiers modifiers) {
        view->setPicked({id});
        ASSERT_TRUE(view->grip());
        const QPointF grip = view->grip()->center();
        gesture(grip, grip + by, modifiers);
    };
    resize(note, {-500, 80}, Qt::ControlModifier);
    // The pull of -500 would turn the 200 wide note inside out, so the width stops at 48. The
    // height then follows the 2 to 1 aspect to 24, so the limit of 48 does not hold for a height
    // that follows.
    EXPECT_EQ(frameOf(note).w, 48);
    EXPECT_DOUBLE_EQ(frameOf(note).h, 24); // a note keeps its aspect, whatever the pointer's height
    EXPECT_EQ(lastStep(), "Resize");
    resize(shape, {100, -500}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(frameOf(shape).w, 300);
    EXPECT_EQ(frameOf(shape).h, 48); // a shape resizes freely
    resize(shape, {-100, 300}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(frameOf(shape).w, 200);
    // The shape is 300 by 48 by now. Taking 100 off the width gives 200, and the kept aspect gives
    // 200 × 48 / 300 = 32, again under 48; the pointer's 300 downwards counts for nothing.
    EXPECT_DOUBLE_EQ(frameOf(shape).h, 32); // with Shift it keeps its aspect
}

TEST_F(CanvasViewTest, ASmallBandIsAPressAndABandPicksWhatItMeets) {
    open();
    const std::string note = add(BoardCanvas::noteThing("gold", "", {100, 100, 100, 100}));
    const std::string section = add(BoardCanvas::sectionThing("Room", {500, 100, 300, 300}), "Add Section");
    const std::string arrow = add(BoardCanvas::arrowThing(BoardCanvas::Thing::End::point({300, 500}),
                                                          BoardCanvas::Thing::End::point({400, 600})));
    view->setPicked({note});
    gesture({20, 20}, {23, 23});
    EXPECT_TRUE(state().marks().empty()); // the 3 × 3 band is a press on empty canvas
    // The band ends at (350, 550), past the arrow's start at (300, 500) but short of its end at
    // (400, 600). For an arrow, meeting the band is enough.
    gesture({20, 20}, {350, 550});
    EXPECT_EQ(state().marks(), (std::set<std::string>{note, arrow})); // the section is not wholly inside
    gesture({20, 20}, {900, 700});
    // This band reaches (900, 700) and so holds the section's whole frame, from (500, 100) to
    // (800, 400).
    EXPECT_TRUE(state().marks().count(section));
}

TEST_F(CanvasViewTest, PressesInsideASectionPickItAndMoveItWithWhatItHolds) {
    open();
    const std::string section = add(BoardCanvas::sectionThing("Room", {100, 100, 600, 400}), "Add Section");
    const std::string inner = add(BoardCanvas::noteThing("gold", "", {200, 200, 100, 100}));
    const std::string outer = add(BoardCanvas::noteThing("gold", "", {800, 100, 100, 100}));
    // Sends press and release at one point with the same modifiers, so a Shift click is seen as
    // such at both ends.
    auto clickWith = [&](QPointF at, Qt::KeyboardModifiers modifiers) {
        press(at, modifiers);
        release(at, modifiers);
    };
    // The hit test finds nothing in a section's body, so this pick comes from a separate look at
    // the section under the press. Things lying on the section are therefore met first.
    click({600, 450}); // inside the section, on nothing else
    EXPECT_EQ(state().marks(), std::set<std::string>{section});
    clickWith({600, 450}, Qt::ShiftModifier); // toggled out
    EXPECT_TRUE(state().marks().empty());
    view->setPicked({outer});
    clickWith({600, 450}, Qt::ShiftModifier); // toggled in beside the picks
    EXPECT_EQ(state().marks(), (std::set<std::string>{section, outer}));
    clickWith({950, 700}, Qt::ShiftModifier); // empty canvas, even with Shift
    EXPECT_TRUE(state().marks().empty());

    // A press inside the picked section moves it and what lies wholly inside it.
    view->setPicked({section});
    // The section and the note inside it both go by (50, 50), although the section alone is
    // picked. The outer note lies beyond the right edge at 700 and stays at 800.
    gesture({600, 450}, {650, 500});
    EXPECT_EQ(lastStep(), "Move");
    EXPECT_EQ(frameOf(section).x, 150);
    EXPECT_EQ(frameOf(inner).x, 250);
    EXPECT_EQ(frameOf(inner).y, 250);
    EXPECT_EQ(frameOf(outer).x, 800);
}

TEST_F(CanvasViewTest, ADoublePressOrReturnOpensAPictureEditsANoteAndLeavesAFont) {
    LibraryItem font = picture("f1", 0, 0, 2);
    font.kind = "font";
    font.file = "f1.ttf";
    open({picture("p1", 800, 600, 1), font});
    std::vector<std::string> opened;
    // The hook is static and its new value captures a local list by reference. It goes back at the
    // end of the test, before that list is gone.
    const auto kept = GridController::openFullHook;
    GridController::openFullHook = [&](const std::string& id) { opened.push_back(id); };
    // placedAt() leads from a library item's id to its index in placed(). The index is looked up
    // on each call, since adding or removing things can shift it.
    const auto centre = [&](const std::string& item) {
        const Rect f = state().placed()[state().placedAt().at(item)].frame;
        return QPointF(f.x + f.w / 2, f.y + f.h / 2);
    };
    // Picks are kept by thing id, which differs from the id of the item the thing shows.
    const auto thingOf = [&](const std::string& item) { return state().placed()[state().placedAt().at(item)].thing; };
    // A click followed by a double press and a release is the order in which Qt reports a real
    // double click.
    click(centre("f1"));
    doublePress(centre("f1"));
    release(centre("f1"));
    view->setPicked({thingOf("f1")});
    key(*view, Qt::Key_Return, "\r");
    EXPECT_TRUE(opened.empty()) << "a font opens nowhere";

    click(centre("p1"));
    doublePress(centre("p1"));
    release(centre("p1"));
    EXPECT_EQ(opened, std::vector<std::string>{"p1"});
    // Opening a picture from the canvas also makes it the focused item of the library.
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p1"));
    view->setPicked({thingOf("p1")});
    key(*view, Qt::Key_Return, "\r");
    // The list keeps the entry of the double press, so the Return key adds a second "p1".
    EXPECT_EQ(opened, (std::vector<std::string>{"p1", "p1"}));
    view->setPicked({thingOf("p1"), thingOf("f1")});
    key(*view, Qt::Key_Return, "\r");
    EXPECT_EQ(opened.size(), 2u) << "two picked things open nothing";

    const std::string note = add(BoardCanvas::noteThing("gold", "", {600, 600, 100, 100}));
    view->setPicked({note});
    key(*view, Qt::Key_Return, "\r");
    ASSERT_TRUE(view->editing());
    // The same key that opens a picture starts an edit on a note, so Return depends on the kind of
    // the one picked thing.
    EXPECT_EQ(view->editing()->thing, note);
    GridController::openFullHook = kept;
}

TEST_F(CanvasViewTest, ToolClicksMakeDefaultsOrNothing) {
    open();
    canvas->setTool(Tool::shape);
    click({400, 300});
    ASSERT_EQ(state().placed().size(), 1u);
    // A click without a drag makes a box of the default 160 by 110 around the point: 400 - 80 =
    // 320 and 300 - 55 = 245.
    EXPECT_EQ(state().placed()[0].frame, (Rect{320, 245, 160, 110}));
    EXPECT_EQ(lastStep(), "Add Box");
    EXPECT_EQ(canvas->tool(), Tool::select);

    const std::size_t before = steps();
    canvas->setTool(Tool::arrow);
    click({700, 600});
    canvas->setTool(Tool::pen);
    click({700, 600});
    // An arrow or a pen line needs a drag to have any length. A plain click adds neither a thing
    // nor an undo step.
    EXPECT_EQ(state().placed().size(), 1u);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(canvas->tool(), Tool::pen); // the pen stays chosen

    gesture({700, 600}, {800, 650});
    EXPECT_EQ(state().placed().size(), 2u);
    EXPECT_EQ(lastStep(), "Draw");
    EXPECT_EQ(canvas->tool(), Tool::pen);

    canvas->setTool(Tool::section);
    click({100, 600});
    // A new section goes in at the front of placed(), before the box and the pen line made
    // earlier, so back() would not find it.
    const auto& sectionEntry = state().placed().front();
    EXPECT_EQ(sectionEntry.kind, Kind::section);
    EXPECT_EQ(sectionEntry.frame.w, 640);
    EXPECT_EQ(sectionEntry.frame.h, 400);
    // A section made by a click opens its name for typing at once.
    ASSERT_TRUE(view->editing());
    EXPECT_EQ(view->editing()->thing, sectionEntry.thing);
}

TEST_F(CanvasViewTest, AnArrowDrawnBetweenTwoThingsHoldsBoth) {
    open();
    const std::string a = add(BoardCanvas::noteThing("gold", "", {100, 100, 100, 100}));
    const std::string b = add(BoardCanvas::noteThing("gold", "", {500, 100, 100, 100}));
    canvas->setTool(Tool::arrow);
    // The drag starts inside the first note, which covers x 100 to 200, and ends inside the
    // second, which covers 500 to 600. Each end of the arrow therefore takes the id of a thing in
    // place of a fixed point.
    gesture({150, 150}, {550, 150});
    const auto& entry = state().placed().back();
    ASSERT_EQ(entry.kind, Kind::arrow);
    const auto& thing = state().thingOfPlaced(state().placed().size() - 1);
    // An end can also be a free point without a thing id, so both are asserted before the lines
    // below read through them.
    ASSERT_TRUE(BoardCanvas::fromEnd(thing) && BoardCanvas::fromEnd(thing)->thingID());
    ASSERT_TRUE(BoardCanvas::toEnd(thing) && BoardCanvas::toEnd(thing)->thingID());
    EXPECT_EQ(*BoardCanvas::fromEnd(thing)->thingID(), a);
    EXPECT_EQ(*BoardCanvas::toEnd(thing)->thingID(), b);
    EXPECT_EQ(canvas->tool(), Tool::select);
}

TEST_F(CanvasViewTest, TypingGrowsATextAndEmptyingItRemovesItInOneStep) {
    open();
    canvas->setTool(Tool::text);
    click({200, 200});
    ASSERT_TRUE(view->editing());
    const std::string text = view->editing()->thing;
    NoteView* note = view->noteViewOf(text);
    ASSERT_TRUE(note && note->editor());
    // The height of one line depends on the font, so it is measured here and compared, not written
    // as a number.
    const double oneLine = frameOf(text).h;
    // Setting the text on the editor counts as typing: the frame grows while the edit is still
    // open, and the width stays at 320.
    note->editor()->setPlainText("one\ntwo\nthree");
    EXPECT_GT(frameOf(text).h, oneLine);
    EXPECT_EQ(frameOf(text).w, 320);
    // Ctrl+Return ends the edit.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(note->editor(), &enter);
    EXPECT_FALSE(view->editing());
    EXPECT_EQ(lastStep(), "Typing");
    EXPECT_EQ(BoardCanvas::textOfThing(state().thingOfPlaced(*state().placedIndexOf(text))), "one\ntwo\nthree");

    const std::size_t before = steps();
    // The y comes from the frame as it stands and not from the first click, so the press lands 5
    // below the text's top edge wherever that is.
    doublePress(QPointF(210, frameOf(text).y + 5));
    ASSERT_TRUE(view->editing());
    view->noteViewOf(text)->editor()->setPlainText("");
    view->endEditing();
    EXPECT_FALSE(state().placedIndexOf(text));
    // Taking the words out and taking the empty text off the canvas are one step, so a single undo
    // brings back both.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStep(), "Typing");
}

TEST_F(CanvasViewTest, EscapeKeepsTheWordsAndAnUnchangedEditPushesNothing) {
    open();
    const std::string note = add(BoardCanvas::noteThing("gold", "hi", {100, 100, 200, 200}));
    const std::size_t before = steps();
    doublePress({150, 150});
    ASSERT_TRUE(view->editing());
    view->endEditing();
    // Ending an edit compares the words with those it began with. Equal words leave the undo list
    // alone.
    EXPECT_EQ(steps(), before);
    doublePress({150, 150});
    // The editor belongs to the running edit, so it is fetched after the double press and not kept
    // from the edit before.
    NoteEditor* editor = view->noteViewOf(note)->editor();
    editor->setPlainText("hello");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &escape);
    // Escape ends typing but is no cancel: the new words stay and "hi" does not come back.
    EXPECT_EQ(BoardCanvas::textOfThing(state().thingOfPlaced(*state().placedIndexOf(note))), "hello");
    EXPECT_EQ(frameOf(note).h, 200); // a note keeps its size while typing
}

// While a note is typed into, the keys its editor does not take stay there: the canvas's key table
// does not duplicate the note under the caret, and the edit goes on.
TEST_F(CanvasViewTest, KeysTheEditorDoesNotTakeNeverReachTheCanvas) {
    open();
    const std::string note = add(BoardCanvas::noteThing("gold", "hi", {100, 100, 200, 200}));
    doublePress({150, 150});
    ASSERT_TRUE(view->editing());
    NoteEditor* editor = view->noteViewOf(note)->editor();
    ASSERT_TRUE(editor);
    const std::size_t before = steps();
    // Control-D and Meta-D both duplicate the pick when the canvas itself gets them, so either one
    // leaking through would show as a second note.
    for (const auto& [qtKey, modifiers] :
         {std::pair{Qt::Key_D, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_D, Qt::KeyboardModifiers(Qt::MetaModifier)},
          std::pair{Qt::Key_BracketRight, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, qtKey == Qt::Key_D ? "d" : "]");
        // Qt passes a key event that a widget ignores on to its parent. Sending the press to the
        // editor itself therefore tests the way by which it could climb to the canvas.
        QCoreApplication::sendEvent(editor, &press);
    }
    EXPECT_EQ(state().placed().size(), 1u);
    // The bracket key adds no thing, so it is the unchanged step count that would give it away.
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(view->editing()) << "the edit goes on";
}

// A note's words being edited follow a change of light and dark: the editor takes the ink of its
// kind afresh at each paint.
TEST_F(CanvasViewTest, TheWordsBeingEditedFollowAChangeOfLightAndDark) {
    open();
    const std::string text = add(BoardCanvas::textThing("medium", "hi", {100, 100, 200, 40}));
    doublePress({150, 110});
    ASSERT_TRUE(view->editing());
    NoteEditor* editor = view->noteViewOf(text)->editor();
    ASSERT_NE(editor, nullptr);
    // The check is made while the editor is open, because colours set once at the start of an edit
    // would pass until the look changes.
    EXPECT_TRUE(test::inkFollowsTheLook(*editor, QPalette::Text, Colours::textPrimary));
    view->endEditing();
    // A shape's and a section's editors alike, each in the ink of its kind.
    const std::string shape = add(BoardCanvas::shapeThing("circle", "o", {400, 100, 200, 200}));
    const std::string section = add(BoardCanvas::sectionThing("Room", {100, 400, 400, 300}), "Add Section");
    // Shapes are typed in the primary text colour and sections in the secondary one, so a single
    // ink for every editor would fail one of the rows.
    for (const auto& [id, ink] : {std::pair<std::string, const ColourToken*>{shape, &Colours::textPrimary},
                                  std::pair<std::string, const ColourToken*>{section, &Colours::textSecondary}}) {
        view->editThing(id);
        ASSERT_NE(view->noteViewOf(id), nullptr);
        // This local hides the fixture's open() within the loop.
        NoteEditor* open = view->noteViewOf(id)->editor();
        ASSERT_NE(open, nullptr) << id;
        EXPECT_TRUE(test::inkFollowsTheLook(*open, QPalette::Text, *ink)) << id;
        // Each edit is ended before the next thing is opened, so the loop does not lean on what
        // editThing() does with an edit still running.
        view->endEditing();
    }
}

TEST_F(CanvasViewTest, HitTests) {
    // The second argument names the items that the grid's filter leaves out: still placed on the
    // canvas, but hidden in the grid.
    open({picture("shown", 800, 600, 2), picture("hidden", 800, 600, 1)}, {"hidden"});
    const std::string circle = add(BoardCanvas::shapeThing("circle", "", {2000, 0, 200, 200}));
    const std::string section = add(BoardCanvas::sectionThing("Room", {2000, 400, 400, 400}), "Add Section");
    const std::string arrow = add(BoardCanvas::arrowThing(BoardCanvas::Thing::End::point({3000, 0}),
                                                          BoardCanvas::Thing::End::point({3200, 200})));
    const std::string pen = add(BoardCanvas::penThing({{3000, 500}, {3300, 500}}, "highlighter"));
    // Turns the optional index from thingAt() into a thing id or the word "none", so a failed line
    // names what was hit.
    auto hit = [&](QPointF at) -> std::string {
        auto k = view->thingAt(at);
        return k ? state().placed()[*k].thing : std::string("none");
    };
    EXPECT_EQ(hit({2100, 100}), circle);
    // The point lies inside the square frame but about 127 from the centre at (2100, 100), and the
    // radius is 100.
    EXPECT_EQ(hit({2010, 10}), "none");        // a circle's corner
    EXPECT_EQ(hit({2200, 600}), "none");       // a section's body
    // The label sits above the section's frame, so a point 12 over the top edge still hits it.
    EXPECT_EQ(hit({2010, 400 - 12}), section); // its label
    // The arrow runs along a diagonal, so a point 6 below it is only 6 / √2, about 4.2, from the
    // line. At 30 below, the distance is about 21 and misses.
    EXPECT_EQ(hit({3100, 106}), arrow);        // within 6 + 1 of the line
    EXPECT_EQ(hit({3100, 130}), "none");
    // The highlighter line lies at y 500. A point 14 below is within the slack of 15, and one 20
    // below is not.
    EXPECT_EQ(hit({3150, 514}), pen); // a highlighter's slack: 6 + 9
    EXPECT_EQ(hit({3150, 520}), "none");
    const auto shown = state().placedAt().at("shown");
    const auto hidden = state().placedAt().at("hidden");
    const Rect s = state().placed()[shown].frame, h = state().placed()[hidden].frame;
    EXPECT_EQ(hit({s.x + 10, s.y + 10}), state().placed()[shown].thing);
    EXPECT_EQ(hit({h.x + 10, h.y + 10}), "none"); // filtered out of the grid: not hit, shown dimmed
    // A frame holds its left and top edges, not its right and bottom ones, as the model's test does.
    const std::string picked = state().placed()[shown].thing;
    // The half-open frame gives each point on a shared border to a single one of two touching
    // things.
    EXPECT_EQ(hit({s.x, s.y}), picked);
    EXPECT_EQ(hit({s.x + s.w, s.y + 10}), "none");
    EXPECT_EQ(hit({s.x + 10, s.y + s.h}), "none");
    const auto& built = view->built();
    // A filtered picture still gets its view, so a dimmed look and a failed hit test are two
    // separate rules.
    ASSERT_TRUE(built.count(state().placed()[hidden].thing));
    EXPECT_TRUE(built.at(state().placed()[hidden].thing).dimmed);
}

// A click on one placed picture focuses it in the library as an item opened, as the grid's click does.
TEST_F(CanvasViewTest, AClickOnOnePictureFocusesItAsRecentlyOpened) {
    open({picture("p", 800, 600, 1), picture("q", 800, 600, 2)});
    const Rect frame = state().placed()[state().placedAt().at("q")].frame;
    click({frame.x + frame.w / 2, frame.y + frame.h / 2});
    // The click goes to the second picture, so a focus that merely fell on the first item would
    // not pass.
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("q"));
    ASSERT_FALSE(model->recentIds().empty());
    // The list of recent items begins with the newest, and a single click on the canvas is enough
    // to put an item there.
    EXPECT_EQ(model->recentIds().front(), "q");
}

TEST_F(CanvasViewTest, OnAScreenOfAnotherScaleThePlacedItemsAskForPicturesAtIt) {
    open({picture("p", 800, 600, 1), picture("q", 800, 600, 2)});
    // The screen's scale is changed through the native window, which exists once the view is
    // shown. Both cards must be built too, or there would be no earlier request to compare with.
    ASSERT_TRUE(spinUntil([&] { return view->window()->windowHandle() && view->built().size() == 2; }));
    std::map<std::string, std::string> asked;
    for (const auto& [thing, built] : view->built()) {
        ASSERT_TRUE(built.card && built.card->requestKey) << thing;
        asked[thing] = *built.card->requestKey;
    }
    test::ScreenScale scale(view->window()->windowHandle());
    // Twice the ratio in force is a change on any machine, where a fixed number might equal the
    // ratio it already has.
    scale.set(view->devicePixelRatioF() * 2);
    for (const auto& [thing, built] : view->built()) {
        ASSERT_TRUE(built.card->requestKey) << thing;
        // The key of a picture request depends on the scale. It is compared right after the
        // change, without spinning, so the cards have to ask again at once.
        EXPECT_NE(*built.card->requestKey, asked[thing]) << thing;
    }
}

TEST_F(CanvasViewTest, TheGripSitsOnTheRingsCornerArc) {
    open({picture("p", 800, 600, 1)});
    const std::string note = add(BoardCanvas::noteThing("gold", "", {600, 100, 200, 200}));
    view->setPicked({state().placed()[state().placedAt().at("p")].thing});
    ASSERT_TRUE(view->grip());
    const Rect p = state().placed()[state().placedAt().at("p")].frame;
    // The picture's grip lies 1.1057 inside its frame's corner, while the note's lies 0.7730
    // outside its corner at (800, 300). One fixed offset from the frame would not serve both
    // kinds.
    EXPECT_NEAR(view->grip()->center().x(), p.maxX() - 1.1057, 1e-4);
    EXPECT_NEAR(view->grip()->center().y(), p.maxY() - 1.1057, 1e-4);
    view->setPicked({note});
    ASSERT_TRUE(view->grip());
    EXPECT_NEAR(view->grip()->center().x(), 800 + 0.7730, 1e-4);
    EXPECT_NEAR(view->grip()->center().y(), 300 + 0.7730, 1e-4);
    const std::string pen = add(BoardCanvas::penThing({{0, 700}, {100, 700}}, "marker"));
    view->setPicked({pen});
    // A pen line can be picked but offers no grip.
    EXPECT_FALSE(view->grip());
}

TEST_F(CanvasViewTest, FarThingsAreNotBuiltAndThe49thSpareNoteViewIsDropped) {
    open();
    // Ten columns and six rows at a pitch of 90 end at (890, 530), within the 1000 by 800 view, so
    // all 60 notes are built at the same time.
    for (int i = 0; i < 60; ++i)
        add(BoardCanvas::noteThing("gold", "", {double(i % 10) * 90, double(i / 10) * 90, 80, 80}));
    const std::string far = add(BoardCanvas::noteThing("gold", "", {100000, 100000, 80, 80}));
    EXPECT_FALSE(view->built().count(far));
    EXPECT_EQ(view->built().size(), 60u);
    const int made = view->viewsMade();
    // Pan far away: the 60 go back, at most 48 kept spare.
    QWheelEvent wheel(QPointF(500, 400), view->mapToGlobal(QPointF(500, 400)), QPoint(-50000, 0), QPoint(),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The pan brings about x 50000 to 51000 into view, between the 60 notes and the far one at
    // 100000, so nothing is left to build.
    QCoreApplication::sendEvent(view.get(), &wheel);
    EXPECT_TRUE(view->built().empty());
    // Of the 60 views handed back the pool keeps its limit and lets the other 12 go.
    EXPECT_EQ(view->poolSize(Kind::note), BoardCanvasView::kPoolSize);
    // Moving away makes no new views. A rise in the count here would mean that things were built
    // on their way out.
    EXPECT_EQ(view->viewsMade(), made);
    EXPECT_LE(view->viewsAlive(), view->built().size() + 3 * BoardCanvasView::kPoolSize);
}

TEST_F(CanvasViewTest, TheFirstBuildLineIsPrintedOnce) {
    open();
    // An empty board does not use up the one line, which waits for the first thing that is built.
    EXPECT_FALSE(view->openLine()); // nothing placed
    add(BoardCanvas::noteThing("gold", "", {0, 0, 80, 80}));
    ASSERT_TRUE(view->openLine());
    // rfind() from position 0 matches at the very start or not at all. The time that follows in
    // the line differs from run to run and is left out.
    EXPECT_EQ(view->openLine()->rfind("[canvas] 1 things, 1 built in ", 0), 0u);
    const std::string line = *view->openLine();
    add(BoardCanvas::noteThing("gold", "", {100, 0, 80, 80}));
    // The line still speaks of one thing although two are placed by now: it tells of the first
    // build and is not brought up to date.
    EXPECT_EQ(*view->openLine(), line);
}

TEST_F(CanvasViewTest, WheelZoomStaysInRangeAndStepsSettleAtOnce) {
    open();
    add(BoardCanvas::noteThing("gold", "", {0, 0, 80, 80}));
    // Forty notches are more than it takes to reach the upper limit, so the zoom must stop at
    // exactly 4 and not overshoot.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(QPointF(500, 400), view->mapToGlobal(QPointF(500, 400)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &wheel);
    }
    EXPECT_EQ(view->camera().zoom, 4);
    // After wheel events the view still counts as moving, since more of them may follow. The step
    // below settles in the same call and takes the next stop down, from 4 to 3.
    EXPECT_TRUE(view->moving());
    view->zoomStep(false);
    EXPECT_EQ(view->camera().zoom, 3);
    EXPECT_FALSE(view->moving());
    EXPECT_EQ(view->bakedZoom(), 3);
    ASSERT_TRUE(canvas->camera());
    // The settle is also what hands the camera to the model, so the remembered zoom agrees with
    // the one on screen.
    EXPECT_EQ(canvas->camera()->zoom, 3);
    // A precise horizontal pan moves by the pixels given.
    const double x = view->camera().offset.x;
    QWheelEvent pan(QPointF(500, 400), view->mapToGlobal(QPointF(500, 400)), QPoint(-30, 0), QPoint(-30, 0),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &pan);
    // The shift equals the pixel delta exactly, with no factor for the zoom of 3: the offset is
    // measured on screen and not on the canvas.
    EXPECT_EQ(view->camera().offset.x, x - 30);
    // A two-finger double tap fits the board, and the next one shows it at actual size.
    const auto doubleTap = [&] {
        QNativeGestureEvent tap(Qt::SmartZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                QPointF(500, 400), QPointF(500, 400), view->mapToGlobal(QPointF(500, 400)), 0,
                                QPointF());
        QCoreApplication::sendEvent(view.get(), &tap);
    };
    doubleTap();
    EXPECT_TRUE(canvas->isFitted());
    // The fit and the actual size both give zoom 1 for this one small note, so isFitted() is what
    // tells the two states apart below.
    EXPECT_EQ(view->camera().zoom, 1); // one small note fits at actual size
    // Zooming by a step leaves the fit, so the next double tap fits again. The one after it, from
    // the fitted state, goes to actual size and gives up the fit.
    view->zoomStep(true);
    doubleTap();
    EXPECT_TRUE(canvas->isFitted());
    doubleTap();
    EXPECT_FALSE(canvas->isFitted());
    EXPECT_EQ(view->camera().zoom, 1);
}

// An empty board with no remembered camera: a zoom or a pan is remembered as it settles, and the
// first thing added is seen through that camera, not fitted away from it.
TEST_F(CanvasViewTest, APanOrZoomOfAnEmptyBoardIsRememberedAndTheFirstNoteKeepsIt) {
    // The grid, the canvas and the view are put together by hand, without the fixture's open(), so
    // that the canvas really starts with no camera.
    show({});
    grid = std::make_unique<GridController>();
    grid->model = model.get();
    canvas = std::make_unique<BoardCanvasModel>("Wall", home / "lib", true);
    ASSERT_FALSE(canvas->camera());
    view = std::make_unique<BoardCanvasView>(*canvas, *grid);
    view->resize(1000, 800);
    view->show();
    view->zoomStep(false);
    ASSERT_TRUE(canvas->camera()) << "the settle remembers the camera of an empty board";
    const BoardCanvas::Camera zoomed = *canvas->camera();
    // One step out from zoom 1 stops at 0.75. The camera is copied first, because the checks after
    // the note need the value from before it was added.
    EXPECT_EQ(zoomed.zoom, 0.75);
    ASSERT_TRUE(state().addNote({500, 400}));
    EXPECT_EQ(view->camera().zoom, 0.75);
    EXPECT_EQ(view->camera().offset.x, zoomed.x);
    EXPECT_EQ(view->camera().offset.y, zoomed.y);
    // The first thing on a board without a camera would be a reason to fit it, but a camera left
    // by a settled zoom takes precedence.
    EXPECT_FALSE(canvas->isFitted());
    EXPECT_EQ(canvas->camera(), zoomed);
    // The camera is also in the remembered views by now, so opening the board again would find it.
    const auto remembered = CanvasViews::view(home / "lib", "Wall");
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->camera, zoomed);
}

TEST_F(CanvasViewTest, TheToolBarsContextRowFollowsTheToolAndThePicks) {
    open();
    CanvasTools tools(*canvas);
    EXPECT_EQ(tools.context(), CanvasTools::Context::none);
    const std::string note = add(BoardCanvas::noteThing("blue", "", {0, 0, 80, 80}));
    view->setPicked({note});
    EXPECT_EQ(tools.context(), CanvasTools::Context::noteColours);
    // With the select tool the colour word comes from the picked note, which is blue.
    EXPECT_EQ(CanvasTools::currentColourWord(*canvas), "blue");
    // The pick is dropped before the pen is chosen, so the row that follows can come from the tool
    // alone.
    view->setPicked({});
    canvas->setTool(Tool::pen);
    EXPECT_EQ(tools.context(), CanvasTools::Context::pens);
    canvas->setPenKind(BoardCanvasState::PenKind::highlighter);
    // The entry at index 6 is the pen's, and its title and shortcut follow the kind of pen chosen
    // last. A list kept from before the change would show the old kind.
    EXPECT_EQ(CanvasTools::toolEntries(*canvas)[6].title, "Highlighter");
    EXPECT_EQ(CanvasTools::toolEntries(*canvas)[6].shortcut, "Shift+M");
    CanvasTools::useTool(Tool::select, *canvas);
    EXPECT_EQ(canvas->tool(), Tool::select);
    EXPECT_EQ(tools.context(), CanvasTools::Context::none);
}

// Each row of the tool bar is one element that a screen reader meets, in the group role, named
// by its label and holding its buttons.
TEST_F(CanvasViewTest, EachRowOfTheToolBarIsOneNamedGroupOfItsButtons) {
    open();
    CanvasTools tools(*canvas);
    tools.show();
    // The assertions inside return from this lambda and not from the test, so one missing row does
    // not keep the others from being checked.
    const auto group = [](QWidget* row, const char* name, int buttons) {
        ASSERT_TRUE(row) << name;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(element) << name;
        EXPECT_EQ(element->role(), QAccessible::Grouping) << name;
        EXPECT_EQ(element->text(QAccessible::Name), QString(name));
        // The count is exact, so a label or a divider exposed as a child of its own would fail
        // here.
        EXPECT_EQ(element->childCount(), buttons) << name;
    };
    group(tools.toolRow(), "Canvas tools", 8);
    const struct {
        Tool tool;
        const char* name;
        int buttons;
    } rows[] = {{Tool::note, "Note colour", 6}, {Tool::shape, "Shape", 2}, {Tool::pen, "Pen", 2}};
    for (const auto& row : rows) {
        canvas->setTool(row.tool);
        // The row is asked for after the tool is set, since a different tool may bring a different
        // row.
        group(tools.contextRow(), row.name, row.buttons);
    }
}

namespace {

// Shared by two of the tests below, with the look always selected, because the ring of a pen line
// is empty without that.
MarkView::Look pickedPenLine(BoardCanvasState::PenKind kind, std::vector<Point> points, double scale) {
    MarkView::Look look;
    look.kind = Kind::pen;
    look.pen = kind;
    look.points = std::move(points);
    look.scale = scale;
    look.selected = true;
    return look;
}

} // namespace

TEST(MarkViewTest, ArrowHeadAndHighlighterRing) {
    MarkView mark;
    mark.setFrame(QRectF(0, 0, 100, 1));
    MarkView::Look arrow;
    arrow.kind = Kind::arrow;
    arrow.points = {{0, 0}, {100, 0}};
    mark.apply(arrow);
    const QPainterPath& head = mark.head();
    // A closed triangle: one move to the tip, two sides and the line back.
    ASSERT_EQ(head.elementCount(), 4);
    EXPECT_NEAR(head.elementAt(0).x, 100, 1e-9);
    // Each side of the head is 12 long and leans 0.45 radians off the shaft. The back corners
    // therefore lie about 10.8 behind the tip at x 100 and 5.2 to either side, and the sign of y
    // is dropped because either may come first.
    EXPECT_NEAR(head.elementAt(1).x, 100 - 12 * std::cos(0.45), 1e-9);
    EXPECT_NEAR(std::abs(head.elementAt(1).y), 12 * std::sin(0.45), 1e-9);
    EXPECT_TRUE(mark.ring().isEmpty());

    MarkView pen;
    pen.setFrame(QRectF(0, 0, 200, 100));
    pen.apply(pickedPenLine(BoardCanvasState::PenKind::highlighter, {{0, 0}, {100, 50}}, 2));
    // At scale 2 the line is 36 wide, or 18 at scale 1. The ring's edge lies half the width and 2
    // more outside the points: 18 + 2 = 20.
    EXPECT_EQ(pen.lineWidth(), 36);
    EXPECT_EQ(pen.ring().left(), -20);
}

TEST(MarkViewTest, APickedPenLinesRingIsABorderInsideItsFrame) {
    MarkView pen;
    pen.setFrame(QRectF(0, 0, 100, 20));
    pen.apply(pickedPenLine(BoardCanvasState::PenKind::marker, {{0, 10}, {100, 10}}, 1));
    const QRectF ring = pen.ring(); // grown by 3 / 2 + 2 on every side
    // The marker's line is 3 wide, so half of it and the gap of 2 give 3.5.
    ASSERT_EQ(ring.left(), -3.5);
    QImage image(160, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The half pixel matters: 20.5 - 3.5 = 17 exactly. On a plain 20 the edge would fall
        // inside a pixel, and smoothing would blur the comparison of columns 16 and 17.
        painter.translate(20.5, 20); // the ring's left edge falls on the pixel boundary at x = 17
        pen.paintParts(painter);
    }
    EXPECT_EQ(qAlpha(image.pixel(16, 30)), 0) << "nothing of the ring lies outside its frame";
    // Column 17 belongs to the border alone, since the line itself begins more than a pixel
    // further right. A stroke centred on the frame's edge would also have coloured column 16.
    EXPECT_GT(qAlpha(image.pixel(17, 30)), 200) << "the border starts at the frame's edge";
}

TEST(MarkViewTest, DrawsAgainOnlyWhenItsLookOrItsSizeChanged) {
    MarkView::Look arrow;
    arrow.kind = Kind::arrow;
    arrow.origin = {10, 10};
    arrow.points = {{10, 20}, {110, 20}};
    arrow.scale = 1;
    MarkView::Look picked = arrow;
    picked.selected = true;
    MarkView::Look zoomed = arrow;
    zoomed.scale = 2;
    MarkView::Look moved = arrow;
    moved.points.back() = {111, 20};
    struct Case {
        const char* what;
        // The second look and the width that goes with it; redraws counts both rounds, so 1 means
        // that the first drawing was enough.
        MarkView::Look second;
        double secondWidth;
        int redraws;
    };
    const Case cases[] = {
        {"the same look twice", arrow, 100, 1}, {"the same look after a resize", arrow, 120, 2},
        {"only picked", picked, 100, 2},        {"only the zoom", zoomed, 100, 2},
        {"a point moved", moved, 100, 2},
    };
    for (const Case& c : cases) {
        // A fresh mark for each case starts its count at zero.
        MarkView mark;
        mark.setFrame(QRectF(0, 0, 100, 20));
        mark.apply(arrow);
        // A frame of the same size gives no cause to draw again, while a width of 120 does, even
        // with an unchanged look.
        mark.setFrame(QRectF(0, 0, c.secondWidth, 20));
        mark.apply(c.second);
        EXPECT_EQ(mark.redraws(), c.redraws) << c.what;
    }
}

TEST(NoteViewTest, APickedThingsRingIsABorderInsideItsFrame) {
    NoteView text;
    text.setFrame(QRectF(0, 0, 100, 100));
    NoteView::Look look;
    look.kind = Kind::text; // no shadow and, without words, nothing but the ring
    look.selected = true;
    text.apply(look);
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(20.5, 20); // the ring's frame, 3.5 outside the thing, starts at x = 17
        text.paintParts(painter);
    }
    EXPECT_EQ(qAlpha(image.pixel(16, 70)), 0) << "nothing of the ring lies outside its frame";
    EXPECT_GT(qAlpha(image.pixel(17, 70)), 200) << "the border starts at the frame's edge";
    // The border runs from x 17 to 18.5, so column 18 is half covered and column 19 is the first
    // clear one. Row 70 is the middle of the side, away from the rounded corners.
    EXPECT_EQ(qAlpha(image.pixel(19, 70)), 0) << "a border of 1.5, inside";
}

TEST(NoteViewTest, ShadowAndWordsFollowTheScale) {
    NoteView note;
    note.setFrame(QRectF(0, 0, 200, 200));
    NoteView::Look look;
    look.text = QStringLiteral("words");
    struct Row {
        Kind kind;
        BoardCanvasState::TextSize size;
        double scale;
        bool shadow;
        bool words;
    };
    const Row rows[] = {
        {Kind::note, BoardCanvasState::TextSize::small, 0.3, false, true},
        {Kind::note, BoardCanvasState::TextSize::small, 0.35, true, true},
        {Kind::note, BoardCanvasState::TextSize::small, 0.28, false, false},
        {Kind::text, BoardCanvasState::TextSize::large, 0.12, false, true},
        {Kind::section, BoardCanvasState::TextSize::small, 1, false, false},
    };
    // One view takes all the rows in turn, so what it shows has to be worked out anew at each
    // apply and cannot linger from the row before.
    for (const Row& row : rows) {
        look.kind = row.kind;
        look.size = row.size;
        look.scale = row.scale;
        note.apply(look);
        // A note gains its shadow between scale 0.3 and 0.35, while a text and a section show none
        // in these rows.
        EXPECT_EQ(note.shadowShown(), row.shadow) << row.scale;
        // Small words vanish between 0.3 and 0.28, yet large ones still show at 0.12, so the limit
        // depends on the text size as well as the scale.
        EXPECT_EQ(note.wordsShown(), row.words) << row.scale;
    }
    look.kind = Kind::note;
    look.scale = 1;
    note.apply(look);
    const int drawn = note.redraws();
    note.apply(look);
    // Applying an equal look again costs no drawing, so callers may apply on every pass.
    EXPECT_EQ(note.redraws(), drawn);
    look.kind = Kind::shape;
    look.text.clear();
    note.apply(look);
    // The editor is inset by 12 on each side of the 200 square: 200 - 24 = 176.
    EXPECT_EQ(note.editorFrame(), QRectF(12, 12, 176, 176));
    // A shape without words still keeps room for about one line, and the tolerance of 1 allows for
    // differences between fonts.
    EXPECT_NEAR(note.wordsFrame().height(), 20, 1);
}

TEST_F(CanvasViewTest, ToolKeysAndCapsLock) {
    open();
    key(*view, Qt::Key_T, "t");
    EXPECT_EQ(canvas->tool(), Tool::text);
    key(*view, Qt::Key_O, "o");
    EXPECT_EQ(canvas->tool(), Tool::shape);
    // One key sets both the tool and its kind, so O gives the shape tool with the circle already
    // chosen.
    EXPECT_EQ(canvas->state().shapeKind(), BoardCanvasState::ShapeKind::circle);
    key(*view, Qt::Key_M, "M", Qt::ShiftModifier);
    EXPECT_EQ(canvas->tool(), Tool::pen);
    // Shift is part of the shortcut here: the highlighter is the pen tool with another kind, not a
    // tool of its own.
    EXPECT_EQ(canvas->penKind(), BoardCanvasState::PenKind::highlighter);
    key(*view, Qt::Key_S, "S", Qt::ShiftModifier);
    EXPECT_EQ(canvas->tool(), Tool::section);
    key(*view, Qt::Key_Escape, "\x1b");
    EXPECT_EQ(canvas->tool(), Tool::select);
    // Caps Lock: the letter comes upper-case without Shift, and changes nothing.
    key(*view, Qt::Key_V, "V");
    key(*view, Qt::Key_H, "H");
    // Both letters are sent without the Shift modifier, so upper-case text alone must not be read
    // as a shortcut.
    EXPECT_EQ(canvas->tool(), Tool::select);
}

TEST_F(CanvasViewTest, ShiftOneFitsAndOneAloneDoesNot) {
    open();
    add(BoardCanvas::noteThing("gold", "", {0, 0, 80, 80}));
    key(*view, Qt::Key_1, "1");
    EXPECT_EQ(view->camera().offset.x, 0);
    // With Caps Lock on, as the window system's modifier state tells it, Shift-1 is not Shift alone.
    QKeyEvent locked(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 0, 0, 0x2, "!");
    // Qt's own modifiers have no flag for Caps Lock, so the event carries it in the native
    // modifiers, the last number before the text.
    QCoreApplication::sendEvent(view.get(), &locked);
    EXPECT_EQ(view->camera().offset.x, 0);
    EXPECT_FALSE(canvas->isFitted());
    QKeyEvent lockedS(QEvent::KeyPress, Qt::Key_S, Qt::ShiftModifier, 0, 0, 0x2, "s");
    QCoreApplication::sendEvent(view.get(), &lockedS);
    EXPECT_EQ(canvas->tool(), Tool::select) << "Shift-S with Caps Lock on chooses no section tool";
    key(*view, Qt::Key_Exclam, "!", Qt::ShiftModifier);
    EXPECT_EQ(view->camera().zoom, 1); // fitting never zooms past 1
    // The fit leaves 48 free on each side. The note of 80 is centred in what remains: (1000 - 96 -
    // 80) / 2 = 412, and with the margin 460.
    EXPECT_NEAR(view->camera().offset.x, (1000 - 96 - 80) / 2.0 + 48, 1e-9);
    EXPECT_TRUE(canvas->isFitted());
}

TEST_F(CanvasViewTest, OptionAlignsByTheKeysPlaceAndArrowsNudge) {
    open();
    const std::string a = add(BoardCanvas::noteThing("gold", "", {100, 100, 80, 80}));
    const std::string b = add(BoardCanvas::noteThing("gold", "", {300, 150, 80, 80}));
    view->setPicked({a, b});
    // On an AZERTY map the key at A's place types "q": Option with it aligns left.
    key(*view, Qt::Key_Q, "q", Qt::AltModifier, 30 + 8);
    // The scan code, 38 here, decides and not the letter typed. The second note moves from x 300
    // to the left edge of the leftmost pick at 100.
    EXPECT_EQ(frameOf(b).x, 100);
    EXPECT_EQ(lastStep(), "Align Left");
    // The key labelled A sits where Q is: it does not align.
    const std::size_t before = steps();
    key(*view, Qt::Key_A, "a", Qt::AltModifier, 16 + 8);
    // A step here would mean that the letter was looked at after all.
    EXPECT_EQ(steps(), before);

    view->setPicked({a});
    key(*view, Qt::Key_Right, "", Qt::ShiftModifier);
    // With Shift an arrow key moves by 10, without it by 1, as the y of 101 below shows.
    EXPECT_EQ(frameOf(a).x, 110);
    EXPECT_EQ(lastStep(), "Nudge");
    view->setPicked({a, b});
    key(*view, Qt::Key_Down, "");
    // One moved thing is a "Nudge" and several are a "Move", even though both come from an arrow
    // key.
    EXPECT_EQ(lastStep(), "Move");
    EXPECT_EQ(frameOf(a).y, 101);
    const std::size_t now = steps();
    key(*view, Qt::Key_Left, "", Qt::ControlModifier); // passed on
    EXPECT_EQ(steps(), now);
}

TEST_F(CanvasViewTest, DuplicateAndDeleteKeys) {
    open();
    const std::string a = add(BoardCanvas::noteThing("gold", "", {100, 100, 80, 80}));
    view->setPicked({a});
    key(*view, Qt::Key_D, "d", Qt::ControlModifier);
    EXPECT_EQ(lastStep(), "Duplicate");
    ASSERT_EQ(state().placed().size(), 2u);
    key(*view, Qt::Key_D, "d", Qt::MetaModifier);
    EXPECT_EQ(state().placed().size(), 3u);
    // Each duplicate takes over the pick, so the second copy is made from the first and its offset
    // adds up: 100 + 24 + 24. Being the one pick, it is also the first of the marks.
    EXPECT_EQ(frameOf(*state().marks().begin()).x, 148);  // 24 and 24 more
    key(*view, Qt::Key_Backspace, "\b", Qt::AltModifier); // swallowed
    EXPECT_EQ(state().placed().size(), 3u);
    key(*view, Qt::Key_Backspace, "\b");
    // The delete takes the picked copy alone, and the other two notes stay.
    EXPECT_EQ(state().placed().size(), 2u);
    EXPECT_EQ(lastStep(), "Delete");
}

// A canvas that cannot change refuses the delete and leaves the picks as they were.
TEST_F(CanvasViewTest, ARefusedDeleteKeepsThePicks) {
    open();
    const std::string a = add(BoardCanvas::noteThing("gold", "", {100, 100, 80, 80}));
    // The second model reads the same board from the same library, so the note has to be on disk
    // before that model is made.
    canvas->saveNow(true);
    // The last argument decides whether the canvas may change; the fixture's own canvas is made
    // with true.
    BoardCanvasModel readOnly("Wall", home / "lib", false);
    readOnly.state().placeArrivals(std::vector<LibraryItem>{});
    ASSERT_TRUE(readOnly.state().placedIndexOf(a));
    BoardCanvasView other(readOnly, *grid);
    other.resize(1000, 800);
    other.setPicked({a});
    // Picking still works on a canvas that cannot change, which makes the unchanged picks below a
    // real result and not an empty one.
    ASSERT_EQ(readOnly.state().marks(), std::set<std::string>{a});
    key(other, Qt::Key_Delete, "");
    EXPECT_TRUE(readOnly.state().placedIndexOf(a));
    EXPECT_EQ(readOnly.state().marks(), std::set<std::string>{a});
}

TEST_F(CanvasViewTest, EscapeDuringABandPutsThePicksBack) {
    open();
    const std::string a = add(BoardCanvas::noteThing("gold", "", {100, 100, 80, 80}));
    add(BoardCanvas::noteThing("gold", "", {300, 100, 80, 80}));
    view->setPicked({a});
    // Shift makes the band add to the picks that are there, and the press lands on empty canvas so
    // that a band starts at all.
    press({20, 20}, Qt::ShiftModifier);
    dragTo({500, 300}, Qt::ShiftModifier);
    // The picks follow the band while it is drawn, so Escape has something to put back before the
    // button is released.
    EXPECT_EQ(state().marks().size(), 2u);
    key(*view, Qt::Key_Escape, "\x1b");
    EXPECT_EQ(state().marks(), std::set<std::string>{a});
    EXPECT_FALSE(view->band());
    // The button is still down when Escape comes, so a release arrives for a band that is already
    // gone.
    release({500, 300});
    key(*view, Qt::Key_Escape, "\x1b");
    // With no band to give up, the same key clears the picks.
    EXPECT_TRUE(state().marks().empty());
}

TEST_F(CanvasViewTest, TheSpaceBarHoldsTheHand) {
    open();
    add(BoardCanvas::noteThing("gold", "", {100, 100, 80, 80}));
    key(*view, Qt::Key_Space, " ");
    // A key held down sends repeats, and these must neither drop the hand nor start something else
    // before the drag.
    key(*view, Qt::Key_Space, " ", {}, 0, true);
    gesture({500, 500}, {540, 520});
    EXPECT_EQ(view->camera().offset.x, 40);
    EXPECT_EQ(view->camera().offset.y, 20);
    key(*view, Qt::Key_Space, " ", {}, 0, false, QEvent::KeyRelease);
    gesture({500, 500}, {540, 520}); // a band now, not a pan
    // The second drag is the same as the first. Had the hand stayed on, the offset would be 80.
    EXPECT_EQ(view->camera().offset.x, 40);
}

// A note colour swatch eases its glass ring in under the pointer and out again, and its press
// scale to 0.92 and back, over 0.08 s; a press outside its circle misses it.
TEST(NoteSwatchTest, TheRingAndThePressEaseOverEightHundredthsOfASecond) {
    qtApp();
    // The eases read this clock, so time moves only by the advances below and the halfway checks
    // do not depend on the machine's speed.
    FrameClock::useVirtual(100);
    NoteSwatch swatch(BoardCanvasState::NoteColor::gold, NoteColourStyle{});
    // The colour tokens are shared objects, so comparing addresses asks which token is used and
    // not whether two colours happen to look alike.
    EXPECT_EQ(&swatch.style().ringColour(), &Colours::glassStroke);
    const NoteColourStyle current{true, std::nullopt};
    EXPECT_EQ(&current.ringColour(), &Colours::gray12);
    const auto mouse = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, swatch.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&swatch, &event);
    };
    const QPointF centre(14, 14);
    struct Step {
        // The numbers are the values after the ease has run out, 0 or 1. Each step starts from
        // where the one before ended, so the order of the table matters.
        const char* what;
        std::function<void()> act;
        double ring, press;
    };
    const Step steps[] = {
        {"the pointer comes",
         [&] {
             QEnterEvent enter(centre, centre, swatch.mapToGlobal(centre));
             QApplication::sendEvent(&swatch, &enter);
         },
         1, 0},
        {"a press in the square's corner misses",
         [&] {
             // The corner point is about 18.4 from the centre at (14, 14), outside any circle that
             // fits the square, so the press stays at 0.
             mouse(QEvent::MouseButtonPress, {1, 1});
         },
         1, 0},
        {"a press on the circle", [&] { mouse(QEvent::MouseButtonPress, centre); }, 1, 1},
        {"the release", [&] { mouse(QEvent::MouseButtonRelease, centre); }, 1, 0},
        {"the pointer goes",
         [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&swatch, &leave);
         },
         0, 0},
    };
    // Under Reduce Motion as without it: the shrink is in place and the ring a fade.
    const bool reduceBefore = IllustrationView::reduceMotion();
    // The last step brings both values back to 0, so the second round can use the same swatch and
    // starts as the first did.
    for (bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (reduce ? ", Reduce Motion" : ""));
            const double ring = swatch.ringShown(), press = swatch.pressShown();
            step.act();
            // No time has passed since the event, so a value that had jumped to its end would be
            // caught here.
            EXPECT_DOUBLE_EQ(swatch.ringShown(), ring) << "it eases from where it was";
            EXPECT_DOUBLE_EQ(swatch.pressShown(), press);
            FrameClock::advance(0.04);
            // Half of the 0.08 s has gone, and a changing value must have left its start without
            // having arrived. A value that does not change in this step is skipped.
            if (ring != step.ring) {
                EXPECT_GT(std::abs(swatch.ringShown() - ring), 0);
                EXPECT_GT(std::abs(swatch.ringShown() - step.ring), 0);
            }
            if (press != step.press) {
                EXPECT_GT(std::abs(swatch.pressShown() - press), 0);
                EXPECT_GT(std::abs(swatch.pressShown() - step.press), 0);
            }
            // Together with the first advance this makes 0.09 s, just past the end, so the value
            // must rest exactly on its target.
            FrameClock::advance(0.05);
            EXPECT_DOUBLE_EQ(swatch.ringShown(), step.ring);
            EXPECT_DOUBLE_EQ(swatch.pressShown(), step.press);
        }
    }
    IllustrationView::setReduceMotion(reduceBefore);
    EXPECT_DOUBLE_EQ(NoteColourStyle::scale(1), 0.92);
    // The clock is shared by the process, and later tests that spin on real time need it running
    // again.
    FrameClock::useReal();
}
