#pragma once

// A sheet that shows a view in several states for a snapshot run: one cell per state, its label in
// body emphasis above its picture, laid out in rows on a plain background with a margin round the
// whole. The view paints each cell's picture; the sheet renders itself to a PNG and ends the
// application (OverlaySnapshot::renderView). A screen reader finds each label as a text, then what
// the view says its cell's picture shows (the parts of the control drawn there, none acting).

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/PaintedParts.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace roza {

class StateSheet : public QWidget {
public:
    struct Grid {
        double margin = 20; // round the whole sheet
        double gap = 20;    // between cells, both ways
        int perRow = 4;
        double cellWidth = 0;
        double labelHeight = 20;
        double labelGap = 8; // between a label and its picture
        double pictureHeight = 0;
        const ColourToken* background = &Colours::card;
        // Paints the whole sheet's background in place of the plain colour, when set.
        std::function<void(QPainter& painter, const QRectF& sheet)> backdrop;
        const ColourToken* labelColour = &Colours::textPrimary;
        // The appearance the sheet is drawn in; the application's own when none is given.
        std::optional<Appearance> appearance;

        double width() const { return 2 * margin + perRow * cellWidth + (perRow - 1) * gap; }
        double cellHeight() const { return labelHeight + labelGap + pictureHeight; }
    };
    // Paints state `index` in `picture`, the rectangle under its label; the painter is restored after.
    using PaintPicture = std::function<void(QPainter& painter, std::size_t index, const QRectF& picture)>;
    // The parts of the control drawn in state `index`'s picture, framed in the sheet.
    using PictureParts = std::function<std::vector<PaintedPart>(std::size_t index, const QRectF& picture)>;

    StateSheet(Grid grid, std::vector<std::string> labels, PaintPicture paint, PictureParts parts = {});

    // Prints "[snapshot] <what>, <n> states" and renders the sheet to `path` at its grid's width.
    void render(const QString& path, const char* what);
    // The sheet drawn at its grid's width and scale 2, for a run that writes and logs it itself.
    QImage picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF labelFrame(std::size_t index) const;
    QRectF pictureFrame(std::size_t index) const;

    Grid grid_;
    std::vector<std::string> labels_;
    PaintPicture paint_;
    PictureParts parts_;
};

} // namespace roza
