/*
 * Checks the path tests that guard file access, and the flag that cancels work. The first two
 * tests build real folders, links and a FIFO, because their answers depend on what is on disk. The
 * item path test works on text alone, and the flag test needs no files.
 */
#include "library/PathTests.h"
#include "library/CancelFlag.h"
#include "library/LibraryItem.h"
#include "library/LibraryStore.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace roza;
namespace fs = std::filesystem;

TEST(PathTests, SamePathThroughALink) {
    TempLibrary folder;
    fs::create_directory(folder.root / "real");
    fs::create_directory_symlink(folder.root / "real", folder.root / "link");
    EXPECT_TRUE(samePath((folder.root / "real").string(), (folder.root / "link").string()));
    EXPECT_TRUE(samePath((folder.root / "real").string(), (folder.root / "real/").string()));
    // Neither path exists, so equal text is enough to make them the same.
    EXPECT_TRUE(samePath("/no/such/place", "/no/such/place"));
    EXPECT_FALSE(samePath((folder.root / "real").string(), (folder.root / "missing").string()));
    fs::create_directory(folder.root / "other");
    EXPECT_FALSE(samePath((folder.root / "real").string(), (folder.root / "other").string()));
}

TEST(PathTests, RegularFilesOnly) {
    TempLibrary folder;
    folder.write("file", "x");
    fs::create_symlink(folder.root / "file", folder.root / "link");
    // A FIFO has a name like a file's, but opening one to read can wait for a writer without end.
    ASSERT_EQ(::mkfifo((folder.root / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(isRegularFile(folder.root / "file"));
    // A link is judged by what it leads to.
    EXPECT_TRUE(isRegularFile(folder.root / "link"));
    EXPECT_FALSE(isRegularFile(folder.root));
    EXPECT_FALSE(isRegularFile(folder.root / "fifo"));
    EXPECT_FALSE(isRegularFile(folder.root / "missing"));
}

// A ".." part is refused even where the path would end up inside, as in "a/../b", but a name that
// merely begins with dots is fine. An absolute path passes for a font and not for an image.
TEST(PathTests, SafeItemPaths) {
    struct Case {
        const char* path;
        const char* kind;
        bool safe;
    };
    const Case cases[] = {
        {"", "image", true},
        {"a.png", "image", true},
        {"sub/a.png", "image", true},
        {"../a.png", "image", false},
        {"a/../b", "link", false},
        {".", "image", false},
        {"./.", "image", false},
        {"./a", "image", true},
        {"/fonts/a.ttf", "font", true},
        {"/etc/passwd", "image", false},
        {"..preview.jpg", "link", true},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryItem::fileNameStaysInside(c.path, c.kind), c.safe) << c.path;
}

TEST(CancelFlag, SetAndClear) {
    CancelFlag flag;
    EXPECT_FALSE(flag.isSet());
    // Setting twice and clearing once leaves it clear, so the flag does not count.
    flag.set();
    flag.set();
    EXPECT_TRUE(flag.isSet());
    flag.clear();
    EXPECT_FALSE(flag.isSet());
}
