#pragma once

// How far AI apps may reach the library, as the settings show and change it: the access card with
// its menu of the three levels, the one write of the level, and the copy routine behind every copy
// button of the AI apps section (the text on the clipboard and a toast that says so, with a word when
// access is Off). A copied secret (the MCP key) carries the hint that tells clipboard managers to
// leave it out, and leaves the clipboard 60 s later unless something else was copied since.

#include "kit/menu/MenuEntry.h"
#include "UI/Settings/plain/AIAccessLevel.h"

#include <QWidget>

#include <string>
#include <vector>

namespace roza {

class SettingsModel;
class SettingsMenuButton;
class SettingsRow;

// Writes the level: a key is made, aside, when none is stored (Off never touches it), then, once the
// keyring has answered, "aiAccess", then "aiAccessSave", each through the settings model. A later
// choice wins over one still waiting.
void setAIAccessLevel(SettingsModel& settings, AIAccessLevel level);

enum class CopiedText { plain, secret };
// Puts the text on the clipboard and shows the toast; an empty text clears the clipboard and says
// "Couldn't copy". The level is never written here.
void copyForApps(SettingsModel& settings, const std::string& text, const std::string& message,
                 CopiedText kind = CopiedText::plain);
// The toast of a keyring that has not answered within its patience (the answer still comes after).
void waitForKeyring(SettingsModel& settings);
// A copied key is marked so that clipboard managers keep no copy, and cleared after 60 s if it is still
// there: the desktops' clipboard managers write their history to disk as it stands.
inline constexpr double kSecretClipboardSeconds = 60;
// The clipboard's format that asks clipboard managers not to keep a copy.
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

// The access card's three-entry menu, the current level on.
std::vector<MenuEntry> aiAccessMenu(SettingsModel& settings);

class AIAccessCard : public QWidget {
public:
    explicit AIAccessCard(SettingsModel& settings, QWidget* parent = nullptr);
    SettingsMenuButton* menuButton() const { return button_; }
    SettingsRow* row() const { return row_; }

private:
    void refresh();

    SettingsModel& settings_;
    SettingsRow* row_ = nullptr;
    SettingsMenuButton* button_ = nullptr;
};

} // namespace roza
