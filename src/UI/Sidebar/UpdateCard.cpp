/*
 * Turns the updater's state, a press not yet answered and an optional pretended state into one
 * value, and draws the card from it. Changes reach the screen through showChanged(), which starts
 * the fades, keeps the last content for a card on its way out and then calls `changed_`. The state
 * observer, a press, the pretend download's timer and the end of a real download lead there.
 * Callbacks that may run late hold a weak pointer to `alive_` and check it before they touch the
 * view.
 */
#include "UI/Sidebar/UpdateCard.h"

#include "base/Environment.h"
#include "kit/design/Colours.h"
#include "kit/design/EqualDigitLines.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Toasts.h"
#include "updates/Updater.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace roza {

namespace {

// The filled part of the progress bar, from 0 to 1: 24 percent gives 0.24, 130 is held to 1, and
// anything but a download gives 0.
double shareOf(const std::optional<UpdateCard::Shown>& shown) {
    const auto* downloading = shown ? std::get_if<UpdateCard::Downloading>(&*shown) : nullptr;
    return downloading ? std::clamp(downloading->percent, 0, 100) / 100.0 : 0;
}

} // namespace

const std::optional<UpdateCard::Shown>& UpdateCardView::fakeState() {
    static const std::optional<UpdateCard::Shown> fake = UpdateCard::fakeState(Environment::value("ROZA_FAKE_UPDATE"));
    return fake;
}

// The fades are set rather than eased, so a card that is due from the start stands there in full.
// `last_` is filled here too, so that such a card has content to draw when it later fades out.
UpdateCardView::UpdateCardView(Updater& updater, std::function<void()> changed, std::optional<UpdateCard::Shown> fake)
    : updater_(updater), changed_(std::move(changed)), fake_(std::move(fake)) {
    observer_ = updater_.observe([this](const Updater::State&) { stateChanged(); });
    bar_.set(shareOf(shown()));
    presence_.set(shown() ? 1 : 0);
    last_ = shown();
}

UpdateCardView::~UpdateCardView() {
    // The download's completion and the toast's button can't be cancelled from here, so the flag
    // turns them into no-ops; the two timers can be, and are.
    updater_.unobserve(observer_);
    *alive_ = false;
    fakeStep_.cancel();
    gone_.cancel();
}

std::optional<UpdateCard::Shown> UpdateCardView::shown() const {
    return UpdateCard::shown(fake_, updater_.state(), asked_);
}

std::optional<UpdateCard::Shown> UpdateCardView::drawn() const {
    auto now = shown();
    return now ? now : leaving_;
}

bool UpdateCardView::busy() const {
    const auto now = shown();
    return now && std::holds_alternative<UpdateCard::Downloading>(*now);
}

// Must add up to what paint() lays out: 10 above the line, 10 below, and for a download a gap of 6
// and a bar of 2. With a 16-point line that is 36, or 44 while downloading.
double UpdateCardView::cardHeight(const UpdateCard::Shown& shown) {
    const double line = std::max(16.0, TextStyle::bodyEmphasis.lineHeight);
    const double bar = std::holds_alternative<UpdateCard::Downloading>(shown) ? 6 + 2 : 0;
    return 10 + line + bar + 10;
}

double UpdateCardView::room() const {
    const auto now = drawn();
    return now ? cardHeight(*now) + kInset : 0;
}

void UpdateCardView::press() {
    const auto now = shown();
    if (!now || std::holds_alternative<UpdateCard::Downloading>(*now)) return;
    if (fake_) {
        if (std::holds_alternative<UpdateCard::Ready>(*now)) return;
        fake_ = UpdateCard::Downloading{0, 0, 12.8};
        fakeProgress();
        showChanged();
        return;
    }
    if (std::holds_alternative<UpdateCard::Ready>(*now)) {
        updater_.install();
        return;
    }
    // Pressing the card is the user's yes to the release it offers, the older stable one on a beta build
    // too: it downloads at once, as a retry after a failure does.
    asked_ = true;
    // Runs before the download is asked for, so the card answers the press without waiting for the
    // updater to report.
    showChanged();
    std::weak_ptr<bool> alive = alive_;
    // A download that ends without changing the state (the same failure again) gives the card back.
    updater_.download([this, alive] {
        const auto live = alive.lock();
        // A state change in the meantime has already cleared `asked_`, and the card then follows
        // the updater, so there is nothing to give back.
        if (!live || !*live || !asked_) return;
        asked_ = false;
        showChanged();
    });
}

// Each step arms the next one, until a step yields something other than a download.
void UpdateCardView::fakeProgress() {
    std::weak_ptr<bool> alive = alive_;
    fakeStep_ = KitTimers::after(UpdateCard::kFakeStepSeconds, [this, alive] {
        const auto live = alive.lock();
        if (!live || !*live || !fake_) return;
        const auto* downloading = std::get_if<UpdateCard::Downloading>(&*fake_);
        if (!downloading) return;
        // `downloading` points into `fake_`, so it must not be read after this assignment.
        fake_ = UpdateCard::fakeStep(*downloading);
        if (std::holds_alternative<UpdateCard::Downloading>(*fake_)) fakeProgress();
        showChanged();
    });
}

void UpdateCardView::stateChanged() {
    asked_ = false;
    // Only the latest failure's text is remembered: the same text twice in a row raises one toast,
    // while A, B, A raises three.
    if (const auto* failed = std::get_if<Updater::Failed>(&updater_.state()); failed && failed->text != saidFailure_) {
        saidFailure_ = failed->text;
        Updater* updater = &updater_;
        std::weak_ptr<bool> alive = alive_;
        Toasts::shared().show("Couldn't download the update", Toasts::Tone::error, std::string("Try again"), 6,
                              [updater, alive] {
                                  if (const auto live = alive.lock(); live && *live) updater->download();
                              });
    }
    showChanged();
}

// The card's glow, its coming and going and its bar change at once under Reduce Motion.
void UpdateCardView::setHovering(bool hovering) {
    glow_.to(hovering ? 1 : 0, FrameClock::now(), Fade::goesAtOnce(true));
}

// While a card is already fading out, a further call with nothing to show leaves the fade and its
// timer alone, as the target is 0 by then, but still reports the change.
void UpdateCardView::showChanged() {
    const auto now = shown();
    if (now) {
        gone_.cancel();
        leaving_.reset();
        presence_.to(1, FrameClock::now(), Fade::goesAtOnce(true));
    } else if (presence_.target() > 0) {
        // The card fades where it stands, then gives its room back.
        leaving_ = last_;
        presence_.to(0, FrameClock::now(), Fade::goesAtOnce(true));
        std::weak_ptr<bool> alive = alive_;
        const auto goes = [this, alive] {
            const auto live = alive.lock();
            if (!live || !*live || !leaving_) return;
            leaving_.reset();
            // A second report, after the one at the start of the fade, because room() drops to 0
            // only now.
            if (changed_) changed_();
        };
        // With no fade to wait for, the room is given back at once, and the call at the end of
        // this method reports it.
        if (presence_.isMoving(FrameClock::now()))
            gone_ = KitTimers::after(Fade::kSeconds, goes);
        else
            leaving_.reset();
    }
    if (now) last_ = now;
    const double share = shareOf(now);
    // Compared with the target, not the present value, so a repeated percent does not restart the
    // easing.
    if (share != bar_.target()) {
        // A download that starts fills from empty; later percents ease from where the bar is.
        if (share == 0)
            bar_.set(0);
        else
            bar_.to(share, FrameClock::now(), Fade::goesAtOnce(true));
    }
    if (changed_) changed_();
}

QRectF UpdateCardView::textBox(const QRectF& card) {
    const double line = std::max(16.0, TextStyle::bodyEmphasis.lineHeight);
    const double left = card.left() + 8 + 16 + 4;
    // The text starts 28 in and ends 12 short of the right edge: a card 200 wide leaves 160, and
    // one 30 wide leaves 0 instead of -10.
    return QRectF(left, card.top() + 10, std::max(0.0, card.right() - 12 - left), line);
}

QString UpdateCardView::shownLine(const UpdateCard::Shown& shown, double width) {
    const std::vector<QString> lines =
        equalDigitLines(TextStyle::bodyEmphasis, QString::fromStdString(UpdateCard::line(shown)), width, 1);
    return lines.empty() ? QString() : lines.front();
}

void UpdateCardView::paint(QPainter& painter, const QRectF& card) const {
    const auto now = drawn();
    if (!now) return;
    // One reading of the clock serves all three fades, so they are drawn for the same instant.
    const double at = FrameClock::now();
    const bool downloading = std::holds_alternative<UpdateCard::Downloading>(*now);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(presence_.value(at), 0.0, 1.0));
    const QPainterPath shape = Shapes::continuousRect(card, 16);
    if (downloading) {
        painter.fillPath(shape, Colours::card.color());
    } else if (pressed_) {
        painter.fillPath(shape, Colours::fillPressed.color());
    } else {
        // The hover fill fades in over the card's own.
        const double glow = glow_.value(at);
        const double opacity = painter.opacity();
        // setOpacity() replaces the painter's opacity, so each fill multiplies in the card's own
        // presence: at presence 0.5 and glow 0.4 the card fill gets 0.3 and the hover fill 0.2.
        painter.setOpacity(opacity * (1 - glow));
        painter.fillPath(shape, Colours::card.color());
        painter.setOpacity(opacity * glow);
        painter.fillPath(shape, Colours::fillHover.color());
        painter.setOpacity(opacity);
    }
    const bool recheck =
        std::holds_alternative<UpdateCard::Ready>(*now) || std::holds_alternative<UpdateCard::Failed>(*now);
    const TextStyle& style = TextStyle::bodyEmphasis;
    const double lineTop = card.top() + 10;
    const double line = std::max(16.0, style.lineHeight);
    const QRectF icon(card.left() + 8, lineTop + (line - 16) / 2, 16, 16);
    Icon{recheck ? IconDrawing::recheck() : IconDrawing::update(), 16, true}.paint(painter, icon,
                                                                                   Colours::secondaryInk.color());
    const QRectF text = textBox(card);
    // Equal-width digits: "Updating 24%" does not jitter as the percent runs.
    style.drawWithEqualDigits(painter, QPointF(text.left(), lineTop + (line - style.lineHeight) / 2),
                              shownLine(*now, text.width()), Colours::gray12.color());
    if (downloading) {
        // Inset 12 on both sides: a card 200 wide has a track of 176, of which 24 percent fills
        // about 42.
        const QRectF track(card.left() + 8 + 4, lineTop + line + 6, card.width() - 8 - 4 - 12, 2);
        painter.fillPath(Shapes::continuousRect(track, 1), Colours::divider.color());
        const double share = bar_.value(at);
        if (share > 0)
            painter.fillPath(Shapes::continuousRect(QRectF(track.left(), track.top(), track.width() * share, 2), 1),
                             Colours::gray12.color());
    }
    painter.restore();
}

} // namespace roza
