/*
 * Checks the snapshot helpers by their results: how the scale and delay settings are read from
 * text, how numbers are written, how large a widget's bitmap comes out, and what the glyph file
 * holds. The bitmap test passes its scale through the environment, so it also covers what happens
 * when that text is refused. The glyph test goes through a real temporary file and parses it back.
 */
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "design/IconDrawing.h"
#include "UI/Shell/Snapshot.h"

#include <QApplication>
#include <QByteArray>
#include <QWidget>

#include <filesystem>

#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(WindowSnapshotTest, ScaleAndDelayReadStrictly) {
    using S = std::optional<std::string>;
    EXPECT_EQ(Snapshot::requestedScale(S("2")), 2.0);
    EXPECT_EQ(Snapshot::requestedScale(S("1.5")), 1.5);
    // Zero and negative numbers are refused as well as text that is only partly a number, so "2x"
    // does not pass as 2.
    for (const char* bad : {"0", "-1", "x", "", " 2", "2x"})
        EXPECT_EQ(Snapshot::requestedScale(S(bad)), std::nullopt) << bad;
    EXPECT_EQ(Snapshot::requestedScale(std::nullopt), std::nullopt);

    EXPECT_EQ(Snapshot::windowDelay(std::nullopt), 1.5);
    EXPECT_EQ(Snapshot::windowDelay(S("0")), 0);
    EXPECT_EQ(Snapshot::windowDelay(S("2.5")), 2.5);
    // Unlike the scale, a delay of 0 is accepted; refused text gives the same 1.5 as no setting.
    for (const char* bad : {"abc", " 2", "2s", "", "inf", "nan"}) EXPECT_EQ(Snapshot::windowDelay(S(bad)), 1.5) << bad;
}

TEST(WindowSnapshotTest, NumbersOfTheLog) {
    EXPECT_EQ(Snapshot::decimal(7), "7.0");
    EXPECT_EQ(Snapshot::decimal(13.5), "13.5");
    EXPECT_EQ(Snapshot::decimal(1280), "1280.0");
    EXPECT_EQ(Snapshot::decimal(0.1), "0.1");
}

TEST(WindowSnapshotTest, BitmapAtTheAskedScale) {
    qtApp();
    QWidget view;
    view.resize(400, 300);
    {
        Environment::Override scale("ROZA_SNAPSHOT_SCALE", "2");
        const QImage image = Snapshot::makeSnapshotBitmap(view, QRect(0, 0, 400, 300));
        EXPECT_EQ(image.size(), QSize(800, 600));
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(400, 300));
    }
    // A refused scale falls back to the widget's own pixel ratio.
    for (const char* own : {"0", "-1", "x"}) {
        Environment::Override scale("ROZA_SNAPSHOT_SCALE", own);
        const QImage image = Snapshot::makeSnapshotBitmap(view, QRect(0, 0, 400, 300));
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(400, 300)) << own;
        EXPECT_EQ(image.devicePixelRatio(), view.devicePixelRatioF()) << own;
    }
    Environment::Override scale("ROZA_SNAPSHOT_SCALE", "1.5");
    // 401 × 1.5 is 601.5 and 301 × 1.5 is 451.5; rounding up would give 602 by 452.
    EXPECT_EQ(Snapshot::makeSnapshotBitmap(view, QRect(0, 0, 401, 301)).size(), QSize(601, 451)); // truncated
}

TEST(WindowSnapshotTest, GlyphPixelsAreEveryGlyphAsRawPixels) {
    qtApp();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("roza-glyphs-" + uuidString() + ".json");
    Snapshot::writeGlyphPixels(QString::fromStdString(file.string()));
    const auto text = readFile(file);
    // Removed before the first ASSERT, which would leave the test early and the file behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\n'), std::string::npos); // not indented
    JSONParser parser;
    const auto root = parser.parse(*text);
    ASSERT_TRUE(root && root->isObject());
    const JSONValue all = root->value();
    const JSONObject& members = *all.objectValue();
    // A key written twice could make this count fall short.
    EXPECT_EQ(members.size(), IconDrawing::allGlyphs().size() + IconDrawing::navSet().size());
    bool inked = false;
    for (const auto& [key, value] : members) {
        EXPECT_TRUE(key.rfind("main/", 0) == 0 || key.rfind("nav/", 0) == 0) << key;
        const QByteArray pixels = QByteArray::fromBase64(QByteArray::fromStdString(std::string(*value.stringValue())));
        EXPECT_EQ(pixels.size(), 36 * 36 * 4) << key;
        // Looks at the fourth byte of each pixel; one that isn't zero, in any glyph, is enough.
        for (int at = 3; at < pixels.size(); at += 4) inked = inked || pixels[at] != 0;
    }
    EXPECT_TRUE(inked);
}

} // namespace
} // namespace roza
