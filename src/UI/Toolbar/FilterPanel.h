#pragma once

// The Filter tool's card: the filter panel. It narrows the window's view at once while it is open:
// by colour (the hue bar and four neutral dots), by type and by date (chips), with Clear all and
// Apply at the end. A key ring walks over its stops while the menu's panel hooks are its own. Its
// parts report their frames in the panel's own coordinates ("filter-panel"), which the toolbar's
// checks press at. Main thread only.

#include "library/ColourBar.h"
#include "UI/Toolbar/plain/FilterPanelRules.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace roza {

class AppModel;
class ChoiceChip;
class ColourBarView;
class NeutralDot;
class ScreenButton;
struct MenuEntry;

class FilterPanel : public QWidget {
    Q_OBJECT
public:
    explicit FilterPanel(AppModel& model, QWidget* parent = nullptr);
    ~FilterPanel() override;

    // The panel on screen last made, while it lives.
    static FilterPanel* current();
    // The frames of the shown panel's parts by name, replaced whole on every new layout.
    static const std::map<std::string, GridRect>& frames();
    // The place each code was last dragged to, for the whole process.
    static ColourBar::Spots& spots();
    // The panel's size: 360 wide, as tall as its chips' lines need.
    static QSize idealSize();
    // The bar's stops and the swatches in the appearance in force.
    static ColourBar::Stops stops();
    static std::map<std::string, ColourRGB, std::less<>> swatches();

    // The divider between the sections and the footer, in the panel's coordinates: it runs 8 points
    // past the panel on both sides, to the card's edges, so the card draws it (Qt cuts the panel's
    // own drawing to its rectangle).
    QRectF dividerFrame() const;

    const ColourPick& pick() const { return pick_; }
    const FilterPanelRules::Ring& ring() const { return ring_; }
    std::vector<std::string> keyStops() const;
    bool isRinged(const std::string& stop) const { return ring_.isRinged(stop); }
    // Whether this panel holds the menu's key hooks.
    bool ownsKeys() const;

    void moveRing(int step);
    void nudgeHue(int step);
    void activate(const std::string& stop);
    bool handleKey(const QKeyEvent& event);
    // Sets the pick and applies it to the view.
    void setPick(const ColourPick& pick);
    void applyPick(const ColourPick& pick, bool force);
    void followViewColour();
    void toggleKind(const std::string& kind);
    void toggleDate(const std::string& date);
    void pickFamily(const std::optional<std::string>& family);
    void clearAll();
    void ringFirst();
    void appear();
    void disappear();

    // The bar's drag ended.
    void barReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setRing(FilterPanelRules::Ring ring);
    void refresh();
    void placeParts();
    QRectF frameOf(const std::string& stop) const;

    QPointer<AppModel> model_;
    ColourPick pick_;
    FilterPanelRules::Ring ring_;
    QUuid keysToken_ = QUuid::createUuid();
    FilterPanelRules::Layout layout_;
    ColourBarView* bar_ = nullptr;
    std::vector<NeutralDot*> dots_;
    std::vector<ChoiceChip*> kinds_;
    std::vector<ChoiceChip*> dates_;
    ScreenButton* clear_ = nullptr;
    ScreenButton* apply_ = nullptr;
};

// The hue bar: a rainbow capsule 280 × 24 with a thumb at the pick's place, inside a layer 2 points
// wider on both sides that takes presses and drags.
class ColourBarView : public QWidget {
    Q_OBJECT
public:
    explicit ColourBarView(FilterPanel& panel);

    // Where the bar lies in the widget, and the layer that takes presses.
    static constexpr double margin = 4;
    static QRectF barRect() { return {margin, 0, 280, 24}; }
    static QRectF layerRect() { return {margin - 2, 0, 284, 24}; }
    const ColourPick& pick() const;
    // Accessibility's stepping: one family right (positive) or left.
    void adjust(int direction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pickAtX(double x);
    FilterPanel& panel_;
    bool dragging_ = false;
};

// The Filter card's rows: one custom entry "filter" with a live panel.
std::vector<MenuEntry> filterMenuEntries(AppModel& model);

} // namespace roza
