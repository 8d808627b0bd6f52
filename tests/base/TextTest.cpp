#include "base/Text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace roza;

namespace {

const std::string eAcute = "\xC3\xA9";          // U+00E9
const std::string eCombining = "e\xCC\x81";     // e + U+0301
const std::string nbsp = "\xC2\xA0";            // U+00A0
const std::string nel = "\xC2\x85";             // U+0085
const std::string bom = "\xEF\xBB\xBF";         // U+FEFF
const std::string ideographic = "\xE3\x80\x80"; // U+3000
const std::string zwsp = "\xE2\x80\x8B";        // U+200B

} // namespace

TEST(Text, utf8EqualsComparesBytes) {
    EXPECT_FALSE(utf8Equals(eAcute, eCombining));
    EXPECT_TRUE(utf8Equals("", ""));
    EXPECT_FALSE(utf8Equals("tag", "Tag"));
}

TEST(Text, utf8LessIsUnsignedByteOrder) {
    struct Case {
        std::string a, b;
        bool less;
    } cases[] = {
        {"Zebra", "apple", true}, {"app", "apple", true}, {"apple", "app", false},
        {"a", "a", false},        {"z", eAcute, true},    {eAcute, "z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Less(c.a, c.b), c.less) << c.a << " < " << c.b;
    EXPECT_TRUE(utf8BytesLess("", "a"));
    EXPECT_FALSE(utf8BytesLess("", ""));
}

TEST(Text, scalarDistance) {
    EXPECT_EQ(scalarDistance(eCombining, 0, eCombining.size()), 2);
    EXPECT_EQ(scalarDistance("abc", 3, 0), -3);
    EXPECT_EQ(scalarDistance("abc", 1, 1), 0);
    // An offset inside a scalar counts from that scalar's start.
    EXPECT_EQ(scalarDistance("a" + eAcute + "b", 2, 4), 2);
    EXPECT_EQ(scalarCount("a" + eAcute + "\xF0\x9F\x98\x80"), 3u);
}

TEST(Text, trimmedWhere) {
    struct Case {
        std::string text;
        bool byWords;
        std::string expected;
    } cases[] = {
        {"  tag \n", false, "tag"},
        {" a b ", false, "a b"},
        {"   ", false, ""},
        {"", false, ""},
        {nbsp + "tag" + nbsp, false, "tag"},
        {bom + "tag", false, bom + "tag"},
        {bom + "tag" + nel, true, "tag" + nel},
    };
    for (const auto& c : cases) {
        auto strip = c.byWords ? isWordSeparator : isWhiteSpace;
        EXPECT_EQ(trimmedWhere(c.text, strip), c.expected) << c.text;
    }
}

TEST(Text, trimmedRemovesOnlyWhiteSpaceAtTheEnds) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"  abc \n", "abc"},
        {"a b", "a b"},
        {nbsp + "abc" + ideographic, "abc"},
        {zwsp + "abc", zwsp + "abc"},
        {"", ""},
        {"   ", ""},
        {" \t\r\n" + nel, ""},
        {"abc \xCC\x81", "abc \xCC\x81"}, // a combining accent is a scalar of its own
        {" a  b ", "a  b"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.text), c.expected) << c.text;
    EXPECT_FALSE(firstNonSpaceIndex("  ").has_value());
    EXPECT_EQ(firstNonSpaceIndex(nbsp + "x"), 2u);
    EXPECT_EQ(endOfNonSpaceIndex("x" + eAcute + " "), 1u);
}

namespace {

// The scalars of a text as the forward reader sees them: where each starts and ends.
struct Piece {
    std::size_t start, end;
    Scalar scalar;
};

std::vector<Piece> forwardPieces(std::string_view text) {
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const Scalar scalar = decodeUtf8At(text, at);
        pieces.push_back({start, at, scalar});
    }
    return pieces;
}

std::string trimmedByPieces(std::string_view text, const std::vector<Piece>& pieces, bool (*strip)(Scalar)) {
    std::size_t first = 0, last = pieces.size();
    while (first < last && strip(pieces[first].scalar)) ++first;
    while (last > first && strip(pieces[last - 1].scalar)) --last;
    if (first == last) return {};
    return std::string(text.substr(pieces[first].start, pieces[last - 1].end - pieces[first].start));
}

} // namespace

TEST(Text, everyHelperReadsMalformedBytesAlikeBothWays) {
    const std::string malformed[] = {
        "\x88",             // a stray continuation
        "\x80\xBF\x80",     // several
        "\xC3",             // a cut two-byte sequence
        "\xE2\x82",         // a cut three-byte sequence
        "\xF0\x9F\x98",     // a cut four-byte sequence
        "\xC0\xAF",         // overlong forms
        "\xE0\x80\xAF",     //
        "\xF0\x80\x80\xAF", //
        "\xED\xA0\x80",     // surrogates
        "\xED\xBF\xBF",     //
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xF5\x80\x80\x80", // lead bytes that never start a scalar
        "\xF8\x88\x80\x80\x80",
        "\xFE",
        "\xFF",
        "\xC2\xA0\x88",         // white space, then a stray continuation
        "\xE2\x80\xA8\x80\x80", // a line separator, then two
        "\xF0\x9F\x98\x80\x80", // a whole scalar, then one
    };
    const std::string frames[][2] = {{"", ""}, {"\r", ""}, {"", "\r"}, {" ", " "}, {"a", "b"}, {"\xC2\xA0", "\n"}};
    const auto isReplacement = [](Scalar c) { return c == 0xFFFD; };
    for (const auto& bad : malformed) {
        for (const auto& frame : frames) {
            const std::string text = frame[0] + bad + frame[1];
            SCOPED_TRACE(::testing::PrintToString(text));
            const auto pieces = forwardPieces(text);
            EXPECT_EQ(scalarCount(text), pieces.size());
            EXPECT_EQ(scalarDistance(text, text.size(), 0), -static_cast<std::ptrdiff_t>(pieces.size()));
            for (std::size_t index = 0; index < pieces.size(); ++index)
                for (std::size_t at = pieces[index].start; at < pieces[index].end; ++at)
                    EXPECT_EQ(scalarDistance(text, 0, at), static_cast<std::ptrdiff_t>(index)) << "offset " << at;

            const std::string expected = trimmedByPieces(text, pieces, isWhiteSpace);
            EXPECT_EQ(trimmed(text), expected);
            EXPECT_EQ(trimmedWhere(text, isWhiteSpace), expected);
            EXPECT_EQ(trimmedWhere(text, isReplacement), trimmedByPieces(text, pieces, +isReplacement));
            EXPECT_EQ(firstNonSpaceIndex(text).has_value(), endOfNonSpaceIndex(text).has_value());
            if (auto last = endOfNonSpaceIndex(text)) {
                std::size_t end = *last;
                decodeUtf8At(text, end);
                EXPECT_EQ(text.substr(*firstNonSpaceIndex(text), end - *firstNonSpaceIndex(text)), expected);
            }

            EXPECT_TRUE(isValidUtf8(validUtf8(text)));
            EXPECT_EQ(decodeUtf8(validUtf8(text)).size(), pieces.size());
            EXPECT_EQ(utf16Units(text).size(), utf16Units(validUtf8(text)).size());
            EXPECT_TRUE(isValidUtf8(fullLowercased(text)));
            EXPECT_TRUE(isValidUtf8(fullUppercased(text)));
            for (const auto& word : words(text)) EXPECT_FALSE(word.empty());
            EXPECT_LE(characterCount(text), pieces.size());
            for (std::size_t count = 0; count <= pieces.size(); ++count) {
                EXPECT_LE(scalarCount(clippedScalars(text, count)), count);
                EXPECT_LE(characterCount(clippedCharacters(text, count)), count);
            }
            EXPECT_TRUE(canonicallyEqual(text, text));
            EXPECT_EQ(canonicalOrder(text, text), std::strong_ordering::equal);
            EXPECT_FALSE(nfc(text).empty());
            EXPECT_FALSE(wholeDecimal(text).has_value());
        }
    }
}

TEST(Text, fullLowercased) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"HELLO World", "hello world"},
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"}, // ΟΔΟΣ -> οδος, final sigma
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},                 // ΣΑΣ -> σας
        {"\xCE\xA3", "\xCF\x83"},                                                 // Σ alone -> σ
        {"\xCE\x91\xCE\xA3.", "\xCE\xB1\xCF\x82."},                               // ΑΣ. -> ας.
        {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},                 // ΑΣΑ -> ασα
        {"\xC4\xB0", "i\xCC\x87"},                                                // İ -> i + U+0307
        {"\xC3\x89"
         "COLE",
         "\xC3\xA9"
         "cole"},                 // ÉCOLE -> école
        {"\xC3\x9F", "\xC3\x9F"}, // ß stays
        {"I", "i"},               // no Turkish rule
    };
    for (const auto& c : cases) EXPECT_EQ(fullLowercased(c.text), c.expected) << c.text;
}

// The protocols' names: only ASCII letters change, every other byte (a letter outside ASCII too)
// stays as it is, and blanks are spaces and tabs only.
TEST(Text, asciiCaseAndBlanks) {
    EXPECT_EQ(asciiLowercased("Content-TYPE: Image/PNG"), "content-type: image/png");
    EXPECT_EQ(asciiLowercased("\xC3\x89"
                              "COLE"),
              "\xC3\x89"
              "cole"); // É stays
    EXPECT_TRUE(equalsIgnoringAsciiCase("Origin", "oRIGIN"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("Origin", "Origins"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9")); // É and é differ beyond ASCII
    // Only the 26 letters move: the bytes beside them ('@' '[' '`' '{') and those past ASCII stay.
    EXPECT_EQ(asciiUppercased("gif @[`{ az AZ \xC3\xA9"), "GIF @[`{ AZ AZ \xC3\xA9");
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const char expected = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
        EXPECT_EQ(asciiLowered(c), expected) << byte;
    }
    struct Prefixed {
        std::string_view text, prefix;
        bool starts;
    };
    const Prefixed prefixed[] = {
        {"HTTPS://Example.com", "https://", true},
        {"https://", "HTTPS://", true}, // both sides are lowered
        {"http", "http://", false},     // shorter than the prefix
        {"anything", "", true},
        {"", "", true},
        {"\xC3\x89"
         "cole",
         "\xC3\xA9", false}, // É is not é
        {"wwW.site", "www.", true},
        {"ww.site", "www.", false},
    };
    for (const Prefixed& c : prefixed)
        EXPECT_EQ(startsWithIgnoringAsciiCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
    EXPECT_EQ(trimmedWhere(" \t value \t", isSpaceOrTab), "value");
    EXPECT_EQ(trimmedWhere("\n value\r", isSpaceOrTab), "\n value\r");
}

TEST(Text, fullUppercased) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"hello World 9", "HELLO WORLD 9"},
        {"\xC3\x9F", "SS"}, // ß -> SS
        {"\xC4\xB1", "I"},  // dotless ı -> I
        {"\xC3\xA9"
         "cole",
         "\xC3\x89"
         "COLE"},   // école -> ÉCOLE
        {"i", "I"}, // no Turkish rule
    };
    for (const auto& c : cases) EXPECT_EQ(fullUppercased(c.text), c.expected) << c.text;
}

TEST(Text, words) {
    EXPECT_EQ(words(" two  words\t"), (std::vector<std::string>{"two", "words"}));
    EXPECT_EQ(words("a" + nbsp + "b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(words("a" + nel + "b"), (std::vector<std::string>{"a" + nel + "b"}));
    EXPECT_EQ(words(bom + "x"), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(words("").empty());
    EXPECT_TRUE(words(" \t ").empty());
}

TEST(Text, bytesContain) {
    EXPECT_TRUE(bytesContain("poster", ""));
    EXPECT_TRUE(bytesContain("poster", "ster"));
    EXPECT_FALSE(bytesContain("post", "poster"));
}

TEST(Text, bytesContainWord) {
    struct Case {
        std::string haystack, needle;
        bool found;
    } cases[] = {
        {"brand identity", "identity", true},
        {"brand identity", "dent", false},
        {"blue-grey", "grey", true},
        {"caf" + eAcute, "caf", false},
        {"poster", "", false},
        {"ab", "abc", false},
        {"dent identity", "dent", true},
        {"xdent dent", "dent", true},
    };
    for (const auto& c : cases) EXPECT_EQ(bytesContainWord(c.haystack, c.needle), c.found) << c.haystack;
}

TEST(Text, slipDistance) {
    struct Case {
        std::string a, b;
        int allowed, distance;
    } cases[] = {
        {"dashbaord", "dashboard", 2, 1},
        {"dsahbaord", "dashboard", 2, 2},
        {"postr", "poster", 1, 1},
        {"pos", "poster", 1, 2},
        {"", "a", 2, 3},
        {"a", "", 1, 2},
        {"same", "same", 0, 0},
        {"abcdef", "uvwxyz", 2, 3},
        {"a", std::string(63, 'a'), 100, 101},
    };
    for (const auto& c : cases) EXPECT_EQ(slipDistance(c.a, c.b, c.allowed), c.distance) << c.a << " / " << c.b;
}

TEST(Text, utf8DecodingReplacesInvalidBytes) {
    EXPECT_EQ(validUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(validUtf8("\xC3"), "\xEF\xBF\xBD");
    EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // a surrogate
    EXPECT_EQ(encodeUtf8(decodeUtf8("h\xC3\xA9\xF0\x9F\x98\x80")), "h\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Text, canonicalEquivalence) {
    EXPECT_EQ(nfc(eCombining), eAcute);
    EXPECT_TRUE(canonicallyEqual(eAcute, eCombining));
    EXPECT_FALSE(canonicallyEqual("a", "b"));
}

TEST(Text, canonicalOrder) {
    EXPECT_TRUE(canonicalOrder("B", "a") < 0);
    EXPECT_TRUE(canonicalOrder("a", "ab") < 0);
    EXPECT_TRUE(canonicalOrder(eAcute, eCombining) == 0);
    // A decomposed é sorts as its composed form, after every ASCII text.
    EXPECT_TRUE(canonicalOrder("z", eCombining) < 0);
    EXPECT_TRUE(canonicalOrder(eCombining, "f") > 0);
    CanonicalMap<int> names{{eAcute, 1}};
    EXPECT_EQ(names.count(eCombining), 1u);
    // Texts that part at ASCII bytes with a combining mark right after: the composed forms decide.
    EXPECT_TRUE(canonicalOrder("ab", "a\xCC\x81") < 0);
    EXPECT_TRUE(canonicalOrder("e\xCC\x81x", "ez") > 0);
    EXPECT_TRUE(canonicalOrder("e", "e\xCC\x81") < 0);
    EXPECT_TRUE(canonicalOrder("i10", "i9") < 0);
    EXPECT_TRUE(canonicalOrder("i9", "i9") == 0);
}

TEST(Text, wholeDecimalTakesASignAndDigitsOnlyWithinRange) {
    struct Case {
        const char* text;
        std::optional<long long> value;
    } cases[] = {{"42", 42},
                 {"+7", 7},
                 {"-3", -3},
                 {"007", 7},
                 {"9223372036854775807", 9223372036854775807LL},
                 {"-9223372036854775808", std::numeric_limits<long long>::min()},
                 {"9223372036854775808", std::nullopt},
                 {"", std::nullopt},
                 {"+", std::nullopt},
                 {" 4", std::nullopt},
                 {"4 ", std::nullopt},
                 {"1.5", std::nullopt},
                 {"0x10", std::nullopt},
                 {"--1", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(wholeDecimal(c.text), c.value) << c.text;
}

namespace roza {
namespace {

TEST(Text, clippedScalarsCutsAtTheLastCharacterBoundaryWithinTheLimit) {
    const std::string flag = "\U0001F1EB\U0001F1F7"; // two scalars, one character
    const std::string accented = "e\u0301";          // e and a combining accent
    struct Case {
        std::string text;
        std::size_t limit;
        std::string clipped;
    };
    const Case cases[] = {
        {std::string(50, 'a'), 40, std::string(40, 'a')},
        {"short", 40, "short"},
        {std::string(39, 'a') + flag, 40, std::string(39, 'a')}, // the flag would be split
        {std::string(38, 'a') + flag + "b", 40, std::string(38, 'a') + flag},
        {std::string(39, 'a') + accented + "x", 40, std::string(39, 'a')}, // the accent stays on its letter
        {std::string(39, 'a') + "\r\n", 40, std::string(39, 'a')},
        {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9"},
    };
    for (const Case& c : cases) EXPECT_EQ(clippedScalars(c.text, c.limit), c.clipped) << c.text;
}

TEST(Text, characterCountCountsUserPerceivedCharacters) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},                       // CR LF is one character
        {"e\u0301t\u00e9", 3},               // an accent joins its letter
        {"\U0001F1EB\U0001F1F7!", 2},        // a flag is one
        {"\U0001F469\u200D\U0001F4BB x", 3}, // a joined emoji is one
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(characterCount(text), count) << text;
}

} // namespace
} // namespace roza
