#pragma once

// The "Kit" section of the Design Tokens window: three rows of live controls (the "Open menu" button,
// a right-click target, two icon buttons with tooltips; the toast buttons; the dialog buttons) and,
// under them, the kit's four stills. Every toast it raises goes onto the kit's own stack.

#include <QWidget>

namespace roza {

class FillButton;

class KitSectionView : public QWidget {
public:
    explicit KitSectionView(QWidget* parent = nullptr);

    // The "Open menu" button's capsule in its window's coordinates, where it stands now.
    QRectF menuButton() const;
    // Opens the "Fit" sample under the "Open menu" button, unless the click that just closed it.
    void openMenu();

    FillButton* menuButtonView() const { return menuButton_; }
    QWidget* rightClickTarget() const { return target_; }

    static constexpr int rowSpacing = 24;
    static constexpr int itemSpacing = 12;

private:
    FillButton* menuButton_;
    QWidget* target_;
};

// The dashed target that opens the board sample on a right-click (or a Control-click): "Right-click
// here" padded 16 on each side, 36 high. In a still run it shows its outline and catches nothing.
class KitRightClickTarget : public QWidget {
public:
    explicit KitRightClickTarget(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool catchesClicks() const { return catches_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool catches_ = false;
};

} // namespace roza
