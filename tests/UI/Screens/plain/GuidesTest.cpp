/*
 * Pins down the logic behind the tour, What's New and tip screens without opening a window. Tour
 * and pager tests step one object through a sequence, so each expectation there depends on the
 * calls above it. What's New pages and tips are computed from values passed in: a release note, a
 * glyph test, JSON preferences. Picture and clip lookups run against paths alone, against a
 * throw-away folder that is filled step by step, or against the program's own Resources folder,
 * where the dark clips are decoded and measured.
 */
#include "UI/Screens/plain/Guides.h"
#include "base/Digest.h"
#include "platform/Picture.h"
#include "platform/VideoProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace roza;
namespace fs = std::filesystem;

namespace {

JSONValue strings(std::initializer_list<const char*> items) {
    JSONValue::Array out;
    for (const char* item : items) out.push_back(JSONValue::string(item));
    return JSONValue::array(std::move(out));
}

// Builds a note whose changes are numbered from 1, each with a bold lead: "**Change 1:** line".
// The headline stays empty, and there may be fewer icons than changes, which the fallback icon
// test needs.
ReleaseNote noteWith(int changes, std::vector<std::string> icons = {}) {
    ReleaseNote note;
    note.version = "1.5.0";
    for (int i = 0; i < changes; ++i) note.changes.push_back("**Change " + std::to_string(i + 1) + ":** line");
    note.icons = std::move(icons);
    return note;
}

// Plays the part of the icon set. Names other than these two count as unknown, so a page asking
// for one has to fall back to "sparkle".
const auto knownGlyphs = [](std::string_view name) { return name == "search" || name == "image"; };

// A throw-away resource folder.
struct Resources {
    // The uuid gives each instance a folder of its own, so tests running side by side do not see
    // or delete each other's files.
    fs::path root = fs::temp_directory_path() / ("roza-resources-" + uuidString());
    Resources() { fs::create_directories(root); }
    ~Resources() { fs::remove_all(root); }
    void add(const std::string& path) {
        // An output stream creates a file but no folders, so the parents of a path like
        // "tour/capture.png" have to exist first.
        fs::create_directories((root / path).parent_path());
        // One letter is no real picture or clip, so the lookups tested with these files must go by
        // name and place, not by content. The temporary stream closes at the end of the statement,
        // before the next lookup.
        std::ofstream(root / path) << "x";
    }
};

} // namespace

TEST(TourState, PagingStaysInsideThePages) {
    TourState tour(TourPage::all(), 0);
    EXPECT_TRUE(tour.isFirst());
    EXPECT_FALSE(tour.isLast());
    // A step that cannot be taken answers false and leaves the index where it was; next() on the
    // last page does the same.
    EXPECT_FALSE(tour.back());
    EXPECT_EQ(tour.index(), 0);
    EXPECT_TRUE(tour.next());
    EXPECT_EQ(tour.page().id, "capture");
    EXPECT_FALSE(tour.isFirst());
    EXPECT_TRUE(tour.go(5));
    EXPECT_EQ(tour.page().id, "ai");
    EXPECT_TRUE(tour.forward());
    // A target past the end is clamped and still counts as a move: from page 5, go(99) lands on 6,
    // the last of seven.
    EXPECT_TRUE(tour.go(99));
    EXPECT_EQ(tour.index(), 6);
    EXPECT_TRUE(tour.isLast());
    EXPECT_FALSE(tour.next());
    EXPECT_EQ(tour.index(), 6);
    // The direction follows the indexes: 6 to 0 is backward, while the jump from 1 to 5 above was
    // forward.
    EXPECT_TRUE(tour.go(0));
    EXPECT_FALSE(tour.forward());
    // The page already shown changes nothing, not even the direction.
    EXPECT_FALSE(tour.go(0));
    EXPECT_FALSE(tour.forward());
    // The starting page is clamped like a jump: 3 is kept, -4 becomes 0 ("drop") and 40 becomes 6
    // ("backup").
    for (auto [start, id] : {std::pair{3, "imports"}, std::pair{-4, "drop"}, std::pair{40, "backup"}})
        EXPECT_EQ(TourState(TourPage::all(), start).page().id, id) << start;
}

TEST(TourState, TheTableAndPagesById) {
    const auto& pages = TourPage::all();
    ASSERT_EQ(pages.size(), 7u);
    std::set<std::string> ids, titles, accents, lines;
    for (const TourPage& page : pages) {
        ids.insert(page.id);
        titles.insert(page.title);
        accents.insert(page.accent);
        lines.insert(page.line);
    }
    // A set drops duplicates, so two pages sharing an id, title, accent or line would leave six
    // entries here instead of seven.
    EXPECT_EQ(ids.size(), 7u);
    EXPECT_EQ(titles.size(), 7u);
    EXPECT_EQ(accents.size(), 7u);
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(TourPage::indexOf("backup"), 6);
    EXPECT_EQ(TourPage::indexOf("drop"), 0);
    // An unknown id answers 0, the same as "drop", so a caller cannot tell the two apart from the
    // index.
    EXPECT_EQ(TourPage::indexOf("nowhere"), 0);
}

// The capture page promises a shortcut only where the session lets a program take keys in other
// apps; elsewhere it names the File menu, and the tray where one shows. No other page changes.
TEST(TourState, TheCapturePageSaysHowThisSessionCaptures) {
    // All four combinations are listed. With keys available the tray makes no difference, which is
    // why the first two lines are equal.
    struct Case {
        bool keys, tray;
        const char* line;
    } cases[] = {
        {true, true, "Capture an area, a window or the whole screen from any app with one shortcut."},
        {true, false, "Capture an area, a window or the whole screen from any app with one shortcut."},
        {false, true, "Capture an area or the whole screen from the tray or Roza's File menu."},
        {false, false, "Capture an area or the whole screen from Roza's File menu."},
    };
    for (const Case& c : cases) {
        const auto& pages = TourPage::all(c.keys, c.tray);
        // Stops the test before pages are read by index, as a shorter table would be read past its
        // end.
        ASSERT_EQ(pages.size(), 7u);
        EXPECT_EQ(pages[std::size_t(TourPage::indexOf("capture"))].line, c.line) << c.keys << c.tray;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].id != "capture") {
                EXPECT_EQ(pages[i].line, TourPage::all()[i].line) << pages[i].id;
            }
    }
}

// The share of a picture's pixels that are light grey (the light look's ground, 237, or Qt's own).
double lightGreyShare(const Picture::Pixels& picture) {
    std::size_t light = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.pixel(x, y);
            const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
            if (low >= 200 && high - low <= 24) ++light;
        }
    // Width becomes a double before the multiplication, so the product cannot overflow an int.
    return double(light) / (double(picture.width) * picture.height);
}

// The tour's clips for the dark look, and the tip's still of one, are dark throughout: filmed from the
// program's own window in the dark look, they show its dark grid and menu row, no light ground of the
// light look's or of Qt's own style between the cards. A clip's first picture is read: each starts on
// the window.
TEST(TourState, TheDarkLooksClipsShowNoLightGround) {
    const fs::path resources = fs::path(ROZA_TEST_DATA) / ".." / ".." / "Resources";
    int clips = 0;
    for (const TourPage& page : TourPage::all()) {
        const auto clip = tourMediaPath(resources, page.id, true, "mp4");
        // Asking for the dark look can still return a clip without "-dark." in its name, since the
        // lookup falls back to a plain one. Such pages are skipped, because the rule concerns dark
        // clips.
        if (!clip || clip->filename().string().find("-dark.") == std::string::npos) continue;
        ++clips;
        const auto first = VideoProbe::firstPicture(*clip, 424);
        ASSERT_TRUE(first) << clip->string();
        // Under 3 in 100 pixels may be light grey, which leaves room for small light details but
        // not for a light ground.
        EXPECT_LT(lightGreyShare(*first), 0.03) << page.id << ": " << lightGreyShare(*first) * 100 << "% light grey";
    }
    // Pages without a dark clip are skipped above, so with no clips found the loop would pass
    // without measuring anything. This count prevents that.
    EXPECT_GE(clips, 3);
    const auto still = Picture::decode(resources / "tips" / "drop-window-dark.png");
    ASSERT_TRUE(still);
    EXPECT_LT(lightGreyShare(*still), 0.03) << "the tip's still: " << lightGreyShare(*still) * 100 << "% light grey";
}

TEST(WhatsNew, PagesFromTheNote) {
    // Icons are matched to changes by position. The third change has no icon of its own and gets
    // "sparkle", as does a change whose icon name the glyph test rejects.
    const auto three = whatsNewPages(noteWith(3, {"search", "image"}), "1.5.0", knownGlyphs);
    ASSERT_EQ(three.size(), 3u);
    // "**Change 1:** line" splits into its bold lead, without the colon, and the rest with a
    // capital first letter.
    EXPECT_EQ(three[0], (WhatsNewPage{"Change 1", "Line", "search"}));
    EXPECT_EQ(three[1].icon, "image");
    EXPECT_EQ(three[2].icon, "sparkle");
    EXPECT_EQ(whatsNewPages(noteWith(1, {"no-such-glyph"}), "1.5.0", knownGlyphs)[0].icon, "sparkle");
    // Ten changes are cut to seven pages.
    EXPECT_EQ(whatsNewPages(noteWith(10), "1.5.0", knownGlyphs).size(), 7u);

    // There is a page to show even with nothing to tell. Without a note its line is made from the
    // version passed in; a note without changes gives its headline instead.
    const auto none = whatsNewPages(std::nullopt, "1.5.0", knownGlyphs);
    EXPECT_EQ(none, (std::vector<WhatsNewPage>{{"You're up to date", "Roza 1.5.0", "sparkle"}}));
    ReleaseNote bare;
    bare.version = "1.5.0";
    bare.headline = "Ready";
    EXPECT_EQ(whatsNewPages(bare, "1.5.0", knownGlyphs),
              (std::vector<WhatsNewPage>{{"You're up to date", "Ready", "sparkle"}}));
}

TEST(WhatsNew, ThePagerOnlyGoesForward) {
    // The start is clamped to the pages there are: 9 of 3 becomes index 2, and -1 becomes 0. A
    // pager over no pages counts one, so it still has a page to stand on.
    EXPECT_EQ(WhatsNewPager(3, 9).index(), 2);
    EXPECT_EQ(WhatsNewPager(3, -1).index(), 0);
    EXPECT_EQ(WhatsNewPager(0, 0).count(), 1);
    WhatsNewPager pager(3, 0);
    EXPECT_FALSE(pager.onLast());
    EXPECT_TRUE(pager.next());
    EXPECT_TRUE(pager.next());
    EXPECT_TRUE(pager.onLast());
    EXPECT_FALSE(pager.next());
    EXPECT_EQ(pager.index(), 2);
}

TEST(WhatsNew, PictureNames) {
    const fs::path folder("/releases");
    // The page index counts from 0 but the file name from 1, so index 0 looks for "1.5.0-1". The
    // png comes before the jpg, and the picture for the whole release has no page number.
    EXPECT_EQ(pagePictureCandidates(folder, "1.5.0", 0),
              (std::vector<fs::path>{"/releases/1.5.0-1.png", "/releases/1.5.0-1.jpg"}));
    EXPECT_EQ(releasePictureCandidates(folder, "1.5.0"),
              (std::vector<fs::path>{"/releases/1.5.0.png", "/releases/1.5.0.jpg"}));
}

TEST(Tips, TheNextTipAndTheSeenList) {
    const JSONValue yes = JSONValue::boolean(true), no = JSONValue::boolean(false), absent;
    const auto& table = Tip::all(true);
    // The second and third values must both be a real boolean true. An absent value, false and the
    // string "true" each hold the tip back.
    EXPECT_FALSE(Tip::next(absent, yes, absent, table));
    EXPECT_FALSE(Tip::next(absent, no, yes, table));
    EXPECT_FALSE(Tip::next(absent, JSONValue::string("true"), yes, table));
    ASSERT_TRUE(Tip::next(absent, yes, yes, table));
    EXPECT_EQ(Tip::next(absent, yes, yes, table)->id, "drop-box");
    EXPECT_EQ(Tip::next(absent, yes, yes, table)->tourPage, "drop");

    const JSONValue seen = Tip::markingSeen("drop-box", absent);
    EXPECT_EQ(seen, strings({"drop-box"}));
    // Once "drop-box" is seen nothing else comes up, and marking it again adds no second entry.
    EXPECT_FALSE(Tip::next(seen, yes, yes, table));
    EXPECT_EQ(Tip::markingSeen("drop-box", seen), strings({"drop-box"}));

    // A list with a stray number is still read for its strings, so "drop-box" after the 3 counts
    // as seen. Marking writes the strings back in their order with the new id last, and the 3 is
    // gone.
    JSONValue::Array mixed{JSONValue::string("x"), JSONValue::integer(3), JSONValue::string("drop-box")};
    const JSONValue odd = JSONValue::array(mixed);
    EXPECT_FALSE(Tip::next(odd, yes, yes, table));
    EXPECT_EQ(Tip::markingSeen("y", odd), strings({"x", "drop-box", "y"}));
    // A seen list of the wrong kind reads as empty.
    EXPECT_TRUE(Tip::seenIDs(JSONValue::string("drop-box")).empty());
    EXPECT_EQ(Tip::markingSeen("y", JSONValue::object({})), strings({"y"}));
}

// Where no drop spot comes at the top of the screen (Wayland), the tip is the same tip, seen once for
// both, picturing a drop on the window; its picture is among the resources.
TEST(Tips, WithoutTheDropSpotTheTipPicturesADropOnTheWindow) {
    ASSERT_EQ(Tip::all(false).size(), Tip::all(true).size());
    const Tip& windowOnly = Tip::all(false).front();
    EXPECT_EQ(windowOnly.id, Tip::all(true).front().id);
    EXPECT_EQ(windowOnly.picture, "drop-window");
    EXPECT_EQ(windowOnly.line, "Drag anything onto Roza's window and it is saved at once.");
    EXPECT_EQ(windowOnly.title.find("Drop box"), std::string::npos);
    // Where the drop spot comes, the tip of the Drop box and its picture send the drag there.
    const Tip& dropSpot = Tip::all(true).front();
    EXPECT_EQ(dropSpot.title, "New: the Drop box");
    EXPECT_EQ(dropSpot.picture, "drop-box");
    EXPECT_EQ(dropSpot.line, "Drag anything to the spot that opens at the top of the screen and it is saved at once.");
    // The first candidate must exist for both looks, so neither has to fall back to a later name.
    for (const bool dark : {false, true})
        EXPECT_TRUE(fs::is_regular_file(
            tipPictureCandidates(fs::path(ROZA_TEST_DATA) / ".." / ".." / "Resources", windowOnly.picture, dark)
                .front()));
}

// The order of the steps matters, as each added file changes the next answer. A plain picture
// serves the dark look until a dark one appears; the light look goes on using the plain one.
TEST(TourMedia, LookupOverAResourceFolder) {
    Resources resources;
    const fs::path& root = resources.root;
    EXPECT_FALSE(tourMediaPath(root, "capture", true, "png"));
    resources.add("tour/capture.png");
    EXPECT_EQ(tourMediaPath(root, "capture", true, "png"), root / "tour/capture.png");
    resources.add("tour/capture-dark.png");
    EXPECT_EQ(tourMediaPath(root, "capture", true, "png"), root / "tour/capture-dark.png");
    EXPECT_EQ(tourMediaPath(root, "capture", false, "png"), root / "tour/capture.png");
    // Only the drop page borrows the drop style's clip.
    resources.add("drop-styles/drop-box-light.mp4");
    resources.add("drop-styles/drop-box-dark.mp4");
    // A decoy: it has the right name in the borrowed folder, yet the capture page's clip lookup
    // below must still find nothing.
    resources.add("drop-styles/capture-light.mp4");
    EXPECT_EQ(tourMediaPath(root, "drop", false, "mp4"), root / "drop-styles/drop-box-light.mp4");
    EXPECT_EQ(tourMediaPath(root, "drop", true, "mp4"), root / "drop-styles/drop-box-dark.mp4");
    EXPECT_FALSE(tourMediaPath(root, "capture", false, "mp4"));
    EXPECT_FALSE(tourMediaPath(fs::path(), "drop", false, "mp4"));
}

TEST(TipPicture, CandidatesInOrder) {
    const fs::path root("/r");
    // The list is built from names alone, so "/r" need not exist. The look's own picture comes
    // first, then the plain one, then the drop style's.
    EXPECT_EQ(tipPictureCandidates(root, "drop-box", true),
              (std::vector<fs::path>{"/r/tips/drop-box-dark.png", "/r/tips/drop-box.png",
                                     "/r/drop-styles/drop-box-dark.png"}));
    EXPECT_EQ(tipPictureCandidates(root, "drop-box", false)[0], fs::path("/r/tips/drop-box-light.png"));
}
