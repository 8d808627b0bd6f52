// The "picks" group, its type-to-pick half: the #word under the caret and how picking replaces it,
// the tag and board lists, the #tag menu under the search field with the field's keys, the board
// field, the pick card's height and the speed of a list of 600 names.

#include "kit/pick/BoardFind.h"
#include "kit/pick/PickCard.h"
#include "library/TypeToPick.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Tags/SearchTagMenu.h"

#include <cstdio>

namespace roza::SelfTest {

namespace {

using TypeToPick::HashWord;
using TypeToPick::List;
using Kind = TypeToPick::Row::Kind;

// Chains the two steps a pick goes through: find the # word at the caret, then cut its range out.
// The pair is the text left over and the caret's new place; nullopt means there was no # word to
// replace.
std::optional<std::pair<std::string, std::size_t>> pickWord(const std::string& text, long caret) {
    auto word = TypeToPick::hashWord(text, caret);
    if (!word) return std::nullopt;
    return TypeToPick::removingWord(word->range, text);
}

// Keeps the rows' order, so comparing with a Names value tests the ranking as well as which names
// are there.
std::vector<std::string> rowNames(const List& list) {
    std::vector<std::string> names;
    for (const auto& row : list.rows) names.push_back(row.name);
    return names;
}

std::vector<std::string> tickedRows(const List& list) {
    std::vector<std::string> names;
    for (const auto& row : list.rows)
        if (row.isOn) names.push_back(row.name);
    return names;
}

using Names = std::vector<std::string>;

} // namespace

// The sections run in order and lean on each other: the tags and counts built in B feed the menu
// in C, and the boards of D feed the field in E. The menu and the board field are shared objects,
// so their state carries from one check to the next and the steps inside C and E can't be
// reordered freely.
void typeToPick() {
    // A. The #word under the caret.
    auto word = [](const char* text, long caret) { return TypeToPick::hashWord(text, caret); };
    {
        // The range takes in the # while the typed part leaves it out: "#po" gives location 0 and
        // length 3, but "po".
        auto w = word("#po", 3);
        check("# word: the word the caret is in, what follows its #",
              w && w->typed == "po" && w->range.location == 0 && w->range.length == 3);
        w = word("blue #po", 8);
        check("# word: later in the search", w && w->typed == "po" && w->range.location == 5 && w->range.length == 3);
        // An empty typed part is still a word, unlike nullopt. It is what lets a lone # list every
        // tag in B and C.
        w = word("#", 1);
        check("# word: # alone is a word with nothing after it", w && w->typed.empty());
        w = word("#poster", 3);
        check("# word: the whole word, wherever the caret sits in it", w && w->typed == "poster");
        // In "#po blue" the caret at 8 is in the second word, so the # word before it doesn't
        // count; in "a#b" the # doesn't start its word.
        check("# word: none after a space, in a plain word, or with the # inside it",
              !word("#po ", 4) && !word("#po blue", 8) && !word("blue", 4) && !word("a#b", 3));
        check("# word: a caret past the end is no word", !word("#po", 9));
        using Pick = std::pair<std::string, std::size_t>;
        // One neighbouring space goes with the word. "blue #po" loses its trailing space and the
        // caret lands at 4, the end of "blue"; "a #po b" keeps one of its two spaces, with the
        // caret at 2, just before the "b".
        check("picking keeps the other words, the caret where the word was",
              pickWord("blue #po", 8) == Pick{"blue", 4} && pickWord("#po blue", 3) == Pick{"blue", 0} &&
                  pickWord("a #po b", 5) == Pick{"a b", 2} && pickWord("#po", 3) == Pick{"", 0});
    }

    // B. Tags, counts and tag lists.
    const std::vector<LibraryItem> items{fixtureSave("a", {"poster", "blue"}),
                                         fixtureSave("b", {"poster"}),
                                         fixtureSave("c", {"poster", "postal"}),
                                         fixtureSave("d", {"postal"}),
                                         fixtureSave("e", {"teapot"}),
                                         fixtureSave("f", {"dashboard"}),
                                         fixtureSave("g", {"brand identity"}),
                                         fixtureSave("h", {"Café"}),
                                         fixtureSave("x", {"poster", "gone"}, std::nullopt, "", true)};
    // The list's own tags are only "zine" and "blue"; the others come from the items. "zine" is on
    // no item, and "gone" is only on the last one, the trashed save.
    auto [tags, counts] = TypeToPick::tagsAndCounts({"zine", "blue"}, items);
    // Four saves carry "poster", but one is in Trash, so the count is 3. The size test comes first
    // so that the two index reads stay in range.
    check("tags: the list's own first, then those only on items; Trash is not counted",
          tags.size() >= 2 && tags[0] == "zine" && tags[1] == "blue" && TypeToPick::countOf(counts, "poster") == 3 &&
              !counts.contains("gone") && std::find(tags.begin(), tags.end(), "gone") == tags.end());
    // The counts are poster 3, postal 2, one each for the next five and none for zine. The five
    // ties fall back to A to Z, and zine comes last although the tag list had it first.
    const List all = TypeToPick::tagList(tags, counts, "", std::nullopt);
    check("# alone: every tag, the most used first, then A to Z; nothing lit",
          rowNames(all) == Names{"poster", "postal", "blue", "brand identity", "Café", "dashboard", "teapot", "zine"} &&
              !all.lit);
    check("each row says how many items hold the tag; an unused one says nothing",
          !all.rows.empty() && all.rows.front().hint == std::optional<std::string>("3") && !all.rows.back().hint &&
              std::all_of(all.rows.begin(), all.rows.end(), [](const auto& row) { return row.kind == Kind::tag; }));
    // "teapot" holds "po" only in its middle, so it ranks below both names that start with it.
    // Comparing lit with 0u also fails when nothing is lit, as an empty optional never equals a
    // value.
    const List po = TypeToPick::tagList(tags, counts, "po", std::nullopt);
    check("typing: names that start with it (the most used first), then names holding it; the top one lit",
          rowNames(po) == Names{"poster", "postal", "teapot"} && po.lit == 0u);
    check("typing: the start of a later word counts",
          rowNames(TypeToPick::tagList(tags, counts, "iden", std::nullopt)) == Names{"brand identity"});
    // Two neighbouring letters are swapped here, so neither a match at the start nor one inside
    // the name could find the tag.
    const List slip = TypeToPick::tagList(tags, counts, "dashbaord", std::nullopt);
    check("a typo is forgiven and lit: search has nothing to create",
          rowNames(slip) == Names{"dashboard"} && slip.lit == 0u);
    check("capitals and accents are forgiven",
          rowNames(TypeToPick::tagList(tags, counts, "CAFE", std::nullopt)) == Names{"Café"});
    // "pos" fits both poster and postal, so leaving out the chip's tag is the only reason poster
    // is missing.
    check("the tag shown as the chip is left out",
          rowNames(TypeToPick::tagList(tags, counts, "pos", std::string("poster"))) == Names{"postal"});
    // An empty result has two forms: no rows and no note when the typed word fits nothing, and a
    // note when there are no tags to begin with.
    const List none = TypeToPick::tagList(tags, counts, "zzz", std::nullopt);
    check("no tag matches: no card", none.rows.empty() && !none.note && !none.lit);
    const List empty = TypeToPick::tagList({}, {}, "", std::nullopt);
    check("no tags at all: the card says No tags yet",
          empty.rows.empty() && empty.note == std::optional<std::string>("No tags yet"));

    // C. The #tag menu under the search field.
    SearchTagMenu& menu = SearchTagMenu::shared();
    {
        // The menu is shared, so it is closed first to start from a known state. The tags come in
        // through load, since textChanged only gets the field's text, the caret and whether words
        // are selected.
        menu.close();
        menu.load(tags, counts, std::nullopt);
        menu.textChanged("blue #po", 8, false);
        check("the card opens for the # word at the caret",
              menu.isOpen() && rowNames(menu.list()) == Names{"poster", "postal", "teapot"} && menu.list().lit == 0u);
        menu.move(1);
        menu.move(1);
        // The lit row is copied here because the next move changes it. With three rows the light
        // goes 0, 1, 2 and back to 0.
        const auto afterTwo = menu.list().lit;
        menu.move(1);
        check("↓ lights the next row, round and round", afterTwo == 2u && menu.list().lit == 0u);
        menu.move(-1);
        check("↑ from the first goes round to the last", menu.list().lit == 2u);
        // The row picked is the index passed in, not the lit row, which is 2 at this point.
        const auto picked = menu.pickResult(0, "blue #po");
        check("picking poster: the # word leaves, blue stays, the caret after it",
              picked && picked->tag == "poster" && picked->text == "blue" && picked->caret == 4);
        // The light was on row 2 and only two rows are left, so it has to return to the top row
        // rather than keep its old index.
        menu.textChanged("blue #pos", 9, false);
        check("a letter more keeps the list in order, the best lit",
              rowNames(menu.list()) == Names{"poster", "postal"} && menu.list().lit == 0u);
        menu.textChanged("blue #pos ", 10, false);
        // handleKey returns whether the menu used the key. With the card closed it gives false,
        // which leaves the arrow to the field.
        const bool down = menu.handleKey(FieldCommand::moveDown);
        check("a space after the word closes the card", !menu.isOpen() && !down);
        menu.textChanged("#po", 0, true);
        check("selected words close the card", !menu.isOpen());
        menu.load(tags, counts, std::nullopt);
        menu.textChanged("#", 1, false);
        const bool openNothingLit = menu.isOpen() && !menu.list().lit;
        // False here means the key goes on to the field, yet the card still closes. Return is the
        // menu's to use only when a row is lit.
        const bool newline = menu.handleKey(FieldCommand::insertNewline);
        check("# alone: nothing lit, so Return is the field's own (a colour word still makes its chip)",
              openNothingLit && !newline && !menu.isOpen());
        menu.load(tags, counts, std::nullopt);
        menu.textChanged("blue #po", 8, false);
        // Escape is used up by the menu, unlike Tab and an unlit Return, which close the card but
        // pass on. Sending the same text and caret again must not reopen it; the later load and
        // changed word do.
        const bool cancel = menu.handleKey(FieldCommand::cancelOperation);
        const bool shutAfterCancel = !menu.isOpen();
        menu.textChanged("blue #po", 8, false);
        const bool keptShut = !menu.isOpen();
        menu.load(tags, counts, std::nullopt);
        menu.textChanged("blue #pos", 9, false);
        check("Escape closes the card and keeps the words; it stays shut until they change",
              cancel && shutAfterCancel && keptShut && menu.isOpen());
        const bool tab = menu.handleKey(FieldCommand::insertTab);
        check("Tab closes the card and leaves the field as before", !tab && !menu.isOpen());
    }

    // D. Board lists.
    menu.close();
    const Names boards{"Interfaces", "Moodboard", "Posters", "Print", "Type specimens"};
    {
        // No board takes row 0, so before typing each board's row is one more than its place in
        // boards: Posters is at 2 there and at row 3 here.
        const List before = TypeToPick::boardList(boards, std::string("Posters"), "");
        check("Board field before typing: No board, then every board A to Z, the current one ticked, nothing lit",
              rowNames(before) == Names{"No board", "Interfaces", "Moodboard", "Posters", "Print", "Type specimens"} &&
                  tickedRows(before) == Names{"Posters"} && !before.lit && before.rows[0].kind == Kind::noBoard);
        const List onNone = TypeToPick::boardList(boards, std::nullopt, "");
        check("on no board, No board is ticked", !onNone.rows.empty() && onNone.rows[0].isOn);
        // Interfaces starts with "int" and Print only ends with it, hence the order. The No board
        // row is gone, so row 0 is now a real board.
        const List typed = TypeToPick::boardList(boards, std::string("Posters"), "int");
        check("typing: the boards that fit, best first, the top one lit; No board only before typing",
              rowNames(typed) == Names{"Interfaces", "Print"} && typed.lit == 0u);
        check("typing: ties keep A to Z", rowNames(TypeToPick::boardList(boards, std::nullopt, "p")) ==
                                              Names{"Posters", "Print", "Type specimens"});
        check("a typo is forgiven",
              rowNames(TypeToPick::boardList(boards, std::nullopt, "postres")) == Names{"Posters"});
        // Boards differ from tags here: the same unmatched "zzz" gives a tag list with no note,
        // but a board list that says so.
        const List nothing = TypeToPick::boardList(boards, std::nullopt, "zzz");
        check("nothing matches: No matching boards, nothing lit",
              nothing.rows.empty() && nothing.note == std::optional<std::string>("No matching boards") && !nothing.lit);
    }

    // E. The board field.
    {
        BoardFind& find = BoardFind::shared();
        // The record and the counter are held by shared pointers copied into the callbacks, so
        // they stay valid for as long as the shared field keeps those callbacks. An entry of
        // nullopt is a real choice, taking the item off its board; no choice adds no entry.
        auto chosen = std::make_shared<std::vector<std::optional<std::string>>>();
        auto closes = std::make_shared<int>(0);
        // Each call starts a new session on Posters, while the choices and closes keep adding up
        // across sessions. The totals checked below therefore depend on the order of these steps.
        auto open = [&] {
            find.open(
                boards, std::string("Posters"),
                [chosen](std::optional<std::string> board) { chosen->push_back(board); }, [closes] { ++*closes; });
        };
        open();
        find.setText("int");
        find.commit();
        check("Return moves the item to the lit board and closes",
              *chosen == std::vector<std::optional<std::string>>{std::string("Interfaces")} && !find.isOpen() &&
                  *closes == 1);
        open();
        find.move(1);
        const bool firstLit = find.list().lit == 0u;
        find.commit();
        // The size is tested before the second entry is read. That entry must exist and be empty,
        // which tells choosing No board apart from choosing nothing.
        check("↓ from nothing lights No board; Return on it takes the item off its board",
              firstLit && chosen->size() == 2 && !(*chosen)[1]);
        open();
        find.move(-1);
        // Six rows, No board and five boards, make 5 the last index.
        check("↑ from nothing goes round to the last board", find.list().lit == 5u);
        find.setText("zzz");
        find.commit();
        check("words that match nothing stay on Return, to be changed", find.isOpen() && chosen->size() == 2);
        find.close();
        // Two choices but three closes: this session was closed without choosing, and closing
        // still calls the second callback.
        check("Escape or a click away changes nothing", !find.isOpen() && chosen->size() == 2 && *closes == 3);
        open();
        find.commit();
        check("Return on an empty field closes and changes nothing",
              !find.isOpen() && chosen->size() == 2 && *closes == 4);
        open();
        // Row 3 is Posters, counting No board as row 0. It is already the item's board, and the
        // pick is reported all the same.
        find.pick(3);
        check("a click on a row moves the item there",
              !chosen->empty() && chosen->back() == std::optional<std::string>("Posters") && !find.isOpen());
    }

    // F. Pick card measures, read from the card the window draws.
    {
        auto rowsOf = [](int n) {
            TypeToPick::List list;
            for (int i = 0; i < n; ++i)
                list.rows.push_back({"t" + std::to_string(i), TypeToPick::Row::Kind::tag, std::nullopt, false});
            return list;
        };
        // The arguments are the row's index and the card's width, so the row's right edge falls at
        // 208.
        const QRectF first = PickCard::rowRect(0, 216);
        check("the card's air is 8 on every side, as every menu card's, so the lit row's corner nests in the card's "
              "(8 + 8 = 16)",
              first.left() == 8 && first.top() == 8 && first.right() == 216 - 8 &&
                  PickCardGeometry::height(rowsOf(1)) == first.bottom() + 8 && PickCard::cardCorner == 16);
        // Index 8 is the ninth row. Its rectangle isn't held inside the card: it runs below 300,
        // the part reached by scrolling.
        check("the card shows 8 rows, then scrolls",
              PickCardGeometry::height(rowsOf(20)) == 300 && PickCardGeometry::height(rowsOf(8)) == 300 &&
                  PickCardGeometry::height(rowsOf(9)) == 300 && PickCard::rowRect(8, 216).bottom() > 300);
        // One more row adds 36, from 84 to 120. Six rows more than two add 216, which gives the
        // 300 where the card stops growing at eight.
        check("fewer rows: as tall as they are",
              PickCardGeometry::height(rowsOf(3)) == 120 && PickCardGeometry::height(rowsOf(2)) == 84);
        TypeToPick::List note;
        note.note = "No matching boards";
        // An empty list still has the air above and below, 8 + 8 = 16; the note's line adds 28 to
        // that.
        check("a note alone is one short line",
              PickCardGeometry::height(note) == 44 && PickCardGeometry::height(TypeToPick::List{}) == 16);
    }

    // G. Speed.
    {
        Names names;
        TypeToPick::Counts numbered;
        for (int i = 0; i < 600; ++i) {
            names.push_back("tag " + std::to_string(i));
            // The remainder gives counts from 0 to 36, so many names share a count and the sort
            // has to settle ties as well.
            numbered[names.back()] = i % 37;
        }
        // The clock starts here, after the names are built, so only the list building is timed.
        // The words run from an empty one, which lists everything, to "tga 12", with swapped
        // letters that need the typo match.
        const OwnTime took;
        for (const char* typed : {"", "t", "ta", "tag", "tag ", "tag 1", "tag 12", "tga 12"}) {
            (void)TypeToPick::tagList(names, numbered, typed, std::nullopt);
            (void)TypeToPick::boardList(names, std::nullopt, typed);
        }
        // Eight words, each through both lists, make 16 calls, so this is the average for one
        // list.
        const double seconds = took.seconds() / 16;
        char label[96];
        std::snprintf(label, sizeof label, "600 tags or boards: a keystroke takes %.1f ms (under 30)", seconds * 1000);
        check(label, seconds < 0.03);
    }
}

} // namespace roza::SelfTest
