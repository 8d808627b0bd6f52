#pragma once

// The AI apps card of the AI settings: the four apps Roza sets up itself, the other MCP clients that
// have reached Roza, and the "Windsurf and other apps" fold for setting up any app by hand (copy the
// setup, the MCP address, the MCP key; make a new key). While it is on screen one timer ticks every
// 2 seconds and every row reads afresh. A change made by the card or a row raises its revision, which
// makes its content again.

#include "bridge/AIAccess.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

namespace roza {

class AIAppRow;
class ChatSettingsState;
class FoldRow;
class SettingsModel;
class SettingsRow;

// The other clients, one line each with its mark, its name and "Working" or when it was last used;
// no room at all when there are none.
class AIAppsList : public QWidget {
public:
    explicit AIAppsList(QWidget* parent = nullptr);
    void refresh(const std::vector<AIAccess::AppState>& states, double now);
    // The lines as shown: the name and the state words (checks).
    const std::vector<std::pair<std::string, std::string>>& lines() const { return shown_; }

private:
    std::vector<std::pair<std::string, std::string>> shown_;
};

class AIAppsCard : public QWidget {
public:
    AIAppsCard(SettingsModel& settings, ChatSettingsState& chat, QWidget* parent = nullptr);
    ~AIAppsCard() override;

    int revision() const { return revision_; }
    void raiseRevision();
    // One tick: every row and the list read again.
    void tick(double now);
    // Each asks the keyring aside; the toast tells the answer when it comes.
    void copyKey();
    void makeNewKey();

    const std::vector<AIAppRow*>& rows() const { return rows_; }
    AIAppsList* list() const { return list_; }
    FoldRow* fold() const { return fold_; }
    // The open fold's rows, empty while it is closed.
    const std::vector<SettingsRow*>& foldRows() const { return foldRows_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void rebuild();

    SettingsModel& settings_;
    ChatSettingsState& chat_;
    int ear_ = 0;
    int revision_ = 0;
    QWidget* content_ = nullptr;
    std::vector<AIAppRow*> rows_;
    AIAppsList* list_ = nullptr;
    FoldRow* fold_ = nullptr;
    std::vector<SettingsRow*> foldRows_;
    bool shownOpen_ = false;
    QTimer timer_;
};

} // namespace roza
