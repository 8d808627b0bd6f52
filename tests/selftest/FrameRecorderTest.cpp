#include "selftest/probes/FrameRecorder.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace roza;

TEST(FrameRecorder, greyRowsFollowTheRectangle) {
    struct Row {
        double width, height;
        int rows;
    } rows[] = {
        {1440, 900, 200}, // 64,000 bytes a frame
        {100, 0, 1},      // never below one row
        {0.5, 1, 320},    // a width under 1 counts as 1
        {640, 3, 2},      // 1.5 rounds away from zero
        {640, 2, 1},      // 1 stays 1
    };
    for (const auto& r : rows)
        EXPECT_EQ(FrameRecorder::greyRows(r.width, r.height), r.rows) << r.width << "x" << r.height;
}

TEST(FrameRecorder, logicalRectanglesBecomeServerPixels) {
    // Qt's global coordinates already start at the top left of the first screen, as the server's do:
    // only the scale of a high-density screen changes them.
    EXPECT_EQ(FrameRecorder::toPixels(QRectF(0, 600, 400, 300), 1), QRect(0, 600, 400, 300));
    EXPECT_EQ(FrameRecorder::toPixels(QRectF(10, 20, 400, 300), 2), QRect(20, 40, 800, 600));
    EXPECT_EQ(FrameRecorder::toPixels(QRectF(0.5, 0.5, 10, 10), 1), QRect(0, 0, 11, 11));
}

TEST(FrameRecorder, filmNamesCountFrom50msBeforeTheStart) {
    EXPECT_EQ(FrameRecorder::filmName(0.95, 1.0), "00000.png");
    EXPECT_EQ(FrameRecorder::filmName(1.0, 1.0), "00050.png");
    EXPECT_EQ(FrameRecorder::filmName(3.0, 1.0), "02050.png");
    EXPECT_EQ(FrameRecorder::filmName(1.0004, 1.0), FrameRecorder::filmName(1.0001, 1.0)); // one name, the later wins
    EXPECT_EQ(FrameRecorder::filmName(0.9, 1.0), std::nullopt);
}

TEST(FrameRecorder, reductionIsGreyAt320Wide) {
    QImage picture(1440, 900, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 450; y < 900; ++y)
        for (int x = 0; x < 1440; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));
    const auto grey = FrameRecorder::reduce(picture, 200);
    ASSERT_EQ(grey.size(), 320u * 200u);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[320 * 199 + 319], 0);
    EXPECT_EQ(FrameRecorder::reduce(QImage(), 3), std::vector<std::uint8_t>(960, 0));
}
