#pragma once

// A tip: a small dark card in the bottom-right corner of the main window with a picture, a title, a
// line and "Show me" and "Not now", a layer of its own below the sheets, so a sheet shown later
// covers it. One tip shows at a time; either button fades it out over 0.08 s and then runs its
// action. Screen readers find the title as a heading, the line, and the two buttons. Main thread
// only.

#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/OverlayClickStop.h"
#include "UI/Screens/plain/Guides.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace roza {

// The tip's frame in the window's content: it keeps to the bottom-right corner and swallows every
// click in it, its clear margin too.
class TipFrame : public OverlayClickStop {
    Q_OBJECT
public:
    explicit TipFrame(QWidget* contentView);
    void followCorner();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The card inside a 24-point clear margin, rising 8 points into place as it fades in.
class TipOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardWidth = 340, kMargin = 24;

    TipOverlay(Tip tip, std::function<void()> show, std::function<void()> dismiss, bool shownAtOnce,
               QWidget* parent = nullptr);

    const Tip& tip() const { return tip_; }
    // The picture for the name and the appearance among the resources; null when none reads.
    static QImage pictureFor(const std::string& name, bool dark);
    QRectF cardRect() const;
    // The title's lines under the picture, and the line's under them.
    QRectF titleRect() const;
    QRectF lineRect() const;
    QRectF showRect() const;
    QRectF laterRect() const;
    double entrance() const;
    // How far "Show me" and "Not now" have come into their hover looks, 0 to 1.
    double showHover() const { return showHover_.value(); }
    double laterHover() const { return laterHover_.value(); }
    // The frame's opacity while it fades out.
    void setFade(double opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Spot { none, show, later };
    // The button whose capsule holds the point: the corners of its frame are the card's.
    Spot spotAt(const QPointF& point) const;
    void setHover(Spot spot);
    double contentHeight() const;

    Tip tip_;
    std::function<void()> show_, dismiss_;
    MotionValue shown_;
    QTimer tick_;
    Spot hover_ = Spot::none, pressed_ = Spot::none;
    // Each button's hover look, easing in and out.
    Fade showHover_, laterHover_;
    double fade_ = 1;
};

class TipHost {
public:
    static TipHost& shared();

    // Puts the tip into the window's content (none: the dialog host window), replacing one that
    // shows at once; nothing without a window or its content.
    void show(const Tip& tip, QWidget* window, std::function<void()> showMe, std::function<void()> notNow);
    // Takes the tip out, fading it over 0.08 s when animated; nothing when none shows.
    void hide(bool animated);

    QWidget* host() const { return host_; }
    const std::optional<Tip>& showing() const { return showing_; }

private:
    TipHost() = default;
    QPointer<QWidget> host_;
    std::optional<Tip> showing_;
};

} // namespace roza
