#pragma once

// The item panel's facts for one shown item, in this order: "Source" (always; a web source opens in
// the browser, a folder source shows the item's file in the file manager), "Resolution", "Size",
// "Added" (each only with a value), then for an item with a file of its own the "Location" row with
// its "Show in Finder" button and the file's path, the home folder as "~", cut in the middle.
// `FinderFace` is that button's glyph; `revealInFinder` shows a file in the file manager or says it
// is missing. Main thread.

#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "library/PanelSource.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace roza {

class GhostButton;
class PanelButton;
class TooltipAnchor;

// Shows the file or folder at the path in the file manager; "Couldn't find the file" when nothing is
// there.
void revealInFinder(const std::filesystem::path& path);
// Opens a source address; "Couldn't open that link" when it does not open.
void openSourceLink(const std::string& href);

// The Finder glyph: a rounded square, its left half full and its right half faint, with eyes and a
// smile cut through both, on an 18-point grid scaled to `size`.
struct FinderFace {
    double size = 16;
    void paint(QPainter& painter, QPointF topLeft, const QColor& colour) const;
};

class FactsBlock : public QWidget {
public:
    // A row is at least rowHeight high, and as high as a button it holds (the folder source, the
    // Finder button: buttonHeight).
    static constexpr double labelWidth = 72, labelGap = 8, rowHeight = 20, buttonHeight = 28, rowSpacing = 10;
    static constexpr double top = 8, bottom = 4;

    explicit FactsBlock(QWidget* parent = nullptr);
    ~FactsBlock() override;

    void setItem(const LibraryItem& item, const LibraryReading& reading);

    // The rows shown, by their labels, in order ("Location" for the location rows).
    std::vector<QString> labels() const;
    const PanelSource& source() const { return source_; }
    // The path of the item's file when it has a location row.
    const std::optional<std::filesystem::path>& location() const { return location_; }
    // The source's button (a link or a folder), the Finder button; none when not shown.
    QWidget* sourceButton() const;
    GhostButton* finderButton() const { return finder_; }
    // What a press of the source does, as a click.
    void pressSource();

    // The height of fact row `index`, and the top of row `index` (rows_.size(): the location row).
    double rowHeightAt(std::size_t index) const;
    double rowTop(std::size_t index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Row {
        QString label;
        QString value; // a plain value; empty for the source and location rows
    };
    void place();
    double pathLineHeight() const;

    std::optional<LibraryItem> item_;
    std::filesystem::path root_;
    PanelSource source_;
    std::vector<Row> rows_;
    std::optional<std::filesystem::path> location_;
    PanelButton* link_;
    GhostButton* folder_;
    GhostButton* finder_;
    QWidget* pathTip_;
    QPointer<TooltipAnchor> linkTip_, folderTip_, pathTipAnchor_;
};

} // namespace roza
