/*
 * Turns hot-key texts into key codes with modifier flags, and into the caps shown to a person.
 * Both paths cut the text at "+" with the same splitter but differ in strictness: parsing refuses
 * a text with an unknown word, while the display path passes such a word through in capitals.
 * Parsing looks the last piece up in a fixed key table and reads the pieces before it as
 * modifiers. The tables are built once, at first use, and only read after that.
 */
#include "prefs/Accelerator.h"

#include "base/Text.h"

#include <algorithm>

namespace roza {

const std::map<std::string, Accelerator::Key, std::less<>>& Accelerator::keyTable() {
    static const auto table = [] {
        std::map<std::string, Key, std::less<>> keys;
        const std::pair<char, std::uint32_t> letters[] = {
            {'A', 0},  {'S', 1},  {'D', 2},  {'F', 3},  {'H', 4},  {'G', 5},  {'Z', 6},  {'X', 7},  {'C', 8},
            {'V', 9},  {'B', 11}, {'Q', 12}, {'W', 13}, {'E', 14}, {'R', 15}, {'Y', 16}, {'T', 17}, {'O', 31},
            {'U', 32}, {'I', 34}, {'P', 35}, {'L', 37}, {'J', 38}, {'K', 40}, {'N', 45}, {'M', 46}};
        // The capital is the name and the small letter is what the key types, so "A" leads to code
        // 0 and "a".
        for (auto [letter, code] : letters) keys[std::string(1, letter)] = {code, std::string(1, asciiLowered(letter))};
        // Digits and punctuation are named by the character they type.
        const std::pair<char, std::uint32_t> typed[] = {{'1', 18},  {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22},
                                                        {'5', 23},  {'9', 25}, {'7', 26}, {'8', 28}, {'0', 29},
                                                        {'=', 24},  {'-', 27}, {']', 30}, {'[', 33}, {';', 41},
                                                        {'\\', 42}, {',', 43}, {'/', 44}, {'.', 47}, {'`', 50}};
        for (auto [character, code] : typed) keys[std::string(1, character)] = {code, std::string(1, character)};
        keys["SPACE"] = {49, " "};
        keys["ENTER"] = {36, "\r"};
        keys["TAB"] = {48, "\t"};
        keys["BACKSPACE"] = {51, "\b"};
        keys["ESCAPE"] = {53, "\x1b"};
        const std::uint32_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
        // F1 takes the first entry, 122, and F12 the last, 111; the codes themselves follow no
        // order, so the array must stay in key order.
        for (int n = 1; n <= 12; ++n) keys["F" + std::to_string(n)] = {functionKeys[n - 1], ""};
        return keys;
    }();
    return table;
}

// Each turn steps one past the plus it found. With none left, `plus` is the text's size, so
// `start` lands beyond it and the loop ends. "Shift++" gives only "Shift", and an empty text gives
// no pieces.
std::vector<std::string> Accelerator::pieces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        if (plus == std::string_view::npos) plus = text.size();
        if (plus > start) out.emplace_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    return out;
}

std::optional<Accelerator> Accelerator::parse(std::string_view text) {
    // The first word decides whether the text is looked at at all.
    if (!isHotkeyWithModifier(text) && !text.starts_with("Command+") && !text.starts_with("Shift+")) return {};
    auto words = pieces(text);
    if (words.empty()) return {};
    const auto& table = keyTable();
    // The key name is matched without regard to case but is not trimmed: "Shift+ a" fails because
    // " A" is not in the table. "Shift++" fails here too, its last piece being "Shift".
    auto key = table.find(fullUppercased(words.back()));
    if (key == table.end()) return {};

    ModifierFlags modifiers;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        // Later words may use spellings that the opening test refuses at the start: "Alt+ctrl+K"
        // parses and "ctrl+Alt+K" does not. A repeated modifier sets the same flag again.
        std::string word = fullLowercased(words[i]);
        if (word == "command" || word == "cmd" || word == "commandorcontrol" || word == "cmdorctrl")
            modifiers.insert(Modifier::command);
        else if (word == "alt" || word == "option")
            modifiers.insert(Modifier::option);
        else if (word == "control" || word == "ctrl")
            modifiers.insert(Modifier::control);
        else if (word == "shift")
            modifiers.insert(Modifier::shift);
        else
            return {};
    }
    if (words.size() < 2) return {};
    return Accelerator{key->second.keyCode, key->second.character, modifiers};
}

std::vector<std::string> Accelerator::keyCaps(std::string_view text) {
    // The modifier words in the order the desktop writes their caps.
    static const std::pair<std::string_view, std::string_view> modifierCaps[] = {
        {"command", "Ctrl"}, {"cmd", "Ctrl"},    {"commandorcontrol", "Ctrl"}, {"cmdorctrl", "Ctrl"}, {"alt", "Alt"},
        {"option", "Alt"},   {"shift", "Shift"}, {"control", "Super"},         {"ctrl", "Super"}};
    static const std::map<std::string, std::string, std::less<>> keyNames = {
        {"space", "Space"},   {"enter", "Enter"}, {"return", "Enter"}, {"backspace", "Backspace"},
        {"delete", "Delete"}, {"escape", "Esc"},  {"esc", "Esc"},      {"tab", "Tab"},
        {"up", "↑"},          {"down", "↓"},      {"left", "←"},       {"right", "→"},
        {"plus", "+"},        {"comma", ","},     {"period", "."},     {"forwarddelete", "Delete"}};
    std::vector<std::string> words;
    for (const auto& piece : pieces(text)) {
        std::string word = trimmedWhere(piece, [](Scalar c) { return c == ' ' || c == '\t'; });
        if (!word.empty()) words.push_back(std::move(word));
    }
    std::vector<std::string> caps;
    // Walking the cap table rather than the words puts the modifiers in table order however they
    // were typed: "Shift+Command+k" gives "Ctrl", "Shift", "K".
    for (const auto& [modifier, cap] : modifierCaps) {
        const bool held = std::any_of(words.begin(), words.end(),
                                      [&](const std::string& word) { return fullLowercased(word) == modifier; });
        // Several words share one cap, so "Cmd+CommandOrControl+K" must give "Ctrl" once.
        if (held && std::find(caps.begin(), caps.end(), cap) == caps.end()) caps.emplace_back(cap);
    }
    for (const auto& word : words) {
        const std::string lower = fullLowercased(word);
        if (std::any_of(std::begin(modifierCaps), std::end(modifierCaps),
                        [&](const auto& modifier) { return modifier.first == lower; }))
            continue;
        const auto name = keyNames.find(lower);
        caps.push_back(name != keyNames.end() ? name->second : fullUppercased(word));
    }
    return caps;
}

std::string Accelerator::keyText(std::string_view text) {
    // A text that names no key ("+", "Shift+ ") is shown as it stands.
    const std::vector<std::string> given = pieces(text);
    if (given.empty() || trimmedWhere(given.back(), [](Scalar c) { return c == ' ' || c == '\t'; }).empty())
        return std::string(text);
    std::string out;
    for (const auto& cap : keyCaps(text)) out += (out.empty() ? "" : "+") + cap;
    return out;
}

// Each value is a separate bit added at most once, so the sum is a mask: command with shift gives
// 256 + 512 = 768.
std::uint32_t Accelerator::carbonModifiers(ModifierFlags modifiers) {
    std::uint32_t mask = 0;
    if (modifiers.contains(Modifier::command)) mask += 256;
    if (modifiers.contains(Modifier::shift)) mask += 512;
    if (modifiers.contains(Modifier::option)) mask += 2048;
    if (modifiers.contains(Modifier::control)) mask += 4096;
    return mask;
}

bool isHotkeyWithModifier(std::string_view text) {
    if (text.empty()) return false;
    // A character is plain ASCII when it is one scalar below 128 or the pair CR LF; every other
    // character holds a byte of 0x80 or above, so looking at the bytes is the same test.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    // "Command+" does not cover "CommandOrControl+", which has an "O" where the plus would be, so
    // both are listed. Only the beginning is tested: "Alt+" alone passes, and `parse` then refuses
    // it for want of a key.
    for (std::string_view prefix : {"Alt+", "Control+", "Shift+", "Command+", "CommandOrControl+"})
        if (text.starts_with(prefix)) return true;
    return false;
}

} // namespace roza
