#include "selftest/probes/WindowCheck.h"

#include "kit/dialogs/Dialogs.h"
#include "UI/Screens/ScreenSpots.h"

#include <QWidget>

namespace roza::Checks {

std::optional<QPointF> boardRowPoint(const std::string& board, QWidget* window) {
    const auto& frames = ScreenSpots::reportedFrames();
    const auto frame = frames.find("board." + board);
    QWidget* content = Dialogs::contentView(window);
    if (frame == frames.end() || !content) return std::nullopt;
    return content->mapTo(window, frame->second.center());
}

} // namespace roza::Checks
