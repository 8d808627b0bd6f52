#pragma once

// The canvas on which the full view shows one item at any zoom: a document larger than the view
// where the media is larger, scrolled by an offset of its own, on the dotted ground, with the media
// centred in it and a 1-point line round it. Command- or Control-scroll and pinching zoom at the
// pointer, dragging pans once the pointer has moved 3 points, a double-click toggles 100 % and fit,
// Space is the video's and Escape goes back to the grid. One widget; the ground, the media and its
// line are paint passes, and nothing moves unless asked.

#include "kit/design/TextStyle.h"
#include "kit/ScrollThumb.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "platform/FileHere.h"
#include "UI/FullView/DotGround.h"
#include "UI/FullView/plain/ArrivalWatch.h"
#include "UI/FullView/VideoBar.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace roza {

class FramePlayer;
class FullCanvasModel;
class FullScreenMedia;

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
    // Whether the view draws the keyboard's mark: it took the keyboard by Tab and keeps it.
    bool showsFocusMark() const { return focusMark_; }

    void zoomChanged(std::optional<QPointF> at);
    void relayout(bool refit);
    void place(std::optional<Anchor> anchor);
    // The media alone in a window of its own, full screen on this canvas's screen; again to come back.
    void toggleFullScreen();
    bool showsFullScreen() const { return fullScreen_ != nullptr; }
    // The full-screen window while it shows, and a video's bar in it.
    QWidget* fullScreenWindow() const;
    VideoBar* fullScreenBar() const;
    // Shows the item: the saved thumbnail at once and the picture decoded at full size after it, an
    // animated picture moving, a video playing with its bar, an icon, a link's cover, or a note.
    // Each load has a token; work that comes back after a newer load began is dropped.
    void load();
    // Removes what the media box shows and stops a video.
    void clear();
    void startVideo();
    // A picture of the file at `path`: `largest` pixels on its longer side, or with `ownSize` its
    // own size (3200 when the file tells none, as pages do), scaled down to 64 megapixels beyond that; none when
    // the file holds no picture or is larger than Picture::kMaxPixels. Any thread.
    struct CanvasPicture {
        QImage image;
        QSize own; // the picture's own size in pixels
    };
    static std::optional<CanvasPicture> decodeCanvasPicture(const std::filesystem::path& path, int largest,
                                                            bool ownSize);
    static constexpr double decodeMostPixels = 64.0 * 1024 * 1024;
    // A video's picture size the way it is shown (after its rotation); blocks, so off the main thread.
    static std::optional<QSize> videoDisplaySize(const std::filesystem::path& file);
    // A full decode come back: applied only while its token is current.
    void pictureDecoded(std::uint64_t token, std::optional<CanvasPicture> full, QSize preview, bool noPreview);
    void showMissing();
    void showNotHere(FileHere::State state, const std::string& path);
    // A click on the media that did not pan: plays or pauses a video.
    void click(QPointF at);

    std::uint64_t loadToken() const { return loadToken_; }
    VideoState* video() const { return video_.get(); }
    VideoBar* videoBar() const { return videoBar_.data(); }
    // The missing or not-here note shown in the media box, if any.
    QWidget* overlay() const { return overlay_.data(); }
    // The text of a video's note ("Converting video…"), if one shows.
    const std::optional<QString>& note() const { return note_; }
    bool showsIcon() const { return !icon_.isNull(); }
    bool moving() const { return moving_ != nullptr; }
    const QImage& picture() const { return picture_; }
    // What the media shows now: the video's frame, the animated picture's, else the picture.
    const QImage& shownImage() const;
    // What the view draws, in brief: unequal whenever its drawing would differ, but for the ground
    // and the scroll thumbs.
    struct Drawn {
        qint64 picture = 0;
        qint64 shown = 0;
        qint64 icon = 0;
        std::optional<QString> note;
        const QWidget* overlay = nullptr;
        QRectF box;
        QPointF offset;
        bool missing = false;
        bool operator==(const Drawn&) const = default;
    };
    Drawn drawn() const;
    const QImage& movingFrame() const { return movingFrame_; }
    const std::shared_ptr<ArrivalWatch>& watch() const { return watch_; }
    // The watcher's clock, timer and workers; checks put theirs in place.
    static std::function<ArrivalWatch::Hooks()> watchHooks;
    // Runs the load's file work off the main thread, then `then` on it; checks may put theirs in place.
    static std::function<void(std::function<void()> work, std::function<void()> then)> offMain;
    // The fitting size of what shows without a natural size: a note, an icon or the overlay.
    QSizeF overlaySize() const;
    static QSizeF noteSize(const QString& words);
    // The note's words laid out in the body style: 18-point lines, each centred.
    static TextStyle::Block noteLines(const QString& words);
    static constexpr double iconSide = 240;
    static constexpr double iconPadding = 40;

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
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Press {
        QPointF start;
        QPointF origin;
        bool moved = false;
    };
    void scrollTo(QPointF offset);
    void updateCursor();
    void paintThumbs(QPainter& painter);
    void paintMedia(QPainter& painter, const QImage& image, bool fitInside);
    void placeChildren();
    void showOverlay(QWidget* overlay);
    void stillPicture(std::uint64_t token, const std::string& path);
    void animatedPicture(std::uint64_t token, const std::string& path);

    FullCanvasModel& model_;
    LibraryItem item_;
    LibraryReading reading_;
    DotGround ground_;
    QSizeF document_;
    QRectF box_;
    QPointF offset_;
    std::optional<Press> press_;
    QImage picture_; // the still picture, a thumbnail first, or a video's poster
    QImage movingFrame_;
    QImage icon_;
    std::optional<QString> note_;
    QPointer<QWidget> overlay_;
    std::shared_ptr<FramePlayer> moving_;
    std::unique_ptr<VideoState> video_;
    QPointer<VideoBar> videoBar_;
    std::shared_ptr<ArrivalWatch> watch_;
    std::uint64_t loadToken_ = 0;
    std::shared_ptr<ScrollThumbFlash> flash_;
    QPointer<QWidget> fullScreen_; // the media alone, full screen
    bool focusMark_ = false;
};

} // namespace roza
