// The "screenthread" group: opening a library never holds the window's thread. The main thread never
// waits for a cloud download while other threads still fetch what they read; a library whose list
// does not come shows its opening note, stalls, is tried again and cancelled; and all the while the
// main thread keeps answering. Its waits run where the runner runs; the model lives on the main thread.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "desktop/RunEnd.h"
#include "library/KnownLibrary.h"
#include "model/AppModel.h"
#include "platform/FileHere.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "selftest/Groups.h"
#include "selftest/probes/MainWatch.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/Thumbnails.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <semaphore>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void writePlain(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool isBackOnLibrary(const AppModel& model, const fs::path& folder) {
    return model.library() && model.library()->path == folder && model.reading() &&
           KnownLibrary::standardised(model.reading()->root()) == folder && !model.opening();
}

// The longest a held reading of "Away" waits to be let go: each Try again starts one more reading,
// and none may stay parked for good.
constexpr auto kLongestHold = std::chrono::seconds(10);

void openingFlow() {
    const fs::path root = Places::temporary() / ("roza-selftest-screenthread-" + uuidString());
    const fs::path here = KnownLibrary::standardised(root / "Here");
    const fs::path away = KnownLibrary::standardised(root / "Away");
    std::error_code ignored;
    for (const fs::path& folder : {here, away}) {
        fs::create_directories(folder / "files", ignored);
        fs::create_directories(folder / "thumbs", ignored);
    }
    writePlain(here / "library.json", R"({"version":1,"items":[],"tags":[],"folders":["Mine"]})");
    writePlain(away / "library.json", R"({"version":1,"items":[],"tags":[],"folders":[]})");

    // Each reading of "Away" is held until let go; the count of those begun and of those still held
    // tells when the last has left the hook.
    struct Holds {
        std::counting_semaphore<> letGo{0};
        std::atomic<int> begun = 0;
        std::atomic<int> held = 0;
    };
    auto holds = std::make_shared<Holds>();
    AppModel::beforeRead = [holds](const fs::path& folder) {
        if (folder.filename() != "Away") return;
        ++holds->held;
        ++holds->begun;
        (void)holds->letGo.try_acquire_for(kLongestHold);
        holds->letGo.release();
        --holds->held;
    };
    const AppModel::Timings savedTimings = AppModel::timings;
    AppModel::timings.openingNote = std::chrono::milliseconds(200);
    AppModel::timings.openingStall = std::chrono::milliseconds(400);

    std::unique_ptr<AppModel> model;
    MainActor::run([&] {
        model = std::make_unique<AppModel>(Prefs::open(root / "prefs.json"));
        model->switchLibrary(KnownLibrary{"Here", here, "Roza"});
    });
    bool noCard = false;
    const bool hereCame = waitOnMain(
        [&] {
            if (!model->reading() || KnownLibrary::standardised(model->reading()->root()) != here) return false;
            noCard = !model->opening();
            return true;
        },
        kPatience);
    check("screen thread: a library on this Mac opens with no card", hereCame && noCard);

    // A pause is the program's own: the time its main thread stood ready while a loaded machine ran
    // others is not one.
    auto watch = std::make_shared<MainWatch>("screen-thread");
    MainActor::run([&] {
        watch->start();
        watch->reset();
    });
    MainActor::run([&] { model->switchLibrary(KnownLibrary{"Away", away, "Roza"}); });
    check("screen thread: a list that doesn't come shows the opening card, with Cancel",
          waitOnMain(
              [&] {
                  return model->opening() && model->opening()->title() == "Opening Away\u2026" &&
                         model->opening()->canGoBack;
              },
              kPatience));
    check("screen thread: then says it hasn't arrived, with Try again",
          waitOnMain([&] { return model->opening() && model->opening()->stalled; }, kPatience));
    // Read in the same turn: the new reading stalls again 0.4 s later.
    bool startedOver = false;
    MainActor::run([&] {
        model->retryOpening();
        startedOver = !model->opening() || !model->opening()->stalled;
    });
    check("screen thread: Try again starts over", startedOver);
    MainActor::run([&] { model->cancelOpening(); });
    check("screen thread: Cancel goes back to the library open before",
          waitOnMain([&] { return isBackOnLibrary(*model, here); }, kPatience));
    MainActor::run([&] { watch->stop(); });
    const double longest = watch->longestPause();
    check("screen thread: the window never stopped answering (longest pause " +
              std::to_string(static_cast<long long>(longest * 1000)) + " ms)",
          longest < 0.25);

    AppModel::timings = savedTimings;
    holds->letGo.release();
    // The held readings (the first and Try again's) end one after the other before the hook goes and
    // the model with it.
    if (!waitFor([&] { return holds->begun >= 2 && holds->held == 0; }, kPatience))
        RunEnd::say("\u00b7 screen thread: " + std::to_string(holds->held) + " of " + std::to_string(holds->begun) +
                    " readings of Away still held after " + std::to_string(int(kPatience)) + " s");
    MainActor::run([&] {
        AppModel::beforeRead = nullptr;
        model.reset();
    });
    removeFolder(root);
}

void onlineOnlyFile() {
    const auto file = Environment::value("ROZA_ONLINE_ONLY_FILE");
    if (!file) {
        RunEnd::say("\u00b7 screen thread: no ROZA_ONLINE_ONLY_FILE, the real-cloud read is skipped");
        return;
    }
    MainActor::run([&] {
        check("screen thread: the given file is online-only", FileHere::state(*file) == FileHere::State::inCloud);
        check("screen thread: this is the main thread", MainActor::isMainThread());
        const auto start = Clock::now();
        const auto read = FileHere::readWhole(*file);
        const auto took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        check("screen thread: reading it on the main thread answers at once (" +
                  std::to_string(static_cast<long long>(took)) + " ms), downloading nothing",
              !read && took < 250 && FileHere::state(*file) == FileHere::State::inCloud);
    });
}

} // namespace

void screenThread() {
    bool mainMayFetch = true;
    MainActor::run([&] { mainMayFetch = FileHere::mayFetchCloudFiles(); });
    check("screen thread: the main thread never waits for a cloud to download", !mainMayFetch);

    auto answered = std::make_shared<std::promise<bool>>();
    auto answer = answered->get_future();
    std::thread([answered] { answered->set_value(FileHere::mayFetchCloudFiles()); }).detach();
    check("screen thread: other threads still download what they read", answer.get());

    LibraryOpening opening{uuidString(), "Team", std::string("Google Drive"), true, false};
    LibraryOpening stalled = opening;
    stalled.stalled = true;
    check("screen thread: the opening card's words",
          opening.title() == "Opening Team\u2026" &&
              opening.line() == "Getting the library's list from Google Drive. Pictures fill in as they arrive." &&
              stalled.title() == "Team hasn't arrived" &&
              stalled.line() == "Google Drive hasn't sent this library yet. Check you're online, or open another "
                                "library.");
    check("screen thread: a preview's file name",
          Thumbnails::arrivalName("/l/thumbs/a b.jpg.grid.v1.jpg") == "a b.jpg" &&
              Thumbnails::arrivalName("/l/thumbs/x.png.thumb.v2.jpg") == "x.png");

    openingFlow();
    onlineOnlyFile();
}

} // namespace roza::SelfTest
