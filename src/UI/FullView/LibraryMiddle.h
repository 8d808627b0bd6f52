#pragma once

// The middle of the main window, between the sidebar and the item panel: the grid (the existing
// `GridView`, which keeps the grid in step with the reading, route, search and view), and, while an
// item is open, the full view over it. It attaches the viewer to the model when it first shows and
// adds the viewer's own reactions: a route change closes the full view and gives the keyboard to the
// grid; a search that the viewer's rule closes on, or a change of the view settings, closes it
// leaving the keyboard where it is. While an item is open the grid stays alive at opacity 0 and takes
// no input, so its scroll and cards survive the trip. The view-mode pill floats over the grid's
// bottom centre, 16 points up, while nothing is open and fewer than two items are picked. While the
// open board shows as its canvas, the canvas screen covers the grid (which stays laid out beneath).

#include "UI/Canvas/CanvasScreen.h"
#include "UI/FullView/FullView.h"

#include <QPointer>
#include <QWidget>

#include <string>

class QGraphicsOpacityEffect;

namespace roza {

class AppModel;
class FitPill;
class FocusStop;
class FullView;
class GridView;
class Viewer;

class LibraryMiddle : public QWidget {
    Q_OBJECT
public:
    LibraryMiddle(AppModel& model, GridView* grid, Viewer& viewer, QWidget* parent = nullptr);
    ~LibraryMiddle() override;

    GridView* grid() const { return grid_; }
    FullView* fullView() const { return full_.data(); }
    // Whether the grid layer is drawn and takes input (false while an item is open).
    bool gridLive() const;

    // The view-mode pill over the grid's bottom.
    FitPill* fitPill() const { return pill_; }

    // The open board's canvas screen, while the board shows as its canvas.
    CanvasScreen* canvasScreen() const { return canvas_.data(); }

    // The library header above the middle, shown only while no item is open.
    void setHeader(QWidget* header);

    // Taking the "grid" stop: in canvas mode the board canvas's keyboard; else the grid's, and the
    // first visible card focused when nothing is.
    void focusGrid();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fullChanged();
    // Shows the canvas screen over the grid while the open board is in canvas mode, one per board, and
    // tells the pill the board's mode.
    void canvasChanged();
    // Keeps the library under an open item out of the keys.
    void holdLibrary();
    void modelChanged(int field);
    // Shows the pill while no item is open and fewer than two are picked, and puts it in its place.
    void placePill();
    // The selection bars stand over the panels beside the middle, outside it: the grid's is not shown
    // while the full view or a board's canvas screen lies over the grid, the canvas screen's while the
    // full view lies over it.
    void coverBars();

    AppModel& model_;
    Viewer& viewer_;
    GridView* grid_;
    QGraphicsOpacityEffect* gridOpacity_;
    QPointer<FullView> full_;
    QPointer<CanvasScreen> canvas_;
    FocusStop* gridStop_ = nullptr;
    FitPill* pill_ = nullptr;
    QPointer<QWidget> header_;
    std::string query_;
    bool attached_ = false;
};

} // namespace roza
