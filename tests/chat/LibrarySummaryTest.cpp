/*
 * Checks the plain-text summary of a library that Chat writes for a question, and the system
 * prompt that Chat puts in front of a conversation. Summary tests build a manifest in memory, wrap
 * it in a LibraryReading and compare the resulting lines, with the time and calendar passed in so
 * that dates do not depend on the day of the run. Two larger tests cover long lists: one compares
 * summaries made after a change with fresh ones, the other recounts the expected lines from the
 * items themselves. The prompt tests replace the search and the summary with counting functions,
 * to show which of them each kind of question calls.
 */
#include "chat/AskSearch.h"
#include "chat/Chat.h"
#include "chat/ChatPrompts.h"

#include "base/Environment.h"
#include "base/Text.h"
#include "library/TempLibrary.h"

#include "chat/UtcTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace roza;

namespace {

// A short form of LibraryItem for writing test libraries as brace lists. The lists fill the fields
// by position, so reordering them would change the meaning of the tests' data; trailing fields may
// be left out, and {} in the middle keeps a field empty.
struct Save {
    std::string id;
    std::string kind = "image";
    // Milliseconds since the epoch, like the item field it is cast to; the larger tests below step
    // it by 3600000 per hour.
    double addedAt = 0;
    std::optional<std::string> board{};
    std::vector<std::string> tags{};
    std::string source{};
    std::optional<std::string> url{};
    bool deleted = false;
};

const double kNow = utc(2025, 3, 5, 12); // a Wednesday
const Calendar kCalendar("UTC", "en_US");

// Holds a reading and the temporary folders it needs. `home` must come before `data`, whose path
// is built from it, and both before `reading`, so that the data directory is redirected before the
// reading is constructed.
struct SummaryLibrary {
    TempLibrary home;
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    TempLibrary folder;
    // Optional because the manifest has to be assembled in the constructor's body before the
    // reading can be made from it.
    std::optional<LibraryReading> reading;

    SummaryLibrary(const std::vector<Save>& saves, std::vector<std::string> boards) {
        std::vector<LibraryItem> items;
        for (const Save& save : saves) {
            LibraryItem item;
            item.id = save.id;
            // The title repeats the id, so a test can recognise an item by the start of its line,
            // such as "- s2 ".
            item.title = save.id;
            item.kind = save.kind;
            item.addedAt = static_cast<std::uint64_t>(save.addedAt);
            item.folder = save.board;
            item.tags = save.tags;
            item.source = save.source;
            item.url = save.url;
            item.deleted = save.deleted;
            items.push_back(std::move(item));
        }
        Manifest manifest;
        manifest.items = ItemList(std::move(items));
        manifest.folders = std::move(boards);
        reading.emplace(folder.root, std::move(manifest), LibraryReading::ThumbNames{});
    }

    std::vector<std::string> lines(const std::string& question, std::optional<std::string> board = std::nullopt) const {
        const std::string text = Chat::librarySummary(question, &*reading, board, kNow, kCalendar);
        std::vector<std::string> out;
        for (std::string_view line : splitNonEmpty(text, '\n')) out.emplace_back(line);
        return out;
    }
};

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// rfind with position 0 can only match at the very start, which makes it a prefix test.
bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// Counts lines that begin with a dash and a space, which listed saves do and headings do not.
std::size_t itemLines(const std::vector<std::string>& lines) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("- ", 0) == 0; }));
}

} // namespace

TEST(LibrarySummary, wholeLibraryLine) {
    const SummaryLibrary library({{"a", "image", utc(2025, 1, 1)},
                                  {"b", "image", utc(2025, 1, 2)},
                                  {"c", "image", utc(2025, 1, 3)},
                                  {"d", "video", utc(2025, 1, 4)},
                                  {"gone", "font", utc(2025, 1, 5), {}, {}, {}, {}, true}},
                                 {"One", "Two"});
    const auto lines = library.lines("how many things have I saved");
    ASSERT_FALSE(lines.empty());
    // The deleted font is missing from both the total and the kinds. The two boards are counted
    // although no save is on either, so the number comes from the manifest's folder list.
    EXPECT_EQ(lines[0], "Whole library: 4 saves (3 pictures, 1 video), on 2 boards.");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "The newest saves:");
    // Two heading lines plus the four live saves.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].rfind("- d \u2014 video", 0), 0u) << lines[2]; // newest first
    EXPECT_NE(lines[2].find("; saved Sat 4 Jan 2025"), std::string::npos) << lines[2];
}

TEST(LibrarySummary, emptyLibraryAndNoLibrary) {
    const SummaryLibrary library({}, {});
    // With nothing saved the kinds read "none", and the heading stays with no lines under it. A
    // null reading is answered by a sentence instead of a summary.
    EXPECT_EQ(Chat::librarySummary("how many things have I saved", &*library.reading, std::nullopt, kNow, kCalendar),
              "Whole library: 0 saves (none), on 0 boards.\nThe newest saves:");
    EXPECT_EQ(Chat::librarySummary("how many", nullptr, std::nullopt, kNow, kCalendar), "No library is open.");
}

TEST(LibrarySummary, namedBoards) {
    const SummaryLibrary library({{"t1", "font", utc(2025, 1, 1), "Type", {"serif"}},
                                  {"s1", "image", utc(2025, 1, 2), "Type Specimens", {"serif", "old"}},
                                  {"s2", "image", utc(2025, 1, 3), "Type Specimens", {"old", "bold"}},
                                  {"m1", "image", utc(2025, 1, 4), "UI / Mobile"}},
                                 {"Type", "Type Specimens", "UI / Mobile", "Empty"});
    // The question contains the names of both "Type" and "Type Specimens"; the longer name must
    // win, or the counts would be those of the wrong board.
    auto lines = library.lines("what's on my type specimens board");
    EXPECT_EQ(lines[1], "Board \"Type Specimens\": 2 saves (2 pictures).");
    // Counted on this board only: "serif" is on two saves in the library but on one here. Tags
    // with equal counts follow alphabetically, so bold comes before serif.
    EXPECT_EQ(lines[2], "Its most used tags: old (2), bold (1), serif (1).");
    EXPECT_EQ(lines[3], "Its saves, newest first:");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4].rfind("- s2 ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("- s1 ", 0), 0u) << lines[5];
    // Matching saves may or may not be listed after the board's own. If something follows, it has
    // to be that section.
    if (lines.size() > 6) {
        EXPECT_EQ(lines[6].rfind("Saves matching ", 0), 0u) << lines[6];
    }
    EXPECT_FALSE(hasLineStarting(lines, "Boards and how many"));
    EXPECT_FALSE(hasLine(lines, "The newest saves:"));

    // The board's slash and capitals do not have to be typed: "ui mobile" is enough to name "UI /
    // Mobile".
    lines = library.lines("what is on ui mobile");
    EXPECT_EQ(lines[1], "Board \"UI / Mobile\": 1 saves (1 picture).");

    lines = library.lines("how about the empty board");
    // An empty board is still recognised by name. It gets no kinds in brackets, and no tag or save
    // lines follow.
    EXPECT_EQ(lines[1], "Board \"Empty\": 0 saves.");
    EXPECT_FALSE(hasLineStarting(lines, "Its "));
    EXPECT_FALSE(hasLineStarting(lines, "Boards and how many"));
}

TEST(LibrarySummary, aBoardIsNamedByItsCharactersWhateverFormItsAccentsTake) {
    // "éé" written as letters with combining marks: two characters, four scalars.
    const std::string decomposed = "e\u0301e\u0301";
    const SummaryLibrary library({{"d1", "image", utc(2025, 1, 1), decomposed}, {"b1", "font", utc(2025, 1, 2), "abc"}},
                                 {decomposed, "abc"});
    // Both boards are named; "abc" has more characters, though fewer scalars.
    auto lines = library.lines("what is on abc and " + decomposed);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Board \"abc\": 1 saves (1 font).");
    // The accents typed as single characters name the same board.
    lines = library.lines("what is on the \u00e9\u00e9 board");
    ASSERT_GE(lines.size(), 2u);
    // The name is printed as the library spells it, with combining marks, not as it was typed in
    // the question.
    EXPECT_EQ(lines[1], "Board \"" + decomposed + "\": 1 saves (1 picture).");
    EXPECT_FALSE(hasLineStarting(lines, "Boards and how many"));
}

TEST(LibrarySummary, thisBoard) {
    const SummaryLibrary library({{"p1", "image", utc(2025, 1, 1), "Posters"}, {"x", "link", utc(2025, 1, 2)}},
                                 {"Posters", "Other"});
    // The second argument is the open board, which is what "this board" stands for.
    auto lines = library.lines("what's on this board", "Posters");
    EXPECT_EQ(lines[1], "Board \"Posters\": 1 saves (1 picture).");
    EXPECT_FALSE(hasLineStarting(lines, "Boards and how many"));

    lines = library.lines("what's on this board");
    // Without an open board the explanation is the whole answer: no overview and no list of newest
    // saves follow it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "No board is open right now, so there is no \"this board\". Ask about a board by name.");
}

TEST(LibrarySummary, boardsOverview) {
    std::vector<Save> saves;
    std::vector<std::string> boards;
    // Thirty boards are more than the overview lists, so the cut can be seen. The two-digit names
    // make alphabetical order the same as numerical order.
    for (int k = 0; k < 30; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "B%02d", k);
        boards.emplace_back(name);
    }
    for (int k = 0; k < 3; ++k) saves.push_back({"in29-" + std::to_string(k), "image", utc(2025, 1, 1), "B29"});
    saves.push_back({"in07", "image", utc(2025, 1, 1), "B07"});
    saves.push_back({"in03", "image", utc(2025, 1, 1), "B03"});
    const SummaryLibrary library(saves, boards);
    const auto lines = library.lines("which boards have the most saves");
    const std::string& overview = lines[1];
    EXPECT_EQ(overview.rfind("Boards and how many saves each holds: B29 (3), B03 (1), B07 (1), B00 (0), B01 (0),", 0),
              0u)
        << overview;
    // Each listed board has one opening bracket, so this counts boards: 25 of the 30.
    EXPECT_EQ(std::count(overview.begin(), overview.end(), '('), 25);
    // The three boards with saves come first, leaving 22 places for empty ones. B00 to B23 without
    // B03 and B07 are exactly 22, so the list ends at B23.
    EXPECT_EQ(overview.substr(overview.size() - 8), "B23 (0).") << overview;

    // A library without boards still gets the line, ending in "none yet".
    const SummaryLibrary bare({}, {});
    EXPECT_TRUE(hasLine(bare.lines("which boards are there"), "Boards and how many saves each holds: none yet."));
}

TEST(LibrarySummary, spansAndKinds) {
    const SummaryLibrary library({{"f-old", "font", utc(2025, 1, 1)},
                                  {"f-new", "font", utc(2025, 3, 3)},
                                  {"p-new", "image", utc(2025, 3, 4)},
                                  {"p-old", "image", utc(2025, 1, 2)}},
                                 {});
    // "Last week" is taken as the last 7 days before Wednesday 5 March, which holds f-new (3
    // March) and p-new (4 March). The first line counts both; the second counts only the fonts
    // among them, and just that one is listed.
    auto lines = library.lines("how many fonts did I save last week");
    EXPECT_TRUE(hasLine(lines, "Saved in the last 7 days: 2 (1 picture, 1 font).")) << lines[1];
    EXPECT_TRUE(hasLine(lines, "Saves matching \"font\" in that time: 1 (1 font)."));
    EXPECT_TRUE(hasLine(lines, "Some of them, newest first:"));
    EXPECT_EQ(itemLines(lines), 1u);

    // Without a time in the question both fonts count, and the wording "in that time" goes too.
    lines = library.lines("how many fonts");
    EXPECT_TRUE(hasLine(lines, "Saves matching \"font\": 2 (2 fonts)."));

    // No kind or other search word is left in this question, so there is no matching line and the
    // saves of the month are listed directly under "Newest first:".
    lines = library.lines("what did I save this month");
    EXPECT_TRUE(hasLine(lines, "Saved this month: 2 (1 picture, 1 font)."));
    EXPECT_TRUE(hasLine(lines, "Newest first:"));
    EXPECT_EQ(itemLines(lines), 2u);
}

TEST(LibrarySummary, sourcesAndRecentSaves) {
    std::vector<Save> saves;
    for (int k = 0; k < 15; ++k) saves.push_back({"n" + std::to_string(k), "image", utc(2025, 2, 1 + k)});
    saves.push_back({"drib", "image", utc(2024, 5, 1), {}, {}, "Dribbble"});
    saves.push_back({"shot", "link", utc(2024, 5, 2), {}, {}, "", "https://dribbble.com/shots/1"});
    const SummaryLibrary library(saves, {});
    // Either field is enough for a match, whatever its case: "drib" has the name in its source,
    // "shot" only in its address.
    auto lines = library.lines("what did I save from dribbble");
    EXPECT_TRUE(hasLine(lines, "Saves matching \"dribbble\": 2 (1 picture, 1 link).")) << lines[1];

    // "Recently" sets no span, so there is no count line and the list follows at once. It stops at
    // 12 of the 17 saves, beginning with n14 from 15 February.
    lines = library.lines("what did I save recently");
    EXPECT_EQ(lines[1], "Newest first:");
    EXPECT_EQ(itemLines(lines), 12u);
    EXPECT_EQ(lines[2].rfind("- n14 ", 0), 0u) << lines[2];
}

TEST(LibrarySummary, aChangedListIsSummarisedAsAFreshOne) {
    TempLibrary home;
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    TempLibrary folder;
    const char* kinds[] = {"image", "video", "link", "font", "icon"};
    Manifest manifest;
    manifest.folders = {"Posters", "Café", "Old"};
    // The remainders spread kinds, boards, sources and deletions independently, so that a single
    // change can affect several of the questions below.
    for (int i = 0; i < 1400; ++i) {
        LibraryItem item;
        item.id = "i" + std::to_string(i);
        item.title = "poster " + std::to_string(i % 9);
        item.kind = kinds[i % 5];
        // The times run through 300 hours from 1 March and then start again, so many items share a
        // time and some lie after kNow.
        item.addedAt = static_cast<std::uint64_t>(utc(2025, 3, 1) + (i % 300) * 3600000.0);
        // For multiples of 3, i % 9 is 0, 3 or 6, which gives board 0, 1 or 2; the other items
        // stay without a board.
        if (i % 3 == 0) item.folder = manifest.folders[std::size_t(i % 9) / 3];
        item.source = i % 4 ? "Pasted" : "Dribbble";
        if (item.kind == "link") item.url = "https://example.com/" + std::to_string(i);
        item.deleted = i % 17 == 0;
        manifest.items.push_back(std::move(item));
    }
    const std::vector<std::string> questions = {"how many saves on each board",  "how many posters on Café",
                                                "what did I save from dribbble", "how many fonts",
                                                "what did I save this week",     "summary"};
    // Asks all the questions in a fixed order, so two results can be compared as a whole.
    const auto summaries = [&](const LibraryReading& reading) {
        std::vector<std::string> out;
        for (const std::string& question : questions)
            out.push_back(Chat::librarySummary(question, &reading, std::nullopt, kNow, kCalendar));
        return out;
    };
    // The first six edit one item in place: its kind, board, source, deletion or time. Item 17
    // starts out deleted (17 % 17 is 0), so setting it to false brings it back. The last three
    // change the list's length, and the removal and the insertion at the front also shift the
    // places of later items.
    const std::vector<std::function<void(Manifest&)>> changes = {
        [](Manifest& m) { m.items.changing(700).kind = "font"; },
        [](Manifest& m) { m.items.changing(4).folder = "Café"; },
        [](Manifest& m) { m.items.changing(1101).source = "DRIBBBLE.com"; },
        [](Manifest& m) { m.items.changing(520).deleted = true; },
        [](Manifest& m) { m.items.changing(17).deleted = false; },
        [](Manifest& m) { m.items.changing(1399).addedAt = static_cast<std::uint64_t>(utc(2025, 3, 5)); },
        [](Manifest& m) { m.items.push_back(m.items[5]); },
        [](Manifest& m) { m.items.erase(m.items.begin() + 1030); },
        [](Manifest& m) { m.items.insert(m.items.begin(), m.items[40]); },
    };
    LibraryReading before(folder.root, manifest, LibraryReading::ThumbNames{});
    // The result is dropped. The call is there so that a summary of this list has been made before
    // the first changed one.
    summaries(before);
    for (std::size_t c = 0; c < changes.size(); ++c) {
        // Works on a copy, so `before` still describes the list as it was. Since `before` moves on
        // at the end of each round, the changes add up.
        Manifest changed = before.manifest();
        changes[c](changed);
        const LibraryReading after(folder.root, changed, LibraryReading::ThumbNames{});
        // Summarised over the columns of the list before it, then with nothing kept to build on.
        const std::vector<std::string> over = summaries(after);
        // Summarising an unrelated, empty list in between keeps `again` from building on what was
        // kept for `after`, although both hold the same items. Without it the comparison could set
        // a carried-over result against itself.
        const LibraryReading other(folder.root, Manifest{}, LibraryReading::ThumbNames{});
        summaries(other);
        const LibraryReading again(folder.root, changed, LibraryReading::ThumbNames{});
        EXPECT_EQ(over, summaries(again)) << "change " << c;
        // Brings `after` back as the most recently summarised list, so the next round again starts
        // from its direct predecessor and not from a fresh state.
        summaries(after);
        before = after;
    }
}

TEST(LibrarySummary, aLibraryOfManyRunsIsCountedAsItsItemsSay) {
    // Several runs of the list's places: times that rise through some runs and jump about in one, a
    // span whose ends fall inside runs, one board written in two forms of its accent, deleted items.
    TempLibrary home;
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    TempLibrary folder;
    const std::string composed = "Caf\u00e9", decomposed = "Cafe\u0301";
    const char* kinds[] = {"image", "video", "link", "font", "icon"};
    const double hour = 3600000.0, start = utc(2025, 1, 1);
    Manifest manifest;
    manifest.folders = {composed, "Other"};
    for (int i = 0; i < 1800; ++i) {
        LibraryItem item;
        // Starting at 10000 gives all ids the same length, so comparing them as text agrees with
        // their numerical order.
        item.id = "i" + std::to_string(10000 + i);
        item.title = item.id;
        item.kind = kinds[i % 5];
        // Shuffles the times of places 1024 to 1535 among themselves. 7919 is odd and so shares no
        // factor with 512, which means each of the 512 hours is hit exactly once: place 1024 keeps
        // hour 1024, place 1025 gets hour 1263. All 1800 times stay distinct.
        const int at = i >= 1024 && i < 1536 ? 1024 + (i * 7919) % 512 : i;
        item.addedAt = static_cast<std::uint64_t>(start + at * hour);
        // Odd places use the single-character accent and even ones the combining mark, so counting
        // the board right requires treating both as one name.
        if (i % 3 == 0) item.folder = i % 2 ? composed : decomposed;
        if (i % 3 == 1) item.folder = "Other";
        item.tags = {"t" + std::to_string(i % 7)};
        item.deleted = i % 13 == 0;
        manifest.items.push_back(std::move(item));
    }
    // Hour 1500 lies inside the shuffled stretch, so the list's order there cannot be used to tell
    // which saves are recent. Later items are dated after this moment.
    const double now = start + 1500 * hour;
    const LibraryReading reading(folder.root, manifest, LibraryReading::ThumbNames{});
    const auto linesOf = [&](const std::string& question) {
        const std::string summary = Chat::librarySummary(question, &reading, std::nullopt, now, kCalendar);
        std::vector<std::string> out;
        for (std::string_view line : splitNonEmpty(summary, '\n')) out.emplace_back(line);
        return out;
    };
    // What the lines should say, counted from the items themselves.
    std::vector<const LibraryItem*> live;
    // These pointers refer into `manifest`, so its items must not be changed from here on. The
    // reading was given its own copy.
    for (const LibraryItem& item : manifest.items)
        if (!item.deleted) live.push_back(&item);
    const auto newestFirst = [](std::vector<const LibraryItem*> items) {
        std::sort(items.begin(), items.end(), [](const LibraryItem* a, const LibraryItem* b) {
            // Newest first, then by id, so the order would be settled even for equal times.
            return a->addedAt != b->addedAt ? a->addedAt > b->addedAt : std::string(a->id) < std::string(b->id);
        });
        return items;
    };
    // The reference answer for a filter: the live items that pass, newest first, found by looking
    // at each one.
    const auto where = [&](const std::function<bool(const LibraryItem&)>& passes) {
        std::vector<const LibraryItem*> out;
        for (const LibraryItem* item : live)
            if (passes(*item)) out.push_back(item);
        return newestFirst(out);
    };
    // Collects the ids listed under a heading, up to `most` of them, and stops at the first line
    // that is not a listed save. The id is the text between the dash and the next space, which
    // works because the titles here equal the ids and contain no spaces.
    const auto itemIds = [](const std::vector<std::string>& lines, const std::string& heading, std::size_t most) {
        std::vector<std::string> ids;
        auto at = std::find(lines.begin(), lines.end(), heading);
        for (++at; at < lines.end() && at->rfind("- ", 0) == 0 && ids.size() < most; ++at)
            ids.push_back(at->substr(2, at->find(' ', 2) - 2));
        return ids;
    };
    const auto idsOf = [](const std::vector<const LibraryItem*>& items, std::size_t most) {
        std::vector<std::string> ids;
        for (std::size_t k = 0; k < items.size() && k < most; ++k) ids.push_back(items[k]->id);
        return ids;
    };

    // Combines a span, a named board and a search word, so one summary has to contain all three
    // sections.
    const std::string question = "what did I save last week on the caf\u00e9 board";
    const auto lines = linesOf(question);
    // The totals are counted here, but the wording of the kinds comes from Chat::kindSummary
    // itself, which has its own test further down.
    EXPECT_EQ(lines[0], "Whole library: " + std::to_string(live.size()) + " saves (" + Chat::kindSummary(live) +
                            "), on 2 boards.");
    const auto onBoard = where([&](const LibraryItem& item) {
        return item.folder && (*item.folder == composed || *item.folder == decomposed);
    });
    EXPECT_EQ(lines[1], "Board \"" + composed + "\": " + std::to_string(onBoard.size()) + " saves (" +
                            Chat::kindSummary(onBoard) + ").");
    // The map hands the tags over alphabetically and the stable sort moves only the counts, so
    // equal counts stay in alphabetical order, as the summary is expected to print them.
    std::map<std::string, std::size_t> tagCounts;
    for (const LibraryItem* item : onBoard) ++tagCounts[std::string(item->tags.front())];
    std::vector<std::pair<std::string, std::size_t>> tags(tagCounts.begin(), tagCounts.end());
    std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string tagLine = "Its most used tags: ";
    // Six of the seven tags are named. All seven occur on this board, because places divisible by
    // 3 run through every remainder of 7, so the index stays in range.
    for (std::size_t k = 0; k < 6; ++k)
        tagLine += (k ? ", " : "") + tags[k].first + " (" + std::to_string(tags[k].second) + ")";
    EXPECT_EQ(lines[2], tagLine + ".");
    EXPECT_EQ(itemIds(lines, "Its saves, newest first:", 15), idsOf(onBoard, 15));

    const std::optional<TimeSpan> span = Chat::timeSpan(question, now, kCalendar);
    ASSERT_TRUE(span);
    // The span is half open: a save exactly at `from` counts, one exactly at `to` does not.
    const auto inSpan = [&](const LibraryItem& item) {
        return span->from <= static_cast<double>(item.addedAt) && static_cast<double>(item.addedAt) < span->to;
    };
    const auto spanned = where(inSpan);
    ASSERT_GT(spanned.size(), 0u);
    EXPECT_TRUE(hasLine(lines, "Saved " + span->words + ": " + std::to_string(spanned.size()) + " (" +
                                   Chat::kindSummary(spanned) + ")."));
    // The board's name is among the texts the search reads, in either form.
    const auto found = where([&](const LibraryItem& item) {
        return inSpan(item) && item.folder && (*item.folder == composed || *item.folder == decomposed);
    });
    // More than ten are needed, or the limit of ten listed saves below would not be put to use.
    ASSERT_GT(found.size(), 10u);
    EXPECT_TRUE(hasLine(lines, "Saves matching \"caf\u00e9\" in that time: " + std::to_string(found.size()) + " (" +
                                   Chat::kindSummary(found) + ")."));
    EXPECT_EQ(itemIds(lines, "Some of them, newest first:", 10), idsOf(found, 10));

    const auto videos = where([](const LibraryItem& item) { return item.kind == "video"; });
    // The plural in the question is searched and reported as "video".
    EXPECT_TRUE(hasLine(linesOf("how many videos"), "Saves matching \"video\": " + std::to_string(videos.size()) +
                                                        " (" + Chat::kindSummary(videos) + ")."));
    const auto recent = linesOf("what did I save recently");
    // The newest saves here are dated later than `now` and are still expected, so a question about
    // recent saves does not cut the list off at the present.
    EXPECT_EQ(itemIds(recent, "Newest first:", 12), idsOf(where([](const LibraryItem&) { return true; }), 12));
    const std::size_t onOther =
        where([](const LibraryItem& item) { return item.folder && *item.folder == "Other"; }).size();
    // Each board has 600 places and loses 46 to deletion, so both hold 554 and the order is
    // decided by the tie. The board with the accent then comes first, which the >= provides for.
    const std::vector<std::pair<std::string, std::size_t>> boards =
        onBoard.size() >= onOther
            ? std::vector<std::pair<std::string, std::size_t>>{{composed, onBoard.size()}, {"Other", onOther}}
            : std::vector<std::pair<std::string, std::size_t>>{{"Other", onOther}, {composed, onBoard.size()}};
    EXPECT_TRUE(hasLine(linesOf("which boards have the most saves"),
                        "Boards and how many saves each holds: " + boards[0].first + " (" +
                            std::to_string(boards[0].second) + "), " + boards[1].first + " (" +
                            std::to_string(boards[1].second) + ")."));
}

TEST(LibrarySummary, kindsAndDates) {
    // Sized up front and not resized later, so the pointers collected in the loop stay valid.
    std::vector<LibraryItem> items(6);
    const char* kinds[] = {"link", "zine", "image", "image", "font", "audio"};
    std::vector<const LibraryItem*> pointers;
    for (std::size_t k = 0; k < items.size(); ++k) {
        items[k].kind = kinds[k];
        pointers.push_back(&items[k]);
    }
    // The two pictures lead by count. Among the single ones, font and link come before audio and
    // zine, so ties are not simply alphabetical. Kinds without a display name of their own are
    // printed as they are.
    EXPECT_EQ(Chat::kindSummary(pointers), "2 pictures, 1 font, 1 link, 1 audio, 1 zine");
    LibraryItem item;
    item.addedAt = static_cast<std::uint64_t>(utc(2025, 3, 4, 23));
    EXPECT_EQ(Chat::savedDate(item, "UTC"), "Tue 4 Mar 2025");
    // 23:00 UTC on 4 March is already 08:00 on 5 March in Tokyo, nine hours ahead, so both the day
    // and the weekday change with the zone.
    EXPECT_EQ(Chat::savedDate(item, "Asia/Tokyo"), "Wed 5 Mar 2025");
}

namespace {

JSONValue message(const std::string& role, const std::string& content) {
    JSONObject object;
    object.set("role", JSONValue::string(role));
    object.set("content", JSONValue::string(content));
    return JSONValue::object(std::move(object));
}

// Takes the text of the first message without looking at its role, and returns an empty string if
// there is no such text. A test that cares about the role must check it separately.
std::string systemText(const JSONValue& conversation) {
    const JSONValue::Array* messages = conversation.arrayValue();
    if (!messages || messages->empty()) return {};
    const JSONValue* content = messages->front().valueForKey("content");
    return content && content->stringValue() ? *content->stringValue() : std::string();
}

} // namespace

TEST(SystemPrompt, eachModeGetsItsPrompt) {
    int foundCalls = 0, summaryCalls = 0;
    std::vector<std::string> found;
    // Captures `found` by reference, so a test can change what the next search returns by
    // assigning to it.
    const Chat::FoundLinesProvider foundLines = [&](const std::string&) {
        ++foundCalls;
        return found;
    };
    const Chat::SummaryProvider summary = [&](const std::string& question) {
        ++summaryCalls;
        return "Whole library for " + question;
    };
    // Puts two earlier messages before the question, so the prompt has to be chosen from the last
    // user message and not from the first one.
    const auto ask = [&](const std::string& question) {
        return Chat::withSystemPrompt(
            JSONValue::array({message("user", "earlier"), message("assistant", "reply"), message("user", question)}),
            foundLines, summary);
    };

    // A counting question gets the facts prompt with the summary appended, and the search is not
    // run. The size of 4 is the three given messages plus the one put in front.
    JSONValue out = ask("how many fonts do I have?");
    EXPECT_EQ(systemText(out), std::string(ChatPrompts::facts) + "FACTS:\nWhole library for how many fonts do I have?");
    EXPECT_EQ(out.arrayValue()->size(), 4u);
    EXPECT_EQ((*out.arrayValue())[0].valueForKey("role")->text(), "system");
    EXPECT_EQ(summaryCalls, 1);
    EXPECT_EQ(foundCalls, 0);

    // A bare phrase is taken as a search. An empty result still gets the search prompt, with a
    // fixed text saying that nothing matches in place of the list.
    out = ask("blue posters");
    EXPECT_EQ(systemText(out), std::string(ChatPrompts::search) + std::string(ChatPrompts::kNothingMatches));
    found = {"- a", "- b"};
    out = ask("blue posters");
    EXPECT_EQ(systemText(out),
              std::string(ChatPrompts::search) +
                  "LIBRARY \u2014 the 2 saved things that match, and the only things you may talk about:\n- a\n- b");
    EXPECT_EQ(foundCalls, 2);

    // A general question needs nothing from the library, so both counters must keep their values
    // from the calls above.
    out = ask("what is kerning?");
    EXPECT_EQ(systemText(out), std::string(ChatPrompts::general));
    EXPECT_EQ(foundCalls, 2);
    EXPECT_EQ(summaryCalls, 1);
}

TEST(SystemPrompt, conversationsLeftAlone) {
    int calls = 0;
    const Chat::FoundLinesProvider foundLines = [&](const std::string&) {
        ++calls;
        return std::vector<std::string>{};
    };
    const Chat::SummaryProvider summary = [&](const std::string&) {
        ++calls;
        return std::string();
    };
    // Five reasons to leave a conversation as it is: it has a system message already, even in the
    // middle; its last user message is blank, although an earlier one is not; it is empty; it is
    // not an array; or it has no user message at all.
    const JSONValue cases[] = {
        JSONValue::array({message("user", "hi"), message("system", "mine"), message("user", "blue posters")}),
        JSONValue::array({message("user", "blue posters"), message("user", " \n ")}),
        JSONValue::array({}),
        JSONValue::string("not a conversation"),
        JSONValue::array({JSONValue::integer(3), message("assistant", "blue posters")}),
    };
    for (const JSONValue& conversation : cases)
        EXPECT_EQ(Chat::withSystemPrompt(conversation, foundLines, summary).encoded(), conversation.encoded());
    // Neither function may run for these, so the decision has to be made before any searching or
    // summarising.
    EXPECT_EQ(calls, 0);
}
