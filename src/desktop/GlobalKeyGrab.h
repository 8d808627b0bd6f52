#pragma once

// Global hot keys on X11: a passive key grab on the root window for each combination, so its press
// reaches this program while another one is in front. A combination another client already grabs is
// refused by the X server (BadAccess); that refusal is also the trial that tells whether a
// combination is free. Desktops without X11 (Wayland, offscreen) have no grab at all.

#include "prefs/Accelerator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace roza {

class GlobalKeyGrab {
public:
    enum class Outcome {
        grabbed,     // the combination now reaches `pressed`
        taken,       // another client holds it
        unavailable, // this desktop offers no X11 key grabs
        unknownKey,  // the keyboard has no key for it
    };
    using Id = std::uint64_t;
    struct Grab {
        Outcome outcome;
        Id id = 0; // only for `grabbed`
    };
    using Pressed = std::function<void()>;

    // The grabs of the running application, over Qt's own X11 connection; unavailable when the
    // application does not run on X11.
    static GlobalKeyGrab& desktop();

    // Over a connection of the caller's (tests), its first screen's root window. Nothing is owned.
    explicit GlobalKeyGrab(xcb_connection_t* connection);
    ~GlobalKeyGrab();
    GlobalKeyGrab(const GlobalKeyGrab&) = delete;
    GlobalKeyGrab& operator=(const GlobalKeyGrab&) = delete;

    bool available() const { return connection_ != nullptr; }

    // Grabs the combination for the whole desktop. `pressed` runs on the main thread at each press.
    Grab grab(const Accelerator& keys, Pressed pressed);
    // While set, grabs made from then on are made with an empty handler: the program never acts on
    // keys typed for other programs (a scripted sweep's safety).
    static inline bool dropsHandlers = false;
    // Gives a grab back; an unknown id does nothing.
    void release(Id id);
    void releaseAll();
    std::size_t count() const { return grabs_.size(); }

    // The registration trial: true when another client holds the combination. Grabs it and gives it
    // straight back; false on a desktop without X11 and for a key the keyboard lacks.
    bool takenElsewhere(const Accelerator& keys);

    // Offers an event read from the connection; true when it was the press of a grabbed
    // combination (its `pressed` has run). A change of the keyboard's mapping moves every grab to
    // the keys that now type its keysyms. The application's event filter calls it.
    bool handleEvent(const void* xcbGenericEvent);

    // The X keysym and modifier mask a combination is grabbed with (Command is Ctrl, Control the
    // Super key, Option Alt); nothing for a key with no keysym.
    static std::optional<std::uint32_t> keysym(const Accelerator& keys);
    static std::uint16_t modifierMask(ModifierFlags modifiers);
    // The key that types the keysym unshifted on the connection's keyboard.
    std::optional<std::uint8_t> keycodeOf(std::uint32_t keysym) const;

private:
    struct Entry {
        Id id;
        std::uint32_t keysym;
        std::uint8_t keycode;
        std::uint16_t mask;
        Pressed pressed;
    };
    GlobalKeyGrab() = default;
    // Grabs the keycode with the mask and every lock variant; false (with nothing left grabbed)
    // when the server refused any of them.
    bool grabAll(std::uint8_t keycode, std::uint16_t mask);
    void ungrabAll(std::uint8_t keycode, std::uint16_t mask);
    void remap();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::vector<Entry> grabs_;
    Id nextId_ = 1;
    struct Filter;
    std::unique_ptr<Filter> filter_;
};

} // namespace roza
