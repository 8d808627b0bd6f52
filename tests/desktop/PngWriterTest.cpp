// The PNG writer: what it writes reads back as the picture (straight colour from premultiplied
// pixels, as Qt's own writer gives it), in one valid zlib stream across its bands, with the colour
// space and density of the picture.

#include "desktop/PngWriter.h"

#include "base/ThreadPool.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <zlib.h>

#include <cstdint>
#include <random>

using namespace roza;

namespace {

// A premultiplied picture with every kind of pixel: opaque and clear ones, translucent ones of
// every alpha, smooth rows and noise.
QImage mixedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = (y / 3) % 4 == 0 ? 255 : (y / 3) % 4 == 1 ? 0 : int((x + y) % 256);
            const bool noisy = (x / 16 + y / 16) % 3 == 0;
            const int r = noisy ? int(random() % 256) : x % 256, g = noisy ? int(random() % 256) : y % 256,
                      b = (x * y) % 256;
            row[x] = qPremultiply(qRgba(r, g, b, alpha));
        }
    }
    return image;
}

QByteArray qtWritten(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? bytes : QByteArray();
}

std::uint32_t read32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Chunk {
    std::string type;
    QByteArray data;
};

std::vector<Chunk> chunksOf(const QByteArray& png) {
    std::vector<Chunk> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const std::uint32_t size = read32(png, at);
        chunks.push_back({png.mid(at + 4, 4).toStdString(), png.mid(at + 8, size)});
        at += 12 + size;
    }
    return chunks;
}

} // namespace

TEST(PngWriterTest, PicturesReadBackAsQtsOwnWriterGivesThem) {
    qtApp();
    // One pixel, one tall column, one band, and a picture of several bands with a short last one.
    for (const QSize size : {QSize(1, 1), QSize(1, 300), QSize(64, 48), QSize(1100, 2100)}) {
        const QImage image = mixedPicture(size.width(), size.height());
        const auto ours = PngWriter::encode(image, ThreadPool::userInitiated());
        ASSERT_TRUE(ours) << size.width() << "×" << size.height();
        const QImage read = QImage::fromData(*ours, "PNG");
        ASSERT_EQ(read.size(), size);
        const QImage expected = QImage::fromData(qtWritten(image), "PNG").convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), expected) << size.width() << "×" << size.height();
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    }
    // Other formats, a colour table's among them, are written as their colours.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_Indexed8, QImage::Format_RGB888}) {
        const QImage image = mixedPicture(70, 50).convertToFormat(format);
        const auto ours = PngWriter::encode(image, ThreadPool::userInitiated());
        ASSERT_TRUE(ours) << format;
        EXPECT_EQ(QImage::fromData(*ours, "PNG").convertToFormat(QImage::Format_ARGB32),
                  image.convertToFormat(QImage::Format_ARGB32))
            << format;
    }
    EXPECT_FALSE(PngWriter::encode(QImage(), ThreadPool::userInitiated()));
}

TEST(PngWriterTest, TheBandsMakeOneZlibStreamOfEveryFilteredRow) {
    qtApp();
    const QImage image = mixedPicture(1100, 2100);
    const auto png = PngWriter::encode(image, ThreadPool::userInitiated());
    ASSERT_TRUE(png);
    QByteArray stream;
    int idats = 0;
    std::vector<std::string> order;
    for (const Chunk& chunk : chunksOf(*png)) {
        order.push_back(chunk.type);
        if (chunk.type == "IDAT") stream += chunk.data, ++idats;
    }
    EXPECT_GT(idats, 1); // a stream in several bands
    EXPECT_EQ(order.front(), "IHDR");
    EXPECT_EQ(order.back(), "IEND");
    // zlib's own inflate checks the header, that the stream ends once, and the Adler-32 of it all.
    const std::size_t filtered = std::size_t(image.height()) * (1 + 4 * std::size_t(image.width()));
    std::vector<unsigned char> raw(filtered + 1);
    uLongf size = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())),
              Z_OK);
    EXPECT_EQ(size, filtered);
    // A stream with its end cut off is refused.
    EXPECT_NE(
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size() - 4)),
        Z_OK);
}

TEST(PngWriterTest, ThePictureKeepsItsColourSpaceAndDensity) {
    qtApp();
    QImage image = mixedPicture(40, 30);
    image.setColorSpace(QColorSpace::SRgb);
    image.setDotsPerMeterX(5669); // 144 dpi
    image.setDotsPerMeterY(2835);
    auto png = PngWriter::encode(image, ThreadPool::userInitiated());
    ASSERT_TRUE(png);
    QImage read = QImage::fromData(*png, "PNG");
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(read.dotsPerMeterX(), 5669);
    EXPECT_EQ(read.dotsPerMeterY(), 2835);

    // Without a colour space the file claims none.
    image.setColorSpace(QColorSpace());
    png = PngWriter::encode(image, ThreadPool::userInitiated());
    ASSERT_TRUE(png);
    for (const Chunk& chunk : chunksOf(*png)) EXPECT_NE(chunk.type, "sRGB");
}
