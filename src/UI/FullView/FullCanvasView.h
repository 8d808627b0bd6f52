#pragma once

// The canvas on which the full view shows one item at any zoom: a document larger than the view
// where the media is larger, scrolled by an offset of its own, on the dotted ground, with the media
// centred in it and a 1-point line round it. Command- or Control-scroll and pinching zoom at the
// pointer, dragging pans once the pointer has moved 3 points, a double-click toggles 100 % and fit,
// Space is the video's and Escape goes back to the grid. One widget; the ground, the media and its
// line are paint passes, and nothing moves unless asked.

#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/FullView/DotGround.h"
#include "UI/Kit/ScrollThumb.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace roza {

class FullCanvasModel;
class FullScreenMedia;
class Thumbnails;

class FullCanvasView : public QWidget {
    Q_OBJECT
public:
    // Where a zoom change is anchored: the point's place in the media box as fractions of its size,
    // and its distance from the visible area's top-left corner.
    struct Anchor {
        double unitX = 0.5;
        double unitY = 0.5;
        double viewX = 0;
        double viewY = 0;
    };

    FullCanvasView(LibraryItem item, LibraryReading reading, FullCanvasModel& model, QWidget* parent = nullptr);
    ~FullCanvasView() override;

    FullCanvasModel& model() const { return model_; }
    const LibraryItem& item() const { return item_; }
    // The visible area: the whole view.
    QSizeF visibleSize() const { return QSizeF(size()); }
    QSizeF documentSize() const { return document_; }
    // The media box in document coordinates, and the scroll offset of the visible area in it.
    QRectF box() const { return box_; }
    QPointF offset() const { return offset_; }
    QSizeF mediaSize() const;
    bool scrollable() const;
    bool dragging() const { return press_ && press_->moved; }
    const DotGround& ground() const { return ground_; }

    void zoomChanged(std::optional<QPointF> at);
    void relayout(bool refit);
    void place(std::optional<Anchor> anchor);
    // The media alone in a window of its own, full screen on this canvas's screen; again to come back.
    void toggleFullScreen();
    bool showsFullScreen() const { return fullScreen_ != nullptr; }
    // Sets the natural size from the item's stored size and asks for its picture.
    void load();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Press {
        QPointF start;
        QPointF origin;
        bool moved = false;
    };
    void scrollTo(QPointF offset);
    void updateCursor();
    void paintThumbs(QPainter& painter);

    FullCanvasModel& model_;
    LibraryItem item_;
    LibraryReading reading_;
    DotGround ground_;
    QSizeF document_;
    QRectF box_;
    QPointF offset_;
    std::optional<Press> press_;
    QImage picture_;
    std::shared_ptr<ScrollThumbFlash> flash_;
    QPointer<QWidget> fullScreen_; // the media alone, full screen
    bool loaded_ = false;
};

} // namespace roza
