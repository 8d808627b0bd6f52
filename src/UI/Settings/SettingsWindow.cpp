#include "UI/Settings/SettingsWindow.h"

#include "desktop/Permissions.h"
#include "desktop/TextFields.h"
#include "desktop/WaylandDialogs.h"
#include "desktop/WindowRestore.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/DialogSession.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/ScreenKit.h"
#include "kit/ScrollThumb.h"
#include "kit/ToastView.h"
#include "kit/WindowDragArea.h"
#include "kit/WindowEdgeGrips.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Settings/AccountTab.h"
#include "UI/Settings/AITab.h"
#include "UI/Settings/CaptureTab.h"
#include "UI/Settings/FoldRow.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/LibraryTab.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsRail.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// A revealed row comes to the middle of the body on the settle curve over this long.
constexpr double kRevealSeconds = 0.14;

std::function<AppModel*()>& appModelSource() {
    static std::function<AppModel*()> source;
    return source;
}

SettingsWindow*& sharedWindow() {
    static SettingsWindow* window = nullptr;
    return window;
}

// A widget painted in one colour token, so it follows the appearance on every paint.
class Fill : public QWidget {
public:
    Fill(const ColourToken& colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_.color());
    }

private:
    const ColourToken& colour_;
};

} // namespace

void SettingsWindow::setAppModelSource(std::function<AppModel*()> source) { appModelSource() = std::move(source); }

SettingsWindow* SettingsWindow::shared() { return sharedWindow(); }

SettingsWindow* SettingsWindow::open(SettingsTab tab) {
    if (!sharedWindow()) sharedWindow() = new SettingsWindow(appModelSource() ? appModelSource()() : nullptr);
    SettingsWindow* window = sharedWindow();
    window->settings().setTab(tab);
    window->settings().setQuery("");
    // The chat services as they stand now: another window may have changed them.
    window->settings().chat().refresh();
    // Back from the task bar as it was: a maximised window comes back maximised.
    WindowRestore::unminimise(*window);
    window->belongToMainWindow();
    if (Kit::readSnapshotBackgroundFlag()) {
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        window->raise();
        window->placeWindowButtons();
    } else {
        const bool opening = !window->isVisible();
        window->show();
        // Over the main window, where the desktop places it so.
        if (opening) WaylandDialogs::openOverParent(window->windowHandle());
        window->raise();
        window->placeWindowButtons();
        window->activateWindow();
    }
    // No field holds the keyboard when the window comes forward: the chosen tab of the rail does, so
    // a screen reader first reads where the window stands, not a nameless view (the desktop hands a
    // window with no focus of its own to its first stop, the rail's scroll view).
    QPointer<SettingsWindow> held(window);
    QTimer::singleShot(0, window, [held] {
        if (held) held->focusChosenTab();
    });
    return window;
}

SettingsWindow* SettingsWindow::showQuietly(AppModel* app) {
    if (!sharedWindow()) sharedWindow() = new SettingsWindow(app);
    SettingsWindow* window = sharedWindow();
    window->belongToMainWindow();
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->raise();
    window->placeWindowButtons();
    return window;
}

void SettingsWindow::belongToMainWindow() {
    if (isVisible() || !Permissions::session().desktopPlacesWindows) return;
    QWidget* main = MainWindowSlot::window();
    // A parent the desktop does not show (the main window hidden to the tray) would place nothing.
    QWindow* parent = main && main != this && main->isVisible() ? main->windowHandle() : nullptr;
    if (!windowHandle()) create();
    if (windowHandle()) windowHandle()->setTransientParent(parent);
}

SettingsWindow::SettingsWindow(AppModel* app)
    : SettingsWindow(app, app ? app->prefs() : Prefs::load(Channel::current())) {}

SettingsWindow::SettingsWindow(std::shared_ptr<Prefs> prefs) : SettingsWindow(nullptr, std::move(prefs)) {}

SettingsWindow::SettingsWindow(AppModel* app, std::shared_ptr<Prefs> prefs) : FirstClickWindow(nullptr) {
    settings_ = std::make_unique<SettingsModel>(prefs, Channel::current(), app);
    settings_->setWindow(this);
    // The title names the window to the desktop (the task bar, Alt+Tab) and to a screen reader, which
    // hears a window, as it does the main window; it is drawn nowhere. The rail's top strip and the
    // pane's header are the title bar: the desktop frames the window with nothing of its own.
    setWindowTitle("Settings");
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(760, 620);
    setMinimumSize(640, 480);
    // Made centred on the screen: without a position of its own the desktop may put it in a corner.
    move(MainWindowSlot::centredFrame(size()).topLeft());

    auto* back = new Fill(Colours::sidebar, this);
    setCentralWidget(back);
    auto* columns = new QHBoxLayout(back);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    rail_ = new SettingsRail(*settings_, back);
    columns->addWidget(rail_);

    auto* paneSide = new Fill(Colours::settingsPane, back);
    columns->addWidget(paneSide, 1);
    auto* paneStack = new QVBoxLayout(paneSide);
    paneStack->setContentsMargins(0, 0, 0, 0);
    paneStack->setSpacing(0);
    auto* header = new WindowDragArea(paneSide);
    header->setFixedHeight(52);
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(20, 0, 20, 0);
    headerLine->addStretch(1);
    title_ = new ScreenText(QString(), TextStyle::title2, Colours::gray11, header);
    title_->setOneLine(true);
    AccessibleRole::set(title_, QAccessible::Heading);
    title_->setMaximumWidth(int(SettingsSection::columnWidth));
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerLine->addWidget(title_, 1000);
    headerLine->addStretch(1);
    paneStack->addWidget(header);
    body_ = new ThumbScroll(std::nullopt, paneSide);
    body_->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to the pane's controls, which scroll into view as they take it.
    body_->setFocusPolicy(Qt::NoFocus);
    body_->viewport()->setAutoFillBackground(false);
    body_->setAutoFillBackground(false);
    paneStack->addWidget(body_, 1);

    // The window's own buttons stand in the rail's strip, which drags the window around them.
    windowButtons_ = TitleBarButton::windowButtons(rail_->strip());
    toasts_ = new ToastView(settings_->toasts(), this);
    edgeGrips_ = new WindowEdgeGrips(this);
    scrollTick_.setInterval(16);
    connect(&scrollTick_, &QTimer::timeout, this, &SettingsWindow::stepScroll);
    qApp->installEventFilter(this);
    connect(settings_.get(), &SettingsModel::changed, this, [this] {
        if (!paneMade_ || settings_->tab() != shownTab_) {
            showTab();
            // A tab walked from the rail takes the rail's keyboard with it, so a reader hears it.
            if (dynamic_cast<RailTabRow*>(focusWidget())) focusChosenTab();
        }
        if (settings_->scrollTarget()) QTimer::singleShot(0, this, [this] { scrollToTarget(); });
    });
    showTab();
}

SettingsWindow::~SettingsWindow() {
    if (qApp) qApp->removeEventFilter(this);
    // The panes listen to the settings model's states: they go before the model does.
    delete body_;
    body_ = nullptr;
    if (sharedWindow() == this) sharedWindow() = nullptr;
}

void SettingsWindow::showTab() {
    shownTab_ = settings_->tab();
    paneMade_ = true;
    const auto title = SettingsTabs::title(shownTab_);
    title_->setText(QString::fromUtf8(title.data(), int(title.size())));
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(20, 12, 20, 32);
    switch (shownTab_) {
    case SettingsTab::general:
        pane_ = new GeneralTab(*settings_, holder);
        break;
    case SettingsTab::capture:
        pane_ = new CaptureTab(*settings_, holder);
        break;
    case SettingsTab::ai:
        pane_ = new AITab(*settings_, holder);
        break;
    case SettingsTab::library:
        pane_ = new LibraryTab(*settings_, holder);
        break;
    case SettingsTab::account:
        pane_ = new AccountTab(*settings_, holder);
        break;
    }
    margins->addWidget(pane_);
    margins->addStretch(1);
    body_->setContent(holder);
}

void SettingsWindow::scrollToTarget() {
    const auto target = settings_->scrollTarget();
    if (!target) return;
    // Rows and fold rows carry no meta-object of their own: each widget is told by its C++ type.
    QWidget* found = nullptr;
    for (QWidget* widget : pane_->findChildren<QWidget*>()) {
        // Rows kept hidden (another state's) are not where the person is taken.
        if (!widget->isVisibleTo(pane_)) continue;
        const auto* row = dynamic_cast<const SettingsRow*>(widget);
        const auto* fold = dynamic_cast<const FoldRow*>(widget);
        const bool anchored = widget->property("settingsAnchor").toString().toStdString() == *target;
        if ((row && row->identity() == *target) || (fold && fold->objectName().toStdString() == *target) || anchored) {
            found = widget;
            break;
        }
    }
    if (found) {
        QScrollBar* bar = body_->verticalScrollBar();
        const int middle = found->mapTo(body_->widget(), QPoint(0, found->height() / 2)).y();
        const int to = std::clamp(middle - body_->viewport()->height() / 2, bar->minimum(), bar->maximum());
        if (Kit::drawsStill()) {
            scrollTick_.stop();
            bar->setValue(to);
        } else {
            scroll_.set(bar->value());
            scroll_.tweenTo(to, kRevealSeconds, TimingCurve::settle(), FrameClock::now());
            scrollTick_.start();
        }
    }
    settings_->clearScrollTarget();
}

void SettingsWindow::stepScroll() {
    const double now = FrameClock::now();
    body_->verticalScrollBar()->setValue(int(std::lround(scroll_.value(now))));
    if (!scroll_.isMoving(now)) scrollTick_.stop();
}

void SettingsWindow::focusChosenTab() {
    if (RailTabRow* row = rail_->row(settings_->tab())) row->setFocus(Qt::OtherFocusReason);
}

void SettingsWindow::placeWindowButtons() {
    if (!rail_) return; // not made yet
    // In the strip's own terms: the strip lies inside the rail's margin.
    const QPoint strip = rail_->strip()->mapTo(this, QPoint(0, 0));
    TitleBarButton::placeInRow(windowButtons_, buttonsInset - strip.x(), buttonsBand / 2 - strip.y(), isMaximized());
}

bool SettingsWindow::handleKey(const QKeyEvent& key) {
    if (isTextField(focusWidget())) return false;
    if (Dialogs::menuIsOpen()) return false;
    for (const auto& session : Dialogs::openSessions())
        if (session->host() && session->host()->window() == this) return false;
    if (!settings_->query().empty()) return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    std::optional<SettingsTabs::WalkKey> walk;
    switch (key.key()) {
    case Qt::Key_Home:
        walk = SettingsTabs::WalkKey::home;
        break;
    case Qt::Key_End:
        walk = SettingsTabs::WalkKey::end;
        break;
    case Qt::Key_Down:
        walk = SettingsTabs::WalkKey::down;
        break;
    case Qt::Key_Up:
        walk = SettingsTabs::WalkKey::up;
        break;
    default:
        return false;
    }
    settings_->setTab(SettingsTabs::walk(settings_->tab(), *walk));
    return true;
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // The strip laid out anew (the first layout pass, a rail made again) takes the buttons with it.
    if (rail_ && watched == rail_->strip() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeWindowButtons();
    // A key as it first reaches the window: at the focused widget, else at the window itself.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (widget->window() == this && (widget == focus || (!focus && widget == this)))
            return handleKey(*static_cast<QKeyEvent*>(event));
    }
    return FirstClickWindow::eventFilter(watched, event);
}

bool SettingsWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        placeWindowButtons();
        settings_->startPolling();
    }
    return FirstClickWindow::event(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    settings_->stopPolling();
    Dialogs::cancelAll(this);
    FirstClickWindow::closeEvent(event); // hides; the window stays for the next opening
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    settings_->stopPolling();
    FirstClickWindow::hideEvent(event);
}

void SettingsWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized()) settings_->stopPolling();
        // Back from full screen or maximised: the maximize button names and draws its state.
        placeWindowButtons();
    }
    FirstClickWindow::changeEvent(event);
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    FirstClickWindow::resizeEvent(event);
    placeWindowButtons();
}

void SettingsWindow::showEvent(QShowEvent* event) {
    FirstClickWindow::showEvent(event);
    placeWindowButtons();
}

} // namespace roza
