// The MCP server's protocol: one "/mcp" request checked and answered, JSON-RPC messages classified
// and dispatched, the message and result shapes, and the tool table.

#include "bridge/MCPServer.h"

#include "base/JSONWriter.h"
#include "base/Text.h"
#include "prefs/Channel.h"

#include <algorithm>
#include <utility>

namespace roza {

namespace {

bool originAllowed(std::optional<std::string_view> origin) {
    if (!origin) return true;
    for (const std::string_view allowed : {"http://localhost", "http://127.0.0.1", "https://localhost"}) {
        if (*origin == allowed) return true;
        if (origin->size() > allowed.size() && origin->starts_with(allowed) && (*origin)[allowed.size()] == ':')
            return true;
    }
    return false;
}

// Gives a reference in both cases, either into `value`, which must outlive it, or to one shared
// absent value. This lets lookups be chained, as initializeResult does for "clientInfo" and then
// "name", without a null check at each step.
const JSONValue& memberOf(const JSONValue& value, std::string_view key) {
    static const JSONValue absent;
    const JSONValue* member = value.valueForKey(key);
    return member ? *member : absent;
}

JSONValue text(std::string_view value) { return JSONValue::string(std::string(value)); }

JSONValue property(std::string_view description, std::string_view type = "string") {
    return JSONValue::object(JSONObject::fromMembers({{"type", text(type)}, {"description", text(description)}}));
}

// The kind names, shared by both tools that take a kind.
const JSONValue& kindProperty() {
    // Built at the first call and then copied into each schema that uses it. The "enum" tells a
    // client which words it may send, so a kind left out here is one that a client following the
    // schema will not ask for.
    static const JSONValue kind = [] {
        JSONValue::Array names;
        for (const std::string_view name : {"image", "video", "link", "font", "icon"}) names.push_back(text(name));
        return JSONValue::object(JSONObject::fromMembers({{"type", text("string")},
                                                          {"description", text("Only this kind of save.")},
                                                          {"enum", JSONValue::array(std::move(names))}}));
    }();
    return kind;
}

// One flag sets both hints, as opposites: a tool that reads is marked read-only and closed to the
// outside, while save_link, given false, is marked as writing and as reaching the web. They are
// hints for the client's own choices and enforce nothing here.
JSONValue tool(std::string_view name, std::string_view title, std::string_view description, JSONValue schema,
               bool reads) {
    return JSONValue::object(JSONObject::fromMembers(
        {{"name", text(name)},
         {"title", text(title)},
         {"description", text(description)},
         {"inputSchema", std::move(schema)},
         {"annotations",
          JSONValue::object(JSONObject::fromMembers(
              {{"readOnlyHint", JSONValue::boolean(reads)}, {"openWorldHint", JSONValue::boolean(!reads)}}))}}));
}

} // namespace

MCPServer::MCPServer(std::string version, Hooks hooks) : version_(std::move(version)), hooks_(std::move(hooks)) {}

const std::vector<std::string>& MCPServer::protocolVersions() {
    // The order matters: initializeResult answers with the first entry when the client asks for a
    // version not listed. The same list decides which "MCP-Protocol-Version" headers handleRequest
    // accepts, so a version added here is taken in both places.
    static const std::vector<std::string> versions = {"2025-06-18", "2025-03-26", "2024-11-05"};
    return versions;
}

// Runs the checks in a fixed order, each with its own status: origin and the switch (403), key
// (401), method (405), version header (400), then the body. The body is not decoded, nor any hook
// told of a client, until the key has matched.
Bridge::Reply MCPServer::handleRequest(const Bridge::Request& request) const {
    if (!originAllowed(Bridge::header("Origin", request))) return Bridge::refusal(403, "bad origin");
    if (!enabled())
        return Bridge::refusal(
            403, "AI apps are turned off in Roza. To turn them on, open Roza, then Settings \u203a AI \u203a What "
                 "AI apps can do.");
    const auto authorization = Bridge::header("Authorization", request);
    std::optional<std::string> token;
    if (authorization) {
        // "Bearer abc" loses its first seven characters and leaves "abc"; a value without the
        // scheme is taken whole as the key. A value shorter than seven characters is no trouble,
        // as substr stops at its end.
        std::string_view value = *authorization;
        // The scheme's name is read in any case (RFC 7235).
        if (fullLowercased(value.substr(0, 7)) == "bearer ") value.remove_prefix(7);
        token = trimmed(value);
    }
    const std::optional<std::string> key = hooks_.key ? hooks_.key() : std::nullopt;
    // With no key hook, or a hook that gives no key, every request ends here, so a missing key
    // never means open access. A missing header is answered in the same way as a wrong key.
    if (!key || !token || !Bridge::tokenMatches(*key, std::string_view(*token))) return Bridge::refusal(401, "bad key");

    std::optional<std::string> client;
    if (const auto header = Bridge::header("X-Roza-Client", request); header && !trimmed(*header).empty())
        client = std::string(*header);
    // Told before the method and the body are looked at, so a request with the right key counts as
    // use even when it is then refused with 405 or 400.
    if (client && hooks_.used) hooks_.used(*client);
    if (request.method != "POST") return {405, std::nullopt};
    // A version header naming a version not offered is refused, as the MCP transport's rule for
    // servers has it.
    if (const auto version = Bridge::header("MCP-Protocol-Version", request)) {
        // Only a header that is present is checked; a request without one goes on. That matters
        // for "initialize", which a client sends before any version has been agreed.
        const auto& versions = protocolVersions();
        if (std::find(versions.begin(), versions.end(), trimmed(*version)) == versions.end())
            return Bridge::refusal(400, "unsupported protocol version");
    }

    const std::optional<JSONValue> message = decodeMessage(request.body);
    // The body could not be read, so there is no id to repeat and the error carries null in its
    // place. This is one of the JSON-RPC errors sent with status 400; those from handleMessage
    // travel with 200.
    if (!message) return {400, errorMessage(JSONValue::null(), -32700, "Parse error")};
    // Looks only at the method's name, before the message is handled, so a tool call is counted
    // whatever comes of it. A client that sent no usable name header is not counted here.
    if (client && hooks_.asked) {
        const JSONValue* method = message->valueForKey("method");
        if (method && method->stringValue() && *method->stringValue() == "tools/call") hooks_.asked(*client);
    }
    std::optional<JSONValue> reply = handleMessage(*message);
    // No reply means that the message wanted none, such as a notification: 202 with an empty body
    // says it was taken in.
    if (!reply) return {202, std::nullopt};
    return {200, std::move(*reply)};
}

// Sorts a message by which members it has: a method and an id make a request, which gets an
// answer; a method alone is a notification and an id alone a response, and both give nothing. The
// pointers taken here point into `message`, so it must stay alive and unchanged until the reply is
// built.
std::optional<JSONValue> MCPServer::handleMessage(const JSONValue& message) const {
    const JSONObject* members = message.objectValue();
    if (!members || members->empty()) return errorMessage(JSONValue::null(), -32600, "Invalid Request");
    const JSONValue* method = members->find("method");
    const JSONValue* id = members->find("id");
    if (!method || !method->stringValue()) {
        if (id) return std::nullopt; // a response or other message of the client
        return errorMessage(JSONValue::null(), -32600, "Invalid Request");
    }
    // This stands before the dispatch, so a message without an id runs nothing, even if it names
    // "tools/call" or a method that does not exist.
    if (!id) return std::nullopt; // a notification
    const JSONValue* given = members->find("params");
    // Missing params become an empty object, so the methods below look up members in the same way
    // whether or not the client sent any.
    const JSONValue params = given ? *given : JSONValue::object({});
    const std::string& name = *method->stringValue();

    if (name == "initialize") return resultMessage(*id, initializeResult(params));
    if (name == "ping") return resultMessage(*id, JSONValue::object({}));
    if (name == "tools/list")
        return resultMessage(*id, JSONValue::object(JSONObject::fromMembers({{"tools", toolList()}})));
    if (name == "tools/call") {
        const JSONValue& toolName = memberOf(params, "name");
        const JSONValue* arguments = params.valueForKey("arguments");
        // A missing tool name goes on as "" for callTool to answer, and whatever it gives passes
        // through bounded, so the size limit holds for every tool without each one having to keep
        // it.
        return resultMessage(*id,
                             bounded(callTool(toolName.stringValue() ? std::string_view(*toolName.stringValue()) : "",
                                              arguments ? *arguments : JSONValue::object({}))));
    }
    if (name == "resources/list")
        return resultMessage(*id, JSONValue::object(JSONObject::fromMembers({{"resources", JSONValue::array({})}})));
    if (name == "prompts/list")
        return resultMessage(*id, JSONValue::object(JSONObject::fromMembers({{"prompts", JSONValue::array({})}})));
    return errorMessage(*id, -32601, "Method not found: " + name);
}

// A version on the list is echoed, so "2024-11-05" gets "2024-11-05"; any other request, or none,
// gets the first of the list, "2025-06-18", and the client decides whether to go on with it.
JSONValue MCPServer::initializeResult(const JSONValue& params) const {
    const JSONValue& asked = memberOf(params, "protocolVersion");
    const std::string requested = asked.stringValue() ? *asked.stringValue() : std::string();
    const JSONValue& clientName = memberOf(memberOf(params, "clientInfo"), "name");
    const std::string client = clientName.stringValue() ? *clientName.stringValue() : std::string("an AI app");
    // The name comes from the message itself here, not from the "X-Roza-Client" header, so a
    // client that sends both is reported twice for one "initialize".
    if (hooks_.used) hooks_.used(client);
    const auto& versions = protocolVersions();
    const bool offered = std::find(versions.begin(), versions.end(), requested) != versions.end();
    return JSONValue::object(JSONObject::fromMembers({
        {"protocolVersion", text(offered ? requested : versions.front())},
        {"capabilities",
         JSONValue::object(JSONObject::fromMembers(
             {{"tools", JSONValue::object(JSONObject::fromMembers({{"listChanged", JSONValue::boolean(false)}}))}}))},
        {"serverInfo",
         JSONValue::object(JSONObject::fromMembers(
             {{"name", text("roza")}, {"title", text(Channel::current().name)}, {"version", text(version_)}}))},
        {"instructions", text(kInstructions)},
    }));
}

// --- shapes ----------------------------------------------------------------------------------------

namespace {

// The four hexadecimal digits of a "\u" escape at `at`, when one is there.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
    // All six characters must be there before any is read, which lets callers ask at any position,
    // even at the end of the text.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        // Each digit moves the earlier ones up by four bits: "00e9" goes 0, 0, 14, then 14 × 16 +
        // 9 = 233. Four digits give at most 0xFFFF, so the number cannot overflow.
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every escape of a lone surrogate inside a string written as "\uFFFD".
std::string withLoneSurrogatesReplaced(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Quotes are counted so that only backslashes inside strings are treated as escapes; text
    // outside them is copied unchanged for the decoder to judge.
    bool inString = false;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '"') inString = !inString;
        if (!inString || c != '\\') {
            out += c;
            ++at;
            continue;
        }
        const std::optional<unsigned> unit = escapedUnit(text, at);
        if (!unit) { // another escape: kept as it is, with the character it escapes
            // Both characters are passed over at once. An escaped quote therefore does not end the
            // string, and in an escaped backslash followed by "uD800" the second backslash is not
            // taken for the start of an escape.
            out.append(text.substr(at, 2));
            at += 2;
            continue;
        }
        if (isHighSurrogate(*unit)) {
            // A high half directly followed by a low one is a valid pair, and its twelve
            // characters are kept together: D83D then DE00 stays. If another high half follows
            // instead, only the first is replaced, and the next turn of the loop looks at the
            // second afresh.
            if (const auto low = escapedUnit(text, at + 6); low && isLowSurrogate(*low)) {
                out.append(text.substr(at, 12));
                at += 12;
                continue;
            }
        }
        out.append(isHighSurrogate(*unit) || isLowSurrogate(*unit) ? "\\uFFFD" : text.substr(at, 6));
        at += 6;
    }
    return out;
}

} // namespace

// The text is decoded as it came first, and the repaired copy is tried only when that fails and an
// escape is present that could be the cause. A message that decodes is thus never altered, and one
// broken in another way still gives nothing.
std::optional<JSONValue> MCPServer::decodeMessage(std::string_view text) {
    if (auto message = JSONValue::decode(text)) return message;
    if (text.find("\\u") == std::string_view::npos) return std::nullopt;
    return JSONValue::decode(withLoneSurrogatesReplaced(text));
}

JSONValue MCPServer::resultMessage(const JSONValue& id, JSONValue result) {
    return JSONValue::object(
        JSONObject::fromMembers({{"jsonrpc", text("2.0")}, {"id", id}, {"result", std::move(result)}}));
}

JSONValue MCPServer::errorMessage(const JSONValue& id, int code, std::string message) {
    return JSONValue::object(JSONObject::fromMembers(
        {{"jsonrpc", text("2.0")},
         {"id", id},
         {"error", JSONValue::object(JSONObject::fromMembers(
                       {{"code", JSONValue::integer(code)}, {"message", JSONValue::string(std::move(message))}}))}}));
}

JSONValue MCPServer::textResult(std::string value) {
    JSONValue::Array content;
    content.push_back(JSONValue::object(
        JSONObject::fromMembers({{"type", text("text")}, {"text", JSONValue::string(std::move(value))}})));
    return JSONValue::object(JSONObject::fromMembers({{"content", JSONValue::array(std::move(content))}}));
}

// A tool's failure goes back as an ordinary result marked "isError", unlike errorMessage, which
// reports a fault in the request itself. textResult always builds an object, so the pointer can be
// used unchecked.
JSONValue MCPServer::errorResult(std::string value) {
    JSONValue result = textResult(std::move(value));
    result.objectValue()->set("isError", JSONValue::boolean(true));
    return result;
}

// Nothing here checks `required` against `properties`: a name given in the first must be spelled
// as its key in the second, as "id" is for get_item.
JSONValue MCPServer::inputSchema(JSONObject properties, const std::vector<std::string>& required) {
    JSONValue::Array names;
    for (const std::string& name : required) names.push_back(JSONValue::string(name));
    return JSONValue::object(JSONObject::fromMembers({{"type", text("object")},
                                                      {"properties", JSONValue::object(std::move(properties))},
                                                      {"required", JSONValue::array(std::move(names))}}));
}

// Cuts each text block that is over the limit and leaves other blocks, such as those without text,
// as they are. A result without a content array comes back unchanged.
JSONValue MCPServer::bounded(JSONValue result) {
    JSONObject* members = result.objectValue();
    const JSONValue* content = members ? members->find("content") : nullptr;
    if (!content || !content->arrayValue()) return result;
    const auto tooLong = [](const JSONValue& block) {
        const JSONValue* text = block.valueForKey("text");
        return text && text->stringValue() && text->stringValue()->size() > kMostAnswerTextBytes;
    };
    // Answers within the limit leave here, which spares them the copy of the whole content made
    // below.
    if (std::none_of(content->arrayValue()->begin(), content->arrayValue()->end(), tooLong)) return result;
    JSONValue::Array blocks = *content->arrayValue();
    for (JSONValue& block : blocks) {
        if (!tooLong(block)) continue;
        const std::string& text = *block.valueForKey("text")->stringValue();
        // The cut starts at the limit and steps back while it stands on a UTF-8 continuation byte.
        // If the limit falls on the third byte of a three-byte character, it moves back two and
        // drops that character whole. The ellipsis adds three bytes, so a cut text may end
        // slightly above the limit.
        std::size_t end = kMostAnswerTextBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end; // a whole character
        block.objectValue()->set("text", JSONValue::string(text.substr(0, end) + "\u2026"));
    }
    // The blocks were changed in a copy, as find gave read-only access, so they have to be set
    // back or the cuts would be lost.
    members->set("content", JSONValue::array(std::move(blocks)));
    return result;
}

std::string MCPServer::messageText(const JSONValue& value) { return value.encoded(); }

std::string MCPServer::indentedText(const JSONValue& value) {
    JSONWriter writer(true);
    writer.writeValue(value);
    return writer.takeBytes();
}

// --- the tool table --------------------------------------------------------------------------------

JSONValue MCPServer::toolList() const {
    // The range and the default are told to the client in words; the schema itself fixes only the
    // type.
    const JSONValue limit = property("How many, 1 to 50. Default 20.", "integer");
    const JSONValue id = property("The save's id, from search_library or recent_items.");
    JSONValue::Array tools;
    tools.push_back(tool("search_library", "Search the library",
                         "Find saves by words in their title, tags, board, source, font name or the text read out of "
                         "the picture. Best match first.",
                         inputSchema(JSONObject::fromMembers(
                                         {{"query", property("Words to look for, like \"poster blue\" or \"invoice\". "
                                                             "May be empty when board or tag is given.")},
                                          {"kind", kindProperty()},
                                          {"board", property("Only saves on this board.")},
                                          {"tag", property("Only saves with this tag.")},
                                          {"limit", limit}}),
                                     {}),
                         true));
    tools.push_back(tool("recent_items", "Recent saves", "The newest saves first.",
                         inputSchema(JSONObject::fromMembers({{"kind", kindProperty()}, {"limit", limit}}), {}), true));
    tools.push_back(tool("get_item", "Details of a save",
                         "Everything Roza knows about one save: title, kind, source address, tags, board, notes, "
                         "colours, size and the words read out of it.",
                         inputSchema(JSONObject::fromMembers({{"id", id}}), {"id"}), true));
    tools.push_back(tool("view_item", "Look at a save",
                         "The save itself as a picture (at most 1024 px), or an icon's SVG. A link shows its preview "
                         "picture.",
                         inputSchema(JSONObject::fromMembers({{"id", id}}), {"id"}), true));
    tools.push_back(tool("list_boards", "Boards and tags",
                         "Every board and tag in the library, with how many saves each holds.", inputSchema({}, {}),
                         true));
    // Asked at each listing, so a client sees five tools when saving is not allowed and seven when
    // it is. "listChanged" is declared false in initializeResult, so a client learns of a change
    // only when it lists the tools again.
    if (canSave()) {
        tools.push_back(tool(
            "save_link", "Save a link", "Save a web page into Roza, with its preview, on a board if given.",
            inputSchema(JSONObject::fromMembers({{"url", property("The page's address, starting http:// or https://.")},
                                                 {"title", property("A name for it. Default: the page's own.")},
                                                 {"board", property("A board to put it on.")},
                                                 {"note", property("A note to keep with it.")}}),
                        {"url"}),
            false));
        tools.push_back(tool(
            "save_image", "Save a picture",
            "Save a picture or video from a web address into Roza, on a board if given.",
            inputSchema(JSONObject::fromMembers({{"url", property("The file's address, starting http:// or https://.")},
                                                 {"title", property("A name for it.")},
                                                 {"board", property("A board to put it on.")},
                                                 {"source", property("The page it was found on.")}}),
                        {"url"}),
            false));
    }
    return JSONValue::array(std::move(tools));
}

} // namespace roza
