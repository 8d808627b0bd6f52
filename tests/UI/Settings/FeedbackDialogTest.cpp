#include "support/KitClock.h"

#include "app/plain/Prefs.h"
#include "base/Digest.h"
#include "platform/Places.h"
#include "UI/Dialogs/Dialogs.h"
#include "UI/Kit/DialogSession.h"
#include "UI/Settings/FeedbackDialog.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

class FeedbackDialogTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        folder = Places::temporary() / ("roza-feedback-dialog-" + uuidString());
        window = std::make_unique<SettingsWindow>(Prefs::open(folder / "prefs.json"));
        window->settings().readPermissions = [](std::function<void(MacPermissions::States)>) {};
        window->resize(760, 620);
        window->show();
    }
    void TearDown() override {
        window.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KitClockTest::TearDown();
    }
    SettingsButton* chip(const QString& title) const {
        // The settings controls carry no meta-object of their own: each widget is told by its C++ type.
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (auto* button = dynamic_cast<SettingsButton*>(widget); button && button->text() == title) return button;
        return nullptr;
    }

    std::filesystem::path folder;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(FeedbackDialogTest, SendHandsOverThePickedTopicsAndTheTextWithinItsLimit) {
    std::optional<std::pair<std::optional<std::string>, std::string>> sent;
    presentFeedbackDialog(window.get(), [&](const std::optional<std::string>& topics, const std::string& text) {
        sent = std::make_pair(topics, text);
    });
    EXPECT_EQ(Dialogs::lastTitle(), "What should we improve?");
    ASSERT_TRUE(chip("Speed") && chip("Menu bar") && chip("AI"));
    chip("AI")->click();
    chip("Speed")->click();
    chip("AI")->click();
    chip("Menu bar")->click();
    SettingsField* feedback = nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<SettingsField*>(widget)) feedback = found; // the dialog's is made last
    ASSERT_TRUE(feedback);
    QLineEdit* field = feedback->editor();
    field->setText(QString(1500, 'a'));
    EXPECT_EQ(field->text().size(), 1100);
    const auto sessions = Dialogs::openSessions();
    ASSERT_FALSE(sessions.empty());
    sessions.back()->press(0);
    spinUntil([&] { return sent.has_value(); }, 2000);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->first, std::optional<std::string>("Speed, Menu bar"));
    EXPECT_EQ(sent->second, std::string(1100, 'a'));
}

TEST_F(FeedbackDialogTest, CancellingSendsNothing) {
    bool sent = false;
    presentFeedbackDialog(window.get(), [&](const std::optional<std::string>&, const std::string&) { sent = true; });
    const auto sessions = Dialogs::openSessions();
    ASSERT_FALSE(sessions.empty());
    sessions.back()->cancel();
    spinFor(300);
    EXPECT_FALSE(sent);
}

} // namespace
} // namespace roza
