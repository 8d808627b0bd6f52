#pragma once

// The one table from Qt's keys to the Mac virtual key codes (ANSI layout) that key handling and
// accelerator texts are written in. Qt reports the shifted character of a key ("#" for Shift+3);
// the table maps it back to the key that types it on the US layout, as the Mac's key codes name
// keys, not characters.

#include "prefs/Accelerator.h"

#include <QKeyEvent>

#include <cstdint>
#include <optional>
#include <string>

namespace roza::MacKeyCodes {

struct Key {
    std::uint16_t code;
    // What the key types without modifiers ("a", "3", " "); empty for keys that type nothing.
    std::string character;
};

// The key of a Qt key (with the keypad flag for keypad Enter); nothing for keys the table lacks.
std::optional<Key> fromQt(int qtKey, bool keypad = false);
std::optional<Key> fromEvent(const QKeyEvent& event);

// The Mac key code of a key's place, from the native scan code X11 and Wayland report (the xkb key
// code: the evdev code plus 8), whatever the layout types there; nothing for keys the table lacks.
std::optional<std::uint16_t> codeAtPlace(std::uint32_t nativeScanCode);

// The modifiers of the program's key words: Ctrl is Command, Meta is Control, Alt is Option.
ModifierFlags modifiers(Qt::KeyboardModifiers modifiers);

} // namespace roza::MacKeyCodes
