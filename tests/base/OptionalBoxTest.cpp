/*
 * Holds OptionalBox to the behaviour of std::optional: first comparison, conversion and value
 * access over present and absent values, then ownership when a box is copied, cleared, moved or
 * assigned.
 */
#include "base/OptionalBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace roza;

// Every way of comparing the boxed form with the standard one gives the standard answer.
TEST(OptionalBox, comparesAsTheStandardOptional) {
    // 0.0 stands beside nullopt so that an absent value taken for a zero one would show.
    const std::vector<std::optional<double>> values = {std::nullopt, 0.0, 1.5, -2.0};
    for (const auto& left : values)
        for (const auto& right : values) {
            const OptionalBox<double> boxedLeft = left, boxedRight = right;
            EXPECT_EQ(boxedLeft == boxedRight, left == right);
            EXPECT_EQ(boxedLeft == right, left == right);
            EXPECT_EQ(boxedLeft != right, left != right);
            EXPECT_EQ(std::optional<double>(boxedLeft), left);
            // Only a present right side can be dereferenced; an absent left must then differ from
            // the bare value.
            if (right) {
                EXPECT_EQ(boxedLeft == *right, left == *right);
            }
        }
    const OptionalBox<std::uint64_t> none, some = std::uint64_t{5};
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_FALSE(some == std::nullopt);
    EXPECT_TRUE(some == 5u);
    EXPECT_FALSE(none == 0u);
    EXPECT_EQ(none.value_or(7), 7u);
    EXPECT_EQ(some.value_or(7), 5u);
    EXPECT_THROW(none.value(), std::bad_optional_access);
}

// A copy owns its value: changing or clearing either leaves the other as it was.
TEST(OptionalBox, copiesAreIndependent) {
    OptionalBox<std::vector<std::string>> weights = std::vector<std::string>{"400"};
    OptionalBox<std::vector<std::string>> copy = weights;
    copy->push_back("700");
    EXPECT_EQ(weights->size(), 1u);
    weights.reset();
    EXPECT_EQ(copy, (std::vector<std::string>{"400", "700"}));
    OptionalBox<std::vector<std::string>> moved = std::move(copy);
    // A moved-from box is empty, where a moved-from std::optional would still hold a value.
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved->back(), "700");
    // weights was reset above, so this assignment has to give an empty box a value again.
    weights = moved;
    EXPECT_TRUE(weights == moved);
}
