// The "keeponmac" and "keeponmac-real" groups: bringing a cloud library's files down to this computer.
// The first runs over a throw-away library whose cloud-only files are pretended, stops a run part way
// and checks the card's words; the second brings down a real folder ROZA_KEEP_REAL names and times it.

#include "base/ByteCount.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "cloud/KeepOnMac.h"
#include "desktop/RunEnd.h"
#include "platform/FileHere.h"
#include "platform/Places.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/KeepOnMacCard.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// The defaults stand for a run that has reported nothing. Counts come from the progress callback,
// while failed, stopped and finished are set together at the end, so stopped being true implies
// that the finish arrived.
struct Ran {
    int done = 0;
    int total = 0;
    int failed = 0;
    bool stopped = false;
    bool finished = false; // its finish came within the wait: a run cut short by the wait passes nothing
};

// One run over the folder, started on the main thread; the caller waits for its end, at most `seconds`.
Ran runDownload(const fs::path& folder, std::optional<int> stopAfter, double seconds = 120) {
    // Held through a shared pointer because the wait can run out while the download is still
    // going: its later callbacks then write here, not into a stack frame that is gone. The lock
    // covers every read and write of ran.
    struct Shared {
        std::mutex lock;
        Ran ran;
    };
    auto shared = std::make_shared<Shared>();
    MainActor::post([folder, stopAfter, shared] {
        auto download = std::make_shared<KeepOnMac::Download>();
        KeepOnMac::fetchAll(
            folder, download,
            [shared, download, stopAfter](int done, int total) {
                {
                    // The inner block lets go of this lock before the download's own is taken
                    // below, so the two are never held together.
                    std::lock_guard guard(shared->lock);
                    shared->ran.done = done;
                    shared->ran.total = total;
                }
                // An empty stopAfter never stops the run. With 3, the first report of 3 or more
                // asks for the stop; the comparison is not for equality, so a count that jumps
                // past 3 still triggers it.
                if (stopAfter && done >= *stopAfter) {
                    std::lock_guard guard(download->lock);
                    download->stopped = true;
                }
            },
            [shared](int failed, bool stopped) {
                std::lock_guard guard(shared->lock);
                shared->ran.failed = failed;
                shared->ran.stopped = stopped;
                shared->ran.finished = true;
            });
    });
    waitOnMain(
        [shared] {
            std::lock_guard guard(shared->lock);
            return shared->ran.finished;
        },
        seconds);
    // The lock is needed even after the wait, as a run that outlasted it may still be reporting.
    // The copy returned is then a snapshot with finished false.
    std::lock_guard guard(shared->lock);
    return shared->ran;
}

// Names run from p0.png to p(count - 1).png, matching the fixture files in keepOnMac, so
// pictures(12) covers p0 to p11 of the 20 written there.
std::set<std::string> pictures(int count) {
    std::set<std::string> names;
    for (int n = 0; n < count; ++n) names.insert("p" + std::to_string(n) + ".png");
    return names;
}

// Gives up at the first file still in the cloud. A folder with no files gives true, so callers
// pair this with other checks.
bool nothingInCloud(const fs::path& folder) {
    for (const std::string& path : regularFilesUnder(folder))
        if (KeepOnMac::isOnlyInCloud(path)) return false;
    return true;
}

} // namespace

void keepOnMac() {
    const fs::path root = Places::temporary() / ("roza-selftest-keeponmac-" + uuidString());
    std::error_code ignored;
    for (const char* folder : {"files", "thumbs", ".roza-sync"}) fs::create_directories(root / folder, ignored);
    try {
        writeFresh(root / "library.json", "{}");
        writeFresh(root / ".roza-sync" / "note", "x");
        for (int n = 0; n < 20; ++n)
            writeFresh(root / "files" / ("p" + std::to_string(n) + ".png"), std::string(1000, '\x01'));
    } catch (const std::exception&) {
        // a fixture file that could not be written fails the counts below
    }
    // Kept so that the pretending in force before this group can be put back at the end; it is
    // shared state that other code would otherwise go on seeing.
    const auto before = FileHere::Pretending::shared();
    FileHere::Pretending::replaceShared(std::make_shared<FileHere::Pretending>(true, pictures(12), 0.05));

    const KeepOnMac::Count count = KeepOnMac::count(root);
    // The 21 are 20 pictures plus library.json; the note under .roza-sync is hidden and left out,
    // and thumbs is empty. The bytes are those in the cloud alone: 12 pictures of 1,000 each.
    check("keep on Mac: counts every file but hidden ones, and those in the cloud",
          count.all == 21 && count.inCloud == 12 && count.bytes == 12'000);
    const Ran whole = runDownload(root, std::nullopt);
    check("keep on Mac: every file comes down, with progress to the end",
          whole.finished && whole.done == 12 && whole.total == 12 && whole.failed == 0 && !whole.stopped);
    check("keep on Mac: afterwards nothing is left in the cloud", nothingInCloud(root));

    // The first run left nothing to fetch, so a new pretence puts all 20 pictures back in the
    // cloud.
    FileHere::Pretending::replaceShared(std::make_shared<FileHere::Pretending>(true, pictures(20), 0.05));
    const KeepOnMac::Fetch fetch = KeepOnMac::currentFetch();
    // Each fetch is held up by 0.1 s so that the stop asked for at 3 can take effect before all 20
    // are down. The earlier fetch is captured by value, so the wrapper calls that one and not
    // itself.
    KeepOnMac::replaceFetch([fetch](const std::string& path) {
        std::this_thread::sleep_for(std::chrono::microseconds(100'000));
        return fetch(path);
    });
    const Ran stopped = runDownload(root, 3);
    KeepOnMac::replaceFetch(fetch);
    check("keep on Mac: Stop stops it before the end", stopped.done < 20 && stopped.stopped);

    const std::string locale = "en_GB";
    // The comparison ends just before the size, so the 410,000,000 bytes are passed in but their
    // wording isn't checked. The two titles cover both outcomes: no failures names the library, 3
    // failures gives their number.
    check("keep on Mac: the question's words",
          KeepOnMacCard::askLine({890, 1'375, 410'000'000}, "Google Drive", locale)
                  .starts_with("890 of 1,375 files are only in Google Drive, so pictures wait to download. Keeping "
                               "it here uses ") &&
              KeepOnMacCard::progressLine(120, 890, locale) == "120 of 890 files" &&
              KeepOnMacCard::finishedTitle("Team", 0, locale) == "Team is on this computer" &&
              KeepOnMacCard::finishedTitle("Team", 3, locale) == "3 files didn't download");
    const auto hint = [](CloudPlace::Service service) {
        CloudPlace place;
        place.service = service;
        return KeepOnMacCard::keepDownloadedHint(place);
    };
    check("keep on Mac: says where the click is, per cloud",
          hint(CloudPlace::Service::google).find("Available offline") != std::string::npos &&
              hint(CloudPlace::Service::icloud).find("Keep Downloaded") != std::string::npos &&
              hint(CloudPlace::Service::dropbox).find("Make available offline") != std::string::npos);

    FileHere::Pretending::replaceShared(before);
    removeFolder(root);
}

// Without the variable the group returns having checked nothing. With it, files really are fetched
// into the named folder, and nothing is cleaned up afterwards.
void keepOnMacReal() {
    const auto value = Environment::value("ROZA_KEEP_REAL");
    if (!value) return;
    const fs::path folder(*value);
    const KeepOnMac::Count count = KeepOnMac::count(folder);
    RunEnd::say("· keep on Mac (real): " + std::to_string(count.inCloud) + " of " + std::to_string(count.all) +
                " files in the cloud, " + KeepOnMacCard::fileSizeText(count.bytes, ""));
    const auto start = std::chrono::steady_clock::now();
    // A real folder may hold a great deal in the cloud: its run is waited for as long as a day.
    const Ran ran = runDownload(folder, std::nullopt, 86'400);
    // The cast drops fractions, so 59.9 s is printed as 59.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    RunEnd::say("· keep on Mac (real): brought " + std::to_string(ran.done) + " down in " +
                std::to_string(seconds.count()) + " s, " + std::to_string(ran.failed) + " failed");
    // The finish is tested first because failed stays 0 when the wait runs out, which would look
    // like success; it also spares a walk through the folder in that case.
    check("keep on Mac (real): nothing is left in the cloud",
          ran.finished && nothingInCloud(folder) && ran.failed == 0);
}

} // namespace roza::SelfTest
