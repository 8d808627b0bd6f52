/*
 * Checks the table of keyboard shortcuts, from its rows to the size of the card that shows them.
 * The built-in table passes through functions that put in the user's capture keys or a note for
 * the session, and the results are compared with the table itself to show that other rows stay the
 * same. Column and card sizes are plain arithmetic. The scanner tests feed small pieces of source
 * text to the reader that turns them into groups, keys and a footnote.
 */
#include "UI/Screens/plain/Shortcuts.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct PrefsFile {
    fs::path folder = fs::temp_directory_path() / ("roza-shortcuts-" + uuidString());
    std::shared_ptr<Prefs> prefs;
    explicit PrefsFile(const std::string& json) {
        // The folder has to exist before the file is written, and the file has to be complete
        // before Prefs opens it.
        fs::create_directories(folder);
        writeReplacing(folder / "prefs.json", json);
        prefs = Prefs::open(folder / "prefs.json");
    }
    ~PrefsFile() { fs::remove_all(folder); }
};

// Returns a reference into the groups passed in, so they must outlive its use. The first row with
// the label wins; a missing label throws, which fails the test calling it and lets EXPECT_NO_THROW
// check that a row exists.
const Shortcut& rowOf(const std::vector<ShortcutGroup>& groups, const std::string& label) {
    for (const auto& group : groups)
        for (const auto& item : group.items)
            if (item.label == label) return item;
    throw std::runtime_error("no row " + label);
}

using Keys = std::vector<std::vector<std::string>>;

} // namespace

TEST(ShortcutTableTest, SixGroupsOf61Rows) {
    const auto& all = ShortcutGroup::all();
    ASSERT_EQ(all.size(), 6u);
    std::size_t rows = 0;
    for (const auto& group : all) rows += group.items.size();
    EXPECT_EQ(rows, 61u);
    // The outer list holds alternatives and each inner list the keys pressed together: here either
    // of two single keys, while {{"Ctrl", "C"}} is one combination.
    EXPECT_EQ(rowOf(all, "Move to Trash").keys, (Keys{{"Delete"}, {"Backspace"}}));
    for (const auto& [label, name] : Shortcut::captureKeyNames()) EXPECT_NO_THROW(rowOf(all, label)) << label;
}

TEST(ShortcutTableTest, CaptureRowsShowTheUsersHotKeys) {
    struct Case {
        const char* prefs;
        Keys area, screen, paste;
    };
    const Keys notSet = {{"Not set"}};
    // Stored names are translated for this desktop: Command alone becomes Ctrl, but beside Control
    // it becomes Super. Keys come out in a fixed order, so "Shift+Command+9" shows as Ctrl, Shift,
    // 9. An entry in hotkeysOff wins over a stored combination. A key without modifiers, a number,
    // or a "hotkeys" value that is no object reads as "Not set".
    const std::vector<Case> cases = {
        {R"({"hotkeys": {"captureArea": "Control+Alt+Command+K"}, "hotkeysOff": ["pasteImage"]})",
         {{"Ctrl", "Alt", "Super", "K"}},
         notSet,
         notSet},
        {R"({"hotkeys": {"captureArea": "Control+Alt+Command+K"}, "hotkeysOff": ["captureArea"]})", notSet, notSet,
         notSet},
        {R"({"hotkeys": {"captureArea": "K", "captureScreen": 4, "pasteImage": "Shift+Command+9"}})",
         notSet,
         notSet,
         {{"Ctrl", "Shift", "9"}}},
        {R"({"hotkeys": "Control+Alt+Command+K"})", notSet, notSet, notSet},
        {R"({})", notSet, notSet, notSet},
    };
    for (const auto& c : cases) {
        PrefsFile file(c.prefs);
        const auto groups = ShortcutGroup::withCaptureKeys(*file.prefs, ShortcutGroup::all());
        EXPECT_EQ(rowOf(groups, "Capture area").keys, c.area) << c.prefs;
        EXPECT_EQ(rowOf(groups, "Capture screen").keys, c.screen) << c.prefs;
        EXPECT_EQ(rowOf(groups, "Save the clipboard image").keys, c.paste) << c.prefs;
        // Rows outside the capture set keep their keys, and the capture row keeps its note even
        // when no key is set.
        EXPECT_EQ(rowOf(groups, "Copy").keys, (Keys{{"Ctrl", "C"}}));
        EXPECT_EQ(rowOf(groups, "Capture area").note, std::optional<std::string>("Anywhere on this computer"));
    }
}

// Where no key reaches other apps, the capture rows say so, as Settings does; the other rows and the
// capture rows' keys stay as they were.
TEST(ShortcutTableTest, WithoutKeysInOtherAppsTheCaptureRowsSaySo) {
    const auto here = ShortcutGroup::inThisSession(ShortcutGroup::all(), false);
    for (const char* capture : {"Capture area", "Capture screen", "Capture window", "Save the clipboard image"}) {
        EXPECT_EQ(rowOf(here, capture).note, std::optional<std::string>("Not in this session")) << capture;
        EXPECT_EQ(rowOf(here, capture).keys, rowOf(ShortcutGroup::all(), capture).keys) << capture;
    }
    EXPECT_EQ(rowOf(here, "Copy"), rowOf(ShortcutGroup::all(), "Copy"));
    EXPECT_EQ(ShortcutGroup::inThisSession(ShortcutGroup::all(), true), ShortcutGroup::all());
}

TEST(ShortcutTableTest, ColumnSplit) {
    const auto& all = ShortcutGroup::all();
    // The split is the number of groups in the first column. By the heights below, four groups
    // make columns of 1188 and 1224, the closest match. Without the last group, three give 972 and
    // 684, closer than 1188 and 468.
    EXPECT_EQ(ShortcutsLayout::columnSplit(all), 4);
    std::vector<ShortcutGroup> noCanvas(all.begin(), all.end() - 1);
    EXPECT_EQ(ShortcutsLayout::columnSplit(noCanvas), 3);
    EXPECT_EQ(ShortcutsLayout::columnSplit({all.front()}), 1);
    EXPECT_EQ(ShortcutsLayout::columnSplit({}), 0);
    const ShortcutGroup two{"Two", {{"a", {}, {}}, {"b", {}, {}}}};
    EXPECT_EQ(ShortcutsLayout::columnSplit({two, two}), 1); // a tie keeps the earlier split
    std::vector<double> heights;
    for (const auto& group : all) heights.push_back(ShortcutsLayout::estimatedHeight(group));
    // Exact comparison works because the heights are whole numbers. Their sum, 2412, is 67 times
    // 36, which fits 36 for each of the 61 rows and six group titles.
    EXPECT_EQ(heights, (std::vector<double>{432, 180, 360, 216, 468, 756}));
}

TEST(ShortcutTableTest, CardSizeForItsRoom) {
    // The card leaves 64 of the room free and stops growing at 720: 600 gives 536, 784 just
    // reaches the limit and 2000 stays there. The scroll height also gives up 64 but has a floor,
    // so 150 gives 160 and not 86.
    EXPECT_DOUBLE_EQ(ShortcutsLayout::cardWidth(600), 536);
    EXPECT_DOUBLE_EQ(ShortcutsLayout::cardWidth(784), 720);
    EXPECT_DOUBLE_EQ(ShortcutsLayout::cardWidth(2000), 720);
    EXPECT_DOUBLE_EQ(ShortcutsLayout::scrollLimit(150), 160);
    EXPECT_DOUBLE_EQ(ShortcutsLayout::scrollLimit(900), 836);
}

TEST(ShortcutScannerTest, LinesOfTheGrammar) {
    struct Case {
        const char* text;
        std::vector<ShortcutGroup> groups;
    };
    // A row joins the group whose title was read last. Keys and note are optional: without them
    // the row has an empty key list and no note.
    const std::vector<Case> cases = {
        {"title: \"A\",\n{ label: \"x\" }", {{"A", {{"x", {}, {}}}}}},
        {"title: \"A\",\n{ label: \"x\", keys: [[\"H\"], [\"Space\"]], note: \"Hold Space and drag\" }",
         {{"A", {{"x", {{"H"}, {"Space"}}, "Hold Space and drag"}}}}},
        {"title: \"A\"\n", {}},                                            // no comma: no group
        {"{ label: \"early\" }\ntitle: \"A\",", {{"A", {}}}},              // a row before any title is dropped
        {"title: \"A\", label: \"x\"", {}},                                // holds "label:": not a title, not a row
        {"title: \"A\",\n\t  { label: \"x\" }", {{"A", {{"x", {}, {}}}}}}, // indented rows are read
        {"title: \"A\",\n{label: \"x\" }", {{"A", {}}}},                   // no space after the brace
        {"title: \"A\",\n{ label: x }", {{"A", {}}}},                      // a label not in quotes
        {"title: \"A\",\n{ label: \"say \\\"hi\\\"\", keys: [[\"\\\"\"]], note: \"a \\\"b\\\"\" }",
         {{"A", {{"say \\\"hi\\\"", {{"\""}}, "a \\\"b\\\""}}}}}, // labels keep escapes, keys do not
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutGroup::scan(c.text).groups, c.groups) << c.text;
    // A title whose line also opens a row is the row of the group before it.
    const auto mixed = ShortcutGroup::scan("title: \"A\",\n{ label: \"x\", title: \"B\", }");
    // The second line mentions the title "B" but opens with a brace, so it adds a row to "A" and
    // starts no group.
    ASSERT_EQ(mixed.groups.size(), 1u);
    EXPECT_EQ(mixed.groups[0].items.size(), 1u);
}

TEST(ShortcutScannerTest, KeysAndFootnote) {
    using K = Keys;
    EXPECT_EQ(ShortcutGroup::scanKeys(R"( [["⌘", "⌫"], ["⌫"]] },)"), (K{{"⌘", "⌫"}, {"⌫"}}));
    // Strings count at the second level of brackets alone: "x" stands outside the list and "deep"
    // is one level too far in, while "b" after it is still read.
    EXPECT_EQ(ShortcutGroup::scanKeys(R"( "x" [["a", [["deep"]], "b"]])"), (K{{"a", "b"}}));
    // The inner list that was open when the text ended stays, but empty.
    EXPECT_EQ(ShortcutGroup::scanKeys(R"( [["a"], ["open)"), (K{{"a"}, {}})) << "a string open at the end is dropped";
    EXPECT_EQ(ShortcutGroup::scanKeys(R"( [["a"]] [["b"]])"), (K{{"a"}})) << "the outer list's end stops";
    // The first footnote is kept and a later one does not replace it.
    EXPECT_EQ(ShortcutGroup::scan("x\nconst SHORTCUTS_FOOTNOTE = \"One\";\nSHORTCUTS_FOOTNOTE = \"Two\"").footnote,
              std::optional<std::string>("One"));
    EXPECT_EQ(ShortcutGroup::scan("title: \"A\",").footnote, std::nullopt);
}
