#include "UI/Settings/SyncCard.h"

#include "design/Colours.h"
#include "design/IconDrawing.h"
#include "design/TextStyle.h"
#include "UI/Kit/MacIcon.h"
#include "UI/Settings/ElidedText.h"
#include "UI/Settings/ProgressBarView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SyncSettingsState.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace roza {

namespace {

QString text(const std::string& words) { return QString::fromStdString(words); }

constexpr double kIconSize = 16;
constexpr int kPadding = 16;

} // namespace

// --- one computer's row ------------------------------------------------------------------------------

SyncMacRow::SyncMacRow(QString name, QString line, bool thisMac, Menu menu, SettingsModel* settings, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), line_(std::move(line)), thisMac_(thisMac), menu_(std::move(menu)),
      settings_(settings) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding + int(kIconSize) + 8, kPadding, kPadding, kPadding);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new ElidedText(name_, TextStyle::bodyEmphasis, Colours::gray12, Qt::ElideRight, this), 0);
    if (thisMac_) top->addWidget(new SettingsBadge(QStringLiteral("This computer"), SettingsBadge::Tone::info, this));
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(new ElidedText(line_, TextStyle::caption, Colours::gray10, Qt::ElideRight, this));
    row->addLayout(column, 1);
    if (menu_) {
        button_ = new SettingsButton(QString(), SettingsButton::Kind::ghost, true, this);
        button_->setIcon(&IconDrawing::more());
        button_->setAccessibleName(QStringLiteral("Actions for ") + name_);
        connect(button_, &QAbstractButton::clicked, this, [this] { openMenu(); });
        row->addWidget(button_, 0, Qt::AlignVCenter);
    }
}

bool SyncMacRow::openMenu() {
    if (!menu_ || !button_) return false;
    QWidget* window = settings_ ? settings_->window() : nullptr;
    return SettingsMenuButton::openUnder(menu_(window), button_, settings_);
}

void SyncMacRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacKind kind = thisMac_ ? MacKind::current() : MacKind::named(name_.toStdString()).value_or(MacKind::other);
    const QRectF frame(kPadding, (height() - kIconSize) / 2, kIconSize, kIconSize);
    MacIcon{kind, kIconSize}.paint(painter, frame);
}

// --- the card --------------------------------------------------------------------------------------------

SyncCard::SyncCard(SettingsModel& settings, SyncSettingsState& sync, QWidget* parent)
    : QWidget(parent), settings_(settings), sync_(sync) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new SettingsCard;
    outer->addWidget(card_);
    rows_ = new QWidget;
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    card_->addWidget(rows_);
    connect(&sync_, &SyncSettingsState::changed, this, &SyncCard::rebuild);
    rebuild();
}

void SyncCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync_.lookAround();
}

void SyncCard::addRow(QWidget* row) { rows_->layout()->addWidget(row); }

void SyncCard::rebuild() {
    discardLayoutWidgets(rows_->layout());
    SettingsModel* settings = &settings_;
    SyncSettingsState* sync = &sync_;
    const bool acts = sync_.canAct();
    const auto row = [&](const std::string& title, std::optional<std::string> sub, const char* anchor, bool first,
                         QWidget* control, const ColourToken* colour = &Colours::gray10) {
        SettingsRow::Options options;
        if (sub) options.sub = text(*sub);
        options.subColour = colour;
        options.anchor = anchor;
        options.first = first;
        addRow(new SettingsRow(settings, text(title), options, control));
    };
    const auto pauseButton = [&] {
        auto* pause = new SettingsButton(QStringLiteral("Pause"), SettingsButton::Kind::secondary);
        pause->setEnabled(acts);
        connect(pause, &QAbstractButton::clicked, this, [sync] { sync->pause(); });
        return pause;
    };

    const SyncPhase& phase = sync_.phase();
    switch (phase.kind) {
    case SyncPhase::Kind::uploading:
    case SyncPhase::Kind::downloading: {
        auto* control = new QWidget;
        control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* lines = new QVBoxLayout(control);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* bar = new ProgressBarView(control);
        bar->setFraction(SyncRules::progressFraction(phase.progress));
        line->addWidget(bar, 1, Qt::AlignVCenter);
        line->addWidget(pauseButton(), 0, Qt::AlignVCenter);
        lines->addLayout(line);
        lines->addWidget(new ElidedText(
            text(SyncRules::progressLine(phase.progress, SyncSettingsState::sizeText(phase.progress.bytes),
                                         SyncSettingsState::sizeText(phase.progress.totalBytes))),
            TextStyle::caption, Colours::gray10, Qt::ElideRight, control));
        SettingsRow::Options options;
        options.anchor = "sync";
        options.first = true;
        options.stacked = true;
        options.stackGap = 8;
        addRow(new SettingsRow(settings, text(SyncRules::progressTitle(phase.kind, sync_.cloud())), options, control));
        break;
    }
    case SyncPhase::Kind::off: {
        auto* control = new QWidget;
        auto* line = new QHBoxLayout(control);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const QString place = sync_.cloud() ? text(SyncRules::placeTitle(*sync_.cloud())) : QStringLiteral("Off");
        line->addWidget(new SettingsMenuButton(settings, place, nullptr, QStringLiteral("Sync this library with"),
                                               SettingsButton::Kind::secondary, [sync] { return sync->placesMenu(); }));
        if (sync_.cloud()) {
            auto* turnOn = new SettingsButton(QStringLiteral("Turn on sync"), SettingsButton::Kind::primary);
            turnOn->setEnabled(acts);
            connect(turnOn, &QAbstractButton::clicked, this, [sync] { sync->turnOn(); });
            line->addWidget(turnOn);
        }
        row("Sync this library with", sync_.offLine(), "sync", true, control);
        auto* join =
            new SettingsMenuButton(settings, QStringLiteral("Join"), nullptr, QStringLiteral("Join a synced library"),
                                   SettingsButton::Kind::primary, [sync] { return sync->joinMenu(); });
        row("Join a synced library", "Opens a library from another of your computers here, as a new library.",
            "syncJoin", false, join);
        break;
    }
    case SyncPhase::Kind::on: {
        const SyncStatusWords words = sync_.words();
        QWidget* control = nullptr;
        if (words.action && words.actionTitle) {
            auto* action = new SettingsButton(text(*words.actionTitle), SettingsButton::Kind::primary);
            action->setEnabled(acts);
            connect(action, &QAbstractButton::clicked, this, [sync, what = *words.action] { sync->perform(what); });
            control = action;
        } else {
            control = pauseButton();
        }
        row(words.title, words.detail, "sync", true, control,
            words.mark == SyncStatusWords::Mark::attention ? &Colours::red11 : &Colours::gray10);
        addRow(new SyncMacRow(text(sync_.thisMac()), text(SyncRules::thisMacLine(sync_.facts())), true, nullptr,
                              settings));
        if (const auto& facts = sync_.facts())
            for (const SyncFacts::OtherMac& other : facts->others)
                addRow(new SyncMacRow(
                    text(other.name), text(sync_.macLine(other)), false,
                    [sync, other](QWidget* window) { return sync->macMenu(other, window); }, settings));
        auto* add =
            new SettingsMenuButton(settings, QStringLiteral("Add"), nullptr, QStringLiteral("Add my existing library"),
                                   SettingsButton::Kind::primary, [sync] { return sync->addMenu(); });
        row("Add my existing library", "Adds what another library on this computer has that this one lacks.", "syncAdd",
            false, add);
        auto* leave = new SettingsButton(QStringLiteral("Leave"), SettingsButton::Kind::secondary);
        leave->setEnabled(acts);
        connect(leave, &QAbstractButton::clicked, this, [sync, settings] { sync->leave(settings->window()); });
        row("Leave sync", "This computer stops syncing. The library stays here as it is.", "syncLeave", false, leave);
        break;
    }
    }
}

std::vector<SyncCard::Shown> SyncCard::shown() const {
    std::vector<Shown> found;
    for (QObject* child : rows_->children()) {
        if (auto* mac = dynamic_cast<SyncMacRow*>(child)) {
            found.push_back({mac->name(), mac->line()});
        } else if (auto* row = dynamic_cast<SettingsRow*>(child)) {
            found.push_back({row->title(), row->sub().value_or(QString())});
        }
    }
    return found;
}

std::vector<SyncMacRow*> SyncCard::macRows() const {
    std::vector<SyncMacRow*> found;
    for (QObject* child : rows_->children())
        if (auto* mac = dynamic_cast<SyncMacRow*>(child)) found.push_back(mac);
    return found;
}

std::vector<QString> SyncCard::buttonTitles() const {
    std::vector<QString> titles;
    for (SettingsButton* button : rows_->findChildren<SettingsButton*>())
        if (!button->text().isEmpty()) titles.push_back(button->text());
    return titles;
}

} // namespace roza
