#pragma once

// The settings' sync card under "Sync" in the Library pane: while sync is off, the place to sync
// with (and "Turn on sync" once one is picked) and joining a synced library; while it uploads or
// downloads, the bar with its counts and Pause; while it is on, the status words with their action,
// this computer's row, a row per other computer with its menu, adding another library and leaving.
// It keeps nothing of its own: whenever the sync settings state changes it is filled again from it,
// its rows' texts updated in place while the set of rows stays the same (same phase, place picked or
// not, as many other computers, an action or Pause, the same line colour) and laid out anew only when
// that set changes. It looks around each time it is shown. `SyncMacRow` is one computer's row.

#include "UI/Menu/MenuEntry.h"
#include "UI/Model/plain/SyncStatusWords.h"
#include "UI/Settings/plain/SyncSettingsRules.h"
#include "UI/Settings/SettingsControls.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace roza {

class ElidedText;
class ProgressBarView;
class SettingsMenuButton;
class SettingsModel;
class SyncSettingsState;

class SyncMacRow : public QWidget {
public:
    using Menu = std::function<std::vector<MenuEntry>(QWidget* window)>;
    SyncMacRow(QString name, QString line, bool thisMac, Menu menu, SettingsModel* settings, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    const QString& line() const { return line_; }
    // In place, while the card keeps its rows.
    void setName(const QString& name);
    void setLine(const QString& line);
    void setMenu(Menu menu) { menu_ = std::move(menu); }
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
    ElidedText* nameText_ = nullptr;
    ElidedText* lineText_ = nullptr;
    SettingsButton* button_ = nullptr;
};

class SyncCard : public QWidget {
public:
    SyncCard(SettingsModel& settings, SyncSettingsState& sync, QWidget* parent = nullptr);

    // Fills the card from the state: its rows kept while their set is unchanged, else made anew.
    void rebuild();
    // How many times the rows were made anew (checks).
    int layouts() const { return layouts_; }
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
    // What decides the set of rows; the texts in them do not.
    struct Rows {
        SyncPhase::Kind phase = SyncPhase::Kind::off;
        bool placePicked = false;
        std::size_t otherMacs = 0;
        bool statusAction = false;
        bool attention = false;
        bool operator==(const Rows&) const = default;
    };
    Rows rowsNow() const;
    void makeRows(const Rows& rows);
    void fill();
    void addRow(QWidget* row);
    SettingsRow* addSettingsRow(const char* anchor, bool first, QWidget* control, const ColourToken* colour,
                                QString title = {}, std::optional<QString> sub = QString());
    SettingsButton* actionButton(const QString& title, SettingsButton::Kind kind, std::function<void()> action);

    SettingsModel& settings_;
    SyncSettingsState& sync_;
    SettingsCard* card_ = nullptr;
    QWidget* rows_ = nullptr;
    std::optional<Rows> laidOut_;
    int layouts_ = 0;
    // The rows' parts whose texts follow the state.
    SettingsRow* topRow_ = nullptr; // progress, place or status
    ProgressBarView* bar_ = nullptr;
    ElidedText* progressLine_ = nullptr;
    SettingsMenuButton* placeButton_ = nullptr;
    SettingsButton* statusButton_ = nullptr;
    SyncStatusWords::Action statusAction_ = SyncStatusWords::Action::resume;
    std::vector<SyncMacRow*> macRows_;         // this computer's first
    std::vector<SettingsButton*> actsButtons_; // enabled once the flows are there
};

} // namespace roza
