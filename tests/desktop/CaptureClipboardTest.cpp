#include "desktop/CaptureClipboard.h"
#include "base/Environment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace roza;

TEST(CaptureClipboard, aCopiedPictureComesAsPNGAndItsTextBeside) {
    qtApp();
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    auto* data = new QMimeData;
    data->setImageData(picture);
    data->setText("https://example.com/a.png");
    QGuiApplication::clipboard()->setMimeData(data);

    const Capture::Clipboard read = Capture::readPasteboard();
    ASSERT_TRUE(read.png);
    EXPECT_TRUE(read.png->starts_with("\x89PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(QByteArray::fromStdString(*read.png), "PNG"));
    EXPECT_EQ(back.size(), QSize(6, 4));
    EXPECT_EQ(read.text, std::optional<std::string>("https://example.com/a.png"));

    QGuiApplication::clipboard()->clear();
    const Capture::Clipboard empty = Capture::readPasteboard();
    EXPECT_FALSE(empty.png);
    EXPECT_FALSE(empty.text);
}

// The tests run on the offscreen platform: no display to capture, unless the session is Wayland's,
// whose desktop answers a capture itself.
TEST(CaptureClipboard, withoutAnXDisplayNoScreenshotIsTriedUnlessTheDesktopsPortalAnswers) {
    qtApp();
    ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
    const Environment::StandIn display("WAYLAND_DISPLAY", std::nullopt);
    {
        const Environment::StandIn type("XDG_SESSION_TYPE", "x11");
        EXPECT_EQ(Capture::whyNoCapture(), std::string(Capture::kNoScreenHere));
    }
    const Environment::StandIn type("XDG_SESSION_TYPE", "wayland");
    EXPECT_EQ(Capture::whyNoCapture(), std::nullopt);
}
