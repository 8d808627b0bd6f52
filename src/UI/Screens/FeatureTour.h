#pragma once

// The feature tour: a card of seven pages, each a two-line title, one sentence, the page's picture
// (or its glyph) on the media stage, the page dots, Skip and Next (Done on the last page) and a
// close mark. The card takes the whole room of its sheet and draws the 680 × 560 card in its middle,
// shrunk to fit a smaller room; it draws its parts itself so that they shrink with it. A page change
// slides the text in from the side it comes from with the page spring, and fades the media.
// Main thread only.

#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/PaintedParts.h"
#include "UI/Screens/plain/Guides.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace roza {

// The picture area of a page: the page's still picture for the appearance, or its glyph.
namespace TourMedia {
// The page's still picture among the resources ("png", else "jpg"); null without one.
QImage poster(const std::filesystem::path& resources, const std::string& pageID, bool dark);
// Draws the media of a page into `area` (the picture `height` points tall, top aligned).
void paint(QPainter& painter, const QRectF& area, const TourPage& page, double height, const QImage& poster);
} // namespace TourMedia

class LoopingVideo;

class FeatureTourCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardWidth = 680, kCardHeight = 560, kLineWidth = 372;

    FeatureTourCard(std::shared_ptr<TourState> state, std::function<void()> close, QWidget* parent = nullptr);

    TourState& state() const { return *state_; }
    // Next, or Done on the last page.
    void nextStep();
    // Goes to a page (the dots, the sheet's Return); the sound and the motion unless still.
    void go(int page);

    // The card's scale in the room: min(width / 712, height / 592, 1).
    double scale() const;
    static double scaleFor(const QSizeF& room);
    // The parts' frames on the card, before the scale.
    struct Parts {
        QRectF card, close, title, line, skip, next, media, dots;
        std::vector<QRectF> dot;
    };
    Parts parts() const;
    QString nextTitle() const;
    bool showsSkip() const { return !state_->isLast(); }
    // The width the page's line is framed to.
    double lineWidth() const;
    // How far the hover look of Next (or Done) has come, 0 to 1.
    double nextHoverFraction() const { return nextHover_.value(); }
    // The card's own drawing space mapped into the widget (its scale and place).
    QTransform cardTransform() const;

    QSize sizeHint() const override { return {100000, 100000}; }
    // The page's clip, while one plays over its media.
    LoopingVideo* clip() const { return clip_.get(); }
    // The clip of the page going, held on its last frame while the media fades to the new page's.
    LoopingVideo* leavingClip() const { return leavingClip_.get(); }
    ~FeatureTourCard() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A switch between light and dark brings the page's picture and clip of the new appearance.
    void changeEvent(QEvent* event) override;

private:
    // The clip of the page: only when motion is allowed, not still and not a snapshot run, and the
    // resources hold the page's clip; the same file keeps its player.
    void updateClip();
    // The controls a screen reader finds in the card, in reading order, where they are drawn.
    std::vector<PaintedPart> accessibleParts();
    enum class Spot { none, close, skip, next, dot };
    struct Hit {
        Spot spot = Spot::none;
        int dot = -1;
        bool operator==(const Hit&) const = default;
    };
    Hit hitAt(const QPointF& point) const;
    QPointF toCard(const QPointF& point) const;
    void paintPage(QPainter& painter, const TourPage& page, double shift, double opacity, const Parts& parts);
    void paintButtons(QPainter& painter, const Parts& parts);
    void paintDots(QPainter& painter, const Parts& parts);
    void reportFrames();
    void pageMoved();
    void setHover(const Hit& hit);
    // What a page's words take: measured once per page.
    struct Words {
        double titleHeight = 0, lineWidth = 0, lineHeight = 0;
    };
    const Words& wordsOf(const TourPage& page) const;

    std::shared_ptr<TourState> state_;
    std::function<void()> close_;
    std::optional<TourPage> leaving_;
    QImage poster_, leavingPoster_;
    bool dark_ = false;
    MotionValue change_{1};
    MotionValue dots_;
    QTimer tick_;
    Hit hover_, pressed_;
    // The hover looks of Skip and of Next or Done, easing in and out.
    Fade skipHover_, nextHover_;
    mutable std::map<std::string, Words> words_;
    std::unique_ptr<LoopingVideo> clip_, leavingClip_;
};

} // namespace roza
