#pragma once

// One arrow or pen line of a board's canvas, as a light paint object the canvas view places at its
// thing's frame (times the zoom it lays things out at) and gives a look: the points become a stroked
// path, an arrow gets its head and a picked pen line its ring. It takes no clicks: the canvas view
// hit-tests marks itself. Main thread only.

#include "boards/BoardCanvasState.h"
#include "UI/Grid/LayerKit.h"

#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace roza {

class MarkView {
public:
    using Kind = BoardCanvasState::Kind;
    using PenKind = BoardCanvasState::PenKind;
    using Point = BoardCanvas::Point;

    struct Look {
        Kind kind = Kind::arrow;
        Point origin;
        std::vector<Point> points;
        PenKind pen = PenKind::marker;
        double scale = 1;
        bool selected = false;
        bool operator==(const Look&) const = default;
    };

    const Look& look() const { return look_; }
    // Stores the look; draws again only when it differs or the line no longer has the frame's size.
    void apply(const Look& look);
    void redraw();

    const QRectF& frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // Paints at the frame, in sheet coordinates, in the appearance in force, not clipped: from a
    // picture composed once at the device's scale and kept until the look changes (a long line,
    // whose picture would be big, is painted directly).
    void paint(QPainter& painter) const;
    void paintParts(QPainter& painter) const;
    QRectF paintExtent() const;

    // The stroke width of a pen line in canvas units.
    static double penWidth(PenKind pen) { return pen == PenKind::highlighter ? 18 : 3; }

    // --- what the checks read --------------------------------------------------------------------------
    int redraws() const { return redraws_; }
    const QPainterPath& line() const { return line_; }
    const QPainterPath& head() const { return head_; }
    double lineWidth() const { return lineWidth_; }
    // The ring of a picked pen line in the mark's own coordinates; empty when none shows.
    QRectF ring() const { return ringShown_ ? ring_ : QRectF(); }

private:
    Look look_;
    QRectF frame_;
    bool hidden_ = false;
    QSizeF lineSize_{-1, -1};
    QPainterPath line_;
    QPainterPath head_;
    double lineWidth_ = 0;
    QRectF ring_;
    bool ringShown_ = false;
    int redraws_ = 0;
    PixelLayer layer_;
};

} // namespace roza
