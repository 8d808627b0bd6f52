/*
 * Tests the functions behind picking a tag or board by typing. Tags and their counts are gathered
 * from the items, tagList and boardList turn them into rows with one lit, and movedLit steps
 * through those rows. hashWord finds the word being typed after a "#", and removingWord takes it
 * out of the text again; both give positions in UTF-16 units, not bytes. The tag tests share one
 * small library set up by their fixture.
 */
#include "library/TypeToPick.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using namespace TypeToPick;

LibraryItem item(std::vector<std::string> tags, bool deleted = false) {
    LibraryItem out;
    out.tags = std::move(tags);
    out.deleted = deleted;
    return out;
}

class TypeToPickTags : public ::testing::Test {
protected:
    // The items give poster 3, postal 2 and one each for blue, teapot, dashboard, brand identity
    // and Café. "zine" is only in the library's list, and "gone" only on a trashed item, whose
    // "poster" must not make it 4.
    void SetUp() override {
        auto [list, countMap] =
            tagsAndCounts({"zine", "blue"}, {item({"poster", "blue"}), item({"poster"}), item({"poster", "postal"}),
                                             item({"postal"}), item({"teapot"}), item({"dashboard"}),
                                             item({"brand identity"}), item({"Café"}), item({"poster", "gone"}, true)});
        names = list;
        counts = countMap;
    }
    static std::vector<std::string> rowNames(const List& list) {
        std::vector<std::string> out;
        for (const auto& row : list.rows) out.push_back(row.name);
        return out;
    }
    std::vector<std::string> names;
    Counts counts;
};

// The library's own tags keep their order and are not repeated. Those found only on items follow
// by bytes, which puts "Café" with its capital before "brand identity".
TEST_F(TypeToPickTags, TheLibraryListComesFirstAndTrashedItemsCountForNothing) {
    EXPECT_EQ(names, (std::vector<std::string>{"zine", "blue", "Café", "brand identity", "dashboard", "postal",
                                               "poster", "teapot"}));
    EXPECT_EQ(countOf(counts, "poster"), 3);
    EXPECT_EQ(countOf(counts, "zine"), 0);
    EXPECT_EQ(countOf(counts, "gone"), 0);
    // A tag twice on one item counts once; canonically equal spellings are one tag.
    auto [list, twice] = tagsAndCounts({}, {item({"a", "a", "Cafe\xCC\x81"}), item({"Café"})});
    EXPECT_EQ(countOf(twice, "a"), 1);
    EXPECT_EQ(countOf(twice, "Café"), 2);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(TypeToPickTags, AnEmptyTypedTextListsEveryTagByUseWithNothingLit) {
    // The most used tags come first. The five with a count of 1 are ordered by folded name, so
    // "Café" now stands after "brand identity", and the unused "zine" is last.
    List list = tagList(names, counts, "", std::nullopt);
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"poster", "postal", "blue", "brand identity", "Café",
                                                        "dashboard", "teapot", "zine"}));
    EXPECT_FALSE(list.lit);
    EXPECT_FALSE(list.note);
    EXPECT_EQ(list.rows[0].hint, "3");
    EXPECT_EQ(list.rows[0].kind, Row::Kind::tag);
    EXPECT_FALSE(list.rows.back().hint); // zine is on no item
}

// Names that start with the text come before those that only contain it, such as "teapot" for
// "po". The tag already set as a chip is left out, and the first row is lit whenever there is one.
TEST_F(TypeToPickTags, TypedTextNarrowsTheTags) {
    struct Case {
        const char* typed;
        std::optional<std::string> chip;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"po", {}, {"poster", "postal", "teapot"}},
        {"iden", {}, {"brand identity"}},
        {"dashbaord", {}, {"dashboard"}},
        {"CAFE", {}, {"Café"}},
        {"pos", "poster", {"postal"}},
        {"  po ", {}, {"poster", "postal", "teapot"}},
        {"xyz", {}, {}},
    };
    for (const auto& c : cases) {
        List list = tagList(names, counts, c.typed, c.chip);
        EXPECT_EQ(rowNames(list), c.rows) << c.typed;
        EXPECT_EQ(list.lit, c.rows.empty() ? std::nullopt : std::optional<std::size_t>(0)) << c.typed;
        EXPECT_FALSE(list.note) << c.typed;
    }
}

TEST_F(TypeToPickTags, NoTagsAtAllSaysSo) {
    EXPECT_EQ(tagList({}, {}, "", std::nullopt), (List{{}, {}, "No tags yet"}));
    // An empty name is no tag, so the list counts as empty and the note appears.
    EXPECT_EQ(tagList({""}, {}, "", std::nullopt).note, "No tags yet");
    // The chip tag alone still counts as a tag: no note, no rows.
    EXPECT_EQ(tagList({"poster"}, counts, "", "poster"), List{});
}

TEST(TypeToPickBoards, TheBoardListTicksTheCurrentBoard) {
    const std::vector<std::string> boards = {"Interfaces", "Moodboard", "Posters", "Print", "Type specimens"};
    // An empty query gives a leading "No board" row and then the boards in the order given, six
    // rows in all, with none lit.
    List all = boardList(boards, "Posters", "");
    ASSERT_EQ(all.rows.size(), 6u);
    EXPECT_EQ(all.rows[0], (Row{"No board", Row::Kind::noBoard, {}, false}));
    for (std::size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(all.rows[i].name, boards[i - 1]);
        EXPECT_EQ(all.rows[i].kind, Row::Kind::board);
        EXPECT_EQ(all.rows[i].isOn, boards[i - 1] == "Posters");
    }
    EXPECT_FALSE(all.lit);
    // An item on no board ticks the "No board" row. The blank query counts as empty, or that row
    // would be missing.
    EXPECT_TRUE(boardList(boards, std::nullopt, " ").rows[0].isOn);

    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    // A real query drops the "No board" row and ranks as for tags: "int" starts "Interfaces" and
    // is only inside "Print", and the slip "postres" still finds "Posters".
    const Case cases[] = {
        {"int", {"Interfaces", "Print"}}, {"p", {"Posters", "Print", "Type specimens"}}, {"postres", {"Posters"}}};
    for (const auto& c : cases) {
        List list = boardList(boards, "Posters", c.query);
        std::vector<std::string> names;
        for (const auto& row : list.rows) names.push_back(row.name);
        EXPECT_EQ(names, c.rows) << c.query;
        EXPECT_EQ(list.lit, 0u) << c.query;
        for (const auto& row : list.rows) EXPECT_EQ(row.isOn, row.name == "Posters") << c.query;
    }
    EXPECT_EQ(boardList(boards, "Posters", "xyz"), (List{{}, {}, "No matching boards"}));
}

// The word runs to its end even if the caret is inside it: "#poster" with the caret at 3 gives all
// seven units. The "#" must start the text or follow white space, so "a#b" has none. A caret past
// the end or below 0 gives no word.
TEST(TypeToPickWords, TheHashWordAroundTheCaret) {
    struct Case {
        const char* text;
        long caret;
        std::optional<HashWord> word;
    };
    const Case cases[] = {
        {"#po", 3, HashWord{{0, 3}, "po"}},
        {"blue #po", 8, HashWord{{5, 3}, "po"}},
        {"#", 1, HashWord{{0, 1}, ""}},
        {"#poster", 3, HashWord{{0, 7}, "poster"}},
        {"#po ", 4, std::nullopt},
        {"#po blue", 8, std::nullopt},
        {"blue", 4, std::nullopt},
        {"a#b", 3, std::nullopt},
        {"#po", 9, std::nullopt},
        {"#po", -1, std::nullopt},
        {"x\n#po", 5, HashWord{{2, 3}, "po"}},
        // A character outside the Basic Multilingual Plane is two units, both inside the word.
        {"#\xF0\x9F\x8C\xB9x y", 2, HashWord{{0, 4}, "\xF0\x9F\x8C\xB9x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(hashWord(c.text, c.caret), c.word) << c.text << " @" << c.caret;
}

// White space on both sides of the word shrinks to one space, line breaks included, and goes
// entirely at either end of the text. In "a #po b" the caret lands at 2, after the space that
// stays.
TEST(TypeToPickWords, RemovingTheWordClosesUpTheSpace) {
    struct Case {
        const char* text;
        Range range;
        const char* result;
        std::size_t caret;
    };
    // The range in "short" runs past the end, so the text is kept and the caret goes to its end.
    // In the accented text the word starts at unit 4 but at byte 6, so reading the range as bytes
    // would cut the wrong part.
    const Case cases[] = {
        {"blue #po", {5, 3}, "blue", 4},
        {"#po blue", {0, 3}, "blue", 0},
        {"a #po b", {2, 3}, "a b", 2},
        {"#po", {0, 3}, "", 0},
        {"a  #po\n\nb", {3, 3}, "a b", 2},
        {"short", {3, 9}, "short", 5},
        {"\xC3\xA9t\xC3\xA9 #po", {4, 3}, "\xC3\xA9t\xC3\xA9", 3},
    };
    for (const auto& c : cases) {
        auto [text, caret] = removingWord(c.range, c.text);
        EXPECT_EQ(text, c.result) << c.text;
        EXPECT_EQ(caret, c.caret) << c.text;
    }
}

// With nothing lit, a step forward lights the first row and any other step the last. Long steps
// wrap by remainder: from 1, a step of -7 gives -6, which is row 0 of three.
TEST(TypeToPickLit, TheLitRowWrapsAtBothEnds) {
    const std::vector<Row> three(3);
    struct Case {
        std::optional<std::size_t> lit;
        long step;
        std::optional<std::size_t> result;
    };
    const Case cases[] = {
        {std::nullopt, 1, 0}, {std::nullopt, -1, 2},
        {std::nullopt, 0, 2}, {2, 1, 0},
        {0, -1, 2},           {1, 1, 2},
        {1, -7, 0},           {7, 1, 0},
        {7, -1, 2},
    };
    // A lit index of 7 is beyond the three rows, as can happen once a list has shrunk, and is
    // treated as nothing lit: forward gives 0, where plain wrapping of 8 would give 2.
    for (const auto& c : cases) EXPECT_EQ(movedLit(three, c.lit, c.step), c.result);
    // Without rows there is nothing to light, whatever was lit before.
    EXPECT_FALSE(movedLit({}, 0, 1));
}

} // namespace
} // namespace roza
