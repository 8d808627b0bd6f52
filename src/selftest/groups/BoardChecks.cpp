// The "boards" group: the real board import (runner, fetch rules and site readers) against a fake
// web that answers every request in memory. Three families: Pinterest pins and board pages, the
// batches the browser extension sends, and a whole Are.na channel imported, cancelled and resumed,
// with the checks that no board import reaches this machine or its network.

#include "base/JSONValue.h"
#include "base/WebAddress.h"
#include "boards/ArenaReader.h"
#include "boards/BoardHosts.h"
#include "boards/BoardImports.h"
#include "boards/BoardNet.h"
#include "boards/BoardPages.h"
#include "boards/PinterestReader.h"
#include "library/LibraryReading.h"
#include "library/ReadMemory.h"
#include "platform/NetGuard.h"
#include "selftest/FakeBoardWeb.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

using BoardHosts::kScheme;

// The path has to bring its own leading slash, since nothing is put between host and path. An
// empty path gives the bare scheme and host, which serves as a prefix for "any address on this
// host" when a request log is searched.
std::string https(std::string_view host, std::string_view path) {
    return std::string(kScheme) + "://" + std::string(host) + std::string(path);
}

// The name under a reserved example domain that answers public for every look-up but the exact one.
constexpr std::string_view kSneakyName = "board-import.sneaky.example";
// A host that belongs to neither Pinterest nor Cosmos. The capture family places pictures here to
// see them turned down, then searches the log for requests to it.
constexpr std::string_view kPublicHost = "pictures.example.com";
// Ordinary names resolve to this address and the sneaky one to loopback, so only the look-up tells
// them apart.
const IPAddress kPublicAddress{IPAddress::V4{93, 184, 216, 34}};
const IPAddress kLoopback{IPAddress::V4{127, 0, 0, 1}};

std::optional<std::vector<IPAddress>> sneakyResolve(const std::string& host, int) {
    return std::vector<IPAddress>{host == kSneakyName ? kLoopback : kPublicAddress};
}

// Puts a resolver in place for one family and the previous one back at its end.
class ResolverSwap {
public:
    // setResolver hands back the resolver it replaces, so a single call both installs the new one
    // and saves the old one for the destructor.
    explicit ResolverSwap(NetGuard::Resolver resolver) : kept_(NetGuard::setResolver(std::move(resolver))) {}
    // Running in the destructor puts the old resolver back on early returns too, such as the one
    // in arenaChannel when no second import was made.
    ~ResolverSwap() { NetGuard::setResolver(kept_); }
    // A copy would put the old resolver back when it ended, while the family that made the swap
    // was still relying on the new one.
    ResolverSwap(const ResolverSwap&) = delete;
    ResolverSwap& operator=(const ResolverSwap&) = delete;

private:
    NetGuard::Resolver kept_;
};

// The shared read memory is emptied first, so the manifest isn't answered from an earlier read.
// The wait loops need this: they call it repeatedly while an import changes the library in the
// background.
Manifest readLibrary(const fs::path& library) {
    ReadMemory::shared().clear();
    return LibraryReading(library).manifest();
}

// Both halves are needed. A cancelled import has no worker either, so a stopped worker doesn't
// mean success, and the status alone doesn't say that the worker has let go of the library. A null
// job counts as not done, and the short circuit keeps it from being dereferenced.
bool doneWithoutWorker(const fs::path& library, BoardImports& runner, const BoardImportJob* job) {
    return job && job->status == "completed" && !runner.isRunning(library.string(), job->id);
}

// Looks at the oldest import only, which is the first one each family starts. It goes on answering
// for that import after later ones are added, so the resumed Are.na import has a wait condition of
// its own. An empty list is not done.
bool importDone(const fs::path& library, BoardImports& runner) {
    const Manifest manifest = readLibrary(library);
    return doneWithoutWorker(library, runner, manifest.boardImports.empty() ? nullptr : &manifest.boardImports.front());
}

// Searches by provider because two Pinterest imports already stand before the Cosmos one in the
// list. No Cosmos import yet means false, so a wait simply continues.
bool cosmosImportDone(const fs::path& library, BoardImports& runner) {
    const Manifest manifest = readLibrary(library);
    for (const BoardImportJob& job : manifest.boardImports)
        if (job.provider == "cosmos") return doneWithoutWorker(library, runner, &job);
    return false;
}

// The root callback holds its own copy of the path, so it stays valid however long the runner
// lives. The web is shared with the caller, who keeps a pointer to read the request log and to
// change delays and redirects during an import.
std::shared_ptr<BoardImports> makeRunner(const fs::path& library, std::shared_ptr<FakeBoardWeb> web) {
    std::shared_ptr<BoardImports> runner = BoardImports::make();
    runner->setCurrentRoot([path = library.string()] { return std::optional<std::string>(path); });
    runner->setTransport(std::move(web));
    return runner;
}

// A note that was never made reads as 0. The look-up uses find, since the job is const and
// indexing would have to insert.
std::uint64_t noteCount(const BoardImportJob& job, const std::string& note) {
    auto found = job.skipNotes.find(note);
    return found == job.skipNotes.end() ? 0 : found->second;
}

// Three outcomes: the message of a BoardImportError, "another error" for anything else thrown, and
// empty text when nothing was thrown. Checks that compare with an exact message therefore also
// prove the kind of error, while those that test for empty accept any exception. Some callers
// ignore the text and use this only to keep an exception from ending the family.
template <class Body> std::string errorText(Body&& body) {
    try {
        body();
    } catch (const BoardImportError& error) {
        return error.message();
    } catch (...) {
        return "another error";
    }
    return "";
}

// Text that doesn't decode becomes a JSON null instead of an exception, so a broken fixture shows
// up as a failed check further on.
JSONValue parsed(std::string_view text) { return JSONValue::decode(text).value_or(JSONValue::null()); }

// --- Pinterest pins and board pages --------------------------------------------------------------

void pinterestPages() {
    // One still picture, spliced as raw JSON into several pins below, so those pins differ only in
    // the fields being tested.
    const std::string still = https(BoardHosts::kPinterestPictures, "/originals/aa/still.jpg");
    const std::string stillJSON = R"({"url":")" + still + R"(","width":1280})";
    const std::string wordId = "e1_AfqPShzw-xCx_IruhkrzILfh7LWc030bmWyljPtx5gvN20lC4Ezr";

    const auto wordItem =
        BoardSources::pinItem(parsed(R"({"id":")" + wordId + R"(","type":"pin","images":{"orig":)" + stillJSON + "}}"));
    check("pinterest: a pin whose id is words comes in",
          wordItem && wordItem->image && !wordItem->skip && wordItem->key == "Pin:" + wordId);
    // Image ids are numbers, so an id made of words has to be turned into one. Asking twice must
    // give the same number, and one added letter must change it; otherwise the same pin would look
    // new on each read, or two pins would look alike.
    check("\u2026known by its own address, and a number made from its id",
          wordItem && wordItem->image &&
              wordItem->image->source == https(BoardHosts::kPinterestSite, "/pin/" + wordId + "/") &&
              wordItem->image->id == BoardSources::pinImageId(wordId) &&
              BoardSources::pinImageId(wordId) == BoardSources::pinImageId(wordId) &&
              BoardSources::pinImageId(wordId + "x") != BoardSources::pinImageId(wordId));

    const std::string hls = https(BoardHosts::kPinterestVideos, "/videos/hls/aa.m3u8");
    const std::string mp4 = https(BoardHosts::kPinterestVideos, "/videos/720p/aa.mp4");
    const auto videoItem =
        BoardSources::pinItem(parsed(R"({"id":"e1_video","type":"pin","images":{"orig":)" + stillJSON +
                                     R"(},"videos":{"video_list":{"V_HLSV4":{"url":")" + hls +
                                     R"(","width":1280},"V_720P":{"url":")" + mp4 + R"(","width":1280}}}})"));
    // Both streams claim a width of 1280 and the .m3u8 is listed first, so neither size nor
    // position can explain the choice of the .mp4.
    check("pinterest: a video pin brings its .mp4, not its still",
          videoItem && videoItem->image && videoItem->image->kind == "video" && videoItem->image->url == mp4);

    const auto numbered = BoardSources::pinItem(
        parsed(R"({"id":"1140503649526053","images":{"orig":)" + stillJSON + R"(},"grid_title":"Poster"})"));
    // An id made of digits is used as the number itself: 1140503649526053, which needs more than
    // 32 bits. This pin also has no "type" field and must still count as a pin, with its title
    // taken from "grid_title".
    check("pinterest: a numbered pin is still read as before", numbered && numbered->image &&
                                                                   numbered->image->id == 1140503649526053ULL &&
                                                                   numbered->image->title == "Poster");

    const auto story = BoardSources::pinItem(parsed(R"({"id":"e1_story","type":"story"})"));
    check("pinterest: a story card is a skip",
          story && !story->image && story->skip == std::optional<std::string>("advert or story card"));

    // A small copy of the state a board page carries. The feed "boardfeed:777" gives the order of
    // the pins, "pins" gives their contents, and the bookmark "-end-" says no page follows. The
    // board claims 40 pins but lists two, the shortfall that the checks below count.
    const std::string state =
        R"({"initialReduxState":{"boards":{"b1":{"id":"777","name":"Motion","url":"/someone/motion/","pin_count":40,"section_count":2}},"pins":{"e1_a":{"id":"e1_a","type":"pin","images":{"orig":{"url":")" +
        https(BoardHosts::kPinterestPictures, "/originals/a.jpg") +
        R"(","width":600}}},"e1_b":{"id":"e1_b","type":"pin","images":{"orig":{"url":")" +
        https(BoardHosts::kPinterestPictures, "/originals/b.jpg") +
        R"(","width":600}},"videos":{"video_list":{"V_720P":{"url":")" +
        https(BoardHosts::kPinterestVideos, "/videos/720p/b.mp4") +
        R"(","width":600}}}}},"feeds":{"boardfeed:777":[{"type":"pin","id":"e1_a"},{"type":"pin","id":"e1_b"}]},"resources":{"BoardFeedResource":{"k":{"nextBookmark":"-end-"}}}}})";
    const std::string html =
        "<html><script id=\"__PWS_INITIAL_PROPS__\" type=\"application/json\">" + state + "</script></html>";
    // The result is a variant, and only the pair of board id and state can be used further.
    // Returning after the failed check avoids the exception std::get would throw on the other
    // alternative.
    const auto read = BoardSources::readPinterestPage(html, "someone/motion");
    if (!std::holds_alternative<std::pair<std::string, BoardSources::PinterestBoardState>>(read)) {
        check("pinterest: today's board page is read", false);
        return;
    }
    const auto& [boardId, pageState] = std::get<std::pair<std::string, BoardSources::PinterestBoardState>>(read);
    const BoardPage page = BoardSources::pinterestFirstPage(boardId, pageState);
    // The end bookmark must become an absent cursor, as a cursor would mean another page to fetch.
    // The pin count is carried as the expected number, and the second pin, which has an .mp4, must
    // come out as a video.
    check("pinterest: today's board page is read, with its own pin count",
          page.items.size() == 2 && !page.cursor && page.expected == std::optional<std::uint64_t>(40) &&
              page.items[0].image && page.items[1].image && page.items[1].image->kind == "video");

    // Gives each case a fresh job, so notes and pending pictures from the short board can't leak
    // into the whole one.
    const auto motionJob = [&] {
        return BoardImportJob::init("pinterest", https(BoardHosts::kPinterestSite, "/someone/motion/"),
                                    "someone/motion", "Motion");
    };
    BoardImportJob job = motionJob();
    job.applyPage(page);
    // 40 expected minus 2 listed leaves 38. The shortfall appears as a note only: the job's own
    // skipped count stays 0, because those pins were never seen and so never skipped.
    check("pinterest: a board that ends short says how many Pinterest didn't show",
          job.pending.size() == 2 && noteCount(job, "pin Pinterest didn't show") == 38 && job.skipped == 0 &&
              BoardFeedItem::skipPhrase("pin Pinterest didn't show", 38) == "38 pins Pinterest didn't show");
    BoardImportJob whole = motionJob();
    BoardPage wholePage = page;
    // The same two pins with an expected count of 2 leave a shortfall of 0, which must give no
    // note at all, not a note with the number 0.
    wholePage.expected = 2;
    whole.applyPage(wholePage);
    check("\u2026and a whole board notes nothing", whole.skipNotes.empty());
}

// --- Capture batches from the browser extension --------------------------------------------------

JSONValue makePin(int n, FakeBoardWeb& web) {
    // The picture is put on the fake web before the pin that points to it is returned, so it can
    // be fetched as soon as a batch is accepted. The PNG's arguments change with n (6, 5 and 0.1
    // for pin 1; 7, 5 and 0.2 for pin 2), so the pictures differ from each other. Making pin 3
    // twice gives the same key, address and picture.
    const std::string address = https(BoardHosts::kPinterestPictures, "/originals/c" + std::to_string(n) + ".png");
    web.put(address, makeGreyPNG(n + 5, 5, n / 10.0));
    const std::string id = "e1_c" + std::to_string(n);
    return JSONValue::object(JSONObject::fromMembers({
        {"key", JSONValue::string("Pin:" + id)},
        {"id", JSONValue::string(id)},
        {"title", JSONValue::string("Pin " + std::to_string(n))},
        {"url", JSONValue::string(address)},
        {"kind", JSONValue::string("image")},
    }));
}

// The picture is stored under the bare address while the element asks for it with
// "?format=webp&w=200", so a later check can tell from the log whether the query was taken off.
// The title carries markup that has to be gone in the library. An address may be given to put the
// picture on a foreign host.
JSONValue makeCosmosElement(int n, FakeBoardWeb& web, std::optional<std::string> address = std::nullopt) {
    const std::string at = address.value_or(https(BoardHosts::kCosmosMedia, "/el-" + std::to_string(n)));
    web.put(at, makeGreyPNG(n + 9, 6, 0.4));
    return JSONValue::object(JSONObject::fromMembers({
        {"key", JSONValue::string("Cosmos:" + std::to_string(n))},
        {"id", JSONValue::string(std::to_string(n))},
        {"title", JSONValue::string("A <n>poster</n>")},
        {"url", JSONValue::string(at + "?format=webp&w=200")},
        {"kind", JSONValue::string("image")},
    }));
}

// The total is what the board claims to hold and may be more than the pins sent; the difference is
// what the import reports as not shown. A batch with done false leaves the import open for the
// next one.
JSONValue makeBatch(std::string provider, std::string url, std::string name, std::int64_t total,
                    std::vector<JSONValue> pins, bool done) {
    return JSONValue::object(JSONObject::fromMembers({
        {"provider", JSONValue::string(std::move(provider))},
        {"url", JSONValue::string(std::move(url))},
        {"name", JSONValue::string(std::move(name))},
        {"total", JSONValue::integer(total)},
        {"pins", JSONValue::array(std::move(pins))},
        {"done", JSONValue::boolean(done)},
    }));
}

// A refused batch and any other exception both become nullopt, which is how the checks recognise a
// refusal. An accepted one gives the runner's answer, read with memberText.
std::optional<JSONObject> receiveBatch(BoardImports& runner, const JSONValue& batch, const fs::path& library) {
    try {
        return runner.acceptCapture(batch, library.string());
    } catch (...) {
        return std::nullopt;
    }
}

// Empty text stands for no answer, a missing member and a member that isn't text, so a check can
// compare directly without testing each case.
std::string memberText(const std::optional<JSONObject>& table, std::string_view key) {
    if (!table) return "";
    const JSONValue* value = table->find(key);
    return value && value->stringValue() ? *value->stringValue() : "";
}

// The steps share one library and one runner and build on each other: an open import, the batch
// that ends it, the same board sent again, then a Cosmos cluster. Their order matters, because
// later checks count the imports made so far.
void captureBatches() {
    const fs::path library = makeTempLibrary("capture-boards");
    // Declared before the web and the runner, so it is destroyed after them: the fixed resolver
    // stays in place until this function has let go of both.
    ResolverSwap resolver(fixedResolver);
    auto web = std::make_shared<FakeBoardWeb>();
    auto runner = makeRunner(library, web);

    const std::string boardURL = https(BoardHosts::kPinterestSite, "/me/secret-moodboard/");
    // Three of six pins with done false. The import must stay open, which shows as the cursor
    // "capture" in the manifest and "finding" in the answer.
    const auto first = receiveBatch(*runner,
                                    makeBatch("pinterest", boardURL, "Secret moodboard", 6,
                                              {makePin(1, *web), makePin(2, *web), makePin(3, *web)}, false),
                                    library);
    {
        const Manifest manifest = readLibrary(library);
        const JSONValue* finding = first ? first->find("finding") : nullptr;
        check("capture: the first batch makes one import, still finding",
              memberText(first, "board") == "Secret moodboard" && manifest.boardImports.size() == 1 &&
                  manifest.boardImports[0].cursor == std::optional<std::string>("capture") && finding &&
                  finding->boolValue() == std::optional<bool>(true));
    }

    const std::string farAddress = https(kPublicHost, "/a.png");
    const JSONValue advert = parsed(R"({"key":"Pin:e1_ad","skip":"advert or story card"})");
    const JSONValue far = JSONValue::object(JSONObject::fromMembers({
        {"key", JSONValue::string("Pin:e1_far")},
        {"id", JSONValue::string("e1_far")},
        {"url", JSONValue::string(farAddress)},
        {"kind", JSONValue::string("image")},
    }));
    // Pin 3 comes again beside pin 4, an advert and a foreign picture. The distinct keys are 1, 2,
    // 3, 4, the advert and the foreign pin, so six are seen, which matches the total of 6. The
    // advert and the foreign pin count as seen although neither is saved.
    receiveBatch(*runner,
                 makeBatch("pinterest", boardURL, "Secret moodboard", 6,
                           {makePin(3, *web), makePin(4, *web), advert, far}, true),
                 library);
    {
        const Manifest manifest = readLibrary(library);
        check("capture: the next batch joins it; a pin sent twice counts once",
              manifest.boardImports.size() == 1 && manifest.boardImports[0].seen.size() == 6);
        // The foreign pin is expected to be noted by the time the batch has been accepted, so this
        // uses the manifest read before the wait. Its address is treated as if the pin had no
        // picture.
        const bool noted =
            !manifest.boardImports.empty() && noteCount(manifest.boardImports[0], "pin without a picture") == 1;
        // The downloads run on after the batch: the log is read for the far picture once they ended.
        const bool ended = waitFor([&] { return importDone(library, *runner); }, kPatience);
        const auto log = web->requestLog();
        check("capture: a picture anywhere but Pinterest's servers is refused",
              noted && ended && std::none_of(log.begin(), log.end(), [&](const std::string& r) {
                  return r.starts_with(farAddress);
              }));
    }
    const bool pinterestDone = waitFor([&] { return importDone(library, *runner); }, kPatience);
    {
        const Manifest manifest = readLibrary(library);
        std::set<std::string> urls;
        for (const LibraryItem& item : manifest.items)
            if (item.url) urls.emplace(*item.url);
        std::set<std::string> wanted;
        for (int n = 1; n <= 4; ++n)
            wanted.insert(https(BoardHosts::kPinterestSite, "/pin/e1_c" + std::to_string(n) + "/"));
        // The count and the set work together: the set shows that the right four pins came in, and
        // the count of 4 shows that none was saved twice, which a set would hide. An item's
        // address is the pin's page, not the picture's.
        check("capture: the last batch ends it and every picture is saved once",
              pinterestDone && manifest.items.size() == 4 && urls == wanted);
        check("capture: the skipped pin is named on the card",
              !manifest.boardImports.empty() && noteCount(manifest.boardImports[0], "advert or story card") == 1);
    }

    // The earlier import for this address has ended, so there is nothing open to join and a second
    // one is made. Its download isn't waited for here; it may run beside the Cosmos import and is
    // waited for at the end.
    const auto third = receiveBatch(
        *runner, makeBatch("pinterest", boardURL, "Secret moodboard", 6, {makePin(5, *web)}, true), library);
    check("capture: a board sent again after it ended is a new import",
          readLibrary(library).boardImports.size() == 2 && !memberText(third, "board").empty());

    const std::string clusterURL = https(BoardHosts::kCosmosSite, "/me/private-refs");
    const std::string farElement = https(kPublicHost, "/el-13");
    const JSONValue textPost = parsed(R"({"key":"Cosmos:14","skip":"text or link post"})");
    // Element 12 is sent twice, so five entries give four distinct keys: 11, 12, 13 and 14.
    // Against a total of 5 that leaves one not shown. Element 13 sits on a foreign host and 14 is
    // a text post, so only 11 and 12 can be saved.
    const auto cluster =
        receiveBatch(*runner,
                     makeBatch("cosmos", clusterURL, "Private refs", 5,
                               {makeCosmosElement(11, *web), makeCosmosElement(12, *web), makeCosmosElement(12, *web),
                                makeCosmosElement(13, *web, farElement), textPost},
                               true),
                     library);
    // Returns a copy, because the manifest it searches is a temporary that ends with the loop.
    // Ranging directly over a member of that temporary is what keeps it alive for the length of
    // the loop.
    const auto cosmosJob = [&]() -> std::optional<BoardImportJob> {
        for (const BoardImportJob& job : readLibrary(library).boardImports)
            if (job.provider == "cosmos") return job;
        return std::nullopt;
    };
    {
        const auto job = cosmosJob();
        check("capture: a Cosmos cluster comes in as its own import",
              memberText(cluster, "board") == "Private refs" && job && job->url == clusterURL);
        // As above, the log is read for the far picture once the cluster's downloads ended.
        const bool ended = waitFor([&] { return cosmosImportDone(library, *runner); }, kPatience);
        const auto log = web->requestLog();
        // With no path this prefix matches any request to the foreign host, so it covers the
        // Pinterest picture refused earlier as well as element 13.
        const std::string farPrefix = https(kPublicHost, "");
        check("capture: a Cosmos picture anywhere but Cosmos's servers is refused",
              job && noteCount(*job, "unsupported media") == 1 && noteCount(*job, "text or link post") == 1 && ended &&
                  std::none_of(log.begin(), log.end(), [&](const std::string& r) { return r.starts_with(farPrefix); }));
        check("capture: what Cosmos never listed is named",
              job && noteCount(*job, "element Cosmos didn't show") == 1 &&
                  BoardFeedItem::skipPhrase("element Cosmos didn't show", 3) == "3 elements Cosmos didn't show");
    }
    const bool cosmosDone = waitFor([&] { return cosmosImportDone(library, *runner); }, kPatience);
    {
        const Manifest manifest = readLibrary(library);
        std::set<std::string> urls;
        bool titled = true;
        // The library also holds the Pinterest pictures, so the cluster's items are picked by
        // their folder. If none matched, the title flag would stay true, but the address set would
        // then be empty and fail the check.
        for (const LibraryItem& item : manifest.items)
            if (item.folder == std::optional<std::string>("Private refs")) {
                if (item.url) urls.emplace(*item.url);
                titled = titled && item.title == "A poster";
            }
        const auto log = web->requestLog();
        check("capture: each Cosmos picture is saved once, its query off, named without markup",
              cosmosDone &&
                  urls == std::set<std::string>{https(BoardHosts::kCosmosSite, "/e/11"),
                                                https(BoardHosts::kCosmosSite, "/e/12")} &&
                  titled && std::count(log.begin(), log.end(), https(BoardHosts::kCosmosMedia, "/el-11")) > 0 &&
                  std::none_of(log.begin(), log.end(),
                               [](const std::string& r) { return r.find("format=webp") != std::string::npos; }));
    }

    // Two different refusals: this one names a supported provider with another site's address, and
    // the next names a provider that isn't captured at all, though with an address on its own
    // site.
    const JSONValue wrongProvider = JSONValue::object(
        JSONObject::fromMembers({{"provider", JSONValue::string("cosmos")}, {"url", JSONValue::string(boardURL)}}));
    const JSONValue arena = JSONValue::object(
        JSONObject::fromMembers({{"provider", JSONValue::string("arena")},
                                 {"url", JSONValue::string(https(BoardHosts::kArenaSite, "/me/refs"))}}));
    check("capture: only Pinterest boards and Cosmos clusters, each at its own address",
          !receiveBatch(*runner, wrongProvider, library) && !receiveBatch(*runner, arena, library));

    // Let the last import end before its library goes.
    waitFor([&] { return !runner->isBusy(library.string()); }, kPatience);
    removeQuietly(library);
}

// --- A whole Are.na channel ------------------------------------------------------------------------

BoardImportImage picture(std::string url) {
    BoardImportImage image;
    image.id = 1;
    image.title = "t";
    image.url = std::move(url);
    return image;
}

// The first import has to finish before the second starts, because the second is meant to find all
// its pictures already saved. The network checks come last and use the same fake web, comparing
// request counts taken once both imports have ended.
void arenaChannel() {
    const fs::path library = makeTempLibrary("boards");
    const std::string root = library.string();
    ResolverSwap resolver(sneakyResolve);
    auto web = std::make_shared<FakeBoardWeb>();

    JSONValue::Array blocks;
    for (int v = 1; v <= 12; ++v) {
        const std::string address = https(BoardHosts::kArenaPictures, "/p" + std::to_string(v) + ".png");
        // Pictures 1 to 12 use sizes from 5, 4 to 16, 4, and the clips below use 3, 16 to 3, 19.
        // No two blocks share a size, so the later count of 16 files isn't blurred by equal
        // pictures.
        web->put(address, makeGreyPNG(v + 4, 4, v / 20.0));
        blocks.push_back(JSONValue::object(JSONObject::fromMembers({
            {"id", JSONValue::integer(v)},
            {"type", JSONValue::string("Image")},
            {"title", JSONValue::string("Picture " + std::to_string(v))},
            {"image", JSONValue::object(JSONObject::fromMembers({{"src", JSONValue::string(address)}}))},
        })));
    }
    // These blocks are declared as video/mp4 but hold PNG data. They therefore go through the clip
    // downloads, with their lower limit, and must still be saved as pictures once their contents
    // are known.
    for (int w = 13; w <= 16; ++w) {
        const std::string address = https(BoardHosts::kArenaAttachments, "/c" + std::to_string(w) + ".mp4");
        web->put(address, makeGreyPNG(3, w + 3, w / 20.0));
        blocks.push_back(JSONValue::object(JSONObject::fromMembers({
            {"id", JSONValue::integer(w)},
            {"type", JSONValue::string("Attachment")},
            {"attachment",
             JSONValue::object(JSONObject::fromMembers(
                 {{"url", JSONValue::string(address)}, {"content_type", JSONValue::string("video/mp4")}}))},
        })));
    }
    blocks.push_back(parsed(R"({"id":17,"type":"Text"})"));
    // The page information says nothing follows, so this one page holds the entire channel.
    const JSONValue contents = JSONValue::object(JSONObject::fromMembers({
        {"data", JSONValue::array(std::move(blocks))},
        {"meta", parsed(R"({"current_page":1,"next_page":null,"has_more_pages":false})")},
    }));
    web->put(https(BoardHosts::kArenaAPI, BoardSources::arenaContentsPath("selftest", 1)), contents.encoded());
    web->put(https(BoardHosts::kArenaAPI, "/v3/channels/selftest"), R"({"title":"Self test"})");
    const std::string board = https(BoardHosts::kArenaSite, "/someone/selftest");

    auto runner = makeRunner(library, web);
    std::string name;
    // If this throws, the name stays empty and the check below fails as well, while the rest of
    // the family still runs.
    try {
        name = runner->preview(board).first.value_or("");
    } catch (...) {
        reportThrown("boards: reading the channel's name");
    }
    check("a channel's name is read for the dialog", name == "Self test");
    std::string status;
    try {
        const JSONObject started = runner->start(board, "Self test", root);
        if (const JSONValue* value = started.find("status"); value && value->stringValue())
            status = *value->stringValue();
    } catch (...) {
        reportThrown("boards: starting the import");
    }
    check("an import starts running", status == "running");
    const bool done = waitFor([&] { return importDone(library, *runner); }, kPatience);
    {
        const Manifest manifest = readLibrary(library);
        std::set<std::string> urls;
        std::size_t pictures = 0;
        for (const LibraryItem& item : manifest.items) {
            if (item.url) urls.emplace(*item.url);
            if (item.kind == "image") ++pictures;
        }
        // 12 pictures and 4 clips make 16 items, and 16 distinct addresses show that none was
        // saved twice in place of another. The text block makes no item.
        check("six at a time, every picture saved exactly once",
              done && manifest.items.size() == 16 && urls.size() == 16);
        {
            // The counters are updated by requests on other threads, hence the lock. The picture
            // limit is tested from below, with room for timing: three at once proves downloads run
            // in parallel. Clips have a firm ceiling of two, and at least one shows that they were
            // counted as clips.
            std::lock_guard guard(web->lock);
            check("pictures keep their parallel downloads", web->busiest.images >= 3);
            check("no more than two clips are fetched at once", web->busiest.videos >= 1 && web->busiest.videos <= 2);
        }
        check("a declared clip that is a picture is saved as one", pictures == 16);
        // Comparing the entire map shows that the text block was the only thing noted; one more
        // note of another kind would fail it.
        check("the text block is a skip with its reason",
              !manifest.boardImports.empty() &&
                  manifest.boardImports[0].skipNotes == CanonicalMap<std::uint64_t>{{"text block", 1}});
        std::size_t files = 0;
        std::error_code error;
        // The error code form doesn't throw: a missing folder ends the loop with a count of 0,
        // which then fails the check.
        for (fs::directory_iterator at(library / "files", error), end; !error && at != end; at.increment(error))
            ++files;
        check("one file per picture", files == 16);
    }

    {
        std::lock_guard guard(web->lock);
        // Answers are slowed so the second import is still running when it is asked to be
        // dismissed, refreshed and cancelled. At full speed it could finish first, and those
        // refusals would not occur.
        web->delay = 0.25;
    }
    const std::size_t before = web->requestCount();
    try {
        runner->start(board, "Self test", root);
    } catch (...) {
        reportThrown("boards: starting a second import");
    }
    // Answers nothing until two imports exist, so the first can't be mistaken for the second. The
    // newest import is the last in the list.
    const auto secondJob = [&]() -> std::optional<BoardImportJob> {
        const Manifest manifest = readLibrary(library);
        if (manifest.boardImports.size() < 2) return std::nullopt;
        return manifest.boardImports.back();
    };
    const std::optional<BoardImportJob> second = secondJob();
    if (!second) {
        check("a second import was made", false);
        removeQuietly(library);
        return;
    }
    const std::string jobId = second->id;
    check("a name already taken becomes (2)", second->board == "Self test (2)");
    // The exact message is compared, so failing for some other reason doesn't pass. The refusal
    // must also leave the import running, since the refresh and the cancel below depend on it.
    check("a running import cannot be dismissed",
          errorText([&] { runner->perform(jobId, "dismiss", root); }) == "Cancel the import before dismissing it");
    check("a running import cannot be refreshed",
          errorText([&] { runner->perform(jobId, "refresh", root); }) == "This board is already importing");
    // Cancelling only asks the worker to stop, so the end is waited for before the status is read.
    // If the request itself throws, the status check shows it.
    errorText([&] { runner->perform(jobId, "cancel", root); });
    const bool stopped = waitFor([&] { return !runner->isRunning(root, jobId); }, kPatience);
    check("a cancel stops the work", stopped && secondJob() && secondJob()->status == "cancelled");

    {
        std::lock_guard guard(web->lock);
        // Answers are quick again, so the resumed import can finish within the waiting time.
        web->delay = 0.01;
    }
    errorText([&] { runner->perform(jobId, "resume", root); });
    const bool resumed = waitFor(
        [&] {
            const auto job = secondJob();
            return job && job->status == "completed" && !runner->isRunning(root, jobId);
        },
        kPatience);
    {
        const auto job = secondJob();
        // All 16 pictures were saved by the first import, so the resumed one adds none and notes
        // each as already there. The total is 16 however far it had got before the cancel, which
        // also shows that resuming neither drops nor repeats blocks.
        check("a resumed import finishes",
              resumed && job && job->imported == 0 && noteCount(*job, "already in Roza") == 16);
        check("Use existing is offered for each", job && job->existingMatches.size() == 16);
    }
    check("the second import fetched again", web->requestCount() > before);

    // From here the network layer is used directly, without a runner, so a refusal is tested where
    // the request is made.
    const BoardNet net = BoardNet::over(web);
    // Loopback and private addresses, names that belong to a local network and a name without a
    // dot. Three use the accepted picture host with one thing wrong: plain http, a user and
    // password, or port 8443. The last, 0x7f.1, is a short hexadecimal spelling of 127.0.0.1.
    const std::vector<std::string> localServices = {
        "https://127.0.0.1/image",
        "https://[::1]/image",
        "https://10.0.0.8/image",
        "http://" + std::string(BoardHosts::kArenaPictures) + "/test",
        "https://user:secret@" + std::string(BoardHosts::kArenaPictures) + "/test",
        "https://" + std::string(BoardHosts::kArenaPictures) + ":8443/test",
        "https://localhost/test",
        "https://printer.local/test",
        "https://files.internal/test",
        "https://intranet/test",
        "https://0x7f.1/x",
    };
    const std::size_t guarded = web->requestCount();
    bool allThrew = true;
    for (const std::string& address : localServices)
        if (errorText([&] { BoardSources::downloadOriginal(net, picture(address)); }).empty()) {
            allThrew = false;
            break;
        }
    // An error alone isn't enough: the unchanged request count shows that each address was turned
    // down before anything was sent.
    check("pictures cannot be fetched from local services", allThrew && web->requestCount() == guarded);

    const std::string sneaky = std::string(kSneakyName);
    // Nothing in this name's spelling looks local; only the look-up gives 127.0.0.1. The picture
    // download, the page fetch and the JSON post are three separate ways out, so each must refuse
    // it with the same message and send nothing.
    const std::string media = errorText([&] { BoardSources::downloadOriginal(net, picture(https(sneaky, "/a.png"))); });
    const std::string page =
        errorText([&] { net.fetch("GET", https(sneaky, "/board"), std::nullopt, 100, BoardNet::defaultHeaders()); });
    const std::string query = errorText([&] { net.postJSON(https(sneaky, "/graphql"), "{}", 100); });
    check("a name that leads to this Mac is refused", media == kBoardUnreachableLink && page == kBoardUnreachableLink &&
                                                          query == kBoardUnreachableLink &&
                                                          web->requestCount() == guarded);

    // Private, link-local and unique local addresses, then the name that resolves to loopback.
    // Each is reached by a redirect from an accepted host, so checking the first address alone
    // would let it through.
    const std::vector<std::string> targets = {"http://10.0.0.8/a.png", "http://192.168.1.1/", "http://169.254.169.254/",
                                              "http://[fd00::1]/", https(sneaky, "/")};
    bool refusedAll = true;
    for (std::size_t i = 0; i < targets.size() && refusedAll; ++i) {
        const std::string source = https(BoardHosts::kArenaPictures, "/hop" + std::to_string(i) + ".png");
        {
            std::lock_guard guard(web->lock);
            web->redirects[source] = targets[i];
        }
        const std::size_t count = web->requestCount();
        const std::string text =
            errorText([&] { net.fetch("GET", source, std::nullopt, 100, BoardNet::defaultHeaders()); });
        const auto log = web->requestLog();
        // Exactly one more request, and that one to the source, shows that the first hop was sent
        // and the redirect was not followed. The loop stops at the first target that fails this.
        refusedAll = text == kBoardElsewhere && log.size() == count + 1 && log.back() == source;
    }
    check("a redirect to a private address is refused", refusedAll);

    const auto address = WebAddress::parse(https(BoardHosts::kArenaPictures, "/p1.png"));
    // The counterpart to the refusals above, which a guard that blocked everything would also
    // satisfy.
    check("a public address still passes", address && !NetGuard::current().blocks(*address));

    removeQuietly(library);
}

} // namespace

// Each family sets up what it needs and puts it back, so they don't depend on each other's order.
// The first works on text in memory alone, without a library, runner or web.
void boards() {
    pinterestPages();
    captureBatches();
    arenaChannel();
}

} // namespace roza::SelfTest
