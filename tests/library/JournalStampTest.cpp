#include "library/Journal.h"

#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace roza;

TEST(JournalStamp, InodeSizeAndNineDigitsOfNanoseconds) {
    TempLibrary library;
    library.write("a.txt", "0123456789");
    auto file = library.root / "a.txt";
    // Access and modification time are set alike; 5.5 seconds must come out as 5.500000000, after
    // the ten bytes of the size.
    struct timespec times[2] = {{5, 500000000}, {5, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(Journal::fileStamp(file), std::to_string(info.st_ino) + "/10/5.500000000");

    // 42 nanoseconds need their leading zeros: without them 7.42 would read as almost half a
    // second.
    struct timespec early[2] = {{7, 42}, {7, 42}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), early, 0), 0);
    EXPECT_EQ(Journal::fileStamp(file), std::to_string(info.st_ino) + "/10/7.000000042");
    EXPECT_EQ(Journal::fileStamp(library.root / "missing"), "");
}

TEST(JournalStamp, StampIfSameAnswersAStampThatMatchesNothingOnChange) {
    TempLibrary library;
    library.write("library.json", "{}");
    auto file = library.root / "library.json";
    std::string stamp = Journal::fileStamp(file);
    EXPECT_EQ(Journal::stampIfSame(stamp, file), stamp);
    for (const std::string& given : {std::string(), std::string("1/2/3.000000000")}) {
        std::string other = Journal::stampIfSame(given, file);
        EXPECT_TRUE(other.starts_with("?")) << other;
        // A question mark and thirty-six more characters; a real stamp starts with the inode's
        // digits, so the two cannot be equal.
        EXPECT_EQ(other.size(), 37u) << other;
    }
    // Two of these must differ from each other too, or two separate mismatches would compare as
    // the same state.
    EXPECT_NE(Journal::stampIfSame("", file), Journal::stampIfSame("", file));
}
