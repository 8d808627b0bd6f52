#pragma once

// The window's close, minimise and zoom buttons drawn inside the content while the window is in full
// screen, where the desktop shows no title bar. Close closes the window, minimise is shown but off,
// zoom leaves full screen. Hovering anywhere over the group shows the buttons' symbols.

#include <QWidget>

#include <array>

namespace roza {

class FullScreenWindowButtons : public QWidget {
    Q_OBJECT
public:
    enum class Button { close, minimize, zoom };
    static constexpr int buttonSize = 14;
    // No titled window can be measured here, so the step is the button's width and 8.
    static constexpr int step = buttonSize + 8;
    static constexpr int count = 3;

    // The group's own size: the steps between the buttons and one button.
    static QSize groupSize() { return {step * (count - 1) + buttonSize, buttonSize}; }
    // Where button `index` lies in a group `height` tall: one step apart, centred from top to bottom.
    static QRect buttonFrame(int index, int height);

    explicit FullScreenWindowButtons(QWidget* parent = nullptr);

    bool inside() const { return inside_; }
    QSize sizeHint() const override { return groupSize(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int buttonAt(const QPoint& point) const;

    bool inside_ = false;
    int pressed_ = -1;
};

} // namespace roza
