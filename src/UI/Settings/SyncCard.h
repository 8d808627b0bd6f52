#pragma once

// The settings' sync card under "Sync" in the Library pane: while sync is off, the place to sync
// with (and "Turn on sync" once one is picked) and joining a synced library; while it uploads or
// downloads, the bar with its counts and Pause; while it is on, the status words with their action,
// this computer's row, a row per other computer with its menu, adding another library and leaving.
// It keeps nothing of its own: it is laid out again from the sync settings state whenever that
// changes, and looks around each time it is shown. `SyncMacRow` is one computer's row.

#include "UI/Menu/MenuEntry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace roza {

class ElidedText;
class SettingsButton;
class SettingsCard;
class SettingsModel;
class SyncSettingsState;

class SyncMacRow : public QWidget {
public:
    using Menu = std::function<std::vector<MenuEntry>(QWidget* window)>;
    SyncMacRow(QString name, QString line, bool thisMac, Menu menu, SettingsModel* settings, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    const QString& line() const { return line_; }
    bool thisMac() const { return thisMac_; }
    // The row's menu button; none on this computer's row.
    SettingsButton* menuButton() const { return button_; }
    // Opens the row's menu under its button; whether a menu is open afterwards.
    bool openMenu();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    QString line_;
    bool thisMac_;
    Menu menu_;
    QPointer<SettingsModel> settings_;
    SettingsButton* button_ = nullptr;
};

class SyncCard : public QWidget {
public:
    SyncCard(SettingsModel& settings, SyncSettingsState& sync, QWidget* parent = nullptr);

    // Lays the rows out again from the state.
    void rebuild();
    // What the card shows now (checks and pictures): each row's title and line, in order.
    struct Shown {
        QString title;
        QString line;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown() const;
    std::vector<SyncMacRow*> macRows() const;
    // The buttons' titles, in order.
    std::vector<QString> buttonTitles() const;

protected:
    void showEvent(QShowEvent*) override;

private:
    void addRow(QWidget* row);

    SettingsModel& settings_;
    SyncSettingsState& sync_;
    SettingsCard* card_ = nullptr;
    QWidget* rows_ = nullptr;
};

} // namespace roza
