/*
 * Builds a still out of real widgets: a caption, and under it a card with two rows of three strips
 * and a last strip alone. Sizes flow from the inside out, as each strip is held at its swatches'
 * size and the card at its rows' size, and the card is placed once the caption's geometry is
 * known.
 */
#include "UI/Canvas/KitCanvasColoursStill.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Shapes.h"
#include "kit/KitSheet.h"
#include "UI/Canvas/CanvasTools.h"

#include <QBoxLayout>
#include <QPainter>

namespace roza {

namespace {

using NoteColor = BoardCanvasState::NoteColor;

// The card under the rows: the card colour in a rounded rectangle of radius 16.
class SwatchCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::continuousRect(QRectF(rect()), 16), Colours::card.color());
    }
};

} // namespace

KitSwatchStrip::KitSwatchStrip(NoteColor picked, std::optional<NoteColor> pointer, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    // Holds the strip at its layout's size hint: six swatches of 28 give 6 * 28 + 5 * 2 + 2 * 4 =
    // 186 wide and 28 + 2 * 4 = 36 high.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (NoteColor colour : {NoteColor::paper, NoteColor::gold, NoteColor::green, NoteColor::blue, NoteColor::magenta,
                             NoteColor::orange}) {
        // An empty `pointer` equals no colour, so `hovered` becomes false and not empty, which
        // would follow the real pointer. With gold picked and blue pointed at, gold gets {true,
        // false} and blue {false, true}.
        auto* swatch = new NoteSwatch(colour, NoteColourStyle{colour == picked, pointer == colour}, this);
        layout->addWidget(swatch);
        swatches_.push_back(swatch);
    }
    adjustSize();
}

void KitSwatchStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DesignSystem::cardSurface(painter, QRectF(rect()), 999);
}

KitCanvasColoursStill::KitCanvasColoursStill(QWidget* parent) : QWidget(parent) {
    setFixedSize(stillWidth, stillHeight);
    auto* caption = new KitCaption("Each colour picked \u00b7 Gold picked, Blue under the pointer", TextStyle::callout,
                                   Colours::textSecondary, this);
    caption->move(24, 24);
    card_ = new SwatchCard(this);
    auto* rows = new QVBoxLayout(card_);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);
    rows->setSizeConstraint(QLayout::SetFixedSize);
    const std::vector<std::vector<NoteColor>> picked = {{NoteColor::paper, NoteColor::gold, NoteColor::green},
                                                        {NoteColor::blue, NoteColor::magenta, NoteColor::orange}};
    for (const auto& row : picked) {
        std::vector<QWidget*> strips;
        strips_.emplace_back();
        for (NoteColor colour : row) {
            strips_.back().push_back(new KitSwatchStrip(colour, std::nullopt));
            strips.push_back(strips_.back().back());
        }
        rows->addWidget(kitRow(strips, 16), 0, Qt::AlignLeft);
    }
    strips_.push_back({new KitSwatchStrip(NoteColor::gold, NoteColor::blue)});
    // The strip is made without a parent; adding it to the card's layout gives it one.
    rows->addWidget(strips_.back().front(), 0, Qt::AlignLeft);
    card_->adjustSize();
    // QRect::bottom() is one less than top plus height, hence the + 1 before the gap of 8.
    card_->move(24, caption->geometry().bottom() + 1 + 8);
}

} // namespace roza
