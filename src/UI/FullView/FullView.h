#pragma once

// The screen over the middle of the window while one item is open: the item's zoomable canvas with
// the back button in the top leading corner and the zoom bar at the bottom, a saved link's own view
// (its page or video under a bar), or a quiet page saying
// "Opening…" (no reading yet) or that the item is not in the library any more. It follows the
// viewer's items, so a reading that drops the item turns the canvas into the page and one that
// brings it back shows the canvas again. It arrives with a short scale, blur and fade.

#include "library/LibraryItem.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/ViewerParts.h"

#include "kit/design/Spring.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace roza {

class AppModel;
class BackButton;
class FullCanvasModel;
class FullCanvasView;
class LinkFullView;
class Viewer;
class ZoomBar;

class FullView : public QWidget {
    Q_OBJECT
public:
    FullView(std::string id, AppModel& model, Viewer& viewer, QWidget* parent = nullptr);
    ~FullView() override;

    const std::string& id() const { return id_; }
    FullCanvasModel& canvasModel() const { return *canvas_; }
    enum class Showing { canvas, link, page };
    Showing showing() const { return showing_; }
    FullCanvasView* canvasView() const { return canvasView_; }
    // The saved link's own view, while a link shows.
    LinkFullView* linkView() const;
    ZoomBar* zoomBar() const { return zoomBar_; }
    BackButton* backButton() const { return back_; }
    QWidget* page() const { return page_; }
    // The page's text: "Opening…" or "That item is not in the library any more.".
    QString pageText() const;
    bool arrived() const { return arrived_; }
    // Whether the arrival is being drawn over the screen (its controls stay shown beneath it), how far
    // it has come (1 once it has), and the picture of the screen its last frame was drawn from.
    bool arriving() const { return cover_ != nullptr; }
    double arrivalPart() const;
    QImage arrivalPicture() const;
    static constexpr double arrivalSeconds = 0.14;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose();
    void place();
    void arrive();
    void arrivalFrame();

    std::string id_;
    AppModel& model_;
    Viewer& viewer_;
    std::unique_ptr<FullCanvasModel> canvas_;
    Showing showing_ = Showing::page;
    std::optional<std::string> shownKey_;
    QPointer<FullCanvasView> canvasView_;
    QPointer<LinkFullView> linkView_;
    QPointer<ZoomBar> zoomBar_;
    QPointer<BackButton> back_;
    QPointer<QWidget> page_;
    bool arrived_ = false;
    // The arrival, drawn over the screen while it runs, a frame each tick of the frame clock.
    QPointer<QWidget> cover_;
    MotionValue arrival_;
    FullCanvasView::Drawn arrivalDrawn_; // what the canvas drew when the arrival's picture was taken
    QTimer arrivalTick_;
};

} // namespace roza
