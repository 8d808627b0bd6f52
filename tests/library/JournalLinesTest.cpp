/*
 * Pins the text of the journal's lines down to the byte. Single changes are compared with golden
 * strings, and a wider mix of ops, targets and stamps is compared with the text made from the
 * change's JSON form, so the direct writer and the JSON route must agree. The last test covers the
 * other kinds of line, such as heads, turns and held ids. Key order, escaping and number format
 * are all part of what is compared.
 */
#include "library/JournalLines.h"

#include "records/SyncCoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;

namespace {

// The incarnation is the largest unsigned 64-bit value, so a writer that went through a signed
// integer or a double would print other digits and fail every golden line.
SyncChange change(SyncTarget target, SyncOp op) {
    return SyncChange{ChangeID{"m1", 18446744073709551615ull, 7}, Stamp{1734000000123, 2, "m1"}, std::move(target),
                      std::move(op)};
}

} // namespace

// Golden lines: the exact bytes other Macs and the sync bridge read.
TEST(JournalLines, changeLines) {
    // The slash in the id checks an escape that JSON allows but does not require: the lines must
    // have "i\/1".
    const SyncTarget item{SyncTarget::Kind::item, "i/1"};
    // Filled out of order on purpose of the comparison below, where the keys stand sorted from
    // addedAt to url.
    SyncFields fields;
    fields["title"] = SyncValue::text("a/b \"c\"\n");
    // Large whole numbers must come out as plain digits, without a fraction or an exponent,
    // whereas 1e-7 below becomes 1e-07 with a two-digit exponent.
    fields["addedAt"] = SyncValue::number(1734000000000);
    fields["trash"] = SyncValue::flag(false);
    fields["url"] = SyncValue::none();
    fields["stroke"] = SyncValue::number(1.5);
    fields["tiny"] = SyncValue::number(1e-7);
    // The expected lines are raw strings, so each backslash is a byte of the output. Unnamed op
    // arguments get the keys _0 and _1, a named one such as seen keeps its name, and an op without
    // arguments is an empty object. No line ends in a newline.
    const std::pair<SyncOp, const char*> rows[] = {
        {SyncOp{SyncOp::Create{fields}},
         R"({"id":{"counter":7,"incarnation":18446744073709551615,"mac":"m1"},"op":{"create":{"_0":{"addedAt":{"number":{"_0":1734000000000}},"stroke":{"number":{"_0":1.5}},"tiny":{"number":{"_0":1e-07}},"title":{"text":{"_0":"a\/b \"c\"\n"}},"trash":{"flag":{"_0":false}},"url":{"none":{}}}}},"stamp":{"logic":2,"mac":"m1","wall":1734000000123},"target":{"id":"i\/1","kind":"item"}})"},
        {SyncOp{SyncOp::Set{"starred", SyncValue::flag(true)}},
         R"({"id":{"counter":7,"incarnation":18446744073709551615,"mac":"m1"},"op":{"set":{"_0":"starred","_1":{"flag":{"_0":true}}}},"stamp":{"logic":2,"mac":"m1","wall":1734000000123},"target":{"id":"i\/1","kind":"item"}})"},
        {SyncOp{SyncOp::TagRemove{"k1", {ChangeID{"m1", 31, 3}, ChangeID{"base", 0, 9851391483653843054ull}}}},
         R"({"id":{"counter":7,"incarnation":18446744073709551615,"mac":"m1"},"op":{"tagRemove":{"_0":"k1","seen":[{"counter":3,"incarnation":31,"mac":"m1"},{"counter":9851391483653843054,"incarnation":0,"mac":"base"}]}},"stamp":{"logic":2,"mac":"m1","wall":1734000000123},"target":{"id":"i\/1","kind":"item"}})"},
        {SyncOp{SyncOp::Forget{}},
         R"({"id":{"counter":7,"incarnation":18446744073709551615,"mac":"m1"},"op":{"forget":{}},"stamp":{"logic":2,"mac":"m1","wall":1734000000123},"target":{"id":"i\/1","kind":"item"}})"},
    };
    for (const auto& [op, line] : rows) EXPECT_EQ(Journal::changeLine(change(item, op)), line);
}

// A line is written straight from the change; it must be byte for byte the peers' text of the change's
// JSON form, for every op, value and awkward text or number.
TEST(JournalLines, aLineIsThePeersTextOfTheChangesJSON) {
    // The keys mix an accented letter, a letter with a combining accent, an upper-case one and an
    // underscore, so a different sort order in either writer would show.
    SyncFields fields;
    // Negative zero equals zero when compared, so a writer that tests for whole numbers can easily
    // lose its sign.
    fields["z"] = SyncValue::number(-0.0);
    fields["\u00e9t\u00e9"] = SyncValue::text("caf\u00e9 \xf0\x9f\x8e\xa8 \t\\ </b>");
    fields["e\u0301a"] = SyncValue::number(1e300);
    fields["Upper"] = SyncValue::number(-123.25);
    // This is 2 to the power of 55, beyond the range where a double holds every integer, though
    // this value itself is exact.
    fields["w"] = SyncValue::number(36028797018963968.0);
    fields["_"] = SyncValue::none();
    // Create and TagRemove also appear with nothing in them, to check the text of an empty object
    // and an empty list.
    const SyncOp ops[] = {
        {SyncOp::Create{fields}},
        {SyncOp::Create{{}}},
        {SyncOp::Set{"a/b", SyncValue::number(0.00001)}},
        {SyncOp::Set{"flag", SyncValue::flag(false)}},
        {SyncOp::TagAdd{"t\"1\""}},
        {SyncOp::TagRemove{"k", {}}},
        {SyncOp::TagRemove{"k", {ChangeID{"m2", 0, UINT64_MAX}, ChangeID{"m/1", 1, 2}}}},
        {SyncOp::CommentAdd{"c~2", SyncValue::text(R"({"at":2,"text":"a/b"})")}},
        {SyncOp::CommentRemove{"c1"}},
        {SyncOp::Remove{}},
        {SyncOp::Restore{}},
        {SyncOp::Forget{}},
        {SyncOp::Machine{fields}},
    };
    const SyncTarget targets[] = {
        {SyncTarget::Kind::board, "b/\u00e9"}, {SyncTarget::Kind::thing, "Moods/1"}, {SyncTarget::Kind::group, ""}};
    // Three targets, thirteen ops and two stamps make 78 combinations. The stamps take a negative
    // time, the largest values of both numbers and an empty mac.
    for (const auto& target : targets)
        for (const auto& op : ops)
            for (const Stamp& stamp : {Stamp{-5, 0, "m1"}, Stamp{INT64_MAX, UINT32_MAX, ""}}) {
                SyncChange one{ChangeID{"m1", 3, 4}, stamp, target, op};
                std::string expected;
                // The function appends, so expected has to be a new empty string for each
                // combination.
                Journal::appendPeerJSON(expected, toJSON(one));
                EXPECT_EQ(Journal::changeLine(one), expected);
            }
}

// JSON has no way to write NaN, so the result must be empty as a whole, not a line with a gap or a
// made-up value.
TEST(JournalLines, aNumberThatIsNotFiniteHasNoLine) {
    auto line =
        Journal::changeLine(change({SyncTarget::Kind::item, "i"}, SyncOp{SyncOp::Set{"x", SyncValue::number(NAN)}}));
    EXPECT_FALSE(line);
}

TEST(JournalLines, composedLines) {
    // Both head lines come from the same facts; the canvas one differs only by the extra
    // "canvas":1 in its sorted place.
    Journal::HeadFacts head{"0.1.0", "1f", "L1", "m1", 1734000000000, 2};
    // The rows also fix what is left out. A held line without a kind has no kind key, and an empty
    // left list gives no left key, while an empty fp or saved and a logic of 0 are still written.
    // The ids in left come out sorted, b and a as a and b. Held lines are not in alphabetical key
    // order: kind stands before ids.
    const std::pair<std::string, const char*> rows[] = {
        {Journal::headLine(head),
         R"({"app":"0.1.0","inc":"1f","journal":1,"library":"L1","mac":"m1","opened":1734000000000,"seg":2})"},
        {Journal::canvasHeadLine(head),
         R"({"app":"0.1.0","canvas":1,"inc":"1f","journal":1,"library":"L1","mac":"m1","opened":1734000000000,"seg":2})"},
        {Journal::savedTurnLine("window", "12/10/5.500000000", 7),
         R"({"by":"window","saved":"12/10/5.500000000","wall":7})"},
        {Journal::outsideTurnLine("app", "1/2/3.000000000", 8), R"({"by":"app","outside":"1/2/3.000000000","wall":8})"},
        {Journal::heldLine("mass", std::nullopt, {"m1.31.1", "m1.31.2"}),
         R"({"held":"mass","ids":["m1.31.1","m1.31.2"]})"},
        {Journal::heldLine("absent", std::string("item"), {"i\"1"}),
         R"({"held":"absent","kind":"item","ids":["i\"1"]})"},
        {Journal::goneLine(9, "m1.31.4", "", "i1", "video"),
         R"({"at":9,"change":"m1.31.4","fp":"","item":"i1","kind":"video"})"},
        {Journal::unrecordedLine("", "short-write", 10), R"({"saved":"","unrecorded":"short-write","wall":10})"},
        {Journal::canvasTurnLine("canvas", "Moods/1", "1/2/3.4", {}, 0, 11),
         R"({"by":"canvas","canvas":"Moods/1","canvasSaved":"1/2/3.4","logic":0,"wall":11})"},
        {Journal::canvasTurnLine("sync", "B", "s", {"b", "a"}, 3, 12),
         R"({"by":"sync","canvas":"B","canvasSaved":"s","left":["a","b"],"logic":3,"wall":12})"},
    };
    for (const auto& [line, golden] : rows) EXPECT_EQ(line, golden);
    // Mac, incarnation and counter joined by dots, the same form as the ids in the held and gone
    // lines above.
    EXPECT_EQ(Journal::changeIdText(ChangeID{"m1", 31, 7}), "m1.31.7");
}
