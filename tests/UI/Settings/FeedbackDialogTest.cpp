/*
 * Tests the feedback dialog from its opening to the answer to its post, with a recorder standing
 * in for the service. A test opens the dialog through the account state, or calls sendFeedback
 * directly; the recorder then keeps the body and its answer callback in posted, and the test calls
 * that callback with true or false to play the outcome. Dialogs run on the kit's stepped timers,
 * so each opening, press or cancel is followed by settle before its result is read.
 */
#include "support/KitClock.h"

#include "base/Digest.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/KitOverlay.h"
#include "kit/Toasts.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "UI/Settings/FeedbackDialog.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace roza {
namespace {

// One post as the recorder caught it. The callback is kept and not called, so a test can look at
// the state between the post and its answer, such as that no toast shows yet.
struct Posted {
    std::string body;
    Telemetry::Answered answered;
};

// Settings' account state over a visible window that stands for the settings window, its feedback
// going to a recorder that answers when told.
class FeedbackDialogTest : public KitClockTest {
protected:
    // The folder's fresh uuid keeps tests from reading each other's preferences. The permission
    // reader never calls back, so no state of the real desktop reaches the model.
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        folder = Places::temporary() / ("roza-feedback-dialog-" + uuidString());
        prefs = Prefs::open(folder / "prefs.json");
        model = std::make_unique<SettingsModel>(prefs, Channel::current(), nullptr);
        model->effects = {};
        model->readPermissions = [](std::function<void(MacPermissions::States)>) {};
        window.resize(760, 620);
        window.show();
        model->setWindow(&window);
        // The handler captures the fixture and answers nothing itself: a send stays pending until
        // a test calls posted[i].answered.
        model->account().feedbackPoster = [this](const std::string&, std::string body, Telemetry::Answered answered) {
            posted.push_back({std::move(body), std::move(answered)});
        };
    }
    // Open sessions are closed and settled while the model and window still exist. The model goes
    // next, before its folder is removed and before the window it was given is destroyed with the
    // fixture. The error code keeps a failed removal from throwing.
    void TearDown() override {
        for (const auto& session : Dialogs::openSessions()) session->close();
        settle();
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KitClockTest::TearDown();
    }
    // The zero step runs what is already due, and the 0.3 s step carries on what that started.
    // Deferred deletes are sent by hand because processEvents alone does not deliver them here;
    // without this, body() could still find the content of a dialog that has closed.
    static void settle() {
        KitTimers::advance(0);
        KitTimers::advance(0.3);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Null when the window holds no dialog content. If there are several, the last one found is
    // taken.
    FeedbackBody* body() const {
        auto bodies = window.findChildren<FeedbackBody*>();
        return bodies.empty() ? nullptr : bodies.back();
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& toast : model->toasts().stack()) texts.push_back(toast.text);
        return texts;
    }

    std::filesystem::path folder;
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> model;
    QWidget window;
    std::vector<Posted> posted;
};

TEST_F(FeedbackDialogTest, SendFeedbackAsksWhatToImproveAndSendsThePickedTopicsWithTheWords) {
    model->account().openFeedback();
    settle();
    ASSERT_TRUE(Dialogs::isShowing(&window));
    EXPECT_EQ(Dialogs::lastTitle(), "What should we improve?");
    FeedbackBody* shown = body();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->field()->placeholder(), "Write your feedback");
    EXPECT_TRUE(shown->field()->placeholderShown());
    EXPECT_EQ(shown->field()->editor()->accessibleName(), "Feedback");
    EXPECT_EQ(shown->counterText(), "0/1100");

    shown->chip("Speed")->click();
    shown->chip("Tray")->click();
    EXPECT_EQ(shown->draft()->topics(), "Speed, Tray");
    shown->field()->editor()->setText(QString(1500, 'x'));
    EXPECT_EQ(shown->field()->text().size(), 1100); // cut in the field too
    EXPECT_EQ(shown->counterText(), "1100/1100");
    // The spaces at both ends are there to be trimmed: the posted message below is "Boards open
    // slowly" without them.
    shown->field()->editor()->setText("  Boards open slowly  ");

    auto sessions = Dialogs::openSessions();
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0]->buttons().size(), 1u);
    EXPECT_EQ(sessions[0]->buttons()[0].title, "Send");
    sessions[0]->press(0);
    settle();
    EXPECT_FALSE(Dialogs::isShowing(&window));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].body.find(R"("message":"Boards open slowly")"), std::string::npos) << posted[0].body;
    EXPECT_NE(posted[0].body.find(R"("topic":"Speed, Tray")"), std::string::npos) << posted[0].body;
    EXPECT_NE(posted[0].body.find(R"("type":"Roza.feedback.sent")"), std::string::npos);

    // "Feedback sent" only once the service took it.
    EXPECT_TRUE(toasts().empty());
    // The toast is there as soon as the callback returns, so no settle comes between.
    posted[0].answered(true);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Feedback sent"});
}

TEST_F(FeedbackDialogTest, EscapeClosesWithoutSendingAndTheNextOpeningStartsAfresh) {
    model->account().openFeedback();
    settle();
    body()->chip("AI")->click();
    // Cancelling drops the picked chip, unlike a failed send, whose draft is kept.
    Dialogs::openSessions().at(0)->cancel();
    settle();
    EXPECT_FALSE(Dialogs::isShowing(&window));
    EXPECT_TRUE(posted.empty());
    model->account().openFeedback();
    settle();
    ASSERT_NE(body(), nullptr);
    EXPECT_TRUE(body()->draft()->picked().empty());
}

TEST_F(FeedbackDialogTest, FeedbackThatWasNotTakenSaysSoAndTryAgainSendsItAgain) {
    AccountState& account = model->account();
    account.sendFeedback(std::string("Other"), "Hello");
    ASSERT_EQ(posted.size(), 1u);
    posted[0].answered(false); // no service, or it refused
    ASSERT_EQ(toasts(), std::vector<std::string>{"Couldn't send feedback"});
    // A copy, so its id and texts stay usable whatever performing the action does to the stack.
    const Toasts::Toast failed = model->toasts().stack().back();
    EXPECT_EQ(failed.tone, ToastTone::error);
    EXPECT_EQ(failed.actionTitle, "Try again");
    model->toasts().perform(failed.id);
    ASSERT_EQ(posted.size(), 2u);
    // The whole body is compared, so the retry must repeat the first post exactly.
    EXPECT_EQ(posted[1].body, posted[0].body);
}

// A send that did not go through loses nothing: the next opening of the dialog shows the chips and
// the words that were sent, also once the toast has gone; once a send goes through, the next opening
// starts afresh.
TEST_F(FeedbackDialogTest, WhatASendThatDidNotGoThroughHeldStaysForTheNextOpening) {
    AccountState& account = model->account();
    account.openFeedback();
    settle();
    ASSERT_NE(body(), nullptr);
    body()->chip("Library")->click();
    body()->field()->editor()->setText("Boards forget their order");
    Dialogs::openSessions().at(0)->press(0); // Send
    settle();
    ASSERT_EQ(posted.size(), 1u);
    posted[0].answered(false);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Couldn't send feedback"});
    KitTimers::advance(7); // the toast has gone, its Try again with it
    settle();
    EXPECT_TRUE(toasts().empty());

    account.openFeedback();
    settle();
    ASSERT_NE(body(), nullptr);
    EXPECT_EQ(body()->field()->text(), "Boards forget their order");
    EXPECT_EQ(body()->draft()->picked(), std::vector<std::string>{"Library"});
    Dialogs::openSessions().at(0)->press(0); // Send again, and this time it goes through
    settle();
    ASSERT_EQ(posted.size(), 2u);
    // Nothing was edited after reopening, so equal bodies show that the restored draft carries
    // both the chip and the words.
    EXPECT_EQ(posted[1].body, posted[0].body);
    posted[1].answered(true);
    EXPECT_EQ(account.unsentFeedback(), nullptr);

    account.openFeedback();
    settle();
    ASSERT_NE(body(), nullptr);
    EXPECT_TRUE(body()->draft()->picked().empty());
    EXPECT_EQ(body()->field()->text(), "");
}

TEST_F(FeedbackDialogTest, NothingToSendPostsNothingAndOffersTryAgain) {
    // With no topic, a message of only spaces and a line break counts as empty, and the failure
    // toast shows without any post.
    model->account().sendFeedback(std::nullopt, " \n ");
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(toasts(), std::vector<std::string>{"Couldn't send feedback"});
    // A chip alone is enough.
    model->account().sendFeedback(std::string("Speed"), "");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].body.find(R"("message":"")"), std::string::npos);
}

TEST_F(FeedbackDialogTest, WithNoWindowToHoldItNothingShows) {
    bool sent = false;
    // With the fixture's window hidden as well as the parent null, the dialog has no visible
    // window of the test's to fall back on.
    window.hide();
    presentFeedbackDialog(nullptr, [&](std::optional<std::string>, std::string) { sent = true; });
    settle();
    EXPECT_TRUE(Dialogs::openSessions().empty());
    EXPECT_FALSE(sent);
}

} // namespace
} // namespace roza
