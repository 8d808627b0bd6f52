#include "base/PropertyList.h"

#include <limits>
#include <string>

namespace roza::PropertyList {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

// "<key>name</key>" followed, after white space, by "<integer>digits</integer>".
std::optional<std::uint64_t> xmlMember(std::string_view text, std::string_view key) {
    const std::string wanted = "<key>" + std::string(key) + "</key>";
    auto at = text.find(wanted);
    if (at == std::string_view::npos) return std::nullopt;
    at = text.find_first_not_of(" \t\r\n", at + wanted.size());
    constexpr std::string_view open = "<integer>";
    if (at == std::string_view::npos || text.substr(at, open.size()) != open) return std::nullopt;
    at += open.size();
    std::uint64_t value = 0;
    bool any = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        any = true;
    }
    if (!any || text.substr(at, 10) != "</integer>") return std::nullopt;
    return value;
}

// The binary form: objects, then a table of their offsets, then a trailer that says how wide the
// offsets and the object references are, how many objects there are and which is the top one.
class Binary {
public:
    explicit Binary(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::uint64_t> member(std::string_view key) {
        if (bytes_.size() < kBinaryMagic.size() + kTrailerSize || !bytes_.starts_with(kBinaryMagic))
            return std::nullopt;
        const std::size_t trailer = bytes_.size() - kTrailerSize;
        offsetSize_ = byteAt(trailer + 6);
        refSize_ = byteAt(trailer + 7);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
        objects_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        if (objects_ == 0 || top >= objects_ || table_ < kBinaryMagic.size() || table_ > trailer ||
            objects_ > (trailer - table_) / offsetSize_)
            return std::nullopt;
        auto dictionary = offsetOf(top);
        if (!dictionary || byteAt(*dictionary) >> 4 != 0xD) return std::nullopt;
        std::size_t at = *dictionary + 1;
        auto count = lengthAt(*dictionary, at);
        if (!count || *count > (table_ - at) / (2 * refSize_)) return std::nullopt;
        for (std::uint64_t k = 0; k < *count; ++k) {
            const auto keyObject = offsetOf(bigEndian(at + k * refSize_, refSize_));
            if (!keyObject || !isText(*keyObject, key)) continue;
            const auto valueObject = offsetOf(bigEndian(at + (*count + k) * refSize_, refSize_));
            return valueObject ? unsignedAt(*valueObject) : std::nullopt;
        }
        return std::nullopt;
    }

private:
    unsigned byteAt(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    // Callers have checked that the bytes are there.
    std::uint64_t bigEndian(std::size_t at, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8 | byteAt(at + i);
        return value;
    }

    // Where object `index` begins; objects lie between the magic and the offset table.
    std::optional<std::size_t> offsetOf(std::uint64_t index) const {
        if (index >= objects_) return std::nullopt;
        const std::uint64_t at = bigEndian(table_ + index * offsetSize_, offsetSize_);
        if (at < kBinaryMagic.size() || at >= table_) return std::nullopt;
        return static_cast<std::size_t>(at);
    }

    // The count of an object whose marker is at `marker`: its low four bits, or, when they are all
    // set, the integer object that follows. `at` moves past what was read.
    std::optional<std::uint64_t> lengthAt(std::size_t marker, std::size_t& at) const {
        const unsigned low = byteAt(marker) & 0xF;
        if (low != 0xF) return low;
        if (at >= table_ || byteAt(at) >> 4 != 0x1) return std::nullopt;
        const std::size_t width = std::size_t{1} << (byteAt(at) & 0xF);
        if (width > 8 || width > table_ - at - 1) return std::nullopt;
        const std::uint64_t length = bigEndian(at + 1, width);
        at += 1 + width;
        return length;
    }

    // Whether the object is the text `wanted`, as ASCII or as UTF-16 (big-endian) of ASCII letters.
    bool isText(std::size_t object, std::string_view wanted) const {
        const unsigned kind = byteAt(object) >> 4;
        if (kind != 0x5 && kind != 0x6) return false;
        std::size_t at = object + 1;
        const auto length = lengthAt(object, at);
        const std::size_t unit = kind == 0x5 ? 1 : 2;
        if (!length || *length != wanted.size() || *length > (table_ - at) / unit) return false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const std::uint64_t code = bigEndian(at + i * unit, unit);
            if (code != static_cast<unsigned char>(wanted[i])) return false;
        }
        return true;
    }

    // An integer object of 1, 2, 4 or 8 bytes (8 are signed), or of 16 whose upper half is 0.
    std::optional<std::uint64_t> unsignedAt(std::size_t object) const {
        if (byteAt(object) >> 4 != 0x1) return std::nullopt;
        const unsigned power = byteAt(object) & 0xF;
        if (power > 4) return std::nullopt;
        const std::size_t width = std::size_t{1} << power;
        if (width > table_ - object - 1) return std::nullopt;
        if (width == 16) {
            if (bigEndian(object + 1, 8) != 0) return std::nullopt;
            return bigEndian(object + 9, 8);
        }
        const std::uint64_t value = bigEndian(object + 1, width);
        if (width == 8 && value >> 63) return std::nullopt; // negative
        return value;
    }

    std::string_view bytes_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t objects_ = 0, table_ = 0;
};

} // namespace

std::optional<std::uint64_t> unsignedMember(std::string_view list, std::string_view key) {
    if (list.starts_with(kBinaryMagic)) return Binary(list).member(key);
    return xmlMember(list, key);
}

} // namespace roza::PropertyList
