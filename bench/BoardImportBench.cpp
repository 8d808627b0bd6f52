// Board imports: placing one downloaded picture as an item of its board in a library of 10,000 and
// 100,000 items, printed beside the bare compact write of the same manifest (aim: at most 1.5 x, and 3 x in processor
// time); one page of 100 entries added to a job that has seen 50,000 (aim: under 2 ms); and 500 pictures of a fake site
// through six download workers with no delay (aim: under 15 s).

#include "base/Files.h"
#include "base/JSONValue.h"
#include "BenchMain.h"
#include "boards/BoardImports.h"
#include "boards/BoardLibrary.h"
#include "boards/BoardNet.h"
#include "Figures.h"
#include "GeneratedLibrary.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/NetGuard.h"
#include "platform/Picture.h"
#include "platform/Places.h"
#include "ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace roza;
using namespace roza::bench;

std::string picture(int seed) {
    Picture::Pixels pixels;
    pixels.width = 16 + seed % 64;
    pixels.height = 12;
    pixels.data.resize(std::size_t(pixels.width) * pixels.height * 3);
    for (std::size_t i = 0; i < pixels.data.size(); ++i) pixels.data[i] = std::uint8_t((i * 31 + seed * 17) % 251);
    return Picture::encodePNG(pixels).value_or("");
}

void PlaceOnePicture(benchmark::State& state) {
    const long count = state.range(0);
    ScratchFolder folder("boards-place-" + std::to_string(count), ScratchFolder::Kind::library);
    Manifest manifest = generatedLibrary(int(count));
    BoardImportJob job = BoardImportJob::init("arena", "https://www.are.na/a/moods", "moods", "Moods");
    manifest.folders.push_back(job.board);
    manifest.boardImports.push_back(job);
    const LibraryStore store(folder.root);
    store.save(manifest, false);
    const BoardLibrary library{folder.root};
    int round = 0;
    for (auto _ : state) {
        ++round;
        BoardImportImage image;
        image.id = std::uint64_t(round);
        image.title = "Picture";
        const std::string name = "arena-" + std::to_string(round) + ".png";
        writeFresh(folder.root / "files" / name, picture(round));
        LibraryLine::Guard line(folder.root);
        // A list written a moment ago is taken from the read cache once its stamp can be trusted, a
        // tick of the file clock after the write, and a read that comes sooner waits out the rest of
        // it. The place's read would wait for the bare write of the round before; that is waited
        // out here, as the read below waits out the place's own write before the bare one.
        ReadMemory::Stamp::readSettled(folder.root / LibraryStore::kListName);
        timeRound("place", count, [&] { benchmark::DoNotOptimize(library.place(job.id, image, name, ".png")); });
        const Manifest now = store.readManifest(false);
        timeRound("write", count, [&] { store.writeManifest(now, false); });
    }
    state.SetLabel("one new item; beside it the bare compact write of the same list");
}

void ApplyPage(benchmark::State& state) {
    BoardImportJob seenMany = BoardImportJob::init("arena", "https://www.are.na/a/moods", "moods", "Moods");
    for (int i = 0; i < 50'000; ++i) seenMany.seen.push_back("Image:" + std::to_string(1'000'000 + i));
    BoardPage page;
    for (int i = 0; i < 100; ++i) {
        BoardFeedItem item;
        item.key = "Image:" + std::to_string(1'100'000 + i);
        item.image =
            BoardImportImage{std::uint64_t(100'000 + i), "Picture", "https://images.are.na/p.png", "", "image"};
        page.items.push_back(std::move(item));
    }
    page.cursor = "2";
    for (auto _ : state) {
        state.PauseTiming();
        BoardImportJob job = seenMany;
        state.ResumeTiming();
        timeRound("page", 0, [&] { job.applyPage(page); });
        benchmark::DoNotOptimize(job.pending.size());
    }
    state.SetLabel("100 entries onto 50,000 seen keys; aim under 2 ms");
    judgeStep("board import", "a page of 100 entries onto 50,000 seen keys", "page", 0, 2);
}

// 500 pictures served from memory, answered at once.
class InstantSite final : public BoardTransport {
public:
    explicit InstantSite(int count) {
        JSONValue::Array blocks;
        for (int n = 1; n <= count; ++n) {
            const std::string address = "https://images.are.na/p" + std::to_string(n) + ".png";
            pages_[address] = picture(n);
            blocks.push_back(JSONValue::object(JSONObject::fromMembers({
                {"id", JSONValue::integer(n)},
                {"type", JSONValue::string("Image")},
                {"image", JSONValue::object(JSONObject::fromMembers({{"src", JSONValue::string(address)}}))},
            })));
        }
        // Five pages of 100.
        for (int page = 1; page <= (count + 99) / 100; ++page) {
            JSONValue::Array slice(blocks.begin() + (page - 1) * 100,
                                   blocks.begin() + std::min<std::ptrdiff_t>(page * 100, count));
            const bool more = page * 100 < count;
            const std::string meta = "{\"current_page\":" + std::to_string(page) +
                                     ",\"next_page\":" + (more ? std::to_string(page + 1) : "null") +
                                     ",\"has_more_pages\":" + (more ? "true" : "false") + "}";
            const JSONValue contents = JSONValue::object(JSONObject::fromMembers({
                {"data", JSONValue::array(std::move(slice))},
                {"meta", JSONValue::decode(meta).value()},
            }));
            pages_["https://api.are.na/v3/channels/moods/contents?page=" + std::to_string(page) +
                   "&per=100&sort=position_asc"] = contents.encoded();
        }
    }
    BoardReply send(const BoardRequest& request) override {
        auto found = pages_.find(request.url);
        return found == pages_.end() ? BoardReply::answer(404, {}) : BoardReply::answer(200, found->second);
    }

private:
    std::map<std::string, std::string> pages_;
};

void FiveHundredPictures(benchmark::State& state) {
    const NetGuard::Resolver kept = NetGuard::setResolver([](const std::string&, int) {
        return std::optional<std::vector<IPAddress>>(
            std::vector<IPAddress>{IPAddress{IPAddress::V4{93, 184, 216, 34}}});
    });
    const auto site = std::make_shared<InstantSite>(500);
    for (auto _ : state) {
        ScratchFolder folder("boards-run", ScratchFolder::Kind::library);
        LibraryStore(folder.root).save(Manifest::empty(), false);
        const std::string root = folder.root.string();
        auto runner = BoardImports::make();
        runner->setCurrentRoot([root] { return std::optional<std::string>(root); });
        runner->setTransport(site);
        const auto start = std::chrono::steady_clock::now();
        runner->start("https://www.are.na/someone/moods", "Moods", root);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (runner->isBusy(root)) continue;
            ReadMemory::shared().clear();
            const LibraryReading reading(folder.root);
            if (reading.manifest().boardImports.at(0).status != "running") {
                state.counters["items"] = double(reading.manifest().items.size());
                break;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    NetGuard::setResolver(kept);
    state.SetLabel("500 pictures, five pages, six workers, no delay; aim under 15 s");
}

void PrintFigures(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (long count : {10000L, 100000L})
        printBeside("board import", "placing one picture", "place", "write", "the bare compact write", count, 1.5, 3);
}

} // namespace

BENCHMARK(PlaceOnePicture)->Apply(itemCounts)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(FiveHundredPictures)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(PrintFigures)->Iterations(1);
ROZA_BENCHMARK_MAIN();
