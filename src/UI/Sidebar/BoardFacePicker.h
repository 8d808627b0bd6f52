#pragma once

// A board's colour and face in one panel, shown inside the board menu's Icon flyout: "Colour" over
// a grid of the fifteen board colours, "Icon" over a grid of the 69 board glyphs. A click marks the
// swatch or glyph chosen at once and hands it to the caller, which saves it. The picker keeps its
// own choices from its first showing on.

#include "kit/design/Spring.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainterPath;

namespace roza {

class ColourToken;

class BoardFacePicker : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<void(const std::string&)>;
    BoardFacePicker(const std::optional<std::string>& colour, const std::optional<std::string>& face, Pick pickColour,
                    Pick pickFace, double cell, double gap, QWidget* parent = nullptr);

    static constexpr int kColumns = 8;
    // The picker's size for a cell and gap: eight columns, the two headings and both grids.
    static QSizeF idealSize(double cell, double gap);
    // The colour the chosen swatch's tick is stroked in, asked of each swatch: white on every one, as
    // each offered board colour is deep enough to carry it (unlike the item panel's palette swatches,
    // whose tick follows how light the colour is).
    static const ColourToken& tickColour(const std::string& colour);
    // The tick: an L from the top leading corner down and along the bottom, turned by -45° when drawn.
    static QPainterPath tick(const QRectF& rect);

    const std::string& chosenColour() const { return chosenColour_; }
    const std::string& chosenFace() const { return chosenFace_; }
    const std::optional<std::string>& hoverFace() const { return hoverFace_; }

    // The cells, in the widget's coordinates.
    QRectF swatchRect(int index) const;
    QRectF glyphRect(int index) const;
    // How assistive technologies name a swatch or a glyph: each word's first letter upper-case, the
    // rest lower-case ("Vermilion", "Folder-New").
    static QString spokenName(const std::string& name);
    // The pointer moved to `point` (none: it left the picker).
    void hoverAt(std::optional<QPointF> point);
    // A click at `point`.
    void clickAt(QPointF point);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double gridTop(bool glyphs) const;
    QRectF cellRect(bool glyphs, int index) const;
    std::optional<int> glyphAt(QPointF point) const;

    std::string chosenColour_;
    std::string chosenFace_;
    std::optional<std::string> hoverFace_;
    Pick pickColour_;
    Pick pickFace_;
    double cell_;
    double gap_;
    // Each glyph cell's hover light, 0 to 1, easing over 0.08 s as the pointer comes and goes.
    std::vector<MotionValue> glow_;
    QTimer tick_;
};

} // namespace roza
