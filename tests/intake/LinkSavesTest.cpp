/*
 * Runs link saving against a table of prepared answers in place of the network. An address first
 * becomes a card, then a background reading fetches its page and writes title, cover or picture
 * into the stored item. The fixture swaps the shared web, resolver, worker and change callback and
 * puts them back afterwards. Tests wait for the background readings before they look at what these
 * stored. The cover test at the library's level sets up its own links and its own fetch function.
 */
#include "intake/LinkSaves.h"
#include "base/Calendar.h"
#include "base/Clock.h"
#include "bridge/Capture.h"
#include "intake/LinkCovers.h"
#include "intake/LinkPreviews.h"
#include "intake/LiveWeb.h"
#include "library/ItemIds.h"
#include "library/LibraryLine.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/NetGuard.h"
#include "platform/Picture.h"
#include "support/TestPictures.h"

#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace roza;
using namespace std::chrono_literals;

namespace {

const std::string kHost = "https://pages.example";

// Answers by exact address, and an address that is not in the table fails like a site that cannot
// be reached. The list of asked addresses has a lock, as fetches can come from background threads.
struct TableWeb : WebFetching {
    std::map<std::string, WebResponse> pages;
    std::mutex lock;
    std::vector<std::string> asked;
    WebResult fetch(const WebRequest& request) override {
        {
            std::lock_guard guard(lock);
            asked.push_back(request.url);
        }
        auto found = pages.find(request.url);
        if (found == pages.end()) return WebError{"no such site"};
        return found->second;
    }
};

class LinkSaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        web_ = std::make_shared<TableWeb>();
        const std::string picture = test::greyPNG(40, 30);
        // The picture's address is relative, so it has to be joined to the page's host before the
        // table can answer for it.
        web_->pages[kHost + "/page"] = {
            200,
            {{"content-type", "text/html"}},
            R"(<title>Old</title><meta property="og:title" content="A &amp; B"><meta property="og:image" content="/c.png">)"};
        web_->pages[kHost + "/full"] = {
            200,
            {{"content-type", "text/html"}},
            R"(<title>Old</title><meta property="og:title" content="The name"><meta property="og:description" content="The words"><meta property="og:image" content="/c.png">)"};
        web_->pages[kHost + "/c.png"] = {200, {{"content-type", "image/png"}}, picture};
        web_->pages[kHost + "/photo"] = {200, {{"content-type", "image/png"}}, picture};
        web_->pages[kHost + "/bare"] = {200, {{"content-type", "text/html"}}, "<title>Only a name</title>"};
        web_->pages[kHost + "/deadpic"] = {
            200,
            {{"content-type", "text/html"}},
            R"(<title>Gone picture</title><meta property="og:image" content="/none.png">)"};
        web_->pages[kHost + "/clip"] = {200,
                                        {{"content-type", "text/html"}},
                                        R"(<title>A clip</title><meta property="og:video" content="/c.mp4">)"};
        web_->pages[kHost + "/c.mp4"] = {200, {{"content-type", "video/mp4"}}, std::string(2000, '\1')};
        web_->pages[kHost + "/hop"] = {302, {{"location", "http://10.0.0.1/"}}, ""};
        previousWeb_ = LiveWeb::setShared(web_);
        // Names resolve here without a real lookup: "localhost" to the loopback address and other
        // names to a public one, so that the guard lets the prepared pages through.
        previousResolver_ = NetGuard::setResolver([](const std::string& host, int) {
            return std::optional<std::vector<IPAddress>>(
                std::vector<IPAddress>{*IPAddress::parseV4(host == "localhost" ? "127.0.0.1" : "93.184.216.34")});
        });
        previousWorker_ = LinkPreviews::setWorker([](const std::filesystem::path& root, const std::string& id,
                                                     bool cover) { LinkPreviews::readPage(root, id, cover); });
        previousChange_ = LinkPreviews::setOnChange([] {});
        LibraryStore(library_.root).ensureLibrary();
    }
    // The wait comes first, because a reading still under way uses the prepared web and the
    // library folder. Putting the real web back earlier could send it out to the network.
    void TearDown() override {
        LinkPreviews::shared().waitUntilAllOperationsAreFinished();
        LiveWeb::setShared(previousWeb_);
        NetGuard::setResolver(previousResolver_);
        LinkPreviews::setWorker(previousWorker_);
        LinkPreviews::setOnChange(previousChange_);
    }
    // The remembered reading is cleared first, since a background reading may have changed the
    // library after it was made. The item is returned as a copy, so it does not change when the
    // library does.
    std::optional<LibraryItem> item(const std::string& id) {
        ReadMemory::shared().clear();
        LibraryReading reading(library_.root);
        for (const auto& one : reading.manifest().items)
            if (one.id == id) return one;
        return std::nullopt;
    }
    std::size_t itemCount() {
        ReadMemory::shared().clear();
        return LibraryReading(library_.root).manifest().items.size();
    }

    TempLibrary library_;
    std::shared_ptr<TableWeb> web_;
    std::shared_ptr<WebFetching> previousWeb_;
    NetGuard::Resolver previousResolver_;
    LinkPreviews::Worker previousWorker_;
    LinkPreviews::Change previousChange_;
};

} // namespace

TEST_F(LinkSaveFixture, aLinkSaveFetchesItsTitleAndCover) {
    LinkMaterial material = LinkSaves::linkMaterial(library_.root, kHost + "/page");
    ASSERT_TRUE(material.previewImage);
    EXPECT_TRUE(material.previewImage->ends_with(".preview.png.thumb.v2.jpg"));
    // The cover is already on disk although no item has been saved yet; the material carries its
    // name over to the save.
    EXPECT_TRUE(std::filesystem::exists(library_.root / "thumbs" / *material.previewImage));

    // The title given is the page's host, which counts as guessed and so gives way to the page's
    // own name.
    auto saved = LinkSaves::saveLinkWithMaterial(library_.root, "pages.example", kHost + "/page", "Pasted", "Links",
                                                 {"a"}, " hi ", material);
    ASSERT_TRUE(saved.item);
    EXPECT_FALSE(saved.heldBack);
    auto stored = item(saved.item->id);
    ASSERT_TRUE(stored);
    // The "og:title" wins over the plain title "Old", and "&amp;" is turned back into "&".
    EXPECT_EQ(stored->title, "A & B");
    EXPECT_EQ(stored->rare().previewTitle, "A & B");
    EXPECT_EQ(stored->folder, "Links");
    EXPECT_EQ(stored->kind, "link");
    EXPECT_EQ(stored->url, kHost + "/page");
    EXPECT_EQ(stored->rare().previewImage, material.previewImage);
    EXPECT_EQ(stored->tags, std::vector<std::string>{"a"});
    ASSERT_EQ(stored->notes.size(), 1u);
    // The comment was given as " hi ", so the blanks around it are dropped when it is stored.
    EXPECT_EQ(*stored->notes[0].valueForKey("text")->stringValue(), "hi");
    ReadMemory::shared().clear();
    auto manifest = LibraryReading(library_.root).manifest();
    // Saving also enters the folder and the tag in the library's own lists, beside the item that
    // uses them.
    EXPECT_NE(std::find(manifest.folders.begin(), manifest.folders.end(), "Links"), manifest.folders.end());
    EXPECT_NE(std::find(manifest.tags.begin(), manifest.tags.end(), "a"), manifest.tags.end());

    // The same page again, however its address is written, is held back and adds nothing.
    auto again = LinkSaves::saveLinkAddress(library_.root, "x", "https://PAGES.EXAMPLE/page/#top", "Pasted");
    EXPECT_FALSE(again.item);
    EXPECT_TRUE(again.heldBack);
    EXPECT_EQ(itemCount(), 1u);
    // A typed title is never replaced.
    auto typed = LinkSaves::saveLinkAddress(library_.root, "My pick", kHost + "/bare", "Pasted");
    ASSERT_TRUE(typed.item);
    EXPECT_EQ(typed.item->title, "My pick");
    EXPECT_EQ(typed.item->rare().previewTitle, "Only a name");
}

TEST_F(LinkSaveFixture, aRedirectToTheLocalNetworkGivesNoPage) {
    EXPECT_EQ(LiveWeb::fetchPage(kHost + "/hop"), std::nullopt);
    auto asked = web_->asked;
    // A missing page alone would not show enough. The redirect's target must also be absent from
    // the asked addresses, which means it was refused before a request was made.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "http://10.0.0.1/"), 0);
}

TEST_F(LinkSaveFixture, titlesGuessedAndTyped) {
    EXPECT_TRUE(LinkSaves::isGuessedTitle("www.example.com/", "https://example.com/x"));
    EXPECT_TRUE(LinkSaves::isGuessedTitle("Paste 2026", "https://example.org/"));
    EXPECT_TRUE(LinkSaves::isGuessedTitle("", "https://example.org/"));
    EXPECT_TRUE(LinkSaves::isGuessedTitle("Link", "https://example.org/"));
    EXPECT_FALSE(LinkSaves::isGuessedTitle("My pick", "https://example.org/"));
    // A pasted address names its card by host and port; the page's own name takes its place.
    EXPECT_TRUE(LinkSaves::isGuessedTitle("192.0.2.2:8766", "http://192.0.2.2:8766/"));
    EXPECT_TRUE(LinkSaves::isGuessedTitle("www.example.com:8443/", "https://example.com:8443/x"));
    EXPECT_FALSE(LinkSaves::isGuessedTitle("example.com:8443", "https://example.com/x"));
    // The port is part of the comparison, so 80 against 8443 makes this a typed title that the
    // page must not replace.
    EXPECT_FALSE(LinkSaves::isGuessedTitle("example.com:80", "https://example.com:8443/x"));
    EXPECT_EQ(Capture::linkTitle("https://www.example.com/a/b"), "www.example.com");
    // A scheme pasted twice is taken off twice, or the title would be "https".
    EXPECT_EQ(Capture::linkTitle("https://https://example.com/a"), "example.com");
    EXPECT_EQ(Capture::linkTitle("https://example.com/a", std::string("   ")), "example.com");
    // A title with something in it is kept as it is, with its leading blank. One made of blanks
    // falls back to the host.
    EXPECT_EQ(Capture::linkTitle("https://example.com/a", std::string(" Mine")), " Mine");

    LibraryItem link;
    link.title = "www.figma.com";
    link.url = "https://www.figma.com/design/Rk4mTq8VzPw2NcYd7HsLx3/Roza---V2";
    // The page names just the site, so the title is read from the last part of the address: in
    // "Roza---V2" the middle hyphen stays and the outer two become blanks.
    LinkSaves::applyPageText(R"(<meta property="og:title" content="Figma">)", link, *link.url);
    EXPECT_EQ(link.title, "Roza - V2");
}

TEST_F(LinkSaveFixture, linkFirstCardsFillWhenTheirPagesAnswer) {
    auto full = Capture::saveAddress(kHost + "/full", library_.root, std::string("Links"));
    ASSERT_TRUE(full.item);
    EXPECT_EQ(full.item->kind, "link");
    // The card is returned before its page's content is used, so it shows the host as its title
    // and has no cover yet.
    EXPECT_EQ(full.item->title, "pages.example");
    EXPECT_EQ(full.item->source, "Pasted");
    EXPECT_FALSE(full.item->rare().previewImage);
    // Works from the stored address, so the repeat is held back whether or not the first card's
    // page has been read.
    auto again = Capture::saveAddress(kHost + "/full", library_.root);
    EXPECT_FALSE(again.item);
    EXPECT_TRUE(again.heldBack);
    auto photo = Capture::saveAddress(kHost + "/photo", library_.root, std::string("Links"));
    auto clip = Capture::saveAddress(kHost + "/clip", library_.root);
    auto bare = Capture::saveAddress(kHost + "/bare", library_.root);
    auto deadpic = Capture::saveAddress(kHost + "/deadpic", library_.root);
    auto dead = Capture::saveAddress("https://dead.pages.example/", library_.root);
    ASSERT_TRUE(photo.item && clip.item && bare.item && deadpic.item && dead.item);
    LinkPreviews::shared().waitUntilAllOperationsAreFinished();

    auto filled = item(full.item->id);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->title, "The name");
    EXPECT_EQ(filled->rare().previewTitle, "The name");
    EXPECT_EQ(filled->rare().previewDescription, "The words");
    ASSERT_TRUE(filled->rare().previewImage);
    EXPECT_TRUE(filled->rare().previewImage->ends_with(".preview.png.thumb.v2.jpg"));
    EXPECT_FALSE(LinkPreviews::shared().isReading(full.item->id));

    auto picture = item(photo.item->id);
    // The address turned out to be a picture, so the same item becomes an image with a file of its
    // own. It drops its address but keeps its folder.
    EXPECT_EQ(picture->kind, "image");
    EXPECT_EQ(picture->folder, "Links");
    EXPECT_FALSE(picture->file.empty());
    EXPECT_FALSE(picture->url);
    EXPECT_EQ(picture->width, 40u);
    EXPECT_TRUE(std::filesystem::exists(library_.root / "thumbs" / (picture->file + ".thumb.v2.jpg")));

    auto film = item(clip.item->id);
    EXPECT_EQ(film->kind, "video");
    // Unlike the picture, the film keeps the address of its page.
    EXPECT_EQ(film->url, kHost + "/clip");

    EXPECT_EQ(item(bare.item->id)->title, "Only a name");
    EXPECT_FALSE(item(bare.item->id)->rare().previewImage);
    // A cover that cannot be fetched does not hold the title back.
    EXPECT_EQ(item(deadpic.item->id)->title, "Gone picture");
    EXPECT_FALSE(item(deadpic.item->id)->rare().previewImage);
    // With no answer at all the card stays a link under its host's name, and nothing is removed.
    EXPECT_EQ(item(dead.item->id)->title, "dead.pages.example");
    EXPECT_EQ(item(dead.item->id)->kind, "link");
}

// A link pasted with a port is found by a word of its page's title once the page is read: the
// name the page gives is the item's title, which search reads.
TEST_F(LinkSaveFixture, aLinkWithAPortIsFoundByAWordOfItsPagesTitle) {
    const std::string address = "https://pages.example:8766/notes";
    web_->pages[address] = {200, {{"content-type", "text/html"}}, "<title>Kestrel field notes</title>"};
    const auto saved = Capture::saveAddress(address, library_.root);
    ASSERT_TRUE(saved.item);
    EXPECT_EQ(saved.item->title, "pages.example:8766");
    LinkPreviews::shared().waitUntilAllOperationsAreFinished();
    const auto read = item(saved.item->id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, "Kestrel field notes");
    EXPECT_EQ(read->rare().previewTitle, "Kestrel field notes");

    // The title was written in the background, so the search has to start from a new reading.
    ReadMemory::shared().clear();
    const LibraryQuery query(LibraryReading(library_.root).manifest().items, "en-US");
    LibraryFilter filter;
    filter.query = "kestrel";
    const auto found = query.run(LibraryScope::all, filter, LibrarySort::newest, {}, {}, 0, Calendar("UTC", "en_US"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, saved.item->id);
}

TEST_F(LinkSaveFixture, aLinkTrashedWhileItsPageIsReadStaysTrashed) {
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false;
    // The worker stops at the gate, which makes sure the link is trashed before its page is read.
    // The gate's variables are held by reference, so the test waits for the worker before they go.
    LinkPreviews::setWorker([&](const std::filesystem::path& root, const std::string& id, bool cover) {
        std::unique_lock guard(gateLock);
        gate.wait(guard, [&] { return open; });
        LinkPreviews::readPage(root, id, cover);
    });
    auto saved = Capture::saveAddress(kHost + "/photo", library_.root);
    ASSERT_TRUE(saved.item);
    EXPECT_TRUE(LinkPreviews::shared().isReading(saved.item->id));
    {
        LibraryStore store(library_.root);
        // The line is held while the store writes and is let go at the end of this block, before
        // the worker goes on.
        LibraryLine::Guard line(library_.root);
        store.updateItems({saved.item->id},
                          JSONValue::object(JSONObject::fromMembers({{"deleted", JSONValue::boolean(true)}})));
    }
    {
        // The flag changes under the mutex the waiting worker uses, so the wake-up cannot fall
        // between its check and its sleep.
        std::lock_guard guard(gateLock);
        open = true;
    }
    gate.notify_all();
    LinkPreviews::shared().waitUntilAllOperationsAreFinished();
    auto trashed = item(saved.item->id);
    // The address leads to a picture, which would have turned the item into an image. Being in the
    // trash keeps it a link.
    EXPECT_EQ(trashed->kind, "link");
    EXPECT_TRUE(trashed->deleted);
    // Nothing it fetched is left behind in the library.
    EXPECT_TRUE(std::filesystem::is_empty(library_.root / "files"));
}

TEST_F(LinkSaveFixture, pastThePatienceTheCardStopsWaitingAndTheLatePageStillLands) {
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false;
    int changes = 0;
    LinkPreviews::setOnChange([&] {
        std::lock_guard guard(gateLock);
        ++changes;
    });
    LinkPreviews::setWorker([&](const std::filesystem::path& root, const std::string& id, bool cover) {
        std::unique_lock guard(gateLock);
        gate.wait(guard, [&] { return open; });
        // The change callback locks this same mutex, so holding it through readPage() could block
        // the worker for good.
        guard.unlock();
        LinkPreviews::readPage(root, id, cover);
    });
    // The patience is set before the save, so that it runs out while the worker is still held at
    // the gate.
    const double previous = LinkPreviews::setPatience(0.05);
    auto saved = Capture::saveAddress(kHost + "/bare", library_.root);
    ASSERT_TRUE(saved.item);
    // The minute is just an upper limit for a slow machine; the loop ends as soon as the card
    // stops waiting.
    const auto stopsWaiting = std::chrono::steady_clock::now() + 60s;
    while (LinkPreviews::shared().isReading(saved.item->id) && std::chrono::steady_clock::now() < stopsWaiting)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(LinkPreviews::shared().isReading(saved.item->id)) << "the card waited past its patience";
    {
        std::lock_guard guard(gateLock);
        // The first change comes from the card giving up its wait, with the page still unread. The
        // second, checked at the end, comes from the late page being stored.
        EXPECT_EQ(changes, 1);
        open = true;
    }
    gate.notify_all();
    LinkPreviews::shared().waitUntilAllOperationsAreFinished();
    // Patience is not among the things TearDown() puts back, so it is done here.
    LinkPreviews::setPatience(previous);
    EXPECT_EQ(item(saved.item->id)->title, "Only a name");
    std::lock_guard guard(gateLock);
    EXPECT_EQ(changes, 2);
}

TEST_F(LinkSaveFixture, aDirectPictureAddressIsSavedAsThePicture) {
    // Nothing answers at that address: it is kept as a plain link.
    auto missing = Capture::saveAddress(kHost + "/b.png", library_.root);
    ASSERT_TRUE(missing.item);
    EXPECT_EQ(missing.item->kind, "link");
    web_->pages[kHost + "/a.png"] = web_->pages[kHost + "/c.png"];
    auto saved = Capture::saveAddress(kHost + "/a.png", library_.root, std::string("Pics"));
    ASSERT_TRUE(saved.item);
    EXPECT_EQ(saved.item->kind, "image");
    // The title is the file's name in the address without its extension: "a.png" gives "a".
    EXPECT_EQ(saved.item->title, "a");
    EXPECT_EQ(saved.item->source, "web");
    EXPECT_EQ(saved.item->folder, "Pics");
    auto twice = Capture::saveAddress(kHost + "/a.png", library_.root);
    EXPECT_FALSE(twice.item);
    // A picture saved from its address is recognised when the same address comes again, although
    // it was not stored as a link.
    EXPECT_TRUE(twice.heldBack);
}

TEST(LinkCovers, onlyLinksWithoutACoverAreWantedAndEachIsTriedOnce) {
    TempLibrary library;
    TempLibrary coversFolder;
    LibraryStore store(library.root);
    store.ensureLibrary();
    Manifest manifest;
    // Five links are made and three of them are ruled out below: c has a cover, d is trashed and e
    // is too new. That leaves a and b as due.
    for (const std::string name : {"a", "b", "c", "d", "e"}) {
        LibraryItem link;
        link.id = "link-" + name;
        link.kind = "link";
        link.title = name;
        link.size = "\u2014";
        link.format = "LINK";
        link.url = "https://docs.example/" + name;
        manifest.items.push_back(link);
    }
    manifest.items.changing(2).makeRare().previewImage = "link-c.preview.jpg";
    manifest.items.changing(3).deleted = true;
    manifest.items.changing(4).addedAt = static_cast<std::uint64_t>(wallMillis()); // saved just now: not yet due
    store.save(manifest);

    // The covers folder is a temporary one, so links remembered from elsewhere cannot change which
    // are due.
    auto previousFolder = LinkCovers::setFolder(coversFolder.root / "link-covers");
    auto previousPause = LinkCovers::setPause(0);
    std::atomic<int> calls = 0;
    auto previousFetch = LinkCovers::setFetchCover([&](const std::filesystem::path& root, const std::string& id) {
        ++calls;
        // Link b is tried without getting a cover. It stands for a page that has none and must
        // still count as tried.
        if (id != "link-a") return;
        LibraryStore(root).fillLinkPreview(id, std::nullopt, std::nullopt, std::string("link-a.preview.jpg"));
    });

    LinkCovers covers;
    ReadMemory::shared().clear();
    auto due = covers.cover(LibraryReading(library.root).manifest().items, library.root);
    EXPECT_EQ(due, (std::vector<std::string>{"link-a", "link-b"}));

    std::mutex lock;
    std::condition_variable done;
    std::pair<std::size_t, std::size_t> last{0, 0};
    int changed = 0;
    bool finished = false;
    // An id asked for twice joins the queue once.
    std::vector<std::string> asked = due;
    asked.push_back("link-a");
    covers.fill(
        std::move(asked), library.root,
        [&](std::size_t n, std::size_t total) {
            std::lock_guard guard(lock);
            last = {n, total};
        },
        [&] {
            std::lock_guard guard(lock);
            ++changed;
        },
        [&] {
            std::lock_guard guard(lock);
            finished = true;
            done.notify_all();
        });
    {
        std::unique_lock guard(lock);
        // The condition is checked before sleeping as well, so a fill that ends before this line
        // is not missed.
        ASSERT_TRUE(done.wait_for(guard, 10s, [&] { return finished; }));
        // Three ids were handed over but the total is 2, because the second "link-a" was dropped.
        EXPECT_EQ(last, (std::pair<std::size_t, std::size_t>{2, 2}));
        // Two links were tried and one got a cover, so the change callback ran once.
        EXPECT_EQ(changed, 1);
    }
    ReadMemory::shared().clear();
    const auto items = LibraryReading(library.root).manifest().items;
    EXPECT_EQ(items[0].rare().previewImage, "link-a.preview.jpg");
    // Link b still has no cover, yet it is not due again because it has been tried.
    EXPECT_TRUE(covers.cover(items, library.root).empty());
    EXPECT_TRUE(LinkCovers().cover(items, library.root).empty()); // a later launch remembers them too
    EXPECT_EQ(calls, 2);
    // An empty list calls nothing back, not even the last callback, so a caller must not wait for
    // it.
    covers.fill({}, library.root, nullptr, nullptr, [&] { ADD_FAILURE() << "an empty list starts nothing"; });

    LinkCovers::setFetchCover(previousFetch);
    LinkCovers::setPause(previousPause);
    LinkCovers::setFolder(previousFolder);
}

TEST_F(LinkSaveFixture, aLargePictureBehindALinkIsKeptWholeAndAPageOnlyToItsLimit) {
    std::string big = test::greyPNG(40, 30);
    // Zero bytes after the picture's end bring it to 5 * 1024 * 1024 = 5242880 bytes. It still
    // decodes, and the stored file must have that same size.
    big.resize(5 * 1024 * 1024, '\0');
    web_->pages[kHost + "/big"] = {200, {{"content-type", "image/png"}}, big};
    // The title stands at the front, so it is found even when the 6 MiB of blanks after it are cut
    // off.
    std::string page = "<title>Long</title>" + std::string(6 * 1024 * 1024, ' ');
    web_->pages[kHost + "/long"] = {200, {{"content-type", "text/html"}}, page};
    auto picture = Capture::saveAddress(kHost + "/big", library_.root);
    auto longPage = Capture::saveAddress(kHost + "/long", library_.root);
    ASSERT_TRUE(picture.item && longPage.item);
    LinkPreviews::shared().waitUntilAllOperationsAreFinished();
    auto kept = item(picture.item->id);
    ASSERT_EQ(kept->kind, "image");
    EXPECT_EQ(std::filesystem::file_size(library_.root / "files" / kept->file), big.size());
    EXPECT_EQ(item(longPage.item->id)->title, "Long");
}

TEST_F(LinkSaveFixture, aSavedLinkIsMadeTaggedAndCommentedInTheJournal) {
    LinkMaterial material;
    // The id is made before the save and travels in the material, so the item and its journal
    // entries carry the same one.
    material.id = newItemIdInLibrary(library_.root);
    auto saved = LinkSaves::saveLinkWithMaterial(library_.root, "A page", "https://docs.example/page", "Pasted",
                                                 std::nullopt, {"later"}, std::string("read"), material);
    ASSERT_TRUE(saved.item);
    EXPECT_EQ(saved.item->id, material.id);
    // The text of all ".jsonl" files is joined, so the check does not depend on how the journal's
    // files are named or in which order they are found.
    std::string lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(library_.root))
        if (entry.path().extension() == ".jsonl") lines += readFile(entry.path()).value_or("");
    for (const char* op : {"create", "tagAdd", "commentAdd"})
        EXPECT_NE(lines.find(std::string("\"") + op + "\""), std::string::npos)
            << op << " in " << lines.substr(0, 3000);
    EXPECT_NE(lines.find(material.id), std::string::npos);
}
