#include "boards/CanvasSnap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;
using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;
using CanvasSnap::Edge;
using CanvasSnap::Guide;

TEST(CanvasSnapTest, SnapTable) {
    const std::vector<Edge> all = CanvasSnap::kAllEdges;
    struct Row {
        const char* name;
        std::vector<Rect> others;
        std::vector<Edge> xEdges;
        std::vector<Edge> yEdges;
        Rect rect;
        double dx;
        double dy;
        std::vector<Guide> guides;
    };
    const Row rows[] = {
        // Left edge 5 right of the other's right edge: snaps left by 5, one upright guide over both.
        {"in reach", {{0, 0, 100, 100}}, all, {}, {105, 300, 50, 50}, -5, 0, {{true, 100, 0, 350}}},
        {"beyond reach", {{0, 0, 100, 100}}, all, {}, {107, 300, 50, 50}, 0, 0, {}},
        // 2.0 from the first other's left edge against 1.9995 from the second's: the first met stays.
        {"near tie",
         {{0, 500, 4, 10}, {-0.0005, 900, 10, 10}},
         {Edge::min},
         {},
         {-2, 0, 10, 10},
         2,
         0,
         {{true, 0, 0, 910}}},
        // Nearer by more than 0.001 wins.
        {"nearer wins",
         {{0, 500, 4, 10}, {-1, 900, 10, 10}},
         {Edge::min},
         {},
         {-2, 0, 10, 10},
         1,
         0,
         {{true, -1, 0, 910}}},
        {"no edges", {{0, 0, 100, 100}}, {}, {}, {103, 2, 50, 50}, 0, 0, {}},
        {"no others", {}, all, all, {103, 2, 50, 50}, 0, 0, {}},
        // The same guide from two matches is added once.
        {"one guide", {{0, 0, 50, 50}, {0, 0, 50, 50}}, {Edge::min}, {}, {2, 100, 10, 10}, -2, 0, {{true, 0, 0, 110}}},
        // A corner of a resize: only the max edges, both axes.
        {"corner",
         {{200, 200, 100, 100}},
         {Edge::max},
         {Edge::max},
         {0, 0, 197, 304},
         3,
         -4,
         {{true, 200, -4, 300}, {false, 300, 3, 300}}},
    };
    for (const Row& row : rows) {
        CanvasSnap::Snapped snapped = CanvasSnap::snap(row.others, row.xEdges, row.yEdges, row.rect, 6);
        EXPECT_NEAR(snapped.dx, row.dx, 1e-9) << row.name;
        EXPECT_NEAR(snapped.dy, row.dy, 1e-9) << row.name;
        EXPECT_EQ(snapped.guides, row.guides) << row.name;
    }
}
