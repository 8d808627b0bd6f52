/*
 * Drives the account settings, their pane and the rail's update button through track switches,
 * checks, downloads and preference changes, against an updater fed by a server inside the test
 * process. A test fills a map of release lists, sets the answer a dialog will give, acts on the
 * model, then turns the event loop until the asynchronous work has settled. The outcome is read
 * from the stored preference, the questions asked, the toasts and the texts shown. Tests of
 * display alone put the updater into a pretended state instead, so they need no list.
 */
#include "support/KitClock.h"
#include "support/TestHttpServer.h"

#include "base/Digest.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/ScreenKit.h"
#include "kit/Toasts.h"
#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/Command.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "UI/Settings/AccountTab.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsRail.h"
#include "updates/Telemetry.h"
#include "updates/UpdateFeed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace roza {
namespace {

// A settings model over a window model whose updater reads the stable list of a loopback host.
class AccountTabTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        folder = Places::temporary() / ("roza-account-tab-" + uuidString());
        prefs = Prefs::open(folder / "prefs.json");
        // The handler looks in the map at each request, so a test can add its lists after SetUp. A
        // path with no entry answers 404, which is how a test leaves one track without a list.
        server = std::make_unique<test::TestHttpServer>([this](const test::HttpExchange& exchange) {
            const auto found = lists.find(exchange.target);
            return found == lists.end() ? test::HttpReply{404, {}, ""} : test::HttpReply{200, {}, found->second};
        });
        app = std::make_unique<AppModel>(prefs);
        app->updater().setup.installedVersion = "2.1.3"; // a beta build
        const std::string base = server->url("/");
        app->updater().setup.feeds = [base](UpdateTrack track) {
            // The base ends in the slash it was asked for; the last character is cut so that the
            // feed paths, which start with a slash as the map's keys do, don't get two.
            return UpdateFeed::feedURLs(track, base.substr(0, base.size() - 1), "com.gantrelle.roza");
        };
        model = std::make_unique<SettingsModel>(prefs, Channel::current(), app.get());
        model->effects = {};
        model->readPermissions = [](std::function<void(MacPermissions::States)>) {};
        // Stands in for the real dialog, which would wait for a click: it notes the question and
        // returns the answer at once.
        Dialogs::alertInterceptor = [this](const Dialogs::AlertText& alert) {
            asked.push_back(alert.message.toStdString());
            return answer;
        };
    }
    // The interceptor is static and captures this fixture, so it is cleared before anything else
    // goes. The settings model holds a bare pointer to the window model and must be freed first.
    void TearDown() override {
        Dialogs::alertInterceptor = nullptr;
        model.reset();
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KitClockTest::TearDown();
    }
    // A list offering one version for the platform the tests run on. Its download address gives no
    // release, so a test that starts the download ends in Updater::Failed.
    static std::string manifest(const std::string& version) {
        return R"({"version":")" + version + R"(","platforms":{")" + UpdateFeed::platformMember() +
               R"(":{"url":"http://127.0.0.1:9/none","signature":"s"}}})";
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& toast : model->toasts().stack()) texts.push_back(toast.text);
        return texts;
    }
    // The flag falling is not quite the end: the extra turns of the loop let work queued behind
    // it, such as a question or a toast, run before the test looks. A time-out is not reported
    // here; it shows in the caller's own checks.
    void waitForQuiet() {
        spinUntil([&] { return !model->account().checkingUpdates; }, 60000);
        spinFor(50);
    }

    std::filesystem::path folder;
    std::shared_ptr<Prefs> prefs;
    // Declared before the server and so destroyed after it: the server's handler reads this map.
    std::map<std::string, std::string> lists;
    std::unique_ptr<test::TestHttpServer> server;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<SettingsModel> model;
    std::vector<std::string> asked;
    // False is Cancel in the "Go back" question, true accepts it.
    bool answer = false;
};

TEST_F(AccountTabTest, GoingBackToAnOlderStableAsksFirstAndCancelKeepsBeta) {
    lists["/stable-tauri.json"] = manifest("2.0.0");
    lists["/beta-tauri.json"] = manifest("2.1.0");
    AccountState& account = model->account();
    ASSERT_TRUE(account.isBeta());
    account.setTrack(UpdateTrack::stable);
    waitForQuiet();
    // Nothing is stored at the start, though beta is in effect, so a stored "beta" can only come
    // from the cancelled switch putting the track back.
    spinUntil([&] { return prefs->value(PrefKeys::updateTrack) == JSONValue::string("beta"); }, 60000);
    waitForQuiet();
    EXPECT_EQ(asked, (std::vector<std::string>{"Go back to Stable v2.0?"}));
    EXPECT_EQ(prefs->value(PrefKeys::updateTrack), JSONValue::string("beta"));
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(account.isBeta());
}

TEST_F(AccountTabTest, GoBackDownloadsTheOlderReleaseAndSaysWhenItFails) {
    lists["/stable-tauri.json"] = manifest("2.0.0");
    answer = true;
    AccountState& account = model->account();
    account.setTrack(UpdateTrack::stable);
    spinUntil([&] { return std::holds_alternative<Updater::Failed>(app->updater().state()); }, 60000);
    spinFor(50);
    EXPECT_EQ(asked.size(), 1u);
    // The accepted switch stands even though the download failed; the button offers the download
    // again.
    EXPECT_EQ(prefs->value(PrefKeys::updateTrack), JSONValue::string("stable"));
    const auto shown = toasts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Couldn't download the update");
    EXPECT_EQ(account.updateStatus(), "Couldn't download the update");
    EXPECT_EQ(account.updateButtonTitle(), "Download update");
}

// A beta build on the stable track is offered the older stable release by a check alone: "Download
// update" downloads it at once, as any offer; the "Go back" question belongs to a track switch.
TEST_F(AccountTabTest, DownloadUpdateTakesAnOlderStableReleaseWithoutAsking) {
    lists["/stable-tauri.json"] = manifest("2.0.0");
    // Written straight to the preferences, not through setTrack, so no track switch takes place
    // and no question is due.
    prefs->set(PrefKeys::updateTrack, JSONValue::string("stable"));
    Updater& updater = app->updater();
    bool checked = false;
    updater.check([&] { checked = true; });
    ASSERT_TRUE(spinUntil([&] { return checked; }, 60000));
    // A step back because the offered 2.0.0 is older than the installed 2.1.3.
    ASSERT_TRUE(updater.isStepBack());
    AccountState& account = model->account();
    EXPECT_EQ(account.updateStatus(), "Stable v2.0 is available");
    ASSERT_EQ(account.updateButtonTitle(), "Download update");
    account.updateAction();
    EXPECT_TRUE(std::holds_alternative<Updater::Downloading>(updater.state()));
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<Updater::Failed>(updater.state()); }, 60000));
    spinFor(50);
    EXPECT_TRUE(asked.empty());
    // Here the failure is told by the status line alone, while after a track switch it also raises
    // a toast.
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(account.updateStatus(), "Couldn't download the update");
    EXPECT_EQ(prefs->value(PrefKeys::updateTrack), JSONValue::string("stable"));
}

TEST_F(AccountTabTest, TheSameTrackOrABusyRowDoesNothing) {
    lists["/beta-tauri.json"] = manifest("2.1.3");
    lists["/stable-tauri.json"] = manifest("2.0.0");
    AccountState& account = model->account();
    account.setTrack(UpdateTrack::beta); // already in effect
    EXPECT_FALSE(account.checkingUpdates);
    EXPECT_TRUE(prefs->value(PrefKeys::updateTrack).isNull());
    // Set by hand to make the row busy without a real check; the switch to stable must then leave
    // the preference unwritten.
    account.checkingUpdates = true;
    account.setTrack(UpdateTrack::stable);
    EXPECT_TRUE(prefs->value(PrefKeys::updateTrack).isNull());
    EXPECT_EQ(account.updateStatus(), "Checking\u2026");
    account.checkingUpdates = false;
    EXPECT_EQ(account.updateStatus(), "You're on the latest beta");
    EXPECT_EQ(account.trackNote(), "New things first. Sometimes rough.");
}

TEST_F(AccountTabTest, ThePaneFollowsTheUpdater) {
    AccountTab pane(*model);
    // The pane is checked with no turn of the loop in between, so it must follow a change of state
    // at once.
    app->updater().pretend(Updater::Downloading{24, 9.6, 40.0});
    EXPECT_EQ(pane.updateButton()->text(), "Downloading\u2026");
    EXPECT_FALSE(pane.updateButton()->isEnabled());
    app->updater().pretend(Updater::Ready{});
    EXPECT_EQ(pane.updateButton()->text(), "Restart now");
    EXPECT_TRUE(pane.updateButton()->isEnabled());
    EXPECT_EQ(model->account().updateStatus(), "Beta v1.15.3 is ready. Restart to use it.");
}

// A change of the preference from elsewhere (the welcome's "Let's get started") draws the switch again.
TEST_F(AccountTabTest, TheShareSwitchIsDrawnAgainWhenTheModelChanges) {
    AccountTab pane(*model);
    pane.resize(700, 900);
    pane.show();
    const QList<RozaSwitch*> switches = pane.findChildren<RozaSwitch*>();
    ASSERT_EQ(switches.size(), 1);
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    switches.front()->installEventFilter(&counter);
    // The first showing paints the switch too. Those paints are let through and the count set back
    // to zero, so that only a redraw caused by the change below is counted.
    spinFor(50);
    counter.paints = 0;
    // Flips whatever value is in effect, so it is a real change whichever way the default stands.
    model->set(PrefKeys::shareAnalytics, JSONValue::boolean(!prefs->flag(PrefKeys::shareAnalytics)));
    EXPECT_TRUE(spinUntil([&] { return counter.paints > 0; }, 5000));
    switches.front()->removeEventFilter(&counter);
}

// A build that names no signal service (a build from source) sends no usage signals: its switch reads
// off and cannot be turned on, whatever the setting holds, and its row says so.
TEST_F(AccountTabTest, TheShareSwitchOfABuildThatSendsNothingReadsOffAndSaysSo) {
    ASSERT_TRUE(Telemetry::endpoint().empty()) << "the tests' build names a signal service";
    // The setting is turned on first, so an off switch can only come from the build.
    model->set(PrefKeys::shareAnalytics, JSONValue::boolean(true));
    AccountTab pane(*model);
    const QList<RozaSwitch*> switches = pane.findChildren<RozaSwitch*>();
    ASSERT_EQ(switches.size(), 1);
    EXPECT_FALSE(switches.front()->isOn());
    EXPECT_FALSE(switches.front()->isEnabled());
    std::optional<QString> said;
    for (QWidget* child : pane.findChildren<QWidget*>())
        if (auto* row = dynamic_cast<SettingsRow*>(child); row && row->title() == "Share anonymous usage")
            said = row->sub();
    // "no row" tells a missing or renamed row apart from one with the wrong words.
    EXPECT_EQ(said.value_or("no row").toStdString(), "This build sends no usage signals");
}

TEST_F(AccountTabTest, TheRailsUpdateButtonIsNamedAfterTheUpdateStateAsItChanges) {
    SettingsRail rail(*model);
    QAbstractButton* button = rail.updateButton();
    EXPECT_EQ(button->accessibleName().toStdString(), model->account().updateStatus());
    app->updater().pretend(Updater::Downloading{24, 9.6, 40.0});
    EXPECT_EQ(button->accessibleName(), "Downloading\u2026 24%");
    app->updater().pretend(Updater::Ready{});
    EXPECT_EQ(button->accessibleName(), "Beta v1.15.3 is ready. Restart to use it.");
    model->account().checkingUpdates = true;
    // The flag is a plain field and tells nobody when it changes; raising the revision makes the
    // rail read the status again. The updater is still Ready here, so a running check takes
    // precedence in the name.
    model->bumpRevision();
    EXPECT_EQ(button->accessibleName(), "Checking\u2026");
}

} // namespace
} // namespace roza

namespace roza {
namespace {

TEST_F(AccountTabTest, TheVersionIsDrawnWithFiguresOfEqualWidth) {
    AccountTab pane(*model);
    // The label is found by its whole text, so this must be put together just as the pane does it:
    // channel name, a space, then the version label.
    const QString version = QString::fromStdString(
        model->channel().name + " " + SettingsTexts::versionLabel(SettingsModel::shortVersion(), model->channel().id));
    const ScreenText* shown = nullptr;
    for (const ScreenText* text : pane.findChildren<ScreenText*>())
        if (text->text() == version) shown = text;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->equalDigits());
}

} // namespace
} // namespace roza
