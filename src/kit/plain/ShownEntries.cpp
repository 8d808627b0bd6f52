/*
 * Reads wanted entries from text, holds them against the elements of a tree and words the outcome.
 * parse hands each line to parseOne, shows judges one entry against one element, missing collects
 * the entries that no element satisfies, and verdict turns that answer into lines through
 * describe.
 */
#include "kit/plain/ShownEntries.h"

#include "base/Text.h"

#include <algorithm>
#include <set>

namespace roza::ShownEntries {

namespace {

bool isRoleWord(std::string_view word) {
    const auto& words = roleWords();
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

const std::vector<std::string>& roleWords() {
    static const std::vector<std::string> words = {
        "button", "check",   "radio",   "menuitem", "menu",      "tab",       "tabs",   "field",
        "text",   "heading", "link",    "slider",   "progress",  "list",      "item",   "row",
        "cell",   "image",   "dialog",  "alert",    "window",    "toolbar",   "combo",  "spin",
        "scroll", "tooltip", "notice",  "grip",     "pane",      "group",     "table",  "canvas",
        "tree",   "node",    "menubar", "document", "paragraph", "separator", "client", "statusbar"};
    return words;
}

Wanted parseOne(std::string_view entry) {
    const std::string whole = trimmed(entry);
    const auto colon = whole.find(':');
    // Only an exact role word before the first colon splits the entry: "button:a:b" asks for a
    // button named "a:b", while "Button:Close" stays one text because the case differs.
    if (colon != std::string::npos && isRoleWord(std::string_view(whole).substr(0, colon)))
        return {whole.substr(0, colon), trimmed(std::string_view(whole).substr(colon + 1))};
    return {{}, whole};
}

std::vector<Wanted> parse(std::string_view list) {
    std::vector<Wanted> out;
    while (!list.empty()) {
        const auto end = list.find('\n');
        const std::string line = trimmed(list.substr(0, end));
        if (!line.empty()) out.push_back(parseOne(line));
        if (end == std::string_view::npos) break;
        // Steps over the line feed too, so a list that ends with one leaves nothing to read.
        list.remove_prefix(end + 1);
    }
    return out;
}

bool shows(const Wanted& wanted, const Shown& element) {
    // The value plays no part once a role is given: "field:poster" does not match a field named
    // Search that holds poster.
    if (!wanted.role.empty()) return element.role == wanted.role && element.name == wanted.text;
    // find reports an empty text in any string, so without this an empty entry would match every
    // element.
    if (wanted.text.empty()) return false;
    return element.name.find(wanted.text) != std::string::npos || element.value.find(wanted.text) != std::string::npos;
}

// One element may satisfy several entries, and an entry asked for twice is reported twice when
// missing.
std::vector<Wanted> missing(const std::vector<Wanted>& wanted, const std::vector<Shown>& held) {
    std::vector<Wanted> out;
    for (const Wanted& entry : wanted)
        if (std::none_of(held.begin(), held.end(), [&](const Shown& element) { return shows(entry, element); }))
            out.push_back(entry);
    return out;
}

std::string describe(const Wanted& wanted) {
    return wanted.role.empty() ? "\"" + wanted.text + "\"" : wanted.role + ":" + wanted.text;
}

std::string describe(const Shown& element) {
    std::string out = element.role + " \"" + element.name + "\"";
    if (!element.value.empty() && element.value != element.name) out += " = \"" + element.value + "\"";
    return out;
}

std::vector<std::string> verdict(const std::vector<Wanted>& wanted, const std::vector<Shown>& held) {
    const std::vector<Wanted> absent = missing(wanted, held);
    std::vector<std::string> lines;
    // Also taken when nothing was wanted, which reads "0 of 0:".
    if (absent.empty()) {
        std::string line = "\u2713 " + std::to_string(wanted.size()) + " of " + std::to_string(wanted.size()) + ":";
        for (std::size_t i = 0; i < wanted.size(); ++i) line += (i == 0 ? " " : ", ") + describe(wanted[i]);
        lines.push_back(line);
        return lines;
    }
    for (const Wanted& entry : absent) lines.push_back("\u2717 not shown: " + describe(entry));
    // Sameness is judged on the finished line, so an element whose value repeats its name counts
    // as the same as one with no value.
    std::set<std::string> told;
    for (const Shown& element : held) {
        std::string line = "held: " + describe(element);
        if (told.insert(line).second) lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace roza::ShownEntries
