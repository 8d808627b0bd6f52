#pragma once

// Quick look over the whole window: while the viewer holds a look, a dimmed backdrop with the item
// large in a floating card, fitted to the window and never enlarged. A pinned look takes the mouse
// (a click beside the card closes it); a hover look lets every click and hover through. The card
// comes in over 0.2 s, at once under Reduce Motion and in still pictures; it leaves at once.
// Still pictures show the item's thumbnail first and its own file, decoded at the drawn size, once
// that has loaded. Main thread only.

#include "library/LibraryItem.h"
#include "UI/FullView/plain/QuickLookRules.h"
#include "UI/Grid/Thumbnails.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace roza {

class Viewer;

class QuickLookLayer : public QWidget {
public:
    QuickLookLayer(Viewer& viewer, QWidget* parent);
    ~QuickLookLayer() override;

    // The card's frame in the layer, empty while no card shows.
    QRectF cardFrame() const;
    // Whether the picture shown is the item's own file (rather than its thumbnail).
    bool showsFullPicture() const { return fullReady_; }
    const std::optional<QuickLookRules::Size>& measured() const { return measured_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void lookChanged();
    void load();
    void cancelLoads();
    QuickLookRules::Size natural() const;
    void reported(const QImage& image, bool full);
    double shownPart() const;

    Viewer& viewer_;
    std::optional<LibraryItem> item_;
    QuickLookRules::Shown shown_;
    bool pinned_ = false;
    std::optional<QuickLookRules::Size> measured_;
    bool fullReady_ = false;
    QImage thumb_;
    QImage full_;
    QImage icon_;
    std::shared_ptr<Thumbnails::Ticket> thumbTicket_;
    std::shared_ptr<Thumbnails::Ticket> fullTicket_;
    QuickLookRules::Size requested_;
    double openedAt_ = -1; // when the entrance began; below 0 when it shows in full
    QTimer tick_;
};

} // namespace roza
