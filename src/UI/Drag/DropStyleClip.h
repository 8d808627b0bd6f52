#pragma once

// The sample of a drop style ("tab", "box") for the pickers of the welcome and the settings: the
// still picture of the style in the light or dark look from the resources' "drop-styles" folder,
// stretched to the frame, with the style's movie of the same look playing over it (muted, looping)
// while the picker shows. Under Reduce Motion and in snapshot runs the still shows alone; without a
// still a grey fill takes its place, under the movie when there is one. scripts/make-drop-styles
// films the stills and movies.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QWidget;

namespace roza::DropStyleClip {

// "drop-" + ("box" for exactly "box", else "tab") + "-" + ("dark" or "light").
std::string clipName(const std::string& style, bool dark);
// The resource at "drop-styles/<name>" when the file is there.
std::optional<QString> resourcePath(const std::string& fileName);
QImage still(const std::string& style, bool dark);
// The movie of the style in that look, when the resources carry it.
std::optional<QString> videoPath(const std::string& style, bool dark);
// Whether samples move: not under Reduce Motion, nor in a snapshot run (stable pictures).
bool moves();

// Draws the still sample into `rect` in the appearance in force.
void paint(QPainter& painter, const QRectF& rect, const std::string& style);

} // namespace roza::DropStyleClip

namespace roza {

class LoopingVideo;

// The moving samples of one picker: each style's movie in the look in force, played while the picker
// shows in a visible window that is not minimised, and paused otherwise. No movie is made while
// samples do not move. Owned by the picker (its parent).
class DropStyleSamples : public QObject {
public:
    explicit DropStyleSamples(QWidget* picker);
    ~DropStyleSamples() override;

    // The still, then the newest frame of the style's movie over it.
    void paint(QPainter& painter, const QRectF& rect, const std::string& style);
    // The style's movie while there is one ("box", or "tab" for any other style).
    LoopingVideo* video(const std::string& style) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the movies of the look in force (none when samples do not move), then plays or pauses them.
    void follow();
    bool seen() const;

    QPointer<QWidget> picker_;
    QPointer<QWidget> window_;
    bool dark_ = false;
    std::map<std::string, std::unique_ptr<LoopingVideo>> videos_;
};

} // namespace roza
