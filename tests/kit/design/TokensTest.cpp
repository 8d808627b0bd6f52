/*
 * Pins the design tokens that the kit draws with: colours for each appearance, text styles and
 * their line metrics, and shadows split into layers. Catalogue tests fix size, order and object
 * identity, while the drawing tests render the same text in two ways and compare whole images. The
 * appearance is state shared by the process, so the test that changes it ends by clearing the
 * application's own choice and setting the desktop to light. Tests that measure or draw text call
 * qtApp() first, because Qt's fonts need a running application object.
 */
#include "kit/design/Colours.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/TextStyle.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>

#include <set>
#include <string>

namespace roza {
namespace {

TEST(ColoursTest, CatalogueHoldsTheNamedTokensInOrderWithoutDuplicates) {
    const auto& catalogue = Colours::catalogue();
    // An assertion rather than an expectation, because the fixed indexes below would read past the
    // end of a shorter table.
    ASSERT_EQ(catalogue.size(), 106u);
    EXPECT_EQ(catalogue.front().first, "white");
    EXPECT_EQ(catalogue[2].first, "gray-0");
    EXPECT_EQ(catalogue[39].first, "fill-rest");
    EXPECT_EQ(catalogue.back().first, "sidebar-ring");
    // A set drops repeats, so a set as large as the catalogue proves that no name occurs twice.
    std::set<std::string_view> names;
    for (const auto& [name, token] : catalogue) names.insert(name);
    EXPECT_EQ(names.size(), 106u);
    // The catalogue holds the shared tokens themselves, and the sheet's name for it is the same table.
    EXPECT_EQ(catalogue[12].second, &Colours::gray10);
    // Comparing addresses shows that both accessors return one table; an equal copy would fail.
    EXPECT_EQ(&Colours::named(), &catalogue);
}

// Holds the token by address, so each row reads the shared object and not a copy of it.
struct TokenCase {
    const ColourToken* token;
    SRGB light;
    SRGB dark;
};

TEST(ColoursTest, TokensResolvePerAppearance) {
    // The rows mix tokens that change between appearances with some that don't, and several differ
    // in alpha as well: the scrim goes from 0.25 in light to 0.55 in dark, so opacity has to be
    // resolved together with the colour.
    const TokenCase cases[]{
        {&Colours::gray10, {0.4165, 0.4165, 0.4165, 1}, {0.5726, 0.5726, 0.5726, 1}},
        {&Colours::blue9, {0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}},
        {&Colours::hud, {0.1222, 0.1222, 0.1222, 0.94}, {0.1222, 0.1222, 0.1222, 0.94}},
        {&Colours::scrim, {0.0284, 0.0284, 0.0284, 0.25}, {0, 0, 0, 0.55}},
        {&Colours::boardGraphite, {0.3473, 0.3473, 0.3176, 1}, {0.5048, 0.505, 0.4733, 1}},
        {&Colours::sidebarRing, {0.0284, 0.0284, 0.0284, 0.28}, {1, 1, 1, 0.32}},
        {&Colours::menuCard, {1, 1, 1, 1}, {0.104, 0.104, 0.104, 0.62}},
        {&Colours::shelfTitle, {0.1222, 0.1222, 0.1222, 0.95}, {1, 1, 1, 0.92}},
        {&Colours::iconSheenBottom, {1, 1, 1, 0}, {0, 0, 0, 0.16}},
        {&Colours::playDisc, {0.9488, 0.9488, 0.9488, 0.85}, {0.9488, 0.9488, 0.9488, 0.8}},
        {&Colours::swatchBlue, {0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}},
        {&Colours::noteInk, {0.1222, 0.1222, 0.1222, 1}, {0.1222, 0.1222, 0.1222, 1}},
        {&Colours::swatchWhite, {0.9606, 0.9606, 0.9606, 1}, {0.9606, 0.9606, 0.9606, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.token->resolve(Appearance::light), c.light);
        EXPECT_EQ(c.token->resolve(Appearance::dark), c.dark);
        // No best match resolves as light.
        EXPECT_EQ(c.token->resolve(std::nullopt), c.light);
    }
}

// Without a scope, color() follows the application's own appearance. A DrawingAppearance overrides
// that for as long as it lives, and the innermost one wins.
TEST(ColoursTest, DrawingScopesPickTheAppearanceTokensResolveIn) {
    Appearances::setApplicationOwn(Appearance::light);
    EXPECT_EQ(Colours::gray12.color(), Colours::gray12.light().qcolor());
    {
        DrawingAppearance dark(Appearance::dark);
        EXPECT_EQ(Colours::gray12.color(), Colours::gray12.dark().qcolor());
        // Nested in the dark scope, which is still alive. Both end with the block, the later one
        // first.
        DrawingAppearance light(Appearance::light);
        EXPECT_EQ(Colours::gray12.color(), Colours::gray12.light().qcolor());
    }
    // The answer must now be dark; a light scope that outlived its block would still give light
    // here.
    Appearances::setApplicationOwn(Appearance::dark);
    EXPECT_EQ(Colours::gray12.color(), Colours::gray12.dark().qcolor());
    // With no appearance of the application's own, the desktop's decides. This also leaves light
    // in force for whatever runs next in the process.
    Appearances::setApplicationOwn(std::nullopt);
    Appearances::setDesktop(Appearance::light);
    EXPECT_EQ(Appearances::effective(), Appearance::light);
}

// Identity matters apart from value: two names with the same colour may be separate tokens,
// whereas an alias must be the very same object, so the checks compare addresses.
TEST(ColoursTest, TokensWithEqualValuesAreSeparateObjectsAndAliasesAreTheSame) {
    EXPECT_NE(&Colours::secondaryInk, &Colours::mutedInk);
    EXPECT_EQ(Colours::secondaryInk.light(), Colours::gray9.light());
    EXPECT_EQ(&Colours::alertRed, &Colours::toastAlert);
    EXPECT_EQ(&Colours::scrollKnob, &Colours::scrollThumb);
}

TEST(ColoursTest, SwatchWordsAreExactAndTheHueBarClosesOnRed) {
    EXPECT_EQ(&Colours::swatchForWord("grey"), &Colours::swatchGrey);
    EXPECT_EQ(&Colours::swatchForWord("white"), &Colours::swatchWhite);
    // Only exact words match. Both "gray", spelt with an a, and "Red", with a capital, fall back
    // to gray8.
    EXPECT_EQ(&Colours::swatchForWord("gray"), &Colours::gray8);
    EXPECT_EQ(&Colours::swatchForWord("Red"), &Colours::gray8);
    EXPECT_EQ(Colours::filterSwatches().size(), 10u);
    // White can be looked up by its word but is not offered among the filter swatches.
    for (const auto& [word, token] : Colours::filterSwatches()) EXPECT_NE(word, "white");
    // Nine stops with the same red at both ends make the hue bar wrap without a jump; cyan,
    // opposite red on the colour wheel, sits at the middle index 4.
    const auto& stops = Colours::hueBarStops();
    ASSERT_EQ(stops.size(), 9u);
    EXPECT_EQ(stops.front(), &Colours::swatchRed);
    EXPECT_EQ(stops.back(), &Colours::swatchRed);
    EXPECT_EQ(stops[4], &Colours::swatchCyan);
}

TEST(TextStyleTest, CatalogueAndValues) {
    const auto& catalogue = TextStyle::catalogue();
    ASSERT_EQ(catalogue.size(), 15u);
    EXPECT_EQ(catalogue.front().first, "display");
    EXPECT_EQ(catalogue.back().first, "dialog-title");
    EXPECT_EQ(*catalogue[12].second, *catalogue[13].second); // section-label and key
    // The two styles are equal in value yet remain two objects, so one can change without the
    // other.
    EXPECT_NE(catalogue[12].second, catalogue[13].second);
    EXPECT_DOUBLE_EQ(TextStyle::display.tracking(), -0.36);
    EXPECT_DOUBLE_EQ(TextStyle::title1.tracking(), -0.24);
    EXPECT_DOUBLE_EQ(TextStyle::overline.tracking(), 0.6);
    EXPECT_EQ(TextStyle::code.design, TextStyle::Design::monospaced);
    for (const auto& [name, style] : catalogue) EXPECT_FALSE(style->uppercase) << name;
}

TEST(TextStyleTest, ExtraLineSpacingNeverGoesBelowZero) {
    EXPECT_DOUBLE_EQ(TextStyle::extraLineSpacing(18, 15.5), 2.5);
    EXPECT_DOUBLE_EQ(TextStyle::extraLineSpacing(18, 18), 0);
    EXPECT_DOUBLE_EQ(TextStyle::extraLineSpacing(14, 16), 0);
}

TEST(TextStyleTest, LinesTakeTheStyleLineHeight) {
    qtApp();
    for (const auto& [name, style] : TextStyle::catalogue()) {
        const double natural = style->naturalLineHeight();
        ASSERT_GT(natural, 0) << name;
        // The natural height comes from the font actually found, so either branch may apply to a
        // style. A font that fits gets the style's line height for each line; a taller one keeps
        // its natural height, as no negative spacing is added.
        if (natural <= style->lineHeight) {
            EXPECT_NEAR(style->heightOf(1), style->lineHeight, 1e-9) << name;
            EXPECT_NEAR(style->heightOf(3), 3 * style->lineHeight, 1e-9) << name;
        } else {
            EXPECT_NEAR(style->heightOf(2), 2 * natural, 1e-9) << name;
        }
    }
    // A bold style measures with the regular face.
    TextStyle bold = TextStyle::body;
    // The change is made to a copy, since the styles are shared by every test in the process.
    bold.weight = TextStyle::Weight::bold;
    EXPECT_EQ(bold.measuringFont().weight(), QFont::Normal);
    EXPECT_EQ(bold.font().weight(), QFont::Bold);
    EXPECT_EQ(TextStyle::body.font().capitalization(), QFont::MixedCase);
}

TEST(TextStyleTest, ALineLaidOutOnceDrawsAsTheStyleDraws) {
    qtApp();
    // Paints at two pixels to the point on a transparent ground, so that equal images mean equal
    // glyph positions and edges, not just equal sizes.
    const auto picture = [](const std::function<void(QPainter&)>& paint) {
        QImage image(QSize(240, 40) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(painter);
        return image;
    };
    const QString text = "Type specimens — Ünïcode";
    // Laid out once here, then drawn below in two colours.
    const TextStyle::Line line(TextStyle::headline, text);
    double drawnHeight = 0, lineHeight = 0;
    const QImage drawn = picture([&](QPainter& painter) {
        drawnHeight = TextStyle::headline.draw(painter, QRectF(10.5, 6, 200, 20), text, Qt::blue);
    });
    const QImage once = picture([&](QPainter& painter) { lineHeight = line.draw(painter, {10.5, 6}, Qt::blue); });
    EXPECT_EQ(once, drawn);
    EXPECT_EQ(lineHeight, drawnHeight);
    // The colour is the draw's, not the line's.
    EXPECT_NE(picture([&](QPainter& painter) { line.draw(painter, {10.5, 6}, Qt::red); }), once);
}

TEST(TextStyleTest, APreparedStyleLaysOutManyTextsAsTheStyleDoes) {
    qtApp();
    const auto picture = [](const TextStyle::Block& block) {
        QImage image(QSize(200, 120) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        block.draw(painter, {4.5, 3}, Qt::black);
        return image;
    };
    for (const TextStyle* style : {&TextStyle::code, &TextStyle::overline, &TextStyle::title2}) {
        // One prepared style for every text, as a scene of many notes uses it.
        const TextStyle::Prepared prepared(*style);
        for (const QString& text :
             {QString("A few words that wrap at the width"), QString("Two\nlines"), QString("Ünïcode 漢字"), QString()})
            for (const bool centred : {false, true}) {
                // Both blocks get the same text, width and centring and differ only in whether the
                // style was prepared beforehand. The null string is among the texts, so empty
                // input has to agree too.
                const TextStyle::Block plain(*style, text, 120, centred), once(prepared, text, 120, centred);
                EXPECT_EQ(once.lines(), plain.lines()) << text.toStdString();
                EXPECT_EQ(once.height(), plain.height()) << text.toStdString();
                EXPECT_EQ(once.widest(), plain.widest()) << text.toStdString();
                EXPECT_EQ(picture(once), picture(plain)) << text.toStdString();
            }
    }
}

TEST(ShadowStyleTest, LayerKindsAndSplits) {
    // A layer reads as x, y, blur, spread, inset, colour. The fourth has a blur of -1 and no
    // spread or offset, so it has no kind and lands in none of the lists: six layers give one
    // ring, two drops and two insets.
    ShadowStyle mixed{{
        {0, 0, 0, 0.5, false, {{}, {}}},
        {0, 2, 4, 0, false, {{}, {}}},
        {0, 1, 3, 0, true, {{}, {}}},
        {0, 0, -1, 0, false, {{}, {}}},
        {0, 6, 16, 0, false, {{}, {}}},
        {0, 0, 0, 1, true, {{}, {}}},
    }};
    const auto split = splitShadowLayers(&mixed);
    ASSERT_EQ(split.rings.size(), 1u);
    ASSERT_EQ(split.drops.size(), 2u);
    ASSERT_EQ(split.insets.size(), 2u);
    // Each list keeps the order of the layers, so the drop with y 2 comes before the one with y 6.
    EXPECT_EQ(split.drops[0].y, 2);
    EXPECT_EQ(split.drops[1].y, 6);
    EXPECT_EQ(split.insets[1].spread, 1);
    EXPECT_FALSE(mixed.layers[3].kind().has_value());
    // A null style is allowed and gives three empty lists.
    const auto none = splitShadowLayers(nullptr);
    EXPECT_TRUE(none.rings.empty() && none.drops.empty() && none.insets.empty());
}

TEST(ShadowStyleTest, TheLadder) {
    const auto& catalogue = ShadowStyle::catalogue();
    ASSERT_EQ(catalogue.size(), 7u);
    EXPECT_EQ(catalogue.front().first, "shadow-panel");
    EXPECT_EQ(catalogue.back().first, "inset-shadow-hairline");
    // Every outer token opens with a 0.5-point ring, dark in light mode and light in dark mode.
    for (int i = 0; i < 5; ++i) {
        const ShadowLayer& ring = catalogue[i].second->layers.front();
        EXPECT_EQ(ring.kind(), ShadowLayer::Kind::ring);
        EXPECT_EQ(ring.spread, 0.5);
        EXPECT_EQ(ring.color.light().red, 0.1222);
        EXPECT_EQ(ring.color.dark().red, 1);
    }
    const auto split = splitShadowLayers(&ShadowStyle::modal());
    ASSERT_EQ(split.drops.size(), 2u);
    EXPECT_EQ(split.drops[1].blur, 60);
    EXPECT_EQ(split.drops[1].color.dark(), (SRGB{0, 0, 0, 0.6}));
    EXPECT_EQ(ShadowStyle::insetPressed().layers[0].kind(), ShadowLayer::Kind::inset);
    // A negative spread is a legal value and makes the shadow's shape smaller than the box that
    // casts it.
    EXPECT_EQ(ShadowStyle::shelfPanel().layers[0].spread, -24);
}

} // namespace
} // namespace roza
