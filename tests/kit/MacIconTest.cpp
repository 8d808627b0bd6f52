/*
 * Checks the path from a machine's description to its drawn icon: text or machine facts give a
 * MacKind, the kind gives a symbol name, and the symbol name finds a drawing that MacIcon paints.
 * Detection is tested on facts passed in, so the results don't depend on the machine running the
 * tests. Painting is judged by counting the pixels that received any colour, not by comparing
 * pictures.
 */
#include "kit/MacIcon.h"
#include "support/KitClock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace roza {
namespace {

// Kinds are tried in a fixed order, not by their place in the text: "macbook and mac mini" gives
// mini although the laptop is named first. Case and the space after "Mac" make no difference, but
// "Studio" without "Mac" names nothing.
TEST(MacKind, namesGiveTheFirstKindTheyHold) {
    struct Case {
        const char* text;
        std::optional<MacKind> kind;
    } cases[] = {
        {"Mac mini", MacKind::mini},
        {"MacBook Pro (16-inch, 2021)", MacKind::laptop},
        {"iMac", MacKind::iMac},
        {"Mac Studio", MacKind::studio},
        {"Mac Pro", MacKind::pro},
        {"Macmini8,1", MacKind::mini},
        {"MacBookAir10,1", MacKind::laptop},
        {"Apple MacBook Air (13-inch, M2, 2022)", MacKind::laptop},
        {"Mac14,3", std::nullopt},
        {"Anna's MacBook Air", MacKind::laptop},
        {"Studio", std::nullopt},
        {"macbook and mac mini", MacKind::mini},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MacKind::named(c.text), c.kind) << c.text;
}

// The facts stand in the order they are tried: device tree model, product name, chassis number as
// text, and the machine's own name. A source that tells nothing passes the question on, so
// "Mac14,3" names no kind and chassis "10" then gives laptop. When all four fail the kind is
// other.
TEST(MacKind, thisMachineFromItsFilesFallingThroughEachSource) {
    using Facts = MacKind::Facts;
    struct Case {
        const char* what;
        Facts facts;
        MacKind kind;
    } cases[] = {
        {"device tree of an Apple laptop",
         {"Apple MacBook Pro (14-inch, M2 Pro, 2023)", std::nullopt, std::nullopt, "box"},
         MacKind::laptop},
        {"firmware product name of an Intel Mac", {std::nullopt, "iMac19,1", "13", "box"}, MacKind::iMac},
        {"a model code naming no kind, then the chassis", {std::nullopt, "Mac14,3", "10", "box"}, MacKind::laptop},
        {"a PC laptop", {std::nullopt, "ThinkPad X1 Carbon Gen 9", "10", "anna-pc"}, MacKind::laptop},
        {"a PC tower", {std::nullopt, "To Be Filled By O.E.M.", "3", std::nullopt}, MacKind::studio},
        {"a server", {std::nullopt, "PowerEdge R740", "23", std::nullopt}, MacKind::pro},
        {"a mini PC", {std::nullopt, "NUC11PAHi5", "35", std::nullopt}, MacKind::mini},
        {"an all-in-one", {std::nullopt, "ThinkCentre M90a", "13", std::nullopt}, MacKind::iMac},
        {"unknown chassis, the name tells",
         {std::nullopt, "Standard PC (Q35 + ICH9, 2009)", "1", "Anna's Mac mini"},
         MacKind::mini},
        {"nothing tells", {std::nullopt, "Standard PC (Q35 + ICH9, 2009)", "2", "Studio"}, MacKind::other},
        {"nothing read", {}, MacKind::other},
        {"a chassis that is no number", {std::nullopt, std::nullopt, "laptop", std::nullopt}, MacKind::other},
    };
    for (const auto& c : cases) EXPECT_EQ(MacKind::detect(c.facts), c.kind) << c.what;
    // The real kind depends on the machine, so only agreement between two calls can be checked.
    EXPECT_EQ(MacKind::current(), MacKind::current());
}

TEST(MacKind, eachKindHasAGlyphOfItsSymbol) {
    struct Case {
        MacKind kind;
        const char* symbol;
    } cases[] = {{MacKind::mini, "macmini"},     {MacKind::laptop, "macbook"},  {MacKind::iMac, "desktopcomputer"},
                 {MacKind::studio, "macstudio"}, {MacKind::pro, "macpro.gen3"}, {MacKind::other, "display"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind.symbol(), c.symbol);
        EXPECT_NE(SystemGlyph::drawing(c.symbol), nullptr) << c.symbol;
    }
    EXPECT_EQ(SystemGlyph::drawing("airplane"), nullptr);
}

// Counts pixels with any alpha, so faint antialiased edges count as well. With inside false it
// counts those outside the rectangle instead.
int inkedPixels(const QImage& image, const QRect& within, bool inside) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0 && within.contains(x, y) == inside) ++count;
    return count;
}

TEST(MacIcon, drawsItsSymbolAtSeventyEightHundredthsOfItsSizeCentred) {
    qtApp();
    const MacIcon icon{MacKind::laptop, 20};
    EXPECT_EQ(icon.glyph().name, "macbook");
    EXPECT_EQ(icon.glyph().weight, QFont::Medium);
    // 0.78 of 20 is 15.6, which leaves 2.2 free on each side.
    const QRectF drawn = icon.glyph().glyphRect(QRectF(0, 0, 20, 20));
    EXPECT_DOUBLE_EQ(drawn.width(), 15.6);
    EXPECT_DOUBLE_EQ(drawn.height(), 15.6);
    EXPECT_DOUBLE_EQ(drawn.center().x(), 10);
    EXPECT_DOUBLE_EQ(drawn.center().y(), 10);

    for (MacKind kind :
         {MacKind::mini, MacKind::laptop, MacKind::iMac, MacKind::studio, MacKind::pro, MacKind::other}) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would be counted as ink without this
        // fill.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        MacIcon{kind, 20}.paint(painter, QRectF(10, 10, 20, 20));
        painter.end();
        // Painted at 10, 10, the symbol's box runs from 12.2 to 27.8. The rectangle covers 11 to
        // 29, leaving over a pixel on each side for soft edges, and nothing may fall outside it.
        EXPECT_GT(inkedPixels(image, QRect(11, 11, 18, 18), true), 20) << kind.symbol();
        EXPECT_EQ(inkedPixels(image, QRect(11, 11, 18, 18), false), 0) << kind.symbol();
    }

    QImage empty(20, 20, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    QPainter painter(&empty);
    // A name without a drawing must paint nothing rather than fail.
    SystemGlyph{"airplane", 20, QFont::Medium}.paint(painter, QRectF(0, 0, 20, 20), Qt::black);
    painter.end();
    EXPECT_EQ(inkedPixels(empty, empty.rect(), true), 0);
}

TEST(MacIcon, aHeavierWeightDrawsHeavierStrokes) {
    qtApp();
    auto inked = [](QFont::Weight weight) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemGlyph{"display", 40, weight}.paint(painter, QRectF(0, 0, 40, 40), Qt::black);
        painter.end();
        // The count ignores how dark a pixel is, so a heavier weight has to reach more pixels, not
        // just darken the same ones.
        return inkedPixels(image, image.rect(), true);
    };
    EXPECT_LT(inked(QFont::Light), inked(QFont::Medium));
    EXPECT_LT(inked(QFont::Medium), inked(QFont::Bold));
}

} // namespace
} // namespace roza
