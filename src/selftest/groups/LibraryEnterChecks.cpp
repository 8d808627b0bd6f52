// The "libraryenter" group: what a chosen folder holds, that opening one does its slow part off the
// main thread, that a folder which does not answer in time is reported before anything changes, and
// that a folder which has gone is reported and not made again. Its steps run where the runner runs.

#include "base/Digest.h"
#include "base/MainActor.h"
#include "library/LibraryActionError.h"
#include "library/LibraryEnter.h"
#include "platform/Places.h"
#include "selftest/Groups.h"
#include "selftest/probes/MainWatch.h"
#include "selftest/SelfTest.h"

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Holds = LibraryEnter::Holds;

constexpr std::string_view kEmptyList = R"({"version":1,"items":[],"tags":[],"folders":[]})";

fs::path makeFolder(const fs::path& root, const std::string& name, const std::vector<std::string>& files) {
    const fs::path folder = root / name;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    for (const auto& file : files) {
        fs::create_directories((folder / file).parent_path(), ignored);
        std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
        out.write(kEmptyList.data(), static_cast<std::streamsize>(kEmptyList.size()));
    }
    return folder;
}

bool answers(const fs::path& folder, const Holds& expected) {
    try {
        return LibraryEnter::holds(folder) == expected;
    } catch (...) {
        return false;
    }
}

// Opens the folder through offMain and waits (on this thread, never the main one) for its answer:
// the user's text of the error it ended with, or empty when it opened.
std::string openOffMain(const fs::path& folder) {
    auto said = std::make_shared<std::promise<std::string>>();
    auto heard = said->get_future();
    offMain<bool>(
        folder,
        [folder](const std::function<bool()>&) {
            LibraryEnter::openLibraryFolder(folder);
            return true;
        },
        [said](Answer<bool> answer) {
            try {
                answer.take();
                said->set_value("");
            } catch (...) {
                said->set_value(LibraryActionError::messageFor(std::current_exception()));
            }
        });
    return heard.get();
}

struct ThreadSeen {
    std::mutex lock;
    std::optional<bool> value;
};

// The longest pause of the main thread's own while `body` runs here: the time it stood ready while a
// loaded machine ran others is not one.
double longestOwnPause(const std::function<void()>& body) {
    auto watch = std::make_shared<MainWatch>("library-enter");
    MainActor::run([&] {
        watch->start();
        watch->reset();
    });
    body();
    MainActor::run([&] { watch->stop(); });
    return watch->longestPause();
}

} // namespace

void libraryEnter() {
    const fs::path root = Places::temporary() / ("roza-selftest-libraryenter-" + uuidString());
    const double savedWait = LibraryEnter::answerWait.load();
    const auto savedLook = LibraryEnter::beforeLook;

    check("enter: a folder with a list is a library",
          answers(makeFolder(root, "lib", {"library.json"}), Holds::of(Holds::Case::library)));
    check("enter: a new folder is empty", answers(makeFolder(root, "new", {}), Holds::of(Holds::Case::empty)));
    check("enter: a folder with only hidden files is empty",
          answers(makeFolder(root, "hidden", {".DS_Store"}), Holds::of(Holds::Case::empty)));
    check("enter: a folder of pictures is not a library",
          answers(makeFolder(root, "pics", {"a.png", "sub/b.png"}), Holds::of(Holds::Case::notLibrary)));
    const fs::path parent = makeFolder(root, "parent", {"Mine/library.json", "note.txt"});
    check("enter: a library one folder down is found", answers(parent, Holds::libraryInsideAt(parent / "Mine")));
    check("enter: several libraries one folder down are counted",
          answers(makeFolder(root, "backups", {"A/library.json", "B/library.json"}), Holds::librariesCounted(2)));

    const fs::path slow = makeFolder(root, "slow", {"library.json"});
    auto seen = std::make_shared<ThreadSeen>();
    LibraryEnter::beforeLook = [seen](const fs::path&) {
        {
            std::lock_guard guard(seen->lock);
            seen->value = MainActor::isMainThread();
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    const auto start = std::chrono::steady_clock::now();
    const double gap = longestOwnPause([&] { openOffMain(slow); });
    {
        std::lock_guard guard(seen->lock);
        check("enter: the slow part is off the main thread", seen->value == false);
    }
    check("enter: the wait really happened",
          std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(1.0));
    check("enter: the main thread is never held (longest " + std::to_string(static_cast<long long>(gap * 1000)) +
              " ms)",
          gap < 0.5);

    const fs::path silent = makeFolder(root, "silent", {});
    LibraryEnter::answerWait = 0.2;
    // The look answers only once let go, after the checks below, so its end never races the time-out.
    // The time-out is timed instead: it must come before the 0.8 s a look that does not answer is
    // given, counted without the time this process's threads stood ready while a loaded machine ran
    // others (the timer's, the main thread's it answers through), so one that comes late still fails.
    auto letGo = std::make_shared<std::binary_semaphore>(0);
    LibraryEnter::beforeLook = [letGo](const fs::path&) {
        (void)letGo->try_acquire_for(std::chrono::duration<double>(kPatience));
    };
    const ProcessOwnTime asked;
    const std::string noAnswer = openOffMain(silent);
    const double answeredAfter = asked.seconds();
    check("enter: no answer in time says so (" + noAnswer + ")",
          noAnswer == LibraryEnter::noAnswerText(silent) && answeredAfter < 0.8);
    std::error_code ignored;
    check("enter: \u2026and has changed nothing yet", !fs::exists(silent / "library.json", ignored));
    const fs::path drive = Places::home() / "Library/CloudStorage/GoogleDrive-someone@example.com/My Drive/Lib";
    check("enter: Google Drive is named", LibraryEnter::noAnswerText(drive).starts_with("Google Drive didn't answer"));
    // The abandoned open ends, making its list, before anything else changes.
    letGo->release();
    if (!waitFor([&] { return fs::exists(silent / "library.json", ignored); }, kPatience))
        reportFault("enter: the abandoned open made no list in " + std::to_string(int(kPatience)) + " s");

    LibraryEnter::answerWait = savedWait;
    LibraryEnter::beforeLook = [](const fs::path&) {};
    const fs::path nowhere = root / "nowhere";
    const std::string gone = openOffMain(nowhere);
    check("enter: a folder that has gone is said (" + gone + ")", gone == "That folder is not there any more");
    check("enter: \u2026and is not made", !fs::exists(nowhere, ignored));

    LibraryEnter::answerWait = savedWait;
    LibraryEnter::beforeLook = savedLook;
    removeFolder(root);
}

} // namespace roza::SelfTest
