#pragma once

// The rules of the four global capture shortcuts a person may change: whether a new combination may
// be used for one of them, the note that says why not and the accelerator text of a key press (the
// caps shown for a text are Accelerator::keyCaps). Everything here is pure except the live checks.

#include "prefs/Accelerator.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::ShortcutRules {

struct Shortcut {
    std::string id; // its key inside the "hotkeys" preference
    std::string title;
    std::string sub;
};

// The four capture shortcuts, in their fixed order.
const std::vector<Shortcut>& shortcuts();

// Questions about a combination that only the running system can answer.
struct Checks {
    std::function<bool(const Accelerator&)> system;                     // the desktop itself uses it
    std::function<bool(const Accelerator&)> elsewhere;                  // another application holds it
    std::function<std::optional<std::string>(const Accelerator&)> menu; // title of our menu row using it

    // Asks nothing: nothing but the four shortcuts and the search combination can conflict.
    static Checks none();
    // The checks the platform layer installed with installLive(); none() until it has.
    static Checks live();
    static void installLive(Checks checks);
};

struct Conflict {
    enum class Kind { shortcut, program, notAShortcut, unreadable, system, elsewhere };
    Kind kind;
    std::string detail; // the other shortcut's id for `shortcut`, the title for `program`

    static Conflict shortcut(std::string id) { return {Kind::shortcut, std::move(id)}; }
    static Conflict program(std::string title) { return {Kind::program, std::move(title)}; }
    bool operator==(const Conflict&) const = default;
};

struct Verdict {
    enum class Kind { accept, refuse, same };
    Kind kind;
    std::string text;                 // for accept: the text to store, as typed (trimmed)
    std::optional<Conflict> conflict; // for refuse

    static Verdict accept(std::string text) { return {Kind::accept, std::move(text), {}}; }
    static Verdict refuse(Conflict conflict) { return {Kind::refuse, {}, std::move(conflict)}; }
    static Verdict same() { return {Kind::same, {}, {}}; }
    bool operator==(const Verdict&) const = default;
};

// Key codes with the names their accelerator texts use.
const std::map<std::uint16_t, std::string>& keyNames();

// The accelerator text stored for a key press, or nothing when the press has no modifier or its key
// has no name and does not type one ASCII letter or digit.
std::optional<std::string> accelerator(std::uint16_t keyCode, std::optional<std::string_view> characters,
                                       ModifierFlags modifiers);

// Why `candidate` may not be used for the shortcut `name`, or nothing. The four shortcuts and the
// search combination are compared before any check is asked.
std::optional<Conflict> conflict(const Accelerator& candidate, std::string_view name,
                                 const std::map<std::string, std::string>& current, const Checks& checks,
                                 bool askElsewhere);

// The answer for the text `typed` as the new combination of the shortcut `name`.
Verdict check(std::string_view name, std::string_view typed, const std::map<std::string, std::string>& current,
              const Checks& checks);

// The short reason shown for a refusal; nothing for the silent ones.
std::optional<std::string> note(const Conflict& conflict);
// "Couldn't use Alt+Super+A: the desktop uses it."
std::string refusal(const Conflict& conflict, std::string_view typed);

} // namespace roza::ShortcutRules
