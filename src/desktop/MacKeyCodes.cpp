/*
 * Turns Qt keys, key events and native scan codes into Mac key codes through two fixed maps that
 * are built on first use and never change afterwards. One is looked up by what Qt says was typed,
 * the other by where the key sits, so on a non-US layout the two can give different codes for one
 * press. Modifiers are translated apart from both, and a key that is not listed gives an empty
 * optional.
 */
#include "desktop/MacKeyCodes.h"

#include <map>

namespace roza::MacKeyCodes {

namespace {

const std::map<int, Key>& table() {
    static const std::map<int, Key> keys = [] {
        std::map<int, Key> out;
        const std::pair<char, std::uint16_t> letters[] = {
            {'A', 0},  {'S', 1},  {'D', 2},  {'F', 3},  {'H', 4},  {'G', 5},  {'Z', 6},  {'X', 7},  {'C', 8},
            {'V', 9},  {'B', 11}, {'Q', 12}, {'W', 13}, {'E', 14}, {'R', 15}, {'Y', 16}, {'T', 17}, {'O', 31},
            {'U', 32}, {'I', 34}, {'P', 35}, {'L', 37}, {'J', 38}, {'K', 40}, {'N', 45}, {'M', 46}};
        // Qt's letter keys run on from Qt::Key_A, so the offset from 'A' finds the key: 'H' is 7
        // further on and gets code 4 with the character "h".
        for (auto [letter, code] : letters)
            out[Qt::Key_A + (letter - 'A')] = {code, std::string(1, static_cast<char>(letter - 'A' + 'a'))};
        // Each typed character with its shifted twin on the US layout.
        const struct {
            char plain;
            char shifted;
            std::uint16_t code;
        } typed[] = {{'1', '!', 18}, {'2', '@', 19}, {'3', '#', 20},  {'4', '$', 21}, {'6', '^', 22},  {'5', '%', 23},
                     {'=', '+', 24}, {'9', '(', 25}, {'7', '&', 26},  {'-', '_', 27}, {'8', '*', 28},  {'0', ')', 29},
                     {']', '}', 30}, {'[', '{', 33}, {'\'', '"', 39}, {';', ':', 41}, {'\\', '|', 42}, {',', '<', 43},
                     {'/', '?', 44}, {'.', '>', 47}, {'`', '~', 50}};
        // Qt's key values for these characters equal their ASCII codes, so the char itself is the
        // map key. Both '3' and '#' lead to code 20 with the character "3".
        for (const auto& key : typed) {
            out[key.plain] = {key.code, std::string(1, key.plain)};
            out[key.shifted] = {key.code, std::string(1, key.plain)};
        }
        out[Qt::Key_Space] = {49, " "};
        out[Qt::Key_Return] = {36, "\r"};
        out[Qt::Key_Tab] = {48, "\t"};
        // Qt reports Shift+Tab as Backtab, yet it is the same physical key, hence the same code as
        // Tab.
        out[Qt::Key_Backtab] = {48, "\t"};
        out[Qt::Key_Backspace] = {51, "\b"};
        out[Qt::Key_Escape] = {53, "\x1b"};
        out[Qt::Key_Delete] = {117, ""};
        out[Qt::Key_Home] = {115, ""};
        out[Qt::Key_End] = {119, ""};
        out[Qt::Key_PageUp] = {116, ""};
        out[Qt::Key_PageDown] = {121, ""};
        out[Qt::Key_Left] = {123, ""};
        out[Qt::Key_Right] = {124, ""};
        out[Qt::Key_Down] = {125, ""};
        out[Qt::Key_Up] = {126, ""};
        const std::uint16_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
        // The codes follow no order, so position matters: the first entry is F1 (122), the fifth
        // F5 (96).
        for (int n = 0; n < 12; ++n) out[Qt::Key_F1 + n] = {functionKeys[n], ""};
        return out;
    }();
    return keys;
}

} // namespace

std::optional<Key> fromQt(int qtKey, bool keypad) {
    // Must come before the lookup, which would give a keypad Return the main key's 36. The keypad
    // flag changes no other key: a keypad 1 still gets the main row's 18.
    if (qtKey == Qt::Key_Enter || (keypad && qtKey == Qt::Key_Return)) return Key{76, "\r"};
    auto it = table().find(qtKey);
    if (it == table().end()) return {};
    return it->second;
}

std::optional<Key> fromEvent(const QKeyEvent& event) {
    return fromQt(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// Covers fewer keys than the other map: Home, End, Page Up, Page Down and the function keys give
// nothing here.
std::optional<std::uint16_t> codeAtPlace(std::uint32_t nativeScanCode) {
    static const std::map<std::uint32_t, std::uint16_t> places = {
        // Letters by their place on the US layout.
        {30, 0},
        {31, 1},
        {32, 2},
        {33, 3},
        {35, 4},
        {34, 5},
        {44, 6},
        {45, 7},
        {46, 8},
        {47, 9},
        {48, 11},
        {16, 12},
        {17, 13},
        {18, 14},
        {19, 15},
        {21, 16},
        {20, 17},
        {24, 31},
        {22, 32},
        {23, 34},
        {25, 35},
        {38, 37},
        {36, 38},
        {37, 40},
        {49, 45},
        {50, 46},
        // The main row's digits and the marks beside the letters.
        {2, 18},
        {3, 19},
        {4, 20},
        {5, 21},
        {7, 22},
        {6, 23},
        {13, 24},
        {10, 25},
        {8, 26},
        {12, 27},
        {9, 28},
        {11, 29},
        {27, 30},
        {26, 33},
        {40, 39},
        {39, 41},
        {43, 42},
        {51, 43},
        {53, 44},
        {52, 47},
        {41, 50},
        // Return, Tab, Space, Delete, Escape, keypad Enter, Forward Delete and the arrows.
        {28, 36},
        {15, 48},
        {57, 49},
        {14, 51},
        {1, 53},
        {96, 76},
        {111, 117},
        {105, 123},
        {106, 124},
        {108, 125},
        {103, 126}};
    // Codes below the offset of 8 would wrap around in the unsigned subtraction. Scan code 38
    // becomes 30 and so code 0, the US A key, even where the layout types Q there.
    if (nativeScanCode < 8) return {};
    auto found = places.find(nativeScanCode - 8);
    if (found == places.end()) return {};
    return found->second;
}

// Other Qt modifiers, such as the keypad flag, are dropped.
ModifierFlags modifiers(Qt::KeyboardModifiers modifiers) {
    ModifierFlags flags;
    if (modifiers.testFlag(Qt::ControlModifier)) flags.insert(Modifier::command);
    if (modifiers.testFlag(Qt::MetaModifier)) flags.insert(Modifier::control);
    if (modifiers.testFlag(Qt::AltModifier)) flags.insert(Modifier::option);
    if (modifiers.testFlag(Qt::ShiftModifier)) flags.insert(Modifier::shift);
    return flags;
}

} // namespace roza::MacKeyCodes
