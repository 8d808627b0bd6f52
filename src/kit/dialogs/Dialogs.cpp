/*
 * Puts questions to the user in dialogs inside a window and hands the result to a callback. The
 * three questions follow one path: move to the main thread, find a window and its content view,
 * then call `show`, which makes a session from the buttons, builds the card and presents it over
 * that view. Without a usable window `confirm` asks through a message box, while the other two
 * answer at once as if cancelled. The last title and the last main window are remembered between
 * calls.
 */
#include "kit/dialogs/Dialogs.h"

#include "base/MainActor.h"
#include "desktop/KeyWindow.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/DialogColumn.h"
#include "kit/dialogs/BoardDeleteBody.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/menu/MenuController.h"
#include "kit/OverlayStack.h"
#include "kit/Tooltips.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWindow>

namespace roza::Dialogs {

namespace {

std::string& lastTitleValue() {
    static std::string title;
    return title;
}

// The calls may come from any thread; dialogs are built and answered on the main one.
void onMain(std::function<void()> work) {
    // On the main thread, or with no application object, the work runs before this returns, so a
    // caller may get its answer before its own call is over. From another thread it is posted and
    // the caller goes on.
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    MainActor::post(std::move(work));
}

// Compares the whole window type, so dialogs, tool windows and popups don't count although they
// are windows too.
bool canBecomeMain(const QWidget* window) { return window->windowType() == Qt::Window; }

// The main window: the last window that could become main to take the focus, while it is visible.
QPointer<QWidget>& lastMain() {
    // A `QPointer`, so a destroyed window reads as null.
    static QPointer<QWidget> window;
    return window;
}

void followMainWindow() {
    static bool following = false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The connection is made once. A call before the application exists leaves `following` false,
    // so that a later call can still connect.
    if (following || !app) return;
    following = true;
    // A window that is already active took the focus before the connection existed, so it is noted
    // here.
    if (auto* active = QApplication::activeWindow(); active && canBecomeMain(active)) lastMain() = active;
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow*) {
        // When the focus goes to a dialog or leaves the application, the remembered window stays
        // as it was.
        if (auto* active = QApplication::activeWindow(); active && canBecomeMain(active)) lastMain() = active;
    });
}

// The application's windows in the order it made them.
std::vector<QWidget*> windowsInOrder() {
    std::vector<QWidget*> out;
    const auto widgets = QApplication::topLevelWidgets();
    // The order comes from the window handles, as Qt promises none for `topLevelWidgets`. A widget
    // that has no handle yet matches nothing and is left out.
    for (QWindow* handle : QGuiApplication::topLevelWindows())
        for (QWidget* widget : widgets)
            if (widget->windowHandle() == handle) out.push_back(widget);
    return out;
}

} // namespace

const std::string& lastTitle() { return lastTitleValue(); }

QWidget* contentView(QWidget* window) {
    if (!window) return nullptr;
    // The central widget is null until one is set, so a caller must test the result even for a
    // window that exists.
    if (auto* main = qobject_cast<QMainWindow*>(window)) return main->centralWidget();
    return window;
}

void show(QWidget* contentView, const std::string& title, std::vector<DialogButton> buttons, int focus,
          bool dismissible, std::function<void()> onCancel, const CardBuilder& card) {
    lastTitleValue() = title;
    // Open menus and the tooltip would stand over the veil: they go at once, without their fade, before
    // the card is built.
    MenuController::shared().closeAll(false);
    Tooltips::shared().hide();
    auto session = DialogSession::make(std::move(buttons), focus);
    // Set before the card is built and presented, so that the builder and the overlay meet a
    // finished session.
    session->dismissible = dismissible;
    session->onCancel = std::move(onCancel);
    // The builder runs once, before `show` returns. The callers rely on this: their builders
    // capture local variables by reference.
    QWidget* cardView = card(session);
    session->present(
        KitOverlay::frameOver(contentView, OverlayStack::Level::modal, session, cardView, KitOverlay::CardHeight::own));
}

AlertText alertText(const ConfirmQuestion& question) {
    // Only the parts that were given are joined, so a detail without a message has no blank line
    // above it.
    QStringList parts;
    if (question.message) parts << QString::fromStdString(*question.message);
    if (question.detail) parts << QString::fromStdString(*question.detail);
    return {QString::fromStdString(question.title), parts.join("\n\n"), QString::fromStdString(question.confirm),
            QString::fromStdString(question.cancel), question.destructive};
}

std::unique_ptr<QMessageBox> alertBox(const AlertText& alert) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    box->setText(alert.message);
    box->setInformativeText(alert.informative);
    auto* first =
        box->addButton(alert.first, alert.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    auto* second = box->addButton(alert.second, QMessageBox::RejectRole);
    // `alertFallback` recognises a yes by comparing the clicked button with the default one, so
    // the confirming button must stay the default.
    box->setDefaultButton(first);
    // Escape, or closing the box, counts as this button and so as a no.
    box->setEscapeButton(second);
    return box;
}

bool alertFallback(const AlertText& alert) {
    // An interceptor, when set, answers in place of the message box.
    if (alertInterceptor) return alertInterceptor(alert);
    const auto box = alertBox(alert);
    // Blocks in an event loop of its own until the box is closed.
    box->exec();
    return box->clickedButton() == box->defaultButton();
}

QWidget* confirmDetail(const std::optional<std::string>& detail) {
    if (!detail) return nullptr;
    auto* text = new DialogText(QString::fromStdString(*detail), TextStyle::caption, Colours::gray10);
    text->setTrailing(32);
    // Takes 8 off the column's 16-point gap, which leaves 8 above the detail.
    text->setProperty(DialogColumn::pullUpProperty, 8);
    return text;
}

void confirm(const ConfirmQuestion& question, QWidget* in, std::function<void(bool)> answer) {
    QPointer<QWidget> given(in);
    // Noted now because `given` may have turned null by the time the work runs. A named window
    // that has gone must not be mistaken for no window named, or the question would appear over
    // some other window.
    const bool named = in != nullptr;
    onMain([question, given, named, answer = std::move(answer)]() mutable {
        QWidget* window = named ? given.data() : hostWindow();
        QWidget* content = contentView(window);
        // A dialog inside a hidden or minimised window would not be seen, so the message box asks
        // instead.
        if (!window || !window->isVisible() || window->isMinimized() || !content) {
            answer(alertFallback(alertText(question)));
            return;
        }
        // Both buttons and the cancel path fire this one shared object, so they work on the same
        // state and not on copies of the callback.
        auto once = std::make_shared<Once<bool>>(std::move(answer));
        std::vector<DialogButton> buttons{
            DialogButton::make(question.cancel, DialogButton::Style::secondary, [once] { once->fire(false); }),
            DialogButton::make(question.confirm,
                               question.destructive ? DialogButton::Style::destructive : DialogButton::Style::primary,
                               [once] { once->fire(true); })};
        std::optional<QString> message;
        if (question.message) message = QString::fromStdString(*question.message);
        const QString title = QString::fromStdString(question.title);
        const auto detail = question.detail;
        // The `false` is `dismissible`: a click on the veil is ignored, and the question ends by a
        // button or a cancel.
        show(
            content, question.title, std::move(buttons), 0, false, [once] { once->fire(false); },
            [&](const std::shared_ptr<DialogSession>& session) {
                return new RozaDialog(title, message, WindowFit::Rule{360}, false, session, confirmDetail(detail));
            });
    });
}

// The answer has three outcomes: nothing for a cancel, false for the board alone and true for its
// pictures as well. Nothing is deleted here; that is left to the caller.
void deleteBoard(const std::string& name, int itemCount, QWidget* in, std::function<void(std::optional<bool>)> answer) {
    QPointer<QWidget> given(in);
    const bool named = in != nullptr;
    onMain([name, itemCount, given, named, answer = std::move(answer)]() mutable {
        QWidget* window = named ? given.data() : hostWindow();
        // A window with nowhere to hold the dialog answers as cancelled rather than leave its caller waiting.
        QWidget* content = contentView(window);
        if (!content) {
            answer(std::nullopt);
            return;
        }
        // Shared by the body, which edits it, and the delete button, which reads it when pressed,
        // so the answer carries the tick as it stands then. It starts unticked.
        auto choice = std::make_shared<BoardDeleteChoice>(itemCount);
        auto once = std::make_shared<Once<std::optional<bool>>>(std::move(answer));
        const std::string title = "Delete \u201c" + name + "\u201d?";
        std::vector<DialogButton> buttons{
            DialogButton::make("Cancel", DialogButton::Style::secondary, [once] { once->fire(std::nullopt); }),
            DialogButton::make("Delete board", DialogButton::Style::destructive,
                               [once, choice] { once->fire(choice->deleteItems()); })};
        show(
            content, title, std::move(buttons), 0, false, [once] { once->fire(std::nullopt); },
            [&](const std::shared_ptr<DialogSession>& session) {
                return new RozaDialog(QString::fromStdString(title), std::nullopt, WindowFit::Rule{360}, false, session,
                                      new BoardDeleteBody(choice));
            });
    });
}

void repeatSave(std::vector<RepeatSavePair> pairs, QWidget* in, std::function<void(RepeatSaveChoice)> answer) {
    QPointer<QWidget> given(in);
    const bool named = in != nullptr;
    onMain([pairs = std::move(pairs), given, named, answer = std::move(answer)]() mutable {
        QWidget* window = named ? given.data() : hostWindow();
        QWidget* content = contentView(window);
        // With no pairs to show or nowhere to show them, the answer is the same as for Cancel.
        if (!content || pairs.empty()) {
            answer(RepeatSaveChoice::keep);
            return;
        }
        // Done without a click on any card therefore answers replace, while Cancel answers keep.
        auto pick = std::make_shared<RepeatSavePick>(RepeatSaveChoice::replace);
        auto once = std::make_shared<Once<RepeatSaveChoice>>(std::move(answer));
        // Worked out before the builder below moves `pairs` away. The wording follows their
        // number, but one choice is answered for all of them.
        const QString message = pairs.size() == 1 ? "Pick the one to keep." : "Pick the ones to keep.";
        std::vector<DialogButton> buttons{
            DialogButton::make("Cancel", DialogButton::Style::secondary,
                               [once] { once->fire(RepeatSaveChoice::keep); }),
            DialogButton::make("Done", DialogButton::Style::primary, [once, pick] { once->fire(pick->choice()); })};
        show(
            content, "Already saved", std::move(buttons), 0, false, [once] { once->fire(RepeatSaveChoice::keep); },
            [&](const std::shared_ptr<DialogSession>& session) {
                return new RozaDialog("Already saved", message, WindowFit::Rule{420}, false, session,
                                      new RepeatSaveBody(std::move(pairs), pick));
            });
    });
}

QWidget* hostWindow() {
    // Tracking starts with the first request for a host, so focus changes before that are unknown
    // apart from the window active now.
    followMainWindow();
    if (auto* key = KeyWindow::current()) return key;
    // The key window comes first, then the remembered main window if it is visible, then the
    // earliest-made visible window of the ordinary kind.
    if (QWidget* main = lastMain(); main && main->isVisible()) return main;
    for (QWidget* window : windowsInOrder())
        if (window->isVisible() && canBecomeMain(window)) return window;
    return nullptr;
}

bool isShowing(const QWidget* window) {
    if (!window) return false;
    for (const auto& session : openSessions()) {
        const QWidget* host = session->host();
        // Counts a session whose host is a widget inside `window`. A host that is itself a
        // top-level window is passed over, even when it is the window asked about.
        if (host && host->window() != host && host->window() == window) return true;
    }
    return false;
}

} // namespace roza::Dialogs
