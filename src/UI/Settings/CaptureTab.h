#pragma once

// The Capture pane: the four capture shortcuts with their recorders and the lines that say why a
// combination was refused, and what each of the three permissions capture needs comes to on this
// desktop: "Nothing to allow" with the check, or what the desktop does instead. No desktop here has a
// permission to give a program, so the rows have no button.

#include "platform/MacPermission.h"

#include <QWidget>

#include <map>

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

private:
    void refresh();
    SettingsRow* permissionRow(MacPermission permission, const char* anchor, bool first);

    SettingsModel& settings_;
    struct Row {
        SettingsRow* row = nullptr;
        QWidget* control = nullptr;
        MacPermissions::OnThisDesktop words;
    };
    std::map<MacPermission, Row> permissions_;
};

} // namespace roza
