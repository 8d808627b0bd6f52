#include "library/BoardError.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(BoardName, TidyTrimsAndCutsToFortyScalars) {
    const std::string forty(40, 'a');
    struct Case {
        std::string raw;
        std::string tidied;
    } cases[] = {
        {"  Posters \n", "Posters"},
        {"\t\u00A0\u2028Mood\u3000board\u2029\u0085\r", "Mood\u3000board"},
        {" \n\t ", ""},
        {"", ""},
        {forty, forty},
        {forty + "b", forty},
        // Cut after 40 scalars, not characters: the combining accent of the 40th letter is lost.
        {std::string(39, 'a') + "e\u0301x", std::string(39, 'a') + "e"},
        // The cut text is not trimmed again.
        {std::string(39, 'a') + "  tail", std::string(39, 'a') + " "},
        {"\u2600\uFE0E" + std::string(39, 'z'), "\u2600\uFE0E" + std::string(38, 'z')},
        // Zero-width space is not white space.
        {"\u200BA\u200B", "\u200BA\u200B"},
    };
    for (const Case& c : cases) EXPECT_EQ(tidyBoardName(c.raw), c.tidied) << c.raw;
}

TEST(BoardName, ErrorsAreEqualByCase) {
    using Case = BoardError::Case;
    EXPECT_EQ(BoardError(Case::nameTaken), BoardError(Case::nameTaken));
    EXPECT_FALSE(BoardError(Case::nameTaken) == BoardError(Case::badName));
    EXPECT_STREQ(BoardError(Case::missingGroup).what(), "missingGroup");
}
