#pragma once

// A capsule toggle chip with a title that shows whether its choice is on. A press runs the owner's
// action; the owner flips its own choice and tells the chip through `setOn`. It never takes the
// keyboard focus. The filter panel's type and date choices are chips.

#include "kit/design/Colours.h"
#include "kit/Fade.h"

#include <QAbstractButton>

#include <functional>

namespace roza {

class ChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceChip(QString title, double sides, std::function<void()> toggle, QWidget* parent = nullptr);

    bool on() const { return on_; }
    void setOn(bool on);
    bool hovered() const { return hover_; }
    // How far the on look has come: 0 off, 1 on, easing between over 0.08 s.
    double onLook() const { return onLook_.value(); }
    // The fill and the title's colour by state (pressed before hovered).
    static const ColourToken& fill(bool on, bool pressed, bool hovered);
    static const ColourToken& ink(bool on);
    // The chip's height; its width is the title's plus `sides` on both ends.
    static constexpr double height = 24;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double sides_;
    bool on_ = false;
    bool hover_ = false;
    WidgetFade onLook_{this};
};

} // namespace roza
