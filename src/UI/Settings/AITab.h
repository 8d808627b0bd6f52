#pragma once

// The AI pane of the settings window: "Ask AI in Roza", the chat services that answer Ask AI (ChatGPT
// and Claude, then Gemini and OpenRouter under "More services"), and "AI apps", the AI apps that
// reach the library through the MCP server and how far they may.

#include <QWidget>

#include <string>
#include <vector>

namespace roza {

class AIAccessCard;
class AIAppsCard;
class ChatSettingsState;
class FoldRow;
class ServiceRow;
class SettingsModel;

class AITab : public QWidget {
public:
    explicit AITab(SettingsModel& settings, QWidget* parent = nullptr);
    ~AITab() override;

    const std::vector<ServiceRow*>& serviceRows() const { return rows_; }
    FoldRow* moreFold() const { return more_; }
    AIAppsCard* appsCard() const { return apps_; }
    AIAccessCard* accessCard() const { return access_; }

private:
    // Makes the services card again when the rows it shows change.
    void follow();
    std::string shape() const;

    SettingsModel& settings_;
    ChatSettingsState& chat_;
    int ear_ = 0;
    QWidget* servicesHolder_ = nullptr;
    QWidget* servicesCard_ = nullptr;
    std::vector<ServiceRow*> rows_;
    FoldRow* more_ = nullptr;
    std::string shownShape_;
    AIAppsCard* apps_ = nullptr;
    AIAccessCard* access_ = nullptr;
};

} // namespace roza
