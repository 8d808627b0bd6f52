#pragma once

// Settings' feedback dialog: "What should we improve?" over the settings window, nine topic chips
// that toggle (wrapping into rows 8 points apart), a field for the words with its live count out of
// 1100, and one button, Send. It sends nothing itself: Send closes the dialog and hands the topics
// and the words to its caller. Escape, the close mark and a click beside the card close it unsent.

#include "UI/Settings/plain/FeedbackDraft.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class DialogText;
class SettingsButton;
class SettingsField;

// The dialog's content: the chips above the words, its field and the counter.
class FeedbackBody : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackBody(std::shared_ptr<FeedbackDraft> draft, QWidget* parent = nullptr);
    ~FeedbackBody() override;

    const std::shared_ptr<FeedbackDraft>& draft() const { return draft_; }
    SettingsButton* chip(std::string_view title) const;
    SettingsField* field() const { return field_; }
    QString counterText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    int chipsHeight(int width) const;

    std::shared_ptr<FeedbackDraft> draft_;
    std::vector<SettingsButton*> chips_;
    DialogText* label_ = nullptr;
    SettingsField* field_ = nullptr;
    QWidget* counter_ = nullptr;
};

// Called with the topics (none when no chip is picked) and the words as typed.
using FeedbackSend = std::function<void(std::optional<std::string> topics, std::string text)>;

// Shows the dialog over `window`, else over the window dialogs go into; with no such window nothing
// shows and `send` is never called. It shows `draft` as it stands (a fresh one when none), and what is
// picked and written there stays in it.
void presentFeedbackDialog(QWidget* window, FeedbackSend send, std::shared_ptr<FeedbackDraft> draft = nullptr);

} // namespace roza
