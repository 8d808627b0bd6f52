/*
 * Checks the full view in two parts, both on the main thread. `rules` feeds fixed numbers to the
 * zoom, drag, neighbour and search functions, and takes one real canvas through a double-click by
 * way of the model the canvas shares with the check. `fullView` then lays out two windows that
 * never reach the screen, each with a field in the toolbar band and a page below it, waits, and
 * asks which widget lies under the field's centre.
 */
#include "base/MainActor.h"
#include "kit/design/Colours.h"
#include "kit/FirstClickWindow.h"
#include "kit/WindowDragArea.h"
#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "shell/ToolbarColumn.h"
#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/FullView.h"
#include "UI/FullView/plain/ViewerRules.h"
#include "UI/FullView/plain/ZoomMath.h"
#include "UI/FullView/Viewer.h"

#include <QHBoxLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace roza::SelfTest {

namespace {

struct ScrollEvent {
    double delta = 0;
    bool precise = false;
    bool momentum = false;
};

// A run of Command-scroll events on a zoom that starts at 1, held to 0.1…4 as the checks' canvas is.
double scrollZoom(const std::vector<ScrollEvent>& events) {
    double zoom = 1;
    for (const ScrollEvent& event : events) {
        if (event.momentum || event.delta == 0) continue;
        // The limits apply after each event, not once at the end, so a run that overshoots stays
        // at the edge and turns back from there: at 4, a factor of 1 / 1.1 gives about 3.64.
        zoom = std::clamp(zoom * ZoomMath::wheelFactor(event.precise, false, event.delta), 0.1, 4.0);
    }
    return zoom;
}

LibraryItem viewerItem(std::string id, std::string kind) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = std::move(kind);
    return item;
}

bool near(double a, double b, double within) { return std::abs(a - b) <= within; }

void rules() {
    using namespace ZoomMath;
    // In the first case each side gives up 80, so the width allows 840 / 2000 = 0.42 and the
    // height 540 / 1000 = 0.54, and the smaller wins. At 200 a quarter is 50, less than 80, which
    // leaves 100 / 150.
    check("fit keeps 80 clear on every side, a quarter of a small view at most",
          near(fit(1000, 700, 2000, 1000), (1000.0 - 160) / 2000, 1e-9) &&
              near(fit(200, 200, 150, 150), (200.0 - 100) / 150, 1e-9));
    check("fit never enlarges: 734 × 461 in a 900 × 1148 view is 100 %", fit(900, 1148, 734, 461) == 1);
    check("fit shrinks to the tighter side less the margin: 2000 × 1000 in 1000 × 400 is 24 %",
          near(fit(1000, 400, 2000, 1000), 0.24, 0.001));
    check("a portrait fits with room round it: 1240 × 1748 in 854 × 737 is 33 %",
          std::lround(fit(854, 737, 1240, 1748) * 100) == 33);
    // Fitted whole it would be 640 / 3000, about 21 %; at a ratio of 3 only the width counts, 340
    // / 1000. The next check sits at 1.59, where the height decides again: 640 / 1590.
    check(
        "a tall screenshot (h ≥ 1.6 w) fits to its width less the margin and scrolls: 1000 × 3000 in 500 × 800 is 34 %",
        near(fit(500, 800, 1000, 3000), 0.34, 0.001));
    check("just under 1.6 fits whole: 1000 × 1590 in 600 × 800",
          near(fit(600, 800, 1000, 1590), 0.4025157232704403, 0.001));
    check("fit is held to 10 %", fit(100, 100, 100000, 100000) == 0.1 && fit(400, 300, 1e6, 10) == 0.1);
    check("zoom is held to 0.1…8",
          clamp(100) == 8 && clamp(0.01) == 0.1 && pinch(8, -200) == 8 && pinch(0.1, 199) == 0.1);
    // From exactly 100 % the step goes on to the next stop rather than staying on the one it is
    // at.
    const bool upsHold = stepStop(true, 1) == 1.5 && stepStop(true, 1.2) == 1.5 && stepStop(true, 0.333) == 0.5;
    check("steps: up from 100 % is 150 %, from 120 % is 150 %, from 33 % is 50 %", upsHold);
    check("steps: down from 120 % is 100 %, and the ends hold",
          stepStop(false, 1.2) == 1 && stepStop(false, 0.1) == 0.1 && stepStop(true, 8) == 8);
    check("pinch: zoom × (1 − deltaY / 200)", near(pinch(1, -20), 1.1, 1e-12) && near(pinch(2, 50), 1.5, 1e-12));
    check("⌘-scroll: one mouse click is 10 %", near(wheelFactor(false, false, 1), 1.1, 1e-12));
    std::vector<ScrollEvent> up, down;
    for (double delta : {1, 2, 3, 4, 3, 2}) {
        up.push_back({delta, false, false});
        down.push_back({-delta, false, false});
    }
    // The deltas add up to 15, and 1.1 to the 15th is about 4.18, past the limit of 4. With the
    // first event at 1.1 and the other five held to 1.15, the product is 1.1 × 1.15⁵ ≈ 2.21, and
    // the spin down gives its inverse, 0.45.
    check("⌘-scroll: a quick mouse spin goes to about 220 %, not 400 %",
          near(scrollZoom(up), 2.21, 0.02) && near(scrollZoom(down), 0.45, 0.01));
    // These four finger events add up to 60 and carry the whole expected 1.35; the 40 that follow
    // are marked as momentum, and `scrollZoom` skips them.
    std::vector<ScrollEvent> flick = {{6, true, false}, {14, true, false}, {22, true, false}, {18, true, false}};
    for (int k = 1; k <= 40; ++k) flick.push_back({18 * std::pow(0.92, k), true, true});
    check("⌘-scroll: the glide after a flick never zooms", near(scrollZoom(flick), 1.35, 0.02));
    bool within = true;
    for (double delta = -1000; delta <= 1000; delta += 0.5) {
        const double factor = wheelFactor(true, false, delta);
        within = within && factor >= 1 / 1.15 - 1e-12 && factor <= 1.15 + 1e-12;
    }
    check("⌘-scroll: no trackpad event moves the zoom more than 15 %", within);

    // A real canvas, laid out and never shown, for the fit a double-click goes back to.
    FullCanvasModel model;
    LibraryItem picture = viewerItem("p", "image");
    picture.width = 2000;
    picture.height = 1000;
    {
        FullCanvasView canvas(picture, LibraryReading({}, Manifest{}, {}), model);
        // The size comes before `load` because the fitted zoom read just after depends on it: 1000
        // × 700 gives the 0.42 of the first fit check.
        canvas.resize(1000, 700);
        canvas.load();
        const double fitted = model.zoom();
        model.toggleActualSize(QPointF(500, 350));
        const bool actual = model.zoom() == 1 && !model.fitted();
        // Stepping away from 100 % first shows that the second toggle returns to the fit from a
        // zoom that is neither fitted nor actual size.
        model.stepZoom(true);
        model.toggleActualSize(QPointF(500, 350));
        check("double-click: fitted goes to 100 %, otherwise back to fit",
              near(fitted, 0.42, 1e-9) && actual && model.fitted() && near(model.zoom(), fitted, 1e-9));
    }
    // Distance is measured along the straight line: (2, 2) is about 2.83 and holds still, (2.2,
    // 2.2) is about 3.11 and pans, and exactly 3 is enough.
    check("a drag pans only after 3 points", !dragPans(2, 2) && dragPans(3, 0) && dragPans(2.2, 2.2));
    check("the bar reads 33 %, 100 %, 800 %",
          percentText(0.333) == "33%" && percentText(1) == "100%" && percentText(8) == "800%");

    const std::vector<LibraryItem> shown = {viewerItem("a", "image"), viewerItem("b", "font"), viewerItem("c", "image"),
                                            viewerItem("d", "video"), viewerItem("e", "link")};
    using ViewerRules::neighbour;
    check("→ skips a font", neighbour("a", shown, true) == std::optional<std::string>("c"));
    check("→ to the last, then stops (no wrap)",
          neighbour("d", shown, true) == std::optional<std::string>("e") && !neighbour("e", shown, true));
    check("← steps back the same way and stops at the start",
          neighbour("d", shown, false) == std::optional<std::string>("c") && !neighbour("a", shown, false));
    check("an id no longer shown goes nowhere", !neighbour("z", shown, true));
    check("typing a search over the full view closes it",
          ViewerRules::searchCloses("", "p") && ViewerRules::searchCloses("p", "po"));
    check("clearing the search, or only spaces, keeps it open", !ViewerRules::searchCloses("po", "") &&
                                                                    !ViewerRules::searchCloses("", "  ") &&
                                                                    !ViewerRules::searchCloses("po", "po"));
}

// The window of the click checks: 1280 × 800, shown off the screen, holding the shell's own
// toolbar column with a stand-in for the search field in its band and the page under it.
struct Probe {
    std::unique_ptr<FirstClickWindow> window;
    // Belongs to the window's widget tree, so it is valid only while `window` lives.
    QWidget* field = nullptr;
};

Probe barFieldProbe(QWidget* page) {
    Probe probe;
    probe.window = std::make_unique<FirstClickWindow>();
    probe.window->setAttribute(Qt::WA_DontShowOnScreen);
    probe.window->resize(1280, 800);
    auto* column = new ToolbarColumn;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 0, 0);
    probe.field = new QWidget;
    probe.field->setFixedSize(240, 36);
    row->addWidget(probe.field, 0, Qt::AlignVCenter);
    row->addStretch(1);
    static_cast<QBoxLayout*>(column->bar()->layout())->addLayout(row);
    auto* padding = new QVBoxLayout;
    padding->setContentsMargins(12, 0, 12, 12);
    padding->addWidget(page);
    static_cast<QBoxLayout*>(column->page()->layout())->addLayout(padding);
    probe.window->setCentralWidget(column);
    probe.window->show(); // off the screen; showing lays the column out
    return probe;
}

// Hit-tests rather than clicks: `childAt` gives the innermost visible child at the point, so a
// page lying over the band would be returned in the field's place. A child of the field counts as
// the field, and no child at all counts as a miss.
bool fieldTakesClick(const Probe& probe) {
    const QPoint centre = probe.field->mapTo(probe.window.get(), probe.field->rect().center());
    QWidget* hit = probe.window->childAt(centre);
    return hit && (hit == probe.field || probe.field->isAncestorOf(hit));
}

// A page filled with the stage colour, as a saved link's page is.
class ColourPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Colours::stageBackground.color());
    }
};

} // namespace

void fullView() {
    MainActor::run(rules);

    std::filesystem::path prefsFile;
    std::shared_ptr<AppModel> model;
    std::shared_ptr<Probe> first, second;
    MainActor::run([&] {
        prefsFile = Places::temporary() / ("roza-selftest-fullview-" +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".json");
        model = std::make_shared<AppModel>(Prefs::open(prefsFile));
        first = std::make_shared<Probe>(barFieldProbe(new FullView("gone", *model, Viewer::shared())));
        second = std::make_shared<Probe>(barFieldProbe(new ColourPage));
    });
    // Sleeps outside both runs, which leaves the main thread free to handle queued layout and
    // paint events before the hit test.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MainActor::run([&] {
        check("the bar's search field takes its click over the full view's \"not in the library\" page",
              fieldTakesClick(*first));
        check("…and over a saved link's page (a page filled with a colour)", fieldTakesClick(*second));
        // The pages go before the model, since `FullView` was given it by reference, and they go
        // here because widgets must be destroyed on the main thread.
        first.reset();
        second.reset();
        model.reset();
    });
}

} // namespace roza::SelfTest
