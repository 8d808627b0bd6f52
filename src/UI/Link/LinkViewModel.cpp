/*
 * Drives one open link: start loads the page or the player page, begins the caption talk and takes
 * the keyboard, and stop undoes this. A key press goes from the key monitor to actionFor, which
 * gathers focus, window and dialog state for LinkRules to judge, and handleKey then acts on the
 * verdict. Menu commands come in separately through handleCommand and end in the same back and
 * forward. The registered callbacks hold the model through a QPointer and do nothing once it is
 * gone.
 */
#include "UI/Link/LinkViewModel.h"

#include "base/Text.h"
#include "desktop/MacKeyCodes.h"
#include "desktop/TextFields.h"
#include "kit/DialogSession.h"
#include "kit/MainWindowSlot.h"
#include "kit/OpenLink.h"
#include "UI/FullView/Viewer.h"
#include "UI/Link/VideoTalk.h"
#include "UI/WebPage/plain/WebAddressRules.h"
#include "UI/WebPage/WebPage.h"

#include <QApplication>
#include <QPointer>

namespace roza {

namespace {

// Goes back to null by itself when the model is destroyed; stop leaves it set.
QPointer<LinkViewModel>& shownModel() {
    static QPointer<LinkViewModel> shown;
    return shown;
}

} // namespace

// target_ is worked out from item_, not from the moved-from parameter, so item_ must stay declared
// before it.
LinkViewModel::LinkViewModel(LibraryItem item, QObject* parent)
    : QObject(parent), item_(std::move(item)), target_(LinkRules::target(item_)), page_(WebPage::forLinkView()) {
    if (target_.video) talk_ = std::make_unique<VideoTalk>(*target_.video, title());
}

// Stopping here runs while page_ and talk_ still exist; the QPointers in the callbacks are cleared
// only later, in ~QObject.
LinkViewModel::~LinkViewModel() { stop(); }

LinkViewModel* LinkViewModel::shown() { return shownModel().data(); }

void LinkViewModel::start() {
    stopped_ = false;
    if (pageMode()) page_->load(target_.url);
    if (target_.video) page_->load(WebPageRules::playerAddress(*target_.video));
    if (talk_) talk_->start();
    watchKeys();
    shownModel() = this;
}

// Does its work once per start, so the full view's destructor and this model's own can both call
// it. stopped_ begins false, so a model that never started still closes its page.
void LinkViewModel::stop() {
    if (stopped_) return;
    stopped_ = true;
    unwatchKeys();
    if (talk_) talk_->stop();
    page_->close();
}

void LinkViewModel::watchKeys() {
    // keys_ stands for all three registrations below, so a second call adds nothing twice.
    if (keys_) return;
    QPointer<LinkViewModel> self(this);
    keys_ = KeyMonitors::add([self](const QKeyEvent& event) { return self && self->handleKey(event); });
    // The menus' own shortcuts (Refresh, Close Window, Back, Forward) stand back for the keys the
    // link takes, as the key monitor is asked first.
    claim_ = KeyMonitors::addShortcutClaim(
        [self](const QKeyEvent& event) { return self && self->actionFor(event) != LinkRules::KeyAction::pass; });
    commands_ = Command::observe([self](Command command) {
        if (self) self->handleCommand(command);
    });
}

void LinkViewModel::unwatchKeys() {
    if (keys_) KeyMonitors::remove(*keys_);
    keys_.reset();
    if (claim_) KeyMonitors::removeShortcutClaim(*claim_);
    claim_.reset();
    commands_.cancel();
}

void LinkViewModel::back() {
    if (pageMode() && page_->canBack()) page_->back();
}

void LinkViewModel::forward() {
    if (pageMode() && page_->canForward()) page_->forward();
}

void LinkViewModel::reload() { page_->reload(); }

void LinkViewModel::openInBrowser() {
    OpenLink::open(
        LinkRules::browserAddress(mode(), page_->phase() == WebPage::Phase::ready, page_->address(), target_.url),
        nullptr);
}

// The jump is a fresh load of the player page with the second in its address.
void LinkViewModel::seek(double seconds) {
    if (target_.video) page_->load(WebPageRules::playerAddress(*target_.video, seconds));
}

// Only decides and changes nothing, because the shortcut claim asks it as well as handleKey. Qt
// sends ShortcutOverride ahead of the press, so both event types are judged.
LinkRules::KeyAction LinkViewModel::actionFor(const QKeyEvent& event) const {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return LinkRules::KeyAction::pass;
    LinkRules::KeyPress press;
    QWidget* focus = QApplication::focusWidget();
    // With no focused widget the active window stands in, so a press can still count as the main
    // window's.
    QWidget* window = focus ? focus->window() : QApplication::activeWindow();
    QWidget* main = MainWindowSlot::window();
    press.mainWindow = window && main && window == main->window();
    press.menuOpen = Dialogs::menuIsOpen();
    press.modal = QApplication::activeModalWidget() != nullptr || !Dialogs::openSessions().empty();
    press.textFocus = focus && isTextField(focus);
    // Focus may sit on the view, on a widget inside it or on its focus proxy; each counts as being
    // in the page.
    if (QWidget* view = page_->view(); view && focus)
        press.inPage = focus == view || view->isAncestorOf(focus) || focus == view->focusProxy();
    press.pageMode = pageMode();
    // Qt flags some ordinary keys as keypad keys, such as the arrows on macOS; without this they
    // would not match as plain ones.
    press.modifiers = MacKeyCodes::modifiers(event.modifiers() & ~Qt::KeypadModifier);
    if (const auto key = MacKeyCodes::fromEvent(event)) {
        press.keyCode = key->code;
        press.characters = asciiLowercased(key->character);
    }
    return LinkRules::keyAction(press);
}

// Back and forward count as taken even when the page has no history to go to, so the press does
// not travel on.
bool LinkViewModel::handleKey(const QKeyEvent& event) {
    switch (actionFor(event)) {
    case LinkRules::KeyAction::pass:
        return false;
    case LinkRules::KeyAction::close:
        // On the next turn: closing frees this model and the view the press is on its way to.
        QMetaObject::invokeMethod(
            &Viewer::shared(), [] { Viewer::shared().closeFull(true); }, Qt::QueuedConnection);
        return true;
    case LinkRules::KeyAction::reload:
        reload();
        return true;
    case LinkRules::KeyAction::back:
        back();
        return true;
    case LinkRules::KeyAction::forward:
        forward();
        return true;
    }
    return false;
}

void LinkViewModel::handleCommand(Command command) {
    if (!pageMode()) return;
    if (command == Command::goForward) forward();
    if (command == Command::goBack) back();
}

void openWatchPage(std::string_view videoId) { OpenLink::open(LinkRules::watchPage(videoId), nullptr); }

} // namespace roza
