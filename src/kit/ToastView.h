#pragma once

// The views of a toast stack: a column of dark frosted cards at the bottom centre of the surface that
// hosts it, each with its tone badge, its text and at most one button, and a small pill for notices.

#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/KeptPlaces.h"
#include "kit/Toasts.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

namespace roza {

// The measures of one card, from the width it is offered.
struct ToastCardLayout {
    static constexpr double minWidth = 240;
    static constexpr double maxWidth = 420;
    static constexpr double minHeight = 48;
    static constexpr double pillHeight = 40;
    // The corner of a card's frost; a notice pill's asks for none, a capsule.
    static constexpr double frostCorner = 16;

    // A card is as narrow as its content allows, held between 240 and 420 and the offer.
    static double width(double offered, double ideal);
    static double leading(bool badge) { return badge ? 12 : 16; }
    static double trailing(bool button) { return button ? 10 : 16; }
};

// One card or notice pill; it rises 8 points into place with the show curve as it comes in. `run`
// is what its button does (the stack's perform, or nothing in still pictures).
class ToastCard : public QWidget {
public:
    ToastCard(Toasts::Toast toast, std::function<void()> run, QWidget* parent);

    void enter(bool animated);
    // Sinks 4 points as it fades, then goes; at once when the change is not animated.
    void leave(bool animated);
    // The card's size for an offered width.
    QSize sizeFor(double offered) const;
    const Toasts::Toast& toast() const { return toast_; }
    // What its button does (assistive technologies press it through the card).
    void pressButton() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool badge() const;
    bool button() const;
    QSizeF buttonSize() const;
    QString text() const;
    QRectF buttonFrame() const;
    QRectF textRect(double cardWidth) const;
    // The text wrapped at `width`, each line on the 18-point line of its style; kept for the last width.
    const TextStyle::Block& textBlock(double width) const;

    Toasts::Toast toast_;
    std::function<void()> run_;
    MotionValue phase_{0};
    MotionValue leaving_{0};
    MotionValue bob_{1};
    mutable std::optional<TextStyle::Block> block_;
    mutable double blockWidth_ = -1;
    QTimer tick_;
    bool hover_ = false;
    bool pressed_ = false;
};

class ToastView : public QWidget {
public:
    // Covers `host` and draws `toasts` at its bottom centre.
    ToastView(Toasts& toasts, QWidget* host);

    // Where the cards are drawn now, newest last: on their way to their places while the cards that
    // stay glide after the stack changed (checks).
    std::vector<QRect> cardFrames() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const std::optional<Toasts::Motion>& motion);
    // Each card's place in the column, newest last.
    std::vector<std::pair<std::string, QRect>> restingFrames() const;
    // Where a card resting at `resting` is drawn at `now`.
    QRect drawnFrame(const std::string& id, const QRect& resting, double now) const;
    void place();
    Toasts& toasts_;
    std::map<std::string, QWidget*> cards_;
    // The cards that stay when the stack changes glide from where they stood, on the motion of the
    // change.
    KeptPlaces places_;
    // The places the cards were last given.
    std::map<std::string, QRect> placed_;
    QTimer glideTick_;
};

} // namespace roza
