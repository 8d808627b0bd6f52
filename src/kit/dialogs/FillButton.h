#pragma once

// Dialog buttons: the filled capsule every dialog button is drawn as, in one of three looks, and the
// button that wears it. The button's frame reaches 4 points past the capsule on every side, room for
// the keyboard focus ring; only the capsule takes clicks.

#include "kit/design/Colours.h"
#include "kit/DialogButton.h"
#include "kit/KeyFocus.h"

#include <QAbstractButton>

#include <optional>
#include <string>

class QPainter;

namespace roza {

struct FillButtonStyle {
    DialogButton::Style style = DialogButton::Style::secondary;
    bool ring = false;

    static constexpr double height = 36;
    static constexpr double sidePadding = 16;
    static constexpr double ringOutset = 4;
    static constexpr double disabledOpacity = 0.45;

    // The capsule's fill: pressed before hovered before resting.
    static const ColourToken& fill(DialogButton::Style style, bool hovered, bool pressed);
    static const ColourToken& foreground(DialogButton::Style style);
    // The capsule's width for a label: it never wraps or shrinks.
    static double width(const QString& title, bool icon);

    // Draws the button (and its ring) around `capsule`.
    void paint(QPainter& painter, const QRectF& capsule, const QString& title, const std::optional<IconDrawing>& icon,
               bool pressed, bool hovered, bool enabled) const;
};

class FillButton : public QAbstractButton {
    Q_OBJECT
public:
    FillButton(QString title, DialogButton::Style style, std::optional<IconDrawing> icon = std::nullopt,
               QWidget* parent = nullptr);

    void setRing(bool ring);
    bool ring() const { return style_.ring; }
    // Makes the button a press stop of the window's keyboard focus in `area`, which wears its own ring
    // while it is the stop with the ring.
    void standAsStop(const std::string& id, KeyFocus::Area area);
    DialogButton::Style style() const { return style_.style; }
    bool hovered() const { return hover_; }
    // The capsule inside the frame.
    QRectF capsule() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    FillButtonStyle style_;
    std::optional<IconDrawing> icon_;
    bool hover_ = false;
};

} // namespace roza
