/*
 * Opens a font with FreeType and turns its name records into UTF-8 strings. readNames takes the
 * family, style and maker from the first face, then the style of each further face it can open.
 * familyOf and styleOf ask nameOf for the preferred name id and then the older one, and nameOf
 * picks among the records that textOf could decode. An empty string means "no such name" all the
 * way through.
 */
#include "platform/FontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <memory>

namespace roza::FontFile {

namespace {

// FT_Done_FreeType also destroys the faces still open in the library, so a Face must be closed
// before its Library. readNames declares the Library first and gets that order from the locals'
// destruction.
struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Expects a code point that is no surrogate; textOf sees to that. For example 0xE9 takes the
// two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A name record as UTF-8: UTF-16 big-endian for the Unicode and Windows platforms, one byte a
// character (read as Latin-1, exact for ASCII names) for the Mac platform; empty for others.
std::string textOf(const FT_SfntName& name) {
    std::string out;
    if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
        // Written as i + 1 < length so that an empty record ends at once and an odd last byte is
        // dropped.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
            char32_t c = (char32_t(name.string[i]) << 8) | name.string[i + 1];
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < name.string_len) {
                const char32_t low = (char32_t(name.string[i + 2]) << 8) | name.string[i + 3];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra
                    // step then passes over the low half.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // Half a pair on its own becomes the replacement character, since UTF-8 cannot carry a
            // surrogate.
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            if (c != 0) appendUtf8(out, c);
        }
    } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
        for (FT_UInt i = 0; i < name.string_len; ++i)
            if (name.string[i] != 0) appendUtf8(out, name.string[i]);
    }
    return out;
}

// The best record of a name id: Windows English first, then any Windows or Unicode, then Mac Roman.
std::string nameOf(FT_Face face, FT_UShort id) {
    std::string windowsEnglish, unicode, mac;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != id) continue;
        std::string text = textOf(name);
        // An empty text must not count as found, or it would hide a later record that has one.
        if (text.empty()) continue;
        if (name.platform_id == TT_PLATFORM_MICROSOFT && name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES) {
            if (windowsEnglish.empty()) windowsEnglish = std::move(text);
        } else if (name.platform_id == TT_PLATFORM_MACINTOSH) {
            if (mac.empty()) mac = std::move(text);
        } else if (unicode.empty()) {
            unicode = std::move(text);
        }
    }
    return !windowsEnglish.empty() ? windowsEnglish : !unicode.empty() ? unicode : mac;
}

std::string familyOf(FT_Face face) {
    std::string family = nameOf(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (family.empty()) family = nameOf(face, TT_NAME_ID_FONT_FAMILY);
    // FreeType's own name is the last resort and may be null.
    if (family.empty() && face->family_name) family = face->family_name;
    return family;
}

std::string styleOf(FT_Face face) {
    std::string style = nameOf(face, TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
    if (style.empty()) style = nameOf(face, TT_NAME_ID_FONT_SUBFAMILY);
    if (style.empty() && face->style_name) style = face->style_name;
    return style;
}

} // namespace

std::optional<Names> readNames(const std::filesystem::path& file) {
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0) return std::nullopt;
    Library library(raw);
    FT_Face first = nullptr;
    if (FT_New_Face(raw, file.c_str(), 0, &first) != 0) return std::nullopt;
    Face face(first);
    Names names;
    names.family = familyOf(first);
    // Only the family is required; an empty style or foundry still gives a result.
    if (names.family.empty()) return std::nullopt;
    names.style = styleOf(first);
    names.foundry = nameOf(first, TT_NAME_ID_MANUFACTURER);
    names.faceStyles.push_back(names.style);
    // A collection holds more faces; each is read on its own, up to a sane number.
    const FT_Long faces = std::min<FT_Long>(first->num_faces, 256);
    for (FT_Long index = 1; index < faces; ++index) {
        FT_Face other = nullptr;
        // A face that does not open is left out, so after one the positions in faceStyles no
        // longer match face indexes.
        if (FT_New_Face(raw, file.c_str(), index, &other) != 0) continue;
        Face owned(other);
        names.faceStyles.push_back(styleOf(other));
    }
    return names;
}

} // namespace roza::FontFile
