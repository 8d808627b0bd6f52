#include "UI/Settings/CaptureTab.h"

#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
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
        options.anchor = shortcut.id;
        options.first = first;
        auto* note = new ShortcutNoteLine(shortcut.id, settings.shortcuts(), TextStyle::caption);
        // The line takes room only while it has something to say.
        const auto follow = [note] { note->setVisible(note->line().has_value()); };
        connect(&settings.shortcuts(), &ShortcutsState::revisionChanged, note, follow);
        connect(&settings.shortcuts(), &ShortcutsState::recordingChanged, note, follow);
        follow();
        options.below = note;
        auto* recorder = new ShortcutRecorder(shortcut.id, "Capture " + shortcut.title, settings.shortcuts());
        keys->addRow(new SettingsRow(&settings, QString::fromStdString(shortcut.title), options, recorder));
        first = false;
    }
    stack->addWidget(new SettingsSection(QString("Shortcuts"), &IconDrawing::keyboard(), std::nullopt, keys));

    auto* access = new SettingsCard;
    access->addRow(permissionRow(MacPermission::screenRecording, "Screen Recording",
                                 "Needed to capture an area or the screen", "screen", true));
    access->addRow(permissionRow(MacPermission::accessibility, "Accessibility", "Needed for shortcuts in any app",
                                 "accessibility", false));
    access->addRow(permissionRow(MacPermission::notifications, "Notifications",
                                 "Optional. For capture and update alerts.", "notifications", false));
    stack->addWidget(new SettingsSection(QStringLiteral("Permissions"), &IconDrawing::lock(), std::nullopt, access));
    stack->addStretch(1);

    // Back from another app, the recorders and notes read the stored shortcuts again.
    QPointer<SettingsModel> held(&settings);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [held](Qt::ApplicationState state) {
        if (held && state == Qt::ApplicationActive) held->shortcuts().reread();
    });
    connect(&settings, &SettingsModel::changed, this, &CaptureTab::refresh);
    refresh();
}

SettingsRow* CaptureTab::permissionRow(MacPermission permission, const char* title, const char* sub, const char* anchor,
                                       bool first) {
    auto* control = new QWidget;
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    auto* allowed = new SettingsCheck("Allowed", control);
    auto* allow = new SettingsButton("Allow", SettingsButton::Kind::primary, false, control);
    QPointer<SettingsModel> held(&settings_);
    connect(allow, &QAbstractButton::clicked, this, [held, permission] {
        if (held) held->allow(permission);
    });
    line->addWidget(allowed);
    line->addWidget(allow);
    SettingsRow::Options options;
    options.sub = QString(sub);
    options.anchor = anchor;
    options.first = first;
    auto* row = new SettingsRow(&settings_, QString(title), options, control);
    permissions_[permission] = {row, allow, allowed};
    return row;
}

bool CaptureTab::showsAllowed(MacPermission permission) const {
    const auto found = permissions_.find(permission);
    return found != permissions_.end() && !found->second.allowed->isHidden();
}

void CaptureTab::refresh() {
    for (auto& [permission, row] : permissions_) {
        const bool granted = settings_.permissions().granted(permission);
        row.allowed->setVisible(granted);
        row.allow->setVisible(!granted);
        row.row->control()->adjustSize();
    }
}

} // namespace roza
