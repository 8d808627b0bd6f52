/*
 * Holds readWrittenChangeLine, which reads a change line in the form Journal::changeLine gives it,
 * against the general route of JSONParser and readSyncChange. One test writes many changes and
 * expects both readers to return the original. The other alters a good line in one place at a time
 * and expects the first reader to return nothing, with a flag telling whether the general reader
 * still makes a change of it. An empty result therefore means that the line is left to the general
 * reader, not that it is broken.
 */
#include "sync/JournalChangeLine.h"

#include "base/JSONParser.h"
#include "library/JournalLines.h"
#include "records/SyncCoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace roza;

namespace {

using Kind = SyncTarget::Kind;

// What the general reader makes of the line: the change, or nothing.
std::optional<SyncChange> generalRead(const std::string& line) {
    JSONParser parser;
    auto root = parser.parse(line);
    if (!root) return std::nullopt;
    // A line that isn't JSON and JSON that isn't a change both end as nothing, so a false flag in
    // the table below covers either case.
    auto decoded = readSyncChange(*root);
    if (auto* change = std::get_if<SyncChange>(&decoded)) return *change;
    return std::nullopt;
}

// One mac serves both the id and the stamp. The values 42, 3, 7 and the default wall appear word
// for word in the patterns of the second test, so change both together.
SyncChange changeOf(SyncTarget target, SyncOp op, std::int64_t wall = 1'700'000'000'123, std::string mac = "m1") {
    return SyncChange{ChangeID{mac, 3, 42}, Stamp{wall, 7, mac}, std::move(target), std::move(op)};
}

SyncValue text(std::string value) { return SyncValue::text(std::move(value)); }

TEST(JournalChangeLine, ourOwnLinesReadStraightAsTheGeneralReaderReadsThem) {
    // The text with a NUL needs its length, 19, or it would end at the NUL. In the last text the
    // two-byte accented letter fills offsets 15 and 16, across a block edge; the quote at 31 is
    // the last byte of a block, and the control character at 48 and the backslash at 80 are each
    // the first.
    const std::vector<std::string> texts{"", "plain", "quote \" backslash \\ slash / tab \t line\nfeed",
                                         std::string("nul \0 and \x01 \x1f del \x7f", 19),
                                         "caf\u00e9 cafe\u0301 \U0001F600 \u2028 \u00a0",
                                         // bytes that need a look of their own at the edges of 16-byte blocks
                                         std::string(15, 'a') + "\u00e9" + std::string(14, 'b') + "\"" +
                                             std::string(16, 'c') + "\x1f" + std::string(31, 'd') + "\\"};
    // 5e-324 is the smallest double above zero. 9007199254740993 has no exact double, so the
    // literal is already 9007199254740992 before it is written, and that is what must come back.
    const std::vector<double> numbers{0,
                                      1,
                                      -5,
                                      0.5,
                                      -0.125,
                                      1e-7,
                                      1.7e-308,
                                      5e-324,
                                      18014398509481984.0,
                                      1e300,
                                      -1e21,
                                      3.14159,
                                      123456789012345678.0,
                                      9007199254740993.0};
    std::vector<SyncChange> changes;
    for (const std::string& value : texts) {
        // Each text serves as part of an id, field name and machine name, and as value, tag and
        // comment id, so escapes are tried in all these places. The -12 adds a negative wall.
        changes.push_back(changeOf({Kind::item, "i" + value}, {SyncOp::Set{"title" + value, text(value)}}));
        changes.push_back(changeOf({Kind::tag, value}, {SyncOp::TagAdd{value}}, -12, "mac " + value));
        changes.push_back(changeOf({Kind::item, "i1"}, {SyncOp::CommentAdd{value, text(value)}}));
        changes.push_back(changeOf({Kind::item, "i1"}, {SyncOp::CommentRemove{value}}));
    }
    for (double number : numbers)
        changes.push_back(changeOf({Kind::thing, "b1/t1"}, {SyncOp::Set{"x", SyncValue::number(number)}}));
    changes.push_back(changeOf({Kind::board, "b1"}, {SyncOp::Create{{{"name", text("Posters")},
                                                                     {"place", SyncValue::number(2)},
                                                                     {"gone", SyncValue::none()},
                                                                     {"shown", SyncValue::flag(true)},
                                                                     {"hidden", SyncValue::flag(false)}}}}));
    changes.push_back(changeOf({Kind::group, "g1"}, {SyncOp::Create{}}));
    changes.push_back(
        changeOf({Kind::item, "i2"}, {SyncOp::Machine{{{"kind", text("link")}, {"w", SyncValue::number(640)}}}}));
    // A wall of 0 and the farthest wall on either side are still within range.
    changes.push_back(changeOf({Kind::item, "i2"}, {SyncOp::Remove{}}, 0));
    changes.push_back(changeOf({Kind::item, "i2"}, {SyncOp::Restore{}}, Stamp::kFarthestWall));
    changes.push_back(changeOf({Kind::item, "i2"}, {SyncOp::Forget{}}, -Stamp::kFarthestWall));
    SyncChange extremes = changeOf({Kind::item, "i3"}, {SyncOp::Set{"trash", SyncValue::flag(true)}});
    // The largest 64-bit counter, 18446744073709551615, fits no signed 64-bit integer and no
    // double exactly, so both readers must keep it as an unsigned whole number.
    extremes.id.counter = std::numeric_limits<std::uint64_t>::max();
    extremes.id.incarnation = 0;
    extremes.stamp.logic = std::numeric_limits<std::uint32_t>::max();
    changes.push_back(extremes);

    for (const SyncChange& change : changes) {
        const std::string line = *Journal::changeLine(change);
        SCOPED_TRACE(line);
        const auto straight = readWrittenChangeLine(line);
        ASSERT_TRUE(straight.has_value());
        EXPECT_EQ(*straight, generalRead(line));
        // Catches a loss that both readers share, which the comparison between them would miss.
        EXPECT_EQ(*straight, change);
    }
}

TEST(JournalChangeLine, anyOtherLineIsLeftToTheGeneralReader) {
    const std::string good = *Journal::changeLine(changeOf({Kind::item, "i1"}, {SyncOp::Set{"title", text("One")}}));
    ASSERT_TRUE(readWrittenChangeLine(good).has_value());
    // Edits a copy of the good line. A pattern that isn't found fails the check and then makes
    // replace throw, so an unaltered line can't slip through as a case.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string line = good;
        const std::size_t at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return line.replace(at, from.size(), to);
    };
    // Rows marked true are valid but spelled another way, such as extra space, swapped keys or a
    // surrogate-pair escape, or hold a TagRemove with a list of change ids. Among the false ones,
    // 4294967296 is one past 32 bits, 9223372036854775807 fits 64 bits but is still refused as a
    // wall, and 1e400 overflows a double. The byte strings hold a lone lead byte, an overlong form
    // and an encoded surrogate, none of them valid UTF-8.
    const struct {
        std::string line;
        bool generalReads; // whether the general reader makes a change of it
    } cases[] = {
        {R"({"by":"window","wall":5})", false},
        {R"({"held":"mass"})", false},
        {good + " ", true},
        {" " + good, true},
        {good + "}", false},
        {good.substr(0, good.size() - 1), false},
        {replaced(R"("counter":42)", R"("counter": 42)"), true},
        {replaced(R"({"counter":42,"incarnation":3,)", R"({"incarnation":3,"counter":42,)"), true},
        {replaced(R"("counter":42)", R"("counter":042)"), false},
        {replaced(R"("counter":42)", R"("counter":42.0)"), false},
        {replaced(R"("counter":42)", R"("counter":-42)"), false},
        {replaced(R"("logic":7)", R"("logic":4294967296)"), false},
        {replaced(R"("wall":1700000000123)", R"("wall":99999999999999999999)"), false},
        {replaced(R"("wall":1700000000123)", R"("wall":9223372036854775807)"), false},
        {replaced(R"("wall":1700000000123)", R"("wall":4611686018427387905)"), false},
        {replaced(R"("wall":1700000000123)", R"("wall":-4611686018427387905)"), false},
        {replaced(R"({"text":{"_0":"One"}})", R"({"number":{"_0":-0}})"), true},
        {replaced(R"({"text":{"_0":"One"}})", R"({"number":{"_0":12345678901234567890}})"), true},
        {replaced(R"({"text":{"_0":"One"}})", R"({"number":{"_0":1e400}})"), false},
        {replaced(R"({"text":{"_0":"One"}})", R"({"number":{"_0":01}})"), false},
        {replaced(R"({"text":{"_0":"One"}})", R"({"number":{"_0":1.}})"), false},
        {replaced(R"({"text":{"_0":"One"}})", R"({"text":{"_0":null}})"), false},
        {replaced(R"("One")", R"("\ud83d\ude00")"), true},
        {replaced(R"("One")", R"("\q")"), false},
        {replaced(R"("One")", "\"tab\tinside\""), false},
        {replaced(R"("One")", "\"\xC3\""), false},
        {replaced(R"("One")", "\"\xC0\xAF\""), false},
        {replaced(R"("One")", "\"\xED\xA0\x80\""), false},
        {replaced(R"("mac":"m1","wall")", "\"mac\":\"m\xFF\",\"wall\""), false},
        {replaced(R"("kind":"item")", R"("kind":"planet")"), false},
        {replaced(R"({"set":{"_0":"title",)", R"({"frobnicate":{"_0":"title",)"), false},
        {replaced(R"({"set":)", R"({"set":{"_0":"title","_1":{"none":{}}},"set":)"), false},
        {*Journal::changeLine(changeOf({Kind::item, "i1"}, {SyncOp::TagRemove{"blue", {ChangeID{"m1", 1, 2}}}})), true},
    };
    for (const auto& [line, generalReads] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(readWrittenChangeLine(line), std::nullopt);
        EXPECT_EQ(generalRead(line).has_value(), generalReads);
    }
}

} // namespace
