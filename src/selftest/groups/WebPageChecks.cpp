// The "webpage" group: the web page's address rules, its guard against the chat transport's and a
// list of expected answers, and a real page driven against the checks' own page server.

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "desktop/OpenInBrowser.h"
#include "desktop/RunEnd.h"
#include "intake/LiveWeb.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "selftest/ChatStandIn.h"
#include "selftest/FakeChatTransport.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "selftest/TestPages.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Link/CaptionReader.h"
#include "UI/Link/plain/CaptionLine.h"
#include "UI/Link/plain/VideoSummary.h"
#include "UI/Link/VideoTalk.h"
#include "UI/WebPage/plain/WebAddressRules.h"
#include "UI/WebPage/WebPage.h"

#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace roza::SelfTest {

namespace {

using Phase = WebPage::Phase;

// One entry of the fixture's "guard" list: an address and whether the guard is expected to refuse
// it.
struct Expected {
    std::string url;
    bool refused = false;
};

// Any failure on the way (no file, bytes that don't decode, no "guard" array) gives an empty list
// instead of an error. webPageGuards checks the count first, so a missing fixture shows up there.
std::vector<Expected> expectedGuardAnswers() {
    std::vector<Expected> list;
    const std::optional<std::string> bytes = readFile(fixtureFolder("chat") / "expected-answers.json");
    const std::optional<JSONValue> root = bytes ? JSONValue::decode(*bytes) : std::nullopt;
    const JSONValue* guard = root ? root->valueForKey("guard") : nullptr;
    if (!guard || !guard->arrayValue()) return list;
    for (const JSONValue& entry : *guard->arrayValue()) {
        const JSONValue* url = entry.valueForKey("url");
        // An entry without a text url is dropped, which also lowers the count that webPageGuards
        // checks.
        if (!url || !url->stringValue()) continue;
        const JSONValue* refused = entry.valueForKey("refused");
        // A missing or non-boolean "refused" reads as false, so such an entry expects its address
        // to be let through.
        list.push_back({*url->stringValue(), refused && refused->boolValue().value_or(false)});
    }
    return list;
}

// The chat transport's answer: an unreadable address is refused, else the network guard decides.
bool transportRefuses(const NetGuard& net, const std::string& text) {
    const std::optional<WebAddress> address = WebAddress::parse(text);
    return !address || net.blocks(*address);
}

// The same question put to the page's guard, built afresh for each call so that one NetGuard can
// be asked with the loopback allowance on and off.
bool pageRefuses(const NetGuard& net, bool allowance, const std::string& text) {
    return WebPageGuard{net, allowance}.blocksNavigation(text);
}

// A script's value in the page's view; nothing when there is no view or no answer came.
std::optional<QVariant> scriptResult(WebPage& page, const std::string& script) {
    if (!page.view()) return std::nullopt;
    // The script's answer may arrive after the wait has given up and this function has returned.
    // The callback therefore shares ownership of the slot instead of pointing into this frame.
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runScript(script, [result](const QVariant& value) { *result = value; });
    // The wait's own result can be dropped: a slot still empty afterwards says that no answer
    // came.
    waitRunningEvents([&] { return result->has_value(); });
    return *result;
}

// A stand-in watch page: the player data, then the body.
std::string videoPage(const std::string& player, const std::string& body) {
    // The player text goes in as raw script, so callers may write an object literal with unquoted
    // keys. It has to stand before the body, so that the variable is set by the time the body is
    // parsed.
    return "<!doctype html><script>window.ytInitialPlayerResponse = " + player + ";</script><body>" + body + "</body>";
}

// The stand-in AI's answer: a summary only when the captions went into the request.
FakeChatTransport::Reply captionsReply(const ChatRequest& request) {
    // The sentence must match the one webPageCaptions puts into its TalkCaptions letter for
    // letter. The reply comes in two pieces, so the finished summary also shows that they were
    // joined.
    if (request.body.find("A sentence only the captions hold.") != std::string::npos)
        return ChatStandIn::eventStream({"It says ", "one thing."});
    return ChatStandIn::eventStream({"Nothing came."});
}

// A reader of the video "x" on a stand-in page, and its answer (failed when none came in time).
CaptionAnswer readStandIn(const std::string& page, bool& idleAtFirst) {
    CaptionReader reader(page);
    // Taken before read() is called: a new reader must hold no web view and have none of its
    // waiting, patient or asked states set. The caller decides whether to check it.
    idleAtFirst = !reader.web() && !reader.waiting() && !reader.patient() && !reader.asked();
    auto answer = std::make_shared<std::optional<CaptionAnswer>>();
    reader.read("x", [answer](CaptionAnswer given) { *answer = std::move(given); });
    // Runs the event loop for up to twice kPatience. The callback owns its slot jointly, so an
    // answer later than that still has somewhere to go.
    waitRunningEvents([&] { return answer->has_value(); }, 2 * kPatience);
    return answer->value_or(CaptionAnswer::failed());
}

} // namespace

void webPageAddresses() {
    check("an address without http(s) gets https", browserAddress("roza-app.com/a") == "https://roza-app.com/a");
    check("an empty address is none", !browserAddress("   "));
    // The surrounding spaces go, and a bare host gains the root slash.
    check("http stays http", browserAddress(" http://roza-app.com ") == "http://roza-app.com/");
    check("the short address drops www. and the last slash",
          WebPageRules::shortAddress("https://www.roza-app.com/docs/components/blocks/marquee/") ==
              "roza-app.com/docs/components/blocks/marquee");
    check("the short address keeps the query",
          WebPageRules::shortAddress("https://roza-app.com/x?y=1") == "roza-app.com/x?y=1");
    {
        // Without the scheme the text is 13 letters of "roza-app.com/" plus 80, so 93 in all. Cut,
        // it is 71 letters and the ellipsis, 72 UTF-16 units. The count is in those units because
        // the ellipsis alone takes three bytes in UTF-8.
        const std::string cut = WebPageRules::shortAddress("https://roza-app.com/" + std::string(80, 'a'));
        check("a long address is cut to 71 letters and …", utf16Units(cut).size() == 72 && cut.ends_with("…"));
    }
    // Text that already has a scheme is passed on untouched; even the space isn't encoded here.
    check("typed: an address goes as it is",
          WebPageRules::typedAddress("https://roza-app.com/a b") == "https://roza-app.com/a b");
    // Unlike browserAddress above, typedAddress adds no slash after a bare host.
    check("typed: a name with a dot gets https", WebPageRules::typedAddress("roza-app.com") == "https://roza-app.com");
    // There is no dot here, so the dot rule alone would make this a search, as it does for "roza"
    // below. A host with a port has to count as an address too.
    check("typed: localhost:3000 gets https", WebPageRules::typedAddress("localhost:3000") == "https://localhost:3000");
    const std::string search = "https://" + std::string(WebPageRules::WebHosts::search) + "/?q=";
    check("typed: words go to DuckDuckGo", WebPageRules::typedAddress("red posters") == search + "red%20posters");
    check("typed: a word with no dot is a search", WebPageRules::typedAddress("roza") == search + "roza");
    check("typed: nothing is nothing", !WebPageRules::typedAddress("  "));
    {
        // Each id must end where the next parameter begins: "&t=3" and "?x=1" are not part of it.
        // The last row has the shape of a watch address on another host and must give no id, so
        // the host counts as well as the path.
        const std::pair<std::string, std::optional<std::string>> ids[] = {
            {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3", "dQw4w9WgXcQ"},
            {"https://" + std::string(WebPageRules::WebHosts::youTubeShort) + "/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
            {"https://youtube.com/shorts/abc123", "abc123"},
            {"https://www.youtube.com/embed/xyz?x=1", "xyz"},
            {"https://roza-app.com/watch?v=1", std::nullopt},
        };
        bool all = true;
        for (const auto& [address, id] : ids)
            if (WebPageRules::youTubeId(address) != id) {
                all = false;
                break;
            }
        check("YouTube ids from watch, " + std::string(WebPageRules::WebHosts::youTubeShort) + ", shorts and embed",
              all);
    }
    // The start time is cut to whole seconds, not rounded: 61.9 gives 61. The id is
    // percent-encoded, so its space becomes %20.
    check("the player page is ours", WebPageRules::playerAddress("a b", 61.9) ==
                                         "https://" + WebPageRules::WebHosts::player() + "/play?v=a%20b&t=61");
    {
        // The script the pages really get, in the colours they really get it in.
        const std::string script = WebPage::documentScript();
        bool all = true;
        for (const char* piece : {"width:10px;height:10px", "border:3px solid transparent",
                                  "background:rgba(127,127,127,0.35)", "background:rgba(127,127,127,0.55)"})
            all = all && script.find(piece) != std::string::npos;
        check("the injected scrollbar: 10 lane, 3 clear border, grey 35 % / 55 %", all);
    }
}

void webPageGuards() {
    // This guard looks names up through resolveChatHosts, so the named hosts in the lists get the
    // fixtures' answers and not those of the machine's network.
    const NetGuard test{resolveChatHosts};
    const std::vector<Expected> expected = expectedGuardAnswers();
    // An empty list would let the expected-answers loop further down pass without comparing
    // anything, so the count is checked first.
    check("the expected guard list is there (" + std::to_string(expected.size()) + " addresses)",
          expected.size() >= 15);

    const std::string publicAddress(kFakePublicAddress);
    std::vector<std::string> list;
    for (const Expected& entry : expected) list.push_back(entry.url);
    for (const std::string& builtIn : {std::string("http://127.0.0.1:8080/status"),
                                       std::string("http://127.1.2.3/"),
                                       std::string("http://192.168.0.5/thumbnail.jpg"),
                                       std::string("http://10.0.0.9/"),
                                       std::string("http://172.31.255.255/"),
                                       std::string("http://172.15.255.255/"),
                                       std::string("http://169.254.10.20/"),
                                       std::string("http://[fe80::1]/"),
                                       std::string("http://0x7f.0.0.1/"),
                                       std::string("http://127.1/"),
                                       "https://" + publicAddress + "/",
                                       std::string("http://8.8.4.4/"),
                                       std::string("http://[2606:4700:4700::1111]/"),
                                       std::string("file:///etc/passwd"),
                                       "ftp://" + publicAddress + "/x",
                                       std::string("http://localhost/"),
                                       "https://" + std::string(kFakePublicHost) + "/",
                                       std::string("https://nothing.roza-check.invalid/"),
                                       std::string("http:///nohost"),
                                       std::string("about:blank")})
        list.push_back(builtIn);

    // Differing addresses are collected rather than stopping at the first, so that a failure
    // prints all of them.
    std::vector<std::string> differing;
    for (const std::string& address : list)
        if (pageRefuses(test, false, address) != transportRefuses(test, address)) differing.push_back(address);
    if (!differing.empty()) RunEnd::say("   differs for " + quotedList(differing));
    // The label stands as the group has always printed it: "VeriRura's" guard is the chat
    // transport's (transportRefuses above), the one every request of Ask AI passes.
    check(std::to_string(list.size()) + " addresses: the page's guard refuses exactly what VeriRura's does",
          differing.empty());

    bool asExpected = true;
    for (const Expected& entry : expected)
        asExpected = asExpected && pageRefuses(test, false, entry.url) == entry.refused;
    check("and the expected answers on their own list (" + std::to_string(expected.size()) + ")", asExpected);

    bool alwaysRefused = true;
    // The real system guard this time, not the one with the fixtures' names.
    const NetGuard system = NetGuard::system();
    for (const char* address : {"http://127.0.0.1/", "http://[::1]/", "http://10.0.0.1/", "http://192.168.1.1/",
                                "http://169.254.169.254/latest/meta-data/", "http://localhost/"}) {
        const std::optional<WebAddress> parsed = WebAddress::parse(address);
        // An address that doesn't parse counts as refused, as in transportRefuses, so there is
        // nothing left to ask the guard.
        if (!parsed) continue;
        if (!system.blocks(*parsed)) {
            alwaysRefused = false;
            break;
        }
    }
    check("loopback, private, link-local and the metadata address are refused", alwaysRefused);

    // Each address is asked with the allowance off and on; those whose answer changes are exactly
    // what the allowance affects.
    std::vector<std::string> letBy;
    for (const std::string& address : list)
        if (pageRefuses(test, false, address) != pageRefuses(test, true, address)) letBy.push_back(address);
    // Starts false when nothing changed, so an allowance that has no effect fails too instead of
    // passing on an empty list.
    bool onlyLoopback = !letBy.empty();
    for (const std::string& address : letBy) {
        const std::optional<WebAddress> parsed = WebAddress::parse(address);
        onlyLoopback = onlyLoopback && parsed && WebPageRules::isLoopback(*parsed);
    }
    check("the test allowance lets only this Mac's own address by (" + std::to_string(letBy.size()) + ")",
          onlyLoopback);

    bool privateRefused = true;
    for (const char* address : {"http://10.0.0.1/", "http://192.168.1.1/", "http://169.254.169.254/"})
        if (!pageRefuses(test, true, address)) {
            privateRefused = false;
            break;
        }
    check("and still refuses the private ones", privateRefused);

    // Each of these two restates a property of the page; they are checked rather than printed as
    // passed, so that a change that breaks one shows here.
    check("no allowance without the switch", !WebPage::forLinkView()->guardian().allowLoopback);
    check("a refusal says the one expected sentence", WebPage::refusedLine == LiveWeb::kRefused);
}

// Drives one page through a fixed sequence on the local server. The order matters: Back needs /a
// and /b loaded before it, Forward needs Back, and the link clicked later is on /b. The view
// counts are for the whole class, so no other page may have a view open when this starts.
void webPageLive() {
    std::unique_ptr<TestPages> server;
    try {
        server = std::make_unique<TestPages>();
    } catch (const std::exception&) {
        check("a test page server on 127.0.0.1", false);
        return;
    }
    // A server that starts but doesn't become ready fails the same check as one that throws, and
    // nothing after it is tried.
    if (!server->waitUntilReady()) {
        check("a test page server on 127.0.0.1", false);
        return;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
    const WebPageGuard allowing{NetGuard::system(), true};

    auto first = std::make_unique<WebPage>(allowing);
    first->load(base + "/a");
    // Read before any events run, so load() itself must have created the view.
    check("no web view before a page is opened, one while it is", WebPage::liveViews() == 1);

    waitRunningEvents([&] { return first->phase() == Phase::ready; });
    check("the page opens and says so", first->phase() == Phase::ready);
    check("the address is the page's", first->address() == base + "/a");
    {
        const std::optional<QVariant> found = scriptResult(*first, "!!document.getElementById('roza-scrollbar')");
        // The type is checked before the value, because toBool() would also turn other kinds of
        // answer, such as a non-zero number, into true.
        check("the scrollbar style is in the page", found && found->typeId() == QMetaType::Bool && found->toBool());
    }

    first->load(base + "/b");
    // The three conditions are waited for together: the phase was already ready from /a, so it
    // alone would not show that /b had arrived.
    check("going on: the next page, and Back is on", waitRunningEvents([&] {
              return first->phase() == Phase::ready && first->address() == base + "/b" && first->canBack();
          }));

    first->back();
    // canForward() shows that going back kept /b in the history; the next step depends on it.
    check("back a page", waitRunningEvents([&] {
              return first->phase() == Phase::ready && first->address() == base + "/a" && first->canForward();
          }));

    first->forward();
    check("forward again",
          waitRunningEvents([&] { return first->phase() == Phase::ready && first->address() == base + "/b"; }));

    first->reload();
    // Read before the event loop runs again. The page was ready before the reload, so without this
    // reading the wait below could not tell a finished reload from one that never began.
    const Phase atOnce = first->phase();
    const bool readyAgain = waitRunningEvents([&] { return first->phase() == Phase::ready; });
    check("reload: loading, then ready", atOnce == Phase::loading && readyAgain);

    first->runScript("document.querySelector('a#home').click()");
    check("a link clicked inside the page moves the address",
          waitRunningEvents([&] { return first->address() == base + "/a"; }));

    {
        // Were the guard to fail, these connections still reach nothing but 127.0.0.1.
        Http::LoopbackOverride onlyLoopback("webpage-check.invalid", 9);
        first->load("http://10.0.0.1/");
        check("a private address is refused, never opened",
              waitRunningEvents([&] { return first->phase() == Phase::refused; }));
        // The first address is the test server's own and is let through by the allowance, so this
        // refusal has to come from judging the redirect's target.
        first->load(base + "/to-private");
        check("a redirect to a private address is refused",
              waitRunningEvents([&] { return first->phase() == Phase::refused; }));
    }

    // The random part keeps the path from matching a page the server has.
    first->load(base + "/nothing-here-" + uuidString());
    check("a page that answers 404 still arrives (it is the site's own page)",
          waitRunningEvents([&] { return first->phase() == Phase::ready; }));

    // The refused connection makes the page stuck at once: stuck only once its own patience ran out
    // would be the fault this step is here to find, however long a loaded machine is given.
    const auto asked = std::chrono::steady_clock::now();
    first->load("http://127.0.0.1:1/");
    const bool stuck = waitRunningEvents([&] { return first->phase() == Phase::stuck; });
    check("a page that never comes is stuck, not waiting forever",
          stuck && std::chrono::steady_clock::now() - asked < WebPage::Timings{}.patience);

    // The same address opened without trouble at the start; the allowance is all that differs.
    auto strict = std::make_unique<WebPage>(WebPageGuard{NetGuard::system(), false});
    strict->load(base + "/a");
    check("without the test allowance this Mac's own address is refused",
          waitRunningEvents([&] { return strict->phase() == Phase::refused; }));

    // Both pages have to be closed before the count of live views can reach zero.
    strict->close();
    first->close();
    check("closed: no page, no address arrows", !first->view() && first->phase() == Phase::idle && !first->canBack());
    // The view may go later than close() returns, so the count is waited for while events run.
    check("the web view is released after closing", waitRunningEvents([] { return WebPage::liveViews() == 0; }));
    server->stop();
}

} // namespace roza::SelfTest

namespace roza::SelfTest {

void webPageCaptions() {
    // 1:23 is 60 + 23 = 83, and 1:02:03 is 3600 + 120 + 3 = 3723. Text that is no time gives
    // nothing rather than 0, which would be a valid time.
    check("a caption time reads as seconds", CaptionLine::seconds("1:23") == 83 &&
                                                 CaptionLine::seconds("1:02:03") == 3723 &&
                                                 !CaptionLine::seconds("soon"));
    check("a time label is 1:23 or 1:02:03",
          CaptionLine::timeLabel(83) == "1:23" && CaptionLine::timeLabel(3723) == "1:02:03");

    // "Hello" and "there." join with a space, and the full stop closes the passage, which keeps
    // time 1. The next piece is trimmed and its line break becomes a space, starting a passage at
    // 3. The empty piece adds none.
    const std::vector<CaptionLine> pieces = {{1, "Hello"}, {2, "there."}, {3, " Next\none "}, {4, ""}};
    check("pieces join into sentences with their first time",
          CaptionLine::passages(pieces) == std::vector<CaptionLine>{{1, "Hello there."}, {3, "Next one"}});
    // The first piece has no full stop but already fills the 220 letters, so "b" has to start a
    // second passage.
    check("a sentence is cut at 220 letters",
          CaptionLine::passages({{1, std::string(220, 'a')}, {2, "b"}}).size() == 2);

    std::vector<CaptionLine> longVideo(100, CaptionLine{0, std::string(1000, 'a')});
    // Each line's time is its index, so the stopping time tells directly how many of the
    // 1,000-letter lines went in: about 60 of the 100. Either neighbour is accepted.
    for (std::size_t i = 0; i < longVideo.size(); ++i) longVideo[i].time = double(i);
    const std::optional<double> stop = VideoSummary::request("x", longVideo).upTo;
    check("a video too long to send says where its words stop", stop == 59 || stop == 60);
    check("a video that fits has no stopping point",
          !VideoSummary::request("x", {longVideo.begin(), longVideo.begin() + 3}).upTo);

    // A single empty track is enough for the video to count as having captions. The lines are not
    // in the page at first: the button's click handler inserts them, so the reader has to find the
    // button and press it. "0:18" must then come back as 18.
    const std::string withCaptions =
        videoPage("{playabilityStatus:{status:'OK'},captions:{playerCaptionsTracklistRenderer:{captionTracks:[{}]}}}",
                  "<button aria-label=\"Show transcript\" onclick=\"document.body.insertAdjacentHTML('beforeend', "
                  "'<transcript-segment-view-model><div class=ytwTranscriptSegmentViewModelTimestamp>0:18</div><span "
                  "class=ytAttributedStringHost>Said out loud.</span></transcript-segment-view-model>')\"></button>");
    bool idle = false;
    const CaptionAnswer read = readStandIn(withCaptions, idle);
    check("the hidden page's lines are read", idle && read == CaptionAnswer::of({{18, "Said out loud."}}));
    // Without a captions entry in a playable video the answer is none, which is kept apart from
    // failed.
    check("a video with no caption list has no captions",
          readStandIn(videoPage("{playabilityStatus:{status:'OK'}}", ""), idle) == CaptionAnswer::none());
    check("a page that refuses is a plain failure",
          readStandIn(videoPage("{playabilityStatus:{status:'LOGIN_REQUIRED'}}", ""), idle) == CaptionAnswer::failed());

    // The very sentence captionsReply looks for in the request.
    const TalkCaptions captions = TalkCaptions::of({{18, "A sentence only the captions hold."}});
    // Two kits with the same reply: one has an AI connected, the other has none, so the setup
    // alone makes the difference between the two results below.
    ChatStandIn::Kit connected = ChatStandIn::makeKit(true, captionsReply);
    ChatStandIn::Kit unset = ChatStandIn::makeKit(false, captionsReply);
    {
        // The kit's own engine, kept alive by its model.
        VideoTalk talk("selfcheck-1", "A video", std::shared_ptr<Chat>(connected.model, &connected.model->chat()));
        // show() hands over the captions and an idle summary first, since summarise() takes no
        // arguments and works from what the talk already holds.
        talk.show(captions, TalkSummary::idle(), std::nullopt);
        talk.summarise();
        check("Summarise sends the captions and shows the AI's answer",
              waitRunningEvents([&] { return talk.summary() == TalkSummary::done("It says one thing."); }));
    }
    {
        VideoTalk talk("selfcheck-2", "A video", std::shared_ptr<Chat>(unset.model, &unset.model->chat()));
        talk.show(captions, TalkSummary::idle(), std::nullopt);
        talk.summarise();
        // The sentence a person reads, pinned as written: a change of the product's text shows here.
        check("Summarise with no AI set up says what to do", waitRunningEvents([&] {
                  return talk.summary() == TalkSummary::failed("Summarise needs an AI first. Add your ChatGPT, "
                                                               "Claude or Gemini key in Settings \u203a AI.");
              }));
    }
    // The kits go last: each VideoTalk shares ownership of its kit's model, and the blocks above
    // have ended both talks by now.
    ChatStandIn::removeKit(connected);
    ChatStandIn::removeKit(unset);
}

} // namespace roza::SelfTest
