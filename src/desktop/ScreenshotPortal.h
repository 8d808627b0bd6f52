#pragma once

// Screenshots on a Wayland session, where no program may read the screen itself: the desktop's
// screenshot portal (org.freedesktop.portal.Screenshot on the session bus) takes the picture, asking
// the person first where the desktop wants to, and lets them pick an area or a window. Its request's
// Response signal hands back the picture's file; only the portal's own signal is heard.

#include "bridge/Capture.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class QEventLoop;

namespace roza::ScreenshotPortal {

// The portal's answer codes: taken, cancelled by the person, refused.
inline constexpr unsigned kTaken = 0;
inline constexpr unsigned kCancelled = 1;

// The request path the portal makes for a caller's unique bus name and a token:
// /org/freedesktop/portal/desktop/request/<name without ":" and "." as "_">/<token>.
QString requestPath(const QString& uniqueName, const QString& token);

// How long a portal that took the request may stay silent while the program is the one in front. A
// dialog of the desktop's (its question, its picker) takes the keyboard from the program's window, so
// the person choosing there is never cut short; a wait that long with the program in front all along
// had nothing before the person, and is ended.
inline constexpr std::chrono::milliseconds kSilentLimit = std::chrono::seconds(30);

// The largest picture file taken as a screenshot, more than the whole screens of any desk make: a
// larger file the portal names is refused at once, unread.
inline constexpr std::uint64_t kMostPictureBytes = std::uint64_t(256) << 20;

// Main thread, once at launch: follows whether the program is the active one, for the waits, and the
// size of the whole screen, to tell a shot of it.
void followProgram();
// What followProgram hears from the application (any thread).
void programActive(bool active);
// The sizes in pixels a picture of the whole screen has: each screen's and all of them together.
void screensAre(std::vector<QSize> sizes);

// Asks the portal for a picture and waits for its answer (the person takes the time they need to
// pick); area and window let the person choose, the screen is taken whole. The picture comes as PNG
// bytes, and the file the portal wrote for it is removed; a shot of the whole screen where an area or
// a window was asked for says so (the portal lets no program ask its dialog to start on an area). A
// cancel, a refusal (for an area or a window, the desktop's picker failing), a missing portal, a
// portal that stays silent for `silentLimit` while the program is in front (its request then closed),
// a file too large or one that is no picture (left where it is) is said. The desktop's dialogs stand over
// `parentWindow`, a handle as PortalParent gives it (empty: none). Off the main thread; blocks. `busAddress` is the bus
// to ask, the user's session bus when none.
Capture::Shot take(Capture::Mode mode, const QString& parentWindow,
                   const std::optional<QString>& busAddress = std::nullopt,
                   std::chrono::milliseconds silentLimit = kSilentLimit);

// Waits, in the thread it was made in, for one request's Response or for the portal to leave the bus.
class ResponseWait : public QObject {
    Q_OBJECT
public:
    explicit ResponseWait(QEventLoop& loop) : loop_(loop) {}
    std::optional<unsigned> response;
    QVariantMap results;

public slots:
    void answered(uint response, const QVariantMap& results);
    void portalGone();

private:
    QEventLoop& loop_;
};

} // namespace roza::ScreenshotPortal
