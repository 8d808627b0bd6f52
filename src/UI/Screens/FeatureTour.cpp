/*
 * Paints and runs a feature tour as one card widget: title, line, buttons, page dots and a media
 * stage. Layout is worked out in fixed card coordinates by parts(), and cardTransform() centres
 * and shrinks it into the widget; painting, hit testing, accessibility and snapshot frames all
 * read these two, so they agree. A page change goes through go(), which swaps poster and clip,
 * keeps the old page for the fade and starts the motion. A timer then repaints until every motion
 * rests and stops itself, so whatever starts a motion must start the timer too.
 */
#include "UI/Screens/FeatureTour.h"

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/Kit.h"
#include "kit/PaintedParts.h"
#include "kit/ScreenKit.h"
#include "kit/Sounds.h"
#include "UI/Drag/LoopingVideo.h"
#include "UI/Screens/BalancedWidth.h"
#include "UI/Screens/GuideText.h"
#include "UI/Screens/ScreenSpots.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace roza {

namespace {

// wordsOf measures with this style and paintPage draws with it, so the heights that place the
// buttons match the drawn text.
const TextStyle& tourTitle() {
    static const TextStyle style{34, 38, TextStyle::Weight::bold, -0.02};
    return style;
}

const TextStyle& tourLine() {
    static const TextStyle style{15, 22, TextStyle::Weight::regular, 0};
    return style;
}

TextStyle headlineSemibold() { return TextStyle::headline.withWeight(TextStyle::Weight::semibold); }

ScreenButtonStyle skipStyle() {
    ScreenButtonStyle style;
    style.kind = ScreenButtonStyle::Kind::secondary;
    style.height = 36;
    style.corner = 999;
    style.text = headlineSemibold();
    style.sides = 16;
    return style;
}

// An unknown icon name falls back to the sparkle, so a page without a poster still shows a glyph.
const IconDrawing& glyphNamed(const std::string& name) {
    const IconDrawing* drawing = IconDrawing::byName(name);
    return drawing ? *drawing : IconDrawing::sparkle();
}

constexpr double kColumnTop = 48, kColumnSides = 64, kMediaWidth = 500, kMediaHeight = 262, kPictureHeight = 322;
constexpr double kChromeRoom = 80; // room for the card's shadow around it

// Centred across the card and flush with its bottom edge, in card coordinates.
QRectF mediaRect() {
    return QRectF(FeatureTourCard::kCardWidth / 2 - kMediaWidth / 2, FeatureTourCard::kCardHeight - kMediaHeight,
                  kMediaWidth, kMediaHeight);
}

// The parts that are the same on every page, the card's surface with its shadow and the media's
// surface on it, drawn once for a pixel scale and an appearance.
const QImage& chrome(double pixelScale, Appearance appearance) {
    static std::map<std::pair<int, Appearance>, QImage> made;
    // The scale is keyed in whole hundredths, 1.25 as 125, so tiny floating-point differences do
    // not add images to the cache.
    const auto key = std::make_pair(int(std::lround(pixelScale * 100)), appearance);
    if (auto found = made.find(key); found != made.end()) return found->second;
    const QSizeF size(FeatureTourCard::kCardWidth + 2 * kChromeRoom, FeatureTourCard::kCardHeight + 2 * kChromeRoom);
    QImage image((size * pixelScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelScale);
    // A new QImage holds undefined pixels, and the shadow has to blend onto transparency.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the cache, and limits
        // the drawing appearance to these two surfaces.
        DrawingAppearance scope(appearance);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(kChromeRoom, kChromeRoom);
        const QRectF card(0, 0, FeatureTourCard::kCardWidth, FeatureTourCard::kCardHeight);
        DesignSystem::surface(painter, card, Colours::background, &ShadowStyle::modal(), 24);
        painter.setClipPath(Shapes::continuousRect(card, 24));
        // The surface reaches 16 points below the card, where the clip cuts it, so its lower
        // rounded corners do not show and only the top ones do.
        DesignSystem::surface(painter, mediaRect().adjusted(0, 0, 0, 16), Colours::popover, &ShadowStyle::menu(), 16);
    }
    return made.emplace(key, std::move(image)).first->second;
}

} // namespace

// --- the media ---------------------------------------------------------------------------------------

QImage TourMedia::poster(const std::filesystem::path& resources, const std::string& pageID, bool dark) {
    // A png is preferred to a jpg. The first path found decides, even if it does not load.
    for (const char* extension : {"png", "jpg"})
        if (const auto path = tourMediaPath(resources, pageID, dark, extension)) {
            // A file that is not a picture counts as none: the glyph shows.
            return QImage(QString::fromStdString(path->string()));
        }
    return {};
}

void TourMedia::paint(QPainter& painter, const QRectF& area, const TourPage& page, double height,
                      const QImage& poster) {
    painter.save();
    // Intersecting keeps the rounded stage clip that paintEvent has already set.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.fillRect(area, Colours::stageBackground.color());
    if (!poster.isNull()) {
        // Filled into a frame `height` tall at the area's top, its overflow cut off.
        const QRectF frame(area.left(), area.top(), area.width(), height);
        // The larger ratio covers the frame. A 1000 by 500 poster in a frame of 500 by 322 takes
        // 0.644, not 0.5, and becomes 644 by 322 with 72 points cut off at each side. The frame is
        // 60 points taller than the media area, so its lowest 60 points are cut off as well.
        const double scale = std::max(frame.width() / poster.width(), frame.height() / poster.height());
        const QSizeF size(poster.width() * scale, poster.height() * scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                                 size.width(), size.height()),
                          poster);
    } else {
        const QRectF glyph(area.center().x() - 32, area.center().y() - 32, 64, 64);
        Icon{glyphNamed(page.icon), 64, true}.paint(painter, glyph, Colours::gray8.color());
    }
    painter.restore();
}

// --- the card ----------------------------------------------------------------------------------------

FeatureTourCard::FeatureTourCard(std::shared_ptr<TourState> state, std::function<void()> close, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), close_(std::move(close)), dots_(state_->index()) {
    // The dots start at the state's own index, so a tour opened on a later page does not animate
    // there. They read the member state_, since the parameter has been moved from by then.
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // A screen reader reads the page and presses its controls, in a modal card.
    PaintedParts::expose(
        this, QAccessible::Dialog, QStringLiteral("Feature tour"), [this] { return accessibleParts(); }, true);
    dark_ = Appearances::effective() == Appearance::dark;
    poster_ = TourMedia::poster(Kit::resourceFolder(), state_->page().id, dark_);
    updateClip();
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        update();
        const double now = FrameClock::now();
        // Once the change rests, the old page and its clip are released, and paintEvent goes back
        // to drawing one page.
        if (!change_.isMoving(now)) {
            leaving_.reset();
            leavingClip_.reset();
        }
        // All four motions share this timer, so it may stop only when none is moving; otherwise a
        // hover could freeze halfway when a page change ends.
        if (!change_.isMoving(now) && !dots_.isMoving(now) && !skipHover_.isMoving(now) && !nextHover_.isMoving(now))
            tick_.stop();
    });
}

FeatureTourCard::~FeatureTourCard() = default;

// Builds the list afresh from the current page, with frames mapped from card to widget
// coordinates. Its actions are the ones the mouse uses, so both ways in behave alike.
std::vector<PaintedPart> FeatureTourCard::accessibleParts() {
    const Parts p = parts();
    const QTransform toWidget = cardTransform();
    const auto on = [&](const QRectF& frame) { return toWidget.mapRect(frame); };
    const TourPage& page = state_->page();
    std::vector<PaintedPart> listed{
        {"close", QStringLiteral("Close"), QAccessible::Button, on(p.close), true, false,
         [this] {
             if (close_) close_();
         }},
        // The heading is the whole title: the page's title, then its accent.
        {"title",
         QString::fromStdString(page.title + " " + page.accent),
         QAccessible::Heading,
         on(p.title),
         true,
         false,
         {}},
        {"line", QString::fromStdString(page.line), QAccessible::StaticText, on(p.line), true, false, {}}};
    const int pages = int(state_->pages().size());
    // Labels count from 1 while ids and go() count from 0: with 4 pages, "dot0" reads "Page 1 of
    // 4".
    for (int i = 0; i < pages && std::size_t(i) < p.dot.size(); ++i)
        listed.push_back({"dot" + std::to_string(i), QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages),
                          QAccessible::Button, on(p.dot[std::size_t(i)]), true, i == state_->index(),
                          [this, i] { go(i); }});
    if (showsSkip())
        listed.push_back({"skip", QStringLiteral("Skip"), QAccessible::Button, on(p.skip), true, false, [this] {
                              if (close_) close_();
                          }});
    listed.push_back({"next", nextTitle(), QAccessible::Button, on(p.next), true, false, [this] { nextStep(); }});
    return listed;
}

// Makes clip_ fit the current page and appearance. With Reduce Motion, a still state or the
// snapshot flag there is no clip, and the poster stands alone; the same holds when the page has no
// mp4.
void FeatureTourCard::updateClip() {
    std::optional<std::filesystem::path> path;
    if (!IllustrationView::reduceMotion() && !state_->still && !DesignSystem::readSnapshotFlag())
        path = tourMediaPath(Kit::resourceFolder(), state_->page().id, dark_, "mp4");
    if (!path) {
        clip_.reset();
        return;
    }
    // A clip already on this path is kept, so it plays on instead of starting again.
    if (clip_ && clip_->url() == *path) return;
    clip_ = std::make_unique<LoopingVideo>(*path);
    connect(clip_.get(), &LoopingVideo::frameChanged, this, [this] { update(); });
    // A clip made while the card is hidden waits for showEvent to play it.
    if (isVisible() && window()->isVisible()) clip_->play();
}

void FeatureTourCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (clip_) clip_->play();
}

void FeatureTourCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (clip_) clip_->pause();
}

void FeatureTourCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::PaletteChange) return;
    const bool dark = Appearances::effective() == Appearance::dark;
    // Style and palette changes also arrive for other reasons; the poster and clip are loaded
    // again only when light and dark really switch.
    if (dark == dark_) return;
    dark_ = dark;
    poster_ = TourMedia::poster(Kit::resourceFolder(), state_->page().id, dark_);
    updateClip();
    update();
}

// Leaves 32 points of room in each direction and never enlarges. If the height is half of
// kCardHeight + 32 and the width is ample, the scale is 0.5.
double FeatureTourCard::scaleFor(const QSizeF& room) {
    return std::min({room.width() / (kCardWidth + 32), room.height() / (kCardHeight + 32), 1.0});
}

double FeatureTourCard::scale() const { return scaleFor(QSizeF(size())); }

// QTransform applies the last call first: a point moves so that the card's centre is the origin,
// is scaled, then moves to the widget's centre. Reordering the calls would put the card off
// centre.
QTransform FeatureTourCard::cardTransform() const {
    const double s = scale();
    QTransform transform;
    transform.translate(width() / 2.0, height() / 2.0);
    transform.scale(s, s);
    transform.translate(-kCardWidth / 2, -kCardHeight / 2);
    return transform;
}

QPointF FeatureTourCard::toCard(const QPointF& point) const { return cardTransform().inverted().map(point); }

// Measures a page's texts once and keeps the result by page id, because parts() runs on every
// paint and mouse move. Ids must therefore be unique, and a page's text must not change under the
// same id while the card lives.
const FeatureTourCard::Words& FeatureTourCard::wordsOf(const TourPage& page) const {
    auto found = words_.find(page.id);
    if (found != words_.end()) return found->second;
    const double column = kCardWidth - 2 * kColumnSides;
    Words words;
    words.titleHeight = GuideText::centredHeight(tourTitle(), QString::fromStdString(page.title), column) +
                        GuideText::centredHeight(tourTitle(), QString::fromStdString(page.accent), column);
    const QString line = QString::fromStdString(page.line);
    // The balanced width keeps the line count it has at kLineWidth, so the line breaks evenly
    // without growing taller.
    words.lineWidth = balancedWidth(line, tourLine(), kLineWidth);
    words.lineHeight = GuideText::centredHeight(tourLine(), line, words.lineWidth);
    return words_.emplace(page.id, words).first->second;
}

double FeatureTourCard::lineWidth() const { return wordsOf(state_->page()).lineWidth; }

QString FeatureTourCard::nextTitle() const {
    return state_->isLast() ? QStringLiteral("Done") : QStringLiteral("Next");
}

// Lays the card out from the top: title, then line, then buttons, each placed from the bottom of
// the one before, while the media stays fixed. The dots depend on the frame clock, so paintEvent
// takes one result and passes it to its helpers rather than calling this again.
FeatureTourCard::Parts FeatureTourCard::parts() const {
    Parts parts;
    parts.card = QRectF(0, 0, kCardWidth, kCardHeight);
    parts.close = QRectF(kCardWidth - 18 - 18, 16, 18, 18);
    const Words& words = wordsOf(state_->page());
    const double column = kCardWidth - 2 * kColumnSides;
    parts.title = QRectF(kColumnSides, kColumnTop, column, words.titleHeight);
    parts.line =
        QRectF(kCardWidth / 2 - words.lineWidth / 2, parts.title.bottom() + 16, words.lineWidth, words.lineHeight);
    const double buttonsTop = parts.line.bottom() + 28;
    // The width is the label rounded up plus 16 points at each side; Next has 18 at each side.
    // Without Skip both its width and the gap are zero, so Next is centred alone.
    const double skipWidth = showsSkip() ? std::ceil(headlineSemibold().width("Skip")) + 32 : 0;
    const double nextWidth = std::ceil(headlineSemibold().width(nextTitle())) + 36;
    const double row = skipWidth + (showsSkip() ? 8 : 0) + nextWidth;
    const double left = kCardWidth / 2 - row / 2;
    if (showsSkip()) parts.skip = QRectF(left, buttonsTop, skipWidth, 36);
    parts.next = QRectF(left + row - nextWidth, buttonsTop, nextWidth, 36);
    parts.media = mediaRect();
    const int count = int(state_->pages().size());
    const double position = dots_.value(FrameClock::now());
    double total = 0;
    std::vector<double> widths;
    for (int i = 0; i < count; ++i) {
        // A dot is 18 wide at the position and 6 when a whole page or more away. At position 0.5
        // the first two are 12 each, so the row's total width stays the same while the position
        // moves between pages. Three pages give 18 + 6 + 6 and two gaps of 6, 42 in all.
        const double near = std::clamp(1 - std::abs(position - i), 0.0, 1.0);
        widths.push_back(6 + 12 * near);
        total += widths.back() + (i ? 6 : 0);
    }
    double x = kCardWidth / 2 - total / 2;
    for (double w : widths) {
        parts.dot.push_back(QRectF(x, 20, w, 6));
        x += w + 6;
    }
    parts.dots = QRectF(kCardWidth / 2 - total / 2, 20, total, 6);
    return parts;
}

void FeatureTourCard::nextStep() {
    if (state_->isLast()) {
        if (close_) close_();
        return;
    }
    go(state_->index() + 1);
}

// Shared by Next, the dots and assistive presses. The old page and poster are copied first,
// because state_->go() changes what page() returns; if it refuses, nothing else has been touched.
void FeatureTourCard::go(int page) {
    const TourPage before = state_->page();
    const QImage beforePoster = poster_;
    if (!state_->go(page)) return;
    poster_ = TourMedia::poster(Kit::resourceFolder(), state_->page().id, dark_);
    // The whole media fades, the clip of the page going with it.
    std::unique_ptr<LoopingVideo> beforeClip = std::move(clip_);
    // clip_ is empty here, as the old clip was moved out above. updateClip therefore makes a new
    // one for the arriving page and leaves the old one to fade.
    updateClip();
    pageMoved();
    // A still change shows the new page at once, without sound or a leaving page. The dots still
    // ease, unless the kit draws still.
    if (state_->still || Kit::drawsStill()) {
        change_.set(1);
        dots_.tweenTo(state_->index(), 0.08, TimingCurve::settle(), FrameClock::now());
        if (Kit::drawsStill()) dots_.set(state_->index());
        leaving_.reset();
        leavingClip_.reset();
    } else {
        if (beforeClip) beforeClip->pause(); // its last frame stays while it fades
        leavingClip_ = std::move(beforeClip);
        Sounds::onMain([](Sounds& sounds) { sounds.playEvent(Sounds::Event::onboardingTap); });
        leaving_ = before;
        leavingPoster_ = beforePoster;
        // Setting 0 before the spring restarts the fade from its beginning when a second change
        // comes during the first; the page that was arriving then becomes the leaving one.
        change_.set(0);
        change_.springTo(1, SpringCurve{0.2, 0.88}, FrameClock::now());
        dots_.tweenTo(state_->index(), 0.08, TimingCurve::settle(), FrameClock::now());
    }
    tick_.start();
    update();
}

// The buttons' places follow the page's text height, so the old hover and press may no longer lie
// under the pointer. The next mouse move finds the hover again.
void FeatureTourCard::pageMoved() {
    hover_ = {};
    pressed_ = {};
    skipHover_.set(0);
    nextHover_.set(0);
}

void FeatureTourCard::setHover(const Hit& hit) {
    // Mouse moves inside the same part end here, so they restart neither the motions nor the
    // timer.
    if (hit == hover_) return;
    hover_ = hit;
    // Skip's fill and the inverse button's opacity ease to the new look over 0.08 s, Reduce Motion or
    // not: they move nothing.
    const double now = FrameClock::now();
    skipHover_.to(hit.spot == Spot::skip ? 1 : 0, now, Kit::drawsStill());
    nextHover_.to(hit.spot == Spot::next ? 1 : 0, now, Kit::drawsStill());
    tick_.start();
    update();
}

// Takes a point in widget coordinates. Close and the dots answer 4 points beyond their frames,
// which makes the 18 point close button a 26 point target.
FeatureTourCard::Hit FeatureTourCard::hitAt(const QPointF& point) const {
    const QPointF at = toCard(point);
    const Parts p = parts();
    if (p.close.adjusted(-4, -4, 4, 4).contains(at)) return {Spot::close};
    // The buttons are capsules: the corners of their frames are the card's.
    if (showsSkip() && Shapes::continuousRect(p.skip, p.skip.height() / 2).contains(at)) return {Spot::skip};
    if (Shapes::continuousRect(p.next, p.next.height() / 2).contains(at)) return {Spot::next};
    // The dots stand 6 points apart and each grows by 4, so neighbouring targets overlap by 2; the
    // earlier dot wins there.
    for (std::size_t i = 0; i < p.dot.size(); ++i)
        if (p.dot[i].adjusted(-4, -4, 4, 4).contains(at)) return {Spot::dot, int(i)};
    return {};
}

void FeatureTourCard::mouseMoveEvent(QMouseEvent* event) {
    setHover(hitAt(event->position()));
    event->accept();
}

void FeatureTourCard::leaveEvent(QEvent*) { setHover({}); }

void FeatureTourCard::mousePressEvent(QMouseEvent* event) {
    const QPointF at = toCard(event->position());
    // A press outside the card is the veil's.
    if (!QRectF(0, 0, kCardWidth, kCardHeight).contains(at)) {
        event->ignore();
        return;
    }
    // Another mouse button records no part but is still accepted, so the press does not pass
    // through the card to what lies behind it.
    pressed_ = event->button() == Qt::LeftButton ? hitAt(event->position()) : Hit{};
    update();
    event->accept();
}

// Acts only when press and release hit the same part, so dragging off a button cancels it. The
// press is cleared and the event accepted before the action, and no member is used after close_
// returns.
void FeatureTourCard::mouseReleaseEvent(QMouseEvent* event) {
    const Hit hit = event->button() == Qt::LeftButton ? hitAt(event->position()) : Hit{};
    const Hit pressed = pressed_;
    pressed_ = {};
    update();
    event->accept();
    if (!(hit == pressed)) return;
    switch (hit.spot) {
    case Spot::close:
    case Spot::skip:
        if (close_) close_();
        break;
    case Spot::next:
        nextStep();
        break;
    case Spot::dot:
        go(hit.dot);
        break;
    case Spot::none:
        break;
    }
}

void FeatureTourCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportFrames();
}

void FeatureTourCard::reportFrames() {
    // Frames are recorded in snapshot runs only, for the page shown at the time of the resize.
    if (!ScreenSpots::isSnapshotRun()) return;
    const QTransform transform = cardTransform();
    const Parts p = parts();
    const auto report = [&](const char* name, const QRectF& rect) {
        ScreenSpots::recordPart(this, transform, name, rect);
    };
    report("card", p.card);
    // Grown by the same 4 points as in hitAt, so the recorded frame is the area that answers a
    // click.
    report("tour-close", p.close.adjusted(-4, -4, 4, 4));
    report("tour-title", p.title);
    report("tour-line", p.line);
    if (showsSkip()) report("tour-skip", p.skip);
    report("tour-next", p.next);
    report("tour-media", QRectF(p.media.left(), 0, p.media.width(), kCardHeight));
    report("tour-dots", p.dots);
}

// Draws one page's texts, moved sideways and faded on top of the painter's present opacity. Title
// and accent heights add up from the shared top, and the line follows 16 points lower, as in
// parts(). The line uses this page's own width, so a leaving page keeps its line breaks while it
// fades.
void FeatureTourCard::paintPage(QPainter& painter, const TourPage& page, double shift, double opacity,
                                const Parts& parts) {
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(shift, 0);
    const double column = kCardWidth - 2 * kColumnSides;
    double y = parts.title.top();
    y += GuideText::drawCentred(painter, tourTitle(), QString::fromStdString(page.title), Colours::textPrimary.color(),
                                kCardWidth / 2, y, column);
    y += GuideText::drawCentred(painter, tourTitle(), QString::fromStdString(page.accent), Colours::primary.color(),
                                kCardWidth / 2, y, column);
    GuideText::drawCentred(painter, tourLine(), QString::fromStdString(page.line), Colours::textTertiary.color(),
                           kCardWidth / 2, y + 16, wordsOf(page).lineWidth);
    painter.restore();
}

void FeatureTourCard::paintButtons(QPainter& painter, const Parts& parts) {
    const TextStyle text = headlineSemibold();
    painter.setFont(text.font());
    if (showsSkip()) {
        const ScreenButtonStyle style = skipStyle();
        const bool pressed = pressed_.spot == Spot::skip && hover_.spot == Spot::skip;
        const double lit = skipHover_.value();
        // The corner of 18 is half the height of 36, the same capsule that hitAt tests. Fill and
        // label take the same lit value, so they change together.
        style.paintFill(painter, Shapes::continuousRect(parts.skip, 18), lit, pressed, true);
        painter.setPen(style.labelAt(lit, true).color());
        painter.drawText(parts.skip, Qt::AlignCenter, QStringLiteral("Skip"));
    }
    // 1 at rest, 0.9 under the pointer (eased), 0.8 at once while pressed.
    const bool pressed = pressed_.spot == Spot::next;
    painter.save();
    painter.setOpacity(pressed ? 0.8 : 1 - 0.1 * nextHover_.value());
    painter.fillPath(Shapes::continuousRect(parts.next, 18), Colours::inverseFill.color());
    painter.setPen(Colours::inverseText.color());
    painter.drawText(parts.next, Qt::AlignCenter, nextTitle());
    painter.restore();
}

void FeatureTourCard::paintDots(QPainter& painter, const Parts& parts) {
    // Each dot's fill moves with its width: grey 6 at 6 points wide, grey 12 at 18.
    for (const QRectF& dot : parts.dot) {
        // Turns the width from parts() back into nearness: 12 wide gives 0.5, so colour and width
        // cannot drift apart.
        const double near = std::clamp((dot.width() - 6) / 12, 0.0, 1.0);
        painter.fillPath(Shapes::continuousRect(dot, 3), mixed(Colours::gray6, Colours::gray12, near).color());
    }
}

void FeatureTourCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setTransform(cardTransform());
    const Parts p = parts();
    const QImage& surfaces = chrome(DesignSystem::pixelScale(painter), Appearances::current());
    // The cached image carries kChromeRoom on every side, so it is drawn that far outside the
    // card's origin and the shadow falls around the card.
    painter.drawImage(QRectF(-kChromeRoom, -kChromeRoom, kCardWidth + 2 * kChromeRoom, kCardHeight + 2 * kChromeRoom),
                      surfaces);
    painter.setClipPath(Shapes::continuousRect(p.card, 24));

    const double now = FrameClock::now();
    // A spring may run past its target; the clamp keeps the opacities within 0 to 1 and the
    // arriving page from sliding beyond its place.
    const double t = std::clamp(change_.value(now), 0.0, 1.0);
    const bool slides = !state_->still && !IllustrationView::reduceMotion();
    // Going forward, the old page leaves to the left and the new one comes from the right. At t
    // 0.25 the old one stands at -6 with opacity 0.75 and the new one at 18 with 0.25; going back
    // mirrors the shifts.
    const double d = state_->forward() ? 24 : -24;
    if (leaving_ && t < 1) paintPage(painter, *leaving_, slides ? -d * t : 0, 1 - t, p);
    // With no page leaving, the page is drawn at full opacity.
    paintPage(painter, state_->page(), slides ? d * (1 - t) : 0, leaving_ ? t : 1, p);
    paintButtons(painter, p);

    // The media: a top-rounded stage on the popover surface, at the card's bottom edge.
    painter.save();
    const QPainterPath stage = Shapes::topRounded(p.media, 16);
    painter.setClipPath(stage, Qt::IntersectClip);
    // The leaving media is drawn opaque and the new one fades in over it. Fading both, as the
    // texts do, would let the surface beneath show through halfway.
    if (leaving_ && t < 1) {
        TourMedia::paint(painter, p.media, *leaving_, kPictureHeight, leavingPoster_);
        if (leavingClip_) leavingClip_->paint(painter, p.media);
        painter.setOpacity(t);
    }
    TourMedia::paint(painter, p.media, state_->page(), kPictureHeight, poster_);
    if (clip_) clip_->paint(painter, p.media);
    // The hairline must not fade with the arriving media.
    painter.setOpacity(1);
    painter.setPen(QPen(Colours::hairline.color(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half point inset keeps the 1 point line inside the stage, and the corner shrinks from 16
    // to 15.5 to stay parallel to it. The bottom is not inset, as it lies on the card's edge.
    painter.drawPath(Shapes::topRounded(p.media.adjusted(0.5, 0.5, -0.5, 0), 15.5));
    painter.restore();

    paintDots(painter, p);
    const bool closeHover = hover_.spot == Spot::close;
    Icon{IconDrawing::close(), 18, true}.paint(painter, p.close,
                                               (closeHover ? Colours::gray12 : Colours::gray9).color());
}

} // namespace roza
