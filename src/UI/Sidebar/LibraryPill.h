#pragma once

// The library pill in the sidebar's foot: a small raised capsule with the library glyph and an arrow
// (down while the library menu is closed, up while it is open) that opens the library menu. Its name
// for assistive technology is the current library's. `paintFace` and `paintSurface` draw it from
// plain flags, so a sheet can show it in every state without a sidebar.

#include <QRectF>
#include <QWidget>

namespace roza {

class FocusStop;
class SidebarState;

class LibraryPill : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 52;  // 8 + 16 + 2 + 18 + 8
    static constexpr double kHeight = 30; // 6 + 18 + 6

    LibraryPill(SidebarState& state, QWidget* parent);

    // The pill's frame in its window, the library menu's anchor.
    QRectF frameInWindow() const;
    bool hovering() const { return hovering_; }
    bool pressed() const { return pressed_; }
    QSize sizeHint() const override { return {int(kWidth), int(kHeight)}; }

    static void paintSurface(QPainter& painter, const QRectF& rect, bool pressed, bool open, bool hovering);
    static void paintFace(QPainter& painter, const QRectF& rect, bool open);
    // The assistive name: the current library's name, "Library" without one.
    static QString accessibleNameFor(const SidebarState& state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    SidebarState& state_;
    bool hovering_ = false;
    bool pressed_ = false;
    FocusStop* stop_ = nullptr;
};

} // namespace roza
