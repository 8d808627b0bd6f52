/*
 * Drives BoardImports from end to end against a temporary library on disk, with FakeSite answering
 * each request from a map held in memory. A test starts or resumes a run, or hands over a batch,
 * then polls the saved manifest until the run has settled and checks what was written. Runs work
 * on threads of their own, so FakeSite guards its state with one lock and can hold downloads,
 * which lets a test cancel or abandon a run at a known point. Some tests write jobs into the
 * library first, to begin from a state that an earlier launch left behind. The later tests feed
 * boards in batches through acceptCapture instead of having the run read pages.
 */
#include "boards/BoardImports.h"

#include "base/JSONValue.h"
#include "boards/BoardLibrary.h"
#include "boards/BoardNet.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/NetGuard.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace roza {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChannel = "https://www.are.na/someone/moods";

// The seed changes both the width and the grey level, so pictures with different small seeds
// differ in content and are not taken for repeats. Seed 1 gives 9 by 6 pixels filled with 7. A
// failed encoding gives an empty string.
std::string picturePNG(int seed) {
    Picture::Pixels pixels;
    pixels.width = 8 + seed;
    pixels.height = 6;
    pixels.data.assign(std::size_t(pixels.width) * pixels.height * 3, std::uint8_t(seed * 7));
    return Picture::encodePNG(pixels).value_or("");
}

// The host matters: FakeSite::send tells a picture from a page by this prefix.
std::string pictureAddress(int n) { return "https://images.are.na/p" + std::to_string(n) + ".png"; }

// Linux thread names hold at most 15 characters and a terminator, hence 16 bytes. The zeroed
// buffer gives an empty name if the call fails.
std::string importThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Serves a channel of `count` pictures; a download may be held until the test lets it go.
class FakeSite final : public BoardTransport {
public:
    // Builds a single contents page that lists all the pictures, with ids from 1 to `count`, and
    // stores each picture's bytes under its address. A count of 0 gives a valid page with an empty
    // list.
    explicit FakeSite(int count) {
        JSONValue::Array blocks;
        for (int n = 1; n <= count; ++n) {
            pages[pictureAddress(n)] = picturePNG(n);
            blocks.push_back(JSONValue::object(JSONObject::fromMembers({
                {"id", JSONValue::integer(n)},
                {"type", JSONValue::string("Image")},
                {"title", JSONValue::string("Picture " + std::to_string(n))},
                {"image", JSONValue::object(JSONObject::fromMembers({{"src", JSONValue::string(pictureAddress(n))}}))},
            })));
        }
        const JSONValue contents = JSONValue::object(JSONObject::fromMembers({
            {"data", JSONValue::array(std::move(blocks))},
            {"meta", JSONValue::decode(R"({"current_page":1,"next_page":null,"has_more_pages":false})").value()},
        }));
        // Requests are looked up by the whole address, so this key must match what the importer
        // asks for to the letter, query order included. Any difference is answered with 404.
        pages["https://api.are.na/v3/channels/moods/contents?page=1&per=100&sort=position_asc"] = contents.encoded();
    }

    // Called from several import threads at once. A picture request is counted first, then perhaps
    // held, then perhaps delayed, and only then looked up, so bytes a test swaps in the meantime
    // are the ones served.
    BoardReply send(const BoardRequest& request) override {
        std::unique_lock guard(lock);
        log.push_back(request.url);
        const bool picture = request.url.starts_with("https://images.are.na/");
        // Whatever is not on images.are.na counts as a page here. The pinimg pictures of the
        // extension tests therefore land in this list and are neither counted nor held.
        if (!picture) pageThreads.push_back(importThreadName());
        if (picture) {
            ++downloads;
            changed.notify_all();
            // The condition is checked before the lock is given up, so a request that is within
            // the limit when it is counted passes at once. With 3 allowed, the fourth request sees
            // 4 <= 3 fail and sleeps until release().
            changed.wait(guard, [&] { return !hold || downloads <= allowed; });
            // The limit outlives the hold, so after release(true) this fails the held requests and
            // also any new one, since the total stays above `allowed`.
            if (failHeld && downloads > allowed) return BoardReply::of(BoardReply::Kind::failed);
        }
        // The delay runs without the lock, so that slow downloads can overlap and tests can still
        // look at the site meanwhile.
        guard.unlock();
        if (picture && delaySeconds > 0) BoardNet::sleepFor(delaySeconds);
        guard.lock();
        auto found = pages.find(request.url);
        return found == pages.end() ? BoardReply::answer(404, {}) : BoardReply::answer(200, found->second);
    }

    // Lets `count` downloads through and holds every later one.
    void holdAfter(int count) {
        std::lock_guard guard(lock);
        hold = true;
        // Compared with the total since the site was made, not since this call, so set it before
        // the run starts.
        allowed = count;
    }
    void release(bool failing) {
        std::lock_guard guard(lock);
        hold = false;
        // Set under the same lock as `hold`, before the wake-up, so a woken request already knows
        // whether it is to fail.
        failHeld = failing;
        changed.notify_all();
    }
    // Counts downloads that have begun, not finished: a held one is included. Gives false after 20
    // seconds, so a stuck run fails the test instead of hanging it.
    bool waitForDownloads(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return downloads >= count; });
    }

    // Guards the fields below. Tests touch them without it only before a run has started.
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::string> pages;
    std::vector<std::string> log;
    std::vector<std::string> pageThreads; // the name of the thread each page was read on
    int downloads = 0;
    int allowed = 0;
    bool hold = false;
    bool failHeld = false;
    // Read outside the lock by send(), so it has to be set before the run starts.
    double delaySeconds = 0;
};

// Gives each test an empty library in a folder of its own and a fixed name resolver, and takes
// both away once the test's runs have ended.
class BoardImportsTest : public ::testing::Test {
protected:
    BoardImportsTest() {
        // The process id keeps test programs running side by side apart, and the serial number
        // separates the tests within one process. A folder left by an earlier process with the
        // same id is removed first.
        library_ = fs::temp_directory_path() /
                   ("roza-board-imports-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        fs::remove_all(library_);
        fs::create_directories(library_ / "files");
        fs::create_directories(library_ / "thumbs");
        root_ = library_.string();
        // Every host name resolves to the same address, so results do not depend on the DNS of the
        // machine. The resolver that was set before is kept and put back in the destructor.
        previous_ = NetGuard::setResolver([](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
            return std::vector<IPAddress>{IPAddress{IPAddress::V4{93, 184, 216, 34}}};
        });
    }
    ~BoardImportsTest() override {
        // Runs must end before the resolver is restored and the folder deleted, because their
        // threads still use both. Each wait gives up after 20 seconds.
        for (const auto& runner : runners_) waitUntil([&] { return !runner->isBusy(root_); });
        NetGuard::setResolver(previous_);
        std::error_code ignored;
        // The error code form does not throw when files cannot be removed, which matters in a
        // destructor.
        fs::remove_all(library_, ignored);
    }

    // A runner on the test's library; the test waits for its runs at the end unless `claimsOnly`.
    std::shared_ptr<BoardImports> runner(std::shared_ptr<BoardTransport> transport, bool claimsOnly = false) {
        auto made = BoardImports::make();
        // The root is copied into the callback, so a runner that outlives the fixture does not
        // reach into a destroyed object.
        made->setCurrentRoot([root = root_] { return std::optional<std::string>(root); });
        made->setTransport(std::move(transport));
        // A claim taken directly by a test is not given back, so isBusy would stay true and the
        // destructor would wait its full 20 seconds for such a runner.
        if (!claimsOnly) runners_.push_back(made);
        return made;
    }

    // Clears the shared read memory first, so that nothing remembered from an earlier read can
    // answer for what the import threads have since written.
    Manifest manifest() const {
        ReadMemory::shared().clear();
        return LibraryReading(library_).manifest();
    }
    // Reads the manifest anew on every call, so two calls in a row may see different states while
    // a run is writing. An index without a job throws.
    BoardImportJob job(std::size_t index) const { return manifest().boardImports.at(index); }

    // Checks before it sleeps, so a condition that already holds costs no delay. The steady clock
    // keeps the limit right when the system time is changed.
    static bool waitUntil(const std::function<bool()>& test) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!test()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Counts entries directly in "files", whether or not the manifest lists them, which is how a
    // leftover download shows up.
    std::size_t fileCount() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(library_ / "files")) ++count;
        return count;
    }

    // Writes jobs straight into the library, as an earlier run left them.
    void writeJobs(const std::vector<BoardImportJob>& jobs) {
        // Adds to what the library already holds. Each job's board is entered as a folder as well,
        // because a job written without its folder would not look like one that was started
        // normally.
        Manifest written = manifest();
        for (const BoardImportJob& job : jobs) {
            written.folders.push_back(job.board);
            written.boardImports.push_back(job);
        }
        LibraryStore(library_).save(written, false);
    }

    // Gives an empty string when the body runs through, so "" in the tables below means that the
    // action was accepted. Any other kind of exception passes on and fails the test.
    static std::string errorOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const BoardImportError& error) {
            return error.message();
        }
        return "";
    }

    static inline int serial_ = 0;
    fs::path library_;
    std::string root_;
    NetGuard::Resolver previous_;
    // Holds the runners until the destructor has waited for them, even after the test's own
    // pointers are gone.
    std::vector<std::shared_ptr<BoardImports>> runners_;
};

TEST_F(BoardImportsTest, ActionsAreRefusedByTheJobsState) {
    auto imports = runner(std::make_shared<FakeSite>(0), true);
    const auto made = [](std::string status) {
        // The name is built while `status` still has its text, as the next line moves it away.
        // Both running jobs get the name "Board running", so the cases go by id.
        BoardImportJob job = BoardImportJob::init("arena", kChannel, "moods", "Board " + status);
        job.status = std::move(status);
        job.cursor.reset();
        return job;
    };
    const std::vector<BoardImportJob> jobs = {made("queued"), made("running"),   made("completed"), made("removed"),
                                              made("paused"), made("cancelled"), made("running")};
    writeJobs(jobs);
    const std::string& claimed = jobs[1].id; // a run is in progress for it
    // In the library jobs[1] and jobs[6] both say "running". Only this claim sets them apart,
    // which is why the first refuses "dismiss" and the second accepts it.
    imports->claim(root_, claimed);
    const std::string& leftRunning = jobs[6].id; // left "running" by an earlier launch

    struct Case {
        std::string jobId;
        std::string action;
        std::string refusal;
    };
    // The cases run in order on one library, with the accepted actions last, so the refusals above
    // them see the states as they were written.
    const std::vector<Case> cases = {
        {jobs[0].id, "dismiss", "Cancel the import before dismissing it"},
        {claimed, "dismiss", "Cancel the import before dismissing it"},
        {jobs[2].id, "resume", "This import cannot be resumed"},
        {jobs[3].id, "resume", "This import cannot be resumed"},
        {jobs[3].id, "refresh", "This board was deleted"},
        {claimed, "refresh", "This board is already importing"},
        {jobs[0].id, "refresh", "This board is already importing"},
        {jobs[3].id, "use-existing", "This board was deleted"},
        {jobs[0].id, "use-existing", "Wait for this import to finish"},
        {claimed, "use-existing", "Wait for this import to finish"},
        {jobs[4].id, "remove", "Unknown import action"},
        {"0-99", "cancel", "This import is no longer here."},
        {jobs[4].id, "cancel", ""},
        {jobs[2].id, "cancel", ""},
        {jobs[5].id, "use-existing", ""},
        {leftRunning, "dismiss", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { imports->perform(c.jobId, c.action, root_); }), c.refusal) << c.action;

    const Manifest after = manifest();
    EXPECT_EQ(after.boardImports[4].status, "paused") << "cancel leaves a paused job as it is";
    EXPECT_EQ(after.boardImports[2].status, "completed");
    EXPECT_TRUE(after.boardImports[6].dismissed);
    EXPECT_FALSE(after.boardImports[0].dismissed);

    // The same cancel was accepted a moment ago. Now it is refused, since the runner's current
    // library is no longer the one named in the call.
    imports->setCurrentRoot([] { return std::optional<std::string>("/elsewhere"); });
    EXPECT_EQ(errorOf([&] { imports->perform(jobs[4].id, "cancel", root_); }),
              "The library changed, so this import paused.");
    EXPECT_EQ(errorOf([&] { imports->start(kChannel, "Moods", root_); }),
              "The library changed. Paste the link again in the destination library.");
    // A claim is tied to the library path and the job id together: the same id is refused under
    // the same path and accepted under another one.
    EXPECT_EQ(errorOf([&] { imports->claim(root_, claimed); }), "This import is already running");
    EXPECT_EQ(errorOf([&] { imports->claim(root_ + "-other", claimed); }), "");
}

TEST_F(BoardImportsTest, NamesAreTrimmedAndChecked) {
    struct Case {
        std::string name;
        std::optional<std::string> taken;
    };
    // Spaces at both ends go before the checks, so three spaces count as empty. 120 letters are
    // the longest name taken and 121 are refused, as is a tab inside the name.
    const std::vector<Case> cases = {
        {"  Moods  ", "Moods"},
        {std::string(120, 'a'), std::string(120, 'a')},
        {std::string(121, 'a'), std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"Mo\tods", std::nullopt},
        {"Ünïcødé 🎨", "Ünïcødé 🎨"},
    };
    for (const Case& c : cases) EXPECT_EQ(BoardImports::boardName(c.name), c.taken) << c.name;
}

// A run reads on a thread of its own named "board-import"; an inline run on the caller's thread,
// which keeps its name.
TEST_F(BoardImportsTest, ARunsThreadIsNamedAndAnInlineRunLeavesTheCallersName) {
    auto site = std::make_shared<FakeSite>(1);
    auto imports = runner(site);
    imports->start(kChannel, "Moods", root_);
    // Both conditions are needed: the status can reach the disk before the run has let go of the
    // library, and a start in between would be queued.
    ASSERT_TRUE(waitUntil([&] { return !imports->isBusy(root_) && job(0).status == "completed"; }));
    {
        std::lock_guard guard(site->lock);
        ASSERT_FALSE(site->pageThreads.empty());
        EXPECT_EQ(site->pageThreads.back(), "board-import");
    }
    const std::string before = importThreadName();
    // A name unlike "board-import" makes the check below able to fail. It must stay within 15
    // characters, or Linux refuses to set it.
    pthread_setname_np(pthread_self(), "import-caller");
    imports->setInlineRuns(true);
    // An inline run is over when start() returns, so the checks follow without waiting.
    imports->start(kChannel, "Moods", root_);
    EXPECT_EQ(importThreadName(), "import-caller");
    {
        std::lock_guard guard(site->lock);
        EXPECT_EQ(site->pageThreads.back(), "import-caller");
    }
    imports->setInlineRuns(false);
    // Later tests run on this same thread, so it gets its old name back.
    pthread_setname_np(pthread_self(), before.c_str());
}

TEST_F(BoardImportsTest, ASecondStartQueuesAndRunsAfterTheFirst) {
    auto site = std::make_shared<FakeSite>(6);
    // Slows each picture by 50 milliseconds, so that the first run is still busy when the second
    // start arrives. Without it the second could begin at once and report "running".
    site->delaySeconds = 0.05;
    auto imports = runner(site);
    const JSONObject first = imports->start(kChannel, "Moods", root_);
    const JSONObject second = imports->start(kChannel, "Moods", root_);
    EXPECT_EQ(*first.find("status")->stringValue(), "running");
    EXPECT_EQ(*second.find("status")->stringValue(), "queued");
    ASSERT_TRUE(waitUntil([&] {
        const Manifest now = manifest();
        return now.boardImports.size() == 2 && now.boardImports[0].status == "completed" &&
               now.boardImports[1].status == "completed" && !imports->isBusy(root_);
    }));
    const Manifest done = manifest();
    EXPECT_EQ(done.boardImports[1].board, "Moods (2)");
    EXPECT_EQ(done.items.size(), 6u) << "the second import finds every picture already in the library";
    EXPECT_EQ(done.boardImports[1].skipNotes.at("already in Roza"), 6u);
    EXPECT_EQ(done.boardImports[1].existingMatches.size(), 6u);

    // Use existing moves the six into the second board, once.
    const std::vector<std::string> moved = imports->perform(done.boardImports[1].id, "use-existing", root_);
    EXPECT_EQ(moved.size(), 6u);
    EXPECT_TRUE(imports->perform(done.boardImports[1].id, "use-existing", root_).empty());
    const Manifest used = manifest();
    EXPECT_EQ(used.boardImports[1].usedExisting, 6u);
    // Pictures taken over count as imported too: the second run saved none itself, so all 6 come
    // from use-existing.
    EXPECT_EQ(used.boardImports[1].imported, 6u);
    for (const LibraryItem& item : used.items) EXPECT_EQ(item.folder, std::optional<std::string>("Moods (2)"));
}

TEST_F(BoardImportsTest, ACancelMidDownloadKeepsOnlyTheRecordedPicturesFiles) {
    auto site = std::make_shared<FakeSite>(12);
    // Set before the start, as downloads may begin as soon as the run does.
    site->holdAfter(3);
    auto imports = runner(site);
    imports->start(kChannel, "Moods", root_);
    // A held download blocks its worker, so reaching 5 with 3 allowed takes at least two workers
    // at once.
    ASSERT_TRUE(site->waitForDownloads(5)); // three through, the next ones held in flight
    // A download that was let through is not recorded yet, so the test waits for the manifest
    // before it cancels.
    ASSERT_TRUE(waitUntil([&] { return manifest().items.size() == 3; }));
    const std::string jobId = job(0).id;
    // The cancel has to come before the release. The other way round, the held pictures could be
    // recorded while the job was still running, and the count of 3 would not hold.
    imports->perform(jobId, "cancel", root_);
    site->release(false); // the held pictures arrive after the cancel
    ASSERT_TRUE(waitUntil([&] { return !imports->isRunning(root_, jobId); }));
    const Manifest after = manifest();
    EXPECT_EQ(after.boardImports[0].status, "cancelled");
    EXPECT_EQ(after.items.size(), 3u);
    EXPECT_EQ(fileCount(), 3u) << "a picture whose outcome was not recorded leaves no file";
}

TEST_F(BoardImportsTest, ARunKilledMidwayShowsPausedAndResumeSavesEachPictureOnce) {
    auto site = std::make_shared<FakeSite>(10);
    site->holdAfter(4);
    auto first = runner(site);
    first->start(kChannel, "Moods", root_);
    // Four pictures pass and two more are caught in flight, so the abandoned run still has work
    // open when the second one takes over.
    ASSERT_TRUE(site->waitForDownloads(6));
    ASSERT_TRUE(waitUntil([&] { return manifest().items.size() == 4; }));
    // The first process is gone: its threads never write again.
    first->setCurrentRoot([] { return std::optional<std::string>(); });

    // Serves the same ids and addresses without any hold, so the resumed run can finish while the
    // first one is still stuck.
    auto second = runner(std::make_shared<FakeSite>(10));
    const std::string jobId = job(0).id;
    EXPECT_EQ(job(0).status, "running");
    // The library still says "running", but this runner holds no claim on the job, so its report
    // shows the job as paused, and resume is accepted.
    EXPECT_EQ(*second->report(root_, jobId).find("status")->stringValue(), "paused");
    second->perform(jobId, "resume", root_);
    ASSERT_TRUE(waitUntil([&] { return job(0).status == "completed" && !second->isBusy(root_); }));
    // Only now do the held downloads of the first runner come back, as failures. The counts below
    // show that its late threads changed nothing.
    site->release(true);
    ASSERT_TRUE(waitUntil([&] { return !first->isBusy(root_); }));

    const Manifest done = manifest();
    // A picture saved twice would leave this set smaller than the list of items, so both sizes
    // must be 10.
    std::set<std::string> links;
    for (const LibraryItem& item : done.items) links.insert(item.url.value_or(""));
    EXPECT_EQ(done.items.size(), 10u);
    EXPECT_EQ(links.size(), 10u);
    EXPECT_EQ(done.boardImports[0].imported, 10u);
    EXPECT_EQ(fileCount(), 10u);
}

TEST_F(BoardImportsTest, APageErrorPausesWithTheSitesTextAndResumeReadsItAgain) {
    auto site = std::make_shared<FakeSite>(3);
    const std::string contents = "https://api.are.na/v3/channels/moods/contents?page=1&per=100&sort=position_asc";
    const std::string page = site->pages[contents];
    // Without its entry the page is answered with 404, which pauses the job with the text for a
    // board that is not there.
    site->pages.erase(contents);
    auto imports = runner(site);
    imports->start(kChannel, "Moods", root_);
    ASSERT_TRUE(waitUntil([&] { return job(0).status == "paused" && !imports->isBusy(root_); }));
    EXPECT_EQ(job(0).error, std::optional<std::string>(std::string(kBoardNothingThere)));
    // The cursor still names page 1, so resume asks for that page again instead of going past it.
    EXPECT_EQ(job(0).cursor, std::optional<std::string>("1"));
    {
        std::lock_guard guard(site->lock);
        site->pages[contents] = page;
    }
    imports->perform(job(0).id, "resume", root_);
    ASSERT_TRUE(waitUntil([&] { return job(0).status == "completed" && !imports->isBusy(root_); }));
    EXPECT_EQ(manifest().items.size(), 3u);
}

TEST_F(BoardImportsTest, AFailedPictureMakesThePartialJobThatResumeFinishes) {
    auto site = std::make_shared<FakeSite>(3);
    const std::string picture = site->pages[pictureAddress(2)];
    // The site answers with success but with bytes that are no picture, so the failure comes from
    // checking the content and not from the request.
    site->pages[pictureAddress(2)] = "not a picture at all";
    auto imports = runner(site);
    // With one worker the pictures are downloaded one at a time.
    imports->setDownloadWorkers(1);
    imports->start(kChannel, "Moods", root_);
    ASSERT_TRUE(waitUntil([&] { return job(0).status == "partial" && !imports->isBusy(root_); }));
    EXPECT_EQ(job(0).failed.size(), 1u);
    EXPECT_EQ(job(0).error, std::optional<std::string>("The download is not a picture or a video"));
    {
        std::lock_guard guard(site->lock);
        site->pages[pictureAddress(2)] = picture;
    }
    imports->perform(job(0).id, "resume", root_);
    ASSERT_TRUE(waitUntil([&] { return job(0).status == "completed" && !imports->isBusy(root_); }));
    // Two pictures were saved in the first run and one after resume. More than 3 would mean that
    // resume saved the first two again.
    EXPECT_EQ(manifest().items.size(), 3u);
    EXPECT_TRUE(job(0).failed.empty());
}

// The first claim takes 7, the second passes over the other entry with id 7 and takes 9, and the
// third finds nothing free. The list itself is not changed: dropping 7 makes it available again
// from the same list.
TEST_F(BoardImportsTest, ClaimsHandEachPictureToOneWorker) {
    BoardImports::Claims claims;
    std::vector<BoardImportImage> pending(3);
    pending[0].id = 7;
    pending[1].id = 7;
    pending[2].id = 9;
    EXPECT_EQ(claims.claimNext(pending)->id, 7u);
    EXPECT_EQ(claims.claimNext(pending)->id, 9u);
    EXPECT_FALSE(claims.claimNext(pending));
    claims.drop(7);
    EXPECT_EQ(claims.claimNext(pending)->id, 7u);
}

TEST_F(BoardImportsTest, ABusyLibraryIsThePathItselfNotOneThatStartsLikeIt) {
    auto imports = runner(std::make_shared<FakeSite>(0), true);
    // This path begins with the whole of root_, so a check by prefix alone would wrongly call
    // root_ busy.
    imports->claim(root_ + "-longer", "1-0");
    EXPECT_FALSE(imports->isBusy(root_));
    imports->claim(root_, "1-1");
    EXPECT_TRUE(imports->isBusy(root_));
}

// --- boards sent by the browser extension ------------------------------------------------------------

constexpr const char* kPinBoard = "https://www.pinterest.com/someone/mood-board/";

std::string pinAddress(int n) { return "https://i.pinimg.com/originals/p" + std::to_string(n) + ".png"; }

JSONValue jsonText(std::string value) { return JSONValue::string(std::move(value)); }

// The key, here "Pin:" and the number, is what the job remembers in `seen`. An entry sent again
// under the same key is not saved a second time.
JSONValue pinEntry(int n) {
    return JSONValue::object(JSONObject::fromMembers({
        {"key", jsonText("Pin:" + std::to_string(n))},
        {"id", jsonText(std::to_string(n))},
        {"url", jsonText(pinAddress(n))},
        {"kind", jsonText("image")},
        {"title", jsonText("Pin " + std::to_string(n))},
    }));
}

// Carries a reason instead of an address, so the job counts it as skipped and there is nothing to
// download.
JSONValue skippedPin(int n) {
    return JSONValue::object(JSONObject::fromMembers({
        {"key", jsonText("Pin:" + std::to_string(n))},
        {"skip", jsonText("pin without a picture")},
    }));
}

// One message from the browser extension in the form acceptCapture takes. The defaults describe a
// valid Pinterest batch that is not the last one, so a test sets just what it is about.
struct Batch {
    std::string provider = "pinterest";
    std::string url = kPinBoard;
    std::optional<std::string> name;
    JSONValue::Array pins;
    bool done = false;
    std::optional<std::int64_t> total;

    JSONValue value() const {
        std::vector<JSONMember> members = {{"provider", jsonText(provider)}, {"url", jsonText(url)}};
        // Name and total are left out entirely when unset, so the importer meets a missing member
        // and not a null.
        if (name) members.push_back({"name", jsonText(*name)});
        members.push_back({"pins", JSONValue::array(pins)});
        members.push_back({"done", JSONValue::boolean(done)});
        if (total) members.push_back({"total", JSONValue::integer(*total)});
        return JSONValue::object(JSONObject::fromMembers(std::move(members)));
    }
};

TEST_F(BoardImportsTest, AnExtensionBoardGrowsOneJobBatchByBatchUntilABatchSaysItIsDone) {
    auto site = std::make_shared<FakeSite>(0);
    for (int n = 1; n <= 4; ++n) site->pages[pinAddress(n)] = picturePNG(n);
    auto imports = runner(site);

    Batch first;
    // Entry 1 comes twice within this batch and entry 2 comes again in the next one, which covers
    // both ways a repeat can arrive.
    first.pins = {pinEntry(1), pinEntry(2), pinEntry(1)};
    const JSONObject report = imports->acceptCapture(first.value(), root_);
    EXPECT_EQ(*report.find("status")->stringValue(), "running");
    EXPECT_EQ(report.find("finding")->boolValue(), std::optional<bool>(true));
    const BoardImportJob made = job(0);
    EXPECT_EQ(made.board, "mood board") << "without a name the slug's last piece names the board";
    EXPECT_EQ(made.slug, "someone/mood-board");
    EXPECT_EQ(made.url, kPinBoard);
    EXPECT_EQ(made.cursor, std::optional<std::string>("capture"));
    // The runner goes idle once the two pictures are saved, although the job stays open. Status
    // and isBusy answer different questions here.
    ASSERT_TRUE(waitUntil([&] { return manifest().items.size() == 2 && !imports->isBusy(root_); }));
    EXPECT_EQ(job(0).status, "running") << "more batches may come, so the job waits for them";

    Batch last;
    last.pins = {pinEntry(2), pinEntry(3)};
    last.done = true;
    last.total = 3;
    const JSONObject ended = imports->acceptCapture(last.value(), root_);
    EXPECT_EQ(*ended.find("id")->stringValue(), made.id) << "the next batch of the same address joins the job";
    ASSERT_TRUE(waitUntil([&] { return job(0).status == "completed" && !imports->isBusy(root_); }));
    const Manifest done = manifest();
    ASSERT_EQ(done.boardImports.size(), 1u);
    EXPECT_EQ(done.boardImports[0].seen, (std::vector<std::string>{"Pin:1", "Pin:2", "Pin:3"}));
    EXPECT_EQ(done.boardImports[0].imported, 3u) << "an entry sent twice is saved once";
    EXPECT_EQ(done.boardImports[0].expected, std::optional<std::uint64_t>(3));
    // The "capture" cursor stands for a board that may still grow, and it is gone once the batch
    // marked as done has been worked through.
    EXPECT_FALSE(done.boardImports[0].cursor);
    EXPECT_EQ(done.items.size(), 3u);

    // Sent again after its import ended, the board is a new import under a free name.
    Batch again;
    again.pins = {pinEntry(4)};
    imports->acceptCapture(again.value(), root_);
    ASSERT_TRUE(waitUntil([&] { return manifest().items.size() == 4 && !imports->isBusy(root_); }));
    ASSERT_EQ(manifest().boardImports.size(), 2u);
    EXPECT_EQ(job(1).board, "mood board (2)");
    EXPECT_NE(job(1).id, made.id);
}

TEST_F(BoardImportsTest, AnExtensionBatchTakesItsFirst500EntriesItsNameAndACountThatIsNotNegative) {
    auto imports = runner(std::make_shared<FakeSite>(0));
    Batch big;
    big.name = "  Found things  ";
    // Entries without pictures keep 600 of them quick, as nothing is downloaded. The 100 beyond
    // the limit show up neither in `seen` nor in `skipped`.
    for (int n = 1; n <= 600; ++n) big.pins.push_back(skippedPin(n));
    big.total = 700;
    imports->acceptCapture(big.value(), root_);
    ASSERT_TRUE(waitUntil([&] { return !imports->isBusy(root_); }));
    EXPECT_EQ(job(0).board, "Found things");
    EXPECT_EQ(job(0).seen.size(), 500u);
    EXPECT_EQ(job(0).skipped, 500u);
    // The total is kept as sent and is not cut down to the number of entries taken.
    EXPECT_EQ(job(0).expected, std::optional<std::uint64_t>(700));

    // Has the same address and was preceded by no batch marked as done, so it joins job 0. It has
    // no entries and no name, which leaves the total as the only thing it could change.
    Batch counted;
    counted.total = -1;
    imports->acceptCapture(counted.value(), root_);
    ASSERT_TRUE(waitUntil([&] { return !imports->isBusy(root_); }));
    EXPECT_EQ(job(0).expected, std::optional<std::uint64_t>(700)) << "a negative total leaves the count as it was";
}

TEST_F(BoardImportsTest, APausedExtensionBoardRunsAgainWithItsNextBatchAndACancelledOneIsLeftAlone) {
    auto site = std::make_shared<FakeSite>(0);
    site->pages[pinAddress(1)] = picturePNG(1);
    auto imports = runner(site);
    BoardImportJob paused = BoardImportJob::init("pinterest", kPinBoard, "someone/mood-board", "Moods");
    paused.cursor = "capture";
    paused.status = "paused";
    paused.error = "The site is busy. Try again in a moment.";
    // Both jobs have the same address, so the address alone cannot decide. The batch must go to
    // the paused job and leave the cancelled one as it is.
    BoardImportJob cancelled = BoardImportJob::init("pinterest", kPinBoard, "someone/mood-board", "Moods again");
    cancelled.cursor = "capture";
    cancelled.status = "cancelled";
    writeJobs({paused, cancelled});

    Batch next;
    next.pins = {pinEntry(1)};
    next.done = true;
    const JSONObject report = imports->acceptCapture(next.value(), root_);
    EXPECT_EQ(*report.find("id")->stringValue(), paused.id);
    ASSERT_TRUE(waitUntil([&] { return job(0).status == "completed" && !imports->isBusy(root_); }));
    EXPECT_FALSE(job(0).error) << "the batch that resumes the job clears its old error";
    EXPECT_EQ(job(0).imported, 1u);
    EXPECT_EQ(job(1).status, "cancelled");
    EXPECT_TRUE(job(1).seen.empty());
    // Still two jobs: the batch neither opened a third nor touched the second.
    EXPECT_EQ(manifest().boardImports.size(), 2u);
}

TEST_F(BoardImportsTest, AnExtensionBatchThatCannotBeTakenChangesNothing) {
    struct Case {
        std::string provider;
        std::string url;
        std::string error;
    };
    const std::string onlyTwo = "Roza Capture can only send Pinterest boards and Cosmos clusters";
    // The second case has a valid board address but no provider and still gets the provider's
    // message, so the provider is judged first. The others name a known provider with an address
    // that is no board or cluster of that site.
    const std::vector<Case> cases = {
        {"arena", kChannel, onlyTwo},
        {"", kPinBoard, onlyTwo},
        {"pinterest", "https://www.pinterest.com/pin/123/", "That isn't a Pinterest board address"},
        {"pinterest", "https://www.pinterest.com/someone/", "That isn't a Pinterest board address"},
        {"pinterest", "", "That isn't a Pinterest board address"},
        {"cosmos", "https://www.cosmos.so/e/123", "That isn't a Cosmos cluster address"},
        {"cosmos", kPinBoard, "That isn't a Cosmos cluster address"},
    };
    auto imports = runner(std::make_shared<FakeSite>(0));
    for (const Case& c : cases) {
        Batch batch;
        batch.provider = c.provider;
        batch.url = c.url;
        batch.pins = {pinEntry(1)};
        EXPECT_EQ(errorOf([&] { imports->acceptCapture(batch.value(), root_); }), c.error)
            << c.provider << " " << c.url;
    }

    auto elsewhere = runner(std::make_shared<FakeSite>(0));
    // The runner's current library differs from the one the batch is meant for, so even a valid
    // batch is refused.
    elsewhere->setCurrentRoot([] { return std::optional<std::string>("/another/library"); });
    Batch batch;
    batch.pins = {pinEntry(1)};
    EXPECT_EQ(errorOf([&] { elsewhere->acceptCapture(batch.value(), root_); }),
              "The library changed. Send the board again from Roza Capture.");
    // Covers all the refusals above at once: neither a job nor a folder for its board was written
    // before the batch was turned down.
    EXPECT_TRUE(manifest().boardImports.empty());
    EXPECT_TRUE(manifest().folders.empty());
}

} // namespace
} // namespace roza
