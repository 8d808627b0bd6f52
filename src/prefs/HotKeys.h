#pragma once

// The system-wide hot keys: the four capture combinations the user records (none by default) and
// search, always Shift+Command+Space. A press performs the hot key's command on the main thread.
// The desktop's key grabs stand behind HotKeyGrabber, which the window layer installs; without one
// (no X11 display) nothing is grabbed.

#include "prefs/Accelerator.h"
#include "prefs/Command.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace roza {

class Prefs;

// The desktop's grabs of key combinations for the whole session.
class HotKeyGrabber {
public:
    using Handle = std::uint64_t;
    virtual ~HotKeyGrabber() = default;
    // Grabs the combination; `pressed` runs at each press. Nothing when the desktop refuses it
    // (another program holds it, or the keyboard has no such key).
    virtual std::optional<Handle> grab(const Accelerator& keys, std::function<void()> pressed) = 0;
    virtual void release(Handle handle) = 0;
    // True when another program already holds the combination.
    virtual bool takenElsewhere(const Accelerator& keys) = 0;
};

namespace HotKeys {

struct Entry {
    std::string_view name;
    Command command;
};
// The hot keys in registration order; a hot key's id is its index.
const std::array<Entry, 5>& table();
// Search's combination, whatever the preferences hold.
inline constexpr std::string_view searchCombination = "Shift+Command+Space";

// Makes `grabber` the desktop's grabs (none: nothing can be grabbed). The grabber must outlive its
// use; hot keys grabbed through the previous one are released first.
void setGrabber(HotKeyGrabber* grabber);

// Replaces every grab by the current combinations: a capture hot key when its stored text is on
// (Prefs::hotkeyIsOn) and parses, search always. A refused combination is skipped silently.
void registerHotKeys(const Prefs& prefs);
// Releases every grab; the hot-key list stays, so a late press still finds its command.
void unregisterHotKeys();

// Performs the command of hot key `id` (main thread); an id outside the list does nothing.
void performHotKey(std::size_t id);

// The ids whose combination is grabbed now, in registration order.
std::vector<std::size_t> registeredIds();

// True when another program of the desktop already uses the combination.
bool isSystemHotKeyTaken(const Accelerator& keys);

} // namespace HotKeys

} // namespace roza
