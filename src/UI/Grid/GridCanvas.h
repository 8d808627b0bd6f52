#pragma once

// The grid's document view: one widget as tall as the grid's content, inside the grid's scroll
// view, on which cards stand at the frames the grid layout gives for the controller's items. Cards
// exist only near what the user sees (the visible rectangle grown by the headroom margin), are
// rebuilt only after more than 150 points of scroll, come from a pool of at most 48, are configured
// only when placed, and are painted by this one widget. Main thread only.

#include "app/GridLayout.h"
#include "UI/Grid/CardView.h"
#include "app/WidthMotion.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QScrollArea;

namespace roza {

class GridController;

class GridCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kPoolMost = 48;
    static constexpr double kRebuildStep = 150;
    static constexpr double kNearBand = 300;

    explicit GridCanvas(GridController* controller);
    ~GridCanvas() override;

    void reload(std::optional<double> scrollTarget, bool animated);
    void layoutCards(bool lazy);
    void buildWindow(bool force, bool lazy);
    void widthChanged();
    void settle();
    void measured(const std::string& id, double ratio);
    CardState cardState(const std::string& id) const;
    // Shown cards meeting the visible rectangle, and how many of them are settled.
    std::pair<int, int> visibleCards() const;
    std::optional<std::size_t> firstVisibleIndex() const;
    void refreshAutoplay();
    void hoverAfterScroll();
    void scrolled();
    void setHover(std::optional<std::string> id, CardState::Part part);
    // Every built card takes its current state and look again.
    void restyleCards();

    // The top of the visible rectangle in the canvas's coordinates (0 without a scroll view).
    double scrollOffset() const;
    QRectF visibleRect() const;
    QScrollArea* scrollView() const;
    void scrollTo(double y);

    GridController* controller() const { return controller_; }
    const GridLayout& layoutInfo() const { return layoutInfo_; }
    const std::unordered_map<std::string, std::unique_ptr<CardView>>& built() const { return built_; }
    std::size_t poolSize() const { return pool_.size(); }
    std::size_t cardsMade() const { return made_; }
    const QRectF& builtWindow() const { return builtWindow_; }
    const CardLook& look() const { return look_; }
    double laidOutWidth() const { return laidOutWidth_; }
    std::optional<int> laidOutTiles() const { return laidOutTiles_; }
    const std::unordered_map<std::string, double>& measuredRatios() const { return measured_; }
    int layoutPasses() const { return layoutPasses_; }
    WidthMotion& widthMotion();

    std::function<void()> onReload;
    std::function<void()> onRest;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void thumbnailsChanged(const std::set<std::string>& names);
    void tickAnimations();
    void configureCard(CardView& card, const std::string& id);
    bool hasWindow() const;

    QPointer<GridController> controller_;
    GridLayout layoutInfo_;
    std::vector<CardShape> shapes_;
    std::unordered_map<std::string, double> measured_;
    bool measureQueued_ = false;
    std::unordered_map<std::string, std::unique_ptr<CardView>> built_;
    std::vector<std::unique_ptr<CardView>> pool_;
    std::vector<CardView*> stack_; // built cards, backmost first
    QRectF builtWindow_;
    double laidOutWidth_ = -1;
    CardLook look_;
    std::unique_ptr<WidthMotion> widthMotion_;
    int headroomObserver_ = -1;
    std::optional<int> laidOutTiles_;
    std::optional<std::string> hovered_;
    CardState::Part hoverPart_ = CardState::Part::none;
    std::set<std::string> autoplaying_;
    bool moving_ = false;
    std::size_t made_ = 0;
    int layoutPasses_ = 0;
    QTimer frames_;
    std::shared_ptr<GridCanvas*> alive_;
};

} // namespace roza
