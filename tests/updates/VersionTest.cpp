/*
 * Checks how Version reads text and how two versions are ordered. Parsing gives the core numbers
 * and the pre-release parts, or nothing at all when some of the text does not fit.
 */
#include "updates/Version.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(VersionTest, ReadsWhatIsSafeAndRefusesTheRest) {
    const auto beta = Version::parse("v1.0.4-beta.291");
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->core[0], 1);
    EXPECT_EQ(beta->core[2], 4);
    EXPECT_EQ(beta->pre, (std::vector<std::string>{"beta", "291"}));
    // An empty part is dropped in the pre-release, while an empty core number, as in "1..3" below,
    // refuses the version.
    EXPECT_EQ(Version::parse("1.2.3-rc..1")->pre, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(Version::parse("01.2.3")->core[0], 1);
    for (const char* refused :
         {"9.9.9-x/../../tmp", "1.2.3/..", "1.2.3-beta/2", "1.2", "1.-2.3", "1.2.3-", "1..3", "1.2.3 ", "1.2.3.4",
          "1.2.x", "-1.2.3", "1.2.3+build", "1.2.3-rc-1", "", "1.2.3-\xC3\xA9", "99999999999999999999.0.0"})
        EXPECT_FALSE(Version::parse(refused)) << refused;
}

TEST(VersionTest, OrdersAsReleasesComeOut) {
    // Each comes before the next.
    const char* ordered[] = {"1.0.0-99",       "1.0.0-alpha",    "1.0.0-beta",   "1.0.0-beta.1",
                             "1.0.0-beta.99",  "1.0.0-beta.100", "1.0.0",        "1.0.4-beta.291",
                             "1.0.4-beta.292", "1.0.4",          "1.0.5-beta.1", "1.10.0"};
    // Neighbours are compared both ways. Number parts compare by value, since beta.99 comes before
    // beta.100, and a bare number comes before a word.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        const auto a = *Version::parse(ordered[i]);
        const auto b = *Version::parse(ordered[i + 1]);
        EXPECT_TRUE(a.precedes(b)) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_FALSE(b.precedes(a)) << ordered[i + 1] << " !< " << ordered[i];
    }
    EXPECT_EQ(*Version::parse("v1.2.3"), *Version::parse("1.2.3"));
    // The order is strict: equal versions do not precede each other.
    EXPECT_FALSE(Version::parse("1.2.3")->precedes(*Version::parse("1.2.3")));
}

} // namespace
} // namespace roza
