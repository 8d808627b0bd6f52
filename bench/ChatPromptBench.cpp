// What a question costs before it is sent, and the chat history's file. Aims at 100,000 items, each
// printed beside the figure at 10,000, 100,000 and (ROZA_BENCH_MILLION) 1,000,000: the library summary
// within 25 ms with a warm matcher and the search mode's system prompt within 15 ms (both far below
// one round trip to a chat service), beside the index's own find of the same words; loading and
// saving 20 chats of 50 messages within 3 ms.

#include "BenchMain.h"
#include "Figures.h"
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

// The process id in the name keeps two runs at the same time apart. The same name gives the same
// folder again within one run, and the caller has to remove it.
fs::path scratch(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("roza-chat-prompt-" + std::to_string(::getpid()) + "-" + name);
    fs::create_directories(folder);
    return folder;
}

// The reading's root is a scratch folder named after the count, so each benchmark that calls this
// removes library.root() at its end.
LibraryReading reading(int count) {
    return LibraryReading(scratch("library-" + std::to_string(count)), bench::generatedLibrary(count), {});
}

JSONValue conversation(const std::string& question) {
    JSONObject message;
    message.set("role", JSONValue::string("user"));
    message.set("content", JSONValue::string(question));
    return JSONValue::array({JSONValue::object(std::move(message))});
}

// The line of a step beside the index's find of its words and the aim.
void printAim(const char* figureName, const std::string& step, long count, double aim) {
    // Figures are looked up by the step's name and count, and the find's by that name with " find"
    // added. "summary" and "prompt" have such a partner; "summary after a change" has none, so its
    // line is printed without the comparison. Renaming a timed step means renaming it here and in
    // main too.
    const double ms = bench::figure(step, count);
    const double find = bench::figure(step + " find", count);
    std::string what = figureName;
    if (find >= 0) what = what + " (beside the index's find " + bench::duration(find) + ")";
    bench::judgeUnder("chat", what, ms, aim, count, std::string(figureName) + " " + std::to_string(count));
}

// Records four figures for each count: the first summary, the repeated ones, the index's find
// alone, and the summary after one title changed. Only the repeated ones run in the library's own
// loop; the others are kept through bench::timeRound for main to print.
void BM_LibrarySummary(benchmark::State& state) {
    const long count = state.range(0);
    const LibraryReading library = reading(static_cast<int>(count));
    // Taken before the first timed step, so that making the matcher is not counted in "summary
    // first".
    const AskSearch::Matcher matcher = AskSearch::shared().matcher(library); // warm
    const Calendar calendar = Calendar::current();
    // A fixed moment in milliseconds, two days of 86,400,000 ms past the base, so the question's
    // "last week" does not move with the day of the run.
    const double now = 1736035200000.0 + 86400000.0 * 2;
    // The first question of a library just read makes the summary's columns and the index's map of
    // ids; the rounds after it are the questions that follow.
    bench::timeRound("summary first", count, [&] {
        benchmark::DoNotOptimize(Chat::librarySummary("how many pictures of cafés did I save last week on board 7",
                                                      &library, "Board 7", now, calendar));
    });
    for (auto _ : state) {
        bench::timeRound("summary", count, [&] {
            const std::string summary = Chat::librarySummary(
                "how many pictures of cafés did I save last week on board 7", &library, "Board 7", now, calendar);
            benchmark::DoNotOptimize(summary.data());
        });
    }
    // These five rounds come after the loop, so they add nothing to the time the library reports
    // for the summary.
    for (int round = 0; round < 5; ++round)
        bench::timeRound("summary find", count,
                         [&] { benchmark::DoNotOptimize(AskSearch::findPlaces("picture café", 100000, matcher)); });
    // The first question after one item changed: the search index and the summary's columns are
    // made over the ones before.
    Manifest changing = library.manifest();
    // Each round gives the same middle item a new title, index 50,000 of 100,000, so each reading
    // differs from the one before by one item. The reading is made outside timeRound and its own
    // cost is not counted; only the summary's is.
    for (int round = 0; round < 5; ++round) {
        changing.items.changing(static_cast<std::size_t>(count / 2)).title = "Changed " + std::to_string(round);
        const LibraryReading changed(library.root(), changing, {});
        bench::timeRound("summary after a change", count, [&] {
            const std::string summary = Chat::librarySummary(
                "how many pictures of cafés did I save last week on board 7", &changed, "Board 7", now, calendar);
            benchmark::DoNotOptimize(summary.data());
        });
    }
    state.SetLabel("aim: 25 ms at 100,000 items");
    fs::remove_all(library.root());
}

// Measures the system prompt built around the found lines. As with the summary, the first search
// is kept apart under "prompt first", so the rounds of "prompt" show the questions that follow it.
void BM_SearchPrompt(benchmark::State& state) {
    const long count = state.range(0);
    const LibraryReading library = reading(static_cast<int>(count));
    const AskSearch::Matcher matcher = AskSearch::shared().matcher(library);
    const JSONValue messages = conversation("show me café pictures");
    bench::timeRound("prompt first", count,
                     [&] { benchmark::DoNotOptimize(AskSearch::shared().foundLines("café pictures", 12, library)); });
    for (auto _ : state) {
        bench::timeRound("prompt", count, [&] {
            // The search sits in the callback handed to withSystemPrompt, so what it costs when
            // called there is part of the prompt's figure.
            const JSONValue prompted = Chat::withSystemPrompt(
                messages,
                [&](const std::string& question) { return AskSearch::shared().foundLines(question, 12, library); }, {});
            benchmark::DoNotOptimize(&prompted);
        });
    }
    for (int round = 0; round < 5; ++round)
        bench::timeRound("prompt find", count, [&] {
            // The same words and the same 12 as in the prompt above, so the two figures can be set
            // side by side.
            benchmark::DoNotOptimize(AskSearch::findPlaces("show me café pictures", 12, matcher));
        });
    state.SetLabel("aim: 15 ms at 100,000 items");
    fs::remove_all(library.root());
}

// Saves and loads one file of 20 chats. Each chat has 25 questions of 60 characters and 25 answers
// of 400, which makes 11,500 characters a chat and 230,000 in all, before any JSON around them.
void BM_ChatHistoryLoadAndSave(benchmark::State& state) {
    std::vector<ChatSession> chats;
    for (int c = 0; c < 20; ++c) {
        // Starting the number at 100000000000 keeps the id's last group at twelve digits for all
        // twenty chats, and each id differs.
        ChatSession chat{"0e6c3f9a-6b3e-4f4e-9d2a-" + std::to_string(100000000000 + c),
                         "Chat " + std::to_string(c),
                         {},
                         1736035200000.0 + c};
        for (int m = 0; m < 50; ++m) {
            ChatMessage message;
            message.role = m % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user;
            // The letter follows the message's index: 0 gives a, 25 gives z, and 26 starts again
            // at a.
            message.content = std::string(m % 2 ? 400 : 60, 'a' + static_cast<char>(m % 26));
            chat.messages.push_back(std::move(message));
        }
        chats.push_back(std::move(chat));
    }
    const fs::path folder = scratch("history");
    const ChatSessionStore store(folder / "chats.json");
    for (auto _ : state) {
        // The outer round spans both inner ones, so "history" is the figure held against the aim
        // while the inner two only explain it. The save has to come first, as it writes the file
        // the load then reads.
        bench::timeRound("history", 0, [&] {
            bench::timeRound("history save", 0, [&] { store.save(chats); });
            bench::timeRound("history load", 0, [&] {
                const std::vector<ChatSession> loaded = store.load();
                benchmark::DoNotOptimize(loaded.data());
            });
        });
    }
    state.SetLabel("aim: 3 ms for 20 chats of 50 messages");
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(BM_LibrarySummary)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPrompt)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatHistoryLoadAndSave)->Unit(benchmark::kMillisecond);

// Has its own main because the lines printed at the end combine figures from several benchmarks,
// so they can only be made once all of them have run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    roza::bench::runBenchmarks();
    benchmark::Shutdown();
    // A step that did not run, for example because a filter left it out, has a figure below zero
    // and gets no line of its own.
    for (const long count : {10000L, 100000L, 1000000L}) {
        if (bench::figure("summary", count) >= 0) printAim("library summary", "summary", count, 25);
        if (bench::figure("summary after a change", count) >= 0)
            printAim("library summary after one change", "summary after a change", count, 25);
        if (bench::figure("summary first", count) >= 0)
            std::printf("[chat] %ld items: the first summary of a library just read %.2f ms, its first found lines "
                        "%.2f ms\n",
                        count, bench::figure("summary first", count), bench::figure("prompt first", count));
        if (bench::figure("prompt", count) >= 0) printAim("search mode's system prompt", "prompt", count, 15);
    }
    if (const double ms = bench::figure("history", 0); ms >= 0)
        bench::judgeUnder("chat",
                          "20 chats of 50 messages saved and loaded (save " +
                              bench::duration(bench::figure("history save", 0)) + ", load " +
                              bench::duration(bench::figure("history load", 0)) + ")",
                          ms, 3);
}
