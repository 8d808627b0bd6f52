#include "boards/CanvasCamera.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;
using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;

TEST(CanvasCameraTest, ZoomStepsStopAtTheLimits) {
    struct Row {
        bool in;
        double from;
        double to;
    };
    const Row rows[] = {
        {true, 1, 1.5}, {true, 0.9995, 1.5}, {true, 0.05, 0.1},     {true, 4, 4},
        {true, 3.9, 4}, {false, 1, 0.75},    {false, 1.0005, 0.75}, {false, 0.1, 0.1},
        {false, 5, 4},  {false, 0.6, 0.5},   {false, 0.5005, 0.25}, {true, 0.1, 0.25},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(CanvasCamera::nextZoom(row.in, row.from), row.to) << row.in << " from " << row.from;
}

TEST(CanvasCameraTest, ZoomingAboutAPointKeepsItAndClamps) {
    CanvasCamera camera{{120, -40}, 0.8};
    const Point pointer{300, 200};
    const Point under = camera.toCanvas(pointer);
    for (double to : {0.01, 0.37, 2.5, 9.0}) {
        CanvasCamera moved = camera.zoomedAbout(pointer, to);
        EXPECT_GE(moved.zoom, 0.1);
        EXPECT_LE(moved.zoom, 4);
        const Point after = moved.toCanvas(pointer);
        EXPECT_NEAR(after.x, under.x, 1e-9);
        EXPECT_NEAR(after.y, under.y, 1e-9);
    }
}

TEST(CanvasCameraTest, FitTable) {
    const CanvasCamera::Margins view{};
    struct Row {
        const char* name;
        Rect content;
        double w;
        double h;
        CanvasCamera::Margins margins;
        CanvasCamera expected;
    };
    const Row rows[] = {
        // Small content is shown at 100 %, centred within 48 on three sides and 120 at the bottom.
        {"small", {10, 20, 100, 50}, 1440, 900, view, {{(1344 - 100) / 2.0 + 48 - 10, (732 - 50) / 2.0 + 48 - 20}, 1}},
        // A huge board goes no lower than 10 %.
        {"huge", {0, 0, 1e6, 1e6}, 1440, 900, view, {{(1344 - 1e5) / 2 + 48, (732 - 1e5) / 2 + 48}, 0.1}},
        // Line-thin content: zoom 1 with its centre at the view's centre.
        {"thin", {100, 100, 0, 300}, 1000, 800, view, {{500 - 100, 400 - 250}, 1}},
        // A view smaller than its margins.
        {"cramped", {0, 0, 100, 100}, 90, 150, view, {{45 - 50, 75 - 50}, 1}},
    };
    for (const Row& row : rows) {
        CanvasCamera fitted = CanvasCamera::fit(row.content, row.w, row.h, row.margins);
        EXPECT_NEAR(fitted.zoom, row.expected.zoom, 1e-9) << row.name;
        EXPECT_NEAR(fitted.offset.x, row.expected.offset.x, 1e-6) << row.name;
        EXPECT_NEAR(fitted.offset.y, row.expected.offset.y, 1e-6) << row.name;
    }
    // The narrower margins: the content between (28, 24) and (1020, 520).
    CanvasCamera narrow = CanvasCamera::fit({100, 100, 2000, 1000}, 1048, 600, {24, 24, 80});
    Rect shown = narrow.toView(Rect{100, 100, 2000, 1000});
    EXPECT_NEAR(narrow.zoom, 0.496, 1e-9);
    EXPECT_NEAR(shown.x, 28, 1e-9);
    EXPECT_NEAR(shown.y, 24, 1e-9);
    EXPECT_NEAR(shown.maxX(), 1020, 1e-9);
    EXPECT_NEAR(shown.maxY(), 520, 1e-9);
}
