/*
 * Checks the texts a found tile shows: its id, title and kind, read from a stored JSON copy or
 * from the live library item when there is one, and the glyph made from title and kind.
 */
#include "UI/Chat/plain/FoundTileText.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::FoundTileText;

namespace {

// Takes the members by value so that each one can be moved into the object.
JSONValue stored(std::vector<std::pair<std::string, JSONValue>> members) {
    JSONObject object;
    for (auto& [key, value] : members) object.set(key, std::move(value));
    return JSONValue::object(std::move(object));
}

} // namespace

TEST(FoundTileText, theLiveItemWinsOverTheStoredCopy) {
    const JSONValue copy = stored(
        {{"id", JSONValue::string("a1")}, {"title", JSONValue::string("Old")}, {"kind", JSONValue::string("link")}});
    // Title and kind differ from the copy's, so each check shows which source was read.
    LibraryItem item;
    item.id = "a1";
    item.title = "Gig poster";
    item.kind = "image";
    EXPECT_EQ(idOf(copy), "a1");
    EXPECT_EQ(titleOf(copy, &item), "Gig poster");
    EXPECT_EQ(kindOf(copy, &item), "image");
    EXPECT_EQ(titleOf(copy, nullptr), "Old");
    EXPECT_EQ(kindOf(copy, nullptr), "link");
}

TEST(FoundTileText, membersThatAreNotTextsReadAsEmpty) {
    // A number is not turned into text: the id 7 reads as "", not "7".
    const JSONValue numbers = stored({{"id", JSONValue::number(7)}, {"title", JSONValue::number(3)}});
    EXPECT_EQ(idOf(numbers), "");
    EXPECT_EQ(titleOf(numbers, nullptr), "");
    EXPECT_EQ(idOf(JSONValue::string("a1")), ""); // not an object at all
    EXPECT_EQ(kindOf(JSONValue::null(), nullptr), "");
}

// A font is decided before the title is looked at, so an empty title still gives "Aa". Cutting at
// one byte or one scalar would break the flag and accent rows.
TEST(FoundTileText, glyphs) {
    struct Case {
        std::string title, kind, glyph;
    } cases[] = {
        {"Inter", "font", "Aa"}, // a font always shows Aa
        {"", "font", "Aa"},
        {"Gig poster", "image", "G"},              // the first character
        {"\xC3\x89t\xC3\xA9", "link", "\xC3\x89"}, // a two-byte first character whole
        {"\xF0\x9F\x8E\xA8 palette", "image", "\xF0\x9F\x8E\xA8"},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 trip", "link", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}, // a flag, two scalars
        {"e\xCC\x81"
         "cole",
         "image", "e\xCC\x81"}, // a letter and its combining accent
        {"", "image", "?"},     // no title
        {"", "", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(glyphOf(c.title, c.kind), c.glyph) << c.title;
}
