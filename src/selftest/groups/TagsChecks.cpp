// The "tags" group: how typed words match tag names, what the tag picker suggests for one picture
// or several, the typed list, the card and the keys, the sidebar's Tags search and the tidying of new
// names, the speed of the list on 10,000 saves, the recent tags in the preferences file, and two tags
// written one after the other into a copy of a real library.

#include "base/Digest.h"
#include "base/JSONParser.h"
#include "base/Text.h"
#include "desktop/RunEnd.h"
#include "intake/LooksReader.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/TagSuggest.h"
#include "library/TagWriter.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Tags/TagPicker.h"
#include "UI/Tags/TagPickerCard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Fit = TagSuggest::Fit;
using Kind = TagSuggest::Kind;
using Section = TagSuggest::Section;

// The result carries its own quotes and escapes, so it can be put straight into a JSON array.
std::string jsonText(const std::string& text) { return JSONValue::string(text).encoded(); }

std::vector<std::string> namesOf(const std::vector<TagSuggest::Row>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    return names;
}

// Rows keep the list's order, so comparing the result with a vector checks the ranking as well as
// which names are present.
std::vector<std::string> namesWhere(const TagSuggest::List& list,
                                    const std::function<bool(const TagSuggest::Row&)>& keep) {
    std::vector<std::string> names;
    for (const auto& row : list.rows)
        if (keep(row)) names.push_back(row.name);
    return names;
}

std::vector<Kind> kindsOf(const TagSuggest::List& list) {
    std::vector<Kind> kinds;
    for (const auto& row : list.rows) kinds.push_back(row.kind);
    return kinds;
}

bool hasRow(const TagSuggest::List& list, const std::string& name) {
    return std::any_of(list.rows.begin(), list.rows.end(), [&](const auto& row) { return row.name == name; });
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Puts a row together as name and hint, such as "ui 2 of 3" or "beach New"; a row without a hint
// gives just its name.
std::string written(const TagSuggest::Row& row) { return row.name + (row.hint ? " " + *row.hint : ""); }

// Fixture A: the picture "p" and its library.
std::vector<LibraryItem> fixtureA() {
    // The counts matter to the checks: among saves outside Trash, warm is on five, poster on
    // three, blue and dogs on two, and print, dashboard, artwork and party on one each. The
    // picture itself must stay first, as tags() takes it with front(). The last save is in Trash
    // and is the one holder of "trashed", so that name turning up anywhere would show that Trash
    // was counted.
    return {fixtureSave("p", {}),           fixtureSave("n1", {"poster", "blue"}),
            fixtureSave("n2", {"poster"}),  fixtureSave("n3", {"blue"}),
            fixtureSave("n4", {"print"}),   fixtureSave("n5", {}),
            fixtureSave("n6", {"poster"}),  fixtureSave("d1", {"dogs"}),
            fixtureSave("d2", {"dogs"}),    fixtureSave("x1", {"dashboard"}),
            fixtureSave("x2", {"artwork"}), fixtureSave("x3", {"party"}),
            fixtureSave("w1", {"warm"}),    fixtureSave("w2", {"warm"}),
            fixtureSave("w3", {"warm"}),    fixtureSave("w4", {"warm"}),
            fixtureSave("w5", {"warm"}),    fixtureSave("gone", {"poster", "trashed"}, std::nullopt, "", true)};
}

// The id must be in the list, since the result of the search is dereferenced without a test. The
// reference points into the vector, which has to outlive it and not grow meanwhile.
const LibraryItem& byId(const std::vector<LibraryItem>& items, const std::string& id) {
    return *std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
}

// Tests the match kinds alone first, then what they lead to in a list: which row is lit for Return
// and which is merely offered.
void matchingChecks() {
    auto all = [](std::initializer_list<std::tuple<const char*, const char*, Fit>> rows) {
        return std::all_of(rows.begin(), rows.end(), [](const auto& row) {
            return TagSuggest::fit(std::get<0>(row), std::get<1>(row)) == std::get<2>(row);
        });
    };
    check("fit: the same letters, then apart from capitals and accents",
          all({{"poster", "poster", Fit::exact}, {"Poster", "poster", Fit::folded}, {"cafe", "Café", Fit::folded}}));
    // "iden" begins the second word of "brand identity", so it ranks as word, while "ster" begins
    // no word of "poster" and is just a part.
    check("fit: the start, the start of a later word, then inside",
          all({{"post", "poster", Fit::start}, {"iden", "brand identity", Fit::word}, {"ster", "poster", Fit::part}}));
    // Two swapped neighbours must count as one slip: dsahbaord has two swaps and still fits the
    // two slips allowed at nine letters. dahsbo has six letters, so one slip is allowed, and it is
    // measured against dashbo, the start of dashboard, which gives slipStart.
    check("fit: one slip from four letters, two from eight, also against what has been typed so far",
          all({{"postr", "poster", Fit::slip},
               {"dashbaord", "dashboard", Fit::slip},
               {"dahsbo", "dashboard", Fit::slipStart},
               {"dsahbaord", "dashboard", Fit::slip}}));
    // cat and car are one letter apart, but at three letters that slip is not forgiven, so the
    // answer is none.
    check("fit: three letters are never second-guessed; nothing alike is no fit",
          all({{"cat", "car", Fit::none}, {"zebra", "poster", Fit::none}}));

    // What Return takes while typing: a tag named whole, by its start or by a later word's start is
    // lit; one a slip away, or holding the letters inside, is offered under the lit new tag.
    const std::vector<LibraryItem> typing = {fixtureSave("t", {}), fixtureSave("t1", {"poster"}),
                                             fixtureSave("t2", {"brand identity"})};
    const TagSuggest::Context context = TagSuggest::context({typing.front()}, typing, {}, {});
    // Gives the lit row itself, or nullopt when nothing is lit or the index lies past the rows, so
    // the checks below can't read outside the list.
    auto litFor = [&](const char* typed) -> std::optional<TagSuggest::Row> {
        const TagSuggest::List list = TagSuggest::list(typed, context);
        if (!list.lit || *list.lit >= list.rows.size()) return std::nullopt;
        return list.rows[*list.lit];
    };
    auto litTag = [&](const char* typed, const char* name) {
        const auto row = litFor(typed);
        return row && row->kind == Kind::tag && row->name == name;
    };
    // Two things must hold at once: the lit row is the one that creates a tag, and the known tag
    // is still somewhere in the same list. For "postr", Return would make a new tag while poster
    // stays on offer.
    auto offeredUnderNew = [&](const char* typed, const char* name) {
        const auto row = litFor(typed);
        const TagSuggest::List list = TagSuggest::list(typed, context);
        return row && row->kind == Kind::create &&
               std::any_of(list.rows.begin(), list.rows.end(),
                           [&](const TagSuggest::Row& r) { return r.kind == Kind::tag && r.name == name; });
    };
    check("only the name, its start or a word's start is lit for Return; a slip or a part is offered",
          litTag("Poster", "poster") && litTag("post", "poster") && litTag("iden", "brand identity") &&
              offeredUnderNew("postr", "poster") && offeredUnderNew("ster", "poster"));
}

} // namespace

// Runs the whole group in order. Fixture A, contextA and listA are made once and read again
// further down, by the typing, card and picker blocks, so changing a tag in the fixture can move
// expected results in several places.
void tags() {
    matchingChecks();

    // --- suggestions for one picture -----------------------------------------------------------------
    const std::vector<LibraryItem> a = fixtureA();
    const LibraryItem& p = a.front();
    TagSuggest::Hints hintsA;
    // The look-alikes go in nearest first, since a tag's place in this list decides its weight.
    // The hints hold one such list for each picked picture, and here there is one picture, so near
    // is wrapped once more.
    std::vector<std::vector<std::string>> near;
    for (const char* id : {"n1", "n2", "n3", "n4", "n5", "n6"}) near.push_back(byId(a, id).tags.texts());
    hintsA.lookAlikes = {near};
    hintsA.labels = {{"outdoor", "dog", "beach"}};
    // The counts are out of the 40 labelled pictures: outdoor is on 30 of them, three quarters,
    // which makes it too common to suggest, while dog on 3 and beach on 1 are rare enough to say
    // something.
    hintsA.labelCounts = {{"outdoor", 30}, {"dog", 3}, {"beach", 1}};
    hintsA.labelled = 40;
    hintsA.recent = {"dashboard", "zine"};
    const TagSuggest::Context contextA = TagSuggest::context({p}, a, {"zine"}, hintsA);
    const TagSuggest::List listA = TagSuggest::untypedList(contextA);

    // poster is on the first, second and sixth look-alike and blue on the first and third, so
    // poster comes ahead of blue. dogs is on no look-alike and is there through the label dog
    // alone.
    check("Suggested: tags on several look-alikes, nearest counting most, and a tag of the Mac's own word (dog → dogs)",
          namesWhere(listA, [](const auto& row) {
              return row.section == Section::suggested && row.kind == Kind::tag;
          }) == std::vector<std::string>{"dogs", "poster", "blue"});
    check("Suggested: a tag on only one look-alike is left out", namesWhere(listA, [](const auto& row) {
                                                                     return row.section == Section::suggested &&
                                                                            row.name == "print";
                                                                 }).empty());
    std::vector<std::string> newWords;
    for (const auto& row : listA.rows)
        if (row.kind == Kind::newWord) newWords.push_back(written(row));
    // Of the three labels, dog is already covered by the tag dogs and outdoor is too common, which
    // leaves beach as the one new word.
    check("Suggested: the Mac's words that are not tags yet say New; a word on most pictures (outdoor) is left out",
          newWords == std::vector<std::string>{"beach New"});
    // dashboard and zine lead in the order of the recent list. Then comes warm with five saves,
    // and artwork, party and print, with one each, fall back to the alphabet. dogs, poster and
    // blue are missing because they already stand under Suggested.
    check("Your tags: the latest added first, then the most used, then A to Z",
          namesWhere(listA, [](const auto& row) { return row.section == Section::yours; }) ==
              std::vector<std::string>{"dashboard", "zine", "warm", "artwork", "party", "print"});
    {
        // poster is on n1, n2 and n6, so the hint is 3; counting the save in Trash would make it
        // 4. zine comes from the list of kept tags and is on no save, so it has no hint.
        auto poster =
            std::find_if(listA.rows.begin(), listA.rows.end(), [](const auto& row) { return row.name == "poster"; });
        auto zine =
            std::find_if(listA.rows.begin(), listA.rows.end(), [](const auto& row) { return row.name == "zine"; });
        check("each tag says how many saves hold it (Trash not counted); an unused one says nothing",
              poster != listA.rows.end() && poster->hint == std::optional<std::string>("3") &&
                  (zine == listA.rows.end() || !zine->hint) && !holds(contextA.tags, "trashed"));
    }
    check("nothing is lit before typing", !listA.lit);
    // The tenth is rounded down and then held between 4 and 24: 39 gives 3 and is raised to 4, 239
    // gives 23, and 240 is the first size to reach 24.
    check("look-alikes read: a tenth of the library, 4 at least, 24 at most",
          TagSuggest::lookAlikesRead(0) == 4 && TagSuggest::lookAlikesRead(39) == 4 &&
              TagSuggest::lookAlikesRead(40) == 4 && TagSuggest::lookAlikesRead(100) == 10 &&
              TagSuggest::lookAlikesRead(239) == 23 && TagSuggest::lookAlikesRead(240) == 24 &&
              TagSuggest::lookAlikesRead(100'000) == 24);

    {
        // The tags sit at places 4 and 6 for near and 21 and 23 for far. Fixture A's 18 saves, 300
        // fillers and 3 more make 321, a tenth of which is above 24, so all 24 places are read.
        // far is on more saves than near here, so near can win by its place alone.
        std::vector<std::vector<std::string>> places(24);
        places[3] = places[5] = {"near"};
        places[20] = places[22] = {"far"};
        TagSuggest::Hints hints;
        hints.lookAlikes = {places};
        std::vector<LibraryItem> b = a;
        for (int i = 0; i < 300; ++i) b.push_back(fixtureSave("fill" + std::to_string(i), {}));
        b.push_back(fixtureSave("f1", {"far"}));
        b.push_back(fixtureSave("f2", {"far"}));
        b.push_back(fixtureSave("g1", {"near"}));
        const TagSuggest::Context contextB = TagSuggest::context({p}, b, {}, hints);
        check("two look-alikes far down the 24 nearest are not enough; two near ones are",
              !holds(contextB.suggested, "far") && holds(contextB.suggested, "near"));
        // With 20 saves just the first 4 places are read. near is at places 4 and 6, so it is met
        // once, and a tag on a single look-alike is not suggested. The hints are the same as
        // above; the size of the library alone turns the result.
        std::vector<LibraryItem> c = a;
        c.push_back(fixtureSave("f1", {"near"}));
        c.push_back(fixtureSave("f2", {"near"}));
        const TagSuggest::Context contextC = TagSuggest::context({p}, c, {}, hints);
        check("in a small library only the nearest few count", !holds(contextC.suggested, "near"));
    }

    // --- typing on one picture -------------------------------------------------------------------------
    {
        // The lit index counts from 0. "pos" lights poster, the first row, so Return takes the
        // known tag, and the new tag stays reachable as the last row.
        const TagSuggest::List pos = TagSuggest::list("pos", contextA);
        check("typing: the start of a tag is lit, Create comes last",
              namesOf(pos.rows) == std::vector<std::string>{"poster", "pos"} && pos.lit == 0u &&
                  pos.rows.back().kind == Kind::create);
        const TagSuggest::List capital = TagSuggest::list("Poster", contextA);
        const auto kinds = kindsOf(capital);
        check("typing a tag apart from capitals uses it: lit, no Create",
              capital.lit == 0u && !capital.rows.empty() && capital.rows[0].name == "poster" &&
                  std::find(kinds.begin(), kinds.end(), Kind::create) == kinds.end());
        // The known tag is listed first, yet the lit row is index 1, the new tag: Return keeps
        // what was typed, and the correction has to be chosen.
        const TagSuggest::List slip = TagSuggest::list("dashbaord", contextA);
        check("a slip is forgiven and offered, but Create stays lit",
              namesOf(slip.rows) == std::vector<std::string>{"dashboard", "dashbaord"} &&
                  slip.rows.back().kind == Kind::create && slip.lit == 1u);
        // artwork starts with "art", while party just holds it inside, so artwork comes first
        // although both are on one save.
        const TagSuggest::List art = TagSuggest::list("art", contextA);
        check("typing: a start beats a match inside a word; Create last",
              namesOf(art.rows) == std::vector<std::string>{"artwork", "party", "art"} && art.lit == 0u);
        const TagSuggest::List bea = TagSuggest::list("bea", contextA);
        check("typing: the picture's own new word that starts with it is offered and lit before Create",
              kindsOf(bea) == std::vector<Kind>{Kind::newWord, Kind::create} && bea.rows[0].name == "beach" &&
                  bea.lit == 0u);
        // The spaces around the word are dropped before matching, so the padded text finds zine as
        // the first row. Fifty letters come back as 40, counted as scalars and not as bytes.
        const TagSuggest::List zine = TagSuggest::list("  zine ", contextA);
        const std::optional<std::string> fifty = tidyTagName(std::string(50, 'a'), contextA);
        check("typing: spaces are trimmed and 40 letters kept (D032)",
              !zine.rows.empty() && zine.rows[0].name == "zine" && fifty && scalarCount(*fifty) == 40);
    }
    // This picture already carries warm. It is passed as the pick but is not among the library's
    // saves, so its own tags must be read from the pick.
    const std::vector<LibraryItem> tagged{fixtureSave("t", {"warm"})};
    const TagSuggest::Context contextD = TagSuggest::context(tagged, a, {}, {});
    const TagSuggest::List warmD = TagSuggest::list("Warm", contextD);
    {
        const auto kinds = kindsOf(warmD);
        check("a tag already on the picture says Already added, is never offered, and nothing is lit",
              !warmD.rows.empty() && warmD.rows[0].kind == Kind::added && !warmD.lit &&
                  std::find(kinds.begin(), kinds.end(), Kind::create) == kinds.end() &&
                  !hasRow(TagSuggest::untypedList(contextD), "warm"));
        // The name returned is the kept tag's spelling, so "  Poster " becomes poster and no
        // second tag arises from a capital. Text that matches nothing keeps its capitals, and
        // spaces alone give nullopt.
        check("words left typed use the tag kept under the same letters, else as typed",
              tidyTagName("  Poster ", contextA) == std::optional<std::string>("poster") &&
                  tidyTagName("New Idea", contextA) == std::optional<std::string>("New Idea") &&
                  !tidyTagName("   ", contextA));
        // adding() hands back a context in which the picture has the tag; contextA is const and
        // stays as it was for the checks further down.
        check("once added, a tag is not offered again",
              !hasRow(TagSuggest::untypedList(contextA.adding("poster")), "poster"));
    }

    // --- several picks, board and site ------------------------------------------------------------------
    {
        std::vector<LibraryItem> e{fixtureSave("q1", {"warm", "ui"}), fixtureSave("q2", {"warm"}),
                                   fixtureSave("q3", {"warm", "ui", "grid"})};
        // The picks are copied before the library is appended to e, so the context gets three
        // picks while e holds them together with fixture A, where the tag dogs comes from.
        const std::vector<LibraryItem> picks = e;
        e.insert(e.end(), a.begin(), a.end());
        TagSuggest::Hints hints;
        // One label list for each pick, in the same order. dog is on two of the three, which is at
        // least half; sky and cat are on one each and fall short.
        hints.labels = {{"dog", "sky"}, {"dog"}, {"cat"}};
        const TagSuggest::Context contextE = TagSuggest::context(picks, e, {}, hints);
        const TagSuggest::List listE = TagSuggest::untypedList(contextE);
        check("several: tags some of the picks carry come first, saying how many have them",
              listE.rows.size() >= 2 && written(listE.rows[0]) == "ui 2 of 3" &&
                  written(listE.rows[1]) == "grid 1 of 3");
        check("several: a word half the picks show counts (dog → dogs); one only one shows does not",
              namesWhere(listE, [](const auto& row) { return row.section == Section::suggested; }) ==
                  std::vector<std::string>{"ui", "grid", "dogs"});
        // warm is on all three picks, so there is nothing left to add. ui is on two, and so it is
        // still offered, for the third.
        const TagSuggest::List typed = TagSuggest::list("warm", contextE);
        check("several: a tag every pick has is not offered, and typing it says Already added",
              !hasRow(listE, "warm") && !typed.rows.empty() && typed.rows[0].kind == Kind::added);
    }
    {
        const std::string posters = "Posters";
        // On the board, five other saves are outside Trash: print is on three of them and red on
        // one. One in five reaches a fifth, but red is a one-off and is left out; counting b6 from
        // Trash would give it a second save. From the site, ui is on two of three saves. The
        // sources are written as full addresses with and without www and as a bare host, and all
        // must meet as the same site.
        const std::vector<LibraryItem> f{fixtureSave("c0", {}, posters, "https://www.dribbble.com/shots/9"),
                                         fixtureSave("b1", {"print"}, posters),
                                         fixtureSave("b2", {"print"}, posters),
                                         fixtureSave("b3", {"print", "red"}, posters),
                                         fixtureSave("b4", {}, posters),
                                         fixtureSave("b5", {}, posters),
                                         fixtureSave("b6", {"red"}, posters, "", true),
                                         fixtureSave("s1", {"ui"}, std::nullopt, "https://dribbble.com/a"),
                                         fixtureSave("s2", {"ui"}, std::nullopt, "dribbble.com"),
                                         fixtureSave("s3", {}, std::nullopt, "dribbble.com")};
        const TagSuggest::Context contextF = TagSuggest::context({f[0]}, f, {}, {});
        check("its board and its site suggest the tags a fifth of their other saves carry; Trash and one-offs do not "
              "count",
              contextF.suggested == std::vector<std::string>{"print", "ui"});
        // "Screenshot" is a source but not a host, so it must give no site; otherwise all such
        // saves would be grouped as if they came from one place.
        check("a save's site is its host without www",
              TagSuggest::site(f[0]) == std::optional<std::string>("dribbble.com") &&
                  !TagSuggest::site(fixtureSave("z", {}, std::nullopt, "Screenshot")));
    }

    // --- an empty library, the card, the sidebar's search and tidying --------------------------------
    {
        // The single save has no tags and there are no kept tags or hints, so each source of
        // suggestions is empty at once.
        const std::vector<LibraryItem> g{fixtureSave("e", {})};
        const TagSuggest::Context contextG = TagSuggest::context(g, g, {}, {});
        const TagSuggest::List before = TagSuggest::untypedList(contextG);
        const TagSuggest::List x = TagSuggest::list("x", contextG);
        check("an empty library: nothing before typing, the card says No tags yet; typing offers only Create",
              before.rows.empty() &&
                  TagPickerCard::lines(before.rows, false) ==
                      std::vector<TagPickerCard::Line>{TagPickerCard::Note{"No tags yet"}} &&
                  kindsOf(x) == std::vector<Kind>{Kind::create} && x.lit == 0u);
        // The second argument tells the card whether something has been typed. listA is the list
        // before typing and gets headings; warmD comes from typing "Warm", and its already-added
        // row turns into a note.
        const auto linesA = TagPickerCard::lines(listA.rows, false);
        const auto linesD = TagPickerCard::lines(warmD.rows, true);
        check("the card labels Suggested and Your tags, and says Already added on its own line",
              !linesA.empty() && linesA[0] == TagPickerCard::Line{TagPickerCard::Heading{"Suggested"}} &&
                  std::find(linesA.begin(), linesA.end(), TagPickerCard::Line{TagPickerCard::Heading{"Your tags"}}) !=
                      linesA.end() &&
                  !linesD.empty() && linesD[0] == TagPickerCard::Line{TagPickerCard::Note{"Already added"}});
        // Thirty rows are far more than the card shows at once, so this measures the capped height
        // and not the sum of the rows.
        std::vector<TagSuggest::Row> thirty;
        for (int i = 0; i < 30; ++i)
            thirty.push_back({"t" + std::to_string(i), Kind::tag, Section::matches, std::nullopt});
        check("the card shows eight rows, then scrolls, 8 of air above and below (D173)",
              TagPickerCard::naturalHeight(TagPickerCard::lines(thirty, true), 248) == 300);
        // The order of this list is part of the test. posters stands before poster, and both start
        // with "post", so they must stay that way round; party stands before artwork, but for
        // "art" the better match must overtake it. A blank search gives the whole list back
        // unchanged.
        const std::vector<std::string> j{"party", "posters", "artwork", "poster", "dashboard"};
        check("the sidebar's Tags search: best match first, a slip forgiven, the list's order kept among equals",
              TagSuggest::rank(j, "post") == std::vector<std::string>{"posters", "poster"} &&
                  TagSuggest::rank(j, "art") == std::vector<std::string>{"artwork", "party"} &&
                  TagSuggest::rank(j, "dashbaord") == std::vector<std::string>{"dashboard"} &&
                  TagSuggest::rank(j, " ") == j);
        // Folding capitals and accents is as far as this goes: posterz is one slip from poster,
        // yet it must count as a different tag, or a new name could silently turn into an old one.
        check("a new tag with the letters of one kept, apart from capitals, is that tag",
              TagSuggest::existing(" Poster ", j) == std::optional<std::string>("poster") &&
                  TagSuggest::existing("Café", {"cafe"}) == std::optional<std::string>("cafe") &&
                  !TagSuggest::existing("posterz", j));
    }

    // --- the picker's keys -----------------------------------------------------------------------------
    {
        // One picker goes through all these steps, so each starts from the state the last one
        // left. Setting the text anew builds a new list, which is what makes the lit row
        // predictable again.
        TagPicker picker;
        picker.open(contextA, {"p"}, nullptr);
        picker.textChanged("a");
        const auto first = picker.list().lit;
        picker.move(1);
        const auto second = picker.list().lit;
        // The first step up undoes the step down, and the second goes up from the first row and
        // must land on the last. The check needs at least two rows, which "a" gives.
        picker.move(-1);
        picker.move(-1);
        check("↓ and ↑ step through the rows, round and round",
              first && second && second != first && picker.list().lit == picker.list().rows.size() - 1);
        picker.textChanged("war");
        picker.pressTab();
        check("Tab fills in the lit tag", picker.text() == "warm" && picker.list().lit == 0u);
        // The text arrives in one call, as a paste does. What stands before each comma is taken as
        // a tag, and the rest stays in the field without its leading space, so the text is "thr"
        // and not " thr".
        picker.textChanged("one, two, thr");
        check("words pasted with commas are taken one by one; the last stays typed", picker.text() == "thr");
        picker.textChanged("one\ntwo");
        check("pasted lines count as commas", picker.text() == "two");
        picker.textChanged("");
        // There is no word before the comma, so no tag may be made; the comma must also not stay
        // behind in the field.
        picker.textChanged(",");
        check("a comma in an empty field does nothing", picker.isOpen() && picker.text().empty());
        picker.textChanged("");
        picker.pressReturn();
        check("Return on an empty field closes it", !picker.isOpen());
        // Return closed the picker just before, so it has to be opened again. After closing, the
        // rows must be gone too, so that no old list remains behind.
        picker.open(contextA, {"p"}, nullptr);
        picker.close(true);
        check("Escape closes without adding", !picker.isOpen() && picker.list().rows.empty());
    }

    // --- speed on 10,000 saves ----------------------------------------------------------------------------
    {
        // Each save gets the tags i % 300 and 7i % 300, which spreads every tag over about 66
        // saves; save 1 gets tags 1 and 7. The two meet when i is a multiple of 50, as with 50 and
        // 350 % 300 = 50, so some saves name one tag twice.
        std::vector<std::string> names;
        for (int t = 0; t < 300; ++t) names.push_back("tag " + std::to_string(t));
        std::string json = "[";
        for (int i = 0; i < 10000; ++i) {
            const std::string id = "m" + std::to_string(i);
            json += (i ? "," : "") + std::string("{\"id\":\"") + id + "\",\"kind\":\"image\",\"title\":\"" + id +
                    "\",\"file\":\"" + id + ".png\",\"size\":\"1 KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\"," +
                    "\"date\":\"\",\"addedAt\":" + std::to_string(i) + ",\"tags\":[" + jsonText(names[i % 300]) + "," +
                    jsonText(names[(7 * i) % 300]) + "],\"notes\":[],\"starred\":false,\"deleted\":false," +
                    "\"folder\":\"board " + std::to_string(i % 40) + "\"}";
        }
        json += "]";
        std::vector<LibraryItem> big;
        JSONParser parser;
        // The saves go through the same decoding as JSON from a library would, and one that can't
        // be decoded is skipped. The size test below then fails, so the speed is not measured on a
        // smaller library.
        if (auto root = parser.parse(json); root && root->isArray())
            for (const JSONElement& element : root->elements())
                if (auto item = LibraryItem::decode(element)) big.push_back(std::move(*item));
        if (big.size() != 10000) {
            check("the 10,000-save library was made", false);
        } else {
            TagSuggest::Hints hints;
            std::vector<std::vector<std::string>> alikes;
            for (int i = 1; i <= 24; ++i) alikes.push_back(big[static_cast<std::size_t>(i)].tags.texts());
            hints.lookAlikes = {alikes};
            hints.labels = {{"dog", "sky"}};
            // Times the context and the first list together, since both are needed before the
            // picker can show its rows.
            const OwnTime listTook;
            const TagSuggest::Context context = TagSuggest::context({big[0]}, big, names, hints);
            const TagSuggest::List before = TagSuggest::untypedList(context);
            const double listMs = listTook.seconds() * 1000;
            (void)before;
            const OwnTime keysTook;
            // The texts grow as if typed, and the last has a slip in it, so the forgiving
            // comparison is timed as well. There are seven of them, which is the 7 the total is
            // divided by; the two must change together.
            for (const char* typed : {"t", "ta", "tag", "tag ", "tag 1", "tag 12", "tga 12"})
                (void)TagSuggest::list(typed, context);
            const double keyMs = keysTook.seconds() * 1000 / 7;
            LooksReader::PrintTable looks;
            // Every print is 768 equal numbers, with 97 different values over the 10,000 saves, so
            // many prints tie. That is enough for timing; which ids come back is not checked.
            for (int i = 0; i < 10000; ++i)
                looks.emplace("m" + std::to_string(i), LooksReader::Print(768, static_cast<float>(i % 97) / 97.0f));
            const OwnTime looksTook;
            (void)LooksReader::idsForKey("m0", looks, 32);
            const double looksMs = looksTook.seconds() * 1000;
            // The milliseconds are cut to whole numbers for the printed line, while the check
            // compares the exact values.
            RunEnd::say("  10,000 saves, 300 tags: the list " + std::to_string(static_cast<long>(listMs)) +
                        " ms, a keystroke " + std::to_string(static_cast<long>(keyMs)) +
                        " ms, the 24 nearest of 10,000 looks " + std::to_string(static_cast<long>(looksMs)) + " ms");
            check("speed: 10,000 saves open the list in under half a second, a keystroke in under 50 ms, the "
                  "look-alikes in under a quarter",
                  looksMs < 250 && keyMs < 50 && listMs < 500);
        }
    }

    // --- recent tags --------------------------------------------------------------------------------------
    const fs::path prefsFolder = Places::temporary() / ("roza-selftest-tags-" + uuidString());
    {
        // The preferences live in a temporary folder of their own, so the recent tags of the
        // person running this stay untouched.
        auto prefs = Prefs::open(prefsFolder / "prefs.json");
        const fs::path first = "/tmp/a", second = "/tmp/b";
        // Noting "one" again moves it to the front instead of adding it twice, which gives one,
        // two. The second library gets 25 tags, t0 to t24, so the five oldest must drop out to
        // leave twenty.
        for (const char* tag : {"one", "two", "one"}) TagSuggest::noteRecent(tag, first, *prefs);
        for (int i = 0; i <= 24; ++i) TagSuggest::noteRecent("t" + std::to_string(i), second, *prefs);
        const auto latest = TagSuggest::recentTags(second, *prefs);
        check("recent tags: latest first, each once, per library, twenty at most",
              TagSuggest::recentTags(first, *prefs) == std::vector<std::string>{"one", "two"} && latest.size() == 20 &&
                  latest.front() == "t24");
    }

    // --- two tags, one after the other, in a copy of a real library ---------------------------------------
    std::string why;
    std::optional<fs::path> copy = copyEdgeLibrary("tagwrite", &why);
    // A copy that can't be made is thrown as an error too, so it ends as a failed check in the
    // handler below, and the clean-up after it still runs.
    try {
        if (!copy) throw std::runtime_error(why);
        const LibraryStore store(*copy);
        std::vector<LibraryItem> before;
        const LibraryReading first(*copy);
        // Takes copies of the first two saves that are not fonts, so their old tags are still at
        // hand after the writes.
        for (const LibraryItem& item : first.manifest().items)
            if (item.kind != "font" && before.size() < 2) before.push_back(item);
        std::vector<std::string> ids;
        for (const LibraryItem& item : before) ids.push_back(item.id);
        int thirdChanged = 0;
        if (!ids.empty()) {
            TagWriter::addNow("first", ids, store);
            TagWriter::addNow("second", ids, store);
            // "first" is already on these saves, so adding it again must report 0 changed saves.
            thirdChanged = TagWriter::addNow("first", ids, store);
        }
        // The library is read anew, since the first reading was taken before the writes. The
        // pointers collected below point into this reading, so it has to stay alive until the
        // comparison is done.
        const LibraryReading after(*copy);
        std::vector<const LibraryItem*> later;
        for (const LibraryItem& item : after.manifest().items)
            if (std::find(ids.begin(), ids.end(), item.id) != ids.end()) later.push_back(&item);
        bool kept = later.size() == before.size() && !before.empty();
        // Saves are compared by position, so this also relies on the writes leaving their order in
        // the manifest alone. The expected tags are the old ones followed by first and second;
        // losing the earlier write when the later one is made would show up here.
        for (std::size_t i = 0; kept && i < later.size(); ++i) {
            std::vector<std::string> expected = before[i].tags.texts();
            expected.push_back("first");
            expected.push_back("second");
            kept = later[i]->tags == expected;
        }
        // The library's own list of tags is checked apart from the saves, as both must learn the
        // new names.
        const auto& listed = after.manifest().tags;
        check("two tags added one after another both stay, each save keeping its own",
              kept && thirdChanged == 0 && holds(listed, "first") && holds(listed, "second"));
    } catch (const std::exception& error) {
        check(std::string("the tag round trip ran (") + error.what() + ")", false);
    }
    // The store and both readings ended with the try block, so nothing here still uses the copy
    // when it is removed.
    if (copy) removeQuietly(*copy);
    removeQuietly(prefsFolder);
}

} // namespace roza::SelfTest
