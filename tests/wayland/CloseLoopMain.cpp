// Closes a frameless window of the library window's kind (FirstClickWindow, its own title bar
// buttons) through its close button, again and again, on the Wayland compositor it runs under, and
// counts the closes whose hide (Qt's QWaylandWindow::reset()) found a frame callback of the window's
// still outstanding. Qt 6.4 destroys such a callback there with no lock against its frame thread,
// which destroys it too when the compositor answers, and the two now and then abort the program. A
// click repaints the button before it closes the window, so a close that does not wait for its last
// frame finds one outstanding nearly every time.
// Then it shows two such windows, repaints a button in one and quits: the quit, which closes both,
// must end the run (a close held for its frame once made Qt drop it).
//   roza_close_loop <closes>
// Says two lines; the status is 0 when every close closed its window, none found a callback
// outstanding and the quit ended the run, 1 otherwise. A close the compositor had stopped answering (Qt had taken the
// window off screen) is counted apart and not judged: such a close cannot wait for a frame.

#include "kit/FirstClickWindow.h"
#include "kit/TitleBarButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct wl_proxy;

namespace {

// The window being closed: read by the destroy below, on the main thread, where reset() runs.
QPointer<QWindow> closing;
std::atomic<int> outstanding{0};
std::atomic<int> offScreen{0};

bool calledFromReset(void* caller) {
    Dl_info info;
    return dladdr(caller, &info) && info.dli_sname && std::strstr(info.dli_sname, "QWaylandWindow5resetEv");
}

} // namespace

// Qt's library reaches libwayland's wl_proxy_destroy through the program's exports first (ENABLE_EXPORTS):
// reset() calls it for the window's frame callback only, and only while that callback is outstanding.
extern "C" void wl_proxy_destroy(wl_proxy* proxy) {
    static const auto real = reinterpret_cast<void (*)(wl_proxy*)>(dlsym(RTLD_NEXT, "wl_proxy_destroy"));
    if (calledFromReset(__builtin_return_address(0))) {
        if (closing && closing->isExposed())
            ++outstanding;
        else
            ++offScreen;
    }
    real(proxy);
}

namespace {

using namespace roza;

class CloseLoop : public QObject {
public:
    explicit CloseLoop(int closes) : closes_(closes) {}

    void next() {
        if (closed_ == closes_) return finish();
        window_ = new FirstClickWindow(nullptr, Qt::FramelessWindowHint);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        auto* band = new QWidget;
        band->setAutoFillBackground(true);
        window_->setCentralWidget(band);
        window_->resize(480, 320);
        const TitleBarButton::WindowButtons buttons = TitleBarButton::windowButtons(band);
        TitleBarButton::placeInRow(buttons, 12, 20, false);
        button_ = buttons[0];
        connect(window_, &QObject::destroyed, this, [this] {
            ++closed_;
            QTimer::singleShot(0, this, [this] { next(); });
        });
        window_->show();
        closing = window_->windowHandle();
        whenShown();
    }

private:
    // The press and the release as the compositor hands them, once the window is on screen.
    void whenShown() {
        if (!window_->windowHandle()->isExposed()) {
            QTimer::singleShot(10, this, [this] { whenShown(); });
            return;
        }
        click(QEvent::MouseButtonPress, Qt::LeftButton);
        click(QEvent::MouseButtonRelease, Qt::NoButton);
    }

    void click(QEvent::Type type, Qt::MouseButtons held) {
        const QPointF at = QRectF(button_->rect()).center();
        QMouseEvent event(type, at, button_->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(button_, &event);
    }

    void finish() {
        std::printf("close-loop: %d closes, %d found a frame callback outstanding, %d with the window off screen\n",
                    closed_, outstanding.load(), offScreen.load());
        std::fflush(stdout);
        if (outstanding.load() != 0) return QCoreApplication::exit(1);
        for (int i = 0; i < 2; ++i) {
            auto* window = new FirstClickWindow(nullptr, Qt::FramelessWindowHint);
            auto* band = new QWidget;
            band->setAutoFillBackground(true);
            window->setCentralWidget(band);
            window->resize(480, 320);
            const TitleBarButton::WindowButtons buttons = TitleBarButton::windowButtons(band);
            TitleBarButton::placeInRow(buttons, 12, 20, false);
            if (i == 0) button_ = buttons[0];
            window->show();
            quitting_.push_back(window);
        }
        quitWhenShown();
    }

    // A frame outstanding in the window being quit, as a menu's Quit leaves one.
    void quitWhenShown() {
        for (const QPointer<FirstClickWindow>& window : quitting_)
            if (!window || !window->windowHandle()->isExposed()) {
                QTimer::singleShot(10, this, [this] { quitWhenShown(); });
                return;
            }
        button_->repaint();
        QCoreApplication::quit();
    }

    std::vector<QPointer<FirstClickWindow>> quitting_;

    int closes_;
    int closed_ = 0;
    FirstClickWindow* window_ = nullptr;
    TitleBarButton* button_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int closes = argc > 1 ? std::atoi(argv[1]) : 40;
    CloseLoop loop(closes);
    QTimer::singleShot(0, &loop, [&loop] { loop.next(); });
    // A close takes a frame or two; a window that never closes stops the loop well before CTest does.
    QTimer::singleShot(closes * 2000 + 30000, &app, [] {
        std::printf("close-loop: a window did not close, or the quit did not end the run\n");
        QCoreApplication::exit(1);
    });
    const int status = app.exec();
    if (status == 0) std::printf("close-loop: the quit with two windows shown ended the run\n");
    return status;
}
