#include "base/Lzfse.h"

#include "base/Digest.h"

#include "support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace roza;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string vector(const std::string& name, const char* extension) {
    return readFile(std::string(ROZA_TEST_DATA) + "/lzfse/" + name + extension);
}

// Bytes of one kind, `size` long.
std::string content(const std::string& kind, std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size + 256);
    if (kind == "zeros") return std::string(size, '\0');
    if (kind == "random") {
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(char(random()));
        return bytes;
    }
    static const char* words[] = {"picture", "board", "Moodboard", "tag", "a", "the", "of", "blue", "poster", "link"};
    while (bytes.size() < size) {
        if (kind == "json") {
            bytes += "{\"id\":\"" + std::to_string(random() % 100000) + "\",\"title\":\"" + words[random() % 10] +
                     "\",\"starred\":" + (random() % 2 ? "true" : "false") +
                     ",\"at\":" + std::to_string(1700000000 + random() % 1000000) + "},";
        } else {
            bytes += words[random() % 10];
            bytes += random() % 7 ? ' ' : '\n';
        }
    }
    bytes.resize(size);
    return bytes;
}

// Records that each differ from the one before in a few bytes, as a snapshot's entities do: matched
// best by a few literals and the last distance again, over and over.
std::string records(std::size_t size) {
    std::string bytes;
    for (int i = 0; bytes.size() < size; ++i) {
        const std::string n = std::to_string(i * 3);
        bytes += "{\"id\":{\"counter\":" + n + ",\"mac\":\"A\"},\"stamp\":{\"logic\":0,\"wall\":" + n +
                 "},\"title\":\"Picture " + std::to_string(i) + "\",\"starred\":" + (i % 3 ? "true" : "false") + "},";
    }
    bytes.resize(size);
    return bytes;
}

std::uint64_t low64(const std::string& s, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return value;
}

// Walks the stream's blocks as any decoder does and checks each against the limits every decoder
// holds a block to: 40,000 literals and 10,000 matches. Answers how many LZFSE blocks it holds.
int expectBlocksWithinLimits(const std::string& stream) {
    int lzfseBlocks = 0;
    std::size_t at = 0;
    while (at + 4 <= stream.size()) {
        const std::string mark = stream.substr(at, 4);
        if (mark == "bvx$") {
            EXPECT_EQ(at + 4, stream.size());
            return lzfseBlocks;
        }
        if (mark == "bvx-") {
            at += 8 + (low64(stream, at + 4) & 0xffffffff);
        } else if (mark == "bvxn") {
            at += 12 + (low64(stream, at + 8) & 0xffffffff);
        } else {
            EXPECT_EQ(mark, "bvx2");
            if (mark != "bvx2") return lzfseBlocks;
            const std::uint64_t v0 = low64(stream, at + 8), v1 = low64(stream, at + 16), v2 = low64(stream, at + 24);
            EXPECT_LE(v0 & 0xfffff, 40000u) << "literals of the block at " << at;
            EXPECT_LE(v0 >> 40 & 0xfffff, 10000u) << "matches of the block at " << at;
            at += (v2 & 0xffffffff) + (v0 >> 20 & 0xfffff) + (v1 >> 40 & 0xfffff);
            ++lzfseBlocks;
        }
    }
    ADD_FAILURE() << "no end mark";
    return lzfseBlocks;
}

} // namespace

// Streams assembled by hand from the format (tests/data/lzfse/assemble.py): one of every block kind
// and every LZVN operation, and blocks whose matches reach back into the blocks before them.
TEST(Lzfse, decodesStreamsAssembledByHand) {
    for (const char* name : {"raw", "lzvn-short", "lzvn-every", "lzfse-packed", "lzfse-tables", "blocks"}) {
        SCOPED_TRACE(name);
        const std::string stream = vector(name, ".lzfse");
        ASSERT_FALSE(stream.empty());
        const auto decoded = Lzfse::decode(stream);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, vector(name, ".out"));
    }
    EXPECT_EQ(Lzfse::decode("bvx$"), std::string());
}

// Streams the format's reference encoder wrote (tests/data/lzfse/reference: make-inputs.py writes
// their inputs, SHA256SUMS holds the inputs' digests). Its bit streams' last top-ups reach back into
// the bytes before them, and a literal payload may be empty: each reads to its input, byte for byte,
// and as the reference decoder reads distances too.
TEST(Lzfse, readsStreamsTheReferenceEncoderWrote) {
    const std::string folder = std::string(ROZA_TEST_DATA) + "/lzfse/reference/";
    std::istringstream sums(readFile(folder + "SHA256SUMS"));
    std::string digest, name;
    int read = 0;
    while (sums >> digest >> name) {
        SCOPED_TRACE(name);
        const std::string stream = readFile(folder + name + ".lzfse");
        ASSERT_FALSE(stream.empty());
        const auto decoded = Lzfse::decode(stream);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(sha256Hex(*decoded), digest);
        EXPECT_EQ(Lzfse::decode(stream, Lzfse::kDecodedLimit, Lzfse::Reading::asReference), decoded);
        ++read;
    }
    EXPECT_EQ(read, 11);
}

// A block that opens with more literals than one triple carries (315) starts with triples of literals
// alone, before any distance is named. The reference decoder refuses that unless they name one, as its
// encoder does (distance 1); a stream written here before, with none named there, still reads.
TEST(Lzfse, namesADistanceWhereABlockOpensWithLiteralsAlone) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"400 literals, then zeros", content("random", 400, 21) + std::string(8 << 10, '\0')},
        {"4,096 literals, then text", content("random", 4096, 22) + content("text", 20000, 23)},
        {"literals after every block's first", content("text", 300000, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stream = Lzfse::encode(c.bytes);
        EXPECT_EQ(stream.substr(0, 4), "bvx2");
        EXPECT_EQ(Lzfse::decode(stream, Lzfse::kDecodedLimit, Lzfse::Reading::asReference), c.bytes);
    }
    // The reference vector's input as this encoder wrote it before.
    const std::string before = vector("literals-first-written-before", ".lzfse");
    const auto decoded = Lzfse::decode(before);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(sha256Hex(*decoded), "964f877fad485eb0bc31deb9fcc48f9c1abf09bd77e19c988cbc949aea4039e0");
    EXPECT_FALSE(Lzfse::decode(before, Lzfse::kDecodedLimit, Lzfse::Reading::asReference).has_value());
}

// What a stream's blocks claim is not made before they decode: a 24-byte stream whose one block claims
// 1 GiB is refused at the cost of what it holds, in a child that may take 256 MiB more than the test;
// one that holds what it claims grows its output as it decodes, within the same room.
TEST(Lzfse, aStreamClaimingAGibibyteCostsWhatItHolds) {
    if (!test::kMemoryLimitsHold) GTEST_SKIP() << "the sanitizers hold address space of their own";
    const std::string bomb = std::string("bvxn") + std::string("\0\0\0\x40", 4) + std::string("\x08\0\0\0", 4) +
                             std::string("\x06\0\0\0\0\0\0\0", 8) + "bvx$";
    ASSERT_EQ(bomb.size(), 24u);
    const auto refused = test::runWithinMemory(256 << 20, [&] { return !Lzfse::decode(bomb).has_value(); });
    EXPECT_EQ(refused, test::LimitedRun::passed) << test::describe(refused);
    // The same of an LZFSE block that holds 15 bytes and claims a gibibyte.
    std::string lzfseBomb = vector("lzfse-packed", ".lzfse");
    lzfseBomb.replace(4, 4, std::string("\0\0\0\x40", 4));
    const auto refusedLzfse = test::runWithinMemory(256 << 20, [&] { return !Lzfse::decode(lzfseBomb).has_value(); });
    EXPECT_EQ(refusedLzfse, test::LimitedRun::passed) << test::describe(refusedLzfse);

    const std::string zeros = Lzfse::encode(std::string(std::size_t(64) << 20, '\0'));
    const auto whole = test::runWithinMemory(256 << 20, [&] {
        const auto decoded = Lzfse::decode(zeros);
        return decoded && decoded->size() == std::size_t(64) << 20 &&
               decoded->find_first_not_of('\0') == std::string::npos;
    });
    EXPECT_EQ(whole, test::LimitedRun::passed) << test::describe(whole);
}

TEST(Lzfse, refusesWhatIsNotOneWholeStream) {
    const std::string raw = vector("raw", ".lzfse");
    const std::string packed = vector("lzfse-packed", ".lzfse");
    const std::string lzvn = vector("lzvn-short", ".lzfse");
    const struct {
        const char* what;
        std::string stream;
    } cases[] = {
        {"nothing", ""},
        {"no end mark", raw.substr(0, raw.size() - 4)},
        {"bytes after the end mark", raw + "x"},
        {"an unknown mark", "bvx?" + raw.substr(4)},
        {"a block longer than the input", raw.substr(0, 4) + std::string("\x06\0\0\0", 4) + raw.substr(8)},
        {"an LZVN block without its end operation",
         lzvn.substr(0, 8) + std::string("\x06\0\0\0", 4) + lzvn.substr(12, 6) + "bvx$"},
        {"a match before the first byte", std::string("bvxn") + std::string("\x03\0\0\0\x0a\0\0\0", 8) +
                                              std::string("\x00\x05\x06\0\0\0\0\0\0\0", 10) + "bvx$"},
        {"a distance of 0", std::string("bvxn") + std::string("\x05\0\0\0\x0d\0\0\0", 8) +
                                std::string("\xe2"
                                            "ab"
                                            "\x00\x00\x06\0\0\0\0\0\0\0",
                                            13) +
                                "bvx$"},
        {"a block that decodes short of its size", std::string("bvxn") + std::string("\x05\0\0\0\x0b\0\0\0", 8) +
                                                       std::string("\xe2"
                                                                   "ab"
                                                                   "\x06\0\0\0\0\0\0\0",
                                                                   11) +
                                                       "bvx$"},
        {"an operation that is none", std::string("bvxn") + std::string("\x01\0\0\0\x09\0\0\0", 8) +
                                          std::string("\x70\x06\0\0\0\0\0\0\0", 9) + "bvx$"},
        {"a packed header cut short", packed.substr(0, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Lzfse::decode(c.stream).has_value());
    }
}

// The packed block's fields moved one at a time: a state outside its table, start bits outside -7
// to 0, frequencies that do not fill their table, counts the payload cannot hold.
TEST(Lzfse, refusesAnLzfseBlockWhoseTablesOrStatesAreWrong) {
    const std::string tables = vector("lzfse-tables", ".lzfse");
    const auto with16 = [&](std::size_t offset, std::uint16_t value) {
        std::string s = tables;
        s[offset] = char(value & 0xff);
        s[offset + 1] = char(value >> 8);
        return s;
    };
    ASSERT_TRUE(Lzfse::decode(tables).has_value());
    EXPECT_FALSE(Lzfse::decode(with16(32, 1024)).has_value()); // a literal state past 1023
    EXPECT_FALSE(Lzfse::decode(with16(44, 64)).has_value());   // an L state past 63
    EXPECT_FALSE(Lzfse::decode(with16(48, 256)).has_value());  // a D state past 255
    EXPECT_FALSE(Lzfse::decode(with16(28, 1)).has_value());    // literal start bits of 1
    EXPECT_FALSE(Lzfse::decode(with16(50, 31)).has_value());   // L frequencies adding up to 63
    EXPECT_FALSE(Lzfse::decode(with16(50, 33)).has_value());   // ... and to 65
    EXPECT_FALSE(Lzfse::decode(with16(8, 17)).has_value());    // a payload size the two streams do not add up to
    EXPECT_FALSE(Lzfse::decode(with16(16, 3)).has_value());    // a third match past the match stream
}

// The same block's triples pointed past what they may copy: the block's size moved so that a copy
// runs past its end or leaves it short, fewer literals than its first triple takes, and a first
// match with no distance.
TEST(Lzfse, refusesTriplesThatCopyPastTheirBlock) {
    const std::string tables = vector("lzfse-tables", ".lzfse");
    const auto with32 = [&](std::size_t offset, std::uint32_t value) {
        std::string s = tables;
        for (std::size_t i = 0; i < 4; ++i) s[offset + i] = char(value >> (8 * i) & 0xff);
        return s;
    };
    ASSERT_EQ(Lzfse::decode(tables), "abbaabbaabbaabb");
    const struct {
        const char* what;
        std::string stream;
    } cases[] = {
        {"a block a byte shorter than its triples", with32(4, 14)},
        {"a block with room for its literals alone", with32(4, 4)},
        {"a block of no bytes", with32(4, 0)},
        {"a block a byte longer than its triples", with32(4, 16)},
        {"a block claiming a gibibyte", with32(4, 1u << 30)},
        {"three literals for a triple of four", with32(12, 3)},
        {"a first match with no distance", with32(48, 5)}, // D state 5: the distance before, of which there is none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Lzfse::decode(c.stream).has_value());
        EXPECT_FALSE(Lzfse::decode(c.stream, Lzfse::kDecodedLimit, Lzfse::Reading::asReference).has_value());
    }
}

// Matches that copy what they write: runs that repeat their last 1 to 17 and 31 to 33 bytes, of
// lengths about the 8-, 16- and 32-byte steps the copies take, amid other bytes and at the very end of the output (the
// row under the sanitizers makes a copy past the output's room a failure).
TEST(Lzfse, roundTripsMatchesThatOverlapWhatTheyWrite) {
    std::mt19937 random(5);
    const auto noise = [&](std::size_t size) {
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(char('a' + random() % 26));
        return bytes;
    };
    std::vector<std::size_t> distances = {31, 32, 33};
    for (std::size_t distance = 1; distance <= 17; ++distance) distances.push_back(distance);
    for (const std::size_t distance : distances) {
        for (const std::size_t length : {std::size_t(4), std::size_t(7), std::size_t(8), std::size_t(9),
                                         std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(31),
                                         std::size_t(32), std::size_t(33), std::size_t(100), std::size_t(5000)}) {
            SCOPED_TRACE("distance " + std::to_string(distance) + ", length " + std::to_string(length));
            const std::string pattern = noise(distance);
            std::string run;
            while (run.size() < distance + length) run += pattern;
            run.resize(distance + length);
            std::string bytes;
            for (int i = 0; i < 40; ++i) bytes += noise(1 + random() % 20) + run;
            const std::string stream = Lzfse::encode(bytes);
            EXPECT_LT(stream.size(), bytes.size());
            const auto decoded = Lzfse::decode(stream);
            ASSERT_TRUE(decoded.has_value());
            ASSERT_EQ(*decoded, bytes);
        }
    }
}

TEST(Lzfse, holdsToItsLimit) {
    const std::string stream = Lzfse::encode(std::string(4096, 'a'));
    EXPECT_TRUE(Lzfse::decode(stream, 4096).has_value());
    EXPECT_FALSE(Lzfse::decode(stream, 4095).has_value());
    // A block that says it holds 4 GiB less a byte is refused before anything is made for it.
    std::string huge = std::string("bvx-") + std::string("\xff\xff\xff\xff", 4) + "bvx$";
    EXPECT_FALSE(Lzfse::decode(huge).has_value());
}

TEST(Lzfse, roundTripsEveryKindOfContentAtEverySize) {
    std::uint32_t seed = 1;
    for (const char* kind : {"zeros", "text", "json", "random"}) {
        for (const std::size_t size :
             {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(5), std::size_t(17),
              std::size_t(300), std::size_t(65536), std::size_t(65537), std::size_t(1) << 20,
              (std::size_t(1) << 20) + 1, std::size_t(3) << 20, std::size_t(8) << 20}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(size));
            const std::string bytes = content(kind, size, seed++);
            const std::string stream = Lzfse::encode(bytes);
            const auto decoded = Lzfse::decode(stream);
            ASSERT_TRUE(decoded.has_value());
            ASSERT_EQ(*decoded, bytes);
            // Never more than the uncompressed blocks would take.
            EXPECT_LE(stream.size(), size + 8 * (size / (std::size_t(1) << 20) + 1) + 4);
            if (std::string(kind) != "random" && size >= 65536) {
                EXPECT_LT(stream.size(), size / 2);
            }
        }
    }
}

// What the encoder makes of content that compresses: LZFSE blocks with packed tables, which read
// back whole, past every limit of the L, M and D values (literal runs of 1,000 bytes, matches of
// 64 KiB, distances from 1 to 200,000) and with a single literal filling its whole table.
TEST(Lzfse, writesPackedLzfseBlocksThatReadBack) {
    const std::string noise = content("random", 1000, 11);
    const std::string far = content("random", 5000, 12) + std::string(195000, '\0') + content("random", 5000, 12);
    const struct {
        const char* name;
        std::string bytes;
        std::size_t most = 0; // the stream's most, when smaller than the bytes is not enough
    } cases[] = {
        {"zeros", content("zeros", 65536, 1)},
        {"one literal, then matches", "x" + std::string(70000, 'y')},
        {"text", content("text", 65536, 2)},
        {"json, a block and a bit", content("json", (std::size_t(1) << 20) + 4097, 3)},
        {"long literal runs", noise + noise.substr(0, 10) + content("random", 999, 13) + noise},
        {"a distance of 200,000", far, 7000}, // the second 5,000 noise bytes as one match
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = Lzfse::encode(c.bytes);
        EXPECT_EQ(stream.substr(0, 4), "bvx2");
        EXPECT_LT(stream.size(), c.most ? c.most : c.bytes.size());
        expectBlocksWithinLimits(stream);
        const auto decoded = Lzfse::decode(stream);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.bytes);
    }
}

// The last distance taken again across the edges the encoder cuts at: a block that starts where the
// one before it ended on a repeated distance (a block names its first distance), a chunk of 1 MiB
// ending inside a match or a step past bytes that differ, and input ending there too.
TEST(Lzfse, repeatsTheLastDistanceAcrossBlocksAndChunks) {
    const std::size_t chunk = std::size_t(1) << 20;
    for (const std::size_t size :
         {std::size_t(70000), chunk - 1, chunk, chunk + 3, chunk + 77, 2 * chunk + 5, std::size_t(5) * chunk / 2}) {
        SCOPED_TRACE(size);
        const std::string bytes = records(size);
        const std::string stream = Lzfse::encode(bytes);
        const auto decoded = Lzfse::decode(stream);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(*decoded, bytes);
        EXPECT_GT(expectBlocksWithinLimits(stream), int(size / 400000));
        // Each record costs a few literals and repeated distances, not a search of its own.
        EXPECT_LT(stream.size(), size / 15);
    }
    // Input ending at every byte of a record, in a buffer of exactly its size: the last distance
    // tried a few bytes on and a table's match a byte on never read past the end (the row under the
    // sanitizers makes that a check).
    const std::string tail = records(600);
    for (std::size_t size = 1; size <= tail.size(); ++size) {
        SCOPED_TRACE(size);
        const auto exact = std::make_unique<char[]>(size);
        std::memcpy(exact.get(), tail.data(), size);
        const auto decoded = Lzfse::decode(Lzfse::encode(std::string_view(exact.get(), size)));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(*decoded, tail.substr(0, size));
    }
}

// Streams cut and with bytes changed: each is refused or decodes within the limit, never read or
// written past its bounds (the row under the sanitizers makes the second half of that a check).
TEST(Lzfse, survivesCutAndChangedStreams) {
    std::mt19937 random(7);
    std::vector<std::string> streams;
    for (const char* name : {"lzvn-every", "lzfse-packed", "lzfse-tables", "blocks"})
        streams.push_back(vector(name, ".lzfse"));
    streams.push_back(Lzfse::encode(content("json", 20000, 3)));
    streams.push_back(Lzfse::encode(content("text", 5000, 4)));
    for (const std::string& original : streams) {
        for (std::size_t cut = 0; cut < original.size(); cut += 1 + original.size() / 200)
            EXPECT_FALSE(Lzfse::decode(original.substr(0, cut)).has_value());
        for (int round = 0; round < 2000; ++round) {
            std::string stream = original;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                const std::size_t at = random() % stream.size();
                if (random() % 2)
                    stream[at] = char(random());
                else
                    stream[at] = char(stream[at] ^ (1 << (random() % 8)));
            }
            const auto decoded = Lzfse::decode(stream, 1 << 20);
            if (decoded) {
                EXPECT_LE(decoded->size(), std::size_t(1) << 20);
            }
        }
    }
}
