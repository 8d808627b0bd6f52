/*
 * Builds the Account pane's three cards once, then keeps them current through refresh, which runs
 * at the end of the constructor and on each change signal of the settings model. Data goes one way
 * round: a control's callback writes to the account state or a preference, and refresh copies the
 * state's texts and enabled flags back into the controls. The callbacks hold the model through a
 * guarded pointer and do nothing once it is gone.
 */
#include "UI/Settings/AccountTab.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/ScreenKit.h"
#include "prefs/PrefKeys.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Settings/ChoiceControls.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "updates/Telemetry.h"
#include "updates/UpdateFeed.h"

#include <QPointer>
#include <QVBoxLayout>

namespace roza {

namespace {

// Packs the options that the rows of this pane share; first is true for the top row of each card,
// and the control is shown in the row.
SettingsRow* row(SettingsModel& settings, const QString& title, const QString& sub, const char* anchor, bool first,
                 QWidget* control) {
    SettingsRow::Options options;
    options.sub = sub;
    options.anchor = anchor;
    options.first = first;
    return new SettingsRow(&settings, title, options, control);
}

QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

AccountTab::AccountTab(SettingsModel& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);
    // Becomes null by itself when the model is destroyed, which is why each callback below tests
    // it before use.
    QPointer<SettingsModel> held(&settings);
    AccountState& account = settings.account();

    // Updates.
    track_ = new SettingsSegmented({{"stable", "Stable"}, {"beta", "Beta"}}, account.isBeta() ? "beta" : "stable",
                                   "Get updates from", [held](const std::string& id) {
                                       // The id is turned into a track first: a name the feed does
                                       // not know gives no track, and the setting stays as it was.
                                       if (!held) return;
                                       if (const auto track = UpdateFeed::trackNamed(id))
                                           held->account().setTrack(*track);
                                   });
    update_ = new SettingsButton(q(account.updateButtonTitle()), SettingsButton::Kind::primary);
    connect(update_, &SettingsButton::clicked, this, [held] {
        if (held) held->account().updateAction();
    });
    ScreenSpots::mark(track_, "settings-track");
    ScreenSpots::mark(update_, "settings-update");
    auto* updatesCard = new SettingsCard;
    trackRow_ = row(settings, "Get updates from", q(account.trackNote()), "updateTrack", true, track_);
    updateRow_ = row(settings, "Update", q(account.updateStatus()), "updates", false, update_);
    updatesCard->addRow(trackRow_);
    updatesCard->addRow(updateRow_);
    stack->addWidget(new SettingsSection("Updates", &IconDrawing::update(), std::nullopt, updatesCard));

    // Account.
    auto* version = new ScreenText(q(settings.channel().name + " " +
                                     SettingsTexts::versionLabel(SettingsModel::shortVersion(), settings.channel().id)),
                                   TextStyle::bodyEmphasis, Colours::gray11);
    version->setOneLine(true);
    version->setEqualDigits(true);
    feedback_ = new SettingsButton("Send feedback", SettingsButton::Kind::primary);
    connect(feedback_, &SettingsButton::clicked, this, [held] {
        if (held) held->account().openFeedback();
    });
    copy_ = new SettingsButton("Copy", SettingsButton::Kind::primary);
    connect(copy_, &SettingsButton::clicked, this, [held] {
        if (held) held->account().copyDiagnostics();
    });
    auto* accountCard = new SettingsCard;
    accountCard->addRow(row(settings, "Version", "The build on this computer", "version", true, version));
    accountCard->addRow(row(settings, "Send feedback", "Tell us what to fix. Only what you type is sent.", "feedback",
                            false, feedback_));
    accountCard->addRow(
        row(settings, "Copy diagnostics", "Versions and recent crash notes, for support", "diagnostics", false, copy_));
    stack->addWidget(new SettingsSection("Account", &IconDrawing::user(), std::nullopt, accountCard));

    // Privacy. A build that names no signal service sends nothing, whatever the setting holds: its
    // switch reads off there and cannot be turned on, as the tray's does on a desktop without a tray.
    const bool sends = !Telemetry::endpoint().empty();
    // Whether the build sends is found out once, when the pane is made, and copied into both
    // callbacks. Reading gives false without it even when the stored preference is true, and
    // writing then leaves that preference untouched.
    share_ = new RozaSwitch({[held, sends] { return sends && held && held->flag(PrefKeys::shareAnalytics); },
                             [held, sends](bool on) {
                                 if (held && sends) held->set(PrefKeys::shareAnalytics, JSONValue::boolean(on));
                             }},
                            "Share anonymous usage");
    // The callbacks already refuse without an endpoint; this also makes the switch look and act
    // disabled.
    share_->setEnabled(sends);
    auto* privacyCard = new SettingsCard;
    privacyCard->addRow(row(settings, "Share anonymous usage",
                            sends ? "Counts only, never your library" : "This build sends no usage signals",
                            "shareAnalytics", true, share_));
    stack->addWidget(new SettingsSection("Privacy", &IconDrawing::eye(), std::nullopt, privacyCard));

    connect(&settings, &SettingsModel::changed, this, &AccountTab::refresh);
    // Needed once by hand: the buttons' enabled states are set nowhere else, so without this call
    // they would wait for the first change of the model.
    refresh();
}

// Reads everything from the account state again and stores nothing, so it can run any number of
// times. It needs all the controls and rows made, so the constructor connects and calls it last.
void AccountTab::refresh() {
    AccountState& account = settings_.account();
    const bool disabled = account.updateButtonDisabled();
    // Setting the choice from here does not call its pick callback, so showing the stored track
    // cannot loop back into setTrack.
    track_->setSelected(account.isBeta() ? "beta" : "stable");
    // The track choice is locked together with the update button, so the track cannot be switched
    // from here while the button is off.
    track_->setEnabled(!disabled);
    update_->setText(q(account.updateButtonTitle()));
    update_->setEnabled(!disabled);
    // The new title can be wider or narrower than the last one, so the layout is told to ask for
    // the button's size again.
    update_->updateGeometry();
    trackRow_->setSub(q(account.trackNote()));
    updateRow_->setSub(q(account.updateStatus()));
    // Off while a copy is under way, so a second one cannot be started from this button.
    copy_->setEnabled(!account.copying);
    // The switch reads the preference as it paints: a change made elsewhere (the welcome) shows at once.
    share_->update();
}

} // namespace roza
