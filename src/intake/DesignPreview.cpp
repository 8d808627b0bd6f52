/*
 * Finds a preview for a design file by its extension: a ZIP entry, an XMP thumbnail, the TIFF of
 * an EPS header, a drawn PDF page or a PNG embedded in the bytes. designPreview leads, trying the
 * stored picture first, then the system thumbnail, and last an icon painted here. The readers
 * return an empty optional for anything missing or malformed, which lets the next source be tried.
 * Stored bytes count as a preview only once ifPicture has accepted them. Formats that are searched
 * as raw bytes are read into memory up to a fixed bound, so data beyond it is not found.
 */
#include "intake/DesignPreview.h"
#include "base/ByteOrder.h"

#include "intake/KnownExtensions.h"
#include "intake/SaveThumbnails.h"
#include "platform/Picture.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace roza {

namespace {

// Bounds on what is read of an outside file: its head for embedded previews, and one preview.
constexpr std::size_t kMostScanned = 64u << 20;
constexpr std::size_t kMostPreviewBytes = 32u << 20;

// Gives at most `most` bytes from the start of the file. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string readBounded(const fs::path& file, std::size_t most) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string bytes;
    std::array<char, 1 << 16> buffer{};
    while (bytes.size() < most) {
        in.read(buffer.data(), std::streamsize(std::min(buffer.size(), most - bytes.size())));
        // The count is tested and not the stream's state: the last, short read sets the fail bit
        // yet still delivers bytes that must be kept.
        if (in.gcount() <= 0) break;
        bytes.append(buffer.data(), std::size_t(in.gcount()));
    }
    return bytes;
}

std::optional<std::string> ifPicture(std::string bytes) {
    if (bytes.empty() || !isPictureData(bytes)) return std::nullopt;
    return bytes;
}

// Discarding closes the archive without writing anything back to it.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The first of the named entries of a ZIP container that is a real picture.
std::optional<std::string> zipEntryPicture(const fs::path& file, const std::vector<std::string>& names) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(file.c_str(), ZIP_RDONLY, &error));
    if (!archive) return std::nullopt;
    // The order of the names is the order of preference; an entry that is missing, too large or no
    // picture only moves the search to the next name.
    for (const auto& name : names) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(archive.get(), name.c_str(), ZIP_FL_NOCASE, &stat) != 0) continue;
        // The stated size decides the allocation below, so it must be known, above zero and within
        // the bound before any memory is taken.
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size == 0 || stat.size > kMostPreviewBytes) continue;
        // Declared after the archive, so it is destroyed first: an entry has to be closed before
        // the archive it was opened from.
        std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen(archive.get(), name.c_str(), ZIP_FL_NOCASE));
        if (!entry) continue;
        std::string bytes(std::size_t(stat.size), '\0');
        std::size_t at = 0;
        // One zip_fread may give less than was asked, so reading goes on until the stated size is
        // reached, the data ends or an error comes.
        while (at < bytes.size()) {
            const zip_int64_t got = zip_fread(entry.get(), bytes.data() + at, bytes.size() - at);
            if (got <= 0) break;
            at += std::size_t(got);
        }
        // Cuts off the zero filling left when the entry gave fewer bytes than it stated.
        bytes.resize(at);
        if (auto picture = ifPicture(std::move(bytes))) return picture;
    }
    return std::nullopt;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 as an XMP packet writes it: white space and "&#xA;" line breaks between the digits.
std::string decodeXMPBase64(std::string_view text) {
    std::string out;
    // Digits gather six bits at a time, and four of them make three bytes: "TWFu" has the values
    // 19, 22, 5 and 46, which join to 0x4D616E, "Man".
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An entity is skipped whole, because the "x" and "A" of "&#xA;" are themselves Base64
        // digits and would shift all that follows. One without a semicolon ends the decoding.
        if (c == '&') {
            const auto end = text.find(';', i);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (c == '=') break;
        const int value = base64Value(c);
        // White space and other characters that are not digits are passed over without touching
        // the bits gathered so far.
        if (value < 0) continue;
        bits = (bits << 6) | std::uint32_t(value);
        if (++count == 4) {
            out += char((bits >> 16) & 0xFF);
            out += char((bits >> 8) & 0xFF);
            out += char(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A last group of three digits holds 18 bits, giving two bytes and two spare bits: "TWE="
    // gives "Ma". Two digits hold 12 bits, giving one byte and four spare bits. A single digit has
    // too few bits for a byte and is dropped.
    if (count == 3) {
        out += char((bits >> 10) & 0xFF);
        out += char((bits >> 2) & 0xFF);
    } else if (count == 2) {
        out += char((bits >> 4) & 0xFF);
    }
    return out;
}

// The thumbnail of an XMP packet ("xmpGImg:image", as an element or an attribute), the largest
// that is a real picture.
std::optional<std::string> xmpThumbnail(std::string_view bytes) {
    std::optional<std::string> best;
    std::size_t at = 0;
    static constexpr std::string_view key = "xmpGImg:image";
    while ((at = bytes.find(key, at)) != std::string_view::npos) {
        at += key.size();
        std::size_t start, end;
        if (at < bytes.size() && bytes[at] == '>') {
            start = at + 1;
            end = bytes.find("</xmpGImg:image>", start);
        } else if (at + 1 < bytes.size() && bytes[at] == '=' && (bytes[at + 1] == '"' || bytes[at + 1] == '\'')) {
            // An attribute's value ends at the same kind of quote that opened it, so the other
            // kind may stand inside.
            start = at + 2;
            end = bytes.find(bytes[at + 1], start);
        } else {
            continue;
        }
        // The bound is on the encoded text: Base64 takes four characters for three bytes, so twice
        // the preview bound leaves room for line breaks as well.
        if (end == std::string_view::npos || end - start > 2 * kMostPreviewBytes) continue;
        auto picture = ifPicture(decodeXMPBase64(bytes.substr(start, end - start)));
        if (picture && (!best || picture->size() > best->size())) best = std::move(picture);
        at = end;
    }
    return best;
}

// A DOS EPS binary header (C5 D0 D3 C6) names a TIFF preview by offset and length.
std::optional<std::string> epsTIFFPreview(std::string_view bytes) {
    if (bytes.size() < 30 || bytes.substr(0, 4) != std::string_view("\xC5\xD0\xD3\xC6", 4)) return std::nullopt;
    // Both numbers come from the file, counted from its start; the header's fields are
    // little-endian whatever the machine.
    const std::size_t offset = littleEndian32(bytes, 20), length = littleEndian32(bytes, 24);
    // The offset is checked before it is subtracted, so the difference cannot wrap below zero.
    // With 100 bytes, an offset of 90 and a length of 20 fail, since only 10 bytes remain.
    if (offset == 0 || length == 0 || length > kMostPreviewBytes || offset > bytes.size() ||
        length > bytes.size() - offset)
        return std::nullopt;
    // The picture is turned into PNG so that every reader of previews gets one of the plain types.
    const auto pixels = Picture::decodeData(bytes.substr(offset, length));
    if (!pixels) return std::nullopt;
    auto png = Picture::encodePNG(*pixels);
    return png ? ifPicture(std::move(*png)) : std::nullopt;
}

// A PNG stream inside other bytes: the signature, then chunks up to and including IEND.
std::optional<std::string> embeddedPNG(std::string_view bytes) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    std::size_t at = 0;
    while ((at = bytes.find(signature, at)) != std::string_view::npos) {
        std::size_t cursor = at + 8;
        bool whole = false;
        // A chunk is 12 bytes besides its data: length, type and checksum, four each. An empty
        // IEND therefore moves the cursor on by 12.
        while (cursor + 12 <= bytes.size()) {
            const std::size_t length = bigEndian32(bytes, cursor);
            // A chunk that runs past the bytes at hand ends the walk with `whole` still false, so
            // a cut-off PNG is not returned.
            if (length > kMostPreviewBytes || cursor + 12 + length > bytes.size()) break;
            const std::string_view type = bytes.substr(cursor + 4, 4);
            cursor += 12 + length;
            if (type == "IEND") {
                whole = true;
                break;
            }
        }
        if (whole) {
            if (auto picture = ifPicture(std::string(bytes.substr(at, cursor - at)))) return picture;
        }
        // Moves past the signature only, not past the chunks walked, so a good PNG lying inside a
        // broken one can still be found.
        at += 8;
    }
    return std::nullopt;
}

// The page of a PDF-compatible file drawn as a picture (Illustrator saves one).
std::optional<std::string> pdfPage(const fs::path& file) {
    if (Picture::typeOf(file) != "pdf") return std::nullopt;
    // The page is drawn with its longer side held to 1920.
    const auto pixels = Picture::decode(file, {.maxSide = 1920});
    if (!pixels) return std::nullopt;
    auto png = Picture::encodePNG(*pixels);
    return png ? ifPicture(std::move(*png)) : std::nullopt;
}

// Plain grey pixels with alpha, drawn into by the icon painter.
struct Canvas {
    int width, height;
    std::vector<std::uint8_t> rgba;
    // All bytes start at zero, so whatever is not painted stays fully transparent.
    Canvas(int w, int h) : width(w), height(h), rgba(std::size_t(w) * h * 4, 0) {}
    // Paints a rectangle whose right and bottom edges are excluded, clipped to the canvas; an
    // empty or reversed range paints nothing. Painted pixels become opaque and replace what was
    // there, so the order of calls matters.
    void fill(int x0, int y0, int x1, int y1, std::uint8_t grey) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
                p[0] = p[1] = p[2] = grey;
                p[3] = 255;
            }
    }
};

} // namespace

// The kind tells callers whether the bytes came from the file or were drawn here; `none` is left
// for when even the icon could not be encoded.
DesignPreview designPreview(const fs::path& file, std::string_view extension) {
    const std::string ext = KnownExtensions::normalised(extension);
    std::optional<std::string> picture;
    if (ext == ".afdesign" || ext == ".afphoto" || ext == ".afpub")
        picture = affinityKeptPNG(file);
    else
        picture = embeddedDesignPicture(file, ext);
    if (!picture) picture = finderThumbnail(file);
    if (picture) return {DesignPreview::Kind::picture, std::move(*picture)};
    if (auto icon = appIconPicture(file)) return {DesignPreview::Kind::icon, std::move(*icon)};
    return {};
}

// Normalises the extension itself, since it can be called without designPreview. An extension it
// does not list gives nothing, and the file is not opened.
std::optional<std::string> embeddedDesignPicture(const fs::path& file, std::string_view extension) {
    const std::string ext = KnownExtensions::normalised(extension);
    if (ext == ".sketch") return zipEntryPicture(file, {"previews/preview.png"});
    if (ext == ".fig") return zipEntryPicture(file, {"thumbnail.png"});
    if (ext == ".procreate") return zipEntryPicture(file, {"QuickLook/Thumbnail.png"});
    if (ext == ".xd") return zipEntryPicture(file, {"preview.png", "thumbnail.png"});
    if (ext == ".ai" || ext == ".indd" || ext == ".eps") {
        const std::string bytes = readBounded(file, kMostScanned);
        // The header's TIFF is tried before the XMP thumbnail, which still serves an EPS file
        // without that header.
        if (ext == ".eps")
            if (auto tiff = epsTIFFPreview(bytes)) return tiff;
        if (auto thumb = xmpThumbnail(bytes)) return thumb;
        // Drawing the page comes last, only for a file with no usable thumbnail in the bytes read.
        if (ext == ".ai") return pdfPage(file);
    }
    return std::nullopt;
}

std::optional<std::string> affinityKeptPNG(const fs::path& file) {
    // The signature compared below is built with an explicit length, because its first byte is
    // zero and would end a plain C string at once.
    const std::string bytes = readBounded(file, kMostScanned);
    // Affinity files begin 00 FF 4B 41.
    if (bytes.size() < 4 || bytes.compare(0, 4, std::string("\x00\xFF\x4B\x41", 4)) != 0) return std::nullopt;
    // Only the bytes read above are searched, so a PNG that ends beyond the bound is not found
    // whole.
    return embeddedPNG(bytes);
}

std::optional<std::string> finderThumbnail(const fs::path&) { return std::nullopt; }

// The path is not used: every file gets the same icon.
std::optional<std::string> appIconPicture(const fs::path&) {
    // A sheet of paper with a folded corner, in greys: 360 wide and 480 high inside the 480 square
    // whose lower left corner is at (240, 120), so its top is at 720 - 120 - 480 = 120.
    Canvas canvas(960, 720);
    const int left = 300, right = 660, top = 120, bottom = 600, fold = 110;
    canvas.fill(left, top, right, bottom, 0x8C);                 // the edge
    canvas.fill(left + 6, top + 6, right - 6, bottom - 6, 0xF2); // the sheet
    for (int y = 0; y < fold; ++y) {                             // the folded corner
        // The cut moves right by one pixel a row, from 550 in the first row to 659 in the last, so
        // the part removed shrinks from 110 pixels to 1.
        const int cut = right - fold + y;
        canvas.fill(cut, top + y, right, top + y + 1, 0);
        // fill has just made these pixels opaque, so their alpha is put back to zero afterwards to
        // let the corner show through.
        for (int x = cut; x < right; ++x) canvas.rgba[(std::size_t(top + y) * 960 + x) * 4 + 3] = 0;
        // The flap is the triangle left of the cut: nothing in row 0, 109 pixels in row 109. From
        // row 104 on, its last six rows take the edge's grey, matching the 6-pixel border.
        canvas.fill(right - fold, top + y, cut, top + y + 1, y + 6 >= fold ? 0x8C : 0xD6);
        // The slanted edge is drawn after the flap, or the flap would cover it.
        canvas.fill(cut - 6, top + y, cut, top + y + 1, 0x8C);
    }
    // Bars 16 high stand 50 apart, from 320 down to 536, clear of the fold's end at 230. Even ones
    // end at x 610 and odd ones at 550, giving a ragged margin.
    for (int line = 0; line < 5; ++line) // lines of text on the sheet
        canvas.fill(left + 50, top + 200 + line * 50, right - 50 - (line % 2) * 60, top + 216 + line * 50, 0xC4);
    Picture::Pixels pixels;
    pixels.width = canvas.width;
    pixels.height = canvas.height;
    pixels.bands = 4;
    // The pixels are moved out, so the canvas must not be painted on after this.
    pixels.data = std::move(canvas.rgba);
    return Picture::encodePNG(pixels);
}

// The extension is tested first, so a file of another kind is answered without being read. For a
// design file the whole preview is worked out again on each call, and a result of `none` also
// counts as true.
bool showsApplicationIcon(const fs::path& file, std::string_view extension) {
    return KnownExtensions::isDesignFile(extension) &&
           designPreview(file, extension).kind != DesignPreview::Kind::picture;
}

} // namespace roza
