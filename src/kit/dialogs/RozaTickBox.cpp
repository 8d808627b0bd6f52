/*
 * Shows a bound on/off value as a box with a wrapping label, and flips it on a click anywhere in
 * the row. The value stays in the binding and is read afresh at each paint. Measuring and painting
 * wrap the label at the same width, which keeps the reported height true to what is drawn.
 */
#include "kit/dialogs/RozaTickBox.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/DialogAccessibility.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/DialogText.h"
#include "kit/Sounds.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace roza {

namespace {

constexpr double boxSide = 16;
constexpr double gap = 8;

} // namespace

RozaTickBox::RozaTickBox(BoolBinding isOn, QString label, QWidget* parent)
    : QWidget(parent), isOn_(std::move(isOn)), label_(std::move(label)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
    // The factory first: naming the box makes its element when a screen reader listens.
    DialogAccessibility::install();
    setAccessibleName(label_);
    if (Dialogs::spotMarker) Dialogs::spotMarker(this, "tick-box");
}

// A new label may wrap to another number of lines, so the layout is asked to measure again as well
// as to repaint.
void RozaTickBox::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label_);
    updateGeometry();
    update();
}

void RozaTickBox::toggle() {
    Sounds::onMain([](Sounds& sounds) { sounds.playSound(Sounds::Sound::toggle, 1.0); });
    const bool on = !isOn_.get();
    // The binding is written before the signal, so a listener that calls isOn() gets the new
    // value.
    isOn_.set(on);
    update();
    emit toggled(on);
}

// The label gets the width less 24 for the box and the gap: a row 200 wide wraps it at 176. A
// label lower than the box still gives a row 16 high.
int RozaTickBox::heightForWidth(int width) const {
    const double text = DialogText::heightFor(TextStyle::bodyEmphasis, label_, width - boxSide - gap);
    return static_cast<int>(std::ceil(std::max(boxSide, text)));
}

// Wide enough for the label on a single line; rounding up keeps a fraction of a point from forcing
// a wrap.
QSize RozaTickBox::sizeHint() const {
    const int w = static_cast<int>(std::ceil(boxSide + gap + TextStyle::bodyEmphasis.width(label_)));
    return {w, heightForWidth(w)};
}

// The width may shrink to the box and gap alone, while the height is the one needed at the current
// width, taken as at least 1.
QSize RozaTickBox::minimumSizeHint() const {
    return {static_cast<int>(boxSide + gap), heightForWidth(std::max(1, width()))};
}

// Centred on the row's full height, not on the first line: a row 40 high puts the box's top at 12.
QRectF RozaTickBox::box() const { return {0, (height() - boxSide) / 2.0, boxSide, boxSide}; }

void RozaTickBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = box();
    if (isOn_.get()) {
        painter.fillPath(Shapes::continuousRect(square, 4), (hover_ ? Colours::blue10 : Colours::blue9).color());
        Icon{IconDrawing::check(), 10, true}.paint(painter, square, Colours::onFill.color());
    } else {
        // Stroked inside the box's edge.
        painter.setPen(QPen((hover_ ? Colours::gray9 : Colours::gray8).color(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5-point stroke falls outside its path, so the path is moved in by 0.75 and
        // its radius cut from 4 to 3.25 to match the filled box's outline.
        painter.drawPath(Shapes::continuousRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 3.25));
    }
    // Kept at 1 or more, so a row narrower than the box and gap still has a valid text width.
    const double textWidth = std::max(1.0, width() - boxSide - gap);
    const double textHeight = DialogText::heightFor(TextStyle::bodyEmphasis, label_, textWidth);
    TextStyle::bodyEmphasis.draw(painter, QRectF(boxSide + gap, (height() - textHeight) / 2.0, textWidth, textHeight),
                                 label_, Colours::gray12.color(), true);
}

void RozaTickBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void RozaTickBox::mouseReleaseEvent(QMouseEvent* event) {
    // The label counts as much as the box; letting go outside the row cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) toggle();
}

void RozaTickBox::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_ = true;
    update();
}

void RozaTickBox::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_ = false;
    update();
}

} // namespace roza
