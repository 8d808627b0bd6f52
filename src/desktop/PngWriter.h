#pragma once

// PNG files of large pictures drawn in memory, written quickly: the rows are converted, filtered and
// deflated in bands on a pool of threads, each band a deflate stream of its own ended on a byte
// boundary, and the bands are joined into the one zlib stream of an ordinary PNG. (Qt's own writer
// keeps to one thread, tries every filter on every row and ignores the compression asked for.)

#include <QByteArray>
#include <QImage>

#include <optional>

namespace roza {

class ThreadPool;

namespace PngWriter {

// The PNG of an image: 8-bit RGBA with straight (not premultiplied) colour, marked sRGB when the
// image's colour space is sRGB, with the image's dots per metre. None for a null image or when the
// encoder fails.
std::optional<QByteArray> encode(const QImage& image, ThreadPool& pool);

} // namespace PngWriter

} // namespace roza
