#include "kit/plain/SVGPath.h"

#include <gtest/gtest.h>

using namespace roza;
using K = SVGElement::Kind;

namespace {

std::vector<K> kinds(const SVGPath& path) {
    std::vector<K> out;
    for (const auto& e : path.elements) out.push_back(e.kind);
    return out;
}

TEST(SVGPathTest, ReadsTheCasesOfTheGrammar) {
    struct Case {
        const char* data;
        std::vector<K> kinds;
        std::vector<SVGPoint> ends; // the last point of each element that has one
    };
    const std::vector<Case> cases = {
        // The pair after "m0 0" is a relative line.
        {"M5.75 9h6.5m0 0-2.5-2.5M12.25 9l-2.5 2.5",
         {K::move, K::line, K::move, K::line, K::move, K::line},
         {{5.75, 9}, {12.25, 9}, {12.25, 9}, {9.75, 6.5}, {12.25, 9}, {9.75, 11.5}}},
        {"M6 13V1M11 6L6 1L1 6",
         {K::move, K::line, K::move, K::line, K::line},
         {{6, 13}, {6, 1}, {11, 6}, {6, 1}, {1, 6}}},
        // A move followed by L with one number stops after the move.
        {"M0 0L5", {K::move}, {{0, 0}}},
        // Numbers before any letter begin with a move.
        {"10 20 30 40", {K::move, K::line}, {{10, 20}, {30, 40}}},
        // A radius of 0 is a straight line; an end at the current point a line of length zero.
        {"M0 0A0 5 0 0 1 10 0", {K::move, K::line}, {{0, 0}, {10, 0}}},
        {"M3 3A5 5 0 0 1 3 3", {K::move, K::line}, {{3, 3}, {3, 3}}},
        // "1-2" is two numbers; a second point starts the next number.
        {"M1-2L0.5.5", {K::move, K::line}, {{1, -2}, {0.5, 0.5}}},
        // A letter outside the grammar stops the reading.
        {"M1 1L2 2X3 3L4 4", {K::move, K::line}, {{1, 1}, {2, 2}}},
        // Smooth curves reflect the last control point.
        {"M0 0C1 1 2 1 3 0S5 -1 6 0", {K::move, K::cubic, K::cubic}, {{0, 0}, {3, 0}, {6, 0}}},
        {"M0 0Q1 1 2 0T4 0", {K::move, K::quad, K::quad}, {{0, 0}, {2, 0}, {4, 0}}},
        {"M1e1 2E-1", {K::move}, {{10, 0.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const SVGPath path = pathFromSVG(c.data);
        EXPECT_EQ(kinds(path), c.kinds);
        for (std::size_t i = 0; i < c.ends.size() && i < path.elements.size(); ++i) {
            if (path.elements[i].points.empty()) continue;
            const SVGPoint end = path.elements[i].points.back();
            EXPECT_NEAR(end.x, c.ends[i].x, 1e-9) << "element " << i;
            EXPECT_NEAR(end.y, c.ends[i].y, 1e-9) << "element " << i;
        }
    }
}

TEST(SVGPathTest, SmoothCurvesReflectTheControlAboutTheCurrentPoint) {
    const SVGPath path = pathFromSVG("M0 0C1 1 2 1 3 0S5 -1 6 0");
    ASSERT_EQ(path.elements.size(), 3u);
    EXPECT_EQ(path.elements[2].points[0], (SVGPoint{4, -1}));
    const SVGPath quads = pathFromSVG("M0 0Q1 1 2 0T4 0");
    EXPECT_EQ(quads.elements[2].points[0], (SVGPoint{3, -1}));
}

TEST(SVGPathTest, ArcFlagsMayBeWrittenTogetherWithTheEnd) {
    const SVGPath path = pathFromSVG("M0 0a5 5 0 1110 10");
    ASSERT_GE(path.elements.size(), 2u);
    for (std::size_t i = 1; i < path.elements.size(); ++i) EXPECT_EQ(path.elements[i].kind, K::cubic);
    EXPECT_EQ(path.elements.back().points.back(), (SVGPoint{10, 10}));
}

// Numbers after a close used to repeat the close without end: reading ends there.
TEST(SVGPathTest, NumbersAfterACloseEndTheReading) {
    const SVGPath path = pathFromSVG("M0 0Z5 5");
    EXPECT_EQ(kinds(path), (std::vector<K>{K::move, K::close}));
    EXPECT_EQ(path.subpathCount(), 1);
}

TEST(SVGPathTest, TheScannerTakesFlagsAloneAndNoCarriageReturn) {
    SVGPathScanner flags("1 0x");
    EXPECT_EQ(flags.nextFlag(), 1);
    EXPECT_EQ(flags.nextFlag(), 0);
    EXPECT_FALSE(flags.nextFlag());
    SVGPathScanner bad("-");
    EXPECT_FALSE(bad.nextNumber());
    EXPECT_EQ(kinds(pathFromSVG("M0 0\rL1 1")), (std::vector<K>{K::move}));
}

} // namespace
