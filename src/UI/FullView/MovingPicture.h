#pragma once

// An animated picture moving at the size it is drawn: the file opens and its frames decode off the
// main thread, one frame at a time at the file's own delays (the grid's `FramePlayer`), each drawn to
// cover the pixel box it was loaded for. A file of one frame shows that frame still; a file that
// gives no picture tells `onFailed`, once per load. Loading the path already loaded changes nothing,
// so a redraw neither reopens the file nor restarts the animation. Main thread only.

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace roza {

class FramePlayer;

class MovingPicture : public QObject {
    Q_OBJECT
public:
    explicit MovingPicture(QObject* parent = nullptr);
    ~MovingPicture() override;

    // Plays the file at `path`, its frames drawn to cover `pixels`; nothing when that path is loaded.
    void load(const std::string& path, QSize pixels);
    // No further frame shows; the last one stays until the next load.
    void stop();

    // Told when the file gives no picture.
    std::function<void()> onFailed;

    const std::string& path() const { return path_; }
    // The frame to draw; empty before the first.
    const QImage& frame() const { return frame_; }
    // Whether the file plays (rather than showing one still frame, or nothing).
    bool moving() const { return player_ != nullptr; }
    // The playing file's frame count; 0 before it plays or when it does not.
    int frameCount() const;

signals:
    // A new frame is to be drawn.
    void changed();

private:
    std::string path_;
    QImage frame_;
    std::shared_ptr<FramePlayer> player_;
    std::uint64_t token_ = 0;
};

} // namespace roza
