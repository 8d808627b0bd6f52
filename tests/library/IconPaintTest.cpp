/*
 * Checks which paint attributes are taken from an SVG's outer tag, when a drawing needs them, and
 * which files may be read to find them. The file tests build a temporary library, write drawings
 * under its files folder and ask svgPaint with a memo, which carries answers from one call to the
 * next. The last two tests parse SVG text directly, without any file.
 */
#include "library/IconPaint.h"

#include "base/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A throwaway library folder. Its name joins the process id and the running test's name, so test
// processes side by side do not share it. It must be made inside a running test, as
// current_test_info is null elsewhere.
struct IconFolder {
    fs::path root = fs::temp_directory_path() / ("roza-icons-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    IconFolder() { fs::create_directories(root / "files"); }
    ~IconFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void write(const std::string& name, const std::string& svg) const { writeReplacing(root / "files" / name, svg); }
};

const std::string starFile =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
    R"(stroke-width="1.5"><path d="M12 3l2.6 5.6 6.1.7-4.5 4.2 1.2 6L12 16.6 6.6 19.5l1.2-6-4.5-4.2 6.1-.7z"/></svg>)";

} // namespace

TEST(IconPaint, onlySafePaintIsKeptFromTheSVGTag) {
    std::string unsafe = R"x(fill="url(https://example.com/a)" stroke='red' onload="x" style="fill:red" class="a")x";
    EXPECT_EQ(IconPaint::safePaint(unsafe), R"( stroke="red")");
    EXPECT_EQ(IconPaint::safePaint(unsafe).size(), 13u);
    // Values holding url, an ampersand, a semicolon or a colon are dropped, as are empty,
    // unquoted, unclosed and overlong ones. Names match only in lower case, the first of a
    // repeated name wins, and what is kept stays in the order written, with double quotes and one
    // leading space each.
    struct Case {
        const char* attributes;
        const char* paint;
    } cases[] = {
        {R"(viewBox="0 0 24 24" xmlns="http://www.w3.org/2000/svg" fill="none")", R"( fill="none")"},
        {R"x(fill="url(#g)" stroke="URL (#g)")x", ""},
        {R"(fill="&quot;red")", ""},
        {R"(fill="a;b" stroke="x:y" stroke-width="">)", ""},
        {R"(fill="red" fill="blue")", R"( fill="red")"},
        {R"(stroke-width=1.5 stroke-linecap="round")", R"( stroke-linecap="round")"},
        {R"(stroke-dasharray="4, 2" fill-opacity=".5" FILL="red")", R"( stroke-dasharray="4, 2" fill-opacity=".5")"},
        {R"x(fill = "rgb(1,2,3)" stroke="burlywood")x", R"x( fill="rgb(1,2,3)" stroke="burlywood")x"},
        {R"(stroke="aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")", ""},
        {R"(fill="red)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(IconPaint::safePaint(c.attributes), c.paint) << c.attributes;
}

TEST(IconPaint, hasPaint) {
    EXPECT_TRUE(IconPaint::hasPaint(R"(<g fill="none" stroke="currentColor" stroke-linecap="round">)"
                                    R"(<path stroke="none" d="M0 0h24v24H0z" fill="none"/><path d="M5 12h14"/></g>)"));
    // A colour of none is not paint, and neither is a width or an opacity. The word counts in
    // either case and with blanks around it.
    EXPECT_FALSE(IconPaint::hasPaint(R"(<path stroke="none" fill="none" stroke-width="2"/>)"));
    EXPECT_FALSE(IconPaint::hasPaint(R"(<path d="M1 1"/>)"));
    EXPECT_FALSE(IconPaint::hasPaint(R"(<!-- <path fill="red"/> --><path fill=" None "/>)"));
    EXPECT_TRUE(IconPaint::hasPaint(R"(<path fill='#000'/>)"));
    EXPECT_FALSE(IconPaint::hasPaint(R"(<path stroke-width="3" fill-opacity="1"/>)"));
}

TEST(IconPaint, theFilesSVGTagGivesThePaint) {
    IconFolder folder;
    IconPaint::Memo memo;
    folder.write("star.svg", starFile);
    // The search must pass over the declaration, a DOCTYPE with a '>' of its own inside, and a
    // commented tag: taking the commented one would give red.
    folder.write("upper.svg", R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x "y">]><!-- <svg fill="red"> -->)"
                              R"(<SVG stroke="#123456"></SVG>)");
    folder.write("prefixed.svg", R"(<svg:svg xmlns:svg="http://www.w3.org/2000/svg" fill="#fff"/>)");
    EXPECT_EQ(IconPaint::svgPaint("<path/>", "star.svg", folder.root, memo),
              R"( fill="none" stroke="currentColor" stroke-width="1.5")");
    EXPECT_EQ(IconPaint::svgPaint("<path/>", "upper.svg", folder.root, memo), R"( stroke="#123456")");
    EXPECT_EQ(IconPaint::svgPaint("<path/>", "prefixed.svg", folder.root, memo), R"( fill="#fff")");
    // Nothing for a drawing that already paints, an item without a file, or a file that cannot be read.
    EXPECT_FALSE(IconPaint::svgPaint(R"(<path stroke="red"/>)", "star.svg", folder.root, memo));
    EXPECT_FALSE(IconPaint::svgPaint("<path/>", "", folder.root, memo));
    EXPECT_FALSE(IconPaint::svgPaint("<path/>", "missing.svg", folder.root, memo));
    // A failed read leaves no entry, so the path is not remembered as being without paint.
    EXPECT_FALSE(memo.contains((folder.root / "files" / "missing.svg").string()));
}

TEST(IconPaint, aFileOrFilesFolderLeadingOutOfTheLibraryIsNotRead) {
    IconFolder folder;
    const fs::path outside = folder.root / "outside";
    fs::create_directories(outside);
    writeReplacing(outside / "star.svg", starFile);
    IconPaint::Memo memo;
    fs::create_symlink(outside / "star.svg", folder.root / "files" / "linked.svg");
    bool unread = false;
    EXPECT_FALSE(IconPaint::svgPaint("<path/>", "linked.svg", folder.root, memo, &unread));
    EXPECT_TRUE(unread);
    // A link that stays inside the library's files is read through.
    folder.write("star.svg", starFile);
    fs::create_symlink("star.svg", folder.root / "files" / "alias.svg");
    EXPECT_TRUE(IconPaint::svgPaint("<path/>", "alias.svg", folder.root, memo));

    // "files" itself a link to another folder.
    fs::remove_all(folder.root / "files");
    fs::create_directory_symlink(outside, folder.root / "files");
    // The flag still holds true from the first part and would prove nothing if left.
    unread = false;
    EXPECT_FALSE(IconPaint::svgPaint("<path/>", "star.svg", folder.root, memo, &unread));
    EXPECT_TRUE(unread);
}

TEST(IconPaint, aFileThatGaveNoPaintIsNotReadAgain) {
    IconFolder folder;
    IconPaint::Memo memo;
    folder.write("blank.svg", R"(<svg viewBox="0 0 24 24" fill="none" stroke="none"><path d="M1 1"/></svg>)");
    EXPECT_FALSE(IconPaint::svgPaint("<path/>", "blank.svg", folder.root, memo));
    EXPECT_TRUE(memo.contains((folder.root / "files" / "blank.svg").string()));
    // The file now has paint, yet the memo answers for its path, so the old result stands.
    folder.write("blank.svg", starFile);
    EXPECT_FALSE(IconPaint::svgPaint("<path/>", "blank.svg", folder.root, memo));
    // Only the first 8192 bytes are read: a tag after them is not found.
    folder.write("late.svg", "<!--" + std::string(8200, ' ') + "-->" + starFile);
    // The comment takes 4 + 8200 + 3 = 8207 bytes, so the svg tag starts 15 bytes past the part
    // that is read.
    EXPECT_FALSE(IconPaint::svgPaint("<path/>", "late.svg", folder.root, memo));
}

// A drawing is read only inside the library's files folder: not through a link planted at its name
// or in the place of the folder, nor out of it by "..", and a FIFO planted there reads as nothing at
// once instead of holding up the reading that asks.
TEST(IconPaint, aDrawingIsReadOnlyInsideTheFilesFolder) {
    IconFolder folder;
    // A sibling of the library, not a folder within it, so the fixture's destructor does not reach
    // it and the test removes it at its end.
    const fs::path outside = folder.root.parent_path() / (folder.root.filename().string() + "-outside");
    fs::create_directories(outside);
    writeReplacing(outside / "private.svg", starFile);
    fs::create_symlink(outside / "private.svg", folder.root / "files" / "linked.svg");
    ASSERT_EQ(::mkfifo((folder.root / "files" / "fifo.svg").c_str(), 0600), 0);
    // From files, the first step up reaches the library and the second its parent, where the
    // outside folder lies.
    const std::string climbing = "../../" + outside.filename().string() + "/private.svg";
    for (const std::string& file : {std::string("linked.svg"), climbing, std::string("fifo.svg")}) {
        SCOPED_TRACE(file);
        IconPaint::Memo memo;
        bool unread = false;
        // A thread of its own lets the test time out on a reading stuck at the FIFO. launch::async
        // matters: a deferred task would run only when its result is asked for, and wait_for would
        // not report it ready.
        auto paint = std::async(std::launch::async,
                                [&] { return IconPaint::svgPaint("<path/>", file, folder.root, memo, &unread); });
        if (paint.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // A writer that comes and goes lets the waiting reading end.
            const int writer = ::open((folder.root / "files" / "fifo.svg").c_str(), O_WRONLY | O_NONBLOCK);
            // Opening a FIFO for writing with O_NONBLOCK fails at once when nobody has it open for
            // reading, so the descriptor may be negative.
            if (writer >= 0) ::close(writer);
            paint.wait();
            ADD_FAILURE() << "the reading waited on the FIFO";
            continue;
        }
        EXPECT_EQ(paint.get(), std::nullopt);
        EXPECT_TRUE(unread);
    }
    // Nor through a "files" that is a link out of the library.
    fs::remove_all(folder.root / "files");
    fs::create_symlink(outside, folder.root / "files");
    IconPaint::Memo memo;
    EXPECT_EQ(IconPaint::svgPaint("<path/>", "private.svg", folder.root, memo), std::nullopt);
    fs::remove_all(outside);
}

namespace roza {
namespace {

TEST(IconPaintParse, DrawingAndViewBox) {
    const auto plain = IconPaint::parseSVG(R"(<!-- x --><svg viewBox="0 0 32 32"><path d="M1 1"/></svg>)");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->drawing, R"(<path d="M1 1"/>)");
    EXPECT_EQ(plain->viewBox, "0 0 32 32");
    // A viewBox that is not all numbers falls back to 0 0 24 24. Without one, plain width and
    // height make it, 16 and 12 giving 0 0 16 12, but a width of 1em falls back too.
    EXPECT_EQ(IconPaint::parseSVG(R"(<svg viewBox="0 0 javascript"></svg>)")->viewBox, "0 0 24 24");
    EXPECT_EQ(IconPaint::parseSVG(R"(<svg width="16" height="12"><path d="M0 0"/></svg>)")->viewBox, "0 0 16 12");
    EXPECT_EQ(IconPaint::parseSVG(R"(<svg width="1em" height="12"/>)")->viewBox, "0 0 24 24");
    EXPECT_FALSE(IconPaint::parseSVG("<html><body/></html>"));
}

TEST(IconPaintParse, RootPaintWrapsTheDrawingAndCommentsGoWhole) {
    const auto styled = IconPaint::parseSVG(
        R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-linecap="round" onload="x">)"
        R"(<path stroke="none" d="M0 0h24v24H0z" fill="none"/><path d="M5 12h14"/></svg>)");
    ASSERT_TRUE(styled);
    // The outer tag's paint moves to a g around the drawing so that it still applies; onload is
    // left behind, and the first path keeps its own none values.
    EXPECT_EQ(styled->drawing, R"(<g fill="none" stroke="currentColor" stroke-linecap="round">)"
                               R"(<path stroke="none" d="M0 0h24v24H0z" fill="none"/><path d="M5 12h14"/></g>)");
    const auto commented =
        IconPaint::parseSVG("<SVG viewBox='0 0 8 8'> <!-- <script>alert(1)</script> --><circle r='1'/> </SVG>");
    ASSERT_TRUE(commented);
    // The whole comment goes, script text included, and the blanks at both ends with it.
    EXPECT_EQ(commented->drawing, "<circle r='1'/>");
    EXPECT_EQ(commented->viewBox, "0 0 8 8");
}

} // namespace
} // namespace roza
