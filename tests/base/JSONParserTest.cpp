#include "base/JSONParser.h"
#include "base/JSONFields.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace roza;

namespace {

// A list of `count` objects, each with its number under "n" and a text under "t".
std::string longList(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ",\n";
        text += R"({"n": )" + std::to_string(i) + R"(, "t": "entry \u00e9 number )" + std::to_string(i) + R"("})";
    }
    text += "]";
    return text;
}

void expectList(const std::optional<JSONElement>& root, int count) {
    ASSERT_TRUE(root);
    ASSERT_EQ(root->count(), std::size_t(count));
    int at = 0;
    for (JSONElement entry : root->elements()) {
        if (at % 9973 == 0 || at == count - 1) {
            EXPECT_EQ(entry.member("n")->unsignedInteger(), std::uint64_t(at));
            EXPECT_EQ(*entry.member("t")->string(), "entry é number " + std::to_string(at));
        }
        ++at;
    }
}

} // namespace

// A text long enough that its fresh buffers are faulted in on the pool while it parses: the tree
// is whole, in place or copied, and the parser then takes a shorter and a longer text.
TEST(JSONParser, parsesLongTextsWhileTheirBuffersAreFaultedIn) {
    const int count = 400000; // some 16 MB
    std::string text = longList(count);
    ASSERT_GT(text.size(), std::size_t(8) << 20);
    JSONParser parser(JSONShape::manyValues);
    expectList(parser.parseInPlace(text), count);
    expectList(parser.parse("[1, 2]") ? parser.parse(longList(3)) : std::nullopt, 3);
    std::string longer = longList(count + count / 2);
    expectList(parser.parse(longer), count + count / 2);
    EXPECT_FALSE(JSONParser().parse(text.substr(0, text.size() - 1)));
}

namespace {
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}
} // namespace

// A long text of one string (a capture's data address) writes next to nothing of the indexes and
// tape, and a parser of any text faults none of them in ahead: what the parse holds is about the
// string it writes out, not that again for buffers it leaves unwritten.
TEST(JSONParser, aLongStringIsParsedWithoutFaultingInBuffersItLeavesUnwritten) {
    const std::size_t length = std::size_t(48) << 20;
    std::string text = "{\"data\": \"" + std::string(length, 'A') + "\"}";
    const std::size_t before = residentBytes();
    JSONParser parser;
    auto root = parser.parseInPlace(text);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->member("data")->string()->size(), length);
    const std::size_t grown = residentBytes() - std::min(before, residentBytes());
    EXPECT_LT(grown, length + length / 2); // the string written out, and a little
}

TEST(JSONParser, collectsMembersByKeyInAnyOrder) {
    JSONParser parser;
    auto root = parser.parse(R"({"b": 2, "a": 1, "x": 9, "b": 3, "c": null})");
    ASSERT_TRUE(root);
    static constexpr std::array<std::string_view, 4> keys = {"a", "b", "c", "d"};
    auto m = collectMembers(*root, keys);
    EXPECT_EQ(m[0]->unsignedInteger(), 1u);
    EXPECT_EQ(m[1]->unsignedInteger(), 3u); // of repeated keys the last
    ASSERT_TRUE(m[2]);
    EXPECT_TRUE(m[2]->isNull());
    EXPECT_FALSE(m[3]);

    auto list = parser.parse(R"([{"a": 1}])");
    ASSERT_TRUE(list);
    auto none = collectMembers(*list, keys);
    for (const auto& slot : none) EXPECT_FALSE(slot);
}

// Values of every kind and size between the members asked for, the keys inside them not taken for
// the object's own.
TEST(JSONParser, collectsMembersPastNestedValuesOfEveryKind) {
    JSONParser parser;
    auto root = parser.parse(R"({"n": {"a": 5, "b": [1, {"c": 2}]}, "d": -1.5, "e": -7, "big": 18446744073709551615,
                               "a": "t", "l": [], "o": {}, "f": false, "z": null, "c": true, "s": [[{"d": 0}]]})");
    ASSERT_TRUE(root);
    static constexpr std::array<std::string_view, 5> keys = {"a", "b", "c", "d", "big"};
    auto m = collectMembers(*root, keys);
    ASSERT_TRUE(m[0]);
    EXPECT_EQ(m[0]->string(), "t");
    EXPECT_FALSE(m[1]);
    ASSERT_TRUE(m[2]);
    EXPECT_EQ(m[2]->boolean(), true);
    ASSERT_TRUE(m[3]);
    EXPECT_EQ(m[3]->number(), -1.5);
    ASSERT_TRUE(m[4]);
    EXPECT_EQ(m[4]->unsignedInteger(), 18446744073709551615u);
    auto nested = collectMembers(*root->member("n"), keys);
    EXPECT_EQ(nested[0]->unsignedInteger(), 5u);
    EXPECT_EQ(nested[1]->count(), 2u);
    EXPECT_FALSE(nested[2]);

    auto empty = parser.parse("{}");
    ASSERT_TRUE(empty);
    for (const auto& slot : collectMembers(*empty, keys)) EXPECT_FALSE(slot);
}

namespace {

// Every value under `element`, depth first, read both through the element and straight off the
// tape: the two readings must agree on each.
void expectTapeAgrees(const JSONElement& element, const JSONTapeValue& tape, int& values) {
    ++values;
    ASSERT_TRUE(tape);
    EXPECT_EQ(tape.isNull(), element.isNull());
    EXPECT_EQ(tape.isArray(), element.isArray());
    EXPECT_EQ(tape.isObject(), element.isObject());
    EXPECT_EQ(tape.string(), element.string());
    EXPECT_EQ(tape.boolean(), element.boolean());
    EXPECT_EQ(tape.unsignedInteger(), element.unsignedInteger());
    const auto number = element.number();
    ASSERT_EQ(tape.number().has_value(), number.has_value());
    if (number) {
        const double onTape = *tape.number(), read = *number;
        EXPECT_EQ(std::memcmp(&onTape, &read, sizeof(double)), 0); // -0.0 too
    }
    EXPECT_EQ(tape.element().value(), element.value());
    std::vector<JSONTapeValue> onTape;
    for (JSONTapeValue inner : tape.elements()) onTape.push_back(inner);
    std::size_t at = 0;
    for (JSONElement inner : element.elements()) {
        ASSERT_LT(at, onTape.size());
        expectTapeAgrees(inner, onTape[at++], values);
    }
    EXPECT_EQ(at, onTape.size());
    for (auto [key, member] : element.members()) {
        const auto slot = collectTapeMembers(element, std::array<std::string_view, 1>{key});
        // Of repeated keys the last.
        if (member.value() == element.member(key)->value()) expectTapeAgrees(member, slot[0], values);
    }
}

} // namespace

TEST(JSONParser, theTapeReadsEveryValueAsTheElementDoes) {
    const std::string text = R"([
        "plain", "esc\"aped\\ \/ \b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "", "a\u0000b",
        0, -0, 1, -1, 9223372036854775807, -9223372036854775808, 9223372036854775808,
        18446744073709551615, 1.8446744073709552e19, 1.0, -0.0, 2.5e-3, 1e308, 1E2,
        true, false, null,
        [], {}, [[]], [[], [1, [2, 3.5]], {"x": [4]}], [{"a": 1}, {"a": 2, "b": [null, true]}, 7],
        {"k": 1, "k": "twice", "n": {"deep": [1, {"deeper": "yes"}]}, "after": -7, "": "empty key"},
        {"numbers": [1, -1, 1.5, 18446744073709551615], "flags": [true, false], "last": null}
    ])";
    JSONParser parser;
    const auto root = parser.parse(text);
    ASSERT_TRUE(root);
    int values = 0;
    expectTapeAgrees(*root, JSONTapeValue(*root), values);
    EXPECT_GT(values, 60);
    // Nothing there reads as absent, and as nothing.
    EXPECT_FALSE(JSONTapeValue());
}

// Every key is found in its slot and nothing else is: texts a byte longer or shorter, or alike but
// for one byte at the start, the middle or the end, whether the keys are found through their table
// or, when two of them cannot be told apart by their ends and length, by a search.
TEST(JSONParser, aKeyIndexFindsEachKeyAndNothingElse) {
    const std::string longA = "previewDescription", longB = "previewDeXcription", longC = "previewDescriptioN";
    const std::vector<std::vector<std::string>> keySets = {
        {"id",           "kind",         "title",        "file",   "size",       "bytes",    "format",
         "source",       "date",         "addedAt",      "tags",   "folder",     "notes",    "starred",
         "deleted",      "deletedAt",    "width",        "height", "palette",    "animated", "converting",
         "convertError", "originalFile", "ocr",          "path",   "originPath", "viewBox",  "stroke",
         "color",        "weights",      "styles",       "family", "foundry",    "url",      "setId",
         "previewTitle", longA,          "previewImage", "hash",   "",           "x",        std::string("a\0b", 3)},
        {longA, longB, "id", "abcd", "abce"},
        {longA, longC},
    };
    for (const std::vector<std::string>& keys : keySets) {
        const std::vector<std::string_view> views(keys.begin(), keys.end());
        const JSONKeyIndex index(views.data(), views.size());
        ASSERT_EQ(index.count(), keys.size());
        const auto slotOf = [&](const std::string& text) {
            // As a parse's texts hold a key: its length in four bytes, its bytes, and more after.
            const auto length = std::uint32_t(text.size());
            std::vector<std::uint8_t> record(sizeof length + length + 16, 0xA5);
            std::memcpy(record.data(), &length, sizeof length);
            std::memcpy(record.data() + sizeof length, text.data(), length);
            const std::size_t expected = std::hash<std::string>()(text) % (keys.size() + 1);
            return index.slotOf(record.data(), text.size(), expected);
        };
        for (std::size_t slot = 0; slot < keys.size(); ++slot) {
            const std::string& key = keys[slot];
            EXPECT_EQ(slotOf(key), slot) << key;
            std::vector<std::string> others = {key + "s", "_" + key};
            if (!key.empty()) {
                others.push_back(key.substr(1));
                others.push_back(key.substr(0, key.size() - 1));
                for (std::size_t at : {std::size_t(0), key.size() / 2, key.size() - 1}) {
                    std::string changed = key;
                    changed[at] = char(changed[at] ^ 0x20);
                    others.push_back(changed);
                }
            }
            for (const std::string& other : others) {
                if (std::find(keys.begin(), keys.end(), other) == keys.end()) {
                    EXPECT_EQ(slotOf(other), keys.size()) << key << " / " << other;
                }
            }
        }
    }
}

TEST(JSONParser, tapeMembersAreCollectedAsElementMembersAre) {
    JSONParser parser;
    const auto root = parser.parse(R"({"a": "t", "big": 18446744073709551615, "c": true, "n": [1, {"a": 2}],
        "d": -1.5, "a": "again", "x": {"a": "inner"}})");
    ASSERT_TRUE(root);
    static constexpr std::array<std::string_view, 6> keys = {"a", "b", "c", "d", "big", "x"};
    const auto elements = collectMembers(*root, keys);
    const auto tape = collectTapeMembers(*root, keys);
    for (std::size_t at = 0; at < keys.size(); ++at) {
        ASSERT_EQ(bool(tape[at]), elements[at].has_value()) << keys[at];
        if (elements[at]) {
            EXPECT_EQ(tape[at].element().value(), elements[at]->value()) << keys[at];
        }
    }
    EXPECT_EQ(tape[0].string(), "again");
    // A value that is not an object has no members.
    const auto inner = collectTapeMembers(*collectMembers(*root, std::array<std::string_view, 1>{"n"})[0], keys);
    for (std::size_t at = 0; at < keys.size(); ++at) EXPECT_FALSE(inner[at]) << keys[at];
}
