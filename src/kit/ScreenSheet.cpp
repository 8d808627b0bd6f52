#include "kit/ScreenSheet.h"

#include "desktop/MacKeyCodes.h"
#include "desktop/TextFields.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/ShadowStyle.h"
#include "kit/dialogs/DialogOverlay.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuController.h"
#include "kit/OverlayStack.h"
#include "kit/Tooltips.h"
#include "kit/WindowRoomReader.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace roza {

namespace {

std::map<std::string, std::shared_ptr<ScreenSheet>>& table() {
    static auto* sheets = new std::map<std::string, std::shared_ptr<ScreenSheet>>;
    return *sheets;
}

} // namespace

// --- the sheet --------------------------------------------------------------------------------------

ScreenSheet::ScreenSheet(std::string id, bool dismissible, std::function<void()> onClose)
    : id_(std::move(id)), dismissible_(dismissible), onClose_(std::move(onClose)) {}

ScreenSheet::~ScreenSheet() {
    if (monitor_) KeyMonitors::remove(*monitor_);
}

const std::map<std::string, std::shared_ptr<ScreenSheet>>& ScreenSheet::openSheets() { return table(); }

std::shared_ptr<ScreenSheet> ScreenSheet::open(const std::string& id) {
    const auto found = table().find(id);
    return found == table().end() ? nullptr : found->second;
}

bool ScreenSheet::anyOpen(QWidget* window) {
    if (!table().empty()) return true;
    QWidget* content = Dialogs::contentView(window ? window : Dialogs::hostWindow());
    if (!content) return false;
    for (const QObject* child : content->children())
        if (qobject_cast<const DialogOverlayFrame*>(child)) return true;
    return false;
}

std::shared_ptr<ScreenSheet> ScreenSheet::present(const std::string& id, QWidget* window, bool dismissible,
                                                  std::function<void()> onClose, QWidget* card) {
    QWidget* content = Dialogs::contentView(window ? window : Dialogs::hostWindow());
    if (!content) {
        delete card;
        return nullptr;
    }
    if (auto previous = open(id)) previous->close(true);
    MenuController::shared().closeAll(false);
    Tooltips::shared().hide();
    std::shared_ptr<ScreenSheet> sheet(new ScreenSheet(id, dismissible, std::move(onClose)));
    auto* frame = new SheetOverlayFrame(content);
    auto* room = new WindowRoomReader(frame);
    room->setGeometry(frame->rect());
    room->setContent(new SheetOverlay(sheet, card));
    OverlayStack::place(frame, content, OverlayStack::Level::sheets);
    frame->show();
    sheet->attach(frame);
    table()[id] = sheet;
    return sheet;
}

void ScreenSheet::attach(QWidget* host) {
    host_ = host;
    std::weak_ptr<ScreenSheet> weak = weak_from_this();
    monitor_ = KeyMonitors::add([weak](const QKeyEvent& event) {
        auto sheet = weak.lock();
        return sheet && sheet->handleKey(event);
    });
    // A window that goes away under an open sheet takes the sheet with it.
    QObject::connect(host, &QObject::destroyed, [weak] {
        if (auto sheet = weak.lock()) sheet->close(true);
    });
    KitTimers::after(0, [weak] {
        auto sheet = weak.lock();
        if (sheet && !sheet->closed_ && !sheet->shown_) sheet->setShown(true, showMotion());
    });
}

void ScreenSheet::observe(std::function<void(const Motion&)> observer) { observers_.push_back(std::move(observer)); }

void ScreenSheet::setShown(bool shown, const Motion& motion) {
    if (shown == shown_) return;
    for (auto& observer : observers_) observer(motion);
    shown_ = shown;
}

void ScreenSheet::close(bool quiet) {
    if (closed_) return;
    closed_ = true;
    // The caller may hold the last reference through the table.
    const std::shared_ptr<ScreenSheet> keep = shared_from_this();
    if (monitor_) {
        KeyMonitors::remove(*monitor_);
        monitor_.reset();
    }
    if (auto found = table().find(id_); found != table().end() && found->second.get() == this) table().erase(found);
    if (shown_) setShown(false, closeMotion());
    OverlayFrame::leaveAfter(host_, closeMotion().seconds);
    if (!quiet && onClose_) {
        auto onClose = std::move(onClose_);
        onClose_ = nullptr;
        onClose();
    }
}

bool ScreenSheet::handleKey(int code, const Situation& situation) {
    if (closed_ || situation.menuOpen) return false;
    if (!situation.hostInWindow || !situation.sameWindow || !situation.frontmost) return false;
    switch (code) {
    case kReturn:
    case kKeypadEnter: {
        if (!onReturn || situation.editingText) return false;
        auto action = onReturn;
        action();
        return true;
    }
    case kTab:
        return keepsTab;
    case kEscape:
        if (holdsOpen && holdsOpen()) return true;
        close(false);
        return true;
    default:
        return false;
    }
}

bool ScreenSheet::handleKey(const QKeyEvent& event) {
    const auto key = MacKeyCodes::fromEvent(event);
    if (!key) return false;
    Situation situation;
    situation.menuOpen = MenuController::shared().isOpen();
    QWidget* window = host_ ? host_->window() : nullptr;
    situation.hostInWindow = window && host_->parentWidget();
    situation.sameWindow = window && QApplication::activeWindow() == window;
    situation.frontmost = OverlayFrame::frontmost(host_);
    situation.editingText = window && isTextField(window->focusWidget());
    return handleKey(int(key->code), situation);
}

void ScreenSheet::clickOutside() {
    if (!dismissible_ || closed_) return;
    if (holdsOpen && holdsOpen()) return;
    close(false);
}

// --- the overlay ------------------------------------------------------------------------------------

SheetOverlay::SheetOverlay(std::shared_ptr<ScreenSheet> sheet, QWidget* card, QWidget* parent)
    : KitOverlay(card, 0, CardHeight::withinOverlay, parent), sheet_(std::move(sheet)) {
    QPointer<SheetOverlay> self(this);
    card->setGraphicsEffect(new SheetCardEffect([self] {
        return self ? SheetCardEffect::Look{self->veilOpacity(), self->cardScale()} : SheetCardEffect::Look{};
    }));
    sheet_->observe([self](const ScreenSheet::Motion& motion) {
        // Told before the change: the sheet is about to turn the other way.
        if (self) self->moveTo(self->sheet_->shown() ? 0 : 1, motion.seconds, motion.curve);
    });
    look();
}

SheetOverlay::~SheetOverlay() {
    if (sheet_ && !sheet_->closed()) sheet_->close(true);
}

void SheetOverlay::veilClicked() { sheet_->clickOutside(); }

// --- the card's look --------------------------------------------------------------------------------

SheetCardEffect::SheetCardEffect(std::function<Look()> look, QObject* parent)
    : QGraphicsEffect(parent), look_(std::move(look)) {}

void SheetCardEffect::draw(QPainter* painter) {
    const Look now = look();
    if (now.opacity <= 0) return;
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * now.opacity);
    if (now.scale != 1) {
        const QPointF centre = bounds.center();
        painter->translate(centre);
        painter->scale(now.scale, now.scale);
        painter->translate(-centre);
    }
    painter->drawPixmap(offset, content);
    painter->restore();
}

void paintSheetCard(QPainter& painter, const QRectF& card) {
    DesignSystem::surface(painter, card, Colours::popover, &ShadowStyle::modal(), 16);
}

} // namespace roza
