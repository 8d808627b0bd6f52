/*
 * Holds system-wide key combinations by passive grabs on the X root window and runs a callback
 * when one is pressed. An accelerator becomes a keysym and a modifier mask, the keysym becomes a
 * keycode of the present keyboard, and that pair is grabbed and noted in `grabs_`. The native
 * event filter feeds X events to handleEvent, which matches presses against those entries and
 * calls remap when the keyboard mapping changes. Entries with the same pair share one grab on the
 * server, given back with the last of them. Keycode 0 marks an entry whose key the keyboard lacks
 * at present.
 */
#include "desktop/GlobalKeyGrab.h"

#include "desktop/XcbConnection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace roza {

namespace {

// Caps Lock and Num Lock change the state of a press; a grab must hold with either on.
constexpr std::uint16_t lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers that tell one combination from another. Caps Lock and Mod2 are left out, so a
// press with state 0x14 (Control and Mod2) is compared as 0x04. Any modifier added to modifierMask
// must be here too, or its entries would never match.
constexpr std::uint16_t meaningfulMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

// The type is checked before the message is handed on, since handleEvent casts it to an xcb event.
// Returning true keeps the event from the toolkit.
struct GlobalKeyGrab::Filter : QAbstractNativeEventFilter {
    explicit Filter(GlobalKeyGrab& owner) : owner(owner) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        return owner.handleEvent(message);
    }
    GlobalKeyGrab& owner;
};

GlobalKeyGrab& GlobalKeyGrab::desktop() {
    // Made on first use and not deleted here, so callers may keep the reference. Without a
    // connection an instance still comes back, and its grab answers `unavailable`.
    static GlobalKeyGrab* instance = [] {
        xcb_connection_t* connection = Xcb::programConnection();
        auto* grabs = connection ? new GlobalKeyGrab(connection) : new GlobalKeyGrab();
        if (grabs->available()) {
            grabs->filter_ = std::make_unique<Filter>(*grabs);
            QCoreApplication::instance()->installNativeEventFilter(grabs->filter_.get());
        }
        return grabs;
    }();
    return *instance;
}

// A null or broken connection, or one without screens, leaves the members at their defaults. Only
// the first screen's root is used.
GlobalKeyGrab::GlobalKeyGrab(xcb_connection_t* connection) {
    if (!connection || xcb_connection_has_error(connection)) return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return;
    connection_ = connection;
    root_ = screens.data->root;
}

GlobalKeyGrab::~GlobalKeyGrab() {
    // The filter goes first, so no event can reach this object through it while the grabs are
    // being released.
    if (filter_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    releaseAll();
}

std::optional<std::uint32_t> GlobalKeyGrab::keysym(const Accelerator& keys) {
    // Keys that type a character are grabbed by that character's keysym (Latin-1 keysyms equal
    // their code points); the rest by name.
    if (keys.character.size() == 1) {
        unsigned char c = static_cast<unsigned char>(keys.character[0]);
        switch (c) {
        case '\r':
            return XK_Return;
        case '\t':
            return XK_Tab;
        case '\b':
            return XK_BackSpace;
        case 0x1b:
            return XK_Escape;
        default:
            // Printable ASCII stands for itself, so "a" gives 0x61. A single character outside the
            // handled ranges gives none and does not fall through to the key code table.
            if (c >= 0x20 && c < 0x7f) return c;
            return {};
        }
    }
    // Pairs of an accelerator's key code and its keysym, consulted only when the accelerator has
    // no single character: 126 gives XK_Up.
    static const std::pair<std::uint32_t, std::uint32_t> functionKeys[] = {
        {122, XK_F1}, {120, XK_F2},   {99, XK_F3},    {118, XK_F4},   {96, XK_F5},   {97, XK_F6},
        {98, XK_F7},  {100, XK_F8},   {101, XK_F9},   {109, XK_F10},  {103, XK_F11}, {111, XK_F12},
        {126, XK_Up}, {125, XK_Down}, {123, XK_Left}, {124, XK_Right}};
    for (auto [code, sym] : functionKeys)
        if (code == keys.keyCode) return sym;
    return {};
}

// Command becomes X's Control and control becomes Mod4, so command with shift gives 0x04 | 0x01 =
// 0x05.
std::uint16_t GlobalKeyGrab::modifierMask(ModifierFlags modifiers) {
    std::uint16_t mask = 0;
    if (modifiers.contains(Modifier::command)) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers.contains(Modifier::control)) mask |= XCB_MOD_MASK_4;
    if (modifiers.contains(Modifier::option)) mask |= XCB_MOD_MASK_1;
    if (modifiers.contains(Modifier::shift)) mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// Asks the server for the whole keyboard mapping and waits for it. The reply is a table with one
// row of `perCode` keysyms per keycode, starting at the lowest one: with a lowest keycode of 8, a
// match in row 30 is keycode 38. Only the first two columns are searched. Callers check
// available() first, as the connection is used unchecked.
std::optional<std::uint8_t> GlobalKeyGrab::keycodeOf(std::uint32_t sym) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    int first = setup->min_keycode;
    int count = setup->max_keycode - setup->min_keycode + 1;
    auto cookie = xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count));
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr);
    if (!reply) return {};
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    int perCode = reply->keysyms_per_keycode;
    std::optional<std::uint8_t> found;
    // The unshifted column first, so "3" finds the 3 key and not a keypad or shifted twin.
    for (int column = 0; column < std::min(perCode, 2) && !found; ++column)
        for (int code = 0; code < count; ++code)
            if (syms[code * perCode + column] == sym) {
                found = static_cast<std::uint8_t>(first + code);
                break;
            }
    std::free(reply);
    return found;
}

bool GlobalKeyGrab::grabAll(std::uint8_t keycode, std::uint16_t mask) {
    xcb_void_cookie_t cookies[std::size(lockMasks)];
    // All the requests go out before the first check waits for an answer. The asynchronous modes
    // keep the keyboard and pointer from freezing when a grab takes effect.
    for (std::size_t i = 0; i < std::size(lockMasks); ++i)
        cookies[i] = xcb_grab_key_checked(connection_, 1, root_, static_cast<std::uint16_t>(mask | lockMasks[i]),
                                          keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    // Each cookie is checked even after a refusal, so every error is collected and freed.
    for (auto cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true;
            std::free(error);
        }
    // Another client may hold just one of the lock variants. Giving back the rest means a
    // combination is held in all its variants or in none.
    if (refused) ungrabAll(keycode, mask);
    return !refused;
}

void GlobalKeyGrab::ungrabAll(std::uint8_t keycode, std::uint16_t mask) {
    for (std::uint16_t lock : lockMasks)
        xcb_ungrab_key(connection_, keycode, root_, static_cast<std::uint16_t>(mask | lock));
    // A round trip, so the combination is free for every other client once this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

GlobalKeyGrab::Grab GlobalKeyGrab::grab(const Accelerator& keys, Pressed pressed) {
    if (!available()) return {Outcome::unavailable};
    if (dropsHandlers) pressed = [] {};
    auto sym = keysym(keys);
    std::optional<std::uint8_t> keycode = sym ? keycodeOf(*sym) : std::nullopt;
    if (!keycode) return {Outcome::unknownKey};
    std::uint16_t mask = modifierMask(keys.modifiers);
    // One connection's second grab of a combination succeeds silently; keep one grab per
    // combination on the server and give each caller its own entry.
    bool held = false;
    for (const auto& entry : grabs_)
        if (entry.keycode == *keycode && entry.mask == mask) held = true;
    if (!held && !grabAll(*keycode, mask)) return {Outcome::taken};
    Id id = nextId_++;
    // The keysym is kept beside the keycode because remap needs it to find the key again on a new
    // mapping.
    grabs_.push_back({id, *sym, *keycode, mask, std::move(pressed)});
    return {Outcome::grabbed, id};
}

void GlobalKeyGrab::release(Id id) {
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
        if (it->id != id) continue;
        auto keycode = it->keycode;
        auto mask = it->mask;
        grabs_.erase(it);
        if (keycode == 0) return; // no key on this keyboard, nothing held (0 would be any key)
        // The entry is already erased, so this finds only other holders. If two callers grabbed
        // the same combination, the first release leaves the server's grab alone and the second
        // gives it back. An unknown id changes nothing.
        for (const auto& entry : grabs_)
            if (entry.keycode == keycode && entry.mask == mask) return;
        ungrabAll(keycode, mask);
        return;
    }
}

void GlobalKeyGrab::releaseAll() {
    while (!grabs_.empty()) release(grabs_.front().id);
}

bool GlobalKeyGrab::takenElsewhere(const Accelerator& keys) {
    if (!available()) return false;
    auto sym = keysym(keys);
    std::optional<std::uint8_t> keycode = sym ? keycodeOf(*sym) : std::nullopt;
    if (!keycode) return false;
    std::uint16_t mask = modifierMask(keys.modifiers);
    // Our own combinations must be ruled out before the probe below: its grab would succeed, and
    // the ungrab after it would take the key from the entries that hold it.
    for (const auto& entry : grabs_)
        if (entry.keycode == *keycode && entry.mask == mask) return false; // ours
    if (!grabAll(*keycode, mask)) return true;
    ungrabAll(*keycode, mask);
    return false;
}

void GlobalKeyGrab::remap() {
    // Every combination is given back first, so two that trade keys both land.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> held;
    // Entries may share a combination, so each is listed once; those without a key have nothing to
    // give back.
    for (const auto& entry : grabs_)
        if (entry.keycode != 0 &&
            std::find(held.begin(), held.end(), std::pair{entry.keycode, entry.mask}) == held.end())
            held.push_back({entry.keycode, entry.mask});
    for (auto [keycode, mask] : held) ungrabAll(keycode, mask);
    std::vector<std::pair<std::uint8_t, std::uint16_t>> regrabbed;
    for (auto& entry : grabs_) {
        auto keycode = keycodeOf(entry.keysym);
        // A keysym the keyboard no longer has keeps its entry without a key until it comes back.
        entry.keycode = keycode.value_or(0);
        if (!keycode) continue;
        // The entry has its new keycode by now, so one that shares a combination already grabbed
        // needs no request of its own.
        std::pair key{*keycode, entry.mask};
        if (std::find(regrabbed.begin(), regrabbed.end(), key) != regrabbed.end()) continue;
        regrabbed.push_back(key);
        grabAll(*keycode, entry.mask);
    }
}

bool GlobalKeyGrab::handleEvent(const void* message) {
    if (!available() || !message) return false;
    auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
        auto* mapping = static_cast<const xcb_mapping_notify_event_t*>(message);
        if (mapping->request == XCB_MAPPING_KEYBOARD && !grabs_.empty()) remap();
        return false; // the toolkit reads the new mapping too
    }
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // Grabbed presses are reported on the root window; a press reported on any other window is
    // left to the toolkit.
    if (press->event != root_) return false;
    std::uint16_t state = press->state & meaningfulMask;
    std::vector<Pressed> due;
    // Every entry with this combination is called, in the order the grabs were made. The modifiers
    // must match exactly: a grab of Control does not answer to Control with Shift.
    for (const auto& entry : grabs_)
        if (entry.keycode != 0 && entry.keycode == press->detail && entry.mask == state && entry.pressed)
            due.push_back(entry.pressed);
    if (due.empty()) return false;
    // A callback may release grabs; run copies.
    for (auto& pressed : due) pressed();
    return true;
}

} // namespace roza
