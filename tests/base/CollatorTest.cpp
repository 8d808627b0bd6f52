/*
 * Checks which locale the collator takes from the environment, and that the order it opens follows
 * that locale. Both tests put their variables in place with scoped overrides and then ask
 * Collator::userLocale for the name.
 */
#include "base/Collator.h"
#include "base/Environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace roza;

namespace {

// One environment and the locale name expected from it. A field without a value stands for an
// unset variable, which is a different state from one set to an empty text.
struct LocaleCase {
    std::optional<std::string> language, all, messages, collate, lang;
    std::string expected;
};

} // namespace

TEST(Collator, theSortOrderFollowsLcAllThenLcCollateThenLang) {
    const std::optional<std::string> unset;
    const LocaleCase cases[] = {
        {unset, unset, unset, unset, unset, "en-US"},
        {unset, unset, unset, unset, "de_CH.UTF-8", "de-CH"},
        {unset, unset, unset, "sv_SE.UTF-8", "de_CH.UTF-8", "sv-SE"},
        {unset, "fr_FR.UTF-8", unset, "sv_SE.UTF-8", "de_CH.UTF-8", "fr-FR"},
        // The language of messages is not the order of names.
        {"ja:en", unset, "ja_JP.UTF-8", "sv_SE.UTF-8", "de_CH.UTF-8", "sv-SE"},
        {"ja:en", unset, "ja_JP.UTF-8", unset, unset, "en-US"},
        // An empty variable counts as unset.
        {unset, "", unset, "", "nb_NO.UTF-8", "nb-NO"},
        // The first one set decides, even when it names no language.
        {unset, "C.UTF-8", unset, "sv_SE.UTF-8", unset, "en-US"},
        {unset, unset, unset, "POSIX", "de_DE.UTF-8", "en-US"},
        {unset, unset, unset, "ca_ES@valencia", unset, "ca-ES"},
        {unset, unset, unset, "tr", unset, "tr"},
    };
    for (const LocaleCase& row : cases) {
        // All five are set or unset in each round, so neither the machine running the tests nor
        // the row before decides the result. They are undone at the end of the round.
        Environment::Override language("LANGUAGE", row.language);
        Environment::Override all("LC_ALL", row.all);
        Environment::Override messages("LC_MESSAGES", row.messages);
        Environment::Override collate("LC_COLLATE", row.collate);
        Environment::Override lang("LANG", row.lang);
        EXPECT_EQ(Collator::userLocale(), row.expected)
            << "LC_ALL=" << row.all.value_or("-") << " LC_COLLATE=" << row.collate.value_or("-")
            << " LANG=" << row.lang.value_or("-");
    }
}

TEST(Collator, theUserLocaleSortsNamesItsWay) {
    // Swedish puts "ä" after "z"; German sorts it with "a".
    Environment::Override all("LC_ALL", std::nullopt);
    Environment::Override lang("LANG", "de_DE.UTF-8");
    {
        Environment::Override collate("LC_COLLATE", "sv_SE.UTF-8");
        EXPECT_GT(Collator::open(Collator::userLocale()).compare("ä", "z"), 0);
    }
    // The scope above has put back whatever LC_COLLATE was before, so it is unset here to let LANG
    // decide.
    Environment::Override collate("LC_COLLATE", std::nullopt);
    EXPECT_LT(Collator::open(Collator::userLocale()).compare("ä", "z"), 0);
}
