// The clicks group: a page passes presses to the plain view under it (the grid's stand-in), a sheet
// over the page keeps every click, the page takes clicks again once the sheet is gone; and the
// library window acts on the first click in its top strip and on its grid while it is not the key
// window, its strip zooming on a double click only after a press on its empty part.

#include "app/MainWindow.h"
#include "desktop/EventSynth.h"
#include "desktop/KeyWindow.h"
#include "kit/dialogs/FillButton.h"
#include "kit/FirstClickWindow.h"
#include "kit/OverlayClickStop.h"
#include "kit/ScreenSheet.h"
#include "kit/WindowDragArea.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>

#include <memory>
#include <optional>
#include <type_traits>

namespace roza::SelfTest {

namespace {

// Stands in for the grid: a plain view that counts the presses it gets and hands none on.
class PressCounter : public QWidget {
public:
    int presses = 0;
    int rightPresses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) ++presses;
        if (event->button() == Qt::RightButton) ++rightPresses;
        event->accept();
    }
};

// Puts a test window on screen where nobody sees it or points at it: transparent, deaf to the real
// pointer (synthetic presses still arrive), shown without taking the keyboard.
void putOnScreen(QWidget& window) {
    window.setWindowOpacity(0);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setWindowFlag(Qt::WindowTransparentForInput);
    window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window.show();
    if (window.layout()) window.layout()->activate();
    sleepFor(300);
}

// A click (or right-click) at a point measured, as the checks give it, from the window's bottom-left
// corner: the press, 60 ms, the release, 60 ms.
void clickAt(QWidget& window, double x, double yFromBottom, Qt::MouseButton button = Qt::LeftButton) {
    EventSynth::click(&window, QPoint(int(x), int(window.height() - yFromBottom)), button, [] { sleepFor(60); });
    sleepFor(60);
}

FillButton* counterButton(const QString& title, int amount, const std::shared_ptr<int>& counter, QWidget* parent) {
    auto* button = new FillButton(title, DialogButton::Style::primary, std::nullopt, parent);
    button->setRing(false);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [counter, amount] { *counter += amount; });
    return button;
}

// The sheet's content: a greyed "Send" (1) over a live "Continue" (10), without spacing.
QWidget* clickSheetButtons(const std::shared_ptr<int>& counter) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);
    FillButton* send = counterButton(QStringLiteral("Send"), 1, counter, column);
    send->setEnabled(false);
    layout->addWidget(send, 0, Qt::AlignCenter);
    layout->addWidget(counterButton(QStringLiteral("Continue"), 10, counter, column), 0, Qt::AlignCenter);
    return column;
}

void pageClicks() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(400, 300);
    auto* counter = new PressCounter;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(counter);
    putOnScreen(window);

    clickAt(window, 200, 168);
    check("clicks: a press on the page reaches the AppKit part under it (the grid's stand-in)", counter->presses == 1);

    auto taps = std::make_shared<int>(0);
    const std::shared_ptr<ScreenSheet> sheet = ScreenSheet::present(
        "selftest-clicks", &window, false, [] {}, clickSheetButtons(taps));
    window.layout()->activate();
    sleepFor(700);

    clickAt(window, 200, 132);
    check("clicks: a live button in a sheet runs on its click", *taps == 10);

    clickAt(window, 200, 168);
    clickAt(window, 200, 168, Qt::RightButton);
    check("clicks: a click and a right-click on a greyed button stay in the sheet: the page behind gets nothing",
          *taps == 10 && counter->presses == 1 && counter->rightPresses == 0);

    if (sheet) sheet->close(true);
    sleepFor(440);
    clickAt(window, 200, 168);
    bool stopLeft = false;
    for (QObject* child : window.children()) stopLeft = stopLeft || qobject_cast<OverlayClickStop*>(child);
    check("clicks: once the sheet is gone, the page takes the click again", counter->presses == 2 && !stopLeft);
    window.close();
}

// The strip: the empty part drags the window, an 80 × 32 "Ask AI" button at its right end.
QWidget* clickStripButton(const std::shared_ptr<int>& counter) {
    auto* strip = new WindowDragArea;
    strip->setFixedHeight(52);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    FillButton* ask = counterButton(QStringLiteral("Ask AI"), 1, counter, strip);
    const int outset = int(FillButtonStyle::ringOutset);
    ask->setFixedSize(80 + 2 * outset, 32 + 2 * outset);
    layout->addWidget(ask, 0, Qt::AlignVCenter);
    return strip;
}

void windowClicks() {
    check("clicks: the library window acts on the first click in its top strip",
          std::is_base_of_v<FirstClickWindow, MainWindow>);

    GridController controller; // outlives the window and the grid in it
    FirstClickWindow window(nullptr, Qt::FramelessWindowHint);
    window.resize(600, 400);
    auto counter = std::make_shared<int>(0);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(clickStripButton(counter));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* grid = new GridCanvas(&controller);
    scroll->setWidget(grid);
    controller.canvas = grid;
    layout->addWidget(scroll, 1);
    window.setCentralWidget(page);
    // Another application is in front: no window of this one has the keyboard.
    const auto keptKeyWindow = KeyWindow::pretended;
    KeyWindow::pretended = [] { return std::optional<QWidget*>(nullptr); };
    putOnScreen(window);
    // The other application's window, active in front of the test window once both show. The stand-in
    // above answers for the checks that follow; the desktop's own answer must agree, so that a test
    // window that takes the keyboard back (or never gives it up) fails here, and so does a run in which
    // nothing else became active, which would not be the one the checks below are for.
    QWidget front(nullptr, Qt::FramelessWindowHint);
    front.resize(120, 80);
    front.setWindowOpacity(0);
    front.show();
    front.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!front.isActiveWindow() && waited.elapsed() < kPatience * 1000) sleepFor(20);
    check("clicks: the test window is behind (not key), as when another app is in front",
          !KeyWindow::isKey(&window) && !window.isActiveWindow() && front.isActiveWindow());

    clickAt(window, 560, 374);
    // The title strip holds no press back here: a button under it runs on the press's own click.
    check("clicks: the first click on a toolbar button runs it, and the title bar holds no click back", *counter == 1);

    const QList<WindowDragArea*> catchers = window.doubleClickCatchers();
    bool noneOn = !catchers.isEmpty();
    for (WindowDragArea* catcher : catchers) noneOn = noneOn && !catcher->zoomsOnDoubleClick();
    check("clicks: the title bar's double-click catcher is off after a press on a toolbar button", noneOn);

    clickAt(window, 300, 374);
    bool allOn = true;
    for (WindowDragArea* catcher : window.doubleClickCatchers()) allOn = allOn && catcher->zoomsOnDoubleClick();
    check("clicks: a press on the strip's empty part turns it back on, so a double click there zooms", allOn);
    if (QWidget* focus = window.focusWidget()) focus->clearFocus();

    clickAt(window, 300, 150);
    check("clicks: the first click on the grid reaches the grid", window.focusWidget() == grid);
    controller.canvas = nullptr;
    window.close();
    KeyWindow::pretended = keptKeyWindow;
}

} // namespace

void clicks() {
    pageClicks();
    windowClicks();
}

} // namespace roza::SelfTest
