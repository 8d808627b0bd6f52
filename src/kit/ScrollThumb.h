#pragma once

// The thin scroll thumb that stands in for the system's scroll bars: it comes up while the content
// moves and fades 0.8 s after it stops.

#include "kit/design/Spring.h"
#include "kit/KitTimers.h"

#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace roza {

// Whether a thumb is showing. Shared by the scroll views that draw one.
class ScrollThumbFlash : public std::enable_shared_from_this<ScrollThumbFlash> {
public:
    ScrollThumbFlash() = default;
    ~ScrollThumbFlash();

    bool shown() const { return shown_; }
    // The content moved: shows the thumb and restarts the 0.8 s that hide it.
    void flash();
    // Called whenever `shown` changes.
    void observe(std::function<void(bool)> observer) { observers_.push_back(std::move(observer)); }

    // True when ROZA_SNAPSHOT_THUMB is "1": thumbs stay visible for still pictures. Read once.
    static bool stillThumb();

    static constexpr double settleSeconds = 0.8;

private:
    void setShown(bool shown);
    bool shown_ = false;
    KitTimers::Handle settle_;
    std::vector<std::function<void(bool)>> observers_;
};

// The thumb drawn from the visible height, the content height and the offset.
struct ScrollThumbBar {
    double view = 0;
    double content = 0;
    double offset = 0;
    bool shown = false;

    struct Thumb {
        double top = 0; // from the top of the visible area
        double length = 0;
    };
    // None when there is nothing to scroll.
    std::optional<Thumb> thumb() const;

    static constexpr double width = 4;
    static constexpr double rightClear = 4;
    // Opacity changes: in along the glide over 0.14 s, out along the dismiss curve over 0.08 s.
    static TimingCurve curve(bool appearing);
    static double duration(bool appearing) { return appearing ? 0.14 : 0.08; }
};

// What a thumb-scrolled view keeps of its content: the offset and height last reported.
struct ThumbTrack {
    double top = 0;
    double height = 0;
    // Takes the content's frame (its top in the scroller's space, and its height); returns whether
    // it moved by more than half a point, which is what flashes the thumb.
    bool track(double frameTop, double frameHeight);
};

// The thumb drawn over a scroll view's viewport, in a column at its right edge: `bar` says where;
// `showing` fades it in or out. Takes no clicks.
class ThumbOverlay : public QWidget {
public:
    ThumbOverlay(QWidget* viewport, std::function<ScrollThumbBar()> bar);
    void showing(bool shown);
    // Lays the column along the viewport's right edge and above the content; call when it resizes.
    void place();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<ScrollThumbBar()> bar_;
    MotionValue opacity_{0};
    QTimer tick_;
};

// A vertical scroll view without system scroll bars that draws the thumb over its top-right corner.
class ThumbScroll : public QScrollArea {
    Q_OBJECT
public:
    // With `hugging`, the view is only as tall as its content, up to that height.
    explicit ThumbScroll(std::optional<double> hugging = std::nullopt, QWidget* parent = nullptr);
    ~ThumbScroll() override;

    // The content is drawn over what lies under the view: it fills no background of its own.
    void setContent(QWidget* content);
    const ThumbTrack& tracked() const { return track_; }
    ScrollThumbFlash& flash() { return *flash_; }
    // The bar as it would be drawn now.
    ScrollThumbBar bar() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void report();
    std::optional<double> hugging_;
    std::shared_ptr<ScrollThumbFlash> flash_;
    ThumbTrack track_;
    ThumbOverlay* overlay_;
};

} // namespace roza
