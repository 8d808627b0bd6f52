#include "base/Digest.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <random>
#include <regex>
#include <set>

using namespace roza;

// The published vectors, each whole and through the hasher in pieces of every size from one byte,
// so a piece that ends inside a block, on its edge or past it is taken as the one text.
TEST(Digest, sha256OfKnownTexts) {
    const std::pair<std::string, const char*> vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"The quick brown fox jumps over the lazy dog",
         "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
    };
    for (const auto& [text, digest] : vectors) {
        EXPECT_EQ(sha256Hex(text), digest) << text;
        for (std::size_t piece = 1; piece <= text.size() + 1; ++piece) {
            Sha256Hasher hasher;
            for (std::size_t at = 0; at < text.size(); at += piece)
                hasher.add(std::string_view(text).substr(at, piece));
            ASSERT_EQ(hexLower(hasher.finish()), digest) << text << " in pieces of " << piece;
        }
    }
}

// A long text through the hasher in uneven pieces (empty ones, single bytes, parts of a block, many
// blocks at once) gives libsodium's digest of it whole.
TEST(Digest, sha256InPiecesAgreesWithTheReference) {
    std::mt19937 random(5);
    std::string bytes(2 * 1024 * 1024 + 45, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    Sha256 expected{};
    crypto_hash_sha256(expected.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 7, 128, 200, 4096, 1'048'576, 55, 56, 3};
    Sha256Hasher hasher;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < bytes.size(); ++turn) {
        const std::size_t size = std::min(sizes[turn % std::size(sizes)], bytes.size() - at);
        hasher.add(std::string_view(bytes).substr(at, size));
        at += size;
    }
    EXPECT_EQ(hasher.finish(), expected);
}

// The fast path and libsodium agree on every length round the block and padding edges (55, 56, 63,
// 64 bytes...) and on long texts.
TEST(Digest, sha256AgreesWithTheReferenceAtEveryLength) {
    std::mt19937 random(11);
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
    for (const std::size_t length : {1000u, 4096u, 65'537u, 1'048'576u + 3u}) lengths.push_back(length);
    lengths.push_back(bytes.size());
    for (const std::size_t length : lengths) {
        Sha256 expected{};
        crypto_hash_sha256(expected.data(), reinterpret_cast<const unsigned char*>(bytes.data()), length);
        ASSERT_EQ(sha256(std::string_view(bytes).substr(0, length)), expected) << length << " bytes";
    }
    EXPECT_EQ(sha256Hex(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digest, hexIsLowerCase) { EXPECT_EQ(hexLower(std::string("\x00\xff\x1a", 3)), "00ff1a"); }

TEST(Digest, uuidsAreVersionFourInUpperCase) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        auto uuid = uuidString();
        ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Digest, base64ReadsStandardDigitsWithTheirPadding) {
    const char* space = " \t\r\n";
    struct Case {
        std::string text;
        const char* skip;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"", nullptr, std::string()},
        {"QQ==", nullptr, std::string("A")},
        {"QUI=", nullptr, std::string("AB")},
        {"QUJD", nullptr, std::string("ABC")},
        {"AP8=", nullptr, std::string("\x00\xff", 2)},
        {"+/+/", nullptr, std::string("\xfb\xff\xbf")},
        {"QUJDRA==", nullptr, std::string("ABCD")},
        // White space to skip, inside digits, inside the padding and after it.
        {" QU\r\nJD RA= =\n", space, std::string("ABCD")},
        {"QUJD\nRA==", nullptr, std::nullopt},
        // Padding missing, short, too long or where none belongs.
        {"QQ", nullptr, std::nullopt},
        {"QQ=", nullptr, std::nullopt},
        {"QUI==", nullptr, std::nullopt},
        {"QUJD=", nullptr, std::nullopt},
        {"Q===", nullptr, std::nullopt},
        {"Q", nullptr, std::nullopt},
        // Bits left over that are not zero.
        {"QR==", nullptr, std::nullopt},
        {"QUJ=", nullptr, std::nullopt},
        // Anything after the end, and the URL-safe digits, are not Base64 here.
        {"QQ==QQ==", nullptr, std::nullopt},
        {"QUJD!", space, std::nullopt},
        {"-_-_", nullptr, std::nullopt},
        {std::string("QU\0JD", 5), space, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Decode(c.text, c.skip), c.bytes) << c.text;
    std::string every;
    for (int i = 0; i < 256 * 3; ++i) every.push_back(static_cast<char>(i * 7));
    for (std::size_t length = 0; length < 40; ++length)
        EXPECT_EQ(base64Decode(base64Encode(every.substr(0, length))), every.substr(0, length)) << length;
    EXPECT_EQ(base64Decode(base64Encode(every)), every);
}

// Long texts are read many digits at a time: a character to skip, a stray one or an early "="
// anywhere in them is still found where it stands.
TEST(Digest, base64FindsEveryCharacterOfALongText) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
    const std::string text = base64Encode(bytes);
    ASSERT_EQ(base64Decode(text), bytes);
    for (std::size_t at = 0; at <= 100; ++at) {
        std::string spaced = text, stray = text, early = text;
        spaced.insert(at, "\n");
        stray.insert(at, "!");
        early.insert(at, "=");
        EXPECT_EQ(base64Decode(spaced, "\n"), bytes) << at;
        EXPECT_EQ(base64Decode(spaced), std::nullopt) << at;
        EXPECT_EQ(base64Decode(stray, "\n"), std::nullopt) << at;
        EXPECT_EQ(base64Decode(early), std::nullopt) << at;
        std::string changed = text;
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        const auto decoded = base64Decode(changed);
        ASSERT_TRUE(decoded) << at;
        // One digit is six bits of one or two bytes: exactly those change.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) differing += (*decoded)[i] != bytes[i];
        EXPECT_GE(differing, 1u) << at;
        EXPECT_LE(differing, 2u) << at;
    }
}

// Decoding into a buffer that held other bytes overwrites them and keeps nothing of them; a buffer
// too short is grown.
TEST(Digest, base64DecodesIntoTheRoomItIsGiven) {
    const std::string bytes = "the picture's own bytes";
    const std::string text = base64Encode(bytes);
    for (const std::size_t before : {std::size_t(0), std::size_t(3), text.size(), 10 * text.size()}) {
        std::string room(before, '#');
        ASSERT_TRUE(base64DecodeInto(text, nullptr, room)) << before;
        EXPECT_EQ(room, bytes) << before;
    }
    std::string room(40, '#');
    EXPECT_FALSE(base64DecodeInto("QQ=", nullptr, room));
}

TEST(Digest, randomBelowStaysBelow) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(randomBelow(7), 7u);
}
