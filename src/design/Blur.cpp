#include "design/Blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>
#include <vector>

namespace roza::Blur {

void boxSizes(double sigma, int sizes[3]) {
    // The ideal width of three equal boxes, then the nearest odd widths below and above it,
    // mixed so the total variance is that of the Gaussian.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4);
    const int count = int(std::lround(m));
    for (int i = 0; i < 3; ++i) sizes[i] = i < count ? lower : upper;
}

namespace {

// One box pass along rows (stride 1) or columns (stride = width) of one channel plane.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int length, int lines, int step, int lineStep,
             int radius) {
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = line * lineStep;
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            const int j = std::clamp(i, -1, length);
            sum += (j < 0 || j >= length) ? 0.0f : in[base + j * step];
        }
        for (int i = 0; i < length; ++i) {
            out[base + i * step] = sum * scale;
            const int add = i + radius + 1, drop = i - radius;
            sum += (add < length ? in[base + add * step] : 0.0f) - (drop >= 0 ? in[base + drop * step] : 0.0f);
        }
    }
}

} // namespace

namespace {

// Blurs the channels of a premultiplied picture from `first` to 3 (3 is alpha).
void blurChannels(QImage& image, double sigma, int first) {
    const int w = image.width(), h = image.height();
    int sizes[3];
    boxSizes(sigma, sizes);
    std::vector<float> plane(size_t(w) * h), scratch(plane.size());
    for (int channel = first; channel < 4; ++channel) {
        const int shift = channel * 8;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) plane[size_t(y) * w + x] = float((row[x] >> shift) & 0xff);
        }
        for (int pass = 0; pass < 3; ++pass) {
            const int radius = (sizes[pass] - 1) / 2;
            boxPass(plane, scratch, w, h, 1, w, radius);
            boxPass(scratch, plane, h, w, w, 1, radius);
        }
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const quint32 value = quint32(std::clamp(std::lround(plane[size_t(y) * w + x]), 0L, 255L));
                row[x] = (row[x] & ~(0xffu << shift)) | (value << shift);
            }
        }
    }
}

} // namespace

void gaussian(QImage& image, double sigma) {
    if (sigma <= 0.01 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurChannels(image, sigma, 0);
}

namespace {

struct Cache {
    std::list<std::string> order; // most recent first
    std::unordered_map<std::string, std::pair<Shape, std::list<std::string>::iterator>> shapes;
    std::size_t bytes = 0; // of every kept picture
};

std::size_t bytesOf(const QImage& image) { return std::size_t(image.sizeInBytes()); }

Cache& cache() {
    static Cache kept;
    return kept;
}

std::string keyOf(const QPainterPath& path, const QColor& color, double sigma, double scale) {
    // The raw bytes of what decides the picture: cheap to make and exact.
    std::string key;
    key.reserve(32 + size_t(path.elementCount()) * 20);
    auto put = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(color.rgba());
    put(sigma);
    put(scale);
    put(int(path.fillRule()));
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        put(int(e.type));
        put(e.x);
        put(e.y);
    }
    return key;
}

} // namespace

const Shape& shape(const QPainterPath& path, const QColor& color, double sigma, double scale) {
    Cache& kept = cache();
    const std::string key = keyOf(path, color, sigma, scale);
    if (auto found = kept.shapes.find(key); found != kept.shapes.end()) {
        kept.order.splice(kept.order.begin(), kept.order, found->second.second);
        return found->second.first;
    }
    const double margin = std::ceil(sigma * 3 + 1);
    const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(std::max(1, int(std::ceil(bounds.width() * scale))),
                       std::max(1, int(std::ceil(bounds.height() * scale))));
    // A wide blur loses nothing when worked out on a smaller picture and scaled back up.
    const double reduce = std::max(1.0, std::floor(sigma * scale / 3));
    const QSize small(std::max(1, int(std::ceil(pixels.width() / reduce))),
                      std::max(1, int(std::ceil(pixels.height() / reduce))));
    QImage mask(small, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale / reduce, scale / reduce);
        painter.translate(-bounds.topLeft());
        painter.fillPath(path, Qt::black);
    }
    blurChannels(mask, sigma * scale / reduce, 3); // one colour: only the coverage needs blurring
    if (reduce > 1) mask = mask.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Shape made;
    made.origin = bounds.topLeft();
    made.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    const QRgb ink = color.rgba();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(made.image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int coverage = qAlpha(in[x]);
            const int a = qAlpha(ink) * coverage / 255;
            out[x] = qRgba(qRed(ink) * a / 255, qGreen(ink) * a / 255, qBlue(ink) * a / 255, a);
        }
    }
    made.image.setDevicePixelRatio(scale);
    // The least recently drawn go until the new picture fits the budget; a picture larger than the
    // whole budget is still kept on its own, as the caller draws it.
    const std::size_t size = bytesOf(made.image);
    while (!kept.order.empty() && kept.bytes + size > cacheBudget) {
        auto oldest = kept.shapes.find(kept.order.back());
        kept.bytes -= bytesOf(oldest->second.first.image);
        kept.shapes.erase(oldest);
        kept.order.pop_back();
    }
    kept.bytes += size;
    kept.order.push_front(key);
    auto [at, inserted] = kept.shapes.emplace(key, std::make_pair(std::move(made), kept.order.begin()));
    (void)inserted;
    return at->second.first;
}

void clearCache() {
    cache().shapes.clear();
    cache().order.clear();
    cache().bytes = 0;
}

int cacheCount() { return int(cache().shapes.size()); }

std::size_t cacheBytes() { return cache().bytes; }

} // namespace roza::Blur
