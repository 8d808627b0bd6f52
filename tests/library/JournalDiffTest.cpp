/*
 * Checks what Journal's Diff reports when one library Manifest turns into another, by rendering
 * its result as short text lines and comparing them with expected ones. Each table row fills a
 * fresh Case through a callback; Case::run hands the two manifests, both id catalogues and the
 * declarations to a Diff, and describe and absentText turn the result into strings. Boards, groups
 * and tags are matched by the ids the catalogues give their names, so a row has to set up names
 * and ids together. What disappears shows up either as a change, when it was declared, or in the
 * absent list, when it was not. The last tests look at the machine fields and at running one Diff
 * twice.
 */
#include "library/JournalDiff.h"

#include "library/JournalDerivedIds.h"
#include "records/SyncCoding.h"

#include <gtest/gtest.h>

using namespace roza;
using Journal::Declared;
using Journal::Diff;
using Kind = NameIds::Kind;

namespace {

// Texts come out in single quotes while none, flags and numbers stay bare, so an expected line can
// tell the text 'none' from no value, or 'true' from a flag. Quotes inside a text are not escaped.
std::string valueText(const SyncValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, SyncValue::None>)
                return "none";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, double>) {
                // Numbers are held as double, so a whole number whose text ends in ".0" loses that
                // ending: "2.0" becomes "2", and rows can say place=2 or addedAt=1000. A value
                // such as 1.5 passes unchanged.
                std::string text = shortestNumberText(v);
                return text.ends_with(".0") ? text.substr(0, text.size() - 2) : text;
            } else
                return "'" + v + "'";
        },
        value.value);
}

// Keys appear in the order the map yields them, which the expected lines rely on: addedAt, board,
// starred and so on. An empty map gives "{}".
std::string fieldsText(const SyncFields& fields) {
    std::string out = "{";
    // The opening brace alone has size 1, so the comma is left out before the first entry only.
    // The parentheses matter, since the chosen literal has to be joined to the std::string key.
    for (const auto& [key, value] : fields) out += (out.size() > 1 ? "," : "") + key + "=" + valueText(value);
    return out + "}";
}

// One change as "kind:id op …", "!" after the id when it brakes.
std::string describe(const Diff::Change& change) {
    // The "!" sits directly behind the id and the space comes after it in either case, as in
    // "item:i1! set trash=true" against "item:i1 set starred=true".
    std::string out = std::string(SyncTarget::kindName(change.target.kind)) + ":" + change.target.id +
                      (change.brake ? "!" : "") + " ";
    // Two branches show more or less than the op itself. Forget takes its fingerprint and kind
    // from the change, with "-" for a missing one, because the op carries neither. The final else
    // serves the Machine op and prints just how many values it holds, so a wrong value among them
    // does not show in these lines. A new op type without its own branch would land there too and
    // compile only if it has a values member.
    std::visit(
        [&](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<T, SyncOp::Create>)
                out += "create" + fieldsText(op.fields);
            else if constexpr (std::is_same_v<T, SyncOp::Set>)
                out += "set " + op.field + "=" + valueText(op.value);
            else if constexpr (std::is_same_v<T, SyncOp::TagAdd>)
                out += "tagAdd " + op.tag;
            else if constexpr (std::is_same_v<T, SyncOp::TagRemove>)
                out += "tagRemove " + op.tag + (op.seen.empty() ? "" : " seen");
            else if constexpr (std::is_same_v<T, SyncOp::CommentAdd>)
                out += "commentAdd " + op.commentId + "=" + valueText(op.value);
            else if constexpr (std::is_same_v<T, SyncOp::CommentRemove>)
                out += "commentRemove " + op.commentId;
            else if constexpr (std::is_same_v<T, SyncOp::Remove>)
                out += "remove";
            else if constexpr (std::is_same_v<T, SyncOp::Restore>)
                out += "restore";
            else if constexpr (std::is_same_v<T, SyncOp::Forget>)
                out += "forget fp=" + change.fingerprint.value_or("-") + " kind=" + change.kind.value_or("-");
            else
                out += "machine(" + std::to_string(op.values.size()) + ")";
        },
        change.op.value);
    return out;
}

// Keeps the order of the changes, so the tables pin the sequence as well as the content: a board
// must be created before the item line that names it.
std::vector<std::string> describe(const Diff::Result& result) {
    std::vector<std::string> out;
    for (const auto& change : result.changes) out.push_back(describe(change));
    return out;
}

// Kinds are separated by a space and ids of one kind by a comma, as in "board:bx group:g1 tag:k1"
// or "item:i2,i2". Nothing absent gives an empty string, which is what most rows expect.
std::string absentText(const Diff::Result& result) {
    std::string out;
    for (const auto& [kind, ids] : result.absent) {
        out += (out.empty() ? "" : " ") + kind + ":";
        // Repeated ids are written out as often as they occur, so a row can check that duplicates
        // were counted.
        for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + ids[i];
    }
    return out;
}

// Two calls with the same id give equal items, so whatever a test edits afterwards is the sole
// difference. Expected lines depend on these values: title 'T' and addedAt=1000 appear in creates,
// image in forgets, and the hash left unset gives "fp=-". Changing a default here means changing
// those lines.
LibraryItem item(std::string id) {
    LibraryItem i;
    i.id = std::move(id);
    i.kind = "image";
    i.title = "T";
    i.file = "a.png";
    i.size = "1 KB";
    i.bytes = 1024;
    i.format = "PNG";
    i.addedAt = 1000;
    return i;
}

// Everything starts empty, so a row that fills just the after side describes additions, and one
// that fills just the before side describes losses.
struct Case {
    Manifest before, after;
    NameIds::Catalogue idsBefore, idsAfter;
    std::vector<Declared> declared;
    // Off unless a row turns it on; the two rows about touching names need it for an item whose
    // board name now leads to another id, or whose board got a new name.
    bool touchesNames = false;
    // By default no ids can be made up, so a name missing from the catalogue stays without one.
    // Rows that want new ids put in their own function.
    Diff::Mint mint = Diff::noMint();

    // The Diff points into this Case for both manifests, so the Case has to stay alive and
    // unchanged while the diff runs.
    Diff::Result run() const {
        Diff diff;
        diff.before = &before;
        diff.after = &after;
        diff.idsBefore = idsBefore;
        diff.idsAfter = idsAfter;
        diff.declared = declared;
        diff.touchesNames = touchesNames;
        diff.mint = mint;
        return diff.run();
    }
};

using Lines = std::vector<std::string>;

// One case a row: what changed, and the change lines and absent ids it gives.
struct Row {
    // Printed when a comparison fails, which is the way to find the row, since all rows of a table
    // share the same check lines.
    const char* what;
    // Receives an empty Case and fills in only what the row is about.
    std::function<void(Case&)> set;
    Lines changes;
    std::string absent;
};

// A new Case for every row keeps one row's setup out of the next. The EXPECT macros let the loop
// go on after a mismatch, so one run reports all failing rows, and both the changes and the absent
// ids are compared each time.
void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        Case c;
        row.set(c);
        auto result = c.run();
        EXPECT_EQ(describe(result), row.changes) << row.what;
        EXPECT_EQ(absentText(result), row.absent) << row.what;
    }
}

} // namespace

// ---- boards, groups and tags ----------------------------------------------------------------------

TEST(JournalDiff, equalManifestsGiveNothing) {
    Case c;
    c.before.folders = {"A", "B"};
    c.before.tags = {"t"};
    c.before.boardGroups = {{"G", {"A"}}};
    c.before.items = {item("i1")};
    // The copy has to come after the before side is filled; a line added to c.before further down
    // would count as a difference. The catalogues are copied the same way below.
    c.after = c.before;
    c.idsBefore.boards = {{"A", "b1"}, {"B", "b2"}};
    c.idsBefore.tags = {{"t", "k1"}};
    c.idsBefore.groups = {{"G", "g1"}};
    c.idsAfter = c.idsBefore;
    auto result = c.run();
    EXPECT_TRUE(result.changes.empty());
    EXPECT_TRUE(result.absent.empty());
}

// Follows three ids through a reordering. b2 (Ideas) goes from place 1 to 0. b1 belongs to Inbox
// before and Moods after, so it is a rename plus a move from 0 to 1, with no declaration needed.
// b3 is unknown before, so it gets a create that spells out every field, with none for the unset
// ones. The lines follow the order of the after folders.
TEST(JournalDiff, theWorkedExampleOfBoards) {
    Case c;
    c.before.folders = {"Inbox", "Ideas"};
    c.after.folders = {"Ideas", "Moods", "Archive"};
    c.idsBefore.boards = {{"Inbox", "b1"}, {"Ideas", "b2"}};
    c.idsAfter.boards = {{"Ideas", "b2"}, {"Moods", "b1"}, {"Archive", "b3"}};
    auto result = c.run();
    EXPECT_EQ(describe(result),
              (Lines{"board:b2 set place=0", "board:b1 set name='Moods'", "board:b1 set place=1",
                     "board:b3 create{color=none,group=none,groupPlace=none,icon=none,name='Archive',place=2}"}));
    EXPECT_TRUE(result.absent.empty());
}

TEST(JournalDiff, nameChangesTable) {
    // Both catalogues hold X, Y and Z whatever the folder lists say, so a board can leave the
    // manifest while its id is still known. Rows using this helper must put their own ids in after
    // the call, or it overwrites them.
    auto boards = [](Case& c, std::vector<std::string> before, std::vector<std::string> after) {
        c.before.folders = std::move(before);
        c.after.folders = std::move(after);
        c.idsBefore.boards = {{"X", "bx"}, {"Y", "by"}, {"Z", "bz"}};
        c.idsAfter = c.idsBefore;
    };
    // The callbacks hold boards by reference, so the rows have to be run inside this test, while
    // that local still exists.
    std::vector<Row> rows = {
        {"reordered boards move all three",
         [&](Case& c) {
             // X goes from 0 to 2, Y from 1 to 0 and Z from 2 to 1. Each board whose index differs
             // gets its own line, in the after order.
             boards(c, {"X", "Y", "Z"}, {"Y", "Z", "X"});
         },
         {"board:by set place=0", "board:bz set place=1", "board:bx set place=2"},
         ""},
        {"a colour taken off",
         [&](Case& c) {
             // A value that is gone is sent as an explicit none instead of being left out.
             boards(c, {"X"}, {"X"});
             c.before.folderColors = {{"X", "red"}};
         },
         {"board:bx set color=none"},
         ""},
        {"a colour and an icon given",
         [&](Case& c) {
             boards(c, {"X"}, {"X"});
             c.after.folderColors = {{"X", "blue"}};
             c.after.folderIcons = {{"X", "star"}};
         },
         {"board:bx set color='blue'", "board:bx set icon='star'"},
         ""},
        {"moved to another group at another place",
         [&](Case& c) {
             // groupPlace is the index within the group's own list: X was at 0 in G and is at 1 in
             // H, behind Y. The folder list is the same on both sides, so there is no place line,
             // and Y keeps index 0 and stays silent.
             boards(c, {"X", "Y"}, {"X", "Y"});
             c.before.boardGroups = {{"G", {"X"}}, {"H", {"Y"}}};
             c.after.boardGroups = {{"G", {}}, {"H", {"Y", "X"}}};
             c.idsBefore.groups = {{"G", "g1"}, {"H", "g2"}};
             c.idsAfter.groups = c.idsBefore.groups;
         },
         {"board:bx set group='g2'", "board:bx set groupPlace=1"},
         ""},
        {"a board of the after list without id",
         [&](Case& c) {
             // "New" is in neither catalogue and no id can be minted, so the board gives no line
             // at all instead of one with an empty id.
             boards(c, {"X"}, {"X", "New"});
         },
         {},
         ""},
        {"a board vanished undeclared",
         [&](Case& c) {
             // Without a declaration a loss is not turned into a removal; the id is only reported
             // as absent.
             boards(c, {"X", "Y"}, {"X"});
         },
         {},
         "board:by"},
        {"a board renamed onto another existing board",
         [&](Case& c) {
             // Y already has its own id, so X cannot pass bx on to it. The rename therefore ends
             // as a removal of bx, and Y merely moves from place 1 to 0. The declaration also
             // keeps bx off the absent list.
             boards(c, {"X", "Y"}, {"Y"});
             c.declared = {Declared::renamed(Kind::board, "X", "Y")};
         },
         {"board:by set place=0", "board:bx remove"},
         ""},
        {"a board declared removed",
         [&](Case& c) {
             // The same two folder lists as in the undeclared row above; the declaration alone
             // turns the absent id into a remove.
             boards(c, {"X", "Y"}, {"X"});
             c.declared = {Declared::removed(Kind::board, "Y")};
         },
         {"board:by remove"},
         ""},
        {"a name coming back with a retired id",
         [&](Case& c) {
             // bx was retired, so a create is not enough: a restore for the same id follows it, in
             // that order.
             c.after.folders = {"X"};
             c.idsBefore.retired = {{"bx", NameIds::Retired{Kind::board, "X", 5}}};
             c.idsAfter.boards = {{"X", "bx"}};
         },
         {"board:bx create{color=none,group=none,groupPlace=none,icon=none,name='X',place=0}", "board:bx restore"},
         ""},
        {"a name whose id another name held before",
         [&](Case& c) {
             // bx is in the earlier catalogue under "Stale", though no such board is in the before
             // folders. An id known earlier without a board to compare with is handled like a
             // retired one: create, then restore.
             c.before.folders = {"Old"};
             c.after.folders = {"Old", "X"};
             c.idsBefore.boards = {{"Old", "b0"}, {"Stale", "bx"}};
             c.idsAfter.boards = {{"Old", "b0"}, {"X", "bx"}};
         },
         {"board:bx create{color=none,group=none,groupPlace=none,icon=none,name='X',place=1}", "board:bx restore"},
         ""},
        {"a group declared restored",
         [&](Case& c) {
             // Nothing is known of g1 on the before side, yet the declaration replaces the create
             // with a restore followed by one set line per field.
             c.after.boardGroups = {{"G", {}}};
             c.idsAfter.groups = {{"G", "g1"}};
             c.declared = {Declared::restored(Kind::group, "G")};
         },
         {"group:g1 restore", "group:g1 set name='G'", "group:g1 set place=0"},
         ""},
        {"a new group",
         [&](Case& c) {
             c.before.boardGroups = {{"A", {}}};
             c.after.boardGroups = {{"A", {}}, {"B", {}}};
             c.idsBefore.groups = {{"A", "g1"}};
             c.idsAfter.groups = {{"A", "g1"}, {"B", "g2"}};
         },
         {"group:g2 create{name='B',place=1}"},
         ""},
        {"a new tag has no place, reordered tags give nothing",
         [&](Case& c) {
             // The index of a tag is not a field, in contrast to boards and groups. Swapping a and
             // b is therefore silent, and the create for c carries a name only.
             c.before.tags = {"a", "b"};
             c.after.tags = {"b", "a", "c"};
             c.idsBefore.tags = {{"a", "k1"}, {"b", "k2"}};
             c.idsAfter.tags = {{"a", "k1"}, {"b", "k2"}, {"c", "k3"}};
         },
         {"tag:k3 create{name='c'}"},
         ""},
        {"a tag renamed through the catalogue",
         [&](Case& c) {
             // k1 belongs to "a" before and "z" after, so the id goes on under a new name and
             // neither a create nor a remove appears.
             c.before.tags = {"a"};
             c.after.tags = {"z"};
             c.idsBefore.tags = {{"a", "k1"}};
             c.idsAfter.tags = {{"z", "k1"}};
             c.declared = {Declared::renamed(Kind::tag, "a", "z")};
         },
         {"tag:k1 set name='z'"},
         ""},
        {"two before names with one id: the later one counts",
         [&](Case& c) {
             // P and Q share b1, and the lost id is listed once, not once per name. R moves from
             // index 2 to 0.
             c.before.folders = {"P", "Q", "R"};
             c.after.folders = {"R"};
             c.idsBefore.boards = {{"P", "b1"}, {"Q", "b1"}, {"R", "b3"}};
             c.idsAfter.boards = {{"R", "b3"}};
         },
         {"board:b3 set place=0"},
         "board:b1"},
        {"every kind vanishing: boards before groups before tags",
         [&](Case& c) {
             // The after side stays wholly empty and nothing is declared, so all three ids are
             // absent and the fixed order of the kinds can be seen.
             c.before.folders = {"X"};
             c.before.boardGroups = {{"G", {}}};
             c.before.tags = {"t"};
             c.idsBefore.boards = {{"X", "bx"}};
             c.idsBefore.groups = {{"G", "g1"}};
             c.idsBefore.tags = {{"t", "k1"}};
         },
         {},
         "board:bx group:g1 tag:k1"},
        {"names compare by canonical equivalence",
         [&](Case& c) {
             // The after catalogue keeps the composed spelling while the after folder uses the
             // decomposed one. A lookup by bytes would find no id for that folder and report b1 as
             // absent.
             c.before.folders = {"Caf\xC3\xA9"}; // composed é
             c.after.folders = {"Cafe\xCC\x81"}; // e and a combining accent
             c.idsBefore.boards = {{"Caf\xC3\xA9", "b1"}};
             c.idsAfter.boards = {{"Caf\xC3\xA9", "b1"}};
         },
         {},
         ""},
    };
    check(rows);
}

// ---- items ------------------------------------------------------------------------------------------

TEST(JournalDiff, itemChangesTable) {
    // Puts the same item on both sides and edits the after copy alone, so the expected lines are
    // the effect of that edit.
    auto one = [](Case& c, const std::function<void(LibraryItem&)>& edit) {
        c.before.items = {item("i1")};
        c.after.items = {item("i1")};
        edit(c.after.items.changing(0));
    };
    auto note = [](std::int64_t at, const std::string& text) {
        JSONObject object;
        object.set("at", JSONValue::integer(at));
        object.set("text", JSONValue::string(text));
        return JSONValue::object(object);
    };
    // The ids are computed with the same function the journal offers, so the expected lines of the
    // edited note do not spell out an id that depends on the note's content.
    const std::string noteA = Journal::commentIds({note(1, "hello")})[0].first;
    const std::string noteB = Journal::commentIds({note(1, "hello!")})[0].first;
    std::vector<Row> rows = {
        {"starred",
         [&](Case& c) { one(c, [](LibraryItem& i) { i.starred = true; }); },
         {"item:i1 set starred=true"},
         ""},
        {"to the Trash brakes only the flag",
         [&](Case& c) {
             // One edit gives two changes and only the flag carries the brake; the time follows as
             // an ordinary set.
             one(c, [](LibraryItem& i) {
                 i.deleted = true;
                 i.makeRare().deletedAt = 1700000000;
             });
         },
         {"item:i1! set trash=true", "item:i1 set trashedAt=1700000000"},
         ""},
        {"out of the Trash",
         [&](Case& c) {
             // The way back has no brake on either line, and the missing time is sent as none.
             c.before.items = {item("i1")};
             c.before.items.changing(0).deleted = true;
             c.before.items.changing(0).makeRare().deletedAt = 1700000000;
             c.after.items = {item("i1")};
         },
         {"item:i1 set trash=false", "item:i1 set trashedAt=none"},
         ""},
        {"forgotten for good",
         [&](Case& c) {
             // Fingerprint and kind must come from the before item, here h2 and video, because the
             // after side no longer has it.
             c.before.items = {item("i1"), item("i2")};
             c.before.items.changing(1).hash = "h2";
             c.before.items.changing(1).kind = "video";
             c.after.items = {item("i1")};
             c.declared = {Declared::gone({"i2"})};
         },
         {"item:i2! forget fp=h2 kind=video"},
         ""},
        {"forgotten without a hash",
         [&](Case& c) {
             c.before.items = {item("i1")};
             c.declared = {Declared::gone({"i1"})};
         },
         {"item:i1! forget fp=- kind=image"},
         ""},
        {"gone undeclared",
         [&](Case& c) {
             // Same rule as for boards: an item that is missing without a declaration is listed as
             // absent and not forgotten.
             c.before.items = {item("i1"), item("i2")};
             c.after.items = {item("i2")};
         },
         {},
         "item:i1"},
        {"two items of one id forgotten, each with its own fingerprint",
         [&](Case& c) {
             // One declared id covers both items, and each gives a separate forget. Folding them
             // into one by id would lose either h2a or h2b.
             c.before.items = {item("i1"), item("i2"), item("i2")};
             c.before.items.changing(1).hash = "h2a";
             c.before.items.changing(2).hash = "h2b";
             c.before.items.changing(2).kind = "video";
             c.after.items = {item("i1")};
             c.declared = {Declared::gone({"i2"})};
         },
         {"item:i2! forget fp=h2a kind=image", "item:i2! forget fp=h2b kind=video"},
         ""},
        {"two items of one id gone undeclared",
         [&](Case& c) {
             // The absent list keeps one entry for each lost item, so i2 stands there twice.
             c.before.items = {item("i2"), item("i1"), item("i2")};
             c.after.items = {item("i1")};
         },
         {},
         "item:i2,i2"},
        {"of two items of one id, the later one goes on",
         [&](Case& c) {
             // The after i2 is compared with the second before item, which equals it, so it gives
             // no line. Against the first one the title and the hash would differ and give a set
             // and a machine line. Being declared gone has no effect on i2 either, since the id is
             // still in the after list. Only i1 is new.
             c.before.items = {item("i2"), item("i2")};
             c.before.items.changing(0).hash = "h2a";
             c.before.items.changing(1).title = "Later";
             c.after.items = {item("i1"), item("i2")};
             c.after.items.changing(1).title = "Later";
             c.declared = {Declared::gone({"i2"})};
         },
         {"item:i1 create{addedAt=1000,board=none,starred=false,title='T',trash=false,trashedAt=none,url=none}",
          "item:i1 machine(26)"},
         ""},
        {"moved in the list",
         [&](Case& c) {
             // The position of an item in the list is not a field, unlike the place of a board.
             c.before.items = {item("i1"), item("i2"), item("i3")};
             c.after.items = {item("i3"), item("i1"), item("i2")};
         },
         {},
         ""},
        {"tags reordered",
         [&](Case& c) {
             // Tags of an item are compared as a set of ids, so their order does not matter.
             c.idsBefore.tags = {{"a", "k1"}, {"b", "k2"}};
             c.idsAfter = c.idsBefore;
             c.before.items = {item("i1")};
             c.before.items.changing(0).tags = {"a", "b"};
             c.after.items = {item("i1")};
             c.after.items.changing(0).tags = {"b", "a"};
         },
         {},
         ""},
        {"tags added and taken off, in id order",
         [&](Case& c) {
             // Additions come before removals, and each part is sorted by id: the lists say d, c
             // and b, a, but the lines give k3, k4 and then k1, k2.
             c.idsBefore.tags = {{"a", "k1"}, {"b", "k2"}, {"c", "k3"}, {"d", "k4"}};
             c.idsAfter = c.idsBefore;
             c.before.items = {item("i1")};
             c.before.items.changing(0).tags = {"b", "a"};
             c.after.items = {item("i1")};
             c.after.items.changing(0).tags = {"d", "c"};
         },
         {"item:i1 tagAdd k3", "item:i1 tagAdd k4", "item:i1 tagRemove k1", "item:i1 tagRemove k2"},
         ""},
        {"a tag removed from the library gives no removal on its items",
         [&](Case& c) {
             // The removal of the tag itself speaks for all its items. A tagRemove line for every
             // item that had it would only repeat that.
             c.before.tags = {"a"};
             c.idsBefore.tags = {{"a", "k1"}};
             c.before.items = {item("i1")};
             c.before.items.changing(0).tags = {"a"};
             c.after.items = {item("i1")};
             c.declared = {Declared::removed(Kind::tag, "a")};
         },
         {"tag:k1 remove"},
         ""},
        {"a new item with one tag twice",
         [&](Case& c) {
             // A new item gives its create, then the machine fields, then its tags. The tag list
             // is taken as it stands here, so a repeated name gives two equal tagAdd lines.
             c.idsAfter.tags = {{"a", "k1"}};
             c.after.items = {item("i1")};
             c.after.items.changing(0).tags = {"a", "a"};
         },
         {"item:i1 create{addedAt=1000,board=none,starred=false,title='T',trash=false,trashedAt=none,url=none}",
          "item:i1 machine(26)", "item:i1 tagAdd k1", "item:i1 tagAdd k1"},
         ""},
        {"a new item in a board without id, minted",
         [&](Case& c) {
             // The made-up ids spell out kind and name, so the lines show which call gave them.
             // Each create comes right before the first line that uses its id: the board ahead of
             // the item, the tag between the machine line and its tagAdd. Such a create holds the
             // name alone, without a place.
             c.mint = [](Kind kind, const std::string& name) -> std::optional<std::string> {
                 return std::string(kind == Kind::board ? "bM-" : "kM-") + name;
             };
             c.after.items = {item("i1")};
             c.after.items.changing(0).folder = "Moods";
             c.after.items.changing(0).tags = {"new"};
         },
         {"board:bM-Moods create{name='Moods'}",
          "item:i1 create{addedAt=1000,board='bM-Moods',starred=false,title='T',trash=false,trashedAt=none,url=none}",
          "item:i1 machine(26)", "tag:kM-new create{name='new'}", "item:i1 tagAdd kM-new"},
         ""},
        {"a new item in a board without id, no mint",
         [&](Case& c) {
             // With no id to be had, the board becomes none and the tag is dropped, but the item
             // is still created.
             c.after.items = {item("i1")};
             c.after.items.changing(0).folder = "Moods";
             c.after.items.changing(0).tags = {"new"};
         },
         {"item:i1 create{addedAt=1000,board=none,starred=false,title='T',trash=false,trashedAt=none,url=none}",
          "item:i1 machine(26)"},
         ""},
        {"a minted board is minted once",
         [&](Case& c) {
             // The function counts its own calls, so a second mint for "M" would return b2. Both
             // items naming b1 proves the first id was reused.
             int minted = 0;
             c.mint = [minted](Kind, const std::string&) mutable -> std::optional<std::string> {
                 return "b" + std::to_string(++minted);
             };
             c.before.items = {item("i1"), item("i2")};
             c.after.items = {item("i1"), item("i2")};
             c.after.items.changing(0).folder = "M";
             c.after.items.changing(1).folder = "M";
         },
         {"board:b1 create{name='M'}", "item:i1 set board='b1'", "item:i2 set board='b1'"},
         ""},
        {"a note edited",
         [&](Case& c) {
             // A note has no edit of its own: changed text means another comment id, so the new
             // note is added first and the old one removed after it.
             c.before.items = {item("i1")};
             c.before.items.changing(0).notes = {note(1, "hello")};
             c.after.items = {item("i1")};
             c.after.items.changing(0).notes = {note(1, "hello!")};
         },
         {"item:i1 commentAdd " + noteB + "='{\"at\":1,\"text\":\"hello!\"}'", "item:i1 commentRemove " + noteA},
         ""},
        {"a machine field",
         [&](Case& c) { one(c, [](LibraryItem& i) { i.ocr = "words"; }); },
         {"item:i1 machine(26)"},
         ""},
        {"touching names: an unchanged item whose board id differs",
         [&](Case& c) {
             // The item is equal on both sides, yet its board id is not: "A" leads to b1 before
             // and to nothing after. Only a comparison by id finds that, and it gives board=none.
             c.before.folders = {"A"};
             c.after.folders = {"B"};
             c.idsBefore.boards = {{"A", "b1"}};
             c.idsAfter.boards = {{"B", "b2"}};
             c.before.items = {item("i1")};
             c.before.items.changing(0).folder = "A";
             c.after.items = {item("i1")};
             c.after.items.changing(0).folder = "A";
             c.touchesNames = true;
         },
         {"board:b2 create{color=none,group=none,groupPlace=none,icon=none,name='B',place=0}",
          "item:i1 set board=none"},
         "board:b1"},
        {"touching names: a board renamed keeps its items' board id",
         [&](Case& c) {
             // The reverse of the row above: the folder text differs, but A before and B after
             // both lead to b1. The rename is told once, by the board, and the item stays silent.
             c.before.folders = {"A"};
             c.after.folders = {"B"};
             c.idsBefore.boards = {{"A", "b1"}};
             c.idsAfter.boards = {{"B", "b1"}};
             c.before.items = {item("i1")};
             c.before.items.changing(0).folder = "A";
             c.after.items = {item("i1")};
             c.after.items.changing(0).folder = "B";
             c.declared = {Declared::renamed(Kind::board, "A", "B")};
             c.touchesNames = true;
         },
         {"board:b1 set name='B'"},
         ""},
    };
    check(rows);
}

TEST(JournalDiff, machineFieldsCarryAll26Entries) {
    // A font with lists and numbers set, to show how each sort of member is turned into a sync
    // value.
    LibraryItem font = item("f1");
    font.kind = "font";
    font.makeRare().weights = std::vector<std::string>{"400", "700"};
    font.makeRare().styles = 2;
    font.palette = {"#ffffff", "#000000"};
    font.makeRare().stroke = 1.5;
    auto fields = Diff::machineFields(font);
    // The count is the 26 seen in the "machine(26)" lines, and it holds even when most members are
    // unset, because those are sent as none or empty values.
    EXPECT_EQ(fields.size(), 26u);
    // A list becomes one text joined by commas without spaces, so {"400", "700"} gives "400,700".
    EXPECT_EQ(fields.at("weights"), SyncValue::text("400,700"));
    EXPECT_EQ(fields.at("palette"), SyncValue::text("#ffffff,#000000"));
    EXPECT_EQ(fields.at("styles"), SyncValue::number(2));
    EXPECT_EQ(fields.at("stroke"), SyncValue::number(1.5));
    EXPECT_EQ(fields.at("fingerprint"), SyncValue::none());
    // An empty palette is an empty text while weights that were not set are none, so the two kinds
    // of missing list stay distinct.
    EXPECT_EQ(Diff::machineFields(item("x")).at("palette"), SyncValue::text(""));
    EXPECT_EQ(Diff::machineFields(item("x")).at("weights"), SyncValue::none());
    // Seven is the number of fields in an item's create line: addedAt, board, starred, title,
    // trash, trashedAt and url.
    EXPECT_EQ(Diff::itemFields(item("x"), std::nullopt).size(), 7u);
}

// Each member the machine fields are made of, changed alone, sends them; a change of other members
// alone sends none.
TEST(JournalDiff, everyMachineMemberChangedAloneSendsTheMachineFields) {
    using Edit = std::function<void(LibraryItem&)>;
    // Every edit must give a value other than the one item() starts with, such as 2048 bytes
    // against 1024; an equal value would be no change and the row would fail. The name is used
    // only in the failure message.
    const std::vector<std::pair<const char*, Edit>> machine = {
        {"file", [](LibraryItem& i) { i.file = "b.png"; }},
        {"kind", [](LibraryItem& i) { i.kind = "video"; }},
        {"format", [](LibraryItem& i) { i.format = "JPG"; }},
        {"size", [](LibraryItem& i) { i.size = "2 KB"; }},
        {"bytes", [](LibraryItem& i) { i.bytes = 2048; }},
        {"width", [](LibraryItem& i) { i.width = 3; }},
        {"height", [](LibraryItem& i) { i.height = 4; }},
        {"hash", [](LibraryItem& i) { i.hash = "f00"; }},
        {"animated", [](LibraryItem& i) { i.animated = true; }},
        {"palette", [](LibraryItem& i) { i.palette = {"#010203"}; }},
        {"ocr", [](LibraryItem& i) { i.ocr = "words"; }},
        {"converting", [](LibraryItem& i) { i.converting = true; }},
        {"convertError", [](LibraryItem& i) { i.makeRare().convertError = "no"; }},
        {"previewTitle", [](LibraryItem& i) { i.makeRare().previewTitle = "A page"; }},
        {"previewDescription", [](LibraryItem& i) { i.makeRare().previewDescription = "About it"; }},
        {"source", [](LibraryItem& i) { i.source = "Camera"; }},
        {"date", [](LibraryItem& i) { i.date = "Jan 6, 2025"; }},
        {"family", [](LibraryItem& i) { i.makeRare().family = "Serif"; }},
        {"foundry", [](LibraryItem& i) { i.makeRare().foundry = "Type Co"; }},
        {"weights", [](LibraryItem& i) { i.makeRare().weights = std::vector<std::string>{"400"}; }},
        {"styles", [](LibraryItem& i) { i.makeRare().styles = 2; }},
        {"setId", [](LibraryItem& i) { i.makeRare().setId = "s1"; }},
        {"path", [](LibraryItem& i) { i.makeRare().path = "<path/>"; }},
        {"viewBox", [](LibraryItem& i) { i.makeRare().viewBox = "0 0 1 1"; }},
        {"stroke", [](LibraryItem& i) { i.makeRare().stroke = 1.5; }},
        {"color", [](LibraryItem& i) { i.makeRare().color = "#fff"; }},
    };
    auto changes = [](const Edit& edit) {
        Case c;
        c.before.items = {item("i1")};
        c.after.items = {item("i1")};
        edit(c.after.items.changing(0));
        return describe(c.run());
    };
    // One changed member sends the whole set of 26 and not just its own entry, and no other line
    // comes with it.
    for (const auto& [member, edit] : machine) EXPECT_EQ(changes(edit), Lines{"item:i1 machine(26)"}) << member;
    // The two counterexamples: originalFile is not part of any line, and title has a set of its
    // own without the machine fields.
    EXPECT_EQ(changes([](LibraryItem& i) { i.makeRare().originalFile = "a.heic"; }), Lines{});
    EXPECT_EQ(changes([](LibraryItem& i) { i.title = "U"; }), Lines{"item:i1 set title='U'"});
}

TEST(JournalDiff, theCallersRecordIsLeftAlone) {
    Case c;
    c.after.items = {item("i1")};
    c.after.items.changing(0).folder = "M";
    // Built by hand instead of through Case::run, because the test has to run the same object
    // twice and look at it afterwards.
    Diff diff;
    diff.before = &c.before;
    diff.after = &c.after;
    // A constant id keeps the two runs comparable; a counter would give the second run another id.
    diff.mint = [](Kind, const std::string&) -> std::optional<std::string> { return "b1"; };
    auto first = diff.run();
    auto second = diff.run();
    // What a run mints and collects must not stay in the caller's object. If it did, the second
    // run would start with board M already minted or with the first run's changes in its list, and
    // the two results could differ.
    EXPECT_TRUE(diff.minted.empty());
    EXPECT_TRUE(diff.out.changes.empty());
    EXPECT_EQ(describe(first), describe(second));
    EXPECT_EQ(describe(first).front(), "board:b1 create{name='M'}");
}
