/*
 * Tests the offer to download a library's cloud-only files, from its wording to the whole path of
 * ask, download, finish and hide. The word and bar tests call static functions with fixed input.
 * The others build libraries under a cloud folder in the test's home and name the pictures that
 * pretend to be away. Counting ends some time after consider returns, so those tests spin until
 * the phase changes, while a check with no spin between pins down what the call itself did. Static
 * hooks that a test swaps are put back inside that test.
 */
#include "support/GridFixture.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "kit/design/SurfaceRecord.h"
#include "kit/dialogs/FillButton.h"
#include "platform/FileHere.h"
#include "UI/Grid/GridView.h"
#include "UI/Grid/KeepOnMacCard.h"

#include <QAccessible>
#include <QImage>

#include <cmath>
#include <optional>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

TEST(KeepOnMacWords, OfferProgressAndResult) {
    // The three numbers are files away, files in all and bytes to fetch. The locale is passed so
    // that the digit grouping does not depend on the machine.
    const std::string offer = KeepOnMacCard::askLine({890, 1375, 410000000}, "Google Drive", "en_US");
    EXPECT_EQ(offer, "890 of 1,375 files are only in Google Drive, so pictures wait to download. Keeping it here "
                     "uses 410 MB.");
    // With a single file away the sentence turns singular and drops the total, so 1375 does not
    // appear.
    EXPECT_EQ(KeepOnMacCard::askLine({1, 1375, 1200}, "Dropbox", "en_US"),
              "1 file is only in Dropbox, so pictures wait to download. Keeping it here uses 1 KB.");
    EXPECT_EQ(KeepOnMacCard::progressLine(120, 890, "en_US"), "120 of 890 files");
    // A total of zero means the files are not counted yet, so words stand in for "0 of 0 files".
    EXPECT_EQ(KeepOnMacCard::progressLine(0, 0, "en_US"), "Looking for files…");
    EXPECT_EQ(KeepOnMacCard::progressLine(1200, 1375, "en_US"), "1,200 of 1,375 files");
    // The failure count picks the title: zero names the library as a success, anything else gives
    // the number and leaves the name out.
    EXPECT_EQ(KeepOnMacCard::finishedTitle("Team", 0, "en_US"), "Team is on this computer");
    EXPECT_EQ(KeepOnMacCard::finishedTitle("Team", 1, "en_US"), "1 file didn't download");
    EXPECT_EQ(KeepOnMacCard::finishedTitle("Team", 3, "en_US"), "3 files didn't download");
    EXPECT_EQ(KeepOnMacCard::finishedTitle("Team", 1375, "en_US"), "1,375 files didn't download");
    EXPECT_EQ(KeepOnMacCard::keepDownloadedHint(
                  CloudPlace{CloudPlace::Service::dropbox, std::nullopt, CloudPlace::Why::path}),
              "To keep it here, right-click the folder in the file manager and choose Make available offline.");
    // A service without instructions of its own gets the same general hint as a folder with no
    // known cloud place.
    EXPECT_EQ(
        KeepOnMacCard::keepDownloadedHint(CloudPlace{CloudPlace::Service::box, std::nullopt, CloudPlace::Why::path}),
        "To keep it here, set the folder to stay downloaded in your cloud app.");
    EXPECT_EQ(KeepOnMacCard::keepDownloadedHint(std::nullopt),
              "To keep it here, set the folder to stay downloaded in your cloud app.");
}

// Precision grows with the unit: whole KB, one decimal for MB, two for GB, with trailing zeros
// dropped. Rounding can carry into the next unit: 999999 bytes would round to 1000 KB and so reads
// "1 MB".
TEST(KeepOnMacWords, FileSizesInDecimalUnits) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{0, "Zero KB"},         {1, "1 byte"},          {999, "999 bytes"},  {1000, "1 KB"},
                 {12345, "12 KB"},       {412000000, "412 MB"},  {1234567, "1.2 MB"}, {999999, "1 MB"},
                 {1500000000, "1.5 GB"}, {2345678901, "2.35 GB"}};
    for (const Case& c : cases) EXPECT_EQ(KeepOnMacCard::fileSizeText(c.bytes, "en_US"), c.text) << c.bytes;
}

// The arguments are the fraction, the full width and the smallest fill. Half of 320 gives 160, a
// fraction of 3 is held at 320, and zero, negative or NaN input gives the minimum of 6. NaN needs
// its own case because every ordered comparison with it is false.
TEST(KeepOnMacCardBar, FillNeverShorterThanADot) {
    EXPECT_EQ(KeepOnMacCard::Bar::fillWidth(0, 320, 6), 6);
    EXPECT_EQ(KeepOnMacCard::Bar::fillWidth(-0.5, 320, 6), 6);
    EXPECT_EQ(KeepOnMacCard::Bar::fillWidth(std::nan(""), 320, 6), 6);
    EXPECT_EQ(KeepOnMacCard::Bar::fillWidth(0.5, 320, 6), 160);
    EXPECT_EQ(KeepOnMacCard::Bar::fillWidth(3, 320, 6), 320);
}

namespace {

// Libraries in a cloud folder of the test's own home, with pretended cloud-only pictures.
class KeepOnMacStateTest : public GridFixture {
protected:
    Environment::StandIn homeVar{"HOME", home.string()};
    // What was in place before the first cloudLibrary call, for TearDown to put back. It stays
    // null in a test that builds no cloud library.
    std::shared_ptr<FileHere::Pretending> before;
    std::set<std::string> away_; // every library's pictures held back so far

    void TearDown() override {
        if (before) FileHere::Pretending::replaceShared(before);
        GridFixture::TearDown();
    }
    // Writes the given number of 500-byte pictures and holds back the first ones: 6 pictures with
    // 4 away holds back Team0.jpg to Team3.jpg. Files are held back by bare name, so two libraries
    // in one test need different names.
    KnownLibrary cloudLibrary(const std::string& name, int pictures, int away) {
        const fs::path folder = home / "Library" / "CloudStorage" / "GoogleDrive-me" / "My Drive" / name;
        fs::create_directories(folder / "files");
        writeReplacing(folder / "library.json", "{}");
        for (int i = 0; i < pictures; ++i) {
            const std::string file = name + std::to_string(i) + ".jpg";
            writeReplacing(folder / "files" / file, std::string(500, 'x'));
            if (i < away) away_.insert(file);
        }
        // Each call replaces the whole pretending, so it passes the names of earlier libraries
        // too; otherwise their pictures would count as local again.
        auto previous = FileHere::Pretending::replaceShared(std::make_shared<FileHere::Pretending>(true, away_, 0.02));
        // Only the first call sees the outside value. A later one gets back the pretending this
        // fixture installed itself.
        if (!before) before = previous;
        return KnownLibrary{name, folder, "Roza"};
    }
    // Waits the full time before looking, because hidden is also the phase before a count ends:
    // spinning until hidden would succeed at once and miss a late offer.
    static bool settlesHidden(KeepOnMacState& state) {
        spinFor(150);
        return state.phase().is == KeepOnMacState::Phase::Case::hidden;
    }
};

} // namespace

TEST_F(KeepOnMacStateTest, OfferedOncePerFolderPerRunAndNeverAfterAnAnswer) {
    using Case = KeepOnMacState::Phase::Case;
    const KnownLibrary team = cloudLibrary("Team", 6, 4);
    KeepOnMacState state;
    state.consider(team, model.get());
    ASSERT_TRUE(spinUntil([&] { return state.phase().is == Case::ask; }));
    // The size covers only what must be fetched: 4 pictures of 500 bytes make 2000, while the two
    // local pictures add to the total of files alone.
    EXPECT_EQ(state.phase().count, (KeepOnMac::Count{4, 7, 2000})); // library.json counts as a file
    EXPECT_EQ(state.name, "Team");

    // A reload of the same library leaves the card as it is.
    state.consider(team, model.get());
    EXPECT_EQ(state.phase().is, Case::ask);

    // "Not now" records the answer; the folder is not offered again in this run, nor in the next.
    state.rememberAsked();
    state.setPhase(KeepOnMacState::Phase::hidden());
    const std::set<std::string> asked = KeepOnMacState::askedPaths(*model->prefs());
    EXPECT_EQ(asked, std::set<std::string>{CloudPlace::standardizedPath(team.path)});
    state.consider(team, model.get());
    EXPECT_TRUE(settlesHidden(state));
    // A new state stands for the next launch. The answer reaches it through the preferences, which
    // both states read from the same model.
    KeepOnMacState nextRun;
    nextRun.consider(team, model.get());
    EXPECT_TRUE(settlesHidden(nextRun));

    // A folder counted with nothing away is not counted again in the run.
    const KnownLibrary local = cloudLibrary("Here", 3, 0);
    nextRun.consider(local, model.get());
    EXPECT_TRUE(settlesHidden(nextRun));
    EXPECT_EQ(nextRun.considered.count(CloudPlace::standardizedPath(local.path)), 1u);
}

TEST_F(KeepOnMacStateTest, AFolderInNoCloudIsLookedAtAgainAndDropsARunningCount) {
    using Case = KeepOnMacState::Phase::Case;
    const KnownLibrary team = cloudLibrary("Team", 4, 2);
    const KnownLibrary plain{"Plain", home / "lib", "Roza"};
    KeepOnMacState state;
    state.consider(team, model.get());
    // Nothing spins between the two calls, so the result for Team can only come in after the plain
    // folder has taken over, and it must then be ignored.
    state.consider(plain, model.get()); // before the count of Team ends
    EXPECT_TRUE(settlesHidden(state));
    EXPECT_FALSE(state.root);
    // A folder outside any cloud is not marked as considered, unlike a cloud folder counted with
    // nothing away, so a later call examines it again.
    EXPECT_EQ(state.considered.count(CloudPlace::standardizedPath(plain.path)), 0u);

    // Team was counted once already this run; a second library is examined on its own.
    const KnownLibrary other = cloudLibrary("Other", 3, 1);
    state.consider(other, model.get());
    ASSERT_TRUE(spinUntil([&] { return state.phase().is == Case::ask; }));
    // Opening another library while the card shows hides it.
    state.consider(plain, model.get());
    EXPECT_EQ(state.phase().is, Case::hidden);
}

TEST_F(KeepOnMacStateTest, KeepingBringsTheFilesDownAndRecordsTheAnswer) {
    using Case = KeepOnMacState::Phase::Case;
    const KnownLibrary team = cloudLibrary("Team", 5, 3);
    KeepOnMacState state;
    state.consider(team, model.get());
    ASSERT_TRUE(spinUntil([&] { return state.phase().is == Case::ask; }));
    QWidget window;
    window.resize(600, 500);
    // The card is declared after its state and its parent window, so it is destroyed first. A
    // window destroyed earlier would try to delete this child, which lives on the stack.
    KeepOnMacCard card(&state, &window);
    window.show();
    EXPECT_EQ(card.titleText(), "Keep Team on this computer?");
    // The card's glass blurs the window's content under it.
    {
        QImage picture(card.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialized pixels, so it is cleared before the card is drawn over
        // it.
        picture.fill(Qt::transparent);
        SurfaceRecord record;
        SurfaceRecord::Scope scope(record);
        card.render(&picture);
        ASSERT_FALSE(record.backdrops.empty());
        EXPECT_TRUE(record.backdrops.front().sampled);
    }
    ASSERT_EQ(card.buttons().size(), 2u);
    EXPECT_EQ(card.buttons()[0]->text(), "Not now");
    EXPECT_EQ(card.buttons()[1]->text(), "Keep on this computer");

    card.buttons()[1]->click();
    // Checked with no spin, so the click itself starts the phase. The counts are still 0 and 0,
    // which the bar reads as looking for files.
    EXPECT_EQ(state.phase(), KeepOnMacState::Phase::downloading(0, 0));
    EXPECT_EQ(card.titleText(), "Bringing Team to this computer");
    EXPECT_TRUE(card.lineText().isEmpty()); // the bar stands in the line's place
    // A screen reader reads the bar as "Downloading" with the progress words as its value.
    KeepOnMacCard::Bar* bar = card.bar();
    ASSERT_TRUE(bar);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::ProgressBar);
    EXPECT_EQ(element->text(QAccessible::Name), "Downloading");
    EXPECT_EQ(element->text(QAccessible::Value), QString::fromStdString(KeepOnMacCard::progressLine(0, 0)));
    // The answer is recorded on the click and not at the end of the download, so a folder counts
    // as answered while its files are still coming.
    EXPECT_EQ(KeepOnMacState::askedPaths(*model->prefs()).size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return state.phase().is == Case::finished; }));
    EXPECT_EQ(state.phase().failed, 0);
    EXPECT_FALSE(state.download);
    EXPECT_EQ(card.titleText(), "Team is on this computer");
    EXPECT_EQ(card.lineText(),
              "To keep it here, right-click the folder in the file manager and choose Offline access › "
              "Available offline.");
    ASSERT_EQ(card.buttons().size(), 2u);
    EXPECT_EQ(card.buttons()[0]->text(), "Show in Folder");
    auto reveal = KeepOnMacState::revealFolder;
    std::vector<fs::path> shown;
    // The static hook is swapped so the click only notes the folder. It is put back right after,
    // since the lambda refers to a local vector that ends with this test.
    KeepOnMacState::revealFolder = [&](const fs::path& folder) { shown.push_back(folder); };
    card.buttons()[0]->click(); // the card stays as it is
    KeepOnMacState::revealFolder = reveal;
    EXPECT_EQ(shown, std::vector<fs::path>{team.path});
    EXPECT_EQ(state.phase().is, Case::finished);
    card.buttons()[1]->click(); // Done
    EXPECT_EQ(state.phase().is, Case::hidden);
    EXPECT_TRUE(card.isHidden());
    // Counts the folder afresh, so the result rests on the files and not on what the card says.
    EXPECT_EQ(KeepOnMac::count(team.path).inCloud, 0);
}

TEST_F(KeepOnMacStateTest, StopHidesAtOnceAndALateEndChangesNothing) {
    using Case = KeepOnMacState::Phase::Case;
    const KnownLibrary team = cloudLibrary("Team", 5, 5);
    KeepOnMacState state;
    state.consider(team, model.get());
    ASSERT_TRUE(spinUntil([&] { return state.phase().is == Case::ask; }));
    state.keep();
    // A copy of the shared handle keeps the download's record alive past stop, both to read its
    // flag and to send late reports in its name.
    auto handle = state.download;
    ASSERT_TRUE(handle);
    state.stop();
    EXPECT_EQ(state.phase().is, Case::hidden);
    {
        std::lock_guard guard(handle->lock);
        EXPECT_TRUE(handle->stopped);
    }
    // The old run's reports never touch the card again.
    state.progressed(2, 5, handle);
    // This report has the right folder and no failures, so it looks like a success. Only its
    // handle tells that it belongs to a stopped run; if accepted, it would bring the card back as
    // finished.
    state.downloadEnded(0, false, handle, team.path);
    EXPECT_TRUE(settlesHidden(state));
}

// The end of a download names the library's files as they arrived; listing them waits on the disk,
// so the main thread only hears the names once they are listed.
TEST_F(KeepOnMacStateTest, TheArrivalsAreListedOffTheMainThread) {
    using Case = KeepOnMacState::Phase::Case;
    const KnownLibrary team = cloudLibrary("Team", 3, 3);
    KeepOnMacState state;
    state.consider(team, model.get());
    ASSERT_TRUE(spinUntil([&] { return state.phase().is == Case::ask; }));
    const auto hook = KeepOnMacState::filesArrived;
    std::optional<std::set<std::string>> arrived;
    // A default thread id matches no running thread, so the last check cannot pass unless the hook
    // ran.
    std::thread::id listedOn;
    KeepOnMacState::filesArrived = [&](std::set<std::string> names) {
        arrived = std::move(names);
        listedOn = std::this_thread::get_id();
    };
    // As the download's own end would, without one running.
    const auto handle = std::make_shared<KeepOnMac::Download>();
    // The handle must be the state's current download first, or the end would be ignored like one
    // that comes after stop.
    state.download = handle;
    state.downloadEnded(0, false, handle, team.path);
    EXPECT_EQ(state.phase().is, Case::finished);
    EXPECT_FALSE(arrived) << "the files were listed before the main thread went on";
    // A failure here does not leave the test, so the next line still puts the hook back before the
    // locals it refers to are gone.
    EXPECT_TRUE(spinUntil([&] { return arrived.has_value(); }));
    KeepOnMacState::filesArrived = hook;
    // Only the pictures are named; library.json is left out, though it counts as a file in the
    // offer.
    EXPECT_EQ(arrived, (std::set<std::string>{"Team0.jpg", "Team1.jpg", "Team2.jpg"}));
    EXPECT_EQ(listedOn, std::this_thread::get_id());
}

// Damaged preferences do no more than lose answers: a value that is not a list reads as empty, and
// in a list the integer 3 is skipped while both strings are kept.
TEST_F(KeepOnMacStateTest, AnsweredPathsReadFromThePreferences) {
    model->prefs()->set(PrefKeys::keepOnMacAsked, JSONValue::string("not a list"));
    EXPECT_TRUE(KeepOnMacState::askedPaths(*model->prefs()).empty());
    model->prefs()->set(PrefKeys::keepOnMacAsked,
                        JSONValue::array({JSONValue::string("/b"), JSONValue::integer(3), JSONValue::string("/a")}));
    EXPECT_EQ(KeepOnMacState::askedPaths(*model->prefs()), (std::set<std::string>{"/a", "/b"}));
}
