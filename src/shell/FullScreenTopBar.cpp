/*
 * Shows and hides the full-screen bar by pointer events and one single-shot timer. The edge strip
 * calls reveal, which brings the button order, the layout and the menus up to date before the bar
 * appears. Leaving the bar starts the timer, entering it stops the timer, and each timeout either
 * starts it again or conceals the bar. The revealed flag makes repeated calls harmless, so
 * `changed` is called once for each real change.
 */
#include "shell/FullScreenTopBar.h"

#include "kit/design/Colours.h"
#include "kit/FieldInk.h"
#include "shell/FullScreenWindowButtons.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>

#include <algorithm>

namespace roza {

namespace {

constexpr int sideInset = 8;

} // namespace

FullScreenTopBar::FullScreenTopBar(QWidget* parent)
    : QWidget(parent), menus_(new QMenuBar(this)), buttons_(new FullScreenWindowButtons(this)) {
    setObjectName("fullScreenTopBar");
    setAccessibleName("Full screen bar");
    menus_->setNativeMenuBar(false); // drawn in the bar, never handed to a global menu
    menus_->setAutoFillBackground(false);
    // The menus' words over the bar's own fill, in the appearance the bar is drawn in.
    FieldInk::followSheet(*menus_, [] {
        // HexArgb keeps a colour's alpha, which Qt style sheets read as #AARRGGBB.
        const auto colour = [](const ColourToken& token) { return token.color().name(QColor::HexArgb); };
        return QString("QMenuBar { background: transparent; color: %1; }"
                       "QMenuBar::item { padding: 4px 8px; border-radius: 6px; background: transparent; }"
                       "QMenuBar::item:selected { background: %2; }")
            .arg(colour(Colours::foreground), colour(Colours::fillHover));
    });
    leaving_.setSingleShot(true);
    leaving_.setInterval(staysMs);
    connect(&leaving_, &QTimer::timeout, this, [this] { concealUnlessHeld(); });
    hide();
}

void FullScreenTopBar::reveal() {
    // Comes before the early return, so reaching the edge again also cancels a pending departure
    // of a bar that is already down.
    leaving_.stop();
    if (revealed_) return;
    // The desktop's order as it last said it, taken each time the bar comes down.
    buttons_->setOrder(FullScreenWindowButtons::desktopOrder());
    // A new button order can swap the sides without any resize event, so the layout is redone
    // here.
    arrange();
    mirrorMenus();
    revealed_ = true;
    show();
    raise();
    // Brought down by the pointer at the edge: it goes again if the pointer does not come on.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) leaving_.start();
    if (changed) changed(true);
}

void FullScreenTopBar::conceal() {
    leaving_.stop();
    if (!revealed_) return;
    // Cleared before hide(), so a leave event that hiding causes does not start the timer again.
    revealed_ = false;
    hide();
    if (changed) changed(false);
}

void FullScreenTopBar::concealUnlessHeld() {
    const bool pointerOn = rect().contains(mapFromGlobal(QCursor::pos()));
    // An open menu lies outside the bar's rectangle, so the pointer test alone would take the bar
    // away while a menu is in use. The single-shot timer is started again to repeat the question
    // later.
    if (pointerOn || QApplication::activePopupWidget() || menus_->activeAction()) {
        leaving_.start();
        return;
    }
    conceal();
}

void FullScreenTopBar::mirrorMenus() {
    auto* main = qobject_cast<QMainWindow*>(window());
    // menuWidget() is asked because QMainWindow::menuBar() would create an empty bar where there
    // is none.
    auto* source = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    if (!source || source->actions() == menus_->actions()) return;
    menus_->clear();
    // These are the same QAction objects, not copies, so a changed title or enabled state shows in
    // both bars.
    for (QAction* menu : source->actions()) menus_->addAction(menu);
}

void FullScreenTopBar::arrange() {
    const QSize group = buttons_->sizeHint();
    const int top = (height() - group.height()) / 2;
    const bool leading = buttons_->order().leading;
    const int buttonsX = leading ? sideInset : width() - sideInset - group.width();
    buttons_->setGeometry(buttonsX, top, group.width(), group.height());
    const int menusX = leading ? buttonsX + group.width() + sideInset : sideInset;
    // The three insets are the two outer margins and the gap between menus and buttons. With a
    // width of 1000 and a group of 54, the menus get 922: from 70 to 992 when the buttons lead,
    // else from 8 to 930 with the buttons at 938.
    const int menusWidth = std::max(0, width() - group.width() - 3 * sideInset);
    const int menusHeight = std::min(height(), menus_->sizeHint().height());
    menus_->setGeometry(menusX, (height() - menusHeight) / 2, menusWidth, menusHeight);
}

void FullScreenTopBar::enterEvent(QEnterEvent*) { leaving_.stop(); }

void FullScreenTopBar::leaveEvent(QEvent*) {
    if (revealed_) leaving_.start();
}

void FullScreenTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::card.color());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Colours::hairline.color());
}

void FullScreenTopBar::resizeEvent(QResizeEvent*) { arrange(); }

FullScreenTopEdge::FullScreenTopEdge(FullScreenTopBar& bar, QWidget* parent) : QWidget(parent), bar_(&bar) {
    setObjectName("fullScreenTopEdge");
    // Without tracking, move events come only while a mouse button is pressed.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void FullScreenTopEdge::enterEvent(QEnterEvent*) {
    if (bar_) bar_->reveal();
}

void FullScreenTopEdge::mouseMoveEvent(QMouseEvent*) {
    if (bar_) bar_->reveal();
}

} // namespace roza
