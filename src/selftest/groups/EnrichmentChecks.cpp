// The intake group's checks of the save enrichment: palette arithmetic and palettes, colours of
// saves, words read from pictures, the looks of pictures, their labels, and the library search
// behind questions.

#include "base/Collator.h"
#include "desktop/RunEnd.h"
#include "selftest/Fixtures.h"
#include "selftest/groups/IntakeGroup.h"
#include "selftest/SelfTest.h"

#include "base/Calendar.h"
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "chat/AskSearch.h"
#include "intake/Importer.h"
#include "intake/LooksReader.h"
#include "intake/PaletteReader.h"
#include "intake/TextReader.h"
#include "library/ColourWords.h"
#include "library/LibraryLine.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "model/plain/SearchChip.h"
#include "platform/Places.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// Shows a palette in a check's label, for example ["#503015", "#d03015"], so a failure tells which
// colours were found. An empty palette reads [].
std::string paletteText(const std::vector<std::string>& palette) {
    std::string text = "[";
    for (std::size_t k = 0; k < palette.size(); ++k) text += (k ? ", \"" : "\"") + palette[k] + "\"";
    return text + "]";
}

// The channels are plain ints so that the band functions can use bare numbers. They are cut to
// bytes when the picture is built, so they must lie between 0 and 255.
struct RGB {
    int r, g, b;
};

// A 512 × 512 picture of horizontal bands written to its own temporary file, read and removed.
std::vector<std::string> bandsPalette(std::string_view tag, const std::function<RGB(int)>& row) {
    // The row function is asked once per line and its colour repeated across all 512 columns, so a
    // colour's share of the picture is its number of rows out of 512. A band of 160 rows covers
    // 31.25 %.
    std::vector<unsigned char> rgb;
    rgb.reserve(512 * 512 * 3);
    for (int y = 0; y < 512; ++y) {
        const RGB c = row(y);
        for (int x = 0; x < 512; ++x)
            rgb.insert(rgb.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.b)});
    }
    const fs::path file = tempPictureFile(tag);
    if (const auto png = makePNG(512, 512, rgb)) writeQuietly(file, *png);
    // Must come before the file is removed, as the palette is worked out from the file on disk and
    // not from the bytes in memory.
    std::vector<std::string> palette = PaletteReader::read(file);
    removeQuietly(file);
    return palette;
}

// The accent of the band pictures, given as the 24-bit number 0x2F59FD (red in the low byte).
constexpr std::uint32_t kAccent = 3103229;
// Taken apart from the low byte up: 0xFD is 253 for red, 0x59 is 89 for green and 0x2F is 47 for
// blue. That is the #fd592f the accent checks expect.
constexpr RGB kAccentColour{kAccent & 0xff, (kAccent >> 8) & 0xff, (kAccent >> 16) & 0xff};

// Adds bytes after what a file already holds, to imitate a write that was cut off. Binary mode
// keeps them unchanged, and the length comes from the view, so a zero byte inside is written too.
// A file that cannot be opened is left alone.
void appendQuietly(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string preferredLanguage() { return Collator::userLocale(); }

// Returns the ids in the order the query gives them, so callers check rank as well as membership.
// Newest is the sort asked for, yet with typed text a better match can come first, as the label
// checks show.
std::vector<std::string> queryIds(const LibraryQuery& query, const std::string& text) {
    LibraryFilter filter;
    filter.query = text;
    std::vector<std::string> ids;
    for (const LibraryItem& item :
         query.run(LibraryScope::all, filter, LibrarySort::newest, {}, {}, wallSeconds(), Calendar::current()))
        ids.push_back(item.id);
    return ids;
}

using Ids = std::vector<std::string>;

// The palette of the reds picture: two reds that differ only in the top bit of their red.
const Ids kRedsPalette = {"#503015", "#d03015"};

// A checkerboard of 8-pixel black and white squares, black at the top left.
std::optional<std::string> makeCheckerPNG(int side) {
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Shifting by 3 turns a pixel position into the number of its square, and the lowest
            // bit tells odd from even. At x 8, y 0 the bits differ and the pixel is white; at x 8,
            // y 8 they agree and it is black.
            const unsigned char level = ((x >> 3) & 1) != ((y >> 3) & 1) ? 255 : 0;
            rgb.insert(rgb.end(), {level, level, level});
        }
    return makePNG(side, side, rgb);
}

} // namespace

void intakePaletteSizes() {
    // The longer side becomes 48 and the other keeps the proportion. 40 × 30 is in fact enlarged,
    // 30 × 48 / 40 being 36, while 300 × 2000 gives 7.2 for the width, cut to 7.
    check("the palette shrinks to fit 48", PaletteReader::fitSize(40, 30, 48) == PaletteReader::Size{48, 36} &&
                                               PaletteReader::fitSize(300, 2000, 48) == PaletteReader::Size{7, 48});
    // The expected numbers are those of pixel centres, cut to whole pixels: 0.5 × 300 / 7 is 21.4
    // and 6.5 × 300 / 7 is 278.6. Sampling from the left edges would give 0 and 257.
    check("the nearest pixel is the expected one",
          PaletteReader::nearestSource(0, 300, 7) == 21 && PaletteReader::nearestSource(6, 300, 7) == 278);
}

// Leaves the picture of the two reds on disk and returns its path. intakeSavedPalettes() takes
// such a path, reads the picture again and removes it when done.
fs::path intakePalettes() {
    std::vector<unsigned char> rgb;
    // The left half has red 80 and the right half 208, which are 0x50 and 0xd0 and differ by 128.
    // Green and blue are the same throughout, so grouping that dropped the top bit of red would
    // merge the halves into one colour.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) rgb.insert(rgb.end(), {static_cast<unsigned char>(x < 24 ? 80 : 208), 48, 21});
    const fs::path reds = tempPictureFile("reds");
    if (const auto png = makePNG(48, 48, rgb)) writeQuietly(reds, *png);
    check("a palette keeps reds that differ in the top bit apart", PaletteReader::read(reds) == kRedsPalette);
    // The accent has three rows of 512, about 0.6 %, inside a grey band. The four other colours
    // are neutral and each has over a hundred rows, so by size alone the accent would have no
    // place.
    const auto accent = bandsPalette("accent", [](int y) {
        if (y < 160) return RGB{254, 254, 254};
        if (y < 280) return RGB{16, 16, 16};
        if (y < 400) return y >= 300 && y <= 302 ? kAccentColour : RGB{128, 128, 128};
        return RGB{192, 192, 192};
    });
    // Five colours go in and four come out, with the accent last. The size is tested first because
    // the last entry and index 3 are read after it.
    check("a thin vivid line is the palette's accent: " + paletteText(accent),
          accent.size() == 4 && accent.back() == "#fd592f" && colourWord(accent[3]) == "red");
    // Here just three neutral colours compete, so the accent is added as a fourth without pushing
    // one out. The others keep their order by size: 237 dark rows, 160 near-white and 112 grey.
    const auto few = bandsPalette("accent-few", [](int y) {
        if (y < 160) return RGB{254, 254, 254};
        if (y < 400) return y >= 300 && y <= 302 ? kAccentColour : RGB{16, 16, 16};
        return RGB{128, 128, 128};
    });
    check("a three-colour card keeps its accent: " + paletteText(few),
          few == Ids{"#101010", "#fefefe", "#808080", "#fd592f"});
    // The bright red has ten rows and is vivid, but a darker red already fills the first 200. The
    // expected palette therefore holds the four broad colours and no second red.
    const auto twice = bandsPalette("accent-twice", [](int y) {
        if (y < 200) return RGB{176, 32, 32};
        if (y < 300) return RGB{240, 240, 240};
        if (y < 310) return RGB{255, 16, 16};
        if (y < 420) return RGB{48, 48, 48};
        return RGB{112, 96, 80};
    });
    check("a small red is not added when red is shown: " + paletteText(twice),
          twice == Ids{"#b02020", "#303030", "#706050", "#f0f0f0"});
    // The odd band has ten rows, as many as the bright red before it, but its channels lie within
    // 32 of each other. No similar hue is in the picture, so its dullness is what keeps it out.
    const auto dull = bandsPalette("accent-dull", [](int y) {
        if (y < 200) return RGB{240, 240, 240};
        if (y < 300) return RGB{48, 48, 48};
        if (y < 310) return RGB{112, 128, 144};
        if (y < 420) return RGB{160, 160, 160};
        return RGB{96, 96, 96};
    });
    check("a dull small colour is no accent: " + paletteText(dull),
          dull == Ids{"#f0f0f0", "#a0a0a0", "#303030", "#606060"});
    return reds;
}

void intakeLooks() {
    // The random part of the name gives each run its own folder, so a leftover from another run
    // cannot be read by mistake.
    const fs::path work = Places::temporary() / ("roza-selftest-looks-" + uuidString());
    std::error_code ignored;
    fs::create_directories(work, ignored);
    // Two nearly identical pictures of words and one checkerboard, so that the order of likeness
    // is known beforehand: for one page of words the other must come before the squares.
    std::vector<std::pair<std::string, std::optional<std::string>>> pictures = {
        {"checks", makeCheckerPNG(256)},
        {"words", makeTextPicture({"Invoice 2048", "Pricing page"})},
        {"words2", makeTextPicture({"Invoice 2049", "Pricing pages"})},
    };
    std::vector<std::pair<std::string, LooksReader::Print>> records;
    for (const auto& [name, data] : pictures) {
        const fs::path file = work / (name + ".png");
        if (data) writeQuietly(file, *data);
        // The first flag asks for the look and the second for the labels. Here just the look is
        // wanted.
        LooksReader::Analysis analysis = LooksReader::analyse(file, true, false);
        // A picture without a look is left out, so the list can be shorter than three. The steps
        // below are written to run in that case too, and the check on the count reports it.
        if (analysis.print) records.emplace_back(name, std::move(*analysis.print));
    }
    check("looks: each picture's look is worked out",
          records.size() == 3 &&
              std::all_of(records.begin(), records.end(), [](const auto& r) { return !r.second.empty(); }));

    const fs::path looks = work / "looks.v1";
    // The records are written in two goes, the first two and then the last, to show that a later
    // write adds to the file instead of replacing it. The limit keeps the range inside the list
    // when fewer were made.
    const std::size_t split = records.size() <= 2 ? records.size() : 2;
    LooksReader::writePrintFile({records.begin(), records.begin() + static_cast<std::ptrdiff_t>(split)}, looks);
    LooksReader::writePrintFile(
        records.size() <= 1 ? records : std::vector<std::pair<std::string, LooksReader::Print>>{records.back()}, looks);
    const LooksReader::PrintTable table = LooksReader::readPrintFile(looks);
    const auto stored = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.first == "words"; });
    const auto read = table.find("words");
    // Missing on both sides counts as equal, which avoids reading through an end iterator. The
    // count of three in the same check still fails such a run.
    const bool sameWords = (stored == records.end() && read == table.end()) ||
                           (stored != records.end() && read != table.end() && stored->second == read->second);
    check("looks: kept and read back whole", table.size() == 3 && sameWords);
    // Five are asked for and two come back, because the picture itself is not listed among its own
    // look-alikes.
    check("looks: the nearest look comes first", LooksReader::nearestIds("words", table, 5) == Ids{"words2", "checks"});
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // The three whole records must still be read with this tail behind them.
    appendQuietly(looks, std::string("\x05\x00\x61", 3));
    check("looks: a record cut short is left out", LooksReader::readPrintFile(looks).size() == 3);

    // The dates make a the newest, then b, then c. The look-alike list below runs c, a, so the
    // result shows which of the two orders the grid follows.
    const Manifest manifest =
        Manifest::parse("{\"items\":[\n"
                        " {\"id\":\"a\",\"kind\":\"image\",\"title\":\"Grey one\",\"file\":\"a.png\",\"size\":\"1 "
                        "KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":3,\"tags\":[],"
                        "\"notes\":[],\"starred\":false,\"deleted\":false},\n"
                        " {\"id\":\"b\",\"kind\":\"image\",\"title\":\"Grey two\",\"file\":\"b.png\",\"size\":\"1 "
                        "KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":2,\"tags\":[],"
                        "\"notes\":[],\"starred\":false,\"deleted\":false},\n"
                        " {\"id\":\"c\",\"kind\":\"image\",\"title\":\"Checks\",\"file\":\"c.png\",\"size\":\"1 "
                        "KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":1,\"tags\":[],"
                        "\"notes\":[],\"starred\":false,\"deleted\":false}\n"
                        "]}");
    const LibraryQuery query(manifest.items, preferredLanguage());
    LibraryFilter alike;
    alike.like = Ids{"c", "a"};
    // Reuses one filter and changes just its text, so the look-alike list stays in force in both
    // checks.
    const auto run = [&](const std::string& text) {
        alike.query = text;
        Ids ids;
        for (const LibraryItem& item :
             query.run(LibraryScope::all, alike, LibrarySort::newest, {}, {}, wallSeconds(), Calendar::current()))
            ids.push_back(item.id);
        return ids;
    };
    check("looks: the grid shows only the look-alikes, nearest first", run("") == Ids{"c", "a"});
    // Both a and b have "Grey" in their titles, but b is not among the look-alikes and c lacks the
    // word, which leaves a.
    check("looks: typed words narrow them", run("grey") == Ids{"a"});
    LibraryViewState view;
    view.similar = LookAlike{"a", "A very long title for a poster wall", {"a", "c"}};
    const std::vector<SearchChip> chips = SearchChip::makeChips(Route::of(Route::Case::all), view);
    // The chip keeps the full title of the picture and shortens it just for display: 23
    // characters, "A very long title for a", and then an ellipsis.
    check("looks: a chip names it and clears it",
          !chips.empty() && chips.front().kind == SearchChip::Case::similar && chips.front().text == "a" &&
              chips.front().itemTitle == "A very long title for a poster wall" &&
              chips.front().title() == "Like A very long title for a\u2026");
    removeQuietly(work);
}

void intakeLabels() {
    const fs::path work = Places::temporary() / ("roza-selftest-labels-" + uuidString());
    std::error_code ignored;
    fs::create_directories(work, ignored);
    const fs::path page = work / "page.png";
    if (const auto png = makeTextPicture({"Invoice 2048", "Pricing page", "Total due"})) writeQuietly(page, *png);

    // One call with both flags set must give both results. The later call without the look flag
    // must leave the look out.
    const LooksReader::Analysis both = LooksReader::analyse(page, true, true);
    check("labels: a picture's look and labels come from one reading",
          both.print && !both.print->empty() && both.labels);
    // Debian has no system picture of a zebra (nor a classifier to name one): passes unread.
    const fs::path zebra = "/Library/User Pictures/Animals/Zebra.heic";
    // Starts as true so that a system without this picture passes. Where it exists, one of the
    // labels must be exactly "zebra".
    bool zebraOk = true;
    if (fs::exists(zebra)) {
        const auto labels = LooksReader::analyse(zebra, false, true).labels;
        zebraOk = labels && std::find(labels->begin(), labels->end(), "zebra") != labels->end();
    }
    check("labels: a zebra is labelled a zebra", zebraOk);
    check("labels: only what is asked for is worked out", !LooksReader::analyse(page, false, true).print);

    const fs::path file = work / "library.labels.v1";
    // Save b is written with no labels on purpose. It must come back with an empty text instead of
    // vanishing, so that a save already labelled with nothing can be told from one not labelled
    // yet.
    LooksReader::writeLabelFile({{"a", {"dog", "green beans"}}, {"b", {}}}, file);
    const LooksReader::LabelTable two = {{"a", "dog green beans"}, {"b", ""}};
    check("labels: kept and read back, a save with none included", LooksReader::readLabelFile(file) == two);
    // An id, a tab and part of a word with no line end, as an interrupted write would leave it.
    // Reading must give the same two entries as before.
    appendQuietly(file, "c\tbea");
    check("labels: a line cut short is left out", LooksReader::readLabelFile(file) == two);
    // After this write the table holds a, b and d. The half line for c must neither survive nor
    // run together with the new line for d.
    LooksReader::writeLabelFile({{"d", {"beach"}}}, file);
    const LooksReader::LabelTable three = {{"a", "dog green beans"}, {"b", ""}, {"d", "beach"}};
    check("labels: the next write drops the cut line, so that save is labelled again",
          LooksReader::readLabelFile(file) == three);
    const fs::path looksFile = LooksReader::cacheURL("/Users/someone/Pictures/Library");
    fs::path labelsFile = looksFile;
    labelsFile.replace_extension("labels.v1");
    check("labels: a library's labels sit beside its looks",
          looksFile.parent_path() == labelsFile.parent_path() &&
              labelsFile.filename().string().ends_with(".labels.v1"));

    // The photo without a telling name, l1, is newer than the poster named for a dog. Sorting by
    // date alone would put l1 first, so the expected order l2, l1 shows that a title counts for
    // more than a label.
    const Manifest manifest = Manifest::parse(
        "{\"items\":[\n"
        " {\"id\":\"l1\",\"kind\":\"image\",\"title\":\"IMG_2041\",\"file\":\"1.jpg\",\"size\":\"1 "
        "KB\",\"bytes\":1,\"format\":\"JPG\",\"source\":\"\",\"date\":\"\",\"addedAt\":3,\"tags\":[],\"notes\":[],"
        "\"starred\":false,\"deleted\":false},\n"
        " {\"id\":\"l2\",\"kind\":\"image\",\"title\":\"Dog walk poster\",\"file\":\"2.jpg\",\"size\":\"1 "
        "KB\",\"bytes\":1,\"format\":\"JPG\",\"source\":\"\",\"date\":\"\",\"addedAt\":1,\"tags\":[],\"notes\":[],"
        "\"starred\":false,\"deleted\":false},\n"
        " {\"id\":\"l3\",\"kind\":\"image\",\"title\":\"Screen 4\",\"file\":\"3.png\",\"size\":\"1 "
        "KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":2,\"tags\":[],\"notes\":[],"
        "\"starred\":false,\"deleted\":false}\n"
        "]}");
    // l2 has no labels here, so it can be found by its title alone, and l1 by its labels alone.
    const ItemLabels labels = {{"l1", "animal canine dog mammal grass"}, {"l3", "document screenshot"}};
    const LibraryQuery plain(manifest.items, preferredLanguage(), {});
    check("labels: without labels a nameless photo is not found", queryIds(plain, "dog") == Ids{"l2"});
    // Built with the earlier query at hand so that its work can be reused. The earlier one is
    // declared first and therefore outlives this one.
    const LibraryQuery seen(manifest.items, preferredLanguage(), labels, &plain);
    check("labels: a picture is found by what it shows, below one named so", queryIds(seen, "dog") == Ids{"l2", "l1"});
    // The word lacks one m of "mammal", which just l1 has among its labels.
    check("labels: a slip of the fingers finds a label too", queryIds(seen, "mamal") == Ids{"l1"});
    bool agree = true;
    // Covers words from titles and labels, a slip and a nonsense word. A query built from scratch
    // must give the same ids in the same order, or reuse has changed the answers.
    for (const char* word : {"dog", "mamal", "screenshot", "grass", "zzqqx"}) {
        const LibraryQuery fresh(manifest.items, preferredLanguage(), labels);
        if (queryIds(seen, word) != queryIds(fresh, word)) {
            agree = false;
            break;
        }
    }
    check("labels: a fresh matcher answers as one that kept its words", agree);
    removeQuietly(work);
}

void intakeAsk() {
    const fs::path root = Places::temporary() / ("roza-selftest-ask-" + uuidString());
    std::error_code ignored;
    fs::create_directories(root, ignored);
    // The labels have a path of their own, worked out from the library's folder, so the end of
    // this function removes that file as well as the folder.
    const fs::path labelsFile = LooksReader::labelsURL(root);
    // The manifest is written directly as text, without going through the store. The ö in the
    // font's name is given as its two UTF-8 bytes; the second escape ends at the h, which is not a
    // hexadecimal digit.
    writeQuietly(
        root / "library.json",
        "{\"items\":[\n"
        " {\"id\":\"q1\",\"kind\":\"image\",\"title\":\"IMG_2041\",\"file\":\"1.jpg\",\"size\":\"1 "
        "KB\",\"bytes\":1,\"format\":\"JPG\",\"source\":\"\",\"date\":\"\",\"addedAt\":4,\"tags\":[],\"notes\":[],"
        "\"starred\":false,\"deleted\":false},\n"
        " {\"id\":\"q2\",\"kind\":\"image\",\"title\":\"Dashboard pricing\",\"file\":\"2.png\",\"size\":\"1 "
        "KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":1,\"tags\":[],\"notes\":[],"
        "\"starred\":false,\"deleted\":false},\n"
        " {\"id\":\"q3\",\"kind\":\"font\",\"title\":\"S\xc3\xb6hne\",\"file\":\"3.otf\",\"size\":\"1 "
        "KB\",\"bytes\":1,\"format\":\"OTF\",\"source\":\"\",\"date\":\"\",\"addedAt\":2,\"tags\":[],\"notes\":[],"
        "\"starred\":false,\"deleted\":false,\"family\":\"S\xc3\xb6hne\",\"foundry\":\"Klim Type Foundry\"},\n"
        " {\"id\":\"q4\",\"kind\":\"image\",\"title\":\"Invoice March\",\"file\":\"4.png\",\"size\":\"1 "
        "KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":3,\"tags\":[],\"notes\":[],"
        "\"starred\":false,\"deleted\":false}\n"
        "],\"tags\":[],\"folders\":[]}");
    // Just q1 and q2 get labels. The font and the invoice have to be found through their own
    // fields.
    LooksReader::writeLabelFile(
        {{"q1", {"animal", "canine", "dog", "mammal", "grass"}}, {"q2", {"document", "screenshot"}}}, labelsFile);
    {
        // The inner block ends the reading before the files it was opened on are removed.
        const LibraryReading reading(root);
        const auto askIds = [&](const char* question) {
            Ids ids;
            for (const LibraryItem& item : AskSearch::shared().find(question, 12, reading)) ids.push_back(item.id);
            return ids;
        };
        // The title of q1 says nothing about a dog, so the hit must come from the label. The other
        // words of the question must not bring in further pictures.
        check("ask: a photo with no words is found by what it shows", askIds("show me my dog photos") == Ids{"q1"});
        const auto lines = AskSearch::shared().foundLines("dog photos", 12, reading);
        check("ask: its line tells the model what it shows",
              !lines.empty() && lines[0].find("shows: animal canine dog mammal grass") != std::string::npos);
        // Two letters are swapped, and the answer must still be the dashboard picture and nothing
        // else.
        check("ask: a typing slip still finds it", askIds("the dashbaord") == Ids{"q2"});
        check("ask: a font is found by its foundry", askIds("klim fonts") == Ids{"q3"});
        // q2 holds two of the question's words, "dashboard" and "pricing", and q4 just "invoice".
        // As q4 is the newer one, sorting by date would turn the order round.
        check("ask: saves holding more of the question's words come first",
              askIds("dashboard pricing and an invoice") == Ids{"q2", "q4"});
        check("ask: a kind and nothing else gives the newest of that kind", askIds("show me fonts") == Ids{"q3"});
    }
    removeQuietly(root);
    removeQuietly(labelsFile);
}

// Labels 19 to 22: an old palette redone once, and a new save waiting for its colours.
void intakeSavedPalettes(const fs::path& redsFile) {
    // A picture that cannot be read back counts as a failed save below.
    const std::optional<std::string> redsBytes = readFile(redsFile);
    // The empty text is not saved as a picture: both saves below first test whether the file could
    // be read.
    const std::string reds = redsBytes.value_or("");
    const Ids& redsPalette = kRedsPalette;

    {
        const fs::path library = makeTempLibrary("redo");
        const Importer importer(library);
        // Stays false unless the whole sequence runs through, so an exception at any step fails
        // the check without ending the group.
        bool ok = false;
        try {
            // Without the picture's bytes an empty result is used, and with no item in it the
            // steps below are skipped.
            const Importer::SaveResult saved =
                redsBytes ? importer.saveMediaData(reds, "reds", "", ".png", std::nullopt) : Importer::SaveResult{};
            if (saved.item) {
                {
                    // The line is held from reading the manifest to saving it, so that a change
                    // made in between is not overwritten. The block gives it back before the
                    // palettes are redone.
                    LibraryLine::Guard line(library);
                    const LibraryStore store(library);
                    Manifest manifest = store.readManifest();
                    // Gives the save a single colour as its old palette. Its red, 0x90 or 144,
                    // lies halfway between the picture's 80 and 208, as if the two reds had been
                    // merged, so the expected pair can come only from a real redo.
                    for (LibraryItem& item : manifest.items.changing())
                        if (item.id == saved.item->id) item.palette = {"#903015"};
                    store.save(manifest);
                }
                const Ids redone = importer.redoPalettes(50);
                const LibraryReading reading(library);
                // Starts as false, so if asking throws, the check fails instead of taking the
                // silence for an empty list.
                bool empty = false;
                quietly([&] { empty = importer.palettesToRedo(50).empty(); });
                // Four things must hold: exactly this save was redone, the new palette is in the
                // manifest, the marker file exists and nothing is left to redo. The list is tested
                // for being empty before its first item is read.
                ok = redone == Ids{saved.item->id} && !reading.manifest().items.empty() &&
                     reading.manifest().items.front().palette == redsPalette &&
                     fs::exists(library / PaletteReader::kRedoneName) && empty;
            }
        } catch (...) {
            // a failed save or read fails the check
        }
        check("an old palette is redone once, and the library marked done", ok);
        removeQuietly(library);
    }

    // A second library, so the marker left by the redo above cannot affect whether a new save
    // waits.
    const fs::path library = makeTempLibrary("palette-new");
    const Importer importer(library);
    std::optional<LibraryItem> saved;
    try {
        if (redsBytes) saved = importer.saveMediaData(reds, "reds", "", ".png", std::nullopt).item;
    } catch (...) {
        // printed below as the failed first check
    }
    // Nothing further can be tested without a save. The early return removes the picture of the
    // reds too, since this function is the one that clears it away.
    if (!saved) {
        check("a picture saved with no colours waits for them", false);
        removeQuietly(library);
        removeQuietly(redsFile);
        return;
    }
    std::vector<PaletteReader::Entry> waiting;
    quietly([&] { waiting = importer.coloursWaiting(50, {}); });
    // Asked now, while the colours are still missing. The same question is put again after they
    // are kept and must then be answered with no.
    const bool firstWaits = PaletteReader::shared().somethingWaits(LibraryReading(library));
    check("a picture saved with no colours waits for them",
          saved->palette.empty() && waiting.size() == 1 && waiting.front().first == saved->id && firstWaits);
    // Working out the colours and writing them are separate steps: each file is read first, then
    // the results are handed over together, and the ids actually kept come back.
    std::vector<PaletteReader::Result> results;
    for (const auto& [id, file] : waiting) results.emplace_back(id, importer.readColours(file));
    Ids kept;
    quietly([&] { kept = importer.keepColours(results); });
    bool nothingWaits = false;
    quietly([&] { nothingWaits = importer.coloursWaiting(50, {}).empty(); });
    // Opened after the colours were kept, so that the manifest looked at is the one holding them.
    const LibraryReading reading(library);
    check("…gets them worked out and kept, then nothing waits",
          kept == Ids{saved->id} && !reading.manifest().items.empty() &&
              reading.manifest().items.front().palette == redsPalette && nothingWaits &&
              !PaletteReader::shared().somethingWaits(reading));
    // Just the colour is set and no text, so the save has to be found by its new palette and not
    // by its title "reds".
    LibraryFilter brown;
    brown.color = "brown";
    Ids found;
    const LibraryQuery query(reading.manifest().items, preferredLanguage());
    for (const LibraryItem& item :
         query.run(LibraryScope::all, brown, LibrarySort::newest, {}, {}, wallSeconds(), Calendar::current()))
        found.push_back(item.id);
    check("…and the colour filter finds it", found == Ids{saved->id});
    removeQuietly(library);
    removeQuietly(redsFile);
}

// The words sub-check.
void intakeWords() {
    const fs::path library = makeTempLibrary("words");
    const Importer importer(library);
    // One line in Latin letters and one in Japanese, so that a reader limited to one script fails
    // the later check.
    const auto scan = makeTextPicture({"Invoice 2048", "デザイン"});
    // Saves a picture and asks for its thumbnail. A failure gives no item, which the callers test,
    // so an exception does not end the group.
    const auto saveOne = [&](const std::string& bytes, const std::string& title) -> std::optional<LibraryItem> {
        try {
            std::optional<LibraryItem> item;
            {
                // saveData() is called with the library's line held, and the block gives it back
                // before the thumbnail is made.
                LibraryLine::Guard line(library);
                item = importer.saveData(bytes, sha256Hex(bytes), title, "", ".png", std::nullopt).item;
            }
            if (item) importer.thumbnailURLForSave(item->file);
            return item;
        } catch (...) {
            return std::nullopt;
        }
    };
    const std::optional<LibraryItem> first = scan ? saveOne(*scan, "scan") : std::nullopt;
    if (!first) {
        check("words: a picture with words is saved", false);
        removeQuietly(library);
        return;
    }
    const auto waitingIds = [&](const Importer& on) {
        Ids ids; // a throw counts as nothing waiting
        quietly([&] {
            for (const auto& entry : on.wordsWaiting(5)) ids.push_back(entry.id);
        });
        return ids;
    };
    // A batch that throws counts as one that read nothing, so the check that follows fails and the
    // rest still runs.
    const auto readBatch = [](const Importer& on) {
        try {
            return on.readWordsBatch();
        } catch (...) {
            return TextReader::Batch{};
        }
    };
    // Opens a new reading at each call, so words written by the last batch are seen. A save that
    // has no words yet is listed with an empty text.
    const auto wordsById = [](const fs::path& root) {
        std::map<std::string, std::string> words;
        const LibraryReading reading(root);
        for (const LibraryItem& item : reading.manifest().items) words[item.id] = item.ocr.value_or("");
        return words;
    };
    check("words: a new save waits for its words",
          LibraryReading(library).anyWaitsForWords() && waitingIds(importer) == Ids{first->id});
    const TextReader::Batch batch = readBatch(importer);
    check("words: read in one small batch and written", batch.read == 1 && batch.ids == Ids{first->id});
    const std::string text = wordsById(library)[first->id];
    // Case is ignored for the English word. Lowering ASCII letters would not touch the Japanese
    // ones, so those are looked for in the text as it was read.
    const bool both =
        asciiLowercased(text).find("invoice") != std::string::npos && text.find("デザイン") != std::string::npos;
    check("words: English and Japanese are both read", both);
    if (!both) RunEnd::say("  read: \"" + text + "\"");
    // Taken before the next batch runs, to show that the first one alone left nothing waiting. The
    // batch after it reads nothing new, and the marker file must then be there.
    const bool stillWaits = LibraryReading(library).anyWaitsForWords();
    const TextReader::Batch second = readBatch(importer);
    check("words: nothing waits once read; the second reading is marked done",
          !stillWaits && second.read == 0 && fs::exists(library / TextReader::kMarkerName));

    Ids ids;
    for (const char* line : {"Receipt 314", "Poster 59", "Ticket 26"})
        if (const auto picture = makeTextPicture({line}))
            if (const auto item = saveOne(*picture, line)) ids.push_back(item->id);
    // How many pictures one batch takes is not assumed, so up to five are run and reading stops
    // once nothing waits. The limit keeps a picture that is never read from looping for ever.
    for (int round = 0; round < 5; ++round)
        if (!waitingIds(importer).empty()) readBatch(importer);
    const auto words = wordsById(library);
    // Begins with the count, which also protects the loop below: with fewer than three ids saved,
    // it never reaches an index outside the list.
    bool every = ids.size() == 3;
    // Four letters of each first word are enough. A misread digit, such as in 314, does not fail a
    // check that is about every picture being reached.
    const char* starts[] = {"rece", "post", "tick"};
    // A fresh reading that lost a saved item fails the check, not the group.
    const auto wordsOf = [&words](const std::string& id) {
        const auto found = words.find(id);
        return found == words.end() ? std::string() : found->second;
    };
    for (std::size_t k = 0; every && k < 3; ++k)
        every = asciiLowercased(wordsOf(ids[k])).find(starts[k]) != std::string::npos;
    check("words: every picture of a later batch is read, not only the first", every);
    if (!every) {
        std::string read = "  read: ";
        for (std::size_t k = 0; k < ids.size(); ++k) read += (k ? ", \"" : "\"") + wordsOf(ids[k]) + "\"";
        RunEnd::say(read);
    }

    const fs::path old = makeTempLibrary("words-old");
    // The name is that of the thumbnail for clip.mp4. The video itself is not written to this
    // library, so the word "Coupon" can be read from the thumbnail alone.
    if (const auto coupon = makeTextPicture({"Coupon 77"}))
        writeQuietly(old / "thumbs" / "clip.mp4.thumb.v2.jpg", *coupon);
    // An even grey without words, for an item whose manifest entry already has some. It lets the
    // second reading come back with nothing.
    writeQuietly(old / "files" / "blank.png", makeGreyPNG(40, 40, 0.5));
    quietly([&] {
        // The line is held while the manifest is saved. The video has no words and so waits for a
        // first reading, while the picture has "kept words" and waits just to be read again.
        LibraryLine::Guard line(old);
        LibraryStore(old).save(Manifest::parse(
            "{\"version\":1,\"items\":[\n"
            " {\"id\":\"v1\",\"kind\":\"video\",\"title\":\"clip\",\"file\":\"clip.mp4\",\"size\":\"1 "
            "KB\",\"bytes\":10,\"format\":\"MP4\",\"source\":\"\",\"date\":\"\",\"addedAt\":2,\"tags\":[],\"notes\":[],"
            "\"starred\":false,\"deleted\":false},\n"
            " {\"id\":\"b1\",\"kind\":\"image\",\"title\":\"blank\",\"file\":\"blank.png\",\"size\":\"1 "
            "KB\",\"bytes\":10,\"format\":\"PNG\",\"source\":\"\",\"date\":\"\",\"addedAt\":1,\"tags\":[],\"notes\":[],"
            "\"starred\":false,\"deleted\":false,\"ocr\":\"kept words\"}\n"
            "],\"tags\":[],\"folders\":[]}"));
    });
    const Importer oldImporter(old);
    std::vector<TextReader::Waiting> waiting;
    quietly([&] { waiting = oldImporter.wordsWaiting(5); });
    // The count is tested before the two entries are read. The video must come first and not be
    // marked as read again; the old picture follows with that mark.
    check("words: a video is read from its thumbnail, then old pictures again",
          waiting.size() == 2 && waiting[0].id == "v1" && waiting[1].id == "b1" && !waiting[0].readAgain &&
              waiting[1].readAgain);
    // Two batches run before a result is looked at, so the checks hold whether the two items are
    // read together or one after the other.
    readBatch(oldImporter);
    readBatch(oldImporter);
    const auto oldWords = wordsById(old);
    // The id is counted first because at() throws for a missing one. A lost item then fails the
    // check with an empty text.
    const bool coupon =
        asciiLowercased(oldWords.count("v1") ? oldWords.at("v1") : "").find("coupon") != std::string::npos;
    check("words: the video's frame is read", coupon);
    if (!coupon) RunEnd::say("  read: \"" + (oldWords.count("v1") ? oldWords.at("v1") : "") + "\"");
    // The blank picture yields no words, and that empty result must not replace the words the item
    // had.
    check("words: a second reading that finds nothing keeps the old words",
          oldWords.count("b1") && oldWords.at("b1") == "kept words");
    // One more batch gives the library the chance to be marked. With the marker in place the old
    // picture must no longer be listed, though its second reading found nothing.
    readBatch(oldImporter);
    check("words: the second reading happens once",
          fs::exists(old / TextReader::kMarkerName) && waitingIds(oldImporter).empty());
    removeQuietly(old);
    removeQuietly(library);
}

} // namespace roza::SelfTest
