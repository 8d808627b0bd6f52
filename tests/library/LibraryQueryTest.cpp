#include "library/LibraryQuery.h"

#include "base/Calendar.h"
#include "base/Collator.h"
#include "base/JSONValue.h"
#include "base/Meanings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>

using namespace roza;

namespace {

LibraryItem item(std::string id, std::string title, std::uint64_t addedAt = 1000, std::string kind = "image",
                 const std::function<void(LibraryItem&)>& more = {}) {
    LibraryItem made;
    made.id = std::move(id);
    made.title = std::move(title);
    made.addedAt = addedAt;
    made.kind = std::move(kind);
    if (more) more(made);
    return made;
}

std::vector<std::string> idsOf(const std::vector<LibraryItem>& items) {
    std::vector<std::string> ids;
    for (const LibraryItem& one : items) ids.push_back(one.id);
    return ids;
}

using Ids = std::vector<std::string>;

const Calendar& utc() {
    static const Calendar calendar("UTC", "en_US");
    return calendar;
}

// A search of the whole library for typed text, newest first, as the window asks it.
Ids search(const LibraryQuery& query, const std::string& text, LibrarySort sort = LibrarySort::newest,
           LibraryScope scope = LibraryScope::all, const Ids& recent = {}) {
    LibraryFilter filter;
    filter.query = text;
    return idsOf(query.run(scope, filter, sort, {}, recent, 0, utc()));
}

Ids run(const LibraryQuery& query, const LibraryFilter& filter, LibraryScope scope = LibraryScope::all,
        const ItemIdSet& saved = {}, const ItemIdSet& hidden = {}, const Ids& recent = {},
        LibrarySort sort = LibrarySort::newest, double now = 0) {
    return idsOf(query.run(scope, filter, sort, saved, hidden, recent, now, utc()));
}

LibraryQuery::Asked asked(std::string word) {
    LibraryQuery::Asked one;
    one.word = std::move(word);
    return one;
}

class FixedEmbedding : public WordEmbedding {
public:
    bool contains(std::string_view word) const override { return word == "sofa"; }
    std::vector<std::pair<std::string, double>> nearest(std::string_view, int) const override {
        return {{"couch", 0.3}, {"settee", 0.5}, {"far", 0.99}};
    }
};

} // namespace

// --- the index -----------------------------------------------------------------------------------

// A run keeps the places of its texts in two bytes each while its text is shorter than 64 KB, and in
// four past it: a run whose text ends at the last place two bytes hold, one that ends a byte past it
// and one far past it answer alike, through their entries, a search over every entry and the
// dictionary. Among its entries are empty texts and texts whose folded bytes differ from the item's.
TEST(LibraryQueryIndex, aRunAnswersAlikeWhetherItsPlacesTakeTwoBytesOrFour) {
    const auto library = [](std::size_t padding) {
        std::vector<LibraryItem> items;
        for (std::size_t i = 0; i < 2600; ++i)
            items.push_back(item("i" + std::to_string(i), i % 5 == 0 ? "" : "Éclair CAFÉ " + std::to_string(i),
                                 1000 + i, "image", [&](LibraryItem& one) {
                                     if (i % 3 == 0) one.tags = {"Poster"};
                                     if (i % 2 == 0) one.ocr = "Read Words w" + std::to_string(i);
                                     if (i == 511) one.ocr = "Zqlast " + std::string(padding, 'y');
                                 }));
        return items;
    };
    // Where the first run's text ends: after the last of its entries' four texts and its zero byte.
    const auto runEnd = [](const LibraryQuery& query) {
        const LibraryQuery::Entry last = query.entry(511);
        return std::size_t(last.seen.data() + last.seen.size() + 1 - query.entry(0).title.data());
    };
    const std::size_t unpadded = runEnd(LibraryQuery(library(0), "en-US"));
    ASSERT_LT(unpadded, 65535u);
    for (const std::size_t end : {std::size_t(65535), std::size_t(65536), std::size_t(200000)}) {
        SCOPED_TRACE(end);
        const std::vector<LibraryItem> items = library(end - unpadded);
        const LibraryQuery query(items, "en-US");
        ASSERT_EQ(runEnd(query), end);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const LibraryQuery::Entry entry = query.entry(i);
            EXPECT_EQ(entry.title, LibraryQuery::folded(items[i].title)) << i;
            EXPECT_EQ(entry.ocr, items[i].ocr ? LibraryQuery::folded(*items[i].ocr) : "") << i;
            EXPECT_EQ(entry.seen, "") << i;
            EXPECT_TRUE(entry.tags == (i % 3 == 0 ? std::vector<std::string>{"poster"} : std::vector<std::string>{}))
                << i;
        }
        EXPECT_EQ(query.entry(1).title, "eclair cafe 1");
        EXPECT_EQ(search(query, "zqlast"), Ids{"i511"});
        EXPECT_EQ(search(query, "w2598"), Ids{"i2598"});
        EXPECT_EQ(search(query, "eclair").size(), 2080u);
        EXPECT_EQ(search(query, "#poster").size(), 867u);
        EXPECT_TRUE(query.spelling().contains("zqlast"));
        EXPECT_TRUE(query.spelling().contains("eclair"));
    }
}

TEST(LibraryQueryIndex, anEmptyListGivesAnEmptyIndex) {
    LibraryQuery query({}, "en-US");
    EXPECT_TRUE(query.entries().empty());
    EXPECT_TRUE(query.firstById().empty());
    EXPECT_EQ(query.spelling().size(), 0u);
    EXPECT_TRUE(search(query, "anything").empty());
}

TEST(LibraryQueryIndex, theFirstOfTwoSameIdsIsTheOneLookedUp) {
    LibraryQuery query({item("a", "First"), item("a", "Second")}, "en-US");
    EXPECT_EQ(query.firstById().at("a"), 0u);
    ASSERT_EQ(query.entries().size(), 2u);
    EXPECT_EQ(query.entries()[1].title, "second");
}

TEST(LibraryQueryIndex, entriesHoldTheFoldedTexts) {
    LibraryItem one = item("a", "ΟΔΟΣ • ÉTÉ’S €5", 1, "font", [](LibraryItem& i) {
        i.tags = {"Poster", "Blue"};
        i.folder = "Mood";
        i.source = "Pasted";
        i.format = "OTF";
        i.makeRare().family = "Inter";
        i.makeRare().foundry = "Rasmus";
        i.ocr = "ＦＵＬＬ width";
        i.palette = {"#ff0000", "#0000ff", "#ff0000"};
        i.notes = {JSONValue::string("Plain note")};
    });
    LibraryQuery query({one}, "en-US", {{"a", "Dog, Grass"}});
    const LibraryQuery::Entry& entry = query.entries()[0];
    EXPECT_EQ(entry.title, "οδος • ete’s €5");
    EXPECT_EQ(entry.rest, "poster blue mood plain note pasted otf inter rasmus");
    EXPECT_EQ(entry.ocr, "full width");
    EXPECT_EQ(entry.seen, "dog, grass");
    EXPECT_EQ(entry.tags, (std::vector<std::string>{"poster", "blue"}));
    EXPECT_EQ(entry.paletteFamilies(), (std::vector<std::string>{"red", "blue", "red"}));
    EXPECT_TRUE(entry.families.contains("red"));
    EXPECT_TRUE(entry.families.contains("blue"));
    EXPECT_FALSE(entry.families.contains("green"));
}

// Tags are packed in their run after their lengths: long ones, empty ones and ones holding a zero
// byte come back whole, in order, and so do palettes of many colours, also in an index that lends
// its entries to the next.
TEST(LibraryQueryIndex, packedTagsAndLongPalettesComeBackAsTheyWere) {
    const std::vector<std::string> tags = {
        "", std::string(127, 'a'), std::string(128, 'b'), std::string(20000, 'c'), std::string("nul\0byte", 8), "été"};
    std::vector<std::string> folded = tags;
    folded.back() = "ete";
    const std::vector<std::string> blue(15, "#0000ff"), red(20, "#ff0000");
    ItemList items({item("a", "One", 1, "image", [&](LibraryItem& i) { i.tags = tags; }),
                    item("b", "Two", 2, "image", [&](LibraryItem& i) { i.palette = blue; }),
                    item("c", "Three", 3, "image", [&](LibraryItem& i) {
                        i.palette = red;
                        i.tags = {"x"};
                    })});
    const LibraryQuery first(items, "en-US");
    ItemList changed = items;
    changed.changing(0).title = "One again";
    const LibraryQuery second(changed, "en-US", {}, &first);
    for (const LibraryQuery* query : {&first, &second}) {
        EXPECT_EQ(query->entries()[0].tags, folded);
        EXPECT_EQ(query->entries()[1].tags, std::vector<std::string>());
        EXPECT_EQ(query->entries()[2].tags, std::vector<std::string>{"x"});
        EXPECT_EQ(query->entries()[1].paletteFamilies(), std::vector<std::string>(15, "blue"));
        EXPECT_EQ(query->entries()[2].paletteFamilies(), std::vector<std::string>(20, "red"));
        EXPECT_EQ(query->entries()[0].paletteFamilies(), std::vector<std::string>());
    }
    EXPECT_EQ(second.freshCount(), 1u);
    const LibraryQuery::FoldedTags own = {"b", "", "cd"};
    EXPECT_EQ(own, (std::vector<std::string>{"b", "", "cd"}));
    EXPECT_FALSE(own == (std::vector<std::string>{"b", ""}));
    EXPECT_TRUE(LibraryQuery::FoldedTags() == std::vector<std::string>());
}

// An entry's tags are kept as the first words of its rest text when it begins with them, and packed
// when they cannot be told from it: a tag holding a space, more tags than a count holds. Either way
// they come back whole and in order, a tag search finds them, and an index that lends its entries
// to the next lends them as they were.
TEST(LibraryQueryIndex, tagsComeBackWhetherTheRestTextHoldsThemOrTheyArePacked) {
    std::vector<std::string> many254, many255;
    for (int t = 0; t < 255; ++t) (t < 254 ? many254 : many255).push_back("T" + std::to_string(t));
    many255.insert(many255.begin(), many254.begin(), many254.end());
    const auto foldedAll = [](const std::vector<std::string>& tags) {
        std::vector<std::string> out;
        for (const std::string& tag : tags) out.push_back(LibraryQuery::folded(tag));
        return out;
    };
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"Blue"},
        {"Poster", "", "Blue"},
        {"", "Blue"},
        {"Living Room", "Blue"},
        {"Blue", "Living Room"},
        {"ÉTÉ", "Café"},
        many254,
        many255,
    };
    std::vector<LibraryItem> items;
    for (std::size_t k = 0; k < cases.size(); ++k)
        items.push_back(item("i" + std::to_string(k), "Item", 1000 + k, "image", [&](LibraryItem& one) {
            one.tags = cases[k];
            one.folder = "Mood";
        }));
    const LibraryQuery first(items, "en-US");
    ItemList changed(items);
    changed.changing(0).title = "Item again";
    const LibraryQuery second(changed, "en-US", {}, &first);
    EXPECT_EQ(second.freshCount(), 1u);
    for (const LibraryQuery* query : {&first, &second})
        for (std::size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(query->entry(k).tags, foldedAll(cases[k]));
            EXPECT_EQ(query->entry(k).tags.empty(), cases[k].empty());
        }
    Ids blue{"i1", "i2", "i3", "i4", "i5"};
    std::reverse(blue.begin(), blue.end());
    EXPECT_EQ(search(second, "#blue"), blue);
    EXPECT_EQ(search(second, "#cafe"), Ids{"i6"});
    EXPECT_EQ(search(second, "#t253"), (Ids{"i8", "i7"}));
    EXPECT_EQ(search(second, "#t254"), Ids{"i8"});
    EXPECT_EQ(search(second, "#mood").size(), 0u);
}

TEST(LibraryQueryIndex, noteTexts) {
    auto object = [](JSONValue text) {
        JSONObject members;
        members.set("text", std::move(text));
        return JSONValue::object(members);
    };
    JSONObject withoutText;
    withoutText.set("by", JSONValue::string("me"));
    const std::pair<JSONValue, std::string> cases[] = {
        {JSONValue::string("plain"), "plain"},
        {object(JSONValue::integer(0)), ""},
        {object(JSONValue::boolean(false)), ""},
        {object(JSONValue::number(0.0)), ""},
        {object(JSONValue::string("")), ""},
        {object(JSONValue::string("said")), "said"},
        {object(JSONValue::integer(-12)), "-12"},
        {object(JSONValue::number(2.5)), "2.5"},
        {object(JSONValue::number(3.0)), "3"},
        // An integer beyond the signed range reads as the double it stands for.
        {object(JSONValue::bigInteger(18446744073709551615.0, "18446744073709551615")), "18446744073709551616"},
        {object(JSONValue::number(1e21)), "1e+21"},
        {object(JSONValue::boolean(true)), "true"},
        {object(JSONValue::array({JSONValue::integer(1), JSONValue::null(), JSONValue::integer(2)})), "1,,2"},
        {object(JSONValue::object(JSONObject())), "[object Object]"},
        {object(JSONValue::null()), ""},
        {JSONValue::object(withoutText), ""},
        {JSONValue::integer(5), ""},
        {JSONValue::array({JSONValue::string("x")}), ""},
    };
    for (const auto& [note, text] : cases) EXPECT_EQ(LibraryQuery::noteText(note), text) << note.encoded();
}

TEST(LibraryQueryIndex, unchangedItemsKeepTheirEntriesAndChangedOnesAreMadeAnew) {
    std::vector<LibraryItem> items{item("a", "Red poster"), item("b", "Blue sky"), item("c", "Old title")};
    LibraryQuery first(items, "en-US");
    EXPECT_EQ(first.freshCount(), 3u);

    items[2].title = "New heading";
    items[0].starred = true; // not searchable: keeps its entry
    LibraryQuery second(items, "en-US", {}, &first);
    EXPECT_EQ(second.freshCount(), 1u);
    EXPECT_EQ(search(second, "heading"), Ids{"c"});
    EXPECT_TRUE(search(second, "title").empty());

    LibraryQuery third(items, "en-US", {{"b", "a cloud"}}, &second);
    EXPECT_EQ(third.freshCount(), 1u);
    EXPECT_EQ(search(third, "cloud"), Ids{"b"});
    EXPECT_EQ(search(third, "heading"), Ids{"c"});
}

TEST(LibraryQueryIndex, aReusedIndexAnswersAsAFreshOne) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 1200; ++i)
        items.push_back(item("i" + std::to_string(i), "Poster number" + std::to_string(i), i + 1));
    auto first = std::make_unique<LibraryQuery>(items, "en-US");
    items[7].title = "Poster banner";
    LibraryQuery reused(items, "en-US", {}, first.get());
    // The lent entries' texts stay when the index that lent them is gone.
    first.reset();
    LibraryQuery fresh(items, "en-US");
    for (const char* text : {"poster", "banner", "number7", "postre", "ban"})
        EXPECT_EQ(search(reused, text), search(fresh, text)) << text;
    for (std::size_t i : {0u, 7u, 1199u}) {
        EXPECT_EQ(reused.entries()[i].title, fresh.entries()[i].title);
        EXPECT_EQ(reused.entries()[i].rest, fresh.entries()[i].rest);
    }
}

TEST(LibraryQueryIndex, upTo200FreshEntriesExtendTheDictionaryAndMoreRebuildIt) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 300; ++i) items.push_back(item("i" + std::to_string(i), "word" + std::to_string(i)));
    LibraryQuery first(items, "en-US");
    auto changed = [&](int count) {
        std::vector<LibraryItem> copy = items;
        for (int i = 0; i < count; ++i) copy[i].title = "changed" + std::to_string(i);
        return copy;
    };
    LibraryQuery extended(changed(200), "en-US", {}, &first);
    EXPECT_TRUE(extended.spellingWasExtended());
    EXPECT_TRUE(extended.spelling().contains("word0")); // words of changed items stay until a rebuild
    EXPECT_TRUE(extended.spelling().contains("changed199"));
    LibraryQuery rebuilt(changed(201), "en-US", {}, &first);
    EXPECT_FALSE(rebuilt.spellingWasExtended());
    EXPECT_FALSE(rebuilt.spelling().contains("word0"));
    EXPECT_TRUE(rebuilt.spelling().contains("changed200"));
}

// --- the spelling dictionary ---------------------------------------------------------------------

TEST(LibraryQuerySpelling, wordsAreRunsOfThreeToFortyWordBytesOfLiveItems) {
    const std::string longWord(41, 'x');
    const std::string longest(40, 'y');
    LibraryQuery query({item("a", "ab abc " + longWord + " " + longest + " café-bar"),
                        item("b", "gone", 1, "image", [](LibraryItem& i) { i.deleted = true; }),
                        item("c", "abc", 1, "image", [](LibraryItem& i) { i.ocr = "abc words"; })},
                       "en-US");
    const LibraryQuery::Spelling& spelling = query.spelling();
    EXPECT_FALSE(spelling.contains("ab"));
    EXPECT_FALSE(spelling.contains(longWord));
    EXPECT_TRUE(spelling.contains(longest));
    EXPECT_TRUE(spelling.contains("cafe")); // folded
    EXPECT_TRUE(spelling.contains("bar"));
    EXPECT_FALSE(spelling.contains("gone"));
    for (const auto& word : spelling.ofLength(3)) {
        if (word.bytes == "abc") {
            EXPECT_EQ(word.count, 3);
        }
    }
}

// Words added one by one, the table growing many times over, are each found once with their
// counts; words never added are not.
TEST(LibraryQuerySpelling, everyWordAddedIsFoundWithItsCount) {
    LibraryQuery::Spelling spelling;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 20000; ++i) spelling.add("wd" + std::to_string(i * 7919), i % 5 + 1);
    EXPECT_EQ(spelling.size(), 20000u);
    for (int i = 0; i < 20000; ++i) {
        const std::string word = "wd" + std::to_string(i * 7919);
        ASSERT_TRUE(spelling.contains(word)) << word;
        const auto& list = spelling.ofLength(word.size());
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const LibraryQuery::Spelling::Word& w) { return w.bytes == word; });
        ASSERT_NE(found, list.end());
        EXPECT_EQ(found->count, 2 * (i % 5 + 1)) << word;
    }
    for (const char* absent : {"wd1", "wd7918", "zzz", "", "wd0w"}) EXPECT_FALSE(spelling.contains(absent)) << absent;
    EXPECT_FALSE(LibraryQuery::Spelling().contains("abc"));
}

TEST(LibraryQuerySpelling, fixesWithinOneOrTwoEdits) {
    LibraryQuery query({item("a", "poster dashboard dashboards"), item("b", "poster posted"), item("c", "pastel"),
                        item("d", "boster roster")},
                       "en-US");
    const LibraryQuery::Spelling& s = query.spelling();
    EXPECT_TRUE(s.fixes("pst").empty());            // three bytes
    EXPECT_TRUE(s.fixes("post-er").empty());        // punctuation
    EXPECT_EQ(s.fixes("psoter").front(), "poster"); // a swap of the first two letters
    EXPECT_EQ(s.fixes("potser").front(), "poster");
    EXPECT_EQ(s.fixes("dsahbaord").front(), "dashboard"); // two swaps allowed from eight bytes
    // The commoner of two words at the same distance comes first.
    EXPECT_EQ(s.fixes("poste"), (std::vector<std::string>{"poster", "posted"}));
    // "roster" differs in its first letter but agrees in its second; "boster" too.
    std::vector<std::string> near = s.fixes("xoster");
    EXPECT_NE(std::find(near.begin(), near.end(), "roster"), near.end());
    // A first letter and a second letter that both differ are not considered.
    EXPECT_TRUE(s.fixes("xxster").empty());
    EXPECT_TRUE(s.fixes("poster").size() >= 1); // the word itself is never its own fix
    for (const std::string& fix : s.fixes("poster")) EXPECT_NE(fix, "poster");
}

TEST(LibraryQuerySpelling, fixesOfEqualStandingComeShorterFirst) {
    LibraryQuery query({item("a", "poster posts post")}, "en-US");
    // One edit from each, each met once: by length, then by bytes.
    EXPECT_EQ(query.spelling().fixes("poste"), (std::vector<std::string>{"post", "posts", "poster"}));
}

TEST(LibraryQuerySpelling, atMostFiveFixesAndEachWordIsWorkedOutOnce) {
    LibraryQuery query({item("a", "cart card care cars carp cary carl")}, "en-US");
    EXPECT_EQ(query.spelling().fixes("carx").size(), 5u);
    LibraryQuery::Fixes fixes;
    EXPECT_EQ(fixes.of("carx", query.spelling()).size(), 5u);
    EXPECT_TRUE(fixes.of("zzzz", query.spelling()).empty());
    fixes.of("carx", query.spelling());
    fixes.of("zzzz", query.spelling());
    EXPECT_EQ(fixes.size(), 2u);
}

// --- word matching and scoring -------------------------------------------------------------------

TEST(LibraryQueryScoring, whereAWordOccursGivesItsScore) {
    LibraryQuery::Entry entry;
    entry.title = "summer posters";
    entry.rest = "beach trip";
    entry.ocr = "sale today";
    entry.seen = "sand dune";
    entry.tags = {"holiday"};
    entry.palette.push("red");
    entry.families.insert("red");
    const std::pair<const char*, int> words[] = {
        {"summer", 1000}, {"post", 700}, {"beach", 600}, {"bea", 500}, {"sale", 300},
        {"oda", 150},     {"sand", 200}, {"dun", 100},   {"zzz", 0},
    };
    for (const auto& [word, expected] : words) EXPECT_EQ(LibraryQuery::score(entry, asked(word)), expected) << word;

    LibraryQuery::Asked colour = asked("red");
    colour.colour = "red";
    EXPECT_EQ(LibraryQuery::score(entry, colour), 400);
    LibraryQuery::Asked tag = asked("holi");
    tag.tag = true;
    EXPECT_EQ(LibraryQuery::score(entry, tag), 60);
    tag.word = "summer"; // a tag word looks at tags only
    EXPECT_EQ(LibraryQuery::score(entry, tag), 0);
    tag.word = "";
    EXPECT_EQ(LibraryQuery::score(entry, tag), 60);
    LibraryQuery::Asked fixed = asked("sumer");
    fixed.fixes = {"zzzz", "summer"};
    EXPECT_EQ(LibraryQuery::score(entry, fixed), 600);
    LibraryQuery::Asked meant = asked("seaside");
    meant.meanings = {"beach"};
    EXPECT_EQ(LibraryQuery::score(entry, meant), 180);
}

TEST(LibraryQueryScoring, aColourWordInTheTitleKeepsItsTitleScore) {
    LibraryQuery::Entry entry;
    entry.title = "red door";
    entry.families.insert("red");
    LibraryQuery::Asked colour = asked("red");
    colour.colour = "red";
    EXPECT_EQ(LibraryQuery::score(entry, colour), 1000);
    entry.title = "door";
    entry.ocr = "red";
    EXPECT_EQ(LibraryQuery::score(entry, colour), 400);
}

TEST(LibraryQueryScoring, searchesRankTitleAboveLabelsAndFixTyposOfRareWords) {
    LibraryQuery query({item("label", "Photo", 3), item("title", "Dog park", 1), item("part", "Dogged", 2)}, "en-US",
                       {{"label", "dog"}});
    EXPECT_EQ(search(query, "dog"), (Ids{"title", "part", "label"}));

    LibraryQuery typo({item("a", "Dashboard mockup"), item("b", "Landing page")}, "en-US");
    EXPECT_EQ(search(typo, "dashbaord"), Ids{"a"});
    EXPECT_EQ(search(typo, "mokcup"), Ids{"a"});
    EXPECT_TRUE(search(typo, "zzzzzz").empty());
}

TEST(LibraryQueryScoring, aRealWordFoundOnceIsNotSecondGuessed) {
    LibraryQuery query({item("a", "Pastel tones"), item("b", "Poster wall")}, "en-US");
    EXPECT_EQ(search(query, "pastel"), Ids{"a"});
    // "postel" exists nowhere: it is widened to both words one edit away.
    EXPECT_EQ(search(query, "postel").size(), 2u);
}

TEST(LibraryQueryScoring, accentsCaseAndWidthFold) {
    LibraryQuery query({item("a", "Café Crème"), item("b", "ｆｕｌｌ width"), item("c", "plain")}, "en-US");
    EXPECT_EQ(search(query, "cafe"), Ids{"a"});
    EXPECT_EQ(search(query, "CRÈME"), Ids{"a"});
    EXPECT_EQ(search(query, "full"), Ids{"b"});
    EXPECT_EQ(search(query, "ＦＵＬＬ"), Ids{"b"});
}

TEST(LibraryQueryScoring, allButOneWordWhenNoItemHoldsEvery) {
    LibraryQuery query({item("a", "red poster", 2), item("b", "blue poster", 1), item("c", "green field", 3)}, "en-US");
    EXPECT_EQ(search(query, "red poster"), Ids{"a"});
    EXPECT_EQ(search(query, "poster qqqqqq"), (Ids{"a", "b"}));
    EXPECT_TRUE(search(query, "qqqqqq").empty());
}

TEST(LibraryQueryScoring, tagWordsLookAtTagsOnly) {
    LibraryQuery query({item("a", "poster", 2),
                        item("b", "other", 1, "image", [](LibraryItem& i) { i.tags = {"Posters"}; }),
                        item("c", "untagged", 3)},
                       "en-US");
    EXPECT_EQ(search(query, "#post"), Ids{"b"});
    EXPECT_EQ(search(query, "#"), Ids{"b"});
}

TEST(LibraryQueryScoring, paletteColoursMatchColourWords) {
    LibraryQuery query({item("a", "Door", 1, "image", [](LibraryItem& i) { i.palette = {"#ff0000"}; }),
                        item("b", "Red car", 2),
                        item("c", "Sky", 3, "image", [](LibraryItem& i) { i.palette = {"#0000ff"}; })},
                       "en-US");
    Ids red = search(query, "red", LibrarySort::oldest);
    EXPECT_EQ(red, (Ids{"a", "b"}));
    EXPECT_EQ(search(query, "f00", LibrarySort::oldest), Ids{"a"});
    // With a "#" in front it is a tag word, and nothing here has tags.
    EXPECT_TRUE(search(query, "#f00").empty());
}

TEST(LibraryQueryScoring, rareWordsWidenThroughMeanings) {
    Meanings meanings(std::make_shared<FixedEmbedding>());
    std::vector<LibraryItem> items{item("sofa", "Sofa photo", 1), item("couch", "Couch corner", 2),
                                   item("settee", "Old settee", 3), item("chair", "Chair", 4)};
    LibraryQuery query(items, "en-US");
    query.useMeanings(&meanings);
    EXPECT_EQ(search(query, "sofa"), (Ids{"sofa", "settee", "couch"}));

    // With ten or more matches the word is not widened.
    for (int i = 0; i < 10; ++i) items.push_back(item("s" + std::to_string(i), "sofa " + std::to_string(i), 10 + i));
    LibraryQuery many(items, "en-US");
    many.useMeanings(&meanings);
    EXPECT_EQ(search(many, "sofa").size(), 11u);
    // Without an embedding no meanings are added.
    LibraryQuery plain({items[0], items[1]}, "en-US");
    EXPECT_EQ(search(plain, "sofa"), Ids{"sofa"});
}

TEST(LibraryQueryScoring, findReturnsEveryItemMatchingAnyWordBestFirst) {
    LibraryQuery query({item("both", "red poster", 1), item("red", "red car", 5), item("poster", "poster", 3),
                        item("font", "red font", 9, "font"),
                        item("gone", "red poster", 9, "image", [](LibraryItem& i) { i.deleted = true; })},
                       "en-US");
    EXPECT_EQ(idsOf(query.find({"Red", "poster"})), (Ids{"both", "font", "red", "poster"}));
    EXPECT_EQ(idsOf(query.find({"red"}, std::string("font"))), Ids{"font"});
    EXPECT_TRUE(query.find({"", ""}).empty());
}

TEST(LibraryQueryScoring, theBestOfALimitAreTheFirstOfTheWholeOrder) {
    // Few titles and few times, so that most matches tie on words, score and time, and the place
    // breaks the tie.
    const char* titles[] = {"red poster", "red", "poster", "red poster red", "blue"};
    const char* kinds[] = {"image", "font", "image", "link"};
    std::vector<LibraryItem> items;
    for (int i = 0; i < 300; ++i)
        items.push_back(item("i" + std::to_string(i), titles[(i * 7) % 5], 1000 + (i % 4) * ((i % 3) ? 1 : 0),
                             kinds[i % 4], [&](LibraryItem& one) { one.deleted = i % 11 == 0; }));
    LibraryQuery query(items, "en-US");
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> kind;
    };
    const std::vector<Case> cases = {{{"red", "poster"}, std::nullopt},  {{"red"}, std::nullopt},
                                     {{"poster"}, std::string("image")}, {{"red"}, std::string("font")},
                                     {{"blue"}, std::string("link")},    {{"nothing"}, std::nullopt}};
    for (const Case& asked : cases) {
        const Ids whole = idsOf(query.find(asked.words, asked.kind).toVector());
        const std::size_t matches = whole.size();
        for (std::size_t limit : {std::size_t(0), std::size_t(1), std::size_t(2), matches / 8, matches / 8 + 1,
                                  matches / 2, matches - 1, matches, matches + 1, std::size_t(10000)}) {
            if (limit > 10000) continue; // matches - 1 of none
            const Ids first(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(limit, matches)));
            EXPECT_EQ(idsOf(query.find(asked.words, asked.kind, limit).toVector()), first)
                << asked.words.front() << " limit " << limit;
            Ids placed;
            for (std::size_t place : query.findPlaces(asked.words, asked.kind, limit))
                placed.push_back(items[place].id);
            EXPECT_EQ(placed, first) << asked.words.front() << " limit " << limit;
            // Asked for in any order, the same best ones.
            Ids anyOrder, firstSorted = first;
            for (std::size_t place : query.findPlaces(asked.words, asked.kind, limit, LibraryQuery::Placed::anyOrder))
                anyOrder.push_back(items[place].id);
            std::sort(anyOrder.begin(), anyOrder.end());
            std::sort(firstSorted.begin(), firstSorted.end());
            EXPECT_EQ(anyOrder, firstSorted) << asked.words.front() << " limit " << limit;
        }
    }
    // Of items that tie on everything but their place, the earlier comes first.
    const Ids tied = idsOf(query.find({"blue"}, std::string("link"), 3).toVector());
    ASSERT_EQ(tied.size(), 3u);
    EXPECT_LT(std::stoi(tied[0].substr(1)), std::stoi(tied[1].substr(1)));
}

TEST(LibraryQueryScoring, aSearchOfOneKindTakesThatKindAlone) {
    const std::vector<std::string> kinds = {"image", "video", "link", "font", "icon", "zine", ""};
    ItemList items;
    for (int i = 0; i < 70; ++i)
        items.push_back(item("i" + std::to_string(i), "red", 1000 + static_cast<std::uint64_t>(i),
                             kinds[std::size_t(i) % 7], [&](LibraryItem& one) { one.deleted = i % 9 == 0; }));
    const auto expectKinds = [&](const LibraryQuery& query, const ItemList& list) {
        for (const std::string& kind : kinds) {
            Ids wanted;
            for (std::size_t at = list.size(); at-- > 0;)
                if (!list[at].deleted && list[at].kind == kind) wanted.push_back(list[at].id);
            EXPECT_EQ(idsOf(query.find({"red"}, kind).toVector()), wanted) << "kind \"" << kind << "\"";
        }
    };
    const LibraryQuery before(items, "en-US");
    expectKinds(before, items);
    // An index made over the earlier one, after items changed their kinds.
    ItemList changed = items;
    changed.changing(3).kind = "image";
    changed.changing(1).kind = "zine";
    changed.changing(2).kind = "video";
    const LibraryQuery after(changed, "en-US", {}, &before);
    expectKinds(after, changed);
}

// --- scopes and filters --------------------------------------------------------------------------

class LibraryQueryFilters : public ::testing::Test {
protected:
    static constexpr double kDay = 86400000.0;
    // Wednesday 2025-01-15 12:00 UTC.
    static constexpr double kNow = 1736942400000.0;

    LibraryQuery query{{
                           item("img", "Photo", 50, "image",
                                [](LibraryItem& i) {
                                    i.tags = {"Poster"};
                                    i.folder = "Mood";
                                }),
                           item("vid", "Clip", 40, "video", [](LibraryItem& i) { i.folder = ""; }),
                           item("lnk", "Site", 30, "link", [](LibraryItem& i) { i.tags = {"poster"}; }),
                           item("fnt", "Inter", 20, "font", [](LibraryItem& i) { i.folder = "Mood"; }),
                           item("ico", "Arrow", 10, "icon", [](LibraryItem& i) { i.palette = {"#00ff00"}; }),
                           item("del", "Deleted", 60, "image", [](LibraryItem& i) { i.deleted = true; }),
                       },
                       "en-US"};

    LibraryQuery dated{
        {
            item("today", "a", static_cast<std::uint64_t>(kNow - 3600000)),
            item("thursday", "b", static_cast<std::uint64_t>(kNow - 6 * kDay - 12 * 3600000.0)), // Thu 00:00
            item("wednesday", "c", static_cast<std::uint64_t>(kNow - 7 * kDay)),
            item("lastweek", "d", static_cast<std::uint64_t>(kNow - 13 * kDay - 12 * 3600000.0)),
            item("older", "e", static_cast<std::uint64_t>(kNow - 14 * kDay)),
            item("december", "f", static_cast<std::uint64_t>(kNow - 20 * kDay)),
            item("november", "g", static_cast<std::uint64_t>(kNow - 60 * kDay)),
            item("zero", "h", 0),
        },
        "en-US"};
};

TEST_F(LibraryQueryFilters, narrowing) {
    LibraryFilter plain;
    EXPECT_FALSE(plain.isNarrowing());
    auto with = [](const std::function<void(LibraryFilter&)>& change) {
        LibraryFilter filter;
        change(filter);
        return filter.isNarrowing();
    };
    EXPECT_TRUE(with([](LibraryFilter& f) { f.query = " "; }));
    EXPECT_TRUE(with([](LibraryFilter& f) { f.tag = "x"; }));
    EXPECT_FALSE(with([](LibraryFilter& f) { f.tag = ""; }));
    EXPECT_TRUE(with([](LibraryFilter& f) { f.folder = "b"; }));
    EXPECT_TRUE(with([](LibraryFilter& f) { f.kind = "font"; }));
    EXPECT_TRUE(with([](LibraryFilter& f) { f.untagged = true; }));
    EXPECT_TRUE(with([](LibraryFilter& f) { f.date = "today"; }));
    EXPECT_TRUE(with([](LibraryFilter& f) { f.color = "red"; }));
    EXPECT_FALSE(with([](LibraryFilter& f) { f.color = ""; }));
    EXPECT_TRUE(with([](LibraryFilter& f) { f.like = std::vector<std::string>{}; }));
}

TEST_F(LibraryQueryFilters, eachScopeOffersItsItems) {
    LibraryFilter plain;
    LibraryFilter space;
    space.query = " ";
    EXPECT_EQ(run(query, plain), (Ids{"img", "vid", "lnk"}));
    EXPECT_EQ(run(query, space), (Ids{"img", "vid", "lnk", "fnt", "ico"}));
    EXPECT_EQ(run(query, plain, LibraryScope::unsorted), (Ids{"vid", "lnk"}));
    EXPECT_EQ(run(query, plain, LibraryScope::trash), Ids{"del"});
    EXPECT_EQ(run(query, plain, LibraryScope::saved, {"lnk", "del", "nope", "img"}), (Ids{"img", "lnk"}));
    EXPECT_EQ(run(query, plain, LibraryScope::recent, {}, {}, {"lnk", "gone", "del", "fnt", "img"}),
              (Ids{"lnk", "fnt", "img"}));
    EXPECT_EQ(run(query, plain, LibraryScope::everything), run(query, plain, LibraryScope::all));
    EXPECT_EQ(run(query, plain, LibraryScope::fonts), Ids{"fnt"});
    EXPECT_EQ(run(query, plain, LibraryScope::icons), Ids{"ico"});
}

TEST_F(LibraryQueryFilters, hiddenIdsShowOnlyInTheTrash) {
    LibraryFilter plain;
    ItemIdSet hidden{"img", "fnt"};
    EXPECT_EQ(run(query, plain, LibraryScope::all, {}, hidden), (Ids{"vid", "lnk"}));
    EXPECT_EQ(run(query, plain, LibraryScope::recent, {}, hidden, {"img", "lnk"}), Ids{"lnk"});
    EXPECT_EQ(run(query, plain, LibraryScope::saved, {"img", "vid"}, hidden), Ids{"vid"});
    EXPECT_EQ(run(query, plain, LibraryScope::fonts, {}, hidden), Ids{});
    EXPECT_EQ(run(query, plain, LibraryScope::trash, {}, hidden), (Ids{"del", "img", "fnt"}));
}

TEST_F(LibraryQueryFilters, tagBoardKindUntaggedAndColour) {
    auto filtered = [&](const std::function<void(LibraryFilter&)>& change) {
        LibraryFilter filter;
        change(filter);
        return run(query, filter);
    };
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.tag = "Poster"; }), Ids{"img"}); // bytes, not letters
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.tag = "poster"; }), Ids{"lnk"});
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.folder = "Mood"; }), (Ids{"img", "fnt"}));
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.folder = "mood"; }), Ids{});
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.kind = "font"; }), Ids{"fnt"});
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.kind = "sound"; }), Ids{});
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.untagged = true; }), (Ids{"vid", "fnt", "ico"}));
    EXPECT_EQ(filtered([](LibraryFilter& f) { f.color = "green"; }), Ids{"ico"});
    EXPECT_EQ(filtered([](LibraryFilter& f) {
                  f.color = "green";
                  f.kind = "image";
              }),
              Ids{});
}

TEST_F(LibraryQueryFilters, dateWords) {
    auto on = [&](const char* word) {
        const LibraryFilter filter{.date = std::string(word)};
        return run(dated, filter, LibraryScope::all, {}, {}, {}, LibrarySort::newest, kNow / 1000);
    };
    EXPECT_EQ(on("today"), Ids{"today"});
    EXPECT_EQ(on("week"), (Ids{"today", "thursday"}));
    EXPECT_EQ(on("last-week"), (Ids{"wednesday", "lastweek"}));
    EXPECT_EQ(on("month"), (Ids{"today", "thursday", "wednesday", "lastweek", "older"}));
    EXPECT_EQ(on("last-month"), Ids{"december"});
    EXPECT_EQ(on("someday").size(), 7u); // every item with a save time
}

TEST_F(LibraryQueryFilters, dateRangesFollowTheLocalDay) {
    Calendar paris("Europe/Paris", "en_US");
    // 2025-01-15 00:30 in Paris is 2025-01-14 23:30 UTC.
    const double now = 1736897400000.0;
    auto [start, end] = LibraryFilter::dateRange("today", now, paris);
    EXPECT_EQ(start, 1736895600000.0); // 2025-01-14 23:00 UTC
    EXPECT_TRUE(std::isinf(end));
    auto lastMonth = LibraryFilter::dateRange("last-month", now, paris);
    EXPECT_EQ(lastMonth.first, 1733007600000.0);  // 2024-12-01 00:00 Paris
    EXPECT_EQ(lastMonth.second, 1735686000000.0); // 2025-01-01 00:00 Paris
}

TEST_F(LibraryQueryFilters, lookAlikesKeepTheirOwnOrder) {
    LibraryFilter like;
    like.like = std::vector<std::string>{"lnk", "nope", "fnt", "img"};
    EXPECT_EQ(run(query, like, LibraryScope::all, {}, {}, {}, LibrarySort::oldest), (Ids{"lnk", "fnt", "img"}));
    like.query = "photo";
    EXPECT_EQ(run(query, like), Ids{"img"});
    LibraryFilter none;
    none.like = std::vector<std::string>{};
    EXPECT_TRUE(run(query, none).empty());
}

// --- orders --------------------------------------------------------------------------------------

TEST(LibraryQueryOrder, equalTimesKeepItemOrderAndSortsOverrideScores) {
    LibraryQuery query(
        {item("b", "poster", 5), item("a", "poster wall", 5), item("c", "old poster", 1), item("d", "Posterboard", 9)},
        "en-US");
    EXPECT_EQ(search(query, ""), (Ids{"d", "b", "a", "c"}));
    EXPECT_EQ(search(query, "poster"), (Ids{"b", "a", "c", "d"})); // whole words first, then newer
    EXPECT_EQ(search(query, "poster", LibrarySort::oldest), (Ids{"c", "b", "a", "d"}));
    EXPECT_EQ(search(query, "poster", LibrarySort::name), (Ids{"c", "b", "a", "d"}));
}

TEST(LibraryQueryOrder, recentKeepsItsOwnOrderForNewest) {
    LibraryQuery query({item("r1", "poster one", 1), item("r2", "poster two", 2), item("r3", "poster three", 3),
                        item("x", "other", 4)},
                       "en-US");
    const Ids recent{"r3", "r1", "x", "r2"};
    EXPECT_EQ(search(query, "poster", LibrarySort::newest, LibraryScope::recent, recent), (Ids{"r3", "r1", "r2"}));
    EXPECT_EQ(search(query, "", LibrarySort::oldest, LibraryScope::recent, recent), (Ids{"r1", "r2", "r3", "x"}));
    EXPECT_EQ(search(query, "", LibrarySort::name, LibraryScope::recent, recent), (Ids{"x", "r1", "r3", "r2"}));
}

TEST(LibraryQueryOrder, colourSearchesOrderByCloseness) {
    auto painted = [](std::string id, std::vector<std::string> palette, std::uint64_t at) {
        return item(std::move(id), "thing", at, "image", [&](LibraryItem& i) { i.palette = palette; });
    };
    LibraryQuery query({painted("third", {"#0000ff", "#00ff00", "#ff0000"}, 5),
                        painted("first", {"#ff0000", "#0000ff"}, 5), painted("none", {"#0000ff"}, 5)},
                       "en-US");
    LibraryFilter colour;
    colour.color = "red";
    EXPECT_EQ(run(query, colour), (Ids{"first", "third"}));
    EXPECT_EQ(search(query, "red"), (Ids{"first", "third"}));
    EXPECT_EQ(search(query, " GRAY "), Ids{});
    EXPECT_EQ(run(query, colour, LibraryScope::all, {}, {}, {}, LibrarySort::name), (Ids{"third", "first"}));

    // The whole list stays, closeness and recency deciding; all times 0 leaves closeness alone.
    std::vector<std::size_t> ranked = query.colourRank({2, 0, 1}, "red");
    EXPECT_EQ(ranked, (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_NEAR(query.colourCloseness(0, "red"), (1 - 2.0 / 3) * 0.6 + (1.0 / 3) * 0.4, 1e-12);
    EXPECT_EQ(query.colourCloseness(2, "red"), 0);

    // Palettes of fourteen colours and more: the words keep their order past the fourteenth.
    std::vector<std::string> fourteen(13, "#0000ff"), sixteen(15, "#0000ff");
    fourteen.push_back("#ff0000");
    sixteen.push_back("#ff0000");
    LibraryQuery many({painted("fourteen", fourteen, 5), painted("sixteen", sixteen, 5)}, "en-US");
    std::vector<std::string> words(15, "blue");
    words.push_back("red");
    EXPECT_EQ(many.entries()[1].paletteFamilies(), words);
    words.erase(words.begin(), words.begin() + 2);
    EXPECT_EQ(many.entries()[0].paletteFamilies(), words);
    EXPECT_NEAR(many.colourCloseness(0, "red"), (1 - 13.0 / 14) * 0.6 + (1.0 / 14) * 0.4, 1e-12);
    EXPECT_NEAR(many.colourCloseness(1, "red"), (1 - 15.0 / 16) * 0.6 + (1.0 / 16) * 0.4, 1e-12);
    EXPECT_NEAR(many.colourCloseness(1, "blue"), 0.6 + (15.0 / 16) * 0.4, 1e-12);
}

namespace {

// The colour ranking worked out the plain way: a stable sort of the list by score, best first.
std::vector<std::size_t> plainColourRank(const LibraryQuery& query, const std::vector<LibraryItem>& items,
                                         std::vector<std::size_t> list, const std::string& colour) {
    double newest = 0;
    std::optional<double> oldest;
    for (std::size_t n : list) {
        const double at = double(items[n].addedAt);
        newest = std::max(newest, at);
        if (at != 0) oldest = std::min(oldest.value_or(at), at);
    }
    const double low = oldest.value_or(newest), span = std::max(newest - low, 1.0);
    std::vector<double> score(items.size());
    for (std::size_t n : list)
        score[n] = 0.6 * query.colourCloseness(n, colour) + 0.4 * (double(items[n].addedAt) - low) / span;
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
    return list;
}

} // namespace

// A long list is filtered in slices on the pool and ranked there, by runs of one closeness taken
// from the newest order or by a sort in buckets: either way the order is the one a plain stable
// sort of the scores gives, ties in the list's order.
TEST(LibraryQueryOrder, aLongListRanksByColourAsAStableSortWould) {
    const std::string red = "#ff0000", blue = "#0000ff", green = "#00ff00";
    const std::vector<std::vector<std::string>> few{{red}, {blue, red}, {blue}, {red, red, green}, {green, red}};
    constexpr std::size_t kCount = 90000;
    constexpr std::uint64_t kFar = std::uint64_t(1) << 60; // a time whose neighbours a score cannot tell apart
    enum class Asked { filter, everyPlace, shuffled };
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(std::size_t)> palette;
        std::function<std::uint64_t(std::size_t)> time;
        std::string colour;
        Asked asked;
    };
    const std::vector<Case> cases{
        {"few closenesses, many ties, some times unset", [&](std::size_t n) { return few[(n * 31) % few.size()]; },
         [](std::size_t n) { return n % 97 == 0 ? 0 : 1000 + (n * 7919) % 13; }, "red", Asked::filter},
        {"one closeness, every time its own",
         [&](std::size_t) {
             return std::vector<std::string>{red, blue};
         },
         [](std::size_t n) { return 1000 + (n * 7919) % kCount * 3; }, "red", Asked::filter},
        {"more closenesses than runs pay",
         [&](std::size_t n) {
             std::vector<std::string> palette(1 + n % 16, blue);
             palette[(n / 16) % palette.size()] = red;
             if ((n / 256) % 2) palette.back() = red;
             return palette;
         },
         [](std::size_t n) { return 1000 + (n * 7919) % 101; }, "red", Asked::filter},
        {"times whose scores come out equal", [&](std::size_t n) { return few[(n * 31) % few.size()]; },
         [&](std::size_t n) { return n % 1000 == 0 ? 1 : kFar + 256 * ((n * 7919) % 13); }, "red", Asked::filter},
        {"times in the list's order, oldest first", [&](std::size_t n) { return few[(n * 31) % few.size()]; },
         [](std::size_t n) { return 1000 + n; }, "red", Asked::filter},
        {"times in the list's order, newest first", [&](std::size_t n) { return few[(n * 31) % few.size()]; },
         [](std::size_t n) { return 1000 + kCount - n; }, "red", Asked::filter},
        {"no item of the colour", [&](std::size_t n) { return few[(n * 31) % 3]; },
         [](std::size_t n) { return 1000 + n; }, "purple", Asked::filter},
        {"every place asked, closeness or none", [&](std::size_t n) { return few[(n * 31) % few.size()]; },
         [](std::size_t n) { return 1000 + (n * 7919) % 13; }, "green", Asked::everyPlace},
        {"a list out of order", [&](std::size_t n) { return few[(n * 31) % few.size()]; },
         [](std::size_t n) { return 1000 + (n * 7919) % 13; }, "red", Asked::shuffled},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        std::vector<LibraryItem> items;
        for (std::size_t n = 0; n < kCount; ++n)
            items.push_back(item("i" + std::to_string(n), "thing", one.time(n), "image",
                                 [&](LibraryItem& i) { i.palette = one.palette(n); }));
        const LibraryQuery query(items, "en-US");
        std::vector<std::size_t> list;
        for (std::size_t n = 0; n < kCount; ++n)
            if (one.asked != Asked::filter || query.colourCloseness(n, one.colour) > 0) list.push_back(n);
        if (one.asked == Asked::shuffled)
            for (std::size_t n = 0; n < list.size(); ++n) std::swap(list[n], list[(n * 7919 + 13) % list.size()]);
        const std::vector<std::size_t> expected = plainColourRank(query, items, list, one.colour);
        if (one.asked != Asked::filter) {
            EXPECT_EQ(query.colourRank(list, one.colour), expected);
            continue;
        }
        Ids expectedIds;
        for (std::size_t n : expected) expectedIds.push_back(items[n].id);
        LibraryFilter colour;
        colour.color = one.colour;
        EXPECT_EQ(run(query, colour), expectedIds);
        if (one.colour != "purple") {
            EXPECT_GT(expected.size(), 65536u);
        }
    }
    // An empty list ranks as nothing.
    const LibraryQuery none(std::vector<LibraryItem>{}, "en-US");
    EXPECT_EQ(none.colourRank({}, "red"), std::vector<std::size_t>{});
}

TEST(LibraryQueryOrder, namesSortInTheLanguagesOrder) {
    LibraryQuery query({item("b", "banana"), item("B", "Apple"), item("e", "éclair"), item("a", "apple"),
                        item("z", "Zebra"), item("E", "eclair")},
                       "en-US");
    EXPECT_EQ(search(query, " ", LibrarySort::name), (Ids{"a", "B", "b", "E", "e", "z"}));
}

// --- the pass over the whole library -------------------------------------------------------------

namespace {

// Field scores worked out the plain way, to check the fast search against.
int plainFieldScore(const LibraryQuery::Entry& entry, const std::string& needle) {
    auto wordByte = [](char c) { return isWordByte(static_cast<unsigned char>(c)); };
    const std::string_view fields[] = {entry.title, entry.rest, entry.ocr, entry.seen};
    const int whole[] = {100, 60, 30, 20}, part[] = {70, 50, 15, 10};
    for (int f = 0; f < 4; ++f) {
        const std::string_view text = fields[f];
        std::size_t at = text.find(needle);
        if (at == std::string::npos) continue;
        for (; at != std::string::npos; at = text.find(needle, at + 1)) {
            const std::size_t after = at + needle.size();
            if ((at == 0 || !wordByte(text[at - 1])) && (after == text.size() || !wordByte(text[after])))
                return whole[f];
        }
        return part[f];
    }
    return 0;
}

// Texts of up to `most` of the pieces, a space after about a quarter of them.
std::function<std::string()> randomTexts(unsigned seed, std::vector<std::string> pieces, std::size_t most) {
    return [random = std::mt19937(seed), pieces = std::move(pieces), most]() mutable {
        std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(0, most), spaces(0, 3);
        std::string out;
        for (std::size_t n = length(random); n > 0; --n)
            out += pieces[piece(random)] + (spaces(random) == 0 ? " " : "");
        return out;
    };
}

} // namespace

TEST(LibraryQueryWide, aSearchOverALargeLibraryFindsWhatAPlainLookFinds) {
    auto text = randomTexts(7, {"po", "ster", "ab", "é", "x", "-", "lo", "ngword", "’s", "q", "zz", "a"}, 12);
    std::vector<LibraryItem> items;
    ItemLabels labels;
    for (int i = 0; i < 3000; ++i) {
        items.push_back(item("i" + std::to_string(i), text(), 1 + i % 97, "image", [&](LibraryItem& one) {
            one.ocr = text();
            one.source = text();
        }));
        if (i % 3 == 0) labels["i" + std::to_string(i)] = text();
    }
    LibraryQuery query(items, "en-US", labels);
    int compared = 0;
    for (const char* word : {"po", "poster", "ster", "a", "ab", "x", "xq", "ngwordlo", "stera", "zzzz", "-x", "e’s",
                             "lo", "longwordposterab", "q-"}) {
        const std::string needle = LibraryQuery::folded(word);
        std::vector<std::pair<int, std::size_t>> expected;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (int score = plainFieldScore(query.entries()[i], needle)) expected.emplace_back(score, i);
        if (expected.size() < 2) continue; // rarer words are widened by spelling fixes
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first > b.first;
            return items[a.second].addedAt > items[b.second].addedAt;
        });
        Ids ids;
        for (const auto& [score, index] : expected) ids.push_back(items[index].id);
        EXPECT_EQ(search(query, word), ids) << word;
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// A search of several words over a large library, in each way its candidates come (a scope its
// traits tell, a list with hidden ids, a recent list nearly in the order of places), finds what a plain look
// at every item finds: the items matching every word, or where none does all but one, best first.
// Among the words are tags, a colour word, words that never meet, three that never meet all at
// once, words that meet in a few items only though each is common, and texts holding a zero byte.
TEST(LibraryQueryWide, severalWordsOverALargeLibraryFindWhatAPlainLookFinds) {
    auto text = randomTexts(11, {"po", "ster", "ab", "é", "x", "-", "lo", "ngword", "q", "zz", "a"}, 10);
    std::vector<LibraryItem> items;
    for (int i = 0; i < 3000; ++i)
        items.push_back(item("i" + std::to_string(i), text(), 1 + std::uint64_t(i), "image", [&](LibraryItem& one) {
            // Kappa's items hold omega or delta, never both; a few other items hold the two.
            const bool kappa = i % 7 == 0, both = i % 11 == 0 && !kappa;
            one.ocr = text() + (kappa ? " kappa" : "") + ((kappa && i % 2 == 0) || both ? " omega" : "") +
                      ((kappa && i % 2 == 1) || both ? " delta" : "") + (i % 7 == 3 ? " iota" : "") +
                      (i % 100 == 0 ? " sigma" : "");
            if (i % 5 == 0) one.tags = {"poster", "blue wall"};
            if (i % 4 == 0) one.palette = {"#ff0000"};
            if (i % 9 == 0) one.title += std::string("zz\0po", 5);
            one.deleted = i % 13 == 0;
        }));
    LibraryQuery query(items, "en-US");
    const auto scoreOf = [&](std::size_t i, const std::string& word) -> std::int64_t {
        const LibraryQuery::Entry entry = query.entries()[i];
        if (word.front() == '#') {
            for (const std::string_view tag : entry.tags)
                if (tag.find(word.substr(1)) != std::string_view::npos) return 60;
            return 0;
        }
        const int own = plainFieldScore(entry, word);
        if (word == "red" && own < 41 && entry.families.contains("red")) return 400;
        return 10 * own;
    };
    const struct {
        const char* text;
        LibraryScope scope;
        ItemIdSet hidden;
        bool recent = false; // the recent list: every place, every tenth swapped with the next

    } cases[] = {
        {"po ster", LibraryScope::all, {}},
        {"ster ab lo", LibraryScope::all, {}},
        {"ab zz", LibraryScope::all, {}},
        {"#post po", LibraryScope::all, {}},
        {"red ster", LibraryScope::all, {}},
        {"red #wall", LibraryScope::all, {}},
        {"kappa iota", LibraryScope::all, {}},
        {"kappa omega delta", LibraryScope::all, {}},
        {"kappa sigma", LibraryScope::all, {}},
        {"zz po", LibraryScope::trash, {}},
        {"po ster", LibraryScope::all, {"i3", "i30", "i300"}},
        {"ster a", LibraryScope::recent, {}, true},
        {"lo", LibraryScope::all, {}},
    };
    int compared = 0;
    for (const auto& c : cases) {
        const std::vector<std::string> words = roza::words(c.text);
        Ids recent;
        std::vector<std::size_t> recentPlaces;
        for (std::size_t i = 0; c.recent && i < items.size(); ++i)
            recentPlaces.push_back(i % 10 == 0 ? i + 1 : i % 10 == 1 ? i - 1 : i);
        for (const std::size_t i : recentPlaces) recent.push_back(items[i].id);
        // The candidates in the order the scope gives them.
        std::vector<std::size_t> candidates;
        for (std::size_t place = 0; place < items.size(); ++place) {
            const std::size_t i = c.recent ? recentPlaces[place] : place;
            const bool hidden = c.hidden.contains(items[i].id);
            if (c.scope == LibraryScope::trash ? (items[i].deleted || hidden) : (!items[i].deleted && !hidden))
                candidates.push_back(i);
        }
        struct Record {
            std::size_t index;
            std::int64_t total;
            std::size_t matched;
        };
        std::vector<Record> records;
        std::vector<int> hits(words.size(), 0);
        for (const std::size_t i : candidates) {
            Record record{i, 0, 0};
            for (std::size_t w = 0; w < words.size(); ++w)
                if (const std::int64_t s = scoreOf(i, words[w])) {
                    record.total += s;
                    ++record.matched;
                    ++hits[w];
                }
            if (record.matched > 0) records.push_back(record);
        }
        // Words this rare are widened by spelling fixes and meanings, which a plain look leaves out.
        bool rare = false;
        for (std::size_t w = 0; w < words.size(); ++w) rare = rare || (words[w] != "red" && hits[w] <= 9);
        if (rare) continue;
        const bool any = std::any_of(records.begin(), records.end(),
                                     [&](const Record& record) { return record.matched == words.size(); });
        const std::size_t wanted = any || words.size() < 2 ? words.size() : words.size() - 1;
        std::erase_if(records, [&](const Record& record) { return record.matched != wanted; });
        // Best first, and newest first among equals; the recent scope keeps its own order.
        if (!c.recent && words != std::vector<std::string>{"red", "ster"} &&
            words != std::vector<std::string>{"red", "#wall"})
            std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
                if (a.total != b.total) return a.total > b.total;
                return items[a.index].addedAt > items[b.index].addedAt;
            });
        Ids expected;
        for (const Record& record : records) expected.push_back(items[record.index].id);
        LibraryFilter filter;
        filter.query = c.text;
        Ids found = run(query, filter, c.scope, {}, c.hidden, recent);
        // A search with a colour word ranks by closeness to the colour: the same items, in its order.
        if (std::string(c.text).starts_with("red")) {
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(found, expected) << c.text;
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

TEST(LibraryQueryWide, severalThreadsSearchOneIndexAtOnce) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 5000; ++i)
        items.push_back(item("i" + std::to_string(i), (i % 7 ? "poster " : "dashboard ") + std::to_string(i), 1 + i));
    const LibraryQuery query(items, "en-US");
    const LibraryQuery copy = query; // copies share the cache of fixes
    const Ids expected = search(query, "dashbaord");
    ASSERT_EQ(expected.size(), 715u);
    std::vector<std::thread> threads;
    std::vector<Ids> found(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { found[t] = search(t % 2 ? copy : query, t % 3 ? "dashbaord" : "dashboard"); });
    for (auto& thread : threads) thread.join();
    for (const Ids& ids : found) EXPECT_EQ(ids, expected);
}

// --- orders against a stable sort ----------------------------------------------------------------

namespace {

// A library whose times and titles tie often: added in order, in reverse order or shuffled, over
// more items than one slice of the pool, so every way an order is made and read is taken; or whose
// times are each their own, in the list's order or against it, which the time orders keep as the
// list itself or the list backwards.
std::vector<LibraryItem> tyingLibrary(int arrangement) {
    const char* titles[] = {"Poster", "poster", "Pöster", "apple", "Apple pie", "", "zebra", "Éclair", "éclair", "b"};
    const char* kinds[] = {"image", "video", "link", "font", "image"};
    std::mt19937 random(7 + arrangement);
    std::vector<LibraryItem> items;
    for (int i = 0; i < 3000; ++i) {
        std::uint64_t added = 1000 + std::uint64_t(i / 3) * 10; // three items at each time
        if (arrangement == 1) added = 100000 - added;
        if (arrangement == 2) added = 1000 + random() % 400;
        if (arrangement == 3) added = 1000 + std::uint64_t(i);
        if (arrangement == 4) added = 100000 - std::uint64_t(i);
        items.push_back(
            item("i" + std::to_string(i), titles[random() % 10], added, kinds[i % 5], [&](LibraryItem& one) {
                if (i % 40 == 0) one.folder = "Small";
                if (i % 17 == 0) one.deleted = true;
                if (i % 3 == 0) one.tags = {"poster"};
            }));
    }
    return items;
}

} // namespace

TEST(LibraryQueryOrders, everyOrderIsTheStableSortOfTheResults) {
    for (int arrangement = 0; arrangement < 5; ++arrangement) {
        LibraryQuery query(tyingLibrary(arrangement), "en-US");
        const ItemList& all = query.items();
        const Collator collator = Collator::open("en-US");
        auto newer = [&](std::size_t a, std::size_t b) {
            const double x = double(all[a].addedAt), y = double(all[b].addedAt);
            return x > y ? -1 : (x < y ? 1 : 0);
        };
        auto older = [&](std::size_t a, std::size_t b) { return -newer(a, b); };
        auto named = [&](std::size_t a, std::size_t b) {
            return collator.sortKey(all[a].title).compare(collator.sortKey(all[b].title));
        };
        for (const char* text : {"", "poster", "po ap", "#poster"})
            for (const std::optional<std::string>& folder :
                 {std::optional<std::string>(), std::optional<std::string>("Small")})
                for (LibraryScope scope : {LibraryScope::all, LibraryScope::trash})
                    for (LibrarySort sort : kLibrarySorts) {
                        LibraryFilter filter;
                        filter.query = text;
                        filter.folder = folder;
                        std::vector<std::size_t> list = query.candidates(scope, filter.isNarrowing(), {}, {}, {});
                        if (folder) std::erase_if(list, [&](std::size_t i) { return all[i].folder != folder; });
                        const std::vector<std::string> words = roza::words(LibraryQuery::folded(text));
                        std::vector<std::int64_t> scores;
                        if (!words.empty()) std::tie(list, scores) = query.matchWords(list, words);
                        std::vector<std::size_t> expected;
                        if (sort == LibrarySort::oldest)
                            expected = LibraryQuery::stableSorted(list, older);
                        else if (sort == LibrarySort::name)
                            expected = LibraryQuery::stableSorted(list, named);
                        else if (words.empty())
                            expected = LibraryQuery::stableSorted(list, newer);
                        else
                            expected = LibraryQuery::stableSorted(list, [&](std::size_t a, std::size_t b) {
                                if (scores[a] != scores[b]) return scores[a] > scores[b] ? -1 : 1;
                                return newer(a, b);
                            });
                        EXPECT_EQ(query.runIndices(scope, filter, sort, {}, {}, {}, 0, utc()), expected)
                            << "arrangement " << arrangement << ", \"" << text << "\", " << rawValue(sort) << ", "
                            << (folder ? "small board" : "every board") << ", scope " << int(scope);
                    }
    }
}

// A later index lends the orders of an earlier one only where they still hold: the same times for
// the time orders, the same titles for the name order.
TEST(LibraryQueryOrders, aLaterIndexLendsOnlyOrdersThatStillHold) {
    std::vector<LibraryItem> items{item("a", "beta", 30), item("b", "alpha", 10), item("c", "gamma", 20)};
    LibraryQuery before(items, "en-US");
    before.makeOrders();
    auto ids = [](const LibraryQuery& query, LibrarySort sort) { return search(query, "", sort); };
    EXPECT_EQ(ids(before, LibrarySort::name), (Ids{"b", "a", "c"}));

    items[0].title = "zeta"; // a rename keeps the times
    LibraryQuery renamed(items, "en-US", {}, &before);
    EXPECT_EQ(ids(renamed, LibrarySort::name), (Ids{"b", "c", "a"}));
    EXPECT_EQ(ids(renamed, LibrarySort::newest), (Ids{"a", "c", "b"}));

    items[1].addedAt = 40; // a new time keeps the titles
    LibraryQuery retimed(items, "en-US", {}, &renamed, LibraryQuery::Depth::orders);
    EXPECT_EQ(ids(retimed, LibrarySort::newest), (Ids{"b", "a", "c"}));
    EXPECT_EQ(ids(retimed, LibrarySort::oldest), (Ids{"c", "a", "b"}));
    EXPECT_EQ(ids(retimed, LibrarySort::name), (Ids{"b", "c", "a"}));
}

// A name order over more titles than one run of its sort (runs sorted apart, then merged) is the
// stable sort of every title by the collator, ties in list order across the runs' edges.
TEST(LibraryQueryOrders, theNameOrderOfManyRunsIsTheStableSortOfTheTitles) {
    const char* titles[] = {"Poster", "poster", "Pöster", "apple", "Apple pie", "", "zebra", "Éclair", "éclair", "b"};
    std::mt19937 random(11);
    std::vector<LibraryItem> items;
    for (int i = 0; i < 9000; ++i) {
        std::string title = titles[random() % 10];
        if (i % 4 == 0) title += " " + std::to_string(random() % 50);
        items.push_back(item("i" + std::to_string(i), title, 1000 + std::uint64_t(i)));
    }
    const LibraryQuery query(items, "en-US");
    const ItemList& all = query.items();
    const Collator collator = Collator::open("en-US");
    std::vector<std::size_t> every(all.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    const std::vector<std::size_t> expected = LibraryQuery::stableSorted(every, [&](std::size_t a, std::size_t b) {
        return collator.sortKey(all[a].title).compare(collator.sortKey(all[b].title));
    });
    EXPECT_EQ(query.runIndices(LibraryScope::all, LibraryFilter(), LibrarySort::name, {}, {}, {}, 0, utc()), expected);
}

// Indices of the very same items hold their orders together, made or not: the reading that follows
// the launch's first one builds its indices over the first's while the first still makes its
// orders. Asked from both at once, and from either first, every order comes out as a lone index's.
TEST(LibraryQueryOrders, indicesOfTheSameItemsShareOrdersStillToBeMade) {
    const ItemList items = tyingLibrary(2);
    const LibraryQuery alone(items, "en-US");
    std::map<LibrarySort, Ids> expected;
    for (LibrarySort sort : kLibrarySorts) expected[sort] = search(alone, "", sort);
    for (int asker = 0; asker < 3; ++asker) {
        SCOPED_TRACE(asker == 0 ? "both at once" : asker == 1 ? "the earlier first" : "the later first");
        const LibraryQuery earlier(items, "en-US", {}, nullptr, LibraryQuery::Depth::orders);
        const LibraryQuery later(items, "en-US", {}, &earlier);
        const LibraryQuery afterThat(items, "en-US", {}, &later, LibraryQuery::Depth::orders);
        if (asker == 1) earlier.makeOrders();
        if (asker == 2) afterThat.makeOrders();
        std::vector<std::thread> searches;
        std::vector<std::map<LibrarySort, Ids>> found(6);
        for (std::size_t t = 0; t < found.size(); ++t)
            searches.emplace_back([&, t] {
                const LibraryQuery& query = t % 3 == 0 ? earlier : t % 3 == 1 ? later : afterThat;
                if (t < 3) query.makeOrders();
                for (LibrarySort sort : kLibrarySorts) found[t][sort] = search(query, "", sort);
            });
        for (std::thread& search : searches) search.join();
        for (const auto& answers : found) EXPECT_EQ(answers, expected);
    }
    // Another list of the same times and titles still takes the orders made (a change of a board).
    ItemList moved = items;
    moved.changing(4).folder = "Elsewhere";
    const LibraryQuery earlier(items, "en-US");
    earlier.makeOrders();
    const LibraryQuery changed(moved, "en-US", {}, &earlier);
    for (LibrarySort sort : kLibrarySorts) EXPECT_EQ(search(changed, "", sort), expected[sort]);
}

// An index without words makes its colour entries and its places by id when something first asks
// for them, from any thread, and answers every search but a worded one as the whole index does.
TEST(LibraryQueryOrders, anIndexWithoutWordsAnswersAsTheWholeOneDoes) {
    auto coloured = [](std::vector<std::string> palette) {
        return [palette](LibraryItem& made) { made.palette = palette; };
    };
    const std::vector<LibraryItem> items{
        item("a", "beta", 30, "image", coloured({"#d23c2a", "#f4f4f4"})),
        item("b", "alpha", 10, "image", coloured({"#2f6fd6"})),
        item("c", "gamma", 20, "video", coloured({"#f4f4f4", "#d23c2a", "#d23c2a"})),
        item("d", "delta", 40, "image", [](LibraryItem& made) { made.deleted = true; })};
    const LibraryQuery whole(items, "en-US");
    for (int round = 0; round < 2; ++round) {
        const LibraryQuery orders(items, "en-US", {}, nullptr, LibraryQuery::Depth::orders);
        if (round == 1) {
            // Many searches at once, before anything made the entries.
            LibraryFilter red;
            red.color.emplace("red");
            std::vector<std::thread> searches;
            std::vector<Ids> found(8);
            for (std::size_t t = 0; t < found.size(); ++t)
                searches.emplace_back([&, t] { found[t] = run(orders, red); });
            for (std::thread& search : searches) search.join();
            for (const Ids& ids : found) EXPECT_EQ(ids, (Ids{"a", "c"}));
        }
        EXPECT_FALSE(orders.findsWords());
        for (const char* colour : {"red", "blue", "white", "green"}) {
            LibraryFilter filter;
            filter.color = colour;
            EXPECT_EQ(run(orders, filter), run(whole, filter)) << colour;
        }
        for (LibrarySort sort : {LibrarySort::newest, LibrarySort::oldest, LibrarySort::name}) {
            EXPECT_EQ(search(orders, "", sort), search(whole, "", sort));
            EXPECT_EQ(search(orders, "", sort, LibraryScope::recent, {"c", "x", "a", "c"}),
                      search(whole, "", sort, LibraryScope::recent, {"c", "x", "a", "c"}));
        }
        EXPECT_TRUE(search(orders, "beta").empty()) << "a worded search waits for the words";
        EXPECT_EQ(orders.firstById().at("c"), 2u);
        ASSERT_EQ(orders.entries().size(), items.size());
        EXPECT_EQ(orders.entries()[2].paletteFamilies(), whole.entries()[2].paletteFamilies());
        EXPECT_TRUE(orders.entries()[0].title.empty());
    }
}

namespace {

ItemList numberedItems(int count) {
    ItemList items;
    for (int i = 0; i < count; ++i)
        items.push_back(item("i" + std::to_string(i), "Poster number" + std::to_string(i) + " café", 1000 + i, "image",
                             [&](LibraryItem& one) {
                                 one.tags = {"tag" + std::to_string(i % 7)};
                                 if (i % 3 == 0) one.ocr = "words read " + std::to_string(i);
                                 one.palette = {i % 2 ? "#d23c2a" : "#2f6fd6"};
                             }));
    return items;
}

// What a set of searches answers, for comparing two indices of the same items.
std::vector<Ids> answers(const LibraryQuery& query) {
    std::vector<Ids> out;
    for (const char* text :
         {"poster", "number17", "number1300", "cafe", "words", "red", "#tag3", "heading", "nmuber", "banner"})
        out.push_back(search(query, text));
    out.push_back(search(query, "", LibrarySort::name));
    out.push_back(search(query, "", LibrarySort::oldest));
    out.push_back(idsOf(query.find({"poster", "banner"})));
    return out;
}

} // namespace

// An index built over a copy of the list with one item changed shares every run of entries the
// change left alone, lends the rest of the changed run, makes one entry, and answers as an index
// built afresh.
TEST(LibraryQueryIndex, aChangeOfOneItemSharesTheRunsItLeftAlone) {
    const ItemList items = numberedItems(3 * int(ItemList::kChunk) + 10);
    const LibraryQuery first(items, "en-US");
    ItemList changed = items;
    changed.changing(ItemList::kChunk + 5).title = "Poster heading";
    const LibraryQuery second(changed, "en-US", {}, &first);
    EXPECT_EQ(second.freshCount(), 1u);
    for (std::size_t i : {std::size_t(0), 2 * ItemList::kChunk + 9})
        EXPECT_EQ(second.entries()[i].title.data(), first.entries()[i].title.data()) << i; // the same run, not a copy
    EXPECT_NE(second.entries()[ItemList::kChunk].title.data(), first.entries()[ItemList::kChunk].title.data());
    EXPECT_EQ(second.entries()[ItemList::kChunk].title, first.entries()[ItemList::kChunk].title);
    EXPECT_EQ(search(second, "heading"), Ids{"i" + std::to_string(ItemList::kChunk + 5)});
    EXPECT_EQ(answers(second), answers(LibraryQuery(changed, "en-US")));
}

// Over a library of more runs than one block of them holds, an index built after changes in runs
// far apart, and items added at the end, makes only their entries, shares the others, and answers
// as an index built afresh.
TEST(LibraryQueryIndex, changesInRunsFarApartBuildOnlyThoseRuns) {
    const ItemList items = numberedItems(70 * int(ItemList::kChunk) + 10);
    const LibraryQuery first(items, "en-US");
    ItemList changed = items;
    changed.changing(5).title = "Poster heading";
    changed.changing(66 * ItemList::kChunk + 7).title = "Banner heading";
    changed.push_back(item("end", "Poster from the end", 9998));
    const LibraryQuery second(changed, "en-US", {}, &first);
    EXPECT_EQ(second.freshCount(), 3u);
    for (std::size_t i : {std::size_t(3) * ItemList::kChunk, 65 * ItemList::kChunk + 1, 69 * ItemList::kChunk})
        EXPECT_EQ(second.entries()[i].title.data(), first.entries()[i].title.data()) << i;
    EXPECT_EQ(search(second, "heading"), (Ids{"i" + std::to_string(66 * ItemList::kChunk + 7), "i5"}));
    EXPECT_EQ(answers(second), answers(LibraryQuery(changed, "en-US")));
    // And back to the earlier list: an index over the changed one builds the same runs again.
    const LibraryQuery third(items, "en-US", {}, &second);
    EXPECT_EQ(answers(third), answers(first));
}

// Items that came or went before others, items added at the end, new labels: each index answers as
// one built afresh over the same items.
TEST(LibraryQueryIndex, anIndexBuiltOverAChangedListAnswersAsAFreshOne) {
    const ItemList items = numberedItems(2 * int(ItemList::kChunk) + 40);
    const LibraryQuery first(items, "en-US");
    std::vector<std::pair<std::string, ItemList>> cases;
    ItemList inserted = items;
    inserted.insert(inserted.begin() + 3, item("new", "Banner heading", 5));
    cases.emplace_back("an item inserted near the start", inserted);
    ItemList removed = items;
    removed.erase(removed.begin() + 600);
    cases.emplace_back("an item removed", removed);
    ItemList appended = items;
    appended.push_back(item("i17", "Banner from the end", 9999)); // an id seen before
    appended.push_back(item("end", "Poster heading", 9998));
    cases.emplace_back("items added at the end", appended);
    ItemList renamed = items;
    renamed.changing(1).id = "renamed";
    cases.emplace_back("an id changed in place", renamed);
    for (const auto& [name, list] : cases) {
        const LibraryQuery reused(list, "en-US", {}, &first);
        EXPECT_EQ(answers(reused), answers(LibraryQuery(list, "en-US"))) << name;
        for (std::size_t i = 0; i < list.size(); i += 61)
            EXPECT_EQ(reused.entries()[i].rest, LibraryQuery(list, "en-US").entries()[i].rest) << name << " " << i;
    }
    const auto labels = std::make_shared<const ItemLabels>(ItemLabels{{"i40", "a zebra"}});
    const LibraryQuery labelled(items, "en-US", LibraryQuery::SharedLabels(labels), &first);
    EXPECT_EQ(labelled.freshCount(), 1u);
    EXPECT_EQ(search(labelled, "zebra"), Ids{"i40"});
    // The very same labels again: every run shared.
    const LibraryQuery again(items, "en-US", LibraryQuery::SharedLabels(labels), &labelled);
    EXPECT_EQ(again.freshCount(), 0u);
    EXPECT_EQ(again.entries()[40].title.data(), labelled.entries()[40].title.data());
}

// Changes one after another, each index built over the one before, keep a dictionary that holds
// the same words with the same counts, and gives the same fixes, as one extended word by word.
TEST(LibraryQuerySpelling, aDictionaryExtendedChangeAfterChangeCountsAsOneExtendedAtOnce) {
    ItemList items = numberedItems(1500);
    auto query = std::make_unique<LibraryQuery>(items, "en-US");
    LibraryQuery::Spelling flat = query->spelling();
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 90; ++k) {
            const std::size_t at = std::size_t(round * 90 + k) % items.size();
            // New words enough that the layer is folded into a whole dictionary on the way.
            items.changing(at).title =
                "Round" + std::to_string(round) + " poster" + std::to_string(round * 90 + k) + " heading";
            const LibraryQuery alone(ItemList{items[at]}, "en-US");
            flat.addWordsOf(alone.entries()[0]);
        }
        query = std::make_unique<LibraryQuery>(items, "en-US", ItemLabels(), query.get());
        ASSERT_TRUE(query->spellingWasExtended()) << round;
    }
    const LibraryQuery::Spelling& layered = query->spelling();
    EXPECT_EQ(layered.size(), flat.size());
    for (std::size_t length = LibraryQuery::Spelling::kShortest; length <= LibraryQuery::Spelling::kLongest; ++length) {
        std::map<std::string, int> a, b;
        for (const auto& word : layered.ofLength(length)) a[word.bytes] = word.count;
        for (const auto& word : flat.ofLength(length)) b[word.bytes] = word.count;
        ASSERT_EQ(a, b) << length;
    }
    for (const char* typo : {"hedaing", "postre", "rounx5", "nubmer12"})
        EXPECT_EQ(layered.fixes(typo), flat.fixes(typo)) << typo;
}

// A whole build counts the words of the live items as a plain count over their entries does:
// words repeated in an entry, in each of its texts and across the slices of 512, the shortest and
// longest words, deleted items. Its fixes of equal standing come by their bytes, and a dictionary
// extended change by change gives the fixes a whole build of the same items gives.
TEST(LibraryQuerySpelling, aWholeBuildCountsTheWordsOfTheLiveItemsAsAPlainCount) {
    const char* const titles[] = {"card care cars carp cary cart", "Café-Bar abc ab poster poster",
                                  "carl zebra postcards", "postcardz postcards abcdefgh abcdefgz", ""};
    ItemList items;
    for (int i = 0; i < 1700; ++i)
        items.push_back(item("i" + std::to_string(i), std::string(titles[i % 5]) + " n" + std::to_string(i % 700), 1000,
                             "image", [&](LibraryItem& one) {
                                 if (i % 7 == 3) one.ocr = "abc zebra " + std::string(40, 'y');
                                 if (i % 11 == 5) one.deleted = true;
                                 if (i % 13 == 0) one.tags = {"carl", std::string(41, 'x')};
                             }));
    auto query = std::make_unique<LibraryQuery>(items, "en-US");
    std::map<std::string, std::int32_t> plain, counted;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].deleted)
            LibraryQuery::Spelling::eachWord(query->entries()[i],
                                             [&](std::string_view word) { ++plain[std::string(word)]; });
    for (std::size_t length = 0; length <= LibraryQuery::Spelling::kLongest + 1; ++length)
        for (const auto& word : query->spelling().ofLength(length)) counted[word.bytes] += word.count;
    EXPECT_EQ(counted, plain);
    EXPECT_EQ(query->spelling().size(), plain.size());
    EXPECT_EQ(query->spelling().fixes("carx"), (std::vector<std::string>{"carl", "card", "care", "carp", "cars"}));

    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 12; ++k)
            items.changing(std::size_t(round * 500 + k)).title = "carb carc cars zebrb n" + std::to_string(round);
        query = std::make_unique<LibraryQuery>(items, "en-US", ItemLabels(), query.get());
        ASSERT_TRUE(query->spellingWasExtended()) << round;
    }
    const LibraryQuery whole(items, "en-US");
    for (const char* typo : {"carx", "cary", "zebrc", "postre", "nubmer"})
        EXPECT_EQ(query->spelling().fixes(typo), whole.spelling().fixes(typo)) << typo;
}

// The flat table of first places answers as a map that keeps the first place of each id: repeated
// ids, an empty id, ids that differ in one byte, and ids it does not hold.
TEST(LibraryQueryIndex, theFirstPlacesByIdAnswerAsAMapOfTheFirstPlaces) {
    ItemList items;
    for (int i = 0; i < 3000; ++i) items.push_back(item("id" + std::to_string(i % 2100), "t"));
    items.push_back(item("", "empty"));
    items.push_back(item("id7", "again"));
    const LibraryQuery query(items, "en-US");
    std::unordered_map<std::string, std::size_t> plain;
    for (std::size_t i = 0; i < items.size(); ++i) plain.emplace(items[i].id, i);
    const LibraryQuery::FirstPlaces& first = query.firstById();
    EXPECT_EQ(first.size(), plain.size());
    for (const auto& [id, place] : plain) {
        auto found = first.find(id);
        ASSERT_NE(found, first.end()) << id;
        EXPECT_EQ(found->second, place) << id;
        EXPECT_EQ(found->first, id);
    }
    for (const char* absent : {"id2100", "id", "id07", "x"}) EXPECT_FALSE(first.contains(absent)) << absent;
    EXPECT_THROW(first.at("id2100"), std::out_of_range);
    EXPECT_TRUE(LibraryQuery().firstById().empty());
    EXPECT_EQ(LibraryQuery().firstById().find("a"), LibraryQuery().firstById().end());
}

// The first places by id are taken from the earlier index while every id keeps its place, and
// made again when one moves.
TEST(LibraryQueryIndex, theFirstPlacesByIdFollowTheIdsPlaces) {
    const ItemList items = numberedItems(700);
    const LibraryQuery first(items, "en-US");
    const auto& places = first.firstById();
    ItemList changed = items;
    changed.changing(650).title = "Changed";
    const LibraryQuery second(changed, "en-US", {}, &first);
    EXPECT_EQ(&second.firstById(), &places);
    EXPECT_EQ(second.firstById().at("i650"), 650u);
    ItemList moved = changed;
    moved.changing(3).id = "i650";
    const LibraryQuery third(moved, "en-US", {}, &second);
    EXPECT_NE(&third.firstById(), &places);
    EXPECT_EQ(third.firstById().at("i650"), 3u);
    EXPECT_FALSE(third.firstById().contains("i3"));
}

// An index of words lends its first places to the index of orders of the very same items, which
// then finds ids without making them again; an index of other items, or one with places of its
// own already, is left as it is.
TEST(LibraryQueryIndex, theFirstPlacesAreLentOnlyToAnIndexOfTheVerySameItems) {
    const ItemList items = numberedItems(1200);
    const LibraryQuery orders(items, "en-US", ItemLabels(), nullptr, LibraryQuery::Depth::orders);
    const LibraryQuery words(items, "en-US");
    words.lendFirstPlacesTo(orders);
    EXPECT_EQ(&orders.firstById(), &words.firstById());
    EXPECT_EQ(orders.firstById().at("i1100"), 1100u);

    ItemList changed = items;
    changed.changing(5).id = "moved";
    const LibraryQuery other(changed, "en-US", ItemLabels(), nullptr, LibraryQuery::Depth::orders);
    words.lendFirstPlacesTo(other);
    EXPECT_NE(&other.firstById(), &words.firstById());
    EXPECT_EQ(other.firstById().at("moved"), 5u);
    EXPECT_FALSE(other.firstById().contains("i5"));

    const LibraryQuery own(items, "en-US", ItemLabels(), nullptr, LibraryQuery::Depth::orders);
    const auto& kept = own.firstById();
    words.lendFirstPlacesTo(own);
    EXPECT_EQ(&own.firstById(), &kept);
}
