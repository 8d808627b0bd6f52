#pragma once

// What the zoom bar drives: the full view's canvas model and the board canvas model both offer it.
// The bar reads the zoom and the fitted flag, and redraws when the model says either changed.

#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

namespace roza {

class ZoomBarModel {
public:
    virtual ~ZoomBarModel() = default;
    virtual double zoom() const = 0;
    virtual bool isFitted() const = 0;
    virtual void stepZoom(bool in) = 0;
    // Fitted goes to actual size, anything else back to fit; anchored at the point, or the centre.
    virtual void toggleActualSize(std::optional<QPointF> at) = 0;
    virtual void fitToWindow() = 0;

    // Called after every change of the zoom or the fitted flag, for as long as the model lives.
    void observeZoom(std::function<void()> observer) { zoomObservers_.push_back(std::move(observer)); }

protected:
    void zoomPublished() {
        for (const auto& observer : zoomObservers_) observer();
    }

private:
    std::vector<std::function<void()>> zoomObservers_;
};

} // namespace roza
