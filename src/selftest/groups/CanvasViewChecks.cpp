// The canvas group's checks of the canvas view's parts: the camera arithmetic and the layout of
// arriving pictures (off the main thread), a mark view's look update and a picture card's shadow
// close up and far out (on the main actor).

#include "platform/Places.h"
#include "selftest/groups/CanvasGroup.h"

#include "boards/ArrivalLayout.h"
#include "boards/CanvasCamera.h"
#include "library/LibraryReading.h"
#include "selftest/Fixtures.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/CardView.h"

#include <QWidget>

#include <cmath>
#include <vector>

namespace roza::SelfTest {

namespace {

using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;

// The bound is absolute and inclusive. A NaN on either side compares false, so broken arithmetic
// fails the check.
bool near(double a, double b, double tolerance = 1e-9) { return std::abs(a - b) <= tolerance; }

// Strict comparisons: frames that merely share an edge do not count as overlapping.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

} // namespace

void canvasCamera() {
    const CanvasCamera camera{{37.5, -120}, 0.8};
    const Point canvasPoint{123.4, -56.7};
    const Point back = camera.toCanvas(camera.toView(canvasPoint));
    check("canvas: screen and canvas points turn into each other",
          near(back.x, canvasPoint.x) && near(back.y, canvasPoint.y));

    const Point pointer{420, 260};
    // The canvas point is read through the old camera here and through the zoomed one below. They
    // agree only if zooming also moves the camera's origin to make up for the new scale.
    const Point under = camera.toCanvas(pointer);
    const CanvasCamera zoomed = camera.zoomedAbout(pointer, 2.3);
    const Point after = zoomed.toCanvas(pointer);
    check("canvas: zooming keeps the point under the pointer still", near(after.x, under.x) && near(after.y, under.y));

    // Compared exactly, without a tolerance: a request beyond the range has to land on the limit
    // itself.
    bool bounded = camera.zoomedAbout(pointer, 0.01).zoom == 0.1 && camera.zoomedAbout(pointer, 40).zoom == 4;
    double z = 1;
    // Ten steps in from 1, then ten out from wherever those ended, so stepping is tried in both
    // directions from one running value.
    for (int i = 0; i < 20; ++i) {
        z = CanvasCamera::nextZoom(i < 10, z);
        bounded = bounded && z >= 0.1 && z <= 4;
    }
    check("canvas: zoom stays between 10 % and 400 %", bounded);

    // Zooming out from 0.6 lands on 0.5, and zooming in at 4 stays at 4.
    check("canvas: the buttons step through the stops", CanvasCamera::nextZoom(true, 1) == 1.5 &&
                                                            CanvasCamera::nextZoom(false, 0.6) == 0.5 &&
                                                            CanvasCamera::nextZoom(true, 4) == 4);

    // In a 1048 by 600 view these margins leave 1000 by 496. Content of 2000 by 1000 would fit at
    // 0.5 across but only 0.496 down, so the height decides: it is shown 992 wide, from 28 to
    // 1020, and the two side gaps cancel out in the sum below.
    const CanvasCamera::Margins margins{24, 24, 80};
    const Rect content{100, 100, 2000, 1000};
    const Rect shown = CanvasCamera::fit(content, 1048, 600, margins).toView(content);
    check("canvas: Fit shows everything inside the margins, centred",
          shown.x >= 23.5 && shown.maxX() <= 1024.5 && shown.y >= 23.5 && shown.maxY() <= 520.5 &&
              std::abs((shown.x - 24) + (shown.maxX() - 1024)) <= 0.5);
    // The added 48 and 104 are the margins, leaving 904 by 704. Filling that with a 50 by 50
    // content would take a zoom of about 14, so the result of 1 shows Fit's own cap, lower than
    // the camera's limit of 4.
    check("canvas: Fit never zooms past 100 %",
          CanvasCamera::fit({0, 0, 50, 50}, 904 + 48, 704 + 104, margins).zoom == 1);

    std::vector<ArrivalLayout::Size> eight(7, ArrivalLayout::Size{240, 300});
    eight.push_back({64, 64});
    const std::vector<Rect> first = ArrivalLayout::columns(eight, std::nullopt);
    // The size is tested first, so an empty result fails without being indexed.
    bool apart = first.size() == 8 && first[0].x == 0 && first[0].y == 0;
    for (std::size_t i = 0; apart && i < first.size(); ++i)
        for (std::size_t j = i + 1; j < first.size(); ++j)
            if (overlaps(first[i], first[j])) apart = false;
    check("canvas: the first layout overlaps nothing", apart);

    const std::vector<Rect> like =
        ArrivalLayout::columns(std::vector<ArrivalLayout::Size>(40, {240, 256}), std::nullopt);
    Rect box = like.front();
    for (const Rect& frame : like) box = box.united(frame);
    const double aspect = box.w / box.h;
    check("canvas: about half again as wide as tall", aspect > 1.3 && aspect < 1.7);

    // What is there ends at y 800, so 896 means a gap of 96 below it, and x follows its left edge
    // at -50.
    const std::vector<Rect> later = ArrivalLayout::columns({{240, 100}}, Rect{-50, 0, 600, 800});
    check("canvas: pictures added later go under what is there",
          later.size() == 1 && later[0].x == -50 && later[0].y == 896);
}

void canvasFarShadow() {
    const std::vector<LibraryItem> items = decodeItems({canvasItem("far", std::nullopt, false, 800, 1000, 0)});
    if (items.empty()) {
        check("canvas: far cards", false);
        return;
    }
    // A reading made of its parts: the card needs no library folder to stand for.
    const LibraryReading reading(Places::temporary(), Manifest{}, {});
    // Declared before the card, so the card is destroyed first and leaves its parent. The other
    // way round, the host would delete a child that lives on the stack.
    QWidget host;
    host.resize(400, 400);
    CardView card(&host);
    card.setFrame(QRectF(0, 0, 240, 300));
    struct Row {
        bool bare;
        double scale;
        bool hidden;
    };
    // Bare cards keep the shadow at 0.5 and lose it at 0.3. One card goes through the rows in
    // order, so the last row also shows that a hidden shadow comes back once the card is no longer
    // bare, even at 0.1.
    const Row rows[] = {
        {true, 1, false}, {true, 0.5, false}, {true, 0.3, true}, {true, 0.1, true}, {false, 0.1, false}};
    bool ok = true;
    for (const Row& row : rows) {
        CardLook look;
        look.fit = GridFit::responsive;
        look.chipInset = 6;
        look.trash = false;
        look.bare = row.bare;
        look.scale = row.scale;
        card.configure(items.front(), reading, look, CardState{});
        if (card.restShadow.hidden != row.hidden) {
            ok = false;
            break;
        }
    }
    check("canvas: a picture keeps its shadow close up and drops it far out, as a note does", ok);
    card.reset();
}

} // namespace roza::SelfTest
