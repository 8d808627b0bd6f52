#pragma once

// The Capture pane: the four capture shortcuts with their recorders and the lines that say why a
// combination was refused, and the three desktop permissions capture needs, each "Allowed" or with
// an Allow button that opens the desktop's own settings.

#include "platform/MacPermission.h"

#include <QWidget>

#include <map>

namespace roza {

class SettingsModel;
class SettingsRow;

class CaptureTab : public QWidget {
public:
    explicit CaptureTab(SettingsModel& settings, QWidget* parent = nullptr);
    // Whether the row of a permission shows "Allowed" now (checks).
    bool showsAllowed(MacPermission permission) const;

private:
    void refresh();
    SettingsRow* permissionRow(MacPermission permission, const char* title, const char* sub, const char* anchor,
                               bool first);

    SettingsModel& settings_;
    struct Row {
        SettingsRow* row = nullptr;
        QWidget* allow = nullptr;
        QWidget* allowed = nullptr;
    };
    std::map<MacPermission, Row> permissions_;
};

} // namespace roza
