// The grid canvas's motion: moving while it scrolls or lays out, at rest 0.2 s after the last step,
// and which moving pictures and videos play at rest, started a few per display frame.

#include "UI/Grid/GridCanvas.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "desktop/ReduceMotionWatch.h"
#include "kit/design/Illustration.h"
#include "model/AppModel.h"
#include "prefs/FrameHeadroom.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridNotices.h"
#include "UI/Grid/plain/GridAutoplay.h"
#include "UI/Grid/ScrollRecorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

GridRect toGrid(const QRectF& r) { return GridRect{r.x(), r.y(), r.width(), r.height()}; }

// Tells the canvas when its window comes into sight or leaves it: shown or hidden, minimised or
// restored, exposed or covered (as far as the window system reports covering).
class WindowSightEar : public QObject {
public:
    explicit WindowSightEar(GridCanvas& canvas) : QObject(&canvas), canvas_(&canvas) {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Expose && type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowStateChange)
            return false;
        if (!canvas_) return false;
        const QWidget* window = canvas_->window();
        if (window == canvas_ || (watched != window && watched != window->windowHandle())) return false;
        // The window's state is settled once the event has been handled.
        QPointer<WindowSightEar> self(this);
        MainActor::post([self] {
            if (self) self->look(kLooksAfterShow);
        });
        return false;
    }

private:
    // A window that was just shown is exposed a moment later, without a notice of its own here.
    static constexpr int kLooksAfterShow = 20;

    void look(int looksLeft) {
        if (!canvas_) return;
        const bool seen = canvas_->windowCanBeSeen();
        if (seen != canvas_->decidedWithWindowSeen()) canvas_->refreshAutoplay();
        const QWidget* window = canvas_->window();
        if (seen || looksLeft <= 0 || !window->isVisible() || window->isMinimized()) return;
        QPointer<WindowSightEar> self(this);
        QTimer::singleShot(50, this, [self, looksLeft] {
            if (self) self->look(looksLeft - 1);
        });
    }

    QPointer<GridCanvas> canvas_;
};

} // namespace

void installAutoplayObservers(GridCanvas& canvas) {
    ReduceMotionWatch::start([](std::optional<bool> reduce) {
        AutoplaySystem::setReduceMotion(reduce.value_or(false));
        // The program's own switch, which the interface's animations follow, takes the desktop's
        // answer; without one it stays as it was.
        if (reduce) IllustrationView::setReduceMotion(*reduce);
    });
    QObject::connect(&GridNotices::shared(), &GridNotices::autoplayChanged, &canvas,
                     [&canvas] { canvas.refreshAutoplay(); });
    new WindowSightEar(canvas);

    if (GridCanvas::probeStarter) {
        QPointer<GridCanvas> held(&canvas);
        MainActor::post([held] {
            if (held && GridCanvas::probeStarter) GridCanvas::probeStarter(*held);
        });
    }
}

void GridCanvas::setMotionClock(WidthMotion::Clock clock) {
    GridMotion::Hooks hooks;
    hooks.movingChanged = [this](bool moving) {
        FrameWatch& watch = FrameWatch::shared();
        if (!moving) {
            endFrameWatch();
            if (onRest) onRest();
        } else if (!watch.runOpen()) {
            watch.beginRun();
            startFrameTicker();
        }
        restyleCards();
    };
    hooks.builtFrame = [this](const std::string& id) -> std::optional<GridRect> {
        auto found = built_.find(id);
        if (found == built_.end()) return std::nullopt;
        return toGrid(found->second->frame());
    };
    hooks.visibleRect = [this] { return toGrid(visibleRect()); };
    hooks.runs = [this] {
        decidedSeen_ = windowCanBeSeen();
        GridController* c = controller_.data();
        AppModel* model = c ? c->model.data() : nullptr;
        if (!autoplayIsOn(model ? model->prefs().get() : nullptr)) return false;
        return probeAutoplayAnywhere || decidedSeen_;
    };
    hooks.candidates = [this] {
        std::vector<AutoplayCandidate> out;
        for (const auto& [id, card] : built_) {
            if (card->isHidden() || !card->item) continue;
            if (!CardView::isPlayableVideo(*card->item) && !CardView::isAnimatedPicture(*card->item)) continue;
            out.push_back({id, toGrid(card->frame())});
        }
        return out;
    };
    hooks.level = [] { return GridHeadroom::level(); };
    hooks.restate = [this](const std::string& id) { restate(id); };
    motion_ = std::make_unique<GridMotion>(std::move(hooks), std::move(clock));
}

void GridCanvas::endFrameWatch() {
    // Only a run that is open is judged: a second end would count the same frames again.
    FrameWatch& watch = FrameWatch::shared();
    if (frameTicker_) frameTicker_->stop();
    if (!watch.runOpen()) return;
    watch.finish();
}

// Stands in for the display's frame callbacks while the grid moves: a precise timer at the screen's
// refresh rate on the main thread, so that a frame the main thread could not show in time arrives late
// and counts as slow. It stops by itself once the run it serves has ended. The scroll recorder, when
// one runs, writes a line for each of these frames.
void GridCanvas::startFrameTicker() {
    double hertz = 60;
    if (const QScreen* shown = screen(); shown && shown->refreshRate() > 1) hertz = shown->refreshRate();
    frameExpected_ = 1 / hertz;
    if (!frameTicker_) {
        frameTicker_ = new QTimer(this);
        frameTicker_->setTimerType(Qt::PreciseTimer);
        connect(frameTicker_, &QTimer::timeout, this, [this] {
            if (!FrameWatch::shared().runOpen()) {
                frameTicker_->stop();
                return;
            }
            frameTicked();
        });
    }
    frameTicked();
    frameTicker_->start(std::max(1, int(std::lround(1000 / hertz))));
}

void GridCanvas::frameTicked() {
    FrameWatch::shared().frameShown(bootSeconds(), frameExpected_);
    if (ScrollRecorder* recorder = ScrollRecorder::current()) {
        // The frame this tick draws is due one frame later.
        const double now = monotonicSeconds();
        recorder->recordFrame(now, now + frameExpected_);
    }
}

void GridCanvas::restate(const std::string& id) {
    auto found = built_.find(id);
    if (found == built_.end()) return;
    found->second->applyState(look_, cardState(id));
}

bool GridCanvas::windowCanBeSeen() const {
    if (!hasWindow()) return false;
    const QWidget* shown = window();
    return shown->isVisible() && !shown->isMinimized() && shown->windowHandle()->isExposed();
}

void GridCanvas::setMoving(bool moving) { motion_->setMoving(moving); }
void GridCanvas::scrolled() { motion_->scrolled(); }
void GridCanvas::refreshAutoplay() { motion_->refresh(); }
void GridCanvas::setWantsPlaying(std::set<std::string> ids) { motion_->setWantsPlaying(std::move(ids)); }
void GridCanvas::startQueued() { motion_->startQueued(); }
bool GridCanvas::moving() const { return motion_ && motion_->moving(); }

const std::set<std::string>& GridCanvas::autoplaying() const {
    static const std::set<std::string> none;
    return motion_ ? motion_->autoplaying() : none;
}

} // namespace roza
