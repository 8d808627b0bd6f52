/*
 * Fills the card with an empty-state view whose extra content is a fixed-width column of two
 * buttons. The first button performs the settings command, the second goes through checkAgain to
 * the model. The model is held by reference, so it has to outlive the card.
 */
#include "UI/Chat/ChatSetupCard.h"

#include "kit/ScreenKit.h"
#include "kit/Sounds.h"
#include "prefs/Command.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Empty/EmptyStateView.h"

#include <QVBoxLayout>

namespace roza {

namespace {

ScreenButtonStyle cardButton() {
    ScreenButtonStyle style;
    style.kind = ScreenButtonStyle::Kind::secondary;
    style.height = 36;
    style.corner = 999;
    style.text = TextStyle::headline;
    style.fullWidth = true;
    style.sides = 16;
    style.edge = true;
    return style;
}

} // namespace

ChatSetupCard::ChatSetupCard(ChatScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("chatSetupCard");
    setAccessibleName(QStringLiteral("Set up Chat"));
    auto* column = new QWidget;
    column->setMaximumWidth(200);
    column->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    openSettings_ = new ScreenButton(QStringLiteral("Open Settings"), cardButton(), column);
    checkAgain_ = new ScreenButton(QStringLiteral("Check again"), cardButton(), column);
    for (ScreenButton* button : {openSettings_, checkAgain_}) {
        // Neither a click nor the Tab key moves focus to these buttons.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    // Sets minimum and maximum width alike, so the column stays 200 wide however narrow the button
    // titles are.
    column->setFixedWidth(200);
    connect(openSettings_, &QAbstractButton::clicked, this, [] { Command::perform(Command::settings); });
    connect(checkAgain_, &QAbstractButton::clicked, this, [this] { checkAgain(); });
    const EmptyScreen screen{"chat-setup", "Set up chat",
                             "Add your ChatGPT, Claude or Gemini key in Settings to start asking",
                             std::string("Open Settings")};
    view_ = new EmptyStateView(
        screen, true, column, [] {}, this);
}

void ChatSetupCard::checkAgain() {
    model_.refreshPhase();
    // The phase is read straight after the refresh, so the sound plays only if the model is ready
    // by then.
    if (model_.phase() != ChatPhase::ready) return;
    Sounds::onMain([](Sounds& sounds) { sounds.playEvent(Sounds::Event::inlineSuccess); });
}

// The card has no layout of its own, so the view follows its size only through this.
void ChatSetupCard::resizeEvent(QResizeEvent*) { view_->setGeometry(rect()); }

} // namespace roza
