/*
 * Draws a settings button that shows its current value and opens a menu under itself, and offers
 * the same opening as static functions for other controls. A click asks the entries callback for a
 * new list, places it through the shared MenuController, and holds the pressed look until a timer
 * finds no menu open. Sizing, cutting the title and painting all rest on one sum, chromeWidth, so
 * the numbers there and the steps in paintEvent have to change together.
 */
#include "UI/Settings/SettingsMenuButton.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Spring.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/Tooltips.h"
#include "UI/Settings/SettingsModel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace roza {

SettingsMenuButton::SettingsMenuButton(SettingsModel* settings, QString title, const IconDrawing* icon, QString label,
                                       Kind kind, Entries entries, QWidget* parent)
    : SettingsButton(title, kind, false, parent), settings_(settings), leadingIcon_(icon), kind_(kind),
      entries_(std::move(entries)) {
    // The label says what the setting is, and the title says what it is set to. setTitle therefore
    // renews the description and leaves the name alone.
    setAccessibleName(label);
    // The shown title is the button's value; AT-SPI carries no value of a button, so a reader there
    // hears it from the description.
    AccessibleRole::setValue(this, [this] { return text(); });
    setAccessibleDescription(title);
    connect(this, &QAbstractButton::clicked, this, &SettingsMenuButton::openMenu);
}

void SettingsMenuButton::setTitle(const QString& title) {
    setText(title);
    setAccessibleDescription(title);
    setToolTip(shownTitle() == text() ? QString() : text());
    // sizeHint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void SettingsMenuButton::openMenu() {
    // Entries are built anew at each click, so they can reflect the state of that moment. The
    // pressed look starts after openUnder reports an open menu, so a refused click leaves the
    // button at rest.
    if (!entries_) return;
    if (!openUnder(entries_(), this, settings_)) return;
    open_ = true;
    setActive(true);
    QPointer<SettingsMenuButton> held(this);
    watchUntilClosed(this, [held] {
        if (!held) return;
        held->open_ = false;
        held->setActive(false);
    });
}

bool SettingsMenuButton::openUnder(std::vector<MenuEntry> entries, QWidget* control, SettingsModel* settings) {
    return openUnder(std::move(entries), control, QRectF(QPointF(0, 0), QSizeF(control->size())), settings);
}

bool SettingsMenuButton::openUnder(std::vector<MenuEntry> entries, QWidget* view, const QRectF& inView,
                                   SettingsModel* settings) {
    MenuController& menus = MenuController::shared();
    // The settings window comes first, then the active window, then the view's own. mapTo below
    // needs the chosen window to be an ancestor of the view.
    QWidget* window = settings && settings->window() ? settings->window() : QApplication::activeWindow();
    if (!window) window = view->window();
    const QRectF inWindow(QPointF(view->mapTo(window, QPoint(0, 0))) + inView.topLeft(), inView.size());
    const QRectF anchor = MenuController::toMenu(window, inWindow);
    // A press on the button closes its menu before the click arrives here. A dismissal younger
    // than toggleGuard whose point lies in the anchor, grown by 1 on each side, is taken as that
    // same click, and the menu stays closed.
    if (const auto& dismissed = menus.dismissed(); dismissed &&
                                                   FrameClock::now() - dismissed->time < MenuController::toggleGuard &&
                                                   anchor.adjusted(-1, -1, 1, 1).contains(dismissed->point))
        return false; // the click that just closed this menu
    menus.closeAll(false);
    if (entries.empty()) return false;
    Tooltips::shared().hide();
    // The cards are layers inside the window, so the room is the window's part of its screen: a card
    // placed by the screen alone ran past the window's edge and was cut off there.
    const QRectF room = MenuController::anchorFrame(window);
    // The placement runs with the size of the card, so the lambda keeps its own copies of the
    // anchor and the room.
    menus.openPlaced(std::move(entries), window, room, 216, 300, [anchor, room](QSizeF size) {
        return MenuGeometry::placeUnder(anchor, size, room, false, MenuGeometry::Alignment::trailing);
    });
    return menus.isOpen();
}

void SettingsMenuButton::watchUntilClosed(QObject* owner, std::function<void()> closed) {
    // The timer is a child of owner, so if owner is destroyed first, closed does not run. It asks
    // about the shared controller, not one particular menu: another menu opened between two ticks
    // keeps it waiting.
    auto* timer = new QTimer(owner);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, closed = std::move(closed)] {
        if (MenuController::shared().isOpen()) return;
        // Stopping before the call makes closed run once. deleteLater leaves the timer, and the
        // callback its lambda holds, alive during the call.
        timer->stop();
        timer->deleteLater();
        closed();
    });
    timer->start();
}

// In paint order: inset 10, gap 6 and arrow 12 after the title, then a trailing inset of 10 less
// 4. That is 34, or 52 with a glyph, which adds 16 - 4 + 6 = 18.
double SettingsMenuButton::chromeWidth() const { return 10 + 6 + 12 - 4 + 10 + (leadingIcon_ ? 16 - 4 + 6 : 0); }

QSize SettingsMenuButton::sizeHint() const {
    // Rounding up keeps the title whole at this size: 80.3 of text plus 34 gives 115, which leaves
    // room for 81. Rounded down to 114 it would leave 80, and shownTitle would cut it.
    return {int(std::ceil(chromeWidth() + TextStyle::bodyEmphasis.width(text()))), 28};
}

QSize SettingsMenuButton::minimumSizeHint() const { return {int(std::ceil(chromeWidth())), 28}; }

QString SettingsMenuButton::shownTitle() const {
    // Below the chrome's own width the room would be negative, so it stops at 0.
    const double room = std::max(0.0, width() - chromeWidth());
    if (TextStyle::bodyEmphasis.width(text()) <= room) return text();
    return QFontMetricsF(TextStyle::bodyEmphasis.font()).elidedText(text(), Qt::ElideRight, room);
}

void SettingsMenuButton::resizeEvent(QResizeEvent* event) {
    SettingsButton::resizeEvent(event);
    // A title cut short shows whole under the pointer.
    setToolTip(shownTitle() == text() ? QString() : text());
}

void SettingsMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (const ColourToken* colour = fill(kind_, isDown(), hovered() && isEnabled(), open_))
        painter.fillPath(shape, colour->color());
    const bool primary = kind_ == Kind::primary;
    const QColor ink = (primary ? Colours::onFill : Colours::gray12).color();
    double x = 10;
    if (leadingIcon_) {
        // The glyph starts 4 before the inset, from 6 to 22, and the title then starts at 28.
        Icon{*leadingIcon_, 16, true}.paint(painter, QRectF(x - 4, (height() - 16) / 2.0, 16, 16), ink);
        x += 16 - 4 + 6;
    }
    // A title longer than the button is wide is cut at its end.
    const QString title = shownTitle();
    const double textWidth = TextStyle::bodyEmphasis.width(title);
    const TextStyle& style = TextStyle::bodyEmphasis;
    style.draw(painter, QRectF(x, (height() - style.lineHeight) / 2, textWidth + 1, style.lineHeight), title, ink);
    x += textWidth + 6;
    Icon{IconDrawing::settingsMenuArrow(), 12, true}.paint(painter, QRectF(x, (height() - 12) / 2.0, 12, 12),
                                                           (primary ? Colours::onFill : Colours::mutedInk).color());
}

} // namespace roza
