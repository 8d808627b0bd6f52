#pragma once

// The shared pieces of sheets and full-window screens: the button look (`ScreenButtonStyle`) and
// the button that wears it, the circled arrow of button labels, texts in a style and a colour
// token, a line of text with links, the shape with rounded bottom corners, and the drawing of SVG
// path data.

#include "kit/design/CachedText.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/plain/SVGPath.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainterPath>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roza {

QPainterPath toPainterPath(const SVGPath& path);

// Square top corners, bottom corners continuous of min(radius, height / 2, width / 2): the foot of a
// card of that radius.
QPainterPath bottomRoundedRectangle(const QRectF& rect, double radius);

struct ScreenButtonStyle {
    enum class Kind { primary, secondary, ghost };
    struct Ink {
        const ColourToken* rest;
        const ColourToken* hover;
    };

    Kind kind = Kind::primary;
    double height = 40;
    double corner = 999;
    TextStyle text = TextStyle::headline;
    bool fullWidth = false;
    double sides = 16;
    std::optional<Ink> ink;
    bool bare = false;
    bool ring = false;
    bool edge = false;

    // The welcome's main buttons, the permissions' Allow, the folder's Choose folder, the Skips.
    static ScreenButtonStyle primaryCapsule();
    static ScreenButtonStyle secondaryCapsule();
    static ScreenButtonStyle skipLink();

    double radius() const { return std::min(corner, height * 0.5); }
    // The fill by state (pressed before hovered); none for a resting or bare ghost.
    const ColourToken* fill(bool hovered, bool pressed, bool enabled) const;
    const ColourToken& label(bool hovered, bool enabled) const;
    // The face `lit` of the way from rest to hovered (the hover eases; a press shows at once), filled
    // in `outline`, and the label's ink at the same point.
    void paintFill(QPainter& painter, const QPainterPath& outline, double lit, bool pressed, bool enabled) const;
    ColourToken labelAt(double lit, bool enabled) const;
};

// A button in the screen look. Its label is a title, optionally followed by the circled arrow
// (`ArrowLabel`) or led by an icon. `lift` adds the welcome's lift under the pointer and the press.
class ScreenButton : public QAbstractButton {
    Q_OBJECT
public:
    ScreenButton(QString title, ScreenButtonStyle style, QWidget* parent = nullptr);

    // The circled arrow after the title, its glyph moved `shift` points to the right (left when
    // negative) without moving the title or changing the button's size.
    void setArrow(bool arrow, double shift = 0);
    void setLeadingIcon(const IconDrawing* icon, double size, double pull);
    void setLift(bool lift);
    const ScreenButtonStyle& buttonStyle() const { return style_; }
    bool hovered() const { return hover_; }
    // How far the hover look has come, 0 to 1: it eases in and out over 0.08 s.
    double hoverFraction() const { return hoverFade_.value(); }
    // The lift as it stands: the scale about the face's centre and the rise in points. Under the
    // pointer it grows to 1.03 and rises 2 points on a quick spring (not under Reduce Motion), and a
    // press shrinks it to 0.98 over 0.08 s; a disabled button neither lifts nor shrinks.
    std::pair<double, double> liftNow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double labelWidth() const;
    // What the leading icon takes of the row: its size less its pull, and the gap before a title or
    // arrow after it (none when nothing follows, so an icon alone stands in the middle).
    double iconRoom() const;
    QRectF face() const;
    // The pointer over the button's shape, not the room around it.
    void pointerAt(std::optional<QPointF> at);
    void moveLift();

    ScreenButtonStyle style_;
    // Kept between paintings: the label's font, its width for its text and the laid-out label.
    QFont font_;
    mutable QString measured_;
    mutable double measuredWidth_ = 0;
    CachedText label_;
    bool arrow_ = false;
    double arrowShift_ = 0;
    bool lift_ = false;
    const IconDrawing* icon_ = nullptr;
    double iconSize_ = 18;
    double iconPull_ = 0;
    bool hover_ = false;
    WidgetFade hoverFade_;
    MotionValue liftHover_, liftPress_;
    QTimer liftTick_;
};

namespace CircleArrowGlyph {
// The 18-point circled right arrow, in `ink`, in the 18 × 18 square at `topLeft`.
void paint(QPainter& painter, const QPointF& topLeft, const QColor& ink);
const QPainterPath& arrowPath();
} // namespace CircleArrowGlyph

// A text in a style and a colour token, wrapping to as many lines as its width needs (or elided on
// one line), aligned leading or centred.
class ScreenText : public QWidget {
    Q_OBJECT
public:
    ScreenText(QString text, const TextStyle& style, const ColourToken& colour, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setCentred(bool centred);
    void setOneLine(bool oneLine);
    bool oneLine() const { return oneLine_; }
    void setOpacity(double opacity);
    // Sets and measures every digit in a cell of the widest digit's width, so counts that change
    // keep their place.
    void setEqualDigits(bool equal);
    bool equalDigits() const { return equalDigits_; }

    // The lines drawn now, at the widget's width, each only where it stands whole in the widget and in
    // what its parents leave of it (up to its window, or to the content of a scroll view): what a
    // person reads. A text laid out whole gives its letters back in order (`drawnWhole`), the spaces
    // it was broken at aside.
    QStringList drawnLines() const;
    bool drawnWhole() const;

    bool hasHeightForWidth() const override { return !oneLine_; }
    int heightForWidth(int width) const override;
    // As wide as the text on one line; as tall as its lines at the width it was last given (one line
    // before it was given any). A layout holds a widget of fixed height to the height its hint says,
    // so a hint of one line would cut a wrapping text to its first line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The lines the text takes at the width, kept until either changes.
    const QStringList& shownLines();
    // The lines the text takes at `width`: elided to one, whole on one, or wrapped.
    QStringList linesAt(int width) const;
    void forgetMeasures();
    // A line's width as it is drawn.
    double lineWidth(const QString& line) const;
    // The text broken at spaces into lines no wider than `width` (a word wider than it stands alone).
    QStringList wrapped(int width) const;

    QString text_;
    TextStyle style_;
    QFont font_;
    const ColourToken& colour_;
    bool centred_ = false;
    bool oneLine_ = false;
    bool equalDigits_ = false;
    bool sized_ = false; // given a size by its layout at least once
    double opacity_ = 1;
    QStringList lines_;
    int linesWidth_ = -1;
    // The first is also the one the text is measured by, and serves a text that fits one line.
    mutable std::vector<CachedText> laidOut_;
    // The text's width on one line, measured once for it.
    double advance() const;
    // Whether the text takes one line at `width` without being wrapped to find out.
    bool fitsOneLine(int width) const;

    // The text's measures, kept until it changes: a layout asks a wrapping text its height at the
    // same few widths many times over, and each answer lays the text out anew.
    mutable std::array<std::pair<int, int>, 4> heights_{}; // (width, height), width 0 for none
    mutable std::size_t nextHeight_ = 0;
    mutable double advance_ = -1;
    // -1 not looked at yet, 0 or 1 whether the text is a plain line (see `fitsOneLine`).
    mutable int plainLine_ = -1;
};

// One line of text pieces, the pieces with an address drawn in `linkInk` and opened when clicked.
class LinkedLine : public QWidget {
public:
    struct Part {
        QString text;
        std::optional<QString> url;
    };
    LinkedLine(std::vector<Part> parts, const TextStyle& style, const ColourToken& colour, const ColourToken& linkInk,
               QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The rectangles of the pieces, laid out centred in the widget.
    std::vector<QRectF> partRects() const;
    const std::vector<Part>& parts() const { return parts_; }
    // Whether a part is a link: its address parses as a whole URL with a scheme. Any other part is
    // plain text, in colour, cursor and click alike.
    bool isLink(std::size_t part) const;
    // The link under a point, if any.
    std::optional<int> linkAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<Part> parts_;
    TextStyle style_;
    const ColourToken& colour_;
    const ColourToken& linkInk_;
};

// The bare one-line field: no border, no background, its text in gray-12 and a gray-10
// placeholder while it holds no characters at all. What the placeholder asks for is its accessible name.
class PlaceholderField : public QLineEdit {
public:
    PlaceholderField(const QString& placeholder, const TextStyle& style, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A one-line field on a filled rounded background, with an optional leading glyph: the fill follows
// focus, then hover, then rest; a click anywhere on it puts the cursor in the text; Return runs
// `onSubmit`.
class FillField : public QWidget {
public:
    struct Fills {
        const ColourToken* rest = &Colours::fillRest;
        const ColourToken* hover = &Colours::fillHover;
        const ColourToken* focus = &Colours::fieldFill;
    };
    FillField(const QString& placeholder, double height, const TextStyle& style, Fills fills, double corner,
              bool focusOnAppear, const IconDrawing* icon, std::function<void()> onSubmit, QWidget* parent = nullptr);

    PlaceholderField* field() const { return field_; }
    QString text() const;
    void setText(const QString& text);
    // The fill for a state: focus wins over hover, which eases in and out over 0.08 s (`hovered` is
    // how far it has come).
    static ColourToken fillFor(const Fills& fills, bool focused, double hovered);
    double hoverFraction() const { return hoverFade_.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Fills fills_;
    double corner_;
    bool focusOnAppear_;
    WidgetFade hoverFade_;
    PlaceholderField* field_;
};

// The cross that closes a sheet card: 20 × 20, skipped by Tab, announced as "Close".
class SheetCloseMark : public QAbstractButton {
public:
    explicit SheetCloseMark(std::function<void()> close, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool hover_ = false;
};

} // namespace roza
