#pragma once

// What a snapshot run asks its picture to show, judged against what the accessibility tree held as the
// picture was taken. An entry is one line: "Nextcloud" asks for an element whose name or value holds
// that text (a label, a row, a field's typed words); "button:Close" asks for an element of that role
// named exactly that. The role words are the ones `roleWords` lists ("button", "check", "menuitem",
// "text", "field", "heading", ...); an entry whose part before the first colon is none of them is a
// text ("http://a.example/b", "Step 1: Welcome").

#include <string>
#include <string_view>
#include <vector>

namespace roza::ShownEntries {

// One element of the tree: its role word, its name and its value (a field's text, a slider's number).
struct Shown {
    std::string role;
    std::string name;
    std::string value;
    bool operator==(const Shown&) const = default;
};

struct Wanted {
    std::string role; // empty: any element's name or value holds `text`
    std::string text;
    bool operator==(const Wanted&) const = default;
};

// The role words an entry may start with, in the order the tree's roles are named.
const std::vector<std::string>& roleWords();

// The entries of a list written one a line (blank lines and surrounding spaces dropped).
std::vector<Wanted> parse(std::string_view list);
Wanted parseOne(std::string_view entry);

bool shows(const Wanted& wanted, const Shown& element);
// The entries none of `held` shows, in the order they were asked for.
std::vector<Wanted> missing(const std::vector<Wanted>& wanted, const std::vector<Shown>& held);

// As the run's lines write them: `button:Close`, `"Nextcloud"`; `button "Close"`,
// `field "Search" = "poster"`.
std::string describe(const Wanted& wanted);
std::string describe(const Shown& element);

// What a run says of its pictures, one line each: "✓ <n> of <n>: <entries>" when `held` shows them all;
// else "✗ not shown: <entry>" for each missing one, then "held: <element>" for each element held
// (the same element once).
std::vector<std::string> verdict(const std::vector<Wanted>& wanted, const std::vector<Shown>& held);

} // namespace roza::ShownEntries
