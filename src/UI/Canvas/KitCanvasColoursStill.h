#pragma once

// The kit's still of the canvas's note colours ("kit-canvas-colours"): the swatch strip of the tool
// bar with each colour picked, and once with gold picked and blue under the pointer. Every swatch is
// handed both looks, so the live pointer changes nothing; a click does nothing.

#include "boards/BoardCanvasState.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace roza {

class NoteSwatch;

// Six swatches in the colours' order, 2 apart, padded 4 on a card-surface capsule.
class KitSwatchStrip : public QWidget {
public:
    using NoteColor = BoardCanvasState::NoteColor;
    KitSwatchStrip(NoteColor picked, std::optional<NoteColor> pointer, QWidget* parent = nullptr);
    const std::vector<NoteSwatch*>& swatches() const { return swatches_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<NoteSwatch*> swatches_;
};

class KitCanvasColoursStill : public QWidget {
public:
    static constexpr int stillWidth = 900;
    static constexpr int stillHeight = 330;
    explicit KitCanvasColoursStill(QWidget* parent = nullptr);
    // The strips, row by row.
    const std::vector<std::vector<KitSwatchStrip*>>& strips() const { return strips_; }

private:
    std::vector<std::vector<KitSwatchStrip*>> strips_;
    QWidget* card_ = nullptr;
};

} // namespace roza
