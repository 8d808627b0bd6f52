#include "base/Digest.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace roza;

TEST(Digest, sha256OfKnownTexts) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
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

TEST(Digest, randomBelowStaysBelow) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(randomBelow(7), 7u);
}
