/*
 * Checks the conversions and comparisons behind the canvas journal on things held in memory, with
 * no library opened: things get keys, their fields become sync values and come back, and two lists
 * are compared to give the changes to record. Keys carry the rest, since decoding takes the id
 * back out of them and changes are named by them. After the two lists, diff() takes the gone set,
 * the things dropped automatically, the keys the writer had read and whether the change came from
 * outside; these decide whether a missing thing is removed or held.
 */
#include "boards/CanvasJournal.h"

#include <gtest/gtest.h>

using namespace roza;
using Thing = BoardCanvas::Thing;

namespace {

Thing withID(Thing thing, std::string id) {
    thing.fields.set("id", JSONValue::string(std::move(id)));
    return thing;
}

// The text has to be a JSON object, as the decoded value is used without a check.
Thing parsedThing(std::string_view json) {
    auto value = JSONValue::decode(json);
    return Thing{*value->objectValue()};
}

// Keeps the order of the list: in the test of keys below "~1" stands second, where sorting would
// put it last.
std::vector<std::string> keysOf(const std::vector<Thing>& things) {
    std::vector<std::string> keys;
    for (const auto& [key, fields] : CanvasJournal::thingsByID(things)) keys.push_back(key);
    return keys;
}

// Each change as "target op[field]".
std::vector<std::string> described(const CanvasJournal::DiffResult& result) {
    std::vector<std::string> lines;
    for (const auto& [target, op] : result.changes) {
        std::string line = target.id + " " + std::string(op.caseName());
        // A set concerns one field, so its name is added; the other operations concern the whole
        // thing.
        if (const auto* set = std::get_if<SyncOp::Set>(&op.value)) line += " " + set->field;
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(CanvasRecords, everyKindComesBackFromItsSyncValuesExactly) {
    std::vector<Thing> things = {
        BoardCanvas::itemThing("i1", {10, 20.5, 240, 300.25}),
        BoardCanvas::noteThing("gold", "Warmer", {-40, 0, 200, 200}),
        BoardCanvas::textThing("large", "Title", {0, 0, 300, 40}),
        BoardCanvas::shapeThing("circle", "", {5, 5, 50, 50}),
        BoardCanvas::sectionThing("Moods", {-100, -100, 800, 600}),
        BoardCanvas::arrowThing(Thing::End::thing("n1"), Thing::End::point({300.25, -12})),
        BoardCanvas::penThing({{0.04, 0}, {50.35, 20.1}, {-3, 7.75}}, "marker"),
        // Kinds and keys a later version may write, with arrays and objects under any name.
        parsedThing(R"({"id":"f1","kind":"sticker","tags":["a",{"b":[1,2.5,null]}],"meta":{"x":{"deep":true}},
                       "flag":false,"ratio":0.125,"count":12})"),
    };
    for (const auto& [key, fields] : CanvasJournal::thingsByID(things)) {
        // The two conversions have to undo each other for each of these things, unknown kinds
        // included. The key is passed in because the id is rebuilt from it.
        JSONObject back = CanvasJournal::decodeThing(key, CanvasJournal::compactFields(*fields));
        EXPECT_TRUE(back.equals(*fields)) << JSONValue::object(*fields).encoded() << "\n"
                                          << JSONValue::object(back).encoded();
    }
}

TEST(CanvasRecords, penPointsTravelInTenthsRelativeToTheLine) {
    Thing pen = BoardCanvas::penThing({{10, 10}, {20.04, 15.06}}, "marker");
    auto values = CanvasJournal::compactFields(pen.fields);
    // The points travel as JSON text under the name with "@" in front, and not under the plain
    // name as well.
    EXPECT_FALSE(values.count("points"));
    // The second point lies 10.04 by 5.06 from the line's position at 10, 10. In tenths that is
    // 100.4 by 50.6, rounded to 100 and 51.
    EXPECT_EQ(std::get<std::string>(values.at("@points").value), "[[0,0],[100,51]]");

    // Moving the line changes only its position; its points, relative to it, stay.
    Thing moved = pen;
    BoardCanvas::moveThing(moved, 30, -5);
    auto result = CanvasJournal::diff("b1", {pen}, {moved}, {}, {}, std::nullopt, false);
    std::string key = BoardCanvas::thingID(pen);
    EXPECT_EQ(described(result), (std::vector<std::string>{"b1/" + key + " set x", "b1/" + key + " set y"}));

    // Points that are not pairs of numbers, or whose offset leaves the 64-bit range, are skipped.
    Thing odd = parsedThing(R"({"kind":"pen","x":0,"y":0,"points":[[1,2],[3],["a",4],[1e300,5],[7.5,8]]})");
    // Bad entries drop out one by one without spoiling the list: [1,2] and [7.5,8] remain and
    // become [10,20] and [75,80].
    EXPECT_EQ(std::get<std::string>(CanvasJournal::compactFields(odd.fields).at("@points").value), "[[10,20],[75,80]]");
    SyncFields far = CanvasJournal::compactFields(odd.fields);
    // Decoding skips bad points in the same way. Only [1,1] is usable, and as tenths from position
    // 0, 0 it comes back as 0.1, 0.1.
    far["@points"] = SyncValue::text("[[1,1],[1e300,0],[2]]");
    auto decoded = CanvasJournal::decodeThing("~0", far);
    EXPECT_EQ(decoded.find("points")->encoded(), "[[0.1,0.1]]");
}

TEST(CanvasRecords, keysFollowIdsPositionsAndRepeats) {
    Thing note = BoardCanvas::noteThing("gold", "", {0, 0, 10, 10});
    Thing bare = note;
    bare.fields.erase("id");
    // In turn: the first a keeps its id; the thing without an id takes its position, counted from
    // 0, as "~1"; the second a becomes "a~2". The thing whose real id is "a~2" finds that taken
    // and becomes "a~2~2", and the last a is the third, "a~3".
    std::vector<Thing> things = {withID(note, "a"), bare, withID(note, "a"), withID(note, "a~2"), withID(note, "a")};
    EXPECT_EQ(keysOf(things), (std::vector<std::string>{"a", "~1", "a~2", "a~2~2", "a~3"}));

    struct Case {
        std::string key;
        std::string id;
    };
    // Just the last suffix is taken off, and only when it is a number from 2 up, as repeats start
    // there: "a~1" and "a~x" stay whole, and "a~2~2" gives "a~2". A key that is a position alone
    // has no id.
    for (const Case& c : std::vector<Case>{
             {"a~2", "a"}, {"a~3", "a"}, {"~1", ""}, {"a~1", "a~1"}, {"a~x", "a~x"}, {"a~2~2", "a~2"}, {"t9", "t9"}}) {
        EXPECT_EQ(CanvasJournal::idOfKey(c.key), c.id) << c.key;
        auto fields = CanvasJournal::decodeThing(c.key, {});
        const JSONValue* id = fields.find("id");
        // For a position key the id field is missing altogether, which is read here as the empty
        // text.
        EXPECT_EQ(id ? *id->stringValue() : std::string(), c.id) << c.key;
    }
}

TEST(CanvasRecords, decodingReadsOldArrowEndsAndKeepsLargeNumbersAsNumbers) {
    SyncFields values;
    values["kind"] = SyncValue::text("arrow");
    // Arrow ends may stand under their plain names as JSON text; they too are decoded to objects.
    values["from"] = SyncValue::text(R"({"thing":"n1"})");
    values["to"] = SyncValue::text(R"({"x":1,"y":2})");
    values["@to"] = SyncValue::text(R"({"thing":"n2"})");
    values["w"] = SyncValue::number(12.0);
    values["big"] = SyncValue::number(9e15);
    values["none"] = SyncValue::none();
    auto fields = CanvasJournal::decodeThing("t1", values);
    EXPECT_EQ(fields.find("from")->encoded(), R"({"thing":"n1"})");
    EXPECT_EQ(fields.find("to")->encoded(), R"({"thing":"n2"})"); // the "@" entry wins
    // 12.0 is whole and comes back as an integer; 9e15 is whole too but stays a number.
    EXPECT_EQ(fields.find("w")->kind(), JSONValue::Kind::integer);
    EXPECT_EQ(fields.find("big")->kind(), JSONValue::Kind::number);
    // A value of none leaves the field out instead of storing a null.
    EXPECT_FALSE(fields.find("none"));
    // A bare number is valid JSON and still gives nothing, just as broken text does.
    EXPECT_FALSE(CanvasJournal::decodeValue("12"));
    EXPECT_FALSE(CanvasJournal::decodeValue("{nope"));
}

TEST(CanvasRecords, diffRecordsCreatesSetsRemovesRestoresAndOrder) {
    Thing a = withID(BoardCanvas::noteThing("gold", "A", {0, 0, 10, 10}), "a");
    Thing b = withID(BoardCanvas::noteThing("gold", "B", {20, 0, 10, 10}), "b");
    Thing c = withID(BoardCanvas::noteThing("gold", "C", {40, 0, 10, 10}), "c");
    Thing recoloured = b;
    recoloured.fields.set("color", JSONValue::string("blue"));
    recoloured.fields.erase("text");
    recoloured.fields.set("text", JSONValue::integer(5)); // a number where a text was is a change

    struct Case {
        const char* name;
        std::vector<Thing> before, after;
        std::set<std::string> gone;
        std::vector<std::string> changes;
    };
    // In these cases an order is recorded when the result differs from the surviving things in
    // their old order with the new ones at the end. So b added after a needs none and b added
    // before a does. The order comes after the changes to things.
    const std::vector<Case> cases = {
        {"nothing changed", {a, b}, {a, b}, {}, {}},
        {"a field changed", {a, b}, {a, recoloured}, {}, {"B/b set color", "B/b set text"}},
        {"added at the end", {a}, {a, b}, {}, {"B/b create"}},
        {"added before the others", {a}, {b, a}, {}, {"B/b create", "B canvasOrder set canvasOrder"}},
        {"the last one deleted", {a, b}, {a}, {}, {"B/b remove"}},
        {"sent to the back", {a, b, c}, {c, a, b}, {}, {"B canvasOrder set canvasOrder"}},
        {"swapped, one changed",
         {a, b},
         {recoloured, a},
         {},
         {"B/b set color", "B/b set text", "B canvasOrder set canvasOrder"}},
        {"back from the gone set", {a}, {a, b}, {"b"}, {"B/b create", "B/b restore"}},
    };
    for (const Case& c : cases) {
        // With no read set and the change not from outside, a missing thing counts as deleted,
        // which gives "B/b remove" in the case of the last one.
        auto result = CanvasJournal::diff("B", c.before, c.after, c.gone, {}, std::nullopt, false);
        std::vector<std::string> got;
        for (const auto& [target, op] : result.changes) {
            std::string line = target.id + " ";
            // The order belongs to the board, so its target is the board itself and not a thing.
            if (target.kind == SyncTarget::Kind::board) line += "canvasOrder ";
            line += std::string(op.caseName());
            if (const auto* set = std::get_if<SyncOp::Set>(&op.value)) line += " " + set->field;
            got.push_back(line);
        }
        EXPECT_EQ(got, c.changes) << c.name;
    }
    // The value is the whole new order as JSON text, not just the thing that moved.
    auto sent = CanvasJournal::diff("B", {a, b, c}, {c, a, b}, {}, {}, std::nullopt, false);
    EXPECT_EQ(std::get<std::string>(std::get<SyncOp::Set>(sent.changes.back().second.value).value.value),
              R"(["c","a","b"])");
    auto restored = CanvasJournal::diff("B", {a}, {a, b}, {"b"}, {}, std::nullopt, false);
    EXPECT_EQ(restored.restored, std::set<std::string>{"b"});
}

TEST(CanvasRecords, onlyAThingTheWriterHadReadAndLeftOutIsDeleted) {
    Thing note = withID(BoardCanvas::noteThing("gold", "", {0, 0, 10, 10}), "n");
    Thing picture = withID(BoardCanvas::itemThing("i1", {0, 0, 10, 10}), "p");
    Thing unseen = withID(BoardCanvas::noteThing("blue", "", {0, 0, 10, 10}), "u");
    std::vector<Thing> before = {note, picture, unseen};

    // From outside nothing is known of what the writer had seen, so all three are held as absent
    // and no remove is recorded.
    auto outside = CanvasJournal::diff("B", before, {}, {}, {}, std::nullopt, true);
    EXPECT_TRUE(outside.changes.empty());
    EXPECT_EQ(outside.absent.at("absent"), (std::vector<std::string>{"B/n", "B/p", "B/u"}));

    // n was read and left out, so it is removed; p was read too, but its automatic drop comes
    // first and it is held; u is not in the read set, so it counts as overwritten.
    auto saved = CanvasJournal::diff("B", before, {}, {}, {"p"}, std::set<std::string>{"n", "p"}, false);
    EXPECT_EQ(described(saved), std::vector<std::string>{"B/n remove"});
    EXPECT_EQ(saved.absent.at("auto"), std::vector<std::string>{"B/p"});
    EXPECT_EQ(saved.absent.at("overwritten"), std::vector<std::string>{"B/u"});
    // at() throws on a missing key, so the list has to be there even when empty.
    EXPECT_TRUE(saved.absent.at("absent").empty());
    EXPECT_EQ(saved.removed, std::set<std::string>{"n"});
    EXPECT_EQ(saved.held, (std::set<std::string>{"p", "u"}));

    // Once the writer has read it again, leaving it out is a delete.
    auto reread = CanvasJournal::diff("B", {unseen}, {}, {}, {}, std::set<std::string>{"u"}, false);
    EXPECT_EQ(described(reread), std::vector<std::string>{"B/u remove"});
}
