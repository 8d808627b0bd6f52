/*
 * Decides whether a typed key combination may replace a capture shortcut, and turns key presses
 * and refusals into text. check() narrows in steps: a known id, a readable text with a modifier, a
 * difference from the current value, and last conflict(), which compares parsed accelerators
 * rather than their spelling. What only the platform can answer comes in through Checks. The
 * installed live set is the one piece of state here that changes, and a mutex guards it.
 */
#include "prefs/ShortcutRules.h"

#include "base/Text.h"

#include <mutex>

namespace roza::ShortcutRules {

namespace {

// Held only while installedLive is copied or replaced; the checks themselves run on the caller's
// copy, outside the lock.
std::mutex liveLock;
std::optional<Checks> installedLive;

// The program's own search combination.
const Accelerator& searchCombination() {
    // The literal must stay one that parse() accepts, since the result is dereferenced without a
    // test.
    static const Accelerator search = *Accelerator::parse("Shift+Command+Space");
    return search;
}

// An id with no entry gives nothing, which equals no real accelerator, so an unset shortcut can't
// conflict.
std::optional<Accelerator> parsedFor(const std::map<std::string, std::string>& current, const std::string& id) {
    auto it = current.find(id);
    if (it == current.end()) return {};
    return Accelerator::parse(it->second);
}

bool isShortcut(std::string_view name) {
    for (const auto& shortcut : shortcuts())
        if (shortcut.id == name) return true;
    return false;
}

} // namespace

const std::vector<Shortcut>& shortcuts() {
    static const std::vector<Shortcut> list = {
        {"captureArea", "Area", "Drag to save part of the screen"},
        {"captureScreen", "Screen", "Save the whole screen"},
        {"captureWindow", "Window", "Click a window to save it"},
        {"pasteImage", "Paste image", "Save the image you copied"},
    };
    return list;
}

Checks Checks::none() {
    return {[](const Accelerator&) { return false; }, [](const Accelerator&) { return false; },
            [](const Accelerator&) { return std::optional<std::string>(); }};
}

Checks Checks::live() {
    std::lock_guard guard(liveLock);
    return installedLive ? *installedLive : none();
}

void Checks::installLive(Checks checks) {
    std::lock_guard guard(liveLock);
    installedLive = std::move(checks);
}

const std::map<std::uint16_t, std::string>& keyNames() {
    // Codes 36 and 76 share a name, so either key gives the same accelerator text.
    static const std::map<std::uint16_t, std::string> names = {
        {49, "Space"}, {48, "Tab"},   {53, "Escape"}, {36, "Enter"},  {76, "Enter"}, {51, "Backspace"},
        {126, "Up"},   {125, "Down"}, {123, "Left"},  {124, "Right"}, {122, "F1"},   {120, "F2"},
        {99, "F3"},    {118, "F4"},   {96, "F5"},     {97, "F6"},     {98, "F7"},    {100, "F8"},
        {101, "F9"},   {109, "F10"},  {103, "F11"},   {111, "F12"}};
    return names;
}

std::optional<std::string> accelerator(std::uint16_t keyCode, std::optional<std::string_view> characters,
                                       ModifierFlags modifiers) {
    std::string text;
    auto add = [&](std::string_view word) {
        if (!text.empty()) text += '+';
        text += word;
    };
    // The fixed order gives one text for a set of modifiers, however they were pressed: shift and
    // command with code 49 give "Shift+Command+Space".
    if (modifiers.contains(Modifier::control)) add("Control");
    if (modifiers.contains(Modifier::option)) add("Alt");
    if (modifiers.contains(Modifier::shift)) add("Shift");
    if (modifiers.contains(Modifier::command)) add("Command");
    if (text.empty()) return {};

    // Named keys are looked up before the characters are read, so they work even when the press
    // brings none.
    if (auto name = keyNames().find(keyCode); name != keyNames().end()) {
        add(name->second);
        return text;
    }
    if (!characters) return {};
    // Upper-casing can turn a letter outside ASCII into an ASCII one (the dotless i gives I); the key
    // word must end up one ASCII letter or digit.
    std::string key = fullUppercased(*characters);
    // An empty text or one longer than a byte stops here, which also makes key[0] below a whole
    // character.
    if (key.size() != 1) return {};
    char c = key[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
    add(key);
    return text;
}

std::optional<Conflict> conflict(const Accelerator& candidate, std::string_view name,
                                 const std::map<std::string, std::string>& current, const Checks& checks,
                                 bool askElsewhere) {
    for (const auto& shortcut : shortcuts()) {
        // The shortcut being changed is skipped, or its own present combination would count as a
        // conflict.
        if (shortcut.id == name) continue;
        if (parsedFor(current, shortcut.id) == candidate) return Conflict::shortcut(shortcut.id);
    }
    if (candidate == searchCombination()) return Conflict::program("Search");
    // Each check may be an empty function, and calling one would throw, so it is tested first and
    // an absent check raises no conflict.
    if (checks.menu)
        if (auto title = checks.menu(candidate)) return Conflict::program(*title);
    if (checks.system && checks.system(candidate)) return Conflict{Conflict::Kind::system, {}};
    // Asked last, and only when the caller wants it; check() does.
    if (askElsewhere && checks.elsewhere && checks.elsewhere(candidate)) return Conflict{Conflict::Kind::elsewhere, {}};
    return {};
}

Verdict check(std::string_view name, std::string_view typed, const std::map<std::string, std::string>& current,
              const Checks& checks) {
    if (!isShortcut(name)) return Verdict::refuse({Conflict::Kind::notAShortcut, {}});
    std::string text = trimmed(typed);
    auto parsed = isHotkeyWithModifier(text) ? Accelerator::parse(text) : std::nullopt;
    if (!parsed) return Verdict::refuse({Conflict::Kind::unreadable, {}});
    // parsed holds a value by now, so a missing current entry can't pass as the same. Another
    // spelling that parses equal does, and the stored text then stays as it is.
    if (parsedFor(current, std::string(name)) == parsed) return Verdict::same();
    if (auto found = conflict(*parsed, name, current, checks, true)) return Verdict::refuse(*found);
    return Verdict::accept(text);
}

std::optional<std::string> note(const Conflict& conflict) {
    switch (conflict.kind) {
    case Conflict::Kind::shortcut: {
        // The id stands in for the title when no shortcut has it.
        std::string title = conflict.detail;
        for (const auto& shortcut : shortcuts())
            if (shortcut.id == conflict.detail) title = shortcut.title;
        return "it's set for " + title + ".";
    }
    case Conflict::Kind::program:
        return "Roza uses it.";
    case Conflict::Kind::system:
        return "the desktop uses it.";
    case Conflict::Kind::elsewhere:
        return "another app has it.";
    case Conflict::Kind::notAShortcut:
    case Conflict::Kind::unreadable:
        break;
    }
    return {};
}

std::string refusal(const Conflict& conflict, std::string_view typed) {
    // A kind without a note ends in a plain full stop; a conflict with pasteImage ends in ": it's
    // set for Paste image."
    auto reason = note(conflict);
    return "Couldn't use " + Accelerator::keyText(typed) + (reason ? ": " + *reason : std::string("."));
}

} // namespace roza::ShortcutRules
