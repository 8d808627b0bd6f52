#pragma once

// The zoom state of the full view's canvas for one shown item: the zoom (1 shows a pixel per
// point), whether it follows the fit rule, the media's natural size and whether its file is missing.
// The zoom commands reach it through the command bus; after each zoom change it asks its canvas view
// to place the media again, anchored so the point under the pointer (or the visible centre) stays.
// Main thread only.

#include "prefs/Command.h"
#include "UI/FullView/ZoomBarModel.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

namespace roza {

class FullCanvasView;

class FullCanvasModel : public QObject, public ZoomBarModel {
    Q_OBJECT
public:
    FullCanvasModel();
    ~FullCanvasModel() override;

    double zoom() const override { return zoom_; }
    bool isFitted() const override { return fitted_; }
    bool fitted() const { return fitted_; }
    bool missing() const { return missing_; }
    const std::optional<QSizeF>& natural() const { return natural_; }
    FullCanvasView* canvas() const { return canvas_.data(); }

    void setMissing(bool missing);
    void setNatural(std::optional<QSizeF> natural);
    // Set by the canvas view that shows the media.
    void setCanvas(FullCanvasView* canvas) { canvas_ = canvas; }
    // The canvas view's refit: the fitted zoom, without placing (the view places itself).
    void setFit(double zoom);

    // The fit zoom of the natural size in the canvas's visible area; 1 without either.
    double fitZoom() const;
    void stepZoom(bool in) override;
    void fitToWindow() override;
    void toggleActualSize(std::optional<QPointF> at) override;
    void pinch(double deltaY, QPointF at);
    void zoomBy(double factor, QPointF at);

signals:
    void changed();

private:
    void setZoom(double zoom, bool fitted);
    void place(std::optional<QPointF> at);

    double zoom_ = 1;
    bool fitted_ = true;
    bool missing_ = false;
    std::optional<QSizeF> natural_;
    QPointer<FullCanvasView> canvas_;
    CommandObserver observer_;
};

} // namespace roza
