#include "design/Blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A pixel's four 8-bit channels in two 64-bit words of two 32-bit lanes each (alpha and green, red
// and blue), so that one addition moves two running sums of a box; a lane holds the sum of any box
// of fewer than sixteen million pixels.
struct Pair {
    std::uint64_t ag = 0, rb = 0;
};
inline Pair spread(quint32 p) {
    return {(std::uint64_t(p >> 24) << 32) | ((p >> 8) & 0xffu),
            (std::uint64_t((p >> 16) & 0xffu) << 32) | (p & 0xffu)};
}

// The average of a box of `width` pixels from its sums, rounded: each lane times a 32-bit reciprocal.
struct Average {
    std::uint64_t half, reciprocal;
    explicit Average(int width) : half(std::uint64_t(width / 2)), reciprocal((std::uint64_t(1) << 32) / width + 1) {}
    std::uint32_t lane(std::uint64_t sum) const { return std::uint32_t(((sum + half) * reciprocal) >> 32); }
    quint32 operator()(const Pair& sum) const {
        return (std::min(lane(sum.ag >> 32), 255u) << 24) | (std::min(lane(sum.rb >> 32), 255u) << 16) |
               (std::min(lane(sum.ag & 0xffffffffu), 255u) << 8) | std::min(lane(sum.rb & 0xffffffffu), 255u);
    }
};

// One box pass of radius `radius` along every row, then along every column, with transparency
// beyond the edges. Columns are summed row by row, so the picture is read in the order it lies.
void boxPass(QImage& image, int radius, std::vector<Pair>& line, std::vector<quint32>& copy, std::vector<Pair>& sums) {
    const int w = image.width(), h = image.height();
    const Average average(2 * radius + 1);
    line.assign(std::size_t(w + 2 * radius + 1), Pair{});
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[std::size_t(radius + x)] = spread(row[x]);
        Pair sum;
        for (int i = 0; i < 2 * radius + 1; ++i) {
            sum.ag += line[std::size_t(i)].ag;
            sum.rb += line[std::size_t(i)].rb;
        }
        for (int x = 0; x < w; ++x) {
            row[x] = average(sum);
            const Pair& in = line[std::size_t(x + 2 * radius + 1)];
            const Pair& out = line[std::size_t(x)];
            sum.ag = sum.ag + in.ag - out.ag;
            sum.rb = sum.rb + in.rb - out.rb;
        }
    }
    copy.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const quint32*>(image.constScanLine(y)), w, copy.data() + std::size_t(y) * w);
    sums.assign(std::size_t(w), Pair{});
    auto add = [&](int y, bool adding) {
        if (y < 0 || y >= h) return;
        const quint32* from = copy.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const Pair p = spread(from[x]);
            Pair& s = sums[std::size_t(x)];
            if (adding) {
                s.ag += p.ag;
                s.rb += p.rb;
            } else {
                s.ag -= p.ag;
                s.rb -= p.rb;
            }
        }
    };
    for (int k = -radius; k < radius; ++k) add(k, true);
    for (int y = 0; y < h; ++y) {
        add(y + radius, true);
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = average(sums[std::size_t(x)]);
        add(y - radius, false);
    }
}

// Three box passes approximating a Gaussian of deviation `sigma` over every channel.
void blurChannels(QImage& image, double sigma) {
    int sizes[3];
    boxSizes(sigma, sizes);
    std::vector<Pair> line, sums;
    std::vector<quint32> copy;
    for (int pass = 0; pass < 3; ++pass)
        if (const int radius = (sizes[pass] - 1) / 2; radius > 0) boxPass(image, radius, line, copy, sums);
}

} // namespace

void gaussian(QImage& image, double sigma) {
    if (sigma <= 0.01 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurChannels(image, sigma);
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
    blurChannels(mask, sigma * scale / reduce); // one colour: only the coverage counts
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
