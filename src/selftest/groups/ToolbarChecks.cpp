// The toolbar group: the saved view and the Sort words, the chips and their fitting, the Filter
// button's lighting, the crosses and Clear all, the search field's Escape and Return, what each route
// and filter shows, a reused search index, lowercasing, and how a typed search ranks. No window: it
// drives window models over preference files of its own and search indexes over fixture libraries.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/Meanings.h"
#include "base/Text.h"
#include "desktop/RunEnd.h"
#include "kit/menu/MenuEntry.h"
#include "library/Manifest.h"
#include "model/AppModel.h"
#include "model/plain/SearchResults.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Search/plain/SearchKeys.h"
#include "UI/Search/plain/SearchRow.h"
#include "UI/Toolbar/plain/ToolbarText.h"
#include "UI/Toolbar/ToolbarMenus.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Case = Route::Case;

// Builds the starred set from the items' own flags, so a query run in these checks sees as starred
// exactly what the fixture marks with "starred":true.
ItemIdSet starredIds(const std::vector<LibraryItem>& items) {
    ItemIdSet ids;
    for (const auto& item : items)
        if (item.starred) ids.insert(item.id);
    return ids;
}

// Keeps the order of the results, so comparing two of these lists tests the ranking or sort as
// well as which items matched.
std::vector<std::string> idsOf(const std::vector<LibraryItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

// Turns a route, typed text and view into a scope, a filter and a sort, then runs the query. The
// recent list is passed empty, so this helper can't check the order of Recently used; rankedIds
// takes that list instead.
std::vector<std::string> idsForRoute(const Route& route, const std::string& text, const LibraryViewState& view,
                                     const LibraryQuery& query, const std::vector<LibraryItem>& items) {
    return idsOf(query.run(scopeFor(route), filterFor(route, text, view), view.sort, starredIds(items), {},
                           wallSeconds(), Calendar::current()));
}

// Leaves every field but the text at its default, so colour, type and date play no part in the
// text-search checks.
LibraryFilter plainFilter(const std::string& text) {
    LibraryFilter filter;
    filter.query = text;
    return filter;
}

// Searches the whole library by text alone, newest first. It takes the index first and the items
// after, because the items supply the starred ids for whichever index is being asked.
std::vector<std::string> idsForText(const LibraryQuery& query, const std::vector<LibraryItem>& items,
                                    const std::string& text) {
    return idsOf(query.run(LibraryScope::all, plainFilter(text), LibrarySort::newest, starredIds(items), {},
                           wallSeconds(), Calendar::current()));
}

// Used by the ranking checks. It passes no starred ids, which suits those fixtures since none of
// their items is starred, and it lets the caller choose the scope and the recent list.
std::vector<std::string> rankedIds(const std::string& text, LibrarySort sort, LibraryScope scope,
                                   const std::vector<std::string>& recent, const LibraryQuery& query) {
    return idsOf(query.run(scope, plainFilter(text), sort, {}, recent, wallSeconds(), Calendar::current()));
}

std::vector<std::string> plainIds(const std::string& text, const LibraryQuery& query) {
    return rankedIds(text, LibrarySort::newest, LibraryScope::all, {}, query);
}

// Asks both indexes each word with the same items and stops at the first difference. Order counts
// too: the same ids in another order is a mismatch.
bool sameMatches(const std::vector<std::string>& words, const LibraryQuery& a, const std::vector<LibraryItem>& items,
                 const LibraryQuery& b) {
    for (const auto& word : words)
        if (idsForText(a, items, word) != idsForText(b, items, word)) return false;
    return true;
}

// The id and title are pasted into the JSON without escaping, so a caller must keep quotes and
// backslashes out of them. The id also names the file: "i1" gives "i1.png".
std::string itemLine(const std::string& id, const std::string& title, long long addedAt) {
    return "{\"id\":\"" + id + "\",\"kind\":\"image\",\"title\":\"" + title + "\",\"file\":\"" + id +
           ".png\",\"size\":\"1 KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":" +
           std::to_string(addedAt) + ",\"tags\":[],\"notes\":[],\"starred\":false,\"deleted\":false}";
}

// Both ends are included. posterLines(1, 10) gives ten items, from p1 "Poster 1" added at 101 to
// p10 "Poster 10" added at 110, so a higher number is a newer item.
std::vector<std::string> posterLines(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i)
        lines.push_back(itemLine("p" + std::to_string(i), "Poster " + std::to_string(i), i + 100));
    return lines;
}

// Pairs the whole and bare widths by index, so bare needs at least as many entries as whole. A
// chip with no entry in cutRooms takes the default SearchRow::chipCutRoom, which lets a check set
// the cut room for some chips and leave the others alone.
std::vector<double> fitChips(const std::vector<double>& whole, const std::vector<double>& bare, double fieldWidth,
                             const std::vector<double>& cutRooms = {}) {
    std::vector<SearchRow::ChipWidths> chips;
    for (std::size_t i = 0; i < whole.size(); ++i)
        chips.push_back({whole[i], bare[i], i < cutRooms.size() ? cutRooms[i] : SearchRow::chipCutRoom});
    return SearchRow::widths(chips, SearchRow::chipRoom(fieldWidth, 16, chips.size()));
}

std::vector<LibraryItem> itemsOf(const std::string& json) { return Manifest::parse(json).items; }

// Text that doesn't parse becomes a default JSONValue instead of stopping the run, so a typing
// slip in a literal shows up as a failed check.
JSONValue json(const char* text) { return JSONValue::decode(text).value_or(JSONValue()); }

// Reads the preference file itself instead of asking the open store, so a check on the result
// covers what was written out. A file without the view key gives a default JSONValue.
JSONValue savedView(const fs::path& file) {
    const JSONObject content = Prefs::fileContent(file);
    const JSONValue* view = content.find(PrefKeys::view.name);
    return view ? *view : JSONValue();
}

// Compares the three saved settings and ignores colour, type and date, which belong to the same
// view but are not saved.
bool viewIs(const LibraryViewState& view, LibrarySort sort, LibraryViewState::Fit fit, int cols) {
    return view.sort == sort && view.layout == fit && view.cols == cols;
}

// ---- 1. the saved view ------------------------------------------------------------------------

struct Models {
    // The models live here, outside the function that makes them, because later checks reuse them:
    // a serves the Sort words and d the filter checks. toolbar() destroys them before it removes
    // their folder.
    std::unique_ptr<AppModel> a, b, c, d;
};

// Starts with reading and writing the saved form in memory, then goes through a real preference
// file. The steps on the file build on each other: models a and b share one store, and c reads
// what b left behind.
void savedViewChecks(const fs::path& folder, Models& models) {
    using Fit = LibraryViewState::Fit;
    const LibraryViewState today = LibraryViewState::fromSaved(json(R"({"sort":"name","layout":"uniform","cols":7})"));
    check("toolbar: today's roza-view reads (sort, Fit, Tiles)", viewIs(today, LibrarySort::name, Fit::uniform, 7));
    // The written form is compared with the JSON it came from, must hold exactly three keys, and
    // has the kind of cols checked separately, so that the tile count stays an integer in the
    // file.
    const JSONValue written = today.savedForm();
    const JSONValue* cols = written.valueForKey("cols");
    check("toolbar: it writes back in the same three keys",
          written.objectValue() && written.objectValue()->size() == 3 &&
              written == json(R"({"sort":"name","layout":"uniform","cols":7})") && cols &&
              cols->kind() == JSONValue::Kind::integer);
    const LibraryViewState none = LibraryViewState::fromSaved(JSONValue());
    check("toolbar: nothing saved is the defaults (Newest, Responsive, 5)",
          none == LibraryViewState{} && viewIs(none, LibrarySort::newest, Fit::masonry, 5));
    // Each value is bad in its own way: an unknown sort word, a number where the layout word
    // belongs, and a tile count above the range. The first two fall back to Newest and Responsive,
    // 42.4 is held to 10, and the extra key does no harm.
    check("toolbar: values today's app never writes fall back; Tiles stays 2–10",
          viewIs(LibraryViewState::fromSaved(json(R"({"sort":"random","layout":3,"cols":42.4,"extra":true})")),
                 LibrarySort::newest, Fit::masonry, 10));
    // Differs from the defaults in cols alone, so comparing whole views also shows that a missing
    // sort or layout key disturbs nothing else.
    LibraryViewState partial;
    partial.cols = 3;
    check("toolbar: a partial roza-view keeps the rest default",
          LibraryViewState::fromSaved(json(R"({"cols":3})")) == partial);

    // The error_code form reports a failure through its argument instead of throwing, so the run
    // carries on to the checks.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const fs::path prefsFile = folder / "prefs.json";
    auto store = Prefs::open(prefsFile);
    // Has to be in the store before the model is made, because the check looks at the view the
    // model opens with. The same goes for the second value and model b.
    store->set(PrefKeys::view, json(R"({"sort":"largest","layout":"uniform","cols":8})"));
    models.a = std::make_unique<AppModel>(store);
    const JSONValue* sort = savedView(prefsFile).valueForKey("sort");
    check("toolbar: a saved size sort opens as newest first and is saved so, keeping Fit and Tiles",
          viewIs(models.a->view(), LibrarySort::newest, Fit::uniform, 8) && sort && sort->stringValue() &&
              *sort->stringValue() == "newest");
    store->set(PrefKeys::view, json(R"({"sort":"name","layout":"uniform","cols":8})"));
    models.b = std::make_unique<AppModel>(store);
    check("toolbar: the window opens with the saved view",
          viewIs(models.b->view(), LibrarySort::name, Fit::uniform, 8));
    // setView takes a whole view, so each change starts from a copy of the current one. Building a
    // new view instead would put the other settings back to their defaults.
    const auto change = [](AppModel& model, auto edit) {
        LibraryViewState view = model.view();
        edit(view);
        model.setView(std::move(view));
    };
    // Two separate changes, both of which must be in the file afterwards. The expected layout,
    // uniform, was never touched here: it comes from the view b opened with.
    change(*models.b, [](LibraryViewState& v) { v.sort = LibrarySort::oldest; });
    change(*models.b, [](LibraryViewState& v) { v.cols = 3; });
    check("toolbar: a change is saved as native.view in today's shape",
          savedView(prefsFile) == json(R"({"sort":"oldest","layout":"uniform","cols":3})"));
    // Taken after the sort and tile changes are saved, so any difference in the bytes can come
    // only from the two filter changes that follow.
    const std::optional<std::string> before = readFile(prefsFile);
    change(*models.b, [](LibraryViewState& v) { v.color = "red"; });
    change(*models.b, [](LibraryViewState& v) { v.kind = "image"; });
    const std::optional<std::string> after = readFile(prefsFile);
    // Two failed reads count as the same bytes; one failed read as different.
    check("toolbar: filters are not saved, as today", before == after);
    // Opens the file again instead of taking the store that a and b share. Oldest is the sort b
    // was changed to, not the name sort it opened with.
    models.c = std::make_unique<AppModel>(Prefs::open(prefsFile));
    check("toolbar: a new window reads the saved view", models.c->view().sort == LibrarySort::oldest);
}

// ---- 2. the Sort words ------------------------------------------------------------------------

void sortLabelChecks(AppModel& model) {
    check("toolbar: By Date / By Name, never the direction",
          ToolbarText::sortButtonLabel(LibrarySort::newest) == "By Date" &&
              ToolbarText::sortButtonLabel(LibrarySort::oldest) == "By Date" &&
              ToolbarText::sortButtonLabel(LibrarySort::name) == "By Name");
    // Collects the wording twice, once from the menu as built and once from the list of sorts, and
    // holds both to the same three titles. A sort added to one and not the other fails the check.
    std::vector<std::string> rows, cases;
    // Entries that are not plain items give null from item() and are passed over, so the
    // comparison is of the choices alone.
    for (const auto& entry : sortMenuEntries(model))
        if (const MenuItem* item = entry.item()) rows.push_back(item->title.toStdString());
    for (LibrarySort sort : kLibrarySorts) cases.emplace_back(menuTitle(sort));
    const std::vector<std::string> want = {"Newest first", "Oldest first", "Name A\u2013Z"};
    check("toolbar: the sort menu reads Newest first, Oldest first, Name A–Z, no file size (D198)",
          rows == want && cases == want);
}

// ---- 3. the chips -----------------------------------------------------------------------------

void chipChecks() {
    // The board comes from the route and the other four chips from the view, so this one call
    // covers both sources and fixes their order: board, colour, type, date, Untagged.
    LibraryViewState view;
    view.color = "blue";
    view.kind = "video";
    view.date = "last-week";
    view.untagged = true;
    const auto chips = SearchChip::makeChips(Route::board("iPhone"), view);
    check("toolbar: chips in today's order",
          chips == std::vector<SearchChip>{SearchChip::board("iPhone"), SearchChip::colour("blue"),
                                           SearchChip::ofKind("video"), SearchChip::date("last-week"),
                                           SearchChip::untaggedChip()});
    // A filter value is turned into display words, as "last-week" becomes "Last week" and "video"
    // becomes "Videos", but a board's name is the user's own and must keep its small first letter.
    std::vector<std::string> words;
    for (const auto& chip : chips) words.push_back(chip.title());
    check("toolbar: chip words keep a board's capitals",
          words == std::vector<std::string>{"iPhone", "Blue", "Videos", "Last week", "Untagged"});
    // The size is tested before tag[0] is read, so an empty list fails the check instead of
    // reading past the end.
    const auto tag = SearchChip::makeChips(Route::tag("poster"), LibraryViewState{});
    check("toolbar: a tag chip reads #name", tag.size() == 1 && tag[0].title() == "#poster");
    check("toolbar: All with no filter has no chips",
          SearchChip::makeChips(Route(), LibraryViewState{}).empty() &&
              SearchChip::makeChips(Route::of(Case::recent), LibraryViewState{}).empty());

    // With three chips a field loses 16 + 4 × 6 + 48 = 88 before any chip is placed. A field of
    // 360 leaves 272, exactly 72 + 92 + 108, so this is the narrowest field that keeps every chip
    // whole.
    const std::vector<double> whole = {72, 92, 108}, bare = {44, 44, 44};
    check("toolbar: chips keep their own widths while the words keep typing room",
          fitChips(whole, bare, 360) == std::vector<double>{72, 92, 108});
    // Here the room is 288 − 88 = 200. The first chip keeps its 72, the last is held at its bare
    // 44, and the middle one gets the 84 left between them.
    check("toolbar: the first chip that cannot stay whole is cut short; the ones after keep mark and cross",
          fitChips(whole, bare, 288) == std::vector<double>{72, 84, 44});
    // The room is 172. After 72 and a bare 44, the middle chip could have 56, just 12 over its own
    // bare width; that is too little to cut it to, so it goes bare and some room stays unused.
    check("toolbar: tighter, the first chip stays whole and the rest go bare",
          fitChips(whole, bare, 260) == std::vector<double>{72, 44, 44});
    // The room is 100, less than the 132 that three bare chips take. The widths don't shrink below
    // bare, so their sum may be larger than the room.
    check("toolbar: tightest, every chip bare (what still does not fit goes out of sight)",
          fitChips(whole, bare, 188) == std::vector<double>{44, 44, 44});
    // Room 160: a field of 160 + 16 + 4 × 6 + 48.
    check("toolbar: a chip with no cut room first is cut to the room left, not dropped to its shortest",
          fitChips({100, 72, 92}, {56, 44, 44}, 248, {0, 30, 30}) == std::vector<double>{72, 44, 44});
    // The board chip is second in the list, behind a colour, so the placeholder has to look for it
    // and not just read the first chip.
    check("toolbar: a board's chip makes the search read \"Search in <board>\", none \"Search anything\"",
          SearchRow::placeholderFor({SearchChip::colour("red"), SearchChip::board("Interesting ui")}) ==
                  "Search in Interesting ui" &&
              SearchRow::placeholderFor({}) == "Search anything");
}

// ---- 4. Filter lighting, crosses, re-reads, Clear all, keys -----------------------------------

LibraryViewState with(LibraryViewState view, void (*edit)(LibraryViewState&)) {
    // The view came in by value, so the caller's own stays as it was. The edit is a plain function
    // pointer, which means a lambda passed here can't capture anything.
    edit(view);
    return view;
}

void filterChecks(const fs::path& folder, Models& models) {
    const LibraryViewState plain;
    check("toolbar: a board alone leaves Filter off", !isNarrowed(Route::board("UX"), plain));
    check("toolbar: a colour in a board lights it",
          isNarrowed(Route::board("UX"), with(plain, [](LibraryViewState& v) { v.color = "red"; })));
    check("toolbar: a tag still lights it", isNarrowed(Route::tag("poster"), plain));
    // Typed text isn't among the arguments of isNarrowed, so a search by words has no way to light
    // the button; the route and the view decide it.
    check("toolbar: typed search alone does not", !isNarrowed(Route(), plain));
    check("toolbar: a colour lights it",
          isNarrowed(Route::of(Case::saved), with(plain, [](LibraryViewState& v) { v.color = "green"; })));

    // Uses a file of its own, apart from prefs.json, so the view saved by the earlier checks
    // doesn't leak into these.
    models.d = std::make_unique<AppModel>(Prefs::open(folder / "other.json"));
    AppModel& d = *models.d;
    // Edits a copy of the current view, so filters pile up from one call to the next until
    // something clears them. The checks below rely on that.
    const auto set = [&d](void (*edit)(LibraryViewState&)) { d.setView(with(d.view(), edit)); };
    d.setRoute(Route::board("UX"));
    d.setQuery("poster");
    set([](LibraryViewState& v) { v.color = "red"; });
    set([](LibraryViewState& v) { v.kind = "image"; });
    d.removeChip(SearchChip::colour("red"));
    check("toolbar: removing the colour chip keeps the board, kind and text",
          d.route() == Route::board("UX") && !d.view().color && d.view().kind == "image" && d.query() == "poster");
    // The type picked above, image, has to outlive the change of route: leaving a board doesn't
    // drop the filters.
    d.setRoute(Route());
    check("toolbar: removing the board chip goes back to All", d.route() == Route() && d.view().kind == "image");
    d.setRoute(Route::tag("poster"));
    set([](LibraryViewState& v) { v.date = "today"; });
    // The kind is still image from the steps above, so this one call has a tag, a date and a type
    // to clear.
    d.clearSearch(false);
    check("toolbar: the Filter cross clears text, board or tag and every filter",
          d.route() == Route() && d.query().empty() && d.view().kind == "all" && !d.view().date && !d.isNarrowed());
    d.setRoute(Route::board("UX"));
    set([](LibraryViewState& v) { v.color = "red"; });
    d.setQuery("x");
    // True means stay in the board while the filters and the text go. False, as above and below,
    // goes back to All, except from Trash.
    d.clearSearch(true);
    check("toolbar: the Filter button's cross clears the filter and stays in the board",
          d.route() == Route::board("UX") && !d.view().color && d.query().empty() && !d.isNarrowed());
    // Nothing is typed or filtered at this point, so the route is all there is to change.
    // clearSearch must not stop early just because the filters are already empty.
    d.setRoute(Route::board("UX"));
    d.clearSearch(false);
    check("toolbar: an empty board's button still goes back to All", d.route() == Route());
    // Trash is the exception: the text and Untagged are cleared, but the route stays even though
    // false is passed.
    d.setRoute(Route::of(Case::trash));
    set([](LibraryViewState& v) { v.untagged = true; });
    d.setQuery("x");
    d.clearSearch(false);
    check("toolbar: the cross keeps you in Trash",
          d.route() == Route::of(Case::trash) && !d.view().untagged && d.query().empty());
    check("toolbar: the cross keeps the sort", d.view().sort == LibrarySort::newest);

    // narrowing() is the part of a view that decides whether the grid must be read again. The
    // exact colour code and the tile count are outside it; the colour family, type, date, Untagged
    // and More Like This are inside.
    const LibraryViewState recoded = with(plain, [](LibraryViewState& v) {
        v.colorHex = "#D40924";
        v.cols = 9;
    });
    check("toolbar: a new code in the same colour, or Tiles, does not read the grid again",
          plain.narrowing() == recoded.narrowing());
    check("toolbar: a colour reads the grid again",
          plain.narrowing() != with(recoded, [](LibraryViewState& v) { v.color = "red"; }).narrowing());
    // Each view differs from the plain one in a single field, so a field left out of narrowing()
    // fails its own turn of the loop below.
    const LibraryViewState changes[] = {
        with(plain, [](LibraryViewState& v) { v.kind = "video"; }),
        with(plain, [](LibraryViewState& v) { v.date = "week"; }),
        with(plain, [](LibraryViewState& v) { v.untagged = true; }),
        with(plain,
             [](LibraryViewState& v) {
                 v.similar = LookAlike{"a", "A", {"a"}};
             }),
    };
    for (const auto& changed : changes)
        check("toolbar: a type, date, Untagged or More Like This reads the grid again",
              plain.narrowing() != changed.narrowing());

    // Untagged changes what the grid shows, as checked above, yet it doesn't light Clear all,
    // which answers to the colour, type and date.
    check("toolbar: Clear all is greyed with no colour, type or date",
          !plain.hasPanelNarrowing() &&
              !with(plain, [](LibraryViewState& v) { v.untagged = true; }).hasPanelNarrowing());
    d.setRoute(Route::board("UX"));
    d.setQuery("poster");
    set([](LibraryViewState& v) { v.color = "red"; });
    set([](LibraryViewState& v) { v.colorHex = "#D40924"; });
    set([](LibraryViewState& v) { v.kind = "video"; });
    set([](LibraryViewState& v) { v.date = "week"; });
    check("toolbar: …and lit with any of them", d.view().hasPanelNarrowing());
    // Narrower than clearSearch: it leaves the route and the typed text alone, which is why both
    // are set before the call and checked after it.
    d.clearNarrowing();
    check("toolbar: Clear all empties colour, code, type and date at once",
          !d.view().color && !d.view().colorHex && d.view().kind == "all" && !d.view().date);
    check("toolbar: …and keeps the board and the typed search",
          d.route() == Route::board("UX") && d.query() == "poster");

    // Clear all left the board and the text in place. Both are reset here so that the last check
    // finds the colour chip alone.
    d.setRoute(Route());
    d.setQuery("");
    // The argument says whether the field is empty: false stands for a field that holds text. The
    // two results keep the first press from both clearing the text and leaving the field.
    const SearchKeys::Escape withText = SearchKeys::escape(false), onEmpty = SearchKeys::escape(true);
    check("toolbar: the first Esc clears the text", withText.clearsText && !withText.leavesField);
    check("toolbar: Esc on an empty field leaves it", onEmpty.leavesField);
    // Outer spaces and capitals are ignored, "Gray" finds the family spelled grey, and the short
    // code #00f lands in blue. The whole text has to be one colour, so "red poster" is left as a
    // normal search.
    check("toolbar: Return on a colour word finds its family",
          typedColourWord(" Gray ") == "grey" && typedColourWord("red") == "red" && typedColourWord("#00f") == "blue");
    check("toolbar: Return on other words does nothing", !typedColourWord("poster") && !typedColourWord("red poster"));
    // With a capital, so the stored colour must be the family name "blue" and not the text as
    // typed.
    d.setQuery("Blue");
    const bool took = d.takeColourWord();
    check("toolbar: Return turns the word into a chip and clears the text in one go",
          took && d.query().empty() && d.view().color == "blue" &&
              d.chips() == std::vector<SearchChip>{SearchChip::colour("blue")});
}

// ---- 5. routes, reuse, lowercasing --------------------------------------------------------------

const char* const pFixture =
    "{\"items\":[\n"
    " {\"id\":\"p1\",\"kind\":\"image\",\"title\":\"Red poster\",\"file\":\"a.png\",\"size\":\"1 KB\",\"bytes\":10,"
    "\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":3000,\"tags\":[\"poster\"],\"folder\":\"UX\","
    "\"notes\":[],\"starred\":true,\"deleted\":false,\"palette\":[\"\\u0023d01010\"]},\n"
    " {\"id\":\"p2\",\"kind\":\"video\",\"title\":\"Clip\",\"file\":\"b.mp4\",\"size\":\"9 KB\",\"bytes\":90,"
    "\"format\":\"MP4\",\"source\":\"\",\"date\":\"\",\"addedAt\":2000,\"tags\":[],\"notes\":[],\"starred\":false,"
    "\"deleted\":false,\"palette\":[\"\\u00231030d0\"]},\n"
    " {\"id\":\"p3\",\"kind\":\"link\",\"title\":\"Article\",\"file\":\"\",\"size\":\"\u2014\",\"bytes\":0,"
    "\"format\":\"\",\"source\":\"\",\"date\":\"\",\"addedAt\":1000,\"tags\":[],\"folder\":\"UX\",\"notes\":[],"
    "\"starred\":false,\"deleted\":false},\n"
    " {\"id\":\"p4\",\"kind\":\"image\",\"title\":\"Gone\",\"file\":\"d.png\",\"size\":\"1 KB\",\"bytes\":5,"
    "\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":4000,\"tags\":[],\"notes\":[],\"starred\":false,"
    "\"deleted\":true}\n"
    "]}";

void routeChecks() {
    const std::string language = AppModel::searchLanguage();
    // Kept changeable because the titles and picture words are edited further down to test a
    // rebuilt index.
    std::vector<LibraryItem> items = itemsOf(pFixture);
    const LibraryQuery q1(items, language);
    const LibraryViewState plain;
    using Ids = std::vector<std::string>;
    // p4 has the newest addedAt, 4000, but is deleted, so its absence here shows that All leaves
    // out what is in Trash.
    check("toolbar: All, newest first", idsForRoute(Route(), "", plain, q1, items) == Ids{"p1", "p2", "p3"});
    check("toolbar: a board narrows to its items",
          idsForRoute(Route::board("UX"), "", plain, q1, items) == Ids{"p1", "p3"});
    check("toolbar: Content type Videos",
          idsForRoute(Route(), "", with(plain, [](LibraryViewState& v) { v.kind = "video"; }), q1, items) == Ids{"p2"});
    check("toolbar: the colour strip's Red",
          idsForRoute(Route(), "", with(plain, [](LibraryViewState& v) { v.color = "red"; }), q1, items) == Ids{"p1"});
    // "#post" is just the start of p1's tag "poster", so a tag search accepts part of a tag.
    check("toolbar: #tag search", idsForRoute(Route(), "#post", plain, q1, items) == Ids{"p1"});
    check("toolbar: Saved is the library's starred field (D109)",
          idsForRoute(Route::of(Case::saved), "", plain, q1, items) == Ids{"p1"});
    check("toolbar: Trash shows only the deleted",
          idsForRoute(Route::of(Case::trash), "", plain, q1, items) == Ids{"p4"});

    // Passes the earlier index in to be reused. The words cover an empty search, a title, part of
    // a tag and a word that matches nothing, so reuse must not change a hit, a miss or the order.
    const LibraryQuery q2(items, language, {}, &q1);
    check("toolbar: a kept matcher answers as a fresh one",
          sameMatches({"", "poster", "#post", "clip", "red", "zzz"}, q2, items, q1));
    // Both edits come before q3 is built, and q3 is still given q1, whose entries for these two
    // items are now stale. The checks fail if the old words are reused for an item that has
    // changed.
    items[2].title = "Poster article";
    items[1].ocr = "SALE \u039F\u0394\u039F\u03A3";
    const LibraryQuery q3(items, language, {}, &q1);
    check("toolbar: a changed title is searched by its new words", idsForText(q3, items, "poster") == Ids{"p1", "p3"});
    check("toolbar: new picture words are searched too", idsForText(q3, items, "sale") == Ids{"p2"});
    // The capital sigma that ends the word must become U+03C2, not the U+03C3 used elsewhere in a
    // word, while the bullet, apostrophe and euro sign pass through. U+0130 becomes two code
    // points, so lowercased text can be longer than its source.
    check("toolbar: lowercasing past ASCII skips marks and keeps a final sigma",
          fullLowercased("\u039F\u0394\u039F\u03A3 \u2022 \u00C9T\u00C9\u2019S \u20AC5") ==
                  "\u03BF\u03B4\u03BF\u03C2 \u2022 \u00E9t\u00E9\u2019s \u20AC5" &&
              fullLowercased("\u0130") == "i\u0307");
}

// ---- 6. ranking and meanings --------------------------------------------------------------------

std::string rLine(const std::string& id, int n, const std::string& title, int bytes, long long addedAt,
                  const char* ocr) {
    std::string line = " {\"id\":\"" + id + "\",\"kind\":\"image\",\"title\":\"" + title + "\",\"file\":\"" +
                       std::to_string(n) + ".png\",\"size\":\"1 KB\",\"bytes\":" + std::to_string(bytes) +
                       ",\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":" + std::to_string(addedAt) +
                       ",\"tags\":[],\"notes\":[],\"starred\":false,\"deleted\":false";
    // A null ocr leaves the key out altogether, which sets an item with no picture words apart
    // from one whose words are empty.
    if (ocr) line += std::string(",\"ocr\":\"") + ocr + "\"";
    return line + "}";
}

void rankingChecks() {
    const std::string language = AppModel::searchLanguage();
    // The dates work against the ranking on purpose. For "poster", newest first would give r1, r2,
    // r3, while best match gives r2 (whole word in the name), r3 (part of "Posters") and r1
    // (picture words), so the two orders can't be confused.
    const std::string r = "{\"items\":[\n" + rLine("r1", 1, "Screenshot 12", 10, 9000, "Summer poster sale") + ",\n" +
                          rLine("r2", 2, "Jazz poster", 20, 1000, nullptr) + ",\n" +
                          rLine("r3", 3, "Posters wall", 30, 500, nullptr) + ",\n" +
                          rLine("r4", 4, "Caf\u00E9 menu", 40, 3000, "Dashboard pricing") + ",\n" +
                          rLine("r5", 5, "\uFF37\uFF49\uFF44\uFF45 letters", 50, 2000, nullptr) + "\n]}";
    const LibraryQuery q4(itemsOf(r), language);
    using Ids = std::vector<std::string>;
    const auto ranked = [&](const std::string& text, LibrarySort sort = LibrarySort::newest) {
        return rankedIds(text, sort, LibraryScope::all, {}, q4);
    };
    check("search: a word in the name ranks above the same word in the picture, whole words above parts",
          ranked("poster") == Ids{"r2", "r3", "r1"});
    // By date the three are r3 at 500, r2 at 1000 and r1 at 9000. Newest is the sort that gives
    // way to best match; Oldest is kept as chosen.
    check("search: an explicit sort still wins over best match",
          ranked("poster", LibrarySort::oldest) == Ids{"r3", "r2", "r1"});
    // Both words have two neighbouring letters swapped. "postre" must also rank just as "poster"
    // does, and "dashbaord" is found through r4's picture words, not its name.
    check("search: one slip of the fingers still finds it",
          ranked("postre") == Ids{"r2", "r3", "r1"} && ranked("dashbaord") == Ids{"r4"});
    check("search: a word that is there is never second-guessed", ranked("jazz") == Ids{"r2"});
    check("search: accents and wide letters fold",
          ranked("cafe") == Ids{"r4"} && ranked("CAF\u00C9") == Ids{"r4"} && ranked("wide") == Ids{"r5"});
    // No item holds "zzqon", so the search settles for the item that holds the other word.
    check("search: when nothing holds every word, the closest show", ranked("jazz zzqon") == Ids{"r2"});
    check("search: nonsense still finds nothing", ranked("zzqqx").empty());
    // The recent list is in an order that neither the dates nor best match would give, so this
    // result can come only from the list itself.
    check("search: Recently used keeps its own order", rankedIds("poster", LibrarySort::newest, LibraryScope::recent,
                                                                 {"r3", "r1", "r2"}, q4) == Ids{"r3", "r1", "r2"});
    // Three items hold the word in a name or picture, but none in this fixture has a tag.
    check("search: #tag still looks at tags only", ranked("#poster").empty());

    // Ten posters make "poster" a common word here, against one receipt, one invoice and one
    // billboard for the checks on meaning.
    std::vector<std::string> lines = posterLines(1, 10);
    lines.push_back(itemLine("i1", "Invoice March", 50));
    lines.push_back(itemLine("r1", "Receipt scan", 10));
    lines.push_back(itemLine("b1", "Billboard mockup", 60));
    std::string meaning = "{\"items\":[";
    for (std::size_t i = 0; i < lines.size(); ++i) meaning += (i ? "," : "") + lines[i];
    meaning += "]}";
    const LibraryQuery q5(itemsOf(meaning), language);
    // Word neighbours depend on the computer's own word map, so one known pair is tried first.
    // Without it the function says so and returns, which means a check that doesn't need the map
    // belongs above this point.
    const auto near = Meanings::shared().neighbours("receipt");
    if (std::find(near.begin(), near.end(), "invoice") == near.end()) {
        RunEnd::say("   (this computer has no English word map; meaning checks skipped)");
        return;
    }
    // The invoice is newer, 50 against 10, so date order would put it first. The receipt leads
    // because it holds the typed word itself.
    check("search: a rare word also finds words near it in meaning, below the real match",
          plainIds("receipt", q5) == Ids{"r1", "i1"});
    // Exactly ten items hold the word, which is the smallest count that stops the widening, so the
    // billboard must stay out.
    const Ids posters = plainIds("poster", q5);
    check("search: a word with ten or more matches is not widened",
          posters.size() == 10 && std::find(posters.begin(), posters.end(), "b1") == posters.end());
}

} // namespace

// The folder name carries a fresh uuid, so two runs at once, or files left by an earlier one,
// don't meet.
void toolbar() {
    const fs::path folder = Places::temporary() / ("roza-selftest-toolbar-" + uuidString());
    {
        // The inner block ends the models before removeFolder runs, so none is still alive when
        // its preference file is deleted.
        Models models;
        savedViewChecks(folder, models);
        // Needs model a, which savedViewChecks makes, so the order of these two calls matters.
        sortLabelChecks(*models.a);
        chipChecks();
        filterChecks(folder, models);
        routeChecks();
        rankingChecks();
    }
    removeFolder(folder);
}

} // namespace roza::SelfTest
