/*
 * Checks the icon drawings from their number lists up to finished pixels. A list of operation
 * codes and coordinates is decoded into path elements, those make a layer's path, and layers with
 * a paint, an ink and an opacity make a glyph. The helpers turn a glyph back into facts that can
 * be compared: a string of paint codes, a count of subpaths, the box its ink covers. The sets are
 * then checked for order, lookup and shared drawings, and the last test draws glyphs into small
 * images and reads single pixels.
 */
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace roza {
namespace {

TEST(PathDataTest, DecodesOperations) {
    // Codes and coordinates share one flat list: 0 (move) and 1 (line) take two numbers, 2 (curve)
    // takes six and 3 takes none. Here 0 5 5 is the move, 2 with the six numbers after it the
    // curve, and the last 3 the close.
    const std::vector<double> data{0, 5, 5, 2, 6, 5, 7, 6, 7, 7, 3};
    const auto elements = PathData::decode(data);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], (PathElement{PathElement::Op::move, {5, 5}}));
    EXPECT_EQ(elements[1], (PathElement{PathElement::Op::curve, {6, 5, 7, 6, 7, 7}}));
    EXPECT_EQ(elements[2].op, PathElement::Op::close);
    // Any code but 0, 1 and 2 closes; a list cut short ends where its operands run out.
    EXPECT_EQ(PathData::decode({0, 3, 3, 1, 7, 3, 9}).back().op, PathElement::Op::close);
    // The line has an x of 7 but no y, so it is dropped whole and only the move stays.
    EXPECT_EQ(PathData::decode({0, 3, 3, 1, 7}).size(), 1u);
    EXPECT_TRUE(IconLayer::makePath({}).isEmpty());
    const QPainterPath path = IconLayer::makePath({0, 3, 3, 1, 7, 3, 3});
    EXPECT_EQ(path.elementCount(), 3); // move, line, and the closing line back
    EXPECT_EQ(path.elementAt(1).x, 7);
}

TEST(IconLayerTest, DrawnOpacityAndEquality) {
    // The four values lie on one line, opacity + (1 - opacity) / 15: 0.4 becomes 0.4 + 0.6 / 15 =
    // 0.44, and 0 still gives 1 / 15.
    EXPECT_EQ(IconLayer::drawnOpacity(1), 1);
    EXPECT_NEAR(IconLayer::drawnOpacity(0.4), 0.44, 1e-12);
    EXPECT_NEAR(IconLayer::drawnOpacity(0.2), 0.253333, 1e-6);
    EXPECT_NEAR(IconLayer::drawnOpacity(0), 0.0666667, 1e-6);
    using Paint = IconLayer::Paint;
    EXPECT_FALSE(Paint::fill(true) == Paint::fill(false));
    EXPECT_FALSE(Paint::stroke(2, 2, 1, 4) == Paint::stroke(2, 2, 1, 10));
    EXPECT_FALSE(Paint::fill(false) == Paint::stroke(0, 0, 0, 4));
    EXPECT_TRUE(IconLayer::Ink::fixed(1, 0, 0) == IconLayer::Ink::fixed(1, 0, 0));
    EXPECT_FALSE(IconLayer::Ink::fixed(1, 0, 0) == IconLayer::Ink::current());
    // Paths compare as decoded: a close written 9 is the close written 3; another point is another path.
    const IconLayer layer(Paint::fill(false), IconLayer::Ink::current(), 1, {0, 3, 3, 1, 7, 3, 3});
    EXPECT_TRUE(layer == IconLayer(Paint::fill(false), IconLayer::Ink::current(), 1, {0, 3, 3, 1, 7, 3, 9}));
    EXPECT_FALSE(layer == IconLayer(Paint::fill(false), IconLayer::Ink::current(), 1, {0, 3, 3, 1, 7, 4, 3}));
    EXPECT_FALSE(layer == IconLayer(Paint::fill(false), IconLayer::Ink::current(), 0.5, {0, 3, 3, 1, 7, 3, 3}));
}

// The paint codes of a glyph's layers, bottom first: F E S B R Q X M.
std::string codesOf(const IconDrawing& glyph) {
    std::string codes;
    for (const IconLayer& layer : glyph.layerList()) {
        const auto& p = layer.paint;
        // A paint that matches none of the eight combinations keeps the question mark, so it can't
        // pass for a known one. The widths compared are exact in binary, so == is enough.
        char code = '?';
        if (p.kind == IconLayer::Paint::Kind::fill)
            code = p.evenOdd ? 'E' : 'F';
        else if (p.width == 2 && p.cap == 2 && p.join == 1)
            code = 'S';
        else if (p.width == 2 && p.cap == 0 && p.join == 1)
            code = 'B';
        else if (p.width == 1.5 && p.cap == 1 && p.join == 1)
            code = 'R';
        else if (p.width == 1.5 && p.cap == 2 && p.join == 1)
            code = 'Q';
        else if (p.width == 2.25 && p.cap == 2 && p.join == 1)
            code = 'X';
        else if (p.width == 2 && p.cap == 0 && p.join == 0)
            code = 'M';
        // The branches above don't look at the miter limit; a stroke with any other than 4 loses
        // its letter here.
        if (p.kind == IconLayer::Paint::Kind::stroke && p.miter != 4) code = '?';
        if (!codes.empty()) codes += ' ';
        codes += code;
    }
    return codes;
}

// What a glyph of the main set should look like: its paint codes and the box of its ink in grid
// units. The box is given as left, right, top, bottom, which is not the order of a QRectF.
struct GlyphSpec {
    const char* name;
    const char* codes;
    double x0, x1, y0, y1;
};

const GlyphSpec expectedCodes[]{
#include "GlyphPaintCodes.inc"
};

struct Subpaths {
    int count = 0;
    bool allClosed = true;
};

// Counts the moves and notes whether each subpath is closed before the next move or the end of the
// list. The two strokes 0 5.6 5.6 1 12.4 12.4 0 12.4 5.6 1 5.6 12.4 give a count of 2 with
// allClosed false.
Subpaths subpathsOf(const std::vector<double>& data) {
    Subpaths result;
    bool open = false;
    for (const PathElement& e : PathData::decode(data)) {
        if (e.op == PathElement::Op::move) {
            if (open) result.allClosed = false;
            ++result.count;
            open = true;
        } else if (e.op == PathElement::Op::close) {
            open = false;
        }
    }
    if (open) result.allClosed = false;
    return result;
}

// The box the layer's paint covers, in grid units. A fill covers its path; a stroke spreads past
// it by its width, caps and joins, so its outline is built with the pen made from the layer's
// paint.
QRectF inkOf(const IconLayer& layer) {
    if (layer.paint.kind == IconLayer::Paint::Kind::fill) return layer.path.boundingRect();
    QPainterPathStroker stroker(IconLayer::pen(layer.paint, Qt::black));
    // Curves are followed to a thousandth of a unit (the stroker's default is a quarter of one).
    stroker.setCurveThreshold(0.001);
    return stroker.createStroke(layer.path).boundingRect();
}

TEST(GlyphSetTest, OrderAndNames) {
    const auto& set = IconDrawing::mainSet();
    ASSERT_EQ(set.size(), 165u);
    EXPECT_EQ(set.front().name, "all");
    EXPECT_EQ(set.back().name, "weather");
    for (size_t i = 1; i < set.size(); ++i) EXPECT_LT(set[i - 1].name, set[i].name) << set[i].name;
    for (const IconDrawing& glyph : set) {
        EXPECT_FALSE(glyph.nav);
        EXPECT_FALSE(glyph.role.has_value());
        const IconDrawing* found = IconDrawing::byName(glyph.name);
        ASSERT_NE(found, nullptr) << glyph.name;
        // The same address, not just an equal glyph: lookup hands out the set's own element.
        EXPECT_EQ(found, &glyph);
    }
    EXPECT_EQ(&IconDrawing::all(), &set.front());
    EXPECT_EQ(&IconDrawing::export_(), IconDrawing::byName("export"));
    EXPECT_EQ(&IconDrawing::allGlyphs(), &set);
    // Lookup takes the exact name, case and spaces included, and doesn't reach into the nav set,
    // where "palette" is.
    for (const char* missing : {"All", "all ", "", "finder", "palette"})
        EXPECT_EQ(IconDrawing::byName(missing), nullptr);
}

TEST(GlyphSetTest, EveryGlyphKeepsTheRulesOfTheSet) {
    int gridless = 0;
    // These eight may run out to 0.25 and 17.75; the others must stay between 1 and 17.
    const std::set<std::string> wider{"coffee", "drop", "heart", "moon", "museum", "people", "umbrella", "weather"};
    // The loop walks the table, not the set, so a table with too few rows would leave glyphs
    // unchecked.
    ASSERT_EQ(std::size(expectedCodes), 165u);
    for (const GlyphSpec& spec : expectedCodes) {
        const std::string name = spec.name;
        const IconDrawing* glyph = IconDrawing::byName(name);
        ASSERT_NE(glyph, nullptr) << name;
        EXPECT_EQ(codesOf(*glyph), spec.codes) << name;
        // A null rectangle united with another gives the other, so the first layer needs no case
        // of its own.
        QRectF ink;
        for (const IconLayer& layer : glyph->layerList()) {
            EXPECT_EQ(layer.color.kind, IconLayer::Ink::Kind::current) << name;
            EXPECT_EQ(layer.opacity, 1) << name;
            const Subpaths subpaths = subpathsOf(layer.data);
            if (layer.paint.kind == IconLayer::Paint::Kind::fill) {
                EXPECT_TRUE(subpaths.allClosed) << name;
                if (layer.paint.evenOdd) {
                    // Even-odd filling leaves holes where subpaths overlap, which takes more than
                    // one simple outline; a plain fill is held to a single subpath.
                    EXPECT_GE(subpaths.count, 2) << name;
                    EXPECT_LE(subpaths.count, 10) << name;
                } else {
                    EXPECT_EQ(subpaths.count, 1) << name;
                }
            } else if (layer.paint.cap == 0 && layer.paint.join == 1) {
                EXPECT_TRUE(subpaths.allClosed) << name << ": butt-capped round-joined strokes trace closed outlines";
            }
            // Coordinates have at most three decimals.
            for (double v : layer.data) EXPECT_NEAR(v * 1000, std::round(v * 1000), 1e-6) << name;
            ink = ink.united(inkOf(layer));
        }
        const double low = wider.count(name) ? 0.25 : 1, high = wider.count(name) ? 17.75 : 17;
        EXPECT_GE(ink.left(), low - 1e-3) << name;
        EXPECT_GE(ink.top(), low - 1e-3) << name;
        EXPECT_LE(ink.right(), high + 1e-3) << name;
        EXPECT_LE(ink.bottom(), high + 1e-3) << name;
        if (ink.left() < 1 - 1e-3 || ink.top() < 1 - 1e-3 || ink.right() > 17 + 1e-3 || ink.bottom() > 17 + 1e-3)
            ++gridless;
        // The ink fills the glyph's box, which is given to two decimals.
        EXPECT_NEAR(ink.left(), spec.x0, 0.01) << name;
        EXPECT_NEAR(ink.right(), spec.x1, 0.01) << name;
        EXPECT_NEAR(ink.top(), spec.y0, 0.01) << name;
        EXPECT_NEAR(ink.bottom(), spec.y1, 0.01) << name;
    }
    EXPECT_LE(gridless, 8);
}

TEST(GlyphSetTest, RepeatedDrawingsAndGivenArtwork) {
    for (const auto& [a, b] :
         {std::pair{"photo", "camera"}, {"sort-up", "caret-up"}, {"copy2", "copy"}, {"user", "person"}}) {
        EXPECT_EQ(IconDrawing::byName(a)->layerList(), IconDrawing::byName(b)->layerList()) << a;
        EXPECT_NE(IconDrawing::byName(a), IconDrawing::byName(b));
    }
    // The shaft runs from x 14.5 to 3.5 at height 9; the second subpath goes from (8.5, 4) to the
    // tip at (3.5, 9) and on to (8.5, 14).
    EXPECT_EQ(IconDrawing::arrowLeft().layerList()[0].data,
              (std::vector<double>{0, 14.5, 9, 1, 3.5, 9, 0, 8.5, 4, 1, 3.5, 9, 1, 8.5, 14}));
    EXPECT_EQ(IconDrawing::close().layerList()[0].data,
              (std::vector<double>{0, 5.6, 5.6, 1, 12.4, 12.4, 0, 12.4, 5.6, 1, 5.6, 12.4}));
    EXPECT_EQ(IconDrawing::play().layerList()[0].data, (std::vector<double>{0, 6.5, 4.5, 1, 14, 9, 1, 6.5, 13.5, 3}));
    const auto& all = IconDrawing::all().layerList();
    // A rounded rectangle from (2, 3) to (8, 8). Its corners have radius 1, with control points
    // 0.552 along from where each curve starts, the usual factor for a quarter circle drawn as one
    // cubic curve: 7 + 0.552 = 7.552.
    EXPECT_EQ(all[0].data,
              (std::vector<double>{0,     3, 3, 1,     7,     3, 2, 7.552, 3,     8,     3.448, 8, 4,     1, 8,
                                   7,     2, 8, 7.552, 7.552, 8, 7, 8,     1,     3,     8,     2, 2.448, 8, 2,
                                   7.552, 2, 7, 1,     2,     4, 2, 2,     3.448, 2.448, 3,     3, 3,     3}));
    EXPECT_EQ(IconDrawing::circleCheck().layerList()[0].data[3], 2); // the disc's first quarter is a curve
    EXPECT_EQ(IconDrawing::circleCheck().layerList()[0].data[4], 5.134);
}

TEST(NavSetTest, ListAndDrawings) {
    const auto& nav = IconDrawing::navSet();
    ASSERT_EQ(nav.size(), 30u);
    EXPECT_EQ(nav.front().name, "all");
    EXPECT_EQ(nav.back().name, "update");
    EXPECT_EQ(nav[14].name, "roza");
    EXPECT_EQ(nav[15].name, "palette");
    for (const IconDrawing& glyph : nav) {
        EXPECT_TRUE(glyph.nav);
        EXPECT_FALSE(glyph.role.has_value());
    }
    // The same layers, yet not equal glyphs: equality takes in more than the drawing, such as the
    // nav mark.
    EXPECT_EQ(IconDrawing::navAll().layerList(), IconDrawing::all().layerList());
    EXPECT_FALSE(IconDrawing::navAll() == IconDrawing::all());
    EXPECT_EQ(IconDrawing::navFolder().name, "folder");
    EXPECT_NE(IconDrawing::navFolder().layerList(), IconDrawing::folder().layerList());
    EXPECT_EQ(codesOf(IconDrawing::navSort()), "F B F B");
    EXPECT_EQ(codesOf(IconDrawing::navFinder()), "E");
    EXPECT_EQ(codesOf(IconDrawing::navRoza()), "F");
    EXPECT_EQ(subpathsOf(IconDrawing::navRoza().layerList()[0].data).count, 1);
    // One move, nine segments and the close, which draws the tenth side, make 11.
    EXPECT_EQ(PathData::decode(IconDrawing::navRoza().layerList()[0].data).size(), 11u); // ten sides
    const auto& palette = IconDrawing::navPalette().layerList();
    ASSERT_EQ(palette.size(), 16u);
    for (size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(palette[i].color.kind, IconLayer::Ink::Kind::fixed);
        EXPECT_EQ(palette[i].opacity, i % 2 ? 0.2 : 1);
    }
    EXPECT_EQ(IconDrawing::byName("palette"), nullptr);
}

TEST(BoardIconsTest, ListAndLookup) {
    const auto& icons = IconDrawing::boardIcons();
    ASSERT_EQ(icons.size(), 69u);
    EXPECT_EQ(icons.front().name, "folder");
    EXPECT_EQ(icons.back().name, "bulb");
    EXPECT_EQ(icons[29].name, "play-disc");
    std::set<std::string> names;
    for (const IconDrawing& glyph : icons) {
        names.insert(glyph.name);
        EXPECT_TRUE(glyph == *IconDrawing::byName(glyph.name));
    }
    // A set drops repeats, so 69 here means that no name occurs twice.
    EXPECT_EQ(names.size(), 69u);
    EXPECT_EQ(IconDrawing::boardIcon("rocket").name, "rocket");
    // Where byName answers null, boardIcon falls back to the first icon, "folder".
    for (const char* other : {"Rocket", "", "finder"}) EXPECT_EQ(&IconDrawing::boardIcon(other), &icons.front());
}

TEST(RoleSetTest, RolesShareTheirSourceLayers) {
    const auto& roles = IconDrawing::roleSet();
    ASSERT_EQ(roles.size(), 12u);
    for (const IconDrawing& glyph : roles) EXPECT_TRUE(glyph.role.has_value());
    EXPECT_EQ(&roles.front(), &IconDrawing::menuArrow());
    EXPECT_EQ(&roles.back(), &IconDrawing::commentSend());
    EXPECT_EQ(IconDrawing::sortButton().name, "sort");
    EXPECT_TRUE(IconDrawing::sortButton().nav);
    EXPECT_EQ(*IconDrawing::sortButton().role, "sort-button");
    EXPECT_TRUE(IconDrawing::fullViewBack().nav);
    EXPECT_EQ(IconDrawing::linkBack().layers, IconDrawing::chevronRight().layers);
    EXPECT_EQ(IconDrawing::linkForward().layers, IconDrawing::linkBack().layers);
    // Both links draw the chevron's layers, so the role is what tells them apart here.
    EXPECT_NE(IconDrawing::linkBack().role, IconDrawing::linkForward().role);
    EXPECT_FALSE(IconDrawing::restore().nav);
}

// No device pixel ratio is set, so a point is a pixel, and a grid coordinate times side / 18 is a
// pixel index. The side should be whole: a fraction is cut off the image but not off the
// rectangle.
QImage drawn(const IconDrawing& glyph, double side, QColor foreground, bool shine) {
    const int pixels = static_cast<int>(side);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    glyph.draw(painter, QRectF(0, 0, side, side), foreground, shine);
    return image;
}

TEST(IconDrawTest, ScaleInkAndShine) {
    qtApp();
    // The minus bar runs from 8 to 10 on the grid: at 36 points from 16 to 20.
    const QImage minus = drawn(IconDrawing::minus(), 36, Qt::black, false);
    // Pixel 18 is 9 on the grid, inside the bar; 14 is 7, above it, and 21 is 10.5, below it.
    EXPECT_EQ(qAlpha(minus.pixel(18, 18)), 255);
    EXPECT_EQ(qAlpha(minus.pixel(18, 14)), 0);
    EXPECT_EQ(qAlpha(minus.pixel(18, 21)), 0);
    // Fixed inks keep their colour whatever the foreground.
    const QImage palette = drawn(IconDrawing::navPalette(), 36, Qt::white, false);
    // Grid point (9, 3.33) falls on pixel (18, 6). A white foreground would give a high blue, so a
    // low one shows the layer's own ink.
    const QColor dot = palette.pixelColor(int(9 * 2), int(3.33 * 2));
    EXPECT_LT(dot.blue(), 120);
    EXPECT_GT(dot.red(), 200);
    // The shine changes nothing in the light appearance; in the dark it lightens the top and nothing
    // outside the glyph.
    {
        DrawingAppearance light(Appearance::light);
        EXPECT_EQ(drawn(IconDrawing::circle(), 36, Qt::gray, true), drawn(IconDrawing::circle(), 36, Qt::gray, false));
    }
    // Lives to the end of the test, so the pictures from here on are drawn in the dark look,
    // except in the nested light block.
    DrawingAppearance dark(Appearance::dark);
    const QImage plain = drawn(IconDrawing::circle(), 36, Qt::gray, false);
    const QImage shiny = drawn(IconDrawing::circle(), 36, Qt::gray, true);
    // Row 6 is near the top of the glyph (3 on the grid) and row 30 near the bottom (15): the
    // shine lightens the one and darkens the other.
    EXPECT_GT(qGray(shiny.pixel(18, 6)), qGray(plain.pixel(18, 6)));
    EXPECT_LT(qGray(shiny.pixel(18, 30)), qGray(plain.pixel(18, 30)));
    EXPECT_EQ(shiny.pixel(1, 1), plain.pixel(1, 1));
    // Back in the light, the glyph shines as it did there: no picture kept from the dark one stands in.
    {
        DrawingAppearance light(Appearance::light);
        EXPECT_EQ(drawn(IconDrawing::circle(), 36, Qt::gray, true), drawn(IconDrawing::circle(), 36, Qt::gray, false));
    }
    // A glyph drawn again takes its new colour and size (the finished pictures are kept per colour
    // and size).
    const QImage red = drawn(IconDrawing::minus(), 36, Qt::red, false);
    EXPECT_EQ(red.pixelColor(18, 18), QColor(Qt::red));
    // The first black picture was made before the dark look was set, and a red one came between,
    // yet the pixels must agree.
    EXPECT_EQ(drawn(IconDrawing::minus(), 36, Qt::black, false), minus);
    EXPECT_EQ(qAlpha(drawn(IconDrawing::minus(), 18, Qt::black, false).pixel(9, 9)), 255);
    // A zero size draws nothing.
    QImage empty(4, 4, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    QPainter painter(&empty);
    IconDrawing::circle().draw(painter, QRectF(0, 0, 0, 0), Qt::black);
    EXPECT_EQ(qAlpha(empty.pixel(1, 1)), 0);
}

} // namespace
} // namespace roza
