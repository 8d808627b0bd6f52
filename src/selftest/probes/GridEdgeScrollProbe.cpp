/*
 * Drives the grid's rubber band with made-up mouse and key events and judges the answer by reading
 * the scroll offset and the picks. One shared `Run` travels down a chain of timer steps:
 * `waitForItems`, `start`, `bottomEdge`, `letGo`, `speedRun`, `topEdge`, `sideways`, `escape`,
 * `lostRelease`, each starting the next from its last callback. The order matters: the band
 * pressed in `start` stays held through `bottomEdge` and is released only in `letGo`, and later
 * steps press a band of their own. A failed check is counted and the chain goes on; the count
 * decides the exit status.
 */
#include "selftest/probes/GridEdgeScrollProbe.h"

#include "desktop/RunEnd.h"
#include "model/AppModel.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace roza {

namespace {

void line(const std::string& text) { RunEnd::say("[edge-probe] " + text); }

// Rounds for the printed labels only; the checks compare the unrounded values.
std::string whole(double value) { return std::to_string(std::lround(value)); }

// One run: the canvas it drives and what it keeps between steps.
struct Run {
    // Becomes null when the canvas is destroyed. `after` tests it before each step, which is why
    // the steps use it without a test of their own.
    QPointer<GridCanvas> canvas;
    int failures = 0;
    int waits = 0;
    bool finished = false;
    // Scratch values handed from one timer step to the next: `p0` is the picks before the band
    // reaches the edge, `p2` the picks just before letting go, `m` an offset that must not change
    // afterwards, `a` the offset a movement is measured from. `m` and `a` are overwritten by later
    // steps, so read them before the next step starts.
    double p0 = 0, p2 = 0, m = 0, a = 0;
    std::vector<double> speeds;

    void check(const std::string& label, bool ok) {
        line(std::string(ok ? "\u2713 " : "\u2717 ") + label);
        if (!ok) ++failures;
    }
    // What the run cannot start without: its failed line, and the process ends with status 1.
    void fail(const std::string& label) {
        check(label, false);
        // Makes `after` drop any step still waiting on a timer.
        finished = true;
        QCoreApplication::exit(1);
    }
    // Ends the run as Quit does: the application returns from its loop and the process ends with
    // main's end of a run, which waits for the last writes and runs no static destructor that the
    // work still on the pools (a read of the library) may be using. No step runs after it.
    void finish() {
        if (finished) return;
        finished = true;
        // The flag is static, so it would outlast this run. `fail` need not clear it: both of its
        // calls come before `start` sets it.
        GridCanvas::probeHoldsBand = false;
        line(failures == 0 ? std::string("all passed") : std::to_string(failures) + " failed");
        QCoreApplication::exit(failures == 0 ? 0 : 1);
    }

    GridCanvas& grid() const { return *canvas; }
    // Null when the canvas has no scroll view. `h` and `w` use the result untested, so `start`
    // checks it before anything measures.
    QWidget* clip() const {
        QScrollArea* scroll = canvas->scrollView();
        return scroll ? scroll->viewport() : nullptr;
    }
    double h() const { return clip()->height(); }
    double w() const { return clip()->width(); }
    double y() const { return canvas->scrollOffset(); }
    double H() const { return canvas->height(); }
    // The largest scroll offset: a grid 3000 tall with 800 showing gives 2200. Content shorter
    // than the viewport gives 0, not a negative offset.
    double most() const { return std::max(H() - h(), 0.0); }
    AppModel* model() const {
        GridController* c = canvas->controller();
        return c ? c->model.data() : nullptr;
    }
    double picks() const {
        AppModel* m = model();
        return m ? double(m->selection().size()) : 0;
    }
    bool picked(const std::string& id) const {
        AppModel* m = model();
        return m && m->selection().count(id) > 0;
    }

    // The band's press, drag and release, handed to the canvas's own mouse handling as the window
    // would; a press on empty space is the band's.
    void press(double x, double at) const { mouse(QEvent::MouseButtonPress, {x, at}, Qt::LeftButton, Qt::LeftButton); }
    // Points are in the canvas's coordinates, not the viewport's, hence the `y()` in every caller:
    // scrolled to 500 with 800 showing, `y() + h() + 40` is 1340, which is 40 below the visible
    // edge. A move names no button of its own but reports the left one as held; without that it
    // would not be a drag.
    void drag(double x, double at) const { mouse(QEvent::MouseMove, {x, at}, Qt::NoButton, Qt::LeftButton); }
    void release(double x, double at) const {
        mouse(QEvent::MouseButtonRelease, {x, at}, Qt::LeftButton, Qt::NoButton);
    }
    void escape() const {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        // Sent straight to the canvas, so the step does not depend on which widget has the
        // keyboard.
        QCoreApplication::sendEvent(canvas, &key);
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) const {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
        // `sendEvent` returns after the canvas has handled the event, so a caller may read the
        // offset or the picks on its next line. It also takes no ownership, which lets the event
        // live on the stack.
        QCoreApplication::sendEvent(canvas, &event);
    }
    void scrollTo(double at) const { canvas->scrollTo(at); }
};

using Step = std::function<void(const std::shared_ptr<Run>&)>;

void after(const std::shared_ptr<Run>& run, int ms, Step step) {
    // The lambda's copy of `run` keeps the state alive until the timer fires, since nothing else
    // owns it between steps.
    QTimer::singleShot(ms, [run, step = std::move(step)] {
        if (run->canvas && !run->finished) step(run);
    });
}

// Waits 0.1 s at a time, at most 150 times, while `more` holds; then `then`.
void waitWhile(const std::shared_ptr<Run>& run, std::function<bool(const Run&)> more, Step then, int left = 150) {
    // Running out of tries also goes on to `then`: its check then fails on the unmet condition,
    // where waiting without a limit would hang the run. 150 tries of 100 ms make about 15 s.
    if (left <= 0 || !more(*run)) {
        then(run);
        return;
    }
    after(run, 100, [more = std::move(more), then = std::move(then), left](const std::shared_ptr<Run>& run) {
        waitWhile(run, more, then, left - 1);
    });
}

void lostRelease(const std::shared_ptr<Run>& run) {
    // Cleared before the press, because this step sends no release and expects the canvas to end
    // the scroll by itself. The earlier bands are held with the flag set.
    GridCanvas::probeHoldsBand = false;
    run->scrollTo(0);
    run->press(2, run->y() + 100);
    run->drag(run->w() - 30, run->y() + run->h() + 40);
    after(run, 300, [](const std::shared_ptr<Run>& run) {
        run->m = run->y();
        after(run, 300, [](const std::shared_ptr<Run>& run) {
            // The offset must be the same at 300 and 600 ms, and under 40: a scroll that ran on
            // for long before stopping fails too.
            run->check("a release that never arrives still ends the scroll", run->y() == run->m && run->m < 40);
            // Sent only after the check, so that it cannot be what stopped the scroll.
            run->release(run->w() - 30, run->y() + run->h() + 40);
            run->finish();
        });
    });
}

void escape(const std::shared_ptr<Run>& run) {
    // Makes the picks from before the band an empty set, so "the old picks are back" can be tested
    // as a count of 0.
    if (GridController* c = run->canvas->controller()) c->clearPicks();
    run->scrollTo(0);
    run->press(2, run->y() + 100);
    run->drag(run->w() - 30, run->y() + run->h() + 40);
    after(run, 300, [](const std::shared_ptr<Run>& run) {
        run->escape();
        // Read straight after the key was handled; any movement in the next 300 ms shows as a
        // difference.
        run->m = run->y();
        after(run, 300, [](const std::shared_ptr<Run>& run) {
            // A scroll that never started would also stand still: it must have moved before Escape.
            run->check("Escape stops the scroll", run->m > 0 && run->y() == run->m);
            run->check("Escape puts the old picks back", run->picks() == 0);
            lostRelease(run);
        });
    });
}

void sideways(const std::shared_ptr<Run>& run) {
    // Halfway down, the grid has room to scroll both ways, so standing still cannot be the end of
    // the content.
    run->scrollTo(run->most() * 0.5);
    run->m = run->y();
    run->press(2, run->y() + run->h() - 10);
    // The pointer is 10 inside the bottom edge, the same place as in the first speed run, which
    // must scroll. The difference is that this band was pressed there and has not moved down
    // towards the edge.
    run->drag(run->w() - 30, run->y() + run->h() - 10);
    after(run, 400, [](const std::shared_ptr<Run>& run) {
        run->check("a band started at the edge and moved sideways stays put", run->y() == run->m);
        run->release(run->w() - 30, run->y() + run->h() - 10);
        escape(run);
    });
}

void topEdge(const std::shared_ptr<Run>& run) {
    // Starts at the very end, so the distance scrolled up is `most() - y()`: from 2200 to 1700 is
    // 500.
    run->scrollTo(run->most());
    run->press(2, run->y() + run->h() - 100);
    // Goes through the middle of the viewport first, and only 100 ms later past the top edge.
    run->drag(run->w() - 30, run->y() + run->h() * 0.5);
    after(run, 100, [](const std::shared_ptr<Run>& run) {
        run->drag(run->w() - 30, run->y() - 40);
        after(run, 1000, [](const std::shared_ptr<Run>& run) {
            const double u = run->most() - run->y();
            run->check("held still above the top edge, it scrolled " + whole(u) + " pt up", u > 100);
            waitWhile(
                run, [](const Run& r) { return r.y() > 0.5; },
                [](const std::shared_ptr<Run>& run) {
                    run->check("it stops at the very top", run->y() < 0.5);
                    GridController* c = run->canvas->controller();
                    run->check("the first card is picked", c && !c->items.empty() && run->picked(c->items.front().id));
                    run->release(run->w() - 30, run->y() - 40);
                    sideways(run);
                });
        });
    });
}

// One of the three speed runs, `k` points past the bottom edge (negative: inside it).
void speedRun(const std::shared_ptr<Run>& run, std::size_t index) {
    static const double offsets[] = {-10, 10, 200};
    // Past the last offset the recursion ends: the three speeds are judged together and the next
    // step starts.
    if (index >= 3) {
        const double s1 = run->speeds[0], s2 = run->speeds[1], s3 = run->speeds[2];
        run->check("speed grows: " + whole(s1) + ", " + whole(s2) + ", " + whole(s3) + " pt/s",
                   s1 > 0 && s1 < s2 && s2 < s3);
        run->check("calm near the edge: " + whole(s1) + " pt/s is under a screen a second", s1 < run->h());
        topEdge(run);
        return;
    }
    const double k = offsets[index];
    // Each run starts from the top with a new band, so all three have the same way to go and none
    // inherits the speed of the one before.
    run->scrollTo(0);
    run->press(2, run->y() + 100);
    run->drag(run->w() - 30, run->y() + run->h() + k);
    after(run, 150, [index, k](const std::shared_ptr<Run>& run) {
        // The first 150 ms are left out of the measurement; the speed comes from the 400 ms after
        // them. Moving 120 in that time gives 120 / 0.4 = 300 pt/s.
        run->a = run->y();
        after(run, 400, [index, k](const std::shared_ptr<Run>& run) {
            run->speeds.push_back((run->y() - run->a) / 0.4);
            run->release(run->w() - 30, run->y() + run->h() + k);
            speedRun(run, index + 1);
        });
    });
}

void letGo(const std::shared_ptr<Run>& run) {
    // Back to the middle, so there is content left to scroll through when the band is released.
    run->scrollTo(run->most() * 0.5);
    run->a = run->y();
    // The end of the content stopped the edge clock, and a scroll moves no band: the band, still held
    // below the edge, is dragged there again so that the release has a running scroll to stop.
    run->drag(run->w() - 30, run->y() + run->h() + 40);
    after(run, 50, [](const std::shared_ptr<Run>& run) {
        run->p2 = run->picks();
        // Taken before the release: without it a scroll that never started would pass as one that
        // stopped.
        const bool scrolling = run->y() > run->a;
        run->release(run->w() - 30, run->y() + run->h() + 40);
        run->m = run->y();
        after(run, 400, [scrolling](const std::shared_ptr<Run>& run) {
            run->check("letting go stops the scroll at once", scrolling && run->y() == run->m);
            // The test for 0 keeps an empty selection from passing as one that was kept.
            run->check("letting go keeps the picks", run->p2 != 0 && run->picks() == run->p2);
            speedRun(run, 0);
        });
    });
}

void bottomEdge(const std::shared_ptr<Run>& run) {
    // No press here: this moves the band that `start` pressed 100 below the top and left held in
    // the middle.
    run->drag(run->w() - 30, run->y() + run->h() + 40);
    after(run, 1000, [](const std::shared_ptr<Run>& run) {
        const double d = run->y();
        run->check("held still past the bottom edge, it scrolled " + whole(d) + " pt in 1 s", d > 100);
        const double p1 = run->picks();
        run->check("cards that came in are picked (" + whole(run->p0) + " \u2192 " + whole(p1) + ")", run->p0 < p1);
        GridCanvas& canvas = run->grid();
        GridController* c = canvas.controller();
        const double bottom = canvas.visibleRect().bottom();
        bool nonePicked = true;
        const auto& frames = canvas.layoutInfo().frames;
        // Frames and items are matched by index, and the loop stops at the shorter list. A card
        // counts as below the edge only when its top is past the visible bottom; one that is
        // partly showing may be picked.
        for (std::size_t i = 0; c && i < frames.size() && i < c->items.size(); ++i)
            if (frames[i].minY() > bottom && run->picked(c->items[i].id)) nonePicked = false;
        run->check("nothing still below the edge is picked", nonePicked);
        waitWhile(
            run, [](const Run& r) { return r.y() < r.most() - 0.5; },
            [](const std::shared_ptr<Run>& run) {
                // Half a point of tolerance, the same as in the wait before it; a wait that ran
                // out of tries fails here.
                run->check("it stops at the end of the content", std::abs(run->y() - run->most()) < 0.5);
                GridController* c = run->canvas->controller();
                run->check("every card down to the last row is picked",
                           c && !c->items.empty() && run->picked(c->items.back().id));
                letGo(run);
            });
    });
}

void start(const std::shared_ptr<Run>& run) {
    GridCanvas& canvas = run->grid();
    QWidget* window = canvas.window();
    // A canvas that is its own window is not in the real grid window, and without a native handle
    // the flags below cannot be set.
    if (!run->clip() || window == &canvas || !window->windowHandle()) {
        run->fail("a grid with items in a window");
        return;
    }
    // Out of the user's way: nearly transparent, click-through and in front.
    window->setWindowOpacity(0.02);
    // Keeps the user's real pointer out of the window. The probe's own events still arrive, as
    // they are sent directly to the canvas.
    window->windowHandle()->setFlag(Qt::WindowTransparentForInput, true);
    window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    window->raise();
    after(run, 500, [](const std::shared_ptr<Run>& run) {
        GridCanvas& canvas = run->grid();
        GridController* c = canvas.controller();
        line(std::string("window can be seen: ") + (canvas.windowCanBeSeen() ? "true" : "false"));
        line("grid " + whole(run->H()) + " pt tall, " + whole(run->h()) + " showing, " +
             std::to_string(c ? c->items.size() : 0) + " items");
        // The scrollable distance must be more than one viewport: with 800 showing, a grid of 1600
        // fails (800 >= 800) and one of 1700 passes.
        if (run->h() >= run->H() - run->h()) {
            run->fail("the library is too short to scroll two screens");
            return;
        }
        // Set before the first press and left on until `lostRelease`, because no real mouse button
        // is down while these bands are held.
        GridCanvas::probeHoldsBand = true;
        run->scrollTo(0);
        run->press(2, run->y() + 100);
        run->drag(run->w() - 30, run->y() + run->h() * 0.5);
        after(run, 400, [](const std::shared_ptr<Run>& run) {
            run->check("in the middle of the grid nothing scrolls", run->y() == 0);
            run->p0 = run->picks();
            bottomEdge(run);
        });
    });
}

void waitForItems(const std::shared_ptr<Run>& run) {
    GridController* c = run->canvas->controller();
    // Looks every 200 ms, at most 50 times, so about 10 s. After that, or without a controller, it
    // goes on and leaves the verdict to `start`.
    if (c && c->items.empty() && run->waits < 50) {
        ++run->waits;
        after(run, 200, waitForItems);
        return;
    }
    after(run, 1500, start);
}

} // namespace

void runEdgeScrollProbe(GridCanvas& canvas) {
    auto run = std::make_shared<Run>();
    run->canvas = &canvas;
    waitForItems(run);
}

} // namespace roza
