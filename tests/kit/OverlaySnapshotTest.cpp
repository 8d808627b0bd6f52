#include "kit/OverlaySnapshot.h"

#include "support/QtApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

// Every ".png" of the file's name becomes "-flyout.png", so a name that holds ".png" anywhere gives
// the flyout a picture of its own; a folder's name is left as it is, where the picture stays beside
// the root card's.
TEST(OverlaySnapshot, EveryPngOfTheFileNameNamesTheFlyoutsPicture) {
    struct Case {
        const char* path;
        const char* flyout;
    } cases[] = {
        {"/tmp/out.png", "/tmp/out-flyout.png"},
        {"/tmp/shots.png/out.png", "/tmp/shots.png/out-flyout.png"},
        {"/tmp/a.png.png", "/tmp/a-flyout.png-flyout.png"},
        {"/tmp/out.png.txt", "/tmp/out-flyout.png.txt"},
        {"/tmp/shots.png/out.png.txt", "/tmp/shots.png/out-flyout.png.txt"},
        {"out.png", "out-flyout.png"},
        // Without ".png" in the file's name the path is used as it is (the flyout's picture is written last).
        {"/tmp/out", "/tmp/out"},
        {"/tmp/shots.png/out", "/tmp/shots.png/out"},
        {"/tmp/out.PNG", "/tmp/out.PNG"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OverlaySnapshot::flyoutPicturePath(c.path), c.flyout) << c.path;
}

// Offscreen nothing stacks windows: the ones named topmost are drawn last, in their order, over the rest.
TEST(OverlaySnapshot, CaptureDrawsTheTopmostWindowsLastInTheirOrder) {
    qtApp();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP() << "for the offscreen platform";
    auto window = [](QColor colour, QRect frame) {
        auto widget = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        widget->setGeometry(frame);
        widget->show();
        return widget;
    };
    auto red = window(Qt::red, QRect(5000, 5000, 40, 40));
    auto blue = window(Qt::blue, QRect(5020, 5000, 40, 40));
    spinFor(20);
    const QRect area(5000, 5000, 60, 40);
    const QImage blueOnTop = OverlaySnapshot::captureScreen(area, {red.get(), blue.get()});
    ASSERT_EQ(blueOnTop.size(), area.size());
    EXPECT_EQ(QColor(blueOnTop.pixel(30, 20)), QColor(Qt::blue));
    EXPECT_EQ(QColor(blueOnTop.pixel(5, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(OverlaySnapshot::captureScreen(area, {blue.get(), red.get()}).pixel(30, 20)), QColor(Qt::red));
    // Nothing of the program's there: no picture.
    EXPECT_TRUE(OverlaySnapshot::captureScreen(QRect(-9000, -9000, 10, 10)).isNull());
}

TEST(OverlaySnapshot, ARenderWithNoPictureWritesAndSaysNothing) {
    qtApp();
    QTemporaryDir folder;
    const QString path = folder.filePath("sheet.png");
    QWidget view;
    testing::internal::CaptureStdout();
    OverlaySnapshot::renderView(view, path, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(QFileInfo::exists(path));
    // A picture that is made is written and named in points.
    view.setFixedHeight(10);
    testing::internal::CaptureStdout();
    OverlaySnapshot::renderView(view, path, 30);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[snapshot] rendered 30x10 → " + path.toStdString() + "\n");
    EXPECT_TRUE(QFileInfo::exists(path));
    // The render asks the application to end; the tests after this one go on.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

} // namespace
} // namespace roza
