#pragma once

// What fills the middle of the main window while the current board shows as its canvas: the canvas
// view, the empty state over an empty canvas, the zoom bar in the bottom-right corner (when the screen
// is wide enough to keep it clear of the tool bar) and, centred at the bottom, the grid's selection bar
// above the canvas tool bar. After every new reading of the library it lets the canvas model place the
// board's newly arrived items, on the next turn of the main loop (after any drop being saved has told
// its items, so they land where they were dropped); when it goes it ends any note editing and saves
// the canvas without waiting. One screen per board. Main thread only.

#include <QPointer>
#include <QWidget>

namespace roza {

class AppModel;
class BoardCanvasModel;
class BoardCanvasView;
class CanvasTools;
class EmptyStateView;
class GridController;
class SelectionBar;
class ZoomBar;

class CanvasScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kToolBarClearance = 420;

    CanvasScreen(BoardCanvasModel& canvas, GridController& grid, AppModel& model, QWidget* parent = nullptr);
    ~CanvasScreen() override;

    // The board's canvas model, none once it went.
    BoardCanvasModel* canvas() const;
    BoardCanvasView* view() const { return view_; }
    EmptyStateView* emptyState() const { return empty_; }
    ZoomBar* zoomBar() const { return zoomBar_; }
    CanvasTools* tools() const { return tools_; }
    SelectionBar* selectionBar() const { return selectionBar_; }
    // How many times the screen let the model place a reading's arrivals.
    int arrivalsPlaced() const { return arrivalsPlaced_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void readingArrived();

    QPointer<BoardCanvasModel> canvas_;
    QPointer<AppModel> model_;
    BoardCanvasView* view_;
    EmptyStateView* empty_;
    ZoomBar* zoomBar_;
    SelectionBar* selectionBar_;
    CanvasTools* tools_;
    int arrivalsPlaced_ = 0;
    bool arrivalQueued_ = false;
    // A reading that came while a drop was being saved, placed once the drop told its items.
    bool readingHeld_ = false;
};

} // namespace roza
