#include "desktop/DesktopAppearance.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(DesktopAppearanceTest, OnlyTheExactWordsOverrideTheDesktop) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<bool> desktop;
        bool dark;
    };
    const Case cases[] = {
        {"dark", false, true},  {"light", true, false},
        {"Dark", false, false}, // not an override
        {"Dark", true, true},   {std::nullopt, true, true},
        {"", true, true},       {std::nullopt, std::nullopt, false}, // a desktop that states nothing is light
    };
    for (const Case& c : cases)
        EXPECT_EQ(appearanceIsDark(c.variable, c.desktop), c.dark)
            << c.variable.value_or("(none)") << " / " << (c.desktop ? (*c.desktop ? "dark" : "light") : "none");
}

} // namespace
} // namespace roza
