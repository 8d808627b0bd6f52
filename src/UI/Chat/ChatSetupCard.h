#pragma once

// The middle of the Ask AI rail while no chat service is ready: "Set up chat", a line saying a key
// is needed, "Open Settings" and "Check again", which asks the phase again (with the success sound
// when a service is ready now).

#include <QWidget>

namespace roza {

class ChatScreenModel;
class EmptyStateView;
class ScreenButton;

class ChatSetupCard : public QWidget {
    Q_OBJECT
public:
    explicit ChatSetupCard(ChatScreenModel& model, QWidget* parent = nullptr);

    ScreenButton* openSettingsButton() const { return openSettings_; }
    ScreenButton* checkAgainButton() const { return checkAgain_; }
    EmptyStateView* view() const { return view_; }
    // "Check again": asks the phase; a ready service plays the success sound once.
    void checkAgain();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ChatScreenModel& model_;
    EmptyStateView* view_;
    ScreenButton* openSettings_;
    ScreenButton* checkAgain_;
};

} // namespace roza
