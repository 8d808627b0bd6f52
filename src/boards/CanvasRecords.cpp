// The canvas as sync sees it: things addressed by keys, their fields as sync values, and the change
// records between two thing lists. Pure functions; no files, no locks.

#include "base/JSONWriter.h"
#include "boards/CanvasJournal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace roza {

namespace {

// Turns a thing list into keyed flat values and back, so that two states of a canvas can be
// compared field by field. diff keys both lists with thingsByID, flattens matching things with
// compactFields and emits a record for each field that differs. decodeThing goes the other way,
// using idOfKey for the id and liftOldEnds for older arrow values. The two directions share
// conventions that must change together: the "@" prefix for structured fields, the "~" in keys,
// and pen points in tenths from the thing's position.
constexpr double kIntegerRange = 9.2e18; // inside the signed 64-bit range, with room for rounding

// A null pointer gives nothing, so the result of a find() can be passed straight in. Integers are
// tried first; text, flags and non-finite numbers also give nothing.
std::optional<double> finiteNumber(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (auto integer = value->integerValue()) return static_cast<double>(*integer);
    if (const JSONValue::Number* number = value->numberValue()) {
        if (std::isfinite(number->value)) return number->value;
    }
    return std::nullopt;
}

// A whole count of tenths as a 64-bit integer, or nothing when it is not finite or leaves the range.
std::optional<std::int64_t> wholeTenths(double tenths) {
    // The range is tested before the cast because converting a double that does not fit a 64-bit
    // integer is undefined behaviour.
    if (!std::isfinite(tenths) || std::fabs(tenths) >= kIntegerRange) return std::nullopt;
    return static_cast<std::int64_t>(tenths);
}

// The target id is board, "/", key. diff builds the same form by hand for things that left, so
// both places must agree.
SyncTarget thingTarget(std::string_view board, std::string_view key) {
    std::string id(board);
    id += '/';
    id += key;
    return SyncTarget{SyncTarget::Kind::thing, std::move(id)};
}

SyncOp setOp(std::string field, SyncValue value) { return SyncOp{SyncOp::Set{std::move(field), std::move(value)}}; }

// The "@points" text: each pen point as whole tenths relative to the thing's position.
std::string pointsText(const JSONObject& fields) {
    // A missing or non-numeric position counts as 0. decodeThing falls back the same way,
    // otherwise the points would come back shifted.
    const double x = finiteNumber(fields.find("x")).value_or(0);
    const double y = finiteNumber(fields.find("y")).value_or(0);
    BoardCanvas::Thing thing{fields};
    std::string text = "[";
    bool first = true;
    for (const BoardCanvas::Point& point : BoardCanvas::penPoints(thing)) {
        // With x at 10, a point at 12.34 is 2.34 away and is stored as 23 tenths; decodeThing
        // brings it back as 12.3.
        auto dx = wholeTenths(std::round((point.x - x) * 10));
        auto dy = wholeTenths(std::round((point.y - y) * 10));
        // A point is dropped whole when either offset has no integer form. This comes before the
        // comma is written, so the text stays valid JSON.
        if (!dx || !dy) continue;
        if (!first) text += ',';
        first = false;
        text += '[';
        text += std::to_string(*dx);
        text += ',';
        text += std::to_string(*dy);
        text += ']';
    }
    text += ']';
    return text;
}

// A number as the file keeps it: an integer when whole and well inside the exact range of doubles.
JSONValue numberValue(double value) {
    // 9e15 lies just under 2^53, up to which a double holds every whole number exactly. So 5.0
    // becomes the integer 5, while 5.5 stays a double.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9e15)
        return JSONValue::integer(static_cast<std::int64_t>(value));
    return JSONValue::number(value);
}

} // namespace

// The returned pointers borrow from `things`, which must outlive the result unchanged. A thing
// without an id is keyed by its place, so inserting something ahead of it changes its key.
std::vector<std::pair<std::string, const JSONObject*>>
CanvasJournal::thingsByID(const std::vector<BoardCanvas::Thing>& things) {
    std::vector<std::pair<std::string, const JSONObject*>> keyed;
    keyed.reserve(things.size()); // never grows past this, so views of its keys stay valid
    // Views into the strings held by `keyed`. A short string keeps its characters inside the
    // object itself, so a reallocation of the vector would leave these views dangling.
    std::unordered_set<std::string_view> taken;
    taken.reserve(things.size());
    std::unordered_map<std::string, std::size_t> repeats; // a key's uses after its first
    for (std::size_t index = 0; index < things.size(); ++index) {
        const JSONValue* id = things[index].fields.find("id");
        const std::string* text = id ? id->stringValue() : nullptr;
        std::string key = text && !text->empty() ? *text : "~" + std::to_string(index);
        if (taken.count(key)) {
            // The n-th use of a key takes "~n"; one that an earlier thing already holds (an id that
            // itself ends in "~2") takes the next number, so no two things of a list share a key.
            const std::string base = key;
            // Ids a, a, a become a, a~2, a~3. With ids a, a~2, a the third starts at n = 2, finds
            // a~2 taken and becomes a~3.
            std::size_t n = ++repeats[base] + 1;
            do {
                key = base + "~" + std::to_string(n++);
            } while (taken.count(key));
            // n is now one past the number used, so storing n - 2 makes the next repeat start at
            // exactly n and not try the taken numbers again.
            repeats[base] = n - 2;
        }
        keyed.emplace_back(std::move(key), &things[index].fields);
        // The view is taken from the stored string, since `key` has been moved from by now.
        taken.insert(keyed.back().first);
    }
    return keyed;
}

SyncFields CanvasJournal::compactFields(const JSONObject& fields) {
    SyncFields values;
    for (const JSONMember& member : fields) {
        // The id travels in the key, and the points are handled after the loop because their text
        // depends on x and y.
        if (member.key == "id" || member.key == "points") continue;
        const JSONValue& value = member.value;
        switch (value.kind()) {
        case JSONValue::Kind::string:
            values[member.key] = SyncValue::text(*value.stringValue());
            break;
        case JSONValue::Kind::integer:
            values[member.key] = SyncValue::number(static_cast<double>(*value.integerValue()));
            break;
        case JSONValue::Kind::number:
            values[member.key] = SyncValue::number(value.numberValue()->value);
            break;
        case JSONValue::Kind::boolean:
            values[member.key] = SyncValue::flag(*value.boolValue());
            break;
        case JSONValue::Kind::null:
            values[member.key] = SyncValue::none();
            break;
        case JSONValue::Kind::array:
        case JSONValue::Kind::object:
            // The "@" keeps an array apart from a string that happens to read like one, and tells
            // decodeThing which texts to parse.
            values["@" + member.key] = SyncValue::text(value.encoded());
            break;
        }
    }
    // Because offsets are relative, moving a whole drawing changes x and y but leaves this text as
    // it was, so the points need no record.
    if (fields.find("points")) values["@points"] = SyncValue::text(pointsText(fields));
    return values;
}

CanvasJournal::DiffResult CanvasJournal::diff(std::string_view board, const std::vector<BoardCanvas::Thing>& before,
                                              const std::vector<BoardCanvas::Thing>& after,
                                              const std::set<std::string>& gone, const std::set<std::string>& dropped,
                                              const std::optional<std::set<std::string>>& had, bool outside) {
    DiffResult result;
    // Indexing creates all three entries now, so the early return below has them too. A std::map
    // does not move its elements on insertion, so the references stay valid.
    auto& absent = result.absent["absent"];
    auto& automatic = result.absent["auto"];
    auto& overwritten = result.absent["overwritten"];

    const auto beforeKeys = thingsByID(before);
    const auto afterKeys = thingsByID(after);
    // One thing's fields before and after: the names whose values differ.
    auto changed = [&](const std::string& key, const JSONObject& before, const JSONObject& after) {
        // Unequal things may still yield no record: with x at 0, a pen point going from 12.31 to
        // 12.33 is 123 tenths both times.
        if (before.equals(after)) return;
        const SyncFields was = compactFields(before);
        const SyncFields now = compactFields(after);
        // Both maps are in one order: walk them side by side through the union of their names.
        auto a = was.begin();
        auto b = now.begin();
        // This must be the order SyncFields is sorted by; under another order the walk would miss
        // matching names and record them as cleared and set.
        const CanonicalLess less;
        while (a != was.end() || b != now.end()) {
            if (b == now.end() || (a != was.end() && less(a->first, b->first))) {
                // A vanished field is set to none, which decodeThing leaves out. An arrow end
                // changing from object to text gives two records: "@from" to none and "from" to
                // the text.
                result.changes.emplace_back(thingTarget(board, key), setOp(a->first, SyncValue::none()));
                ++a;
            } else if (a == was.end() || less(b->first, a->first)) {
                result.changes.emplace_back(thingTarget(board, key), setOp(b->first, b->second));
                ++b;
            } else {
                if (!(a->second == b->second))
                    result.changes.emplace_back(thingTarget(board, key), setOp(b->first, b->second));
                ++a;
                ++b;
            }
        }
    };

    // The usual write (things edited, none added, gone or moved in the order) keeps every key in its
    // place: compared place by place, with nothing left, nothing new and the order as it was.
    const bool samePlaces = beforeKeys.size() == afterKeys.size() &&
                            std::equal(beforeKeys.begin(), beforeKeys.end(), afterKeys.begin(),
                                       [](const auto& was, const auto& now) { return was.first == now.first; });
    if (samePlaces) {
        for (std::size_t place = 0; place < afterKeys.size(); ++place)
            changed(afterKeys[place].first, *beforeKeys[place].second, *afterKeys[place].second);
        return result;
    }

    // The views and pointers here lead into beforeKeys and afterKeys, which stay untouched until
    // the function returns.
    std::unordered_map<std::string_view, const JSONObject*> beforeByKey;
    beforeByKey.reserve(beforeKeys.size());
    for (const auto& [key, fields] : beforeKeys) beforeByKey.emplace(key, fields);
    std::unordered_set<std::string_view> afterSet;
    afterSet.reserve(afterKeys.size());
    for (const auto& [key, fields] : afterKeys) afterSet.insert(key);

    for (const auto& [key, fields] : afterKeys) {
        auto found = beforeByKey.find(key);
        if (found != beforeByKey.end()) {
            changed(key, *found->second, *fields);
        } else {
            result.changes.emplace_back(thingTarget(board, key), SyncOp{SyncOp::Create{compactFields(*fields)}});
            // A key from the gone set gets its Create with the full fields first and then a
            // Restore; `restored` reports it to the caller.
            if (gone.count(key)) {
                result.changes.emplace_back(thingTarget(board, key), SyncOp{SyncOp::Restore{}});
                result.restored.insert(key);
            }
        }
    }

    for (const auto& [key, fields] : beforeKeys) {
        if (afterSet.count(key)) continue;
        std::string target = std::string(board) + "/" + key;
        // `dropped` is searched by plain id but `had` by key: the second thing with id a is looked
        // up as "a" in the one and "a~2" in the other.
        const JSONValue* id = fields->find("id");
        const std::string* idText = id ? id->stringValue() : nullptr;
        // The order of these cases matters: an outside change is held before `dropped` or `had`
        // gets a say, so it can never produce a Remove.
        if (outside) {
            absent.push_back(std::move(target));
            result.held.insert(key);
        } else if (idText && dropped.count(*idText)) {
            automatic.push_back(std::move(target));
            result.held.insert(key);
        } else if (!had || had->count(key)) {
            result.changes.emplace_back(SyncTarget{SyncTarget::Kind::thing, std::move(target)},
                                        SyncOp{SyncOp::Remove{}});
            result.removed.insert(key);
        } else {
            // The writer did not know this thing, so its absence from the write says nothing about
            // a wish to delete it.
            overwritten.push_back(std::move(target));
            result.held.insert(key);
        }
    }

    // The order is recorded only when it is not what keeping the old order and adding at the end gives.
    bool inOrder = true;
    {
        // Survivors must open the new list in their old order. From a b c, the list a c d passes,
        // but a d c fails at d and has its order recorded.
        auto next = afterKeys.begin();
        for (const auto& [key, fields] : beforeKeys) {
            if (!afterSet.count(key)) continue;
            if (next == afterKeys.end() || next->first != key) {
                inOrder = false;
                break;
            }
            ++next;
        }
        for (; inOrder && next != afterKeys.end(); ++next)
            if (beforeByKey.count(next->first)) inOrder = false;
    }
    if (!inOrder) {
        JSONWriter order(false);
        order.writeArray([&](ArrayWriter& keys) {
            // Every key of the new list is written, new things included, so the order can be read
            // without the earlier one.
            for (const auto& [key, thing] : afterKeys) keys.element().writeString(key);
        });
        result.changes.emplace_back(SyncTarget{SyncTarget::Kind::board, std::string(board)},
                                    setOp("canvasOrder", SyncValue::text(order.takeBytes())));
    }
    return result;
}

// "a~2" gives "a" and "~3" gives nothing. "a~1" and "a~b" come back whole, since repeats are
// numbered from 2.
std::string CanvasJournal::idOfKey(std::string_view key) {
    if (key.starts_with("~")) return {};
    // Only the last mark is cut, so "a~2~2", a repeat of the id "a~2", gives "a~2".
    const std::size_t mark = key.rfind('~');
    if (mark != std::string_view::npos) {
        std::string_view digits = key.substr(mark + 1);
        unsigned long long n = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && n > 1)
            return std::string(key.substr(0, mark));
    }
    return std::string(key);
}

std::optional<JSONValue> CanvasJournal::decodeValue(std::string_view text) {
    auto value = JSONValue::decode(text);
    if (!value || (value->kind() != JSONValue::Kind::array && value->kind() != JSONValue::Kind::object))
        return std::nullopt;
    return value;
}

SyncFields CanvasJournal::liftOldEnds(SyncFields values) {
    for (const char* name : {"from", "to"}) {
        auto plain = values.find(name);
        if (plain == values.end()) continue;
        const std::string* text = std::get_if<std::string>(&plain->second.value);
        if (!text || !text->starts_with("{")) continue;
        auto decoded = decodeValue(*text);
        if (!decoded || decoded->kind() != JSONValue::Kind::object) continue;
        // Copied before the next line, which overwrites the value that `text` points into.
        std::string lifted = *text;
        plain->second = SyncValue::none();
        // emplace leaves an "@" entry that is already there alone, so it wins over the older plain
        // text.
        values.emplace("@" + std::string(name), SyncValue::text(std::move(lifted)));
    }
    return values;
}

JSONObject CanvasJournal::decodeThing(std::string_view key, const SyncFields& given) {
    JSONObject fields;
    // A key made from a position leaves the thing without an id, so thingsByID will key it by
    // place again.
    if (std::string id = idOfKey(key); !id.empty()) fields.set("id", JSONValue::string(std::move(id)));
    const SyncFields values = liftOldEnds(given);

    for (const auto& [name, value] : values) {
        if (name.starts_with("@")) continue;
        if (const bool* flag = std::get_if<bool>(&value.value)) {
            fields.set(name, JSONValue::boolean(*flag));
        } else if (const std::string* text = std::get_if<std::string>(&value.value)) {
            fields.set(name, JSONValue::string(*text));
        } else if (const double* number = std::get_if<double>(&value.value)) {
            fields.set(name, numberValue(*number));
        }
    }
    // Structured fields come second, so where a plain field has the same name the "@" value
    // replaces it. Text that does not parse is skipped.
    for (const auto& [name, value] : values) {
        if (!name.starts_with("@") || name == "@points") continue;
        const std::string* text = std::get_if<std::string>(&value.value);
        if (!text) continue;
        if (auto decoded = decodeValue(*text)) fields.set(name.substr(1), std::move(*decoded));
    }

    // Points come last because they need the x and y set by the first loop.
    auto points = values.find("@points");
    const std::string* pointsText = points == values.end() ? nullptr : std::get_if<std::string>(&points->second.value);
    std::optional<JSONValue> pairs = pointsText ? decodeValue(*pointsText) : std::nullopt;
    if (pairs && pairs->arrayValue()) {
        const double x = finiteNumber(fields.find("x")).value_or(0);
        const double y = finiteNumber(fields.find("y")).value_or(0);
        JSONValue::Array decoded;
        for (const JSONValue& pair : *pairs->arrayValue()) {
            const JSONValue::Array* entries = pair.arrayValue();
            if (!entries || entries->size() != 2) continue;
            auto dx = finiteNumber(&(*entries)[0]);
            auto dy = finiteNumber(&(*entries)[1]);
            if (!dx || !dy) continue;
            // Rounding again clears floating-point noise: x = 0.1 with 2 tenths sums to
            // 0.30000000000000004, which becomes 3 tenths and then 0.3.
            auto px = wholeTenths(std::round((x + *dx / 10) * 10));
            auto py = wholeTenths(std::round((y + *dy / 10) * 10));
            if (!px || !py) continue;
            decoded.push_back(JSONValue::array({BoardCanvas::roundedValue(static_cast<double>(*px) / 10),
                                                BoardCanvas::roundedValue(static_cast<double>(*py) / 10)}));
        }
        // Set even when no pair was usable, so "[]" comes back as an empty array and not as a
        // missing field.
        fields.set("points", JSONValue::array(std::move(decoded)));
    }
    return fields;
}

} // namespace roza
