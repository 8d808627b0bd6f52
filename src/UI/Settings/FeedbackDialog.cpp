#include "UI/Settings/FeedbackDialog.h"

#include "design/Colours.h"
#include "design/TextStyle.h"
#include "UI/Dialogs/Dialogs.h"
#include "UI/Dialogs/RozaDialog.h"
#include "UI/Kit/FlowRowsLayout.h"
#include "UI/Kit/Tooltips.h"
#include "UI/Menu/MenuController.h"
#include "UI/Screens/ScreenKit.h"
#include "UI/Settings/plain/FeedbackDraft.h"
#include "UI/Settings/SettingsControls.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace roza {

namespace {

// The dialog's content over its draft: the chips, then the text with its counter.
class FeedbackBody : public QWidget {
public:
    explicit FeedbackBody(std::shared_ptr<FeedbackDraft> draft) : draft_(std::move(draft)) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(16);
        auto* chips = new QWidget;
        auto* flow = new FlowRowsLayout(8, chips);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const std::string& title : FeedbackDraft::chips()) {
            auto* chip = new SettingsButton(QString::fromStdString(title), SettingsButton::Kind::secondary);
            flow->addWidget(chip);
            chips_[title] = chip;
            connect(chip, &SettingsButton::clicked, this, [this, title] {
                draft_->toggle(title);
                refresh();
            });
        }
        stack->addWidget(chips);

        auto* textBlock = new QVBoxLayout;
        textBlock->setSpacing(6);
        textBlock->addWidget(new ScreenText("Anything else? (optional)", TextStyle::bodyEmphasis, Colours::gray12));
        SettingsField::Options options;
        options.placeholder = "Write your feedback";
        options.height = 36;
        options.style = TextStyle::body;
        options.accessibility = "Feedback";
        options.onSubmit = [] {};
        field_ = new SettingsField(
            QString(), [this](const QString& text) { typed(text); }, options);
        textBlock->addWidget(field_);
        counter_ = new ScreenText(QString(), TextStyle::caption, Colours::gray10);
        counter_->setOneLine(true);
        textBlock->addWidget(counter_, 0, Qt::AlignRight);
        stack->addLayout(textBlock);
        refresh();
    }

private:
    void typed(const QString& text) {
        if (draft_->setText(text.toStdString())) {
            // Over the limit: the field shows what was kept, the caret at its end.
            const QString kept = QString::fromStdString(draft_->text());
            field_->editor()->setText(kept);
            field_->editor()->setCursorPosition(int(kept.size()));
        }
        refresh();
    }

    void refresh() {
        for (auto& [title, chip] : chips_) {
            const bool picked = draft_->isPicked(title);
            chip->setKind(picked ? SettingsButton::Kind::primary : SettingsButton::Kind::secondary);
        }
        counter_->setText(QString::fromStdString(draft_->counter()));
    }

    std::shared_ptr<FeedbackDraft> draft_;
    std::map<std::string, SettingsButton*> chips_;
    SettingsField* field_ = nullptr;
    ScreenText* counter_ = nullptr;
};

} // namespace

void presentFeedbackDialog(QWidget* window, FeedbackSend send) {
    auto draft = std::make_shared<FeedbackDraft>();
    QWidget* host = window ? window : Dialogs::hostWindow();
    QWidget* content = host ? Dialogs::contentView(host) : nullptr;
    if (!content) return;
    MenuController::shared().closeAll(false);
    Tooltips::shared().hide();
    const std::string title = "What should we improve?";
    std::vector<DialogButton> buttons{
        DialogButton::make("Send", DialogButton::Style::primary, [draft, send = std::move(send)] {
            if (send) send(draft->topics(), draft->text());
        })};
    Dialogs::show(
        content, title, std::move(buttons), 0, true, [] {},
        [&](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog(QString::fromStdString(title), std::nullopt, WindowFit::Rule{360}, true, session,
                                  new FeedbackBody(draft));
        });
}

} // namespace roza
