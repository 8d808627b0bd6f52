#pragma once

// The middle of the main window, between the sidebar and the item panel: the grid (the existing
// `GridView`, which keeps the grid in step with the reading, route, search and view), and, while an
// item is open, the full view over it. It attaches the viewer to the model when it first shows and
// adds the viewer's own reactions: a route change closes the full view and gives the keyboard to the
// grid; a search that the viewer's rule closes on, or a change of the view settings, closes it
// leaving the keyboard where it is. While an item is open the grid stays alive at opacity 0 and takes
// no input, so its scroll and cards survive the trip.

#include "UI/FullView/FullView.h"

#include <QPointer>
#include <QWidget>

#include <string>

class QGraphicsOpacityEffect;

namespace roza {

class AppModel;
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

    // Taking the "grid" stop: the grid's keyboard, and the first visible card focused when nothing is.
    void focusGrid();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fullChanged();
    void modelChanged(int field);

    AppModel& model_;
    Viewer& viewer_;
    GridView* grid_;
    QGraphicsOpacityEffect* gridOpacity_;
    QPointer<FullView> full_;
    FocusStop* gridStop_ = nullptr;
    std::string query_;
    bool attached_ = false;
};

} // namespace roza
