#include "app/MainWindow.h"

#include "app/LaunchReveal.h"
#include "app/MainMenu.h"
#include "app/StatusItem.h"
#include "app/SyncFlows.h"
#include "base/SerialQueue.h"
#include "desktop/PortalParent.h"
#include "kit/OverlayStack.h"
#include "kit/QuitGate.h"
#include "kit/TitleBarButton.h"
#include "kit/Toasts.h"
#include "kit/WindowDragArea.h"
#include "kit/WindowEdgeGrips.h"
#include "kit/WindowRoomReader.h"
#include "model/AppModel.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "shell/LibraryShell.h"
#include "UI/BoardImport/BoardImportCardViews.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/FullView/FullView.h"
#include "UI/FullView/LibraryMiddle.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/ExportFlow.h"
#include "UI/Grid/GridView.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Settings/SyncSettingsState.h"
#include "UI/Toolbar/LibraryHeader.h"
#include "UI/Toolbar/ToolbarView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace roza {

std::function<bool()> MainWindow::statusItemShown;

namespace {

QPointer<MainWindow>& currentWindow() {
    static QPointer<MainWindow> window;
    return window;
}

// The desktop keeps no frames for us: they live beside the preferences, one entry per window name.
QString frameFile() {
    return QString::fromStdString((Channel::current().supportFolder() / "window-frames.ini").string());
}

// Frames are written one after another on a thread of their own: the settings file is flushed to the
// disk as it is written, and on a busy disk that held the window's thread when a resize came to rest.
SerialQueue& frameWrites() {
    static SerialQueue queue("roza.window.frame");
    return queue;
}

void writeFrame(const QString& file, const QByteArray& geometry) {
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(MainWindow::frameName, geometry);
    settings.sync();
}

} // namespace

MainWindow::MainWindow() {
    // The grid's export finds the main window and its model through its hooks.
    static const bool exportHooked = [] {
        ExportFlow::Hooks& hooks = ExportFlow::hooks();
        hooks.window = []() -> QWidget* { return MainWindow::current(); };
        hooks.model = []() -> AppModel* {
            MainWindow* window = MainWindow::current();
            return window ? &window->model() : nullptr;
        };
        return true;
    }();
    (void)exportHooked;
    prefs_ = Prefs::load(Channel::current());
    model_ = std::make_unique<AppModel>(prefs_);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        menuBarHeight_ = std::max(0, screen->availableGeometry().top() - screen->geometry().top());

    setWindowTitle(QString::fromStdString(Channel::current().name));
    // The toolbar band is the title bar: the desktop frames the window with nothing of its own.
    setWindowFlag(Qt::FramelessWindowHint);
    resize(contentSize);
    setMinimumSize(leastSize);
    shell_ = new LibraryShell(*model_, Toasts::shared());
    // The shell's whole size is the room that dialogs and flyouts inside it fit themselves to.
    auto* room = new WindowRoomReader;
    room->setContent(shell_);
    setCentralWidget(room);
    // The window's buttons stand in the band over the whole content view, over the veils of its
    // dialogs and sheets as a title bar's buttons do.
    titleBarButtons_ = TitleBarButton::windowButtons(room);
    for (TitleBarButton* button : titleBarButtons_)
        OverlayStack::place(button, room, OverlayStack::Level::windowButtons);
    // Drops anywhere on the shell are saved into the library, under the "Drop here" overlay.
    WindowDropTarget::install(shell_, *model_);
    // What a drop, a board-import paste or a canvas drop saves is announced at the top of the screen.
    NotchWindow::install();
    NotchWindow::statusHooks() = {StatusItem::statusItemFrame, StatusItem::rememberedDistance};
    // The sidebar's "From Pinterest, Are.na or Cosmos" opens the board import's address dialog; the
    // running imports' cards stand at the bottom-trailing corner of the window's content, over the
    // item panel and the Ask AI rail as over the page.
    BoardImportWindow::attach(this, *model_);
    new BoardImportCards(BoardImportWindow::flow(), shell_);
    // The grid fills the page; it holds back its loading skeleton until the window has been shown.
    auto* grid = new GridView(model_.get());
    // The middle wraps the grid and lays the full view over it while an item is open.
    auto* middle = new LibraryMiddle(*model_, grid, Viewer::shared());
    shell_->setGridHost(middle);
    connect(&Viewer::shared(), &Viewer::fullChanged, this, [this] {
        if (!Viewer::shared().fullID()) drawPlainAgain(20);
    });
    grid->setLaunchShown(LaunchShown::shared().shown());
    connect(&LaunchShown::shared(), &LaunchShown::shownChanged, grid,
            [grid](bool shown) { grid->setLaunchShown(shown); });
    // The toolbar fills its band; the header stands above the grid and keeps the toolbar's count.
    shell_->toolbarRegion()->layout()->addWidget(new ToolbarView(*model_));
    if (auto* page = qobject_cast<QBoxLayout*>(shell_->pageRegion()->layout())) {
        auto* header = new LibraryHeader(*model_, grid->controller());
        page->insertWidget(0, header);
        middle->setHeader(header); // the header goes while an item is open
    }

    frameSave_.setSingleShot(true);
    frameSave_.setInterval(500);
    connect(&frameSave_, &QTimer::timeout, this, [this] { saveFrame(); });
    // A frame still waiting to be written when the run ends (Quit within half a second of entering
    // full screen) is written then, and one being written is written to its end.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (frameSave_.isActive()) {
            frameSave_.stop();
            saveFrame();
        }
        frameWrites().waitForQueued(std::chrono::seconds(2));
    });

    connect(model_.get(), &AppModel::changed, this, [this](AppModel::Field field) {
        if (field != AppModel::Field::fullScreen) return;
        foldMenuBar();
        placeWindowButtons();
    });
    model_->openAtLaunch();
    // Sync follows the window's library from launch, so the sidebar hears of it before settings open;
    // the card's buttons work through the bridges from the first.
    SyncFlows::install(SyncSettingsState::shared());
    SyncSettingsState::shared().watch(*model_);
    restoreFrame();
    edgeGrips_ = new WindowEdgeGrips(this);
}

void MainWindow::paste() { BoardImportWindow::paste(); }

bool MainWindow::holdsTextureWidget() const {
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
        return widget->inherits("QQuickWidget") || widget->inherits("QOpenGLWidget") || widget->inherits("QRhiWidget");
    });
}

void MainWindow::drawPlainAgain(int tries) {
    QWindow* handle = windowHandle();
    if (!handle || handle->surfaceType() == QSurface::RasterSurface || Viewer::shared().fullID()) return;
    if (holdsTextureWidget()) {
        // The closing view lets go of its page as its motion ends.
        if (tries > 0) QTimer::singleShot(250, this, [this, tries] { drawPlainAgain(tries - 1); });
        return;
    }
    // A web page shown in the window (the link view) made the desktop's toolkit compose the whole
    // window through the GPU interface from then on, which copies the window's picture at every
    // frame (a software renderer makes that tens of milliseconds). Once no such page is inside, the
    // window is made again as a plain one, as the toolkit itself does the other way.
    const Qt::WindowStates states = windowState();
    const bool shown = isVisible();
    const QByteArray frame = saveGeometry();
    destroy();
    create();
    restoreGeometry(frame);
    if (QWindow* made = windowHandle()) made->setWindowStates(states);
    setVisible(shown);
}

MainWindow::~MainWindow() {
    if (currentWindow() == this) currentWindow() = nullptr;
    // The shell reads the model until it goes.
    delete takeCentralWidget();
}

MainWindow* MainWindow::current() { return currentWindow().data(); }
void MainWindow::setCurrent(MainWindow* window) { currentWindow() = window; }

bool MainWindow::closeHides(const JSONValue& menuBarIcon, bool statusItemShown) {
    if (menuBarIcon.boolValue() == false) return false;
    return statusItemShown;
}

MainWindow::Chrome MainWindow::chromeFor(bool fullScreen, const QRect& frame, std::optional<QRect> screen,
                                         std::optional<QRect> available, double menuBarHeight) {
    Chrome chrome;
    chrome.fullScreen = fullScreen;
    chrome.menuBarHeight = menuBarHeight;
    if (fullScreen) {
        const QRect top = screen.value_or(frame);
        chrome.hiddenTop = std::max(0, top.top() - frame.top());
    } else if (screen && available && available->top() > screen->top()) {
        chrome.menuBarHeight = available->top() - screen->top();
    }
    return chrome;
}

void MainWindow::publishChrome() {
    std::optional<QRect> screen, available;
    if (QScreen* on = this->screen()) {
        screen = on->geometry();
        available = on->availableGeometry();
    }
    const Chrome chrome = chromeFor(isFullScreen(), frameGeometry(), screen, available, menuBarHeight_);
    menuBarHeight_ = chrome.menuBarHeight;
    model_->setHiddenTop(chrome.hiddenTop);
    model_->setFullScreen(chrome.fullScreen);
    // Only the shell's own bar comes down over a full-screen window; out of it nothing does.
    if (!chrome.fullScreen) model_->setMenuBarDrop(0);
}

void MainWindow::placeWindowButtons() {
    if (!shell_) return; // not made yet
    // What the shell draws as full screen (a still of the full-screen bar says so without the window's state).
    const bool fullScreen = isFullScreen() || model_->fullScreen();
    if (fullScreen) {
        for (TitleBarButton* button : titleBarButtons_) button->setVisible(false);
        return;
    }
    TitleBarButton::placeInRow(titleBarButtons_, buttonsInset, buttonsMiddle, isMaximized());
}

void MainWindow::placeMenuRowDrag() {
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (!bar) return;
    if (!menuRowDrag_ || menuRowDrag_->parentWidget() != bar) {
        delete menuRowDrag_;
        menuRowDrag_ = new WindowDragArea(bar);
        menuRowDrag_->setObjectName("menuRowDrag"); // placed again from eventFilter, which sees every event
    }
    int end = 0;
    for (QAction* action : bar->actions())
        if (action->isVisible()) end = std::max(end, bar->actionGeometry(action).right() + 1);
    menuRowDrag_->setGeometry(end, 0, std::max(0, bar->width() - end), bar->height());
    menuRowDrag_->show();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menuWidget() && menuRowDrag_) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize) placeMenuRowDrag();
        // The bar lays its menus out again once the change has been handled.
        if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved || type == QEvent::ActionChanged)
            QMetaObject::invokeMethod(this, &MainWindow::placeMenuRowDrag, Qt::QueuedConnection);
    }
    return FirstClickWindow::eventFilter(watched, event);
}

void MainWindow::foldMenuBar() {
    // In full screen the menus come down with the bar at the top edge. The window's own menu bar
    // folds to no height rather than hiding, so its rows' keys keep working.
    if (QWidget* bar = menuWidget()) bar->setMaximumHeight(model_->fullScreen() ? 0 : QWIDGETSIZE_MAX);
}

void MainWindow::saveFrame(bool wait) const {
    // A full-screen or maximised window keeps the frame it will return to.
    const QString file = frameFile();
    const QByteArray geometry = saveGeometry();
    if (wait)
        frameWrites().sync([&] { writeFrame(file, geometry); });
    else
        frameWrites().async([file, geometry] { writeFrame(file, geometry); });
}

void MainWindow::restoreFrame() {
    QSettings settings(frameFile(), QSettings::IniFormat);
    const QByteArray saved = settings.value(frameName).toByteArray();
    if (!saved.isEmpty() && restoreGeometry(saved)) return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame(true);
    const JSONValue menuBarIcon = Prefs::load(Channel::current())->value(PrefKeys::menuBarIcon);
    // The quit closes the window too: then the run ends, icon or none.
    if (!QuitGate::underway() && closeHides(menuBarIcon, statusItemShown && statusItemShown())) {
        hide(); // the status item brings it back
        event->ignore();
        return;
    }
    event->accept();
    // With no icon to bring the window back the run ends with it: no dock here keeps a program that
    // has no window, for a click to bring it back.
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
    FirstClickWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) publishChrome();
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::ActivationChange) placeWindowButtons();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool escape = event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier);
    // Escape closes the open item with the keyboard on the window too, as it does from its picture:
    // the page of an item no longer in the library has nothing else that takes the keys. A saved
    // link's page keeps its own keys.
    if (const auto* middle = findChild<LibraryMiddle*>();
        escape && middle && middle->fullView() && middle->fullView()->showing() != FullView::Showing::link) {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || focus == this || middle->fullView()->isAncestorOf(focus)) {
            Viewer::shared().closeFull(true);
            event->accept();
            return;
        }
    }
    // Escape that nothing in the window took leaves full screen, as F11 does.
    if (escape && isFullScreen()) {
        MainMenu::toggleFullScreen(this);
        event->accept();
        return;
    }
    FirstClickWindow::keyPressEvent(event);
}

void MainWindow::setVisible(bool visible) {
    if (!visible) PortalParent::forget(windowHandle());
    FirstClickWindow::setVisible(visible);
    if (visible) PortalParent::follow(windowHandle());
}

void MainWindow::showEvent(QShowEvent* event) {
    FirstClickWindow::showEvent(event);
    // The launch gives the window its menu bar after the window was made, and so after a frame
    // restored in full screen had folded what menu bar there was: it folds here too, or the window
    // opened in full screen kept its menus over the edge the bar comes down from.
    foldMenuBar();
    placeMenuRowDrag();
    placeWindowButtons();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    FirstClickWindow::moveEvent(event);
    if (isVisible()) frameSave_.start();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    FirstClickWindow::resizeEvent(event);
    placeWindowButtons();
    publishChrome();
    if (isVisible()) frameSave_.start();
}

} // namespace roza
