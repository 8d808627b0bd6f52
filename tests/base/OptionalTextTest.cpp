#include "base/OptionalText.h"
#include "base/TextRoom.h"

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
    copy = std::string(*copy) + " more";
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

// A text lent by a room (an empty one too) reads as any other; a copy of it and a move out of it own
// their bytes, and hold them once the room is gone.
TEST(OptionalText, aTextLentByARoomIsCopiedOrMovedOutAsATextOfItsOwn) {
    const std::vector<std::string> texts = {"", "a", std::string(300, 'w'), std::string("nul\0inside", 10),
                                            "words read from the picture number 7"};
    std::vector<OptionalText> copies, moved, swapped;
    {
        TextRoom room(texts.size());
        std::vector<OptionalText> lent(texts.size());
        for (std::size_t at = 0; at < texts.size(); ++at) {
            room.beginRecord();
            lent[at].lend(texts[at], room);
            EXPECT_TRUE(lent[at].isLent());
            ASSERT_TRUE(lent[at].has_value());
            EXPECT_EQ(*lent[at], texts[at]);
            EXPECT_EQ(lent[at]->size(), texts[at].size());
            EXPECT_EQ(lent[at], texts[at]);
            EXPECT_EQ(std::optional<std::string>(lent[at]), texts[at]);
        }
        for (const OptionalText& text : lent) copies.push_back(text);
        for (std::size_t at = 0; at < texts.size(); ++at) {
            OptionalText other = "mine";
            other.swap(lent[at]);
            EXPECT_EQ(lent[at], "mine");
            swapped.push_back(std::move(other));
        }
        for (std::size_t at = 0; at < texts.size(); ++at) lent[at].lend(texts[at], room);
        for (OptionalText& text : lent) moved.push_back(std::move(text));
        for (const OptionalText& text : lent) EXPECT_FALSE(text.has_value());
        // A lent text given another.
        OptionalText replaced;
        replaced.lend("lent", room);
        replaced.emplace(2, 'o');
        EXPECT_FALSE(replaced.isLent());
        EXPECT_EQ(replaced, "oo");
    }
    for (std::size_t at = 0; at < texts.size(); ++at)
        for (const std::vector<OptionalText>* made : {&copies, &moved, &swapped}) {
            EXPECT_FALSE((*made)[at].isLent()) << at;
            EXPECT_EQ((*made)[at], texts[at]) << at;
        }
}
