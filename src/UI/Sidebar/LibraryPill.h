#pragma once

// The library pill in the sidebar's foot: a small raised capsule with the library glyph and an arrow
// (down while the library menu is closed, up while it is open) that opens the library menu. Its name
// for assistive technology is the current library's. Its hover and open looks fade in and out (the
// kit's `Fade`); a press shows at once. `paintFace` and `paintSurface` draw it from plain values, so
// a sheet can show it in every state without a sidebar.

#include "kit/Fade.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace roza {

class AppModel;
class FocusStop;
class SidebarState;

class LibraryPill : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 52;  // 8 + 16 + 2 + 18 + 8
    static constexpr double kHeight = 30; // 6 + 18 + 6

    LibraryPill(SidebarState& state, QWidget* parent);
    ~LibraryPill() override;

    // The pill's frame in its window, the library menu's anchor.
    QRectF frameInWindow() const;
    bool hovering() const { return hovering_; }
    bool pressed() const { return pressed_; }
    QSize sizeHint() const override { return {int(kWidth), int(kHeight)}; }

    // `open` and `hovering` say how far the open and hover looks show, 0 to 1 (a flag passes as 0 or 1).
    static void paintSurface(QPainter& painter, const QRectF& rect, bool pressed, double open, double hovering);
    static void paintFace(QPainter& painter, const QRectF& rect, double open);
    // How far the hover and open looks show now.
    double hoverShown() const { return hoverFade_.value(); }
    double openShown() const { return openFade_.value(); }
    // The assistive name: the current library's name, "Library" without one.
    static QString accessibleNameFor(const SidebarState& state);
    // The pill takes clicks on its capsule only, not in the corners outside it.
    bool hits(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    // Asks about the listed folders for a model newly attached, and after each of its switches.
    void followModel();

    SidebarState& state_;
    bool hovering_ = false;
    bool pressed_ = false;
    FocusStop* stop_ = nullptr;
    QPointer<AppModel> asked_;
    int presenceEar_ = 0; // FolderPresence's token
    WidgetFade hoverFade_;
    WidgetFade openFade_;
};

} // namespace roza
