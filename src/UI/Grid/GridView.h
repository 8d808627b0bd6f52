#pragma once

// The library grid as the main window places it: the grid container (through its host), or in its
// place the loading skeleton while the library is read, with a short fade under the window's top
// edge laid over it. It owns the window's grid controller and refreshes it whenever the model's
// reading, route, search or view change. Main thread only.

#include "model/plain/LibraryViewState.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace roza {

class AppModel;
class EmptyStateView;
class GridContainer;
class GridController;
class KeepOnMacCard;
class OpeningNote;
class SelectionBar;

// The bridge that makes the grid container once for its controller.
class GridHost : public QWidget {
    Q_OBJECT
public:
    explicit GridHost(GridController* controller, QWidget* parent = nullptr);
    GridContainer* container() const { return container_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GridContainer* container_;
};

// Nine placeholder tiles in the columns the grid would show, with a sheen sweeping across them.
class SkeletonGrid : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonGrid(QWidget* parent = nullptr);
    void setRoomy(bool roomy);
    bool roomy() const { return roomy_; }
    bool sweeping() const { return sweep_; }
    // Whether its frame tick runs: only while it shows and sweeps.
    bool ticking() const { return timer_ != 0; }
    // The number of columns for a width.
    static int columnsFor(double width, bool roomy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool roomy_ = false;
    bool sweep_ = false;
    int timer_ = 0;
    qint64 started_ = 0;
};

class GridView : public QWidget {
    Q_OBJECT
public:
    GridView(AppModel* model, QWidget* parent = nullptr);
    ~GridView() override;

    GridController* controller() const { return controller_.get(); }
    GridHost* host() const { return host_; }
    SkeletonGrid* skeleton() const { return skeleton_; }
    OpeningNote* openingNote() const { return openingNote_; }
    KeepOnMacCard* keepCard() const { return keepCard_; }
    SelectionBar* selectionBar() const { return selectionBar_; }
    // The empty state shown in place of the grid when the place holds no item.
    EmptyStateView* emptyState() const { return emptyState_; }
    // The main window has been shown for the first time.
    void setLaunchShown(bool shown);

    // What the grid area shows now.
    enum class Showing { nothing, grid, skeleton, openingNote, emptyState };
    Showing showing() const { return showing_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void modelChanged(int field);
    // One refresh on the next turn for every change of this one; animated when any change asked.
    void scheduleRefresh(bool animated = false);
    void update_();
    void placeOverlays();

    QPointer<AppModel> model_;
    std::unique_ptr<GridController> controller_;
    GridHost* host_;
    SkeletonGrid* skeleton_;
    OpeningNote* openingNote_;
    EmptyStateView* emptyState_;
    KeepOnMacCard* keepCard_;
    SelectionBar* selectionBar_;
    QWidget* topFade_;
    bool launchShown_ = false;
    bool refreshQueued_ = false;
    bool refreshAnimated_ = false;
    // The view the grid last read with, its colour code left out: a new code alone (a drag along the
    // hue bar inside one family) shows the same items.
    std::optional<LibraryViewState> seenView_;
    Showing showing_ = Showing::nothing;
};

} // namespace roza
