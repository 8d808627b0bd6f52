/*
 * Paints and wires the small controls of the full view: a bar of ghost buttons over a zoom model,
 * and a round back button that closes the view through the shared `Viewer`. A button's pressed and
 * released signals drive its `PressScale`, which eases one amount and repaints the owner, whose
 * paint code reads the scale (and, for ghost buttons, the fill) from it. Clicks on the bar go only
 * to the model; the bar changes its own look when the model calls back into `refresh()`. The
 * percentage is read from the model at each paint, so no copy of it is kept here.
 */
#include "UI/FullView/ViewerParts.h"

#include "kit/AccessibleRole.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/TooltipAnchor.h"
#include "kit/ViewAppearance.h"
#include "UI/FullView/plain/ZoomMath.h"
#include "UI/FullView/Viewer.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace roza {

namespace {
QEasingCurve motionCurve() { return easingCurve(TimingCurve::settle()); }
} // namespace

// At a height of 28, a corner of 999 gives 14, a full capsule, while the percentage button's
// corner of 8 stays 8.
double GhostButtonStyle::radius() const { return std::min(size.height() * 0.5, corner); }

// Null means that nothing is filled. `on` is tested first, so a toggle that is on keeps its fill
// under hover and press. `hoverFill` holds back only the hover fill; a press still shows.
const ColourToken* GhostButtonStyle::fill(bool pressed, bool hover) const {
    if (on) return &Colours::fillSelected;
    if (pressed) return &Colours::fillPressed;
    if (hover && hoverFill) return &Colours::fillHover;
    return restFill;
}

QPainterPath StrokeMark::path(Kind kind, const QRectF& rect) {
    QPainterPath path;
    // Each call starts a new subpath, so the strokes of a mark stay unconnected. The first point
    // is read without a check, so the list must hold at least one.
    auto line = [&path](std::initializer_list<QPointF> points) {
        auto it = points.begin();
        path.moveTo(*it);
        for (++it; it != points.end(); ++it) path.lineTo(*it);
    };
    switch (kind) {
    case Kind::minus:
        line({{4.5, 9}, {13.5, 9}});
        break;
    case Kind::plus:
        line({{4.5, 9}, {13.5, 9}});
        line({{9, 4.5}, {9, 13.5}});
        break;
    case Kind::corners:
        line({{6.25, 3.75}, {3.75, 3.75}, {3.75, 6.25}});
        line({{11.75, 3.75}, {14.25, 3.75}, {14.25, 6.25}});
        line({{3.75, 11.75}, {3.75, 14.25}, {6.25, 14.25}});
        line({{14.25, 11.75}, {14.25, 14.25}, {11.75, 14.25}});
        break;
    }
    // Qt applies the transform added last to the points first, so the design square is scaled and
    // then moved. In a 36 × 36 rectangle at (10, 20), the centre (9, 9) becomes (18, 18) and lands
    // on (28, 38).
    QTransform transform;
    transform.translate(rect.x(), rect.y());
    transform.scale(rect.width() / 18, rect.height() / 18);
    return transform.map(path);
}

void StrokeMark::paint(QPainter& painter, Kind kind, const QRectF& rect, const QColor& colour) {
    QPen pen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The path is already scaled when it is stroked, so the line width does not grow or shrink
    // with the rectangle.
    painter.drawPath(path(kind, rect));
    painter.restore();
}

// The owner is both the QObject parent and the widget repainted on each step. The buttons hold
// this object as a member, which is destroyed before their QObject base deletes its children, so
// it leaves the parent's list in time and is not deleted twice.
PressScale::PressScale(double scale, QWidget* owner) : QObject(owner), scale_(scale) {
    motion_.setDuration(80);
    motion_.setEasingCurve(motionCurve());
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this, owner](const QVariant& value) {
        amount_ = value.toDouble();
        owner->update();
    });
}

void PressScale::setPressed(bool pressed) {
    const double target = pressed ? 1 : 0;
    // Stopped first, so that a running animation cannot overwrite the amount set below.
    motion_.stop();
    if (IllustrationView::reduceMotion() || Kit::drawsStill()) {
        amount_ = target;
        if (auto* owner = qobject_cast<QWidget*>(parent())) owner->update();
        return;
    }
    // Starts from where the last motion got to, so a quick release does not jump. Let go at 0.5
    // with a pressed scale of 0.92, the button eases from 0.96 back to 1.
    motion_.setStartValue(amount_);
    motion_.setEndValue(target);
    motion_.start();
}

GhostButton::GhostButton(GhostButtonStyle style, Label label, QWidget* parent)
    : QAbstractButton(parent), style_(style), label_(std::move(label)), pressScale_(style.press, this) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::pressed, this, [this] { pressScale_.setPressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressScale_.setPressed(false); });
}

void GhostButton::setOn(bool on) {
    // `refresh()` calls this on every zoom change, so an unchanged state costs no repaint.
    if (style_.on == on) return;
    style_.on = on;
    update();
}

QSize GhostButton::sizeHint() const { return style_.size.toSize(); }

QRectF GhostButton::shape() const {
    const QRectF bounds = rect();
    // A button laid out 40 high with a style height of 28 gets a shape from y = 6 to y = 34.
    return {bounds.x(), bounds.center().y() - style_.size.height() / 2, bounds.width(), style_.size.height()};
}

bool GhostButton::hitButton(const QPoint& pos) const {
    // A mouse position names a pixel by its top left corner; the half point tests the pixel's
    // centre.
    return Shapes::continuousRect(shape(), style_.radius()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void GhostButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GhostButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GhostButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(GhostButtonStyle::disabledOpacity);
    const QRectF bounds = rect();
    const QPointF centre = bounds.center();
    // Moves the origin to the centre and back around the scaling, so the button shrinks in place
    // instead of towards its top left corner. Only the painting shrinks; the area that takes
    // clicks keeps its size.
    painter.translate(centre);
    painter.scale(pressScale_.current(), pressScale_.current());
    painter.translate(-centre);
    // The shape keeps the height of the style's size, centred; the width follows the button.
    const QRectF shape = this->shape();
    // The fill follows the press as the scale does: part of the way to the pressed fill.
    const double pressed = pressScale_.pressAmount();
    // With no rest fill there is no colour to blend from, so the pressed fill fades in by opacity
    // instead. When the button is on, both are the same token and a press shows only in the scale.
    const ColourToken* rest = style_.fill(false, hover_);
    const ColourToken* down = style_.fill(true, hover_);
    const QPainterPath outline = Shapes::continuousRect(shape, style_.radius());
    if (rest && down) {
        painter.fillPath(outline, mixed(*rest, *down, pressed).color());
    } else if (down && pressed > 0) {
        painter.save();
        // Multiplied, not set, to keep the dimming of a disabled button: 0.45 at half a press
        // gives 0.225. The restore keeps this opacity off the label.
        painter.setOpacity(painter.opacity() * pressed);
        painter.fillPath(outline, down->color());
        painter.restore();
    }
    if (label_) label_(painter, bounds);
}

// The bar keeps a reference to the model, so the model must outlive it. The buttons are made
// without a parent and become children of the bar when the layout takes them.
ZoomBar::ZoomBar(ZoomBarModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The bar is dark in either look, and so is what the kit draws on it.
    ViewAppearance::force(*this, Appearance::dark);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    auto mark = [](StrokeMark::Kind kind) {
        return [kind](QPainter& painter, const QRectF& bounds) {
            const DrawingAppearance dark(Appearance::dark);
            const QRectF square(bounds.center() - QPointF(9, 9), QSizeF(18, 18));
            StrokeMark::paint(painter, kind, square, Colours::onDarkText.color());
        };
    };
    out_ = new GhostButton({{28, 28}, 999, 0.92, false, true, nullptr}, mark(StrokeMark::Kind::minus));
    out_->setAccessibleName("Zoom out");
    percent_ =
        new GhostButton({{52, 28}, 8, 0.92, false, false, nullptr}, [this](QPainter& painter, const QRectF& bounds) {
            const DrawingAppearance dark(Appearance::dark);
            // Semibold, with equal-width digits so the percentage keeps its place while it zooms.
            TextStyle style = TextStyle::bodyEmphasis;
            style.weight = TextStyle::Weight::semibold;
            const QString text = percentText();
            // Measured with the same equal digit widths it is drawn with; otherwise the text would
            // sit off centre.
            const double width = style.widthWithEqualDigits(text);
            style.drawWithEqualDigits(
                painter, QPointF(bounds.center().x() - width / 2, bounds.center().y() - style.lineHeight / 2), text,
                Colours::onDarkText.color());
        });
    percent_->setFixedWidth(52);
    // Its name says what a press does, which at actual size is what the fit button does too; the
    // percentage it shows is its value, and, since AT-SPI carries no value of a button, its
    // description, so a reader hears the two apart.
    AccessibleRole::setValue(percent_, [this] { return percentText(); });
    in_ = new GhostButton({{28, 28}, 999, 0.92, false, true, nullptr}, mark(StrokeMark::Kind::plus));
    in_->setAccessibleName("Zoom in");
    fit_ = new GhostButton({{28, 28}, 999, 0.92, model.isFitted(), true, nullptr}, mark(StrokeMark::Kind::corners));
    fit_->setAccessibleName("Fit to window");
    for (GhostButton* button : {out_, percent_, in_}) button->setFixedHeight(28);
    out_->setFixedSize(28, 28);
    in_->setFixedSize(28, 28);
    fit_->setFixedSize(28, 28);
    auto* divider = new QWidget;
    divider->setFixedSize(9, 16); // 4 points each side of the 1-point line, painted by the bar
    // `paintEvent` finds the spacer by this name to place the line; the two strings must match.
    divider->setObjectName("divider");
    row->addWidget(out_);
    row->addWidget(percent_);
    row->addWidget(in_);
    row->addWidget(divider);
    row->addWidget(fit_);
    setAccessibleName("Zoom");
    // Without tooltips `percentTip_` stays null, which `refresh()` checks for.
    if (!Kit::drawsStill()) {
        percentTip_ = new TooltipAnchor(percent_, QString(model.isFitted() ? "Actual size" : "Fit"), std::nullopt);
        new TooltipAnchor(fit_, QString("Fit"), MenuGeometry::shortcutText(QStringLiteral("Command+0")));
    }
    connect(out_, &QAbstractButton::clicked, this, [this] { model_.stepZoom(false); });
    connect(in_, &QAbstractButton::clicked, this, [this] { model_.stepZoom(true); });
    connect(percent_, &QAbstractButton::clicked, this, [this] { model_.toggleActualSize(std::nullopt); });
    connect(fit_, &QAbstractButton::clicked, this, [this] { model_.fitToWindow(); });
    // Qt clears this pointer when the bar is destroyed, so a later call from the model does
    // nothing.
    QPointer<ZoomBar> self(this);
    model.observeZoom([self] {
        if (self) self->refresh();
    });
    refresh();
}

QString ZoomBar::percentText() const { return QString::fromStdString(ZoomMath::percentText(model_.zoom())); }

// Margins, buttons, gaps and spacer from left to right, 161 in all, and 4 + 28 + 4 for the height.
// Change these together with the sizes set in the constructor.
QSize ZoomBar::sizeHint() const { return {4 + 28 + 2 + 52 + 2 + 28 + 2 + 9 + 2 + 28 + 4, 36}; }

void ZoomBar::refresh() {
    const bool fitted = model_.isFitted();
    fit_->setOn(fitted);
    percent_->setAccessibleName(fitted ? "Show at actual size" : "Fit to window");
    percent_->setAccessibleDescription(percentText());
    if (percentTip_) percentTip_->update(QString(fitted ? "Actual size" : "Fit"), std::nullopt);
    percent_->update();
}

void ZoomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DrawingAppearance dark(Appearance::dark);
    const QRectF bounds = rect();
    QWidget* source = backdrop_.data();
    // The bar's rectangle in the backdrop's own coordinates. `mapFrom` needs the bar's parent to
    // be an ancestor of the backdrop widget.
    const QRectF under =
        source ? QRectF(source->mapFrom(parentWidget(), geometry().topLeft()), QSizeF(size())) : QRectF();
    DarkFrost::paint(painter, bounds, 999, false, Kit::drawsStill(), source, under);
    if (const QWidget* divider = findChild<QWidget*>("divider")) {
        const QRectF at = QRectF(divider->geometry());
        // The spacer is 9 wide, so its centre less a half leaves 4 on each side of the line.
        painter.fillRect(QRectF(at.center().x() - 0.5, at.top(), 1, 16), Colours::divider.color());
    }
}

BackButton::BackButton(QWidget* parent) : QAbstractButton(parent), pressScale_(0.94, this) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(28, 28);
    setAccessibleName("Back");
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::pressed, this, [this] { pressScale_.setPressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressScale_.setPressed(false); });
    // The shared viewer is looked up at the click, not when the button is made. True hands the
    // keyboard back to the grid.
    connect(this, &QAbstractButton::clicked, this, [] { Viewer::shared().closeFull(true); });
    if (!Kit::drawsStill()) new TooltipAnchor(this, QString("Back"), QString("Esc"));
}

bool BackButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    // A disc of radius 14 about the centre (14, 14). The point (4, 4) is out, since 100 + 100
    // exceeds 196; (5, 5) is in, with 162.
    return d.x() * d.x() + d.y() * d.y() <= 14.0 * 14.0;
}

void BackButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BackButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BackButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPointF centre = bounds.center();
    painter.translate(centre);
    painter.scale(pressScale_.current(), pressScale_.current());
    painter.translate(-centre);
    DesignSystem::cardSurface(painter, bounds, 999);
    const Icon icon{IconDrawing::fullViewBack(), 18, true};
    // Hover changes only the ink of the icon; a press shows only in the scale.
    icon.paint(painter, bounds, (hover_ ? Colours::primaryInk : Colours::secondaryInk).color());
}

} // namespace roza
