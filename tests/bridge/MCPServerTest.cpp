/*
 * Drives MCPServer against a temporary library on disk, from the checks on an HTTP request through
 * the JSON-RPC messages and the reading and saving tools to a real Bridge socket at the end. The
 * fixture puts its own link-preview worker, web fetcher and name resolver in place of process-wide
 * ones, so TearDown must put the old ones back. Tests enter at one of three depths: handleRequest
 * with headers and key, handleMessage with a JSON-RPC message, or callTool with bare arguments.
 * Saves made through Importer or by editing the manifest set the scene, and the hooks record what
 * the server reported, in order.
 */
#include "bridge/MCPServer.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "intake/Importer.h"
#include "intake/LinkPreviews.h"
#include "intake/LiveWeb.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/NetGuard.h"
#include "platform/Picture.h"

#include "BridgeClient.h"
#include "BridgeFixtures.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace roza;
using namespace roza::test;

namespace {

namespace fs = std::filesystem;

// The key hook returns this same text and request() sends it by default, so a request built
// without headers of its own passes the key check.
constexpr std::string_view kKey = "roza_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A header list given by the caller replaces the default one altogether. A case that wants an
// Origin as well as the key must therefore repeat Authorization, and an empty list sends no key at
// all.
Bridge::Request request(std::string method, std::string body,
                        std::vector<std::pair<std::string, std::string>> headers = {
                            {"Authorization", "Bearer " + std::string(kKey)}}) {
    Bridge::Request one;
    one.method = std::move(method);
    one.target = "/mcp";
    one.headers = std::move(headers);
    one.body = std::move(body);
    return one;
}

// Follows the keys inwards one object at a time and gives null at the first one missing, so a
// wrong shape can be tested for rather than crash. Given a plain JSONValue, the optional is a
// temporary copy; use the returned pointer within that same expression, as the callers here do.
const JSONValue* at(const std::optional<JSONValue>& value, std::initializer_list<std::string_view> keys) {
    if (!value) return nullptr;
    const JSONValue* here = &*value;
    for (const std::string_view key : keys)
        if (!(here = here->valueForKey(key))) return nullptr;
    return here;
}

std::string textAt(const std::optional<JSONValue>& value, std::initializer_list<std::string_view> keys) {
    const JSONValue* found = at(value, keys);
    return found && found->stringValue() ? *found->stringValue() : std::string("<none>");
}

// The one text of a text result, or the texts of its blocks joined by line feeds.
std::string resultText(const JSONValue& result) {
    std::string joined;
    // Blocks without a text, such as the picture of view_item, are passed over. A caption followed
    // by a picture gives the caption alone, so tests that must rule out a picture also count the
    // blocks.
    if (const JSONValue* content = result.valueForKey("content"); content && content->arrayValue())
        for (const JSONValue& block : *content->arrayValue())
            if (const JSONValue* text = block.valueForKey("text"); text && text->stringValue())
                joined += (joined.empty() ? "" : "\n") + *text->stringValue();
    return joined;
}

// An absent flag counts the same as false: a successful result need not carry isError.
bool isError(const JSONValue& result) {
    const JSONValue* flag = result.valueForKey("isError");
    return flag && flag->boolValue() == true;
}

// A server over a library of the test's own, with switches and a record of what it told.
class MCP : public ::testing::Test {
protected:
    // The library is made first, because the hooks hand out its root. Each replaced global is kept
    // in a previous... field for TearDown.
    void SetUp() override {
        LibraryStore(library_.root).ensureLibrary();
        // Preview jobs still run through the queue but do nothing, so a saved link starts no
        // background work on its page.
        previousWorker_ = LinkPreviews::setWorker([](const fs::path&, const std::string&, bool) {});
        web_ = std::make_shared<PageWeb>();
        previousWeb_ = LiveWeb::setShared(web_);
        // Each host name resolves to one fixed public address without a DNS query. Made-up hosts
        // such as page.example can then be fetched from PageWeb with no network.
        previousResolver_ = NetGuard::setResolver([](const std::string&, int) {
            return std::optional<std::vector<IPAddress>>(std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")});
        });
        // The hooks read the fixture's fields each time they are called, not once when the server
        // is built. That lets a test flip a switch half-way and expect the same server to follow.
        MCPServer::Hooks hooks;
        hooks.enabled = [this] { return enabled_.load(); };
        hooks.canSave = [this] { return canSave_.load(); };
        hooks.key = [this]() -> std::optional<std::string> {
            if (!hasKey_) return std::nullopt;
            return std::string(kKey);
        };
        hooks.open = [this] { return MCPServer::Folder(library_.root); };
        // An empty folder here stands for a library that can be read but not changed; the open
        // hook goes on giving the root.
        hooks.writable = [this] { return writable_ ? MCPServer::Folder(library_.root) : std::nullopt; };
        hooks.used = [this](const std::string& name) { note("used " + name); };
        hooks.asked = [this](const std::string& name) { note("asked " + name); };
        hooks.saved = [this](const LibraryItem& item) { note("saved " + item.title); };
        server_ = std::make_unique<MCPServer>("1.2.3", hooks);
    }
    void TearDown() override {
        // Waiting comes before the globals are put back, or a job still in the queue could run
        // with the previous worker. It also ends such jobs while the library of this test still
        // exists.
        LinkPreviews::shared().waitUntilAllOperationsAreFinished();
        LinkPreviews::setWorker(previousWorker_);
        LiveWeb::setShared(previousWeb_);
        NetGuard::setResolver(previousResolver_);
    }

    // The lock lets a hook report from another thread than the one that reads the list, as when a
    // request comes in through the bridge.
    void note(std::string line) {
        std::lock_guard guard(lock_);
        told_.push_back(std::move(line));
    }
    // Gives a copy, so the caller compares a fixed list after the lock is released.
    std::vector<std::string> told() {
        std::lock_guard guard(lock_);
        return told_;
    }

    // Goes straight to the tool, past the request checks and the JSON-RPC envelope, so it leaves
    // no "used" or "asked" line in told(). Arguments that do not parse fail the test and go on as
    // an empty object.
    JSONValue call(std::string_view tool, std::string_view arguments) {
        const auto parsed = JSONValue::decode(arguments);
        EXPECT_TRUE(parsed) << arguments;
        return server_->callTool(tool, parsed.value_or(JSONValue::object({})));
    }

    // Saves a 12 by 10 picture of one grey through the real Importer and returns its id. Tests
    // that save several pictures give each its own grey, which gives the files different bytes and
    // so different digests.
    std::string save(const std::string& title, int grey, std::optional<std::string> board = std::nullopt,
                     std::string source = "Pasted") {
        const std::string png = greyPNG(12, 10, static_cast<unsigned char>(grey));
        // Taken before the import and held until the function returns, so the write of the list
        // and the making of the thumbnail both happen under one hold of the library.
        LibraryLine::Guard line(library_.root);
        const auto saved = Importer(library_.root).saveData(png, sha256Hex(png), title, source, ".png", board);
        EXPECT_TRUE(saved.item) << title;
        Importer(library_.root).thumbnailURLForSave(saved.item->file);
        return saved.item ? saved.item->id.str() : std::string();
    }
    // Changes items in place, as another copy of the program would.
    void edit(const std::function<void(Manifest&)>& change) {
        // Reading, changing and writing back happen under one hold of the line, so no other
        // holder's write can fall in between and be lost. The memory is cleared last, so that the
        // next call reads the list written here rather than one kept from before.
        LibraryLine::Guard line(library_.root);
        const LibraryStore store(library_.root);
        Manifest manifest = store.readManifest();
        change(manifest);
        store.save(manifest);
        ReadMemory::shared().clear();
    }

    TempLibrary library_;
    std::shared_ptr<PageWeb> web_;
    std::shared_ptr<WebFetching> previousWeb_;
    NetGuard::Resolver previousResolver_;
    LinkPreviews::Worker previousWorker_;
    // Atomic because a hook may read them on a bridge thread while the test thread sets them.
    // Saving starts off, so a test of the saving tools must turn it on first.
    std::atomic<bool> enabled_{true}, canSave_{false}, hasKey_{true}, writable_{true};
    std::mutex lock_;
    std::vector<std::string> told_;
    // Declared last, so it is destroyed first, while the fields its hooks reach through this are
    // still alive.
    std::unique_ptr<MCPServer> server_;
};

} // namespace

// --- the request ------------------------------------------------------------------------------------

TEST_F(MCP, aRequestIsCheckedOriginSwitchKeyMethodThenBody) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string key(kKey);
    // One request with the status it must get and, for a refusal with a plain text error, that
    // text.
    struct Case {
        std::string what;
        Bridge::Request request;
        int status;
        std::string error; // "" when the body is not a refusal
    };
    const std::vector<Case> cases = {
        {"a good ping", request("POST", ping), 200, ""},
        {"a local origin with a port",
         request("POST", ping, {{"Origin", "http://localhost:3000"}, {"Authorization", "Bearer " + key}}), 200, ""},
        {"https localhost",
         request("POST", ping, {{"Origin", "https://localhost"}, {"Authorization", "Bearer " + key}}), 200, ""},
        {"a longer host name",
         request("POST", ping, {{"Origin", "http://localhost.evil.example"}, {"Authorization", "Bearer " + key}}), 403,
         "bad origin"},
        {"an extension's origin",
         request("POST", ping, {{"Origin", "chrome-extension://abc"}, {"Authorization", "Bearer " + key}}), 403,
         "bad origin"},
        {"no key", request("POST", ping, {}), 401, "bad key"},
        {"a wrong key", request("POST", ping, {{"Authorization", "Bearer roza_nope"}}), 401, "bad key"},
        {"two spaces after Bearer", request("POST", ping, {{"Authorization", "Bearer  " + key}}), 200, ""},
        {"the bare key", request("POST", ping, {{"Authorization", key}}), 200, ""},
        // The scheme's name is read in any case (RFC 7235).
        {"a lower-case scheme", request("POST", ping, {{"Authorization", "bearer " + key}}), 200, ""},
        {"an upper-case scheme", request("POST", ping, {{"Authorization", "BEARER " + key}}), 200, ""},
        {"a version spoken",
         request("POST", ping, {{"Authorization", "Bearer " + key}, {"MCP-Protocol-Version", "2025-06-18"}}), 200, ""},
        {"an older version spoken",
         request("POST", ping, {{"Authorization", "Bearer " + key}, {"mcp-protocol-version", "2024-11-05"}}), 200, ""},
        {"a version not spoken",
         request("POST", ping, {{"Authorization", "Bearer " + key}, {"MCP-Protocol-Version", "2099-01-01"}}), 400,
         "unsupported protocol version"},
        {"a GET", request("GET", ""), 405, ""},
        {"a body that is no JSON", request("POST", "nope"), 400, ""},
        {"an empty body", request("POST", ""), 400, ""},
        {"a notification", request("POST", R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), 202, ""},
        {"a response of the client", request("POST", R"({"jsonrpc":"2.0","id":5,"result":{}})"), 202, ""},
        {"a batch", request("POST", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])"), 200, ""},
    };
    for (const Case& one : cases) {
        const Bridge::Reply reply = server_->handleRequest(one.request);
        EXPECT_EQ(reply.status, one.status) << one.what;
        // The cases with status 400 and no text here answer with a JSON-RPC error, where "error"
        // is an object and not a string. Two such bodies are compared in full after the loop.
        if (!one.error.empty()) {
            EXPECT_EQ(textAt(reply.body, {"error"}), one.error) << one.what;
        }
        // A notification and a client's own response expect no answer, so 202 comes with no body
        // at all, not with an empty object. The same holds for the refused method.
        if (one.status == 405 || one.status == 202) {
            EXPECT_FALSE(reply.body) << one.what;
        }
    }
    // The id is null because none could be read from a body that is no JSON. These comparisons are
    // of whole texts, so they also pin the order of the keys, which is alphabetical.
    const Bridge::Reply unparsed = server_->handleRequest(request("POST", "nope"));
    EXPECT_EQ(MCPServer::messageText(*unparsed.body),
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    // An empty batch is well-formed JSON, so it gets -32600 and not the parse error, and the
    // answer is a single object rather than an empty list.
    const Bridge::Reply batch = server_->handleRequest(request("POST", "[]"));
    EXPECT_EQ(MCPServer::messageText(*batch.body),
              R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})");

    // The key in this request is still right, so the switch alone refuses it. A bad origin gives
    // 403 as well; the sentence in the body tells the two apart.
    enabled_ = false;
    const Bridge::Reply off = server_->handleRequest(request("POST", ping));
    EXPECT_EQ(off.status, 403);
    EXPECT_EQ(textAt(off.body, {"error"}),
              "AI apps are turned off in Roza. To turn them on, open Roza, then Settings \u203a AI \u203a What AI apps "
              "can do.");
    enabled_ = true;
    // With no key set there is nothing a request could match, so even the text that passed before
    // gets 401 rather than being let in.
    hasKey_ = false;
    EXPECT_EQ(server_->handleRequest(request("POST", ping)).status, 401);
}

// Compares the whole record, so an extra line or another order fails too. The record tells a
// client that was heard ("used") from one that called a tool ("asked").
TEST_F(MCP, theClientHeaderIsHeardAndToolCallsAreAsked) {
    const std::string key(kKey);
    server_->handleRequest(request("POST", R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                                   {{"Authorization", "Bearer " + key}, {"X-Roza-Client", "cursor"}}));
    // A tool call leaves two lines, "used" and then "asked", where the notification before it left
    // only "used" although it gets no reply.
    server_->handleRequest(request("POST",
                                   R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_boards"}})",
                                   {{"Authorization", "Bearer " + key}, {"X-Roza-Client", "claude-code"}}));
    server_->handleRequest(request("POST", R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
                                   {{"Authorization", "Bearer " + key}, {"X-Roza-Client", "  "}}));
    server_->handleRequest(request("POST", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"));
    // A refused request tells nothing.
    server_->handleRequest(request("POST", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {{"X-Roza-Client", "zed"}}));
    // Five requests give four lines. The ping with a blank client name and the initialize with
    // none account for one "used an AI app" between them, and the last request, sent without a
    // key, adds nothing.
    EXPECT_EQ(told(),
              (std::vector<std::string>{"used cursor", "used claude-code", "asked claude-code", "used an AI app"}));
}

TEST_F(MCP, methodsAnswerAndIdsComeBackAsSent) {
    // An empty reply means that the server must not answer the message at all.
    struct Case {
        std::string message;
        std::string reply;
    };
    // Whether an id is present decides much here. A null id still counts as one, so that ping is
    // answered, while initialize without an id is a notification and gets silence. An id without a
    // usable method is also met with silence, as a client's response would be; with neither, the
    // answer is Invalid Request. A missing jsonrpc field is tolerated.
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1,"method":"resources/list"})", R"({"id":1,"jsonrpc":"2.0","result":{"resources":[]}})"},
        {R"({"id":1,"method":"prompts/list"})", R"({"id":1,"jsonrpc":"2.0","result":{"prompts":[]}})"},
        {R"({"id":1,"method":"resources/read"})",
         R"({"error":{"code":-32601,"message":"Method not found: resources/read"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1})", ""},
        {R"({"id":1,"method":3})", ""},
        {R"({"method":3})", R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({})", R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
        {R"("text")", R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"method":"initialize"})", ""},
    };
    for (const Case& one : cases) {
        const auto reply = server_->handleMessage(*JSONValue::decode(one.message));
        EXPECT_EQ(reply ? MCPServer::messageText(*reply) : std::string(), one.reply) << one.message;
    }
}

// A version the server knows comes back as asked. An unknown one, or a value that is not a string,
// gets 2025-06-18 rather than an error, and the client decides whether to go on.
TEST_F(MCP, initializeOffersTheVersionAskedForOrTheDefault) {
    for (const auto& [asked, given] :
         std::vector<std::pair<std::string, std::string>>{{R"("2025-06-18")", "2025-06-18"},
                                                          {R"("2025-03-26")", "2025-03-26"},
                                                          {R"("2024-11-05")", "2024-11-05"},
                                                          {R"("2099-01-01")", "2025-06-18"},
                                                          {"5", "2025-06-18"}}) {
        // The asked value is pasted in as raw JSON, which is why the table's strings carry their
        // own quotes and 5 arrives as a number.
        const auto reply = server_->handleMessage(
            *JSONValue::decode(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)" + asked +
                               R"(,"clientInfo":{"name":"claude-code"}}})"));
        EXPECT_EQ(textAt(reply, {"result", "protocolVersion"}), given) << asked;
        EXPECT_EQ(textAt(reply, {"result", "serverInfo", "name"}), "roza");
        EXPECT_EQ(textAt(reply, {"result", "serverInfo", "version"}), "1.2.3");
        EXPECT_EQ(textAt(reply, {"result", "instructions"}), MCPServer::kInstructions);
        const JSONValue* changed = at(reply, {"result", "capabilities", "tools", "listChanged"});
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->boolValue(), false);
    }
    // Pins the length in bytes, so a change to the instructions' text that alters its length has
    // to be made here as well.
    EXPECT_EQ(MCPServer::kInstructions.size(), 440u);
}

// --- the tools ----------------------------------------------------------------------------------------

TEST_F(MCP, theToolListGrowsBySavingToolsWhileSavingIsOn) {
    // Asks for a new list on each call, so the same server can be seen before and after the
    // switch. The order of the names is part of what is compared.
    const auto names = [&] {
        std::vector<std::string> found;
        const JSONValue list = server_->toolList();
        for (const JSONValue& tool : *list.arrayValue()) found.push_back(*tool.valueForKey("name")->stringValue());
        return found;
    };
    EXPECT_EQ(names(),
              (std::vector<std::string>{"search_library", "recent_items", "get_item", "view_item", "list_boards"}));
    canSave_ = true;
    EXPECT_EQ(names(), (std::vector<std::string>{"search_library", "recent_items", "get_item", "view_item",
                                                 "list_boards", "save_link", "save_image"}));
    // The list is kept in a local because the references below point into it. Positions follow the
    // order checked above: 0 and 1 are the two listing tools, 4 is list_boards and 6 is
    // save_image.
    const JSONValue list = server_->toolList();
    const JSONValue& boards = (*list.arrayValue())[4];
    EXPECT_EQ(MCPServer::messageText(*boards.valueForKey("inputSchema")),
              R"({"properties":{},"required":[],"type":"object"})");
    const JSONValue& search = (*list.arrayValue())[0];
    const JSONValue& recent = (*list.arrayValue())[1];
    EXPECT_EQ(
        MCPServer::messageText(*at(search, {"inputSchema", "properties", "kind"})),
        R"({"description":"Only this kind of save.","enum":["image","video","link","font","icon"],"type":"string"})");
    // Both listing tools must offer the same kinds, so a kind added to one and not the other fails
    // here.
    EXPECT_EQ(*at(search, {"inputSchema", "properties", "kind"}), *at(recent, {"inputSchema", "properties", "kind"}));
    EXPECT_EQ(MCPServer::messageText(*at((*list.arrayValue())[6], {"annotations"})),
              R"({"openWorldHint":true,"readOnlyHint":false})");
    // The reading tools' descriptions, word for word.
    const std::vector<std::string> descriptions = {
        "Find saves by words in their title, tags, board, source, font name or the text read out of the picture. "
        "Best match first.",
        "The newest saves first.",
        "Everything Roza knows about one save: title, kind, source address, tags, board, notes, colours, size and "
        "the words read out of it.",
        "The save itself as a picture (at most 1024 px), or an icon's SVG. A link shows its preview picture.",
        "Every board and tag in the library, with how many saves each holds."};
    // The saving tools come after the reading ones, so the first five positions still match while
    // saving is on. Inside the loop the index hides the helper named at.
    for (std::size_t at = 0; at < descriptions.size(); ++at)
        EXPECT_EQ(*(*list.arrayValue())[at].valueForKey("description")->stringValue(), descriptions[at]) << at;
}

TEST(MCPArguments, limitsAreReadAsWholeNumbers) {
    const auto read = [](std::string_view json) {
        const auto value = JSONValue::decode(json);
        return MCPServer::intArgument(value ? &*value : nullptr);
    };
    EXPECT_EQ(read("7"), 7);
    EXPECT_EQ(read("7.9"), 7);
    EXPECT_EQ(read("-7.9"), -7);
    EXPECT_EQ(read(R"("7")"), 7);
    EXPECT_EQ(read(R"("+7")"), 7);
    EXPECT_EQ(read(R"("-5")"), -5);
    EXPECT_EQ(read(R"("7 items")"), std::nullopt);
    EXPECT_EQ(read(R"("")"), std::nullopt);
    EXPECT_EQ(read(R"("99999999999999999999")"), std::nullopt);
    EXPECT_EQ(read("1e300"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(read("-1e300"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(read("true"), std::nullopt);
    EXPECT_EQ(MCPServer::intArgument(nullptr), std::nullopt);
}

// Covers how the two listing tools filter, order, count and shorten, using three saves whose times
// are set by hand.
TEST_F(MCP, searchAndRecentFilterCountAndCutTheirLists) {
    const std::string poster = save("Blue poster", 10, "Posters");
    const std::string invoice = save("Invoice", 20, std::nullopt);
    save("Old poster", 30, "posters");
    // The times are set far apart because three saves made in a row could not be relied on for an
    // order. The 161 letters are one more than a list entry shows, so the cut at 160 must happen.
    edit([&](Manifest& manifest) {
        for (LibraryItem& item : manifest.items.changing()) {
            if (item.title == "Blue poster")
                item.addedAt = 3000, item.tags = {"Print"}, item.ocr = std::string(161, 'w');
            if (item.title == "Invoice") item.addedAt = 2000, item.starred = true;
            if (item.title == "Old poster") item.addedAt = 1000;
        }
    });
    // Returns titles, not ids, in the order listed. An answer that is a sentence and not JSON
    // gives an empty list.
    const auto idsIn = [](const std::string& text) {
        std::vector<std::string> ids;
        const auto parsed = JSONValue::decode(text);
        if (const JSONValue* items = at(parsed, {"items"}); items && items->arrayValue())
            for (const JSONValue& item : *items->arrayValue()) ids.push_back(*item.valueForKey("title")->stringValue());
        return ids;
    };
    EXPECT_EQ(idsIn(resultText(call("recent_items", "{}"))),
              (std::vector<std::string>{"Blue poster", "Invoice", "Old poster"}));
    // A limit below one is raised to one rather than refused or taken as no limit.
    EXPECT_EQ(idsIn(resultText(call("recent_items", R"({"limit":-5})"))), (std::vector<std::string>{"Blue poster"}));
    // A limit sent as text is accepted too, by way of intArgument.
    EXPECT_EQ(idsIn(resultText(call("recent_items", R"({"limit":"2"})"))),
              (std::vector<std::string>{"Blue poster", "Invoice"}));
    // Boards and tags are matched without regard to case, so "POSTERS" finds the saves put under
    // "Posters" and "posters". The kind is compared exactly: "Image" finds nothing where "image"
    // finds three.
    EXPECT_EQ(idsIn(resultText(call("search_library", R"({"board":"POSTERS"})"))),
              (std::vector<std::string>{"Blue poster", "Old poster"}));
    EXPECT_EQ(idsIn(resultText(call("search_library", R"({"tag":"print"})"))),
              (std::vector<std::string>{"Blue poster"}));
    EXPECT_EQ(resultText(call("search_library", R"({"kind":"Image"})")),
              "Nothing in the library matches \"\". Try other words, a tag or a board (list_boards).");
    EXPECT_EQ(idsIn(resultText(call("search_library", R"({"kind":"image"})"))).size(), 3u);
    // A query of spaces counts as no query, and with no other filter that is an error. A kind
    // alone is enough, as the calls above show.
    const JSONValue blank = call("search_library", R"({"query":"   "})");
    EXPECT_TRUE(isError(blank));
    EXPECT_EQ(resultText(blank), "Give some words, a board, a tag or a kind.");
    // The query is trimmed before it is used, and the answer quotes the trimmed form.
    EXPECT_EQ(resultText(call("search_library", R"({"query":"  zzzq  "})")),
              "Nothing in the library matches \"zzzq\". Try other words, a tag or a board (list_boards).");
    // "matches" counts what was found before the limit is applied: two posters match, one is
    // listed.
    const auto found = JSONValue::decode(resultText(call("search_library", R"({"query":"poster","limit":1})")));
    EXPECT_EQ(at(found, {"matches"})->integerValue(), 2);
    EXPECT_EQ(at(found, {"items"})->arrayValue()->size(), 1u);

    const auto recent = JSONValue::decode(resultText(call("recent_items", R"({"limit":2})")));
    const JSONValue& first = (*at(recent, {"items"})->arrayValue())[0];
    EXPECT_EQ(*first.valueForKey("words")->stringValue(), std::string(160, 'w') + "\u2026");
    EXPECT_EQ(*first.valueForKey("board")->stringValue(), "Posters");
    // The star is left out when it is not set, rather than given as false.
    EXPECT_FALSE(first.valueForKey("starred"));
    EXPECT_EQ((*at(recent, {"items"})->arrayValue())[1].valueForKey("starred")->boolValue(), true);
    EXPECT_FALSE(poster.empty() || invoice.empty());

    // The newest of a changed list, not of the one read before.
    edit([&](Manifest& manifest) {
        // Moves the oldest save from 1000 to 4000, past the 3000 of "Blue poster". With a limit of
        // two, "Invoice" at 2000 now drops off the end, which an answer from the earlier order
        // would not show.
        for (LibraryItem& item : manifest.items.changing())
            if (item.title == "Old poster") item.addedAt = 4000;
    });
    EXPECT_EQ(idsIn(resultText(call("recent_items", R"({"limit":2})"))),
              (std::vector<std::string>{"Old poster", "Blue poster"}));
}

// Covers get_item and list_boards, and what each makes of a save in the Trash.
TEST_F(MCP, detailsListBoardsAndTheTrash) {
    const std::string poster = save("Poster", 10, "Posters");
    const std::string gone = save("Gone", 20, "Trash only");
    edit([&](Manifest& manifest) {
        // "Empty" holds no save and "zeta" is on no save, so both show whether list_boards names
        // what the library knows and not just what is in use.
        manifest.folders = {"Posters", "Empty", "Trash only"};
        manifest.tags = {"zeta"};
        for (LibraryItem& item : manifest.items.changing()) {
            if (item.id == poster) {
                item.tags = {"b", "a"};
                // Four notes go in and two come out: the text and the object with a text. The
                // blank one and the number are dropped without an error.
                item.notes = {JSONValue::string("plain note"), JSONValue::string("   "),
                              *JSONValue::decode(R"({"text":"object note"})"), JSONValue::integer(3)};
                item.ocr = std::string(4001, 'o');
                item.source = "https://example.com/p";
            }
            // Its tag is on no other save, so "hidden" turning up among the tags would mean that
            // the Trash was counted.
            if (item.id == gone) item.deleted = true, item.tags = {"hidden"};
        }
    });
    const auto details = JSONValue::decode(resultText(call("get_item", "{\"id\":\"" + poster + "\"}")));
    EXPECT_EQ(textAt(details, {"source"}), "https://example.com/p");
    EXPECT_EQ(textAt(details, {"url"}), "https://example.com/p");
    EXPECT_EQ(textAt(details, {"pixels"}), "12 \u00d7 10");
    EXPECT_TRUE(textAt(details, {"file"}).starts_with(library_.root.string()));
    EXPECT_EQ(MCPServer::messageText(*at(details, {"notes"})), R"(["plain note","object note"])");

    // Notes are listed without a count, each cut at 4000 characters; a list too long for one answer
    // ends early and the details stay whole JSON.
    edit([&](Manifest& manifest) {
        for (LibraryItem& item : manifest.items.changing())
            if (item.id == poster) {
                item.notes.clear();
                for (int n = 0; n < 150; ++n) item.notes.push_back(JSONValue::string("note " + std::to_string(n)));
                // One character over the bound, placed last, so it shows both that the 151st note
                // is listed and that it is cut by itself.
                item.notes.push_back(JSONValue::string(std::string(4001, 'n')));
            }
    });
    const auto many = JSONValue::decode(resultText(call("get_item", "{\"id\":\"" + poster + "\"}")));
    ASSERT_TRUE(many);
    const JSONValue::Array& listed = *many->valueForKey("notes")->arrayValue();
    ASSERT_EQ(listed.size(), 151u);
    EXPECT_EQ(*listed[149].stringValue(), "note 149");
    EXPECT_EQ(*listed[150].stringValue(), std::string(4000, 'n') + "\u2026");
    // Each note is just within its own bound, but 2000 of them make 8,000,000 characters, so the
    // bound on the whole answer has to end the list.
    edit([&](Manifest& manifest) {
        for (LibraryItem& item : manifest.items.changing())
            if (item.id == poster) item.notes = std::vector<JSONValue>(2000, JSONValue::string(std::string(4000, 'm')));
    });
    const auto bounded = JSONValue::decode(resultText(call("get_item", "{\"id\":\"" + poster + "\"}")));
    ASSERT_TRUE(bounded); // whole JSON
    // The exact number depends on the bound, so the test asks only that some notes were dropped
    // and that more than twenty stayed.
    EXPECT_GT(bounded->valueForKey("notes")->arrayValue()->size(), 20u);
    EXPECT_LT(bounded->valueForKey("notes")->arrayValue()->size(), 2000u);
    // Reads the details taken before the later edits; 4001 letters were read out of the picture,
    // so one is cut.
    EXPECT_EQ(textAt(details, {"words"}), std::string(4000, 'o') + "\u2026");

    // A save in the Trash gets a sentence of its own, distinct from that for an unknown id, so the
    // caller learns that the id was right.
    const JSONValue trashed = call("view_item", "{\"id\":\"" + gone + "\"}");
    EXPECT_TRUE(isError(trashed));
    EXPECT_EQ(resultText(trashed), "That save is in Roza's Trash.");
    const JSONValue missing = call("get_item", R"({"id":"nope"})");
    EXPECT_TRUE(isError(missing));
    EXPECT_EQ(resultText(missing), "No save has the id \"nope\".");
    EXPECT_EQ(resultText(call("frobnicate", "{}")), "Roza has no tool called \"frobnicate\".");

    // The save in the Trash is left out of the total, and its board stays listed with none.
    const auto boards = JSONValue::decode(resultText(call("list_boards", "{}")));
    EXPECT_EQ(at(boards, {"items"})->integerValue(), 1);
    EXPECT_EQ(textAt(boards, {"library"}), library_.root.filename().string());
    EXPECT_EQ(MCPServer::messageText(*at(boards, {"boards"})),
              R"([{"items":1,"name":"Posters"},{"items":0,"name":"Empty"},{"items":0,"name":"Trash only"}])");
    // The manifest's own tag comes first, then those found on saves, here a before b although the
    // item holds them the other way round.
    EXPECT_EQ(MCPServer::messageText(*at(boards, {"tags"})),
              R"([{"items":0,"name":"zeta"},{"items":1,"name":"a"},{"items":1,"name":"b"}])");
}

// The first block is a caption and the second the picture or the markup; a save with nothing to
// show has the caption block alone.
TEST_F(MCP, viewItemHandsOverAJPEGOrSaysThereIsNoPicture) {
    const std::string picture = save("Poster", 10);
    const auto view = call("view_item", "{\"id\":\"" + picture + "\"}");
    const JSONValue& image = (*view.valueForKey("content")->arrayValue())[1];
    EXPECT_EQ(*image.valueForKey("mimeType")->stringValue(), "image/jpeg");
    const auto jpeg = base64Decode(*image.valueForKey("data")->stringValue());
    ASSERT_TRUE(jpeg);
    // The type is read from the decoded bytes, so a PNG sent under the name image/jpeg would fail
    // here.
    EXPECT_EQ(Picture::typeOfData(*jpeg), "jpeg");
    EXPECT_EQ(resultText(view), "Poster \u2014 image, PNG");

    // The file is written directly and the items are added to the manifest by hand, so their ids
    // and titles are known and Importer plays no part.
    library_.write("files/mark.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)");
    edit([&](Manifest& manifest) {
        LibraryItem icon;
        icon.id = "icon-1";
        icon.kind = "icon";
        icon.title = "Mark";
        icon.file = "mark.svg";
        manifest.items.push_back(icon);
        LibraryItem font;
        font.id = "font-1";
        font.kind = "font";
        font.title = "Sans";
        manifest.items.push_back(font);
    });
    EXPECT_EQ(resultText(call("view_item", R"({"id":"icon-1"})")),
              "Mark \u2014 icon\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\" height=\"4\"/></svg>");
    // Having no picture is an ordinary answer and not an error, and it points to get_item instead.
    const JSONValue font = call("view_item", R"({"id":"font-1"})");
    EXPECT_FALSE(isError(font));
    EXPECT_EQ(resultText(font),
              "Sans \u2014 font. There is no picture of this save to show; get_item has its details.");
}

// An icon's markup larger than what is read of it is still answered as text: its start, cut to
// 20,000 characters, never through a character; a file that is no UTF-8 text in that start gets
// the picture answer.
TEST_F(MCP, viewItemOfALargeIconAnswersTheStartOfItsMarkup) {
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\"><desc>";
    // The letters fill the read up to its last byte but one, so the two bytes of the accented
    // letter straddle its end. A check of the raw read as UTF-8 would fail on that half character
    // and wrongly refuse the icon.
    std::string large = head + std::string(MCPServer::kMostIconBytes - head.size() - 1, 'a') + "\u00e9" +
                        std::string(4096, 'b') + "</desc></svg>";
    library_.write("files/large.svg", large);
    // The head is 46 bytes and the x makes 47, so each accented letter starts at an odd offset,
    // and a read of an even number of bytes stops between its two.
    std::string pad = head + "x"; // odd: the read's end falls inside a character
    while (pad.size() < MCPServer::kMostIconBytes + 10) pad += "\u00e9";
    library_.write("files/accents.svg", pad);
    // The byte 0xff occurs nowhere in UTF-8, so this file is broken well before the end of the
    // read and cannot pass as a character cut in half.
    library_.write("files/broken.svg", head + std::string(MCPServer::kMostIconBytes, '\xff'));
    edit([&](Manifest& manifest) {
        for (const char* name : {"large", "accents", "broken"}) {
            LibraryItem icon;
            icon.id = name;
            icon.kind = "icon";
            icon.title = name;
            icon.file = std::string(name) + ".svg";
            manifest.items.push_back(icon);
        }
    });
    // Gives the second block's text. A single block, or a second one without text, reads as "<no
    // markup>".
    const auto markup = [&](const std::string& id) -> std::string {
        const JSONValue view = call("view_item", "{\"id\":\"" + id + "\"}");
        const JSONValue::Array& content = *view.valueForKey("content")->arrayValue();
        if (content.size() != 2 || !content[1].valueForKey("text")) return "<no markup>";
        return *content[1].valueForKey("text")->stringValue();
    };
    const std::string cutLarge = markup("large");
    EXPECT_EQ(cutLarge, large.substr(0, 20000) + "\u2026");
    const std::string cutAccents = markup("accents");
    EXPECT_TRUE(isValidUtf8(cutAccents));
    // Nearly each of these characters takes two bytes, so a cut made at 20,000 bytes would give
    // about half this count.
    EXPECT_EQ(characterCount(cutAccents), 20001u) << "20,000 characters and the ellipsis";
    EXPECT_EQ(cutAccents.substr(0, head.size()), head);
    EXPECT_EQ(markup("broken"), "<no markup>");
    EXPECT_NE(resultText(call("view_item", R"({"id":"broken"})")).find("There is no picture of this save to show"),
              std::string::npos);
}

// A library from a shared folder may hold links in "files" and "thumbs" that point anywhere: nothing
// outside the library's own folders is read out to an AI app.
TEST_F(MCP, safetyFilesOutsideTheLibraryAreNeverReadOut) {
    // A second library plays the outside folder. The three links cover three ways a file is
    // reached: an icon's markup, a picture's own file and a link's cover in "thumbs".
    TempLibrary elsewhere;
    elsewhere.write("secret.svg", "<svg>the secret</svg>");
    elsewhere.write("private.png", greyPNG(8, 8, 200));
    fs::create_directories(library_.root / "files");
    fs::create_directories(library_.root / "thumbs");
    fs::create_symlink(elsewhere.root / "secret.svg", library_.root / "files" / "link.svg");
    fs::create_symlink(elsewhere.root / "private.png", library_.root / "files" / "link.png");
    fs::create_symlink(elsewhere.root / "private.png", library_.root / "thumbs" / "cover.png");
    edit([&](Manifest& manifest) {
        const auto add = [&](std::string id, std::string kind, std::string file, std::optional<std::string> cover) {
            LibraryItem item;
            item.id = std::move(id);
            item.kind = std::move(kind);
            item.title = item.id;
            item.file = std::move(file);
            item.makeRare().previewImage = std::move(cover);
            manifest.items.push_back(item);
        };
        add("icon", "icon", "link.svg", std::nullopt);
        add("picture", "image", "link.png", std::nullopt);
        add("link", "link", "", std::string("cover.png"));
    });
    for (const std::string id : {"icon", "picture", "link"}) {
        const JSONValue view = call("view_item", "{\"id\":\"" + id + "\"}");
        const std::string text = resultText(view);
        EXPECT_EQ(text.find("secret"), std::string::npos) << id;
        EXPECT_NE(text.find("There is no picture of this save to show"), std::string::npos) << id << ": " << text;
        // The text alone would not show a leaked picture, since resultText passes over blocks
        // without text. A single block means that only the sentence was sent.
        EXPECT_EQ(view.valueForKey("content")->arrayValue()->size(), 1u) << id;
    }
    // The path starts with the library's own folder but climbs out of it by its dots, with no
    // symbolic link involved.
    EXPECT_FALSE(MCPServer::fileInLibrary(library_.root, library_.root / "files" / "../../etc/passwd"));
}

// An item whose own file is a link out of the library: its ready thumbnail lies inside "thumbs" and
// its colours are in the list, but both were read from the outside file, so neither is told.
TEST_F(MCP, safetyNothingDrawnFromALinkOutOfTheLibraryIsTold) {
    TempLibrary elsewhere;
    // Grey 37 is 25 in hexadecimal, so "#252525" in the palette below is the true colour of the
    // outside picture.
    const std::string outside = greyPNG(16, 16, 37);
    elsewhere.write("private.png", outside);
    fs::create_directories(library_.root / "files");
    fs::create_directories(library_.root / "thumbs");
    fs::create_symlink(elsewhere.root / "private.png", library_.root / "files" / "x.png");
    // This thumbnail is a real file inside the library, so a check of its own path would pass.
    // What must stop it is that the item's file x.png leads outside.
    writeFresh(library_.root / "thumbs" / "x.png.thumb.v2.jpg",
               *Picture::thumbnailJPEG(elsewhere.root / "private.png", 16, 16, 85));
    edit([&](Manifest& manifest) {
        LibraryItem item;
        item.id = "linked";
        item.kind = "image";
        item.title = "Linked";
        item.file = "x.png";
        item.palette = {"#252525"};
        manifest.items.push_back(item);
    });
    const JSONValue view = call("view_item", R"({"id":"linked"})");
    EXPECT_EQ(view.valueForKey("content")->arrayValue()->size(), 1u);
    EXPECT_NE(resultText(view).find("There is no picture of this save to show"), std::string::npos);
    const std::string details = resultText(call("get_item", R"({"id":"linked"})"));
    EXPECT_EQ(details.find("#252525"), std::string::npos) << details;
    EXPECT_EQ(details.find("colours"), std::string::npos) << details;
    // The save is still described, so the colours are missing because they were held back and not
    // because the call failed.
    EXPECT_NE(details.find("Linked"), std::string::npos);
}

// Names, titles and lists come whole, however long; the texts with bounds of their own (notes at
// 4000 characters) are cut with an ellipsis, and a list of saves ends before the bound of a whole
// answer, so every answer stays whole JSON the relay can carry.
TEST_F(MCP, answersGiveNamesWholeAndHaveASizeBound) {
    // Thirty titles of 300 KiB come to about 9 MB before tags are counted, which is what makes the
    // list run into the bound.
    const std::string longTitle = "Huge " + std::string(300 * 1024, 'c');
    const std::string hugeNote(10 * 1024 * 1024, 'a');
    for (int n = 0; n < 30; ++n) save("Huge " + std::to_string(n), 10 + n);
    edit([&](Manifest& manifest) {
        for (auto at = manifest.items.begin(); at != manifest.items.end(); ++at) {
            LibraryItem& item = *manifest.items.writable(at);
            item.tags = std::vector<std::string>(120, std::string(400, 't'));
            item.title = longTitle;
            // The 10 MiB note sits on one save, the one whose id is used for get_item and
            // view_item below.
            if (at == manifest.items.begin()) item.notes = {JSONValue::string(hugeNote)};
        }
    });
    const std::string id = LibraryReading(library_.root).manifest().items.begin()->id;
    for (const auto& [tool, arguments] :
         std::vector<std::pair<std::string, std::string>>{{"search_library", R"({"query":"huge","limit":50})"},
                                                          {"recent_items", R"({"limit":50})"},
                                                          {"get_item", "{\"id\":\"" + id + "\"}"},
                                                          {"view_item", "{\"id\":\"" + id + "\"}"},
                                                          {"list_boards", "{}"}}) {
        // Goes through handleMessage so that the size measured is that of the full JSON-RPC
        // answer, envelope and escaping included.
        const JSONValue answer = *server_->handleMessage(
            *JSONValue::decode(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                               R"(","arguments":)" + arguments + "}}"));
        const std::string text = MCPServer::messageText(answer);
        // Twice the bound leaves room for the envelope and for escaping: the tool's JSON travels
        // as a string inside the answer, where each quote takes a backslash.
        EXPECT_LE(text.size(), 2 * MCPServer::kMostAnswerTextBytes) << tool;
        // The titles and tags are made of other letters, so a run of 4001 can come only from the
        // note.
        EXPECT_EQ(text.find(std::string(4001, 'a')), std::string::npos) << tool; // no note is longer than 4000
    }
    const auto found = JSONValue::decode(resultText(call("search_library", R"({"query":"huge","limit":50})")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->valueForKey("matches")->integerValue(), 30);
    const JSONValue::Array& listed = *found->valueForKey("items")->arrayValue();
    // The limit asked for was 50, more than the 30 there are, so it is the size bound that
    // shortens the list. It drops whole saves from the end; the first keeps its full title and its
    // 120 tags, and "matches" still says 30.
    EXPECT_LT(listed.size(), 30u);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(*listed[0].valueForKey("title")->stringValue(), longTitle);
    EXPECT_EQ(listed[0].valueForKey("tags")->arrayValue()->size(), 120u);
    const auto details = JSONValue::decode(resultText(call("get_item", "{\"id\":\"" + id + "\"}")));
    ASSERT_TRUE(details);
    EXPECT_EQ(*details->valueForKey("title")->stringValue(), longTitle);
    EXPECT_EQ(*(*details->valueForKey("notes")->arrayValue())[0].stringValue(), hugeNote.substr(0, 4000) + "\u2026");
}

TEST_F(MCP, theReadingIsKeptUntilTheListChanges) {
    save("First", 10);
    // Holding this reading keeps its manifest alive, so the equal pointers on the next line mean
    // the same list and not a new one at a reused address.
    const LibraryReading one = MCPServer::reading(library_.root);
    EXPECT_EQ(MCPServer::reading(library_.root).sharedManifest(), one.sharedManifest());
    // Sets the two writes of the list apart in time. This test does not clear the memory itself,
    // so the second reading has to notice the change.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    save("Second", 20);
    EXPECT_EQ(MCPServer::reading(library_.root).manifest().items.size(), 2u);
}

TEST_F(MCP, savingIsRefusedWhileOffOrReadOnly) {
    // Saving is off by default in the fixture. The tool can still be called by name although
    // toolList leaves it out, so the call itself has to refuse.
    EXPECT_EQ(
        resultText(call("save_link", R"({"url":"https://page.example/"})")),
        "Saving is off. To turn it on, choose Look and save in Roza, under Settings \u203a AI \u203a What AI apps "
        "can do.");
    canSave_ = true;
    // With the switch on, the missing writable folder is the one reason left to refuse, and it has
    // a sentence of its own.
    writable_ = false;
    const JSONValue readOnly = call("save_image", R"({"url":"https://page.example/a.png"})");
    EXPECT_TRUE(isError(readOnly));
    EXPECT_TRUE(resultText(readOnly).ends_with(" cannot change this library (it opens it read-only)."));
    EXPECT_TRUE(web_->pages.empty());
}

TEST_F(MCP, saveLinkSavesOnceAndSaysSoTheSecondTime) {
    canSave_ = true;
    web_->pages["https://page.example/article"] = {200, {{"content-type", "text/html"}}, "<title>An article</title>"};
    for (const std::string bad : {R"({"url":"ftp://page.example/"})", R"({"url":"HTTPS://page.example/"})", "{}"}) {
        const JSONValue refused = call("save_link", bad);
        EXPECT_TRUE(isError(refused)) << bad;
        EXPECT_EQ(resultText(refused), "The address must start with http:// or https://.") << bad;
    }
    // Spaces around the address are trimmed before the check, and a title of spaces counts as none
    // given.
    const auto first = JSONValue::decode(
        resultText(call("save_link", R"({"url":"  https://page.example/article","title":"   ","note":"for later"})")));
    EXPECT_EQ(at(first, {"saved"})->boolValue(), true);
    // Makes the next reading come from the list on disk, so the test sees what was really written.
    ReadMemory::shared().clear();
    const auto items = LibraryReading(library_.root).manifest().items.toVector();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "link");
    // No title given: the address is the title, and the page's name its preview title.
    EXPECT_EQ(items[0].title, "https://page.example/article");
    EXPECT_EQ(items[0].rare().previewTitle, std::optional<std::string>("An article"));
    EXPECT_EQ(textAt(first, {"id"}), items[0].id);
    EXPECT_EQ(resultText(call("save_link", R"({"url":"https://page.example/article"})")),
              "Roza already has this save. Nothing was added.");
    ReadMemory::shared().clear();
    EXPECT_EQ(LibraryReading(library_.root).manifest().items.size(), 1u);
    // One line for several calls: neither the refused addresses nor the second save of the same
    // link is reported as saved.
    EXPECT_EQ(told(), (std::vector<std::string>{"saved https://page.example/article"}));
}

// A link saved by an AI app first gives the library's files their missing fingerprints and writes
// the list back; a list that cannot be written answers that Roza could not save it.
TEST_F(MCP, saveLinkFillsMissingFingerprintsFirstAndSaysSoWhenTheListCannotBeWritten) {
    canSave_ = true;
    web_->pages["https://page.example/one"] = {200, {{"content-type", "text/html"}}, "<title>One</title>"};
    web_->pages["https://page.example/two"] = {200, {{"content-type", "text/html"}}, "<title>Two</title>"};
    const std::string picture = save("Picture", 40);
    edit([&](Manifest& manifest) {
        for (LibraryItem& item : manifest.items.changing()) item.hash = {};
    });
    // Reads the picture's fingerprint afresh from disk each time. An item that is gone gives an
    // empty one, the same as an item without a fingerprint.
    const auto printOf = [&] {
        ReadMemory::shared().clear();
        for (const LibraryItem& item : LibraryReading(library_.root).manifest().items)
            if (item.id == picture) return item.hash;
        return OptionalDigest{};
    };
    // Confirms that the fingerprint is really missing before the call; otherwise finding it
    // afterwards would prove nothing.
    ASSERT_FALSE(printOf());
    EXPECT_EQ(at(JSONValue::decode(resultText(call("save_link", R"({"url":"https://page.example/one"})"))), {"saved"})
                  ->boolValue(),
              true);
    EXPECT_TRUE(printOf());

    edit([&](Manifest& manifest) {
        for (LibraryItem& item : manifest.items.changing()) item.hash = {};
    });
    // A folder where the list's new copy goes: the write of the fingerprints fails.
    std::filesystem::create_directories(library_.root / "library.json.tmp" / "in the way");
    const JSONValue refused = call("save_link", R"({"url":"https://page.example/two"})");
    // Cleared before the checks, so the folder is gone whichever of them fails.
    std::filesystem::remove_all(library_.root / "library.json.tmp");
    EXPECT_TRUE(isError(refused));
    EXPECT_EQ(resultText(refused), "Roza could not save it.");
    ReadMemory::shared().clear();
    // The picture and the first link remain. The second link was not added, so a failed write of
    // the fingerprints ends the save before it changes the list.
    EXPECT_EQ(LibraryReading(library_.root).manifest().items.size(), 2u);
}

TEST_F(MCP, saveImageFetchesThePictureAndSavesItUnderItsTitle) {
    canSave_ = true;
    const std::string png = greyPNG(16, 16, 90);
    web_->pages["https://img.example/a.png"] = {200, {{"content-type", "image/png"}}, png};
    web_->pages["https://img.example/page"] = {200, {{"content-type", "text/html"}}, "<html></html>"};
    const auto saved = JSONValue::decode(resultText(call("save_image", R"({"url":"https://img.example/a.png"})")));
    // With no title given, a picture is called "From AI", where a link takes its address.
    EXPECT_EQ(textAt(saved, {"title"}), "From AI");
    ReadMemory::shared().clear();
    const auto items = LibraryReading(library_.root).manifest().items.toVector();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].source, "https://img.example/a.png");
    // Another title does not make it another save: the same picture from the same address is
    // recognised and nothing is added.
    EXPECT_EQ(resultText(call("save_image", R"({"url":"https://img.example/a.png","title":"Again"})")),
              "Roza already has this save. Nothing was added.");
    // A page that is no picture and a data: address are refused with the same opening words; what
    // follows gives the reason and is left unchecked.
    for (const std::string refused :
         {R"({"url":"https://img.example/page"})", R"({"url":"data:image/png;base64,AAAA"})"}) {
        const JSONValue answer = call("save_image", refused);
        EXPECT_TRUE(isError(answer)) << refused;
        EXPECT_TRUE(resultText(answer).starts_with("Could not fetch that picture: ")) << resultText(answer);
    }
}

// --- over the bridge ------------------------------------------------------------------------------------

TEST_F(MCP, theBridgeHandsMCPOverAndAnswersInJSON) {
    // Port 0 lets the system pick a free one, which bridge.port() tells after the start. The
    // bridge is given no library of its own, so the answers come from the fixture's server and its
    // hooks.
    Bridge bridge(0, std::make_shared<QuietBridgeHost>("1.2.3", true), [] { return MCPServer::Folder(); });
    // Set before start(), so the handler is in place when the first connection arrives.
    bridge.mcp = [this](const Bridge::Request& one) { return server_->handleRequest(one); };
    bridge.start();
    ASSERT_TRUE(bridge.listening());
    const std::uint16_t port = bridge.port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    // The client offers to take an event stream as well, yet the reply must be plain JSON.
    // Content-Length is worked out from the body, as the bridge needs it to know where the request
    // ends.
    const std::string reply =
        talk(port, "POST /mcp HTTP/1.1\r\n" + host + "Authorization: Bearer " + std::string(kKey) +
                       "\r\nAccept: application/json, text/event-stream\r\nContent-Type: "
                       "application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_NE(reply.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(bodyOf(reply).find("search_library"), std::string::npos);
    // The right key is sent, so the 405 is about the method, and the missing body of the reply
    // must arrive as an empty one on the wire.
    const std::string get =
        talk(port, "GET /mcp HTTP/1.1\r\n" + host + "Authorization: Bearer " + std::string(kKey) + "\r\n\r\n");
    EXPECT_EQ(statusOf(get), 405);
    EXPECT_EQ(bodyOf(get), "");
}
