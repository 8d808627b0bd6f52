#include "base/OptionalText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace roza;

// An absent text and an empty one are different values, as they are for std::optional; every way of
// comparing the compact form with the standard one gives the standard answer.
TEST(OptionalText, comparesAsTheStandardOptional) {
    const std::vector<std::optional<std::string>> values = {std::nullopt, std::string(), "a", "b", "ab"};
    for (const auto& left : values)
        for (const auto& right : values) {
            const OptionalText compactLeft = left, compactRight = right;
            const bool expected = left == right;
            EXPECT_EQ(compactLeft == compactRight, expected)
                << left.value_or("(none)") << " " << right.value_or("(none)");
            EXPECT_EQ(compactLeft == right, expected);
            EXPECT_EQ(left == compactRight, expected);
            EXPECT_EQ(compactLeft != right, !expected);
            EXPECT_EQ(std::optional<std::string>(compactLeft), left);
        }
    const OptionalText none, empty = std::string();
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_FALSE(empty == std::nullopt);
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(none == "");
    EXPECT_FALSE(none == std::string());
    EXPECT_FALSE(bool(none));
    EXPECT_TRUE(bool(empty));
    EXPECT_EQ(none.value_or("x"), "x");
    EXPECT_EQ(empty.value_or("x"), "");
    EXPECT_THROW(none.value(), std::bad_optional_access);
}

// A copy owns its text: changing or clearing either leaves the other as it was.
TEST(OptionalText, copiesAreIndependent) {
    OptionalText original = "words";
    OptionalText copy = original;
    *copy += " more";
    EXPECT_EQ(original, "words");
    EXPECT_EQ(copy, "words more");

    OptionalText assigned;
    assigned = original;
    original.reset();
    EXPECT_EQ(assigned, "words");
    assigned = original; // an absent text over a present one
    EXPECT_EQ(assigned, std::nullopt);

    OptionalText moved = std::move(copy);
    EXPECT_EQ(moved, "words more");
    moved.emplace(3, 'z');
    EXPECT_EQ(*moved, "zzz");
    moved = std::nullopt;
    EXPECT_FALSE(moved.has_value());
    static_assert(sizeof(OptionalText) == sizeof(void*));
}
