/*
 * Draws a picker's sample of a drop style in two layers: a still picture chosen by style and look,
 * then the newest frame of a looping movie in the same look. The free functions turn a style and a
 * look into a file name, a path and the still; the class holds at most one movie for each of the
 * two styles and repaints the picker when a frame arrives. Its constructor, a change of Reduce
 * Motion, window events and a paint in a changed look all lead to `follow`, which makes, drops,
 * plays and pauses the movies.
 */
#include "UI/Drag/DropStyleClip.h"

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/Kit.h"
#include "UI/Drag/LoopingVideo.h"
#include "UI/Notch/plain/NotchRules.h"

#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <filesystem>

namespace roza::DropStyleClip {

std::string clipName(const std::string& style, bool dark) {
    return std::string("drop-") + (NotchRules::isBoxStyle(style) ? "box" : "tab") + "-" + (dark ? "dark" : "light");
}

std::optional<QString> resourcePath(const std::string& fileName) {
    const std::filesystem::path file = std::filesystem::path(Kit::resourceFolder()) / "drop-styles" / fileName;
    if (!QFileInfo::exists(QString::fromStdString(file.string()))) return std::nullopt;
    return QString::fromStdString(file.string());
}

// A missing or unreadable file gives a null image, which `paint` answers with the grey fill. The
// file is read again at each call: "box" in the dark look reads "drop-box-dark.png".
QImage still(const std::string& style, bool dark) {
    const auto path = resourcePath(clipName(style, dark) + ".png");
    if (!path) return {};
    return QImage(*path);
}

std::optional<QString> videoPath(const std::string& style, bool dark) {
    return resourcePath(clipName(style, dark) + ".mp4");
}

bool moves() { return !IllustrationView::reduceMotion() && !Kit::drawsStill() && !DesignSystem::readSnapshotFlag(); }

void paint(QPainter& painter, const QRectF& rect, const std::string& style) {
    const bool dark = Appearances::current() == Appearance::dark;
    const QImage picture = still(style, dark);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isNull())
        painter.drawImage(rect, picture);
    else
        painter.fillRect(rect, Colours::gray5.color()); // the still is missing: the grey takes its place
    painter.restore();
}

} // namespace roza::DropStyleClip

namespace roza {

namespace {

bool darkLook() { return Appearances::current() == Appearance::dark; }

} // namespace

DropStyleSamples::DropStyleSamples(QWidget* picker) : QObject(picker), picker_(picker) {
    picker->installEventFilter(this);
    // Reduce Motion turned on while the picker shows takes the movies away at once, and turned off
    // brings them back.
    connect(&IllustrationView::reduceMotionNotices(), &ReduceMotionNotices::changed, this, [this] {
        follow();
        if (picker_) picker_->update();
    });
    follow();
}

DropStyleSamples::~DropStyleSamples() = default;

// Any style but "box" falls to "tab", the same choice `clipName` makes, so the movie matches the
// still under it.
LoopingVideo* DropStyleSamples::video(const std::string& style) const {
    const auto found = videos_.find(NotchRules::isBoxStyle(style) ? "box" : "tab");
    return found == videos_.end() ? nullptr : found->second.get();
}

// The still is drawn first because a movie draws nothing until its first frame has arrived.
void DropStyleSamples::paint(QPainter& painter, const QRectF& rect, const std::string& style) {
    DropStyleClip::paint(painter, rect, style);
    // The look changed since the movies were made: the other look's come once this paint is done.
    if (darkLook() != dark_) QTimer::singleShot(0, this, [this] { follow(); });
    if (LoopingVideo* movie = video(style)) movie->paint(painter, rect);
}

// The desktop tells no program that its window is covered, so a sample pauses only when hidden or minimised.
bool DropStyleSamples::seen() const {
    // Qt counts a minimised window as visible, so minimising is asked about separately.
    return picker_ && picker_->isVisible() && window_ && window_->isVisible() && !window_->isMinimized();
}

void DropStyleSamples::follow() {
    if (!picker_) return;
    if (window_ != picker_->window()) {
        if (window_) window_->removeEventFilter(this);
        window_ = picker_->window();
        if (window_ && window_ != picker_) window_->installEventFilter(this);
    }
    const bool dark = darkLook();
    // A movie belongs to one look, so a change of look drops them all, as does a stop of motion.
    // Otherwise those already made stay and go on from where they paused.
    if (dark != dark_ || !DropStyleClip::moves()) videos_.clear();
    dark_ = dark;
    if (DropStyleClip::moves())
        for (const char* style : {"tab", "box"}) {
            if (videos_.count(style)) continue;
            const auto path = DropStyleClip::videoPath(style, dark);
            // A style with no movie file is passed over and shows its still alone.
            if (!path) continue;
            auto movie = std::make_unique<LoopingVideo>(path->toStdString());
            connect(movie.get(), &LoopingVideo::frameChanged, this, [this] {
                if (picker_) picker_->update();
            });
            videos_[style] = std::move(movie);
        }
    const bool play = seen();
    // Safe to repeat at each event: `play` returns early on a playing or failed movie, and `pause`
    // on one that is not playing.
    for (auto& [style, movie] : videos_) play ? movie->play() : movie->pause();
}

bool DropStyleSamples::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WindowStateChange:
        // After the widget has taken the change in.
        QTimer::singleShot(0, this, [this] { follow(); });
        break;
    default:
        break;
    }
    // The event is only observed, so it goes on to the picker or window as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace roza
