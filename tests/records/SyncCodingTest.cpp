/*
 * Checks how sync changes are written as JSON and read back by two readers. The general reader
 * works on a parsed tree and reports a fault with the path to it. PeerText writes the same form
 * directly and reads it straight from the bytes, giving up on input outside the form it knows so
 * that the general reader can decide. The tests hold the two together: whatever the straight
 * reader accepts, the general one must read to the same changes. Limits on numbers, wall times and
 * texts are tried on both sides of their edges.
 */
#include "records/SyncCoding.h"
#include "base/JSONParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace roza;

namespace {

// The text must be well-formed JSON, otherwise the test fails here. A refusal by the change reader
// is not a failure but comes back in the result.
SyncDecoded<SyncChange> decodeChange(const std::string& text) {
    JSONParser parser;
    auto root = parser.parse(text);
    EXPECT_TRUE(root.has_value()) << text;
    return readSyncChange(*root);
}

SyncDecoded<SyncValue> decodeValue(const std::string& text) {
    JSONParser parser;
    return readSyncValue(*parser.parse(text));
}

SyncDecoded<SyncOp> decodeOp(const std::string& text) {
    JSONParser parser;
    return readSyncOp(*parser.parse(text));
}

// The values are chosen to strain the coding: the incarnation is too big for a signed integer or
// an exact double, and the wall is negative. The tables further down search the written text for
// this wall, logic, counter and machine id, so changing one here means changing it there.
SyncChange changeWith(SyncOp op) {
    return SyncChange{ChangeID{"m0123456789abcdef", UINT64_MAX, 1}, Stamp{-5, 7, "m0123456789abcdef"},
                      SyncTarget{SyncTarget::Kind::item, "i18bcfe5680018bcfe578920"}, std::move(op)};
}

// One op of every case, and some cases twice, over the fields given.
std::vector<SyncOp> everyOp(const SyncFields& fields) {
    return {
        {SyncOp::Create{fields}},
        {SyncOp::Set{"title", SyncValue::text("a/b \"c\"")}},
        {SyncOp::Set{"colour", SyncValue::none()}},
        {SyncOp::Set{"ratio", SyncValue::number(0.1)}},
        {SyncOp::TagAdd{"red"}},
        {SyncOp::TagRemove{"red", {}}},
        {SyncOp::TagRemove{"red", {ChangeID{"a", 9, 1}, ChangeID{"b", 18446744073709551615ull, 2}}}},
        {SyncOp::CommentAdd{"c1", SyncValue::text("{\"text\":\"hi\"}")}},
        {SyncOp::CommentRemove{"c1"}},
        {SyncOp::Remove{}},
        {SyncOp::Restore{}},
        {SyncOp::Forget{}},
        {SyncOp::Machine{fields}},
    };
}

// Takes the result of any of the decode helpers. An empty text means the value was read, which the
// tests compare against directly.
std::string errorOf(const auto& decoded) {
    const auto* error = std::get_if<SyncDecodeError>(&decoded);
    return error ? error->description() : "";
}

} // namespace

TEST(SyncCoding, everyOpAndValueReadsBackEqual) {
    // Holds one field of each value kind, so Create and Machine carry a text, a flag, a number and
    // a none through the round trip.
    SyncFields fields{{"title", SyncValue::text("Poster")},
                      {"trash", SyncValue::flag(true)},
                      {"width", SyncValue::number(1920)},
                      {"note", SyncValue::none()}};
    for (const auto& op : everyOp(fields)) {
        SyncChange change = changeWith(op);
        std::string text = toJSON(change).encoded();
        auto decoded = decodeChange(text);
        ASSERT_TRUE(std::holds_alternative<SyncChange>(decoded)) << text << ": " << errorOf(decoded);
        EXPECT_EQ(std::get<SyncChange>(decoded), change) << text;
    }
}

TEST(SyncCoding, theFormOfAChange) {
    SyncChange change{ChangeID{"m1", 2, 3}, Stamp{4, 5, "m1"}, SyncTarget{SyncTarget::Kind::tag, "t1"},
                      SyncOp{SyncOp::Set{"name", SyncValue::text("blue")}}};
    // Members are written in alphabetical order, so equal changes give equal bytes. Unnamed parts
    // of a case are called _0, _1 and so on, while a named part such as seen keeps its name.
    EXPECT_EQ(toJSON(change).encoded(),
              "{\"id\":{\"counter\":3,\"incarnation\":2,\"mac\":\"m1\"},"
              "\"op\":{\"set\":{\"_0\":\"name\",\"_1\":{\"text\":{\"_0\":\"blue\"}}}},"
              "\"stamp\":{\"logic\":5,\"mac\":\"m1\",\"wall\":4},\"target\":{\"id\":\"t1\",\"kind\":\"tag\"}}");
    // The largest unsigned 64-bit value must be written digit for digit; passing through a double
    // would round it to 18446744073709551616.
    EXPECT_EQ(toJSON(ChangeID{"m", 18446744073709551615ull, 1}).encoded(),
              "{\"counter\":1,\"incarnation\":18446744073709551615,\"mac\":\"m\"}");
    EXPECT_EQ(toJSON(SyncValue::none()).encoded(), "{\"none\":{}}");
    EXPECT_EQ(toJSON(SyncOp{SyncOp::TagRemove{"x", {}}}).encoded(), "{\"tagRemove\":{\"_0\":\"x\",\"seen\":[]}}");
    // JSON has no form for infinity, so writing one throws rather than producing a text no reader
    // could take.
    EXPECT_THROW(toJSON(SyncValue::number(INFINITY)), std::invalid_argument);
}

TEST(SyncCoding, valueAndOpObjectsNameExactlyOneCase) {
    // A member that names no known case is passed over, so "later" does not count as a second key.
    // Two known cases, or none, are refused below.
    auto flag = decodeValue("{\"flag\":{\"_0\":true},\"later\":1}");
    ASSERT_TRUE(std::holds_alternative<SyncValue>(flag));
    EXPECT_EQ(std::get<SyncValue>(flag), SyncValue::flag(true));
    EXPECT_EQ(std::get<SyncValue>(decodeValue("{\"none\":{}}")), SyncValue::none());
    EXPECT_EQ(std::get<SyncValue>(decodeValue("{\"number\":{\"_0\":3}}")), SyncValue::number(3));
    for (auto text : {"{\"flag\":{\"_0\":true},\"text\":{\"_0\":\"x\"}}", "{}"})
        EXPECT_EQ(errorOf(decodeValue(text)), "Invalid number of keys found, expected one.") << text;
    EXPECT_EQ(errorOf(decodeOp("{\"remove\":{},\"forget\":{}}")), "Invalid number of keys found, expected one.");
    // Unknown members inside a case are passed over too, but the case's value must be an object:
    // null in its place is refused.
    EXPECT_EQ(std::get<SyncOp>(decodeOp("{\"remove\":{\"unknown\":1}}")), SyncOp{SyncOp::Remove{}});
    EXPECT_FALSE(errorOf(decodeOp("{\"remove\":null}")).empty());
    EXPECT_FALSE(errorOf(decodeOp("{\"rename\":{\"_0\":\"x\"}}")).empty());
}

TEST(SyncCoding, refusalsCarryThePathToTheFault) {
    // Three sound parts, so that a row swapping one of them has its fault in that part alone.
    const std::string id = "{\"mac\":\"m\",\"incarnation\":1,\"counter\":1}";
    const std::string stamp = "{\"wall\":1,\"logic\":0,\"mac\":\"m\"}";
    const std::string target = "{\"kind\":\"item\",\"id\":\"i1\"}";
    const auto change = [&](std::string i, std::string s, std::string t, std::string o) {
        return "{\"id\":" + i + ",\"stamp\":" + s + ",\"target\":" + t + ",\"op\":" + o + "}";
    };
    // The path joins member names with dots and counts list entries from zero, so "Index 1" is the
    // second entry of seen. Where a member is given twice the last one counts: a kind of item
    // followed by folder is refused for the folder.
    struct Case {
        std::string text, error;
    } cases[] = {
        {change(id, stamp, "{\"kind\":\"folder\",\"id\":\"b\"}", "{\"remove\":{}}"),
         "target.kind: Cannot initialize Kind from invalid String value folder"},
        {change("{\"mac\":\"m\",\"incarnation\":-1,\"counter\":1}", stamp, target, "{\"remove\":{}}"),
         "id.incarnation: Expected an unsigned 64-bit integer."},
        {change("{\"mac\":\"m\",\"incarnation\":1,\"counter\":1.5}", stamp, target, "{\"remove\":{}}"),
         "id.counter: Expected an unsigned 64-bit integer."},
        {change(id, "{\"wall\":1,\"logic\":4294967296,\"mac\":\"m\"}", target, "{\"remove\":{}}"),
         "stamp.logic: Expected an unsigned 32-bit integer."},
        {change(id, stamp, target, "{\"set\":{\"_0\":\"title\"}}"), "op.set._1: No value associated with key \"_1\"."},
        {change(id, stamp, target, "{\"create\":{\"_0\":{\"a\":{\"flag\":{}}}}}"),
         "op.create._0.a.flag._0: No value associated with key \"_0\"."},
        {"{\"id\":" + id + ",\"stamp\":" + stamp + ",\"target\":" + target + "}",
         "op: No value associated with key \"op\"."},
        // The first fault in reading order is the one said, wherever the members stand in the text.
        {"{\"target\":" + target + ",\"op\":{\"remove\":{}},\"id\":{\"counter\":\"x\",\"incarnation\":1,\"mac\":5}}",
         "id.mac: Expected a string."},
        {change(id, "{\"mac\":\"m\",\"logic\":-1}", target, "{\"remove\":{}}"),
         "stamp.wall: No value associated with key \"wall\"."},
        {change(id, stamp, "{\"kind\":\"item\",\"id\":\"i1\",\"kind\":\"folder\"}", "{\"remove\":{}}"),
         "target.kind: Cannot initialize Kind from invalid String value folder"},
        {change(id, stamp, target,
                "{\"tagRemove\":{\"seen\":[" + id + ",{\"mac\":\"m\",\"incarnation\":1}],\"_0\":\"red\"}}"),
         "op.tagRemove.seen.Index 1.counter: No value associated with key \"counter\"."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(decodeChange(c.text)), c.error) << c.text;
}

TEST(SyncCoding, numbersInTheShortestFormOfTheSyncPeers) {
    // Whole numbers keep a ".0". Small values change to an exponent between 0.0001 and 0.00001,
    // and large ones between 2^54, still written out, and 2^55. The exponent has at least two
    // digits, as in 1e-05.
    const std::pair<double, const char*> rows[] = {
        {0, "0.0"},
        {5, "5.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1734000000000, "1734000000000.0"},
        {18014398509481984.0, "18014398509481984.0"},
        {36028797018963968.0, "3.602879701896397e+16"},
        {1e21, "1e+21"},
        {123.456, "123.456"},
    };
    for (const auto& [value, text] : rows) EXPECT_EQ(shortestNumberText(value), text) << value;
}

namespace {

// The changes of a note's body by the general reader: a list of changes or one alone.
std::optional<std::vector<SyncChange>> generalChanges(std::string_view body) {
    JSONParser parser;
    auto root = parser.parse(body);
    if (!root) return std::nullopt;
    std::vector<SyncChange> changes;
    // Adds the change if it decoded and says whether it did. Moving the change out leaves the
    // variant on the same alternative, so the test after the move still answers correctly.
    const auto take = [&](const JSONElement& element) {
        auto decoded = readSyncChange(element);
        if (auto* change = std::get_if<SyncChange>(&decoded)) changes.push_back(std::move(*change));
        return std::holds_alternative<SyncChange>(decoded);
    };
    // One refused element refuses the whole body, and the changes read before it are dropped. The
    // straight reader is held to the same rule, so the two results can be compared as wholes.
    if (root->isArray()) {
        for (auto element : root->elements())
            if (!take(element)) return std::nullopt;
    } else if (!take(*root)) {
        return std::nullopt;
    }
    return changes;
}

// Equal as values and, written again, byte for byte: canonically equal texts of other bytes differ.
std::string written(const std::vector<SyncChange>& changes) {
    std::string out;
    for (const auto& change : changes) {
        PeerText::change(out, change);
        out += '\n';
    }
    return out;
}

// One change without a line break, so that it can stand alone as a body or be joined into a list.
std::string lineOf(const SyncChange& change) {
    std::string out;
    PeerText::change(out, change);
    return out;
}

} // namespace

TEST(SyncCoding, ourOwnChangeLinesReadStraightAsTheGeneralReaderReadsThem) {
    // Gathers texts that need escapes, characters of two, three and four bytes, an empty name and
    // numbers of very different size. The replacements below look for "title", "trash", "width"
    // and Poster in the written form, so those must stay as they are.
    const SyncFields fields{{"title", SyncValue::text("Poster \"big\"\t/ \\ \x7f é 😀 \u2028")},
                            {"trash", SyncValue::flag(true)},
                            {"width", SyncValue::number(1920)},
                            {"ratio", SyncValue::number(-0.125)},
                            {"tiny", SyncValue::number(1e-7)},
                            {"big", SyncValue::number(18014398509481984.0)},
                            {"huge", SyncValue::number(-1.5e300)},
                            {"whole", SyncValue::number(123456789012345678.0)},
                            {"note", SyncValue::none()},
                            {"\u00e9", SyncValue::flag(false)},
                            {"", SyncValue::text("")}};
    std::vector<SyncOp> ops = everyOp(fields);
    ops.push_back({SyncOp::Create{{}}});
    ops.push_back({SyncOp::Set{"starred", SyncValue::flag(false)}});
    ops.push_back({SyncOp::TagRemove{"red", {ChangeID{"b\"", UINT64_MAX, 0}}}});
    std::vector<SyncChange> every;
    for (const auto& op : ops) every.push_back(changeWith(op));
    // Takes the remaining limits: incarnation 0, the largest counter and logic, the lowest wall
    // allowed, and a machine id that holds both a non-ASCII letter and a backslash to escape.
    every.push_back(SyncChange{ChangeID{"m\u00e9\\", 0, UINT64_MAX},
                               Stamp{-Stamp::kFarthestWall, UINT32_MAX, "m\u00e9\\"},
                               SyncTarget{SyncTarget::Kind::thing, "th/1 é"}, SyncOp{SyncOp::Remove{}}});
    every.push_back(SyncChange{ChangeID{"m", 1, 1}, Stamp{Stamp::kFarthestWall, 0, "m"},
                               SyncTarget{SyncTarget::Kind::board, "b"}, SyncOp{SyncOp::Restore{}}});
    std::string list = "[";
    // The size is 1 while the list holds just its bracket, so the first change gets no comma
    // before it.
    for (const auto& change : every) list += (list.size() > 1 ? "," : "") + lineOf(change);
    list += "]";

    const std::string remove = lineOf(changeWith({SyncOp::Remove{}}));
    // Swaps the first match only. The machine id stands in both the id and the stamp, so a row
    // that replaces it alters one of the two. If the pattern is missing, the expectation names it
    // and the replace then throws, so a row can't quietly test an unaltered text.
    const auto replaced = [&](std::string from, std::string to) {
        std::string text = lineOf(changeWith({SyncOp::Create{fields}}));
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // False does not mean the body is bad. A leading space is fine for the general reader, for
    // example, while a leading zero in a number is not JSON at all; the straight reader leaves
    // both alone.
    struct Case {
        std::string body;
        bool straight; // read by the straight reader, else left to the general one
    } cases[] = {
        {list, true},
        {"[" + remove + "]", true},
        {"[]", true},
        // Other bytes the general reader reads alike.
        {replaced(R"("title")", R"("\u0074itle")"), true},
        {replaced(R"(Poster)", R"(P\/o\u00e9ster)"), true},
        // Whole numbers about where their digits stop being summed as they are read.
        {replaced(R"("wall":-5)", R"("wall":-999999999999999999)"), true},
        {replaced(R"("wall":-5)", R"("wall":-1000000000000000000)"), true},
        {replaced(R"({"counter":1,)", R"({"counter":9999999999999999999,)"), true},
        {replaced(R"({"counter":1,)", R"({"counter":18446744073709551615,)"), true},
        // Out of order, and canonically equal to a name after it, whose value it then takes.
        {replaced(R"("trash")", R"("e\u0301")"), true},
        {replaced(R"("width":{"number":{"_0":1920}})", R"("width":{"number":{"_0":1920.0}})"), true},
        {replaced(R"("width":{"number":{"_0":1920}})", R"("width":{"number":{"_0":1.92E3}})"), true},
        // A machine id too long to be kept inside the id, and one written with an escape.
        {replaced(R"("mac":"m0123456789abcdef")", R"("mac":"m0123456789abcdef0123456789abcdef")"), true},
        {replaced(R"("mac":"m0123456789abcdef")", R"("mac":"\u006d0123456789abcdef\n")"), true},
        // Left to the general reader, which reads some and refuses others.
        {" " + remove, false},
        {remove + "\n", false},
        {remove + remove, false},
        {"[" + remove + "," + "]", false},
        {replaced(R"("title":)", R"("title" :)"), false},
        {replaced(R"("width":{"number":{"_0":1920}})", R"("width":{"number":{"_0":-0}})"), false},
        {replaced(R"("width":{"number":{"_0":1920}})", R"("width":{"number":{"_0":12345678901234567890}})"), false},
        {replaced(R"("width":{"number":{"_0":1920}})", R"("width":{"number":{"_0":01}})"), false},
        {replaced(R"("trash":{"flag":{"_0":true}})", R"("trash":{"flag":{"_0":null}})"), false},
        {replaced(R"(Poster)", R"(\ud83d\ude00)"), false},
        {replaced(R"(Poster)", "\xff"), false},
        {replaced(R"(Poster)", "Post\x01r"), false}, // a raw control byte, where a word is skipped to
        {replaced(R"("kind":"item")", R"("kind":"folder")"), false},
        {replaced(R"({"counter":1,"incarnation":)", R"({"incarnation":)"), false},
        {replaced(R"({"counter":1,)", R"({"counter":1,"extra":2,)"), false},
        {replaced(R"("logic":7)", R"("logic":4294967296)"), false},
        {replaced(R"("wall":-5)", R"("wall":-05)"), false},
        {replaced(R"({"create":)", R"({"rename":)"), false},
        {replaced(R"("op":{"create":{"_0":)", R"("op":{"create":{"_1":1,"_0":)"), false},
        {replaced(R"("stamp")", R"("when")"), false},
    };
    for (const auto& c : cases) {
        const auto straight = PeerText::readChanges(c.body);
        const auto general = generalChanges(c.body);
        EXPECT_EQ(straight.has_value(), c.straight) << c.body;
        // Bodies the straight reader gave up on have nothing to compare. For the others, a missing
        // general result would mean that the fast path had taken something the full reader
        // refuses.
        if (straight) {
            ASSERT_TRUE(general.has_value()) << c.body;
            EXPECT_EQ(*straight, *general) << c.body;
            // Equality treats composed and decomposed texts as the same, so the bytes written from
            // both results are compared as well.
            EXPECT_EQ(written(*straight), written(*general)) << c.body;
        }
    }
    // The list read straight is the changes it was written from.
    EXPECT_EQ(written(*PeerText::readChanges(list)), written(every));
}

// A wall time past any clock's reach (2^62 ms either way of 1970) is damage, refused by both readers
// with the path to it; one at the reach reads.
TEST(SyncCoding, aWallPastAnyClocksReachIsRefused) {
    // The limit is 2^62, well inside a signed 64-bit integer, so the rows one past it on either
    // side can be computed without overflow. INT64_MIN is among them because its negation doesn't
    // fit, which a check based on the absolute value would get wrong.
    const struct {
        std::int64_t wall;
        bool reads;
    } walls[] = {
        {INT64_MAX, false},
        {INT64_MAX - 1, false},
        {Stamp::kFarthestWall + 1, false},
        {-Stamp::kFarthestWall - 1, false},
        {INT64_MIN, false},
        {Stamp::kFarthestWall, true},
        {-Stamp::kFarthestWall, true},
        {1'700'000'000'000, true},
    };
    for (const auto& w : walls) {
        SyncChange change = changeWith({SyncOp::Set{"title", SyncValue::text("Later")}});
        // Writing does not check the wall, so the line really carries the value out of reach and
        // the refusal comes from the readers.
        change.stamp.wall = w.wall;
        const std::string line = lineOf(change);
        SCOPED_TRACE(line);
        EXPECT_EQ(PeerText::readChanges("[" + line + "]").has_value(), w.reads);
        EXPECT_EQ(generalChanges("[" + line + "]").has_value(), w.reads);
        // The straight reader gives no reason when it stops, so the path and the wording are
        // checked through the general reader, here on a change outside a list.
        EXPECT_EQ(errorOf(decodeChange(line)), w.reads ? "" : "stamp.wall: The wall time is past any clock's reach.");
    }
}

// The straight reader passes over texts a word at a time, up to the first byte that needs a look: a
// quote, an escape, a control byte or a byte beyond ASCII, wherever in a word it falls.
TEST(SyncCoding, aTextReadsAlikeWhereverInAWordItsFirstSpecialByteFalls) {
    const struct {
        std::string written;
        bool reads;
    } specials[] = {{R"(\")", true},     {R"(\\)", true},    {R"(\n)", true},
                    {R"(\u00e9)", true}, {"\xC3\xA9", true}, {"\xF0\x9F\x98\x80", true},
                    {"\x01", false},     {"\xFF", false}};
    // Lengths 0 to 17 put the special byte at each position of an eight-byte word and carry it
    // past two whole words. The 0, 3 or 9 letters after it make it the last byte of the text,
    // leave part of a word, or leave more than a whole one to go on with.
    for (std::size_t before = 0; before <= 17; ++before)
        for (const auto& special : specials)
            for (std::size_t after : {0, 3, 9}) {
                // The comma after the closing quote is there for expect(): it shows that the
                // reader stopped right behind the quote, neither short of it nor past it.
                const std::string text =
                    '"' + std::string(before, 'a') + special.written + std::string(after, 'b') + R"(",)";
                SCOPED_TRACE(text);
                std::string read;
                bool departed = false;
                // The reader signals input it won't handle by throwing Departs, so the exception
                // is an expected outcome here and is turned into a flag to compare with the row.
                try {
                    PeerText::Reader in(text);
                    in.string(read);
                    in.expect(',');
                    EXPECT_TRUE(in.atEnd());
                } catch (const PeerText::Departs&) {
                    departed = true;
                }
                ASSERT_EQ(!departed, special.reads);
                // A raw control byte and the byte FF end here; there is no text to compare for
                // them.
                if (departed) continue;
                JSONParser parser;
                // Without its trailing comma the text is a complete JSON document, a single
                // string, which the general parser can take.
                const auto general = parser.parse(text.substr(0, text.size() - 1));
                ASSERT_TRUE(general.has_value());
                EXPECT_EQ(read, general->string().value_or("<not a string>"));
                MacID mac;
                // The first reader has used up its input, so a new one starts from the beginning.
                // Reading into a machine id goes through another overload, which must decode
                // escapes to the same bytes; the longest text here has 30 of them.
                PeerText::Reader again(text);
                again.string(mac);
                EXPECT_EQ(mac.view(), read);
            }
}
