#include "UI/Sidebar/BackupButton.h"

#include "base/Clock.h"
#include "base/Text.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/EqualDigitLines.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/FocusStop.h"
#include "kit/KeyFocus.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/menu/MenuWatch.h"
#include "kit/Sounds.h"
#include "kit/Tooltips.h"
#include "model/CloudBackupState.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SyncSettingsState.h"
#include "UI/Sidebar/CloudLoop.h"
#include "UI/Sidebar/plain/SidebarRules.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

using Need = BackupButton::Need;

constexpr double kGlyph = 16;
constexpr double kMenuGap = 6;
constexpr double kMenuInset = 12;
constexpr double kMenuMin = 216;
constexpr double kMenuMax = 300;
// What a status row takes beside its words: 8 at each side, and the glyph with 8 after it.
constexpr double kSides = 8 + kGlyph + 8 + 8;

// The live fraction of the run, or of the upload that follows it.
std::optional<double> liveFraction(CloudBackupState& state) {
    if (const auto& progress = state.progress()) {
        if (progress->step.totalBytes <= 0) return 0.0;
        return std::min(1.0,
                        static_cast<double>(progress->step.bytes) / static_cast<double>(progress->step.totalBytes));
    }
    if (const auto& upload = state.upload(); upload && state.isUploading())
        return CloudBackupRules::uploadFraction(*upload, state.clock());
    return std::nullopt;
}

void paintCloudWithMark(QPainter& painter, const QRectF& box, bool done, const QColor& ink) {
    // The cloud with a gap cut around its mark, then the mark in the gap.
    const double unit = box.width() / kGlyph;
    const double mark = done ? 7 : 5;
    const QPointF centre(box.left() + 12.75 * unit, box.top() + 11 * unit);
    QPainterPath gap;
    gap.addEllipse(centre, (mark + 2.5) * unit / 2, (mark + 2.5) * unit / 2);
    QPainterPath keep;
    keep.addRect(box);
    painter.save();
    painter.setClipPath(keep.subtracted(gap));
    IconDrawing::cloud().draw(painter, box, ink, true);
    painter.restore();
    const QRectF markBox(centre.x() - mark * unit / 2, centre.y() - mark * unit / 2, mark * unit, mark * unit);
    if (done) {
        IconDrawing::circleCheck().draw(painter, markBox, Colours::green9.color(), true);
    } else {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::secondaryInk.color());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawEllipse(markBox);
        painter.restore();
    }
}

// The backup's status row of a card: glyph, title, detail and, while running, the bar. A still hands
// in its words; the sidebar's card reads the shared state's.
class StatusRowView : public MenuView {
public:
    StatusRowView(Need need, std::optional<BackupButton::StatusWords> words, std::optional<int> detailLines, bool bar)
        : need_(need), words_(std::move(words)), detailLines_(detailLines), showsBar_(bar && need == Need::running) {}

    QSizeF idealSize() const override {
        // Wide enough for the title and the detail each on one line, so the card grows to show them
        // whole (up to its widest, where a long detail takes its second line).
        const auto [title, detail] = shownWords();
        const double words = std::max(TextStyle::bodyEmphasis.widthWithEqualDigits(QString::fromStdString(title)),
                                      TextStyle::caption.widthWithEqualDigits(QString::fromStdString(detail)));
        const double width = std::max(kMenuMin, std::ceil(kSides + words));
        return {width, heightAt(width)};
    }

    double heightAt(double width) const override {
        // A detail of more than one line makes the row that much taller.
        const double oneLine = QFontMetricsF(TextStyle::caption.font()).height();
        const double more = std::max(0.0, detailHeight(width - kSides) - oneLine);
        return (showsBar_ ? 62.0 : 50.0) + std::ceil(more);
    }

    QString spokenText() const override {
        const auto [title, detail] = shownWords();
        return QString::fromStdString(detail.empty() ? title : title + ", " + detail);
    }
    bool spokenAsHeading() const override { return true; }

    void paint(QPainter& painter, const QRectF& box) const override {
        CloudBackupState& state = CloudBackupState::shared();
        const auto [title, detail] = shownWords();
        const QRectF inner = box.adjusted(8, 6, -8, -6);
        // A row given its words is still, its running cloud held halfway through the loop; the live
        // row's cloud moves with the wall clock, drawn again at most 30 times a second.
        const bool moving = need_ == Need::running && !words_ && !Kit::drawsStill();
        const double phase = moving ? CloudUpload::wallClockPhase() : 0.5;
        const QRectF glyph(inner.left(), inner.top() + 1, kGlyph, kGlyph);
        BackupButton::paintStatusGlyph(painter, glyph, need_, Colours::secondaryInk.color(), phase);
        if (moving) askForNextFrame(painter, glyph);
        const double left = inner.left() + kGlyph + 8;
        const double width = inner.right() - left;
        // The title and the detail keep their figures at equal width, so counts and percentages do not
        // shift as they change.
        painter.save();
        const TextStyle& titleStyle = TextStyle::bodyEmphasis;
        const QFontMetricsF titleMetrics(titleStyle.font());
        for (const QString& line : equalDigitLines(titleStyle, QString::fromStdString(title), width, 1))
            titleStyle.drawWithEqualDigits(
                painter, QPointF(left, inner.top() + (titleMetrics.height() - titleStyle.lineHeight) / 2), line,
                Colours::gray12.color());
        double y = inner.top() + titleMetrics.height() + 2;
        const TextStyle& detailStyle = TextStyle::caption;
        const QFontMetricsF detailMetrics(detailStyle.font());
        for (const QString& line : detailLinesAt(width)) {
            detailStyle.drawWithEqualDigits(painter,
                                            QPointF(left, y + (detailMetrics.height() - detailStyle.lineHeight) / 2),
                                            line, Colours::gray11.color());
            y += detailMetrics.lineSpacing();
        }
        y += detailMetrics.height() - detailMetrics.lineSpacing();
        painter.restore();
        if (showsBar_) {
            const double fraction = words_ ? words_->fraction.value_or(0) : liveFraction(state).value_or(0);
            BackupButton::paintBar(painter, QRectF(left, y + 6, width, 6), bar_.at(fraction, painter));
        }
    }

private:
    // Asks the widget the row is painted on to draw the glyph's box again 1/30 s from now, one request
    // at a time however often the card is drawn meanwhile.
    void askForNextFrame(QPainter& painter, const QRectF& glyph) const {
        const QPointer<QWidget> on = dynamic_cast<QWidget*>(painter.device());
        if (!on || *frameAsked_) return;
        *frameAsked_ = true;
        const QRect dirty = painter.transform().mapRect(glyph).toAlignedRect().adjusted(-1, -1, 1, 1);
        QTimer::singleShot(1000 / 30, [on, dirty, asked = frameAsked_] {
            *asked = false;
            if (on) on->update(dirty);
        });
    }

    // The words given, else the shared state's.
    CloudBackupRules::Words shownWords() const {
        return words_ ? CloudBackupRules::Words{words_->title, words_->detail}
                      : CloudBackupState::shared().buttonWords();
    }

    // How many lines the detail may take: as given, else 2 for a failure (its reason) and 1 otherwise.
    int lineLimit() const { return std::max(1, detailLines_.value_or(need_ == Need::failed ? 2 : 1)); }

    // The detail broken at its spaces into at most the limit's lines of the width, the last cut with "…".
    std::vector<QString> detailLinesAt(double width) const {
        std::vector<QString> lines =
            equalDigitLines(TextStyle::caption, QString::fromStdString(shownWords().second), width, lineLimit());
        if (lines.empty()) lines.emplace_back();
        return lines;
    }

    double detailHeight(double width) const {
        const QFontMetricsF metrics(TextStyle::caption.font());
        return metrics.height() + metrics.lineSpacing() * double(detailLinesAt(width).size() - 1);
    }

    Need need_;
    std::optional<BackupButton::StatusWords> words_;
    std::optional<int> detailLines_;
    bool showsBar_;
    BackupButton::BarEase bar_;
    std::shared_ptr<bool> frameAsked_ = std::make_shared<bool>(false);
};

// The large status block at the top of the sidebar's card: the need's icon, the title over its detail
// ("Backed up" over "Just now", with a tick) and, while running, the bar. It reads the shared state.
class HeroView : public MenuView {
public:
    HeroView(Need need, std::optional<BackupButton::StatusWords> words) : need_(need), words_(std::move(words)) {}

    QSizeF idealSize() const override {
        const double title = QFontMetricsF(TextStyle::bodyEmphasis.font()).height();
        const QFontMetricsF detail(TextStyle::caption.font());
        const double lines = detail.height() + (need_ == Need::failed ? detail.lineSpacing() : 0);
        return {kMenuMin,
                std::ceil(kTop + kIcon + 6 + title + 2 + lines + (need_ == Need::running ? 12 : 0) + kBottom)};
    }

    QString spokenText() const override {
        const CloudBackupRules::TopWords words = heroWords();
        return QString::fromStdString(words.second.empty() ? words.top : words.top + ", " + words.second);
    }
    bool spokenAsHeading() const override { return true; }

    void paint(QPainter& painter, const QRectF& box) const override {
        const CloudBackupRules::TopWords words = heroWords();
        const QRectF inner = box.adjusted(kSides, kTop, -kSides, -kBottom);
        const QRectF icon(inner.center().x() - kIcon / 2, inner.top(), kIcon, kIcon);
        if (need_ == Need::failed)
            IconDrawing::cloud().draw(painter, icon, Colours::red9.color(), true);
        else if (need_ == Need::running)
            IconDrawing::cloudUpload().draw(painter, icon, Colours::secondaryInk.color(), true);
        else if (need_ == Need::backedUp && words.tick)
            IconDrawing::circleCheck().draw(painter, icon, Colours::green9.color(), true);
        else
            IconDrawing::cloud().draw(painter, icon, Colours::secondaryInk.color(), true);
        double y = icon.bottom() + 6;
        painter.save();
        // Centred lines whose figures keep an equal width: the title on one, the detail on two for a
        // failure's reason and one otherwise, cut with "…".
        const auto centredLines = [&](const TextStyle& style, const QString& text, int most, double lineBox,
                                      double lineStep, const QColor& ink) {
            for (const QString& line : equalDigitLines(style, text, inner.width(), most)) {
                style.drawWithEqualDigits(painter,
                                          QPointF(inner.center().x() - style.widthWithEqualDigits(line) / 2,
                                                  y + (lineBox - style.lineHeight) / 2),
                                          line, ink);
                y += lineStep;
            }
        };
        const QFontMetricsF titleMetrics(TextStyle::bodyEmphasis.font());
        const double titleTop = y;
        centredLines(TextStyle::bodyEmphasis, QString::fromStdString(words.top), 1, titleMetrics.height(), 0,
                     Colours::gray12.color());
        y = titleTop + titleMetrics.height() + 2;
        if (!words.second.empty()) {
            const QFontMetricsF metrics(TextStyle::caption.font());
            const bool failed = need_ == Need::failed;
            const double detailTop = y;
            centredLines(TextStyle::caption, QString::fromStdString(words.second), failed ? 2 : 1, metrics.height(),
                         metrics.lineSpacing(), Colours::gray11.color());
            y = detailTop + metrics.height() + (failed ? metrics.lineSpacing() : 0);
        }
        painter.restore();
        if (need_ == Need::running)
            BackupButton::paintBar(
                painter, QRectF(inner.left(), y + 6, inner.width(), 6),
                bar_.at(words_ ? words_->fraction.value_or(0) : liveFraction(CloudBackupState::shared()).value_or(0),
                        painter));
    }

private:
    // The block's title and its second line, from the words given, else the shared state's.
    CloudBackupRules::TopWords heroWords() const {
        const auto [title, detail] =
            words_ ? CloudBackupRules::Words{words_->title, words_->detail} : CloudBackupState::shared().buttonWords();
        return CloudBackupRules::heroWords(title, detail);
    }

    static constexpr double kIcon = 28;
    static constexpr double kSides = 8;
    static constexpr double kTop = 12;
    static constexpr double kBottom = 8;
    Need need_;
    std::optional<BackupButton::StatusWords> words_;
    BackupButton::BarEase bar_;
};

MenuItem row(const QString& title, const IconDrawing& icon, std::function<void()> action, bool enabled = true) {
    MenuItem item(title, enabled ? std::move(action) : std::function<void()>([] {}));
    item.icon = icon;
    item.isEnabled = enabled;
    return item;
}

// The "Backup" row's small switch at its end, drawn only: the row takes the click.
class BackupSwitch : public MenuView {
public:
    explicit BackupSwitch(bool on) : on_(on) {}
    QSizeF idealSize() const override { return QSizeF(RozaSwitch::trackSize(true)); }
    void paint(QPainter& painter, const QRectF& box) const override {
        const QSizeF track(RozaSwitch::trackSize(true));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        RozaSwitch::paint(painter,
                          QRectF(QPointF(box.right() - track.width(), box.center().y() - track.height() / 2), track),
                          on_ ? 1 : 0, false, true);
        painter.restore();
    }

private:
    bool on_;
};

// "Backup", with its switch: choosing it plays the switch's sound, then turns backup off when on, on
// when off. The sync card's "Turn on backup" row is no switch and plays nothing.
MenuItem backupSwitchRow(bool on, const BackupButton::Actions& actions) {
    MenuItem item = row("Backup", IconDrawing::cloud(), [turn = on ? actions.turnOff : actions.turnOn] {
        Sounds::shared().playSound(Sounds::Sound::toggle, 1.0);
        if (turn) turn();
    });
    item.trailing = std::make_shared<BackupSwitch>(on);
    return item;
}

void openSettingsAt(const std::string& anchor) {
    if (SettingsWindow* window = SettingsWindow::open(SettingsTab::library)) window->settings().reveal(anchor, true);
}

// The backup card closes the library tab, below the fold of a window of ordinary height: the row that
// names the backup's settings brings that card into view and lights it, as "Sync and backup settings"
// does for sync, rather than leaving the person at the top of the tab.
void openBackupSettings() { openSettingsAt("cloudBackup"); }

} // namespace

BackupButton::BackupButton(QWidget* parent, std::optional<Need> preview)
    : QWidget(parent), preview_(preview), hoverLook_(this), openLook_(this), presence_(this), needLook_(this, 1) {
    // Gone once it has faded out.
    presence_.rested = [this] {
        if (presence_.target() > 0) return;
        drawn_.reset();
        setVisible(false);
    };
    setObjectName("backupButton");
    setFixedSize(kSide, kSide);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    if (!preview_) {
        FocusStop::Settings settings;
        settings.id = "sidebar.backup";
        settings.area = KeyFocus::Area::sidebarFoot;
        // Opened from the keyboard, its card lights its first row for the arrows and Return.
        settings.kind = KeyFocus::Kind::press([this] {
            openMenu();
            if (open_) MenuController::shared().lightFirstRow();
        });
        settings.shape = FocusRingShape::circle();
        stop_ = FocusStop::attach(this, std::move(settings));
        connect(&CloudBackupState::shared(), &CloudBackupState::changed, this, [this] { refresh(); });
        connect(&SyncSettingsState::shared(), &SyncSettingsState::changed, this, [this] { refresh(); });
        ScreenSpots::mark(this, "backup-button");
    }
    refresh();
    // Made with something to say, the button stands there from the start; it fades only as its need
    // comes and goes later.
    if (shown_) presence_.jump(1);
}

BackupButton* BackupButton::preview(Need need, bool hover, bool open, double phase, QWidget* parent) {
    auto* button = new BackupButton(parent, need);
    button->hovered_ = hover;
    button->open_ = open;
    button->hoverLook_.jump(hover ? 1 : 0);
    button->openLook_.jump(open ? 1 : 0);
    button->presence_.jump(1);
    button->stillPhase_ = phase;
    button->setAttribute(Qt::WA_Hover, false);
    return button;
}

BackupButton* BackupButton::looping(double phase, QWidget* parent) {
    BackupButton* button = preview(Need::running, false, false, phase, parent);
    button->loopHeldAt_ = phase;
    button->placeLoop();
    return button;
}

const ColourToken& BackupButton::ink() const {
    if (shown_ == Need::failed) return Colours::red9;
    return open_ || hovered_ || pressed_ ? Colours::primaryInk : Colours::secondaryInk;
}

ColourToken BackupButton::inkFor(Need need, double lit) {
    if (need == Need::failed) return Colours::red9;
    return mixed(Colours::secondaryInk, Colours::primaryInk, lit);
}

double BackupButton::litNow() const {
    if (pressed_) return 1;
    return std::max(hoverLook_.value(), openLook_.value());
}

void BackupButton::placeLoop() {
    // The view ticks only while it is on screen.
    const bool live = shown_ == Need::running && !preview_ && !Kit::drawsStill();
    if (!live && !(loopHeldAt_ && shown_ == Need::running)) {
        delete loop_;
        loop_ = nullptr;
        return;
    }
    // One view for the run: a new look of the button (hover, open) turns its ink.
    if (loop_) return loop_->setInk(ink());
    loop_ = new CloudLoopView(ink(), loopHeldAt_, IllustrationView::reduceMotion(), this);
    loop_->setAttribute(Qt::WA_TransparentForMouseEvents);
    loop_->setGeometry(QRect(int((width() - kGlyph) / 2), int((height() - kGlyph) / 2), int(kGlyph), int(kGlyph)));
    loop_->show();
}

std::string BackupButton::runningWords(CloudBackupState& state) {
    if (const auto& progress = state.progress())
        return progress->step.totalBytes > 0 ? "Backing up… " + std::to_string(progress->percent()) + "%"
                                             : "Backing up…";
    if (const auto& upload = state.upload()) {
        if (CloudBackupRules::stuckWords(*upload, wallSeconds()))
            return CloudBackupRules::uploadTitle(*upload, wallSeconds());
        return "Uploading… " + groupedWhole(upload->done) + " of " + groupedWhole(upload->total);
    }
    return "Backing up…";
}

std::optional<Need> BackupButton::backupNeed(CloudBackupState& state) {
    // A run copying, or the cloud still taking its copy in, runs the button; nothing else is looked at.
    if (state.isBackingUp() || state.isUploading()) return Need::running;
    if (!state.storedPlace()) return state.showsNudge() ? std::optional(Need::off) : std::nullopt;
    // Failed is what the settings card shows as a problem: a failed run of this library that did not
    // merely wait for its place, a folder kept out, a Google Drive that is missing or signed out.
    if (state.cardDetail().isProblem) return Need::failed;
    if (state.needsBackup()) return Need::waiting;
    return Need::backedUp;
}

bool BackupButton::syncInPlay(const SyncSettingsState& sync) {
    return sync.phase().kind != SyncPhase::Kind::off && SyncSettingsState::syncPreviewOn();
}

std::optional<Need> BackupButton::shownNeed(CloudBackupState& backup, const SyncSettingsState& sync) {
    const std::optional<Need> need = backupNeed(backup);
    if (!syncInPlay(sync)) return need;
    return SyncRules::mergedNeed(need, sync.words().mark);
}

std::optional<Need> BackupButton::shown() const { return shown_; }

void BackupButton::refresh() {
    SyncSettingsState& sync = SyncSettingsState::shared();
    const std::optional<Need> need = preview_ ? preview_ : shownNeed(CloudBackupState::shared(), sync);
    if (open_ && need != openedAt_) {
        MenuController::shared().closeAll(false);
    } else if (open_) {
        // The open card's status block and rows read the live state as they draw (the words, the bar's
        // fraction): each change of it draws the card again.
        if (const auto card = MenuWatch::shared().latest(QStringLiteral("backup")); card && card->panel)
            card->panel->update();
    }
    // The button comes and goes by a fade over 0.08 s, and a new need's glyph fades in over the old.
    if (need && drawn_ && need != drawn_ && presence_.target() > 0) {
        before_ = drawn_;
        needLook_.jump(0);
        needLook_.setLit(true);
    }
    shown_ = need;
    if (need) {
        drawn_ = need;
        if (!isVisible() && presence_.value() <= 0) presence_.jump(0);
        setVisible(true);
        presence_.setLit(true);
    } else if (presence_.value() <= 0) {
        drawn_.reset();
        setVisible(false);
    } else {
        presence_.setLit(false);
    }
    placeLoop();
    if (stop_) stop_->setEnabled(need.has_value());
    setAccessibleName(QString::fromStdString(
        spokenWords(CloudBackupState::shared(), need, preview_ ? nullptr : &sync, bool(preview_))));
    update();
}

std::string BackupButton::spokenWords(CloudBackupState& state, std::optional<Need> need, const SyncSettingsState* sync,
                                      bool preview) {
    std::string text;
    // The backup's own need picks the words (sync may show another); the shown need when it has none.
    const std::optional<Need> own = preview ? std::nullopt : backupNeed(state);
    switch (own.value_or(need.value_or(Need::off))) {
    case Need::off:
        text = "Backup is off · Turn on";
        break;
    case Need::backedUp: {
        if (preview) {
            text = "Backed up";
            break;
        }
        text = state.buttonWords().first;
        if (const std::string name = state.placeShortName(); !name.empty()) text += " to " + name;
        break;
    }
    case Need::waiting:
        text = "Changes waiting to back up";
        break;
    case Need::running:
        text = runningWords(state);
        break;
    case Need::failed:
        text = "Couldn't back up";
        break;
    }
    if (sync && syncInPlay(*sync))
        text = sync->words().title + " \u00b7 " + (backupNeed(state) ? text : std::string("Backup is off"));
    std::string spoken;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, " \u00b7 ") == 0) {
            spoken += ", ";
            i += 3;
        } else {
            spoken += text[i];
        }
    }
    return spoken;
}

// --- the card ------------------------------------------------------------------------------------------

MenuEntry BackupButton::hero(Need need, std::optional<StatusWords> words) {
    return MenuEntry::custom(QStringLiteral("backup-status"), std::make_shared<HeroView>(need, std::move(words)));
}

double BackupButton::statusWordsWidth() { return kMenuMax - 2 * MenuGeometry::inset - kSides; }

MenuEntry BackupButton::statusRow(QString id, Need need, std::optional<StatusWords> words,
                                  std::optional<int> detailLines, bool bar) {
    return MenuEntry::custom(std::move(id), std::make_shared<StatusRowView>(need, std::move(words), detailLines, bar));
}

std::vector<MenuEntry> BackupButton::backupCardEntries(const Actions& actions) {
    return {backupSwitchRow(false, actions), MenuEntry::separator(),
            row("Backup settings", IconDrawing::settings(), actions.settings)};
}

std::vector<MenuEntry> BackupButton::backupMenu(Need need, const Actions& actions) {
    if (need == Need::off) return backupCardEntries(actions);
    return {hero(need), MenuEntry::separator(), backupSwitchRow(true, actions),
            row("Backup settings", IconDrawing::settings(), actions.settings)};
}

MenuItem BackupButton::backupRow(Need need, bool stopping, bool uploadOnly, const Actions& actions) {
    if (need == Need::running && stopping) return row("Stopping…", IconDrawing::circleXmark(), {}, false);
    if (need == Need::running && uploadOnly) return row("Back up now", IconDrawing::cloudUpload(), {}, false);
    if (need == Need::running) return row("Stop backup", IconDrawing::circleXmark(), actions.stop);
    if (need == Need::off) return row("Turn on backup", IconDrawing::cloudUpload(), actions.turnOn);
    return row("Back up now", IconDrawing::cloudUpload(), actions.backUpNow);
}

std::vector<MenuEntry> BackupButton::syncAndBackupCard(const SyncAndBackup& card) {
    std::vector<MenuEntry> entries;
    entries.push_back(statusRow("sync-status", SyncRules::buttonNeed(card.sync.mark),
                                StatusWords{card.sync.title, shortAgo(card.sync.detail).value_or(""), std::nullopt}, 2,
                                false));
    entries.push_back(statusRow("backup-status", card.backupNeed, card.backupWords, card.backupLines));
    entries.push_back(MenuEntry::separator());
    if (card.sync.action)
        entries.push_back(row(QString::fromStdString(card.sync.actionTitle.value_or("")), IconDrawing::cloud(),
                              [perform = card.perform, action = *card.sync.action] {
                                  if (perform) perform(action);
                              }));
    entries.push_back(card.backupAction);
    entries.push_back(row("Sync and backup settings", IconDrawing::settings(), card.settings));
    return entries;
}

std::vector<MenuEntry> BackupButton::syncAndBackupEntries(SyncSettingsState& sync, CloudBackupState& backup,
                                                          const Actions& actions) {
    const Need need = backupNeed(backup).value_or(Need::off);
    std::optional<StatusWords> backupWords;
    if (need == Need::off) {
        backupWords = StatusWords{"Backup is off", "Sync isn't a backup. Deletes sync too.", std::nullopt};
    } else if (need != Need::running) {
        const auto [title, detail] = backup.buttonWords();
        backupWords = StatusWords{title, detail, std::nullopt};
    }
    const bool stopping = backup.progress() && backup.progress()->stopping;
    QPointer<SyncSettingsState> held(&sync);
    return syncAndBackupCard({sync.words(), need, backupWords, std::nullopt,
                              backupRow(need, stopping, backup.isUploading(), actions),
                              [held](SyncStatusWords::Action action) {
                                  if (held) held->perform(action);
                              },
                              [] { openSettingsAt("sync"); }});
}

BackupButton::Actions BackupButton::stateActions() {
    Actions actions;
    actions.turnOn = [] {
        QTimer::singleShot(0, [] { CloudBackupState::shared().turnOn(MainWindowSlot::window(), true); });
    };
    actions.turnOff = [] {
        QTimer::singleShot(0, [] { CloudBackupState::shared().choose(std::nullopt, MainWindowSlot::window()); });
    };
    actions.backUpNow = [] { CloudBackupState::shared().start(true); };
    actions.stop = [] { CloudBackupState::shared().stop(); };
    actions.settings = [] { openBackupSettings(); };
    return actions;
}

std::vector<MenuEntry> BackupButton::menuEntries(Need shown, const Actions& actions) {
    SyncSettingsState& sync = SyncSettingsState::shared();
    if (syncInPlay(sync)) return syncAndBackupEntries(sync, CloudBackupState::shared(), actions);
    return backupMenu(shown, actions);
}

void BackupButton::openMenu() {
    if (preview_ || !shown_) return;
    std::vector<MenuEntry> entries = menuEntries(*shown_, stateActions());
    QWidget* window = MainWindowSlot::window();
    if (!window) window = QApplication::activeWindow();
    if (!window) return;
    MenuController& menus = MenuController::shared();
    const QRectF control = MenuController::toMenu(window, QRectF(mapTo(window, QPointF(0, 0)), QSizeF(size())));
    const SidebarRules::MenuBox anchor{control.x(), control.y(), control.width(), control.height()};
    if (const auto& last = menus.dismissed();
        last && SidebarRules::menuJustClosedOn(anchor, FrameClock::now(), last->time, last->point.x(), last->point.y()))
        return;
    const QRectF bounds = MenuController::anchorFrame(window);
    menus.closeAll(false);
    Tooltips::shared().hide();
    menus.openPlaced(std::move(entries), window, bounds, kMenuMin, kMenuMax, [control, bounds](QSizeF size) {
        const QRectF area = bounds.adjusted(kMenuInset, kMenuInset, -kMenuInset, -kMenuInset);
        const double above = control.top() - kMenuGap - area.top();
        const double below = area.bottom() - (control.bottom() + kMenuGap);
        const bool down = above < size.height() && above < below;
        const double room = down ? below : above;
        const double height = room > 0 ? std::min(size.height(), room) : 0;
        const double y = down ? control.bottom() + kMenuGap : control.top() - kMenuGap - height;
        double x = control.right() - size.width();
        x = std::max(x, area.left());
        x = std::min(x, area.right() - size.width());
        const double grow = size.width() > 0 ? std::clamp((control.center().x() - x) / size.width(), 0.0, 1.0) : 0.0;
        return MenuGeometry::Placed{QRectF(x, y, size.width(), height), QPointF(grow, down ? 0 : 1)};
    });
    if (!menus.isOpen()) return;
    open_ = true;
    openLook_.setLit(true);
    openedAt_ = shown_;
    if (stop_) stop_->setHidden(true); // the card's rows take the keys while it is open
    placeLoop();
    update();
    QPointer<BackupButton> self(this);
    MenuWatch::shared().watch(menus.levels().front(), QStringLiteral("backup"), [self] {
        if (!self) return;
        self->open_ = false;
        self->openLook_.setLit(false);
        if (self->stop_) self->stop_->setHidden(false);
        self->placeLoop();
        self->update();
    });
}

// --- drawing -------------------------------------------------------------------------------------------

void BackupButton::paintGlyph(QPainter& painter, const QRectF& box, Need need, const QColor& ink, double phase) {
    switch (need) {
    case Need::backedUp:
        paintCloudWithMark(painter, box, true, ink);
        break;
    case Need::waiting:
        paintCloudWithMark(painter, box, false, ink);
        break;
    case Need::running:
        CloudUpload::paint(painter, box, ink, phase, IllustrationView::reduceMotion());
        break;
    case Need::off:
        IconDrawing::cloudUpload().draw(painter, box, ink, true);
        break;
    case Need::failed:
        IconDrawing::cloudUpload().draw(painter, box, Colours::red9.color(), true);
        break;
    }
}

void BackupButton::paintStatusGlyph(QPainter& painter, const QRectF& box, Need need, const QColor& ink, double phase) {
    // A status row says off and failed with the plain cloud; the button draws them with its arrow.
    if (need == Need::off) return IconDrawing::cloud().draw(painter, box, ink, true);
    if (need == Need::failed) return IconDrawing::cloud().draw(painter, box, Colours::red9.color(), true);
    paintGlyph(painter, box, need, ink, phase);
}

double BackupButton::BarEase::at(double fraction, QPainter& painter) const {
    const double now = FrameClock::now();
    // The fill grows under Reduce Motion too, as a bar's does; only a still picture shows it at once.
    if (!started_ || Kit::drawsStill()) {
        started_ = true;
        shown_.set(fraction);
    } else if (shown_.target() != fraction) {
        shown_.tweenTo(fraction, 0.14, Fade::curve(), now);
    }
    if (shown_.isMoving(now))
        if (QPointer<QWidget> on = dynamic_cast<QWidget*>(painter.device()))
            QTimer::singleShot(16, on, [on] { on->update(); });
    return shown_.value(now);
}

void BackupButton::paintBar(QPainter& painter, const QRectF& box, double fraction) {
    paintBar(painter, box, fraction, Colours::blue9);
}

void BackupButton::paintBar(QPainter& painter, const QRectF& box, double fraction, const ColourToken& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = box.height() / 2;
    painter.setBrush(Colours::gray5.color());
    painter.drawRoundedRect(box, radius, radius);
    const double filled = std::clamp(fraction, 0.0, 1.0) * box.width();
    if (filled > 0) {
        painter.setBrush(fill.color());
        painter.drawRoundedRect(QRectF(box.left(), box.top(), filled, box.height()), radius, radius);
    }
    painter.restore();
}

void BackupButton::paintEvent(QPaintEvent*) {
    if (!drawn_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double presence = presence_.value();
    painter.setOpacity(presence);
    // While its card is open the button rests, whatever the pointer does; a press shows at once, and
    // the hover look eases in only as far as the open one does not.
    const InsettableShape circle = InsettableShape::circle();
    const double opened = openLook_.value();
    if (pressed_ && !open_) {
        DesignSystem::raisedFace(painter, QRectF(rect()), circle, true, RaisedState::pressed);
    } else {
        const auto [restEdge, restFace] = DesignSystem::raisedFaceColours(true, RaisedState::rest);
        const auto [hoverEdge, hoverFace] = DesignSystem::raisedFaceColours(true, RaisedState::hover);
        const double hover = hoverLook_.value() * (1 - opened);
        DesignSystem::raisedFace(painter, QRectF(rect()), circle, mixed(*restEdge, *hoverEdge, hover).color(),
                                 mixed(*restFace, *hoverFace, hover).color());
    }
    const double lit = litNow();
    const QRectF glyph((width() - kGlyph) / 2, (height() - kGlyph) / 2, kGlyph, kGlyph);
    const double phase = stillPhase_                     ? *stillPhase_
                         : Kit::drawsStill() || preview_ ? 0.5
                                                         : CloudUpload::wallClockPhase();
    // A new need's glyph fades in over the one it replaces.
    const double coming = before_ ? needLook_.value() : 1;
    if (before_ && coming < 1) {
        painter.setOpacity(presence * (1 - coming));
        paintGlyph(painter, glyph, *before_, inkFor(*before_, lit).color(), phase);
    }
    // The live loop draws the running cloud itself.
    if (loop_) {
        loop_->setOpacity(presence * coming);
        return;
    }
    painter.setOpacity(presence * coming);
    paintGlyph(painter, glyph, *drawn_, inkFor(*drawn_, lit).color(), phase);
}

bool BackupButton::hits(QPointF point) const {
    const QPointF centre = QRectF(rect()).center();
    return std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= width() / 2.0;
}

void BackupButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || stillPhase_ || !hits(event->position())) return;
    pressed_ = true;
    placeLoop();
    update();
}

void BackupButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    placeLoop();
    update();
    if (hits(event->position())) openMenu();
}

void BackupButton::enterEvent(QEnterEvent*) {
    if (stillPhase_) return;
    hovered_ = true;
    hoverLook_.setLit(true);
    placeLoop();
    update();
    // Its card opens right above it, where the tooltip would stand: the pointer coming back over the
    // button as the card appears must not bring the tooltip up over the card's rows.
    if (Kit::drawsStill() || open_) return;
    QPointer<BackupButton> self(this);
    Tooltips::shared().show(
        "backup-button", QStringLiteral("Backup"), std::nullopt,
        [self]() -> std::optional<QRectF> {
            if (!self || !self->isVisible()) return std::nullopt;
            return QRectF(self->mapToGlobal(QPointF(0, 0)), QSizeF(self->size()));
        },
        [self]() -> QRectF {
            if (!self || !self->window()) return {};
            return QRectF(self->window()->mapToGlobal(QPointF(0, 0)), QSizeF(self->window()->size()));
        },
        window());
}

void BackupButton::leaveEvent(QEvent*) {
    if (stillPhase_) return;
    hovered_ = false;
    hoverLook_.setLit(false);
    pressed_ = false;
    placeLoop();
    update();
    Tooltips::shared().leave("backup-button");
}

} // namespace roza
