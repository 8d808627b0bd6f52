#pragma once

// How other parts of the window lay an overlay over its content so that nothing under it can be
// clicked: the overlay is an OverlayHostingView, and wherever it is put, a click stop of its size lies
// directly beneath it, above everything else, swallowing every press, drag, scroll and context click
// the overlay itself does not take.

#include "kit/OverlayClickStop.h"

#include <QPointer>
#include <QWidget>

namespace roza {

class OverlayHostingView : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHostingView(QWidget* parent = nullptr);
    ~OverlayHostingView() override;

    OverlayClickStop* stop() const { return stop_; }

protected:
    bool event(QEvent* event) override;

private:
    void follow();

    QPointer<OverlayClickStop> stop_;
};

} // namespace roza
