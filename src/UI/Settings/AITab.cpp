/*
 * Lays out the AI pane once and from then on remakes just its services card. The chat state drives
 * this: each notice from it runs follow, which boils the fold's state and the service ids down to
 * one string and compares that with the string of the card on show. The fold's callback only
 * writes to the chat state and leaves the card alone. The apps and access cards are made once and
 * are not touched by follow.
 */
#include "UI/Settings/AITab.h"

#include "kit/design/IconDrawing.h"
#include "kit/Discard.h"
#include "UI/Settings/AIAccessCard.h"
#include "UI/Settings/AIAppsCard.h"
#include "UI/Settings/FoldRow.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/ServiceRow.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QVBoxLayout>

#include <algorithm>

namespace roza {

namespace {

// The array's length is part of the parameter's type, so an id list that grows past two stops
// compiling until this signature changes.
bool isOneOf(const std::string& id, const std::string_view (&ids)[2]) {
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

} // namespace

AITab::AITab(SettingsModel& settings, QWidget* parent) : QWidget(parent), settings_(settings), chat_(settings.chat()) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);

    servicesHolder_ = new QWidget;
    auto* holder = new QVBoxLayout(servicesHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new SettingsSection(QString("Ask AI in Roza"), &IconDrawing::sparkle(),
                                         QString("Pick the AI that answers when you ask about your saves."),
                                         servicesHolder_));

    auto* appsColumn = new QWidget;
    auto* apps = new QVBoxLayout(appsColumn);
    apps->setContentsMargins(0, 0, 0, 0);
    apps->setSpacing(0);
    apps_ = new AIAppsCard(settings_, chat_);
    access_ = new AIAccessCard(settings_);
    apps->addWidget(apps_);
    apps->addWidget(access_);
    stack->addWidget(new SettingsSection(QString("AI apps"), &IconDrawing::connector(),
                                         QString("Let the AI apps on this computer look through your saves."),
                                         appsColumn));
    stack->addStretch(1);
    // Comes after the holder and its layout exist, because follow puts the card into them; the
    // call below makes the first card without waiting for a notice.
    ear_ = chat_.observe([this] { follow(); });
    follow();
}

// The observer captures this pane, so it has to be taken off before the pane is gone.
AITab::~AITab() { chat_.stopObserving(ear_); }

std::string AITab::shape() const {
    // With the fold closed and services a and b the result is "closed:a,b,"; a new order of the
    // same services counts as a change too.
    std::string shape = chat_.moreOpen() ? "open:" : "closed:";
    for (const auto& service : chat_.services()) shape += service.id + ",";
    return shape;
}

void AITab::follow() {
    const std::string now = shape();
    // The stored shape starts empty while a real one begins with "open:" or "closed:", so the
    // first call gets past this test and builds.
    if (now == shownShape_) {
        if (more_) more_->setOpen(chat_.moreOpen());
        return;
    }
    shownShape_ = now;
    discardWidget(servicesHolder_->layout(), servicesCard_);
    // These pointers belong to the discarded card's rows and must not outlive it.
    rows_.clear();
    auto* card = new SettingsCard;
    servicesCard_ = card;
    bool first = true;
    for (const auto& service : chat_.services()) {
        if (!isOneOf(service.id, ChatSettingsState::kMainIds)) continue;
        auto* row = new ServiceRow(settings_, chat_, service.id, first);
        rows_.push_back(row);
        card->addWidget(row);
        first = false;
    }
    more_ = new FoldRow(
        &settings_, "More services", "Gemini, OpenRouter", chat_.moreOpen(),
        [this](bool open) { chat_.setMoreOpen(open); }, std::string("aiMore"));
    card->addWidget(more_);
    if (chat_.moreOpen())
        for (const auto& service : chat_.services()) {
            if (!isOneOf(service.id, ChatSettingsState::kMoreIds)) continue;
            // The fold row stands above these, so none of them is the card's first row.
            auto* row = new ServiceRow(settings_, chat_, service.id, false);
            rows_.push_back(row);
            card->addWidget(row);
        }
    servicesHolder_->layout()->addWidget(card);
}

} // namespace roza
