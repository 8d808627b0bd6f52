// The launch group: the library read that the launch starts before the window exists is handed to
// the window once and only for its own folder, and the interface sounds are readied off the main
// thread and ready soon after.

#include "base/Digest.h"
#include "base/MainActor.h"
#include "kit/Sounds.h"
#include "library/ReadMemory.h"
#include "model/plain/PreparedReading.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

constexpr int launchItems = 2000;

// Item n of the fixture: a live picture tagged "blue" with words of its own.
std::string launchItemText(int n) {
    const std::string number = std::to_string(n);
    return "{\"id\":\"l" + number + "\",\"kind\":\"image\",\"title\":\"poster " + number + "\",\"file\":\"l" + number +
           ".jpg\",\"size\":\"1 KB\",\"bytes\":1024,\"format\":\"JPG\",\"source\":\"Finder\",\"date\":\"Oct 9, "
           "2026\",\"addedAt\":" +
           std::to_string(1760000000000LL + n) +
           ",\"tags\":[\"blue\"],\"folder\":null,\"notes\":[],\"starred\":false,\"deleted\":false,\"ocr\":\"words in "
           "the picture " +
           number + "\"}";
}

void writeFixture(const fs::path& library) {
    std::error_code ignored;
    fs::create_directories(library / "thumbs", ignored);
    std::vector<std::string> items;
    items.reserve(launchItems);
    for (int n = 0; n < launchItems; ++n) items.push_back(launchItemText(n));
    std::string manifest = "{\"version\":1,\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) manifest += (i ? "," : "") + items[i];
    manifest += "],\"tags\":[\"blue\"],\"folders\":[]}";
    std::ofstream(library / "library.json", std::ios::binary) << manifest;
}

// Readies a fresh Sounds the way the launch does and checks that the main thread is left at once.
std::shared_ptr<Sounds> readySounds(const fs::path& root) {
    // An empty environment: the self-test's own ROZA_SELFTEST would make the sounds quiet.
    auto sounds = std::make_shared<Sounds>(EnvironmentTable{}, Prefs::open(root / "prefs.json"));
    const OwnTime took;
    if (!sounds->quiet() && !sounds->isLoaded()) sounds->preload();
    const double seconds = took.seconds();
    check("readying the sounds leaves the main thread at once", seconds < 0.03 && !sounds->isLoaded());
    return sounds;
}

} // namespace

void launch() {
    const fs::path root = Places::temporary() / ("roza-selftest-launch-" + uuidString());
    const fs::path library = root / "library";
    writeFixture(library);
    // Nothing read earlier in the run may answer for a new folder at a reused path.
    ReadMemory::shared().clear();

    // Taken as the window takes it: handed over once the read has ended, on another thread.
    FirstReading& first = FirstReading::shared();
    first.start(library);
    check("a launch's first reading is for the library it started on, not another",
          !first.takeWhenRead(root / "other", [](FirstReading::Task) {}));

    auto handed = std::make_shared<std::promise<bool>>();
    std::future<bool> handedOver = handed->get_future();
    const bool taken = first.takeWhenRead(library, [handed](FirstReading::Task task) {
        try {
            const PreparedReading& prepared = task.get();
            handed->set_value(prepared.reading.manifest().items.size() == std::size_t(launchItems) &&
                              prepared.query.items().size() == std::size_t(launchItems));
        } catch (...) {
            handed->set_value(false);
        }
    });
    check("the window takes the reading started at launch, with its search words",
          taken && handedOver.wait_for(std::chrono::duration<double>(kPatience)) == std::future_status::ready &&
              handedOver.get());
    check("and takes it once: a later reading reads the library again",
          !first.takeWhenRead(library, [](FirstReading::Task) {}));

    std::shared_ptr<Sounds> sounds;
    MainActor::run([&] { sounds = readySounds(root); });
    // The loaded players are stored on the main thread: look there, letting it run between. However
    // long the look may wait, they must be ready within 5 s, counted without the time this process's
    // threads stood ready while a loaded machine ran others, so sounds that come late still fail.
    const ProcessOwnTime looked;
    const bool loaded = waitOnMain([&] { return sounds->isLoaded(); }, kPatience);
    check("and they are ready soon after", loaded && looked.seconds() < 5);
    // The Sounds belongs to the main thread: it is dropped there.
    MainActor::run([&] { sounds.reset(); });

    removeFolder(root);
}

} // namespace roza::SelfTest
