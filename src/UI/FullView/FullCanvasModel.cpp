/*
 * Holds the zoom state of the canvas and changes it on commands, pinches and toggles. A zoom
 * action sets the new value through `setZoom` and then calls `place`, which has the view follow,
 * around a point if one is given. The setters return early when nothing changes, so `changed` is
 * not sent for nothing.
 */
#include "UI/FullView/FullCanvasModel.h"

#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/plain/ZoomMath.h"

namespace roza {

FullCanvasModel::FullCanvasModel() {
    QPointer<FullCanvasModel> self(this);
    observer_ = Command::observe([self](Command command) {
        if (!self) return;
        switch (command.value()) {
        case Command::zoomIn:
            self->stepZoom(true);
            break;
        case Command::zoomOut:
            self->stepZoom(false);
            break;
        case Command::zoomFit:
            self->fitToWindow();
            break;
        default:
            break;
        }
    });
}

FullCanvasModel::~FullCanvasModel() = default;

void FullCanvasModel::setMissing(bool missing) {
    if (missing_ == missing) return;
    missing_ = missing;
    emit changed();
}

void FullCanvasModel::setNatural(std::optional<QSizeF> natural) {
    if (natural_ == natural) return;
    natural_ = natural;
    emit changed();
}

void FullCanvasModel::setZoom(double zoom, bool fitted) {
    if (zoom_ == zoom && fitted_ == fitted) return;
    zoom_ = zoom;
    fitted_ = fitted;
    zoomPublished();
    emit changed();
}

// Does not call `place`, so a view that reports its own fit is not called back.
void FullCanvasModel::setFit(double zoom) { setZoom(zoom, true); }

void FullCanvasModel::place(std::optional<QPointF> at) {
    if (FullCanvasView* view = canvas_.data()) view->zoomChanged(at);
}

double FullCanvasModel::fitZoom() const {
    const FullCanvasView* view = canvas_.data();
    if (!natural_ || !view) return 1;
    const QSizeF visible = view->visibleSize();
    return ZoomMath::fit(visible.width(), visible.height(), natural_->width(), natural_->height());
}

void FullCanvasModel::stepZoom(bool in) {
    setZoom(ZoomMath::stepStop(in, zoom_), false);
    place(std::nullopt);
}

void FullCanvasModel::fitToWindow() {
    setZoom(fitZoom(), true);
    place(std::nullopt);
}

void FullCanvasModel::toggleActualSize(std::optional<QPointF> at) {
    // Kept because `setZoom` overwrites `fitted_`. A fitted picture goes to 1.0, and one at any
    // other zoom goes back to the fit.
    const bool wasFitted = fitted_;
    setZoom(wasFitted ? 1.0 : fitZoom(), !wasFitted);
    place(at);
}

void FullCanvasModel::pinch(double deltaY, QPointF at) {
    setZoom(ZoomMath::pinch(zoom_, deltaY), false);
    place(at);
}

void FullCanvasModel::zoomBy(double factor, QPointF at) {
    // Without this, a factor of 1 would leave the zoom as it is but still end the fitted state.
    if (factor == 1) return;
    setZoom(ZoomMath::clamp(zoom_ * factor), false);
    place(at);
}

} // namespace roza
