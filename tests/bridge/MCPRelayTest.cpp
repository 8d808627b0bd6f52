// The "--mcp" relay end to end, as an AI app drives it: raw JSON-RPC lines through pipes to the real
// program, which opens the application itself (offscreen, in a throw-away home) on the first
// request. It runs in a private user, network and process namespace, so the flavour's port is its
// own and everything it started ends with it.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "bridge/AIAccess.h"
#include "bridge/MCPServer.h"
#include "intake/Importer.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"

#include "BridgeClient.h"
#include "BridgeFixtures.h"
#include "library/TempLibrary.h"
#include "support/SpawnEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

// The two unshare helpers hand this environment on as it stands; RelayProcess takes its own from
// SpawnEnvironment.
extern char** environ;

using namespace roza;
using namespace roza::test;

namespace {

namespace fs = std::filesystem;

// Set on the inner run's command line and read at the top of the test. Without it the inner run
// would take itself for the outer one and start yet another run inside itself.
constexpr const char* kInside = "ROZA_RELAY_NAMESPACE";

// The program under test, started with pipes on its three standard streams, in this process's
// environment as its own code reads it (the test's stand-ins in place).
class RelayProcess {
public:
    explicit RelayProcess(const std::string& executable) {
        int in[2], out[2], err[2];
        // The descriptors close at exec, and only the copies dup2 makes on 0, 1 and 2 stay open.
        // Otherwise the relay would inherit the write end of its own input and never see it end.
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("--mcp"), nullptr};
        SpawnEnvironment environment;
        EXPECT_EQ(::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv, environment.envp()), 0);
        // The child has its copies by now, so the parent drops the three ends it does not use. If
        // it kept out[1], reading output_ would not report end of file once the writers had gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
    }
    ~RelayProcess() {
        closeInput();
        // exitStatus sets pid_ to -1 once it has collected the child, so an ended relay is not
        // signalled or waited for again; its number might belong to another process by then.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
        ::close(errors_);
    }

    // Adds the newline that ends a message. A short or failed write is a fatal failure, but it
    // leaves only this method: ask still goes on to wait for a line.
    void send(const std::string& line) {
        const std::string bytes = line + "\n";
        ASSERT_EQ(::write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The next output line, or none when none came within the wait.
    std::optional<std::string> line(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        // Fixed once, so an answer that arrives in several pieces shares one wait instead of
        // starting it anew with each piece.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // The buffer is searched before the pipe, since one read may bring several lines:
            // after "a\nb\n" this call returns "a" and the next returns "b" without polling.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string one = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return one;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd one{output_, POLLIN, 0};
            if (::poll(&one, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t got = ::read(output_, chunk, sizeof chunk);
            // End of output or a failed read gives none; a last piece without its newline stays in
            // buffer_.
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // One request and its answer.
    std::optional<JSONValue> ask(const std::string& line) {
        // Question and answer are paired by order alone and the id is not compared, so a line left
        // unread by an earlier send would be taken for this answer.
        send(line);
        const auto answer = this->line();
        return answer ? JSONValue::decode(*answer) : std::nullopt;
    }
    // May be called twice: the test closes the input to end the relay and the destructor calls
    // again. The -1 keeps the second call from closing a number that has since been reused.
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // The exit status once it ended within the wait, else none.
    std::optional<int> exitStatus(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // WNOHANG asks without blocking, every 20 ms, so a relay that hangs gives none at the
            // deadline instead of stopping the test.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // The child is collected here, so its number is given up. One ended by a signal
                // reports -1, which no ordinary exit status can equal.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    std::string errorsSoFar() {
        // Non-blocking, so an empty pipe ends the loop instead of holding it while the relay
        // lives. What is read is used up: a second call returns only what came later.
        std::string got;
        ::fcntl(errors_, F_SETFL, O_NONBLOCK);
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(errors_, chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<std::size_t>(n));
        return got;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, errors_ = -1;
    std::string buffer_;
};

// Follows the keys from object to object and gives null as soon as one is missing. The result
// points into the value, so it must not outlive it; a bare JSONValue passed here becomes a
// temporary optional that lasts only for that expression.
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

// An error answer or no answer at all counts as 0 tools, which fails the comparison in the test.
std::size_t toolCount(const std::optional<JSONValue>& answer) {
    const JSONValue* tools = at(answer, {"result", "tools"});
    return tools && tools->arrayValue() ? tools->arrayValue()->size() : 0;
}

// Joins the text of the content blocks in order; blocks without a string under "text" add nothing,
// and a missing answer gives an empty string.
std::string resultText(const std::optional<JSONValue>& answer) {
    std::string joined;
    if (const JSONValue* content = at(answer, {"result", "content"}); content && content->arrayValue())
        for (const JSONValue& block : *content->arrayValue())
            if (const JSONValue* text = block.valueForKey("text"); text && text->stringValue())
                joined += *text->stringValue();
    return joined;
}

// Writes the whole file each time, so the two other settings are repeated here; leaving them out
// would drop them on the second call, made while the application is running.
void setPrefs(bool save) {
    const fs::path file = Prefs::fileURL(Channel::current());
    fs::create_directories(file.parent_path());
    writeReplacing(file, std::string(R"({"aiAccess":true,"welcomeCompleted":true,"aiAccessSave":)") +
                             (save ? "true" : "false") + "}");
}

// Whether this machine lets the test make its own user and network namespaces (containers without
// the capability refuse them).
bool namespacesAreAvailable() {
    // Tries the same tool on a command that does nothing. A missing unshare and a refused
    // namespace both come out as false, and the test is then skipped, not failed.
    const char* argv[] = {"unshare", "--user", "--map-root-user", "--net", "true", nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "unshare", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole test again inside fresh namespaces with the loopback interface up.
int runInsideNamespaces() {
    // Resolved before the spawn, because inside the shell /proc/self/exe would name the shell.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string script =
        std::string("ip link set lo up && exec env ") + kInside + "=1 \"$0\" --gtest_filter=MCPRelay.*";
    // With --pid and --fork the shell, and then the test, is the first process of its namespace;
    // when it ends the kernel kills the rest, the application the relay opened included. Mapping
    // to root gives the right to raise the interface.
    const char* argv[] = {"unshare", "--user", "--map-root-user", "--net",      "--pid", "--fork", "--mount-proc",
                          "sh",      "-c",     script.c_str(),    self.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "unshare", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(MCPRelay, anAIAppSpeaksJSONRPCLinesToRozaThroughTheRelay) {
    // The outer run only starts the inner one and judges its status; all the checks below happen
    // inside the namespaces.
    if (!Environment::value(kInside)) {
        if (!namespacesAreAvailable()) GTEST_SKIP() << "this machine refuses user and network namespaces";
        EXPECT_EQ(runInsideNamespaces(), 0) << "the relay's run in its own namespaces failed (unshare, ip)";
        return;
    }
    // A throw-away home, its runtime folder, the key in the checks' store, AI access on.
    TempLibrary home;
    std::vector<std::unique_ptr<Environment::StandIn>> folders;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        folders.push_back(std::make_unique<Environment::StandIn>(name, (home.root / name).string()));
    const Environment::StandIn homeVariable{"HOME", home.root.string()};
    const fs::path runtime = home.root / "runtime";
    fs::create_directories(runtime);
    // The XDG rules want a runtime folder open to its owner alone, while create_directories leaves
    // the mode to the umask.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const Environment::StandIn runtimeVariable{"XDG_RUNTIME_DIR", runtime.string()};
    const Environment::StandIn secrets{"ROZA_SECRETS_FILE", (home.root / "secrets.json").string()};
    const Environment::StandIn offscreen{"QT_QPA_PLATFORM", "offscreen"};
    // Comes after ROZA_SECRETS_FILE is set, so the key lands in the throw-away home, where the
    // started program is pointed too. The raw HTTP requests at the end use the same key.
    ASSERT_TRUE(AIAccess::makeMCPKey());
    setPrefs(false);
    // The fixture library: one picture on a board.
    const fs::path library = home.root / "Library";
    LibraryStore(library).ensureLibrary();
    std::string posterId;
    {
        const std::string png = greyPNG(40, 30, 80);
        // Held for the import only: the scope ends before the relay opens the application on this
        // same library.
        LibraryLine::Guard line(library);
        const auto saved = Importer(library).saveData(png, sha256Hex(png), "Blue poster", "https://example.com/p",
                                                      ".png", std::string("Posters"));
        ASSERT_TRUE(saved.item);
        Importer(library).thumbnailURLForSave(saved.item->file);
        posterId = saved.item->id;
    }
    const Environment::StandIn libraryVariable{"ROZA_LIBRARY", library.string()};

    RelayProcess relay(ROZA_EXECUTABLE);
    // Nothing runs yet: the first request opens the application from the relay and is answered.
    const auto first = relay.ask(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"claude-code"}}})");
    ASSERT_TRUE(first) << relay.errorsSoFar();
    ASSERT_EQ(textAt(first, {"result", "protocolVersion"}), "2025-06-18") << MCPServer::messageText(*first);
    EXPECT_EQ(textAt(first, {"result", "serverInfo", "name"}), "roza");
    // A known protocol version is given back as asked; an unknown one, such as 1999-01-01, is
    // answered with 2025-06-18.
    for (const auto& [asked, given] : std::vector<std::pair<std::string, std::string>>{
             {"2025-03-26", "2025-03-26"}, {"2024-11-05", "2024-11-05"}, {"1999-01-01", "2025-06-18"}}) {
        const auto answer = relay.ask(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":")" +
                                      asked + R"(","clientInfo":{"name":"claude-code"}}})");
        EXPECT_EQ(textAt(answer, {"result", "protocolVersion"}), given) << asked;
    }
    // A notification and an array give no line: the next line is the ping's answer.
    relay.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    relay.send(R"([{"jsonrpc":"2.0","id":3,"method":"ping"}])");
    EXPECT_EQ(relay.ask(R"({"jsonrpc":"2.0","id":"after","method":"ping"})").value_or(JSONValue()).encoded(),
              R"({"id":"after","jsonrpc":"2.0","result":{}})");
    // The id returns in the type it was sent in: a string above, a number here, null below. A null
    // id still gets an answer, unlike the notification, which has no id at all.
    EXPECT_EQ(relay.ask(R"({"jsonrpc":"2.0","id":42,"method":"ping"})").value_or(JSONValue()).encoded(),
              R"({"id":42,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(relay.ask(R"({"jsonrpc":"2.0","id":null,"method":"ping"})").value_or(JSONValue()).encoded(),
              R"({"id":null,"jsonrpc":"2.0","result":{}})");
    const auto unknown = relay.ask(R"({"jsonrpc":"2.0","id":4,"method":"nope"})");
    ASSERT_TRUE(at(unknown, {"error", "code"}));
    // JSON-RPC's code for a method that does not exist.
    EXPECT_EQ(at(unknown, {"error", "code"})->integerValue(), -32601);

    EXPECT_EQ(toolCount(relay.ask(R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})")), 5u);
    setPrefs(true);
    // From 5 tools to 7 in the same running application: allowing saves takes effect without a
    // restart.
    EXPECT_EQ(toolCount(relay.ask(R"({"jsonrpc":"2.0","id":6,"method":"tools/list"})")), 7u);

    // The arguments are pasted in as they are, so they must already be a JSON object. The repeated
    // id 7 does no harm, as answers are paired by order.
    const auto call = [&](const std::string& tool, const std::string& arguments) {
        return relay.ask(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":")" + tool +
                         R"(","arguments":)" + arguments + "}}");
    };
    EXPECT_NE(resultText(call("search_library", R"({"query":"poster"})")).find(posterId), std::string::npos);
    EXPECT_NE(resultText(call("get_item", "{\"id\":\"" + posterId + "\"}")).find("https://example.com/p"),
              std::string::npos);
    const auto view = call("view_item", "{\"id\":\"" + posterId + "\"}");
    const JSONValue* content = at(view, {"result", "content"});
    // The count is settled first because the next lines index the second block. The picture went
    // in as PNG and is shown as JPEG.
    ASSERT_TRUE(content && content->arrayValue() && content->arrayValue()->size() == 2u);
    EXPECT_EQ(textAt((*content->arrayValue())[1], {"type"}), "image");
    EXPECT_EQ(textAt((*content->arrayValue())[1], {"mimeType"}), "image/jpeg");
    std::string boards = resultText(call("list_boards", "{}"));
    // Spaces and line breaks are removed so that the check does not hang on how the JSON is laid
    // out; the board's name has none to lose.
    boards.erase(std::remove_if(boards.begin(), boards.end(), [](char c) { return c == ' ' || c == '\n'; }),
                 boards.end());
    EXPECT_NE(boards.find(R"({"items":1,"name":"Posters"})"), std::string::npos) << boards;
    // This namespace reaches no web: the page is not read, and the link is saved all the same.
    const std::string saved = resultText(call("save_link", R"({"url":"https://example.com/page","title":"A page"})"));
    EXPECT_NE(saved.find("\"saved\": true"), std::string::npos) << saved;

    // Over raw HTTP on the flavour's port.
    const std::uint16_t port = Channel::current().port;
    // Shared by both requests below, each of which adds the blank line that ends its head. The key
    // is read without a check, relying on makeMCPKey having succeeded above.
    const std::string head =
        "Host: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + *AIAccess::mcpKey(false) + "\r\n";
    // The key is right, so it is the GET itself that is refused.
    EXPECT_EQ(statusOf(talk(port, "GET /mcp HTTP/1.1\r\n" + head + "\r\n")), 405);
    // Content-Length is counted from this string, 40 bytes as it stands, so the body can change
    // without the head going wrong.
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string posted = talk(port, "POST /mcp HTTP/1.1\r\n" + head +
                                              "Accept: application/json, text/event-stream\r\nContent-Type: "
                                              "application/json\r\nContent-Length: " +
                                              std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(statusOf(posted), 200);
    // The client accepts an event stream too, but a single answer comes as plain JSON. The line
    // breaks on both sides make this match a whole header line.
    EXPECT_NE(posted.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << posted;

    // End of input ends the relay with status 0; it never wrote to standard error.
    relay.closeInput();
    EXPECT_EQ(relay.exitStatus(std::chrono::seconds(10)), 0);
    // Read after the relay has ended, so whatever it wrote is already in the pipe.
    EXPECT_EQ(relay.errorsSoFar(), "");
}
