/*
 * Draws a round window button and makes the row of three that stands in for the desktop's own. Two
 * fades, one for hover and one for press, are driven by pointer events and button signals, and
 * painting mixes their current values into the fill. The mask and the hit test use the same
 * ellipse, so the button answers only where it is drawn. The owner makes the row once with
 * windowButtons and then calls placeInRow whenever the layout or the window's state changes.
 */
#include "kit/TitleBarButton.h"

#include "desktop/WaylandWindow.h"
#include "kit/design/Colours.h"
#include "kit/OverlayStack.h"
#include "kit/TooltipAnchor.h"
#include "kit/WindowDragArea.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace roza {

TitleBarButton::TitleBarButton(Role role, int side, QWidget* parent)
    : QAbstractButton(parent), role_(role), hover_(this), press_(this) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus); // the keys stay with the page: F11 and Escape leave full screen
    setFixedSize(side, side);
    setAccessibleName(nameFor(role_, false));
    tip_ = new TooltipAnchor(this, accessibleName(), std::nullopt);
    connect(this, &QAbstractButton::pressed, this, [this] { press_.setLit(true); });
    connect(this, &QAbstractButton::released, this, [this] { press_.setLit(false); });
}

QString TitleBarButton::nameFor(Role role, bool maximized) {
    switch (role) {
    case Role::close:
        return "Close";
    case Role::minimize:
        return "Minimize";
    case Role::maximize:
        return maximized ? "Restore" : "Maximize";
    case Role::leaveFullScreen:
        return "Exit Full Screen";
    }
    return {};
}

// The state is stored for every role, but only the maximize button changes its name, tooltip and
// symbol with it. An unchanged state returns early, so placeInRow can pass it on at each layout
// without causing repaints.
void TitleBarButton::setWindowMaximized(bool maximized) {
    if (maximized == maximized_) return;
    maximized_ = maximized;
    if (role_ != Role::maximize) return;
    setAccessibleName(nameFor(role_, maximized_));
    tip_->update(accessibleName(), std::nullopt);
    update();
}

TitleBarButton::WindowButtons TitleBarButton::windowButtons(QWidget* parent) {
    // The order close, minimize, maximize is relied on by the connections below and by `kept` in
    // placeInRow, which go by index.
    WindowButtons buttons = {new TitleBarButton(Role::close, windowSide, parent),
                             new TitleBarButton(Role::minimize, windowSide, parent),
                             new TitleBarButton(Role::maximize, windowSide, parent)};
    // The window is looked up at the click, not here, so the buttons still act on the right one if
    // `parent` is later moved into another window.
    connect(buttons[0], &QAbstractButton::clicked, parent, [parent] { parent->window()->close(); });
    connect(buttons[1], &QAbstractButton::clicked, parent, [parent] { parent->window()->showMinimized(); });
    connect(buttons[2], &QAbstractButton::clicked, parent, [parent] { WindowDragArea::zoom(parent->window()); });
    return buttons;
}

void TitleBarButton::placeInRow(const WindowButtons& buttons, int left, int middle, bool maximized) {
    const WaylandWindow::States states = WaylandWindow::desktopStates();
    const bool kept[] = {true, states.minimize, states.maximize};
    int place = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        TitleBarButton* button = buttons[i];
        if (!kept[i]) {
            button->hide();
            continue;
        }
        OverlayStack::show(button);
        button->setWindowMaximized(maximized);
        // `place` advances only for buttons that are shown, which closes the gaps. From a left of
        // 10 the three stand at 10, 34 and 58; without minimize, maximize moves up to 34.
        const QPoint target(left + windowStep * place++, middle - button->height() / 2);
        if (button->pos() != target) button->move(target);
    }
}

void TitleBarButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The pointer finds the circle only, so enter, leave and presses follow its shape.
    setMask(QRegion(rect(), QRegion::Ellipse));
}

// Decides whether a press or release at this point counts for the button. While the mouse is held
// down Qt keeps sending its moves here even from outside the mask, so letting go in a corner
// beyond the circle must be refused here.
bool TitleBarButton::hitButton(const QPoint& pos) const { return QRegion(rect(), QRegion::Ellipse).contains(pos); }

void TitleBarButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_.setLit(true);
}

void TitleBarButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_.setLit(false);
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover mix feeds the press mix, so a press made while the hover is still fading starts
    // from the colour then showing.
    const ColourToken fill =
        mixed(mixed(Colours::fillRest, Colours::fillHover, hover_.value()), Colours::fillPressed, press_.value());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.color());
    // Half a pixel is taken off each side to keep the smoothed edge within the widget: a button of
    // 20 gets a circle 19 across.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The symbols are drawn for a 24-point circle and scaled to this one.
    const double u = width() / 24.0;
    QPen pen(Colours::foreground.color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Without this the fill colour would also flood the square outlines and the open path below.
    painter.setBrush(Qt::NoBrush);
    const QPointF c = QRectF(rect()).center();
    switch (role_) {
    case Role::close: {
        // For a side of 20, `u` is about 0.83 and each arm reaches about 3.3 from the centre. The
        // pen's width of 1.5 is not scaled.
        const double r = 4 * u;
        painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        painter.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        return;
    }
    case Role::minimize:
        painter.drawLine(QPointF(c.x() - 4 * u, c.y() + 0.5), QPointF(c.x() + 4 * u, c.y() + 0.5));
        return;
    case Role::maximize:
        if (!maximized_) {
            painter.drawRect(QRectF(c.x() - 4 * u, c.y() - 4 * u, 8 * u, 8 * u));
            return;
        }
        break; // restore: the same symbol as leaving full screen
    case Role::leaveFullScreen:
        break;
    }
    // Restore: a window in front of another, as the desktop's own "leave full screen" shows.
    painter.drawRect(QRectF(c.x() - 4.5 * u, c.y() - 2 * u, 6.5 * u, 6.5 * u));
    // The window behind is a square of the same 6.5 units, moved 2.5 right and 2.5 up. Only the
    // part not covered by the front one is traced: the path starts on the front square's top edge
    // and ends on its right edge, so changing one shape means changing the other.
    QPainterPath behind;
    behind.moveTo(c.x() - 2 * u, c.y() - 2 * u);
    behind.lineTo(c.x() - 2 * u, c.y() - 4.5 * u);
    behind.lineTo(c.x() + 4.5 * u, c.y() - 4.5 * u);
    behind.lineTo(c.x() + 4.5 * u, c.y() + 2 * u);
    behind.lineTo(c.x() + 2 * u, c.y() + 2 * u);
    painter.drawPath(behind);
}

} // namespace roza
