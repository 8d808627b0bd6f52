/*
 * Follows a list of wanted entries from text to verdict: parse reads lines into role and text
 * pairs, shows decides whether one element on screen satisfies one entry, and verdict reports a
 * whole list against the elements held. An empty role means the entry is plain text.
 */
#include "kit/plain/ShownEntries.h"

#include <gtest/gtest.h>

using namespace roza;
using ShownEntries::Shown;
using ShownEntries::Wanted;

namespace {

TEST(ShownEntriesTest, ReadsOneEntryALineARoleOnlyWhereItIsARoleWord) {
    const std::vector<Wanted> read = ShownEntries::parse("  Nextcloud \n\nbutton:Close\nmenuitem: Choose Folder…\n"
                                                         "http://public.example/a\nStep 1: Welcome\n:colon\n");
    // A colon splits a line only after a role word, so the address, the step title and the line
    // starting with a colon stay whole. Spaces around a line and after the role's colon are
    // dropped.
    const std::vector<Wanted> want = {
        {"", "Nextcloud"},       {"button", "Close"}, {"menuitem", "Choose Folder…"}, {"", "http://public.example/a"},
        {"", "Step 1: Welcome"}, {"", ":colon"}};
    EXPECT_EQ(read, want);
    EXPECT_TRUE(ShownEntries::parse(" \n \n").empty());
}

TEST(ShownEntriesTest, ATextIsInANameOrValueARoleEntryIsTheWholeNameOfThatRole) {
    const Shown close{"button", "Close", ""};
    // The only element with a value, so it can tell a match in the name from one in the value.
    const Shown field{"field", "Search", "poster"};
    const Shown label{"text", "Synced with Nextcloud today", ""};
    struct Case {
        Wanted wanted;
        Shown element;
        bool shows;
    };
    const std::vector<Case> cases = {
        {{"", "Nextcloud"}, label, true},  // within a longer text
        {{"", "nextcloud"}, label, false}, // the case counts
        {{"", "poster"}, field, true},     // a field's typed words
        {{"", "Close"}, close, true},
        {{"button", "Close"}, close, true},
        {{"button", "Clos"}, close, false},  // a role entry is the whole name
        {{"text", "Close"}, close, false},   // of that role
        {{"field", "poster"}, field, false}, // a role entry reads the name, not the value
        {{"", ""}, close, false},            // an empty text shows nowhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShownEntries::describe(c.wanted) + " in " + ShownEntries::describe(c.element));
        EXPECT_EQ(ShownEntries::shows(c.wanted, c.element), c.shows);
    }
}

TEST(ShownEntriesTest, TheVerdictNamesEveryMissingEntryThenWhatWasHeldOnce) {
    const std::vector<Shown> held = {
        {"menuitem", "Nextcloud", ""}, {"field", "Search", "poster"}, {"menuitem", "Nextcloud", ""}};
    EXPECT_EQ(ShownEntries::verdict({{"", "Nextcloud"}, {"", "poster"}}, held),
              std::vector<std::string>{"✓ 2 of 2: \"Nextcloud\", \"poster\""});
    // One miss replaces the count line: the missing entries come in the order wanted, and the
    // repeated menu item is listed once.
    EXPECT_EQ(ShownEntries::verdict({{"", "Syncthing"}, {"", "Nextcloud"}, {"button", "Close"}}, held),
              (std::vector<std::string>{"✗ not shown: \"Syncthing\"", "✗ not shown: button:Close",
                                        "held: menuitem \"Nextcloud\"", "held: field \"Search\" = \"poster\""}));
    EXPECT_EQ(ShownEntries::verdict({{"", "Anything"}}, {}), std::vector<std::string>{"✗ not shown: \"Anything\""});
}

} // namespace
