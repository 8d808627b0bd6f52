#pragma once

// One chat service of the AI settings: its logo tile, name and status line, the buttons that fit
// (Get a key and Paste key; or Added, Use and the more menu), the note of its last action under it,
// and the model editor while it is open. Every action is the pane state's; the row redraws itself
// from the state whenever it changes. Also the two small pieces rows are made of: the provider tile
// and the note line.

#include "kit/menu/MenuEntry.h"
#include "UI/Settings/plain/ChatSettingsState.h"

#include <QPointer>
#include <QWidget>

#include <string>

namespace roza {

class ScreenText;
class SettingsButton;
class SettingsField;
class SettingsModel;
class SettingsRow;

// A 28-point tile with a service's or an app's logo (the sparkle glyph when it has none): blue while
// active, else the card fill with the secondary ink.
class ProviderTile : public QWidget {
public:
    ProviderTile(std::string id, bool active, QWidget* parent = nullptr);
    void setActive(bool active);
    bool active() const { return active_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string id_;
    bool active_;
};

// A note under a row: grey, or red for an error; wraps.
class NoteLine : public QWidget {
public:
    explicit NoteLine(QWidget* parent = nullptr);
    // Hides the line when there is no note.
    void setNote(const std::optional<ChatSettingsState::Note>& note);
    const std::optional<ChatSettingsState::Note>& note() const { return note_; }

protected:
    // A row lays its title block out at its preferred height: the note asks for the lines it wraps to.
    void resizeEvent(QResizeEvent*) override;

private:
    void fitHeight();

    std::optional<ChatSettingsState::Note> note_;
    ScreenText* plain_;
    ScreenText* error_;
};

class ServiceRow : public QWidget {
public:
    ServiceRow(SettingsModel& settings, ChatSettingsState& chat, const std::string& id, bool first,
               QWidget* parent = nullptr);
    ~ServiceRow() override;

    const std::string& id() const { return id_; }
    // Reads the state again: status line, controls, note, the editor.
    void refresh();
    SettingsRow* row() const { return row_; }
    // The model editor under the row while it is open; none while it is closed.
    QWidget* editor() const { return editor_; }
    // The row's buttons by their titles as shown now (checks).
    QStringList buttonTitles() const;
    SettingsButton* button(const QString& title) const;
    // Opens the row's "more" menu under its button.
    void openMenu();

private:
    void rebuildControls(const ChatSettingsState::Service& service);
    void makeEditor();
    void dropEditor();

    SettingsModel& settings_;
    ChatSettingsState& chat_;
    std::string id_;
    int ear_ = 0;
    SettingsRow* row_ = nullptr;
    ProviderTile* tile_ = nullptr;
    NoteLine* note_ = nullptr;
    QWidget* controls_ = nullptr;
    SettingsButton* more_ = nullptr;
    QWidget* editor_ = nullptr;
    SettingsField* field_ = nullptr;
    SettingsButton* save_ = nullptr;
    bool menuOpen_ = false;
    std::string shownControls_;
};

// The menu entries of a state's row menu.
std::vector<MenuEntry> serviceMenuEntries(ChatSettingsState& chat, const std::string& id);

} // namespace roza
