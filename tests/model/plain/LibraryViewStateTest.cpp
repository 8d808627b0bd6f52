/*
 * Checks how a library view is read from its saved JSON, when it is written to the preferences,
 * and what clearing takes away. Sort, layout and column count travel through the saved form, while
 * narrowing such as colour, kind or look-alikes belongs to the running view and must stay out of
 * it. The save test works on a real preferences file in a temporary folder with a unique name, and
 * reads that file back after each save.
 */
#include "model/plain/LibraryViewState.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

using namespace roza;
using Fit = LibraryViewState::Fit;

namespace {

// Text that does not decode is read as JSON null, so it takes the same path to the defaults as the
// "null" row.
LibraryViewState readSaved(const std::string& json) {
    auto value = JSONValue::decode(json);
    return LibraryViewState::fromSaved(value ? *value : JSONValue::null());
}

} // namespace

// Each field falls back by itself: "Uniform" is no known layout, yet the sort "name" beside it is
// kept. Numbers for cols are rounded and held between 2 and 10, so 2.4 gives 2, 11 gives 10 and -3
// gives 2. 1e300 does not fit an int and must still end at 10. The string "7" is not taken as a
// number and gives the default 5.
TEST(LibraryViewState, savedFormsReadWithTheirFallbacks) {
    struct Case {
        const char* saved;
        LibrarySort sort;
        Fit layout;
        int cols;
    } cases[] = {
        {"null", LibrarySort::newest, Fit::masonry, 5},
        {R"({"layout":"uniform"})", LibrarySort::newest, Fit::uniform, 5},
        {R"({"sort":"size","layout":"uniform","cols":7})", LibrarySort::newest, Fit::uniform, 7},
        {R"({"sort":"Newest"})", LibrarySort::newest, Fit::masonry, 5},
        {R"({"sort":"name","layout":"Uniform"})", LibrarySort::name, Fit::masonry, 5},
        {R"({"cols":1})", LibrarySort::newest, Fit::masonry, 2},
        {R"({"cols":11})", LibrarySort::newest, Fit::masonry, 10},
        {R"({"cols":-3})", LibrarySort::newest, Fit::masonry, 2},
        {R"({"cols":4.5})", LibrarySort::newest, Fit::masonry, 5},
        {R"({"cols":2.4})", LibrarySort::newest, Fit::masonry, 2},
        {R"({"cols":1e300})", LibrarySort::newest, Fit::masonry, 10},
        {R"({"cols":18446744073709551615})", LibrarySort::newest, Fit::masonry, 10},
        {R"({"cols":"7"})", LibrarySort::newest, Fit::masonry, 5},
        {R"(["sort"])", LibrarySort::newest, Fit::masonry, 5},
    };
    for (const auto& c : cases) {
        LibraryViewState view = readSaved(c.saved);
        EXPECT_EQ(view.sort, c.sort) << c.saved;
        EXPECT_EQ(view.layout, c.layout) << c.saved;
        EXPECT_EQ(view.cols, c.cols) << c.saved;
        // Reading a saved form must leave the narrowing at its defaults, whatever the form holds.
        EXPECT_EQ(view.narrowing(), LibraryViewState().narrowing()) << c.saved;
    }
    // A sort given as a string that is not a known name asks for a rewrite; the number 3 does not.
    EXPECT_TRUE(LibraryViewState::needsRewrite(*JSONValue::decode(R"({"sort":"size"})")));
    EXPECT_TRUE(LibraryViewState::needsRewrite(*JSONValue::decode(R"({"sort":"Newest"})")));
    EXPECT_FALSE(LibraryViewState::needsRewrite(*JSONValue::decode(R"({"sort":3})")));
}

TEST(LibraryViewState, onlyOrderLayoutAndColumnsAreSaved) {
    fs::path folder = fs::temp_directory_path() / ("roza-view-" + uuidString());
    auto prefs = Prefs::open(folder / "prefs.json");
    LibraryViewState before;
    LibraryViewState narrowed = before;
    // Only narrowing differs from the earlier view here, so the save has no difference to write
    // and the file is not even created.
    narrowed.color = "red";
    narrowed.untagged = true;
    narrowed.similar = LookAlike{"a", "A", {"a", "b"}};
    LibraryViewState::saveIfChanged(*prefs, before, narrowed);
    EXPECT_FALSE(fs::exists(folder / "prefs.json")) << "narrowing alone writes nothing";

    // Copied from the narrowed view, so colour, untagged and similar are still set when it is
    // saved. The count of three keys below shows that they were left out.
    LibraryViewState sorted = narrowed;
    sorted.sort = LibrarySort::name;
    sorted.layout = Fit::uniform;
    sorted.cols = 7;
    LibraryViewState::saveIfChanged(*prefs, narrowed, sorted);
    EXPECT_EQ(Prefs::fileContent(folder / "prefs.json").find("native.view")->objectValue()->size(), 3u);
    EXPECT_EQ(readSaved(R"({"sort":"name","layout":"uniform","cols":7})").savedForm(),
              *Prefs::fileContent(folder / "prefs.json").find("native.view"));
    {
        Environment::StandIn snapshot{"ROZA_SNAPSHOT", "/tmp/x.png"};
        LibraryViewState more = sorted;
        more.cols = 3;
        LibraryViewState::saveIfChanged(*prefs, sorted, more);
    }
    EXPECT_EQ(Prefs::fileContent(folder / "prefs.json").find("native.view")->valueForKey("cols")->integerValue(), 7);
    fs::remove_all(folder);
}

TEST(LibraryViewState, clearingKeepsWhatEachClearKeeps) {
    LibraryViewState view;
    view.sort = LibrarySort::oldest;
    view.color = "red";
    view.colorHex = "#ff0000";
    view.kind = "video";
    view.date = "week";
    view.untagged = true;
    view.similar = LookAlike{"a", "A", {"a"}};
    // Clearing the panel resets kind, both colour fields and the date, but keeps untagged and the
    // look-alikes. Kind goes back to the word "all", not to an empty value.
    LibraryViewState panel = view.withoutPanelNarrowing();
    EXPECT_TRUE(panel.untagged);
    EXPECT_TRUE(panel.similar);
    EXPECT_EQ(panel.kind, "all");
    EXPECT_FALSE(panel.color || panel.colorHex || panel.date);
    LibraryViewState all = view.withoutNarrowing();
    EXPECT_EQ(all.narrowing(), LibraryViewState().narrowing());
    // The order is no narrowing, so even the full clear keeps it.
    EXPECT_EQ(all.sort, LibrarySort::oldest);
    EXPECT_EQ(LibraryViewState().withoutPanelNarrowing(), LibraryViewState());
}
