#include "platform/GoogleDrive.h"

#include "base/Environment.h"
#include "base/MainActor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace roza {
namespace {

namespace fs = std::filesystem;
using Access = GoogleDrive::Access;

// A listing that holds until the test lets it answer, counting how often it was started.
struct HeldListing {
    // Guards the fields below. The started count is atomic as well, because tests read it without
    // the lock.
    std::mutex lock;
    std::condition_variable opened;
    // Signalled both when a listing starts and when it returns, so the two waiting methods share
    // it.
    std::condition_variable began;
    bool open = false;
    Access answer = Access::allowed;
    std::atomic<int> started{0};
    int returned = 0;

    // Waits on the listings themselves: a listing starting on the pool posts nothing the main loop would
    // wake for, so a loop waiting for it would sleep to its timeout.
    bool awaitStarts(int count) {
        std::unique_lock hold(lock);
        // The condition is checked before sleeping, so a listing that started before this call is
        // not missed.
        return began.wait_for(hold, std::chrono::seconds(60), [&] { return started >= count; });
    }

    // Waits until every listing started has returned: each holds this object until then.
    bool awaitReturns() {
        std::unique_lock hold(lock);
        return began.wait_for(hold, std::chrono::seconds(60), [&] { return returned == started; });
    }

    void release(Access given) {
        std::lock_guard hold(lock);
        // The answer is set before the gate opens. The gate stays open afterwards, so later
        // listings return without waiting.
        answer = given;
        open = true;
        opened.notify_all();
    }
    Access wait() {
        std::unique_lock hold(lock);
        ++started;
        began.notify_all();
        // Waiting gives up the lock, which lets other listings start and lets release get in.
        opened.wait(hold, [this] { return open; });
        ++returned;
        began.notify_all();
        return answer;
    }
};

class GoogleDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GoogleDrive::listingProbe();
        // The probe holds a pointer to this fixture, so it must be put back, and its listings must
        // be finished, before the fixture goes.
        GoogleDrive::listingProbe() = [this](const fs::path&) { return listing_.wait(); };
    }
    void TearDown() override {
        // This comes first: a listing still held would never return, and awaitReturns would run
        // into its 60 s limit.
        listing_.release(Access::allowed);
        // A listing still on its way out would use the fixture after it went.
        EXPECT_TRUE(listing_.awaitReturns());
        GoogleDrive::listingProbe() = saved_;
    }

    // Starts an access question; the answer lands in the returned cell.
    std::shared_ptr<std::optional<Access>> ask(const fs::path& folder, double wait, bool again) {
        // Shared with the callback, so the cell is still there if the answer lands after the
        // asking function has returned.
        auto answer = std::make_shared<std::optional<Access>>();
        auto count = std::make_shared<int>(0);
        GoogleDrive::access(folder, wait, again, [answer, count](Access access) {
            ++*count;
            EXPECT_EQ(*count, 1) << "a caller is answered once";
            *answer = access;
        });
        return answer;
    }

    MainLoop loop_;
    HeldListing listing_;
    std::function<Access(const fs::path&)> saved_;
};

TEST_F(GoogleDriveTest, TwoCallersForOneFolderShareOneListingAndItsAnswer) {
    const fs::path folder = "/tmp/roza-drive-test-shared";
    const auto first = ask(folder, 60, false);
    // The folder with "." added must be recognised as the same one, or a second listing would
    // start.
    const auto second = ask(folder / ".", 60, false); // the same folder, written otherwise
    ASSERT_TRUE(listing_.awaitStarts(1));
    listing_.release(Access::refused);
    ASSERT_TRUE(loop_.runUntil([&] { return first->has_value() && second->has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(**first, Access::refused);
    EXPECT_EQ(**second, Access::refused);
    EXPECT_EQ(listing_.started.load(), 1);
    EXPECT_EQ(GoogleDrive::known(folder), Access::refused);
}

TEST_F(GoogleDriveTest, AnAnswerAfterTheWaitIsAskingButStillKnownAndAgainStartsAnotherListing) {
    const fs::path folder = "/tmp/roza-drive-test-late";
    // The listing is held, so the 0.05 s run out first and the caller gets asking. That is no
    // finding about the folder, so known stays empty.
    const auto quick = ask(folder, 0.05, false);
    ASSERT_TRUE(loop_.runUntil([&] { return quick->has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(**quick, Access::asking);
    EXPECT_EQ(GoogleDrive::known(folder), std::nullopt);

    // Asking again starts a second listing although the first is still held.
    const auto again = ask(folder, 60, true);
    ASSERT_TRUE(listing_.awaitStarts(2));
    EXPECT_EQ(listing_.started.load(), 2);
    listing_.release(Access::allowed);
    ASSERT_TRUE(loop_.runUntil([&] { return again->has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(**again, Access::allowed);
    // The first caller keeps its early answer; the late result reaches known but is not delivered
    // to that caller.
    EXPECT_EQ(**quick, Access::asking);
    EXPECT_EQ(GoogleDrive::known(folder), Access::allowed);
}

TEST(GoogleDriveProbes, AnAccountFolderKeptInTheHomeIsAnInstalledAndRunningDrive) {
    const fs::path home = fs::temp_directory_path() / "roza-drive-test-home";
    fs::remove_all(home);
    fs::create_directories(home / "Library" / "CloudStorage" / "Dropbox");
    // Neither another service's folder nor "GoogleDrive-" without an account counts as an
    // installed drive.
    fs::create_directories(home / "Library" / "CloudStorage" / "GoogleDrive-");
    const Environment::StandIn standIn("HOME", home.string());
    const fs::path myDrive = home / "Library" / "CloudStorage" / "GoogleDrive-ann@example.com" / "My Drive";
    EXPECT_FALSE(GoogleDrive::isInstalled());
    EXPECT_EQ(GoogleDrive::trouble(myDrive), GoogleDrive::Trouble::notInstalled);

    // Another account's folder proves that the drive is there, so the trouble with the wanted
    // folder changes from notInstalled to signedOut. Once that folder exists too, no trouble is
    // left.
    fs::create_directories(home / "Library" / "CloudStorage" / "GoogleDrive-bo@example.com" / "My Drive");
    EXPECT_TRUE(GoogleDrive::isInstalled());
    EXPECT_TRUE(GoogleDrive::isRunning());
    EXPECT_EQ(GoogleDrive::trouble(myDrive), GoogleDrive::Trouble::signedOut);
    fs::create_directories(myDrive);
    EXPECT_EQ(GoogleDrive::trouble(myDrive), std::nullopt);
    fs::remove_all(home);
}

} // namespace
} // namespace roza
