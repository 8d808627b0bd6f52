/*
 * Shows a floating card that offers to bring cloud-only files to this computer, follows the
 * download and reports how it ended. The phase held by KeepOnMacState drives it: a phase change
 * runs rebuild, which replaces the buttons, fills in the texts and has layoutCard set the card's
 * height. The buttons act only on the state, so a click that changes the phase comes back through
 * rebuild. The static text functions work from their arguments alone, and KeepOnMacStills uses
 * sample states to show several phases together.
 */
#include "UI/Grid/KeepOnMacCard.h"

#include "base/Text.h"
#include "kit/AccessibleRole.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/FillButton.h"
#include "kit/Discard.h"
#include "UI/Grid/GridNotices.h"
#include "UI/Grid/OutlinedButton.h"

#include <QLocale>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr double spacing = 6;
constexpr double rowGap = 4;
constexpr double barHeight = 6;
constexpr double cornerRadius = 16;

} // namespace

// --- the words ---------------------------------------------------------------------------------------

std::string KeepOnMacCard::fileSizeText(std::int64_t bytes, const std::string& locale) {
    // An empty locale name means the system's own locale.
    const QLocale words = locale.empty() ? QLocale::system() : QLocale(QString::fromStdString(locale));
    // Below 1000 the exact count is written: 1 gives "1 byte", 999 gives "999 bytes", and 0 has
    // its own wording.
    if (bytes < 1000) {
        if (bytes == 0) return "Zero KB";
        return groupedWhole(bytes, locale) + (bytes == 1 ? " byte" : " bytes");
    }
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000;
    int unit = 0;
    // Units step by 1000, not 1024. The limit sits just under 1000 because 999.95 would round up
    // at one decimal: 999,950,000 bytes becomes "1 GB" rather than "1000 MB". The bound on `unit`
    // keeps the index inside the table.
    while (value >= 999.95 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    // Kilobytes whole, megabytes to a tenth, larger units to a hundredth; no trailing zeros.
    const int places = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    QString number = words.toString(value, 'f', places);
    // Only numbers with decimals are trimmed; otherwise 500 KB would shrink to "5". For
    // 410,000,000 bytes the text is "410.0": the loop drops the last zero and stops at the decimal
    // point, which goes next, giving "410 MB". The point is the locale's own, so a comma works
    // too.
    if (places > 0) {
        const QString point = words.decimalPoint();
        while (number.endsWith(QLatin1Char('0'))) number.chop(1);
        if (number.endsWith(point)) number.chop(point.size());
    }
    return number.toStdString() + " " + units[unit];
}

std::string KeepOnMacCard::askLine(KeepOnMac::Count count, std::string_view cloudWord, const std::string& locale) {
    // A single file gets its own wording, without the total: "1 file is only in" against "890 of"
    // the total "files are only in".
    std::string line = count.inCloud == 1 ? std::string("1 file is")
                                          : groupedWhole(count.inCloud, locale) + " of " +
                                                groupedWhole(count.all, locale) + " files are";
    return line + " only in " + std::string(cloudWord) + ", so pictures wait to download. Keeping it here uses " +
           fileSizeText(count.bytes, locale) + ".";
}

std::string KeepOnMacCard::progressLine(int done, int total, const std::string& locale) {
    // A total of zero is shown as a search still under way, not as "0 of 0 files".
    if (total == 0) return "Looking for files…";
    return groupedWhole(done, locale) + " of " + groupedWhole(total, locale) + " files";
}

// The card names this computer and the desktop's file manager, in the words this desktop uses.
std::string KeepOnMacCard::finishedTitle(const std::string& name, int failed, const std::string& locale) {
    // The name appears only when nothing failed; otherwise the title is about the files that did
    // not arrive.
    if (failed == 0) return name + " is on this computer";
    if (failed == 1) return "1 file didn't download";
    return groupedWhole(failed, locale) + " files didn't download";
}

std::string KeepOnMacCard::keepDownloadedHint(const std::optional<CloudPlace>& cloud) {
    // Services with steps of their own return from the switch. Any other service, or no known
    // cloud at all, falls through to the general advice below.
    if (cloud) switch (cloud->service) {
        case CloudPlace::Service::icloud:
            return "To keep it here, right-click the folder in the file manager and choose Keep Downloaded.";
        case CloudPlace::Service::google:
            return "To keep it here, right-click the folder in the file manager and choose Offline access › Available "
                   "offline.";
        case CloudPlace::Service::dropbox:
            return "To keep it here, right-click the folder in the file manager and choose Make available offline.";
        default:
            break;
        }
    return "To keep it here, set the folder to stay downloaded in your cloud app.";
}

// --- the bar -----------------------------------------------------------------------------------------

KeepOnMacCard::Bar::Bar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(int(barHeight));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Downloading"));
    AccessibleRole::set(this, QAccessible::ProgressBar);
    AccessibleRole::setValue(this, [this] { return words_; });
}

double KeepOnMacCard::Bar::fillWidth(double share, double width, double height) {
    // NaN is tested first because std::clamp would pass it through unchanged.
    const double clamped = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
    // The fill is never narrower than the bar is high, so its rounded ends keep their shape. On a
    // bar 300 wide and 6 high, a share of 0 or 0.01 draws 6, and 0.5 draws 150.
    return std::max(width * clamped, height);
}

void KeepOnMacCard::Bar::setShare(double share) {
    // NaN never equals itself, so without the second test a repeated NaN would count as a change
    // each time.
    if (share == share_ || (std::isnan(share) && std::isnan(share_))) return;
    share_ = share;
    const double target = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
    // A hidden bar jumps straight to its value. When the download phase begins, rebuild sets the
    // share before showing the bar, so it appears in place instead of sliding there.
    if (!isVisible() || IllustrationView::reduceMotion()) {
        shown_.set(target);
    } else {
        shown_.tweenTo(target, 0.14, TimingCurve::settle(), FrameClock::now());
        if (!timer_) timer_ = startTimer(16);
    }
    update();
}

void KeepOnMacCard::Bar::timerEvent(QTimerEvent*) {
    // The timer ends itself once the value has come to rest; the update below still paints that
    // last position.
    if (!shown_.isMoving(FrameClock::now())) {
        killTimer(timer_);
        timer_ = 0;
    }
    update();
}

void KeepOnMacCard::Bar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    painter.fillPath(Shapes::continuousRect(track, 999), Colours::fillHover.color());
    const QRectF fill(0, 0, fillWidth(shown_.value(FrameClock::now()), width(), height()), height());
    painter.fillPath(Shapes::continuousRect(fill, 999), Colours::blue9.color());
}

// --- the card ----------------------------------------------------------------------------------------

KeepOnMacCard::KeepOnMacCard(KeepOnMacState* state, QWidget* parent)
    : QWidget(parent), state_(state),
      title_(new DialogText(QString(), TextStyle::bodyEmphasis, Colours::textPrimary, this)),
      line_(new DialogText(QString(), TextStyle::caption, Colours::textSecondary, this)), bar_(new Bar(this)),
      progress_(new DialogText(QString(), TextStyle::caption, Colours::textSecondary, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Keep on this computer"));
    progress_->setEqualDigits(true);
    // The width is fixed and includes the padding and the shadow's room on both sides. Only the
    // height follows the content.
    setFixedWidth(int(contentWidth + 2 * (padding + shadowRoom)));
    if (state) connect(state, &KeepOnMacState::phaseChanged, this, [this] { rebuild(); });
    // The files a download brought down show on their cards.
    KeepOnMacState::filesArrived = &GridNotices::postArrived;
    rebuild();
}

QString KeepOnMacCard::titleText() const { return title_->text(); }
// isHidden tells only whether the line itself was hidden, so this also answers correctly while the
// card's parent is not on screen.
QString KeepOnMacCard::lineText() const { return line_->isHidden() ? QString() : line_->text(); }
std::vector<FillButton*> KeepOnMacCard::buttons() const { return buttons_; }

void KeepOnMacCard::rebuild() {
    // This can run inside a click on one of these same buttons (click, setPhase, phaseChanged,
    // rebuild), so they go to discardWidget instead of being deleted on the spot.
    for (FillButton* button : buttons_) discardWidget(nullptr, button);
    buttons_.clear();
    using Case = KeepOnMacState::Phase::Case;
    // A missing state counts as hidden and returns below, which is why the code after that can use
    // the state without a test.
    const KeepOnMacState::Phase phase = state_ ? state_->phase() : KeepOnMacState::Phase::hidden();
    if (phase.is == Case::hidden) {
        hide();
        return;
    }
    KeepOnMacState* state = state_.data();
    const QString name = QString::fromStdString(state->name);
    // Makes one button and appends it. The order of the calls is the order from left to right,
    // with the outlined button first and the primary one last.
    auto button = [this](const QString& title, bool first, std::function<void(KeepOnMacState&)> action) {
        FillButton* made = first ? static_cast<FillButton*>(new OutlinedButton(title, this))
                                 : new FillButton(title, DialogButton::Style::primary, std::nullopt, this);
        QPointer<KeepOnMacState> state = state_;
        connect(made, &QAbstractButton::clicked, this, [state, action] {
            if (state) action(*state);
        });
        // A child added to a parent already on screen stays hidden until it is shown.
        made->show();
        buttons_.push_back(made);
    };
    auto hideCard = [](KeepOnMacState& s) { s.setPhase(KeepOnMacState::Phase::hidden()); };
    auto keep = [](KeepOnMacState& s) { s.keep(); };
    bool barShown = false;
    bool progressShown = false;
    switch (phase.is) {
    case Case::ask:
        title_->setText(QStringLiteral("Keep %1 on this computer?").arg(name));
        line_->setText(QString::fromStdString(askLine(phase.count, CloudPlace::progressWord(state->cloud))));
        button(QStringLiteral("Not now"), true, [](KeepOnMacState& s) {
            // Called while the phase is still `ask`; the next line then hides the card and
            // discards this button.
            s.rememberAsked();
            s.setPhase(KeepOnMacState::Phase::hidden());
        });
        button(QStringLiteral("Keep on this computer"), false, keep);
        break;
    case Case::downloading: {
        title_->setText(QStringLiteral("Bringing %1 to this computer").arg(name));
        const QString words = QString::fromStdString(progressLine(phase.done, phase.total));
        // Zero files would divide by zero, so the share is 0 until the total is known. The casts
        // matter too: 120 of 890 is about 0.135, where whole-number division would give 0.
        bar_->setShare(phase.total == 0 ? 0.0 : double(phase.done) / double(phase.total));
        // The same words serve as the bar's accessible value and as the visible text beside the
        // button.
        bar_->setWords(words);
        progress_->setText(words);
        barShown = progressShown = true;
        button(QStringLiteral("Stop"), true, [](KeepOnMacState& s) { s.stop(); });
        break;
    }
    case Case::finished:
        title_->setText(QString::fromStdString(finishedTitle(state->name, phase.failed)));
        if (phase.failed > 0) {
            line_->setText(QStringLiteral("Check you're online, then try again."));
            button(QStringLiteral("Done"), true, hideCard);
            button(QStringLiteral("Try again"), false, keep);
        } else {
            line_->setText(QString::fromStdString(keepDownloadedHint(state->cloud)));
            // The desktop's file manager has no one name here, so the button says where it goes.
            button(QStringLiteral("Show in Folder"), true, [](KeepOnMacState& s) {
                // The folder is optional, and without one the click does nothing.
                if (s.root) KeepOnMacState::revealFolder(*s.root);
            });
            button(QStringLiteral("Done"), false, hideCard);
        }
        break;
    case Case::hidden:
        break;
    }
    // The line and the bar share one place under the title, so exactly one of them shows. This has
    // to be settled before layoutCard, which reads their visibility to decide what to place.
    line_->setVisible(!barShown);
    bar_->setVisible(barShown);
    progress_->setVisible(progressShown);
    layoutCard();
    show();
    raise();
}

// Works down the card with `y`, starting inside the shadow's room and the padding, and ends by
// fixing the height to what was used.
void KeepOnMacCard::layoutCard() {
    const double left = shadowRoom + padding;
    double y = shadowRoom + padding;
    auto place = [](QWidget* view, double x, double top, double w, double h) {
        // Positions are rounded but sizes are rounded up, so text is not cut off by a fraction of
        // a point.
        view->setGeometry(int(std::round(x)), int(std::round(top)), int(std::ceil(w)), int(std::ceil(h)));
    };
    const double titleHeight = DialogText::heightFor(TextStyle::bodyEmphasis, title_->text(), contentWidth);
    place(title_, left, y, contentWidth, titleHeight);
    y += titleHeight + spacing;
    // isVisibleTo ignores whether the card itself is on screen. That matters because rebuild lays
    // the card out before showing it.
    if (bar_->isVisibleTo(this)) {
        place(bar_, left, y, contentWidth, barHeight);
        y += barHeight;
    } else {
        const double lineHeight = DialogText::heightFor(TextStyle::caption, line_->text(), contentWidth);
        place(line_, left, y, contentWidth, lineHeight);
        y += lineHeight;
    }
    y += spacing + rowGap;
    const double outset = FillButtonStyle::ringOutset;
    const double rowHeight = FillButtonStyle::height;
    if (progress_->isVisibleTo(this)) {
        const double h = DialogText::heightFor(TextStyle::caption, progress_->text(), contentWidth);
        // The text gets only the width it needs, leaving the row to the buttons, and is centred on
        // the button height.
        place(progress_, left, y + (rowHeight - h) / 2, std::ceil(TextStyle::caption.width(progress_->text())) + 1, h);
    }
    // The buttons stand at the trailing end, their capsules 6 apart.
    double right = left + contentWidth;
    // Placed from right to left, so the last button made ends at the content's right edge. With
    // that edge at 300 and capsules 60 and 80 wide, the last runs from 220 to 300 and the first
    // from 154 to 214.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        // The size hint includes room for a ring around the capsule. Taking it off keeps the gap
        // measured between capsules; the widget itself is then placed larger by that room on each
        // side.
        const double capsule = (*it)->sizeHint().width() - 2 * outset;
        place(*it, right - capsule - outset, y - outset, capsule + 2 * outset, rowHeight + 2 * outset);
        right -= capsule + spacing;
    }
    y += rowHeight + padding + shadowRoom;
    setFixedHeight(int(std::ceil(y)));
    update();
}

// The real size serves as the hint, since layoutCard has already fixed it for the current phase.
QSize KeepOnMacCard::sizeHint() const { return {width(), height()}; }

void KeepOnMacCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card is drawn inside the shadow's room, which leaves the margin around it free for the
    // shadow.
    const QRectF card = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    // Glass over the grid: the window's content under the card blurs through it.
    DesignSystem::glassSurface(painter, card, ShadowStyle::float_(), false, Colours::popover, cornerRadius,
                               DesignSystem::backdropUnder(this, card));
}

// --- the stills ------------------------------------------------------------------------------------

namespace {
constexpr int kStillsGap = 8;
}

std::vector<KeepOnMacState::Phase> KeepOnMacStills::phases() {
    using Phase = KeepOnMacState::Phase;
    // One sample for asking, one for downloading, and one each for an end without and with
    // failures. The hidden phase is left out because it draws nothing.
    return {Phase::ask({890, 1375, 410'000'000}), Phase::downloading(120, 890), Phase::finished(0), Phase::finished(3)};
}

QWidget* KeepOnMacStills::make() { return new KeepOnMacStills(); }

KeepOnMacStills::KeepOnMacStills(QWidget* parent) : QWidget(parent) {
    CloudPlace drive;
    drive.service = CloudPlace::Service::google;
    for (const KeepOnMacState::Phase& phase : phases()) {
        auto state = std::make_unique<KeepOnMacState>();
        state->name = "Team";
        state->root = std::filesystem::path("/tmp/Team");
        state->cloud = drive;
        // Set before the card is made, so the card's constructor already builds and measures
        // itself for this phase.
        state->setPhase(phase);
        cards_.push_back(new KeepOnMacCard(state.get(), this));
        // Moving the unique_ptr leaves the state at the same address, so the pointer the card was
        // given stays good.
        states_.push_back(std::move(state));
    }
}

QSize KeepOnMacStills::sizeHint() const {
    // Starts with the top gap, then adds one after each card: four cards of 100 give 8 + 4 × 108 =
    // 440. resizeEvent walks the cards with the same gaps, so the two must change together.
    int height = kStillsGap;
    int width = 0;
    for (const KeepOnMacCard* card : cards_) {
        height += card->sizeHint().height() + kStillsGap;
        width = std::max(width, card->sizeHint().width());
    }
    return {width, height};
}

void KeepOnMacStills::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::card.color());
}

void KeepOnMacStills::resizeEvent(QResizeEvent*) {
    int y = kStillsGap;
    for (KeepOnMacCard* card : cards_) {
        const QSize size = card->sizeHint();
        card->setGeometry((width() - size.width()) / 2, y, size.width(), size.height());
        y += size.height() + kStillsGap;
    }
}

} // namespace roza
