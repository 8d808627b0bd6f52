#include "kit/design/Blur.h"

#include "base/ThreadPool.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// A pixel's four 8-bit channels as four 32-bit lanes, the sums of a box over them, one vector
// operation for all four.
using Lanes = std::uint32_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(4)));

// A pixel's bytes widened to lanes, and lanes narrowed back to a pixel's bytes (each lane holds 0 to
// 255 by then). The compilers widen and narrow a vector of four bytes one byte at a time; SSE2 has
// instructions for it.
inline Lanes lanesOf(const std::uint8_t* pixel) {
#if defined(__SSE2__)
    std::int32_t word;
    std::memcpy(&word, pixel, sizeof word);
    const __m128i zero = _mm_setzero_si128();
    return Lanes(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
#else
    Bytes bytes;
    std::memcpy(&bytes, pixel, sizeof bytes);
    return __builtin_convertvector(bytes, Lanes);
#endif
}

inline void store(Lanes lanes, std::uint8_t* pixel) {
#if defined(__SSE2__)
    const __m128i words = _mm_packs_epi32(__m128i(lanes), __m128i(lanes));
    const std::int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(pixel, &word, sizeof word);
#else
    const Bytes bytes = __builtin_convertvector(lanes, Bytes);
    std::memcpy(pixel, &bytes, sizeof bytes);
#endif
}

// The average of a box of `width` pixels from its sums, rounded half up: floor((sum + width / 2) / width).
// Up to 255 pixels wide that is one multiplication by a 24-bit reciprocal, exact for every sum a box of
// bytes can reach (the sum times the reciprocal's error stays below 2^24 and the product below 2^32);
// wider boxes divide lane by lane.
struct Average {
    explicit Average(int width)
        : width(std::uint32_t(width)), half(std::uint32_t(width / 2)),
          reciprocal(((std::uint32_t(1) << 24) + std::uint32_t(width) - 1) / std::uint32_t(width)) {}
    void operator()(Lanes sum, std::uint8_t* pixel) const {
        Lanes average;
        if (width <= 255) {
            average = ((sum + half) * reciprocal) >> 24;
        } else {
            for (int i = 0; i < 4; ++i) average[i] = (sum[i] + half) / width;
        }
        store(average, pixel);
    }
    std::uint32_t width, half, reciprocal;
};

// A picture's pixels as the passes see them: taken once on the calling thread, so that workers
// never touch the QImage itself (its scanLine counts detaches).
struct Pixels {
    std::uint8_t* bits;
    qsizetype stride;
    int w, h;
    std::uint8_t* row(int y) const { return bits + qsizetype(y) * stride; }
};

// One box pass of `radius` along the rows [first, last), with transparency beyond the edges: each
// box is the difference of two running sums, so its cost does not grow with its width.
void boxRows(const Pixels& image, int radius, int first, int last) {
    const int w = image.w;
    const Average average(2 * radius + 1);
    std::vector<Lanes> running(std::size_t(w + 2 * radius + 1));
    for (int y = first; y < last; ++y) {
        const std::uint8_t* row = image.row(y);
        // running[i] sums the pixels before i of the row moved right by `radius` (nothing before the
        // row, and nothing added after it).
        Lanes sum{};
        std::size_t i = 0;
        for (; i <= std::size_t(radius); ++i) running[i] = sum;
        for (int x = 0; x < w; ++x, ++i) running[i] = sum += lanesOf(row + 4 * x);
        for (; i < running.size(); ++i) running[i] = sum;
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < w; ++x)
            average(running[std::size_t(x + 2 * radius + 1)] - running[std::size_t(x)], out + 4 * x);
    }
}

// One box pass of `radius` down the columns [first, last), with transparency beyond the edges. The
// rows are read in the order they lie; the last `radius` + 1 rows' own pixels are kept aside, as
// each row is written over once its box has been summed.
void boxColumns(const Pixels& image, int radius, int first, int last) {
    const int h = image.h;
    const int wide = last - first;
    const Average average(2 * radius + 1);
    std::vector<Lanes> sums(std::size_t(wide), Lanes{});
    const int keep = radius + 1;
    std::vector<std::uint8_t> kept(std::size_t(keep) * std::size_t(wide) * 4);
    auto pixels = [&](int y) { return image.row(y) + 4 * first; };
    for (int y = 0; y < std::min(radius, h); ++y) {
        const std::uint8_t* in = pixels(y);
        for (int x = 0; x < wide; ++x) sums[std::size_t(x)] += lanesOf(in + 4 * x);
    }
    for (int y = 0; y < h; ++y) {
        if (y + radius < h) {
            const std::uint8_t* in = pixels(y + radius);
            for (int x = 0; x < wide; ++x) sums[std::size_t(x)] += lanesOf(in + 4 * x);
        }
        std::uint8_t* out = pixels(y);
        std::uint8_t* own = kept.data() + std::size_t(y % keep) * std::size_t(wide) * 4;
        std::memcpy(own, out, std::size_t(wide) * 4);
        for (int x = 0; x < wide; ++x) average(sums[std::size_t(x)], out + 4 * x);
        if (y - radius >= 0) {
            const std::uint8_t* gone = kept.data() + std::size_t((y - radius) % keep) * std::size_t(wide) * 4;
            for (int x = 0; x < wide; ++x) sums[std::size_t(x)] -= lanesOf(gone + 4 * x);
        }
    }
}

// Pictures at least this large spread each pass over the shared pool.
constexpr int parallelPixels = 128 * 1024;
constexpr int rowsAPiece = 32;
constexpr int columnsAPiece = 128;

// Three box passes approximating a Gaussian of deviation `sigma` over every channel.
void blurChannels(QImage& picture, double sigma) {
    int sizes[3];
    boxSizes(sigma, sizes);
    const Pixels image{picture.bits(), picture.bytesPerLine(), picture.width(), picture.height()};
    const int w = image.w, h = image.h;
    const bool parallel = w * h >= parallelPixels;
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = (sizes[pass] - 1) / 2;
        if (radius <= 0) continue;
        if (!parallel) {
            boxRows(image, radius, 0, h);
            boxColumns(image, radius, 0, w);
            continue;
        }
        ThreadPool& pool = ThreadPool::drawing();
        pool.parallelFor(std::size_t((h + rowsAPiece - 1) / rowsAPiece), [&](std::size_t i) {
            const int first = int(i) * rowsAPiece;
            boxRows(image, radius, first, std::min(h, first + rowsAPiece));
        });
        pool.parallelFor(std::size_t((w + columnsAPiece - 1) / columnsAPiece), [&](std::size_t i) {
            const int first = int(i) * columnsAPiece;
            boxColumns(image, radius, first, std::min(w, first + columnsAPiece));
        });
    }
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
