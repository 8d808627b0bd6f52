/*
 * Runs TagSuggest over small made-up libraries and checks what it proposes for a picked save. Tags
 * reach the suggestions from look-alikes, from words read off the picture and from the other saves
 * on the same board, and a test feeds one of these sources at a time so that its threshold shows
 * alone. By convention items[0] is the pick and the rest are the library around it. The last tests
 * cover the site a save comes from and the recent tags, which are kept in a Prefs file per library
 * folder.
 */
#include "base/Text.h"
#include "library/TagSuggest.h"
#include "library/TempLibrary.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// The file name follows from the id, so ids should differ within one library. Left at their
// defaults, the other arguments give a save with no board, no source and not in the Trash.
LibraryItem save(std::string id, std::vector<std::string> tags, std::optional<std::string> board = std::nullopt,
                 std::string source = "", bool deleted = false) {
    LibraryItem made;
    made.id = std::move(id);
    made.kind = "image";
    made.file = made.id + ".png";
    made.tags = std::move(tags);
    made.folder = std::move(board);
    made.source = std::move(source);
    made.deleted = deleted;
    return made;
}

bool holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

// The expected values fit a tenth of the library, rounded down and held between 4 and 24: 39 saves
// would give 3 and are raised to 4, 239 give 23, and 10000 stop at 24.
TEST(TagContext, LookAlikesReadGrowWithTheLibrary) {
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 4},    {30, 4},   {39, 4},   {40, 4},
                                                         {120, 12}, {239, 23}, {240, 24}, {10000, 24}};
    for (const auto& [saves, read] : cases) EXPECT_EQ(TagSuggest::lookAlikesRead(saves), read) << saves;
}

TEST(TagContext, ALookAlikeCountsOnlyWithinTheReadAndTheWeight) {
    // 120 saves: the 12 nearest are read. "near" sits at places 10 and 11, "far" at 12 and 13.
    std::vector<LibraryItem> items{save("p", {})};
    for (int i = 0; i < 119; ++i) items.push_back(save("s" + std::to_string(i), {}));
    items[1].tags = {"near"};
    items[2].tags = {"far"};
    items[3].tags = {"close"};
    std::vector<std::vector<std::string>> alikes(24);
    // Nearer places weigh more: with twelve read, place 0 gives 12/12 and place 1 gives 11/12, so
    // "close" reaches about 1.9 and clears the 0.75 that "near" misses.
    alikes[0] = alikes[1] = {"close"};
    alikes[10] = alikes[11] = {"near"};
    alikes[12] = alikes[13] = {"far"};
    TagSuggest::Hints hints;
    hints.lookAlikes = {alikes};
    const TagSuggest::Context context = TagSuggest::context({items[0]}, items, {}, hints);
    EXPECT_TRUE(holds(context.suggested, "close"));
    EXPECT_FALSE(holds(context.suggested, "near")); // 1/12 + 2/12 falls short of 0.75
    EXPECT_FALSE(holds(context.suggested, "far"));  // beyond the twelve read
}

// A word that matches a tag, give or take a plural ending, becomes a suggestion, here "cats" for
// the tag "cat". Words without a tag are offered as new words, unless they sit on too large a
// share of the pictures that have words.
TEST(TagContext, WordsFindTheirTagsAndCommonWordsGo) {
    const std::vector<LibraryItem> items{save("p", {}), save("a", {"boxes"}), save("b", {"box"}), save("c", {"cat"}),
                                         save("d", {"dogs"})};
    TagSuggest::Hints hints;
    hints.labels = {{"cats", "outdoor", "fresh"}};
    hints.labelCounts = {{"outdoor", 9}, {"fresh", 1}};
    hints.labelled = 15; // too few pictures with words to call any word common
    TagSuggest::Context context = TagSuggest::context({items[0]}, items, {}, hints);
    EXPECT_EQ(context.suggested, std::vector<std::string>{"cat"});
    EXPECT_EQ(context.newWords, (std::vector<std::string>{"fresh", "outdoor"})); // the rarer first
    // "outdoor" now stands on 60 of 100 pictures and is dropped as common. Before, 9 of 15 was the
    // same share, but 15 pictures were too few to judge by.
    hints.labelled = 100;
    hints.labelCounts["outdoor"] = 60;
    context = TagSuggest::context({items[0]}, items, {}, hints);
    EXPECT_EQ(context.newWords, std::vector<std::string>{"fresh"});

    // The word's own tag wins over its plural. The last check shows the limit of the plural rule:
    // "boxes" does not lead back to "box", though "box" finds "boxes".
    std::unordered_map<std::string, std::string> byKey{{"box", "box"}, {"boxes", "boxes"}};
    EXPECT_EQ(TagSuggest::tagForLabel("box", byKey), std::optional<std::string>("box"));
    byKey.erase("box");
    EXPECT_EQ(TagSuggest::tagForLabel("box", byKey), std::optional<std::string>("boxes"));
    EXPECT_EQ(TagSuggest::tagForLabel("boxes", {{"box", "box"}}), std::nullopt);
}

// The pick is left out of the count: "brand" is on 2 of the 10 others, exactly a fifth, while 2 of
// 11 would fall short. "once" has 1 of 10 and stays out.
TEST(TagContext, ABoardSuggestsWhatAFifthOfItsOtherSavesCarry) {
    std::vector<LibraryItem> items{save("p", {}, "B")};
    for (int i = 0; i < 10; ++i) items.push_back(save("o" + std::to_string(i), {}, "B"));
    items[1].tags = items[2].tags = {"brand"};
    items[3].tags = {"once"};
    items.push_back(save("t", {"brand", "once"}, "B", "", true)); // the Trash counts for nothing
    EXPECT_EQ(TagSuggest::context({items[0]}, items, {}, {}).suggested, std::vector<std::string>{"brand"});
    items[2].tags = {};
    EXPECT_TRUE(TagSuggest::context({items[0]}, items, {}, {}).suggested.empty());
    // A board with a single other save suggests nothing.
    const std::vector<LibraryItem> pair{save("p", {}, "C"), save("q", {"brand"}, "C"), save("r", {"brand"})};
    // "brand" is on the only other save of board C, so its share is complete, yet one save is too
    // little to go by. The save "r" is on no board and adds nothing.
    EXPECT_TRUE(TagSuggest::context({pair[0]}, pair, {}, {}).suggested.empty());
}

TEST(TagContext, ASitesSavesAreKnownByTheirHost) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://WWW.Dribbble.com/shots/9", "dribbble.com"},
        {"  dribbble.com\t", "dribbble.com"},
        {"www.are.na", "are.na"},
        {"Screenshot", std::nullopt},
        {"screen shot.png taken", std::nullopt}, // a space and no scheme: no address
        {"localhost", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [source, site] : cases) EXPECT_EQ(TagSuggest::site(save("x", {}, {}, source)), site) << source;
    LibraryItem link = save("l", {}, {}, "Pasted");
    link.url = "https://www.example.org/a";
    EXPECT_EQ(TagSuggest::site(link), std::optional<std::string>("example.org"));
}

TEST(TagContext, RecentTagsAreKeptPerLibraryTwentyAtMost) {
    TempLibrary home;
    auto prefs = Prefs::open(home.root / "prefs.json");
    // Both paths are written in an odd way on purpose, one with a trailing slash and one with
    // "..". The reads below use the plain forms and must find the same lists.
    const std::filesystem::path a = "/tmp/roza-a/", b = "/tmp/x/../roza-b";
    // A stored value of the wrong shape reads as no recent tags, and the notes that follow must
    // still be able to replace it.
    prefs->set(PrefKeys::recentTags, JSONValue::string("not an object"));
    EXPECT_TRUE(TagSuggest::recentTags(a, *prefs).empty());
    // Noting "one" again moves it to the front instead of listing it twice, hence "one", "two"
    // below.
    for (const char* tag : {"one", "two", "one"}) TagSuggest::noteRecent(tag, a, *prefs);
    // Notes t0 to t24 are 25 tags. The newest comes first and twenty stay, so t24 leads, t5 ends
    // the list and t0 to t4 are gone.
    for (int i = 0; i < 25; ++i) TagSuggest::noteRecent("t" + std::to_string(i), b, *prefs);
    EXPECT_EQ(TagSuggest::recentTags(std::filesystem::path("/tmp/roza-a"), *prefs),
              (std::vector<std::string>{"one", "two"}));
    const std::vector<std::string> bs = TagSuggest::recentTags(std::filesystem::path("/tmp/roza-b"), *prefs);
    ASSERT_EQ(bs.size(), 20u);
    EXPECT_EQ(bs.front(), "t24");
    EXPECT_EQ(bs.back(), "t5");
    // Without a library there is no key to store under, so the note leaves nothing to read back.
    TagSuggest::noteRecent("lost", std::nullopt, *prefs);
    EXPECT_TRUE(TagSuggest::recentTags(std::nullopt, *prefs).empty());
    // The file holds them, keyed by the folders' standard paths.
    const JSONObject file = Prefs::fileContent(home.root / "prefs.json");
    const JSONValue* stored = file.find("native.recentTags");
    ASSERT_TRUE(stored && stored->objectValue());
    EXPECT_TRUE(stored->objectValue()->find("/tmp/roza-a"));
    EXPECT_TRUE(stored->objectValue()->find("/tmp/roza-b"));
}
