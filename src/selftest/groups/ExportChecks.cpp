// The "export" group: how items leave the library as files. The names they get from their titles,
// which picked items an export takes, how taken names are numbered, how Replace puts a chosen file
// in place, and how a board gets a folder of its own. Everything happens in one throw-away folder.

#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "library/ItemExport.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "platform/Places.h"
#include "UI/Grid/CardView.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// The size, format, source and date are the same for every item. Since "JPG" stands even on the
// video and the links, a check that expects ".mp4" or ".webloc" also shows that the extension
// isn't read from the format.
LibraryItem exportItem(std::string id, std::string kind, std::string title, std::string file) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = std::move(kind);
    item.title = std::move(title);
    item.file = std::move(file);
    item.size = "1 KB";
    item.format = "JPG";
    item.source = "Imported";
    item.date = "Oct 23, 2026";
    return item;
}

// Names go through CardView::linkTitle, so a link is named by its card's label and not by its raw
// title.
std::string fileName(const LibraryItem& item) { return ItemExport::fileName(item, &CardView::linkTitle); }

// Gives entries() the library's root along with the items, because whether an item can go out
// depends on its file being there.
ItemExport::Plan planOf(const std::vector<LibraryItem>& items, const LibraryReading& reading) {
    return ItemExport::entries(items, reading.root(), &CardView::linkTitle);
}

// A file that can't be read gives false, so a true result proves both that the file exists and
// that its whole content matches.
bool holds(const fs::path& file, std::string_view bytes) {
    const auto read = readFile(file);
    return read && *read == bytes;
}

// The write checks use this to see that no dot-named working file stays behind in the target
// folder.
bool noHiddenNames(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(".")) return false;
    return true;
}

// The "URL" member of a property list that is a dictionary; nothing when it is none of that.
std::optional<std::string> weblocAddress(const fs::path& file) {
    const auto bytes = readFile(file);
    if (!bytes) return std::nullopt;
    QXmlStreamReader xml(QByteArray::fromStdString(*bytes));
    // Counts the open elements: plist is 1, dict is 2, and the dictionary's keys and values are 3.
    // Only level 3 is searched.
    int depth = 0;
    bool inDictionary = false, urlKeyRead = false;
    std::optional<std::string> address;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = xml.name();
            if (depth == 1 && name != QLatin1String("plist")) return std::nullopt;
            if (depth == 2) {
                if (name != QLatin1String("dict")) return std::nullopt;
                inDictionary = true;
            } else if (depth == 3 && inDictionary) {
                if (name == QLatin1String("key")) {
                    // Keys and values are siblings in a property list, so the flag carries "the
                    // last key was URL" over to the next element.
                    urlKeyRead = xml.readElementText() == QLatin1String("URL");
                    // readElementText() has already consumed the end tag, so the EndElement branch
                    // won't see it. Without this step the depth would stay one too high and the
                    // next member would be taken for level 4 and passed over.
                    --depth;
                } else {
                    const bool wanted = urlKeyRead && name == QLatin1String("string");
                    // Skipping children lets a nested dictionary or array pass as one value. A
                    // "URL" key inside it is never looked at, and the reader raises no error over
                    // the child elements.
                    const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
                    --depth;
                    // The first URL string wins; later ones don't replace it.
                    if (wanted && !address) address = text.toStdString();
                    // Any value uses up the key, so a string further on can't be taken for the
                    // URL's.
                    urlKeyRead = false;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Checked after the loop, so a file that breaks off after its address still counts as
    // unreadable. A sound dictionary without a URL string also ends as nothing, through the empty
    // address.
    if (xml.hasError() || !inDictionary) return std::nullopt;
    return address;
}

// Turns an exception into false, so a failing write fails its own check and the rest of the group
// still runs. It also lets a check demand that a write fails.
template <class Action> bool succeeds(Action action) {
    try {
        action();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void exportFiles() {
    // The fresh id keeps two runs from meeting in the same folder.
    const fs::path root = Places::temporary() / ("roza-selftest-export-" + uuidString());
    const fs::path library = root / "Library";
    const fs::path out = root / "out";
    std::error_code ignored;
    fs::create_directories(library / "files", ignored);
    fs::create_directories(out, ignored);
    // Only these two library files exist. The "x.jpg" and "beach.png" used further down are needed
    // for their names alone.
    writeQuietly(library / "files" / "poster-2.jpg", "poster");
    writeQuietly(library / "files" / "clip.mp4", "clip");

    // This item and the next share title and file, so exporting both makes two entries want the
    // same name.
    const LibraryItem a = exportItem("a", "image", "Poster", "poster-2.jpg");
    const LibraryItem b = exportItem("b", "image", "Poster", "poster-2.jpg");
    const LibraryItem c = exportItem("c", "video", "Night / Day: cut", "clip.mp4");
    // Its file is never written, which makes it the first of the two items the plan must leave
    // out.
    const LibraryItem d = exportItem("d", "image", "Gone", "gone.png");
    // Title, address and preview title all differ, so the checks can tell which one became the
    // file name and which one was written inside.
    LibraryItem f = exportItem("f", "link", "https://example.com/", "");
    f.url = "https://example.com/pages/sample";
    f.makeRare().previewTitle = "Example page";
    const LibraryItem g = exportItem("g", "link", "No address", "");
    // The ending differs from the file's ".jpg" in case only. The expected "Photo.jpg" shows that
    // it is matched regardless of case and that the file's own spelling is kept, instead of
    // "Photo.JPG.jpg".
    const LibraryItem h = exportItem("h", "image", "Photo.JPG", "x.jpg");
    // A title of one space must count as no title.
    const LibraryItem i = exportItem("i", "image", " ", "beach.png");
    const LibraryReading reading(library);

    check("export: an item goes out under its title with its file's extension", fileName(a) == "Poster.jpg");
    // Only the two characters change and the spaces around them stay: "Night / Day: cut" becomes
    // "Night - Day- cut".
    check("export: \"/\" and \":\" become \"-\"", fileName(c) == "Night - Day- cut.mp4");
    check("export: a title already ending with the extension keeps one", fileName(h) == "Photo.jpg");
    check("export: no title falls back to the file's own name", fileName(i) == "beach.png");
    check("export: a leading dot never hides the file", ItemExport::safeName("..secret", "x") == "secret");
    check("export: line breaks become spaces", ItemExport::safeName("two\nlines", "x") == "two lines");
    // The woman and the laptop are tied by a zero-width joiner. Dropping it as an invisible
    // character would leave two separate emoji.
    const std::string desk = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB Desk"; // 👩‍💻 Desk
    const std::string persian =
        "\xD9\x86\xD9\x85\xD9\x88\xD9\x86\xD9\x87\xE2\x80\x8C\xD9\x87\xD8\xA7"; // نمونه‌ها
    check("export: joiners stay, so an emoji or a Persian word is as Roza shows it",
          ItemExport::safeName(desk, "x") == desk && ItemExport::safeName(persian, "x") == persian);
    std::string accents;
    // Each accented letter takes two bytes, so the title has 600. size() counts bytes, and a limit
    // of 200 leaves room below 255 for an extension and a number.
    for (int n = 0; n < 300; ++n) accents += "\xC3\xA9";
    check("export: a long title is cut to fit Finder's 255", ItemExport::safeName(accents, "x").size() <= 200);
    check("export: a link goes out as a .webloc under its card's label", fileName(f) == "Example page.webloc");

    // Of the five picked, the missing file and the link without an address are counted in
    // plan.missing, and the other three become entries.
    const ItemExport::Plan plan = planOf({a, c, d, f, g}, reading);
    check("export: a missing file, or a link with no address, is left out", plan.missing == 2);
    std::vector<std::string> ids;
    for (const auto& entry : plan.entries) ids.push_back(entry.id);
    check("export: the rest go out, in the order picked", ids == std::vector<std::string>{"a", "c", "f"});

    // Put there before the export, and spelled in another case than "Poster.jpg". It must still
    // count as taken, so the first item becomes "Poster 2.jpg" and the second, with that name now
    // gone too, "Poster 3.jpg".
    writeQuietly(out / "poster.JPG", "already here");
    const ItemExport::WriteOutcome written = ItemExport::writeAll(planOf({a, b, f}, reading).entries, out);
    std::vector<std::string> names;
    for (const auto& path : written.written) names.push_back(path.filename().string());
    check("export: a clash gets Finder's \" 2\", \" 3\", case and all (" + quotedList(names) + ")",
          written.failed.empty() &&
              names == std::vector<std::string>{"Poster 2.jpg", "Poster 3.jpg", "Example page.webloc"});
    check("export: the file already in the folder is untouched", holds(out / "poster.JPG", "already here"));
    check("export: the copy is the library's own bytes", holds(out / "Poster 2.jpg", "poster"));
    check("export: the .webloc holds the link's address", weblocAddress(out / "Example page.webloc") == f.url);

    const std::string clip = (library / "files" / "clip.mp4").string();
    // The old bytes differ from the clip's, so finding "clip" afterwards proves the swap. The
    // final true is what permits replacing.
    writeQuietly(out / "Chosen.mp4", "old");
    const bool replaced = succeeds([&] {
        ItemExport::write({"c", ItemExport::Source::file(clip), "Chosen.mp4"}, out / "Chosen.mp4", true);
    });
    check("export: the save sheet's Replace swaps the file in one step",
          replaced && holds(out / "Chosen.mp4", "clip") && noHiddenNames(out));

    writeQuietly(out / "Kept.jpg", "mine");
    const std::string poster = (library / "files" / "poster-2.jpg").string();
    // With false as the last argument, a taken name must make write() throw, so success here would
    // be the failure.
    const bool overwrote = succeeds([&] {
        ItemExport::write({"a", ItemExport::Source::file(poster), "Kept.jpg"}, out / "Kept.jpg", false);
    });
    check("export: a name already taken is never written over, and leaves nothing behind",
          !overwrote && holds(out / "Kept.jpg", "mine") && noHiddenNames(out));

    // The name is 234 characters long, 21 short of 255. A working name made by adding more than
    // that to it would be refused by the file system, although the final name fits.
    const std::string longName = std::string(230, 'n') + ".mp4";
    writeQuietly(out / longName, "old");
    const bool longReplaced = succeeds([&] {
        ItemExport::write({"c", ItemExport::Source::file(clip), longName}, out / longName, true);
    });
    check("export: Replace works for a name near Finder's longest", longReplaced && holds(out / longName, "clip"));

    // The plain name is taken beforehand, so the board has to move on to "Moodboard 2".
    fs::create_directory(out / "Moodboard", ignored);
    std::optional<fs::path> board;
    // If boardFolder() throws, the optional stays empty and the check fails without reading it.
    succeeds([&] { board = ItemExport::boardFolder("Moodboard", out); });
    check("export: a board goes into a new folder of its name, \" 2\" on a clash",
          board && board->filename() == "Moodboard 2");
    // Numbering this like a file name would split it at the dot and give "St 2. Louis". A folder
    // has no extension, so the number belongs at the very end.
    fs::create_directory(out / "St. Louis", ignored);
    std::optional<fs::path> dotted;
    succeeds([&] { dotted = ItemExport::boardFolder("St. Louis", out); });
    check("export: a board name with a dot gets \" 2\" at its end", dotted && dotted->filename() == "St. Louis 2");

    // Takes the library and the output folder together, whatever the checks found.
    removeQuietly(root);
}

} // namespace roza::SelfTest
