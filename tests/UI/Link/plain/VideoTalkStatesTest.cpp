/*
 * Checks the one-line text each state of a video's captions gives of itself, including how a long
 * first line is cut.
 */
#include "UI/Link/plain/VideoTalkStates.h"

#include <gtest/gtest.h>

#include <string>

namespace roza {
namespace {

TEST(VideoTalkStates, captionsDescribeThemselves) {
    EXPECT_EQ(TalkCaptions::looking().description(), "still looking");
    EXPECT_EQ(TalkCaptions::none().description(), "none");
    EXPECT_EQ(TalkCaptions::failed().description(), "failed");
    EXPECT_EQ(TalkCaptions::of({{18, "Said out loud."}, {20, "b"}, {30, "c"}}).description(),
              "3 lines, from \"Said out loud.\"");
    // Of 80 letters the first 60 are quoted, with no ellipsis; one line still reads "1 lines".
    EXPECT_EQ(TalkCaptions::of({{0, std::string(80, 'a')}}).description(),
              "1 lines, from \"" + std::string(60, 'a') + "\"");
}

} // namespace
} // namespace roza
