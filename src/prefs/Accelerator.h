#pragma once

// Key combinations as the program stores and exchanges them: texts such as "Control+Alt+Command+A",
// modifier words and one key name joined by "+". The key codes are the Mac's virtual key codes of
// the ANSI layout; the platform layer maps its own keys to them.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// The modifier keys. Command is Ctrl on Linux and Control is Meta, as elsewhere in the program; the
// texts keep the Mac's words.
enum class Modifier : std::uint8_t { command = 1, option = 2, control = 4, shift = 8 };

class ModifierFlags {
public:
    constexpr ModifierFlags() = default;
    constexpr ModifierFlags(std::initializer_list<Modifier> modifiers) {
        for (Modifier m : modifiers) insert(m);
    }
    constexpr bool contains(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
    constexpr void insert(Modifier m) { bits_ = static_cast<std::uint8_t>(bits_ | static_cast<std::uint8_t>(m)); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const ModifierFlags&) const = default;

private:
    std::uint8_t bits_ = 0;
};

struct Accelerator {
    std::uint32_t keyCode = 0;
    // What the key types, used as a menu key equivalent; empty for the function keys.
    std::string character;
    ModifierFlags modifiers;

    bool operator==(const Accelerator&) const = default;

    struct Key {
        std::uint32_t keyCode;
        std::string character;
    };
    // Key name in capitals to its key. Only these keys can be named: no arrows, no quote or plus
    // key, no keypad.
    static const std::map<std::string, Key, std::less<>>& keyTable();

    // The combination a text names, or nothing when the text is not a usable combination.
    static std::optional<Accelerator> parse(std::string_view text);

    // The pieces of a text split at every "+", empty pieces dropped (so the plus key has no name).
    static std::vector<std::string> pieces(std::string_view text);

    // The caps a person presses for a key text, as this desktop writes them: the modifiers first, in
    // the desktop's order Ctrl, Alt, Shift, Super (Command is Ctrl and Control is Super), then the
    // other pieces as typed, the named keys by their names ("Enter", "Backspace", "Delete", "Esc",
    // "Space", "Tab", the arrows ← ↑ → ↓) and any other piece in capitals. Every key shown anywhere
    // is written by it: "Control+Alt+Command+K" gives "Ctrl", "Alt", "Super", "K".
    static std::vector<std::string> keyCaps(std::string_view text);
    // The caps joined by "+": "Ctrl+Shift+K". A text with no piece, or whose last piece is blank,
    // names no key and comes back as it stands ("+").
    static std::string keyText(std::string_view text);

    // The mask of the hot-key service: command 256, shift 512, option 2048, control 4096.
    static std::uint32_t carbonModifiers(ModifierFlags modifiers);
};

// True when a stored hot-key text is usable: plain ASCII and beginning with "Alt+", "Control+",
// "Shift+", "Command+" or "CommandOrControl+" (case-sensitive).
bool isHotkeyWithModifier(std::string_view text);

} // namespace roza
