#pragma once

// The item panel's "Colour" section for a picture: its stored palette as a wrapping row of round
// swatches, each colour once whatever its case. A click copies the colour's "#RRGGBB" to the
// clipboard and ticks the swatch; the tick stays until another swatch is clicked or another item
// shows. A clipboard that does not read back what was set tells "Couldn't copy the colour". Items of
// other kinds, and pictures without a palette, show no section (the row is then 0 tall). Main thread.

#include "library/LibraryItem.h"
#include "UI/Inspector/PanelBlocks.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class ColourToken;
class TooltipAnchor;

class ColourSwatch : public QWidget {
public:
    static constexpr double diameter = 22;

    ColourSwatch(std::string hex, std::function<void()> action, QWidget* parent);
    ~ColourSwatch() override;

    const std::string& hex() const { return hex_; }
    bool picked() const { return picked_; }
    void setPicked(bool picked);
    // The tick's colour: the dark one on a light swatch.
    const ColourToken& tickColour() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool onCircle(QPointF point) const;
    void relabel();

    std::string hex_;
    std::function<void()> action_;
    bool picked_ = false;
    bool pressing_ = false;
    QPointer<TooltipAnchor> tip_; // its own child
};

class PaletteRow : public QWidget {
public:
    static constexpr double spacing = 4;

    explicit PaletteRow(QWidget* parent = nullptr);
    ~PaletteRow() override;

    void setItem(const LibraryItem& item);
    const std::vector<ColourSwatch*>& swatches() const { return swatches_; }
    const std::optional<std::string>& picked() const { return picked_; }
    // Copies a colour of the row, as a click on its swatch does.
    void copy(const std::string& hex);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    PanelSection section_{QStringLiteral("Colour"), 6, 4};
    std::optional<std::string> itemId_;
    std::vector<std::string> colours_;
    std::vector<ColourSwatch*> swatches_;
    std::optional<std::string> picked_;
};

} // namespace roza
