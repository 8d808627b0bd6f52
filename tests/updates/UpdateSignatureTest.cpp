/*
 * Checks the digest, the Minisign readers for keys and signatures, verification, and the rule that
 * a signed name carries its version. Signature::parse takes the base64 form of a signature file
 * and parseFile the text itself; the result goes to verify together with the data and a key. Input
 * comes from fixture files and from MinisignSigner, which signs on the spot. Tampering cases start
 * from an accepted input and change one part, so a refusal can be put down to that part.
 */
#include "updates/UpdateSignature.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "support/MinisignSigner.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

std::string hex(const Blake2b512& digest) { return hexLower(digest); }

// The file must exist under ROZA_TEST_DATA, since the read result is dereferenced directly.
std::string fixture(const char* name) { return *readFile(std::string(ROZA_TEST_DATA) + "/updates/" + name); }

TEST(UpdateSignatureTest, Blake2bMatchesTheStandard) {
    EXPECT_EQ(hex(blake2b512("")), "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313"
                                   "896444934eb04b903a685b1448b755d56f701afe9be2ce");
    EXPECT_EQ(hex(blake2b512("abc")), "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab79"
                                      "2dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    // BLAKE2b works in blocks of 128 bytes, and 300001 bytes make 2343 full blocks and a last one
    // of 97. The pattern repeats every 251 bytes, which does not line up with the blocks, so
    // neighbouring blocks differ and a skipped or swapped one would change the digest.
    std::string many(300001, '\0');
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = char(i % 251);
    EXPECT_EQ(hex(blake2b512(many)), "62060eb2f2f9b09e877fd96cf418be2b10ab3e498f9169a8493051f2d7a5122f666e12e6e3425c"
                                     "3c6436179e5db6c2fff23b517c028ca474a6221abee996c5d7");
    // Exactly one block: it must be hashed as the last block, not followed by an empty one.
    EXPECT_EQ(hex(blake2b512(std::string_view(many).substr(0, 128))),
              "2319e3789c47e2daa5fe807f61bec2a1a6537fa03f19ff32e87eecbfd64b7e0e8ccff439ac333b040f19b0c4ddd11a61e24ac1"
              "fe0f10a039806c5dcc0da3d115");
}

// A key and a signature that minisign itself made.
TEST(UpdateSignatureTest, MinisignsOwnFilesCheckOut) {
    const auto key = Minisign::PublicKey::parse(fixture("older-flavour.pub"));
    ASSERT_TRUE(key);
    const auto signature = Minisign::Signature::parse(base64Encode(fixture("hello-update.minisig")));
    ASSERT_TRUE(signature);
    EXPECT_TRUE(signature->prehashed);
    // The comment is kept without its label but with its tab, which parts the fields that
    // namesVersion looks through.
    EXPECT_EQ(signature->trustedComment, "timestamp:1791664334\tfile:Roza-1.2.3.app.tar.gz");
    EXPECT_TRUE(Minisign::verify(fixture("hello-update"), *signature, *key));
    EXPECT_FALSE(Minisign::verify("hello updatf", *signature, *key));
    EXPECT_TRUE(Minisign::namesVersion("1.2.3", signature->trustedComment));
    EXPECT_FALSE(Minisign::namesVersion("1.2.4", signature->trustedComment));
    EXPECT_TRUE(Minisign::keyFromBase64(Minisign::builtInKeyText())) << "the built-in key reads";
}

TEST(UpdateSignatureTest, EveryPartOfTheSignatureCounts) {
    const test::MinisignSigner signer;
    const auto key = *Minisign::PublicKey::parse(signer.publicKeyFile());
    const std::string data = "an archive";
    const std::string comment = test::MinisignSigner::commentFor("1.2.3");
    // "ED" signs the BLAKE2b-512 digest of the data, "Ed" the data itself. Both must verify, each
    // only in its own reading.
    for (const char* algorithm : {"ED", "Ed"}) {
        const auto signature = Minisign::Signature::parse(signer.signatureText(data, comment, algorithm));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->prehashed, std::string_view(algorithm) == "ED");
        EXPECT_TRUE(Minisign::verify(data, *signature, key)) << algorithm;
        // The other algorithm's reading of the same bytes fails.
        auto flipped = *signature;
        flipped.prehashed = !flipped.prehashed;
        EXPECT_FALSE(Minisign::verify(data, flipped, key)) << algorithm;
        // One character of the trusted comment changed: the global signature no longer covers it.
        auto edited = *signature;
        edited.trustedComment.back() = 'X';
        EXPECT_FALSE(Minisign::verify(data, edited, key)) << algorithm;
    }
    // Another key id, the same Ed25519 key: refused.
    auto otherID = key;
    // The Ed25519 arithmetic would still work out, so it is the comparison of key ids that has to
    // refuse this.
    otherID.keyID[0] ^= 1;
    EXPECT_FALSE(Minisign::verify(data, *Minisign::Signature::parse(signer.signatureText(data, comment)), otherID));
    // Another key altogether.
    const test::MinisignSigner stranger;
    EXPECT_FALSE(Minisign::verify(data, *Minisign::Signature::parse(stranger.signatureText(data, comment)), key));
}

TEST(UpdateSignatureTest, MalformedFilesAreRefused) {
    const test::MinisignSigner signer;
    const std::string file = signer.signatureFile("x", "timestamp:1\tfile:Roza-1.2.3.app.tar.gz");
    ASSERT_TRUE(Minisign::Signature::parseFile(file));
    std::string crlf;
    for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_FALSE(Minisign::Signature::parseFile(crlf));
    // The search starts before the final newline and so finds the one that ends the third line.
    // Cutting just after it drops the fourth line, the global signature, and leaves the rest
    // whole.
    EXPECT_FALSE(Minisign::Signature::parseFile(file.substr(0, file.rfind('\n', file.size() - 2) + 1)))
        << "three lines";
    EXPECT_FALSE(Minisign::Signature::parse("not base64!"));
    // Swaps the second line, the one with the signature, for the base64 of other bytes and leaves
    // the other three lines alone.
    const auto lineWith = [&](std::string bytes) {
        std::string edited = file;
        const auto start = edited.find('\n') + 1;
        const auto end = edited.find('\n', start);
        return edited.replace(start, end - start, base64Encode(bytes));
    };
    // The same line decoded: 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all. The
    // cases below change the first two bytes, cut it to 73 and stretch it to 75.
    const std::string line =
        *base64Decode(file.substr(file.find('\n') + 1, file.find('\n', file.find('\n') + 1) - file.find('\n') - 1));
    EXPECT_FALSE(Minisign::Signature::parseFile(lineWith("Ex" + line.substr(2)))) << "unknown algorithm";
    EXPECT_FALSE(Minisign::Signature::parseFile(lineWith(line.substr(0, 73))));
    EXPECT_FALSE(Minisign::Signature::parseFile(lineWith(line + "x")));
    // A file that is not UTF-8 text is no signature, however well its signed lines read: here one
    // byte of its untrusted comment, which nothing signs.
    std::string notText = file;
    // The byte goes in after the colon and space, so the label stays intact; 0xff occurs nowhere
    // in UTF-8.
    notText.insert(notText.find(':') + 2, "\xff");
    ASSERT_TRUE(Minisign::Signature::parseFile(notText)) << "the signed lines alone still read";
    EXPECT_FALSE(Minisign::Signature::parse(base64Encode(notText)));
    // The same rule for keys: only the comment line is replaced, and the key line is kept. The
    // unchanged key file is accepted right after, so the bad byte is what refuses this one.
    EXPECT_FALSE(Minisign::keyFromBase64(base64Encode(
        "untrusted comment: \xff\n" + signer.publicKeyFile().substr(signer.publicKeyFile().find('\n') + 1))));
    EXPECT_TRUE(Minisign::keyFromBase64(base64Encode(signer.publicKeyFile())));
    EXPECT_FALSE(Minisign::PublicKey::parse("untrusted comment: only a comment\n"));
    EXPECT_FALSE(Minisign::PublicKey::parse(base64Encode("Ed") + "\n"));
}

TEST(UpdateSignatureTest, TheSignedNameMustCarryTheVersion) {
    // The version must stand whole in the name: "11.2.3" contains "1.2.3" and is still refused,
    // which a plain substring search would get wrong. Spaces around a field do no harm.
    const struct {
        const char* version;
        const char* comment;
        bool names;
    } cases[] = {
        {"1.2.3", "timestamp:1791664334\tfile:Roza-1.2.3.app.tar.gz", true},
        {"1.2.4", "timestamp:1791664334\tfile:Roza-1.2.3.app.tar.gz", false},
        {"1.2.3", "timestamp:1\tfile:Roza.app.tar.gz", false},
        {"1.2.3", "timestamp:1\tfile:Roza-11.2.3.app.tar.gz", false},
        {"1.2.3", "", false},
        {"1.2.3", "timestamp:1\t file:Roza-1.2.3.app.tar.gz ", true},
        {"1.2.3", "file:Roza-1.0.0.app.tar.gz\tfile:Roza-1.2.3.app.tar.gz", false}, // only the first counts
    };
    for (const auto& c : cases) EXPECT_EQ(Minisign::namesVersion(c.version, c.comment), c.names) << c.comment;
}

} // namespace
} // namespace roza
