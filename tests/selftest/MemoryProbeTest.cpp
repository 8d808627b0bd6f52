#include "selftest/probes/MemoryProbe.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// The idle step's length is a decimal number read whole; anything else keeps the two minutes.
TEST(MemoryProbeTest, IdleSecondsAreADecimalNumberElseTwoMinutes) {
    const struct {
        std::optional<std::string> value;
        double seconds;
    } cases[] = {
        {std::nullopt, 120}, {"", 120},     {"5", 5},     {"2.5", 2.5}, {"0", 0},     {" 5", 120},
        {"5 ", 120},         {"0x10", 120}, {"ten", 120}, {"inf", 120}, {"nan", 120}, {"5s", 120},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryProbe::idleSeconds(c.value), c.seconds) << c.value.value_or("(none)");
}

} // namespace
} // namespace roza
