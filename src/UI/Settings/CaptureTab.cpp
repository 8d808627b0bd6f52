/*
 * Builds the shortcut rows, the permission rows and the browser extension section once, then lets
 * refresh bring the changing parts up to date. It runs at the end of the constructor, when the
 * settings model changes and when the shortcuts' revision moves. The words of each permission row
 * are kept in a map, which tells refresh what to redraw and answers the questions the pane is
 * asked from outside. Coming back to the app makes the shortcuts read their stored values again.
 */
#include "UI/Settings/CaptureTab.h"

#include "bridge/CaptureCommands.h"
#include "desktop/Permissions.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/ScreenKit.h"
#include "kit/ShortcutRecorder.h"
#include "kit/ShortcutsState.h"
#include "prefs/ShortcutRules.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace roza {

CaptureTab::CaptureTab(SettingsModel& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);

    auto* keys = new SettingsCard;
    bool first = true;
    for (const auto& shortcut : ShortcutRules::shortcuts()) {
        SettingsRow::Options options;
        options.sub = QString::fromStdString(shortcut.sub);
        // The shortcut's id does three jobs: it anchors the row, and it ties both the note and the
        // recorder to the same shortcut.
        options.anchor = shortcut.id;
        options.first = first;
        auto* note = new ShortcutNoteLine(shortcut.id, settings.shortcuts(), TextStyle::caption);
        // The line takes room only while it has something to say, and while what it said fades out.
        note->roomChanged = [note] { note->setVisible(note->takesRoom()); };
        // Run once by hand so that a note with nothing to say starts out hidden instead of waiting
        // for its first change.
        note->roomChanged();
        options.below = note;
        auto* recorder = new ShortcutRecorder(shortcut.id, "Capture " + shortcut.title, settings.shortcuts());
        keys->addRow(new SettingsRow(&settings, QString::fromStdString(shortcut.title), options, recorder));
        first = false;
    }
    stack->addWidget(new SettingsSection(QString("Shortcuts"), &IconDrawing::keyboard(), std::nullopt, keys));

    auto* access = new SettingsCard;
    access->addRow(permissionRow(MacPermission::screenRecording, "screen", true));
    access->addRow(permissionRow(MacPermission::accessibility, "accessibility", false));
    access->addRow(permissionRow(MacPermission::notifications, "notifications", false));
    stack->addWidget(new SettingsSection(QStringLiteral("Permissions"), &IconDrawing::lock(), std::nullopt, access));

    // Said here, once, when the bridge the browser extension talks to could not take its port: the
    // line in the system log reaches nobody who did not start Roza from a terminal, and the extension
    // itself can only say it found nothing.
    auto* extension = new SettingsCard;
    SettingsRow::Options troubleOptions;
    troubleOptions.anchor = "browserExtension";
    troubleOptions.first = true;
    troubleRow_ = new SettingsRow(&settings, QStringLiteral("Browser extension"), troubleOptions,
                                  new ScreenText(QStringLiteral("Not connected"), TextStyle::callout, Colours::gray10));
    // The row is kept so that refresh can fill in its second line with the reason; the control
    // beside it stays the same.
    extension->addRow(troubleRow_);
    troubleSection_ =
        new SettingsSection(QStringLiteral("Browser extension"), &IconDrawing::cursor(), std::nullopt, extension);
    stack->addWidget(troubleSection_);
    stack->addStretch(1);

    // Back from another app, the recorders and notes read the stored shortcuts again.
    QPointer<SettingsModel> held(&settings);
    // The signal comes for each change of the application's state, so leaving the app is filtered
    // out below. The pane as context ends the connection with it, and the guarded pointer covers a
    // model that goes first.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [held](Qt::ApplicationState state) {
        if (held && state == Qt::ApplicationActive) held->shortcuts().reread();
    });
    connect(&settings, &SettingsModel::changed, this, &CaptureTab::refresh);
    // A key recorded or cleared in the rows above changes what the shortcuts' permission row says.
    connect(&settings.shortcuts(), &ShortcutsState::revisionChanged, this, &CaptureTab::refresh);
    // Has to come last: it uses the trouble row and its section and walks the permission map, all
    // of which are filled in above.
    refresh();
}

// Makes a row with an empty holder as its control. The mark is put into the holder by refresh,
// which can then swap it without making the row again.
SettingsRow* CaptureTab::permissionRow(MacPermission permission, const char* anchor, bool first) {
    const MacPermissions::OnThisDesktop words = MacPermissions::onThisDesktop(
        permission, settings_.permissions().states, trayShown(), settings_.shortcuts().onCount() > 0);
    SettingsRow::Options options;
    // Built from pointer and length, so the text does not have to end in a null character.
    options.sub = QString::fromUtf8(words.line.data(), qsizetype(words.line.size()));
    options.anchor = anchor;
    options.first = first;
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* row = new SettingsRow(&settings_, QString::fromUtf8(words.title.data(), qsizetype(words.title.size())),
                                options, holder);
    // Control stays null and the words stay blank on purpose: the null control is what makes the
    // first refresh fill the row, even if the real words were to equal blank ones.
    permissions_[permission] = {row, nullptr, {}};
    return row;
}

// Read afresh at each call, so switching the icon on or off changes the permission words at the
// next refresh.
bool CaptureTab::trayShown() const { return Permissions::session().tray && settings_.flag(PrefKeys::menuBarIcon); }

// Answers from the words stored by the last refresh, not from a new look at the desktop.
bool CaptureTab::showsAllowed(MacPermission permission) const { return shown(permission).nothingToAllow; }

MacPermissions::OnThisDesktop CaptureTab::shown(MacPermission permission) const {
    const auto found = permissions_.find(permission);
    // A permission without a row gives blank words, not an error.
    return found == permissions_.end() ? MacPermissions::OnThisDesktop{} : found->second.words;
}

std::optional<QString> CaptureTab::bridgeTroubleShown() const {
    // isHidden tells of this section's own hiding, not of whether the pane is on screen, so the
    // answer holds while another pane is showing too.
    if (troubleSection_->isHidden()) return std::nullopt;
    return troubleText_;
}

void CaptureTab::refresh() {
    // The bridge starts after the window: a trouble found later shows at the next refresh.
    const std::optional<BridgeTrouble> trouble = bridgeTrouble();
    troubleText_ = trouble ? QString::fromStdString(bridgeTroubleText(*trouble)) : QString();
    troubleRow_->setSub(trouble ? std::optional<QString>(troubleText_) : std::nullopt);
    // With no trouble the whole section goes, heading included, and the layout closes the gap.
    troubleSection_->setVisible(trouble.has_value());
    for (auto& [permission, row] : permissions_) {
        const MacPermissions::OnThisDesktop words = MacPermissions::onThisDesktop(
            permission, settings_.permissions().states, trayShown(), settings_.shortcuts().onCount() > 0);
        // Rows whose words are the same keep their widget; only a changed row, or one that has no
        // mark yet, goes on.
        if (row.control && words == row.words) continue;
        row.words = words;
        const QString mark = QString::fromUtf8(words.mark.data(), qsizetype(words.mark.size()));
        QWidget* holder = row.row->control();
        // Deleting a widget also takes it out of its layout, so the holder has one mark at a time.
        // On the first pass the pointer is null and this does nothing.
        delete row.control;
        // The two marks are different widget types, so a change replaces the widget instead of
        // setting its text. The casts give both branches one common type.
        row.control = words.nothingToAllow
                          ? static_cast<QWidget*>(new SettingsCheck(mark, holder))
                          : static_cast<QWidget*>(new ScreenText(mark, TextStyle::callout, Colours::gray10, holder));
        holder->layout()->addWidget(row.control);
        // The new mark may have another width, so the holder is resized to it at once.
        holder->adjustSize();
        row.row->setSub(QString::fromUtf8(words.line.data(), qsizetype(words.line.size())));
    }
}

} // namespace roza
