#pragma once

// The panel's first row for one item: its picture in a rounded grey well with a capsule badge naming
// its format. A video carries a play disc and opens in the full view when its picture is clicked; an
// animated picture plays its own frames (`MovingPicture`) while autoplay is allowed and the panel shows;
// an icon sits on a plain tile; a link's cover spans the width. Light objects the column paints;
// `changed` asks it to paint again. Main thread only.

#include "kit/Fade.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/FullView/LibraryPicture.h"
#include "UI/FullView/MovingPicture.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace roza {

// The capsule badge over a picture: the text upper-cased in "caption", white on the picture scrim.
struct KindBadge {
    QString text;
    QSizeF size() const;
    void paint(QPainter& painter, QPointF topLeft) const;
};

// The round play mark of a video: 40 points, the play glyph in the middle; 1.06 times while hovered.
struct PlayDisc {
    static constexpr double side = 40;
    void paint(QPainter& painter, QPointF centre, double scale) const;
};

class PictureWell {
public:
    static constexpr double corner = 8;
    static constexpr double areaCorner = 6;
    static constexpr double iconSide = 56;

    explicit PictureWell(std::function<void()> changed);
    ~PictureWell();

    // The item, its reading and the well's width; the picture is asked for at `scale`.
    void show(const LibraryItem& item, const LibraryReading& reading, double width, double scale);
    // The window turned light or dark: an icon, drawn in the window's ink, is drawn again.
    void appearanceChanged();
    // Whether the item's own frames may run now: autoplay allowed and the panel shown.
    void setMoving(bool allowedAndShown);
    // The pointer over the video's picture; the disc grows over 0.08 s (`animating` meanwhile).
    void setDiscHover(bool hover);
    bool animating() const;

    const std::optional<LibraryItem>& item() const { return item_; }
    double width() const { return width_; }
    double height() const;
    // The picture area inside the well (the cover's whole well for a link).
    QRectF pictureArea() const;
    // Where a click opens the full view: a video's picture area; none for other kinds.
    std::optional<QRectF> playArea() const;
    bool playing() const { return gif_ != nullptr && !failed_; }
    bool failed() const { return failed_; }
    const MovingPicture* moving() const { return gif_.get(); }

    // Paints the well with its top-leading corner at `origin`.
    void paint(QPainter& painter, QPointF origin) const;

private:
    bool animatedImage() const;
    void drawIcon();
    void startFrames();
    void stopFrames();

    std::function<void()> changed_;
    std::optional<LibraryItem> item_;
    std::filesystem::path file_;
    double width_ = 0;
    double scale_ = 1;
    bool moving_ = false;
    bool failed_ = false;
    QString badge_;
    LibraryPicture picture_;
    QImage icon_;
    std::unique_ptr<MovingPicture> gif_;
    Fade disc_; // the hover: the disc grows to 1.06 of its size
};

} // namespace roza
