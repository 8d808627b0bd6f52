/*
 * Checks merging another library folder into the open one, and restoring from one, from the plan
 * through the run to what is left on disk. A test builds a source list with its files, runs the
 * import with merging on or off, then compares the returned summary with the library read back.
 * Repeats are told by file fingerprints and by normalised link keys, so it matters in many
 * fixtures whether a record carries its hash. Reports are gathered under a lock. The archive job
 * is one shared object, so a test that begins or claims it must let it go again.
 */
#include "cloud/LibraryArchive.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "cloud/ArchiveJob.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/LinkKey.h"
#include "intake/SaveThumbnails.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/TempLibrary.h"
#include "support/MemoryLimit.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace roza;
using namespace roza::LibraryArchive;
namespace fs = std::filesystem;

namespace {

// A source folder laid out like a library: a list and its files.
struct SourceFolder : TempLibrary {
    // The functions that add an item return a reference into this vector. The next item added may
    // move the storage, so set further fields on the reference at once and don't keep it.
    std::vector<JSONValue> items;
    // Top-level fields of the list other than items, such as folder_colors. A save works on a
    // copy, so it can be repeated.
    JSONObject extra;

    // A picture of its own content (the level), recorded with or without its fingerprint.
    JSONObject& picture(const std::string& title, const std::string& file, int level, bool recordHash = true) {
        // The pair level % 7 and level / 7 is different for each level, so no two levels share a
        // size even where the grey value wraps. Level 600 gives 13 by 93 pixels with grey 88 (600
        // - 512), and level 88 has the same grey at 12 by 20.
        const std::string bytes = test::greyPNG(8 + level % 7, 8 + level / 7, std::uint8_t(level));
        write("files/" + file, bytes);
        JSONObject item;
        item.set("id", JSONValue::string("src-" + std::to_string(items.size())));
        item.set("kind", JSONValue::string("image"));
        item.set("title", JSONValue::string(title));
        item.set("file", JSONValue::string(file));
        // With no hash in the record, a repeat of this picture can be told only from the bytes of
        // its file.
        if (recordHash) item.set("hash", JSONValue::string(*sha256HexOfFile(root / "files" / file)));
        items.push_back(JSONValue::object(std::move(item)));
        return *items.back().objectValue();
    }
    // Pictures titled "Picture 0" to "Picture <count - 1>", in that order, and the list saved.
    void numberedPictures(int count) {
        for (int i = 0; i < count; ++i)
            picture("Picture " + std::to_string(i), "p" + std::to_string(i) + ".png", i + 1);
        save();
    }
    JSONObject& entry(JSONObject item) {
        items.push_back(JSONValue::object(std::move(item)));
        return *items.back().objectValue();
    }
    // Items and extra fields reach library.json only through this call, so it comes after the last
    // change to either.
    void save() {
        JSONObject list = extra;
        list.set("items", JSONValue::array(items));
        write("library.json", JSONValue::object(std::move(list)).encoded());
    }
};

struct OpenLibrary : TempLibrary {
    OpenLibrary() { LibraryStore(root).ensureLibrary(); }
    Manifest manifest() const { return LibraryReading(root).manifest(); }
    std::vector<LibraryItem> live() const {
        std::vector<LibraryItem> out;
        for (const auto& item : manifest().items)
            if (!item.deleted) out.push_back(item);
        return out;
    }
};

// A library record of the open library, titled after its id.
LibraryItem record(const std::string& id, const std::string& kind, const std::string& file) {
    LibraryItem item;
    item.id = id;
    item.kind = kind;
    item.title = "Item " + id;
    item.file = file;
    item.size = "1 KB";
    item.format = "PNG";
    item.date = "Jan 5, 2025";
    return item;
}

// A folder source that counts what is read of it.
struct CountingSource : FolderSource {
    using FolderSource::FolderSource;
    // Mutable because copyFile is const, and atomic so that copies made on several threads would
    // still be counted right.
    mutable std::atomic<int> copies{0};
    void copyFile(const std::string& name, const fs::path& destination) const override {
        ++copies;
        FolderSource::copyFile(name, destination);
    }
};

// One call of the run's report function. The closing report has an empty title; the others carry
// the title of an item.
struct Report {
    std::int64_t done, total;
    std::string title;
};

JSONObject linkEntry(const std::string& title, const std::string& url) {
    JSONObject item;
    item.set("kind", JSONValue::string("link"));
    item.set("title", JSONValue::string(title));
    item.set("url", JSONValue::string(url));
    return item;
}

JSONValue texts(std::vector<std::string> list) {
    JSONValue::Array out;
    for (auto& text : list) out.push_back(JSONValue::string(std::move(text)));
    return JSONValue::array(std::move(out));
}

// Gives the message of a LibraryActionError, or "(no error)" when body returns. An exception that
// is not one passes through and fails the test, so a refusal of the wrong type can't be taken for
// the expected one.
std::string actionError(const std::function<void()>& body) {
    try {
        body();
    } catch (const LibraryActionError& error) {
        return error.what();
    }
    return "(no error)";
}

// How many of the library's live pictures lack their big thumbnail or their grid picture.
int picturesWithoutThumbnails(const OpenLibrary& library) {
    int lacking = 0;
    for (const LibraryItem& item : library.live())
        if (item.kind == "image" && !(fs::is_regular_file(SaveThumbnails::bigThumbPath(library.root, item.file)) &&
                                      fs::is_regular_file(SaveThumbnails::gridThumbPath(library.root, item.file))))
            ++lacking;
    return lacking;
}

ImportSummary run(const OpenLibrary& library, const ArchiveSource& source, bool merging,
                  std::vector<Report>* reports = nullptr, const std::function<void(const Report&)>& each = {}) {
    // This flag is never set, so the run goes to its end. A test that wants to stop a run calls
    // importItems with a flag of its own.
    CancelFlag cancel;
    std::mutex lock;
    return importItems(library.root, source, merging, cancel,
                       [&](std::int64_t done, std::int64_t total, const std::string& title) {
                           // Both the recording and the test's own callback run under this lock,
                           // so a callback may change plain local variables. It must not start a
                           // report on the same run, since the lock is not recursive.
                           std::lock_guard<std::mutex> hold(lock);
                           if (reports) reports->push_back({done, total, title});
                           if (each) each({done, total, title});
                       });
}

} // namespace

TEST(MergePlan, CountsCopiesAndSharedBoards) {
    OpenLibrary library;
    for (const char* board : {"First", "Second", "Third"})
        LibraryStore(library.root).addBoard(true, board, std::nullopt);
    SourceFolder source;
    source.picture("One", "one.png", 10, false).set("folder", JSONValue::string("Third"));
    fs::copy_file(source.root / "files/one.png", source.root / "files/copy.png");
    // Level 10 again, so copy.png holds the same bytes as one.png. Neither record has a hash, so
    // the plan must read both files to find the repeat.
    source.picture("Copy", "copy.png", 10, false).set("folder", JSONValue::string("First"));
    source.picture("Bad name", "../one.png", 11, false);
    JSONObject trashed;
    trashed.set("kind", JSONValue::string("image"));
    trashed.set("file", JSONValue::string("one.png"));
    trashed.set("deleted", JSONValue::boolean(true));
    source.entry(trashed);
    source.entry(linkEntry("Page", "https://a.example/page"));
    // The capital in the host, the closing slash and the fragment all fall away in the link key,
    // which makes this the same page as the entry before it.
    source.entry(linkEntry("Page again", "https://A.example/page/#x"));
    source.entry(linkEntry("Not web", "ftp://a.example/page"));
    JSONObject colors;
    colors.set("Second", JSONValue::string("blue"));
    source.extra.set("folder_colors", JSONValue::object(colors));
    source.extra.set("folders", texts({"Listed only"}));
    source.save();

    const MergePlan plan = planMerge(source.root.string(), library.root);
    // Seven entries less the trashed one. The picture with the unusable name and the ftp link
    // still count as items of the plan.
    EXPECT_EQ(plan.items, 6);
    EXPECT_EQ(plan.duplicates, 2); // the copy of one picture, the second link to one page
    // Names that both libraries use: Third and First through items, Second only through its
    // colour. "Listed only" is missing from the open library and so is no shared board.
    EXPECT_EQ(plan.boards, (std::vector<std::string>{"First", "Second", "Third"}));
}

TEST(MergePlan, RefusesWhatCannotBeMerged) {
    OpenLibrary library;
    TempLibrary other;
    const fs::path link = other.root / "link-to-library";
    fs::create_directory_symlink(library.root, link);
    // The path given differs from the library's own, so the symlink has to be followed before the
    // two are compared.
    EXPECT_EQ(actionError([&] { planMerge(link.string(), library.root); }), "Can't merge a library into itself");
    EXPECT_EQ(actionError([&] { planMerge(other.root.string(), library.root); }), "That folder isn't a Roza library");
    // A folder by the name of library.json is answered like a missing list, while a file that
    // doesn't parse gets a message of its own.
    fs::create_directory(other.root / "library.json");
    EXPECT_EQ(actionError([&] { planMerge(other.root.string(), library.root); }), "That folder isn't a Roza library");
    fs::remove(other.root / "library.json");
    other.write("library.json", "{not json");
    EXPECT_EQ(actionError([&] { planMerge(other.root.string(), library.root); }), "Couldn't read that library");
    other.write("library.json", "{}");
    // An object without items is a valid, empty library: the plan is empty and nothing is refused.
    EXPECT_EQ(planMerge(other.root.string(), library.root), MergePlan{});
}

// A plan reads every file of the source to fingerprint it, minutes for a large one: a stop asked for
// meanwhile ends it at the next chunk of files, "Stopped.", the rest unread.
TEST(MergePlan, AStopEndsThePlanBeforeTheRestOfTheFilesIsRead) {
    OpenLibrary library;
    SourceFolder folder;
    folder.numberedPictures(600);
    struct StoppedMeanwhile : FolderSource {
        using FolderSource::FolderSource;
        std::map<std::string, std::string> fingerprints(const std::vector<std::string>& names) const override {
            read += names.size();
            // Set while the first chunk is being fingerprinted. That chunk is still finished and
            // counted, so read ends above 0, and it stays below 600 only if the plan looks at the
            // flag before it asks for another chunk.
            stop.set();
            return FolderSource::fingerprints(names);
        }
        // Mutable, like the counter, because fingerprints is const in the base class.
        mutable CancelFlag stop;
        mutable std::size_t read = 0;
    } source(folder.root);
    EXPECT_EQ(actionError([&] { planFromSource(source, library.root, source.stop); }), "Stopped.");
    EXPECT_GT(source.read, 0u);
    EXPECT_LT(source.read, 600u);
}

TEST(LibraryArchive, KnownSetsOfALibrary) {
    TempLibrary folder;
    folder.write("files/here.png", "here");
    folder.write("files/also.png", "also");
    folder.write("outside.bin", "outside");
    // Each entry is one case for the reader. Only a true deleted hides an entry, so "yes" keeps h3
    // while h2 goes. Of a doubled key the last value wins: h5 replaces 5, and 5 replaces h6. A
    // hash that is null or a number counts as none, so here.png and also.png are fingerprinted
    // from their bytes. A missing file or an empty name adds nothing, and neither do entries that
    // are not objects.
    const std::string items = R"([
        {"url": "https://A.example/x/", "hash": "h1", "size": 5, "palette": [{"c": "#fff"}]},
        {"hash": "h2", "deleted": true, "url": "https://gone.example"},
        {"hash": "h3", "deleted": "yes", "url": 7},
        {"hash": "h\"4\u00e9", "url": "https://b.example/\u00e9"},
        {"hash": null, "file": "here.png", "id": "p1"},
        {"hash": 5, "hash": "h5", "title": "a \"quoted\" title"},
        {"hash": "h6", "hash": 5, "file": "also.png", "id": "p2"},
        {"file": ")" + (folder.root / "outside.bin").string() +
                              R"("},
        {"file": "missing.png"},
        {"file": "../outside.bin"},
        {"file": ""},
        {"kind": "link", "url": "https://c.example", "deleted": false},
        "not an object", 5, null
    ])";
    // The hash with the quote and the accent is written here in its decoded form, so the reader
    // must undo JSON escapes before it keeps a text.
    const decltype(KnownSets::hashes) hashes = {"h1",
                                                "h3",
                                                "h\"4\u00e9",
                                                "h5",
                                                *sha256HexOfFile(folder.root / "files/here.png"),
                                                *sha256HexOfFile(folder.root / "files/also.png"),
                                                *sha256HexOfFile(folder.root / "outside.bin")};
    // The trashed entry's page and the url that is a number are left out; an explicit deleted of
    // false keeps its link.
    const decltype(KnownSets::linkKeys) linkKeys = {"https://a.example/x",
                                                    normalisedLinkKey("https://b.example/\u00e9"), "https://c.example"};
    folder.write("library.json", R"({"version": 1, "items": )" + items + "}");
    const KnownSets known = knownSets(folder.root);
    EXPECT_EQ(known.linkKeys, linkKeys);
    EXPECT_EQ(known.hashes, hashes);
    // A list cut short, a broken word inside an entry and text after the end. Each refuses the
    // whole list, so the part that could be read, such as h1, is not handed out as if it were
    // everything.
    for (const std::string damaged : {"[", R"({"items": [{"hash": "h1", "size": tru}]})", R"({"items": []} x)"}) {
        folder.write("library.json", damaged);
        EXPECT_EQ(actionError([&] { knownSets(folder.root); }), "Couldn't read that library") << damaged;
    }
    // A list whose root is not an object, or whose items are not a list, knows nothing.
    for (const std::string empty : {R"(["h1"])", R"({"items": {"hash": "h1"}})"}) {
        folder.write("library.json", empty);
        const KnownSets known = knownSets(folder.root);
        EXPECT_TRUE(known.hashes.empty() && known.linkKeys.empty()) << empty;
    }
}

// A list that is a link to a list outside the library reads as no list: what that one holds is not
// taken for the library's.
TEST(LibraryArchive, KnownSetsAreNotReadThroughAListLeadingOutOfTheLibrary) {
    TempLibrary folder, elsewhere;
    elsewhere.write("library.json", R"({"version": 1, "items": [{"id": "x", "hash": "h-elsewhere", "size": "1"}]})");
    fs::create_directories(folder.root);
    fs::create_symlink(elsewhere.root / "library.json", folder.root / "library.json");
    EXPECT_EQ(actionError([&] { knownSets(folder.root); }), "Couldn't read that library");
}

// The open library's known sets come from its records as the read cache holds them: they must be
// what a read of the list's bytes gives, and a list with an entry that is not a record is read from
// its bytes, so that entry counts too.
TEST(LibraryArchive, KnownSetsOfTheRecordsAreThoseOfTheBytes) {
    TempLibrary folder;
    folder.write("files/here.png", "here");
    folder.write("files/sub/deep.png", "deep");
    folder.write("font.ttf", "font");
    Manifest manifest;
    auto add = [&](LibraryItem item) -> LibraryItem& {
        manifest.items.push_back(std::move(item));
        return manifest.items.changing(manifest.items.size() - 1);
    };
    add(record("a", "image", "a.png")).hash = "h1";
    add(record("b", "image", "here.png"));                         // fingerprinted
    add(record("c", "image", "sub/deep.png"));                     // fingerprinted
    add(record("d", "image", "missing.png"));                      // nothing
    add(record("e", "image", "gone.png")).deleted = true;          // in the Trash: nothing
    add(record("f", "font", (folder.root / "font.ttf").string())); // fingerprinted where it lies
    add(record("g", "link", "")).url = "https://A.example/x/#top";
    {
        LibraryItem& link = add(record("h", "link", ""));
        link.url = "https://gone.example";
        link.deleted = true;
    }
    {
        LibraryItem& both = add(record("i", "image", "i.png"));
        both.url = "https://i.example/page";
        both.hash = "h\"2\u00e9";
    }
    add(record("j", "image", "")).hash = "h3";
    {
        LibraryLine::Guard line(folder.root);
        LibraryStore(folder.root).save(manifest);
    }
    const auto same = [](const KnownSets& a, const KnownSets& b) {
        EXPECT_EQ(a.hashes, b.hashes);
        EXPECT_EQ(a.linkKeys, b.linkKeys);
    };
    const KnownSets ofBytes = knownSetsOfBytes(folder.root);
    // Three recorded hashes, those of a, i and j, and three worked out from here.png, sub/deep.png
    // and font.ttf. The missing file and the trashed picture add none.
    EXPECT_EQ(ofBytes.hashes.size(), 6u);
    // Item i is a picture, yet its page counts as a known link; only the trashed link h is left
    // out.
    EXPECT_EQ(ofBytes.linkKeys, (decltype(KnownSets::linkKeys){"https://a.example/x", "https://i.example/page"}));
    same(knownSetsOf(LibraryReading(folder.root).manifest(), folder.root), ofBytes);
    same(knownSets(folder.root), ofBytes);

    // An entry that is no record (its size is not a text) still counts, read from the bytes.
    const std::string bytes = *readFile(folder.root / "library.json");
    const std::size_t items = bytes.find("\"items\"");
    ASSERT_NE(items, std::string::npos);
    const std::size_t open = bytes.find('[', items);
    // Spliced in as text because a record's size is a string and can't hold the number 5. The
    // comma after the new entry relies on the list already holding others.
    folder.write("library.json", bytes.substr(0, open + 1) +
                                     R"({"hash": "h9", "size": 5, "url": "https://nine.example"},)" +
                                     bytes.substr(open + 1));
    // Makes sure the new entry really is one the records can't show; otherwise the comparison
    // below would never reach the path that reads the bytes.
    ASSERT_EQ(LibraryReading::sharedList(folder.root)->unreadableItems.size(), 1u);
    const KnownSets mixed = knownSets(folder.root);
    EXPECT_TRUE(mixed.hashes.contains("h9") && mixed.hashes.contains("h1"));
    EXPECT_TRUE(mixed.linkKeys.contains("https://nine.example"));
    same(mixed, knownSetsOfBytes(folder.root));
}

// A run works the open library's known sets out while it reads the source, and keeps nothing of
// them: a merge or restore that brings nothing, the source's copy of a picture here included,
// leaves the library's list as it was (no fingerprint written, no change for sync to carry). A
// library whose list can't be read gives the list's refusal.
namespace {

// The library holds one picture, "mine", whose record has no fingerprint yet.
void holdsOneUnprintedPicture(OpenLibrary& library) {
    library.write("files/mine.png", test::greyPNG(9, 9, 40));
    Manifest manifest = library.manifest();
    manifest.items.push_back(record("mine", "image", "mine.png"));
    LibraryLine::Guard line(library.root);
    LibraryStore(library.root).save(manifest);
}

} // namespace

TEST(LibraryArchive, ARunThatBringsNothingLeavesTheLibraryAsItWas) {
    struct Case {
        const char* name;
        std::function<void(SourceFolder&, const OpenLibrary&)> fill;
        // How many of the source's items the run must report as already here; the rest of the
        // expected summary stays at its defaults.
        std::int64_t duplicates;
    };
    const Case cases[] = {
        {"no items", [](SourceFolder& source, const OpenLibrary&) { source.write("library.json", "{}"); }, 0},
        {"an empty list",
         [](SourceFolder& source, const OpenLibrary&) { source.write("library.json", R"({"items": []})"); }, 0},
        {"the picture here",
         [](SourceFolder& source, const OpenLibrary& library) {
             // The source gets the record but no files/mine.png, so the repeat must be told by the
             // recorded hash alone. That works only if the run fingerprints the library's own
             // picture, whose record has no hash.
             JSONObject item;
             item.set("kind", JSONValue::string("image"));
             item.set("title", JSONValue::string("Mine"));
             item.set("file", JSONValue::string("mine.png"));
             item.set("hash", JSONValue::string(*sha256HexOfFile(library.root / "files/mine.png")));
             source.entry(std::move(item));
             source.save();
         },
         1},
    };
    for (const Case& each : cases) {
        OpenLibrary library;
        holdsOneUnprintedPicture(library);
        const std::string before = *readFile(library.root / "library.json");
        SourceFolder source;
        each.fill(source, library);
        ImportSummary expected;
        expected.duplicates = each.duplicates;
        EXPECT_EQ(run(library, FolderSource(source.root), true), expected) << each.name;
        EXPECT_EQ(*readFile(library.root / "library.json"), before) << each.name;
        ASSERT_EQ(library.live().size(), 1u) << each.name;
        EXPECT_FALSE(library.live().front().hash.has_value()) << each.name;
    }
    TempLibrary none;
    // Built outside the check below, so a list that can't be read must not throw here; the refusal
    // comes out of take.
    KnownSetsAhead ahead(none.root);
    EXPECT_EQ(actionError([&] { ahead.take(); }), "Couldn't read that library");
}

TEST(LibraryArchive, ARunThatCannotMakeItsFolderLeavesTheLibraryUntouched) {
    OpenLibrary library;
    holdsOneUnprintedPicture(library);
    const std::string before = *readFile(library.root / "library.json");
    SourceFolder source;
    source.write("library.json", R"({"items": []})");
    // The temporary folder lies under a file, so it cannot be made.
    Environment::StandIn temporary{"TMPDIR", (library.root / "files/mine.png").string()};
    EXPECT_EQ(actionError([&] { run(library, FolderSource(source.root), true); }), "Couldn't open the backup");
    EXPECT_EQ(*readFile(library.root / "library.json"), before);
}

TEST(LibraryArchive, MergeKeepsClashingBoardsApart) {
    // Each pass starts with a new library and the same source. A merge brings a board whose name
    // is taken in under a new name, "A (merged)", with its own colour and icon. A restore puts the
    // items on the board that is here and leaves that board's colour and icon as they were.
    for (const bool merging : {true, false}) {
        OpenLibrary library;
        const LibraryStore store(library.root);
        store.addBoard(true, "A", std::string("red"));
        {
            LibraryLine::Guard line(library.root);
            store.setBoardIcon("A", "star");
        }
        for (const char* board : {"X", "Y"}) store.addBoard(true, board, std::nullopt);
        store.makeGroup("G", {"X", "Y"});
        SourceFolder source;
        source.picture("On A", "a.png", 20).set("folder", JSONValue::string("A"));
        source.picture("On P", "p.png", 21).set("folder", JSONValue::string("P"));
        source.picture("On Q", "q.png", 22).set("folder", JSONValue::string("Q"));
        JSONObject colors, icons;
        colors.set("A", JSONValue::string("blue"));
        icons.set("A", JSONValue::string("heart"));
        colors.set("P", JSONValue::string("green"));
        source.extra.set("folder_colors", JSONValue::object(colors));
        source.extra.set("folder_icons", JSONValue::object(icons));
        source.extra.set("folders", texts({"Q", "A", "P"}));
        source.extra.set("tags", texts({"warm", "Warm"}));
        source.extra.set("board_groups", *JSONValue::decode(R"([{"name": "G", "boards": ["P", "Q"]}])"));
        source.save();

        const ImportSummary summary = run(library, FolderSource(source.root), merging);
        EXPECT_EQ(summary.added, 3);
        const Manifest after = library.manifest();
        const std::string a = merging ? "A (merged)" : "A";
        EXPECT_EQ(after.folderColors.at("A"), "red");
        EXPECT_EQ(after.folderIcons.at("A"), "star");
        if (merging) {
            // The library's own boards keep their places, then the source's follow in the order of
            // its list, Q, A, P, with A under its new name.
            EXPECT_EQ(after.folders, (std::vector<std::string>{"A", "X", "Y", "Q", "A (merged)", "P"}));
            EXPECT_EQ(after.folderColors.at("A (merged)"), "blue");
            EXPECT_EQ(after.folderIcons.at("A (merged)"), "heart");
            ASSERT_EQ(after.boardGroups.size(), 2u);
            // Only the group's name clashes. Its boards P and Q were free names, so the group
            // still refers to them unchanged.
            EXPECT_EQ(after.boardGroups[1], (BoardGroup{"G (merged)", {"P", "Q"}}));
        } else {
            EXPECT_EQ(after.folders, (std::vector<std::string>{"A", "X", "Y", "Q", "P"}));
            // On a restore the group of the same name stays as it was and the source's G is not
            // added beside it.
            EXPECT_EQ(after.boardGroups.size(), 1u);
        }
        EXPECT_EQ(after.folderColors.at("P"), "green");
        // Tags that differ only in case are two tags, and both are kept.
        EXPECT_EQ(after.tags, (std::vector<std::string>{"warm", "Warm"}));
        bool found = false;
        for (const auto& item : library.live())
            if (item.title == "On A") {
                found = true;
                EXPECT_EQ(item.folder, a);
            }
        EXPECT_TRUE(found);
    }
}

TEST(LibraryArchive, AStopBetweenChunksKeepsTheFirstChunk) {
    OpenLibrary library;
    SourceFolder source;
    source.numberedPictures(40);
    CancelFlag cancel;
    std::vector<Report> reports;
    std::mutex lock;
    const ImportSummary summary = importItems(library.root, FolderSource(source.root), false, cancel,
                                              [&](std::int64_t done, std::int64_t total, const std::string& title) {
                                                  std::lock_guard<std::mutex> hold(lock);
                                                  reports.push_back({done, total, title});
                                                  // Items are saved in chunks of 32, so Picture 35
                                                  // belongs to the second chunk (32 to 39). By then
                                                  // the first chunk is to be kept and the second
                                                  // dropped whole, even those of its pictures already
                                                  // reported.
                                                  if (title == "Picture 35") cancel.set();
                                              });
    EXPECT_EQ(summary.added, 32);
    // The eight pictures dropped by the stop are not failures; only the cancelled mark tells of
    // them.
    EXPECT_EQ(summary.failed, 0);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(library.live().size(), 32u);
    EXPECT_GE(reports.size(), 33u);
    for (std::size_t at = 1; at < reports.size(); ++at) EXPECT_GE(reports[at].done, reports[at - 1].done);
    for (const Report& report : reports) EXPECT_LE(report.done, report.total);
    // The last report stands at the full count even after a stop, so done can't be read as the
    // number of items added, which is 32 here.
    EXPECT_EQ(reports.back().done, 40);
    // The first chunk's items carry their archived titles.
    std::set<std::string> titles;
    for (const auto& item : library.live()) titles.insert(item.title);
    EXPECT_TRUE(titles.contains("Picture 0") && titles.contains("Picture 31") && !titles.contains("Picture 32"));
    EXPECT_EQ(picturesWithoutThumbnails(library), 0);
}

TEST(LibraryArchive, EveryPictureHasItsThumbnailsByTheLastReport) {
    // The chunks' thumbnails are made while later chunks come in; the run's end waits for them.
    OpenLibrary library;
    SourceFolder source;
    source.numberedPictures(70);
    // Stays -1 if the closing report never comes, so a missing report fails the check as surely as
    // a missing thumbnail.
    int lackingAtTheEnd = -1;
    const ImportSummary summary = run(library, FolderSource(source.root), false, nullptr, [&](const Report& report) {
        // Counted inside the callback, because a look after the run has returned couldn't show
        // that the thumbnails were there before the last report.
        if (report.done == report.total && report.title.empty()) lackingAtTheEnd = picturesWithoutThumbnails(library);
    });
    EXPECT_EQ(summary.added, 70);
    EXPECT_EQ(lackingAtTheEnd, 0);
    EXPECT_EQ(library.live().size(), 70u);
}

TEST(LibraryArchive, UnsafeNamesFailAndTheRunGoesOn) {
    OpenLibrary library;
    SourceFolder source;
    const char* shapes[] = {".hidden", "a/b", "..", "c:d", "tab\tname", "back\\slash"};
    for (int i = 0; i < 60; ++i) {
        JSONObject item;
        item.set("kind", JSONValue::string("image"));
        item.set("title", JSONValue::string("Unsafe " + std::to_string(i)));
        // The number goes on the end of the shape: 0 gives ".hidden0.png", 1 gives "a/b1.png" and
        // 8 gives "..8.png". Each shape comes up ten times.
        item.set("file", JSONValue::string(std::string(shapes[i % 6]) + std::to_string(i) + ".png"));
        source.entry(item);
    }
    source.picture("Fine", "fine.png", 3);
    source.save();
    const ImportSummary summary = run(library, FolderSource(source.root), false);
    EXPECT_EQ(summary.failed, 60);
    // All 60 failures are counted, but only the first 50 titles are kept, in the order of the
    // list.
    ASSERT_EQ(summary.failedTitles.size(), 50u);
    EXPECT_EQ(summary.failedTitles.front(), "Unsafe 0");
    EXPECT_EQ(summary.failedTitles.back(), "Unsafe 49");
    EXPECT_EQ(summary.added, 1);
}

TEST(LibraryArchive, LinksComeWithTheirPreviews) {
    OpenLibrary library;
    SourceFolder source;
    // The same name lies in thumbs and in covers with different contents, so the bytes that arrive
    // show which folder was used: covers comes first.
    source.write("thumbs/noext", "picture");
    source.write("thumbs/old-link.preview.png.thumb.v2.jpg", "picture");
    source.write("covers/noext", "cover");
    auto withPreview = [](JSONObject item, const std::string& image) {
        item.set("previewImage", JSONValue::string(image));
        item.set("previewTitle", JSONValue::string("Preview title"));
        item.set("id", JSONValue::string("link-" + image));
        return item;
    };
    source.entry(withPreview(linkEntry("One", "https://one.example"), "noext"));
    source.entry(withPreview(linkEntry("Two", "https://two.example"), "old-link.preview.png.thumb.v2.jpg"));
    source.entry(withPreview(linkEntry("Three", "https://three.example"), "missing.jpg"));
    // Has the same link key as the first entry once the host's case, the slash and the fragment
    // are gone, so it is the one duplicate. The mail address below is no web link and is the one
    // failure.
    source.entry(linkEntry("Twice", "https://ONE.example/#again"));
    source.entry(linkEntry("Mail", "mailto:someone@example.com"));
    source.save();
    const ImportSummary summary = run(library, FolderSource(source.root), true);
    EXPECT_EQ(summary.added, 3);
    EXPECT_EQ(summary.duplicates, 1);
    EXPECT_EQ(summary.failed, 1);
    std::map<std::string, LibraryItem> byTitle;
    for (const auto& item : library.live()) byTitle[item.title] = item;
    ASSERT_EQ(byTitle.size(), 3u);
    // A preview is stored under the new item's id, not its old name. A source name with no
    // extension gives <id>.preview.jpg, while the long name of the second link gives just
    // <id>.jpg.
    EXPECT_EQ(byTitle["One"].rare().previewImage, byTitle["One"].id + ".preview.jpg");
    EXPECT_EQ(readFile(library.root / "thumbs" / *byTitle["One"].rare().previewImage), std::string("cover"));
    EXPECT_EQ(byTitle["Two"].rare().previewImage, byTitle["Two"].id + ".jpg");
    // A preview file that can't be found costs the link only its picture; the item and its preview
    // title still come in.
    EXPECT_FALSE(byTitle["Three"].rare().previewImage);
    EXPECT_EQ(byTitle["Three"].rare().previewTitle, std::string("Preview title"));
    EXPECT_EQ(byTitle["One"].source, "Imported");
}

TEST(LibraryArchive, ARestoreOfWhatIsHereReadsNoFile) {
    OpenLibrary library;
    SourceFolder source;
    for (int i = 0; i < 5; ++i) source.picture("P" + std::to_string(i), "p" + std::to_string(i) + ".png", 40 + i);
    source.entry(linkEntry("Page", "https://page.example"));
    source.save();
    const ImportSummary first = run(library, FolderSource(source.root), false);
    EXPECT_EQ(first.added, 6);
    // Done twice, so that a repeat which quietly changed the library would show in the next one.
    for (int again = 0; again < 2; ++again) {
        CountingSource counting(source.root);
        std::vector<Report> reports;
        const ImportSummary summary = run(library, counting, false, &reports);
        EXPECT_EQ(counting.copies.load(), 0);
        // Nothing added and six duplicates: five pictures known by their recorded hashes and one
        // link by its key. No file has to be copied to find that out.
        EXPECT_EQ(summary, (ImportSummary{0, 6, 0, {}, false}));
        // Duplicates known from the list are not part of the total, so the closing report, 0 of 0,
        // is the only one.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].done, 0);
        EXPECT_EQ(reports[0].total, 0);
        EXPECT_EQ(reports[0].title, "");
    }
}

TEST(LibraryArchive, TheIntakeHoldsBackUnrecordedRepeats) {
    OpenLibrary library;
    SourceFolder source;
    source.picture("Once", "once.png", 60, false);
    source.save();
    run(library, FolderSource(source.root), false);
    // The source's record has no hash, so the repeat is noticed only when the file itself is taken
    // in. The copy made for that must be gone afterwards, which is why pending has to be missing
    // or empty.
    const ImportSummary again = run(library, FolderSource(source.root), false);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 1);
    EXPECT_EQ(library.live().size(), 1u);
    std::error_code error;
    EXPECT_TRUE(!fs::exists(library.root / "pending", error) || fs::is_empty(library.root / "pending", error));
}

TEST(LibraryArchive, AnIntakeErrorLeavesNoHeldBackCopy) {
    OpenLibrary library;
    SourceFolder first;
    first.picture("Here", "here.png", 80);
    first.save();
    run(library, FolderSource(first.root), false);

    SourceFolder source;
    source.picture("Here again", "here.png", 80, false); // held back by the intake in the first batch
    source.picture("New", "new.png", 81, false);
    source.write("files/icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0h4v4z"/></svg>)");
    JSONObject icon;
    icon.set("kind", JSONValue::string("icon"));
    icon.set("title", JSONValue::string("Icon"));
    icon.set("file", JSONValue::string("icon.svg"));
    source.entry(icon);
    source.save();
    // The library moves away once the first batch is saved, so the icons' batch is refused.
    auto before = Importer::setOnNotice([&](const Importer::Notice& notice) {
        if (notice.kind == Importer::Notice::Kind::liveItems) LibraryLine::markMoved(library.root);
    });
    EXPECT_THROW(run(library, FolderSource(source.root), false), LibraryWriteError);
    // The handler refers to this test's library, so it is taken off before that library goes out
    // of scope.
    Importer::setOnNotice(before);
    LibraryLine::clearMoved(library.root);
    std::error_code error;
    EXPECT_TRUE(!fs::exists(library.root / "pending", error) || fs::is_empty(library.root / "pending", error));
    EXPECT_EQ(library.live().size(), 2u); // the first batch's new item stays, as the intake made it
}

TEST(LibraryArchive, RunFoldersAreFreshAndPrivate) {
    TempLibrary parent;
    // Names another user may have planted for this millisecond.
    for (int n = 0; n < 64; ++n) fs::create_directory(parent.root / ("roza-restore-5-" + std::to_string(n)));
    // The names for 5 with endings 0 to 63 already exist, so the function must go on to a name it
    // can create itself and not adopt a folder it finds.
    const fs::path first = makeRunFolder(parent.root, 5);
    const fs::path second = makeRunFolder(parent.root, 5);
    EXPECT_NE(first, second);
    for (const fs::path& made : {first, second}) {
        EXPECT_TRUE(fs::is_empty(made));
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: everything for the owner,
        // nothing for group and others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST(LibraryArchive, TwoRunsAtOnceLeaveNoFolder) {
    TempLibrary temporary;
    // Gives both runs a temporary folder that belongs to this test, so any roza-restore- folder
    // found there at the end was left by one of them.
    const Environment::StandIn folder{"TMPDIR", temporary.root.string()};
    OpenLibrary one, two;
    SourceFolder source;
    source.picture("P", "p.png", 70);
    source.save();
    std::thread other([&] { run(two, FolderSource(source.root), false); });
    run(one, FolderSource(source.root), false);
    // Joined before the libraries are looked at, since the other thread works on this function's
    // locals by reference.
    other.join();
    EXPECT_EQ(one.live().size(), 1u);
    EXPECT_EQ(two.live().size(), 1u);
    for (const auto& entry : fs::directory_iterator(temporary.root))
        EXPECT_FALSE(entry.path().filename().string().starts_with("roza-restore-")) << entry.path();
}

TEST(LibraryArchive, AHostileSourceReadsNothingOutside) {
    OpenLibrary library;
    TempLibrary outside;
    outside.write("secret.png", test::greyPNG(9, 9, 200));
    SourceFolder source;
    // Writing this file makes the files folder, which must exist before links can be placed in it.
    source.write("files/.keep", "");
    fs::create_symlink(outside.root / "secret.png", source.root / "files/link.png");
    // Here the thumbs folder itself is the link. The preview name secret.png looks harmless, and
    // only a check of where the folder leads keeps the outside picture from being read.
    fs::create_directory_symlink(outside.root, source.root / "thumbs");
    const fs::path fifo = outside.root / "fifo";
    // Opening a FIFO for reading normally waits until a writer opens it, and none ever does here.
    // Code that opened it like a plain file would hang and not fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, source.root / "files/fifo.png");
    JSONObject linked;
    linked.set("kind", JSONValue::string("image"));
    linked.set("title", JSONValue::string("Linked"));
    linked.set("file", JSONValue::string("link.png"));
    source.entry(linked);
    JSONObject piped = linked;
    piped.set("title", JSONValue::string("Piped"));
    piped.set("file", JSONValue::string("fifo.png"));
    source.entry(piped);
    JSONObject preview = linkEntry("Page", "https://page.example");
    preview.set("previewImage", JSONValue::string("secret.png"));
    source.entry(preview);
    source.save();
    // The open library names the FIFO as an absolute file: fingerprinting it must not wait for ever.
    {
        auto manifest = library.manifest();
        LibraryItem font;
        font.id = "font-1";
        font.kind = "font";
        font.title = "Pipe";
        font.file = fifo.string();
        manifest.items.push_back(font);
        LibraryStore(library.root).save(manifest);
    }
    // The plan fingerprints files as well, so its coming back at all is part of what is tested.
    EXPECT_EQ(planMerge(source.root.string(), library.root).duplicates, 0);
    const ImportSummary summary = run(library, FolderSource(source.root), true);
    // The picture behind the link and the FIFO fail, while the web link is added without its
    // preview.
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.added, 1);
    for (const auto& item : library.live()) {
        EXPECT_FALSE(item.rare().previewImage) << item.title;
        EXPECT_NE(item.title, "Linked");
    }
}

TEST(ArchiveJob, OneRunAtATime) {
    ArchiveJob& job = ArchiveJob::shared();
    job.stop(); // idle: lost
    job.begin();
    // The stop given while idle must not carry over into the run that begins after it.
    EXPECT_FALSE(job.cancel().isSet());
    EXPECT_EQ(actionError([&] { job.begin(); }), "A restore is already running");
    job.stop();
    job.stop();
    EXPECT_TRUE(job.cancel().isSet());
    job.end();
    // Ending the run clears the flag, so an old stop can't cancel the next run.
    EXPECT_FALSE(job.cancel().isSet());
    {
        // A claim begins the job when it is made and ends it when it goes out of scope, so the job
        // is released on every way out of the block.
        ArchiveJob::Claim claim;
        EXPECT_FALSE(claim.cancel().isSet());
    }
    EXPECT_FALSE(job.isRunning());
}

// A list with a stretch of no disk blocks after it (a gigabyte that costs nothing to plant) is read
// only as far as the disk holds it, with no room made for the rest.
TEST(FolderSource, ASparseListIsRefusedWithoutRoomMadeForWhatItClaims) {
    TempLibrary folder;
    const std::string list = R"({"version": 1, "items": []})";
    folder.write("library.json", list);
    // Growing the file this way makes it 1 << 30 (1,073,741,824) bytes long with a hole after the
    // list. The limit of 256 << 20 bytes used below is a quarter of that, so a buffer sized by the
    // file's length would not fit.
    ASSERT_EQ(::truncate((folder.root / "library.json").c_str(), off_t(1) << 30), 0);
    const FolderSource source(folder.root);
    if (test::kMemoryLimitsHold) {
        // The disk holds the list's one block: the list is not whole, and nothing is reserved for the
        // gigabyte it claims.
        const auto run = test::runWithinMemory(256 << 20, [&] {
            return actionError([&] { source.readList(); }) == std::string(LibraryArchive::kCantReadThatText);
        });
        EXPECT_EQ(run, test::LimitedRun::passed) << test::describe(run);
    }
}

TEST(FolderSource, ReadsOnlyWhatItShould) {
    TempLibrary folder;
    const FolderSource source(folder.root);
    // A source can be made for a folder that holds no library; the refusal comes only when its
    // list is read.
    EXPECT_EQ(actionError([&] { source.readList(); }), "That folder isn't a Roza library");
    folder.write("files/a.png", "A");
    folder.write("covers/both", "cover");
    folder.write("thumbs/both", "thumb");
    folder.write("thumbs/only", "thumb");
    folder.write("canvas/one.json", "1");
    folder.write("canvas/two.json", "2");
    folder.write("canvas/.hidden.json", "3");
    fs::create_directory(folder.root / "canvas/three.json");
    const fs::path copy = folder.root / "copy";
    EXPECT_NO_THROW(source.copyFile("a.png", copy));
    EXPECT_EQ(readFile(copy), std::string("A"));
    EXPECT_EQ(actionError([&] { source.copyFile("none.png", copy); }), "Couldn't read none.png");
    EXPECT_EQ(source.previewFile("both"), folder.root / "covers/both");
    EXPECT_EQ(source.previewFile("only"), folder.root / "thumbs/only");
    // An empty name, a name with a slash, a hidden name and a missing one all give no file, and
    // none of them throws.
    for (const char* bad : {"", "a/b", ".only", "missing"}) EXPECT_FALSE(source.previewFile(bad)) << bad;
    // The contents come in the order of the file names. The hidden file is passed over, and so is
    // the folder whose name ends in .json.
    EXPECT_EQ(source.canvasData(), (std::vector<std::string>{"1", "2"}));
}

TEST(LibraryArchive, MergeClaimsTheJobOnlyAfterThePlan) {
    OpenLibrary library;
    SourceFolder source;
    source.picture("P", "p.png", 90);
    source.save();
    // This refusal must leave the shared job free, or every later merge would be told that a
    // restore is running.
    EXPECT_EQ(actionError([&] { merge(library.root.string(), library.root, {}); }),
              "Can't merge a library into itself");
    EXPECT_FALSE(ArchiveJob::shared().isRunning());
    {
        // The same source that merges well below is refused while another claim holds the job. The
        // refused merge adds nothing, so the later one still reports its picture as added.
        ArchiveJob::Claim other;
        EXPECT_EQ(actionError([&] { merge(source.root.string(), library.root, {}); }), "A restore is already running");
    }
    EXPECT_EQ(merge(source.root.string(), library.root, {}).added, 1);
    EXPECT_FALSE(ArchiveJob::shared().isRunning());
}
