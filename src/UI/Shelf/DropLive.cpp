/*
 * Drives the live drag watch with one made-up pointer position and reports how the drop target
 * answered. Two timers carry the run: the first gives the program time to start, the second gives
 * the target time to react before its state is read. The report joins preference facts with the
 * centre's current shape, message and offer, then takes its picture from the same window frame
 * that it printed.
 */
#include "UI/Shelf/DropLive.h"

#include "base/Clock.h"
#include "desktop/RunEnd.h"
#include "kit/OverlaySnapshot.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Shelf/plain/DropLiveReport.h"
#include "UI/Shelf/ShelfWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace roza::DropStyleShots {

namespace {

NotchRules::Frame frameOf(const QRect& rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

void reportLive(const NotchRules::Frame& anchor, QScreen* screen, NotchCenter& center, const QString& path) {
    DropLiveReport::Facts facts = liveFacts(center);
    facts.shape = std::string(notchShapeName(center.shape()));
    facts.boxed = center.boxed();
    facts.offering = center.offeringDrop();
    if (center.message()) facts.message = center.message()->title;
    // The line gives frames in the stored form, from the main screen's bottom left.
    const QScreen* main = QGuiApplication::primaryScreen();
    const double mainHeight = main ? main->geometry().height() : screen->geometry().height();
    facts.anchor = NotchRules::flipped(anchor, mainHeight);
    facts.window = DropLiveReport::windowFrame(
        facts.anchor, NotchRules::flipped(frameOf(screen->geometry()), mainHeight), facts.boxed);
    RunEnd::say(DropLiveReport::line(facts));
    // Flipped back to desktop coordinates, which count down from the top, because the picture is
    // taken in those while the printed line keeps the upward form.
    const NotchRules::Frame window = NotchRules::flipped(facts.window, mainHeight);
    // What the screen shows there, the drop window included; a picture that cannot be made or written
    // is left out.
    OverlaySnapshot::writeScreenRect(path, QRect(int(std::lround(window.x)), int(std::lround(window.y)),
                                                 int(std::lround(window.width)), int(std::lround(window.height))));
}

void runLive(const QString& path) {
    NotchCenter& center = NotchCenter::shared();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        QCoreApplication::quit();
        return;
    }
    const NotchRules::Frame anchor = NotchWindow::notchAnchorRect(*screen);
    ShelfWatch::resetWatch();
    const QRectF frame = screen->geometry();
    ShelfWatch::dragMoved(frame.center().x(), frame.center().y(), monotonicSeconds());
    // The screen is held through a QPointer because it may be unplugged during these 1.5 s; the
    // run then quits with no line and no picture.
    QTimer::singleShot(1500, [anchor, screen = QPointer<QScreen>(screen), &center, path] {
        if (screen)
            reportLive(anchor, screen, center, path);
        else
            QCoreApplication::quit();
    });
}

} // namespace

DropLiveReport::Facts liveFacts(NotchCenter& center) {
    // What the drop target itself reads: the running store, changes not yet written included.
    const auto& read = center.services().prefs;
    // Both a missing reader and a reader that returns null lead to the load below, so the facts
    // then come from a fresh load and not from the running store.
    std::shared_ptr<Prefs> prefs = read ? read() : nullptr;
    if (!prefs) prefs = Prefs::load(Channel::current());
    return DropLiveReport::preferenceFacts(*prefs, NotchCenter::dropStyleOverride());
}

void startLive(const QString& path) {
    QTimer::singleShot(2000, [path] { runLive(path); });
}

} // namespace roza::DropStyleShots
