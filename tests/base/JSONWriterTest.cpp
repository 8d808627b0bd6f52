#include "base/JSONWriter.h"

#include "base/JSONParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace roza;

namespace {

std::string stringText(std::string_view text) {
    JSONWriter writer(true);
    writer.writeString(text);
    return writer.takeBytes();
}

std::string numberText(double value) {
    JSONWriter writer(true);
    writer.writeNumber(value);
    return writer.takeBytes();
}

std::string valueText(std::string_view json, bool pretty) {
    JSONWriter writer(pretty);
    writer.writeValue(*JSONValue::decode(json));
    return writer.takeBytes();
}

} // namespace

TEST(JSONWriter, stringLiterals) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {"", R"("")"},
        {std::string("a\0b\x1F", 4), R"("a\u0000b\u001f")"},
        {"\x1B", R"("\u001b")"},
        {"\t\n\"", R"("\t\n\"")"},
        {"\b\f\r\\", R"("\b\f\r\\")"},
        {"a/b", R"("a/b")"},
        {"\x7F", "\"\x7F\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringText(c.text), c.written);
}

// A text with nothing to escape goes in whole between its quotes, whatever its length (short ones are
// copied in pieces that overlap), into given bytes too.
TEST(JSONWriter, aPlainTextOfAnyLengthGoesInWhole) {
    std::string text;
    for (std::size_t length = 0; length <= 40; ++length, text += char('a' + length % 26)) {
        EXPECT_EQ(stringText(text), '"' + text + '"') << length;
        std::string room(length + 4, '#');
        JSONWriter into(false, 0, room.data(), length + 2);
        into.writeString(text);
        EXPECT_TRUE(into.finishInPlace());
        EXPECT_EQ(room, '"' + text + "\"##") << length;
    }
}

// Text is passed over eight bytes at a time (the writer's in blocks of sixteen, the last overlapping
// the one before): a byte to escape is found wherever it falls in a word or a block, at their edges
// and in the short tail, with or without the slash escaped.
TEST(JSONWriter, stringsEscapeEveryByteWhereverItFalls) {
    struct Case {
        char byte;
        std::string escaped, withSlash;
    } cases[] = {
        {'"', R"(\")", R"(\")"},
        {'\\', R"(\\)", R"(\\)"},
        {'\n', R"(\n)", R"(\n)"},
        {'\x01', R"(\u0001)", R"(\u0001)"},
        {'\x1F', R"(\u001f)", R"(\u001f)"},
        {'/', "/", R"(\/)"},
        {'\0', R"(\u0000)", R"(\u0000)"},
        {'\x20', " ", " "},
        {'\x7F', "\x7F", "\x7F"},
        {'\xC3', "\xC3", "\xC3"},
    };
    for (const Case& c : cases)
        for (std::size_t length = 1; length <= 40; ++length)
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = c.byte;
                EXPECT_EQ(stringText(text),
                          "\"" + std::string(at, 'a') + c.escaped + std::string(length - at - 1, 'a') + "\"")
                    << "byte " << int(static_cast<unsigned char>(c.byte)) << " at " << at << " of " << length;
                for (bool slash : {false, true}) {
                    std::string out;
                    appendJSONString(out, text, slash);
                    const std::string expected = "\"" + std::string(at, 'a') + (slash ? c.withSlash : c.escaped) +
                                                 std::string(length - at - 1, 'a') + "\"";
                    EXPECT_EQ(out, expected) << "byte " << int(static_cast<unsigned char>(c.byte)) << " at " << at
                                             << " of " << length << (slash ? ", slash escaped" : "");
                }
            }
}

TEST(JSONWriter, numbersAreTheShortestTextWithAPointOrAnExponent) {
    struct Case {
        double value;
        const char* written;
    } cases[] = {
        {3, "3.0"},
        {2, "2.0"},
        {0.25, "0.25"},
        {1.5, "1.5"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789.125, "123456789.125"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1e-6, "0.000001"},
        {1.5e-7, "1.5e-07"},
        {-2.5e300, "-2.5e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.written) << c.written;
    // What is written reads back as the same double.
    for (double value : {0.1, 1.0 / 3, 1e21, 1.5e-7, 5e-324, 123456789.125, 2.0}) {
        auto back = JSONValue::decode(numberText(value));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->kind(), JSONValue::Kind::number);
        EXPECT_EQ(back->numberValue()->value, value);
    }
}

// Every finite double each number form writes reads back through the reader as that very double:
// at the edges of the exact integers, of the 64-bit integer ranges, of the plain and exponent forms,
// and at the smallest normal and subnormal numbers, of both signs.
TEST(JSONWriter, everyNumberWrittenReadsBackAsTheSameDouble) {
    constexpr double top = std::numeric_limits<double>::max();
    const std::vector<double> edges = {
        0x1p53,
        0x1p53 + 2,
        0x1p63,
        std::nextafter(0x1p63, 0.0),
        0x1p64,
        std::nextafter(0x1p64, 0.0),
        std::nextafter(0x1p64, top),
        1e18,
        1e19,
        1.85e19,
        1e20,
        9e20,
        std::nextafter(1e21, 0.0),
        1e21,
        1e22,
        std::numeric_limits<double>::min(),
        std::nextafter(std::numeric_limits<double>::min(), 0.0),
        std::numeric_limits<double>::denorm_min(),
        1e-6,
        std::nextafter(1e-6, 0.0),
        0.1,
        top,
        0.0,
    };
    const std::vector<std::pair<const char*, std::function<void(std::string&, double)>>> forms = {
        {"appendShortestNumber", [](std::string& out, double value) { appendShortestNumber(out, value); }},
        {"writeNumber",
         [](std::string& out, double value) {
             JSONWriter writer(false);
             writer.writeNumber(value);
             out = writer.takeBytes();
         }},
        {"writeShortestNumber",
         [](std::string& out, double value) {
             JSONWriter writer(false);
             writer.writeShortestNumber(value);
             out = writer.takeBytes();
         }},
    };
    JSONParser parser;
    for (double edge : edges)
        for (double value : {edge, -edge})
            for (const auto& [name, write] : forms) {
                std::string text;
                write(text, value);
                SCOPED_TRACE(std::string(name) + " " + text);
                const auto element = parser.parse(text);
                ASSERT_TRUE(element) << "does not read";
                ASSERT_TRUE(element->number());
                EXPECT_EQ(*element->number(), value);
                const auto decoded = JSONValue::decode(text);
                ASSERT_TRUE(decoded);
                const JSONValue::Number* number = decoded->numberValue();
                const double back = number ? number->value : double(decoded->integerValue().value_or(1));
                EXPECT_EQ(back, value);
            }
    // Whole values whose digits a reader takes as a 64-bit integer keep them; past that, an exponent.
    const struct {
        double value;
        const char* written;
    } shortest[] = {
        {0x1p63, "9223372036854775808"},
        {-0x1p63, "-9223372036854775808"},
        {std::nextafter(0x1p64, 0.0), "18446744073709549568"},
        {0x1p64, "1.8446744073709552e+19"},
        {9e20, "9e+20"},
        {-9.3e18, "-9.3e+18"},
        {1e20, "1e+20"},
    };
    for (const auto& c : shortest) {
        std::string out;
        appendShortestNumber(out, c.value);
        EXPECT_EQ(out, c.written);
    }
}

TEST(JSONWriter, plainTokens) {
    JSONWriter writer(false);
    writer.writeArray([](ArrayWriter& a) {
        a.element().writeInteger(-5);
        a.element().writeUnsigned(0);
        a.element().writeUnsigned(std::numeric_limits<std::uint64_t>::max());
        a.element().writeBool(true);
        a.element().writeBool(false);
        a.element().writeNull();
    });
    EXPECT_EQ(writer.takeBytes(), "[-5,0,18446744073709551615,true,false,null]");
}

TEST(JSONWriter, theTwoForms) {
    const char* json = R"({"c": "x", "b": {}, "a": [1, 2]})";
    EXPECT_EQ(valueText(json, false), R"({"a":[1,2],"b":{},"c":"x"})");
    EXPECT_EQ(valueText(json, true), "{\n"
                                     "  \"a\": [\n"
                                     "    1,\n"
                                     "    2\n"
                                     "  ],\n"
                                     "  \"b\": {},\n"
                                     "  \"c\": \"x\"\n"
                                     "}");
    EXPECT_EQ(valueText("[]", true), "[]");
    EXPECT_EQ(valueText("{}", true), "{}");
    EXPECT_EQ(valueText(R"([[{"k": [[]]}]])", true), "[\n"
                                                     "  [\n"
                                                     "    {\n"
                                                     "      \"k\": [\n"
                                                     "        []\n"
                                                     "      ]\n"
                                                     "    }\n"
                                                     "  ]\n"
                                                     "]");
    EXPECT_EQ(valueText(R"({"s": "a b\n"})", false), R"({"s":"a b\n"})");
}

TEST(JSONWriter, mapsAreWrittenInTheStandardTextOrder) {
    TextMap colours{{"alpha", "1"}, {"Zeta", "2"}, {"ab", "3"}, {"B", "4"}, {"\xC3\xA9t\xC3\xA9", "5"}, {"a", "6"}};
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& o) { o.writeTextMembers(colours); });
    EXPECT_EQ(writer.takeBytes(), "{\"B\":\"4\",\"Zeta\":\"2\",\"a\":\"6\",\"ab\":\"3\",\"alpha\":\"1\","
                                  "\"\xC3\xA9t\xC3\xA9\":\"5\"}");
    // A decomposed name sorts where its composed form does.
    TextMap mixed{{"f", "1"}, {"e\xCC\x81", "2"}, {"z", "3"}};
    JSONWriter second(false);
    second.writeObject([&](ObjectWriter& o) { o.writeTextMembers(mixed); });
    EXPECT_EQ(second.takeBytes(), "{\"f\":\"1\",\"z\":\"3\",\"e\xCC\x81\":\"2\"}");
}

// A name written ahead makes the bytes of the name written as it comes, first or after others, in
// either form, at the depth it was made for or (written as it comes) at another.
TEST(JSONWriter, aNameWrittenAheadWritesTheBytesOfTheNameItself) {
    struct Case {
        std::string name;
        bool pretty;
        std::int64_t madeFor, writtenAt;
    };
    const std::vector<Case> cases = {
        {"id", true, 3, 3},
        {"id", false, 3, 3},
        {"previewDescription", true, 3, 3},
        {"", true, 1, 1},
        {"a\"b", true, 3, 3},
        {"line\nbreak", false, 0, 0},
        {"id", true, 2, 3},
        {"id", false, 2, 3},
        {std::string(60, 'n'), true, 3, 3},
        {"deep", true, 40, 40},
        {"caf\u00e9", true, 1, 1},
        // Names about as long as the room written ahead holds with their comma, line and quotes.
        {std::string(36, 'r'), true, 3, 3},
        {std::string(37, 'r'), true, 3, 3},
        {std::string(38, 'r'), true, 3, 3},
        {std::string(44, 'r'), false, 3, 3},
        {std::string(45, 'r'), false, 3, 3}};
    for (const Case& c : cases) {
        const JSONKey ahead(c.name, c.pretty, c.madeFor);
        JSONWriter asItComes(c.pretty, c.writtenAt - 1), written(c.pretty, c.writtenAt - 1);
        asItComes.writeObject([&](ObjectWriter& o) {
            o.key(c.name).writeInteger(1);
            o.key(c.name).writeInteger(2);
        });
        written.writeObject([&](ObjectWriter& o) {
            o.key(ahead).writeInteger(1);
            o.key(ahead).writeInteger(2);
        });
        EXPECT_EQ(written.takeBytes(), asItComes.takeBytes())
            << c.name << (c.pretty ? " pretty " : " compact ") << c.madeFor << " " << c.writtenAt;
    }
}

TEST(JSONWriter, reservesItsBufferAtOnce) {
    JSONWriter writer(true);
    EXPECT_GE(writer.capacity(), JSONWriter::kReserved);
    EXPECT_TRUE(writer.bytes().empty());
}

// A small document is written in the same 4 MiB room as any, and its taken bytes hold about their own
// length, not the room (a journal line of each of 100,000 items would otherwise hold gigabytes); the
// shortest form of a number keeps a whole value whole, and a value its own coder wrote goes in as it
// is, between the writer's separators.
TEST(JSONWriter, smallDocumentsShortestNumbersAndEncodedValues) {
    JSONWriter writer(false);
    EXPECT_GE(writer.capacity(), JSONWriter::kReserved);
    writer.writeObject([](ObjectWriter& o) {
        o.key("whole").writeShortestNumber(1700000000);
        o.key("part").writeShortestNumber(0.25);
        o.key("none").writeShortestNumber(std::nan(""));
        o.key("coded").writeArray([](ArrayWriter& a) {
            a.element().writeEncoded(R"({"mac":"a\/b"})");
            a.element().writeEncoded("[]");
        });
    });
    const std::string taken = writer.takeBytes();
    EXPECT_EQ(taken, R"({"whole":1700000000,"part":0.25,"none":null,"coded":[{"mac":"a\/b"},[]]})");
    EXPECT_LT(taken.capacity(), 4096u);
}

namespace {

// The values of the measure's cases: texts to escape and not, numbers at the edges of their digits,
// nested values, names written ahead and not.
constexpr int kMeasureCases = 16;

template <class Writer> void writeMeasureCase(Writer& writer, int which, std::int64_t depth) {
    static const std::vector<std::string> texts = {"",
                                                   "plain",
                                                   "a \"quoted\" word",
                                                   "back\\slash",
                                                   "tab\tnl\n",
                                                   std::string("nul\0x\x1f\x7f", 6),
                                                   "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                                   std::string(40, 'w') + "\""};
    const JSONKey plainName("plainName", writer.pretty(), depth + 1);
    const JSONKey otherDepth("otherDepth", writer.pretty(), depth + 2);
    const JSONKey escapedName("esc\"aped", writer.pretty(), depth + 1);
    const JSONKey longName(std::string_view("a name far too long to be written ahead in its room"), writer.pretty(),
                           depth + 1);
    switch (which) {
    case 0:
        for (const std::string& text : texts) writer.writeString(text);
        return;
    case 1:
        writer.writePlainString("#a1b2c3");
        return;
    case 2:
        for (std::uint64_t value : {0ull, 9ull, 10ull, 99ull, 100ull, 999999999999ull, 1000000000000ull,
                                    9999999999999999999ull, 10000000000000000000ull, 18446744073709551615ull})
            writer.writeUnsigned(value);
        return;
    case 3:
        for (std::int64_t value : {std::int64_t(0), std::int64_t(-1), std::int64_t(-10), std::int64_t(42),
                                   std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
            writer.writeInteger(value);
        return;
    case 4:
        for (double value : {0.0, -0.0, 2.0, 1.5, 1e21, 1e-7, 123456.789, -3e300, std::nan(""),
                             std::numeric_limits<double>::infinity()})
            writer.writeNumber(value);
        return;
    case 5:
        writer.writeBool(true);
        writer.writeBool(false);
        writer.writeNull();
        return;
    case 6:
        writer.writeStringArray(texts);
        return;
    case 7:
        writer.writeStringArray(PackedTags{"a", "b\"c", "d"});
        writer.writeStringArray(PackedTags{});
        return;
    case 8:
        writer.writeValue(*JSONValue::decode(R"({"a": [1, -2, 2.5, 1e300, "x\"y", true, null, {}, []],)"
                                             R"( "b\n": {"c": {"d": 12345678901234567890}}, "e": 1.0})"));
        return;
    case 9:
        writer.writeObject([&](auto& object) {
            object.key(plainName).writeString("v");
            object.key(otherDepth).writeString("w");
            object.key(escapedName).writeNull();
            object.key(longName).writeBool(true);
            object.key("spelled").writeUnsigned(7);
            object.key("spel\"led").writeUnsigned(8);
        });
        return;
    case 10:
        writer.writeObject([](auto&) {});
        writer.writeArray([](auto&) {});
        return;
    case 11:
        // Deeper than the line starts written whole.
        writer.writeValue(*JSONValue::decode(std::string(40, '[') + "\"deep\"" + std::string(40, ']')));
        return;
    case 12:
        writer.writeArray([](auto& array) {
            for (int at = 0; at < 3; ++at) array.element().writeString(texts[std::size_t(at)]);
        });
        return;
    case 13:
        writer.writeObject([&](auto& object) {
            object.key(plainName).writeArray([](auto& array) { array.element().writeInteger(-5); });
        });
        return;
    case 14:
        writer.writeValue(JSONValue::string("only a string"));
        return;
    case 15:
        writer.writeValue(*JSONValue::decode("[18446744073709551615, -9223372036854775808, 0.1, 3]"));
        return;
    }
}

} // namespace

// A measure counts every byte a writer of the same form and depth writes for the same calls, whatever
// they write, and tells whether a text had bytes to escape; names written ahead for another depth,
// with bytes to escape or too long are counted as the writer spells them out.
TEST(JSONWriter, aMeasureCountsTheBytesTheWriterWrites) {
    const std::set<int> escaping = {0, 6, 7, 8, 9, 12};
    for (bool pretty : {true, false})
        for (std::int64_t depth : {std::int64_t(0), std::int64_t(2), std::int64_t(35)})
            for (int which = 0; which < kMeasureCases; ++which) {
                JSONWriter writer(pretty, depth);
                JSONMeasure measure(pretty, depth);
                writeMeasureCase(writer, which, depth);
                writeMeasureCase(measure, which, depth);
                EXPECT_EQ(measure.size(), writer.bytes().size())
                    << which << (pretty ? " pretty " : " compact ") << depth << ": " << writer.bytes();
                EXPECT_EQ(measure.escapes(), escaping.count(which) > 0) << which;
            }
}

// A writer into given bytes writes its text there and nothing past them, also where its room ran
// short before their end (its last bytes written apart, then put in place), however long the text
// that ran past; it tells a text shorter or longer than the bytes given, still writing nothing past
// them. Texts known to need no escape are written as they are.
TEST(JSONWriter, aWriterIntoGivenBytesFillsThemAndNothingPast) {
    auto write = [](JSONWriter& writer, std::size_t tail) {
        writer.writeArray([&](ArrayWriter& array) {
            for (int at = 0; at < 50; ++at) {
                array.element().writeObject([&](ObjectWriter& object) {
                    object.key("n").writeUnsigned(std::uint64_t(at) * 1000003);
                    object.key("t").writeString("text \"" + std::to_string(at) + "\"");
                });
            }
            array.element().writeString(std::string(tail, 'z'));
        });
    };
    for (bool pretty : {true, false})
        for (std::size_t tail : {std::size_t(0), std::size_t(30), std::size_t(100000)}) {
            JSONWriter whole(pretty, 1);
            write(whole, tail);
            const std::string expected(whole.bytes());
            for (long off : {0L, -1L, 1L}) {
                const std::size_t length = expected.size() + static_cast<std::size_t>(off);
                std::string room(length + 200, '#');
                JSONWriter into(pretty, 1, room.data(), length);
                write(into, tail);
                EXPECT_EQ(into.size(), expected.size());
                EXPECT_EQ(into.finishInPlace(), off == 0) << off;
                EXPECT_EQ(room.substr(length), std::string(200, '#')) << "written past, " << off;
                if (off == 0) {
                    EXPECT_EQ(room.substr(0, length), expected) << (pretty ? "pretty " : "compact ") << tail;
                }
            }
        }
    std::string room(9, '#');
    JSONWriter plain(false, 0, room.data(), 7);
    plain.textsArePlain();
    plain.writeString("a\"b\\c");
    EXPECT_TRUE(plain.finishInPlace());
    EXPECT_EQ(room, "\"a\"b\\c\"##");
}
