#pragma once

// The header above the library grid: the results line for the typed search with a cross that
// empties it, and the chips of the narrowing in force (colour, type, date, look-alike, untagged),
// each removing its own narrowing; its words line up under the toolbar's title. It also keeps the
// toolbar's item count equal to the grid's. Zero high when it has nothing to show. Main thread only.

#include "kit/design/Spring.h"
#include "kit/KeptPlaces.h"
#include "kit/TooltipAnchor.h"
#include "UI/Search/SearchChipView.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <vector>

namespace roza {

class AppModel;
class GridController;

class LibraryHeader : public QWidget {
    Q_OBJECT
public:
    LibraryHeader(AppModel& model, GridController* grid, QWidget* parent = nullptr);
    ~LibraryHeader() override;

    // The chips shown: the model's chips less the board and tag (the title names those).
    static std::vector<SearchChip> shownChips(const std::vector<SearchChip>& chips);

    // As laid out: the results row (empty while there is no query), its cross, and each chip.
    bool showsResults() const { return !results_.isEmpty(); }
    const QString& resultsText() const { return results_; }
    QRectF resultsCross() const { return cross_; }
    const std::vector<SearchChipView>& chips() const { return chips_; }
    // A chip's place in the row, and where it is drawn now: on its way there while the chips that
    // stay glide after the list changed.
    QRectF chipFrame(std::size_t index) const { return chipFrames_.at(index); }
    QRectF drawnFrame(std::size_t index) const;
    // How far a chip coming in has dissolved in now (1 whole).
    double chipShown(std::size_t index) const;
    QWidget* chipHost(std::size_t index) const { return hosts_.at(index); }
    // The tooltip of a chip whose words are cut or left out: its whole title; none for a whole chip.
    const TooltipAnchor* chipTip(std::size_t index) const {
        return index < tips_.size() ? tips_[index].data() : nullptr;
    }
    // Runs a click on a chip (by its place, or by its id: none when no chip has it now), or on the
    // results row's cross.
    void clickChip(std::size_t index);
    void clickChipById(const std::string& id);
    void clickCross();

    QSize sizeHint() const override;

    static constexpr double spacing = 8;
    // Room kept free at the header's trailing end.
    static constexpr double endInset = 16;
    static constexpr double bottomPad = 8;
    static constexpr double chipAppearSeconds = 0.14;
    static constexpr TimingCurve chipCurve{0.34, 1.36, 0.64, 1};

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void place();
    // Puts each chip's host where the chip is drawn.
    void placeHosts();
    void feedCount();

    AppModel& model_;
    QPointer<GridController> grid_;
    QString results_;
    QRectF resultsBox_;
    QRectF cross_;
    std::vector<SearchChipView> chips_;
    std::vector<QRectF> chipFrames_;
    std::vector<QWidget*> hosts_;
    std::vector<QPointer<TooltipAnchor>> tips_; // each its host's child, which owns it
    // Chips coming in dissolve in; those already shown are not animated again.
    std::map<std::string, MotionValue> appear_;
    // Chips that stay when the list changes glide from where they were drawn.
    KeptPlaces places_;
    QTimer tick_;
    int height_ = -1;
};

} // namespace roza
