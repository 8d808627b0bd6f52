#include "platform/FileHere.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(FileHere, NoteLineSaysWhereTheFileStands) {
    using State = FileHere::State;
    struct Case {
        State state;
        std::optional<std::string> cloud;
        bool failed;
        const char* line;
    };
    const Case cases[] = {
        {State::inCloud, std::nullopt, true, "It didn't download. Check you're online."},
        {State::absent, "iCloud Drive", true, "It didn't download. Check you're online."},
        {State::absent, "iCloud Drive", false, "It hasn't reached this folder yet."},
        {State::inCloud, "iCloud Drive", false, "Downloading from iCloud Drive\u2026"},
        {State::inCloud, std::nullopt, false, "Downloading from the cloud\u2026"},
        {State::here, std::nullopt, false, "Downloading from the cloud\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileHere::noteLine(c.state, c.cloud, c.failed), c.line);
}
