/*
 * Pins the two ends of the icon name list, one index between them, and uniqueness, since a set
 * would shrink on duplicates.
 */
#include "library/BoardIconNames.h"

#include <gtest/gtest.h>

#include <set>

TEST(BoardIconNames, folderFirstBulbLastAndEachNameOnce) {
    using roza::boardIconNames;
    EXPECT_EQ(boardIconNames.front(), "folder");
    EXPECT_EQ(boardIconNames.back(), "bulb");
    EXPECT_EQ(boardIconNames[29], "play-disc");
    EXPECT_EQ(std::set<std::string_view>(boardIconNames.begin(), boardIconNames.end()).size(), boardIconNames.size());
}
