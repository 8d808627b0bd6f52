// The library search on generated libraries of 10,000 and 100,000 items, and 1,000,000 where
// ROZA_BENCH_MILLION asks (titles, tags, words read from pictures, palettes): building the index, one
// typed query (one word, two words, a misspelt word, a colour word), and for the same words an SQLite
// FTS5 prefix query over the same texts. The searches for one word and for two are judged beside
// FTS5's (aim at most half its time), and at 100,000 items and a million the two again beside a load
// of every processor, a round of each in turn (aim at most its time: ahead of it as a person's other
// work takes the processors from both).

#include "BenchMain.h"
#include "BusyMachine.h"
#include "Figures.h"

#include "base/Calendar.h"
#include "library/LibraryQuery.h"
#include "library/TagSuggest.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

using namespace roza;

namespace {

const char* const kSyllables[] = {"ka",  "lo", "mi",  "ra", "ten", "vo", "sel", "dun", "pa",  "ri", "mos", "tal",
                                  "ber", "ni", "cor", "fa", "gle", "hu", "jan", "quo", "ste", "wy", "zer", "oth"};
const char* const kPalette[] = {"#d23c2a", "#f08a24", "#f2d43a", "#3fa34d", "#2f6fd6", "#7b3fc4",
                                "#e46fb4", "#6b4423", "#111111", "#f4f4f4", "#8a8a8a"};

struct Generated {
    std::vector<LibraryItem> items;
    std::vector<std::string> vocabulary;
    std::vector<std::string> misspelt; // distinct typing errors of common words
};

std::string syllableWord(std::mt19937& random) {
    std::uniform_int_distribution<int> count(2, 4), pick(0, std::size(kSyllables) - 1);
    std::string word;
    for (int n = count(random); n > 0; --n) word += kSyllables[pick(random)];
    return word;
}

Generated generate(std::size_t size) {
    std::mt19937 random(42);
    Generated out;
    std::map<std::string, bool> seen;
    while (out.vocabulary.size() < 20000) {
        std::string word = syllableWord(random);
        if (!seen[word]) {
            seen[word] = true;
            out.vocabulary.push_back(word);
        }
    }
    // Word use is skewed: a few words are common, most are rare.
    std::vector<double> weights;
    for (std::size_t i = 0; i < out.vocabulary.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 10));
    std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
    std::uniform_int_distribution<int> titleWords(1, 4), ocrWords(0, 30), tagCount(0, 3), colours(0, 5),
        colour(0, std::size(kPalette) - 1), percent(0, 99);
    const char* kinds[] = {"image", "image", "image", "video", "link", "font", "icon"};
    std::uniform_int_distribution<int> kind(0, std::size(kinds) - 1);
    out.items.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        LibraryItem item;
        item.id = "i" + std::to_string(i);
        item.kind = kinds[kind(random)];
        for (int n = titleWords(random); n > 0; --n)
            item.title += (item.title.empty() ? "" : " ") + out.vocabulary[word(random)];
        if (percent(random) < 10) item.title += " Café";
        for (int n = tagCount(random); n > 0; --n) item.tags.push_back(out.vocabulary[word(random) % 300]);
        if (percent(random) < 40) item.folder = "Board " + std::to_string(i % 50);
        std::string ocr;
        for (int n = ocrWords(random); n > 0; --n) ocr += (ocr.empty() ? "" : " ") + out.vocabulary[word(random)];
        if (!ocr.empty()) item.ocr = ocr;
        for (int n = colours(random); n > 0; --n) item.palette.push_back(kPalette[colour(random)]);
        item.source = percent(random) < 50 ? "Pasted" : "pinterest.com";
        item.format = "JPG";
        item.addedAt = 1700000000000ull + i * 60000;
        out.items.push_back(std::move(item));
    }
    for (std::size_t i = 0; out.misspelt.size() < 400 && i < out.vocabulary.size(); ++i) {
        std::string typo = out.vocabulary[i];
        if (typo.size() < 6) continue;
        std::swap(typo[2], typo[3]);
        if (!seen.contains(typo)) out.misspelt.push_back(typo);
    }
    return out;
}

const Generated& library(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<Generated>> made;
    auto& slot = made[size];
    if (!slot) slot = std::make_unique<Generated>(generate(size));
    return *slot;
}

const LibraryQuery& index(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<LibraryQuery>> built;
    auto& slot = built[size];
    if (!slot) slot = std::make_unique<LibraryQuery>(library(size).items, "en-US");
    return *slot;
}

std::size_t typed(const LibraryQuery& query, const std::string& text) {
    static const Calendar calendar = Calendar::current();
    LibraryFilter filter;
    filter.query = text;
    return query.runIndices(LibraryScope::all, filter, LibrarySort::newest, {}, {}, {}, 1.8e9, calendar).size();
}

// The same texts in an FTS5 table, one row per item.
class Fts {
public:
    explicit Fts(const Generated& generated) {
        sqlite3_open(":memory:", &db_);
        exec("CREATE VIRTUAL TABLE items USING fts5(title, rest, ocr, colours)");
        exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO items(rowid, title, rest, ocr, colours) VALUES (?, ?, ?, ?, ?)", -1,
                           &insert, nullptr);
        for (std::size_t i = 0; i < generated.items.size(); ++i) {
            const LibraryItem& item = generated.items[i];
            std::string rest;
            for (std::string_view tag : item.tags) (rest += tag) += " ";
            rest += item.folder.value_or("") + " " + item.source + " " + item.format;
            std::string colours;
            for (const std::string& colour : item.palette) colours += colourWordOfPalette(colour) + " ";
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
            sqlite3_bind_text(insert, 2, item.title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, rest.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, item.ocr.value_or("").c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, colours.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
        sqlite3_prepare_v2(db_, "SELECT rowid FROM items WHERE items MATCH ? ORDER BY rank", -1, &select_, nullptr);
    }
    ~Fts() {
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }

    // Every word as a prefix ("word*"), all of them required, best first.
    std::size_t prefixQuery(const std::vector<std::string>& words) {
        std::string match;
        for (const std::string& word : words) match += (match.empty() ? "\"" : " \"") + word + "\"*";
        sqlite3_bind_text(select_, 1, match.c_str(), -1, SQLITE_TRANSIENT);
        std::size_t rows = 0;
        while (sqlite3_step(select_) == SQLITE_ROW) ++rows;
        sqlite3_reset(select_);
        return rows;
    }

private:
    static std::string colourWordOfPalette(const std::string& colour);
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "unknown";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

std::string Fts::colourWordOfPalette(const std::string& colour) {
    static const std::map<std::string, std::string> words{
        {"#d23c2a", "red"},   {"#f08a24", "orange"}, {"#f2d43a", "yellow"}, {"#3fa34d", "green"},
        {"#2f6fd6", "blue"},  {"#7b3fc4", "purple"}, {"#e46fb4", "pink"},   {"#6b4423", "brown"},
        {"#111111", "black"}, {"#f4f4f4", "white"},  {"#8a8a8a", "grey"}};
    return words.at(colour);
}

Fts& fts(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<Fts>> made;
    auto& slot = made[size];
    if (!slot) slot = std::make_unique<Fts>(library(size));
    return *slot;
}

// Typed texts: a common word, two words, and a colour word.
std::string oneWord(std::size_t size) { return library(size).vocabulary[40]; }
std::vector<std::string> twoWordList(std::size_t size) {
    return {library(size).vocabulary[12], library(size).vocabulary[60]};
}
std::string twoWords(std::size_t size) { return twoWordList(size)[0] + " " + twoWordList(size)[1]; }

// Callers hand the index their item list; making that list and dropping the old index are not
// part of the build.
void BM_IndexBuild(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Generated& generated = library(size);
    std::optional<LibraryQuery> query;
    for (auto _ : state) {
        state.PauseTiming();
        query.reset();
        std::vector<LibraryItem> items = generated.items;
        state.ResumeTiming();
        query.emplace(std::move(items), "en-US");
        benchmark::DoNotOptimize(query->entries().size());
    }
}

// The index a reading is first shown with: scopes, filters and orders, no words.
void BM_OrdersIndexBuild(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Generated& generated = library(size);
    std::optional<LibraryQuery> query;
    for (auto _ : state) {
        state.PauseTiming();
        query.reset();
        std::vector<LibraryItem> items = generated.items;
        state.ResumeTiming();
        query.emplace(std::move(items), "en-US", ItemLabels(), nullptr, LibraryQuery::Depth::orders);
        benchmark::DoNotOptimize(query->entries().size());
    }
}

// The index after one item changed, built over the index before it, as the window and the chat's
// search build it: over a copy of the index's own list with that one item changed, which shares every
// other item and every run of places the change did not reach. Printed beside a whole build.
void BM_IndexRebuildAfterOneChange(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const LibraryQuery& previous = index(size);
    ItemList changed = previous.items();
    changed.changing(size / 2).title += " changed";
    std::optional<LibraryQuery> query;
    for (auto _ : state) {
        state.PauseTiming();
        query.reset();
        ItemList items = changed;
        state.ResumeTiming();
        bench::timeRound("rebuild", long(size),
                         [&] { query.emplace(std::move(items), "en-US", ItemLabels(), &previous); });
        benchmark::DoNotOptimize(query->entries().size());
    }
    // After the loop the state's timing has ended: the whole build beside it is timed on its own.
    bench::timeRound("build", long(size), [&] { LibraryQuery whole(library(size).items, "en-US"); });
    bench::printBeside("query", "the index after one change", "rebuild", "build", "a whole build", long(size), 0.05,
                       0.05);
}

void BM_QueryOneWord(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const LibraryQuery& query = index(size);
    const std::string text = oneWord(size);
    std::size_t found = 0;
    for (auto _ : bench::rounds(state, "one word", long(size))) found = typed(query, text);
    state.counters["results"] = static_cast<double>(found);
}

void BM_QueryTwoWords(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const LibraryQuery& query = index(size);
    const std::string text = twoWords(size);
    std::size_t found = 0;
    for (auto _ : bench::rounds(state, "two words", long(size))) found = typed(query, text);
    state.counters["results"] = static_cast<double>(found);
}

// Each iteration types a new misspelt word, so its fixes are worked out afresh, as for a keystroke.
void BM_QueryMisspelt(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const LibraryQuery& query = index(size);
    const std::vector<std::string>& words = library(size).misspelt;
    std::size_t next = 0, found = 0;
    for (auto _ : state) found += typed(query, words[next++ % words.size()]);
    state.counters["results"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_QueryColourWord(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const LibraryQuery& query = index(size);
    std::size_t found = 0;
    for (auto _ : state) found = typed(query, "red");
    state.counters["results"] = static_cast<double>(found);
}

void BM_FtsOneWord(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Fts& db = fts(size);
    std::size_t found = 0;
    for (auto _ : bench::rounds(state, "fts one word", long(size))) found = db.prefixQuery({oneWord(size)});
    state.counters["results"] = static_cast<double>(found);
    // The search keeps its lead over SQLite's full-text search of the same texts: at most half its time.
    bench::printBeside("query", "a search for one word", "one word", "fts one word",
                       "an SQLite FTS5 prefix query over the same texts", long(size), 0.5);
}

void BM_FtsTwoWords(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Fts& db = fts(size);
    std::size_t found = 0;
    for (auto _ : bench::rounds(state, "fts two words", long(size))) found = db.prefixQuery(twoWordList(size));
    state.counters["results"] = static_cast<double>(found);
    bench::printBeside("query", "a search for two words", "two words", "fts two words",
                       "an SQLite FTS5 prefix query over the same texts", long(size), 0.5);
}

// Both searches beside a load of every processor, a round of one and then of the other, so that each
// meets the same load; each judged on its fastest round, the search against at most FTS5's time.
void BM_BesideLoad(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const LibraryQuery& query = index(size);
    Fts& db = fts(size);
    const std::string one = oneWord(size), two = twoWords(size);
    const bench::BusyMachine load;
    std::size_t found = 0;
    for (auto _ : state) {
        bench::timeRound("one word loaded", long(size), [&] { found = typed(query, one); });
        bench::timeRound("fts one word loaded", long(size), [&] { found = db.prefixQuery({one}); });
        bench::timeRound("two words loaded", long(size), [&] { found = typed(query, two); });
        bench::timeRound("fts two words loaded", long(size), [&] { found = db.prefixQuery(twoWordList(size)); });
    }
    benchmark::DoNotOptimize(found);
    state.counters["spinners"] = static_cast<double>(load.spinners());
    const std::string beside =
        "an SQLite FTS5 prefix query over the same texts, beside " + std::to_string(load.spinners()) + " spinners";
    bench::printBeside("query", "a search for one word", "one word loaded", "fts one word loaded", beside, long(size),
                       1);
    bench::printBeside("query", "a search for two words", "two words loaded", "fts two words loaded", beside,
                       long(size), 1);
}

void BM_FtsMisspelt(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Fts& db = fts(size);
    const std::vector<std::string>& words = library(size).misspelt;
    std::size_t next = 0, found = 0;
    for (auto _ : state) found += db.prefixQuery({words[next++ % words.size()]});
    state.counters["results"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_FtsColourWord(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Fts& db = fts(size);
    std::size_t found = 0;
    for (auto _ : state) found = db.prefixQuery({"red"});
    state.counters["results"] = static_cast<double>(found);
}

// The tag picker's list for a keystroke, in a library of 300 tags.
void BM_TagListKeystroke(benchmark::State& state) {
    TagSuggest::Context context;
    context.picks = 1;
    const Generated& generated = library(10000);
    for (std::size_t i = 0; i < 300; ++i) {
        const std::string& tag = generated.vocabulary[i];
        context.tags.push_back(tag);
        context.folded[tag] = TagSuggest::key(tag);
        context.counts[tag] = static_cast<int>(i % 40);
    }
    const std::string typed = generated.vocabulary[3].substr(0, 4);
    std::size_t rows = 0;
    for (auto _ : state) rows = TagSuggest::list(typed, context).rows.size();
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace

BENCHMARK(BM_TagListKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexBuild)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdersIndexBuild)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexRebuildAfterOneChange)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryOneWord)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtsOneWord)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryTwoWords)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtsTwoWords)->Apply(bench::itemCounts)->Unit(benchmark::kMillisecond);
// 300 rounds of each at 100,000 items, 40 at a million (some 2 and 3 s beside the load).
BENCHMARK(BM_BesideLoad)->Arg(100000)->Iterations(300)->Unit(benchmark::kMillisecond);
const bool millionBesideLoad = bench::millionAsked() && benchmark::RegisterBenchmark("BM_BesideLoad", BM_BesideLoad)
                                                            ->Arg(1000000)
                                                            ->Iterations(40)
                                                            ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryMisspelt)->Arg(10000)->Arg(100000)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtsMisspelt)->Arg(10000)->Arg(100000)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryColourWord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtsColourWord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

ROZA_BENCHMARK_MAIN();
