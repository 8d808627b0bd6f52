/*
 * Tests how a journal is read back, replayed in order and compared with what a library holds. The
 * first test reads journal files from disk, the second applies operations to a JournalReplay in
 * memory, the third gives libraryMismatch a start, a list of changes and a disk manifest, and the
 * last writes a journal and a canvas file side by side for canvasMismatch. The comparing functions
 * return nothing on agreement and otherwise a difference as text; the helpers turn nothing into
 * "(none)".
 */
#include "sync/JournalReplay.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "boards/BoardCanvas.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalLines.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace roza;
namespace fs = std::filesystem;

namespace {

using Kind = SyncTarget::Kind;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("roza-replay-" + randomHex());
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        // Name ids and the sync identity are cached outside this object; dropping them here keeps
        // one folder's values from reaching the next test.
        NameIds::forgetCached();
        SyncIdentity::forgetCached();
    }
    static std::string randomHex() { return hexLower(randomBytes(8)); }
    fs::path journal() const { return path / ".roza-sync" / "journal"; }
    // Replaces the whole file each time, so a caller that adds lines must pass the full text.
    // Binary mode keeps CR LF as given.
    void write(const fs::path& relative, const std::string& text) const {
        fs::create_directories((journal() / relative).parent_path());
        std::ofstream(journal() / relative, std::ios::binary) << text;
    }
};

// The item id follows from the counter. stampMac sets the stamp's machine apart from the change's
// own, to show which of them settles a tie.
SyncChange change(std::string mac, std::uint64_t counter, std::int64_t wall, std::uint32_t logic = 0,
                  std::string stampMac = "") {
    return SyncChange{ChangeID{mac, 1, counter}, Stamp{wall, logic, stampMac.empty() ? mac : stampMac},
                      SyncTarget{Kind::item, "i" + std::to_string(counter)}, SyncOp{SyncOp::Remove{}}};
}
std::string line(const SyncChange& c) { return *Journal::changeLine(c) + "\n"; }

// Puts four readings in one string, parted by bars: changes in the order read, held counts by
// reason, held thing ids by reason, and the number of outside lines. An empty journal gives " | |
// | 0".
std::string summary(const fs::path& library) {
    std::string text;
    for (const auto& c : JournalReplay::readJournal(library))
        text += (text.empty() ? "" : " ") + c.id.mac.str() + "." + std::to_string(c.id.counter);
    text += " |";
    for (const auto& [reason, count] : JournalReplay::heldCounts(library))
        text += " " + reason + "=" + std::to_string(count);
    text += " |";
    for (const auto& [reason, ids] : JournalReplay::heldThings(library)) {
        text += " " + reason + ":";
        for (const auto& id : ids) text += id + ",";
    }
    return text + " | " + std::to_string(JournalReplay::outsideLines(library));
}

} // namespace

TEST(JournalReplay, readingTheJournalBack) {
    const std::string head = R"({"app":"1","inc":"9","journal":1,"library":"l1","mac":"A","opened":1,"seg":1})"
                             "\n";
    // Counts once, though it names three numbers: outsideLines counts lines that hold the quoted
    // word, garbled ones too.
    const std::string turn = R"({"by":"window","outside":"1 2 3","wall":5})"
                             "\n";
    // In the interleaving case B.1 at 990 and A.1 at 1000 come first, then B.2 at 1010 with logic
    // 0. A.2 and C.9 tie on 1010 and logic 1, and their stamp machines, A and B, settle it. A copy
    // of one change in two files isn't merged.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        // An empty ids list counts 0, while an absent one, or one that isn't an array, counts 1,
        // hence auto=2. In the held things case auto=3 comes from two ids plus one, yet its thing
        // list is empty, because one id there is a number and i9 is an item.
        std::string expected;
    } cases[] = {
        {"no journal folder", {}, " | | | 0"},
        {"sub-folders are read; other extensions are not",
         {{"A/deep/x.jsonl", line(change("A", 1, 10))},
          {"A/x.JSONL", line(change("A", 2, 20))},
          {"A/x.json", line(change("A", 3, 30))},
          {"A/.hidden.jsonl", line(change("A", 4, 40))}},
         "A.1 A.4 | | | 0"},
        {"only change lines are changes",
         {{"A/1.jsonl", head + line(change("A", 1, 10)) + turn + R"({"held":"mass","ids":["i1","i2"]})" + "\n"}},
         "A.1 | mass=2 | | 1"},
        {"two machines interleave by wall time, then logic, then the stamp's machine",
         {{"A/1.jsonl", line(change("A", 1, 1000)) + line(change("A", 2, 1010, 1))},
          {"B/1.jsonl",
           line(change("B", 1, 990)) + line(change("B", 2, 1010, 0)) + line(change("C", 9, 1010, 1, "B"))}},
         "B.1 A.1 B.2 A.2 C.9 | | | 0"},
        {"a line in two files is listed twice",
         {{"A/1.jsonl", line(change("A", 1, 10))}, {"B/1.jsonl", line(change("A", 1, 10))}},
         "A.1 A.1 | | | 0"},
        {"held lines count their ids, or one",
         {{"A/1.jsonl", std::string(R"({"held":"absent","ids":[]})") + "\n" + R"({"held":"auto"})" + "\n" +
                            R"({"held":"auto","ids":"x"})" + "\n" + R"({"held":3})" + "\n" + "[1]\n"}},
         " | absent=0 auto=2 | | 0"},
        {"held things, an id that is not a text leaves none",
         {{"A/c.jsonl", std::string(R"({"held":"absent","kind":"thing","ids":["b/n1","b/n2"]})") + "\n" +
                            R"({"held":"auto","kind":"thing","ids":["b/n3",4]})" + "\n" +
                            R"({"held":"auto","kind":"item","ids":["i9"]})" + "\n"}},
         " | absent=2 auto=3 | absent:b/n1,b/n2, auto: | 0"},
        {"outside lines are found as text; a cut last line and CR LF stay lines",
         {{"A/1.jsonl", std::string(R"(garbled "outside": text)") + "\r\n" + turn + "\n\n" +
                            line(change("A", 1, 10)).substr(0, 30)}},
         " | | | 2"},
    };
    for (const auto& c : cases) {
        Folder library;
        for (const auto& [file, text] : c.files) library.write(file, text);
        EXPECT_EQ(summary(library.path), c.expected) << c.name;
    }
}

namespace {

SyncOp setOp(std::string field, SyncValue value) { return {SyncOp::Set{std::move(field), std::move(value)}}; }
SyncOp create(std::initializer_list<SyncFields::value_type> fields) { return {SyncOp::Create{SyncFields(fields)}}; }
SyncValue textValue(std::string t) { return SyncValue::text(std::move(t)); }

} // namespace

TEST(JournalReplay, lastWriterWinsReplay) {
    JournalReplay replay;
    // The order of the calls decides, as apply takes no stamp: the later create overwrites the
    // title a with b.
    replay.apply(Kind::item, "i1", setOp("title", textValue("a")));
    replay.apply(Kind::item, "i1", create({{"title", textValue("b")}, {"board", textValue("b1")}}));
    // none is stored as a value, not as an erased key, so link stays in the fields.
    replay.apply(Kind::item, "i1", setOp("link", SyncValue::none()));
    // Removing a tag or comment from an item not met before still makes an empty item, which the
    // comparison with Item{} shows.
    replay.apply(Kind::item, "i2", {SyncOp::TagRemove{"t1", {}}});
    replay.apply(Kind::item, "i2", {SyncOp::CommentRemove{"c"}});
    replay.apply(Kind::item, "i1", {SyncOp::TagAdd{"t1"}});
    replay.apply(Kind::item, "i1", {SyncOp::Machine{{{"fingerprint", textValue("f")}}}});
    // A Machine operation replaces the earlier one as a whole, so fingerprint is gone afterwards,
    // whereas Set leaves the other fields alone.
    replay.apply(Kind::item, "i1", {SyncOp::Machine{{{"words", textValue("w")}}}});
    replay.apply(Kind::board, "b1", create({{"name", textValue("Posters")}, {"group", textValue("g1")}}));
    replay.apply(Kind::group, "g1", create({{"name", textValue("Work")}}));
    replay.apply(Kind::tag, "t1", create({{"name", textValue("red")}}));
    replay.apply(Kind::thing, "b1/n1", create({{"x", SyncValue::number(1)}}));
    EXPECT_EQ(replay.items.at("i1").fields.at("title"), textValue("b"));
    EXPECT_EQ(replay.items.at("i1").fields.at("link"), SyncValue::none());
    EXPECT_EQ(replay.items.at("i1").machine, (SyncFields{{"words", textValue("w")}}));
    EXPECT_EQ(replay.items.at("i2"), JournalReplay::Item{});

    // Restore undoes the removal, and a Forget after it leaves the board in place, unlike an item,
    // which Forget erases.
    JournalReplay kept = replay;
    kept.apply(Kind::board, "b1", {SyncOp::Remove{}});
    kept.apply(Kind::board, "b1", {SyncOp::Restore{}});
    kept.apply(Kind::board, "b1", {SyncOp::Forget{}});
    EXPECT_EQ(kept.settled().boards, replay.boards);

    JournalReplay gone = replay;
    gone.apply(Kind::board, "b1", {SyncOp::Remove{}});
    gone.apply(Kind::tag, "t1", {SyncOp::Remove{}});
    gone.apply(Kind::group, "g1", {SyncOp::Remove{}});
    // A removed tag stays in tags until settled() is asked for. The settled result drops the
    // board, sets i1's board to none, takes t1 out of its tags and has nothing left in removed.
    EXPECT_TRUE(gone.tags.contains("t1"));
    JournalReplay settled = gone.settled();
    EXPECT_TRUE(settled.boards.empty());
    EXPECT_TRUE(settled.removed.empty());
    EXPECT_EQ(settled.items.at("i1").fields.at("board"), SyncValue::none());
    EXPECT_TRUE(settled.items.at("i1").tags.empty());

    JournalReplay forgotten = replay;
    forgotten.apply(Kind::item, "i1", {SyncOp::Forget{}});
    EXPECT_FALSE(forgotten.items.contains("i1"));
    // A change after Forget starts the item anew with that one field; the old fields don't return.
    forgotten.apply(Kind::item, "i1", setOp("title", textValue("back")));
    EXPECT_EQ(forgotten.items.at("i1").fields, (SyncFields{{"title", textValue("back")}}));

    // The first difference, in the order items, boards, tags, groups.
    const auto differs = [&](const std::function<void(JournalReplay&)>& edit) {
        // The edit works on a copy, so the cases don't affect one another; the text names the
        // untouched side first.
        JournalReplay other = replay;
        edit(other);
        return JournalReplay::firstDifference(replay, other).value_or("(none)");
    };
    EXPECT_EQ(differs([](JournalReplay&) {}), "(none)");
    EXPECT_EQ(differs([](JournalReplay& r) { r.items.erase("i2"); }), "i2 only on one side");
    // Here - stands for none and (missing) for an absent key, and the two count as different; the
    // canvas comparison further down treats them as equal.
    EXPECT_EQ(differs([](JournalReplay& r) { r.items.at("i1").fields.erase("link"); }), "item i1 link: - vs (missing)");
    EXPECT_EQ(differs([](JournalReplay& r) { r.items.at("i1").fields["title"] = SyncValue::number(2); }),
              "item i1 title: \"b\" vs #2.0");
    EXPECT_EQ(differs([](JournalReplay& r) { r.items.at("i1").tags.insert("t0"); }), "item i1 tags [t1] vs [t0, t1]");
    EXPECT_EQ(differs([](JournalReplay& r) { r.items.at("i2").comments["c"] = textValue("x"); }),
              "item i2 comments [] vs [c]");
    EXPECT_EQ(differs([](JournalReplay& r) { r.items.at("i1").machine.clear(); }), "item i1 machine");
    EXPECT_EQ(differs([](JournalReplay& r) { r.boards["b2"] = {}; }).substr(0, 7), "boards ");
    // For tags only the two sizes are told, so a changed name reads 1 vs 1.
    EXPECT_EQ(differs([](JournalReplay& r) { r.tags.at("t1")["name"] = textValue("blue"); }), "tags 1 vs 1");
    EXPECT_EQ(differs([](JournalReplay& r) { r.groups.clear(); }), "groups {g1 {name=\"Work\"}} vs {}");
    EXPECT_EQ(differs([](JournalReplay& r) { r.apply(Kind::thing, "b1/n2", {SyncOp::Remove{}}); }), "(none)");
}

namespace {

LibraryItem item(std::string id, std::string title) {
    LibraryItem made;
    made.id = std::move(id);
    made.kind = "image";
    made.title = std::move(title);
    made.file = made.id + ".png";
    return made;
}

} // namespace

TEST(JournalReplay, libraryAgainstItsJournal) {
    Manifest start;
    start.folders = {"Posters", "Type"};
    LibraryItem poster = item("i1", "Poster");
    poster.folder = "Posters";
    poster.tags = {"red"};
    poster.notes = {JSONValue::object(JSONObject::fromMembers({{"text", JSONValue::string("Nice")}}))};
    start.items.push_back(poster);
    start.items.push_back(item("i2", "Loose"));
    start.tags = {"red"};
    NameIds::Catalogue ids;
    ids.boards = {{"Posters", "b1"}, {"Type", "b2"}};
    ids.tags = {{"red", "t1"}};
    // Replays the journal over start and compares the result with disk. boardIDs is the map that
    // gives replayed board ids their names; it equals the one in ids unless a case passes its own.
    const auto mismatch = [&](const Manifest& disk, const std::vector<SyncChange>& journal = {},
                              std::optional<TextMap> boardIDs = std::nullopt) {
        return JournalReplay::libraryMismatch(start, ids, journal, disk, boardIDs.value_or(ids.boards))
            .value_or("(none)");
    };
    EXPECT_EQ(mismatch(start), "(none)");

    const auto edited = [&](const std::function<void(LibraryItem&)>& edit, std::size_t at = 0) {
        Manifest disk = start;
        std::vector<LibraryItem> items(disk.items.begin(), disk.items.end());
        edit(items[at]);
        disk.items = ItemList(items);
        return disk;
    };
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.starred = true; })), "item i1 star");
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.title = "Renamed"; })), "item i1 title");
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.deleted = true; })), "item i1 trash");
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.url = "https://example.com/"; })), "item i1 link");
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.folder = "Type"; })), "item i1 board Posters vs Type");
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.tags = {"blue", "red"}; })), "item i1 tags [red] vs [blue, red]");
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.notes.clear(); })), "item i1 comments");
    // b1 has no name in this map, so the replayed board reads none although the disk says Posters.
    EXPECT_EQ(mismatch(start, {}, TextMap{{"Type", "b2"}}), "item i1 board none vs Posters");

    Manifest fewer = start;
    fewer.items = ItemList(std::vector<LibraryItem>{poster});
    EXPECT_EQ(mismatch(fewer), "2 items read, 1 on disk");
    Manifest reordered = start;
    // The order of items isn't compared, but the order of boards below is.
    reordered.items = ItemList(std::vector<LibraryItem>{item("i2", "Loose"), poster});
    EXPECT_EQ(mismatch(reordered), "(none)");
    Manifest boardsSwapped = start;
    boardsSwapped.folders = {"Type", "Posters"};
    EXPECT_EQ(mismatch(boardsSwapped), "boards [Posters, Type] vs [Type, Posters]");

    // A star the journal recorded agrees with the starred item on disk.
    SyncChange star{
        ChangeID{"A", 5, 1}, Stamp{1000, 0, "A"}, {Kind::item, "i1"}, setOp("starred", SyncValue::flag(true))};
    EXPECT_EQ(mismatch(edited([](LibraryItem& i) { i.starred = true; }), {star}), "(none)");
    // A link-free item whose view has no "url" at all never agrees.
    SyncChange noLink{ChangeID{"A", 5, 2}, Stamp{1000, 1, "A"}, {Kind::item, "i2"}, {SyncOp::Forget{}}};
    // Forgetting i2 and creating i3 keeps both sides at two items; with unequal counts the text
    // would tell the counts, not the field. This create sets no link.
    SyncChange bare{
        ChangeID{"A", 6, 1},
        Stamp{1000, 2, "A"},
        {Kind::item, "i3"},
        create({{"title", textValue("Bare")}, {"starred", SyncValue::flag(false)}, {"trash", SyncValue::flag(false)}})};
    Manifest bareDisk = start;
    bareDisk.items = ItemList(std::vector<LibraryItem>{poster, item("i3", "Bare")});
    EXPECT_EQ(mismatch(bareDisk, {noLink, bare}), "item i3 link");
}

namespace {

struct CanvasLibrary : Folder {
    // The folder exists by now, as the base constructor runs first. The cache is dropped after the
    // write so that the next lookup can't answer from older ids.
    CanvasLibrary() {
        NameIds::Catalogue ids;
        ids.boards = {{"Ideas", "b1"}};
        NameIds::write(ids, path);
        NameIds::forgetCached();
        counter = 0;
    }
    // Gives each thing kind note and x 10, the same fields as makeThing, so that a canvas differs
    // from freshly made things only in ids and order.
    void saveCanvas(const std::vector<std::string>& thingIDs) const {
        std::vector<BoardCanvas::Thing> things;
        for (const auto& id : thingIDs)
            things.push_back({JSONObject::fromMembers(
                {{"id", JSONValue::string(id)}, {"kind", JSONValue::string("note")}, {"x", JSONValue::integer(10)}})});
        fs::create_directories(path / "canvas");
        std::ofstream(path / "canvas" / BoardCanvas::fileName("Ideas"), std::ios::binary)
            << BoardCanvas::jsonObject("Ideas", things, {});
    }
    // Keeps the whole journal in journalText and writes it anew each time, because write replaces
    // the file. The counter gives each change an id of its own; logic is always 0, so wall is what
    // sets the order in time.
    void record(std::int64_t wall, Kind kind, std::string id, SyncOp op) {
        journalText +=
            line(SyncChange{ChangeID{"A", 1, ++counter}, Stamp{wall, 0, "A"}, {kind, std::move(id)}, std::move(op)});
        write("A/canvas.jsonl", journalText);
    }
    void makeThing(std::int64_t wall, const std::string& id) {
        record(wall, Kind::thing, "b1/" + id, create({{"kind", textValue("note")}, {"x", SyncValue::number(10)}}));
    }
    std::string mismatch() const { return JournalReplay::canvasMismatch(path, "Ideas", {}).value_or("(none)"); }

    std::uint64_t counter;
    std::string journalText;
};

} // namespace

TEST(JournalReplay, canvasAgainstItsJournal) {
    {
        Folder bare;
        EXPECT_EQ(JournalReplay::canvasMismatch(bare.path, "Ideas", {}), "no id for Ideas");
    }
    CanvasLibrary library;
    EXPECT_EQ(library.mismatch(), "(none)");
    library.makeThing(1000, "n1");
    library.makeThing(2000, "n2");
    library.makeThing(2000, "n0");
    // The unknown id gone is passed over, and n0, which the list doesn't name, follows the kept
    // ones: n2, n1, n0.
    library.record(2500, Kind::board, "b1", setOp("canvasOrder", textValue(R"(["n2","gone","n1"])")));
    // Kept order first; n0 after them.
    library.saveCanvas({"n2", "n1", "n0"});
    EXPECT_EQ(library.mismatch(), "(none)");
    library.saveCanvas({"n1", "n2", "n0"});
    EXPECT_EQ(library.mismatch(), "order on disk [n1, n2, n0] vs replayed [n2, n1, n0]");

    // Removed, then restored after the last order: it sorts after the kept ones by its restore.
    library.record(3000, Kind::thing, "b1/n2", {SyncOp::Remove{}});
    library.saveCanvas({"n1", "n0"});
    EXPECT_EQ(library.mismatch(), "(none)");
    // n2 was in the order stored at 2500, but its restore at 3500 is later, so it loses that
    // place: n1 is kept, then comes n0 from 2000, then n2 from 3500.
    library.record(3500, Kind::thing, "b1/n2", {SyncOp::Restore{}});
    library.saveCanvas({"n1", "n0", "n2"});
    EXPECT_EQ(library.mismatch(), "(none)");

    // Forgotten stays out even when restored; a held thing counts only when it is on disk.
    library.record(4000, Kind::thing, "b1/n0", {SyncOp::Forget{}});
    library.record(4100, Kind::thing, "b1/n0", {SyncOp::Restore{}});
    // n3 is made at 4200, after n2's restore, and so comes last. Marked as held, it raises no
    // difference whether the canvas leaves it out or shows it.
    library.makeThing(4200, "n3");
    library.write("A/held.jsonl", Journal::heldLine("absent", std::string("thing"), {"b1/n3"}) + "\n");
    library.saveCanvas({"n1", "n2"});
    EXPECT_EQ(library.mismatch(), "(none)");
    library.saveCanvas({"n1", "n2", "n3"});
    EXPECT_EQ(library.mismatch(), "(none)");

    // Fields: none on one side and missing on the other agree; a different value does not.
    library.record(4300, Kind::thing, "b1/n3", setOp("color", SyncValue::none()));
    EXPECT_EQ(library.mismatch(), "(none)");
    // Now a value differs: saveCanvas wrote 10 and the journal says 11. The text lists color=- as
    // well, although that raised no difference on its own.
    library.record(4400, Kind::thing, "b1/n3", setOp("x", SyncValue::number(11)));
    EXPECT_EQ(library.mismatch(), "n3: disk {kind=\"note\",x=#10.0} vs replayed {color=-,kind=\"note\",x=#11.0}");
}
