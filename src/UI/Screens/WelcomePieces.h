#pragma once

// The pieces every welcome step is made of: the card a step sits in, the head at its top, the answer
// pills, the rolling column of lines of the hello step, a glyph in a square and the hairline between
// rows.

#include "kit/design/IconDrawing.h"
#include "kit/design/Spring.h"
#include "kit/ScreenKit.h"

#include <QAbstractButton>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace roza {

// A glyph of the design system at a size, in a colour token, with its shine.
class IconView : public QWidget {
public:
    IconView(const IconDrawing& drawing, double size, const ColourToken& ink, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setFrameWidth(double width);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const IconDrawing& drawing_;
    double size_;
    double frameWidth_;
    const ColourToken& ink_;
};

// The 1-point line between rows, 8 points of room above and below.
QWidget* rowSeparator(QWidget* parent);

// A step's card: its content in a column (centred or leading, `gap` apart) padded 40 at the top,
// 32 at the sides and 60 at the bottom, min(W − 64, 624) wide, as tall as its content up to
// max(H − 64, 160) (then it scrolls), on the paper surface with radius 24, centred in its parent.
class WelcomeCard : public QWidget {
public:
    WelcomeCard(bool centred, double gap, QWidget* parent);
    // The column the step fills.
    QVBoxLayout* column() const { return column_; }
    QWidget* content() const { return content_; }
    // The card itself, inside the widget's room for its shadow.
    QWidget* face() const;
    bool centred() const { return centred_; }
    // Places the card in its parent's rectangle.
    void placeIn(const QSize& room);
    static QSize cardSize(const QSize& room, double contentHeightAt624);
    static constexpr int kShadowRoom = 64;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    bool centred_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* column_;
};

// The head of a card: a glyph (or the product mark), the title and the subtitle.
class CardHead : public QWidget {
public:
    struct Mark {
        const IconDrawing* icon = nullptr; // none: the product's own mark
        double below = 0;
    };
    CardHead(Mark mark, const QString& title, const QString& subtitle, bool centred, bool big,
             QWidget* parent = nullptr);
};

// One answer pill of the questions step.
class AnswerChip : public QAbstractButton {
public:
    AnswerChip(const QString& title, std::function<void()> pick, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return on_; }
    QSize sizeHint() const override;
    // The fill and the words' ink as the chip's looks stand now: its being on eases over 0.08 s, the
    // pointer over it on a quick spring, a press over 0.08 s.
    ColourToken fill() const;
    ColourToken ink() const;
    // Its scale about its centre and its rise, in points (none under Reduce Motion).
    std::pair<double, double> lift() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void moveLooks();

    bool on_ = false;
    bool hover_ = false;
    MotionValue onLook_, hoverLook_, pressLook_;
    QTimer frame_;
};

// The rolling column of the hello step: ten lines, three times over, one line every 1.08 s.
class HeroCycle : public QWidget {
public:
    static const std::vector<QString>& lines();
    HeroCycle(bool still, QWidget* parent = nullptr);
    int index() const { return index_; }
    // Where the column stands now, in rows (the middle row's index once it has rolled into place),
    // and how far the middle row's ink has passed to it from the row before, 0 to 1.
    double position() const { return position_.value(FrameClock::now()); }
    double middleInk() const { return rowLight_.value(); }
    // One step of the roll; back by ten first from row 20.
    void tick();
    QSize sizeHint() const override { return {400, 168}; }
    QSize minimumSizeHint() const override { return {200, 168}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    static std::pair<double, double> inkReach(const QFont& font);

    bool still_;
    int index_ = 10;
    int previous_ = 10; // the row that was the middle one, handing its ink over to `index_`
    Fade rowLight_{1};  // how far the ink has gone over to the middle row, over 0.2 s
    MotionValue position_{10};
    QTimer timer_;
    QTimer frame_;
};

} // namespace roza
