/*
 * Decodes short JSON texts into value trees and checks their kinds, payloads, equality and the
 * text they encode back to; the last two tests read texts through the parser's elements instead.
 * Tests of the tree mostly start from one decoding helper and compare either whole values or
 * encoded text, which shows member order and digits at once. Each test builds its own values and
 * parser, so they can run in any order.
 */
#include "base/JSONValue.h"
#include "base/JSONParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace roza;

namespace {

// A refused text is recorded as a failure, and the null value stands in for it so that the calling
// test goes on; an unexpected null in a later check can therefore stem from the refusal reported
// here.
JSONValue decoded(std::string_view json) {
    auto value = JSONValue::decode(json);
    EXPECT_TRUE(value) << json;
    return value ? *value : JSONValue();
}

} // namespace

// The spelling picks the kind, not the numeric value: 5.0 and 1e3 are whole, yet numbers. The
// least signed 64-bit value is still an integer, while 9223372036854775808, one past the greatest,
// becomes a number.
TEST(JSONValue, decodesEachCaseInItsOrder) {
    struct Case {
        const char* json;
        JSONValue::Kind kind;
    } cases[] = {
        {"null", JSONValue::Kind::null},          {"true", JSONValue::Kind::boolean},
        {"false", JSONValue::Kind::boolean},      {"0", JSONValue::Kind::integer},
        {"1", JSONValue::Kind::integer},          {"-9223372036854775808", JSONValue::Kind::integer},
        {"7.5", JSONValue::Kind::number},         {"5.0", JSONValue::Kind::number},
        {"1e3", JSONValue::Kind::number},         {"9223372036854775808", JSONValue::Kind::number},
        {"\"x\"", JSONValue::Kind::string},       {"[1, \"a\"]", JSONValue::Kind::array},
        {"{\"a\": {}}", JSONValue::Kind::object},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.json).kind(), c.kind) << c.json;
    EXPECT_EQ(decoded("true").boolValue(), true);
    EXPECT_EQ(decoded("7").integerValue(), 7);
    EXPECT_EQ(decoded("7.5").numberValue()->value, 7.5);
}

// A double cannot hold 18446744073709551615 (the nearest is 2^64), so the digits are kept beside
// it and encoding writes those. In the list, 2.0 keeps its point, without which it would decode as
// an integer next time.
TEST(JSONValue, anIntegerBeyondTheSignedRangeKeepsItsDigits) {
    JSONValue big = decoded("18446744073709551615");
    ASSERT_EQ(big.kind(), JSONValue::Kind::number);
    EXPECT_EQ(big.numberValue()->integerText, "18446744073709551615");
    EXPECT_EQ(big.encoded(), "18446744073709551615");
    EXPECT_EQ(decoded("[9223372036854775808, 2.0]").encoded(), "[9223372036854775808,2.0]");
    // Equal doubles, different digits.
    EXPECT_NE(decoded("18446744073709551615"), decoded("18446744073709551614"));
}

// Among the less obvious refusals are a leading zero, text after a complete value and a byte that
// is not valid UTF-8.
TEST(JSONValue, refusesWhatIsNotJSON) {
    for (const char* text : {"", "tru", "[1,]", "{\"a\" 1}", "\"open", "01", "[1] x", "\xFF"})
        EXPECT_FALSE(JSONValue::decode(text)) << text;
}

TEST(JSONValue, valueForKeyOnlyFindsMembersOfObjects) {
    // An element or a whole string equal to the key is no match.
    EXPECT_EQ(decoded("[\"a\"]").valueForKey("a"), nullptr);
    EXPECT_EQ(decoded("\"a\"").valueForKey("a"), nullptr);
    EXPECT_EQ(decoded("{}").valueForKey("a"), nullptr);
    EXPECT_EQ(decoded("{\"b\": 1}").valueForKey("a"), nullptr);
    const JSONValue object = decoded("{\"a\": 2}");
    const JSONValue* found = object.valueForKey("a");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->integerValue(), 2);
}

TEST(JSONValue, equality) {
    EXPECT_EQ(decoded(R"({"a": 1, "b": [true, null]})"), decoded(R"({"b": [true, null], "a": 1})"));
    // The kind counts in equality, so integer 1 and number 1.0 differ although their values are
    // the same.
    EXPECT_NE(JSONValue::integer(1), JSONValue::number(1.0));
    // Doubles compare by the floating-point rules, not by their bits: NaN differs from itself, and
    // the two zeros are equal.
    EXPECT_NE(JSONValue::number(std::nan("")), JSONValue::number(std::nan("")));
    EXPECT_EQ(JSONValue::number(0.0), JSONValue::number(-0.0));
    // The composed é and an e followed by a combining accent are equal text in different bytes.
    EXPECT_EQ(JSONValue::string("\xC3\xA9"), JSONValue::string("e\xCC\x81"));
    EXPECT_NE(JSONValue::string("a"), JSONValue::string("A"));
    EXPECT_NE(decoded("[1, 2]"), decoded("[2, 1]"));
    EXPECT_NE(decoded("[1]"), decoded("[1, 1]"));
    EXPECT_NE(decoded(R"({"a": 1})"), decoded(R"({"a": 1, "b": 1})"));
    EXPECT_EQ(JSONValue::null(), JSONValue());
    EXPECT_NE(JSONValue::null(), JSONValue::boolean(false));
}

TEST(JSONValue, objectKeysAreCanonicalAndTheLastRepeatStays) {
    JSONValue object = decoded(R"({"b": 1, "a": 2, "b": 3})");
    EXPECT_EQ(object.encoded(), R"({"a":2,"b":3})");
    // A composed and a decomposed é are one key.
    JSONObject members;
    members.set("\xC3\xA9", JSONValue::integer(1));
    // This replaces the value set under the composed spelling, so the size stays 1, and erasing by
    // either spelling must reach that one entry.
    members.set("e\xCC\x81", JSONValue::integer(2));
    EXPECT_EQ(members.size(), 1u);
    EXPECT_EQ(members.find("\xC3\xA9")->integerValue(), 2);
    EXPECT_TRUE(members.erase("e\xCC\x81"));
    EXPECT_TRUE(members.empty());
}

TEST(JSONValue, copiesAreIndependent) {
    JSONValue original = decoded(R"({"list": [1]})");
    JSONValue copy = original;
    // The change goes through the copy's own object; if the two shared their members, the original
    // would encode 2 as well.
    copy.objectValue()->set("list", JSONValue::integer(2));
    EXPECT_EQ(original.encoded(), R"({"list":[1]})");
    EXPECT_EQ(copy.encoded(), R"({"list":2})");
}

// 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so the integer
// must not pass through one. The greatest unsigned value has no signed reading, -1 has no unsigned
// one, and 5.0 has none because of its point.
TEST(JSONParser, readsIntegersExactly) {
    JSONParser parser;
    auto root = parser.parse("[18446744073709551615, -1, 9007199254740993, 2.5, 5.0]");
    ASSERT_TRUE(root);
    std::vector<JSONElement> e(root->elements().begin(), root->elements().end());
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].unsignedInteger(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(e[0].signedInteger());
    EXPECT_FALSE(e[1].unsignedInteger());
    EXPECT_EQ(e[1].signedInteger(), -1);
    EXPECT_EQ(e[2].unsignedInteger(), 9007199254740993u);
    EXPECT_FALSE(e[3].unsignedInteger());
    EXPECT_EQ(e[3].number(), 2.5);
    EXPECT_FALSE(e[4].unsignedInteger());
}

TEST(JSONParser, membersInFileOrderAndTheLastOfARepeatedKey) {
    JSONParser parser;
    std::string text = R"({"z": 1, "a": "x", "z": 2})";
    auto root = parser.parseInPlace(text);
    ASSERT_TRUE(root);
    std::vector<std::string> keys;
    for (auto [key, value] : root->members()) keys.emplace_back(key);
    // Iteration yields both entries of the repeated key and the count includes them, giving 3,
    // whereas lookup by key gives only the last, 2.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "z"}));
    EXPECT_EQ(root->member("z")->unsignedInteger(), 2u);
    EXPECT_FALSE(root->member("Z"));
    EXPECT_EQ(root->count(), 3u);
    // Iterating a value that is not a list or object gives nothing.
    auto scalar = parser.parse("3");
    ASSERT_TRUE(scalar);
    EXPECT_EQ(scalar->elements().begin(), scalar->elements().end());
    EXPECT_EQ(scalar->members().begin(), scalar->members().end());
    EXPECT_FALSE(scalar->member("a"));
}
