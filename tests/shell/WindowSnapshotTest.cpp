/*
 * Checks the snapshot code from its text helpers up to whole pictures. The first two tests pass
 * plain values and need no application object. The later two call qtApp() first, then look at
 * decoded glyph bytes and at the size and pixel ratio of a rendered widget, with the scale handed
 * over through the environment.
 */
#include "base/Environment.h"
#include "kit/design/IconDrawing.h"
#include "shell/Snapshot.h"

#include <QApplication>
#include <QWidget>

#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(WindowSnapshotTest, ScaleReadsStrictly) {
    using S = std::optional<std::string>;
    EXPECT_EQ(Snapshot::requestedScale(S("2")), 2.0);
    EXPECT_EQ(Snapshot::requestedScale(S("1.5")), 1.5);
    // Parsing takes the whole string: a leading space or a trailing letter refuses it, as do zero
    // and negatives.
    for (const char* bad : {"0", "-1", "x", "", " 2", "2x"})
        EXPECT_EQ(Snapshot::requestedScale(S(bad)), std::nullopt) << bad;
    EXPECT_EQ(Snapshot::requestedScale(std::nullopt), std::nullopt);
}

TEST(WindowSnapshotTest, NumbersOfTheLog) {
    EXPECT_EQ(Snapshot::decimal(7), "7.0");
    EXPECT_EQ(Snapshot::decimal(13.5), "13.5");
    EXPECT_EQ(Snapshot::decimal(1280), "1280.0");
    EXPECT_EQ(Snapshot::decimal(0.1), "0.1");
}

// The "icons" run: one key per glyph of both sets, each the 36 × 36 RGBA picture of its glyph.
TEST(WindowSnapshotTest, GlyphPixelsHoldEveryGlyphDrawn) {
    qtApp();
    const JSONObject pixels = Snapshot::glyphPixels();
    EXPECT_EQ(pixels.size(), IconDrawing::allGlyphs().size() + IconDrawing::navSet().size());
    for (const char* key : {"main/all", "main/weather", "nav/roza", "nav/update"}) {
        const JSONValue* value = pixels.find(key);
        ASSERT_TRUE(value && value->stringValue()) << key;
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(*value->stringValue()));
        // 36 × 36 pixels at 4 bytes each make 5184, so rows carry no padding.
        ASSERT_EQ(bytes.size(), 5184) << key;
        int inked = 0;
        for (qsizetype at = 3; at < bytes.size(); at += 4) inked += bytes[at] != 0; // alpha
        EXPECT_GT(inked, 20) << key;
        EXPECT_LT(inked, 36 * 36) << key; // the square is not filled: the glyph is drawn in it
    }
    // Black glyphs on clear: every ink pixel is premultiplied black.
    const QImage check = Snapshot::glyphPicture(IconDrawing::check(), 36);
    ASSERT_EQ(check.format(), QImage::Format_RGBA8888_Premultiplied);
    const uchar* bits = check.constBits();
    // Premultiplied clear pixels have red 0 too, so the loop needs no look at alpha.
    for (int at = 0; at < 36 * 36 * 4; at += 4) EXPECT_EQ(bits[at], 0) << at; // red
}

TEST(WindowSnapshotTest, BitmapAtTheAskedScale) {
    // Qt aborts when a QWidget is built before the application object.
    qtApp();
    QWidget view;
    view.resize(400, 300);
    {
        Environment::StandIn scale("ROZA_SNAPSHOT_SCALE", "2");
        const QImage image = Snapshot::makeSnapshotBitmap(view, QRect(0, 0, 400, 300));
        EXPECT_EQ(image.size(), QSize(800, 600));
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(400, 300));
    }
    // A refused scale falls back to the view's own pixel ratio, not to 1.
    for (const char* own : {"0", "-1", "x"}) {
        Environment::StandIn scale("ROZA_SNAPSHOT_SCALE", own);
        const QImage image = Snapshot::makeSnapshotBitmap(view, QRect(0, 0, 400, 300));
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(400, 300)) << own;
        EXPECT_EQ(image.devicePixelRatio(), view.devicePixelRatioF()) << own;
    }
    Environment::StandIn scale("ROZA_SNAPSHOT_SCALE", "1.5");
    // 401 × 1.5 is 601.5 and 301 × 1.5 is 451.5; rounding up would give 602 × 452.
    EXPECT_EQ(Snapshot::makeSnapshotBitmap(view, QRect(0, 0, 401, 301)).size(), QSize(601, 451)); // truncated
}

} // namespace
} // namespace roza
