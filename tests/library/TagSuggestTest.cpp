/*
 * Pins down how typed text is matched to tags and how the picker's rows are built from that. Text
 * is folded first, the fold decides how well a query fits a name, and the fit together with
 * counts, recency and suggestions decides the order of the rows and which one is lit. The list
 * tests work on a hand-made Context, so no library or file is involved. Further tests cover
 * tidying a typed name, finding the tag a name stands for and scoring tags that appear together.
 */
#include "library/TagSuggest.h"

#include <gtest/gtest.h>

using namespace roza;
using Fit = TagSuggest::Fit;
using Kind = TagSuggest::Kind;
using Section = TagSuggest::Section;

namespace {

// Builds the least a list needs: the tags, the number of picks and the folded key of each tag. The
// loop has to read context.tags, because the parameter has been moved from by then.
TagSuggest::Context contextOf(std::vector<std::string> tags, int picks = 1) {
    TagSuggest::Context context;
    context.picks = picks;
    context.tags = std::move(tags);
    for (const std::string& tag : context.tags) context.folded[tag] = TagSuggest::key(tag);
    return context;
}

std::vector<std::string> namesOf(const TagSuggest::List& list) {
    std::vector<std::string> names;
    for (const auto& row : list.rows) names.push_back(row.name);
    return names;
}

} // namespace

// Case, accents and character width are folded away, and nothing more: "ß" stays one letter and
// ligatures and superscripts are kept. "İ" lowers to an i with a combining dot, which then goes
// like any accent.
TEST(TagFold, theOneFoldOfTagsAndSearch) {
    const std::pair<const char*, const char*> cases[] = {
        {"Poster", "poster"},
        {"ΟΔΟΣ • ÉTÉ’S €5", "οδος • ete’s €5"}, // final sigma kept, accents gone, symbols stay
        {"Straße", "straße"},                   // no "ss"
        {"Café", "cafe"},
        {"CAFÉ", "cafe"},
        {"cafe\xCC\x81", "cafe"}, // a combining accent
        {"ＦＵＬＬ", "full"},     // full-width letters
        {"ｶﾞｲﾄﾞ", "カイト"},      // half-width kana; their voiced marks go like accents
        {"ガイド", "カイト"},
        {"İstanbul", "istanbul"},
        {"한국어", "한국어"}, // syllables decompose and compose back
        {"ﬁne", "ﬁne"},       // a ligature is no width form
        {"x²", "x²"},         // nor is a superscript
        {"plain ascii 123", "plain ascii 123"},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(TagSuggest::fold(text), folded) << text;
}

// Checks how a query fits a name, from exact down to none. Slips are forgiven by length:
// "dsahbaord" has two swapped pairs and still finds "dashboard", while the short "pso" does not
// find "post". A slip in a query of two words, as in "brand idnetity", finds nothing.
TEST(TagFit, theEightFits) {
    const std::tuple<const char*, const char*, Fit> cases[] = {
        {"poster", "Poster", Fit::folded},
        {"poster", "poster", Fit::exact},
        {"cafe", "Café", Fit::folded},
        {"pos", "poster", Fit::start},
        {"iden", "brand identity", Fit::word},
        {"enti", "brand identity", Fit::part},
        {"dashbaord", "dashboard", Fit::slip},
        {"dsahbaord", "dashboard", Fit::slip},
        {"postr", "poster", Fit::slip},
        {"dahsbo", "dashboard", Fit::slipStart},
        {"pso", "post", Fit::none},
        {"poster", "zebra", Fit::none},
        {"brand idnetity", "brand identity", Fit::none},
        {"brand", "brand identity", Fit::start},
        {"", "poster", Fit::none},
        {"poster", "", Fit::none},
    };
    for (const auto& [query, name, fit] : cases) EXPECT_EQ(TagSuggest::fit(query, name), fit) << query << " / " << name;
    // The eight fits have the raw values 0 to 7, with exact as the highest; 8 must give no value
    // instead of an unknown fit.
    EXPECT_EQ(TagSuggest::fitFromRaw(7), Fit::exact);
    EXPECT_EQ(TagSuggest::fitFromRaw(8), std::nullopt);
    // The start of the whole name does not count as a word start; a later word is needed, and a
    // hyphen is enough to begin one.
    EXPECT_FALSE(TagSuggest::wordStartMatch("identity", "identity"));
    EXPECT_TRUE(TagSuggest::wordStartMatch("a-b", "b"));
}

TEST(TagList, beforeTyping) {
    TagSuggest::Context empty = contextOf({});
    TagSuggest::List none = TagSuggest::untypedList(empty);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.lit, std::nullopt);
    // With no tags at all, typing still gives one row, Create, and it is lit.
    TagSuggest::List typed = TagSuggest::list("x", empty);
    ASSERT_EQ(typed.rows.size(), 1u);
    EXPECT_EQ(typed.rows[0].kind, Kind::create);
    EXPECT_EQ(typed.lit, 0u);

    TagSuggest::Context c = contextOf({"a", "b", "c", "d", "e", "onall"});
    c.onAll = {"onall"};
    // Three of these become rows. "onall" is skipped since every pick has it, and "a", the fourth
    // left, falls through to the section of the user's own tags.
    c.suggested = {"onall", "d", "c", "b", "a"};
    // "Onall" is dropped because it folds to a tag already on every pick. Of the other three the
    // first two are shown, so "sea" is missing below.
    c.newWords = {"Onall", "beach", "sand", "sea"};
    c.counts = {{"a", 1200}, {"b", 2}, {"e", 5}};
    TagSuggest::List list = TagSuggest::untypedList(c);
    // Suggested tags come first, then new words, then the user's own tags by count: "a" with 1200
    // before "e" with 5.
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"d", "c", "b", "beach", "sand", "a", "e"}));
    EXPECT_EQ(list.rows[0].section, Section::suggested);
    EXPECT_EQ(list.rows[3].kind, Kind::newWord);
    EXPECT_EQ(list.rows[3].hint, std::optional<std::string>("New"));
    EXPECT_EQ(list.rows[5].section, Section::yours);
    EXPECT_EQ(list.rows[2].hint, std::optional<std::string>("2"));
    // "d" has no entry in the counts, so it shows no number, not a "0". Nothing is lit before
    // typing.
    EXPECT_EQ(list.rows[0].hint, std::nullopt);
    EXPECT_EQ(list.lit, std::nullopt);
    // Blanks alone count as not typing, so the two lists must be equal in every row.
    EXPECT_EQ(TagSuggest::list("   ", c), list);
}

TEST(TagList, whileTyping) {
    TagSuggest::Context c = contextOf({"signpost", "poster", "zebra"});
    // "poster" starts with the query and goes before "signpost", which only contains it, although
    // "signpost" is first in the context. Create comes last.
    TagSuggest::List post = TagSuggest::list("post", c);
    EXPECT_EQ(namesOf(post), (std::vector<std::string>{"poster", "signpost", "post"}));
    EXPECT_EQ(post.rows.back().kind, Kind::create);
    EXPECT_EQ(post.lit, 0u);

    TagSuggest::List slip = TagSuggest::list("zerba", c);
    EXPECT_EQ(namesOf(slip), (std::vector<std::string>{"zebra", "zerba"}));
    EXPECT_EQ(slip.lit, 1u); // a slip is offered, Create stays lit

    // Trimmed and folded, the text is the tag "poster", so there is no Create row that would make
    // a second tag differing only in capitals.
    TagSuggest::List capitals = TagSuggest::list("  POSTER ", c);
    EXPECT_EQ(namesOf(capitals), std::vector<std::string>{"poster"});
    EXPECT_EQ(capitals.lit, 0u);

    // Of these, "post" is what was typed and belongs to Create, and "poster" is already a tag.
    // "postcard" and "postbox" fill the two places for new words, so "postage" is left out.
    c.newWords = {"postcard", "post", "poster", "postbox", "postage"};
    TagSuggest::List words = TagSuggest::list("post", c);
    EXPECT_EQ(namesOf(words), (std::vector<std::string>{"poster", "signpost", "postcard", "postbox", "post"}));
    TagSuggest::List onlyWords = TagSuggest::list("postc", c);
    // "poste" is one slip from "postc", so poster is offered, but the new word is lit before Create.
    EXPECT_EQ(namesOf(onlyWords), (std::vector<std::string>{"poster", "postcard", "postc"}));
    EXPECT_EQ(onlyWords.lit, 1u);
}

// When the typed text names a tag that all picks carry, an "added" row with the text as typed
// takes the place of Create. Nothing is lit, though "posters" is still listed.
TEST(TagList, aTagOnEveryPickIsAddedNotOffered) {
    TagSuggest::Context c = contextOf({"Poster", "posters", "print"}, 3);
    c.onAll = {"Poster"};
    c.some = {{"print", 2}};
    TagSuggest::List list = TagSuggest::list("poster", c);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].kind, Kind::added);
    EXPECT_EQ(list.rows[0].name, "poster");
    EXPECT_EQ(list.rows[1].name, "posters");
    EXPECT_EQ(list.lit, std::nullopt);
    // A tag on some of the picks shows how many have it, here 2 of the 3, in place of its count in
    // the library.
    EXPECT_EQ(TagSuggest::list("pri", c).rows[0].hint, std::optional<std::string>("2 of 3"));
    EXPECT_EQ(TagSuggest::list("posters", c).rows[0].hint, std::nullopt);

    // Adding a tag moves it from "some" to "onAll" in the returned context, so a tag is not in
    // both. isOnAll compares by fold, so "PRINT" is found as well.
    TagSuggest::Context added = c.adding("print");
    EXPECT_TRUE(added.onAll.contains("print"));
    EXPECT_FALSE(added.some.contains("print"));
    EXPECT_TRUE(added.isOnAll("PRINT"));
}

TEST(TagList, aNewWordJustAddedIsNoLongerOfferedAsNew) {
    TagSuggest::Context c = contextOf({"poster"});
    c.newWords = {"Beach", "sand"};
    // These must hold first: unless "Beach" was offered before, its absence after adding would
    // prove nothing.
    ASSERT_EQ(namesOf(TagSuggest::untypedList(c)), (std::vector<std::string>{"Beach", "sand", "poster"}));
    ASSERT_EQ(namesOf(TagSuggest::list("bea", c)), (std::vector<std::string>{"Beach", "bea"}));

    // "Beach" is now on every pick, though no tag list of the library holds it yet.
    const TagSuggest::Context added = c.adding("Beach");
    EXPECT_TRUE(added.isOnAll("beach"));
    EXPECT_EQ(namesOf(TagSuggest::untypedList(added)), (std::vector<std::string>{"sand", "poster"}));
    // Only the Create row is left. "Beach" is in neither the tags nor the offered words, and "bea"
    // itself is not on the picks.
    EXPECT_EQ(namesOf(TagSuggest::list("bea", added)), std::vector<std::string>{"bea"});
}

TEST(TagList, typingIsTrimmedAndClippedToFortyCharacters) {
    TagSuggest::Context c = contextOf({});
    const std::string fortyOne(41, 'a');
    EXPECT_EQ(TagSuggest::list(fortyOne, c).rows[0].name, std::string(40, 'a'));
    std::string accents;
    for (int i = 0; i < 41; ++i) accents += "e\xCC\x81"; // one character of two scalars each
    // Each character is three bytes, so 40 of them make 120. Counting scalars instead would cut
    // after 20 characters, and counting bytes could cut one in half.
    EXPECT_EQ(TagSuggest::list(accents, c).rows[0].name.size(), 40u * 3);
}

// Trims the text, then prefers a tag with the same bytes, then one with the same fold, and keeps
// the typed spelling if there is neither. Blank text gives no tag.
TEST(TagTidy, typedTextBecomesTheKeptTag) {
    TagSuggest::Context c = contextOf({"poster", "mood", "Café", "cafe"});
    EXPECT_EQ(tidyTagName(" Poster ", c), std::optional<std::string>("poster"));
    EXPECT_EQ(tidyTagName(" Mood\n", c), std::optional<std::string>("mood"));
    EXPECT_EQ(tidyTagName("   ", c), std::nullopt);
    EXPECT_EQ(tidyTagName("Café", c), std::optional<std::string>("Café")); // its own bytes win
    // Trimming must come before clipping: cutting to 40 first would spend five places on the
    // blanks and leave 35 letters.
    EXPECT_EQ(tidyTagName(std::string(5, ' ') + std::string(50, 'x'), c),
              std::optional<std::string>(std::string(40, 'x')));
    EXPECT_EQ(tidyTagName("Poster", contextOf({})), std::optional<std::string>("Poster"));
    // Of two tags with one fold: more picks carrying it, then the suggestion rank, then the base order.
    EXPECT_EQ(tidyTagName("CAFE", c), std::optional<std::string>("Café"));
    c.some = {{"cafe", 1}};
    EXPECT_EQ(tidyTagName("CAFE", c), std::optional<std::string>("cafe"));
    // Cleared so that the suggestion rank decides alone; "cafe" would otherwise win again through
    // the pick that carries it.
    c.some.clear();
    c.suggestedRank = {{"cafe", 0}};
    EXPECT_EQ(tidyTagName("CAFE", c), std::optional<std::string>("cafe"));
}

// Each step gives the same context one more reason that outranks those before it, so the order of
// the statements matters. From weakest to strongest these are bytes, folded key, count, recent
// use, suggestion rank and picks carrying the tag.
TEST(TagOrders, pickerAndYoursOrders) {
    TagSuggest::Context c = contextOf({"b", "a", "C", "c"});
    EXPECT_TRUE(TagSuggest::baseOrder("a", "b", c));
    EXPECT_TRUE(TagSuggest::baseOrder("C", "c", c)); // same key: by bytes
    EXPECT_TRUE(TagSuggest::baseOrder("b", "C", c)); // by key
    c.counts = {{"b", 3}};
    EXPECT_TRUE(TagSuggest::baseOrder("b", "a", c));
    c.recentRank = {{"a", 0}};
    EXPECT_TRUE(TagSuggest::baseOrder("a", "b", c));
    c.suggestedRank = {{"c", 1}};
    EXPECT_TRUE(TagSuggest::matchOrder("c", "a", c));
    // Unlike matchOrder, yoursOrder ignores the suggestion rank, so the recently used "a" stays
    // ahead of the suggested "c".
    EXPECT_FALSE(TagSuggest::yoursOrder("c", "a", c));
    c.some = {{"b", 2}};
    EXPECT_TRUE(TagSuggest::matchOrder("b", "c", c));
    EXPECT_TRUE(TagSuggest::yoursOrder("b", "a", c));

    TagSuggest::Counts counts{{"x", 2}};
    EXPECT_TRUE(TagSuggest::countOrder("x", "y", counts));
    // Neither "y" nor "z" has a count, and the order compares counts alone, so the pair is a tie
    // and not sorted by name.
    EXPECT_FALSE(TagSuggest::countOrder("y", "z", counts));
    // The score decides first, then the count, then the name: "y" wins on 2.0 although "x" has the
    // higher count.
    EXPECT_TRUE(TagSuggest::scoreOrder({"y", 2.0}, {"x", 1.0}, counts));
    EXPECT_TRUE(TagSuggest::scoreOrder({"x", 1.0}, {"a", 1.0}, counts));
    EXPECT_TRUE(TagSuggest::scoreOrder({"a", 1.0}, {"b", 1.0}, {}));
    // Names compare by bytes, where capitals come before small letters.
    EXPECT_TRUE(TagSuggest::nameOrder("B", "a"));
}

// Better fits come first and equal fits keep the order given: both names start with "post", so
// "posters" stays ahead of "poster". For "art", "artwork" starts with it and "party" only contains
// it. A blank query returns the names untouched.
TEST(TagRank, namesOrderedByAQuery) {
    const std::vector<std::string> names{"party", "posters", "artwork", "poster", "dashboard"};
    EXPECT_EQ(TagSuggest::rank(names, "post"), (std::vector<std::string>{"posters", "poster"}));
    EXPECT_EQ(TagSuggest::rank(names, "art"), (std::vector<std::string>{"artwork", "party"}));
    EXPECT_EQ(TagSuggest::rank(names, "dashbaord"), std::vector<std::string>{"dashboard"});
    EXPECT_EQ(TagSuggest::rank(names, " "), names);
    EXPECT_EQ(TagSuggest::rank(names, " poster\t"), (std::vector<std::string>{"poster", "posters"}));
}

TEST(TagExisting, theTagANewNameStandsFor) {
    const std::vector<std::string> tags{"poster", "Poster"};
    EXPECT_EQ(TagSuggest::existing("Poster ", tags), std::optional<std::string>("Poster"));
    // No tag has these bytes, so the fold decides and the first in the list wins. By bytes it
    // would have been "Poster".
    EXPECT_EQ(TagSuggest::existing("POSTER", tags), std::optional<std::string>("poster"));
    EXPECT_EQ(TagSuggest::existing("  ", tags), std::nullopt);
    EXPECT_EQ(TagSuggest::existing("print", tags), std::nullopt);

    // Gives a lookup table with a single tag under its folded key, so each check below can only
    // find that tag or nothing.
    auto only = [](const std::string& tag) {
        return std::unordered_map<std::string, std::string>{{TagSuggest::key(tag), tag}};
    };
    // The lookup works in both directions: "shoes" loses its s, "Shoe" gains one and "box" gains
    // "es".
    EXPECT_EQ(TagSuggest::tagForLabel("shoes", only("shoe")), std::optional<std::string>("shoe"));
    EXPECT_EQ(TagSuggest::tagForLabel("Shoe", only("shoes")), std::optional<std::string>("shoes"));
    EXPECT_EQ(TagSuggest::tagForLabel("box", only("boxes")), std::optional<std::string>("boxes"));
    EXPECT_EQ(TagSuggest::tagForLabel("cat", only("dog")), std::nullopt);
}

// A tag scores by how often it appears with the tags on the picks. "sea" is on 4 of the 10 "beach"
// items and two picks have "beach", so it gains 0.5 * 0.4 * 2 / 2 = 0.2 on top of its 1.0. "alone"
// is on a single item and adds nothing, despite its 5.
TEST(TagTogether, scoresOfTagsSeenTogether) {
    const TagSuggest::Counts itemsOf{{"beach", 10}, {"alone", 1}};
    const std::unordered_map<std::string, TagSuggest::Counts> together{
        {"beach", {{"sea", 4}, {"sand", 1}, {"sun", 2}, {"rare", 3}}},
        {"alone", {{"sea", 5}}},
    };
    const std::unordered_set<std::string> allowed{"sea", "sand", "sun"};
    std::unordered_map<std::string, double> scores{{"sea", 1.0}};
    TagSuggest::addGroupScores({{"beach", 2}, {"alone", 1}}, itemsOf, together, allowed, scores, 0.5, 2.0);
    EXPECT_DOUBLE_EQ(scores["sea"], 1.0 + 0.5 * 0.4 * 2 / 2.0);
    EXPECT_DOUBLE_EQ(scores["sun"], 0.5 * 0.2 * 2 / 2.0);
    // Tested with contains because reading through the brackets would insert the missing tag with
    // a score of 0.
    EXPECT_FALSE(scores.contains("sand")); // seen together once
    EXPECT_FALSE(scores.contains("rare")); // not allowed
    std::unordered_map<std::string, double> untouched;
    // An empty set of allowed tags means that none may score, not that there is no limit.
    TagSuggest::addGroupScores({{"beach", 2}}, itemsOf, together, {}, untouched, 1, 1);
    EXPECT_TRUE(untouched.empty());
}
