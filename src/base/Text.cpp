/*
 * Works on UTF-8 text with one lenient decoder at its base, decodeUtf8At, which the scans for
 * trimming, splitting, counting and validating step through byte offset by byte offset. Where
 * whole characters, case or composition matter, the text goes into ICU, usually after a pure ASCII
 * shortcut that gives the same answer without it. ICU counts in UTF-16 units, so results come back
 * as UTF-8 or are measured again in bytes. Break iterators, the case map and the number formatters
 * are kept per thread and reused between calls; otherwise the functions share no changing state.
 */
#include "base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/numfmt.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

namespace roza {

namespace {

// Stands for one undecodable byte, but it is also a scalar a text may really contain, so seeing it
// does not by itself prove bad input; isValidUtf8 tells the two apart.
constexpr Scalar kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Reading backwards agrees with reading forwards on any bytes: a scalar is the valid sequence that
// covers the byte, and every byte no valid sequence covers is one scalar of its own.
std::size_t startOfScalar(std::string_view text, std::size_t at) {
    // Offset 0, the end of the text and any lead or ASCII byte already stand at a start. Returning
    // the end unchanged lets scalarDistance pass text.size().
    if (at == 0 || at >= text.size() || !isContinuation(static_cast<unsigned char>(text[at]))) return at;
    std::size_t lead = at;
    // A sequence has at most three continuation bytes, so three steps back reach any lead that
    // could cover this byte.
    for (int steps = 0; lead > 0 && steps < 3 && isContinuation(static_cast<unsigned char>(text[lead])); ++steps)
        --lead;
    // The lead found may not cover the byte. For C3 A9 at offset 1 the decode from 0 ends at 2, so
    // 0 is the start; for 41 80 it ends at 1, so the stray 80 stands alone and offset 1 is
    // returned.
    std::size_t end = lead;
    decodeUtf8At(text, end);
    return end > at ? lead : at;
}

// Gives the start of the scalar that ends at `end`, for walking backwards. `end` must be above 0,
// since end - 1 would wrap.
std::size_t previousScalarStart(std::string_view text, std::size_t end) {
    std::size_t last = end - 1;
    std::size_t start = startOfScalar(text, last);
    std::size_t after = start;
    decodeUtf8At(text, after);
    // A sequence that runs on past `end` does not count as ending there; the last byte is then
    // taken alone.
    return after == end ? start : last;
}

bool isPureAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

bool utf8Equals(std::string_view a, std::string_view b) { return a == b; }

bool utf8Less(std::string_view a, std::string_view b) { return utf8BytesLess(a, b); }

bool utf8BytesLess(Bytes a, Bytes b) {
    // string_view compares with char_traits<char>::compare, which is memcmp: unsigned bytes.
    return a.compare(b) < 0;
}

// `at` must be below text.size(), as the first byte is read unchecked. A failure moves `at` by
// exactly one byte, so the bytes after a bad lead are decoded afresh: C3 41 gives U+FFFD and then
// "A". Each call advances, which is what ends the callers' loops.
Scalar decodeUtf8At(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(at);
    if (b0 < 0x80) {
        ++at;
        return b0;
    }
    int length = 0;
    Scalar c = 0;
    // The smallest scalar that needs this length; anything below it is an overlong form.
    Scalar minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte with no lead, or F8 and above, which start no sequence.
        ++at;
        return kReplacement;
    }
    // The sequence is cut off by the end of the text. E2 82 at the end thus becomes two U+FFFD,
    // one for each byte.
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char b = byte(at + i);
        if (!isContinuation(b)) {
            ++at;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
        c = (c << 6) | (b & 0x3F);
    }
    // Well-formed bits can still be no scalar: C0 80 gives 0, below its minimum of 0x80, and ED A0
    // 80 gives the surrogate 0xD800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

std::vector<Scalar> decodeUtf8(std::string_view text) {
    std::vector<Scalar> out;
    // A scalar takes at least one byte, so the byte count is an upper bound and the vector does
    // not grow again.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) out.push_back(decodeUtf8At(text, at));
    return out;
}

// The reverse of decodeUtf8At for real scalars. The value is not checked: a surrogate would be
// written as three bytes that decodeUtf8At rejects, so callers such as fromUtf16Units replace it
// first.
void appendUtf8(std::string& out, Scalar c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encodeUtf8(const std::vector<Scalar>& scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (Scalar c : scalars) appendUtf8(out, c);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        // Runs of ASCII, eight bytes at a time.
        std::uint64_t word;
        while (at + 8 <= bytes.size() &&
               (std::memcpy(&word, bytes.data() + at, 8), (word & 0x8080808080808080ull) == 0))
            at += 8;
        if (at >= bytes.size()) break;
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t before = at;
        Scalar c = decodeUtf8At(bytes, at);
        // A genuine U+FFFD is the three bytes EF BF BD and is valid; a failed decode moves on by
        // one byte only, so the length separates them.
        if (c == kReplacement && !(at - before == 3 && bytes.substr(before, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

std::u16string utf16Units(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Scalar c = decodeUtf8At(text, at);
        // Scalars above 0xFFFF take two units: U+1F600 less 0x10000 is 0xF600, whose upper ten
        // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string fromUtf16Units(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        // A high surrogate pairs only with a low one right after it. The bounds test comes before
        // units[i + 1] is read, so a high surrogate at the end falls to the next branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((Scalar(u) - 0xD800) << 10) + (Scalar(units[i + 1]) - 0xDC00));
            // The low half is used up with the high one; without this it would be written again as
            // a lone surrogate.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Valid input is copied unchanged. Otherwise each undecodable byte grows to the three bytes of
// U+FFFD, so offsets into the result need not match those into the input.
std::string validUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) appendUtf8(out, decodeUtf8At(bytes, at));
    return out;
}

// Both offsets must be at most text.size(). In "aéb", from 0 to 2 counts 1, as offset 2 lies
// inside é and moves back to 1; from 3 to 0 gives -2.
std::ptrdiff_t scalarDistance(std::string_view text, std::size_t from, std::size_t to) {
    from = startOfScalar(text, from);
    to = startOfScalar(text, to);
    if (from == to) return 0;
    const bool forward = from < to;
    // Counting runs forwards from the smaller offset whatever the direction. Both ends are scalar
    // starts, so the walk lands exactly on `end`.
    std::size_t at = std::min(from, to);
    const std::size_t end = std::max(from, to);
    std::ptrdiff_t count = 0;
    while (at < end) {
        decodeUtf8At(text, at);
        ++count;
    }
    return forward ? count : -count;
}

std::size_t scalarCount(std::string_view text) {
    return static_cast<std::size_t>(scalarDistance(text, 0, text.size()));
}

// `strip` sees an undecodable byte as U+FFFD, but what is kept is cut from the original bytes, not
// encoded again.
std::string trimmedWhere(std::string_view text, const std::function<bool(Scalar)>& strip) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!strip(decodeUtf8At(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    // The front has already moved, so stopping at `begin` keeps a text that is stripped entirely
    // from being walked twice and gives an empty result.
    while (end > begin) {
        std::size_t start = previousScalarStart(text, end);
        std::size_t probe = start;
        if (!strip(decodeUtf8At(text, probe))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool isSpaceOrTab(Scalar c) { return c == ' ' || c == '\t'; }

bool isWhiteSpace(Scalar c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool isWordSeparator(Scalar c) {
    // U+FEFF lacks the White_Space property and U+0085 has it, so both are settled before the
    // property is asked.
    if (c == 0xFEFF) return true;
    if (c == 0x0085) return false;
    return isWhiteSpace(c);
}

// A tab is a control character to Unicode, not a space separator, so it needs its own test. The
// no-break space U+00A0 does count as blank.
bool isBlank(Scalar c) { return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isControl(Scalar c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }

// Goes by category, so a tab breaks a line here just as a line feed does.
bool breaksLine(Scalar c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isNumber(Scalar c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool isAlphabetic(Scalar c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool isLetterOrNumber(Scalar c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

// Wider than isNumber: the Han numeral 一 is a letter by category, yet it has a numeric type.
bool hasNumericValue(Scalar c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<std::size_t> firstNonSpaceIndex(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        if (!isWhiteSpace(decodeUtf8At(text, at))) return start;
    }
    return std::nullopt;
}

std::optional<std::size_t> endOfNonSpaceIndex(std::string_view text) {
    for (std::size_t end = text.size(); end > 0;) {
        // The backward step treats broken bytes as the forward scan does, so both searches agree
        // on where scalars lie.
        std::size_t start = previousScalarStart(text, end);
        std::size_t probe = start;
        if (!isWhiteSpace(decodeUtf8At(text, probe))) return start;
        end = start;
    }
    return std::nullopt;
}

std::string trimmed(std::string_view text) {
    const auto first = firstNonSpaceIndex(text);
    const auto last = endOfNonSpaceIndex(text);
    // An empty or all-white text has neither index.
    if (!first || !last || *last < *first) return {};
    std::size_t end = *last;
    // The index found is the start of the last scalar, so decoding moves `end` past all its bytes:
    // " é " has first and last 1, end 3, and gives two bytes.
    decodeUtf8At(text, end);
    return std::string(text.substr(*first, end - *first));
}

namespace {

using Utf8CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// ICU's root-locale case mappings are the full ones (with the Final_Sigma context when lowering)
// and no language rules. They need valid UTF-8.
std::string mappedCase(std::string_view text, Utf8CaseMapping mapping) {
    std::string input = validUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    // Opened on a thread's first call and closed when the thread ends. The empty locale name asks
    // for the root rules, and `status` is only written on that first call.
    thread_local std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                                          &ucasemap_close);
    // Usually enough room, but case mapping can grow a text more: ten ΐ are 20 bytes, and their
    // uppercase takes 60 against a buffer of 38.
    std::string out(input.size() + input.size() / 2 + 8, '\0');
    status = U_ZERO_ERROR;
    int32_t length = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), input.data(),
                             static_cast<int32_t>(input.size()), &status);
    // On overflow ICU still reports the length it needs, so a second run with exactly that size
    // fits.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), '\0');
        status = U_ZERO_ERROR;
        length = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), input.data(),
                         static_cast<int32_t>(input.size()), &status);
    }
    // A result that fills the buffer exactly leaves no room for a terminator, which ICU reports as
    // a warning and not a failure. A real failure gives the text back with its case unchanged.
    if (U_FAILURE(status)) return input;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

} // namespace

std::string fullLowercased(std::string_view text) {
    if (isPureAscii(text)) return asciiLowercased(text);
    return mappedCase(text, ucasemap_utf8ToLower);
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLowered(c);
    return out;
}

std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    // The bytes of a multi-byte scalar are all 0x80 or above, outside a to z, so non-ASCII letters
    // stay whole.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Lowering ASCII letters never changes a length, so differing sizes settle it.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLowered(a[i]) != asciiLowered(b[i])) return false;
    return true;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string fullUppercased(std::string_view text) {
    if (isPureAscii(text)) return asciiUppercased(text);
    return mappedCase(text, ucasemap_utf8ToUpper);
}

namespace {

// One pass with a flag for being inside a run. In " ab  c" a run starts at 1 and closes at the
// space at 3, and the next starts at 5. Adjacent separators therefore give no empty pieces, and
// runs keep their original bytes.
template <class Separates> std::vector<std::string> runsBetween(std::string_view text, Separates&& separates) {
    std::vector<std::string> out;
    std::size_t start = 0;
    bool inWord = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t here = at;
        bool separator = separates(decodeUtf8At(text, at));
        if (separator && inWord) {
            out.emplace_back(text.substr(start, here - start));
            inWord = false;
        } else if (!separator && !inWord) {
            start = here;
            inWord = true;
        }
    }
    // A run that reaches the end meets no separator to close it.
    if (inWord) out.emplace_back(text.substr(start));
    return out;
}

} // namespace

std::vector<std::string> words(std::string_view text) { return runsBetween(text, isWordSeparator); }

std::vector<std::string> whiteSpaceWords(std::string_view text) { return runsBetween(text, isWhiteSpace); }

bool bytesContain(Bytes haystack, Bytes needle) {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    return haystack.find(needle) != Bytes::npos;
}

bool bytesContainWord(Bytes haystack, Bytes needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    // The search resumes one byte on, so a hit without word boundaries does not hide a later or
    // overlapping one: "cat" in "concat cat" fails at 3, after an "n", and succeeds at 7.
    for (std::size_t at = haystack.find(needle); at != Bytes::npos; at = haystack.find(needle, at + 1)) {
        bool startOk = at == 0 || !isWordByte(static_cast<unsigned char>(haystack[at - 1]));
        std::size_t after = at + needle.size();
        bool endOk = after == haystack.size() || !isWordByte(static_cast<unsigned char>(haystack[after]));
        if (startOk && endOk) return true;
    }
    return false;
}

// Counts bytes, not scalars, so replacing one accented letter may cost more than 1. "form" and
// "from" are 1 apart, through a swap of neighbours.
int slipDistance(Bytes a, Bytes b, int allowed) {
    const int tooFar = allowed + 1;
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    // An empty text counts as too far, even from another empty one. The limit on m keeps indices 0
    // to m within rows of 64; a's length is held only by its difference from m.
    if (n == 0 || m == 0 || std::abs(n - m) > allowed || m >= 63) return tooFar;
    // Three rolling rows: two rows back are needed for adjacent swaps.
    int rows[3][64];
    int* before = rows[0];
    int* previous = rows[1];
    int* current = rows[2];
    // Turning an empty prefix of a into j bytes of b takes j insertions.
    for (int j = 0; j <= m; ++j) previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        int rowMinimum = current[0];
        for (int j = 1; j <= m; ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // For "form" and "from" at i = j = 3, "or" faces "ro", so the cost is that of "f"
            // against "f" plus 1. The i > 1 test also keeps `before` from being read while it is
            // still unset.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, before[j - 2] + 1);
            current[j] = best;
            rowMinimum = std::min(rowMinimum, best);
        }
        // The least value of a row never falls from one row to the next, swaps included, so once
        // it passes the limit the end must too.
        if (rowMinimum > allowed) return tooFar;
        // The oldest row becomes the next one to write; only the pointers move.
        int* recycled = before;
        before = previous;
        previous = current;
        current = recycled;
    }
    return previous[m];
}

std::string nfc(std::string_view text) {
    if (isPureAscii(text)) return std::string(text); // ASCII is its own composed form
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Text that is already composed is returned as its own bytes, without a trip back from UTF-16.
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Differing ASCII texts cannot be equivalent, as each is its own composed form.
    if (isPureAscii(a) && isPureAscii(b)) return false;
    return nfc(a) == nfc(b);
}

std::strong_ordering canonicalOrder(std::string_view a, std::string_view b) {
    // One pass over the shared ASCII prefix. Where the texts part at ASCII bytes, each followed by ASCII
    // or its end, nothing later can compose with what came before (ASCII is never the second half of a
    // composition), so the bytes decide; so do they when one text ends there and the other goes on in
    // ASCII.
    const auto ascii = [](std::string_view text, std::size_t at) {
        return at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80;
    };
    const std::size_t shared = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < shared && a[i] == b[i] && ascii(a, i)) ++i;
    // One text is a prefix of the other and the longer goes on in ASCII, so the shorter sorts
    // first. If it goes on with a combining accent, the last shared letter may change and the full
    // comparison below is needed.
    if (i == shared && ascii(a, i) && ascii(b, i)) return a.size() <=> b.size();
    if (i < shared && a[i] != b[i] && ascii(a, i) && ascii(b, i) && ascii(a, i + 1) && ascii(b, i + 1))
        return static_cast<unsigned char>(a[i]) <=> static_cast<unsigned char>(b[i]);
    // UTF-8 byte order is scalar order, so composed texts compare by their bytes.
    if (isPureAscii(a) && isPureAscii(b)) return a.compare(b) <=> 0;
    // An "e" followed by U+0301 shows why: byte by byte it sorts before "f", but composed it is é,
    // U+00E9, which sorts after.
    return nfc(a).compare(nfc(b)) <=> 0;
}

bool hasNonAscii(std::string_view text) { return !isPureAscii(text); }

std::string clippedCharacters(std::string_view text, std::size_t count) {
    // Counting clusters costs a break iterator; a text with no more bytes than the limit is short enough.
    if (text.size() <= count) return std::string(text);
    if (isPureAscii(text)) {
        // In ASCII only CR LF makes one character of two bytes.
        std::size_t at = 0;
        // For "a\r\nb" and a count of 2, the offset goes to 1 and then 3, keeping the line end
        // whole.
        for (std::size_t n = 0; n < count && at < text.size(); ++n)
            at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
        return std::string(text.substr(0, at));
    }
    std::string valid = validUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!breaks) return valid;
    icu::UnicodeString units =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    // The iterator reads from `units` while it walks, so that string must stay alive until the
    // last next(); the kept iterator gets a new text on each call before it is used.
    breaks->setText(units);
    // Boundaries are UTF-16 offsets and the first is 0, so a count of 0 gives an empty text.
    int32_t end = breaks->first();
    for (std::size_t n = 0; n < count; ++n) {
        int32_t next = breaks->next();
        // The text has fewer characters than the limit, so it comes back whole, with broken bytes
        // already replaced.
        if (next == icu::BreakIterator::DONE) return valid;
        end = next;
    }
    std::string out;
    units.tempSubString(0, end).toUTF8String(out);
    return out;
}

std::size_t characterCount(std::string_view text) {
    if (isPureAscii(text)) {
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); ++count)
            at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
        return count;
    }
    const std::string valid = validUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator, scalars stand in for characters, so a letter and its combining
    // accent count as two.
    if (!breaks) return scalarCount(valid);
    const icu::UnicodeString units =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    breaks->setText(units);
    std::size_t count = 0;
    // first() is the boundary at 0 and ends no character; each later boundary ends one.
    for (breaks->first(); breaks->next() != icu::BreakIterator::DONE;) ++count;
    return count;
}

std::vector<std::size_t> characterEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    if (text.empty()) return ends;
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!breaks) {
        for (std::size_t at = 0; at < text.size();) {
            decodeUtf8At(text, at);
            ends.push_back(at);
        }
        return ends;
    }
    // The sizes summed below are those of the converted text. A broken byte would turn into three
    // bytes and shift the following offsets, hence the need for valid input.
    const icu::UnicodeString units =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    breaks->setText(units);
    std::size_t bytes = 0;
    int32_t from = breaks->first();
    for (int32_t to = breaks->next(); to != icu::BreakIterator::DONE; from = to, to = breaks->next()) {
        std::string piece;
        // Encoding each cluster back gives its size in bytes: "e" with U+0301 and then "x" yields
        // 3 and 4.
        units.tempSubString(from, to - from).toUTF8String(piece);
        bytes += piece.size();
        ends.push_back(bytes);
    }
    return ends;
}

std::string clippedScalars(std::string_view text, std::size_t count) {
    if (text.size() <= count || scalarCount(text) <= count) return std::string(text);
    // Here text.size() is above count, so text[count] can be read.
    if (isPureAscii(text)) {
        // In ASCII only CR LF makes one character of two scalars.
        const bool splitsLine = count > 0 && text[count - 1] == '\r' && text[count] == '\n';
        return std::string(text.substr(0, splitsLine ? count - 1 : count));
    }
    std::string valid = validUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString units =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    int32_t end = 0;
    if (breaks) {
        breaks->setText(units);
        std::size_t scalars = 0;
        for (int32_t at = breaks->first(), next = breaks->next(); next != icu::BreakIterator::DONE;
             at = next, next = breaks->next()) {
            // The limit counts scalars while boundaries are UTF-16 offsets, so each cluster's
            // scalars are counted in turn.
            scalars += static_cast<std::size_t>(units.countChar32(at, next - at));
            // A cluster that would pass the limit is left out whole: "e" with U+0301 cut to 1
            // scalar gives an empty text.
            if (scalars > count) break;
            end = next;
        }
    } else {
        // Steps by code points, so the cut cannot fall within a surrogate pair.
        end = units.moveIndex32(0, static_cast<int32_t>(count));
    }
    std::string out;
    units.tempSubString(0, end).toUTF8String(out);
    return out;
}

std::string startingSentence(std::string_view text) {
    if (text.starts_with("the ")) return "The " + std::string(text.substr(4));
    return std::string(text);
}

std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at the same place again and again, and the loop would never
    // end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // The search goes on after the hit in the source text, so replacements are not searched: "aaa"
    // with "aa" turned into "b" gives "ba".
    for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, at)) {
        out.append(text.substr(at, hit - at));
        out.append(to);
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

// The pieces are views into `text`, so its bytes must outlive them.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // After a trailing separator `start` equals the size; the search then finds nothing, the empty
    // piece is skipped and the loop ends.
    while (start <= text.size()) {
        auto found = text.find(separator, start);
        auto end = found == std::string_view::npos ? text.size() : found;
        if (end > start) out.push_back(text.substr(start, end - start));
        if (found == std::string_view::npos) break;
        start = found + 1;
    }
    return out;
}

std::string decimalText(double value, int places) {
    char text[64];
    // to_chars writes no terminator, so the text ends at written.ptr. A value such as 1e70 needs
    // more digits than the buffer holds and gives an empty text.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string();
}

std::string groupedWhole(std::int64_t value, const std::string& locale) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    // Making a formatter costs far more than formatting: each thread keeps one per locale it used.
    thread_local std::map<std::string, std::unique_ptr<icu::NumberFormat>> formats;
    // Keyed by the resolved locale name, not the argument, so an empty `locale` follows a change
    // of the default. A new entry starts out null.
    std::unique_ptr<icu::NumberFormat>& format = formats[where.getName()];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createInstance(where, status));
        if (U_FAILURE(status)) format.reset();
        // Falls back to plain digits. The entry stays null, so the next call for this locale tries
        // again.
        if (!format) return std::to_string(value);
        format->setGroupingUsed(true);
    }
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string withoutWidthsAndMarks(std::string_view text) {
    const std::string original(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    // ICU calls do nothing once `status` holds a failure, so one test covers all three lookups.
    if (U_FAILURE(status)) return original;
    // Wide and narrow forms first (a half-width voiced mark becomes a combining one), then the
    // canonical decomposition, whose combining marks go; what is left composes again.
    icu::UnicodeString widened;
    for (std::size_t at = 0; at < text.size();) {
        const UChar32 c = static_cast<UChar32>(decodeUtf8At(text, at));
        const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapped;
        // Only wide and narrow forms are mapped; other compatibility characters, such as the
        // ligature ﬁ, stay. Half-width ｶﾞ becomes カ with the combining mark U+3099, just as ガ
        // decomposes in the next step.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && compatibility->getRawDecomposition(c, mapped))
            widened.append(mapped);
        else
            widened.append(c);
    }
    icu::UnicodeString decomposed = decompose->normalize(widened, status);
    if (U_FAILURE(status)) return original;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // A scalar beyond 0xFFFF takes two units, and stepping by one would read its second half
        // as a character.
        i += U16_LENGTH(c);
        const int8_t category = u_charType(c);
        // Spacing marks, the third kind of combining mark, are kept.
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK) continue;
        bare.append(c);
    }
    // Decomposing also split Hangul syllables into letters that are not marks; composing joins
    // them again.
    icu::UnicodeString composed = compose->normalize(bare, status);
    if (U_FAILURE(status)) return original;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

std::optional<long long> wholeDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Refuses a lone sign, a second sign and blanks, so from_chars sees digits only.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The digits can still be too many for 64 bits.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr unsigned long long most = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The negative range reaches one further than the positive: 9223372036854775808 passes only
    // with a minus.
    if (magnitude > most + (negative ? 1 : 0)) return std::nullopt;
    // That one magnitude does not fit a positive long long, so it cannot be converted and then
    // negated; the minimum is returned directly.
    if (negative)
        return magnitude == most + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

} // namespace roza
