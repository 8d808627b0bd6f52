#include "selftest/probes/GridAutoplayProbe.h"

#include "desktop/RunEnd.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/plain/GridAutoplay.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace roza {

namespace {

const char* yesNo(bool value) { return value ? "true" : "false"; }

void line(const std::string& text) { RunEnd::say("[autoplay-probe] " + text); }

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
        line(failures == 0 ? std::string("all passed") : std::to_string(failures) + " failed");
        finished = true;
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

// Runs `step` once `ready` holds, testing it every 0.1 s, or once SelfTest::kPatience seconds have
// passed without it; not at all when the canvas went or the run ended meanwhile. The grid starts its
// cards a batch per frame and each start's own work runs on the main thread, so on a loaded machine the
// last may start well after a fixed pause: a check of what plays waits for it to play and judges what it
// saw at the end.
void once(const std::shared_ptr<Run>& run, std::function<bool(const std::shared_ptr<Run>&)> ready, Step step) {
    const auto going = [run] { return !run->canvas || run->finished; };
    SelfTest::whenHolds([run, going, ready = std::move(ready)] { return going() || ready(run); }, SelfTest::kPatience,
                        [run, going, step = std::move(step)] {
                            if (!going()) step(run);
                        });
}

std::string count(std::size_t n) { return std::to_string(n); }

bool nonePlays(const std::vector<MovingCard>& cards) {
    return std::none_of(cards.begin(), cards.end(), [](const MovingCard& c) { return c.playing; });
}

bool everyShownPlays(const std::vector<MovingCard>& cards) {
    return std::all_of(cards.begin(), cards.end(), [](const MovingCard& c) { return !c.shows || c.playing; });
}

bool everyShownPlays(const std::shared_ptr<Run>& run) {
    return everyShownPlays(GridAutoplayProbe::movingCards(*run->canvas));
}

// After a check that failed, a line of its own under it with the ids of the cards that show and do
// not play; the check's line keeps its label as it is.
void tellStillShown(const std::vector<MovingCard>& cards) {
    std::string ids;
    for (const MovingCard& c : cards)
        if (c.shows && !c.playing) ids += (ids.empty() ? "" : ", ") + c.id;
    if (!ids.empty()) line("  still: " + ids);
}

void setAutoplay(const std::shared_ptr<Run>& run, JSONValue value) {
    if (std::shared_ptr<Prefs> prefs = run->prefs()) prefs->set(PrefKeys::autoplayMedia, std::move(value));
    postAutoplayChanged();
}

void afterTurningBackOn(const std::shared_ptr<Run>& run) {
    const auto cards = GridAutoplayProbe::movingCards(*run->canvas);
    const bool allPlay = everyShownPlays(cards);
    run->check("turned back on, what shows plays again", allPlay);
    if (!allPlay) tellStillShown(cards);
    run->finish();
}

void afterTurningOff(const std::shared_ptr<Run>& run) {
    GridCanvas& canvas = *run->canvas;
    const auto cards = GridAutoplayProbe::movingCards(canvas);
    run->check("turned off in Settings, everything stops", nonePlays(cards));
    auto shown = std::find_if(cards.begin(), cards.end(), [](const MovingCard& c) { return c.shows; });
    auto restore = [](const std::shared_ptr<Run>& run) {
        setAutoplay(run, run->saved.isNull() ? JSONValue::boolean(true) : run->saved);
        after(run, 100, [](const std::shared_ptr<Run>& run) {
            once(
                run, [](const std::shared_ptr<Run>& run) { return everyShownPlays(run); }, afterTurningBackOn);
        });
    };
    if (shown == cards.end()) {
        restore(run);
        return;
    }
    const std::string id = shown->id;
    canvas.setHover(id, CardState::Part::none);
    const auto pointedPlays = [id](const std::shared_ptr<Run>& run) {
        auto found = run->canvas->built().find(id);
        return found != run->canvas->built().end() && found->second->isPlaying();
    };
    after(run, 100, [pointedPlays, id, restore](const std::shared_ptr<Run>& run) {
        once(run, pointedPlays, [id, restore](const std::shared_ptr<Run>& run) {
            GridCanvas& canvas = *run->canvas;
            auto found = canvas.built().find(id);
            run->check("turned off, the pointer still plays the card it is on",
                       found != canvas.built().end() && found->second->isPlaying());
            canvas.setHover(std::nullopt, CardState::Part::none);
            for (const auto& [builtId, card] : canvas.built())
                card->applyState(canvas.look(), canvas.cardState(builtId));
            restore(run);
        });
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
    const auto rested = [](const std::shared_ptr<Run>& run) { return !run->canvas->moving() && everyShownPlays(run); };
    after(run, 500, [rested](const std::shared_ptr<Run>& run) {
        once(run, rested, [](const std::shared_ptr<Run>& run) {
            const auto cards = GridAutoplayProbe::movingCards(*run->canvas);
            const bool anyShows = std::any_of(cards.begin(), cards.end(), [](const MovingCard& c) { return c.shows; });
            const bool allPlay = everyShownPlays(cards);
            run->check("once the scroll rests, every one that shows plays", anyShows && allPlay);
            if (!allPlay) tellStillShown(cards);
            std::shared_ptr<Prefs> prefs = run->prefs();
            run->saved = prefs ? prefs->value(PrefKeys::autoplayMedia) : JSONValue();
            setAutoplay(run, JSONValue::boolean(false));
            after(run, 100, afterTurningOff);
        });
    });
}

void look(const std::shared_ptr<Run>& run) {
    GridCanvas& canvas = *run->canvas;
    QScrollArea* scroll = canvas.scrollView();
    std::shared_ptr<Prefs> prefs = run->prefs();
    if (!scroll || !scroll->viewport() || !prefs || canvas.window() == &canvas) {
        // A probe that cannot start says why and stops; the application goes on running.
        run->check("a grid with items in a window", false);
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
