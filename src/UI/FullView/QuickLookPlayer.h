#pragma once

// The one player of quick-look videos: at most one plays at a time, muted and looping, for the item
// it was started for. Starting another stops the one before, so no two quick-look videos decode at
// once; the overlay's Space pauses and resumes it by item id. The film is the full view's
// `VideoState`; the quick look card draws its frames, fitted, and a pinned look lays the video's bar
// over the card's foot (without its full-screen button). Main thread only.

#include "UI/FullView/VideoBar.h"

#include <QUrl>

#include <memory>
#include <optional>
#include <string>

namespace roza {

class QuickLookPlayer {
public:
    // The one instance, made on first use and never released.
    static QuickLookPlayer& shared();

    // Stops whatever plays, then plays the video at `url` for the item `id`, muted and looping.
    VideoState& start(const std::string& id, const QUrl& url);
    // Pauses what plays and drops it.
    void stop();
    // For the loaded id: pauses a video that is not paused, else plays it, and answers true. For any
    // other id nothing changes and the answer is false.
    bool togglePlay(const std::string& id);

    const std::optional<std::string>& id() const { return id_; }
    VideoState* video() const { return video_.get(); }

private:
    std::optional<std::string> id_;
    std::unique_ptr<VideoState> video_;
};

} // namespace roza
