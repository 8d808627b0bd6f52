#pragma once

// The settings' sync card under "Sync" in the Library pane: while sync is off, the place to sync
// with (and "Turn on sync" once one is picked) and joining a synced library; while it uploads or
// downloads, the bar with its counts and Pause; while it is on, the status words with their action,
// this computer's row, a row per other computer with its menu, adding another library and leaving.
// It keeps nothing of its own: whenever the sync settings state changes it is filled again from it,
// its rows' texts updated in place while the set of rows stays the same (same phase, place picked or
// not, as many other computers, an action or Pause, the same line colour). The last few sets of rows
// stay alive, hidden, so a change back to one of them (sync turned on and off, a pause) shows its
// rows again without laying their texts out anew; a set not kept is made. While the card shows, the
// sets a person can reach next from the one shown (a place picked, sync turned on, the upload done,
// a pause and its resume) are made ahead, hidden, on an idle turn of the event loop, one a turn, so
// that step shows rows already made. It looks around each time it is shown. `SyncMacRow` is one
// computer's row.

#include "kit/menu/MenuEntry.h"
#include "model/plain/SyncStatusWords.h"
#include "UI/Settings/plain/SyncSettingsRules.h"
#include "UI/Settings/SettingsControls.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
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

    // Fills the card from the state: the rows of its set shown (kept, or made when not kept), and
    // their texts updated.
    void rebuild();
    // How many times the card showed another set of rows (kept or made), how many sets it made, and
    // how many it holds, the one shown included (checks).
    int layouts() const { return layouts_; }
    int setsMade() const { return setsMade_; }
    std::size_t keptSets() const { return sets_.size(); }
    // The sets of rows kept alive besides the one shown, the most recent first.
    static constexpr std::size_t kKeptSets = 4;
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
    // The join button of the rows shown, while sync is off (checks).
    SettingsMenuButton* joinButton() const { return sets_.front()->joinButton; }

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
    // One set of rows, in a box of its own, and its parts whose texts follow the state.
    struct RowSet {
        Rows rows;
        QWidget* box = nullptr;
        SettingsRow* topRow = nullptr; // progress, place or status
        ProgressBarView* bar = nullptr;
        ElidedText* progressLine = nullptr;
        SettingsMenuButton* placeButton = nullptr;
        SettingsMenuButton* joinButton = nullptr;
        SettingsButton* statusButton = nullptr;
        SyncStatusWords::Action statusAction = SyncStatusWords::Action::resume;
        std::vector<SyncMacRow*> macRows;         // this computer's first
        std::vector<SettingsButton*> actsButtons; // enabled once the flows are there
    };
    Rows rowsNow() const;
    // The sets of rows a person can reach in one step from `rows`, the likeliest first.
    std::vector<Rows> nextRows(const Rows& rows) const;
    // The set of rows shown for `rows`, kept or made, the others hidden.
    void showRows(const Rows& rows);
    // Makes, hidden, the first set reachable next from the one shown that the card does not hold,
    // and asks for another idle turn while one is left.
    void makeNextRows();
    // Adds a made set to the card, hidden unless it is the one shown.
    void addSet(std::unique_ptr<RowSet> set, std::size_t at);
    std::unique_ptr<RowSet> makeRows(const Rows& rows);
    void fill();
    void addRow(QWidget* row);
    SettingsRow* addSettingsRow(const char* anchor, bool first, QWidget* control, const ColourToken* colour,
                                QString title = {}, std::optional<QString> sub = QString());
    SettingsButton* actionButton(const QString& title, SettingsButton::Kind kind, std::function<void()> action);

    SettingsModel& settings_;
    SyncSettingsState& sync_;
    SettingsCard* card_ = nullptr;
    QWidget* rows_ = nullptr;
    int layouts_ = 0;
    int setsMade_ = 0;
    std::vector<std::unique_ptr<RowSet>> sets_; // the one shown first, then the most recently shown
    RowSet* making_ = nullptr;                  // the set `addRow` and `actionButton` fill
    QTimer* makeNext_ = nullptr;                // an idle turn for `makeNextRows`
};

} // namespace roza
