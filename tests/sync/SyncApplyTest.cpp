/*
 * Checks how a merged sync view is turned into library contents, all in memory with no files or
 * clock. applyItem writes one synced item's fields, machine work, tags and comments onto a
 * LibraryItem; plan does the same for a whole Manifest and also lists the ids to adopt, the items
 * to forget and the originals to wait for; canvasThings sorts canvas things by board. Much of what
 * is checked is the meaning of absence: for some fields a missing value clears, for others it
 * keeps what the library has. The tables give one input and one check per case, starting from a
 * fresh item where items are compared.
 */
#include "sync/SyncApply.h"

#include "base/JSONValue.h"
#include "library/JournalDerivedIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace roza;

namespace {

SyncValue text(std::string value) { return SyncValue::text(std::move(value)); }
SyncValue number(double value) { return SyncValue::number(value); }
SyncValue flag(bool value) { return SyncValue::flag(value); }

// Nearly every optional field is filled, so a field that gets cleared can be told from one that is
// kept. The time in Trash is set although the item is not deleted, which lets a test see that time
// go away by itself.
LibraryItem picture(std::string id) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = "image";
    item.title = "Old title";
    item.file = item.id + ".jpg";
    item.size = "1 KB";
    item.bytes = 1000;
    item.format = "JPG";
    item.source = "Pasted";
    item.date = "Jan 5, 2025";
    item.addedAt = 5;
    item.starred = true;
    item.makeRare().deletedAt = 77;
    item.url = "https://example.com";
    item.folder = "Old board";
    item.width = 10;
    item.height = 20;
    item.palette = {"#ffffff"};
    item.ocr = "words";
    item.hash = std::string(64, 'a');
    item.makeRare().family = "Family";
    item.makeRare().weights = std::vector<std::string>{"400"};
    item.makeRare().styles = 2;
    item.makeRare().stroke = 1.5;
    item.makeRare().color = "#000";
    return item;
}

// An empty first entry leaves no trace in the result: an empty text followed by "a" gives just
// "a". Tests that care about empty pieces therefore check the size of the list as well.
std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& entry : list) out += (out.empty() ? "" : ",") + entry;
    return out;
}

// Puts the rarely used arguments last and gives them defaults: no stored files, a library that is
// not shared, nothing known to the replica and nothing forgotten. Note that SyncApply::plan itself
// takes the forgotten ids second.
SyncApply::Plan planOf(const SyncView& view, const Manifest& manifest, const TextMap& files = {}, bool shared = false,
                       const SyncApply::Known& known = {}, const SyncApply::IDSet& forgotten = {}) {
    return SyncApply::plan(view, forgotten, manifest, files, shared, known);
}

} // namespace

// MARK: - one item

TEST(SyncApplyItem, personsFieldsKeepOrClearWhenAbsent) {
    const struct {
        const char* name;
        SyncFields fields;
        std::function<void(const LibraryItem&)> check;
    } cases[] = {
        {"an empty field map clears the time in Trash, the address and the board, keeps the rest",
         {},
         [](const LibraryItem& item) {
             // For these three an absent value is a value of its own: no time in Trash, no
             // address, no board. The title, the star and the time added keep what the library
             // had.
             EXPECT_FALSE(item.rare().deletedAt);
             EXPECT_FALSE(item.url);
             EXPECT_FALSE(item.folder);
             EXPECT_EQ(item.title, "Old title");
             EXPECT_TRUE(item.starred);
             EXPECT_FALSE(item.deleted);
             EXPECT_EQ(item.addedAt, 5u);
         }},
        {"Trash without a time",
         {{"trash", flag(true)}},
         [](const LibraryItem& item) {
             // The flag alone moves the item to Trash. The 77 that picture() set is cleared
             // because the map carries no trashedAt.
             EXPECT_TRUE(item.deleted);
             EXPECT_FALSE(item.rare().deletedAt);
         }},
        {"a restore",
         {{"trash", flag(false)}, {"title", text("New")}},
         [](const LibraryItem& item) {
             EXPECT_FALSE(item.deleted);
             EXPECT_EQ(item.title, "New");
         }},
        {"a board the view has",
         {{"board", text("b1")}},
         [](const LibraryItem& item) { EXPECT_EQ(item.folder, "Moodboard"); }},
        {"a board the view lacks or left unnamed",
         {{"board", text("b9")}},
         [](const LibraryItem& item) { EXPECT_FALSE(item.folder); }},
        {"a value of another case is absent",
         {{"title", number(3)}, {"starred", text("yes")}, {"url", flag(true)}},
         [](const LibraryItem& item) {
             // A number under title and a text under starred are treated as if the keys were
             // missing, so both fields keep their values, while the address, which absence clears,
             // is emptied.
             EXPECT_EQ(item.title, "Old title");
             EXPECT_TRUE(item.starred);
             EXPECT_FALSE(item.url);
         }},
        {"numbers are truncated toward zero",
         {{"addedAt", number(1.9)}, {"trashedAt", number(-0.5)}},
         [](const LibraryItem& item) {
             // 1.9 becomes 1. The -0.5 is cut to zero before the range is looked at, so it counts
             // as a time of 0 and not as a missing one.
             EXPECT_EQ(item.addedAt, 1u);
             EXPECT_EQ(item.rare().deletedAt, 0u);
         }},
        {"a number the field cannot hold is absent",
         {{"addedAt", number(-1)}, {"trashedAt", number(std::ldexp(1.0, 64))}},
         [](const LibraryItem& item) {
             // -1 is still below zero after truncation, and 2 to the 64th is one past the largest
             // unsigned 64-bit number. Both then follow the rule for absence: addedAt keeps 5 and
             // the time in Trash is cleared.
             EXPECT_EQ(item.addedAt, 5u);
             EXPECT_FALSE(item.rare().deletedAt);
         }},
        {"a number that is not finite is absent",
         {{"addedAt", number(std::numeric_limits<double>::infinity())}},
         [](const LibraryItem& item) { EXPECT_EQ(item.addedAt, 5u); }},
    };
    // Board ids resolve to names through this map. "b1" becomes "Moodboard"; "b9" is not in it, so
    // that item ends up on no board.
    const TextMap boards{{"b1", "Moodboard"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryItem item = picture("i1");
        SyncView::Item synced;
        synced.fields = c.fields;
        SyncApply::applyItem(synced, item, boards, false);
        c.check(item);
    }
}

TEST(SyncApplyItem, machineWork) {
    // Machine work is the part of an item worked out from its file, such as kind, size and words.
    // The check gets the item after the call and a copy from before it.
    const struct {
        const char* name;
        SyncFields machine;
        bool shared;
        std::function<void(const LibraryItem&, const LibraryItem&)> check;
    } cases[] = {
        {"an empty machine map changes nothing of it",
         {},
         false,
         [](const LibraryItem& item, const LibraryItem& was) {
             // With no machine values at all, even the fields that absence would clear stay. The
             // next case shows that a single key is enough to change this.
             EXPECT_EQ(item.kind, was.kind);
             EXPECT_EQ(item.file, was.file);
             EXPECT_EQ(item.hash, was.hash);
             EXPECT_EQ(item.ocr, was.ocr);
             EXPECT_EQ(item.palette, was.palette);
         }},
        {"only a kind: the clearing fields empty, the keeping ones stay",
         {{"kind", text("icon")}},
         false,
         [](const LibraryItem& item, const LibraryItem& was) {
             // One value makes the map count as a full report, so what it leaves out among hash,
             // words, palette and the font and icon fields is cleared. File, format, sizes, source
             // and date are kept all the same.
             EXPECT_EQ(item.kind, "icon");
             EXPECT_FALSE(item.hash);
             EXPECT_FALSE(item.ocr);
             EXPECT_FALSE(item.rare().family);
             EXPECT_FALSE(item.rare().weights);
             EXPECT_FALSE(item.rare().styles);
             EXPECT_FALSE(item.rare().stroke);
             EXPECT_FALSE(item.rare().color);
             EXPECT_TRUE(item.palette.empty());
             EXPECT_EQ(item.file, was.file);
             EXPECT_EQ(item.format, was.format);
             EXPECT_EQ(item.bytes, was.bytes);
             EXPECT_EQ(item.width, was.width);
             EXPECT_EQ(item.source, was.source);
             EXPECT_EQ(item.date, was.date);
         }},
        {"a file name is read only in a shared library",
         {{"file", text("new.jpg")}},
         false,
         [](const LibraryItem& item, const LibraryItem& was) { EXPECT_EQ(item.file, was.file); }},
        {"a shared library takes the file name",
         {{"file", text("new.jpg")}},
         true,
         [](const LibraryItem& item, const LibraryItem&) { EXPECT_EQ(item.file, "new.jpg"); }},
        {"an empty file name keeps the old",
         {{"file", text("")}},
         true,
         [](const LibraryItem& item, const LibraryItem& was) { EXPECT_EQ(item.file, was.file); }},
        {"a file name leaving the library is not taken",
         {{"file", text("../../secret")}},
         true,
         [](const LibraryItem& item, const LibraryItem& was) { EXPECT_EQ(item.file, was.file); }},
        {"comma lists keep empty pieces; an empty weights text is an empty list",
         {{"palette", text("a,,b")}, {"weights", text("")}},
         false,
         [](const LibraryItem& item, const LibraryItem&) {
             EXPECT_EQ(joined(item.palette), "a,,b");
             // The joined text alone would not prove where the pieces were cut, so the count is
             // checked too: "a", an empty piece and "b".
             EXPECT_EQ(item.palette.size(), 3u);
             // A present but empty list differs from no list: an empty text gives the first, while
             // a missing key gives the second, as in the case with only a kind.
             ASSERT_TRUE(item.rare().weights);
             EXPECT_TRUE(item.rare().weights->empty());
         }},
        {"sizes, flags and words",
         {{"bytes", number(2048.7)},
          {"width", number(640)},
          {"height", number(std::ldexp(1.0, 32))},
          {"animated", flag(true)},
          {"words", text("hello")},
          {"linkTitle", text("Page")},
          {"styles", number(4)},
          {"stroke", number(2.25)},
          {"set", text("s1")},
          {"drawing", text("M0 0")},
          {"viewBox", text("0 0 24 24")}},
         false,
         [](const LibraryItem& item, const LibraryItem& was) {
             // 2048.7 is cut to 2048. The height sent is 2 to the 32nd, one past the largest
             // unsigned 32-bit number, so it counts as absent and the old 20 stays.
             EXPECT_EQ(item.bytes, 2048u);
             EXPECT_EQ(item.width, 640u);
             EXPECT_EQ(item.height, was.height);
             EXPECT_TRUE(item.animated);
             EXPECT_EQ(item.ocr, "hello");
             // Some keys have another name in the item: linkTitle fills previewTitle, words fills
             // ocr, set fills setId and drawing fills path.
             EXPECT_EQ(item.rare().previewTitle, "Page");
             EXPECT_EQ(item.rare().styles, 4u);
             EXPECT_EQ(item.rare().stroke, 2.25);
             EXPECT_EQ(item.rare().setId, "s1");
             EXPECT_EQ(item.rare().path, "M0 0");
             EXPECT_EQ(item.rare().viewBox, "0 0 24 24");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryItem was = picture("i1");
        LibraryItem item = was;
        SyncView::Item synced;
        synced.machine = c.machine;
        SyncApply::applyItem(synced, item, {}, c.shared);
        c.check(item, was);
    }
}

TEST(SyncApplyItem, tagsKeepTheirOrderAndNewOnesFollowAscending) {
    LibraryItem item = picture("i1");
    // The list starts as b, x, a and the view has a, b, c, d. The x is dropped, b and a stay in
    // the library's own order, and the new c and d are added behind them.
    item.tags = {"b", "x", "a"};
    SyncView::Item synced;
    synced.tags = {"a", "b", "c", "d"};
    SyncApply::applyItem(synced, item, {}, false);
    EXPECT_EQ(joined(item.tags.texts()), "b,a,c,d");
}

TEST(SyncApplyItem, commentsFollowTheirIds) {
    LibraryItem item = picture("i1");
    const JSONValue kept = *JSONValue::decode(R"({"at":1,"text":"stays"})");
    const JSONValue dropped = *JSONValue::decode(R"({"at":2,"text":"goes"})");
    item.notes = {dropped, kept};
    // Ids are derived from the notes themselves and come in the order of the list, so ids[1]
    // belongs to the note that stays. The first note's id is not put into the view, which is what
    // removes that note.
    const auto ids = Journal::commentIds(item.notes);
    SyncView::Item synced;
    synced.comments[ids[1].first] = text(kept.encoded());
    synced.comments["c000000000001"] = text(R"({"at":3,"text":"new"})");
    // A text that is not JSON and a value that is not a text are both passed over, so two of the
    // four comments in the view and the library make up the final list.
    synced.comments["c000000000002"] = text("not json {");
    synced.comments["c000000000003"] = number(4);
    SyncApply::applyItem(synced, item, {}, false);
    ASSERT_EQ(item.notes.size(), 2u);
    EXPECT_EQ(item.notes[0], kept);
    EXPECT_EQ(item.notes[1], *JSONValue::decode(R"({"at":3,"text":"new"})"));
}

TEST(SyncApplyItem, commaListOfOtherCasesIsEmpty) {
    EXPECT_TRUE(SyncApply::commaList(number(1)).empty());
    EXPECT_TRUE(SyncApply::commaList(text("")).empty());
    // Pieces are not trimmed: " a, b" gives " a" and " b", each with its space.
    EXPECT_EQ(joined(SyncApply::commaList(text(" a, b"))), " a, b");
}

// MARK: - the plan

namespace {

// Without a colour the key is left out of the map, which is not the same as an empty text under
// it.
SyncFields board(std::string name, double place, std::optional<std::string> color = {}) {
    SyncFields fields{{"name", text(std::move(name))}, {"place", number(place)}};
    if (color) fields["color"] = text(*color);
    return fields;
}

// The fingerprint decides the item's fate in a plan: found among the stored files the picture is
// added, otherwise it waits. The 42 and the 300 come back in the checks as the time added and the
// size in bytes.
SyncView::Item syncedPicture(std::string title, std::string fingerprint) {
    SyncView::Item item;
    item.fields = {{"title", text(std::move(title))}, {"addedAt", number(42)}};
    item.machine = {{"kind", text("image")},
                    {"format", text("PNG")},
                    {"fingerprint", text(std::move(fingerprint))},
                    {"bytes", number(300)}};
    return item;
}

} // namespace

TEST(SyncApplyPlan, boardsGroupsAndTags) {
    SyncView view;
    // Two boards carry one name. It is listed once, ahead of the boards at place 5, and takes the
    // red of the board at place 2 over the blue of the one at place 1. Both ids are still adopted.
    view.boards["b2"] = board("Shared", 2, "red");
    view.boards["b1"] = board("Shared", 1, "blue");
    // Nameless, so this board is left out of the list, the colours and the adopted ids, although
    // its place is the lowest.
    view.boards["b3"] = {{"place", number(0)}, {"color", text("green")}};
    view.boards["b5"] = board("Equal B", 5);
    view.boards["b4"] = board("Equal A", 5);
    view.boards["b4"]["group"] = text("g1");
    // groupPlace sets the order inside a group apart from the order of the boards. In the list
    // "Equal A" comes before "Equal B", both at place 5; in the group "Equal B" comes first, with
    // 1 against 2.
    view.boards["b4"]["groupPlace"] = number(2);
    view.boards["b5"]["group"] = text("g1");
    view.boards["b5"]["groupPlace"] = number(1);
    view.groups["g1"] = {{"name", text("Work")}, {"place", number(1)}};
    // A group with a name and no boards is kept. The one below without a name is dropped.
    view.groups["g2"] = {{"name", text("Empty")}, {"place", number(0)}};
    view.groups["g3"] = {{"place", number(0)}};
    view.tags["t1"] = {{"name", text("a")}};
    view.tags["t2"] = {{"name", text("c")}};

    Manifest manifest;
    // "b" has the id t9, which the replica knows and the view no longer has, so it was removed
    // elsewhere and goes. "a" is in the view and stays, and "c" is new, which gives "a,c".
    manifest.tags = {"b", "a"};
    SyncApply::Known known; // "b" was synced and is gone from the view
    known.catalogue.tags = {{"b", "t9"}};
    known.tags = {"t9"};
    const SyncApply::Plan plan = planOf(view, manifest, {}, false, known);
    EXPECT_EQ(joined(plan.manifest.folders), "Shared,Equal A,Equal B");
    EXPECT_EQ(plan.manifest.folderColors.at("Shared"), "red");
    EXPECT_EQ(plan.manifest.folderColors.size(), 1u) << "a board without a name gives no colour";
    ASSERT_EQ(plan.manifest.boardGroups.size(), 2u);
    EXPECT_EQ(plan.manifest.boardGroups[0], (BoardGroup{"Empty", {}}));
    EXPECT_EQ(plan.manifest.boardGroups[1], (BoardGroup{"Work", {"Equal B", "Equal A"}}));
    EXPECT_EQ(joined(plan.manifest.tags), "a,c");
    // Writes each adopted id as its kind and id in plan order, so one comparison covers the whole
    // list and its order.
    std::string adopted;
    for (const auto& adopt : plan.adopt) adopted += std::string(NameIds::rawValue(adopt.kind)) + ":" + adopt.id + " ";
    EXPECT_EQ(adopted, "board:b1 board:b2 board:b4 board:b5 group:g1 group:g2 tag:t1 tag:t2 ");
    EXPECT_TRUE(plan.changed);
}

TEST(SyncApplyPlan, itemsExistingNewWaitingAndForgotten) {
    // The first fingerprint has a stored file in the map below, the second has none; this is all
    // that separates an item that lands from one that waits.
    const std::string here(64, 'a'), missing(64, 'b');
    SyncView view;
    view.boards["b1"] = board("Moodboard", 0);
    view.items["i1"] = syncedPicture("Renamed", here);
    view.items["i1"].fields["board"] = text("b1");
    view.items["n1"] = syncedPicture("Arrived", here);
    view.items["n2"] = syncedPicture("Still coming", missing);
    SyncView::Item link;
    link.fields = {{"title", text("A link")}, {"url", text("https://example.com")}};
    // Carries the fingerprint that has no file, to show that the kind is looked at before a
    // missing original can hold an item back.
    link.machine = {{"kind", text("link")}, {"fingerprint", text(missing)}};
    view.items["n3"] = link;
    view.items["gone"] = syncedPicture("Forgotten", here);
    // Forgotten as well, but not in the manifest. It must be neither added nor reported in
    // plan.forget, since there is nothing here to remove.
    view.items["away"] = syncedPicture("Forgotten, never here", here);

    Manifest manifest;
    manifest.folders = {"Moodboard"};
    manifest.items.push_back(picture("i1"));
    manifest.items.push_back(picture("local"));
    manifest.items.push_back(picture("gone"));
    const TextMap files{{here, "stored.png"}};
    const SyncApply::Plan plan = planOf(view, manifest, files, false, {}, {"gone", "away"});

    std::string ids;
    for (const auto& item : plan.manifest.items) ids += item.id + " ";
    // Items already in the list keep their places, then the new ones follow. "n2" is missing
    // because it waits, and "away" because it was forgotten.
    EXPECT_EQ(ids, "i1 local gone n1 n3 ");
    EXPECT_EQ(plan.manifest.items[0].title, "Renamed");
    EXPECT_EQ(plan.manifest.items[0].folder, "Moodboard");
    EXPECT_EQ(plan.manifest.items[1], picture("local")) << "an item the view does not know stays as it is";
    EXPECT_EQ(plan.manifest.items[2], picture("gone")) << "a forgotten item stays until it is removed";
    EXPECT_EQ(plan.manifest.items[3].file, "stored.png");
    EXPECT_EQ(plan.manifest.items[3].addedAt, 42u);
    // The size text of a new item is a dash, although its size in bytes is known to be 300.
    EXPECT_EQ(plan.manifest.items[3].size, "\u2014");
    EXPECT_EQ(plan.manifest.items[4].file, "") << "a link never waits for a file";
    ASSERT_EQ(plan.forget, std::vector<std::string>{"gone"});
    ASSERT_EQ(plan.waiting.size(), 1u);
    // What waits carries all a later fetch needs: the item's id, the fingerprint, the format, the
    // title to name the file after and the bytes still to come.
    EXPECT_EQ(plan.waiting[0], (SyncApply::Waiting{"n2", missing, "PNG", "Still coming", 300}));
    EXPECT_TRUE(plan.changed);
}

TEST(SyncApplyPlan, aSharedLibraryTakesNewItemsAtOnce) {
    SyncView view;
    // Neither fingerprint has a stored file, which would make both wait in a library that is not
    // shared. Here the file name comes from the machine map, and without one the item is added
    // with an empty name.
    view.items["n1"] = syncedPicture("Shared", std::string(64, 'b'));
    view.items["n1"].machine["file"] = text("shared.png");
    view.items["n2"] = syncedPicture("No file", std::string(64, 'c'));
    const SyncApply::Plan plan = planOf(view, Manifest{}, {}, true);
    ASSERT_EQ(plan.manifest.items.size(), 2u);
    EXPECT_EQ(plan.manifest.items[0].file, "shared.png");
    EXPECT_EQ(plan.manifest.items[1].file, "");
    EXPECT_TRUE(plan.waiting.empty());
}

TEST(SyncApplyPlan, nothingDifferentIsNoChange) {
    SyncView view;
    view.boards["b1"] = board("Moodboard", 0);
    view.tags["t1"] = {{"name", text("a")}};
    SyncView::Item same;
    // Each field that absence would clear and the picture has, namely the time in Trash, the
    // address and the board, must be spelled out here. Leaving one out would clear it and count as
    // a change.
    same.fields = {{"title", text("Old title")},
                   {"starred", flag(true)},
                   {"trashedAt", number(77)},
                   {"url", text("https://example.com")},
                   {"board", text("b1")}};
    view.items["i1"] = same;
    Manifest manifest;
    manifest.folders = {"Moodboard"};
    manifest.tags = {"a"};
    LibraryItem item = picture("i1");
    // The picture starts on "Old board"; it has to match the name that "b1" stands for, or the
    // plan would move it.
    item.folder = "Moodboard";
    manifest.items.push_back(item);
    const SyncApply::Plan plan = planOf(view, manifest);
    EXPECT_FALSE(plan.changed);
    // Ids are handed over for adoption, here one board and one tag, even when the manifest stays
    // the same.
    EXPECT_EQ(plan.adopt.size(), 2u);

    view.items["n1"] = syncedPicture("Waits", std::string(64, 'f'));
    EXPECT_FALSE(planOf(view, manifest).changed) << "a waiting item changes nothing yet";
}

TEST(SyncApplyPlan, anEmptyOrPartialViewKeepsWhatNeverSynced) {
    Manifest manifest;
    manifest.folders = {"Local", "Synced", "Deleted there"};
    manifest.folderColors = {{"Local", "pink"}, {"Synced", "blue"}, {"Deleted there", "grey"}};
    manifest.folderIcons = {{"Local", "star"}};
    manifest.boardGroups = {BoardGroup{"Local group", {"Local"}}, BoardGroup{"Synced group", {"Synced"}}};
    manifest.tags = {"local tag", "synced tag"};
    // The catalogue gives the id behind each name in this library, and the three sets tell which
    // ids the replica knows. A name goes when its id is in the set and the view lacks it. "Local"
    // has the id bL, which is in no set, so it stays whatever the view says.
    SyncApply::Known known;
    known.catalogue.boards = {{"Local", "bL"}, {"Synced", "bS"}, {"Deleted there", "bD"}};
    known.catalogue.groups = {{"Local group", "gL"}, {"Synced group", "gS"}};
    known.catalogue.tags = {{"local tag", "tL"}, {"synced tag", "tS"}};
    known.boards = {"bS", "bD"};
    known.groups = {"gS"};
    known.tags = {"tS"};

    const struct {
        const char* name;
        SyncView view;
        std::string folders, groups, tags;
    } cases[] = {
        {"an empty view", SyncView{}, "Local", "Local group", "local tag"},
        {"a partial view",
         [] {
             SyncView view;
             view.boards["bS"] = board("Synced", 0, "blue");
             view.groups["gS"] = {{"name", text("Synced group")}};
             view.boards["bS"]["group"] = text("gS");
             view.tags["tS"] = {{"name", text("synced tag")}};
             return view;
         }(),
         "Synced,Local", "Synced group,Local group", "synced tag,local tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names from the view come first and those that never synced follow, so "Local" moves
        // behind "Synced" in the partial view. "Deleted there" is known and missing from both
        // views, so it goes along with its colour.
        const SyncApply::Plan plan = planOf(c.view, manifest, {}, false, known);
        EXPECT_EQ(joined(plan.manifest.folders), c.folders);
        std::vector<std::string> groups;
        for (const auto& group : plan.manifest.boardGroups) groups.push_back(group.name);
        EXPECT_EQ(joined(groups), c.groups);
        EXPECT_EQ(joined(plan.manifest.tags), c.tags);
        EXPECT_EQ(plan.manifest.folderColors.at("Local"), "pink");
        EXPECT_EQ(plan.manifest.folderIcons.at("Local"), "star");
        EXPECT_FALSE(plan.manifest.folderColors.contains("Deleted there"));
    }

    // Without the replica's ids an empty view would have emptied every list.
    const SyncApply::Plan bare = planOf(SyncView{}, manifest);
    EXPECT_EQ(joined(bare.manifest.folders), "Local,Synced,Deleted there") << "nothing known: nothing was synced";
    // The same empty view now meets a replica that knows all the ids, so each absence is a removal
    // and the lists become empty.
    SyncApply::Known allKnown = known;
    allKnown.boards = {"bL", "bS", "bD"};
    allKnown.groups = {"gL", "gS"};
    allKnown.tags = {"tL", "tS"};
    const SyncApply::Plan emptied = planOf(SyncView{}, manifest, {}, false, allKnown);
    EXPECT_TRUE(emptied.manifest.folders.empty());
    EXPECT_TRUE(emptied.manifest.folderColors.empty());
    EXPECT_TRUE(emptied.manifest.boardGroups.empty());
    EXPECT_TRUE(emptied.manifest.tags.empty());
    EXPECT_TRUE(emptied.changed);
}

TEST(SyncApplyPlan, knownAndForgottenComeFromTheEntities) {
    SyncEntities entities;
    entities[SyncTarget{SyncTarget::Kind::board, "b1"}] = SyncEntity::fresh(SyncTarget::Kind::board);
    entities[SyncTarget{SyncTarget::Kind::tag, "t1"}] = SyncEntity::fresh(SyncTarget::Kind::tag);
    // A forgotten entity still has its place among the entities, so entityIDs counts four. It
    // differs from the fresh "i2" in that forgottenItems names it.
    entities[SyncTarget{SyncTarget::Kind::item, "i1"}] = SyncEntity::forgottenOf(SyncTarget::Kind::item);
    entities[SyncTarget{SyncTarget::Kind::item, "i2"}] = SyncEntity::fresh(SyncTarget::Kind::item);
    const SyncApply::Known known = SyncApply::known(entities, {});
    EXPECT_TRUE(known.boards.contains("b1"));
    EXPECT_TRUE(known.tags.contains("t1"));
    EXPECT_TRUE(known.groups.empty());
    EXPECT_EQ(SyncApply::forgottenItems(entities), (SyncApply::IDSet{"i1"}));
    EXPECT_EQ(SyncApply::entityIDs(entities).size(), 4u);
}

// MARK: - canvas things

TEST(SyncApplyCanvas, thingsByBoardInCanvasOrder) {
    // Everything but the wall time is the same, so the number given here alone decides which thing
    // was made first.
    const auto order = [](std::int64_t wall) { return SyncOrder{Stamp{wall, 0, "A"}, ChangeID{"A", 1, 1}}; };
    const struct {
        const char* name;
        SyncView::FieldsByID boards;
        std::vector<std::string> keys;
        CanonicalFlatMap<SyncOrder> made;
        std::string expected;
    } cases[] = {
        {"a key's thing id keeps its slashes; a key without one is ignored", {}, {"b1/t/2", "loose"}, {}, "b1: t/2"},
        {"the canvas order first, then the rest sorted",
         {{"b1", {{"canvasOrder", text(R"(["t3","t1","t9"])")}}}},
         {"b1/t1", "b1/t2", "b1/t3"},
         {},
         "b1: t3 t1 t2"},
        {"a canvas order that does not read",
         {{"b1", {{"canvasOrder", text("[t3")}}}},
         {"b1/t2", "b1/t1"},
         {},
         "b1: t1 t2"},
        {"a canvas order of another case", {{"b1", {{"canvasOrder", number(3)}}}}, {"b1/t2", "b1/t1"}, {}, "b1: t1 t2"},
        {"unmade things first, then by the order of their making",
         {},
         {"b1/t2", "b1/t1", "b1/t0"},
         {{"b1/t2", order(1)}, {"b1/t1", order(2)}},
         "b1: t0 t2 t1"},
        {"a board with a canvas order and no things is absent",
         {{"b2", {{"canvasOrder", text("[]")}}}},
         {"b1/t1"},
         {},
         "b1: t1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncView::FieldsByID things;
        // The one field is there so that the thing exists in the view; the order under test comes
        // from the board's canvasOrder and from the making times.
        for (const auto& key : c.keys) things[key] = {{"kind", text("note")}};
        std::string got;
        // Turns the result into a text such as "b1: t3 t1 t2". Ids in a canvas order that have no
        // thing, like t9, do not show up, and a board without things yields no entry at all.
        for (const auto& [board, list] : SyncApply::canvasThings(c.boards, things, c.made)) {
            got += board + ":";
            for (const auto& [id, fields] : list) got += " " + id;
        }
        EXPECT_EQ(got, c.expected);
    }
}
