/*
 * Shows release notes one page at a time in a modal card: a picture on top, a heading and optional
 * line below, then the buttons and a page counter. The pager shared with the caller holds the
 * position; primaryAction moves it or closes the card, and pageChanged then keeps a copy of the
 * old page, calls refresh to load the new one and starts the entrance spring. While that spring
 * moves, a timer repeats layoutCard and a repaint, so positions, text opacity and the picture
 * crossfade follow the same value. Child widgets draw the current texts and buttons, while
 * paintEvent draws the surface, the pictures, the outgoing words and the counter.
 */
#include "UI/Screens/WhatsNewCard.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "kit/ScreenKit.h"
#include "UI/Screens/ScreenSpots.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// Text and buttons sit inside both margins, so their width is kWidth - 2 * 8 - 2 * 16, that is
// kWidth - 48. The picture keeps only the outer 8.
constexpr double kPadding = 8, kPictureHeight = 264, kSides = 16;

// The order of the candidates is their priority. A missing file and one that can't be decoded both
// give a null QImage, so either way the next path is tried; an empty list or no readable file ends
// in a null image.
QImage firstReadable(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& path : candidates) {
        QImage image(QString::fromStdString(path.string()));
        if (!image.isNull()) return image;
    }
    return {};
}

// Takes the larger of the two scales so the image covers the area without distortion, and centres
// it. For an area of 400 by 264 and an image of 800 by 400 the scales are 0.5 and 0.66; 0.66 gives
// 528 by 264, so 64 stick out on each side. The caller must clip to the area, and must not pass a
// null image, because its size is a divisor.
void drawFilling(QPainter& painter, const QRectF& area, const QImage& image) {
    const double scale = std::max(area.width() / image.width(), area.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

// "Maybe later": the label in a gray-6 outlined pill, filled while hovered or pressed.
class OutlinePillButton : public QAbstractButton {
public:
    OutlinePillButton(const QString& title, QWidget* parent) : QAbstractButton(parent), hover_(this) {
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    double hoverFraction() const { return hover_.value(); }
    QSize sizeHint() const override {
        const TextStyle style = TextStyle::body.withWeight(TextStyle::Weight::semibold);
        // The 28 leaves 14 on each side of the label, the same as `sides` of the primary button
        // beside it. The text style has to match the one in paintEvent, or the label no longer
        // fits its pill.
        return {int(std::ceil(style.width(text()) + 28)), 32};
    }

protected:
    // The corners of the widget outside the rounded shape don't press the button.
    bool hitButton(const QPoint& pos) const override { return capsule().contains(QPointF(pos)); }
    void enterEvent(QEnterEvent* event) override {
        hover_.setLit(true);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hover_.setLit(false);
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect());
        // The hover fill fades in and out over 0.08 s, Reduce Motion or not; a press shows at once.
        if (isDown()) {
            painter.fillPath(capsule(), Colours::fillPressed.color());
        } else if (const double lit = hover_.value(); lit > 0) {
            painter.setOpacity(lit);
            painter.fillPath(capsule(), Colours::fillHover.color());
            // Back to full strength, or the outline and label would fade along with the hover
            // fill.
            painter.setOpacity(1);
        }
        painter.setPen(QPen(Colours::gray6.color(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-point inset keeps the 1-wide outline inside the widget instead of being cut at
        // its edge. The radius 16 is half the height of 32 from sizeHint.
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        const TextStyle style = TextStyle::body.withWeight(TextStyle::Weight::semibold);
        painter.setFont(style.font());
        painter.setPen(Colours::gray12.color());
        painter.drawText(pill, Qt::AlignCenter, text());
    }

private:
    QPainterPath capsule() const { return Shapes::continuousRect(QRectF(rect()), height() / 2.0); }

    WidgetFade hover_;
};

// The close mark on the picture: a white cross on a dark disc, full strength under the pointer.
class CloseOnPicture : public QAbstractButton {
public:
    CloseOnPicture(std::function<void()> close, QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(24, 24);
        setFocusPolicy(Qt::NoFocus);
        // The picture area is kept from screen readers, its close mark with it: a reader closes the
        // card with Escape, "Maybe later" or "Got it".
        AccessibleRole::hideControl(this, {QStringLiteral("Maybe later"), QStringLiteral("Got it")});
        // Makes Qt repaint the button as the pointer enters and leaves; paintEvent reads
        // underMouse and no handler here asks for an update.
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });
    }

protected:
    // The button is its disc: a click in a corner of its square is the picture's.
    bool hitButton(const QPoint& pos) const override { return disc().contains(QPointF(pos) + QPointF(0.5, 0.5)); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(underMouse() ? 1 : 0.85);
        painter.fillPath(disc(), Colours::closeOnPicture.color());
        painter.setOpacity(1);
        Icon{IconDrawing::close(), 12, true}.paint(painter, QRectF(rect()), Colours::white.color());
    }

private:
    QPainterPath disc() const {
        QPainterPath path;
        path.addEllipse(QRectF(rect()));
        return path;
    }
};

} // namespace

// Prefers the folder installed beside the program: for a binary in /usr/bin that is
// /usr/share/roza/releases. Without such a folder, or before the application object exists
// (applicationDirPath needs it), the source tree's path set at build time is returned, without
// checking that it exists.
std::filesystem::path WhatsNewCard::releasesFolder() {
    if (QCoreApplication::instance()) {
        const std::filesystem::path exe = QCoreApplication::applicationDirPath().toStdString();
        std::error_code error;
        const auto installed = exe / ".." / "share" / "roza" / "releases";
        // The error_code overload reports a failed lookup as false instead of throwing, so it
        // leads to the fallback.
        if (std::filesystem::is_directory(installed, error)) return installed.lexically_normal();
    }
    return std::filesystem::path(ROZA_SOURCE_DIR) / "releases";
}

QImage WhatsNewCard::releasePicture(const std::string& version, const std::filesystem::path& folder) {
    return firstReadable(releasePictureCandidates(folder, version));
}

// Without a version there is nothing to look up and the result is null, which shownPicture answers
// with the release picture.
QImage WhatsNewCard::pagePicture(const std::optional<std::string>& version, int pageIndex,
                                 const std::filesystem::path& folder) {
    if (!version) return {};
    return firstReadable(pagePictureCandidates(folder, *version, pageIndex));
}

std::vector<WhatsNewPage> WhatsNewCard::pages(const std::optional<ReleaseNote>& note, const std::string& appVersion) {
    // The callback lets whatsNewPages ask whether an icon name can be drawn, so the page builder
    // needs no drawing code of its own.
    return whatsNewPages(note, appVersion, [](std::string_view name) { return IconDrawing::byName(name) != nullptr; });
}

// The parameters are moved into members, so pages_ is built from note_ and appVersion_ themselves.
// Members are initialised in the order of their declaration, so both must stay declared before
// pages_. `close` must be callable: the close mark, "Maybe later" and the last page's button all
// end in it.
WhatsNewCard::WhatsNewCard(std::optional<ReleaseNote> note, std::string appVersion, QImage picture,
                           std::shared_ptr<WhatsNewPager> pager, std::function<void()> close,
                           std::filesystem::path folder, QWidget* parent)
    : QWidget(parent), note_(std::move(note)), appVersion_(std::move(appVersion)), picture_(std::move(picture)),
      pager_(std::move(pager)), close_(std::move(close)), folder_(std::move(folder)), pages_(pages(note_, appVersion_)),
      title_(new ScreenText({}, TextStyle::title2.withWeight(TextStyle::Weight::bold), Colours::textPrimary, this)),
      line_(new ScreenText({}, TextStyle::bodyLarge, Colours::textTertiary, this)),
      later_(new OutlinePillButton(QStringLiteral("Maybe later"), this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    AccessibleRole::modal(this); // a sheet's card
    setAccessibleName(QStringLiteral("What's New"));
    AccessibleRole::set(title_, QAccessible::Heading);
    ScreenButtonStyle primary;
    primary.kind = ScreenButtonStyle::Kind::primary;
    primary.height = 32;
    primary.corner = 999;
    primary.text = TextStyle::body.withWeight(TextStyle::Weight::semibold);
    primary.sides = 14;
    primary_ = new ScreenButton(QStringLiteral("Next"), primary, this);
    closeMark_ = new CloseOnPicture([this] { close_(); }, this);
    connect(later_, &QAbstractButton::clicked, this, [this] { close_(); });
    connect(primary_, &QAbstractButton::clicked, this, [this] { primaryAction(); });
    // About 60 steps a second. pageChanged starts the timer, and it stops itself once the spring
    // rests.
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        layoutCard();
        update();
        // Checked after the layout, so the resting position is applied before the timer stops.
        // Dropping leaving_ here makes the pending repaint draw the new page alone at full
        // opacity.
        if (!entrance_.isMoving(FrameClock::now())) {
            tick_.stop();
            leaving_.reset();
        }
    });
    ScreenSpots::mark(this, "card");
    ScreenSpots::mark(title_, "title");
    ScreenSpots::mark(later_, "later");
    ScreenSpots::mark(closeMark_, "close");
    // Has to come after every child is created, since refresh and the layoutCard it calls use the
    // labels and all three buttons.
    refresh();
}

// An index past the end shows the last page: with 3 pages and index 5, min(2, 5) picks page 2.
// pages_ must not be empty, as the index would then be -1.
const WhatsNewPage& WhatsNewCard::currentPage() const {
    return pages_[std::size_t(std::min(int(pages_.size()) - 1, pager_->index()))];
}

// The cast holds because the constructor always makes later_ an OutlinePillButton.
double WhatsNewCard::laterHover() const { return static_cast<const OutlinePillButton*>(later_)->hoverFraction(); }

// The pager counts from 0 and the reader from 1, so index 1 of 5 reads "2 of 5". A single page
// gives an empty text, and paintEvent then draws no counter.
QString WhatsNewCard::counterText() const {
    if (pager_->count() < 2) return {};
    return QString::number(pager_->index() + 1) + QStringLiteral(" of ") + QString::number(pager_->count());
}

// The page's own picture goes before the one for the whole release. If both are null, paintEvent
// draws the application icon.
QImage WhatsNewCard::shownPicture() const {
    if (!pagePicture_.isNull()) return pagePicture_;
    return picture_;
}

void WhatsNewCard::primaryAction() {
    if (pager_->onLast()) {
        close_();
        return;
    }
    pager_->next();
    pageChanged(!IllustrationView::reduceMotion());
}

double WhatsNewCard::entrance() const { return entrance_.value(FrameClock::now()); }

// Call it after the pager has moved but before refresh: the labels and pagePicture_ still hold the
// old page at that point, and that is what leaving_ copies.
void WhatsNewCard::pageChanged(bool animated) {
    animated = animated && !Kit::drawsStill();
    // The page that goes fades out as the new one comes in; at once, it is simply replaced.
    if (animated)
        leaving_ = Leaving{shownPicture(), title_->text(), line_->isHidden() ? QString() : line_->text()};
    else
        leaving_.reset();
    refresh();
    if (animated) {
        // Restarts from 0 even if the previous change is still running, so quick clicks don't
        // begin halfway through the entrance.
        entrance_.set(0);
        entrance_.springTo(1, SpringCurve{0.2, 0.88}, FrameClock::now());
        tick_.start();
    } else {
        entrance_.set(1);
    }
    // refresh laid the card out with the entrance value from before the restart; this pass puts
    // the new text at its starting place and opacity.
    layoutCard();
    update();
}

// Brings labels, buttons and picture in line with the pager's index. It doesn't touch the
// entrance, so it can be used for the first page as well as for a change.
void WhatsNewCard::refresh() {
    const WhatsNewPage& page = currentPage();
    title_->setText(QString::fromStdString(page.title));
    line_->setText(QString::fromStdString(page.line));
    line_->setVisible(!page.line.empty());
    const bool last = pager_->onLast();
    later_->setVisible(!last);
    primary_->setText(last ? QStringLiteral("Got it") : QStringLiteral("Next"));
    primary_->setAccessibleName(primary_->text());
    primary_->updateGeometry();
    ScreenSpots::mark(primary_, last ? "got-it" : "next");
    // Reads from disk on each refresh. With no note the picture is cleared, so that of an earlier
    // page can't linger.
    pagePicture_ = note_ ? pagePicture(note_->version, pager_->index(), folder_) : QImage();
    // The title may wrap differently and the line may come or go, so sizeHint can change from page
    // to page.
    updateGeometry();
    layoutCard();
    update();
}

// The widget is larger than the card by kShadowRoom on each side, leaving space to paint the
// shadow. The width is fixed whatever the widget's own; the height follows the widget and stops at
// 0 when there is less room than the two margins.
QRectF WhatsNewCard::cardRect() const {
    return QRectF(kShadowRoom, kShadowRoom, kWidth, std::max(0.0, height() - 2 * kShadowRoom));
}

WhatsNewCard::~WhatsNewCard() = default;

QRectF WhatsNewCard::pictureRect() const {
    const QRectF card = cardRect();
    return QRectF(card.left() + kPadding, card.top() + kPadding, kWidth - 2 * kPadding, kPictureHeight);
}

QSize WhatsNewCard::sizeHint() const {
    const double inner = kWidth - 2 * kPadding - 2 * kSides;
    double height = kPadding + kPictureHeight + 20 + title_->heightForWidth(int(inner));
    if (!currentPage().line.empty()) height += 6 + line_->heightForWidth(int(inner));
    height += 20 + 32 + 12 + kPadding;
    return {int(kWidth + 2 * kShadowRoom), int(std::ceil(height + 2 * kShadowRoom))};
}

void WhatsNewCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

void WhatsNewCard::layoutCard() {
    const QRectF card = cardRect();
    const QRectF picture = pictureRect();
    closeMark_->move(int(picture.right() - 10 - 24), int(picture.top() + 10));
    const double inner = kWidth - 2 * kPadding - 2 * kSides;
    const double left = card.left() + kPadding + kSides;
    // The text block comes in from 16 points to the right as it fades in.
    const double phase = std::clamp(entrance_.value(FrameClock::now()), 0.0, 1.5);
    // Phase 0 gives 16, 0.5 gives 8, 1 gives 0. The spring may overshoot: 1.1 gives -1.6, slightly
    // left of the resting place, which is why phase is limited to 1.5 and not 1, while opacity
    // gets its own limit of 1.
    const double shift = IllustrationView::reduceMotion() ? 0 : 16 * (1 - phase);
    double y = picture.bottom() + 20;
    const int titleHeight = title_->heightForWidth(int(inner));
    title_->setGeometry(int(left + shift), int(y), int(inner), titleHeight);
    title_->setOpacity(std::clamp(phase, 0.0, 1.0));
    y += titleHeight;
    // isHidden tells whether refresh hid the line. isVisible would also be false while the card
    // itself isn't shown yet, and the line would miss its layout.
    if (!line_->isHidden()) {
        const int lineHeight = line_->heightForWidth(int(inner));
        line_->setGeometry(int(left + shift), int(y + 6), int(inner), lineHeight);
        line_->setOpacity(std::clamp(phase, 0.0, 1.0));
        y += 6 + lineHeight;
    }
    y += 20;
    double x = left;
    // On the last page "Maybe later" is hidden, and the primary button moves to the left edge in
    // its place.
    if (!later_->isHidden()) {
        const QSize hint = later_->sizeHint();
        later_->setGeometry(int(x), int(y), hint.width(), hint.height());
        x += hint.width() + 8;
    }
    const QSize hint = primary_->sizeHint();
    // Centres the button in the 32-high row, should its own height differ.
    primary_->setGeometry(int(x), int(y + (32 - hint.height()) / 2), hint.width(), hint.height());
    if (ScreenSpots::isSnapshotRun()) ScreenSpots::recordPart(this, QTransform(), "picture", picture);
}

// Presses on the card stop here; those on the shadow margin or outside the rounded corners are
// ignored, so Qt passes them on to the parent widget.
void WhatsNewCard::mousePressEvent(QMouseEvent* event) {
    if (Shapes::continuousRect(cardRect(), 24).contains(event->position()))
        event->accept();
    else
        event->ignore();
}

void WhatsNewCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    DesignSystem::glassSurface(painter, card, ShadowStyle::modal(), false, Colours::popover, 24);
    const QRectF picture = pictureRect();
    painter.save();
    // Rounds the picture's corners and cuts off what drawFilling paints beyond the area.
    painter.setClipPath(Shapes::continuousRect(picture, 16));
    // Shows behind the application icon and through transparent parts of a picture.
    painter.fillRect(picture, Colours::gray3.color());
    const auto drawPicture = [&](const QImage& shown, double opacity) {
        if (opacity <= 0) return;
        painter.setOpacity(opacity);
        if (!shown.isNull()) {
            drawFilling(painter, picture, shown);
        } else {
            // The application's own icon, 96 points, when there is no picture.
            const QRectF hero(picture.center().x() - 48, picture.center().y() - 48, 96, 96);
            QIcon icon = QApplication::windowIcon();
            if (icon.isNull()) icon = QIcon(QString::fromStdString(Kit::resourceFolder() + "/Icons/roza.svg"));
            icon.paint(&painter, hero.toRect());
        }
    };
    // A page change fades the picture that goes out and the new one in.
    const double coming = std::clamp(entrance(), 0.0, 1.0);
    if (leaving_) drawPicture(leaving_->picture, 1 - coming);
    // At 0.25 the old picture is drawn at 0.75 and the new one over it at 0.25. With no page
    // leaving, the picture is at full strength whatever the entrance value.
    drawPicture(shownPicture(), leaving_ ? coming : 1);
    painter.setOpacity(1);
    painter.restore();
    // The words that go fade out where they stood; the new ones come in over them.
    if (leaving_ && coming < 1) {
        painter.save();
        painter.setOpacity(1 - coming);
        const double inner = kWidth - 2 * kPadding - 2 * kSides;
        // The same start and width as the title in layoutCard without the shift, so the old words
        // wrap and stand as they did in the labels.
        QPointF at(card.left() + kPadding + kSides, picture.bottom() + 20);
        at.ry() += TextStyle::Block(TextStyle::title2.withWeight(TextStyle::Weight::bold), leaving_->title, inner)
                       .draw(painter, at, Colours::textPrimary.color());
        if (!leaving_->line.isEmpty())
            TextStyle::Block(TextStyle::bodyLarge, leaving_->line, inner)
                .draw(painter, at + QPointF(0, 6), Colours::textTertiary.color());
        painter.restore();
    }
    const QString counter = counterText();
    if (!counter.isEmpty()) {
        // Its figures at equal width, so "2 of 5" keeps its place as the pages go by.
        const TextStyle& style = TextStyle::body;
        // Takes its height from the primary button's geometry, so layoutCard must have run first.
        // The counter is set against the right edge of the text column.
        const QRectF row(card.left() + kPadding + kSides, primary_->geometry().center().y() - 16,
                         kWidth - 2 * kPadding - 2 * kSides, 32);
        const double w = style.widthWithEqualDigits(counter);
        style.drawWithEqualDigits(painter, QPointF(row.right() - w, row.center().y() - style.lineHeight / 2), counter,
                                  Colours::gray9.color());
        if (ScreenSpots::isSnapshotRun())
            ScreenSpots::record("count", QRectF(row.right() - w, row.top(), w, row.height()));
    }
}

} // namespace roza
