/*
 * Builds the card of AI apps: one row for each app Roza sets up, a list of other clients, and a
 * fold with the means to set up an app by hand. Two paths keep it current. A tick, from the timer
 * or from a settings change, refreshes the rows and the list in place; rebuild throws the content
 * away and makes it again when the fold opens or closes, or when a revision is raised. The timer
 * runs only while the card is visible. Keyring work is done aside and returns through QPointers,
 * since the card or the settings may have gone by then.
 */
#include "UI/Settings/AIAppsCard.h"

#include "base/Clock.h"
#include "base/RelativeTime.h"
#include "bridge/MCPStdio.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/ScreenKit.h"
#include "kit/Toasts.h"
#include "platform/SecretStore.h"
#include "UI/Settings/AIAccessCard.h"
#include "UI/Settings/AIAppRow.h"
#include "UI/Settings/FoldRow.h"
#include "UI/Settings/Logos.h"
#include "UI/Settings/plain/AIAppStatus.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace roza {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// A client's 16-point mark: the logo of the service it belongs to, else the sparkle.
class AIAppMark : public QWidget {
public:
    AIAppMark(std::string name, QWidget* parent) : QWidget(parent), name_(std::move(name)) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = Colours::secondaryInk.color();
        const auto logo = aiAppServiceMark(name_);
        // The sparkle stands in both when the name belongs to no service and when the logo cannot
        // be painted.
        if (!logo || !Logos::paint(painter, rect(), *logo, ink))
            Icon{IconDrawing::sparkle(), 16, false}.paint(painter, rect(), ink);
    }

private:
    std::string name_;
};

} // namespace

// --- the other clients -------------------------------------------------------------------------------

AIAppsList::AIAppsList(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);
    setVisible(false);
}

void AIAppsList::refresh(const std::vector<AIAccess::AppState>& states, double now) {
    // The words are worked out first and compared with those on screen, so most of the work is
    // skipped on a tick that changes nothing.
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<bool> live;
    for (const AIAccess::AppState& state : otherAIClients(states)) {
        // A client that has asked something is dated by that; one that has only been seen is dated
        // by when it was seen.
        lines.emplace_back(state.name,
                           state.live ? "Working" : "Used " + relativeTimeText(state.asked.value_or(state.seen), now));
        live.push_back(state.live);
    }
    // The live flags need no comparison of their own: a live line reads "Working" and any other
    // begins with "Used ", so a change of state changes the words. With no clients at first, both
    // sides are empty and the list stays hidden as the constructor left it.
    if (lines == shown_) return;
    shown_ = lines;
    auto* stack = static_cast<QVBoxLayout*>(layout());
    discardLayoutWidgets(stack);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new AIAppMark(lines[i].first, line));
        auto* name = new ScreenText(qText(lines[i].first), TextStyle::body, Colours::gray12, line);
        name->setOneLine(true);
        // As wide as its words while they fit; a longer name ends in an ellipsis, so the state words
        // keep their place inside the card.
        name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        row->addWidget(name);
        // The stretch takes the spare width and pushes the state to the right edge; the fixed 8
        // points keep a gap when a long name leaves nothing to stretch.
        row->addStretch(1);
        row->addSpacing(8);
        if (live[i]) {
            row->addWidget(new SettingsCheck("Working", line));
        } else {
            auto* words = new ScreenText(qText(lines[i].second), TextStyle::caption, Colours::gray10, line);
            words->setOneLine(true);
            words->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its words
            row->addWidget(words);
        }
        // A screen reader reads the line as one element, its parts combined in its name.
        for (QWidget* part : line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) AccessibleRole::hide(part);
        AccessibleRole::set(line, QAccessible::StaticText);
        line->setAccessibleName(qText(lines[i].first + ", " + lines[i].second));
        stack->addWidget(line);
    }
    // Follows the number of lines both ways, so the list and its margins take no room in the card
    // once the last client is gone.
    setVisible(!lines.empty());
}

// --- the card ------------------------------------------------------------------------------------------

AIAppsCard::AIAppsCard(SettingsModel& settings, ChatSettingsState& chat, QWidget* parent)
    : QWidget(parent), settings_(settings), chat_(chat) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Only the interval is set here; showEvent starts the timer.
    timer_.setInterval(2000);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(wallSeconds()); });
    // A new access level changes every row's control at once, not at the next tick.
    connect(&settings_, &SettingsModel::changed, this, [this] { tick(wallSeconds()); });
    ear_ = chat_.observe([this] {
        // The chat state may report other changes too, so the card is rebuilt only when the fold
        // differs from what is drawn.
        if (chat_.othersOpen() != shownOpen_) rebuild();
    });
    rebuild();
}

// The observer captures this card, so it has to be taken off before the card goes.
AIAppsCard::~AIAppsCard() { chat_.stopObserving(ear_); }

void AIAppsCard::raiseRevision() {
    ++revision_;
    // A row raises it from its own handler: the card is made again once that handler is over.
    QPointer<AIAppsCard> held(this);
    QTimer::singleShot(0, this, [held] {
        if (held) held->rebuild();
    });
}

void AIAppsCard::rebuild() {
    // Recorded before anything is built: the observer compares against it, and the fold section
    // below is made from it.
    shownOpen_ = chat_.othersOpen();
    discardWidget(nullptr, content_);
    // Both lists point at widgets of the content just discarded. They are emptied before new rows
    // come in, so that the next tick refreshes only rows that are on the card.
    rows_.clear();
    foldRows_.clear();
    auto* card = new SettingsCard;
    content_ = card;
    bool first = true;
    for (AIAppSetup::App app : AIAppSetup::allApps()) {
        // A row reads its own status while it is constructed, so it needs no refresh here, unlike
        // the list below.
        auto* row = new AIAppRow(settings_, app, first, [this] { raiseRevision(); });
        rows_.push_back(row);
        card->addWidget(row);
        first = false;
    }
    // In the card before it fills: a list that shows its lines while it has no parent is a window.
    list_ = new AIAppsList;
    card->addWidget(list_);
    list_->refresh(AIAccess::shared().appStates(wallSeconds()), wallSeconds());
    fold_ = new FoldRow(
        &settings_, "Windsurf and other apps", "Set up by hand", shownOpen_,
        [this](bool open) { chat_.setOthersOpen(open); }, std::string("aiOthers"));
    card->addWidget(fold_);
    if (shownOpen_) {
        // Adds one row of the open fold to the card and notes it in foldRows_.
        const auto foldRow = [&](const QString& title, const QString& sub, const char* anchor, QWidget* control) {
            SettingsRow::Options options;
            options.sub = sub;
            options.anchor = anchor;
            auto* row = new SettingsRow(&settings_, title, options, control);
            foldRows_.push_back(row);
            card->addRow(row);
        };
        const auto button = [&](const QString& title, std::function<void()> action) {
            auto* made = new SettingsButton(title, SettingsButton::Kind::secondary);
            connect(made, &QAbstractButton::clicked, this, std::move(action));
            return made;
        };
        // The setup text is asked for on the click, not when the card is built, so the copy holds
        // what is current at that moment. The address below is copied the same way.
        foldRow("Windsurf and others", "Paste into the app's list of tools", "aiAppsSetup",
                button("Copy setup", [this] { copyForApps(settings_, AIAppSetup::setupJSON(), "Setup copied"); }));
        auto* pair = new QWidget;
        auto* line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(
            button("Copy address", [this] { copyForApps(settings_, MCPStdio::localURL(), "Address copied"); }));
        line->addWidget(button("Copy key", [this] { copyKey(); }));
        foldRow("Apps that ask for an address", qText(MCPStdio::localURL()), "aiAppsKey", pair);
        foldRow("Key got out?", "Cancels the old key. Apps connected above keep working.", "aiAppsNewKey",
                button("Make a new key", [this] { makeNewKey(); }));
    }
    layout()->addWidget(card);
}

// Uses one moment for all rows and the list, so their relative times agree with each other.
void AIAppsCard::tick(double now) {
    for (AIAppRow* row : rows_) row->refresh(now);
    if (list_) list_->refresh(AIAccess::shared().appStates(now), now);
}

void AIAppsCard::copyKey() {
    AIAccess::shared();
    QPointer<SettingsModel> settings(&settings_);
    // The first function fetches the key away from the main thread, the second copies it as a
    // secret, and the last one tells the person when the keyring is slow. The key can still arrive
    // after that toast and is then copied as usual.
    SecretStore::aside<std::optional<std::string>>([] { return AIAccess::mcpKey(true); },
                                                   [settings](std::optional<std::string> key) {
                                                       // No key to be had copies nothing: the copy
                                                       // routine empties the clipboard and says so.
                                                       if (settings)
                                                           copyForApps(*settings, key.value_or(""), "Key copied",
                                                                       CopiedText::secret);
                                                   },
                                                   [settings] {
                                                       if (settings) waitForKeyring(*settings);
                                                   });
}

void AIAppsCard::makeNewKey() {
    AIAccess::shared();
    // Held apart from the settings because each is needed for something else: the card to be made
    // again, the settings for the toast, which still appears when only the card has gone.
    QPointer<AIAppsCard> card(this);
    QPointer<SettingsModel> settings(&settings_);
    SecretStore::aside<bool>([] { return AIAccess::makeMCPKey().has_value(); },
                             [card, settings](bool made) {
                                 // Raised only for a key that was made; after a failure the card
                                 // stays as it is and only the error toast appears.
                                 if (made && card) card->raiseRevision();
                                 if (!settings) return;
                                 if (made)
                                     settings->toasts().show("New key made", ToastTone::success, std::nullopt, 2.0);
                                 else
                                     settings->toasts().show("Couldn't make a new key", ToastTone::error,
                                                             std::string("Got it"), 6.0);
                             },
                             [settings] {
                                 if (settings) waitForKeyring(*settings);
                             });
}

void AIAppsCard::showEvent(QShowEvent* event) {
    // Each tick reads every app's state again, which is worth doing only while someone can see the
    // result.
    timer_.start();
    QWidget::showEvent(event);
}

void AIAppsCard::hideEvent(QHideEvent* event) {
    // A hidden card still hears settings changes and the fold's state through its connections;
    // only the regular ticks stop.
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace roza
