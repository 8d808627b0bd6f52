#include "desktop/PngWriter.h"

#include "base/ThreadPool.h"

#include <QColorSpace>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace roza::PngWriter {

namespace {

constexpr std::size_t kBytesPerPixel = 4;
// Raw bytes a band holds at most: enough for the deflater to find its matches, small enough that
// a large picture gives every thread of the pool bands to take.
constexpr std::size_t kBandBytes = std::size_t(4) << 20;
// Rows converted at a time within a band.
constexpr std::size_t kChunkBytes = std::size_t(256) << 10;
// The fastest level: a drawn board is mostly flat colour, which filters to long runs of zeros that
// even this level packs tightly.
constexpr int kLevel = Z_BEST_SPEED;

template <typename Bytes> void put32(Bytes& out, std::uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// A chunk whose data is the pieces one after the other.
void putChunk(QByteArray& out, const char (&type)[5], std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    put32(out, std::uint32_t(size));
    out.append(type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue; // crc32 starts afresh on no bytes
        out.append(piece.data(), qsizetype(piece.size()));
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
    }
    put32(out, std::uint32_t(crc));
}

// Rows [top, top + count) as the file holds them, R, G, B and A bytes with straight colour, by Qt's
// own conversion (which divides premultiplied colour by its alpha exactly as its PNG writer does).
QImage straightRows(const QImage& image, int top, int count) {
    const QImage rows(image.constScanLine(top), image.width(), count, image.bytesPerLine(), image.format());
    return rows.convertToFormat(QImage::Format_RGBA8888);
}

struct Band {
    int top = 0;
    int rows = 0;
    // Left uninitialised: a well-packed band touches little of the room it may need.
    std::unique_ptr<Bytef[]> deflated;
    std::size_t deflatedSize = 0;
    uLong adler = 1;
    std::size_t filteredSize = 0;
    bool ok = false;
};

// Converts, filters and deflates one band, row by row: a raw deflate stream of its own, ended with a
// sync flush so that the next band's stream follows on a byte boundary, or finished when it is the
// last. Every row has the "Up" filter (each byte less the one above it): drawn pictures repeat from
// row to row far more than they stay one colour along a row, and it is a plain subtraction.
void encodeBand(const QImage& image, Band& band, bool last) {
    const std::size_t rowBytes = std::size_t(image.width()) * kBytesPerPixel;
    std::vector<std::uint8_t> above(rowBytes), filtered(rowBytes + 1);
    if (band.top > 0) {
        const QImage row = straightRows(image, band.top - 1, 1);
        if (row.isNull()) return;
        std::memcpy(above.data(), row.constScanLine(0), rowBytes);
    }
    band.filteredSize = std::size_t(band.rows) * filtered.size();

    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // The bound of one stream, and room for the flush that ends it.
    const std::size_t room = deflateBound(&stream, uLong(band.filteredSize)) + 16;
    band.deflated.reset(new Bytef[room]);
    stream.next_out = band.deflated.get();
    stream.avail_out = uInt(room);
    // Converted a few rows at a time, so that what is converted stays in the cache until deflated.
    const int chunkRows = int(std::max<std::size_t>(1, kChunkBytes / rowBytes));
    bool ok = true;
    for (int chunkTop = 0; chunkTop < band.rows && ok; chunkTop += chunkRows) {
        const int count = std::min(chunkRows, band.rows - chunkTop);
        const QImage rows = straightRows(image, band.top + chunkTop, count);
        if (rows.isNull()) break;
        for (int y = chunkTop; y < chunkTop + count && ok; ++y) {
            const std::uint8_t* row = rows.constScanLine(y - chunkTop);
            filtered[0] = 2;
            if (band.top + y == 0)
                std::memcpy(filtered.data() + 1, row, rowBytes);
            else
                for (std::size_t i = 0; i < rowBytes; ++i) filtered[1 + i] = std::uint8_t(row[i] - above[i]);
            std::memcpy(above.data(), row, rowBytes);
            band.adler = adler32_z(band.adler, filtered.data(), filtered.size());
            stream.next_in = filtered.data();
            stream.avail_in = uInt(filtered.size());
            const bool end = y + 1 == band.rows;
            const int result = deflate(&stream, !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
            // Room left over shows the flush was complete.
            ok = stream.avail_in == 0 && (!end   ? result == Z_OK
                                          : last ? result == Z_STREAM_END
                                                 : result == Z_OK && stream.avail_out > 0);
        }
    }
    ok = ok && stream.total_in == band.filteredSize; // every row, none of the conversions failing
    band.ok = ok;
    band.deflatedSize = stream.total_out;
    deflateEnd(&stream);
}

} // namespace

std::optional<QByteArray> encode(const QImage& picture, ThreadPool& pool) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return std::nullopt;
    // The bands look at rows of the picture through views, which carry no colour table.
    const QImage image = picture.colorCount() > 0 ? picture.convertToFormat(QImage::Format_ARGB32) : picture;
    const std::size_t rowBytes = std::size_t(image.width()) * kBytesPerPixel;
    const int bandRows = int(std::max<std::size_t>(1, kBandBytes / (rowBytes + 1)));
    std::vector<Band> bands;
    for (int top = 0; top < image.height(); top += bandRows) {
        Band& band = bands.emplace_back();
        band.top = top;
        band.rows = std::min(bandRows, image.height() - top);
    }
    pool.parallelFor(bands.size(), [&](std::size_t i) { encodeBand(image, bands[i], i + 1 == bands.size()); });
    std::size_t deflated = 0;
    for (const Band& band : bands) {
        if (!band.ok) return std::nullopt;
        deflated += band.deflatedSize;
    }

    QByteArray png;
    png.reserve(qsizetype(deflated + 12 * (bands.size() + 8) + 128));
    png.append("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, std::uint32_t(image.width()));
    put32(header, std::uint32_t(image.height()));
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, filtered by row, no interlace
    putChunk(png, "IHDR", {header});
    if (image.colorSpace() == QColorSpace(QColorSpace::SRgb)) {
        putChunk(png, "sRGB", {std::string_view("\0", 1)}); // perceptual
        // For readers that know no sRGB chunk: its gamma, 1 / 2.2, and its white point and primaries.
        std::string gamma, primaries;
        put32(gamma, 45455);
        putChunk(png, "gAMA", {gamma});
        for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) put32(primaries, v);
        putChunk(png, "cHRM", {primaries});
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        std::string density;
        put32(density, std::uint32_t(image.dotsPerMeterX()));
        put32(density, std::uint32_t(image.dotsPerMeterY()));
        density += '\x01'; // per metre
        putChunk(png, "pHYs", {density});
    }
    // The zlib stream: its header, the bands' deflate streams one after the other (an IDAT chunk
    // each), the check of all the filtered bytes.
    uLong adler = 1;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const Band& band = bands[i];
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredSize));
        std::string trailer;
        if (i + 1 == bands.size()) put32(trailer, std::uint32_t(adler));
        // A 32 KiB window and the fastest level.
        putChunk(png, "IDAT",
                 {i == 0 ? std::string_view("\x78\x01", 2) : std::string_view(),
                  std::string_view(reinterpret_cast<const char*>(band.deflated.get()), band.deflatedSize), trailer});
    }
    putChunk(png, "IEND", {});
    return png;
}

} // namespace roza::PngWriter
