#pragma once

// The Capture pane: the four capture shortcuts with their recorders and the lines that say why a
// combination was refused, and what each of the three permissions capture needs comes to on this
// desktop: "Nothing to allow" with the check, or what the desktop does instead. No desktop here has a
// permission to give a program, so the rows have no button. When the bridge the browser extension talks
// to could not take its port, a section below says so.

#include "platform/MacPermission.h"

#include <QString>
#include <QWidget>

#include <map>
#include <optional>

namespace roza {

class SettingsModel;
class SettingsRow;

class CaptureTab : public QWidget {
public:
    explicit CaptureTab(SettingsModel& settings, QWidget* parent = nullptr);
    // Whether the row of a permission shows the check ("Nothing to allow") now (checks).
    bool showsAllowed(MacPermission permission) const;
    // The words the row of a permission shows now: its title, its line and its mark.
    MacPermissions::OnThisDesktop shown(MacPermission permission) const;
    // What the pane says of the browser extension's bridge: nothing while it listens, else why it cannot.
    std::optional<QString> bridgeTroubleShown() const;

private:
    void refresh();
    SettingsRow* permissionRow(MacPermission permission, const char* anchor, bool first);
    // Whether the tray shows the icon here: the desktop has a tray and the icon is turned on.
    bool trayShown() const;

    SettingsModel& settings_;
    struct Row {
        SettingsRow* row = nullptr;
        QWidget* control = nullptr;
        MacPermissions::OnThisDesktop words;
    };
    std::map<MacPermission, Row> permissions_;
    SettingsRow* troubleRow_ = nullptr;
    QWidget* troubleSection_ = nullptr;
    QString troubleText_;
};

} // namespace roza
