/*
 * Checks how shortcut texts such as "Command+Shift+K" are read, shown and written back.
 * Accelerator::parse turns a text into a key code, a character and modifiers, while keyCaps and
 * keyText turn texts into desktop labels and are more lenient: they label arrow keys, which parse
 * refuses. isHotkeyWithModifier is a lighter test of how a text begins and which characters it
 * holds. The last test closes the circle by building a text with ShortcutRules from a parsed value
 * and parsing that text again.
 */
#include "prefs/Accelerator.h"
#include "prefs/ShortcutRules.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

constexpr ModifierFlags all4{Modifier::control, Modifier::option, Modifier::shift, Modifier::command};

// Modifier names are translated, not copied: Command is shown as Ctrl and Control as Super, so
// "Control+Escape" gives Super+Esc.
TEST(Accelerator, keyCapsAreWrittenAsTheDesktopWritesThem) {
    struct Row {
        const char* text;
        std::vector<std::string> caps;
        const char* shown;
    };
    // Labelling takes texts that are no valid combination. Blank pieces vanish ("Command+ +K"
    // gives Ctrl+K), white space around a piece is dropped, modifier words match in either case,
    // and several keys in one text keep their order after the modifiers. Upper-casing can lengthen
    // a key: "ß" becomes "SS".
    const Row rows[] = {
        {"Command+Shift+Space", {"Ctrl", "Shift", "Space"}, "Ctrl+Shift+Space"},
        {"Shift+Command+N", {"Ctrl", "Shift", "N"}, "Ctrl+Shift+N"},
        // Whatever order a text holds them in, the desktop's order: Ctrl, Alt, Shift, Super.
        {"Control+Alt+Command+A", {"Ctrl", "Alt", "Super", "A"}, "Ctrl+Alt+Super+A"},
        {"Command+Shift+Alt+Control+K", {"Ctrl", "Alt", "Shift", "Super", "K"}, "Ctrl+Alt+Shift+Super+K"},
        {"Control+Escape", {"Super", "Esc"}, "Super+Esc"},
        {"CommandOrControl+k", {"Ctrl", "K"}, "Ctrl+K"},
        {"Alt+F5", {"Alt", "F5"}, "Alt+F5"},
        {"Command+ +K", {"Ctrl", "K"}, "Ctrl+K"},
        {"Option+Tab+Enter+Backspace", {"Alt", "Tab", "Enter", "Backspace"}, "Alt+Tab+Enter+Backspace"},
        {"Shift+Up+Down+Left+Right", {"Shift", "↑", "↓", "←", "→"}, "Shift+↑+↓+←+→"},
        {"Delete", {"Delete"}, "Delete"},
        {"Command", {"Ctrl"}, "Ctrl"},
        {"Command+,", {"Ctrl", ","}, "Ctrl+,"},
        {"\tcommand + ß", {"Ctrl", "SS"}, "Ctrl+SS"},
        {"", {}, ""},
    };
    for (const auto& row : rows) {
        // The two results must agree: the shown text is the same caps joined with a plus sign.
        EXPECT_EQ(Accelerator::keyCaps(row.text), row.caps) << row.text;
        EXPECT_EQ(Accelerator::keyText(row.text), row.shown) << row.text;
    }
}

} // namespace

TEST(Accelerator, everyKeyOfTheTableParsesWithItsCodeAndCharacter) {
    struct Row {
        const char* name;
        std::uint32_t code;
        const char* character;
    };
    // The codes are key positions, so they don't follow the alphabet: A is 0, S is 1 and B is 11.
    // Function keys have a code but an empty character, since they type nothing.
    const Row rows[] = {
        {"A", 0, "a"},          {"S", 1, "s"},      {"D", 2, "d"},       {"F", 3, "f"},     {"H", 4, "h"},
        {"G", 5, "g"},          {"Z", 6, "z"},      {"X", 7, "x"},       {"C", 8, "c"},     {"V", 9, "v"},
        {"B", 11, "b"},         {"Q", 12, "q"},     {"W", 13, "w"},      {"E", 14, "e"},    {"R", 15, "r"},
        {"Y", 16, "y"},         {"T", 17, "t"},     {"O", 31, "o"},      {"U", 32, "u"},    {"I", 34, "i"},
        {"P", 35, "p"},         {"L", 37, "l"},     {"J", 38, "j"},      {"K", 40, "k"},    {"N", 45, "n"},
        {"M", 46, "m"},         {"1", 18, "1"},     {"2", 19, "2"},      {"3", 20, "3"},    {"4", 21, "4"},
        {"6", 22, "6"},         {"5", 23, "5"},     {"9", 25, "9"},      {"7", 26, "7"},    {"8", 28, "8"},
        {"0", 29, "0"},         {"=", 24, "="},     {"-", 27, "-"},      {"]", 30, "]"},    {"[", 33, "["},
        {";", 41, ";"},         {"\\", 42, "\\"},   {",", 43, ","},      {"/", 44, "/"},    {".", 47, "."},
        {"`", 50, "`"},         {"Space", 49, " "}, {"Enter", 36, "\r"}, {"Tab", 48, "\t"}, {"Backspace", 51, "\b"},
        {"Escape", 53, "\x1b"}, {"F1", 122, ""},    {"F2", 120, ""},     {"F3", 99, ""},    {"F4", 118, ""},
        {"F5", 96, ""},         {"F6", 97, ""},     {"F7", 98, ""},      {"F8", 100, ""},   {"F9", 101, ""},
        {"F10", 109, ""},       {"F11", 103, ""},   {"F12", 111, ""},
    };
    // Comparing the sizes makes a key added to the table without a row here fail, which the loop
    // alone would not notice.
    EXPECT_EQ(Accelerator::keyTable().size(), std::size(rows));
    for (const auto& row : rows) {
        // A modifier is put in front because parse refuses a bare key.
        auto parsed = Accelerator::parse(std::string("Command+") + row.name);
        ASSERT_TRUE(parsed) << row.name;
        EXPECT_EQ(parsed->keyCode, row.code) << row.name;
        EXPECT_EQ(parsed->character, row.character) << row.name;
        EXPECT_EQ(parsed->modifiers, ModifierFlags{Modifier::command}) << row.name;
    }
}

TEST(Accelerator, parsesModifierWordsAndRefusesWhatIsNotACombination) {
    struct Row {
        const char* text;
        std::optional<Accelerator> expected;
    };
    // The first word must be one of the exact spellings, but later modifier words are looser:
    // after "Control", the words "ctrl", "cmd" and "CmdOrCtrl" are all understood. Repeats merge,
    // so that row ends with just control and command. CommandOrControl counts as command.
    const Row rows[] = {
        {"Alt+Command+A", Accelerator{0, "a", {Modifier::option, Modifier::command}}},
        {"Shift+Command+Space", Accelerator{49, " ", {Modifier::shift, Modifier::command}}},
        {"Control+Alt+Shift+Command+1", Accelerator{18, "1", all4}},
        {"Command+f1", Accelerator{122, "", {Modifier::command}}},
        {"Command+option+A", Accelerator{0, "a", {Modifier::option, Modifier::command}}},
        {"Control+ctrl+cmd+CmdOrCtrl+k", Accelerator{40, "k", {Modifier::control, Modifier::command}}},
        {"CommandOrControl+Shift+9", Accelerator{25, "9", {Modifier::command, Modifier::shift}}},
        {"Shift+Command+=", Accelerator{24, "=", {Modifier::shift, Modifier::command}}},
        {"Alt++Command++S", Accelerator{1, "s", {Modifier::option, Modifier::command}}}, // empty pieces dropped
        {"Shift+é", std::nullopt},                                                       // no such key
        {"A", std::nullopt},                                                             // no modifier
        {"9", std::nullopt},
        {"Command+", std::nullopt}, // the one piece is a modifier, not a key
        {"Command+Banana", std::nullopt},
        {"Command+Up", std::nullopt}, // arrows have no name
        {"Command++", std::nullopt},  // nor has the plus key
        {"cmd+A", std::nullopt},      // the first word decides, case-sensitively
        {"Option+A", std::nullopt},
        {"Command+Hyper+A", std::nullopt}, // an unknown modifier word
        {"", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(Accelerator::parse(row.text), row.expected) << row.text;
    EXPECT_EQ(Accelerator::parse("Alt+Command+A"), Accelerator::parse("Alt+Command+A"));
}

// The result is a sum of one bit per modifier: command 256, shift 512, option 2048 and control
// 4096. Option with command gives 2304, and all four give 6912.
TEST(Accelerator, carbonModifiersAddTheServiceBits) {
    EXPECT_EQ(Accelerator::carbonModifiers({Modifier::option, Modifier::command}), 2304u);
    EXPECT_EQ(Accelerator::carbonModifiers(all4), 6912u);
    EXPECT_EQ(Accelerator::carbonModifiers({}), 0u);
    EXPECT_EQ(Accelerator::carbonModifiers({Modifier::shift}), 512u);
}

// This looks at the prefix and at the characters, not at the key. "Command+" therefore passes here
// although parse refuses it, and a trailing line break passes because it is ASCII. "Alt" fails for
// want of the plus sign, and " Alt+A" because the text must begin with the modifier.
TEST(Accelerator, hotkeyTextsNeedPlainAsciiAndAModifierPrefix) {
    for (const char* good :
         {"Control+Alt+Command+A", "Alt+X", "Shift+9", "Command+", "CommandOrControl+K", "Control+A\r\n"})
        EXPECT_TRUE(isHotkeyWithModifier(good)) << good;
    for (const char* bad : {"", "Alt+é", "Ctrl+A", "Cmd+A", "alt+A", "A", "Alt", "Option+A", " Alt+A", "Alt+\xff"})
        EXPECT_FALSE(isHotkeyWithModifier(bad)) << bad;
}

// A text made from a key press, parsed, must name the same keys as the press; and the texts the
// recorder and the settings exchange must survive a parse and a new text made from it.
TEST(Accelerator, textsMadeFromAParseParseToTheSameCombination) {
    // The recorder's key words are the key-name table's, except the arrows and the keypad Enter.
    auto textOf = [](const Accelerator& a) {
        // A key with a name is written from its code alone, so the character is left empty.
        // Without this lookup, Space or F12 would have to be written from their characters, and
        // F12 has none.
        for (const auto& [code, name] : ShortcutRules::keyNames())
            if (code == a.keyCode) return ShortcutRules::accelerator(static_cast<std::uint16_t>(code), {}, a.modifiers);
        // Keys outside the name table, such as letters and digits, are written from the character
        // they type.
        return ShortcutRules::accelerator(static_cast<std::uint16_t>(a.keyCode), a.character, a.modifiers);
    };
    const char* tricky[] = {
        "Control+Alt+Command+A", "Shift+Command+Space", "Command+Shift+Control+Alt+F12",
        "CommandOrControl+k",    "Shift+Command+Enter", "Shift+Command+Escape",
        "Alt+Command+9",         "Control+ctrl+Tab",    "Shift+Backspace",
        "Command+option+z",      "Alt++Command++S",     "Command+f5",
    };
    for (const char* text : tricky) {
        auto first = Accelerator::parse(text);
        ASSERT_TRUE(first) << text;
        auto made = textOf(*first);
        ASSERT_TRUE(made) << text;
        EXPECT_TRUE(isHotkeyWithModifier(*made)) << *made;
        // The parsed values are compared, not the texts, because the spelling may change on the
        // way: "Control+ctrl+Tab" names control twice, but its parsed value holds it once.
        EXPECT_EQ(Accelerator::parse(*made), first) << text << " -> " << *made;
    }
}
