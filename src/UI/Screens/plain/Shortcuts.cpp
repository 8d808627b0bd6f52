/*
 * Supplies the table of keyboard shortcuts, adapts it to the user's settings and session, reads
 * such a table out of source text, and works out sizes for laying it out. The built-in table is
 * constructed once and shared; the two adapting functions take their groups by value and return
 * the changed copy. They find the capture rows by label, so those labels must agree with the name
 * map. The scanner goes line by line, with a small bracket parser for the keys. The layout
 * functions are plain arithmetic on row counts and room size.
 */
#include "UI/Screens/plain/Shortcuts.h"

#include "base/RegularExpression.h"
#include "base/Text.h"
#include "prefs/Accelerator.h"
#include "prefs/Prefs.h"
#include "prefs/ShortcutRules.h"

#include <algorithm>

namespace roza {

namespace {

using Keys = std::vector<std::vector<std::string>>;

// A row and its ways to press it, each a key text as Accelerator::keyCaps reads it ("Shift+Command+N").
Shortcut row(const char* label, std::initializer_list<const char*> ways,
             std::optional<std::string> note = std::nullopt) {
    // The outer list holds alternatives and each inner list the caps pressed together, so {"Left",
    // "Right"} makes two separate ways.
    Keys keys;
    for (const char* way : ways) keys.push_back(Accelerator::keyCaps(way));
    return {label, std::move(keys), std::move(note)};
}

const std::string kAnywhere = "Anywhere on this computer";
const char* const kTwoPicked = "Two or more picked";

} // namespace

// Links a row's label to the name under which Prefs knows its hotkey. The labels must match the
// table in ShortcutGroup::all letter for letter; a row whose label is changed only there is passed
// over and keeps its built-in keys and note.
const std::map<std::string, std::string>& Shortcut::captureKeyNames() {
    static const std::map<std::string, std::string> names = {{"Capture area", "captureArea"},
                                                             {"Capture screen", "captureScreen"},
                                                             {"Capture window", "captureWindow"},
                                                             {"Save the clipboard image", "pasteImage"}};
    return names;
}

// Built on the first call, copying kAnywhere as it goes, so that call has to come after this
// file's own globals are initialised. Labels such as "Close" occur in several groups and don't
// identify a row, but the four capture labels occur once each.
const std::vector<ShortcutGroup>& ShortcutGroup::all() {
    static const std::vector<ShortcutGroup> table = {
        {"Library",
         {row("Move between items", {"←→↑↓"}), row("Add to the selection", {"Shift+←→↑↓"}),
          row("Quick Look", {"Space"}), row("Open", {"Enter"}), row("Select all", {"Command+A"}),
          row("Copy", {"Command+C"}), row("Move to Trash", {"Delete", "Backspace"}),
          row("Save picked items", {"S"}, "Two or more picked"), row("Clear the selection", {"Escape"}),
          row("Refresh", {"Command+R"}), row("Find", {"Command+F"})}},
        {"Quick Look",
         {row("Open or close", {"Space"}), row("Play or pause a video", {"Space"}),
          row("Previous or next item", {"Left", "Right"}), row("Close", {"Escape"})}},
        {"Item view",
         {row("Close", {"Escape"}), row("Close the page", {"Command+W"}), row("Back a page", {"Command+["}),
          row("Forward a page", {"Command+]"}), row("Reload the page", {"Command+R"}), row("Zoom in", {"Command+="}),
          row("Zoom out", {"Command+-"}), row("Fit to window", {"Command+0"}),
          row("Play or pause", {"Space"}, "Videos")}},
        {"Menus",
         {row("Open the right-click menu", {"Shift+F10"}, "On a card or sidebar row"),
          row("Move through the menu", {"Up", "Down"}), row("Jump to an item", {"A–Z"}, "Type its first letter"),
          row("Choose", {"Enter"}), row("Close", {"Escape"})}},
        {"App",
         {row("Keyboard shortcuts", {"Command+/", "?"}), row("Settings", {"Command+,"}), row("Import", {"Command+O"}),
          row("New board", {"Shift+Command+N"}), row("Group boards", {"Command+G"}, "Two or more boards picked"),
          row("Show or hide the sidebar", {"Command+B"}), row("Show or hide the inspector", {"Alt+Command+I"}),
          row("Show or hide chat", {"Alt+Command+C"}), row("Capture area", {"Control+Alt+Command+A"}, kAnywhere),
          row("Capture screen", {"Control+Alt+Command+S"}, kAnywhere),
          row("Capture window", {"Control+Alt+Command+W"}, kAnywhere),
          row("Save the clipboard image", {"Control+Alt+Command+V"}, kAnywhere)}},
        {"Board canvas",
         {row("Select", {"V"}),
          row("Move around", {"H", "Space"}, "Hold Space and drag"),
          row("Sticky note", {"S"}),
          row("Text", {"T"}),
          row("Box or circle", {"R", "O"}),
          row("Arrow", {"X"}),
          row("Marker", {"M"}),
          row("Highlighter", {"Shift+M"}),
          row("Section", {"Shift+S"}),
          row("Duplicate", {"Command+D"}),
          row("Bring to front", {"Command+]"}),
          row("Send to back", {"Command+["}),
          row("Nudge", {"←→↑↓", "Shift+←→↑↓"}, "With Shift, 10 points"),
          row("Zoom to fit", {"Shift+1", "Command+0"}),
          row("Align left or right", {"Alt+A", "Alt+D"}, kTwoPicked),
          row("Align tops or bottoms", {"Alt+W", "Alt+S"}, kTwoPicked),
          row("Align centres or middles", {"Alt+H", "Alt+V"}, kTwoPicked),
          row("Space evenly across or down", {"Alt+Shift+H", "Alt+Shift+V"}, "Three or more picked"),
          row("Drag without snapping", {"Command"}, "Hold while dragging"),
          row("Export as PNG", {"Shift+Command+E"}, "What is picked, or the whole board")}},
    };
    return table;
}

// Replaces the keys of the capture rows with what the user has set and leaves their notes alone.
std::vector<ShortcutGroup> ShortcutGroup::withCaptureKeys(const Prefs& prefs, std::vector<ShortcutGroup> groups) {
    const auto& names = Shortcut::captureKeyNames();
    for (auto& group : groups)
        for (auto& item : group.items) {
            const auto name = names.find(item.label);
            if (name == names.end()) continue;
            // A hotkey that is switched off and one without a text end the same way, as a single
            // cap reading "Not set".
            const std::optional<std::string> text =
                prefs.hotkeyIsOn(name->second) ? prefs.hotkeyText(name->second) : std::nullopt;
            if (text)
                item.keys = {Accelerator::keyCaps(*text)};
            else
                item.keys = {{"Not set"}};
        }
    return groups;
}

// Changes the notes and not the keys, so it can run before or after withCaptureKeys with the same
// result.
std::vector<ShortcutGroup> ShortcutGroup::inThisSession(std::vector<ShortcutGroup> groups, bool keysReachOtherApps) {
    if (keysReachOtherApps) return groups;
    const auto& names = Shortcut::captureKeyNames();
    for (auto& group : groups)
        for (auto& item : group.items)
            if (names.contains(item.label)) item.note = "Not in this session";
    return groups;
}

// --- the scanner -------------------------------------------------------------------------------------

namespace {

// The quoted part accepts a backslash followed by any character, so an escaped quote doesn't end
// the title early. The captured text keeps its backslashes as written, unlike scanKeys, which
// drops them. The raw string needs the "re" delimiter because the pattern itself contains a
// parenthesis followed by a quote.
const RegularExpression& titlePattern() {
    static const RegularExpression pattern(R"re(^title:\s*"((?:[^"\\]|\\.)*)",)re");
    return pattern;
}
const RegularExpression& labelPattern() {
    static const RegularExpression pattern(R"re(label:\s*"((?:[^"\\]|\\.)*)")re");
    return pattern;
}
const RegularExpression& notePattern() {
    static const RegularExpression pattern(R"re(note:\s*"((?:[^"\\]|\\.)*)")re");
    return pattern;
}
const RegularExpression& footnotePattern() {
    static const RegularExpression pattern(R"re(SHORTCUTS_FOOTNOTE\s*=\s*"((?:[^"\\]|\\.)*)")re");
    return pattern;
}

} // namespace

// Expects the text just after "keys:" and follows the bracket depth: 1 is the outer list, 2 a
// combination. From [["Shift", "N"], ["S"]] the first bracket gives depth 1, the next opens a
// combination, and the result is {"Shift", "N"} and {"S"}.
std::vector<std::vector<std::string>> ShortcutGroup::scanKeys(std::string_view text) {
    Keys combinations;
    int depth = 0;
    bool inString = false, escaped = false;
    std::string buffer;
    for (char c : text) {
        // Inside quotes brackets are ordinary characters, so "[" can be a key without upsetting
        // the depth.
        if (inString) {
            if (!escaped && c == '\\') {
                // The backslash is dropped and the next character taken as it stands, so two
                // backslashes give one.
                escaped = true;
            } else if (!escaped && c == '"') {
                // There is a combination to add to, because a string opens only at depth 2 and the
                // step from 1 to 2 creates one.
                combinations.back().push_back(buffer);
                inString = false;
            } else {
                buffer += c;
                escaped = false;
            }
            continue;
        }
        if (c == '[') {
            if (depth == 1) {
                combinations.emplace_back();
                depth = 2;
            } else {
                ++depth;
            }
        } else if (c == ']') {
            // The outer list closes here, and stopping keeps the rest of the line, such as a note,
            // from being read as keys.
            if (depth == 1) break;
            --depth;
        } else if (c == '"' && depth == 2) {
            inString = true;
            buffer.clear();
        }
    }
    return combinations;
}

// Recognises two kinds of line, group titles and rows, and adds each row to the group opened last.
// Lines of another shape are passed over without an error, so a row has to fit on one line to be
// found.
ShortcutGroup::Scan ShortcutGroup::scan(std::string_view text) {
    Scan out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // On the last line find gives npos, which min turns into the text's size; start then moves
        // one past the size and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = trimmedWhere(text.substr(start, end - start), isBlank);
        start = end + 1;
        // The expressions are anchored or need their word: lines without it are passed over unread.
        if (line.rfind("title:", 0) == 0 && line.find("label:") == std::string::npos) {
            if (auto title = titlePattern().find(line)) {
                out.groups.push_back({*title, {}});
                continue;
            }
        }
        // A row ahead of the first title has no group to join, and groups.back() below needs one.
        if (line.rfind("{ label:", 0) != 0 || out.groups.empty()) continue;
        auto label = labelPattern().find(line);
        if (!label) continue;
        Shortcut item{*label, {}, line.find("note:") != std::string::npos ? notePattern().find(line) : std::nullopt};
        if (const std::size_t keys = line.find("keys:"); keys != std::string::npos)
            item.keys = scanKeys(std::string_view(line).substr(keys + 5));
        out.groups.back().items.push_back(std::move(item));
    }
    // Searches the whole text and not one line, so the value may stand on the line after the name.
    out.footnote = footnotePattern().find(text);
    return out;
}

// --- the layout --------------------------------------------------------------------------------------

namespace ShortcutsLayout {

// Counts 36 for each row and 36 more for the group: 4 rows give 180, and an empty group still
// takes 36.
double estimatedHeight(const ShortcutGroup& group) { return 36.0 * double(group.items.size()) + 36; }

// Gives the number of groups for the first column, keeping their order, so that the taller column
// is as short as possible. Groups of 2, 2 and 4 rows measure 108, 108 and 180: a split after one
// gives a taller column of 288, after two 216, after three 396, so the answer is 2.
int columnSplit(const std::vector<ShortcutGroup>& groups) {
    const int n = int(groups.size());
    if (n == 0) return 0;
    double total = 0;
    for (const auto& group : groups) total += estimatedHeight(group);
    double best = total, running = 0;
    // Starts with everything in one column, which is also the answer for a single group, since no
    // split improves on the total.
    int answer = n;
    for (int k = 1; k <= n; ++k) {
        running += estimatedHeight(groups[std::size_t(k - 1)]);
        const double taller = std::max(running, total - running);
        // The strict comparison keeps the earliest split when two are equally good.
        if (taller < best) {
            best = taller;
            answer = k;
        }
    }
    return answer;
}

// Leaves 64 of the room free until the cap is reached: a room of 600 gives 536, one of 800 gives
// 720.
double cardWidth(double roomWidth) { return std::min(roomWidth - 64, 720.0); }

// A room of 900 gives 836; below 224 the limit stays at 160.
double scrollLimit(double roomHeight) { return std::max(roomHeight - 64, 160.0); }

} // namespace ShortcutsLayout

} // namespace roza
