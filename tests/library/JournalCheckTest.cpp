/*
 * Changes a library's list behind the program's back and checks what the journal makes of it. The
 * last list known to this machine is kept as a base, and an open or a read for change compares the
 * list on disk with it. A difference that can be explained is journalled as outside changes and
 * becomes the new base; a list that cannot be checked holds the library and leaves journal and
 * base alone. The fixture acts out relaunches by forgetting state in memory, and sums the journal
 * up as short words so that order can be compared.
 */
#include "library/JournalCheck.h"

#include "base/JSONParser.h"
#include "JournalFixture.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalReading.h"
#include "library/JournalTurn.h"
#include "library/LibraryLine.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "platform/CrashLog.h"
#include "records/SyncCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

using namespace roza;

namespace {

struct JournalCheckTest : JournalFixture {
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    // A relaunch: the bases waiting to be written are written first.
    static void forget() {
        // Bases are written after a delay, so one may still be waiting here. It has to reach the
        // disk before the state is dropped, or the next open would compare with an older base.
        Journal::flushBasesAtExit();
        JournalFixture::forget();
    }

    // A read for change with nothing saved after it.
    void readForChange() const {
        // The library's line is held for the read, which is what makes it a read for change and
        // sets off the comparison with the base.
        LibraryLine::Guard line(library.root);
        store.readManifest();
    }

    // With no identity cached for this root the result is an empty one, and everything below that
    // builds a path from its mac would look in the wrong place. Tests that call forget therefore
    // save the mac first or load the identity again.
    SyncIdentity identity() const { return SyncIdentity::cached(library.root).value_or(SyncIdentity{}); }
    std::string key() const { return Journal::libraryKey(library.root, identity().mac); }

    // Every line of this machine's segments of the library, in file order.
    std::vector<std::string> journal() const { return journal(identity().mac); }
    // A missing folder gives an empty list and not a failure. Subfolders are not entered, so
    // canvas segments are left out.
    std::vector<std::string> journal(const std::string& mac) const {
        std::vector<std::string> out;
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator entry(Journal::journalFolder(library.root) / mac, error), end;
             !error && entry != end; entry.increment(error))
            if (entry->path().extension() == ".jsonl") files.push_back(entry->path());
        // Directory order is unspecified; sorting by path makes two readings of the same folder
        // comparable.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // Text after the last newline is dropped, so a half-written line never shows up as a
            // line.
            auto text = readFile(file);
            for (std::size_t start = 0, end; text && (end = text->find('\n', start)) != std::string::npos;
                 start = end + 1)
                out.push_back(text->substr(start, end - start));
        }
        return out;
    }
    // Gives nothing for a line that is not a change, such as a saved or outside mark, and summary
    // uses that to tell them apart.
    static std::optional<SyncChange> change(const std::string& line) {
        JSONParser parser;
        auto root = parser.parse(line);
        if (!root) return std::nullopt;
        auto decoded = readSyncChange(*root);
        if (auto* made = std::get_if<SyncChange>(&decoded)) return *made;
        return std::nullopt;
    }
    // A short word for each line: "create i1", "set starred i1", "name b…", "outside", "saved", ...
    std::vector<std::string> summary(const std::vector<std::string>& since = {}) const {
        std::vector<std::string> out;
        // Lines are matched by their whole text, so passing an earlier journal() leaves just what
        // was added since.
        std::set<std::string> old(since.begin(), since.end());
        for (const std::string& line : journal()) {
            if (old.count(line)) continue;
            if (auto made = change(line)) {
                // An operation without a word here gives an empty one and is left out. A test that
                // expects an exact summary therefore does not see such changes.
                std::string word = std::visit(
                    [](const auto& op) -> std::string {
                        using Op = std::decay_t<decltype(op)>;
                        if constexpr (std::is_same_v<Op, SyncOp::Create>)
                            return "create";
                        else if constexpr (std::is_same_v<Op, SyncOp::Set>)
                            return "set " + op.field;
                        else if constexpr (std::is_same_v<Op, SyncOp::TagAdd>)
                            return "tag+ " + op.tag;
                        else if constexpr (std::is_same_v<Op, SyncOp::TagRemove>)
                            return "tag- " + op.tag;
                        else
                            return "";
                    },
                    made->op.value);
                if (!word.empty()) out.push_back(word + " " + made->target.id);
            } else if (line.find("\"outside\":") != std::string::npos) {
                out.push_back("outside");
            } else if (line.find("\"saved\":") != std::string::npos) {
                out.push_back("saved");
            }
        }
        return out;
    }
    std::optional<std::string> heldReason() const {
        std::lock_guard guard(Journal::state().lock);
        // This is the reason kept in memory; holdRecord reads the one on disk. A hold sets both,
        // and its end must clear both.
        auto found = Journal::state().heldLibraries.find(key());
        if (found == Journal::state().heldLibraries.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> holdRecord() const {
        return readFile(SyncIdentity::syncFolder(library.root) / "held" / (identity().mac + ".json"));
    }
    // Writes out a waiting base first, so the text is the newest. The marker stands for a missing
    // file, which an empty file would not give.
    std::string baseText() const {
        Journal::flushBasesAtExit();
        return readFile(Journal::baseFile(identity().mac)).value_or("<none>");
    }
    std::vector<std::string> crashNotes() const {
        std::vector<std::string> notes;
        // Each note is cut from the word journal onward, which drops the varying start of the log
        // line. Only the last 50 lines are looked at, so a test that needs exact notes removes the
        // log first.
        for (const std::string& line : CrashLog::lastLines(CrashLog::url(), 50))
            if (line.find("note: journal: ") != std::string::npos) notes.push_back(line.substr(line.find("journal: ")));
        return notes;
    }
    std::string idOf(NameIds::Kind kind, const std::string& name) const {
        auto catalogue = NameIds::read(library.root);
        // The two markers keep a catalogue that does not read apart from a name that is not in it.
        if (!catalogue) return "<unreadable>";
        auto found = catalogue->ids(kind).find(name);
        return found == catalogue->ids(kind).end() ? "<none>" : found->second;
    }

    // Two items on one board, the list most tests start from. As it is taken as found, i1 and i2
    // never appear as created.
    Manifest starter() const {
        Manifest manifest;
        manifest.items = {item("i1"), item("i2")};
        manifest.items.changing(0).folder = "Moodboard";
        manifest.items.changing(1).folder = "Moodboard";
        manifest.folders = {"Moodboard"};
        return manifest;
    }
};

} // namespace

TEST_F(JournalCheckTest, aListChangedByAnotherProgramBetweenTwoSavesIsJournalledBeforeTheOwnChange) {
    writeList(starter());
    edit([&](Manifest& m) { m.items.push_back(item("i3")); });
    ASSERT_EQ(summary(), (std::vector<std::string>{"create i3", "saved"}));

    // Another program stars a picture and adds one.
    Manifest outside = onDisk();
    // This goes to the disk without the store, so the program can learn of it only by comparing
    // the list with its base.
    outside.items.changing(0).starred = true;
    outside.items.push_back(item("x1"));
    writeList(outside);

    // The edit reads the list before it saves. That read journals the star, x1 and the outside
    // mark, and the edit's own lines follow. Without the check, the star and x1 would be lost or
    // pass for the program's own work.
    edit([&](Manifest& m) { m.items.push_back(item("i4")); });
    EXPECT_EQ(summary(), (std::vector<std::string>{"create i3", "saved", "set starred i1", "create x1", "outside",
                                                   "create i4", "saved"}));
    // After the save the base has to match the list again, or the next check would report the
    // program's own change as an outside one.
    EXPECT_EQ(baseText(), listText());
    EXPECT_FALSE(heldReason());
}

TEST_F(JournalCheckTest, aLibraryOpenedAsThisMacLeftItRecordsNothingAndWritesNoBase) {
    writeList(starter());
    edit([&](Manifest& m) { m.items.changing(0).starred = true; });
    auto before = journal();
    // The edit's base may still be waiting. Written later, it would change the stamp and look like
    // a write made by the open.
    Journal::flushBasesAtExit();
    // Stamps are compared because equal text alone could not show that the base was written again.
    auto baseStampBefore = Journal::fileStamp(Journal::baseFile(identity().mac));
    forget(); // a relaunch
    Journal::prepareLibrary(library.root);
    EXPECT_EQ(journal(), before);
    EXPECT_EQ(Journal::fileStamp(Journal::baseFile(identity().mac)), baseStampBefore);
}

// While a launch holds the bases, the list a first open finds becomes its base only once the hold
// ends: it comes due and waits, unwritten, and the release writes it; a flush writes it held or not.
TEST_F(JournalCheckTest, theListAFirstOpenFindsWhileTheBasesAreHeldIsTakenOnceTheyAreReleased) {
    // Polls every 10 milliseconds for up to twenty quiet periods, and asks once more at the end so
    // that a condition met at the deadline still counts. The condition takes any lock it needs
    // itself; none is held during the sleep.
    const auto waitFor = [](const std::function<bool()>& holds) {
        const auto until = std::chrono::steady_clock::now() + Journal::kQuietBeforeBase * 20;
        while (!holds() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return holds();
    };
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "flushed");
        writeList(starter());
        Journal::holdBases();
        Journal::prepareLibrary(library.root);
        const std::string mac = identity().mac;
        // Waits until the base has come due and been set aside. Checking for a missing base any
        // earlier would pass merely because the quiet period had not ended.
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard guard(Journal::state().lock);
            return Journal::state().dueWhileHeld.count(mac) > 0;
        }));
        EXPECT_FALSE(Journal::hasBase(mac));
        if (released) {
            Journal::releaseBases();
            EXPECT_TRUE(waitFor([&] { return Journal::hasBase(mac); }));
        } else {
            Journal::flushBasesAtExit();
            // A flush writes the base but does not end the hold; that still takes a release.
            EXPECT_TRUE(Journal::basesHeld());
        }
        EXPECT_EQ(Journal::baseStamp(mac), Journal::fileStamp(library.root / "library.json"));
        EXPECT_EQ(readFile(Journal::baseFile(mac)), listText());
        Journal::releaseBases();
        // The second round must be a first open again, so the base written in this one is removed.
        Journal::forgetBase(mac);
        forget();
    }
}

TEST_F(JournalCheckTest, anOlderVersionsEditsAreRecordedAtTheNextOpen) {
    writeList(starter());
    edit([&](Manifest& m) { m.items.push_back(item("i3")); });
    // Looked up before the rename, to show later that the new name took over this id.
    const std::string boardId = idOf(NameIds::Kind::board, "Moodboard");
    forget();

    // While the program was closed: three items added, two starred, the board renamed.
    Manifest older = onDisk();
    for (std::string id : {"n1", "n2", "n3"}) older.items.push_back(item(id));
    older.items.changing(0).starred = true;
    older.items.changing(1).starred = true;
    // A board's name stands both in the folder list and on its items, so a rename has to change
    // both.
    older.folders = {"Mood"};
    for (auto& it : older.items.changing())
        if (it.folder) it.folder = "Mood";
    writeList(older);

    // Loaded before the journal is read, since journal() finds its folder through the cached
    // identity.
    SyncIdentity::ofLibrary(library.root, true);
    auto earlier = journal();
    Journal::prepareLibrary(library.root);
    // The rename comes first, as one change of the board's name and not as a new board with its
    // items moved. Changed fields, created items and the outside mark follow.
    EXPECT_EQ(summary(earlier), (std::vector<std::string>{"set name " + boardId, "set starred i1", "set starred i2",
                                                          "create n1", "create n2", "create n3", "outside"}));
    EXPECT_EQ(idOf(NameIds::Kind::board, "Mood"), boardId);
    EXPECT_EQ(baseText(), listText());

    // An outside change found and based is not found again at the next open.
    auto after = journal();
    forget();
    Journal::prepareLibrary(library.root);
    EXPECT_EQ(journal(), after);
}

TEST_F(JournalCheckTest, aSaveAnotherProcessJournalledIsNotRecordedAgain) {
    writeList(starter());
    edit([&](Manifest& m) { m.items.push_back(item("i3")); });
    // Another process of the program saves and journals its save; this one knows nothing of it.
    Manifest theirs = onDisk();
    theirs.items.changing(1).starred = true;
    // Stars i2 without a journal line for the star itself, so recording the difference here would
    // add one.
    writeList(theirs);
    // Goes into another segment of the same mac's folder. The stamp of the list file is what ties
    // the line to this save; the wall of 1 shows that its time plays no part.
    Journal::appendLines(
        {"{\"by\":\"app\",\"saved\":\"" + Journal::fileStamp(library.root / "library.json") + "\",\"wall\":1}"},
        Journal::journalFolder(library.root) / identity().mac / "other.jsonl");
    auto before = summary();
    readForChange();
    EXPECT_EQ(summary(), before);
    EXPECT_FALSE(heldReason());
}

TEST_F(JournalCheckTest, listsThatCannotBeCheckedHoldTheLibrary) {
    struct Case {
        std::string name;
        std::function<void(JournalCheckTest&)> change;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"emptied", [](JournalCheckTest& t) { t.writeList(Manifest{}); }, "index-emptied"},
        {"unreadable", [](JournalCheckTest& t) { t.library.write("library.json", "{\"items\": [ {\"id\": "); },
         "index-unreadable"},
        {"ids unreadable",
         [](JournalCheckTest& t) {
             Manifest m = t.onDisk();
             // The list has to differ from the base as well, so that there are changes to record
             // and the ids are needed.
             m.items.changing(0).starred = true;
             t.writeList(m);
             t.library.write(".roza-sync/ids.json", "not a catalogue");
         },
         "ids-unreadable"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        forget();
        // Each case starts from a new library, so a hold record or journal from the case before
        // cannot satisfy the checks.
        fs::remove_all(library.root);
        fs::create_directories(library.root);
        writeList(starter());
        edit([&](Manifest& m) { m.items.push_back(item("i3")); });
        const std::string base = baseText();
        const std::string mac = identity().mac;
        forget();
        // Done after forget, so the damage is met by the next open and not by a running program.
        test.change(*this);
        auto before = journal(mac);
        Journal::prepareLibrary(library.root);
        // The same identity must come back after the relaunch, or the journal and base below would
        // be read from another mac's files.
        ASSERT_EQ(identity().mac, mac);
        EXPECT_EQ(heldReason(), test.reason);
        auto record = holdRecord();
        ASSERT_TRUE(record);
        EXPECT_NE(record->find("\"reason\":\"" + test.reason + "\",\"v\":1}"), std::string::npos) << *record;
        // A hold must not touch the journal or the base: the base is still the last good list, the
        // one to compare with once the library can be checked again.
        EXPECT_EQ(journal(), before);
        EXPECT_EQ(baseText(), base);
    }
}

TEST_F(JournalCheckTest, aListEmptiedWhileRunningHoldsSavesUntilTheSameFileComesBack) {
    writeList(starter());
    edit([&](Manifest& m) { m.items.push_back(item("i3")); });
    fs::path list = library.root / "library.json";
    fs::path aside = library.root / "aside.json";
    // Moved aside and not copied, because the test needs this very file back and not one with
    // equal text.
    fs::rename(list, aside);
    writeList(Manifest{});
    readForChange();
    EXPECT_EQ(heldReason(), "index-emptied");
    auto before = journal();
    // The save goes into the emptied list, which the rename below replaces, so the tag does not
    // return with the file.
    edit([&](Manifest& m) { m.tags.push_back("while held"); });
    EXPECT_EQ(journal(), before) << "saves of a held library are not journalled";

    fs::rename(aside, list); // the very same file comes back
    readForChange();
    EXPECT_FALSE(heldReason());
    EXPECT_FALSE(holdRecord());
    // The returning file is the one the base was taken from, so lifting the hold leaves nothing to
    // record.
    EXPECT_EQ(journal(), before);
    edit([&](Manifest& m) { m.items.changing(0).starred = true; });
    auto all = summary();
    // The last two lines are enough to show that journalling goes on after the hold.
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"set starred i1", "saved"}));
}

TEST_F(JournalCheckTest, aFirstOpenOfAnUnreadableListHoldsWithoutBaseAndTheListReadingAgainIsTakenSilently) {
    library.write("library.json", "{\"items\": [");
    Journal::prepareLibrary(library.root);
    EXPECT_EQ(heldReason(), "index-unreadable");
    // Text that does not read must not become the base, or later checks would compare with it.
    EXPECT_FALSE(Journal::hasBase(identity().mac));
    writeList(starter());
    Journal::prepareLibrary(library.root);
    EXPECT_FALSE(heldReason());
    EXPECT_EQ(baseText(), listText());
    // With no base to compare with, the two starter items are taken as found and not journalled as
    // created.
    EXPECT_TRUE(summary().empty());
}

TEST_F(JournalCheckTest, aListStillInTheCloudHoldsTheLibrary) {
    writeList(starter());
    Journal::prepareLibrary(library.root);
    forget();
    // The name iCloud gives to the placeholder of a file that is not downloaded. library.json is
    // not removed here, so the placeholder alone is enough to hold the library.
    library.write(".library.json.icloud", "");
    Journal::prepareLibrary(library.root);
    EXPECT_EQ(heldReason(), "index-missing");
}

TEST_F(JournalCheckTest, aCorruptOrLostBaseIsNotedAndTheListTakenAsFound) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& base)> damage;
        bool journalled; // whether this machine journalled the library before
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {"corrupt",
         [](const fs::path& base) {
             // Cut short in place: the same file, its stamp kept with it.
             auto text = readFile(base).value_or("");
             // This mode opens without truncating, so the one byte written replaces the first and
             // the rest stays. The base is then present but no longer parses, which sets this case
             // apart from a lost one.
             std::FILE* file = std::fopen(base.c_str(), "r+");
             ASSERT_TRUE(file);
             std::fwrite("[", 1, 1, file);
             std::fclose(file);
             (void)text;
         },
         true,
         {"journal: a library's base would not read; its list is taken as found"}},
        {"lost",
         [](const fs::path& base) { fs::remove(base); },
         true,
         {"journal: a library's base was lost; its list is taken as found"}},
        {"lost, never journalled", [](const fs::path& base) { fs::remove(base); }, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        forget();
        fs::remove_all(library.root);
        fs::create_directories(library.root);
        // Notes are compared exactly, so those of the case before have to go.
        fs::remove(CrashLog::url());
        writeList(starter());
        // An edit leaves lines in the journal, while preparing alone makes a base without any. A
        // lost base is noted in the first case and passes without a note in the second.
        if (test.journalled)
            edit([&](Manifest& m) { m.items.changing(0).starred = true; });
        else
            Journal::prepareLibrary(library.root);
        // The base must be on disk before it can be damaged; a waiting one would be written over
        // the damage by forget.
        Journal::flushBasesAtExit();
        test.damage(Journal::baseFile(identity().mac));
        Manifest outside = onDisk();
        // With a good base this would be journalled as the creation of x1. Without one it cannot
        // be told from what was there before, so it goes into the new base unrecorded.
        outside.items.push_back(item("x1"));
        writeList(outside);
        const std::string mac = identity().mac;
        auto before = journal(mac);
        forget();
        Journal::prepareLibrary(library.root);
        EXPECT_EQ(crashNotes(), test.notes);
        EXPECT_EQ(journal(), before) << "nothing is recorded as outside";
        EXPECT_EQ(baseText(), listText());
    }
}
