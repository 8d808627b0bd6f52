/*
 * Checks how links are named, guarded, fetched and saved, with made-up pages standing in for the
 * web. LinkChecks::run swaps in a fake web and resolver that stay in place after it returns, until
 * restoreWeb or the destructor puts the former ones back. The linkPreviews group instead uses a
 * web that holds its answers back, so it can look at a saved card both before and after its page
 * is read. The fetcher, resolver and preview settings are shared by the whole process, so each
 * function that replaces them keeps the old values and sets them again before it is done.
 */
#include "selftest/groups/LinkChecks.h"

#include "UI/Drag/DropImporter.h"

#include "base/Digest.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "bridge/Capture.h"
#include "intake/HTMLText.h"
#include "intake/LinkCovers.h"
#include "intake/LinkPreviews.h"
#include "intake/LinkSaves.h"
#include "intake/LiveWeb.h"
#include "intake/SiteRules.h"
#include "library/ItemTexts.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "platform/NetGuard.h"
#include "selftest/DragFixtures.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <atomic>
#include <chrono>
#include <map>
#include <semaphore>
#include <set>
#include <thread>

namespace roza::SelfTest {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExampleHost = "example.com";

// The folder is returned even when ensureLibrary throws, so the caller still has a path to remove
// at the end.
fs::path makeLibrary(const std::string& word) {
    const fs::path root = makeTempLibrary(word);
    try {
        LibraryStore(root).ensureLibrary();
    } catch (...) {
        // shows up as failed checks
    }
    return root;
}

// Reads the list from disk on each call, holding the library's line for as long as the read and
// the search last. A missing id and a failed read both give nullopt; only the failed read is
// reported.
std::optional<LibraryItem> readLibraryItem(const fs::path& root, const std::string& id) {
    try {
        LibraryStore store(root);
        LibraryLine::Guard line(root);
        for (auto& item : store.readManifest(false).items)
            if (item.id == id) return item;
    } catch (...) {
        reportThrown("link: reading a saved item");
    }
    return std::nullopt;
}

// A failed read gives an empty list without a report, unlike readLibraryItem.
std::vector<LibraryItem> readItems(const fs::path& root) {
    try {
        LibraryStore store(root);
        LibraryLine::Guard line(root);
        return store.readManifest(true).items;
    } catch (...) {
        return {};
    }
}

// A web whose every answer waits at a gate until the group opens it.
class HeldWeb : public WebFetching {
public:
    // The pages never change after this, so fetches on several threads can search the map without
    // a lock.
    explicit HeldWeb(std::map<std::string, WebResponse> pages) : pages_(std::move(pages)) {}
    // The gate comes before the lookup, so an address with no page also waits, and fails only once
    // the gate is open. A fetch that waited uses up one permit and doesn't give it back.
    WebResult fetch(const WebRequest& request) override {
        if (!opened_.load()) gate_.acquire();
        auto found = pages_.find(request.url);
        if (found == pages_.end()) return WebError{"no such site"};
        return found->second;
    }
    // The flag is set before the permits are released. A fetch that starts later sees the flag and
    // skips the gate, while one that read the flag just before it changed still finds a permit.
    // That covers up to 64 fetches that met a closed gate; a group that starts more needs a larger
    // number here.
    void open() {
        opened_ = true;
        gate_.release(64);
    }

private:
    const std::map<std::string, WebResponse> pages_;
    // Starts at 0, so the first acquire blocks. 1024 is the most the count may reach, and the
    // release of 64 has to stay within it.
    std::counting_semaphore<1024> gate_{0};
    std::atomic<bool> opened_{false};
};

// An address that doesn't parse counts as refused, since it can't be fetched either. The first one
// that parses and isn't blocked ends the search with false.
bool allRefused(const std::vector<std::string>& addresses) {
    const NetGuard guard = NetGuard::current();
    for (const auto& text : addresses) {
        auto parsed = WebAddress::parse(text);
        if (parsed && !guard.blocks(*parsed)) return false;
    }
    return true;
}

std::string at(const std::string& host, const std::string& path) { return "https://" + host + path; }

} // namespace

// --- the link checks of the intake group -------------------------------------------------------------

struct LinkChecks::State {
    // The resolver and the web that were in use before run replaced them, held here so restoreWeb
    // can hand them back.
    NetGuard::Resolver resolver;
    std::shared_ptr<WebFetching> web;
    // True while both fakes are in place. It makes restoreWeb do its work once, so a later call
    // can't overwrite a web or resolver set by someone else since.
    bool swapped = false;
    // What linkMaterial fetched in run, kept after run returns until releaseMaterial or the
    // destructor drops it.
    LinkMaterial material;
};

LinkChecks::LinkChecks() : state_(std::make_unique<State>()) {}
LinkChecks::~LinkChecks() { restoreWeb(); }

void LinkChecks::releaseMaterial() { state_->material = LinkMaterial{}; }

// May be called early and again by the destructor; the second call does nothing.
void LinkChecks::restoreWeb() {
    if (!state_->swapped) return;
    LiveWeb::setShared(state_->web);
    NetGuard::setResolver(state_->resolver);
    state_->swapped = false;
}

// The order of the steps matters: the resolver is in place before the guard checks, the fake web
// before the fetches, the material is fetched before the save that takes it, and the held-back
// check needs that save to be in the library already.
fs::path LinkChecks::run(const std::function<fs::path()>& makeIntakeLibrary) {
    // "poster.final.jpg" loses everything from its first dot, not just the last ending. The path
    // "/" has no file name to use, so the fallback name is given.
    check("names out of addresses", webImageTitle(at(kExampleHost, "/a/poster.final.jpg")) == "poster" &&
                                        webImageTitle(at(kExampleHost, "/")) == "Web image");
    check("a pasted link's name is its host", Capture::linkTitle("https://www.example.com/a/b") == "www.example.com");
    check("a guessed name may be replaced, a typed one never",
          LinkSaves::isGuessedTitle("www.example.com/", "https://example.com/x") &&
              LinkSaves::isGuessedTitle("Paste 2026", "https://example.org/") &&
              !LinkSaves::isGuessedTitle("My pick", "https://example.org/"));
    check("X's token is the embed's",
          xEmbedToken("1491475671058681863") == xEmbedToken("1491475671058681863") && !xEmbedToken("20").empty());
    {
        // Only the size part of the path changes, "236x" to "originals"; the rest stays as it was.
        auto candidates = LiveWeb::mediaCandidates("https://i.pinimg.com/236x/9e/6a/1f/abc.jpg");
        check("Pinterest's original is tried first",
              !candidates.empty() && candidates.front() == "https://i.pinimg.com/originals/9e/6a/1f/abc.jpg");
    }
    {
        // The query has to survive untouched, so the last candidate is compared with the whole
        // address, "?w=400&sig=abc" included.
        const std::string address = "https://images.example.com/a.jpg?w=400&sig=abc";
        auto candidates = LiveWeb::mediaCandidates(address);
        check("the given address is always last", !candidates.empty() && candidates.back() == address);
    }

    state_->resolver = NetGuard::setResolver(fixedResolver);
    // Covers loopback as a number, a name and in IPv6, two private ranges, the link-local range,
    // and a scheme that isn't a web one.
    check("a save never reaches this Mac or the local network",
          allRefused({"http://127.0.0.1/", "http://localhost/", "http://10.0.0.1/", "http://192.168.1.2/",
                      "http://169.254.169.254/", "http://[::1]/", "ftp://example.com/"}));
    // The other half of the check above: a guard that blocked everything would pass that one and
    // fail here.
    check("a public address passes", !NetGuard::current().blocks(*WebAddress::parse("https://example.com/")));

    const std::string picture = makeGreyPNG(40, 30, 0.3);
    // The page has both a title and an og:title, so the checks can tell which one was used, and
    // its cover is a relative path that has to be joined to the page's host before "/c.png" is
    // found.
    state_->web = LiveWeb::setShared(std::make_shared<FakeWeb>(std::map<std::string, WebResponse>{
        {at(kExampleHost, "/page"),
         {200,
          {{"content-type", "text/html"}},
          R"(<title>Old</title><meta property="og:title" content="A &amp; B"><meta property="og:image" content="/c.png">)"}},
        {at(kExampleHost, "/c.png"),
         {200, {{"content-type", "image/png"}, {"content-length", std::to_string(picture.size())}}, picture}},
        {at(kExampleHost, "/hop"), {302, {{"location", "http://10.0.0.1/"}}, ""}},
        // The hop's target answers too, so that a fetch that followed the redirect unguarded would
        // bring a page back and fail the redirect check, rather than pass it on a missing page.
        {"http://10.0.0.1/", {200, {{"content-type", "text/html"}}, "<title>Inside</title>"}},
    }));
    state_->swapped = true;
    const fs::path library = makeIntakeLibrary();
    const std::string page = at(kExampleHost, "/page");

    state_->material = LinkSaves::linkMaterial(library, page);
    check("a page's cover picture is fetched and thumbnailed before the save",
          state_->material.previewImage && state_->material.previewImage->ends_with(".preview.png.thumb.v2.jpg"));
    {
        // A save that throws fails its check.
        bool ok = false;
        quietly([&] {
            auto saved = LinkSaves::saveLinkWithMaterial(library, kExampleHost, page, "Pasted", std::string("Links"),
                                                         {"a"}, std::string(" hi "), state_->material);
            // The save is handed "Pasted" as its title, yet the item ends up with the og:title,
            // its "&amp;" decoded to "&". The plain title "Old" would show that the wrong tag had
            // been read.
            ok = saved.item && saved.item->title == "A & B" && saved.item->rare().previewTitle == "A & B" &&
                 saved.item->folder == "Links";
        });
        check("the link takes the page's own name", ok);
    }
    check("a redirect to the local network is refused", !LiveWeb::fetchPage(at(kExampleHost, "/hop")));
    {
        bool ok = false;
        quietly([&] {
            // Differs from the saved address in the host's capitals, the closing slash and the
            // fragment. None of these may make it a new link, so no item comes back and heldBack
            // is set.
            auto again = LinkSaves::saveLinkAddress(library, "x", "https://EXAMPLE.COM/page/#top", "Pasted");
            ok = !again.item && again.heldBack;
        });
        check("the same address again is held back", ok);
    }
    return library;
}

// --- the text side of link saves ---------------------------------------------------------------------

void entityChecks() {
    {
        // The first text mixes a decimal and a hexadecimal form of the slash. In the second,
        // "&amp;lt;" must stop at "&lt;"; decoding the result once more would wrongly give "<".
        bool ok = decodeHTMLEntities("https:&#47;&#47;a.b&#x2F;c?d=1&amp;e=2") == "https://a.b/c?d=1&e=2" &&
                  decodeHTMLEntities("&amp;lt;") == "&lt;";
        check("numbered entities are read, in one pass", ok);
    }
    const std::string key = "Rk4mTq8VzPw2NcYd7HsLx3";
    const std::string host = "https://www.figma.com";
    {
        bool ok = false;
        // In the address each space of the name is a dash, so the three dashes of "Roza---V2" are
        // a space, a real dash and a space: "Roza - V2". The query is no part of the name.
        auto info = figmaLinkInfo(host + "/design/" + key + "/Roza---V2?node-id=0-1");
        if (info && info->key == key && info->name == "Roza - V2") {
            // A prototype link leads to the same thumbnail address under "/file/", built from the
            // key alone. The last condition is that a community address, which has a number where
            // the key would be, isn't taken for a file link.
            auto covers = LiveWeb::figmaPreview("<title>Figma</title>", host + "/proto/" + key + "/Roza");
            if (!covers.empty() && covers.front() == host + "/file/" + key + "/thumbnail")
                ok = !figmaLinkInfo(host + "/community/file/123");
        }
        check("a Figma link's name and cover come from its address", ok);
    }
    {
        LibraryItem link;
        link.id = "f1";
        link.title = "www.figma.com";
        link.size = "\u2014";
        link.format = "LINK";
        // The page's title is only the site's name, so it says nothing about the file, and the
        // name in the address is used instead.
        LinkSaves::applyPageText("<meta property=\"og:title\" content=\"Figma\">", link,
                                 host + "/design/" + key + "/Roza---V2");
        check("a Figma page titled only \"Figma\" takes the file's name", link.title == "Roza - V2");
    }
}

// The limit is 60 × 1,048,576 = 62,914,560 bytes. One film is exactly that long and must come back
// whole; the other is one byte longer and must come back as the text alternative, not as media.
void mediaLimitCheck() {
    auto kept = LiveWeb::setShared(std::make_shared<FakeWeb>(std::map<std::string, WebResponse>{
        {"https://example.com/whole.mp4", {200, {{"content-type", "video/mp4"}}, std::string(62'914'560, '\0')}},
        {"https://example.com/long.mp4", {200, {{"content-type", "video/mp4"}}, std::string(62'914'561, '\0')}},
    }));
    auto whole = LiveWeb::fetchMedia("https://example.com/whole.mp4");
    auto longer = LiveWeb::fetchMedia("https://example.com/long.mp4");
    // The former web goes back before the results are judged; both results are already held in
    // local variables.
    LiveWeb::setShared(kept);
    auto* media = std::get_if<LiveWeb::Media>(&whole);
    check("a film past 60 MB at an address is refused, never kept cut short",
          media && media->bytes.size() == 62'914'560 && std::holds_alternative<std::string>(longer));
}

// --- the link-previews group -------------------------------------------------------------------------

void linkPreviews() {
    // These five are shared settings, and cleanUp puts all of them back on both ways out of this
    // function.
    const auto keptWorker = LinkPreviews::worker();
    const auto keptChange = LinkPreviews::onChange();
    const double keptPatience = LinkPreviews::patience();
    const auto keptWeb = LiveWeb::shared();
    const auto keptResolver = NetGuard::resolver();
    LinkPreviews::setWorker(
        [](const fs::path& root, const std::string& id, bool cover) { LinkPreviews::readPage(root, id, cover); });
    NetGuard::setResolver(fixedResolver);

    const fs::path library = makeLibrary("link-previews");
    const std::string host = kExampleHost;
    const std::string picture = makeGreyPNG(40, 30, 0.3);
    const auto html = [](std::string body) {
        return WebResponse{200, {{"content-type", "text/html"}}, std::move(body)};
    };
    // "/dragged", "/none.png" and the "dead." host are left out on purpose of this map, so
    // fetching them ends in an error once the gate opens.
    auto web = std::make_shared<HeldWeb>(std::map<std::string, WebResponse>{
        {at(host, "/full"),
         html(
             R"(<title>Old</title><meta property="og:title" content="The name"><meta property="og:description" content="The words"><meta property="og:image" content="/c.png">)")},
        {at(host, "/c.png"), {200, {{"content-type", "image/png"}}, picture}},
        {at(host, "/bare"), html("<title>Only a name</title>")},
        {at(host, "/deadpic"), html(R"(<title>Gone picture</title><meta property="og:image" content="/none.png">)")},
        {at(host, "/photo"), {200, {{"content-type", "image/png"}}, picture}},
        {at(host, "/clip"), html(R"(<title>A clip</title><meta property="og:video" content="/c.mp4">)")},
        {at(host, "/c.mp4"), {200, {{"content-type", "video/mp4"}}, std::string(2000, '\1')}},
        {at(host, "/trashed"), {200, {{"content-type", "image/png"}}, picture}},
    });
    LiveWeb::setShared(web);
    LinkPreviews& previews = LinkPreviews::shared();

    // A save that throws becomes an empty answer, so the check that looks at its item fails and
    // the group goes on.
    const auto save = [&](const std::string& address, std::optional<std::string> board) -> LinkSaveAnswer {
        try {
            return Capture::saveAddress(address, library, board);
        } catch (...) {
            return {};
        }
    };
    // Call this only after the gate is open and the previews have finished: a read still running
    // would be using the library folder and the web that are taken away here.
    const auto cleanUp = [&] {
        removeQuietly(library);
        LinkPreviews::setWorker(keptWorker);
        LinkPreviews::setOnChange(keptChange);
        LinkPreviews::setPatience(keptPatience);
        LiveWeb::setShared(keptWeb);
        NetGuard::setResolver(keptResolver);
    };

    // The gate is still closed, and this same thread opens it further down. A save that waited for
    // the page would never return, so getting an answer at all shows that the link is stored
    // first.
    auto full = save(at(host, "/full"), std::string("Links"));
    if (!full.item) {
        check("link first: saved", false);
        // Opened before the wait, because a read held at the gate would keep the wait from ever
        // ending.
        web->open();
        previews.waitUntilAllOperationsAreFinished();
        cleanUp();
        return;
    }
    check("link first: a page's address is saved with the site not yet answering, named for its site",
          full.item->kind == "link" && full.item->title == host && full.item->folder == "Links" &&
              !full.item->rare().previewImage);
    check("link first: its card says it is waiting", previews.isReading(full.item->id));
    {
        auto again = save(at(host, "/full"), std::nullopt);
        check("link first: the same address again is held back", !again.item && again.heldBack);
    }
    // All of these are saved while the gate is closed, so each card is stored as a link before its
    // page is known.
    auto dead = save(at("dead." + host, "/"), std::nullopt);
    auto bare = save(at(host, "/bare"), std::nullopt);
    auto deadpic = save(at(host, "/deadpic"), std::nullopt);
    auto photo = save(at(host, "/photo"), std::string("Links"));
    auto clip = save(at(host, "/clip"), std::nullopt);
    auto trashed = save(at(host, "/trashed"), std::nullopt);
    {
        const DropSnapshot dragged{webDragRead(at(host, "/dragged")), std::nullopt, std::nullopt};
        std::optional<DropOutcome> outcome;
        try {
            // The outcome stays empty if the import throws, and savedCase gives null when the drop
            // wasn't saved; both fail the check below.
            outcome = DropImporter(library).importDrop(dragged, std::nullopt);
        } catch (...) {
            reportThrown("link first: saving a dragged page");
        }
        const auto* saved = outcome ? outcome->savedCase() : nullptr;
        check("link first: a dragged page lands the same way", saved && !saved->items.empty() &&
                                                                   saved->items.front().kind == "link" &&
                                                                   previews.isReading(saved->items.front().id));
    }

    {
        // A new LinkCovers has seen none of the saves above, just like one on another computer, so
        // what it decides has to come from the stored items.
        LinkCovers fresh;
        check("link first: a link just saved isn't also queued for the slow catch-up, on any Mac",
              fresh.dueForCatchUp(readItems(library), library).empty());
    }
    if (trashed.item) {
        try {
            // The trashing happens while this link's read is still held at the gate, so the
            // deletion lands between the save and the page's answer.
            LibraryLine::hold(library);
            LibraryStore(library).updateItems({trashed.item->id}, JSONValue::object(JSONObject::fromMembers(
                                                                      {{"deleted", JSONValue::boolean(true)}})));
        } catch (...) {
            reportThrown("link: moving a saved link to the Trash");
        }
        // Outside the try, so the line is let go even when updateItems throws; otherwise later
        // readers of this library would be kept waiting.
        LibraryLine::release();
    }
    web->open();
    previews.waitUntilAllOperationsAreFinished();

    // The answer holds the item as it was when saved, so the item is read again by its id to see
    // what the finished read made of it. A save that gave no item gives nullopt here, and its
    // check fails.
    const auto itemOf = [&](const LinkSaveAnswer& result) {
        return result.item ? readLibraryItem(library, result.item->id) : std::nullopt;
    };
    {
        auto item = itemOf(full);
        check("link first: the page's picture, name and words fill the same card",
              item && item->rare().previewImage && item->rare().previewImage->ends_with(".preview.png.thumb.v2.jpg") &&
                  item->rare().previewTitle == "The name" && item->rare().previewDescription == "The words" &&
                  item->title == "The name" && item->folder == "Links");
        check("link first: the wait is over", !previews.isReading(full.item->id));
    }
    {
        auto item = itemOf(dead);
        check("link first: a site that never answers leaves a plain link, not waiting",
              item && item->kind == "link" && !item->rare().previewImage && item->title == "dead." + host &&
                  !previews.isReading(item->id));
    }
    {
        auto item = itemOf(bare);
        check("link first: a page with no picture keeps its name and no cover",
              item && item->title == "Only a name" && !item->rare().previewImage);
    }
    {
        auto item = itemOf(deadpic);
        check("link first: a page whose picture is gone keeps its name and no cover",
              item && item->title == "Gone picture" && !item->rare().previewImage);
    }
    {
        auto item = itemOf(photo);
        // The item now holds a file, so its url is gone; the clip below keeps its url, because
        // there the address is a page and not the file itself.
        check("link first: an address that was a picture becomes the picture, same id and board",
              item && item->kind == "image" && item->folder == "Links" && !item->file.empty() && !item->url);
    }
    {
        auto item = itemOf(clip);
        check("link first: a page carrying a clip becomes the clip, same id, keeping the page",
              item && item->kind == "video" && item->url == at(host, "/clip"));
    }
    {
        auto item = itemOf(trashed);
        // "/trashed" answers with a picture, just as "/photo" does, so without the deletion this
        // link would have become an image.
        check("link first: a link put in the Trash while reading stays a trashed link",
              item && item->kind == "link" && item->deleted);
    }
    {
        std::set<std::string> ids;
        bool unique = true;
        // The insert stands first in the condition so that it runs for each item; once a repeated
        // id has made the result false, it stays false.
        for (const auto& item : readItems(library)) unique = ids.insert(item.id).second && unique;
        check("link first: no item is doubled", unique);
    }
    check("link first: a file's address and a site's sized picture still wait to be the file",
          !savesLinkFirst(at(host, "/a.jpg")) && !savesLinkFirst("https://i.pinimg.com/236x/ab/c.jpg"));
    check("link first: an X post still waits for its clip", !savesLinkFirst("https://x.com/someone/status/123456"));
    check("link first: a plain page lands first", savesLinkFirst(at(host, "/article")));

    // Shortened only now, so that the saves above had the usual patience.
    LinkPreviews::setPatience(0.05);
    auto slowWeb = std::make_shared<HeldWeb>(
        std::map<std::string, WebResponse>{{at("slow." + host, "/"), html("<title>Late</title>")}});
    LiveWeb::setShared(slowWeb);
    // This web's gate stays closed during the check, so the card can stop waiting only because its
    // patience ran out, not because the page answered.
    auto slow = save(at("slow." + host, "/"), std::nullopt);
    check("link first: past the patience the card stops waiting",
          slow.item && waitFor([&] { return !previews.isReading(slow.item->id); }, kPatience));
    // The read itself was not given up when the card stopped waiting; once the gate opens it goes
    // on and still changes the title to "Late".
    slowWeb->open();
    previews.waitUntilAllOperationsAreFinished();
    {
        auto item = itemOf(slow);
        check("link first: …and the late page still lands", item && item->title == "Late");
    }
    cleanUp();
}

} // namespace roza::SelfTest
