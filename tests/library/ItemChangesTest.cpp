/*
 * Checks changes to a library's saved item list: patches, link previews, removals and several
 * changes in one save. A typical test writes a list to disk, changes it through the store, then
 * reads it back, so what is compared is the saved result and not the store's memory. File stamps
 * show whether a save took place at all. Other tests damage the list, plant links out of the
 * library or run many threads, to check that nothing is lost or touched by mistake.
 */
#include "library/LibraryStore.h"

#include "library/Journal.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStoreHooks.h"
#include "library/ManifestText.h"
#include "library/StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct ItemChanges : StoreFixture {
    // Dereferences the decoded value unchecked, so the text must be valid JSON.
    JSONValue patch(const std::string& json) { return *JSONValue::decode(json); }
};

} // namespace

TEST_F(ItemChanges, PatchesChangeOnlyTheFieldsTheyNameInTheirTypes) {
    // Fixes the time the patch code sees, so that the deletion date it stamps can be compared
    // exactly.
    Environment::StandIn now("ROZA_TEST_NOW_SECS", std::string("1700000000"));
    LibraryItem base = item("i1");
    base.folder = "Board";
    base.tags = {"old"};
    // Starting out deleted, with a date of 5, shows both directions: a patch of deleted true moves
    // the date to the present time even though the item was deleted already, and a refused date of
    // -1 leaves the 5.
    base.deleted = true;
    base.makeRare().deletedAt = 5;
    // Wrong types do not act alike: a folder of 5 clears the folder just as null does, while tags,
    // starred or title of a wrong type leave the field alone. An explicit deletedAt wins over the
    // stamped time, so deleted true with deletedAt 7 gives 7.
    struct Case {
        const char* patch;
        std::function<void(LibraryItem&)> expect;
    } cases[] = {
        {R"({"folder": null})", [](LibraryItem& i) { i.folder.reset(); }},
        {R"({"folder": 5})", [](LibraryItem& i) { i.folder.reset(); }},
        {R"({"folder": "Other"})", [](LibraryItem& i) { i.folder = "Other"; }},
        {R"({"tags": ["a", 3, "b", "a"]})",
         [](LibraryItem& i) {
             // The number is dropped from the tags, but the repeated "a" stays.
             i.tags = {"a", "b", "a"};
         }},
        {R"({"tags": "a"})", [](LibraryItem&) {}},
        {R"({"deleted": true})", [](LibraryItem& i) { i.makeRare().deletedAt = 1700000000; }},
        {R"({"deleted": false})",
         [](LibraryItem& i) {
             i.deleted = false;
             i.makeRare().deletedAt.reset();
         }},
        {R"({"deletedAt": -1})", [](LibraryItem&) {}},
        {R"({"deletedAt": 42})", [](LibraryItem& i) { i.makeRare().deletedAt = 42; }},
        {R"({"deleted": true, "deletedAt": 7})", [](LibraryItem& i) { i.makeRare().deletedAt = 7; }},
        {R"({"starred": true, "title": "T", "url": "https://a.example/"})",
         [](LibraryItem& i) {
             i.starred = true;
             i.title = "T";
             i.url = "https://a.example/";
         }},
        {R"({"starred": 1, "title": 2, "id": "x", "file": "y"})", [](LibraryItem&) {}},
        // A fingerprint is the intake's, worked out from the file: a caller's patch never sets it.
        {R"({"hash": "0123abcd"})", [](LibraryItem&) {}},
        {R"({"notes": [{"text": "hi"}, 3]})",
         [](LibraryItem& i) { i.notes = *JSONValue::decode(R"([{"text": "hi"}, 3])")->arrayValue(); }},
        {R"([1])", [](LibraryItem&) {}},
    };
    // Comparing whole items also catches a patch that touches a field it does not name.
    for (const Case& test : cases) {
        LibraryItem expected = base;
        test.expect(expected);
        EXPECT_EQ(LibraryStore::applyPatch(patch(test.patch), base), expected) << test.patch;
    }
}

TEST_F(ItemChanges, UpdatesSaveOnlyWhenAnItemIsChosen) {
    Manifest manifest;
    manifest.items = {item("i1"), item("i2")};
    manifest.items.changing(0).starred = true;
    writeList(manifest);
    std::string stamp = Journal::fileStamp(library.root / "library.json");
    EXPECT_EQ(store.updateItems({"nope"}, patch(R"({"starred": false})")), 0);
    EXPECT_EQ(Journal::fileStamp(library.root / "library.json"), stamp);

    // The item is starred already, yet it counts and the list is saved: what matters is that an id
    // was found, not that its content differs. The empty patch below counts both items for the
    // same reason.
    EXPECT_EQ(store.updateItems({"i1"}, patch(R"({"starred": true})")), 1);
    EXPECT_NE(Journal::fileStamp(library.root / "library.json"), stamp);
    EXPECT_EQ(store.updateItems({"i1", "i2"}, patch("{}")), 2);
}

TEST_F(ItemChanges, NewBoardsAndTagsJoinTheLists) {
    Manifest manifest;
    manifest.items = {item("i1"), item("i2"), item("i3")};
    manifest.folders = {"A"};
    manifest.tags = {"x"};
    writeList(manifest);
    // An empty optional leaves the item out of the change and the count, whereas an empty patch
    // would count it.
    int changed = store.updateItemsEach({"i1", "i2", "i3"}, [&](const LibraryItem& i) -> std::optional<JSONValue> {
        if (i.id == "i1") return patch(R"({"folder": "C", "tags": ["y", "x"]})");
        if (i.id == "i2") return patch(R"({"folder": "B", "tags": ["z", "y"]})");
        return std::nullopt;
    });
    EXPECT_EQ(changed, 2);
    Manifest after = onDisk();
    // New names are added after the old ones in the order they are met, not sorted: C comes from
    // i1 before B from i2. Of i1's tags only y is new, and i2 then adds only z.
    EXPECT_EQ(after.folders, (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(after.tags, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(after.items[0].folder, "C");
    EXPECT_EQ(after.items[2].folder, std::nullopt);
}

TEST_F(ItemChanges, UpdateAllItemsAndPatchesByIdLaterPairsWin) {
    Manifest manifest;
    manifest.items = {item("i1"), item("i2")};
    writeList(manifest);
    // The count is of items found, not of pairs: four pairs give 2, since i1 appears twice and
    // "gone" matches nothing.
    EXPECT_EQ(store.updateItemsByPatch({{"i1", patch(R"({"title": "first"})")},
                                        {"i2", patch(R"({"title": "two"})")},
                                        {"i1", patch(R"({"title": "second"})")},
                                        {"gone", patch(R"({"title": "x"})")}}),
              2);
    Manifest after = onDisk();
    EXPECT_EQ(after.items[0].title, "second");
    EXPECT_EQ(after.items[1].title, "two");
    // The hold on the library must be let go once the change is saved, or later changes would find
    // it taken.
    EXPECT_FALSE(LibraryLine::isHeld(library.root));

    EXPECT_EQ(store.updateAllItems(
                  [&](const LibraryItem&) { return std::optional<JSONValue>(patch(R"({"starred": true})")); }),
              2);
    EXPECT_TRUE(onDisk().items[1].starred);
}

// In a list of several slices the chosen ids are found wherever they lie, at the edges of slices
// too; the makers see them in the list's order, so new boards join in that order; nothing else
// changes and the list saved is the whole encoding of the items read back.
TEST_F(ItemChanges, ChosenIdsAreFoundAcrossTheSlicesOfALongList) {
    Manifest manifest;
    for (int i = 0; i < 10000; ++i) manifest.items.push_back(item("i" + std::to_string(i)));
    writeList(manifest);
    // The first and last items, and the neighbours on both sides of 4096 and 8192, where an
    // off-by-one would skip an item or take one twice.
    const std::vector<int> chosen = {0, 4095, 4096, 8191, 8192, 9999};
    std::set<std::string> ids = {"missing"};
    for (int at : chosen) ids.insert("i" + std::to_string(at));
    std::vector<std::string> seen;
    const int changed = store.updateItemsEach(ids, [&](const LibraryItem& i) -> std::optional<JSONValue> {
        // Recording each call also shows that the maker runs once for a chosen item and not at all
        // for the others.
        seen.push_back(i.id);
        return patch(R"({"folder": "Board )" + i.id + R"("})");
    });
    EXPECT_EQ(changed, int(chosen.size()));
    std::vector<std::string> expected, boards;
    for (int at : chosen) {
        expected.push_back("i" + std::to_string(at));
        boards.push_back("Board i" + std::to_string(at));
    }
    EXPECT_EQ(seen, expected);
    const Manifest after = onDisk();
    EXPECT_EQ(after.folders, boards);
    for (std::size_t at = 0; at < after.items.size(); ++at) {
        const bool isChosen = std::find(chosen.begin(), chosen.end(), int(at)) != chosen.end();
        EXPECT_EQ(after.items[at].folder,
                  isChosen ? std::optional<std::string>("Board i" + std::to_string(at)) : std::nullopt)
            << at;
    }
    // Catches a save that pieces the text together differently from a full encoding, even where it
    // would read back as the same items.
    EXPECT_EQ(listText(), manifestText(after, true));

    // The pairs are not in list order, and the two for i9998 are not next to each other.
    EXPECT_EQ(store.updateItemsByPatch({{"i9998", patch(R"({"title": "first"})")},
                                        {"i1", patch(R"({"title": "one"})")},
                                        {"i9998", patch(R"({"title": "second"})")}}),
              2);
    EXPECT_EQ(onDisk().items[9998].title, "second");
    EXPECT_EQ(onDisk().items[1].title, "one");
    EXPECT_EQ(onDisk().items[2].title, "Item i2");
}

TEST_F(ItemChanges, LinkPreviewsFillOnlyWhatIsMissing) {
    Manifest manifest;
    manifest.items = {item("p1"), item("l1", "link"), item("l2", "link")};
    manifest.items.changing(2).makeRare().previewTitle = "T";
    manifest.items.changing(2).makeRare().previewDescription = "D";
    manifest.items.changing(2).makeRare().previewImage = "l2.png";
    writeList(manifest);
    EXPECT_FALSE(store.fillLinkPreview("p1", "T", "D", "x.png"));
    // All three preview fields are filled already, so nothing is replaced and the answer is false,
    // although the item is a link.
    EXPECT_FALSE(store.fillLinkPreview("l2", "New", "New", "new.png"));
    EXPECT_FALSE(store.fillLinkPreview("missing", "T", std::nullopt, std::nullopt));
    EXPECT_TRUE(store.fillLinkPreview("l1", "Title", std::nullopt, "l1.png"));
    Manifest after = onDisk();
    EXPECT_EQ(after.items[1].rare().previewTitle, "Title");
    EXPECT_EQ(after.items[1].rare().previewDescription, std::nullopt);
    EXPECT_EQ(after.items[1].rare().previewImage, "l1.png");
    EXPECT_EQ(after.items[2].rare().previewTitle, "T");
    // The title is filled by now and the missing values offer nothing, so there is nothing to do.
    EXPECT_FALSE(store.fillLinkPreview("l1", "Other", std::nullopt, std::nullopt));
}

TEST_F(ItemChanges, RemovingItemsDeletesOnlyWhatNothingElseUses) {
    for (const char* name :
         {"files/shared.jpg", "thumbs/shared.jpg.thumb.v2.jpg", "files/own.jpg", "thumbs/own.jpg.thumb.v2.jpg",
          "thumbs/own.jpg.grid.v1.jpg", "files/own.orig.png", "files/twin.jpg", "files/link.html", "thumbs/link.png",
          "thumbs/kept.png", "files/raw.jpg"})
        library.write(name, "x");
    Manifest manifest;
    // The positions used below depend on this order. Items a, b, d, e, g, h and r are removed,
    // leaving c, f and k, each of which keeps a file or preview in use: c shares shared.jpg, f
    // matches the twin's hash and k shares kept.png.
    manifest.items = {item("a", "image", "shared.jpg"),
                      item("b", "image", "shared.jpg"),
                      item("c", "image", "shared.jpg"),
                      item("d", "image", "own.jpg"),
                      item("e", "image", "twin.jpg"),
                      item("f", "image", "missing.jpg"),
                      item("g", "link", "link.html"),
                      item("h", "link"),
                      item("k", "link")};
    manifest.items.changing(3).makeRare().originalFile = "own.orig.png";
    manifest.items.changing(4).hash = "same";
    manifest.items.changing(5).hash = "same"; // its file is gone, so the twin's file is still needed
    manifest.items.changing(6).makeRare().previewImage = "link.png";
    manifest.items.changing(7).makeRare().previewImage = "kept.png";
    manifest.items.changing(8).makeRare().previewImage = "kept.png";
    // An id that is a number makes the entry unreadable as an item, but the file it names still
    // counts as used.
    manifest.unreadableItems = {*JSONValue::decode(R"({"id": 3, "file": "raw.jpg"})")};
    manifest.items.push_back(item("r", "image", "raw.jpg"));
    writeList(manifest);
    std::vector<std::string> told;
    // A reference to the installed hooks, not a copy. The old hook must be put back before the
    // test ends, because the new one refers to the local list of names.
    LibraryStoreHooks& hooks = LibraryStoreHooks::installed();
    const auto installed = hooks.itemFileRemoved;
    hooks.itemFileRemoved = [&](std::string_view file, const fs::path&) { told.emplace_back(file); };
    // Seven of the eight ids match; "none" is passed over without an error.
    EXPECT_EQ(store.removeItems({"a", "b", "d", "e", "g", "h", "r", "none"}), 7);
    hooks.itemFileRemoved = installed;
    // The areas that keep files made from an item's file hear of the one file that went.
    EXPECT_EQ(told, std::vector<std::string>{"own.jpg"});
    auto here = [&](const char* name) { return fs::exists(library.root / name); };
    EXPECT_TRUE(here("files/shared.jpg"));
    EXPECT_TRUE(here("thumbs/shared.jpg.thumb.v2.jpg"));
    EXPECT_FALSE(here("files/own.jpg"));
    EXPECT_FALSE(here("thumbs/own.jpg.thumb.v2.jpg"));
    EXPECT_FALSE(here("thumbs/own.jpg.grid.v1.jpg"));
    EXPECT_FALSE(here("files/own.orig.png"));
    EXPECT_TRUE(here("files/twin.jpg"));
    EXPECT_TRUE(here("files/link.html")); // a link's file is never deleted
    EXPECT_FALSE(here("thumbs/link.png"));
    EXPECT_TRUE(here("thumbs/kept.png"));
    EXPECT_TRUE(here("files/raw.jpg")); // named by the unreadable entry
    Manifest after = onDisk();
    ASSERT_EQ(after.items.size(), 3u);
    EXPECT_EQ(after.items[0].id, "c");
    EXPECT_EQ(after.unreadableItems.size(), 1u);
}

TEST_F(ItemChanges, RemovingNeverReachesOutsideTheLibrary) {
    TempLibrary outside;
    outside.write("font.ttf", "font");
    outside.write("victim.jpg", "keep me");
    outside.write("victim.jpg.thumb.v2.jpg", "keep me");
    fs::create_directories(library.root / "files");
    fs::create_directories(library.root / "thumbs");
    // With these links, files/away/victim.jpg and its thumbnail lead to real files outside
    // although the item's path looks like an inner one.
    fs::create_directory_symlink(outside.root, library.root / "files" / "away");
    fs::create_directory_symlink(outside.root, library.root / "thumbs" / "away");
    Manifest manifest;
    // Joining an absolute path to a folder with the / operator drops the folder, so this name
    // would point straight at the outside font. Both entries still leave the list; only their
    // files stay.
    manifest.items = {item("font", "font", (outside.root / "font.ttf").string()),
                      item("linked", "image", "away/victim.jpg")};
    writeList(manifest);
    EXPECT_EQ(store.removeItems({"font", "linked"}), 2);
    EXPECT_TRUE(fs::exists(outside.root / "font.ttf"));
    EXPECT_TRUE(fs::exists(outside.root / "victim.jpg"));
    EXPECT_TRUE(fs::exists(outside.root / "victim.jpg.thumb.v2.jpg"));
    EXPECT_TRUE(onDisk().items.empty());
}

TEST_F(ItemChanges, ARefusedReadChangesNothingAndAnEmptyListReadsNothing) {
    LibraryStore missing(library.root / "nothing");
    // With no ids the call returns before it reads, so the missing folder does not matter; one id
    // is enough to make it throw.
    EXPECT_EQ(missing.removeItemList({}), 0);
    EXPECT_THROW(missing.removeItemList({"a"}), LibraryWriteError);
    EXPECT_THROW(missing.updateItems({"a"}, JSONValue::object({})), LibraryWriteError);
    EXPECT_FALSE(LibraryLine::isHeld(missing.root));
}

TEST_F(ItemChanges, AChangeOfADamagedListThrowsAndWritesNothing) {
    // Cut off inside its second item: the first item is rescued for showing, and matches the patch.
    // An edit that changes nothing gives 0, as on any list.
    Manifest manifest;
    manifest.items = {item("i1"), item("i2")};
    const std::string whole = manifestText(manifest, true);
    // The cut falls 4 characters after the closing quote of the second id, since the quoted id
    // itself takes 4 of the 8.
    const std::string damaged = whole.substr(0, whole.find("\"i2\"") + 8);
    library.write("library.json", damaged);
    ASSERT_TRUE(LibraryReading(library.root).manifest().fileUnreadable);
    const std::string stamp = Journal::fileStamp(library.root / "library.json");
    // A plain EXPECT_THROW could not look at the kind and the message.
    try {
        store.updateItems({"i1"}, patch(R"({"starred": true})"));
        ADD_FAILURE() << "a change of a damaged list was announced";
    } catch (const LibraryWriteError& error) {
        EXPECT_EQ(error.kind(), LibraryWriteError::Kind::unreadable);
        EXPECT_STREQ(error.what(), "Couldn't read this library, so nothing changed");
    }
    // An empty patch still chooses each item, so this counts as a change and must throw. The
    // makers further down choose none, and so give 0.
    EXPECT_THROW(store.updateAllItems([&](const LibraryItem&) { return std::optional(patch("{}")); }),
                 LibraryWriteError);
    EXPECT_EQ(store.updateItems({"nope"}, patch(R"({"starred": true})")), 0);
    EXPECT_EQ(store.updateAllItems([&](const LibraryItem&) { return std::optional<JSONValue>(); }), 0);
    EXPECT_EQ(listText(), damaged);
    // The damaged text must stay byte for byte: saving the rescued first item over it would lose
    // whatever remains of the second.
    EXPECT_EQ(Journal::fileStamp(library.root / "library.json"), stamp);
    EXPECT_FALSE(fs::exists(library.root / "library.json.tmp"));
}

TEST_F(ItemChanges, ManyThreadsPatchingOneLibraryLoseNoChange) {
    Manifest manifest;
    constexpr int kThreads = 8, kEach = 12;
    // Makes 8 x 12 = 96 items, with ids such as t0-0 and t7-11.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            manifest.items.push_back(item("t" + std::to_string(t) + "-" + std::to_string(i)));
    writeList(manifest);
    std::vector<std::thread> threads;
    // The thread number is copied because the loop goes on changing it. Everything else is taken
    // by reference, which holds only because the threads are joined before the test ends.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // No line held here: the store holds it from the read to the save by itself.
                store.updateItems({"t" + std::to_string(t) + "-" + std::to_string(i)},
                                  *JSONValue::decode(R"({"starred": true, "tags": ["done"]})"));
            }
        });
    for (auto& thread : threads) thread.join();
    Manifest after = onDisk();
    ASSERT_EQ(after.items.size(), manifest.items.size());
    // Each item is patched by exactly one thread, so an unstarred one means that a save wrote over
    // another thread's change.
    for (const LibraryItem& changed : after.items) {
        EXPECT_TRUE(changed.starred) << changed.id;
        EXPECT_EQ(changed.tags, std::vector<std::string>{"done"}) << changed.id;
    }
    // All 96 patches bring the same tag, yet it joins the list once.
    EXPECT_EQ(after.tags, std::vector<std::string>{"done"});
    EXPECT_FALSE(LibraryLine::isHeld(library.root));
}

TEST_F(ItemChanges, RemovalsAndPreviewsFromManyThreadsLoseNothingEither) {
    Manifest manifest;
    for (int i = 0; i < 40; ++i) manifest.items.push_back(item("l" + std::to_string(i), "link"));
    writeList(manifest);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Steps of 4 keep each thread on even or odd numbers: threads 1 and 3 remove the 20
            // odd links while 0 and 2 fill the 20 even ones. Removals shift the places of later
            // items meanwhile, so a fill that kept a place from an older reading would hit the
            // wrong link.
            for (int i = t; i < 40; i += 4) {
                if (i % 2)
                    store.removeItems({"l" + std::to_string(i)});
                else
                    store.fillLinkPreview("l" + std::to_string(i), "title " + std::to_string(i), std::nullopt,
                                          std::nullopt);
            }
        });
    for (auto& thread : threads) thread.join();
    Manifest after = onDisk();
    ASSERT_EQ(after.items.size(), 20u);
    for (const LibraryItem& link : after.items)
        EXPECT_EQ(link.rare().previewTitle, "title " + link.id.substr(1)) << link.id;
}

// Changes of the list written together: one read, each change in turn on what the one before left,
// one save when any changed; none when none did, and nothing when one throws.
TEST_F(ItemChanges, ListChangesAreWrittenInOneSave) {
    Manifest manifest;
    manifest.items = {item("i1"), item("i2"), item("i3")};
    writeList(manifest);
    const auto patchOf = [&](std::set<std::string> ids, const std::string& json) {
        // The ids and text are copied because the change runs after patchOf has returned. Places
        // are looked up inside, on the list as the earlier changes left it, and the result says
        // whether any item was patched.
        return [this, ids, json](Manifest& list) {
            return LibraryStore::patchPlaces(
                       list, LibraryStore::placesOf(list.items, ids),
                       [&](const LibraryItem&) -> std::optional<JSONValue> { return patch(json); }) > 0;
        };
    };
    std::string stamp = Journal::fileStamp(library.root / "library.json");
    store.changeList({patchOf({"nope"}, R"({"starred": true})")});
    EXPECT_EQ(Journal::fileStamp(library.root / "library.json"), stamp) << "nothing changed, nothing saved";

    // The second change stars i1 after the first renamed it, and both must show in the result, as
    // must the star and the board given to i3 by separate changes.
    store.changeList({patchOf({"i1"}, R"({"title": "first"})"), patchOf({"i1", "i3"}, R"({"starred": true})"),
                      patchOf({"i3"}, R"({"folder": "New board"})")});
    const Manifest after = onDisk();
    EXPECT_EQ(after.items[0].title, "first");
    EXPECT_TRUE(after.items[0].starred);
    EXPECT_FALSE(after.items[1].starred);
    EXPECT_TRUE(after.items[2].starred);
    EXPECT_EQ(after.items[2].folder, std::optional<std::string>("New board"));
    EXPECT_EQ(after.folders, std::vector<std::string>{"New board"});

    stamp = Journal::fileStamp(library.root / "library.json");
    // The first change has already altered the list in memory when the second throws. The error
    // reaches the caller as it is, and i2 keeps its title on disk because the save comes only
    // after every change has run.
    EXPECT_THROW(store.changeList({patchOf({"i2"}, R"({"title": "lost"})"),
                                   [](Manifest&) -> bool { throw std::runtime_error("refused"); }}),
                 std::runtime_error);
    EXPECT_EQ(Journal::fileStamp(library.root / "library.json"), stamp);
    EXPECT_EQ(onDisk().items[1].title, "Item i2");
}
