/*
 * Checks how a question in plain words becomes search words and a kind, which items of a library
 * those find, and how an item is put into one line of text. The library tests write library.json
 * and a label file into temporary folders, then search them through a fresh LibraryReading.
 * AskSearch::shared() keeps its matcher between calls, so some tests change a file between two
 * searches to see that the old matcher is not used again.
 */
#include "chat/AskSearch.h"

#include "base/Environment.h"
#include "intake/LooksReader.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Joins the JSON by hand without escaping, so the arguments must hold no quotes or backslashes.
// The extra text goes in after the last field and has to bring its own leading comma, as in
// ,"foundry":"Klim Type Foundry".
std::string itemText(const std::string& id, const std::string& kind, const std::string& title, int addedAt,
                     const std::string& extra = "", bool deleted = false) {
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","title":")" + title +
           R"(","file":"f.png","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":)" +
           std::to_string(addedAt) + R"(,"tags":[],"notes":[],"starred":false,"deleted":)" +
           (deleted ? "true" : "false") + extra + "}";
}

struct AskLibrary {
    TempLibrary home;
    // Needs home to be declared before it. Data kept under the user's data folder goes to a
    // temporary one instead, apart from the library itself.
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    TempLibrary library;

    void write(const std::vector<std::string>& items) const {
        std::string text = R"({"items":[)";
        for (std::size_t k = 0; k < items.size(); ++k) text += (k ? "," : "") + items[k];
        library.write("library.json", text + "]}");
    }
    // Reads the library from disk on each call, so a test can write files between two searches.
    // The ids keep the order in which the items were found.
    std::vector<std::string> ids(const std::string& question, std::size_t limit = 12) const {
        std::vector<std::string> out;
        for (const LibraryItem& item : AskSearch::shared().find(question, limit, LibraryReading(library.root)))
            out.push_back(item.id);
        return out;
    }
};

} // namespace

TEST(AskSearch, questionsBecomeSearchWords) {
    struct Case {
        const char* question;
        std::vector<std::string> words;
    } cases[] = {
        {"show me my dog photos", {"dog", "photo"}},
        {"Shows, looks and looking", {"show", "look"}},
        {"the bus by the glass", {"bus", "glas"}},
        {"show me all of it", {}},
        {"Café—menus 2024 ½", {"café", "menu", "2024"}},
        {"posters posters", {"poster", "poster"}},
        {"it's über-cool", {"über", "cool"}},
        {"デザイン", {"デザイン"}},
    };
    // "show" is dropped but "Shows" yields "show", so common words are taken out before the final
    // s is cut. The cut leaves "bus" alone and turns "glass" into "glas". Repeated words stay, and
    // a question of common words alone gives an empty list.
    for (const Case& c : cases) EXPECT_EQ(AskSearch::questionWords(c.question), c.words) << c.question;
}

TEST(AskSearch, theFirstKindWordNamesTheKind) {
    using Words = std::vector<std::string>;
    // The order in the question decides: "font" stands before "video", so it wins, and "red" is
    // passed over as it names no kind.
    EXPECT_EQ(AskSearch::questionKind(Words{"red", "font", "video"}), "font");
    EXPECT_EQ(AskSearch::questionKind(Words{"screenshot"}), "image");
    EXPECT_EQ(AskSearch::questionKind(Words{"website"}), "link");
    EXPECT_EQ(AskSearch::questionKind(Words{"glyph"}), "icon");
    EXPECT_EQ(AskSearch::questionKind(Words{"clip"}), "video");
    EXPECT_EQ(AskSearch::questionKind(Words{"dog"}), std::nullopt);
}

TEST(AskSearch, aKindFallsBackToItsNewestAndDeletedItemsNeverShow) {
    AskLibrary ask;
    // By addedAt the images run p3 (9), p4 (7), p1 (5), p2 (2). The deleted p3 is the newest and
    // would lead the lists below if it were not left out.
    ask.write({itemText("p1", "image", "Jazz night", 5), itemText("p2", "image", "Summer poster", 2),
               itemText("p3", "image", "Old poster", 9, "", true), itemText("p4", "image", "Beach", 7),
               itemText("v1", "video", "Poster reel", 8)});
    // "posters" searches images only.
    EXPECT_EQ(ask.ids("posters"), std::vector<std::string>{"p2"});
    // Nothing matches among images: the newest images, the deleted one left out.
    EXPECT_EQ(ask.ids("photos of zzqqx"), (std::vector<std::string>{"p4", "p1", "p2"}));
    // The fallback to the newest items needs a kind word; a word that matches nothing gives
    // nothing.
    EXPECT_EQ(ask.ids("zzqqx"), std::vector<std::string>{});
    EXPECT_EQ(ask.ids("show me all of it"), std::vector<std::string>{});
    // The limit also holds for the fallback: of p4, p1 and p2 the two newest remain.
    EXPECT_EQ(ask.ids("photos", 2), (std::vector<std::string>{"p4", "p1"}));
    EXPECT_EQ(ask.ids("photos", 0), std::vector<std::string>{});
    // Without a kind word every kind is searched; equal matches go newest first.
    EXPECT_EQ(ask.ids("reel night", 50), (std::vector<std::string>{"v1", "p1"}));
}

TEST(AskSearch, labelsAreReadAgainWhenTheirFileChanges) {
    AskLibrary ask;
    // Neither title contains a word searched for below, so a match can come only from the labels.
    ask.write({itemText("q1", "image", "IMG_2041", 4), itemText("q2", "image", "Dashboard", 1)});
    // This search also leaves a matcher without labels behind. The library does not change
    // afterwards, so the label file alone must cause the next search to read again.
    EXPECT_EQ(ask.ids("beach"), std::vector<std::string>{});
    const fs::path labels = LooksReader::labelsURL(ask.library.root);
    LooksReader::writeLabelFile({{"q1", {"beach", "sand"}}}, labels);
    EXPECT_EQ(ask.ids("beach"), std::vector<std::string>{"q1"});
    const LibraryReading reading(ask.library.root);
    // An item's labels are joined with a space into one text.
    EXPECT_EQ(AskSearch::shared().matcher(reading).labels->at("q1"), "beach sand");
    // Gives the second label file a later time than the first, so that the change can be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    LooksReader::writeLabelFile({{"q2", {"chart"}}}, labels);
    EXPECT_EQ(ask.ids("chart"), std::vector<std::string>{"q2"});
    // A missing file has a stamp too, not an error, so a label file that appears later counts as a
    // change.
    EXPECT_EQ(AskSearch::labelsStamp(ask.library.root / "none"), "0 0");
}

TEST(AskSearch, anUnchangedLibraryKeepsItsMatcher) {
    AskLibrary ask;
    ask.write({itemText("a", "image", "Alpha", 1), itemText("b", "image", "Beta", 2)});
    const LibraryReading reading(ask.library.root);
    const AskSearch::Matcher first = AskSearch::shared().matcher(reading);
    const AskSearch::Matcher again = AskSearch::shared().matcher(reading);
    // The same index object is handed out, not a rebuild.
    EXPECT_EQ(&first.query.items(), &again.query.items());
    // A reading with a changed list gets a new index, which lends the unchanged entries.
    ask.write(
        {itemText("a", "image", "Alpha", 1), itemText("b", "image", "Beta", 2), itemText("c", "image", "Gamma", 3)});
    const LibraryReading changed(ask.library.root);
    const AskSearch::Matcher rebuilt = AskSearch::shared().matcher(changed);
    EXPECT_EQ(rebuilt.query.items().size(), 3u);
    // Only Gamma was built anew; Alpha and Beta came from the earlier index. Building everything
    // again would give 3.
    EXPECT_EQ(rebuilt.query.freshCount(), 1u);
}

TEST(AskSearch, anItemLineSaysWhatTheModelNeeds) {
    LibraryItem plain;
    plain.id = "x";
    plain.kind = "image";
    plain.title = "  Screen 4 \n";
    // The title is trimmed, and fields without a value leave out their whole part, heading
    // included.
    EXPECT_EQ(AskSearch::itemLine(plain, ItemLabels{}), "Screen 4 \u2014 image");
    plain.format = "PNG";
    // An empty label text counts as no labels: there is no "shows:" at the end.
    EXPECT_EQ(AskSearch::itemLine(plain, ItemLabels{{"x", ""}}), "Screen 4 \u2014 image; PNG");

    LibraryItem full = plain;
    full.tags = {"ui", "dark"};
    full.folder = "Refs";
    full.makeRare().foundry = "Klim";
    full.ocr = "line one\nline two " + std::string(100, 'w');
    const std::string line = AskSearch::itemLine(full, ItemLabels{{"x", "document screenshot"}});
    // The line break becomes a space, and the words are cut at 90 characters. "line one line two "
    // takes 18 of them, so 72 of the 100 letters remain.
    const std::string words = "line one line two " + std::string(90 - 18, 'w');
    EXPECT_EQ(line, "Screen 4 \u2014 image; PNG; tags: ui, dark; folder: Refs; foundry: Klim; words in it: " + words +
                        "; shows: document screenshot");
    // The 90 letters are scalars, not bytes.
    std::string accents;
    // Each é is two bytes in UTF-8. Of the 95 written, 90 must remain, which is 180 bytes;
    // counting bytes would keep only 45.
    for (int k = 0; k < 95; ++k) accents += "é";
    full.ocr = accents;
    const std::string cut = AskSearch::itemLine(full, ItemLabels{});
    // This call passes no labels, so the words are the last part and the end of the line shows
    // exactly where they were cut.
    EXPECT_TRUE(cut.ends_with("words in it: " + accents.substr(0, 90 * 2))) << cut;
}

TEST(AskSearch, foundLinesCarryTheLabels) {
    AskLibrary ask;
    ask.write({itemText("q1", "image", "IMG_2041", 4),
               itemText("q2", "font", "Söhne", 2, R"(,"foundry":"Klim Type Foundry")")});
    // The title of q1 is only a file name, so "dog" finds it through this label.
    LooksReader::writeLabelFile({{"q1", {"animal", "dog"}}}, LooksReader::labelsURL(ask.library.root));
    const auto lines = AskSearch::shared().foundLines("dog pictures", 8, LibraryReading(ask.library.root));
    ASSERT_EQ(lines.size(), 1u);
    // Each found line is the item's line with a dash in front, and the labels it was found by are
    // shown in it.
    EXPECT_EQ(lines[0], "- IMG_2041 \u2014 image; PNG; shows: animal dog");
}
