#include "selftest/probes/GridAutoplayProbe.h"

#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/plain/GridAutoplay.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

namespace roza {

namespace {

const char* yesNo(bool value) { return value ? "true" : "false"; }

void line(const std::string& text) {
    std::printf("[autoplay-probe] %s\n", text.c_str());
    std::fflush(stdout);
}

// One run: its canvas, its failures and what it keeps between steps.
struct Run {
    QPointer<GridCanvas> canvas;
    int failures = 0;
    int waitsForItems = 0;
    bool finished = false;
    JSONValue saved;
    std::set<std::string> shownBefore;

    void check(const std::string& label, bool ok) {
        line(std::string(ok ? "\u2713 " : "\u2717 ") + label);
        if (!ok) ++failures;
    }
    // Ends the run as Quit does: the application returns from its loop and the process ends with
    // main's end of a run, which waits for the last writes and runs no static destructor that the
    // work still on the pools (a read of the library) may be using. No step runs after it.
    void finish() {
        if (finished) return;
        finished = true;
        line(failures == 0 ? std::string("all passed") : std::to_string(failures) + " failed");
        QCoreApplication::exit(failures == 0 ? 0 : 1);
    }
    std::shared_ptr<Prefs> prefs() const {
        GridController* c = canvas ? canvas->controller() : nullptr;
        AppModel* model = c ? c->model.data() : nullptr;
        return model ? model->prefs() : nullptr;
    }
};

using Step = std::function<void(const std::shared_ptr<Run>&)>;

// Runs `step` after `ms` on the main thread, unless the canvas went or the run ended meanwhile.
void after(const std::shared_ptr<Run>& run, int ms, Step step) {
    QTimer::singleShot(ms, [run, step = std::move(step)] {
        if (run->canvas && !run->finished) step(run);
    });
}

std::string count(std::size_t n) { return std::to_string(n); }

bool nonePlays(const std::vector<MovingCard>& cards) {
    return std::none_of(cards.begin(), cards.end(), [](const MovingCard& c) { return c.playing; });
}

void setAutoplay(const std::shared_ptr<Run>& run, JSONValue value) {
    if (std::shared_ptr<Prefs> prefs = run->prefs()) prefs->set(PrefKeys::autoplayMedia, std::move(value));
    postAutoplayChanged();
}

void afterTurningBackOn(const std::shared_ptr<Run>& run) {
    const auto cards = GridAutoplayProbe::movingCards(*run->canvas);
    run->check("turned back on, what shows plays again",
               std::all_of(cards.begin(), cards.end(), [](const MovingCard& c) { return !c.shows || c.playing; }));
    run->finish();
}

void afterTurningOff(const std::shared_ptr<Run>& run) {
    GridCanvas& canvas = *run->canvas;
    const auto cards = GridAutoplayProbe::movingCards(canvas);
    run->check("turned off in Settings, everything stops", nonePlays(cards));
    auto shown = std::find_if(cards.begin(), cards.end(), [](const MovingCard& c) { return c.shows; });
    auto restore = [](const std::shared_ptr<Run>& run) {
        setAutoplay(run, run->saved.isNull() ? JSONValue::boolean(true) : run->saved);
        after(run, 100, afterTurningBackOn);
    };
    if (shown == cards.end()) {
        restore(run);
        return;
    }
    const std::string id = shown->id;
    canvas.setHover(id, CardState::Part::none);
    after(run, 100, [id, restore](const std::shared_ptr<Run>& run) {
        GridCanvas& canvas = *run->canvas;
        auto found = canvas.built().find(id);
        run->check("turned off, the pointer still plays the card it is on",
                   found != canvas.built().end() && found->second->isPlaying());
        canvas.setHover(std::nullopt, CardState::Part::none);
        for (const auto& [builtId, card] : canvas.built()) card->applyState(canvas.look(), canvas.cardState(builtId));
        restore(run);
    });
}

void afterScrolling(const std::shared_ptr<Run>& run) {
    const auto cards = GridAutoplayProbe::movingCards(*run->canvas);
    std::vector<MovingCard> left, cameIn, still;
    for (const MovingCard& c : cards) {
        const bool before = run->shownBefore.count(c.id) > 0;
        if (before && !c.shows)
            left.push_back(c);
        else if (!before && c.shows)
            cameIn.push_back(c);
        else if (before && c.shows)
            still.push_back(c);
    }
    run->check("scrolling: the " + count(left.size()) + " that left the screen stop at once",
               !left.empty() && nonePlays(left));
    run->check("scrolling: the " + count(cameIn.size()) + " that came in wait while it moves",
               !cameIn.empty() && nonePlays(cameIn));
    run->check("scrolling: the " + count(still.size()) + " still showing rest on their frame", nonePlays(still));
    after(run, 500, [](const std::shared_ptr<Run>& run) {
        const auto cards = GridAutoplayProbe::movingCards(*run->canvas);
        const bool anyShows = std::any_of(cards.begin(), cards.end(), [](const MovingCard& c) { return c.shows; });
        const bool allPlay =
            std::all_of(cards.begin(), cards.end(), [](const MovingCard& c) { return !c.shows || c.playing; });
        run->check("once the scroll rests, every one that shows plays", anyShows && allPlay);
        std::shared_ptr<Prefs> prefs = run->prefs();
        run->saved = prefs ? prefs->value(PrefKeys::autoplayMedia) : JSONValue();
        setAutoplay(run, JSONValue::boolean(false));
        after(run, 100, afterTurningOff);
    });
}

void look(const std::shared_ptr<Run>& run) {
    GridCanvas& canvas = *run->canvas;
    QScrollArea* scroll = canvas.scrollView();
    std::shared_ptr<Prefs> prefs = run->prefs();
    if (!scroll || !scroll->viewport() || !prefs || canvas.window() == &canvas) {
        run->check("a grid with items in a window", false);
        run->finish(); // a probe that cannot run must end, not leave the process waiting for ever
        return;
    }
    const bool seen = canvas.windowCanBeSeen();
    line(std::string("window can be seen: ") + yesNo(seen) + "; setting on: " +
         yesNo(prefs->flag(PrefKeys::autoplayMedia)) + "; Mac allows: " + yesNo(autoplayIsOn(prefs.get())));
    const auto cards = GridAutoplayProbe::movingCards(canvas);
    if (!seen) {
        run->check("a window no one can see plays nothing", nonePlays(cards));
        run->finish();
        return;
    }
    std::size_t shows = 0;
    bool showingPlay = true;
    bool othersStill = true;
    for (const MovingCard& c : cards) {
        if (c.shows) {
            ++shows;
            showingPlay = showingPlay && c.playing;
            run->shownBefore.insert(c.id);
        } else if (c.playing) {
            othersStill = false;
        }
    }
    run->check(count(shows) + " GIFs and videos show and play by themselves", shows >= 1 && showingPlay);
    run->check(count(cards.size() - shows) + " built past the screen's edge stay still", othersStill);

    const double h = scroll->viewport()->height();
    const double y = canvas.scrollOffset();
    const double H = canvas.height();
    canvas.scrollTo(std::min(std::max(H - h, 0.0), y + h));
    after(run, 40, afterScrolling);
}

void waitForItems(const std::shared_ptr<Run>& run) {
    GridController* c = run->canvas->controller();
    if (c && c->items.empty() && run->waitsForItems < 50) {
        ++run->waitsForItems;
        after(run, 200, waitForItems);
        return;
    }
    after(run, 1500, look);
}

} // namespace

namespace GridAutoplayProbe {

std::vector<MovingCard> movingCards(const GridCanvas& canvas) {
    const QRectF visible = canvas.visibleRect();
    std::vector<MovingCard> out;
    for (const auto& [id, card] : canvas.built()) {
        if (card->isHidden() || !card->item) continue;
        if (!CardView::isPlayableVideo(*card->item) && !CardView::isAnimatedPicture(*card->item)) continue;
        const QRectF meet = card->frame().intersected(visible);
        out.push_back({id, !meet.isNull() && meet.width() > 0 && meet.height() > 0, card->isPlaying()});
    }
    return out;
}

} // namespace GridAutoplayProbe

void runAutoplayProbe(GridCanvas& canvas) {
    auto run = std::make_shared<Run>();
    run->canvas = &canvas;
    waitForItems(run);
}

} // namespace roza
