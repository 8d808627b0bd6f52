#pragma once

// The Account pane: Updates (the track choice and the one update button), Account (the version,
// Send feedback, Copy diagnostics) and Privacy (anonymous usage). It keeps no state of its own:
// every text comes from the account state and is read again whenever the settings model's revision
// moves, which the updater's every change moves too.

#include <QWidget>

class QLabel;

namespace roza {

class RozaSwitch;
class SettingsButton;
class SettingsModel;
class SettingsRow;
class SettingsSegmented;

class AccountTab : public QWidget {
public:
    explicit AccountTab(SettingsModel& settings, QWidget* parent = nullptr);

    SettingsSegmented* trackChoice() const { return track_; }
    SettingsButton* updateButton() const { return update_; }
    SettingsButton* copyButton() const { return copy_; }
    SettingsButton* feedbackButton() const { return feedback_; }
    void refresh();

private:
    SettingsModel& settings_;
    SettingsRow* trackRow_ = nullptr;
    SettingsRow* updateRow_ = nullptr;
    SettingsSegmented* track_ = nullptr;
    SettingsButton* update_ = nullptr;
    SettingsButton* feedback_ = nullptr;
    SettingsButton* copy_ = nullptr;
    RozaSwitch* share_ = nullptr;
};

} // namespace roza
