/*
 * Runs ItemExport from naming to writing and checks each outcome against real files under
 * temporary library folders. Items made by itemOf go through fileName or entries, which turn them
 * into entries holding an id, a source and a file name. Those entries, or ones built by fileEntry,
 * then go to writeAll, which picks free names by itself, or to write, which is given the exact
 * target path. The tests of writing list the output folder afterwards as well as reading files
 * back, so that a half-made or leftover file would show up. Each test that touches the disk makes
 * its own TempLibrary, so no state passes from one test to the next.
 */
#include "library/ItemExport.h"

#include "base/Files.h"

#include "TempLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The card's label of a link, as far as these tests need one: its title.
std::string titleLabel(const LibraryItem& item) { return item.title; }

// The url is left untouched, so tests of links set it themselves. The default id serves tests that
// look at a single item and never compare ids.
LibraryItem itemOf(std::string kind, std::string title, std::string file, std::string id = "i1") {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = std::move(kind);
    item.title = std::move(title);
    item.file = std::move(file);
    return item;
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A file made quickly (no flush): the folders of these tests are thrown away.
void put(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Directory iteration has no fixed order, hence the sort. It compares bytes, and a space sorts
// before a dot, so "Pic 2.jpg" comes ahead of "Pic.jpg" in expected lists. Folders and dot files
// are listed too, which lets a leftover of any name be noticed.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Unlike namesIn this keeps the order it is given, because the order of the written paths is
// itself under test.
std::vector<std::string> lastComponents(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) names.push_back(path.filename().string());
    return names;
}

// The source is not looked at here, so it may name a missing file or a folder; the tests of
// failing copies depend on that.
ItemExport::Entry fileEntry(const fs::path& source, std::string name, std::string id = "i1") {
    return {std::move(id), ItemExport::Source::file(source.string()), std::move(name)};
}

} // namespace

TEST(ItemExportTest, exportNamesComeFromTitlesWithTheFilesExtension) {
    // Three emoji held together by zero-width joiners. Dropping the joiners as invisible
    // characters would break the one picture into three.
    const std::string family =
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 👩‍👩‍👧
    // Contains a zero-width non-joiner, which Persian spelling needs, so cleaning a title must
    // leave it in.
    const std::string zwnj =
        "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85"; // می‌خواهم
    // The extension comes from the stored file in its own letter case, and a title already ending
    // in it, case ignored, does not get it twice: "Poster.JPG" with x.jpg gives "Poster.jpg",
    // while "Poster.jpeg" keeps its ending and becomes "Poster.jpeg.jpg". Slashes and colons turn
    // into dashes before leading dots and spaces go, so "../../etc/passwd" becomes
    // "..-..-etc-passwd" and then "-..-etc-passwd". A blank title falls back on the file's own
    // name, then on "Untitled", or on "Link" for a link. The NUL case passes its length because a
    // plain literal would end at the NUL.
    struct Case {
        std::string kind, title, file, expected;
    } cases[] = {
        {"image", "Poster", "a1/poster-1.jpg", "Poster.jpg"},
        {"image", "Poster.jpg", "x.jpg", "Poster.jpg"},
        {"image", "Poster.JPG", "x.jpg", "Poster.jpg"},
        {"image", "Poster.jpeg", "x.jpg", "Poster.jpeg.jpg"},
        {"image", "Cover", "x.PNG", "Cover.PNG"},
        {"image", ".jpg", "holiday.jpg", "jpg.jpg"},
        {"image", "", "dir/holiday.png", "holiday.png"},
        {"image", "  \t ", "holiday.png", "holiday.png"},
        {"image", "", ".png", "png"},
        {"image", "", "", "Untitled"},
        {"image", "", "..", "Untitled"},
        {"image", "  ", "...jpg", "Untitled.jpg"},
        {"font", "Inter", "/usr/share/fonts/Inter.ttf", "Inter.ttf"},
        {"image", "Notes", "README", "Notes"},
        {"image", "Notes", "dot.", "Notes"},
        {"image", "a:b/c", "x.gif", "a-b-c.gif"},
        {"image", "line\nbreak\r\u2028end", "x.gif", "line break  end.gif"},
        {"image", std::string("nul\0here", 8), "x.gif", "nul here.gif"},
        {"image", "..hidden", "x.gif", "hidden.gif"},
        {"image", ". . dots", "x.gif", "dots.gif"},
        {"image", "../../etc/passwd", "x.gif", "-..-etc-passwd.gif"},
        {"image", family + " party", "x.gif", family + " party.gif"},
        {"image", zwnj, "x.gif", zwnj + ".gif"},
        {"link", "Example page", "", "Example page.webloc"},
        {"link", " .. ", "", "Link.webloc"},
        {"link", "a/b", "", "a-b.webloc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemExport::fileName(itemOf(c.kind, c.title, c.file), titleLabel), c.expected)
            << c.kind << " '" << c.title << "' '" << c.file << "'";
}

// The limit is on the name before its extension and is counted in bytes, yet a cut may only fall
// between whole characters as a reader sees them.
TEST(ItemExportTest, longTitlesAreCutToTwoHundredBytesOnCharacterBoundaries) {
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 18 bytes
    // An accented e takes two bytes, so 150 of them are 300 bytes and 100 remain. With an "a" in
    // front, byte 200 would fall inside a character, so 99 remain and the name has 199 bytes.
    // Twelve families are 216 bytes, of which eleven fit in 198. In the last row the cut at 200
    // leaves a space at the end, which is dropped too.
    struct Case {
        std::string title, expected;
    } cases[] = {
        {repeated("a", 200), repeated("a", 200)},
        {repeated("a", 201), repeated("a", 200)},
        {repeated("\xC3\xA9", 150), repeated("\xC3\xA9", 100)},
        {"a" + repeated("\xC3\xA9", 100), "a" + repeated("\xC3\xA9", 99)},
        {repeated(family, 12), repeated(family, 11)},
        // "e" with a combining accent is one character of three bytes: it goes whole.
        {repeated("a", 198) + "e\xCC\x81", repeated("a", 198)},
        {repeated("x", 199) + " yy", repeated("x", 199)},
    };
    for (const Case& c : cases) {
        const std::string name = ItemExport::fileName(itemOf("image", c.title, "x.jpg"), titleLabel);
        EXPECT_EQ(name, c.expected + ".jpg") << c.title.size() << " bytes";
        // 200 bytes of title and four for ".jpg".
        EXPECT_LE(name.size(), 204u);
    }
    // safeName keeps the same limit when called directly: 300 bytes come back as exactly 200.
    EXPECT_EQ(ItemExport::safeName(repeated("\xC3\xA9", 150), "F").size(), 200u);
}

// Eleven items go in: five become entries in the order given and six are only counted. No files
// are written at this stage.
TEST(ItemExportTest, planKeepsTheOrderAndCountsWhatHasNothingToExport) {
    TempLibrary library;
    library.write("files/a.jpg", "A");
    library.write("files/sub/b.png", "B");
    library.write("fonts/Face.ttf", "F");
    const fs::path font = library.root / "fonts/Face.ttf";

    // The ids are out of order on purpose: a plan sorted by id or by title would not match the
    // expected list.
    std::vector<LibraryItem> items;
    items.push_back(itemOf("image", "Second", "sub/b.png", "i2"));
    items.push_back(itemOf("image", "Gone", "gone.jpg", "i3"));
    items.push_back(itemOf("image", "First", "a.jpg", "i1"));
    items.push_back(itemOf("image", "No file", "", "i4"));
    // An absolute path is used as it stands, whereas the relative ones are looked up under the
    // library's "files" folder.
    items.push_back(itemOf("font", "Face", font.string(), "i5"));
    items.push_back(itemOf("image", "Folder", "sub", "i6"));
    // Seven bytes with a NUL after "a.jpg". Cut short at the NUL, the path would reach the real
    // a.jpg and export the wrong thing, so the item has to count as missing.
    items.push_back(itemOf("image", "Nul", std::string("a.jpg\0x", 7), "i7"));
    LibraryItem link = itemOf("link", "Site", "", "i8");
    link.url = "https://example.com/a?b=1&c=2";
    items.push_back(link);
    // Three links that cannot be exported: one whose url is never set, one without a scheme, and
    // one with an empty url.
    LibraryItem noAddress = itemOf("link", "No address", "", "i9");
    items.push_back(noAddress);
    LibraryItem noScheme = itemOf("link", "No scheme", "", "i10");
    noScheme.url = "example.com/page";
    items.push_back(noScheme);
    LibraryItem blank = itemOf("link", "Blank", "", "i11");
    blank.url = "";
    items.push_back(blank);

    const ItemExport::Plan plan = ItemExport::entries(items, library.root, titleLabel);
    const fs::path files = library.root / "files";
    // Entries are compared whole, so id, source and name must all agree. The link's address still
    // has its bare "&" here; escaping waits until the file's data is made.
    const std::vector<ItemExport::Entry> expected = {
        {"i2", ItemExport::Source::file(files.string() + "/sub/b.png"), "Second.png"},
        {"i1", ItemExport::Source::file(files.string() + "/a.jpg"), "First.jpg"},
        {"i5", ItemExport::Source::file(font.string()), "Face.ttf"},
        // A folder stands at that path: it is planned, and its copy fails when written.
        {"i6", ItemExport::Source::file(files.string() + "/sub"), "Folder"},
        {"i8", ItemExport::Source::link("https://example.com/a?b=1&c=2"), "Site.webloc"},
    };
    EXPECT_EQ(plan.entries, expected);
    // The six are i3, i4, i7, i9, i10 and i11.
    EXPECT_EQ(plan.missing, 6);
    EXPECT_EQ(ItemExport::entries({}, library.root, titleLabel), ItemExport::Plan{});
}

TEST(ItemExportTest, weblocHoldsTheAddressInAPropertyList) {
    const std::string data = ItemExport::weblocData("https://example.com/a?b=1&c=<2>");
    EXPECT_NE(data.find("<plist version=\"1.0\">"), std::string::npos);
    // Each "&", "<" and ">" of the address must be escaped, or the property list would not be
    // well-formed XML.
    EXPECT_NE(data.find("<key>URL</key>\n\t<string>https://example.com/a?b=1&amp;c=&lt;2&gt;</string>"),
              std::string::npos)
        << data;
    // XML 1.0 has no way to hold the control character 1, not even escaped, so the address is
    // refused. The length 19 takes in that last byte.
    EXPECT_THROW(ItemExport::weblocData(std::string("https://a.example/\x01", 19)), std::invalid_argument);
    // The byte FF never occurs in UTF-8, so this address cannot be written as text.
    EXPECT_THROW(ItemExport::weblocData("https://a.example/\xFF"), std::invalid_argument);
}

// A name is taken if the folder holds it in any letter case, whether it was there before or came
// from an earlier entry of the same call. The number goes before the extension.
TEST(ItemExportTest, namesThatClashTakeTheNextNumberLetterCaseIgnored) {
    TempLibrary library;
    library.write("files/p.jpg", "new");
    library.write("files/n", "note");
    library.write("out/poster.JPG", "old");
    const fs::path out = library.root / "out";
    const fs::path picture = library.root / "files/p.jpg";
    const fs::path note = library.root / "files/n";

    // Traced through: "Poster.jpg" meets the old "poster.JPG" and becomes 2, the next becomes 3,
    // and "POSTER.jpg" becomes 4 because 2 and 3 clash with it as well. A name without an
    // extension gets its number at the end, as in "notes 2".
    const ItemExport::WriteOutcome outcome =
        ItemExport::writeAll({fileEntry(picture, "Poster.jpg", "a"),
                              fileEntry(picture, "Poster.jpg", "b"),
                              fileEntry(picture, "POSTER.jpg", "c"),
                              fileEntry(note, "Notes", "d"),
                              fileEntry(note, "notes", "e"),
                              {"f", ItemExport::Source::link("https://example.com"), "Site.webloc"},
                              {"g", ItemExport::Source::link("https://example.org"), "Site.webloc"}},
                             out);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_EQ(lastComponents(outcome.written),
              (std::vector<std::string>{"Poster 2.jpg", "Poster 3.jpg", "POSTER 4.jpg", "Notes", "notes 2",
                                        "Site.webloc", "Site 2.webloc"}));
    EXPECT_EQ(*readFile(out / "poster.JPG"), "old");
    EXPECT_EQ(*readFile(out / "Poster 3.jpg"), "new");
    EXPECT_NE(readFile(out / "Site 2.webloc")->find("https://example.org"), std::string::npos);
    // Seven written files and the old poster.
    EXPECT_EQ(namesIn(out).size(), 8u); // nothing staged is left over
}

TEST(ItemExportTest, whenEveryNumberIsTakenTheEntryFailsAndNothingIsWrittenOver) {
    TempLibrary library;
    library.write("files/p.txt", "new");
    const fs::path out = library.root / "out";
    fs::create_directories(out);
    put(out / "a.txt", "old");
    // Together with a.txt this takes all numbers up to 9999, the last one tried. The names are in
    // lower case while the entry asks for "A.txt", so each of them clashes only when case is
    // ignored.
    for (int n = 2; n <= 9999; ++n) put(out / ("a " + std::to_string(n) + ".txt"), "");

    const auto entry = fileEntry(library.root / "files/p.txt", "A.txt");
    const ItemExport::WriteOutcome outcome = ItemExport::writeAll({entry}, out);
    EXPECT_TRUE(outcome.written.empty());
    // The failed entry comes back unchanged, so a caller can hand it to writeAll again.
    EXPECT_EQ(outcome.failed, std::vector<ItemExport::Entry>{entry});
    // On this case-sensitive folder "A.txt" itself was free, yet it is refused like "a.txt".
    EXPECT_FALSE(fs::exists(out / "A.txt"));
    EXPECT_EQ(*readFile(out / "a.txt"), "old");
    EXPECT_EQ(namesIn(out).size(), 9999u);
}

TEST(ItemExportTest, aFailedCopyLeavesNothingAndATryLaterTakesTheFirstFreeName) {
    TempLibrary library;
    library.write("files/a.jpg", "A");
    library.write("files/b.jpg", "B");
    const fs::path out = library.root / "out";
    fs::create_directories(out);
    const fs::path gone = library.root / "files/gone.jpg";
    // The second entry has no source file and the third has a folder as its source. Both must fail
    // without stopping the fourth, and the second must not use up a number: the fourth gets "Pic
    // 2.jpg", not "Pic 3.jpg".
    const std::vector<ItemExport::Entry> entries = {
        fileEntry(library.root / "files/a.jpg", "Pic.jpg", "a"), fileEntry(gone, "Pic.jpg", "b"),
        fileEntry(library.root / "files", "Folder", "c"), fileEntry(library.root / "files/b.jpg", "Pic.jpg", "d")};
    ItemExport::WriteOutcome first = ItemExport::writeAll(entries, out);
    EXPECT_EQ(lastComponents(first.written), (std::vector<std::string>{"Pic.jpg", "Pic 2.jpg"}));
    EXPECT_EQ(*readFile(out / "Pic 2.jpg"), "B");
    EXPECT_EQ(first.failed, (std::vector<ItemExport::Entry>{entries[1], entries[2]}));
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"Pic 2.jpg", "Pic.jpg"}));

    library.write("files/gone.jpg", "back");
    // Names are chosen afresh on each call. "Pic 2.jpg" went to another entry meanwhile, so the
    // retried one lands on 3.
    ItemExport::WriteOutcome retry = ItemExport::writeAll({entries[1]}, out);
    EXPECT_TRUE(retry.failed.empty());
    EXPECT_EQ(lastComponents(retry.written), std::vector<std::string>{"Pic 3.jpg"});
    EXPECT_EQ(*readFile(out / "Pic 3.jpg"), "back");
}

TEST(ItemExportTest, writeReplacesOnlyWhenAskedAndAlwaysInOneStep) {
    TempLibrary library;
    library.write("files/a.jpg", "new");
    const fs::path out = library.root / "out";
    // A staging name made by adding to the target's name would not fit beside this one, so the
    // long name shows that staging does not depend on the target's length.
    const std::string longName = repeated("n", 251) + ".jpg"; // 255 bytes, the longest a name may be
    for (const std::string& name : {std::string("Taken.jpg"), longName}) {
        SCOPED_TRACE(name.size());
        fs::create_directories(out);
        put(out / name, "old");
        const auto entry = fileEntry(library.root / "files/a.jpg", name);
        // Caught by hand rather than with EXPECT_THROW, because the error's code matters: EEXIST
        // tells a taken name from other failures.
        try {
            ItemExport::write(entry, out / name, false);
            ADD_FAILURE() << "wrote over a taken name";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EEXIST);
        }
        EXPECT_EQ(*readFile(out / name), "old");
        EXPECT_EQ(namesIn(out).size(), 1u);

        ItemExport::write(entry, out / name, true);
        EXPECT_EQ(*readFile(out / name), "new");
        EXPECT_EQ(namesIn(out).size(), 1u);
        // The source is copied, not moved, so the library keeps its file.
        EXPECT_EQ(*readFile(library.root / "files/a.jpg"), "new");
        // Each pass starts with an empty folder; otherwise the counts of one would include the
        // file of the other.
        fs::remove_all(out);
    }
}

TEST(ItemExportTest, replaceSwapsTheFileInAndNeverAFolderOut) {
    TempLibrary library;
    library.write("files/a.jpg", "new");
    const fs::path out = library.root / "out";
    // A folder bearing the name of the file to be written, with something inside that would be
    // lost if it were replaced.
    fs::create_directories(out / "Chosen.jpg");
    put(out / "Chosen.jpg" / "inside", "kept");
    const auto entry = fileEntry(library.root / "files/a.jpg", "Chosen.jpg");
    try {
        ItemExport::write(entry, out / "Chosen.jpg", true);
        ADD_FAILURE() << "replaced a folder";
    } catch (const FileError& error) {
        // Permission to replace covers files only, so a folder in the way gives EISDIR even with
        // the flag set.
        EXPECT_EQ(error.code(), EISDIR);
    }
    EXPECT_EQ(*readFile(out / "Chosen.jpg" / "inside"), "kept");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"Chosen.jpg"});

    // A hard link to the old file sees the old bytes after the swap: the new file is a file of its
    // own under the name, never the old one written over.
    put(out / "Old.jpg", "old");
    fs::create_hard_link(out / "Old.jpg", library.root / "elsewhere.jpg");
    ItemExport::write(fileEntry(library.root / "files/a.jpg", "Old.jpg"), out / "Old.jpg", true);
    EXPECT_EQ(*readFile(out / "Old.jpg"), "new");
    EXPECT_EQ(*readFile(library.root / "elsewhere.jpg"), "old");
    // The name in the output folder no longer points to the old file, so its count falls from two
    // to one.
    EXPECT_EQ(fs::hard_link_count(library.root / "elsewhere.jpg"), 1u);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"Chosen.jpg", "Old.jpg"}));
}

TEST(ItemExportTest, writeRefusesANameThatIsNoFileName) {
    TempLibrary library;
    library.write("files/a.jpg", "A");
    const auto entry = fileEntry(library.root / "files/a.jpg", "x");
    // Replacing is allowed here, so the refusal is about the name ".." itself and not about
    // something already being there.
    EXPECT_THROW(ItemExport::write(entry, library.root / "files/..", true), FileError);
    // A system call would stop at the NUL and write a file named "a"; the listing at the end shows
    // that none appeared.
    EXPECT_THROW(ItemExport::write(entry, library.root / std::string("a\0b", 3), true), FileError);
    // weblocData throws std::invalid_argument for such an address, but callers of write see it as
    // a FileError like other failures.
    EXPECT_THROW(ItemExport::write({"l", ItemExport::Source::link("https://a.example/\x02"), "L.webloc"},
                                   library.root / "L.webloc", false),
                 FileError);
    EXPECT_FALSE(fs::exists(library.root / "L.webloc"));
    EXPECT_EQ(namesIn(library.root), std::vector<std::string>{"files"});
}

TEST(ItemExportTest, boardFoldersTakeTheNextNumberAtTheVeryEnd) {
    TempLibrary library;
    const fs::path parent = library.root;
    // boardFolder creates the folder it returns, so the same call made twice gives two different
    // folders. Letter case is ignored here too, which is why "MOODBOARD" gets 3.
    EXPECT_EQ(ItemExport::boardFolder("Moodboard", parent).filename(), "Moodboard");
    EXPECT_EQ(ItemExport::boardFolder("Moodboard", parent).filename(), "Moodboard 2");
    EXPECT_EQ(ItemExport::boardFolder("MOODBOARD", parent).filename(), "MOODBOARD 3");
    EXPECT_EQ(ItemExport::boardFolder("St. Louis", parent).filename(), "St. Louis");
    // A folder's name has no extension to keep last, so the result is "St. Louis 2" and not "St 2.
    // Louis".
    EXPECT_EQ(ItemExport::boardFolder("St. Louis", parent).filename(), "St. Louis 2");
    // The outer spaces go, the slash becomes a dash, and the leading dots are dropped: "..-.."
    // ends as "-..".
    EXPECT_EQ(ItemExport::boardFolder(" ../.. ", parent).filename(), "-..");
    EXPECT_EQ(ItemExport::boardFolder("", parent).filename(), "Board");
    library.write("Plain file", "x");
    // A plain file takes up a name just as a folder does.
    EXPECT_EQ(ItemExport::boardFolder("Plain file", parent).filename(), "Plain file 2");
    EXPECT_TRUE(fs::is_directory(parent / "Moodboard 2"));
    // A missing parent is an error and is not created along the way.
    EXPECT_THROW(ItemExport::boardFolder("Moodboard", parent / "missing"), FileError);
    EXPECT_FALSE(fs::exists(parent / "missing"));
}
