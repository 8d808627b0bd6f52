/*
 * Follows files, raw bytes, links, pasted text and an inbox folder on their way into a library.
 * The fixture gives each test a fresh library, a folder for source files, and data and state
 * folders of its own. A save either adds an item or, when its bytes are already saved, holds a
 * copy under "pending" with a token until discardPending() drops it or puts it in place of the old
 * item. The table of held saves and the notice callback are shared by the whole process, so tests
 * settle their tokens and put the earlier callback back.
 */
#include "intake/Importer.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "bridge/Capture.h"
#include "intake/SaveThumbnails.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/SharedLibrary.h"
#include "library/SyncIdentity.h"
#include "library/TempLibrary.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace roza {
namespace {

std::string greyPNG(int width, int height, std::uint8_t level) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.data.assign(std::size_t(width) * height * 3, level);
    return *Picture::encodePNG(pixels);
}

struct ImporterTest : ::testing::Test {
    TempLibrary library;
    TempLibrary elsewhere;
    TempLibrary support;
    Environment::StandIn data{"XDG_DATA_HOME", support.root.string()};
    Environment::StandIn state{"XDG_STATE_HOME", (support.root / "state").string()};
    Importer importer{library.root};

    void SetUp() override {
        // Some tests write straight into "files" before anything has been saved, so the folders
        // are made up front.
        fs::create_directories(library.root / "files");
        fs::create_directories(library.root / "thumbs");
    }
    // Sources are written outside the library, so whatever a test finds inside it was put there by
    // the importer.
    std::string put(const std::string& name, std::string_view bytes) const {
        writeReplacing(elsewhere.root / name, bytes);
        return (elsewhere.root / name).string();
    }
    // The list is returned by value and so outlives the temporary reading it came from.
    std::vector<LibraryItem> items() const { return LibraryReading(library.root).manifest().items; }
};

// A pool thread that waits for work on the same pool can hang when no other thread is free. Here
// all but one are kept busy and the last one calls finish(), which has to end without their help.
TEST_F(ImporterTest, ThumbnailsAsideEndOnAPoolThreadWhileEveryOtherIsBusy) {
    std::vector<std::string> names;
    {
        // importFiles() runs with the library's line held by the caller, while the other tests
        // call importFilesAndFinish() without holding it. The braces let go of the line before the
        // pool threads start.
        LibraryLine::Guard line(library.root);
        std::vector<std::string> paths;
        // The grey levels 20 to 25 make six different pictures. Equal bytes would be held back as
        // repeats, and fewer than six names would come out.
        for (int i = 0; i < 6; ++i) paths.push_back(put("p" + std::to_string(i) + ".png", greyPNG(16, 12, 20 + i)));
        for (const LibraryItem& item : importer.importFiles(paths).items) names.push_back(item.file);
    }
    ASSERT_EQ(names.size(), 6u);

    // Every pool thread but one waits; the last one hands the thumbnails over and waits for them.
    ThreadPool& pool = ThreadPool::userInitiated();
    std::atomic<std::size_t> blocked{0};
    std::atomic<bool> release{false}, finished{false};
    // Blocks one thread fewer than the pool has, for example 7 of 8. Adding to i, and not
    // subtracting from the count, keeps an unsigned count of zero from wrapping round.
    for (std::size_t i = 0; i + 1 < pool.threadCount(); ++i)
        pool.async([&] {
            ++blocked;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    while (blocked + 1 < pool.threadCount()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pool.async([&] {
        ThumbnailsAside aside(library.root);
        aside.add(names);
        aside.finish();
        finished = true;
    });
    // Waits at most 2000 * 10 ms = 20 seconds, so a hang becomes a failed test and not a stuck
    // run.
    for (int waited = 0; waited < 2000 && !finished; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The outcome is noted before the blocked threads are released, since after that they could
    // help the thumbnails along. The release in turn comes before the assertion, so a failure does
    // not leave them waiting.
    const bool endedAlone = finished;
    release = true;
    ASSERT_TRUE(endedAlone);
    for (const std::string& name : names) {
        EXPECT_TRUE(fs::is_regular_file(SaveThumbnails::bigThumbPath(library.root, name))) << name;
        EXPECT_TRUE(fs::is_regular_file(SaveThumbnails::gridThumbPath(library.root, name))) << name;
    }
    EXPECT_TRUE(pool.waitUntilIdle(std::chrono::seconds(20)));
}

TEST_F(ImporterTest, SafeTitlesAndFreeNames) {
    // Characters such as a colon, slash or question mark each become a hyphen, and blanks at both
    // ends go. A title with nothing left falls back to "capture", so a file name is not left
    // empty.
    const std::pair<const char*, const char*> titles[] = {{"Paste: one", "Paste- one"},
                                                          {" a/b\\c*d?e\"f<g>h|i ", "a-b-c-d-e-f-g-h-i"},
                                                          {"   ", "capture"},
                                                          {"", "capture"}};
    for (const auto& [title, safe] : titles) EXPECT_EQ(Importer::safeFileTitle(title), safe) << title;
    EXPECT_EQ(importer.freeFileName("pic", ".png"), "pic.png");
    writeReplacing(library.root / "files" / "pic.png", "x");
    writeReplacing(library.root / "files" / "pic-2.png", "x");
    // The plain name and number 2 are taken, so the count goes on to 3. Numbering starts at 2, as
    // the plain name counts as the first.
    EXPECT_EQ(importer.uniqueFileName("pic", ".png"), "pic-3.png");
}

TEST_F(ImporterTest, SharedLibrariesMarkNewNamesWithAPartOfAFreshId) {
    fs::create_directories(SyncIdentity::syncFolder(library.root));
    // The library counts as shared once this file is there, so it has to be written before any
    // name is asked for.
    writeReplacing(SyncIdentity::syncFolder(library.root) / "shared.json", "{\"baseAt\":5}");
    ASSERT_TRUE(libraryIsShared(library.root));
    writeReplacing(library.root / "files" / "pic.png", "x");
    const std::string first = importer.freeFileName("pic", ".png");
    const std::string second = importer.uniqueFileName("pic", ".png");
    for (const std::string& name : {first, second}) {
        // "pic-" has 4 characters, the mark 6 and ".png" 4, which makes 14 and puts the extension
        // at position 10.
        ASSERT_EQ(name.size(), std::string("pic-123456.png").size()) << name;
        EXPECT_EQ(name.substr(0, 4), "pic-") << name;
        EXPECT_EQ(name.substr(10), ".png") << name;
    }
    // Neither name was written to disk, so they differ through their marks and not because the
    // first was already taken.
    EXPECT_NE(first, second);
    // Imported files keep the name they came with.
    const auto result = importer.importFilesAndFinish({put("shot.png", greyPNG(8, 8, 9))});
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].file, "shot.png");
}

TEST_F(ImporterTest, ImportSavesKindsHoldsRepeatsAndTurnsAwayTheRest) {
    const std::string png = greyPNG(40, 30, 77);
    const std::string first = put("shot.png", png);
    const std::string twin = put("twin.png", png); // same bytes, another name, in the same call
    // Needs the DejaVu Sans font installed at this path, otherwise the file is turned away and the
    // count of three items fails.
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string icon = put("icon.svg", R"(<svg viewBox="0 0 24 24" stroke="red"><path d="M1 1"/></svg>)");
    ImportFilesOptions toBoard;
    toBoard.board = "Moodboard";
    // Six paths go in: three become items, the twin is held as a repeat, and the text file and the
    // missing file are turned away.
    const auto result = importer.importFilesAndFinish(
        {first, twin, font, icon, put("notes.txt", "x"), (elsewhere.root / "gone.png").string()}, toBoard);
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(result.items[0].kind, "image");
    EXPECT_EQ(result.items[0].width, 40u);
    EXPECT_EQ(result.items[0].source, "Imported");
    EXPECT_EQ(result.items[0].folder, std::optional<std::string>("Moodboard"));
    EXPECT_EQ(result.items[1].kind, "font");
    EXPECT_EQ(result.items[1].rare().family, std::optional<std::string>("DejaVu Sans"));
    // Items of one call still get rising times, so sorting by time keeps the order in which the
    // files were given.
    EXPECT_LT(result.items[0].addedAt, result.items[1].addedAt);
    // An SVG is an icon whether or not the caller asks for one; its root names no fill, so the
    // format's own black fill is kept, in the ink.
    EXPECT_EQ(result.items[2].kind, "icon");
    EXPECT_EQ(result.items[2].rare().path,
              std::optional<std::string>(R"(<g fill="currentColor"><g stroke="red"><path d="M1 1"/></g></g>)"));
    // Turned-away files are reported by bare name in the order given, whether the extension is
    // unknown or the file does not exist.
    EXPECT_EQ(result.turnedAway, (std::vector<std::string>{"notes.txt", "gone.png"}));
    ASSERT_EQ(result.duplicates.size(), 1u);
    EXPECT_EQ(result.duplicates[0].existingId, result.items[0].id); // it repeats an earlier file of the call
    EXPECT_TRUE(fs::exists(library.root / "pending" / result.duplicates[0].token / "twin.png"));
    EXPECT_TRUE(fs::exists(library.root / "thumbs" / "shot.png.grid.v1.jpg"));
    // An icon is kept as markup in its item, and no thumbnail of this name is made for it.
    EXPECT_FALSE(fs::exists(library.root / "thumbs" / "icon.svg.thumb.v2.jpg"));
    const auto saved = items();
    ASSERT_EQ(saved.size(), 3u);
    const auto boards = LibraryReading(library.root).manifest().folders; // a copy: the reading ends here
    EXPECT_NE(std::find(boards.begin(), boards.end(), "Moodboard"), boards.end());

    ImportFilesOptions asIcons;
    asIcons.kindOverride = "icon";
    asIcons.setId = "set-1";
    const auto icons = importer.importFilesAndFinish(
        {put("line.svg", R"(<svg viewBox="0 0 24 24" fill="none" stroke="red"><path d="M1 1"/></svg>)")}, asIcons);
    ASSERT_EQ(icons.items.size(), 1u);
    EXPECT_EQ(icons.items[0].kind, "icon");
    EXPECT_EQ(icons.items[0].rare().setId, std::optional<std::string>("set-1"));
    // This root names its own fill, so one group carries both attributes and no outer
    // "currentColor" group is added as for the icon above.
    EXPECT_EQ(icons.items[0].rare().path,
              std::optional<std::string>(R"(<g fill="none" stroke="red"><path d="M1 1"/></g>)"));
}

TEST_F(ImporterTest, SaveDataKindsRepeatsAndReplace) {
    const std::string png = greyPNG(8, 8, 200);
    const auto saved = importer.saveMediaData(png, "Shot: 1", "Pasted", "PNG", std::string("Board"));
    ASSERT_TRUE(saved.item);
    // The colon is replaced in the file name alone. The title keeps what was typed.
    EXPECT_EQ(saved.item->file, "Shot- 1.png");
    EXPECT_EQ(saved.item->title, "Shot: 1");
    EXPECT_EQ(saved.item->format, "PNG");
    EXPECT_TRUE(fs::exists(library.root / "thumbs" / "Shot- 1.png.thumb.v2.jpg"));
    EXPECT_FALSE(importer.saveMediaData("text", "t", "", "txt", std::nullopt).item);
    // SVG bytes are an icon; bytes named ".svg" that hold none are refused and leave no file.
    const auto icon = importer.saveMediaData(R"(<svg fill="#00f"><rect width="4" height="4"/></svg>)", "Mark", "Web",
                                             "svg", std::nullopt);
    ASSERT_TRUE(icon.item);
    EXPECT_EQ(icon.item->kind, "icon");
    EXPECT_EQ(icon.item->rare().path, std::optional<std::string>(R"(<g fill="#00f"><rect width="4" height="4"/></g>)"));
    EXPECT_FALSE(importer.saveMediaData("no markup", "Junk", "Web", "svg", std::nullopt).item);
    EXPECT_FALSE(fs::exists(library.root / "files" / "Junk.svg"));

    std::vector<Importer::Notice> notices;
    // setOnNotice() hands back the callback it replaces. That one has to be set again before
    // notices goes out of scope, because the new callback refers to it.
    const auto kept = Importer::setOnNotice([&](const Importer::Notice& notice) { notices.push_back(notice); });
    // A repeat is told by its bytes: another title and another spelling of the extension do not
    // make it a new picture.
    const auto again = importer.saveMediaData(png, "Again: 2", "Pasted", ".png", std::nullopt);
    Importer::setOnNotice(kept);
    EXPECT_FALSE(again.item);
    EXPECT_TRUE(again.alreadySaved);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].pendingIds.size(), 1u);
    const std::string token = notices[0].pendingIds[0];
    EXPECT_TRUE(fs::exists(library.root / "pending" / token));

    // With true the held copy becomes an item and the item it repeats goes to the trash. The two
    // tokens that belong to no held save are passed over, so one item comes back.
    const auto replaced = importer.discardPending({token, "../escape", "unknown"}, true);
    ASSERT_EQ(replaced.size(), 1u);
    // The replacing item carries the title in its file-name form, with a hyphen in place of the
    // colon.
    EXPECT_EQ(replaced[0].title, "Again- 2");
    EXPECT_FALSE(fs::exists(library.root / "pending" / token));
    const auto all = items();
    // The list holds the trashed first picture, the icon and the replacement, in that order.
    // Trashed items stay listed but are not counted as live, hence 2 of 3.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0].deleted);
    EXPECT_FALSE(all[2].deleted);
    EXPECT_EQ(Importer::liveItems(LibraryStore(library.root)), 2u);
}

TEST_F(ImporterTest, ARepeatHeldBackUnannouncedAsksNothingAndIsLetGoQuietly) {
    const std::string png = greyPNG(8, 8, 120);
    ASSERT_TRUE(importer.saveMediaData(png, "First", "Pasted", ".png", std::nullopt).item);
    std::vector<Importer::Notice> notices;
    const auto kept = Importer::setOnNotice([&](const Importer::Notice& notice) { notices.push_back(notice); });
    Importer::SaveResult quiet;
    {
        // Works for as long as it exists, so the braces mark which save goes unannounced. The
        // repeat still gets a token, and the caller has to settle it.
        Importer::HeldBackUnannounced unannounced;
        quiet = importer.saveMediaData(png, "Quiet", "Pasted", ".png", std::nullopt);
    }
    const auto told = importer.saveMediaData(png, "Told", "Pasted", ".png", std::nullopt);
    Importer::setOnNotice(kept);
    ASSERT_TRUE(quiet.pendingId);
    ASSERT_TRUE(told.pendingId);
    // Only the repeat saved outside the scope reaches the question.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].pendingIds, std::vector<std::string>{*told.pendingId});
    // With false the held copies are dropped and the saved item stays, so no replacements come
    // back.
    EXPECT_TRUE(importer.discardPending({*quiet.pendingId, *told.pendingId}, false).empty());
    EXPECT_FALSE(fs::exists(library.root / "pending" / *quiet.pendingId));
    EXPECT_FALSE(PendingSaves::shared().take(*quiet.pendingId));
    EXPECT_EQ(Importer::liveItems(LibraryStore(library.root)), 1u);
}

// A replace that cannot be written still settles every held-back save it is given and leaves no
// record of any behind: out of the table, none of them could be settled later.
TEST_F(ImporterTest, AReplaceThatCannotBeWrittenLeavesNoHeldBackSaveBehind) {
    const std::string png = greyPNG(8, 8, 140);
    ASSERT_TRUE(importer.saveMediaData(png, "First", "Pasted", ".png", std::nullopt).item);
    const auto one = importer.saveMediaData(png, "One", "Pasted", ".png", std::nullopt);
    const auto two = importer.saveMediaData(png, "Two", "Pasted", ".png", std::nullopt);
    ASSERT_TRUE(one.pendingId && two.pendingId);
    LibraryLine::markMoved(library.root); // every write of the list is refused
    // The failure reaches the caller as an exception, yet both tokens are settled and not just the
    // first one tried.
    EXPECT_ANY_THROW(importer.discardPending({*one.pendingId, *two.pendingId}, true));
    LibraryLine::clearMoved(library.root);
    EXPECT_TRUE(fs::is_empty(library.root / "pending"));
    EXPECT_FALSE(PendingSaves::shared().take(*one.pendingId));
    EXPECT_FALSE(PendingSaves::shared().take(*two.pendingId));
    EXPECT_EQ(Importer::liveItems(LibraryStore(library.root)), 1u);
}

// Held-back copies that an earlier run left ("pending/<token>" that no held save knows) go at the
// launch's upkeep; a copy a save holds now, or one staged since the launch, stays.
TEST_F(ImporterTest, StrayHeldBackCopiesGoAtLaunch) {
    const std::string png = greyPNG(8, 8, 90);
    ASSERT_TRUE(importer.saveMediaData(png, "First", "Pasted", ".png", std::nullopt).item);
    const auto held = importer.saveMediaData(png, "Held", "Pasted", ".png", std::nullopt);
    ASSERT_TRUE(held.pendingId);
    for (const char* folder : {"left-by-an-earlier-run", "staged-since"})
        fs::create_directories(library.root / "pending" / folder);
    writeReplacing(library.root / "pending" / "left-by-an-earlier-run" / "Big.png", png);
    writeReplacing(library.root / "pending" / "stray-record", "{}");
    // Set one second ahead, so that what was written just now counts as older than the launch.
    const auto launched = fs::file_time_type::clock::now() + std::chrono::seconds(1);
    writeReplacing(library.root / "pending" / "staged-since" / "New.png", png);
    // Has to come after the file is written, because adding a file to a folder renews the folder's
    // own time.
    fs::last_write_time(library.root / "pending" / "staged-since", launched + std::chrono::seconds(5));

    // The two are the folder of an earlier run and the loose file. The held save's folder is older
    // than the launch as well, but its token is in the table and that keeps it.
    EXPECT_EQ(importer.removeStrayPending(launched), 2u);
    EXPECT_TRUE(fs::exists(library.root / "pending" / *held.pendingId));
    EXPECT_TRUE(fs::exists(library.root / "pending" / "staged-since"));
    EXPECT_FALSE(fs::exists(library.root / "pending" / "left-by-an-earlier-run"));
    EXPECT_FALSE(fs::exists(library.root / "pending" / "stray-record"));
    Importer::dropPending({*held.pendingId}, library.root);
    EXPECT_EQ(Importer(elsewhere.root).removeStrayPending(launched), 0u); // no "pending" at all
}

TEST_F(ImporterTest, LinksAreSavedOncePerKey) {
    const auto first =
        Importer::addLink("Page", " https://Example.com/page/ ", "Pasted", std::string("Links"), {"a"}, library.root);
    ASSERT_TRUE(first.id);
    const auto again =
        Importer::addLink("Page", "https://example.com/page#top", "Pasted", std::nullopt, {}, library.root);
    EXPECT_FALSE(again.id);
    EXPECT_TRUE(again.duplicate);
    // An "ftp" address is not taken as a link, so no id comes back.
    EXPECT_FALSE(Importer::addLink("x", "ftp://example.com/", "", std::nullopt, {}, library.root).id);
    const auto found = importer.savedLinkItem("HTTPS://EXAMPLE.COM/page");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, *first.id);
    EXPECT_EQ(found->kind, "link");
}

} // namespace
} // namespace roza

namespace roza {
namespace {

TEST_F(ImporterTest, TheInboxSweepTakesPicturesAndLinks) {
    const fs::path inbox = elsewhere.root / "Roza Inbox";
    fs::create_directories(inbox);
    const std::string png = greyPNG(6, 6, 30);
    writeReplacing(inbox / "Saved-k1.png", png);
    // Shares the name "Saved-k1" with the picture and supplies its title and folder. It is taken
    // away together with the picture.
    writeReplacing(inbox / "Saved-k1.roza.json", R"({"title":"From the inbox","folder":"Inbox"})");
    writeReplacing(inbox / "again.png", png); // the same bytes: a repeat, taken away without an item
    writeReplacing(inbox / "page.link.roza.json", R"({"url":"https://example.com/a","title":"A page"})");
    // A "file:" address is not accepted as a link, and its file stays in the inbox.
    writeReplacing(inbox / "local.link.roza.json", R"({"url":"file:///etc/passwd"})");
    writeReplacing(inbox / "font.ttf", "not kept here");
    writeReplacing(inbox / "README", "no dot");
    writeReplacing(inbox / ".hidden", "only dot first");
    // Of eight files four go: the picture, its record, the repeat and the link's record. The count
    // covers new items, so the repeat and the picture's record do not add to it.
    EXPECT_EQ(importer.sweepInbox(inbox), 2u); // the picture and the link
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(inbox)) left.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".hidden", "README", "font.ttf", "local.link.roza.json"}));
    const auto saved = items();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].title, "From the inbox");
    EXPECT_EQ(saved[0].folder, std::optional<std::string>("Inbox"));
    EXPECT_EQ(saved[1].kind, "link");
    // Passes when "pending" does not exist as well as when it is empty; the repeat must leave
    // nothing there.
    EXPECT_FALSE(fs::exists(library.root / "pending") && !fs::is_empty(library.root / "pending"));
    EXPECT_EQ(importer.sweepInbox(elsewhere.root / "missing"), 0u);
}

// A repeat the inbox holds back is let go with its file, and the window is never asked about it;
// another save's held-back repeat, waiting for the window's question, stays.
TEST_F(ImporterTest, TheInboxLetsItsRepeatsGoWithoutAskingAndLeavesOthersWaiting) {
    const fs::path inbox = elsewhere.root / "Roza Inbox";
    fs::create_directories(inbox);
    const std::string png = greyPNG(6, 6, 31);
    ASSERT_TRUE(importer.saveMediaData(png, "First", "Pasted", ".png", std::nullopt).item);
    const auto waiting = importer.saveMediaData(png, "Waiting", "Pasted", ".png", std::nullopt);
    ASSERT_TRUE(waiting.pendingId);
    writeReplacing(inbox / "again.png", png);
    std::vector<Importer::Notice::Kind> heard;
    const auto kept = Importer::setOnNotice([&](const Importer::Notice& notice) {
        // A notice about the number of live items asks the user nothing, so it is left out of what
        // counts as heard.
        if (notice.kind != Importer::Notice::Kind::liveItems) heard.push_back(notice.kind);
    });
    EXPECT_EQ(importer.sweepInbox(inbox), 0u);
    Importer::setOnNotice(kept);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(fs::exists(inbox / "again.png"));
    const std::vector<std::string> held = PendingSaves::shared().ids();
    EXPECT_NE(std::find(held.begin(), held.end(), *waiting.pendingId), held.end());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(library.root / "pending"))
        left.push_back(entry.path().filename().string());
    // Exactly one folder is left: the sweep removed its own held copy and kept the one that waits.
    EXPECT_EQ(left, std::vector<std::string>{*waiting.pendingId});
    importer.discardPending({*waiting.pendingId}, false);
}

TEST_F(ImporterTest, APastedPictureIsSavedAndItsTextIsNotLookedAt) {
    const std::string path = (elsewhere.root / "shot.png").string();
    writeReplacing(path, greyPNG(12, 10, 40));
    // The clipboard holds a picture 8 pixels wide and also the path of one 12 wide. The saved
    // width of 8 shows that the picture wins over the text.
    const auto item = Capture::savePasted({greyPNG(8, 6, 200), path}, importer);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->title.starts_with("Paste ")) << item->title;
    EXPECT_EQ(item->source, "Pasted");
    EXPECT_EQ(item->format, "PNG");
    EXPECT_TRUE(fs::exists(library.root / "thumbs" / (item->file + ".thumb.v2.jpg")));
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items().front().width, 8u);
}

TEST_F(ImporterTest, PastedTextNamingAFileImportsIt) {
    const std::string path = (elsewhere.root / "shot one.png").string();
    writeReplacing(path, greyPNG(12, 10, 40));
    // Blank text, a path without a file and a "file:" address without a file all give no item and
    // leave the list empty.
    for (const std::string& text : {std::string("   "), std::string("/no/such/file.png"), "file://" + path + ".gone"})
        EXPECT_FALSE(Capture::savePastedText(text, importer)) << text;
    EXPECT_TRUE(items().empty());

    const auto item = Capture::savePastedText(" file://" + path + "\n", importer);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->file, "shot one.png");
    EXPECT_EQ(*readFile(library.root / "files" / "shot one.png"), *readFile(path));
    EXPECT_EQ(items().size(), 1u);
    // A file kept under the clipboard without its scheme is the same paste: held back, and named to
    // the paste, which settles it (the window is not asked about it).
    std::vector<std::string> staged;
    EXPECT_FALSE(Capture::savePastedText(path, importer, &staged));
    EXPECT_EQ(items().size(), 1u);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_TRUE(fs::exists(library.root / "pending" / staged.front()));
    // The paste was given a list for its tokens, so settling them falls to the caller, here by
    // dropping the copy.
    importer.discardPending(staged, false);
    EXPECT_TRUE(fs::is_empty(library.root / "pending"));
    EXPECT_FALSE(PendingSaves::shared().take(staged.front()));
}

TEST_F(ImporterTest, NothingPastedSavesNothing) {
    EXPECT_FALSE(Capture::savePasted({}, importer));
    EXPECT_TRUE(items().empty());
}

} // namespace
} // namespace roza
