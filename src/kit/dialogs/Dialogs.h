#pragma once

// The in-window questions of the program: put a dialog up over a window, wait for the user's one
// answer and hand it to the caller. `show` is the sequence every in-window dialog follows; confirm,
// delete-board and repeat-save are the kit's own dialogs. Answers are handed over on the main thread,
// exactly once, while the dialog animates away.

#include "kit/dialogs/RepeatSaveBody.h"
#include "kit/DialogSession.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

namespace roza::Dialogs {

// The title of the last dialog put up; empty until one is.
const std::string& lastTitle();

// What a window's dialogs are put into: a main window's central widget (none when it has none), or
// the window itself.
QWidget* contentView(QWidget* window);

// Builds a dialog's card around its new session.
using CardBuilder = std::function<QWidget*(const std::shared_ptr<DialogSession>&)>;

// Puts a dialog up over `contentView`: the veil and the card on top of its other children, the
// session presented with the overlay as its host.
void show(QWidget* contentView, const std::string& title, std::vector<DialogButton> buttons, int focus,
          bool dismissible, std::function<void()> onCancel, const CardBuilder& card);

struct ConfirmQuestion {
    std::string title;
    std::optional<std::string> message;
    std::optional<std::string> detail;
    std::string confirm;
    std::string cancel;
    bool destructive = false;
};

// The system alert that asks in place of an in-window dialog.
struct AlertText {
    QString message;     // the title
    QString informative; // message and detail, a blank line apart
    QString first;       // the confirm button
    QString second;      // the cancel button
    bool destructive = false;
};
AlertText alertText(const ConfirmQuestion& question);
// The alert as a window of its own, not yet shown: its first button is the default, its second
// answers Escape.
std::unique_ptr<QMessageBox> alertBox(const AlertText& alert);
// Runs the alert modally; whether its first button was chosen.
bool alertFallback(const AlertText& alert);
// While set, answers in place of the alert (a scripted sweep's safety).
inline std::function<bool(const AlertText&)> alertInterceptor;
// Reports a dialog control's frame under its spot name for the click checks ("dialog-" and a
// button's index, "tick-box", a toast's notice pill "notice"); the screens install it, and without it
// nothing is reported.
inline std::function<void(QWidget* button, const std::string& name)> spotMarker;
// The same for a part a view paints ("repeat-saved", "repeat-new"): `rect` in `owner`'s coordinates.
inline std::function<void(const QWidget* owner, const std::string& name, const QRectF& rect)> spotPart;

// The detail under a confirm question's message; null when there is none.
QWidget* confirmDetail(const std::optional<std::string>& detail);

// A yes/no question: true when confirmed. Without a window to show it in (none, hidden, minimized,
// or without content), the system alert asks.
void confirm(const ConfirmQuestion& question, QWidget* in, std::function<void(bool)> answer);
// The question before a board is deleted: none when cancelled, else whether its pictures go to the
// Trash too.
void deleteBoard(const std::string& name, int itemCount, QWidget* in, std::function<void(std::optional<bool>)> answer);
// What to keep of things saved again: the saved copies or the new ones.
void repeatSave(std::vector<RepeatSavePair> pairs, QWidget* in, std::function<void(RepeatSaveChoice)> answer);

// The window a dialog goes into when the caller names none: the key window, else the main window,
// else the first visible window that can become main.
QWidget* hostWindow();
// Whether a dialog is open in that very window.
bool isShowing(const QWidget* window);

} // namespace roza::Dialogs
