// What a question costs before it is sent, and the chat history's file. References: the library
// summary over 10,402 items within 25 ms with a warm matcher and the search mode's system prompt
// within 15 ms (both far below one round trip to a chat service); loading and saving 20 chats of 50
// messages within 3 ms.

#include "GeneratedLibrary.h"

#include "base/Calendar.h"
#include "chat/AskSearch.h"
#include "chat/Chat.h"
#include "chat/ChatSession.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("roza-chat-prompt-" + std::to_string(::getpid()) + "-" + name);
    fs::create_directories(folder);
    return folder;
}

LibraryReading reading(int count) {
    return LibraryReading(scratch("library-" + std::to_string(count)), bench::generatedLibrary(count), {});
}

JSONValue conversation(const std::string& question) {
    JSONObject message;
    message.set("role", JSONValue::string("user"));
    message.set("content", JSONValue::string(question));
    return JSONValue::array({JSONValue::object(std::move(message))});
}

void BM_LibrarySummary(benchmark::State& state) {
    const LibraryReading library = reading(static_cast<int>(state.range(0)));
    AskSearch::shared().matcher(library); // warm
    const Calendar calendar = Calendar::current();
    const double now = 1736035200000.0 + 86400000.0 * 2;
    for (auto _ : state) {
        const std::string summary = Chat::librarySummary("how many pictures of cafés did I save last week on board 7",
                                                         &library, "Board 7", now, calendar);
        benchmark::DoNotOptimize(summary.data());
    }
    state.SetLabel("reference: 25 ms at 10,402 items");
    fs::remove_all(library.root());
}

void BM_SearchPrompt(benchmark::State& state) {
    const LibraryReading library = reading(static_cast<int>(state.range(0)));
    AskSearch::shared().matcher(library);
    const JSONValue messages = conversation("show me café pictures");
    for (auto _ : state) {
        const JSONValue prompted = Chat::withSystemPrompt(
            messages,
            [&](const std::string& question) { return AskSearch::shared().foundLines(question, 12, library); }, {});
        benchmark::DoNotOptimize(&prompted);
    }
    state.SetLabel("reference: 15 ms at 10,402 items");
    fs::remove_all(library.root());
}

void BM_ChatHistoryLoadAndSave(benchmark::State& state) {
    std::vector<ChatSession> chats;
    for (int c = 0; c < 20; ++c) {
        ChatSession chat{"0e6c3f9a-6b3e-4f4e-9d2a-" + std::to_string(100000000000 + c),
                         "Chat " + std::to_string(c),
                         {},
                         1736035200000.0 + c};
        for (int m = 0; m < 50; ++m) {
            ChatMessage message;
            message.role = m % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user;
            message.content = std::string(m % 2 ? 400 : 60, 'a' + static_cast<char>(m % 26));
            chat.messages.push_back(std::move(message));
        }
        chats.push_back(std::move(chat));
    }
    const fs::path folder = scratch("history");
    const ChatSessionStore store(folder / "chats.json");
    for (auto _ : state) {
        store.save(chats);
        const std::vector<ChatSession> loaded = store.load();
        benchmark::DoNotOptimize(loaded.data());
    }
    state.SetLabel("reference: 3 ms for 20 chats of 50 messages");
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(BM_LibrarySummary)->Arg(10402)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPrompt)->Arg(10402)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatHistoryLoadAndSave)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
