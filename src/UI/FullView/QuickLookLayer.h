#pragma once

// Quick look over the whole window: while the viewer holds a look, a dimmed backdrop with the item
// large in a floating card, fitted to the window and never enlarged, and its caption at the foot. A
// pinned look takes the mouse (a click beside the card closes it) and is a modal element for
// assistive technologies; a hover look lets every click and hover through. The card comes in over
// 0.2 s (fading, turning upright, growing and sharpening), at once under Reduce Motion and in still
// pictures; it leaves at once. Still pictures show the item's thumbnail first and its own file,
// decoded at the drawn size, once that has loaded; animated pictures move; videos play muted and
// looping through the one quick-look player. Main thread only.

#include "kit/design/Appearance.h"
#include "kit/design/TextStyle.h"
#include "library/LibraryItem.h"
#include "UI/FullView/plain/QuickLookRules.h"
#include "UI/FullView/VideoBar.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class LibraryPicture;
class MovingPicture;
class QuickLookFace;
class Viewer;

class QuickLookLayer : public QWidget {
public:
    QuickLookLayer(Viewer& viewer, QWidget* parent);
    ~QuickLookLayer() override;

    // The card's frame in the layer, empty while no card shows.
    QRectF cardFrame() const;
    // The caption's capsule in the layer, empty while nothing shows.
    QRectF captionFrame() const;
    // The caption as drawn: cut with an ellipsis to fit 70 % of the window's width.
    QString captionText() const;
    // Whether the picture shown is the item's own file (rather than its thumbnail).
    bool showsFullPicture() const { return fullReady_; }
    const std::optional<QuickLookRules::Size>& measured() const { return measured_; }
    const std::optional<LibraryItem>& item() const { return item_; }
    bool pinned() const { return pinned_; }
    // The pictures of the card, none while the item shows none of that kind.
    const LibraryPicture* thumbnailPicture() const { return under_.get(); }
    const LibraryPicture* fullPicture() const { return over_.get(); }
    const MovingPicture* movingPicture() const { return moving_.get(); }
    // What a frame draws beyond the plain backdrop: the card with its shadow, and the caption.
    QRegion drawnArea() const;
    // What the layer has asked to be drawn again since it was last painted.
    const QRegion& askedArea() const { return asked_; }
    // How far the entrance has come, 0 to 1.
    double shownPart() const;
    // The bytes the entrance's pictures hold (the card's, the frame's and the window's under the
    // layer); none once it has ended or the look has closed.
    std::size_t entranceBytes() const;
    // The part of the card an opaque picture hides, painted by a widget of its own so the window
    // draws nothing under it when the picture changes; empty while it is hidden.
    QRect faceFrame() const;
    // The playback controls over a playing video's card, while a pinned look shows it in full.
    VideoBar* videoBar() const { return videoBar_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class QuickLookFace;
    void lookChanged();
    void itemChanged();
    void startContent();
    void place();
    void measureVideo();
    void stopVideo();
    // Takes the video bar away, once the event it may be running in has returned.
    void dropVideoBar();
    // Puts the video's controls over the card's foot, or takes them away when no pinned look shows a
    // playing video in full (a hover look takes no clicks; the entrance moves the card).
    void placeVideoBar();
    QuickLookRules::Size natural() const;
    void reported(QSize size, bool full);
    double fullOpacity() const;
    // The card with its shadow and content; the shadow and the card's fill only within `within`,
    // when given (the area a paint event asks for), and never under `covered` (coveredArea()); the
    // picture not under `faced`, where the face draws it.
    void paintCard(QPainter& painter, const QRectF& card, const QRegion& covered, const QRegion* within = nullptr,
                   const QRect& faced = {});
    void paintSurface(QPainter& painter, const QRectF& card, const QRegion& covered, const QRegion* within);
    void paintContent(QPainter& painter, const QRectF& card, const QRect& faced = {});
    // The picture paintContent draws last and whole, if any.
    const QImage* topPicture() const;
    // The whole points of the card that picture hides, if it is opaque: nothing drawn under them
    // shows, so neither the backdrop nor the card's shadow and fill are drawn there.
    QRegion coveredArea(const QRectF& card) const;
    void paintCaption(QPainter& painter);
    // A frame of the entrance, `part` of the way in: the whole layer.
    void paintEntrance(QPainter& painter, const QRectF& card, double part);
    // The card with its shadow as that frame draws it, upright (entrance_.area in the layer); none when
    // it could not be made.
    QImage entrancePicture(const QRectF& card, double part);
    // The card with its shadow, the part `area` of the layer, at `scale` pixels a point.
    QImage cardPicture(const QRectF& area, const QRectF& card, double scale);
    // The caption as drawn, laid out again only when its words or its room change.
    struct Caption {
        std::string words; // the whole caption
        double room = -1;  // the width it was cut to
        QString text;      // cut with an ellipsis to fit
        double textWidth = 0;
        std::optional<TextStyle::Line> line; // the text laid out once, drawn at every paint
    };
    const Caption& caption() const;
    // The window's pixels under the layer as they are now, the layer hidden; none while it shows.
    QImage windowUnderneath() const;
    // While the entrance runs, the layer draws the window's pixels under it from this picture rather
    // than the window drawing them again each frame; none outside the entrance.
    void setUnderneath(QImage picture);
    // Lets go of every picture the entrance drew from, what lies under the layer included.
    void dropEntrancePictures();
    // Something the card shows changed: a repaint, and the entrance's picture of the card is stale.
    void contentChanged();
    // Repaints what was drawn last and what is to be drawn now.
    void redrawAreas();
    // Shows the face over what an opaque picture hides now, or hides it; repaints it within `area`.
    void placeFace(const QRegion& area);
    // update(), remembering what was asked.
    void redraw(const QRegion& area);

    Viewer& viewer_;
    std::optional<LibraryItem> item_;
    QuickLookRules::Shown shown_;
    bool pinned_ = false;
    std::optional<QuickLookRules::Size> measured_;
    bool fullReady_ = false;
    bool itemPainted_ = false;        // a frame has shown the item
    std::string file_;                // the item's own file, empty without one
    std::vector<std::string> thumbs_; // its listed thumbnails, or a link's cover
    std::unique_ptr<LibraryPicture> under_;
    std::unique_ptr<LibraryPicture> over_;
    std::unique_ptr<MovingPicture> moving_;
    QImage icon_;
    std::uint64_t itemToken_ = 0; // bumped with each item, so late answers for another are dropped
    double openedAt_ = -1;        // when the entrance began; below 0 when it shows in full
    double fullAt_ = -1;          // when the full picture began to fade in; below 0 once it shows
    QTimer tick_;
    QRegion drawn_;               // drawnArea() when the layer was last painted
    QRectF drawnCard_;            // cardFrame() then
    QRectF drawnCaption_;         // captionFrame() then
    QRegion asked_;               // what update() was given since
    QuickLookFace* face_;         // a child: the card's middle under an opaque picture
    QPointer<VideoBar> videoBar_; // a child over the face, for the video it was made for
    QPointer<VideoState> barFor_;
    QImage underneath_; // what lies under the layer, while the entrance runs
    mutable Caption caption_;
    // The card's shadow and fill for its size, drawn once.
    struct Surface {
        QImage image;
        QSizeF size;
        double dpr = 0;
        Appearance appearance{};
    } surface_;
    // The card drawn for the entrance's frames (with its shadow, at one pixel a point and at half that
    // for the blur, and at the screen's scale once the last frames need it), drawn again only when
    // what it shows changes.
    struct Entrance {
        QRectF area;
        QImage sharp, one, half;
        bool stale = true;
        QImage frame; // the frame being drawn, in the window's pixels
    } entrance_;
};

} // namespace roza
