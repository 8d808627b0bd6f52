#pragma once

// Text functions used wherever names are compared, sorted, trimmed, folded or measured.
// Texts are UTF-8 std::string; names compare by their bytes, never by a locale's collation.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

using Scalar = char32_t;
using Bytes = std::string_view;

// True when both texts have exactly the same UTF-8 bytes (no normalisation).
bool utf8Equals(std::string_view a, std::string_view b);
// True when a sorts before b by UTF-8 bytes, compared as unsigned values.
bool utf8Less(std::string_view a, std::string_view b);
// The same order over byte arrays (folded keys).
bool utf8BytesLess(Bytes a, Bytes b);

// Signed number of Unicode scalars stepped over from byte offset `from` to byte offset `to`.
// An offset inside a multi-byte scalar counts from the start of that scalar.
std::ptrdiff_t scalarDistance(std::string_view text, std::size_t from, std::size_t to);
// The length of a whole text in Unicode scalars.
std::size_t scalarCount(std::string_view text);

// The text without the leading and trailing scalars for which `strip` holds.
std::string trimmedWhere(std::string_view text, const std::function<bool(Scalar)>& strip);
// A space or a tab: the blanks around a header's value or a line's words.
bool isSpaceOrTab(Scalar c);

// The Unicode White_Space property.
bool isWhiteSpace(Scalar c);
// The separators of `words`: White_Space without U+0085, plus U+FEFF.
bool isWordSeparator(Scalar c);
// The questions the program asks of a scalar's Unicode properties:
bool isBlank(Scalar c);          // a tab or a space separator (Zs)
bool isControl(Scalar c);        // a control character (Cc)
bool breaksLine(Scalar c);       // a control character, a line or a paragraph separator
bool isNumber(Scalar c);         // a decimal digit, a letter number or another number (Nd, Nl, No)
bool isAlphabetic(Scalar c);     // the Alphabetic property
bool isLetterOrNumber(Scalar c); // a letter or a number (L, N)
bool hasNumericValue(Scalar c);  // any numeric type: a digit, a fraction, a Roman numeral, ...

// Byte offset of the first scalar that is not white space, if any.
std::optional<std::size_t> firstNonSpaceIndex(std::string_view text);
// Byte offset of the last scalar that is not white space, if any (the start of that scalar).
std::optional<std::size_t> endOfNonSpaceIndex(std::string_view text);
// The program's one trim: the text without leading and trailing White_Space scalars.
std::string trimmed(std::string_view text);
// A whole number in decimal: an optional "+" or "-", then ASCII digits only, within range; none for
// anything else (blanks included).
std::optional<long long> wholeDecimal(std::string_view text);

// Full Unicode lowercasing with the Greek final-sigma rule, no locale rules, ASCII fast path.
std::string fullLowercased(std::string_view text);
// The ASCII letters lowered and every other byte as it is: for names that protocols compare in ASCII
// (schemes, header names, media types).
std::string asciiLowercased(std::string_view text);
// The byte lowered when it is an ASCII letter, as it is otherwise.
constexpr char asciiLowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }
// The ASCII letters raised and every other byte as it is.
std::string asciiUppercased(std::string_view text);
// Equal once their ASCII letters are lowered.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// True when the text begins with the prefix once the ASCII letters of both are lowered.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
// Full Unicode uppercasing (ß gives SS), no locale rules, ASCII fast path.
std::string fullUppercased(std::string_view text);

// The maximal runs of non-separator scalars, in order.
std::vector<std::string> words(std::string_view text);
// The maximal runs of scalars without the White_Space property, in order.
std::vector<std::string> whiteSpaceWords(std::string_view text);

// True when the needle occurs in the haystack (an empty needle always does).
bool bytesContain(Bytes haystack, Bytes needle);
// True when the needle occurs in the haystack between word boundaries.
bool bytesContainWord(Bytes haystack, Bytes needle);
// Optimal-string-alignment distance of a and b, or more than `allowed` when they are further apart.
int slipDistance(Bytes a, Bytes b, int allowed);

// A word byte: an ASCII letter or digit, or any byte of 0x80 or above.
inline bool isWordByte(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}

// UTF-8 decoding and encoding. Invalid sequences decode as U+FFFD, one byte at a time.
std::vector<Scalar> decodeUtf8(std::string_view text);
// Decodes the scalar at byte offset `at` and moves `at` past it.
Scalar decodeUtf8At(std::string_view text, std::size_t& at);
void appendUtf8(std::string& out, Scalar c);
std::string encodeUtf8(const std::vector<Scalar>& scalars);
// The UTF-16 code units of a text, as text fields count offsets; and back, with a lone surrogate
// (a cut through a pair) as U+FFFD.
std::u16string utf16Units(std::string_view text);
std::string fromUtf16Units(std::u16string_view units);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// Unicode canonical composition (NFC).
std::string nfc(std::string_view text);
// True when two texts are canonically equivalent.
bool canonicallyEqual(std::string_view a, std::string_view b);
// The standard order of texts: the Unicode scalars of their composed forms, one by one, so canonically
// equivalent texts are equal and plain ASCII sorts by bytes ("B" before "a", "a" before "ab").
std::strong_ordering canonicalOrder(std::string_view a, std::string_view b);
// That order as a comparator, for maps keyed by names.
struct CanonicalLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicalOrder(a, b) < 0; }
};
// A map keyed by names in the standard order; canonically equivalent names are one key.
template <class Value> using CanonicalMap = std::map<std::string, Value, CanonicalLess>;
using TextMap = CanonicalMap<std::string>;
// Hashing texts by their bytes, for sets and maps that look up views without copying them.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The pieces of the text between separators, empty pieces left out.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator);

// True when any byte of the text is 0x80 or above.
bool hasNonAscii(std::string_view text);

// The text cut to its first `count` user-perceived characters (grapheme clusters).
std::string clippedCharacters(std::string_view text, std::size_t count);
// The number of user-perceived characters (grapheme clusters) of the text.
std::size_t characterCount(std::string_view text);
// The byte offsets at which the text's user-perceived characters end, in order (the last is the
// text's size). The text is valid UTF-8.
std::vector<std::size_t> characterEnds(std::string_view text);
// The text cut to at most `count` Unicode scalars, at the last character boundary at or before that
// many, so a cut never splits a character (a flag, a letter and its accent) in two.
std::string clippedScalars(std::string_view text, std::size_t count);

// Every occurrence of `from` in `text` replaced by `to`.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);
// The text as the start of a sentence: a leading "the " becomes "The " ("the sync folder is full");
// any other text unchanged, as a service's name keeps its own case.
std::string startingSentence(std::string_view text);

// `value` with `places` decimals after a point, whatever the C library's locale says: printf's "%.1f"
// writes "1,5" under a desktop locale with a decimal comma, which Qt's applications take from the
// environment. Empty when it does not fit 64 characters.
std::string decimalText(double value, int places);

// A whole number with the grouping separators of `locale` (the user's locale when empty).
std::string groupedWhole(std::int64_t value, const std::string& locale = "");

// The text with its wide and narrow forms folded (a half-width voiced mark becomes a combining one),
// decomposed, its combining marks dropped and composed again: "Café" and "Ｃａｆｅ" fold alike. The
// text itself when ICU cannot say.
std::string withoutWidthsAndMarks(std::string_view text);

} // namespace roza
