#pragma once

// The soft top edge of the grid: cards scrolling out of view blur more and more towards the edge
// and take a faint tint of the card colour. Five stacked blur levels of growing radius, each masked
// to a smaller part of the band nearer the edge, and one tint on top. None of these views takes a
// mouse event, so clicks, scrolling and hover reach the grid beneath. The grid container owns one,
// gives it its frame, hides it at the top, sets its alpha by the scroll offset and tells it when it
// is resizing (`resting` false: no blur) or short of headroom (`lightly`: two levels only). While
// the band's size changes from frame to frame (a new size within `kRunSeconds` of the last: an edge
// dragged, the window resized), each level stands in its last blurred picture spread over the new
// bounds, as the cards stand in their stretched layers, and blurs again once the size has held for
// `kSettleSeconds`: a slow frame in a drag can make the container think the band is resting again,
// and then the levels would capture and blur the grid afresh at every step.
// Main thread only.

#include "kit/design/Appearance.h"
#include "UI/Grid/SizeRun.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace roza {

class ProgressiveBlur : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<double, 5> kBaseRadii = {0.6, 1.04, 1.34, 1.59, 1.8};
    static constexpr double kStartScale = 2;
    static constexpr int kMaskSamples = 7;
    static constexpr double kTintAlpha = 0.15;
    static constexpr double kTintEnd = 0.4;
    static constexpr int kFadeInMs = 140;
    static constexpr double kRunSeconds = SizeRun::kRunSeconds;
    static constexpr double kSettleSeconds = SizeRun::kSettleSeconds;

    // The picture of a rectangle of the container (its coordinates) at a pixel scale: what the
    // blur levels lie over.
    using Backdrop = std::function<QImage(const QRect& rect, double pixelScale)>;

    // One blur level: a view over the band that shows what lies beneath it blurred, faded in by its
    // mask from its part of the band up to the top edge.
    class PassThroughView : public QWidget {
    public:
        PassThroughView(ProgressiveBlur* owner, int level);
        int level() const { return level_; }
        // The blur radius in pixels; 0 shows what lies beneath as it is.
        double radius() const { return radius_; }
        void setRadius(double radius);
        double fadeOpacity() const { return fadeOpacity_; }
        bool fading() const { return fadeIn_.state() == QAbstractAnimation::Running; }
        void fadeIn();

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        friend class ProgressiveBlur;
        // Draws the level's picture over its bounds.
        void drawBlurred();
        ProgressiveBlur* owner_;
        int level_;
        double radius_ = 0;
        double fadeOpacity_ = 1;
        QVariantAnimation fadeIn_;
        // The level as last drawn: blurred and masked from the picture beneath with this key.
        QImage blurred_;
        qint64 blurredFrom_ = 0;
        double blurredSigma_ = 0;
        QSize blurredSize_;
        // The height, in points, the picture covers (the rows above its mask).
        double blurredHeight_ = 0;
    };

    // The tint over the blur levels: a gradient from the top edge down.
    class FadeView : public QWidget {
    public:
        explicit FadeView(ProgressiveBlur* owner);
        void paint(const QColor& top, const QColor& clear, double end);
        QColor topColour() const { return top_; }
        QColor clearColour() const { return clear_; }
        double end() const { return end_; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        ProgressiveBlur* owner_;
        QColor top_;
        QColor clear_;
        double end_ = kTintEnd;
    };

    ProgressiveBlur();
    ~ProgressiveBlur() override;

    // Adds the five levels, weakest first, and the tint on top to `container`.
    void install(QWidget* container, Backdrop backdrop);
    // New radii: `scale` × the base radius of each level; then the tint in that appearance.
    void setStrength(Appearance appearance, double scale);
    // Shows or hides each level by the rule and paints the tint in the appearance (the container's
    // effective one when none is given).
    void apply(std::optional<Appearance> appearance);
    // The masks follow the levels' bounds.
    void fitMasks();
    // What lies beneath moved or changed: the levels paint again.
    void backdropChanged();

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    bool isHidden() const { return isHidden_; }
    void setHidden(bool hidden);
    bool resting() const { return resting_; }
    void setResting(bool resting);
    bool lightly() const { return lightly_; }
    void setLightly(bool lightly);
    double alphaValue() const { return alphaValue_; }
    void setAlphaValue(double alpha);
    // Whether the levels stand in their last pictures now (the band's size is running).
    bool standingIn() const;

    const std::vector<PassThroughView*>& blurs() const { return blurs_; }
    FadeView* fade() const { return fade_; }

    // The visibility rule of blur level `level`.
    static bool levelShown(int level, bool hidden, bool reduceTransparency, bool resting, bool lightly);
    static bool isLightLevel(int level) { return level == 2 || level == 4; }
    // The mask of a level as (location, alpha) stops, location 0 at the band's bottom edge.
    static std::vector<std::pair<double, double>> maskStops(int level);
    // The system options the band follows, as the program has been told of them.
    static void setReduceTransparency(bool on);
    static bool reduceTransparency();
    // The accessibility display options changed.
    void accessibilityChanged() { apply(std::nullopt); }

    // The working rows of the box passes, kept by a band so that a paint allocates none.
    struct BoxScratch {
        std::vector<std::uint64_t> rows;
        std::vector<std::uint64_t> sums;
        std::vector<std::uint8_t> divided;
        int dividedWidth = 0;
    };

    // Blurs a premultiplied picture in place (three box passes approximating a Gaussian of `sigma`).
    static void blurImage(QImage& image, double sigma);
    // The top `rows` rows of the picture beneath blurred as blurImage() blurs them, before a level's
    // mask. The levels' passes begin alike (each level's radius only adds passes to the one before),
    // so a level starts from the picture of the level whose passes begin its own, made for the same
    // picture beneath; the rows near the bottom, which the masks hide, may differ.
    QImage blurredBeneath(const QImage& beneath, double sigma, int rows);

private:
    friend class PassThroughView;
    void applyHidden();
    QImage backdropFor(int level, const QRect& rect, double pixelScale);

    std::vector<PassThroughView*> blurs_;
    FadeView* fade_ = nullptr;
    QPointer<QWidget> container_;
    Backdrop backdrop_;
    QRectF frame_;
    bool isHidden_ = true;
    bool resting_ = true;
    bool lightly_ = false;
    double alphaValue_ = 1;
    // The sizes of the frame: while they run, the levels stand in; the settle blurs afresh.
    SizeRun sizeRun_{[this] { backdropChanged(); }};
    // One picture of what lies beneath serves every level of a paint pass.
    QImage captured_;
    int capturedBy_ = -1;
    // The levels' blurred pictures of the last picture beneath, before their masks.
    struct Unmasked {
        qint64 from = 0;
        int rows = 0;
        std::vector<int> widths;
        QImage image;
    };
    std::vector<Unmasked> unmasked_;
    // Pictures of an earlier picture beneath whose room the next blurs take.
    std::vector<QImage> spare_;
    BoxScratch scratch_;
    // `into` holds the top `rows` rows of `from`: written over in place when it is a picture of that
    // size held nowhere else, else a copy.
    static void copyRows(QImage& into, const QImage& from, int rows);
    static void boxPasses(QImage& image, const std::vector<int>& widths, std::size_t from, BoxScratch& scratch);
};

} // namespace roza
