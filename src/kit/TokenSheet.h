#pragma once

// The Design Tokens developer sheet: one page that shows the live UI kit, then every named colour, type style, corner
// radius, shadow, the three glyph sets and the three motion speeds, as the running program draws
// them in the current appearance. Clicking a motion row plays its animation.

#include "kit/design/IconDrawing.h"
#include "kit/design/Spring.h"

#include <QMainWindow>
#include <QString>
#include <QWidget>

#include <vector>

namespace roza {

class KitSectionView;

class TokenSheetBody : public QWidget {
public:
    explicit TokenSheetBody(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    KitSectionView* kitSection() const { return kit_; }

    // The section titles and notes, in order, as the page shows them.
    static std::vector<std::pair<QString, QString>> sectionHeads();

    // The corner table and the motion rows.
    static const std::vector<std::pair<QString, double>>& corners();
    struct MotionRowSpec {
        QString name;
        Spring spring;
    };
    static const std::vector<MotionRowSpec>& motionRows();

    // A motion row's timing text: "80 ms in · 60 ms out".
    static QString timingText(const Spring& spring);
    // A type row's size text: size and line height cut to whole numbers, "13/18".
    static QString sizeText(double size, double lineHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Lays the page out for a width and paints it when a painter is given; returns the height.
    double layout(double width, QPainter* painter) const;

    struct MotionState {
        bool open = false;
        MotionValue dot{0};
    };
    KitSectionView* kit_;
    // Where the kit section stands; the same at every width.
    mutable double kitTop_ = 0;
    mutable std::vector<MotionState> motions_;
    mutable std::vector<QRectF> motionRects_;
    int timer_ = 0;
};

class TokenSheetWindow : public QMainWindow {
public:
    // Makes the one window on first use and brings it forward.
    static void show();
    static TokenSheetWindow* shared();

private:
    TokenSheetWindow();
};

} // namespace roza
