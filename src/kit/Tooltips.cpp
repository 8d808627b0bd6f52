/*
 * Measures, draws and times the dark bubble that names a control, with an optional keycap for its
 * shortcut. Tooltips::show gives the tooltip to one owner and starts a timer; when it fires,
 * showNow asks the anchor and room functions for rectangles and puts a TooltipPanel over the
 * window. TooltipBubble does the measuring and painting for both the panel and the plain
 * TooltipBubbleView, so the placed size and the drawn size agree. Every way down ends in hide(),
 * which clears timer, panel, owner and monitor together. The owner, the suppressed owner and the
 * last closing time decide whether the next request is refused, delayed or immediate.
 */
#include "kit/Tooltips.h"

#include "kit/design/Colours.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/Kit.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/OverlayStack.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace roza {

namespace {

// Measuring and drawing both take their style from here; a weight changed in just one of them
// would make the text wrap differently from its measured box.
TextStyle bubbleTextStyle() {
    TextStyle style = TextStyle::callout;
    style.weight = TextStyle::Weight::medium;
    return style;
}

constexpr double rowSpacing = 8;
constexpr double verticalPadding = 2;

// The room that lies below the window's menu row. The row's words are its menus (the Mac keeps them
// outside the window, at the top of the screen): a bubble over them hides what they say, so one that
// finds no room above its control below the row goes below the control instead.
QRectF belowMenuRow(QRectF room, QWidget* window) {
    auto* main = qobject_cast<QMainWindow*>(window);
    // menuWidget() gives null when the window has no menu row, where menuBar() would create an
    // empty one.
    QWidget* row = main ? main->menuWidget() : nullptr;
    if (room.isEmpty() || !row || !row->isVisible() || row->height() <= 0) return room;
    const double bottom = row->mapToGlobal(QPoint(0, row->height())).y();
    // Only a row whose lower edge falls inside the room cuts it: with a room from 0 to 800 and a
    // row ending at 30, the room becomes 30 to 800. A row ending at or above the top takes nothing
    // away.
    if (bottom > room.top() && bottom < room.bottom()) room.setTop(bottom);
    return room;
}

} // namespace

TooltipBubble::TooltipBubble(QString text, std::optional<QString> shortcut)
    : text_(std::move(text)), shortcut_(std::move(shortcut)) {}

// The cap is at least a square of keycapSide and widens with its text, 4 points on either side.
// Without a shortcut the result is QSizeF's default of -1 by -1, so callers add its width only
// when there is a shortcut; its height loses to the text's in size().
QSizeF TooltipBubble::keycapSize() const {
    if (!shortcut_) return {};
    const double textWidth = std::ceil(TextStyle::key.width(*shortcut_));
    return {std::max(keycapSide, textWidth + 8), std::max(keycapSide, TextStyle::key.lineHeight)};
}

double TooltipBubble::textIdealWidth() const { return HugWidth::idealTextWidth(bubbleTextStyle().font(), text_); }

// Empty text still counts as one line, so the bubble keeps its height.
double TooltipBubble::textHeight(double width) const {
    const TextStyle style = bubbleTextStyle();
    return style.heightOf(std::max(style.lineCount(text_, width), 1));
}

// The chrome is all the width that is not text: both paddings and, with a shortcut, the gap and
// the keycap. The text wraps in what is left. The taller of text and keycap sets the row: text 16
// high beside a cap 18 high gives 18 + 2 * 2 = 22.
QSizeF TooltipBubble::size() const {
    const double chrome = leadingPadding() + trailingPadding() + (shortcut_ ? rowSpacing + keycapSize().width() : 0);
    const double width = HugWidth{0, maxWidth}.width(std::nullopt, chrome + textIdealWidth());
    const double row = std::max(textHeight(width - chrome), keycapSize().height());
    return {width, row + 2 * verticalPadding};
}

void TooltipBubble::paint(QPainter& painter, QPointF origin, bool still, QWidget* source,
                          const QRectF& rectInSource) const {
    const QSizeF bubble = size();
    const QRectF frame(origin, bubble);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    DarkFrost::paint(painter, frame, cornerRadius, true, still, source, rectInSource);
    // Must stay the same sum as in size(), or the text would wrap at another width than the one
    // its height was measured for.
    const double chrome = leadingPadding() + trailingPadding() + (shortcut_ ? rowSpacing + keycapSize().width() : 0);
    const double textWidth = std::max(1.0, bubble.width() - chrome);
    const double textHigh = textHeight(textWidth);
    const double rowHeight = bubble.height() - 2 * verticalPadding;
    // Text and keycap are centred in the row separately: in a row 32 high, a cap 18 high starts 7
    // below the row's top.
    const QRectF textBox(frame.left() + leadingPadding(), frame.top() + verticalPadding + (rowHeight - textHigh) / 2,
                         textWidth, textHigh);
    bubbleTextStyle().draw(painter, textBox, text_, Colours::hudForeground.color(), true);
    if (shortcut_) {
        const QSizeF cap = keycapSize();
        const QRectF keycap(textBox.right() + rowSpacing,
                            frame.top() + verticalPadding + (rowHeight - cap.height()) / 2, cap.width(), cap.height());
        painter.fillPath(Shapes::continuousRect(keycap, 4), Colours::hudKey.color());
        const double keyWidth = TextStyle::key.width(*shortcut_);
        const QRectF keyText(keycap.center().x() - keyWidth / 2, keycap.center().y() - TextStyle::key.lineHeight / 2,
                             keyWidth + 1, TextStyle::key.lineHeight);
        TextStyle::key.draw(painter, keyText, *shortcut_, Colours::hudForeground.color());
    }
    painter.restore();
}

// The text is copied into the bubble, not moved, because the accessible name below still reads it.
// The fixed size is rounded up so that a fractional edge is not cut off.
TooltipBubbleView::TooltipBubbleView(QString text, std::optional<QString> shortcut, QWidget* parent)
    : QWidget(parent), bubble_(text, shortcut) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    if (shortcut) setAccessibleDescription(*shortcut);
    const QSizeF size = bubble_.size();
    setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void TooltipBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    bubble_.paint(painter, QPointF(0, 0), Kit::drawsStill());
}

// The panel is a child of the window and lets mouse events through, so a bubble lying over a
// control does not take the pointer from it.
TooltipPanel::TooltipPanel(TooltipModel model, QWidget* window) : QWidget(window), model_(std::move(model)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    tick_ = new QTimer(this);
    tick_->setInterval(16);
    QObject::connect(tick_, &QTimer::timeout, this, [this] {
        // Named with its class because the panel's own update(text, shortcut) hides the base one.
        // The repaint is asked for before the stop, so the last tick still draws the finished
        // state.
        QWidget::update();
        if (!appear_.isMoving(FrameClock::now())) tick_->stop();
    });
}

// The way back from setBubbleFrame: takes the margin off again and answers in screen coordinates.
QRectF TooltipPanel::bubbleFrame() const {
    const QRect inWindow = geometry().adjusted(margin, margin, -margin, -margin);
    const QPoint topLeft = parentWidget() ? parentWidget()->mapToGlobal(inWindow.topLeft()) : inWindow.topLeft();
    return QRectF(topLeft, inWindow.size());
}

void TooltipPanel::setBubbleFrame(const QRectF& bubble) {
    // Whole points, rounded outwards, then the margin on every side.
    const QPoint topLeft(int(std::floor(bubble.left())), int(std::floor(bubble.top())));
    // Edges at 10.4 and 50.2 become 10 and 51, a width of 41. The rectangle is built from a corner
    // and a size because QRect's two-point form counts the last point in and would come out one
    // wider.
    const QPoint bottomRight(int(std::ceil(bubble.right())), int(std::ceil(bubble.bottom())));
    QRect frame(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    frame.adjust(-margin, -margin, margin, margin);
    if (parentWidget()) frame.moveTopLeft(parentWidget()->mapFromGlobal(frame.topLeft()));
    setGeometry(frame);
}

// Keeps the top left corner, so a longer text grows to the right and down; the bubble is not
// placed afresh against its anchor or room.
void TooltipPanel::update(const QString& text, const std::optional<QString>& shortcut) {
    if (text == model_.text && shortcut == model_.shortcut) return;
    const QPointF corner = bubbleFrame().topLeft();
    model_.text = text;
    model_.shortcut = shortcut;
    setBubbleFrame(QRectF(corner, TooltipBubble(text, shortcut).size()));
    QWidget::update();
}

void TooltipPanel::reveal(bool animated) {
    model_.shown = true;
    if (animated) {
        appear_.tweenTo(1, 0.08, TimingCurve::settle(), FrameClock::now());
        tick_->start();
    } else {
        appear_.set(1);
    }
    QWidget::update();
}

// Zero until reveal() is called, so a panel already placed and shown paints nothing yet. The clamp
// keeps the value fit for use as an opacity.
double TooltipPanel::revealed() const {
    return model_.shown ? std::clamp(appear_.value(FrameClock::now()), 0.0, 1.0) : 0.0;
}

void TooltipPanel::paintEvent(QPaintEvent*) {
    const double shown = revealed();
    if (shown <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TooltipBubble bubble(model_.text, model_.shortcut);
    const QSizeF size = bubble.size();
    // Grows about its centre from 0.96 as it fades in.
    const QPointF centre(margin + size.width() / 2, margin + size.height() / 2);
    // Half way in, at 0.5, the scale is 0.98; at 1 it is exactly 1.
    const double scale = 0.96 + 0.04 * shown;
    painter.setOpacity(shown);
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // The frost blurs the window's content under the bubble.
    QWidget* under = window();
    bubble.paint(painter, QPointF(margin, margin), Kit::drawsStill(), under,
                 QRectF(mapTo(under, QPoint(margin, margin)), size));
}

// The local monitor while an owner holds the tooltip: presses of any mouse button, left-button
// drags, key presses and scrolls take the tooltip down and pass on unchanged.
class Tooltips::Monitor : public QObject {
public:
    // Installed on the application, so it sees events bound for any of its widgets, not just the
    // control under the tooltip.
    explicit Monitor(std::function<void()> onEvent) : onEvent_(std::move(onEvent)) {
        if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~Monitor() override {
        if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        bool takesDown = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            takesDown = true;
            break;
        case QEvent::MouseMove:
            // Asks buttons(), the state during the move, since button() is always NoButton for a
            // move. A move without the left button leaves the tooltip up.
            takesDown = (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) != 0;
            break;
        default:
            break;
        }
        if (takesDown) {
            // Hiding removes this monitor: the call runs on a copy and nothing here is touched after.
            auto onEvent = onEvent_;
            onEvent();
        }
        return false; // the event goes on to do its work
    }

private:
    std::function<void()> onEvent_;
};

// The closing time starts at minus infinity, so the time since it is infinite and the first
// tooltip waits the full delay. The state connection hangs on the application, not on this object,
// which is why the destructor has to disconnect it.
Tooltips::Tooltips()
    : buttonsHeld([] { return QGuiApplication::mouseButtons() != Qt::NoButton; }),
      applicationActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }),
      closedAt_(-std::numeric_limits<double>::infinity()), alive_(std::make_shared<bool>(true)) {
    // Another program in front: the tooltip, pending or shown, goes.
    if (qGuiApp)
        stateWatch_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                                       [this](Qt::ApplicationState state) {
                                           if (state != Qt::ApplicationActive) hide();
                                       });
}

Tooltips::~Tooltips() {
    QObject::disconnect(stateWatch_);
    *alive_ = false;
    timer_.cancel();
    if (panel_) delete panel_.data();
}

// The instance is never deleted, so an anchor destroyed late in shutdown can still call leave() on
// it.
Tooltips& Tooltips::shared() {
    static Tooltips* instance = new Tooltips;
    return *instance;
}

void Tooltips::show(const std::string& owner, const QString& text, const std::optional<QString>& shortcut,
                    AnchorFunction anchor, RoomFunction room, QWidget* window) {
    // An owner whose tooltip was taken down by a press, key or scroll stays refused until it calls
    // leave(), so the bubble does not come back while the pointer rests there.
    if (suppressed_ == owner) return;
    if (owner_ == owner) {
        // A pending tooltip keeps the text it was asked with.
        if (panel_) panel_->update(text, shortcut);
        return;
    }
    // Must come before the quick test below: taking down a visible panel sets closedAt_, which
    // lets the next control's tooltip follow without the delay. It also runs before the button
    // check, so the old tooltip goes even when the new one is refused.
    hide();
    if (buttonsHeld && buttonsHeld()) return;
    owner_ = owner;
    // The monitor is up from the moment of asking, so a click during the delay cancels the pending
    // tooltip too.
    if (!monitor_) monitor_ = std::make_unique<Monitor>([this] { hideOnEvent(); });
    const bool quick = FrameClock::now() - closedAt_ < quickWindow;
    std::weak_ptr<bool> alive = alive_;
    QPointer<QWidget> host(window);
    timer_ = KitTimers::after(quick ? 0 : delay, [this, alive, owner, text, shortcut, anchor = std::move(anchor),
                                                  room = std::move(room), host, quick] {
        auto live = alive.lock();
        if (!live || !*live) return;
        showNow(owner, text, shortcut, anchor, room, host, quick);
    });
}

void Tooltips::showNow(const std::string& owner, const QString& text, const std::optional<QString>& shortcut,
                       const AnchorFunction& anchor, const RoomFunction& room, QPointer<QWidget> window, bool quick) {
    // Owner and buttons are checked again because either may have changed during the delay. The
    // anchor is asked now for the same reason: the control may have moved, or been hidden.
    if (owner_ != owner || (buttonsHeld && buttonsHeld())) return;
    const auto anchorRect = anchor ? anchor() : std::nullopt;
    if (!anchorRect || !window) return;
    const QRectF roomRect = belowMenuRow(room ? room() : QRectF(), window->window());
    auto* panel = new TooltipPanel(TooltipModel{text, shortcut, false}, window->window());
    const QSizeF size = TooltipBubble(text, shortcut).size();
    panel->setBubbleFrame(MenuGeometry::placeAbove(*anchorRect, size, roomRect));
    OverlayStack::place(panel, window->window(), OverlayStack::Level::tooltip);
    OverlayStack::show(panel);
    panel_ = panel;
    if (quick || IllustrationView::reduceMotion() || Kit::drawsStill()) {
        panel->reveal(false);
    } else {
        // On the next turn, so the bubble is first drawn small and clear and then grows in.
        QPointer<TooltipPanel> held(panel);
        KitTimers::after(0, [held] {
            if (held) held->reveal(true);
        });
    }
}

// closedAt_ changes only if a panel was up; a tooltip dropped while still pending does not make
// the next one quick.
void Tooltips::hide() {
    timer_.cancel();
    timer_ = {};
    if (panel_) {
        discardWidget(nullptr, panel_);
        closedAt_ = FrameClock::now();
    }
    panel_ = nullptr;
    owner_.reset();
    monitor_.reset();
}

// A leave from an owner that no longer holds the tooltip lifts its own suppression and leaves
// another owner's bubble alone.
void Tooltips::leave(const std::string& owner) {
    if (suppressed_ == owner) suppressed_.reset();
    if (owner_ == owner) hide();
}

void Tooltips::hideOnEvent() {
    // Noted before hide(), which clears owner_.
    if (owner_) suppressed_ = owner_;
    hide();
}

} // namespace roza
