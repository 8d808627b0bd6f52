/*
 * Keeps the open sheets in one process-wide table, keyed by id, and takes each from presentation
 * to its single close. present() gives the card to an overlay frame and enters the sheet in the
 * table; Escape, a click on the veil, a lost window or a newer sheet under the same id then all
 * lead to close(). A key event is first turned into a Situation, so the rule that decides on it
 * asks no widget itself.
 */
#include "kit/ScreenSheet.h"

#include "desktop/MacKeyCodes.h"
#include "desktop/TextFields.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/menu/MenuController.h"
#include "kit/OverlayStack.h"

#include <QApplication>

namespace roza {

namespace {

// Allocated on first use and never freed, so static destruction at exit destroys no sheet.
std::map<std::string, std::shared_ptr<ScreenSheet>>& table() {
    static auto* sheets = new std::map<std::string, std::shared_ptr<ScreenSheet>>;
    return *sheets;
}

} // namespace

// --- the sheet --------------------------------------------------------------------------------------

ScreenSheet::ScreenSheet(std::string id, bool dismissible, std::function<void()> onClose)
    : OverlaySession(false), id_(std::move(id)), dismissible_(dismissible), onClose_(std::move(onClose)) {}

const std::map<std::string, std::shared_ptr<ScreenSheet>>& ScreenSheet::openSheets() { return table(); }

std::shared_ptr<ScreenSheet> ScreenSheet::open(const std::string& id) {
    const auto found = table().find(id);
    return found == table().end() ? nullptr : found->second;
}

bool ScreenSheet::anyOpen(QWidget* window) {
    if (!table().empty()) return true;
    return OverlayFrame::anyOpenIn(Dialogs::contentView(window ? window : Dialogs::hostWindow()));
}

std::shared_ptr<ScreenSheet> ScreenSheet::present(const std::string& id, QWidget* window, bool dismissible,
                                                  std::function<void()> onClose, QWidget* card) {
    QWidget* content = Dialogs::contentView(window ? window : Dialogs::hostWindow());
    if (!content) {
        delete card;
        return nullptr;
    }
    if (auto previous = open(id)) previous->close(true);
    std::shared_ptr<ScreenSheet> sheet(new ScreenSheet(id, dismissible, std::move(onClose)));
    OverlayFrame* frame =
        KitOverlay::frameOver(content, OverlayStack::Level::modal, sheet, card, KitOverlay::CardHeight::withinOverlay);
    sheet->attach(frame);
    table()[id] = sheet;
    return sheet;
}

void ScreenSheet::close(bool quiet) {
    if (closed()) return;
    // The caller may hold the last reference through the table.
    const std::shared_ptr<OverlaySession> keep = shared_from_this();
    // A newer sheet may hold the id by now, so the entry goes only if it is this very sheet.
    if (auto found = table().find(id_); found != table().end() && found->second.get() == this) table().erase(found);
    closeOnce();
    if (!quiet && onClose_) {
        // Moved out and emptied before the call, so a callback that comes back to this sheet finds
        // nothing left to run.
        auto onClose = std::move(onClose_);
        onClose_ = nullptr;
        onClose();
    }
}

bool ScreenSheet::handleKey(int code, const Situation& situation) {
    if (closed() || situation.menuOpen) return false;
    if (!situation.hostInWindow || !situation.sameWindow || !situation.frontmost) return false;
    switch (code) {
    case kReturn:
    case kKeypadEnter: {
        if (!onReturn || situation.editingText) return false;
        // Run from a copy, because the action may replace or clear onReturn while it runs.
        auto action = onReturn;
        action();
        return true;
    }
    case kTab:
        return keepsTab;
    case kEscape:
        // A held sheet stays open but still uses up the key. Escape does not ask dismissible_,
        // which governs the veil click only.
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
    QWidget* hostFrame = host();
    QWidget* window = hostFrame ? hostFrame->window() : nullptr;
    // A frame without a parent is its own window, so window() alone would not show that it had
    // been taken out.
    situation.hostInWindow = window && hostFrame->parentWidget();
    situation.sameWindow = window && QApplication::activeWindow() == window;
    situation.frontmost = OverlayFrame::frontmost(hostFrame);
    situation.editingText = window && isTextField(window->focusWidget());
    return handleKey(int(key->code), situation);
}

void ScreenSheet::clickOutside() {
    if (!dismissible_ || closed()) return;
    if (holdsOpen && holdsOpen()) return;
    close(false);
}

} // namespace roza
