/*
 * Checks how key presses become shortcut texts, how a proposed text is judged for one of the
 * settable shortcuts, and how a refusal is worded. A proposal is first held against the id, the
 * text itself and the stored shortcuts; after that the injected checks are asked, menu first, then
 * system, then elsewhere. The verdict either accepts the trimmed text, says nothing changed, or
 * carries the conflict from which the user's message is made. The live checks are shared by the
 * whole process, so the test that installs some puts the empty ones back.
 */
#include "prefs/ShortcutRules.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::ShortcutRules;

namespace {

using Kind = Conflict::Kind;

// Checks that answer yes to everything and count how often they were asked.
struct Asking {
    // Each lambda counts its call through the comma operator and then answers. They hold this
    // object's address, so it must outlive the checks made from it. An empty menuTitle is the
    // menu's way of saying no.
    int system = 0, elsewhere = 0, menu = 0;
    std::optional<std::string> menuTitle;
    Checks checks() {
        return {[this](const Accelerator&) { return ++system, true; },
                [this](const Accelerator&) { return ++elsewhere, true; },
                [this](const Accelerator&) { return ++menu, menuTitle; }};
    }
};

} // namespace

TEST(ShortcutRules, keyPressesGiveAcceleratorTexts) {
    struct Row {
        std::uint16_t code;
        std::optional<std::string> characters;
        ModifierFlags modifiers;
        std::optional<std::string> text;
    };
    // Modifiers come out as Control, Alt, Shift, Command whatever order they were given in. Where
    // there are no characters, the key code alone can still name the key, as with Up and F12; code
    // 0 has no such name and gives nothing.
    const Row rows[] = {
        {0, "a", {Modifier::control, Modifier::option}, "Control+Alt+A"},
        {49, " ", {Modifier::shift, Modifier::command}, "Shift+Command+Space"},
        {76, "\x03", {Modifier::command}, "Command+Enter"}, // the keypad's Enter
        {36, "\r", {Modifier::command}, "Command+Enter"},
        {44, "/", {Modifier::command}, std::nullopt}, // no name and not a letter or digit
        {0, "a", {}, std::nullopt},                   // no modifier
        {14, "é", {Modifier::shift}, std::nullopt},   // a letter, but not ASCII
        {0, "a", {Modifier::control}, "Control+A"},
        {34, "ı", {Modifier::command}, "Command+I"}, // the dotless i upper-cases to I
        {0, "ab", {Modifier::command}, std::nullopt},
        {0, std::nullopt, {Modifier::command}, std::nullopt},
        {126,
         std::nullopt,
         {Modifier::command, Modifier::control, Modifier::option, Modifier::shift},
         "Control+Alt+Shift+Command+Up"},
        {111, std::nullopt, {Modifier::option}, "Alt+F12"},
        {25, "9", {Modifier::shift}, "Shift+9"},
    };
    for (const auto& row : rows) {
        std::optional<std::string_view> characters;
        if (row.characters) characters = *row.characters;
        EXPECT_EQ(accelerator(row.code, characters, row.modifiers), row.text) << row.code;
    }
}

TEST(ShortcutRules, checkAnswersInItsFixedOrder) {
    const std::map<std::string, std::string> current = {{"captureArea", "Control+Alt+A"},
                                                        {"captureWindow", "Alt+Command+W"}};
    Asking asking;
    auto checks = asking.checks();

    // The id is judged first: the combination is free and well formed, but "search" is not one of
    // the settable shortcuts.
    EXPECT_EQ(check("search", "Alt+Command+Q", current, checks), Verdict::refuse({Kind::notAShortcut, {}}));
    EXPECT_EQ(check("captureArea", "A", current, checks), Verdict::refuse({Kind::unreadable, {}}));
    // Reading is narrower than writing: accelerator() can produce a text ending in Up, yet such a
    // text is not taken as a proposal.
    EXPECT_EQ(check("captureArea", "Command+Up", current, checks), Verdict::refuse({Kind::unreadable, {}}));
    EXPECT_EQ(check("captureArea", "cmd+A", current, checks), Verdict::refuse({Kind::unreadable, {}}));
    // The shortcut's own combination, written another way, is unchanged whatever the checks say.
    EXPECT_EQ(check("captureArea", "Alt+Control+a", current, checks), Verdict::same());
    EXPECT_EQ(check("captureScreen", "Control+Alt+A", current, checks),
              Verdict::refuse(Conflict::shortcut("captureArea")));
    // The spaces and the line break are trimmed before comparing, otherwise this would not match
    // the program's own combination.
    EXPECT_EQ(check("captureArea", "  Shift+Command+Space\n", current, checks),
              Verdict::refuse(Conflict::program("Search")));
    EXPECT_EQ(asking.system + asking.elsewhere + asking.menu, 0) << "the fixed rules come before any check";

    // The system check would also say yes here, so getting "Reload" back shows that the menu is
    // asked before it.
    asking.menuTitle = "Reload";
    EXPECT_EQ(check("captureArea", "Command+R", current, checks), Verdict::refuse(Conflict::program("Reload")));
    asking.menuTitle.reset();
    // With the menu silent the system check answers, and the count on the next line shows that the
    // search stops there and never reaches elsewhere.
    EXPECT_EQ(check("captureArea", "Command+R", current, checks), Verdict::refuse({Kind::system, {}}));
    EXPECT_EQ(asking.elsewhere, 0);

    Checks onlyElsewhere = Checks::none();
    onlyElsewhere.elsewhere = [](const Accelerator&) { return true; };
    EXPECT_EQ(check("captureArea", "Command+R", current, onlyElsewhere), Verdict::refuse({Kind::elsewhere, {}}));
    // Same combination and same checks as the line above, but the final false leaves the elsewhere
    // answer out, so no conflict is found.
    EXPECT_FALSE(conflict(*Accelerator::parse("Command+R"), "captureArea", current, onlyElsewhere, false));

    // Accepted with the trimmed text as typed, not a normal form.
    EXPECT_EQ(check("pasteImage", " Command+option+v ", current, Checks::none()), Verdict::accept("Command+option+v"));
    // The shortcut being changed does not conflict with itself.
    EXPECT_EQ(check("captureWindow", "Alt+Command+X", current, Checks::none()), Verdict::accept("Alt+Command+X"));
}

TEST(ShortcutRules, aStoredTextThatDoesNotParseConflictsWithNothing) {
    // Neither stored text can be read as a combination, so the 9 shared with the proposal is no
    // clash, and a bad stored value can't block a change to another shortcut.
    const std::map<std::string, std::string> current = {{"captureArea", "Alt+Command+Up"}, {"captureScreen", "9"}};
    EXPECT_EQ(check("captureWindow", "Alt+Command+9", current, Checks::none()), Verdict::accept("Alt+Command+9"));
}

TEST(ShortcutRules, notesAndRefusals) {
    EXPECT_EQ(note(Conflict::shortcut("captureArea")), "it's set for Area.");
    EXPECT_EQ(note(Conflict::shortcut("pasteImage")), "it's set for Paste image.");
    // An id that is not in the list of shortcuts has no title to show, so the id itself is used in
    // the sentence.
    EXPECT_EQ(note(Conflict::shortcut("elsewhere")), "it's set for elsewhere.");
    EXPECT_EQ(note(Conflict::program("Reload")), "Roza uses it.");
    EXPECT_EQ(note({Kind::system, {}}), "the desktop uses it.");
    EXPECT_EQ(note({Kind::elsewhere, {}}), "another app has it.");
    // These two kinds have no note, and the refusal then ends after the combination, as in
    // "Couldn't use Ctrl+↑." below.
    EXPECT_FALSE(note({Kind::notAShortcut, {}}));
    EXPECT_FALSE(note({Kind::unreadable, {}}));

    // The message shows the desktop's key names in their own order: Control becomes Super and
    // moves behind Alt, while Command becomes Ctrl and goes first. A text that can't be accepted
    // is still shown this way.
    EXPECT_EQ(refusal({Kind::system, {}}, "Control+Alt+A"), "Couldn't use Alt+Super+A: the desktop uses it.");
    EXPECT_EQ(refusal(Conflict::program("Search"), "  Shift+Command+Space "),
              "Couldn't use Ctrl+Shift+Space: Roza uses it.");
    EXPECT_EQ(refusal({Kind::unreadable, {}}, "Command+Up"), "Couldn't use Ctrl+↑.");
}

TEST(ShortcutRules, theFourShortcutsAndTheLiveChecksSeam) {
    // An assertion that stops the test, because the lines below index up to 3.
    ASSERT_EQ(shortcuts().size(), 4u);
    EXPECT_EQ(shortcuts()[0].id, "captureArea");
    EXPECT_EQ(shortcuts()[3].title, "Paste image");
    EXPECT_EQ(shortcuts()[2].sub, "Click a window to save it");

    auto a = *Accelerator::parse("Command+J");
    EXPECT_FALSE(Checks::live().system(a));
    Checks installed = Checks::none();
    installed.system = [](const Accelerator& c) { return c.keyCode == 38; };
    Checks::installLive(installed);
    EXPECT_TRUE(Checks::live().system(a));
    // Installed checks stay for the life of the process, so without this line tests run later
    // would see Command+J as taken.
    Checks::installLive(Checks::none());
}
