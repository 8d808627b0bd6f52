/*
 * Turns head facts, turns, holds, gone items and sync changes into the text of journal lines.
 * Lines with a fixed shape pass a lambda to `line`, which runs it against one JSONWriter object
 * and hands back the bytes; the order of the `key` calls is therefore the order in the text. A
 * sync change goes through PeerText instead, and appendPeerJSON walks a JSONValue recursively onto
 * the end of a string. Nothing here touches a file or keeps state between calls.
 */
#include "library/JournalLines.h"

#include "base/JSONWriter.h"
#include "records/SyncCoding.h"

#include <stdexcept>

namespace roza::Journal {

namespace {

// One journal line: a compact object whose members `body` writes in the order given.
template <class Body> std::string line(Body&& body) {
    JSONWriter writer(false);
    // The body has to run before the bytes are taken, which is why the callers' lambdas can
    // capture their arguments by reference.
    writer.writeObject(std::forward<Body>(body));
    return writer.takeBytes();
}

// Takes a vector or a set alike and keeps the container's own order: the caller's order for held
// ids, the CanonicalLess order for `left`. An empty container gives an empty array.
void writeTexts(JSONWriter& writer, const auto& values) {
    writer.writeArray([&](ArrayWriter& list) {
        for (const auto& value : values) list.element().writeString(value);
    });
}

} // namespace

// Appends to what `out` already holds. When a nested number throws, the text written before it
// stays in `out`, so a caller that catches the exception must drop that string.
void appendPeerJSON(std::string& out, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return appendJSONString(out, *value.stringValue(), true);
    case JSONValue::Kind::integer:
        out += std::to_string(*value.integerValue());
        return;
    case JSONValue::Kind::number: {
        const auto& number = *value.numberValue();
        // Kept digits are written as they are, without going through `value`: a whole number above
        // 2^53, such as 9007199254740993, could lose its last digit as a double.
        if (!number.integerText.empty())
            out += number.integerText;
        else
            PeerText::number(out, number.value);
        return;
    }
    case JSONValue::Kind::boolean:
        out += *value.boolValue() ? "true" : "false";
        return;
    case JSONValue::Kind::null:
        out += "null";
        return;
    case JSONValue::Kind::array: {
        out += '[';
        // The comma goes before every element but the first, so an empty array gives "[]" and two
        // elements give "[1,2]" with none trailing.
        bool first = true;
        for (const JSONValue& element : *value.arrayValue()) {
            if (!first) out += ',';
            first = false;
            appendPeerJSON(out, element);
        }
        out += ']';
        return;
    }
    case JSONValue::Kind::object: {
        // An object's members are kept in the standard text order: the sorted order of the keys.
        out += '{';
        bool first = true;
        for (const JSONMember& member : *value.objectValue()) {
            if (!first) out += ',';
            first = false;
            appendJSONString(out, member.key, true);
            out += ':';
            appendPeerJSON(out, member.value);
        }
        out += '}';
        return;
    }
    }
}

std::string changeIdText(const ChangeID& id) {
    return id.mac.str() + "." + std::to_string(id.incarnation) + "." + std::to_string(id.counter);
}

// Builds the text in a local string, so a change that fails halfway leaves no partial line behind.
// Only std::invalid_argument becomes nothing; other exceptions, such as running out of memory,
// reach the caller.
std::optional<std::string> changeLine(const SyncChange& change) {
    try {
        std::string out;
        out.reserve(256);
        PeerText::change(out, change);
        return out;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

namespace {

// Both head lines come from here, so they can differ only by the "canvas" member. With `canvas`
// false the line goes straight from "app" to "inc".
std::string head(const HeadFacts& facts, bool canvas) {
    return line([&](ObjectWriter& head) {
        head.key("app").writeString(facts.app);
        if (canvas) head.key("canvas").writeInteger(1);
        head.key("inc").writeString(facts.incarnation);
        head.key("journal").writeInteger(1);
        head.key("library").writeString(facts.library);
        head.key("mac").writeString(facts.mac);
        head.key("opened").writeInteger(facts.opened);
        head.key("seg").writeInteger(facts.segment);
    });
}

} // namespace

std::string headLine(const HeadFacts& facts) { return head(facts, false); }

std::string canvasHeadLine(const HeadFacts& facts) { return head(facts, true); }

std::string savedTurnLine(std::string_view by, std::string_view saved, std::int64_t wall) {
    return line([&](ObjectWriter& turn) {
        turn.key("by").writeString(by);
        turn.key("saved").writeString(saved);
        turn.key("wall").writeInteger(wall);
    });
}

std::string outsideTurnLine(std::string_view by, std::string_view outside, std::int64_t wall) {
    return line([&](ObjectWriter& turn) {
        turn.key("by").writeString(by);
        turn.key("outside").writeString(outside);
        turn.key("wall").writeInteger(wall);
    });
}

// The keys run held, kind, ids, which is not alphabetical as in the other lines here. "ids" is
// written even when the list is empty, and a `kind` that is set but empty is written as an empty
// text.
std::string heldLine(std::string_view held, const std::optional<std::string>& kind,
                     const std::vector<std::string>& ids) {
    return line([&](ObjectWriter& hold) {
        hold.key("held").writeString(held);
        if (kind) hold.key("kind").writeString(*kind);
        writeTexts(hold.key("ids"), ids);
    });
}

// The four texts share one type, so swapped arguments still compile: after the time come the
// change, the fingerprint, the item and the kind.
std::string goneLine(std::int64_t at, std::string_view change, std::string_view fingerprint, std::string_view item,
                     std::string_view kind) {
    return line([&](ObjectWriter& gone) {
        gone.key("at").writeInteger(at);
        gone.key("change").writeString(change);
        gone.key("fp").writeString(fingerprint);
        gone.key("item").writeString(item);
        gone.key("kind").writeString(kind);
    });
}

std::string unrecordedLine(std::string_view saved, std::string_view reason, std::int64_t wall) {
    return line([&](ObjectWriter& unrecorded) {
        unrecorded.key("saved").writeString(saved);
        unrecorded.key("unrecorded").writeString(reason);
        unrecorded.key("wall").writeInteger(wall);
    });
}

// "canvas" holds a text here, while in the head line it is the number 1.
std::string canvasTurnLine(std::string_view by, std::string_view canvas, std::string_view saved,
                           const std::set<std::string, CanonicalLess>& left, std::uint32_t logic, std::int64_t wall) {
    return line([&](ObjectWriter& turn) {
        turn.key("by").writeString(by);
        turn.key("canvas").writeString(canvas);
        turn.key("canvasSaved").writeString(saved);
        if (!left.empty()) writeTexts(turn.key("left"), left);
        turn.key("logic").writeUnsigned(logic);
        turn.key("wall").writeInteger(wall);
    });
}

} // namespace roza::Journal
