/*
 * Checks how the rows of a library chooser are worked out from plain values, along with the edits
 * to the stored list, the cut of long names and the look of the pill. The helpers build an Inputs
 * by hand, with a folder check that answers from a set, so no case needs a real folder. Most list
 * cases start from the same current library, change one or two fields and compare the rows as
 * "name@path" strings, where the order counts too.
 */
#include "UI/Sidebar/plain/LibraryChoices.h"

#include <gtest/gtest.h>

#include <set>

namespace roza {
namespace {

using LibraryChoices::Inputs;

// An argument left out leaves its key out of the object, which is a different case from an empty
// string: the first test expects a different name for each. The path is any JSON value, so a wrong
// type can be tried.
JSONValue entry(std::optional<std::string> name, std::optional<JSONValue> path) {
    JSONObject object;
    if (name) object.set("name", JSONValue::string(*name));
    if (path) object.set("path", *path);
    return JSONValue::object(std::move(object));
}

JSONValue text(const char* value) { return JSONValue::string(value); }

// The folder check holds its own copy of the missing set, because it is called after this function
// has returned. It compares whole path strings, so a missing folder must be spelled just as the
// code under test asks for it.
Inputs writable(JSONValue::Array libraries, std::set<std::string> missing = {}) {
    Inputs inputs;
    inputs.current = KnownLibrary{"Work", "/home/me/Work", "ROZA_LIBRARY"};
    inputs.libraries = JSONValue::array(std::move(libraries));
    inputs.exists = [missing](const std::filesystem::path& folder) { return !missing.count(folder.string()); };
    return inputs;
}

std::vector<std::string> names(const std::vector<LibraryChoice>& list) {
    std::vector<std::string> out;
    for (const LibraryChoice& choice : list) out.push_back(choice.name + "@" + choice.path.string());
    return out;
}

// Nine entries give three rows after the current one. The listed Work folder joins the current
// row, which keeps its own name, and "/home/me/Photos/" is the same folder as the Photos row
// before it. An absent name falls back to the folder's last part, "Lib", while an empty name stays
// empty. The last four entries have no usable path and are dropped.
TEST(LibraryChoicesTest, CurrentFirstAndOnceThenTheListOnePerFolder) {
    const auto list = LibraryChoices::choices(writable(
        {
            entry("Old name of Work", text("/home/me/Work")),
            entry("Photos", text("/home/me/Photos")),
            entry("Photos again", text("/home/me/Photos/")),
            entry(std::nullopt, text("/Volumes/Gone/Lib")),
            entry("", text("/home/me/Blank")),
            entry("No path", std::nullopt),
            entry("Empty path", text("")),
            entry("Numeric path", JSONValue::integer(3)),
            text("/home/me/bare"),
        },
        {"/Volumes/Gone/Lib"}));
    EXPECT_EQ(names(list), (std::vector<std::string>{"Work@/home/me/Work", "Photos@/home/me/Photos",
                                                     "Lib@/Volumes/Gone/Lib", "@/home/me/Blank"}));
    EXPECT_TRUE(list[0].isCurrent);
    EXPECT_FALSE(list[1].isCurrent);
    // A folder that cannot be found keeps its row and is only marked.
    EXPECT_FALSE(list[2].exists);
    EXPECT_TRUE(list[1].exists);
    for (const LibraryChoice& choice : list) EXPECT_FALSE(choice.isTodays);
}

TEST(LibraryChoicesTest, ACurrentLibraryHeldWithATrailingSlashOrADotIsOneRowAndTheCurrentOne) {
    for (const char* held : {"/home/me/Work/", "/home/me/./Work"}) {
        Inputs inputs =
            writable({entry("Work listed", text("/home/me/Work")), entry("Photos", text("/home/me/Photos"))});
        inputs.current->path = held;
        const auto list = LibraryChoices::choices(inputs);
        // The row shows the tidied path, not the spelling that was held.
        EXPECT_EQ(names(list), (std::vector<std::string>{"Work@/home/me/Work", "Photos@/home/me/Photos"})) << held;
        ASSERT_FALSE(list.empty());
        EXPECT_TRUE(list[0].isCurrent) << held;

        // A read-only window finds it among today's libraries and keeps it in its place there.
        inputs.canWrite = false;
        inputs.todaysForList = {KnownLibrary{"A", "/a", "Roza"}, KnownLibrary{"Work here", "/home/me/Work", "Roza"}};
        const auto readOnly = LibraryChoices::choices(inputs);
        EXPECT_EQ(names(readOnly), (std::vector<std::string>{"A@/a", "Work here@/home/me/Work"})) << held;
        ASSERT_EQ(readOnly.size(), 2u);
        EXPECT_TRUE(readOnly[1].isCurrent) << held;
    }
}

// A filled list does not help: without a current library there are no rows at all.
TEST(LibraryChoicesTest, NoCurrentLibraryIsAnEmptyList) {
    Inputs inputs = writable({entry("Photos", text("/home/me/Photos"))});
    inputs.current.reset();
    EXPECT_TRUE(LibraryChoices::choices(inputs).empty());
}

TEST(LibraryChoicesTest, TodaysLibrariesAreMarkedAndAReadOnlyWindowListsThemWithTheCurrentFirst) {
    Inputs inputs = writable({entry("Photos", text("/home/me/Photos"))});
    inputs.todays = {KnownLibrary{"Photos", "/home/me/Photos", "Roza"}};
    auto list = LibraryChoices::choices(inputs);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[1].isTodays);
    EXPECT_FALSE(list[0].isTodays);

    // The native flavour's window on a library of its own: the current one, then today's in order.
    inputs.canWrite = false;
    inputs.todaysForList = {KnownLibrary{"A", "/a", "Roza"}, KnownLibrary{"B", "/b", "Roza"}};
    // Photos, from the stored list, is gone: a read-only window draws only on the current library
    // and todaysForList.
    EXPECT_EQ(names(LibraryChoices::choices(inputs)), (std::vector<std::string>{"Work@/home/me/Work", "A@/a", "B@/b"}));
    // ... and when the current library is one of them it keeps its place.
    inputs.todaysForList.push_back(KnownLibrary{"Work here", "/home/me/Work", "Roza"});
    EXPECT_EQ(names(LibraryChoices::choices(inputs)),
              (std::vector<std::string>{"A@/a", "B@/b", "Work here@/home/me/Work"}));
}

TEST(LibraryChoicesTest, MenuTitleMarksACutName) {
    const std::string letters45(45, 'a');
    EXPECT_EQ(LibraryChoices::menuTitle(letters45), std::string(40, 'a') + "…");
    // Trimming counts as a cut as well: the mark appears when the title differs from the full
    // name, whatever its length.
    EXPECT_EQ(LibraryChoices::menuTitle(" Work "), "Work…");
    EXPECT_EQ(LibraryChoices::menuTitle("Work"), "Work");
    EXPECT_EQ(LibraryChoices::menuTitle(std::string(40, 'b')), std::string(40, 'b'));
}

TEST(LibraryChoicesTest, RenameRemoveAndAddEditTheListByExactPath) {
    const JSONValue::Array list{entry("A", text("/a")), text("bare"), entry("Number", JSONValue::integer(7)),
                                entry("A twice", text("/a"))};
    const JSONValue::Array renamed = LibraryChoices::renamed(list, "/a", "New");
    // Only the first entry with the path is renamed; the second "/a" keeps its name.
    EXPECT_EQ(*renamed[0].valueForKey("name")->stringValue(), "New");
    EXPECT_EQ(*renamed[3].valueForKey("name")->stringValue(), "A twice");
    // Renaming a path that is not listed appends an entry for it, so four entries become five.
    const JSONValue::Array appended = LibraryChoices::renamed(list, "/b", "B");
    ASSERT_EQ(appended.size(), 5u);
    EXPECT_EQ(*appended[4].valueForKey("path")->stringValue(), "/b");

    // Removal, unlike renaming, takes out both entries for "/a". Entries that are not libraries,
    // the bare string and the numeric path, pass through untouched.
    const JSONValue::Array kept = LibraryChoices::without(list, "/a");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(*kept[0].stringValue(), "bare");

    // A path already listed is not added twice, even under another name.
    EXPECT_EQ(LibraryChoices::adding(list, "Other", "/a").size(), 4u);
    EXPECT_EQ(LibraryChoices::adding(list, "C", "/c").size(), 5u);
    EXPECT_TRUE(LibraryChoices::librariesOf(JSONValue::object({})).empty());
}

TEST(LibraryChoicesTest, TheNameFieldKeepsFortyCharactersAsTyped) {
    struct Case {
        std::string typed;
        // The text the field should be set to, or nullopt where the typed text may stand.
        std::optional<std::string> field;
    };
    const std::string combining = "e\u0301"; // one character of two scalars
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += combining;
    // Leading spaces count towards the forty, so two spaces leave room for 38 letters, and nothing
    // is trimmed while typing.
    const std::vector<Case> cases{
        {std::string(50, 'x'), std::string(40, 'x')},
        {"  " + std::string(45, 'y'), "  " + std::string(38, 'y')},
        {"  short  ", std::nullopt},
        {std::string(40, 'z'), std::nullopt},
        {forty, std::nullopt}, // 80 scalars but 40 characters: never cut by the field
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryChoices::limitLength(c.typed), c.field) << c.typed;
}

TEST(LibraryChoicesTest, AnOpenMenuShowsThePillAtRest) {
    using S = LibraryChoices::PillSurface;
    // The second argument is the open menu, which overrides both the press (first) and the hover
    // (third).
    EXPECT_EQ(LibraryChoices::pillSurface(true, true, true), S::rest);
    EXPECT_EQ(LibraryChoices::pillSurface(true, false, false), S::pressed);
    EXPECT_EQ(LibraryChoices::pillSurface(false, false, true), S::hover);
    EXPECT_EQ(LibraryChoices::pillSurface(false, true, true), S::rest);
    EXPECT_EQ(LibraryChoices::pillSurface(false, false, false), S::rest);
}

} // namespace
} // namespace roza
