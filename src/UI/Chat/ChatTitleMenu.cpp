/*
 * Builds the menu of recent chats and draws the button that opens it. A press and release on the
 * button's capsule lead to openMenu, which asks the ChatTitleMenu functions for the entries and
 * hands the menu controller a callback that places the card once its size is known. The button's
 * open state is set after the menu has opened and cleared by the close callback of the menu's
 * first level. The entries act on the chat model directly, so the button has no part in what a
 * chosen row does.
 */
#include "UI/Chat/ChatTitleMenu.h"

#include "base/Clock.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/TooltipAnchor.h"
#include "kit/Tooltips.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Toolbar/ToolbarStyles.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace roza {

namespace ChatTitleMenu {

// Hands out a reference to one flag for the whole process, so a caller turns it on by assigning to
// the result. The button reads it in showEvent, so it has to be set before the button is shown.
bool& openOnAppear() {
    static bool on = false;
    return on;
}

// The yesterday case is tested before the time text is asked for, so such a chat shows the plain
// word whatever timeText would give.
std::optional<QString> valueText(std::optional<double> updated, double now) {
    if (!updated) return std::nullopt;
    const Calendar calendar = Calendar::current();
    if (ChatDays::of(updated, now, calendar) == ChatDay::yesterday) return QStringLiteral("Yesterday");
    const std::optional<std::string> text = ChatDays::timeText(updated, now, calendar);
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

MenuEntry chatEntry(const ChatSession& chat, ChatScreenModel& model, double now) {
    MenuItem item(QString::fromStdString(chat.title));
    item.isCurrent = model.currentId() == chat.id;
    item.value = valueText(chat.updated, now);
    // The action runs when the row is chosen, which can be after the model is gone, so it holds a
    // guarded pointer. The id is copied for the same reason: the reference to the chat need not
    // last that long.
    QPointer<ChatScreenModel> held(&model);
    item.action = [held, id = chat.id] {
        if (!held) return;
        held->setCurrentId(id);
        held->setShowingHistory(false);
    };
    return MenuEntry(std::move(item));
}

std::vector<MenuEntry> entries(ChatScreenModel& model, double now) {
    std::vector<MenuEntry> out;
    for (const ChatSession& chat : model.sessions()) {
        // The limit counts rows kept, not sessions looked at, so a skipped empty chat takes no
        // place from a later one. The rows keep the order of the model's sessions; nothing is
        // sorted here.
        if (out.size() == kMostChats) break;
        if (chat.messages.empty() && model.currentId() != chat.id) continue;
        out.push_back(chatEntry(chat, model, now));
    }
    // This has to come before the separator is added, since after that the list is never empty.
    if (out.empty()) out.push_back(MenuEntry::note(QStringLiteral("No chats yet")));
    out.push_back(MenuEntry::separator());
    QPointer<ChatScreenModel> held(&model);
    out.push_back(MenuEntry(MenuItem(QStringLiteral("All chats"), [held] {
        if (held) held->setShowingHistory(true);
    })));
    return out;
}

// The card goes above when it doesn't fit below and above has more room; on either side its height
// is cut to the room there. With bounds 300 high from 0 and an anchor from 8 to 40, below is 288 -
// 46 = 242 and above is 2 - 12 = -10, so a card 260 high stays below and shows 242.
MenuGeometry::Placed place(const QRectF& anchor, const QRectF& bounds, QSizeF size) {
    const QRectF area = bounds.adjusted(12, 12, -12, -12);
    const double width = size.width(), height = size.height();
    const double below = area.bottom() - (anchor.bottom() + 6);
    const double above = (anchor.top() - 6) - area.top();
    const bool opensAbove = below < height && below < above;
    double shown, top;
    if (opensAbove) {
        shown = above <= 0 ? 0 : std::min(above, height);
        top = anchor.top() - 6 - shown;
    } else {
        shown = std::min(std::max(below, 0.0), height);
        top = anchor.bottom() + 6;
    }
    double left = anchor.left();
    if (left < area.left()) left = area.left();
    // The right edge is settled last, so it wins when the card is wider than the area: with an
    // area from 12 to 212 and a width of 240, left becomes -28.
    if (left > area.right() - width) left = area.right() - width;
    // The origin is a fraction of the card, under the title's centre: a title from 20 to 120 over
    // a card at 20, 240 wide, gives 50 / 240, about 0.21. A card of no width takes 0 rather than
    // divide by it.
    const double originX = width <= 0 ? 0 : std::clamp((anchor.center().x() - left) / width, 0.0, 1.0);
    return {QRectF(left, top, width, shown), QPointF(originX, opensAbove ? 1 : 0)};
}

} // namespace ChatTitleMenu

namespace {

constexpr double kGap = 6;

QString title() { return QStringLiteral("Ask AI"); }

} // namespace

ChatTitleButton::ChatTitleButton(ChatScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("chatTitle");
    AccessibleRole::set(this, QAccessible::Button, {[this] { openMenu(); }});
    setAccessibleName(QStringLiteral("Ask AI, chat history"));
    // Whether its menu is open is the button's value; AT-SPI carries no value of a button, so a
    // reader there hears it from the description.
    AccessibleRole::setValue(this, [this] { return openWord(); });
    setAccessibleDescription(openWord());
    if (!Kit::drawsStill()) new TooltipAnchor(this, QStringLiteral("History"), std::nullopt); // its own child
}

ChatTitleButton::~ChatTitleButton() = default;

QSize ChatTitleButton::sizeHint() const {
    // These widths are the same steps paintEvent takes from left to right, so a change to an icon
    // size or gap has to be made in both. The sum is rounded up so that the chevron keeps its
    // trailing inset.
    const ToolButtonStyle style{false, false, false, false, 10, std::nullopt, std::nullopt};
    const auto insets = style.insets();
    const double width =
        insets.leading + 18 + kGap + TextStyle::bodyEmphasis.width(title()) + kGap + 12 + insets.trailing;
    return {int(std::ceil(width)), 32};
}

void ChatTitleButton::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    // The description is a stored string and has to be set again on each change, while the
    // accessible value is read through a callback.
    setAccessibleDescription(openWord());
    update();
}

QString ChatTitleButton::openWord() const { return open_ ? QStringLiteral("Open") : QStringLiteral("Closed"); }

void ChatTitleButton::openMenu() {
    QWidget* window = this->window();
    std::vector<MenuEntry> entries = ChatTitleMenu::entries(model_, static_cast<double>(wallMillis()));
    const QRectF anchor(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size()));
    MenuController& menus = MenuController::shared();
    // The press that closes an open menu is followed by its release on the button, which arrives
    // here and would open the menu again. A dismissal within the guard time, at a point on the
    // button or one point around it, is taken as that same click.
    if (const auto& last = menus.dismissed(); last && FrameClock::now() - last->time < MenuController::toggleGuard &&
                                              anchor.adjusted(-1, -1, 1, 1).contains(last->point))
        return; // the click that just closed the menu
    Tooltips::shared().hide();
    const QRectF bounds = MenuController::anchorFrame(window);
    menus.openPlaced(std::move(entries), window, bounds, ChatTitleMenu::kWidth, ChatTitleMenu::kWidth,
                     [anchor, bounds](QSizeF size) { return ChatTitleMenu::place(anchor, bounds, size); });
    // The first level is read below, so this leaves early when no menu came of the call, and the
    // button keeps its closed look.
    if (!menus.isOpen()) return;
    setOpen(true);
    // The menu can close after the button has been destroyed, so the callback checks a guarded
    // pointer.
    QPointer<ChatTitleButton> self(this);
    menus.levels().front()->onClose = [self] {
        if (self) self->setOpen(false);
    };
}

void ChatTitleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ToolButtonStyle style{
        open_,       false, false, false, 10, ChatRail::forcedHovered("Ask AI") ? std::optional(true) : std::nullopt,
        std::nullopt};
    const ButtonLook look = style.look(pressed_, hover_);
    const QRectF face(QPointF(0, 0), QSizeF(size()));
    painter.save();
    // Moving the origin to the centre and back makes the look's scale shrink or grow the button
    // about its middle instead of its top left corner.
    painter.translate(face.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-face.center());
    if (look.fill) {
        const ToolbarShape shape;
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.fill->color());
        painter.drawPath(shape.path(face));
    }
    const auto insets = style.insets();
    double x = insets.leading;
    Icon{IconDrawing::sparkle(), 18, true}.paint(painter, QRectF(x, (height() - 18) / 2.0, 18, 18),
                                                 (open_ ? Colours::primaryInk : Colours::secondaryInk).color());
    x += 18 + kGap;
    const TextStyle& text = TextStyle::bodyEmphasis;
    const double words = text.width(title());
    text.draw(painter, QRectF(x, (height() - text.lineHeight) / 2.0, words + 1, text.lineHeight), title(),
              look.ink->color());
    x += words + kGap;
    Icon{IconDrawing::chevronDown(), 12, true}.paint(painter, QRectF(x, (height() - 12) / 2.0, 12, 12),
                                                     Colours::secondaryInk.color());
    painter.restore();
}

void ChatTitleButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void ChatTitleButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

namespace {

// The button is a capsule: its corners outside it are no part of it.
bool onCapsule(const QWidget& button, QPointF point) {
    return ToolbarShape{999, 0}.path(QRectF(button.rect())).contains(point);
}

} // namespace

void ChatTitleButton::mousePressEvent(QMouseEvent* event) {
    // An ignored press goes on to the parent widget, so a click in a corner outside the capsule
    // can still act on what lies beneath.
    if (event->button() != Qt::LeftButton || !onCapsule(*this, event->position())) return event->ignore();
    pressed_ = true;
    update();
}

void ChatTitleButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return event->ignore();
    // Letting go outside the capsule cancels the click. The pressed look is cleared before the
    // menu opens, so it doesn't stay on beneath it.
    const bool inside = onCapsule(*this, event->position());
    pressed_ = false;
    update();
    if (inside) openMenu();
}

void ChatTitleButton::showEvent(QShowEvent*) {
    if (!ChatTitleMenu::openOnAppear()) return;
    QPointer<ChatTitleButton> self(this);
    // The button may be hidden again during the wait, so its visibility is checked when the timer
    // fires.
    QTimer::singleShot(400, this, [self] {
        if (self && self->isVisible()) self->openMenu();
    });
}

} // namespace roza
