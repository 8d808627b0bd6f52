/*
 * Checks the small text rules behind an item's panel: names and tags as typed, tags and boards
 * across several picked items, badges, paths, sizes, colours and captions. Items come from one
 * helper that fills in a JPG picture, and each test changes the fields it needs. Tag edits come
 * back as pairs of an item id and a JSON patch, which tagsOf unpacks for comparison. An empty
 * optional stands for "nothing to change" or "nothing to show".
 */
#include "library/PanelText.h"

#include "base/Environment.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// The board may be missing or an empty string, and the board test uses both.
LibraryItem item(std::string id, std::vector<std::string> tags = {}, std::optional<std::string> board = std::nullopt) {
    LibraryItem made;
    made.id = std::move(id);
    made.kind = "image";
    // Read from made.id, because the id parameter has already been moved from.
    made.file = made.id + ".jpg";
    made.format = "JPG";
    made.tags = std::move(tags);
    made.folder = std::move(board);
    return made;
}

// The patch must hold an array of strings under "tags", since each step is dereferenced unchecked.
std::vector<std::string> tagsOf(const JSONValue& patch) {
    std::vector<std::string> tags;
    for (const JSONValue& tag : *patch.valueForKey("tags")->arrayValue()) tags.push_back(*tag.stringValue());
    return tags;
}

} // namespace

// Typed text is trimmed first, then refused if it is blank or changes nothing, so "Old" and a
// newline is no new name for "Old". Names are cut at 120 characters and tags at 40.
TEST(PanelText, namesAndTagsFromTyping) {
    EXPECT_EQ(PanelText::newName("  New  ", "Old"), "New");
    EXPECT_EQ(PanelText::newName(" \n\t", "Old"), std::nullopt);
    EXPECT_EQ(PanelText::newName("Old\n", "Old"), std::nullopt);
    EXPECT_EQ(PanelText::newName(std::string(200, 'a'), "Old"), std::string(120, 'a'));
    // 120 characters, each a letter and its accent: the cut never splits one.
    std::string accented;
    for (int i = 0; i < 130; ++i) accented += "e\u0301";
    // Each pair takes three bytes in UTF-8, one for the letter and two for the accent, so 120 of
    // the 130 pairs make 360 bytes.
    EXPECT_EQ(PanelText::newName(accented, "Old")->size(), 120u * 3);

    EXPECT_EQ(PanelText::newTag(std::string(50, 't'), {}), std::string(40, 't'));
    EXPECT_EQ(PanelText::newTag("ux", {"ux"}), std::nullopt);
    EXPECT_EQ(PanelText::newTag(" ", {}), std::nullopt);
    // Tags are compared with their letter case, so "UX" is new beside "ux".
    EXPECT_EQ(PanelText::newTag(" UX ", {"ux"}), "UX");
}

TEST(PanelText, severalPickedItemsShareAndGetTags) {
    const std::vector<LibraryItem> picked = {item("a", {"ux", "web"}), item("b", {"web"})};
    EXPECT_EQ(PanelText::sharedTags(picked), (std::vector<std::string>{"web"}));
    EXPECT_TRUE(PanelText::sharedTags({}).empty());

    // Item "a" already has the tag, so only "b" gets a patch, with the new tag placed last.
    const auto adding = PanelText::addingTag("ux", picked);
    ASSERT_EQ(adding.size(), 1u);
    EXPECT_EQ(adding[0].first, "b");
    EXPECT_EQ(tagsOf(adding[0].second), (std::vector<std::string>{"web", "ux"}));
    // The patch carries the tags and no other field, so applying it cannot overwrite the rest of
    // the item.
    EXPECT_EQ(adding[0].second.objectValue()->size(), 1u);

    // Removal takes out both copies of "new" and keeps the order of the others. Item "b" never had
    // it and gets no patch.
    const std::vector<LibraryItem> repeated = {item("a", {"x", "new", "y", "new"}), item("b", {"y"})};
    const auto removing = PanelText::removingTag("new", repeated);
    ASSERT_EQ(removing.size(), 1u);
    EXPECT_EQ(tagsOf(removing[0].second), (std::vector<std::string>{"x", "y"}));

    // Added to all, then removed from all: each item's own tags come back.
    std::vector<LibraryItem> round = picked;
    // The patches are worked out once, before the loop starts changing the items they were made
    // from.
    for (const auto& [id, patch] : PanelText::addingTag("fresh", round))
        for (LibraryItem& each : round)
            if (each.id == id) each.tags = tagsOf(patch);
    for (const auto& [id, patch] : PanelText::removingTag("fresh", round))
        for (LibraryItem& each : round)
            if (each.id == id) each.tags = tagsOf(patch);
    EXPECT_EQ(round[0].tags, picked[0].tags);
    EXPECT_EQ(round[1].tags, picked[1].tags);
}

TEST(PanelText, boardsOfferedAndShared) {
    ItemList items;
    items.push_back(item("a", {}, "c"));
    items.push_back(item("b", {}, "A"));
    items.push_back(item("d", {}, ""));
    items.push_back(item("e"));
    // "A" is both a listed board and an item's board but is offered once. Empty names are dropped
    // and the result is sorted.
    EXPECT_EQ(PanelText::boardChoices({"b", "A", ""}, items), (std::vector<std::string>{"A", "b", "c"}));

    // A board is shared only when every picked item is in it, so one item without a board leaves
    // no answer.
    EXPECT_EQ(PanelText::sharedBoard({item("a", {}, "UX"), item("b", {}, "UX")}), "UX");
    EXPECT_EQ(PanelText::sharedBoard({item("a", {}, "UX"), item("b")}), std::nullopt);
    EXPECT_EQ(PanelText::sharedBoard({item("a"), item("b")}), std::nullopt);
    EXPECT_EQ(PanelText::sharedBoard({}), std::nullopt);
}

// The format is tried first, then the extension of the file, the preview and the title, and last
// the kind. An extension of one or six characters, or with a hyphen in it, is passed over. The
// query is cut off before the extension is looked for, or "a.jpeg?w=200&h=1.5" would end in "5".
TEST(PanelText, badges) {
    struct Case {
        const char* kind;
        const char* format;
        const char* file;
        std::optional<std::string> preview;
        const char* title;
        const char* badge;
    } cases[] = {
        {"image", "JPG", "a.jpg", std::nullopt, "", "JPG"},
        {"link", "", "", std::nullopt, "", "LINK"},
        {"image", "image/webp", "", std::nullopt, "", "WEBP"},
        {"image", " .png ", "", std::nullopt, "", "PNG"},
        {"video", "", "", std::nullopt, "", "VIDEO"},
        {"image", "", "a.jpeg?w=200&h=1.5", std::nullopt, "", "JPEG"},
        {"image", "", "a.toolongext", "cover.webp", "", "WEBP"},
        {"image", "", "noext", std::nullopt, "Poster.tiff", "TIFF"},
        {"image", "", "a.j", std::nullopt, "a.x-y", "IMAGE"},
        // Letters and digits of any script, counted as characters, not bytes.
        {"image", "", "", std::nullopt, "Plan.äöü", "ÄÖÜ"},
        {"image", "", "", std::nullopt, "Plan.жжж", "ЖЖЖ"},
        {"image", "", "", std::nullopt, "Plan.ж١ж١ж١", "IMAGE"}, // six characters
    };
    for (const auto& c : cases) {
        // The helper's own file and format are replaced below, since a leftover "JPG" would decide
        // every badge.
        LibraryItem made = item("x");
        made.kind = c.kind;
        made.format = c.format;
        made.file = c.file;
        made.makeRare().previewImage = c.preview;
        made.title = c.title;
        EXPECT_EQ(PanelText::badge(made), c.badge) << c.format << " " << c.file;
    }
}

// The home folder becomes "~" first. A path of three parts then stays whole, while one of four,
// such as /srv/a/b/c.png, keeps its last two.
TEST(PanelText, pathsAndResolutions) {
    EXPECT_EQ(PanelText::shortPath("/Users/oskel/Pictures/Roza Library/files/a.png"), "\u2026/files/a.png");
    EXPECT_EQ(PanelText::shortPath("/Users/oskel/a.png"), "~/a.png");
    EXPECT_EQ(PanelText::shortPath("/home/oskel/a.png"), "~/a.png");
    EXPECT_EQ(PanelText::shortPath("/home/oskel/Pictures/Roza Library/files/a.png"), "\u2026/files/a.png");
    EXPECT_EQ(PanelText::shortPath("/Volumes/Disk/a.png"), "/Volumes/Disk/a.png");
    EXPECT_EQ(PanelText::shortPath("/srv/a/b/c.png"), "\u2026/b/c.png");
    EXPECT_EQ(PanelText::shortPath("/Users/oskel"), "~");

    // Fixes the home folder, so the results do not depend on who runs the tests.
    Environment::StandIn home{"HOME", "/home/oskel"};
    EXPECT_EQ(PanelText::homeTilde("/home/oskel/Pictures/a.png"), "~/Pictures/a.png");
    EXPECT_EQ(PanelText::homeTilde("/home/oskel"), "~");
    // The home folder has to match as a whole path part, not as the start of a longer name.
    EXPECT_EQ(PanelText::homeTilde("/home/oskelx/a.png"), "/home/oskelx/a.png");

    LibraryItem made = item("x");
    made.width = 1920;
    made.height = 1080;
    EXPECT_EQ(PanelText::resolution(made), "1920 \u00D7 1080");
    made.width = 0;
    EXPECT_EQ(PanelText::resolution(made), std::nullopt);
}

// Swatches that differ only in letter case count as one, and the first spelling stays.
TEST(PanelText, swatchesAndColours) {
    EXPECT_EQ(PanelText::swatches({"FFF", "fff", "000", "#a1b2c3", "#A1B2C3"}),
              (std::vector<std::string>{"FFF", "000", "#a1b2c3"}));
    struct Case {
        const char* colour;
        std::optional<std::array<int, 3>> rgb;
        bool light;
        const char* copied;
    } cases[] = {
        {"1f2a3c", std::array{31, 42, 60}, false, "#1F2A3C"},
        {"abc", std::array{170, 187, 204}, true, "#AABBCC"},
        {" #F0F0F0 ", std::array{240, 240, 240}, true, "#F0F0F0"},
        {"#0a0b0c80", std::array{10, 11, 12}, false, "#0A0B0C"},
        {"#0a0b0cZZ", std::array{10, 11, 12}, false, "#0A0B0C"}, // the alpha digits are not read
        // 299·R + 587·G + 114·B of exactly 171,000 is light; one below is not.
        {"#03F9D2", std::array{3, 249, 210}, true, "#03F9D2"},
        {"#03F9D1", std::array{3, 249, 209}, false, "#03F9D1"},
        {"#abcd", std::nullopt, false, "#ABCD"},
        {"red", std::nullopt, false, "RED"},
        {"#12345g", std::nullopt, false, "#12345G"},
        {"", std::nullopt, false, ""},
    };
    // Three digits are doubled, so "abc" reads as AA BB CC, or 170, 187, 204. A colour that cannot
    // be read is never light, yet its text is still copied in capitals. For #03F9D2 the sum is 897
    // + 146,163 + 23,940 = 171,000, and #03F9D1 gives 170,886.
    for (const auto& c : cases) {
        EXPECT_EQ(PanelText::rgb(c.colour), c.rgb) << c.colour;
        EXPECT_EQ(PanelText::isLight(c.colour), c.light) << c.colour;
        EXPECT_EQ(PanelText::copiedColour(c.colour), c.copied) << c.colour;
    }
}

// Empty parts are left out along with their separator, and a size of a lone dash counts as empty.
// The format is put in capitals whole, so "image/webp" keeps its slash here, unlike in a badge.
TEST(PanelText, quickLookCaptions) {
    LibraryItem made = item("x");
    made.title = " Hero ";
    made.size = "2 MB";
    EXPECT_EQ(PanelText::quickLookCaption(made), "Hero \u00B7 JPG \u00B7 2 MB");
    made.title = "";
    made.size = "\u2014";
    EXPECT_EQ(PanelText::quickLookCaption(made), "JPG");
    made.format = "image/webp";
    made.size = "";
    EXPECT_EQ(PanelText::quickLookCaption(made), "IMAGE/WEBP");
    made.format = "";
    EXPECT_EQ(PanelText::quickLookCaption(made), "");
}
