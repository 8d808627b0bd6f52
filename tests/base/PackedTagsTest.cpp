/*
 * Compares PackedTags with a plain vector of strings, which serves as the model. One table of
 * awkward lists feeds the tests of building and editing; expectSame() reads each result back by
 * iterator, index, conversion and comparison, and written() lets the JSON of the two forms be
 * compared. Refused JSON and lists that must differ have short cases of their own.
 */
#include "base/PackedTags.h"
#include "base/JSONFields.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using namespace roza;

namespace {

// 300 tags are more than one byte can count, and they run from 5 to 7 bytes, so their ends are not
// evenly spaced.
std::vector<std::string> manyTags() {
    std::vector<std::string> tags;
    for (int i = 0; i < 300; ++i) tags.push_back("tag-" + std::to_string(i));
    return tags;
}

// Lists that could trip a packing of counts, ends and bytes.
const std::vector<std::vector<std::string>>& lists() {
    // The two spellings of Café differ in bytes though they look alike, and must stay apart. The
    // 70000-byte text brings its list to 300 + 1 + 70000 = 70301 bytes, past what 16 bits hold. A
    // list of one empty text and a list of two both have no bytes, so only the count tells them
    // apart.
    static const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"", ""},
        {"red"},
        {"red", "", "blue"},
        {"red", "red", "red"},
        {"Caf\u00e9", "Cafe\u0301", "\u65e5\u672c\u8a9e", "\xf0\x9f\x8e\xa8"},
        {std::string(300, 'x'), "a", std::string(70000, 'y')},
        {"ab", std::string(62, 'z')}, // two texts of 64 bytes in all, kept in the list's own word
        {"a", std::string(64, 'z')},  // one byte more, in a block
        {std::string(65, 'w')},
        manyTags(),
    };
    return cases;
}

// Goes through the iterators alone, so that they are tested apart from texts().
std::vector<std::string> walked(const PackedTags& tags) {
    std::vector<std::string> out;
    for (std::string_view tag : tags) out.emplace_back(tag);
    return out;
}

void expectSame(const PackedTags& tags, const std::vector<std::string>& expected, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_EQ(walked(tags), expected);
    EXPECT_EQ(tags.texts(), expected);
    EXPECT_EQ(static_cast<std::vector<std::string>>(tags), expected);
    EXPECT_TRUE(tags == expected);
    EXPECT_EQ(tags.size(), expected.size());
    EXPECT_EQ(tags.empty(), expected.empty());
    // The iterators subtract to the number of tags; the edit tests rely on this for their offsets.
    EXPECT_EQ(static_cast<std::size_t>(tags.end() - tags.begin()), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tags[i], expected[i]) << i;
    if (!expected.empty()) {
        EXPECT_EQ(tags.front(), expected.front());
        EXPECT_EQ(tags.back(), expected.back());
    }
}

// Takes a vector or a PackedTags alike, so both are written by the same lines and their bytes can
// be compared.
std::string written(const auto& texts) {
    JSONWriter writer(false);
    writer.writeStringArray(texts);
    return writer.takeBytes();
}

} // namespace

// However a list is made (from a vector, assigned, pushed tag by tag, read from JSON), it reads as
// the vector it was made from, and writes the same JSON.
TEST(PackedTags, readsAsTheListItWasMadeFrom) {
    for (const std::vector<std::string>& list : lists()) {
        // Cut to 200 characters, as one list prints over 70000.
        const std::string label = ::testing::PrintToString(list).substr(0, 200);
        const PackedTags made(list);
        // Starts with a tag in it, so that assignment has to replace what was there and not add to
        // it.
        PackedTags assigned{"old"};
        assigned = list;
        PackedTags pushed;
        for (const std::string& tag : list) pushed.push_back(tag);
        const std::string json = written(list);
        JSONParser parser;
        auto root = parser.parse(json);
        ASSERT_TRUE(root);
        PackedTags read{"old"};
        ASSERT_TRUE(readValue(*root, read));
        for (const PackedTags* tags : std::initializer_list<const PackedTags*>{&made, &assigned, &pushed, &read}) {
            expectSame(*tags, list, label);
            EXPECT_EQ(written(*tags), json) << label;
            EXPECT_TRUE(*tags == made) << label;
        }
        // A copy owns its block.
        PackedTags copy = made;
        copy.push_back("more");
        expectSame(made, list, label + " after its copy changed");
        PackedTags moved = std::move(copy);
        EXPECT_EQ(moved.size(), list.size() + 1);
        copy = made;
        expectSame(copy, list, label + " assigned a copy");
    }
    JSONParser parser;
    PackedTags tags{"kept"};
    // Each of these is well-formed JSON, so parse() succeeds and the refusal comes from
    // readValue(): a bare string, a number among the tags, an object, a null.
    for (std::string_view bad : {R"("red")", R"(["red", 1])", R"({"a": "b"})", R"([null])"}) {
        auto root = parser.parse(bad);
        ASSERT_TRUE(root) << bad;
        EXPECT_FALSE(readValue(*root, tags)) << bad;
    }
}

// Each edit gives what the same edit of a vector gives, at every place.
TEST(PackedTags, editsAsAVectorDoes) {
    for (const std::vector<std::string>& list : lists()) {
        if (list.size() > 20) continue; // every place of a long list adds nothing the short ones miss
        const std::string label = ::testing::PrintToString(list).substr(0, 200);
        const PackedTags start(list);
        // Runs one past the last tag, where the insert appends; an empty list gets its one place
        // this way.
        for (std::size_t at = 0; at <= list.size(); ++at) {
            for (std::string_view added : {"", "new", "Caf\u00e9"}) {
                PackedTags tags = start;
                std::vector<std::string> expected = list;
                auto placed = tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at), added);
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), std::string(added));
                EXPECT_EQ(placed - tags.begin(), static_cast<std::ptrdiff_t>(at));
                expectSame(tags, expected, label + " insert at " + std::to_string(at));
            }
        }
        for (std::size_t from = 0; from < list.size(); ++from) {
            // Starts with an empty range, which must remove nothing and still return its own
            // place. Some ranges cross the 64-byte limit: erasing the first tag of the 65-byte
            // pair leaves 64.
            for (std::size_t to = from; to <= list.size(); ++to) {
                PackedTags tags = start;
                std::vector<std::string> expected = list;
                auto after = tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(from),
                                        tags.begin() + static_cast<std::ptrdiff_t>(to));
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(from),
                               expected.begin() + static_cast<std::ptrdiff_t>(to));
                EXPECT_EQ(after - tags.begin(), static_cast<std::ptrdiff_t>(from));
                expectSame(tags, expected, label + " erase " + std::to_string(from) + ".." + std::to_string(to));
            }
            PackedTags one = start;
            one.erase(one.begin() + static_cast<std::ptrdiff_t>(from));
            std::vector<std::string> expected = list;
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(from));
            expectSame(one, expected, label + " erase one at " + std::to_string(from));
        }
        PackedTags cleared = start;
        cleared.clear();
        expectSame(cleared, {}, label + " cleared");
    }
}

// Lists equal only when every tag is: where one tag ends is part of the list.
TEST(PackedTags, listsThatDifferCompareUnequal) {
    const std::vector<std::vector<std::string>> distinct = {
        {}, {""}, {"", ""}, {"ab"}, {"a", "b"}, {"a", "b", ""}, {"b", "a"}, {"Caf\u00e9"}, {"Cafe\u0301"}};
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            // Both sides are built anew, so equality comes from content and not from being one
            // object. The lists ab and a, b have the same bytes and differ only in where they are
            // cut.
            EXPECT_EQ(PackedTags(distinct[i]) == PackedTags(distinct[j]), i == j) << i << " " << j;
            EXPECT_EQ(PackedTags(distinct[i]) == distinct[j], i == j) << i << " " << j;
        }
    }
}
