#pragma once

// The bar that comes down from the screen's top edge while the main window is in full screen, as
// the desktop's own full-screen windows offer one there: the window's menus, and the title-bar
// buttons that leave full screen and close the window, on the side and in the order of the
// desktop's own (FullScreenWindowButtons). It comes when the pointer reaches the screen's top edge
// (a strip along the window's top, FullScreenTopEdge, tells), stays while the pointer is on it or a
// menu of it is open, and goes a moment after the pointer leaves it. While it is down the page lies
// under it (the model's menu-bar drop is its height), so it covers nothing.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QMenuBar;

namespace roza {

class FullScreenWindowButtons;

class FullScreenTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 36;
    // How long the bar stays once the pointer has left it.
    static constexpr int staysMs = 400;

    explicit FullScreenTopBar(QWidget* parent);

    FullScreenWindowButtons& buttons() const { return *buttons_; }
    QMenuBar& menus() const { return *menus_; }

    // Brings the bar down, or takes it away; `changed` hears each change.
    void reveal();
    void conceal();
    bool revealed() const { return revealed_; }
    std::function<void(bool revealed)> changed;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The menus of the window's own menu bar, the same menus and rows (their keys stay the bar's).
    void mirrorMenus();
    void arrange();
    // Takes the bar away unless the pointer is back on it or one of its menus is open.
    void concealUnlessHeld();

    QMenuBar* menus_;
    FullScreenWindowButtons* buttons_;
    QTimer leaving_;
    bool revealed_ = false;
};

// The strip along the window's top edge that brings the bar down when the pointer reaches it (in
// full screen the window's top is the screen's).
class FullScreenTopEdge : public QWidget {
    Q_OBJECT
public:
    static constexpr int depth = 2;
    FullScreenTopEdge(FullScreenTopBar& bar, QWidget* parent);

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<FullScreenTopBar> bar_;
};

} // namespace roza
