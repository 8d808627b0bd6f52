#include "app/MainMenu.h"

#include "app/CommandTarget.h"
#include "app/StatusItem.h"
#include "base/Text.h"
#include "desktop/WaylandWindow.h"
#include "kit/FirstClickWindow.h"
#include "kit/KeyFocus.h"
#include "kit/MainWindowSlot.h"
#include "kit/Toasts.h"
#include "prefs/Command.h"
#include "prefs/ShortcutRules.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace roza::MainMenu {

void toggleFullScreen(QWidget* window) { window->setWindowState(window->windowState() ^ Qt::WindowFullScreen); }

namespace {

constexpr const char* keyProperty = "roza.keyEquivalent";
constexpr const char* modifiersProperty = "roza.keyModifiers";

using M = Modifier;

bool isMenuWidget(const QWidget* widget) {
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget);
}

// The widget that held the keyboard when the menu bar took it. Qt's menu bar takes the keyboard while
// its titles are walked from the keys (Alt, or Escape out of an open menu) and gives it back only at a
// second Escape or a click; the rows still act on what had the keys before, as a menu bar never is
// the one a row's action goes to.
QPointer<QWidget>& heldBeforeMenus() {
    static QPointer<QWidget> held;
    return held;
}

void followFocusPastMenus() {
    static bool following = false;
    if (following || !qApp) return;
    following = true;
    // A bar that gets the keyboard back as its window is activated again (none before it) keeps the
    // one it had.
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        if (isMenuWidget(now) && old && !isMenuWidget(old)) heldBeforeMenus() = old;
    });
}

// Escape out of one of the bar's menus gives the keyboard back to what had it, as the desktops' own
// menus do, where Qt's bar would keep it, its title lit, until a second Escape: the canvas or the
// field the menu was opened over takes the next keys (Delete, the arrows, typing) again.
class EscapeLeavesTheBar : public QObject {
public:
    explicit EscapeLeavesTheBar(QMenuBar* bar) : QObject(bar), bar_(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        // Once the menu has closed and the bar has taken the keyboard.
        QPointer<QMenuBar> bar = bar_;
        QTimer::singleShot(0, bar_, [bar] {
            if (!bar || QApplication::activePopupWidget() || bar->window()->focusWidget() != bar) return;
            QWidget* held = heldBeforeMenus();
            QWidget* back = held && held->isVisible() && held->window() == bar->window() ? held : bar->window();
            back->setFocus(Qt::OtherFocusReason);
        });
        return false;
    }

private:
    QPointer<QMenuBar> bar_;
};

// Where the rows' actions start: the focused widget, or what it was before the menu bar took it.
QWidget* focusedResponder() {
    QWidget* focused = QApplication::focusWidget();
    if (!isMenuWidget(focused)) return focused;
    QWidget* held = heldBeforeMenus();
    return held && held->isVisible() && held->window() == focused->window() ? held : nullptr;
}

// The focused widget, or the first of its parents, that has the method, else the window the rows act
// on when it has it, as the Mac's responder chain ends at the window. None when nothing has it.
QObject* responderWith(const char* signature) {
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    for (QObject* responder = focusedResponder(); responder; responder = responder->parent())
        if (responder->metaObject()->indexOfMethod(normalized.constData()) >= 0) return responder;
    if (QWidget* window = targetWindow(); window && window->metaObject()->indexOfMethod(normalized.constData()) >= 0)
        return window;
    return nullptr;
}

// Sends `slot` to the first responder that has it; nothing when none has it.
void sendToResponders(const char* slot) {
    if (QObject* responder = responderWith((std::string(slot) + "()").c_str()))
        QMetaObject::invokeMethod(responder, slot);
}

constexpr const char* validatedProperty = "roza.validated"; // the responder method's action name
constexpr const char* baseTitleProperty = "roza.baseTitle";

void onWindow(const std::function<void(QWidget*)>& act) {
    if (QWidget* window = targetWindow()) act(window);
}

// The undo a notice on screen offers, while the library window (whose notices they are) is the one
// the keys go to; none else.
std::optional<std::string> noticeUndo() {
    if (!qobject_cast<const FirstClickWindow*>(targetWindow())) return std::nullopt;
    return Toasts::shared().offeredUndo();
}

// Edit › Undo: what the notice on screen offers to undo (a Move to Trash, a board deleted) while it
// is offered, else the focused view's own undo.
void undo() {
    if (const auto offered = noticeUndo()) {
        Toasts::shared().perform(*offered);
        return;
    }
    sendToResponders("undo");
}

struct Row {
    std::string title;
    std::string key;
    ModifierFlags modifiers;
    std::optional<Command> command;
    std::function<void()> standard; // for a row of the window system
    bool separator = false;
    // Shown only: the shortcut itself belongs to an earlier row with the same keys.
    bool showsOnly = false;
};

Row command(std::string title, Command command, std::string key = {}, ModifierFlags modifiers = {}) {
    return Row{std::move(title), std::move(key), modifiers, command, nullptr};
}
Row standard(std::string title, std::function<void()> act, std::string key = {}, ModifierFlags modifiers = {}) {
    return Row{std::move(title), std::move(key), modifiers, std::nullopt, std::move(act)};
}
Row separator() {
    Row row;
    row.separator = true;
    return row;
}

// A menu-bar item: a menu with that title holding the rows in order.
QMenu* topItem(QMenuBar* bar, const std::string& title, const std::vector<Row>& rows) {
    QMenu* menu = bar->addMenu(QString::fromStdString(title));
    for (const Row& row : rows) {
        if (row.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(row.title));
        if (!row.key.empty()) setKeyEquivalent(action, row.key, row.modifiers);
        if (row.showsOnly) action->setShortcutContext(Qt::WidgetShortcut); // the menu alone: no clash
        if (row.command) {
            action->setData(QString::fromUtf8(row.command->rawValue().data(),
                                              static_cast<qsizetype>(row.command->rawValue().size())));
            QObject::connect(action, &QAction::triggered, &CommandTarget::shared(), &CommandTarget::run);
        } else if (row.standard) {
            QObject::connect(action, &QAction::triggered, action, row.standard);
        }
    }
    return menu;
}

void toggleMaximized(QWidget* window) { window->setWindowState(window->windowState() ^ Qt::WindowMaximized); }

} // namespace

namespace {

// What a responder's Undo or Redo row says and whether it will do anything: the responder's own
// answer (`validateItem`), else a text field's own history; a responder that says nothing acts.
QVariantMap answerOf(QObject* responder, const QString& action) {
    const bool redo = action == QLatin1String("redo");
    auto enabled = [](bool on) { return QVariantMap{{QStringLiteral("enabled"), on}}; };
    if (responder->metaObject()->indexOfMethod("validateItem(QString)") >= 0) {
        QVariantMap answer;
        QMetaObject::invokeMethod(responder, "validateItem", Q_RETURN_ARG(QVariantMap, answer), Q_ARG(QString, action));
        return answer.isEmpty() ? enabled(true) : answer;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(responder))
        return enabled(redo ? field->isRedoAvailable() : field->isUndoAvailable());
    const QTextDocument* document = nullptr;
    if (const auto* text = qobject_cast<const QTextEdit*>(responder)) document = text->document();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(responder)) document = plain->document();
    if (document) return enabled(redo ? document->isRedoAvailable() : document->isUndoAvailable());
    return enabled(true);
}

} // namespace

void validateRows(QMenu* menu) {
    for (QAction* row : menu->actions()) {
        const QString action = row->property(validatedProperty).toString();
        if (action.isEmpty()) continue;
        const QString title = row->property(baseTitleProperty).toString();
        if (action == QLatin1String("undo") && noticeUndo()) {
            row->setText(title);
            row->setEnabled(true);
            continue;
        }
        // Enabled exactly when choosing it does something: with no responder to take it, it is off.
        QObject* responder = responderWith((action.toStdString() + "()").c_str());
        const QVariantMap answer = responder ? answerOf(responder, action) : QVariantMap{{"enabled", false}};
        row->setText(answer.contains(QStringLiteral("title")) ? answer["title"].toString() : title);
        row->setEnabled(answer["enabled"].toBool());
    }
}

void restoreRows(QMenu* menu) {
    for (QAction* row : menu->actions()) {
        if (row->property(validatedProperty).toString().isEmpty()) continue;
        row->setText(row->property(baseTitleProperty).toString());
        row->setEnabled(true);
    }
}

std::unique_ptr<QMessageBox> aboutBox(const std::string& name, const std::string& version, QWidget* parent) {
    const QString title = QString::fromStdString("About " + name);
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title);
    const QIcon icon = StatusItem::applicationIcon();
    if (!icon.isNull()) box->setIconPixmap(icon.pixmap(QSize(64, 64), box->devicePixelRatioF()));
    box->setText(QString::fromStdString(name + " " + (version.empty() ? "?" : version)));
    box->setStandardButtons(QMessageBox::Ok);
    // The desktop's title bar sets the title beside its own buttons: a box only as wide as its one
    // line left it "Abo… oza". A row of nothing as wide as the title and that room keeps it whole.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarRoom;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
    return box;
}

QWidget* targetWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    // No window of the program is active while a menu opened by a click on the menu row of the
    // library window behind another program's window is up: the menu opens at the press, before the
    // desktop has told the window it is active (Wayland tells it after a round trip), and Qt lets no
    // activation through while a menu is open. The row is the library window's, and so are its rows.
    return MainWindowSlot::window();
}

QKeySequence keySequence(std::string_view character, ModifierFlags modifiers) {
    const std::vector<Scalar> scalars = decodeUtf8(character);
    if (scalars.size() != 1) return {};
    const Scalar c = scalars.front();
    int key = 0;
    switch (c) {
    case kDeleteKey:
        key = Qt::Key_Delete;
        break;
    case '\b':
        key = Qt::Key_Backspace;
        break;
    case '\r':
        key = Qt::Key_Return;
        break;
    case '\t':
        key = Qt::Key_Tab;
        break;
    case 0x1b:
        key = Qt::Key_Escape;
        break;
    default:
        if (c >= kF1Key && c <= kF12Key) {
            key = Qt::Key_F1 + int(c - kF1Key);
            break;
        }
        if (c < 0x20 || c >= 0x7f) return {};
        // Qt names printable ASCII keys by their character, letters by their capital.
        key = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
    int mods = 0;
    if (modifiers.contains(M::command)) mods |= Qt::ControlModifier;
    if (modifiers.contains(M::control)) mods |= Qt::MetaModifier;
    if (modifiers.contains(M::option)) mods |= Qt::AltModifier;
    if (modifiers.contains(M::shift) || (c >= 'A' && c <= 'Z')) mods |= Qt::ShiftModifier;
    return QKeySequence(key | mods);
}

void setKeyEquivalent(QAction* row, std::string_view character, ModifierFlags modifiers) {
    int bits = 0;
    for (M m : {M::command, M::option, M::control, M::shift})
        if (modifiers.contains(m)) bits |= static_cast<int>(m);
    row->setProperty(keyProperty, QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size())));
    row->setProperty(modifiersProperty, bits);
    row->setShortcut(keySequence(character, modifiers));
}

std::string keyEquivalent(const QAction* row) { return row->property(keyProperty).toString().toStdString(); }

ModifierFlags keyModifiers(const QAction* row) {
    const int bits = row->property(modifiersProperty).toInt();
    ModifierFlags flags;
    for (M m : {M::command, M::option, M::control, M::shift})
        if (bits & static_cast<int>(m)) flags.insert(m);
    return flags;
}

namespace {

// The rows whose keys work in every window of the program (Quit, Close Window) live on the library
// window's menu row, and Qt takes a row's keys only while a widget it is on is shown: each other
// window of the program gets them too as it shows, so they work there while the library window is
// hidden in the tray.
class KeysInEveryWindow : public QObject {
public:
    explicit KeysInEveryWindow(QMenuBar* bar) : bar_(bar) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* shown = static_cast<QWidget*>(watched);
        if (!shown->isWindow() || shown->windowType() != Qt::Window || shown == bar_->window()) return false;
        for (QAction* top : bar_->actions())
            for (QAction* row : top->menu() ? top->menu()->actions() : QList<QAction*>{})
                if (row->shortcutContext() == Qt::ApplicationShortcut && !shown->actions().contains(row))
                    shown->addAction(row);
        return false;
    }

private:
    QMenuBar* bar_;
};

// The desktops' keys to the menu row of the window it stands in: F10 opens the first menu, Alt
// pressed and let go alone opens it too, and Alt with the first letter of a menu's title opens that
// menu, from anywhere in the window. A view that takes Alt and letters itself (the board canvas,
// whose Alt keys align what is picked) says so with `ownsAltLetters`, and keeps them; F10 still
// reaches the menus from it.
class MenuKeys : public QObject {
public:
    explicit MenuKeys(QMenuBar* bar) : bar_(bar) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // A click, or the window going to the back, makes it no Alt alone (the bar's own Alt keys may
        // take the keyboard from where Alt went down before it goes up).
        if (type == QEvent::MouseButtonPress || (watched == bar_->window() && type == QEvent::WindowDeactivate))
            altAlone_ = false;
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt let go where it was pressed: the bar itself may have taken the keyboard as Alt went up
        // (the style's own Alt keys light its first title and open nothing), so the release is taken
        // at the widget the press came to.
        if (type == QEvent::KeyRelease && key->key() == Qt::Key_Alt) {
            if (key->isAutoRepeat() || widget != altAt_) return false;
            const bool open = altAlone_;
            altAlone_ = false;
            altAt_ = nullptr;
            return open && openMenu(0);
        }
        // Keys of the bar's own window, not yet in one of its menus; once for each key, at the widget
        // that has the keyboard, or the window when none has (the filter sees the key again on its
        // way up).
        const QWidget* keyboard = QApplication::focusWidget();
        if (bar_->window() != widget->window() || QApplication::activePopupWidget() ||
            (keyboard ? widget != keyboard : widget != widget->window()))
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (type == QEvent::KeyRelease) {
            altAlone_ = false;
            return false;
        }
        if (key->key() == Qt::Key_Alt) {
            // Alt's own press counts Alt among its modifiers or not, as the platform tells it; any
            // other modifier held makes it no Alt alone.
            if (!key->isAutoRepeat()) {
                altAlone_ = (modifiers & ~Qt::AltModifier) == Qt::NoModifier;
                altAt_ = widget;
            }
            return false;
        }
        altAlone_ = false;
        if (key->key() == Qt::Key_F10 && modifiers == Qt::NoModifier) return openMenu(0);
        if (modifiers != Qt::AltModifier || key->key() < Qt::Key_A || key->key() > Qt::Key_Z) return false;
        for (QWidget* up = widget; up; up = up->parentWidget())
            if (up->property(roza::ownsAltLetters).toBool()) return false;
        const QChar letter = QChar(char16_t(key->key()));
        const QList<QAction*> tops = bar_->actions();
        for (int at = 0; at < tops.size(); ++at)
            if (tops[at]->isVisible() && tops[at]->menu() && tops[at]->text().startsWith(letter, Qt::CaseInsensitive))
                return openMenu(at);
        return false;
    }

private:
    bool openMenu(int at) {
        const QList<QAction*> tops = bar_->actions();
        if (at >= tops.size() || !bar_->isVisible() || !tops[at]->isEnabled()) return false;
        bar_->setActiveAction(tops[at]);
        return true;
    }

    QMenuBar* bar_;
    QPointer<QWidget> altAt_;
    bool altAlone_ = false;
};

// The menu row, whose filters of the whole application's events go with the row itself: as the widget
// under it is taken down, its menus send their last events through every such filter, which must not
// read the row as a menu row then.
class MenuRow final : public QMenuBar {
    KeysInEveryWindow everyWindow_{this};
    MenuKeys keys_{this};
};

} // namespace

QMenuBar* build(const std::string& name) {
    QMenuBar* bar = new MenuRow();
    followFocusPastMenus();
    const std::string version = QCoreApplication::applicationVersion().toStdString();

    // The Mac's Services, Hide, Hide Others and Show All have no counterpart on the Linux desktops,
    // which hide no application: Window's Minimize puts the window away.
    QMenu* application = topItem(bar, name,
                                 {standard("About " + name,
                                           [name, version] {
                                               QMessageBox* box = aboutBox(name, version, targetWindow()).release();
                                               box->setAttribute(Qt::WA_DeleteOnClose);
                                               box->open();
                                           }),
                                  separator(), command("Settings", Command::settings, ",", {M::command}), separator(),
                                  standard("Quit " + name, [] { QCoreApplication::quit(); }, "q", {M::command})});
    // Ctrl+Q quits from whichever of the program's windows has the keys.
    for (QAction* row : application->actions())
        if (row->text() == QString::fromStdString("Quit " + name)) row->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* file =
        topItem(bar, "File",
                {command("Import", Command::importMedia, "o", {M::command}),
                 command("New Board", Command::newBoard, "n", {M::shift, M::command}),
                 command("Group Boards", Command::groupBoards, "g", {M::command}), separator(),
                 command("Back Up Now", Command::backUpNow), separator(), command("Capture Area", Command::captureArea),
                 command("Capture Screen", Command::captureScreen), separator(),
                 standard("Close Window", [] { onWindow([](QWidget* w) { w->close(); }); }, "w", {M::command})});
    // Ctrl+W closes whichever of the program's windows has the keys (Settings, the developer sheets,
    // a picture shown full screen), as every window of the desktop closes with it.
    for (QAction* row : file->actions())
        if (row->text() == QLatin1String("Close Window")) row->setShortcutContext(Qt::ApplicationShortcut);

    // Delete moves the picked items to the Trash where the focused view takes it (the grid does); the row
    // shows the key and leaves it to that view, so Delete still deletes in a text field or the canvas.
    Row trash = command("Move to Trash", Command::moveToTrash, std::string(kDeleteKeyText), {});
    trash.showsOnly = true;
    QMenu* edit = topItem(bar, "Edit",
                          {standard("Undo", undo, "z", {M::command}),
                           standard("Redo", [] { sendToResponders("redo"); }, "z", {M::shift, M::command}), separator(),
                           standard("Cut", [] { sendToResponders("cut"); }, "x", {M::command}),
                           standard("Copy", [] { sendToResponders("copy"); }, "c", {M::command}),
                           standard("Paste", [] { sendToResponders("paste"); }, "v", {M::command}),
                           standard("Select All", [] { sendToResponders("selectAll"); }, "a", {M::command}),
                           separator(), trash, separator(), command("Find", Command::find, "f", {M::command}),
                           command("Search", Command::find, "k", {M::command})});
    for (QAction* row : edit->actions()) {
        if (row->text() == QLatin1String("Undo")) row->setProperty(validatedProperty, QStringLiteral("undo"));
        if (row->text() == QLatin1String("Redo")) row->setProperty(validatedProperty, QStringLiteral("redo"));
        row->setProperty(baseTitleProperty, row->text());
    }
    QObject::connect(edit, &QMenu::aboutToShow, edit, [edit] { validateRows(edit); });
    QObject::connect(edit, &QMenu::aboutToHide, edit, [edit] { restoreRows(edit); });

    QMenu* view =
        topItem(bar, "View",
                {command("Refresh", Command::reload, "r", {M::command}), separator(),
                 command("Sidebar", Command::toggleSidebar, "b", {M::command}),
                 command("Inspector", Command::toggleInspector, "i", {M::option, M::command}),
                 command("Chat", Command::toggleChat, "c", {M::option, M::command}), separator(),
                 command("Zoom In", Command::zoomIn, "=", {M::command}),
                 command("Zoom Out", Command::zoomOut, "-", {M::command}),
                 command("Actual Size", Command::zoomFit, "0", {M::command}), separator(),
                 standard(kEnterFullScreen, [] { onWindow(toggleFullScreen); }, std::string(kF11KeyText), {})});
    // The row says what it will do, as the desktop's own full-screen rows do.
    QObject::connect(view, &QMenu::aboutToShow, view, [view] {
        const QWidget* window = targetWindow();
        const bool full = window && window->isFullScreen();
        for (QAction* row : view->actions())
            if (row->text() == kEnterFullScreen || row->text() == kExitFullScreen)
                row->setText(full ? kExitFullScreen : kEnterFullScreen);
    });

    topItem(bar, "Go",
            {command("Back", Command::goBack, "[", {M::command}),
             command("Forward", Command::goForward, "]", {M::command})});

    Row close = standard("Close", [] { onWindow([](QWidget* w) { w->close(); }); }, "w", {M::command});
    close.showsOnly = true; // File's "Close Window" carries the shortcut
    // A state the desktop keeps no window in (a tiling compositor's) has no row.
    const WaylandWindow::States states = WaylandWindow::desktopStates();
    std::vector<Row> window;
    if (states.minimize)
        window.push_back(
            standard("Minimize", [] { onWindow([](QWidget* w) { w->showMinimized(); }); }, "m", {M::command}));
    if (states.maximize) window.push_back(standard(kMaximize, [] { onWindow(toggleMaximized); }));
    if (!window.empty()) window.push_back(separator());
    window.push_back(close);
    QMenu* windowMenu = topItem(bar, "Window", window);
    QObject::connect(windowMenu, &QMenu::aboutToShow, windowMenu, [windowMenu] {
        const QWidget* target = targetWindow();
        const bool maximized = target && target->isMaximized();
        for (QAction* row : windowMenu->actions())
            if (row->text() == kMaximize || row->text() == kRestore) row->setText(maximized ? kRestore : kMaximize);
    });

    topItem(bar, "Help",
            {command("Keyboard Shortcuts", Command::keyboardShortcuts, "/", {M::command}),
             command("Feature Tour", Command::featureTour)});
    auto* escape = new EscapeLeavesTheBar(bar);
    for (QAction* top : bar->actions())
        if (top->menu()) top->menu()->installEventFilter(escape);
    return bar;
}

namespace {

std::optional<std::string> searchMenu(const QList<QAction*>& rows, std::string_view character, ModifierFlags wanted) {
    for (const QAction* row : rows) {
        if (row->isSeparator()) continue;
        const std::string key = keyEquivalent(row);
        if (!key.empty()) {
            ModifierFlags modifiers = keyModifiers(row);
            const std::string lower = asciiLowercased(key);
            if (key.size() == 1 && lower != key) modifiers.insert(M::shift);
            if (lower == character && modifiers == wanted) return row->text().toStdString();
        }
        if (const QMenu* submenu = row->menu())
            if (auto found = searchMenu(submenu->actions(), character, wanted)) return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> titleForShortcut(const QMenuBar* menu, std::uint32_t, std::string_view character,
                                            ModifierFlags modifiers) {
    if (!menu) return std::nullopt;
    return searchMenu(menu->actions(), character, modifiers);
}

void installShortcutChecks(QMenuBar* menu) {
    ShortcutRules::Checks checks = ShortcutRules::Checks::none();
    checks.menu = [held = QPointer<QMenuBar>(menu)](const Accelerator& keys) {
        return titleForShortcut(held.data(), keys.keyCode, keys.character, keys.modifiers);
    };
    ShortcutRules::Checks::installLive(std::move(checks));
}

} // namespace roza::MainMenu
