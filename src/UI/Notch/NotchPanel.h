#pragma once

// The notch window: a frameless, translucent, always-on-top top-level window of 380 x 140 points
// that never takes focus or activates the program, centred at the top of the screen. It draws what
// the notch centre publishes (the pill arriving, changing and leaving under its springs), presses
// Undo, and takes a drop while a notice shows. While nothing shows, clicks and drags pass through it.

#include "desktop/OverlayPanel.h"
#include "kit/design/Spring.h"
#include "kit/PaintedParts.h"
#include "UI/Grid/Thumbnails.h"
#include "UI/Notch/plain/NotchCenter.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QMimeData;

namespace roza {

class NotchPanel : public OverlayPanel {
public:
    // `onDrop` takes a drop's data while a notice shows.
    NotchPanel(NotchCenter& center, std::function<void(const QMimeData&)> onDrop);

    // Centres the window at the top of the screen the program's window is on (else the primary one),
    // or of the main window that holds it; a desktop screen has no cutout, so it hangs from the top
    // edge.
    void place();
    // Gives the window the frame the centre chose (none: it keeps its frame).
    void place(const std::optional<NotchCenter::Placement>& placement);
    // Lets the pointer reach the window, or pass through it.
    void takeMouse(bool take);
    // Whether what it draws has come to rest (no arrival, width, cross-fade or lift still moving).
    bool settled() const { return !frames_.isActive(); }
    // Draws `picture` as the shown message's picture (the snapshot runs' sample, which has no file).
    void showPicture(const QImage& picture);
    // The shape of a notice still leaving while one of another shape comes in (the pill and the
    // drop box each go and come by their own transition), if any.
    std::optional<NotchShape> departingShape() const;
    // Where the pill's top centre is drawn now: its top offset moves while it changes between the
    // tab and the glass.
    QPointF pillTop() const;

    // What a screen reader finds of `message` drawn as `shape` with its top centre at `topCentre`,
    // `width` wide: the notice's words over its pill (or the drop box), and Undo where the pill shows
    // it (pressing nothing: the window gives Undo its press).
    static std::vector<PaintedPart> partsOf(const NotchMessage& message, NotchShape shape, QPointF topCentre,
                                            double width);

    // The drag types it takes a drop of (file addresses, addresses, HTML, text, TIFF, PNG), and whether
    // a drag's data offers one of them.
    static const std::vector<std::string_view>& dragTypes();
    static bool takesDrag(const QMimeData* data);

    // The arrival spring of notices and the leaving spring.
    static SpringCurve arrivalSpring() { return {0.46, 0.74}; }
    static SpringCurve leavingSpring() { return {0.34, 0.96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The shown message's parts, Undo pressing the centre's undo.
    std::vector<PaintedPart> accessibleParts();
    void follow(NotchCenter::Motion motion);
    void tick();
    // Starts the Undo fill's glide toward the hover state.
    void lightUndo();
    bool overUndo(const QPointF& point) const;
    // Shows the picture of the file, decoded off the main thread by the thumbnail service at the
    // size the pill draws it; until it comes (or when there is none) the pill has no picture.
    void loadPicture(const std::optional<std::filesystem::path>& file);

    NotchCenter& center_;
    std::function<void(const QMimeData&)> onDrop_;
    // What is drawn: the message (kept while it leaves), the one it replaced (fading out), and the
    // springs of the arrival, the width and the cross-fade.
    std::optional<NotchMessage> drawn_;
    std::optional<NotchMessage> previous_;
    NotchShape drawnShape_ = NotchShape::notch;
    // A notice of the other kind of body (pill or box) that was showing when this one came, drawn
    // under it through its own removal.
    struct Departing {
        NotchMessage message;
        NotchShape shape;
        double width;
        QImage thumb;
        MotionValue progress;
    };
    std::optional<Departing> departing_;
    MotionValue glass_{0}; // the tab (0) or the glass (1); moves while the pill changes between them
    QImage thumb_;
    std::shared_ptr<Thumbnails::Ticket> thumbTicket_;
    bool leaving_ = false;
    MotionValue progress_{0};
    MotionValue width_{220};
    MotionValue fade_{1};
    MotionValue over_{0};    // the drop box's lift while a drag is over it
    MotionValue undoLit_{0}; // Undo's fill turning to its hovered one
    bool undoHover_ = false;
    bool undoPressed_ = false;
    QTimer frames_;
};

} // namespace roza
