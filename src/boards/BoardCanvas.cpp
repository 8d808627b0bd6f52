/*
 * Reads and writes the JSON file of one board's canvas, and builds, moves and merges the things on
 * it. A thing is a set of JSON fields that small readers interpret on demand, giving nothing or an
 * empty text for a field that is missing or misshapen, so fields unknown here stay with the thing.
 * parse splits the file into board, things and the rest, and jsonObject joins the three again.
 * Coordinates are written through roundedValue, which keeps them to tenths. appendThings joins two
 * lists: it moves the incoming things clear, renames clashing ids, then points the arrows at the
 * new ids.
 */
#include "boards/BoardCanvas.h"

#include "base/Digest.h"
#include "base/JSONWriter.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

namespace roza {

namespace {

// A number where the canvas expects one: an integer, or a finite floating value.
std::optional<double> numberOf(const JSONValue* value) {
    // Null is accepted, so callers can pass the result of a lookup straight in.
    if (!value) return std::nullopt;
    if (auto integer = value->integerValue()) return static_cast<double>(*integer);
    if (const JSONValue::Number* number = value->numberValue()) {
        if (std::isfinite(number->value)) return number->value;
    }
    return std::nullopt;
}

// A value that is not a string counts as missing. The text is returned as a copy, so it stays good
// when the fields are changed afterwards.
std::optional<std::string> stringOf(const JSONObject& fields, std::string_view key) {
    const JSONValue* value = fields.find(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    if (!text) return std::nullopt;
    return *text;
}

// A coordinate as a file can hold it: one past the largest double stops there, and one that is no
// number at all (a sum of the two largest of opposite signs) is the origin.
double finiteCoordinate(double value) {
    // std::clamp would not make a number of NaN, so that case goes first.
    if (std::isnan(value)) return 0;
    constexpr double top = std::numeric_limits<double>::max();
    return std::clamp(value, -top, top);
}

// A coordinate moved by an offset, both kept finite, so that no later sum or width of them is NaN.
double movedCoordinate(double at, double by) { return finiteCoordinate(finiteCoordinate(at) + finiteCoordinate(by)); }

// Each of the four is rounded on its own, so the stored right edge can differ a little from the
// true one: x 0.04 with w 0.04 is stored as 0 and 0.
void setFrame(BoardCanvas::Thing& thing, const BoardCanvas::Rect& frame) {
    thing.fields.set("x", BoardCanvas::roundedValue(frame.x));
    thing.fields.set("y", BoardCanvas::roundedValue(frame.y));
    thing.fields.set("w", BoardCanvas::roundedValue(frame.w));
    thing.fields.set("h", BoardCanvas::roundedValue(frame.h));
}

// Gives the two fields that all the builders below share; each builder then adds its own.
BoardCanvas::Thing newThing(std::string_view kind) {
    BoardCanvas::Thing thing;
    thing.fields.set("id", JSONValue::string(BoardCanvas::newThingID()));
    thing.fields.set("kind", JSONValue::string(std::string(kind)));
    return thing;
}

// A thing whose kind is missing or not a string matches no kind.
bool isKind(const BoardCanvas::Thing& thing, std::string_view kind) {
    auto text = stringOf(thing.fields, "kind");
    return text && *text == kind;
}

// The pretty form of the canvas file: a line per member and element, two spaces per level, " : "
// between a key and its value, keys in the object's (sorted) order, integers as digits and other
// numbers in their shortest form.
class CanvasEmitter {
public:
    std::string out;

    // Calls itself and object() for nested values. `depth` is the level of the line that the
    // closing bracket stands on; elements go one level deeper.
    void value(const JSONValue& value, int depth) {
        switch (value.kind()) {
        case JSONValue::Kind::string:
            return appendJSONString(out, *value.stringValue());
        case JSONValue::Kind::integer: {
            // Room enough for a 64-bit integer, which takes at most 20 characters with its sign;
            // to_chars adds no terminator, so the length comes from `end`.
            char text[24];
            auto end = std::to_chars(text, text + sizeof text, *value.integerValue()).ptr;
            out.append(text, static_cast<std::size_t>(end - text));
            return;
        }
        case JSONValue::Kind::number: {
            const JSONValue::Number& number = *value.numberValue();
            // Digits kept as text are written unchanged, since a double is exact for all whole
            // numbers only up to 2^53. The trailing void() lets the append stand in a return from
            // a void function.
            if (!number.integerText.empty()) return out.append(number.integerText), void();
            // JSON has no way to write NaN or infinity, so the whole text is given up here instead
            // of becoming a file that does not read back.
            if (!std::isfinite(number.value)) throw CanvasFormatError("a canvas number is not finite");
            return appendShortestNumber(out, number.value);
        }
        case JSONValue::Kind::boolean:
            out.append(*value.boolValue() ? "true" : "false");
            return;
        case JSONValue::Kind::null:
            out.append("null");
            return;
        case JSONValue::Kind::array: {
            const JSONValue::Array& elements = *value.arrayValue();
            out.push_back('[');
            for (std::size_t i = 0; i < elements.size(); ++i) {
                if (i > 0) out.push_back(',');
                breakLine(depth + 1);
                this->value(elements[i], depth + 1);
            }
            // With no elements there is no break at all, so an empty array stays "[]" on one line;
            // objects follow the same rule.
            if (!elements.empty()) breakLine(depth);
            out.push_back(']');
            return;
        }
        case JSONValue::Kind::object:
            return object(*value.objectValue(), depth);
        }
    }

    void object(const JSONObject& members, int depth) {
        out.push_back('{');
        bool first = true;
        for (const JSONMember& member : members) {
            if (!first) out.push_back(',');
            first = false;
            breakLine(depth + 1);
            appendJSONString(out, member.key);
            out.append(" : ");
            value(member.value, depth + 1);
        }
        if (!members.empty()) breakLine(depth);
        out.push_back('}');
    }

private:
    // Called before an element or a closing bracket, never after the last one, so the finished
    // text ends in "}" without a newline.
    void breakLine(int depth) {
        out.push_back('\n');
        out.append(static_cast<std::size_t>(2 * depth), ' ');
    }
};

} // namespace

CanvasUnreadable::CanvasUnreadable() : std::runtime_error(std::string(kText)) {}

// Works from the edges, since sizes alone do not say how far a rectangle reaches: {0, 0, 10, 10}
// and {20, 5, 10, 10} give {0, 0, 30, 15}.
BoardCanvas::Rect BoardCanvas::Rect::united(const Rect& other) const {
    double minX = std::min(x, other.x);
    double minY = std::min(y, other.y);
    double maxX = std::max(this->maxX(), other.maxX());
    double maxY = std::max(this->maxY(), other.maxY());
    return {minX, minY, maxX - minX, maxY - minY};
}

// These texts must match the ones in modeNamed, or a mode written with one would not be read by
// the other.
std::string_view BoardCanvas::rawText(Mode mode) { return mode == Mode::grid ? "grid" : "canvas"; }

std::optional<BoardCanvas::Mode> BoardCanvas::modeNamed(std::string_view text) {
    if (text == "grid") return Mode::grid;
    if (text == "canvas") return Mode::canvas;
    return std::nullopt;
}

// The order of things counts: the same things in another order make an unequal canvas.
bool BoardCanvas::operator==(const BoardCanvas& other) const {
    return canonicallyEqual(board, other.board) && things == other.things && rest.equals(other.rest);
}

// Rounds to tenths and uses the integer form when no tenth is left: 12.34 becomes 12.3, while
// 11.96 becomes 120 tenths and so the integer 12. A tiny negative such as -0.04 becomes integer 0,
// not a negative zero.
JSONValue BoardCanvas::roundedValue(double value) {
    // A value that ran past the largest there is (a move of a thing already that far) stops there, so
    // that the board still has a file that reads.
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
    // Only NaN gets this far without being finite. It passes through unchanged, and jsonObject
    // throws when it comes to write it.
    if (!std::isfinite(value)) return JSONValue::number(value);
    // Whole already, and its tenths past the largest double.
    if (!std::isfinite(value * 10)) return JSONValue::number(value);
    double tenths = std::round(value * 10); // halves away from zero
    // The limit lies just below the largest 64-bit integer, about 9.22e18, so the cast cannot
    // overflow; larger whole values stay floating.
    if (std::fmod(tenths, 10) == 0 && std::fabs(tenths / 10) < 9.2e18)
        return JSONValue::integer(static_cast<std::int64_t>(tenths / 10));
    return JSONValue::number(tenths / 10);
}

// Eight random bytes make 16 hex digits after the "t". Nothing here checks that the id is new;
// that rests on chance.
std::string BoardCanvas::newThingID() { return "t" + hexLower(randomBytes(8)); }

// The digest gives a name of fixed length and plain characters whatever the board is called. The
// board's name cannot be got back from it, so the file's own "board" member carries it.
std::string BoardCanvas::fileName(std::string_view board) { return sha256Hex(board) + ".json"; }

std::string BoardCanvas::jsonObject(std::string_view board, const std::vector<Thing>& things, const JSONObject& rest) {
    // The rest goes in first and the three known members are set over it, so a "version", "board"
    // or "things" left in `rest` cannot win.
    JSONObject top = rest;
    top.set("version", JSONValue::integer(1));
    top.set("board", JSONValue::string(std::string(board)));
    JSONValue::Array list;
    list.reserve(things.size());
    for (const Thing& thing : things) list.push_back(JSONValue::object(thing.fields));
    top.set("things", JSONValue::array(std::move(list)));
    CanvasEmitter emitter;
    emitter.object(top, 0);
    // A plain return would copy here, because `out` is a member of a local and not a local itself.
    return std::move(emitter.out);
}

// Strict about the top level and lenient below it: bytes that are not a JSON object, a missing
// board name, or "things" that is not an array refuse the file. Missing "things" means an empty
// canvas, and an element that is not an object is left out. The version is not looked at.
std::optional<BoardCanvas> BoardCanvas::parse(std::string_view bytes) {
    auto value = JSONValue::decode(bytes);
    if (!value) return std::nullopt;
    JSONObject* top = value->objectValue();
    if (!top) return std::nullopt;
    const JSONValue* board = top->find("board");
    if (!board || !board->stringValue()) return std::nullopt;
    BoardCanvas canvas;
    canvas.board = *board->stringValue();
    if (const JSONValue* things = top->find("things")) {
        const JSONValue::Array* list = things->arrayValue();
        if (!list) return std::nullopt;
        for (const JSONValue& element : *list) {
            if (const JSONObject* fields = element.objectValue()) canvas.things.push_back(Thing{*fields});
        }
    }
    // Erased only now because `board` and the list of things point into `top` and had to be copied
    // first. What is left is exactly what jsonObject does not write by itself.
    top->erase("version");
    top->erase("board");
    top->erase("things");
    canvas.rest = std::move(*top);
    return canvas;
}

// A missing view and an unknown one look the same to the caller.
std::optional<BoardCanvas::Mode> BoardCanvas::fileMode(const JSONObject& rest) {
    auto view = stringOf(rest, "view");
    return view ? modeNamed(*view) : std::nullopt;
}

std::optional<BoardCanvas::Camera> BoardCanvas::fileCamera(const JSONObject& rest) {
    const JSONValue* camera = rest.find("camera");
    if (!camera || !camera->objectValue()) return std::nullopt;
    auto x = numberOf(camera->valueForKey("x"));
    auto y = numberOf(camera->valueForKey("y"));
    auto zoom = numberOf(camera->valueForKey("zoom"));
    // The camera is taken whole or not at all, and a zoom of zero or below refuses it.
    if (!x || !y || !zoom || !(*zoom > 0)) return std::nullopt;
    return Camera{*x, *y, *zoom};
}

// A thing without an id gives the empty text, which appendThings then handles like any other id.
std::string BoardCanvas::thingID(const Thing& thing) { return stringOf(thing.fields, "id").value_or(""); }

std::optional<std::string> BoardCanvas::itemOfThing(const Thing& thing) {
    if (!isKind(thing, "item")) return std::nullopt;
    return stringOf(thing.fields, "item");
}

// All four numbers are needed, with width and height above zero. Arrows are built without a frame,
// so they normally give nothing here.
std::optional<BoardCanvas::Rect> BoardCanvas::frameOfThing(const Thing& thing) {
    auto x = numberOf(thing.fields.find("x"));
    auto y = numberOf(thing.fields.find("y"));
    auto w = numberOf(thing.fields.find("w"));
    auto h = numberOf(thing.fields.find("h"));
    if (!x || !y || !w || !h || !(*w > 0) || !(*h > 0)) return std::nullopt;
    return Rect{*x, *y, *w, *h};
}

std::vector<BoardCanvas::Point> BoardCanvas::penPoints(const Thing& thing) {
    std::vector<Point> points;
    const JSONValue* value = thing.fields.find("points");
    const JSONValue::Array* list = value ? value->arrayValue() : nullptr;
    if (!list) return points;
    for (const JSONValue& element : *list) {
        const JSONValue::Array* pair = element.arrayValue();
        // A malformed element is passed over and the others keep their order: [[1,2],[3],[4,5]]
        // gives (1,2) and (4,5).
        if (!pair || pair->size() != 2) continue;
        auto x = numberOf(&(*pair)[0]);
        auto y = numberOf(&(*pair)[1]);
        if (x && y) points.push_back({*x, *y});
    }
    return points;
}

// An end that names a thing wins over coordinates in the same object. Whether that thing exists is
// not checked.
std::optional<BoardCanvas::Thing::End> BoardCanvas::readEnd(const JSONValue& value) {
    if (!value.objectValue()) return std::nullopt;
    if (const JSONValue* id = value.valueForKey("thing"); id && id->stringValue())
        return Thing::End::thing(*id->stringValue());
    auto x = numberOf(value.valueForKey("x"));
    auto y = numberOf(value.valueForKey("y"));
    if (x && y) return Thing::End::point({*x, *y});
    return std::nullopt;
}

// The reverse of readEnd. An end without a thing id must hold a free point, as that is
// dereferenced unchecked.
JSONValue BoardCanvas::endValue(const Thing::End& end) {
    JSONObject members;
    if (const std::string* id = end.thingID()) {
        members.set("thing", JSONValue::string(*id));
    } else {
        const Point& at = *end.freePoint();
        members.set("x", roundedValue(at.x));
        members.set("y", roundedValue(at.y));
    }
    return JSONValue::object(std::move(members));
}

std::optional<BoardCanvas::Thing::End> BoardCanvas::fromEnd(const Thing& thing) {
    const JSONValue* value = thing.fields.find("from");
    return value ? readEnd(*value) : std::nullopt;
}

std::optional<BoardCanvas::Thing::End> BoardCanvas::toEnd(const Thing& thing) {
    const JSONValue* value = thing.fields.find("to");
    return value ? readEnd(*value) : std::nullopt;
}

// Missing text reads as empty, whereas the readers below keep a missing field apart from an empty
// one.
std::string BoardCanvas::textOfThing(const Thing& thing) { return stringOf(thing.fields, "text").value_or(""); }
std::optional<std::string> BoardCanvas::colorOfThing(const Thing& thing) { return stringOf(thing.fields, "color"); }
std::optional<std::string> BoardCanvas::sizeOfThing(const Thing& thing) { return stringOf(thing.fields, "size"); }
std::optional<std::string> BoardCanvas::shapeOfThing(const Thing& thing) { return stringOf(thing.fields, "shape"); }
std::optional<std::string> BoardCanvas::toolOfThing(const Thing& thing) { return stringOf(thing.fields, "tool"); }

// Like the other builders that take a frame, this stores it rounded to tenths, so frameOfThing may
// not return quite the same numbers.
BoardCanvas::Thing BoardCanvas::itemThing(std::string_view item, const Rect& frame) {
    Thing thing = newThing("item");
    thing.fields.set("item", JSONValue::string(std::string(item)));
    setFrame(thing, frame);
    return thing;
}

BoardCanvas::Thing BoardCanvas::noteThing(std::string_view color, std::string_view text, const Rect& frame) {
    Thing thing = newThing("note");
    thing.fields.set("color", JSONValue::string(std::string(color)));
    thing.fields.set("text", JSONValue::string(std::string(text)));
    setFrame(thing, frame);
    return thing;
}

BoardCanvas::Thing BoardCanvas::textThing(std::string_view size, std::string_view text, const Rect& frame) {
    Thing thing = newThing("text");
    thing.fields.set("size", JSONValue::string(std::string(size)));
    thing.fields.set("text", JSONValue::string(std::string(text)));
    setFrame(thing, frame);
    return thing;
}

BoardCanvas::Thing BoardCanvas::shapeThing(std::string_view shape, std::string_view text, const Rect& frame) {
    Thing thing = newThing("shape");
    thing.fields.set("shape", JSONValue::string(std::string(shape)));
    thing.fields.set("text", JSONValue::string(std::string(text)));
    setFrame(thing, frame);
    return thing;
}

BoardCanvas::Thing BoardCanvas::sectionThing(std::string_view text, const Rect& frame) {
    Thing thing = newThing("section");
    thing.fields.set("text", JSONValue::string(std::string(text)));
    setFrame(thing, frame);
    return thing;
}

// No frame is stored: the place of an arrow follows from its ends, so it adds nothing to
// boundsOfThings.
BoardCanvas::Thing BoardCanvas::arrowThing(const Thing::End& from, const Thing::End& to) {
    Thing thing = newThing("arrow");
    thing.fields.set("from", endValue(from));
    thing.fields.set("to", endValue(to));
    return thing;
}

// The caller gives no frame, because setPenPoints works it out from the points.
BoardCanvas::Thing BoardCanvas::penThing(const std::vector<Point>& points, std::string_view tool) {
    Thing thing = newThing("pen");
    thing.fields.set("tool", JSONValue::string(std::string(tool)));
    setPenPoints(thing, points);
    return thing;
}

// Replaces the points and the frame together, so that the two stay in step. The points are made
// finite before the smallest and largest are sought, as a NaN would upset those comparisons.
void BoardCanvas::setPenPoints(Thing& thing, const std::vector<Point>& given) {
    std::vector<Point> points = given;
    for (Point& point : points) point = {finiteCoordinate(point.x), finiteCoordinate(point.y)};
    JSONValue::Array list;
    list.reserve(points.size());
    for (const Point& point : points) list.push_back(JSONValue::array({roundedValue(point.x), roundedValue(point.y)}));
    thing.fields.set("points", JSONValue::array(std::move(list)));
    // Without points there is no box to work out, so frame fields already on the thing stay as
    // they are.
    if (points.empty()) return;
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point& point : points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    double w = maxX - minX;
    double h = maxY - minY;
    // A dot or a level line would have no height, and frameOfThing would refuse it. At least 1
    // each way prevents that: (10,5) to (40,5) gets the frame 10, 5, 30, 1.
    setFrame(thing, {minX, minY, w <= 1 ? 1 : w, h <= 1 ? 1 : h});
}

// What a move changes depends on the kind: a pen's points with the frame that follows from them,
// an arrow's free ends, or the frame of anything else.
void BoardCanvas::moveThing(Thing& thing, double dx, double dy) {
    if (isKind(thing, "pen")) {
        std::vector<Point> points = penPoints(thing);
        for (Point& point : points) point = {movedCoordinate(point.x, dx), movedCoordinate(point.y, dy)};
        setPenPoints(thing, points);
        return;
    }
    if (isKind(thing, "arrow")) {
        for (std::string_view key : {"from", "to"}) {
            const JSONValue* value = thing.fields.find(key);
            auto end = value ? readEnd(*value) : std::nullopt;
            // An end tied to a thing stays as it is, since it goes wherever that thing goes.
            if (!end || !end->freePoint()) continue;
            Point at = *end->freePoint();
            thing.fields.set(std::string(key),
                             endValue(Thing::End::point({movedCoordinate(at.x, dx), movedCoordinate(at.y, dy)})));
        }
        return;
    }
    // A thing without a readable frame is left untouched.
    if (auto frame = frameOfThing(thing))
        setFrame(thing, {movedCoordinate(frame->x, dx), movedCoordinate(frame->y, dy), frame->w, frame->h});
}

std::optional<BoardCanvas::Rect> BoardCanvas::boundsOfThings(const std::vector<Thing>& things) {
    std::optional<Rect> bounds;
    for (const Thing& thing : things) {
        auto frame = frameOfThing(thing);
        if (!frame) continue;
        // Starts from the first frame found, not from an empty rectangle at the origin, which
        // would stretch the bounds to include that point.
        bounds = bounds ? bounds->united(*frame) : *frame;
    }
    return bounds;
}

void BoardCanvas::appendThings(std::vector<Thing> incoming) {
    if (incoming.empty()) return;
    auto own = boundsOfThings(things);
    auto theirs = boundsOfThings(incoming);
    if (own && theirs) {
        // Puts the incoming things 240 to the right of the present ones with their tops level: if
        // ours end at x 500 and theirs start at 100, dx is 640. When either side has no bounds,
        // nothing is moved.
        double dx = (own->maxX() + 240) - theirs->x;
        double dy = own->y - theirs->y;
        for (Thing& thing : incoming) moveThing(thing, dx, dy);
    }

    std::unordered_set<std::string> inUse;
    for (const Thing& thing : things) inUse.insert(thingID(thing));
    std::map<std::string, std::string> renamed;
    for (Thing& thing : incoming) {
        std::string id = thingID(thing);
        // The incoming thing gets the new id, never the one already on the canvas, so arrows
        // already there keep their targets. An id repeated within the incoming list is caught as
        // well, because each id joins the set as it is met.
        if (inUse.count(id)) {
            std::string fresh = newThingID();
            thing.fields.set("id", JSONValue::string(fresh));
            renamed[id] = fresh;
            inUse.insert(fresh);
        } else {
            inUse.insert(id);
        }
    }

    // Needs a pass of its own after the renaming, since an arrow may come before the thing it
    // names.
    for (Thing& thing : incoming) {
        if (!isKind(thing, "arrow")) continue;
        for (std::string_view key : {"from", "to"}) {
            const JSONValue* value = thing.fields.find(key);
            auto end = value ? readEnd(*value) : std::nullopt;
            if (!end || !end->thingID()) continue;
            auto found = renamed.find(*end->thingID());
            // The thing at this end was not renamed, so the arrow still names the right id.
            if (found == renamed.end()) continue;
            thing.fields.set(std::string(key), endValue(Thing::End::thing(found->second)));
        }
    }

    // Incoming things go after the present ones in their own order. The list was taken by value,
    // so it can be emptied here.
    for (Thing& thing : incoming) things.push_back(std::move(thing));
}

} // namespace roza
