#pragma once

// The drop shelf's floating panel: the 232 × 276 card inside a 312 × 360 window that leaves room
// for its shadow, with the toast under the card. It takes drops from other programs (a drag out of
// this program is refused), lights up and grows a little while one is over it, draws the fanned
// pile of what it holds with the count of the rest, the caption, the close, actions, board and send
// controls and the progress ring, all read from the shelf's model, in the desktop's light or dark.
// Its handle moves it by hand; the pile can be dragged out into other programs (what they took
// leaves the shelf) or clicked for a look at the newest file.

#include "design/Appearance.h"
#include "design/Spring.h"
#include "desktop/OverlayPanel.h"

#include <QImage>
#include <QPointer>
#include <QPointF>

#include <functional>
#include <optional>
#include <set>
#include <string>

class QMimeData;
class QPainter;
class QPixmap;
class QTimer;

namespace roza {

class ShelfModel;

class ShelfPanel : public OverlayPanel {
public:
    // `movedByHand` runs when the handle has moved the panel somewhere else.
    ShelfPanel(ShelfModel& model, std::function<void()> movedByHand);

    // The parts of the card, inside the panel.
    enum class Part { none, close, actions, grab, pile, send, board };
    static QRectF cardRect();
    static QRectF closeRect();
    static QRectF actionsRect();
    static QRectF grabRect();
    static QRectF pileRect();
    // The send pill, and the board button beside it while the shelf holds staged items.
    static QRectF sendPillRect(const ShelfModel& model);
    static QRectF boardRect(const ShelfModel& model);
    // The part under a point, as the card's controls stand for the model.
    static Part partAt(const ShelfModel& model, QPointF point);

    // Draws the card and its toast as they stand, the panel's top left at the origin, the card at
    // `scale` about its centre; `standIn` paints the card's own backdrop (renders outside the
    // panel); `hovered` is the control under the pointer.
    static void paintShelf(QPainter& painter, const ShelfModel& model, bool standIn, Part hovered = Part::none,
                           double scale = 1);

    // Scales the card about its own centre over `seconds` (0: at once) along `curve`, from the
    // scale now shown.
    void scaleCard(double scale, double seconds, TimingCurve curve = TimingCurve::dismiss());
    double cardScale() const;
    // The appearance the card draws in: the desktop's, given at every show and change.
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return appearance_; }
    Part hovered() const { return hovered_; }

    // Opens the actions menu under its button (what a click on the chevron does).
    void openActions();
    // Drags every staged item that can go out of the pile, the newest first; what the drop took
    // leaves the shelf (`dragOutEnded`, with the action the target took).
    void dragOut();
    void dragOutEnded(Qt::DropAction action);
    // While set, it takes the drag's data and picture instead of the window system and answers the
    // action the drop took (tests).
    static std::function<Qt::DropAction(const QMimeData&, const QPixmap&)>& dragPerformer();
    // The keys of the items travelling in the drag under way.
    const std::set<std::string>& going() const { return going_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHovered(Part part);
    void overChanged(bool over);
    void tickScale();

    ShelfModel& model_;
    std::function<void()> movedByHand_;
    Part hovered_ = Part::none;
    Part pressedPart_ = Part::none;
    std::optional<QPointF> pilePress_;
    std::optional<std::pair<QPoint, QPoint>> grabbed_; // the pointer and the panel when the handle was pressed
    std::set<std::string> going_;
    bool over_ = false;
    MotionValue scale_{1};
    QTimer* scaleTicker_ = nullptr;
    Appearance appearance_ = Appearance::light;
};

} // namespace roza
