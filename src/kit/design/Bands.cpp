#include "kit/design/Bands.h"

#include "base/ThreadPool.h"

#include <algorithm>

namespace roza::Bands {

namespace {
constexpr int leastRows = 64;
} // namespace

void paint(QImage& target, const std::function<void(QPainter&)>& draw) {
    if (target.isNull()) return;
    const int rows = target.height();
    // A band for each of the pool's threads and one for the calling thread, which draws one too.
    ThreadPool& pool = ThreadPool::drawing();
    const int bands = std::clamp(rows / leastRows, 1, int(pool.threadCount()) + 1);
    const double ratio = target.devicePixelRatio();
    // The bands write through these; the picture itself is not touched on other threads.
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const QImage::Format format = target.format();
    const int width = target.width();
    auto band = [&](std::size_t index) {
        const int top = int(index) * rows / bands;
        const int bottom = int(index + 1) * rows / bands;
        QImage part(bits + qsizetype(top) * stride, width, bottom - top, stride, format);
        part.setDevicePixelRatio(ratio);
        QPainter painter(&part);
        painter.translate(0, -top / ratio);
        draw(painter);
    };
    if (bands == 1) return band(0);
    pool.parallelFor(std::size_t(bands), band);
}

} // namespace roza::Bands
