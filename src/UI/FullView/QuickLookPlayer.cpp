#include "UI/FullView/QuickLookPlayer.h"

#include <QCoreApplication>
#include <QMediaPlayer>

namespace roza {

QuickLookPlayer& QuickLookPlayer::shared() {
    static QuickLookPlayer* player = [] {
        auto* made = new QuickLookPlayer;
        // The player stays, but its film goes as the application quits: its pipeline is down before
        // the windows and the application it draws for.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, [made] { made->stop(); });
        return made;
    }();
    return *player;
}

VideoState& QuickLookPlayer::start(const std::string& id, const QUrl& url) {
    stop();
    video_ = std::make_unique<VideoState>(url);
    id_ = id;
    video_->play();
    return *video_;
}

void QuickLookPlayer::stop() {
    if (video_) video_->stop();
    video_.reset();
    id_.reset();
}

bool QuickLookPlayer::togglePlay(const std::string& id) {
    if (!video_ || id_ != id) return false;
    video_->togglePlay();
    return true;
}

} // namespace roza
