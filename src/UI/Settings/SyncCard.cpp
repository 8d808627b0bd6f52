/*
 * Turns the sync state into rows in two steps: `rowsNow` reduces the state to a small `Rows` key,
 * `showRows` brings the set with that key to the front of `sets_`, and `fill` then writes the
 * current texts, menus and enabled states into that front set. User actions go the other way, from
 * a button straight to `SyncSettingsState`, whose `changed` signal leads back to `rebuild`.
 * Because kept and pre-made sets hold stale or empty texts, showing a set must be followed by
 * `fill`. `makeRows` shares the set under construction with `addRow` and `actionButton` through
 * `making_`. The code that reads the shown set relies on `sets_` not being empty, which the
 * constructor's first `rebuild` ensures.
 */
#include "UI/Settings/SyncCard.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/MacIcon.h"
#include "UI/Settings/ElidedText.h"
#include "UI/Settings/ProgressBarView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SyncSettingsState.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace roza {

namespace {

// Reads the bytes as UTF-8, as `fromStdString` does.
QString text(const std::string& words) { return QString::fromStdString(words); }

// A double, so that centring the icon keeps half points: in a row 61 high it starts at (61 - 16) /
// 2 = 22.5.
constexpr double kIconSize = 16;
constexpr int kPadding = 16;
// The widest the place button grows with its title.
constexpr int kPlaceButtonMostWidth = 200;

} // namespace

// --- one computer's row ------------------------------------------------------------------------------

SyncMacRow::SyncMacRow(QString name, QString line, bool thisMac, Menu menu, SettingsModel* settings, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), line_(std::move(line)), thisMac_(thisMac), menu_(std::move(menu)),
      settings_(settings) {
    auto* row = new QHBoxLayout(this);
    // The icon is painted by `paintEvent`, not laid out, so the left margin leaves room for it: 16
    // padding + 16 icon + 8 gap = 40.
    row->setContentsMargins(kPadding + int(kIconSize) + 8, kPadding, kPadding, kPadding);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    nameText_ = new ElidedText(name_, TextStyle::bodyEmphasis, Colours::gray12, Qt::ElideRight, this);
    top->addWidget(nameText_, 0);
    if (thisMac_) top->addWidget(new SettingsBadge(QStringLiteral("This computer"), SettingsBadge::Tone::info, this));
    // The stretch takes the spare width, which keeps the badge next to the name instead of at the
    // row's far end.
    top->addStretch(1);
    column->addLayout(top);
    lineText_ = new ElidedText(line_, TextStyle::caption, Colours::gray10, Qt::ElideRight, this);
    column->addWidget(lineText_);
    row->addLayout(column, 1);
    // Whether a row has a button is settled here, once. `setMenu` later swaps the function but
    // makes no button, so a row that is to get its menu afterwards must be constructed with some
    // non-empty function.
    if (menu_) {
        button_ = new SettingsButton(QString(), SettingsButton::Kind::ghost, true, this);
        button_->setGlyph(&IconDrawing::more());
        button_->setAccessibleName(QStringLiteral("Actions for ") + name_);
        connect(button_, &QAbstractButton::clicked, this, [this] { openMenu(); });
        row->addWidget(button_, 0, Qt::AlignVCenter);
    }
}

// Keeps three things in step with the name: the visible text, what a screen reader says for the
// menu button, and the icon. An unchanged name returns early, so refilling the card costs no
// repaint here.
void SyncMacRow::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    nameText_->setText(name_);
    if (button_) button_->setAccessibleName(QStringLiteral("Actions for ") + name_);
    update(); // the picture follows the name
}

void SyncMacRow::setLine(const QString& line) {
    if (line == line_) return;
    line_ = line;
    lineText_->setText(line_);
}

// Asks `menu_` for its entries at each opening, so the list is built from the function last set.
// `settings_` is a guarded pointer that turns null when the model is destroyed, hence the check
// before asking it for the window.
bool SyncMacRow::openMenu() {
    if (!menu_ || !button_) return false;
    QWidget* window = settings_ ? settings_->window() : nullptr;
    return SettingsMenuButton::openUnder(menu_(window), button_, settings_);
}

void SyncMacRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Another computer is known here by its name alone, so its icon is looked up from that; a name
    // that matches no kind gets the `other` icon.
    const MacKind kind = thisMac_ ? MacKind::current() : MacKind::named(name_.toStdString()).value_or(MacKind::other);
    const QRectF frame(kPadding, (height() - kIconSize) / 2, kIconSize, kIconSize);
    MacIcon{kind, kIconSize}.paint(painter, frame);
}

// --- the card --------------------------------------------------------------------------------------------

SyncCard::SyncCard(SettingsModel& settings, SyncSettingsState& sync, QWidget* parent)
    : QWidget(parent), settings_(settings), sync_(sync) {
    // The order matters: `rows_` and its layout must exist before `rebuild` at the end, because
    // that call makes the first set and puts it there.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new SettingsCard;
    outer->addWidget(card_);
    rows_ = new QWidget;
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    card_->addWidget(rows_);
    makeNext_ = new QTimer(this);
    makeNext_->setSingleShot(true);
    makeNext_->setInterval(0); // once the loop has nothing else to do
    connect(makeNext_, &QTimer::timeout, this, &SyncCard::makeNextRows);
    connect(&sync_, &SyncSettingsState::changed, this, &SyncCard::rebuild);
    // A folder just picked to join from holds synced libraries: the join menu opens again on them.
    connect(&sync_, &SyncSettingsState::joinableFound, this, [this] {
        // `joinButton` is null unless the rows shown are those for sync being off. A hidden card
        // opens nothing, and a menu already open is left alone.
        if (SettingsMenuButton* join = joinButton(); join && isVisible() && !join->menuOpen()) join->openMenu();
    });
    // Leaves one filled set at the front, so `joinButton`, `shown` and the others can read
    // `sets_.front()` from here on.
    rebuild();
}

void SyncCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync_.lookAround();
    // `showRows` starts this timer only while the card is visible, and the constructor's `rebuild`
    // runs before that, so the first showing has to start it. Starting a timer that is already
    // waiting restarts it and does not queue a second turn.
    makeNext_->start();
}

// Works only inside `makeRows`, while `making_` points at the set being made; at other times it is
// null.
void SyncCard::addRow(QWidget* row) { making_->box->layout()->addWidget(row); }

// The colour is fixed when the row is made, and `fill` changes titles and sub lines but not
// colours. That is why `attention` is part of `Rows`: red and gray status lines need different
// sets.
SettingsRow* SyncCard::addSettingsRow(const char* anchor, bool first, QWidget* control, const ColourToken* colour,
                                      QString title, std::optional<QString> sub) {
    SettingsRow::Options options;
    options.sub = std::move(sub);
    options.subColour = colour;
    options.anchor = anchor;
    options.first = first;
    auto* row = new SettingsRow(&settings_, std::move(title), options, control);
    addRow(row);
    return row;
}

// Besides connecting the button, lists it in the set's `actsButtons`, through which `fill` enables
// or disables it by `canAct`. Buttons made without this helper, such as the menu buttons, are not
// touched there. Like `addRow`, it needs `making_`.
SettingsButton* SyncCard::actionButton(const QString& title, SettingsButton::Kind kind, std::function<void()> action) {
    auto* button = new SettingsButton(title, kind);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    making_->actsButtons.push_back(button);
    return button;
}

// Fields that do not matter in a phase keep their defaults, so that equal rows compare equal. A
// download gives {uploading, false, 0, false, false}, the same as an upload, so going from one to
// the other changes texts and keeps the set.
SyncCard::Rows SyncCard::rowsNow() const {
    Rows rows;
    // An upload and a download show the same progress row.
    const SyncPhase::Kind kind = sync_.phase().kind;
    rows.phase = kind == SyncPhase::Kind::downloading ? SyncPhase::Kind::uploading : kind;
    switch (rows.phase) {
    case SyncPhase::Kind::uploading:
    case SyncPhase::Kind::downloading:
        break;
    case SyncPhase::Kind::off:
        rows.placePicked = sync_.cloud().has_value();
        break;
    case SyncPhase::Kind::on: {
        const SyncStatusWords words = sync_.words();
        // Both the action and its title are needed for a status button; with either missing, the
        // row gets Pause.
        rows.statusAction = words.action && words.actionTitle;
        rows.attention = words.mark == SyncStatusWords::Mark::attention;
        // Facts not known yet count as no other computers.
        rows.otherMacs = sync_.facts() ? sync_.facts()->others.size() : 0;
        break;
    }
    }
    return rows;
}

// Predicts keys for `makeNextRows`. A wrong guess costs an unused set and nothing else, since
// `showRows` makes whatever set is missing.
std::vector<SyncCard::Rows> SyncCard::nextRows(const Rows& rows) const {
    switch (rows.phase) {
    case SyncPhase::Kind::off:
        if (!rows.placePicked) return {Rows{SyncPhase::Kind::off, true}};
        return {Rows{SyncPhase::Kind::uploading}};
    case SyncPhase::Kind::uploading:
    case SyncPhase::Kind::downloading: {
        // The transfer ends in sync, with the other computers known by then.
        Rows on{SyncPhase::Kind::on};
        on.otherMacs = sync_.facts() ? sync_.facts()->others.size() : 0;
        return {on};
    }
    case SyncPhase::Kind::on: {
        // Pause shows Resume in its place; Resume, or a problem mended, shows Pause again.
        Rows other = rows;
        // For example, {on, 2 others, action, attention} gives {on, 2 others, Pause, no
        // attention}. The count of computers is carried over, as a set with another count would
        // not match.
        other.statusAction = !rows.statusAction;
        other.attention = false;
        return {other};
    }
    }
    return {};
}

// `showRows` must come first: `fill` writes into the front set and expects it to have the parts of
// the current phase.
void SyncCard::rebuild() {
    showRows(rowsNow());
    fill();
}

// Index 0 means the set to show, a higher one a hidden set. The boxes' order in the layout does
// not matter, because hidden widgets take no space in it.
void SyncCard::addSet(std::unique_ptr<RowSet> set, std::size_t at) {
    if (at > 0) set->box->hide(); // before it joins a shown card, which would show it
    rows_->layout()->addWidget(set->box);
    if (at == 0) set->box->show();
    sets_.insert(sets_.begin() + std::ptrdiff_t(std::min(at, sets_.size())), std::move(set));
    // At most 5 sets stay, the one shown and 4 more; a sixth pushes out the last, which went
    // longest without being shown or made. The set does not own its box, so the pointer is taken
    // before `pop_back` and the widget is discarded separately.
    while (sets_.size() > kKeptSets + 1) {
        QWidget* box = sets_.back()->box;
        sets_.pop_back();
        discardWidget(rows_->layout(), box);
    }
}

void SyncCard::makeNextRows() {
    // The card may have been hidden between the timer's start and this turn; `showEvent` starts it
    // again.
    if (!isVisible() || sets_.empty()) return;
    const auto held = [&](const Rows& rows) {
        return std::any_of(sets_.begin(), sets_.end(), [&](const auto& set) { return set->rows == rows; });
    };
    const std::vector<Rows> next = nextRows(sets_.front()->rows);
    const auto missing = std::find_if_not(next.begin(), next.end(), held);
    if (missing == next.end()) return;
    // The new set has no texts yet; `fill` writes them when it comes to the front.
    std::unique_ptr<RowSet> set = makeRows(*missing);
    QWidget* box = set->box;
    addSet(std::move(set), 1); // kept as if shown just before the one shown
    // Laid out and drawn once, out of sight, at the card's width: its widgets' first polish, layout and
    // drawing are what makes a set's first showing slow, not their texts.
    box->resize(rows_->width(), box->heightForWidth(rows_->width()) > 0 ? box->heightForWidth(rows_->width())
                                                                        : box->sizeHint().height());
    QImage scratch(box->size(), QImage::Format_ARGB32_Premultiplied);
    box->render(&scratch);
    // `held` looks at `sets_` anew, so the set just added counts.
    if (std::any_of(missing + 1, next.end(), [&](const Rows& rows) { return !held(rows); })) makeNext_->start();
}

// Equal keys return at once, which leaves the widgets, the order of sets and the `layouts_` count
// alone; only `fill` then has work to do.
void SyncCard::showRows(const Rows& rows) {
    if (!sets_.empty() && sets_.front()->rows == rows) return;
    ++layouts_;
    auto kept = std::find_if(sets_.begin(), sets_.end(), [&](const auto& set) { return set->rows == rows; });
    // The old box is hidden before the new one shows, so the layout does not hold two visible sets
    // at once.
    if (!sets_.empty()) sets_.front()->box->hide();
    if (kept != sets_.end()) {
        // The set is moved out before `erase`, which would otherwise destroy it. With [uploading,
        // off with place] and sync turned off again, the second entry moves to the front and
        // uploading becomes the first kept one.
        std::unique_ptr<RowSet> shown = std::move(*kept);
        sets_.erase(kept);
        shown->box->show();
        sets_.insert(sets_.begin(), std::move(shown));
    } else {
        addSet(makeRows(rows), 0);
    }
    if (isVisible()) makeNext_->start();
}

// Makes the rows of a set in a box of their own, their texts left to `fill`.
std::unique_ptr<SyncCard::RowSet> SyncCard::makeRows(const Rows& rows) {
    // Widgets are made without a parent and get one when their layout takes them in. What is made
    // here depends on `rows` alone, apart from the actions' targets; anything read from the state
    // here would go stale when the set is shown again.
    auto set = std::make_unique<RowSet>();
    set->rows = rows;
    set->box = new QWidget;
    set->box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(set->box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    making_ = set.get();
    // A button's action below keeps this plain pointer. It stays valid while `sets_` reorders,
    // because only the `unique_ptr` moves and the `RowSet` keeps its address.
    RowSet* made = set.get();
    ++setsMade_;
    SettingsModel* settings = &settings_;
    SyncSettingsState* sync = &sync_;
    const auto pauseButton = [&] {
        return actionButton(QStringLiteral("Pause"), SettingsButton::Kind::secondary, [sync] { sync->pause(); });
    };

    switch (rows.phase) {
    case SyncPhase::Kind::uploading:
    case SyncPhase::Kind::downloading: {
        auto* control = new QWidget;
        control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* lines = new QVBoxLayout(control);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        made->bar = new ProgressBarView(control);
        line->addWidget(made->bar, 1, Qt::AlignVCenter);
        line->addWidget(pauseButton(), 0, Qt::AlignVCenter);
        lines->addLayout(line);
        made->progressLine = new ElidedText(QString(), TextStyle::caption, Colours::gray10, Qt::ElideRight, control);
        made->progressLine->setEqualDigitLines(1);
        lines->addWidget(made->progressLine);
        SettingsRow::Options options;
        options.anchor = "sync";
        options.first = true;
        options.stacked = true;
        options.stackGap = 8;
        made->topRow = new SettingsRow(settings, QString(), options, control);
        addRow(made->topRow);
        break;
    }
    case SyncPhase::Kind::off: {
        auto* control = new QWidget;
        auto* line = new QHBoxLayout(control);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        made->placeButton =
            new SettingsMenuButton(settings, QString(), nullptr, QStringLiteral("Sync this library with"),
                                   SettingsButton::Kind::secondary, [sync] { return sync->placesMenu(); });
        // A long place ("Google Drive · " and a long account) is cut short rather than crowding the title.
        made->placeButton->setMaximumWidth(kPlaceButtonMostWidth);
        line->addWidget(made->placeButton);
        if (rows.placePicked)
            line->addWidget(actionButton(QStringLiteral("Turn on sync"), SettingsButton::Kind::primary,
                                         [sync] { sync->turnOn(); }));
        made->topRow =
            addSettingsRow("sync", true, control, &Colours::gray10, QStringLiteral("Sync this library with"));
        auto* join =
            new SettingsMenuButton(settings, QStringLiteral("Join"), nullptr, QStringLiteral("Join a synced library"),
                                   SettingsButton::Kind::primary, [sync] { return sync->joinMenu(); });
        made->joinButton = join;
        addSettingsRow("syncJoin", false, join, &Colours::gray10, QStringLiteral("Join a synced library"),
                       QStringLiteral("Opens a library from another of your computers here, as a new library."));
        break;
    }
    case SyncPhase::Kind::on: {
        QWidget* control = nullptr;
        if (rows.statusAction) {
            // The action is read from the set at the click, not when connecting, so `fill` can
            // change what the button does without a new connection.
            made->statusButton = actionButton(QString(), SettingsButton::Kind::primary,
                                              [made, sync] { sync->perform(made->statusAction); });
            control = made->statusButton;
        } else {
            control = pauseButton();
        }
        made->topRow = addSettingsRow("sync", true, control, rows.attention ? &Colours::red11 : &Colours::gray10);
        // This computer's row must come first, since `fill` takes the front of `macRows` for it.
        // Its null menu gives it no button.
        made->macRows.push_back(new SyncMacRow(QString(), QString(), true, nullptr, settings));
        addRow(made->macRows.back());
        for (std::size_t at = 0; at < rows.otherMacs; ++at) {
            // The empty list is a placeholder: a non-empty function makes the constructor create
            // the menu button, and `fill` sets the real menu for the computer the row then stands
            // for.
            made->macRows.push_back(new SyncMacRow(
                QString(), QString(), false, [](QWidget*) { return std::vector<MenuEntry>(); }, settings));
            addRow(made->macRows.back());
        }
        auto* add =
            new SettingsMenuButton(settings, QStringLiteral("Add"), nullptr, QStringLiteral("Add my existing library"),
                                   SettingsButton::Kind::primary, [sync] { return sync->addMenu(); });
        addSettingsRow("syncAdd", false, add, &Colours::gray10, QStringLiteral("Add my existing library"),
                       QStringLiteral("Adds what another library on this computer has that this one lacks."));
        auto* leave = actionButton(QStringLiteral("Leave"), SettingsButton::Kind::secondary,
                                   [sync, settings] { sync->leave(settings->window()); });
        addSettingsRow("syncLeave", false, leave, &Colours::gray10, QStringLiteral("Leave sync"),
                       QStringLiteral("This computer stops syncing. The library stays here as it is."));
        break;
    }
    }
    making_ = nullptr;
    return set;
}

// Puts the state's texts into the rows shown for it.
void SyncCard::fill() {
    RowSet& shown = *sets_.front();
    const bool acts = sync_.canAct();
    for (SettingsButton* button : shown.actsButtons) button->setEnabled(acts);
    // Uses the state's real phase, not the set's key, because the key folds a download into an
    // upload and the progress title tells them apart.
    const SyncPhase& phase = sync_.phase();
    switch (phase.kind) {
    case SyncPhase::Kind::uploading:
    case SyncPhase::Kind::downloading:
        shown.topRow->setTitle(text(SyncRules::progressTitle(phase.kind, sync_.cloud())));
        shown.bar->setFraction(SyncRules::progressFraction(phase.progress));
        shown.progressLine->setText(
            text(SyncRules::progressLine(phase.progress, SyncSettingsState::sizeText(phase.progress.bytes),
                                         SyncSettingsState::sizeText(phase.progress.totalBytes))));
        break;
    case SyncPhase::Kind::off:
        shown.placeButton->setTitle(sync_.cloud() ? text(SyncRules::placeTitle(*sync_.cloud()))
                                                  : QStringLiteral("Off"));
        shown.topRow->setSub(text(sync_.offLine()));
        break;
    case SyncPhase::Kind::on: {
        const SyncStatusWords words = sync_.words();
        shown.topRow->setTitle(text(words.title));
        shown.topRow->setSub(words.detail ? std::optional(text(*words.detail)) : std::nullopt);
        // `statusButton` is null in a set that shows Pause. Action and title are set together, so
        // the button does what it says.
        if (shown.statusButton && words.action && words.actionTitle) {
            shown.statusAction = *words.action;
            shown.statusButton->setText(text(*words.actionTitle));
        }
        shown.macRows.front()->setName(text(sync_.thisMac()));
        shown.macRows.front()->setLine(text(SyncRules::thisMacLine(sync_.facts())));
        SyncSettingsState* sync = &sync_;
        const std::vector<SyncFacts::OtherMac> others =
            sync_.facts() ? sync_.facts()->others : std::vector<SyncFacts::OtherMac>();
        // Row 0 is this computer, so other computer `at` goes to row `at + 1`: two others fill
        // rows 1 and 2 of three. The second bound keeps the index inside `macRows` should the
        // counts differ.
        for (std::size_t at = 0; at < others.size() && at + 1 < shown.macRows.size(); ++at) {
            SyncMacRow* row = shown.macRows[at + 1];
            const SyncFacts::OtherMac& other = others[at];
            row->setName(text(other.name));
            row->setLine(text(sync_.macLine(other)));
            // `other` is captured by copy, as the local list it comes from is gone by the time the
            // menu opens.
            row->setMenu([sync, other](QWidget* window) { return sync->macMenu(other, window); });
        }
        break;
    }
    }
}

std::vector<SyncCard::Shown> SyncCard::shown() const {
    std::vector<Shown> found;
    // Rows were added top to bottom, so the children come in that order; the box's layout is a
    // child too and matches neither cast. `SyncMacRow` has no `Q_OBJECT`, which `qobject_cast`
    // would need.
    for (QObject* child : sets_.front()->box->children()) {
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
    for (QObject* child : sets_.front()->box->children())
        if (auto* mac = dynamic_cast<SyncMacRow*>(child)) found.push_back(mac);
    return found;
}

std::vector<QString> SyncCard::buttonTitles() const {
    std::vector<QString> titles;
    // Searches at every depth, since the buttons sit inside the rows' controls. Buttons without
    // text, such as a computer row's glyph button, are left out.
    for (SettingsButton* button : sets_.front()->box->findChildren<SettingsButton*>())
        if (!button->text().isEmpty()) titles.push_back(button->text());
    return titles;
}

} // namespace roza
