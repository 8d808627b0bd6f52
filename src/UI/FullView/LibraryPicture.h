#pragma once

// A library picture at the size it is drawn, never blocking the window: the owner lists the
// candidate files (the item's thumbnails, then its own file) and the size in points, and the
// picture asks the shared thumbnail service for them decoded at that size in display pixels. When
// nothing could be read and the last candidate is not on this machine, it shows a small "Not here
// yet" placeholder and looks again every 2 seconds, off the main thread, until the file is here.
// Answers for an older request are dropped by their request key. The owner paints it into its
// frame and repaints on `changed`. Main thread only.

#include "platform/FileHere.h"
#include "UI/Grid/Thumbnails.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace roza {

class LibraryPicture : public QObject {
    Q_OBJECT
public:
    // What the picture calls out to; checks put their own in place.
    struct Hooks {
        // Sends a request (the shared thumbnail service).
        std::function<std::shared_ptr<Thumbnails::Ticket>(const Thumbnails::Request&, Thumbnails::Completion)> request;
        // Where a file is; run off the main thread.
        std::function<FileHere::State(const std::string&)> state;
        // A picture of the first source already in memory at another size (the shared thumbnail
        // service's), shown until the one asked for arrives; none when there is none.
        std::function<std::optional<QImage>(const std::string&)> kept;
        // How long the away watch sleeps between looks.
        int watchMillis = 2000;
    };
    static Hooks systemHooks();

    explicit LibraryPicture(QObject* parent = nullptr, Hooks hooks = systemHooks());
    ~LibraryPicture() override;

    // What to show, at `size` points and `scale` pixels a point. New sources ask again from the
    // start (the placeholder goes); a new size asks again unless its request key is the one asked.
    void show(const std::vector<std::string>& sources, QSizeF size, double scale);
    // Fill the frame, cropping, rather than fit inside it.
    void setFill(bool fill) { fill_ = fill; }
    // Asks for the picture: nothing while the width is 0, nothing when the request key is the last.
    void load();

    // Told when no picture could be had.
    std::function<void()> onMissing;
    // Told the pixel size of each picture that arrives.
    std::function<void(QSize)> onLoaded;

    // The picture asked for, once it has arrived.
    const QImage& image() const { return image_; }
    // What is drawn: that picture, or until it comes, a kept picture of the same file at another size.
    const QImage& shownImage() const { return image_.isNull() ? standIn_ : image_; }
    bool away() const { return away_; }
    // The request key of the last request made; empty before the first.
    const std::string& key() const { return key_; }
    const std::vector<std::string>& sources() const { return sources_; }

    // Draws the picture in `frame` (fitted, or filling it and clipped), else the placeholder while
    // the file is away, else nothing.
    void paint(QPainter& painter, const QRectF& frame) const;

signals:
    void changed();

private:
    void received(std::optional<QImage> image, const std::string& requestKey);
    void setAway(bool away);
    void lookAgain();

    Hooks hooks_;
    std::vector<std::string> sources_;
    QSizeF size_;
    double scale_ = 1;
    bool fill_ = false;
    QImage image_;
    QImage standIn_;
    std::string key_;
    bool away_ = false;
    std::shared_ptr<Thumbnails::Ticket> ticket_;
    QTimer watch_;
    // Bumped whenever a presence answer may no longer be wanted.
    std::uint64_t looks_ = 0;
};

} // namespace roza
