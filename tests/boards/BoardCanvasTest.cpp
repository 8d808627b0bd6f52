/*
 * Pins down, with GoogleTest, how a BoardCanvas is written to bytes and parsed back, and how its
 * things are framed, moved and appended. The format tests compare a canvas built in code with
 * golden files, then feed in odd or extreme input and check what is kept, refused or clamped. The
 * thing tests call the static readers and makers directly on small JSON objects. Golden files come
 * from the boards folder under ROZA_TEST_DATA, so a deliberate change to the written form needs
 * those files changed with it.
 */
#include "boards/BoardCanvas.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace roza;

namespace {

using Thing = BoardCanvas::Thing;
using End = BoardCanvas::Thing::End;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing file is
// therefore recorded as a failure and read as "", and the calling test goes on.
std::string golden(const std::string& name) {
    auto bytes = readFile(std::string(ROZA_TEST_DATA) + "/boards/" + name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

// Works on its own copy and returns it, so a maker's result can be wrapped in place. Fixed ids
// keep the expected bytes repeatable, since newThingID gives a different id on each call.
Thing withID(Thing thing, const std::string& id) {
    thing.fields.set("id", JSONValue::string(id));
    return thing;
}

// Builds a thing straight from JSON, which allows shapes the makers would not produce, such as a
// missing height or a text that is a number. Bad JSON fails the test and yields a thing with no
// fields.
Thing thingOf(const std::string& json) {
    auto value = JSONValue::decode(json);
    EXPECT_TRUE(value && value->objectValue()) << json;
    return Thing{value && value->objectValue() ? *value->objectValue() : JSONObject()};
}

// The document of the full golden file, made with the program's own makers.
BoardCanvas fullDocument() {
    BoardCanvas canvas;
    canvas.board = "Posters";
    // The height 300.25 has to appear in the file as 300.3, because coordinates are rounded to
    // tenths. The same goes for -0.05, which becomes -0.1, and 500.26, which becomes 500.3.
    canvas.things.push_back(withID(BoardCanvas::itemThing("A1B2C3", {0, 0, 240, 300.25}), "t0000000000000001"));
    // The text mixes a newline, quotes, a slash, a non-ASCII sign, a backslash and a tab, so the
    // golden bytes also fix how each of them is escaped.
    canvas.things.push_back(
        withID(BoardCanvas::noteThing("gold", "Line one\nsay \"hi\" / \u2600\uFE0E \\ \t", {-0.05, 10.5, 200, 200}),
               "t0000000000000002"));
    canvas.things.push_back(withID(
        BoardCanvas::arrowThing(End::thing("t0000000000000002"), End::point({500.26, -20.0})), "t0000000000000003"));
    canvas.things.push_back(withID(BoardCanvas::penThing({{1, 2}, {7.5, 8}}, "highlighter"), "t0000000000000004"));
    // A kind with no maker in use here, holding a nested null and an empty object, has to come
    // through parsing and writing unchanged.
    canvas.things.push_back(thingOf(R"({"id":"t0000000000000005","kind":"sticker","extra":[true,null,{}]})"));
    // These members sit beside the board and its things. The camera keeps 12.34 and 0.7512 as they
    // are: the rounding to tenths does not reach into rest.
    canvas.rest =
        *JSONValue::decode(R"({"camera":{"x":12.34,"y":-5,"zoom":0.7512},"later":1,"view":"canvas"})")->objectValue();
    return canvas;
}

} // namespace

TEST(BoardCanvasFormat, WritesTheGoldenBytes) {
    BoardCanvas fresh;
    fresh.board = "Mood / board";
    EXPECT_EQ(fresh.fileBytes(), golden("canvas-fresh.json"));
    EXPECT_EQ(fullDocument().fileBytes(), golden("canvas-full.json"));
}

TEST(BoardCanvasFormat, GoldenFilesReadBackAndWriteTheSameBytes) {
    for (const char* name : {"canvas-fresh.json", "canvas-full.json"}) {
        std::string bytes = golden(name);
        auto canvas = BoardCanvas::parse(bytes);
        ASSERT_TRUE(canvas) << name;
        EXPECT_EQ(canvas->fileBytes(), bytes) << name;
    }
    // Equal bytes alone could hide a reader and writer that share a mistake, so the parsed file is
    // also compared with the document built in code.
    EXPECT_EQ(*BoardCanvas::parse(golden("canvas-full.json")), fullDocument());
}

TEST(BoardCanvasFormat, KeepsWhatItDoesNotModel) {
    auto canvas = BoardCanvas::parse(
        R"({"board":"A","camera":{"x":12.34,"y":-5,"zoom":0.7512},"later":1,"things":[],"version":1,"view":"canvas"})");
    ASSERT_TRUE(canvas);
    // Changing the canvas between reading and writing shows that the unknown members survive an
    // edit, not just a plain copy. The file had no things, so one is expected afterwards.
    canvas->things.push_back(BoardCanvas::noteThing("paper", "", {0, 0, 200, 200}));
    auto again = BoardCanvas::parse(canvas->fileBytes());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rest.find("later")->integerValue(), 1);
    EXPECT_EQ(BoardCanvas::fileMode(again->rest), BoardCanvas::Mode::canvas);
    EXPECT_EQ(BoardCanvas::fileCamera(again->rest), (BoardCanvas::Camera{12.34, -5.0, 0.7512}));
    EXPECT_EQ(again->things.size(), 1u);

    // The version is always written as 1; a fresh document carries neither view nor camera.
    BoardCanvas versioned;
    versioned.board = "A";
    versioned.rest.set("version", JSONValue::integer(7));
    // The search text includes the writer's spacing, with a space on both sides of the colon. A
    // change of layout would fail here even if the version were still 1.
    EXPECT_NE(versioned.fileBytes().find("\"version\" : 1"), std::string::npos);
    BoardCanvas fresh;
    fresh.board = "A";
    // Searching the whole output is enough because the board name "A" contains neither word.
    EXPECT_EQ(fresh.fileBytes().find("view"), std::string::npos);
    EXPECT_EQ(fresh.fileBytes().find("camera"), std::string::npos);
}

// A board that is a string is required, while things may be absent and then counts as empty.
// Things of the wrong type refuse the whole document, but a wrong entry inside the array is just
// dropped: of 3, "x", an object and [1], one thing remains, and it needs no kind.
TEST(BoardCanvasFormat, ParseRefusesWhatIsNotACanvas) {
    struct Case {
        const char* bytes;
        bool parses;
        std::size_t things;
    } cases[] = {
        {"{not json", false, 0},
        {R"(["board"])", false, 0},
        {R"({"view":"canvas"})", false, 0},
        {R"({"board":7})", false, 0},
        {R"({"board":"A","things":4})", false, 0},
        {R"({"board":"A"})", true, 0},
        {R"({"board":"A","things":[3,"x",{"id":"t1"},[1]]})", true, 1},
    };
    for (const Case& c : cases) {
        auto canvas = BoardCanvas::parse(c.bytes);
        EXPECT_EQ(canvas.has_value(), c.parses) << c.bytes;
        if (canvas) {
            EXPECT_EQ(canvas->things.size(), c.things) << c.bytes;
        }
    }
}

// Halves go away from zero on both sides: 300.25 gives 300.3 and -2.25 gives -2.3. Whole results
// are expected as integers even when they only became whole by rounding, as 0.04 does when it
// turns into 0.
TEST(BoardCanvasFormat, RoundsToTenthsAndWritesWholeValuesAsIntegers) {
    struct Case {
        double in;
        JSONValue out;
    } cases[] = {
        {300.25, JSONValue::number(300.3)}, {-0.05, JSONValue::number(-0.1)}, {240.0, JSONValue::integer(240)},
        {0.04, JSONValue::integer(0)},      {-2.25, JSONValue::number(-2.3)}, {7.0, JSONValue::integer(7)},
    };
    for (const Case& c : cases) EXPECT_EQ(BoardCanvas::roundedValue(c.in), c.out) << c.in;

    // A number that is not finite cannot be written.
    Thing bad;
    // The field is set directly, which bypasses roundedValue. That function would have turned
    // infinity into the largest double, and the writer would have had nothing to refuse.
    bad.fields.set("x", JSONValue::number(std::numeric_limits<double>::infinity()));
    EXPECT_THROW(BoardCanvas::jsonObject("A", {bad}, {}), CanvasFormatError);
}

// Things moved as far as a double goes still make a file that reads back with the same numbers:
// whole coordinates past the 64-bit integers are written with an exponent, and a move past the
// largest double stops at it.
TEST(BoardCanvasFormat, FarThingsMakeAFileThatReadsBackTheSame) {
    constexpr double top = std::numeric_limits<double>::max();
    BoardCanvas canvas;
    canvas.board = "Far";
    canvas.things.push_back(withID(BoardCanvas::penThing({{9e20, 9e20}, {9e20 + 1e6, -9e20}}, "pen"), "tp"));
    // The values sit around the edges of number formatting: 2^64 is past the signed and unsigned
    // 64-bit ranges, -9.3e18 is just below the lowest signed value, and nextafter gives the
    // largest double under 1e21. All six things share the id "ti", so the size check further down
    // also requires that parsing keeps things with duplicate ids.
    for (double at : {0x1p64, -9.3e18, -0x1p64, 1e20, std::nextafter(1e21, 0.0), top})
        canvas.things.push_back(withID(BoardCanvas::itemThing("A1", {at, -at, 240, 300}), "ti"));
    Thing moved = BoardCanvas::itemThing("A2", {top, -top, 10, 10});
    // Adding top to top would give infinity, so both coordinates have to stay where they are.
    BoardCanvas::moveThing(moved, top, -top);
    canvas.things.push_back(withID(moved, "tm"));

    const std::string bytes = canvas.fileBytes();
    const auto back = BoardCanvas::parse(bytes);
    ASSERT_TRUE(back) << bytes;
    ASSERT_EQ(back->things.size(), canvas.things.size());
    for (std::size_t i = 0; i < canvas.things.size(); ++i) {
        SCOPED_TRACE(i);
        const auto written = BoardCanvas::frameOfThing(canvas.things[i]);
        const auto read = BoardCanvas::frameOfThing(back->things[i]);
        ASSERT_TRUE(written && read);
        // The comparison is exact, with no tolerance, because the written digits must lead back to
        // the very same double.
        EXPECT_EQ(written->x, read->x);
        EXPECT_EQ(written->y, read->y);
        EXPECT_EQ(written->w, read->w);
        EXPECT_EQ(written->h, read->h);
    }
    EXPECT_EQ(BoardCanvas::penPoints(back->things[0]), BoardCanvas::penPoints(canvas.things[0]));
    EXPECT_EQ(BoardCanvas::frameOfThing(back->things.back())->x, top);
    EXPECT_EQ(BoardCanvas::frameOfThing(back->things.back())->y, -top);
    EXPECT_EQ(BoardCanvas::roundedValue(std::numeric_limits<double>::infinity()), JSONValue::number(top));
    EXPECT_EQ(BoardCanvas::roundedValue(-top), JSONValue::number(-top));
}

// Moves and placements past the largest double stop at it, whatever the kind: a pen moved twice by
// 1.7e308, an arrow's free end, and a far-left pen placed beside a far-right note (an offset of
// infinity) all keep finite coordinates and frames, so that their board still saves.
TEST(BoardCanvasFormat, MovesAndPlacementsPastTheLargestDoubleStayFinite) {
    constexpr double top = std::numeric_limits<double>::max();
    // Checks the frame fields a thing has and its pen points, skipping keys that are absent or not
    // numbers. Arrow ends are not looked at here; for them the later fileBytes calls count, since
    // writing a number that is not finite throws.
    const auto finiteFrames = [](const std::vector<Thing>& things) {
        for (const Thing& thing : things) {
            for (const char* key : {"x", "y", "w", "h"}) {
                const JSONValue* value = thing.fields.find(key);
                if (!value) continue;
                const JSONValue::Number* number = value->numberValue();
                if (number && !std::isfinite(number->value)) return false;
            }
            for (const BoardCanvas::Point& point : BoardCanvas::penPoints(thing))
                if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
        }
        return true;
    };

    BoardCanvas moved;
    moved.board = "Moved";
    Thing pen = withID(BoardCanvas::penThing({{0, 0}, {10, 5}}, "pen"), "tp");
    Thing arrow = withID(BoardCanvas::arrowThing(End::point({0, 0}), End::point({5, 5})), "ta");
    Thing note = withID(BoardCanvas::noteThing("yellow", "N", {0, 0, 200, 200}), "tn");
    // One move of 1.7e308 still fits under the largest double, about 1.797e308. The second would
    // reach 3.4e308, which is infinity, so it is the one that must stop at top. The loop moves the
    // locals through pointers, so they are copied into the canvas only afterwards.
    for (int move = 0; move < 2; ++move)
        for (Thing* thing : {&pen, &arrow, &note}) BoardCanvas::moveThing(*thing, 1.7e308, -1.7e308);
    moved.things = {pen, arrow, note};
    EXPECT_TRUE(finiteFrames(moved.things));
    EXPECT_EQ(BoardCanvas::frameOfThing(pen)->x, top);
    EXPECT_EQ(BoardCanvas::frameOfThing(note)->y, -top);
    ASSERT_NO_THROW(moved.fileBytes());
    EXPECT_TRUE(BoardCanvas::parse(moved.fileBytes()));

    BoardCanvas placed;
    placed.board = "Placed";
    placed.things.push_back(withID(BoardCanvas::noteThing("yellow", "far right", {top, 0, 200, 200}), "tr"));
    // The target x is top + 200 + 240, which is still top at that size, and the pen starts at
    // -top. The offset between them is 2 * top, which overflows to infinity before it is added to
    // any point.
    placed.appendThings({withID(BoardCanvas::penThing({{-top, 0}, {-top / 2, 10}}, "pen"), "tl"),
                         withID(BoardCanvas::arrowThing(End::point({-top, 0}), End::thing("tr")), "tx")});
    EXPECT_TRUE(finiteFrames(placed.things));
    ASSERT_NO_THROW(placed.fileBytes());
    const auto back = BoardCanvas::parse(placed.fileBytes());
    ASSERT_TRUE(back);
    // A frame is read only when width and height are above zero, so this also shows that the
    // clamped pen keeps a usable size.
    EXPECT_TRUE(BoardCanvas::frameOfThing(back->things[1]));
}

TEST(BoardCanvasFormat, FileNameIsTheDigestOfTheExactBytes) {
    std::string sun = BoardCanvas::fileName("Mood / board \u2600\uFE0E");
    // 64 hex digits and the five characters of ".json" make 69. The first character outside the
    // lower-case hex set must then be the dot at index 64.
    EXPECT_EQ(sun.size(), 69u);
    EXPECT_EQ(sun.substr(64), ".json");
    EXPECT_EQ(sun.find_first_not_of("0123456789abcdef"), 64u);
    EXPECT_NE(sun, BoardCanvas::fileName("Mood / board"));
    // No normalisation: a composed and a decomposed accent name two files.
    EXPECT_NE(BoardCanvas::fileName("Caf\u00E9"), BoardCanvas::fileName("Cafe\u0301"));
    EXPECT_EQ(BoardCanvas::fileName(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.json");
}

TEST(BoardCanvasFormat, NewIdsAreTAndSixteenHexDigits) {
    std::string a = BoardCanvas::newThingID();
    EXPECT_EQ(a.size(), 17u);
    EXPECT_EQ(a[0], 't');
    // The search starts at index 1 because the leading 't' is not a hex digit itself.
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 1), std::string::npos);
    EXPECT_NE(a, BoardCanvas::newThingID());
}

TEST(BoardCanvasThings, ReadsFramesPointsAndEnds) {
    EXPECT_EQ(BoardCanvas::frameOfThing(thingOf(R"({"x":1,"y":2.5,"w":3,"h":4})")), (BoardCanvas::Rect{1, 2.5, 3, 4}));
    // Nothing is converted or filled in: a zero width, a string "1", a boolean and a missing
    // height each leave the thing without a frame.
    for (const char* bad : {R"({"x":1,"y":2,"w":0,"h":4})", R"({"x":"1","y":2,"w":3,"h":4})", R"({"x":1,"y":2,"w":3})",
                            R"({"x":true,"y":2,"w":3,"h":4})"})
        EXPECT_FALSE(BoardCanvas::frameOfThing(thingOf(bad))) << bad;

    // A point has to be exactly two numbers. Entries with one, three or a non-number are skipped
    // one by one, so the first and last points remain.
    auto points = BoardCanvas::penPoints(thingOf(R"({"points":[[1,2],[3],[4,5,6],["a",1],[7.5,8]]})"));
    EXPECT_EQ(points, (std::vector<BoardCanvas::Point>{{1, 2}, {7.5, 8}}));
    EXPECT_TRUE(BoardCanvas::penPoints(thingOf(R"({"points":"x"})")).empty());

    // An end with both a thing and a position counts as attached to the thing. Without a thing, x
    // and y are both needed.
    auto both = BoardCanvas::readEnd(*JSONValue::decode(R"({"thing":"t1","x":1,"y":2})"));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->thingID() ? *both->thingID() : "", "t1");
    EXPECT_FALSE(BoardCanvas::readEnd(*JSONValue::decode(R"({"x":1})")));
    EXPECT_FALSE(BoardCanvas::readEnd(*JSONValue::decode("[1,2]")));
    EXPECT_EQ(BoardCanvas::readEnd(*JSONValue::decode(R"({"x":1,"y":-2.5})")), End::point({1, -2.5}));

    // A text that is not a string and an absent id both read as "", while an item is reported only
    // if the kind is "item" too.
    Thing item = thingOf(R"({"kind":"item","item":"ABC","text":5})");
    EXPECT_EQ(BoardCanvas::itemOfThing(item), "ABC");
    EXPECT_EQ(BoardCanvas::textOfThing(item), "");
    EXPECT_FALSE(BoardCanvas::itemOfThing(thingOf(R"({"kind":"note","item":"ABC"})")));
    EXPECT_EQ(BoardCanvas::thingID(item), "");
}

TEST(BoardCanvasThings, PenFramesFollowTheirPoints) {
    Thing flat = BoardCanvas::penThing({{10, 5}, {30, 5}}, "marker");
    // Both points have y 5, so the height would be 0, and such a frame could not be read back.
    // Each side is therefore at least 1, which also gives the single dot a 1 by 1 frame.
    EXPECT_EQ(BoardCanvas::frameOfThing(flat), (BoardCanvas::Rect{10, 5, 20, 1}));
    Thing dot = BoardCanvas::penThing({{3.33, 4}}, "marker");
    EXPECT_EQ(BoardCanvas::frameOfThing(dot), (BoardCanvas::Rect{3.3, 4, 1, 1}));

    BoardCanvas::moveThing(flat, 0.25, 100);
    // Moved points are rounded again: 10 + 0.25 is 10.25 and becomes 10.3. The frame is expected
    // to match the new points, so the two must change together.
    EXPECT_EQ(BoardCanvas::penPoints(flat), (std::vector<BoardCanvas::Point>{{10.3, 105}, {30.3, 105}}));
    EXPECT_EQ(BoardCanvas::frameOfThing(flat), (BoardCanvas::Rect{10.3, 105, 20, 1}));

    // An arrow moves by its free ends only; an unframed thing stays.
    Thing arrow = BoardCanvas::arrowThing(End::thing("t1"), End::point({0, 0}));
    BoardCanvas::moveThing(arrow, 5, 6);
    EXPECT_EQ(BoardCanvas::fromEnd(arrow), End::thing("t1"));
    EXPECT_EQ(BoardCanvas::toEnd(arrow), End::point({5, 6}));
    Thing loose = thingOf(R"({"kind":"note","x":1})");
    BoardCanvas::moveThing(loose, 5, 6);
    EXPECT_EQ(loose, thingOf(R"({"kind":"note","x":1})"));
}

TEST(BoardCanvasThings, AppendingPlacesIncomingThingsRightAndRenewsClashingIds) {
    BoardCanvas canvas;
    canvas.board = "B";
    canvas.things.push_back(withID(BoardCanvas::noteThing("gold", "", {0, 100, 200, 200}), "tnote"));

    std::vector<Thing> incoming;
    incoming.push_back(withID(BoardCanvas::noteThing("blue", "", {-50, 0, 100, 100}), "tnote"));
    incoming.push_back(withID(BoardCanvas::arrowThing(End::thing("tnote"), End::point({10, 10})), "tarrow"));
    incoming.push_back(withID(BoardCanvas::penThing({{0, 0}, {20, 20}}, "marker"), "tpen"));
    // Within the incoming list the first holder of an id keeps it and the later one gets a new id,
    // so the arrow stays "tarrow" and this note does not.
    incoming.push_back(withID(BoardCanvas::noteThing("blue", "", {0, 0, 10, 10}), "tarrow")); // clashes inside
    canvas.appendThings(incoming);

    ASSERT_EQ(canvas.things.size(), 5u);
    const Thing& note = canvas.things[1];
    std::string renewed = BoardCanvas::thingID(note);
    EXPECT_NE(renewed, "tnote");
    EXPECT_EQ(renewed.size(), 17u);
    // Incoming bounds start at x -50 and y 0; they land at 200 + 240 and at the own top, 100.
    double dx = 490, dy = 100;
    EXPECT_EQ(BoardCanvas::frameOfThing(note), (BoardCanvas::Rect{-50 + dx, 0 + dy, 100, 100}));
    // The arrow pointed at the incoming "tnote", so its end must follow that note to the new id.
    // Left alone, it would attach to the canvas's own note of the same name.
    EXPECT_EQ(BoardCanvas::fromEnd(canvas.things[2]), End::thing(renewed));
    EXPECT_EQ(BoardCanvas::toEnd(canvas.things[2]), End::point({10 + dx, 10 + dy}));
    EXPECT_EQ(BoardCanvas::penPoints(canvas.things[3]),
              (std::vector<BoardCanvas::Point>{{dx, dy}, {20 + dx, 20 + dy}}));
    EXPECT_EQ(BoardCanvas::thingID(canvas.things[2]), "tarrow");
    EXPECT_NE(BoardCanvas::thingID(canvas.things[4]), "tarrow");
    for (std::size_t i = 1; i < canvas.things.size(); ++i) {
        if (auto frame = BoardCanvas::frameOfThing(canvas.things[i])) {
            EXPECT_GE(frame->x, 200 + 240);
        }
    }
}

// With no things of its own the canvas has no edge to place against, so positions and ids stay
// exactly as given. Appending an empty list changes nothing.
TEST(BoardCanvasThings, AppendingOntoAnEmptyCanvasKeepsPositions) {
    BoardCanvas canvas;
    std::vector<Thing> incoming{withID(BoardCanvas::noteThing("blue", "", {7, 8, 10, 10}), "t1")};
    canvas.appendThings(incoming);
    EXPECT_EQ(canvas.things, incoming);
    canvas.appendThings({});
    EXPECT_EQ(canvas.things.size(), 1u);
}

TEST(BoardCanvasFormat, KeptCameraNeedsThreeNumbersAndAPositiveZoom) {
    // The decoded value is a temporary that lives until the end of the full expression, so the
    // lookup has to happen in the same statement. Each literal must be a JSON object.
    auto camera = [](const char* json) { return BoardCanvas::fileCamera(*JSONValue::decode(json)->objectValue()); };
    EXPECT_EQ(camera(R"({"camera":{"x":1,"y":2,"zoom":3}})"), (BoardCanvas::Camera{1, 2, 3}));
    EXPECT_FALSE(camera(R"({"camera":{"x":1,"y":2,"zoom":0}})"));
    EXPECT_FALSE(camera(R"({"camera":{"x":1,"zoom":2}})"));
    EXPECT_FALSE(camera(R"({"camera":[1,2,3]})"));
    auto mode = [](const char* json) { return BoardCanvas::fileMode(*JSONValue::decode(json)->objectValue()); };
    EXPECT_EQ(mode(R"({"view":"grid"})"), BoardCanvas::Mode::grid);
    // View names are matched by case, and an unknown name or a non-string gives no mode rather
    // than a default.
    EXPECT_FALSE(mode(R"({"view":"Grid"})"));
    EXPECT_FALSE(mode(R"({"view":1})"));
}
