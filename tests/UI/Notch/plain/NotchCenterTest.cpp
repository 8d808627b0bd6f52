#include "UI/Notch/plain/NotchCenter.h"

#include "base/Digest.h"
#include "base/MainActor.h"
#include "bridge/CaptureCommands.h"
#include "intake/PendingSaves.h"
#include "library/LibraryStore.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace roza {
namespace {

using Kind = NotchMessage::Kind;

// A centre on a virtual clock and preferences of its own, counting what it asks of the program.
struct NotchFixture : ::testing::Test {
    VirtualClock clock;
    fs::path home = fs::temp_directory_path() / ("roza-notch-" + uuidString());
    std::shared_ptr<Prefs> prefs = Prefs::open(home / "prefs.json");
    std::vector<std::pair<fs::path, std::string>> removed;
    std::vector<std::function<void(bool)>> removals; // answer each removal as it went
    std::vector<std::string> errors;                 // the error toasts
    // A laptop screen with a 24-point bar and a wider one to its right.
    std::vector<NotchRules::Frame> screens{{0, 0, 1512, 982}, {1512, 0, 1920, 1080}};
    int reloads = 0;
    int badge = 0;
    std::unique_ptr<NotchCenter> center;

    NotchFixture() {
        NotchCenter::Services services;
        services.after = clock.afterFunction();
        services.prefs = [this] { return prefs; };
        services.removeSaved = [this](const fs::path& root, const std::string& id, std::function<void(bool)> done) {
            removed.emplace_back(root, id);
            removals.push_back(std::move(done));
        };
        services.errorToast = [this](const std::string& text) { errors.push_back(text); };
        services.screenFrameContaining = [this](const NotchRules::Frame& rect) -> std::optional<NotchRules::Frame> {
            for (const auto& screen : screens)
                if (NotchRules::contains(screen, rect)) return screen;
            return std::nullopt;
        };
        services.mainScreen = [this]() -> std::optional<NotchRules::Frame> { return screens.front(); };
        services.reload = [this] { ++reloads; };
        services.bumpBadge = [this](int count) { badge += count; };
        services.reduceMotion = [] { return false; };
        center = std::make_unique<NotchCenter>(std::move(services));
    }
    ~NotchFixture() override {
        center.reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    static LibraryItem item(std::string kind, std::string title, std::optional<std::string> board = std::nullopt) {
        LibraryItem made;
        made.id = "item-1";
        made.kind = std::move(kind);
        made.title = std::move(title);
        made.folder = std::move(board);
        return made;
    }
    void after(double seconds) { clock.runUntil(clock.now + seconds); }
    std::string shownTitle() const { return center->message() ? center->message()->title : "none"; }
};

TEST_F(NotchFixture, ASaveShowsItsTitleAndWhereItWentFor4point2Seconds) {
    center->showSaved(item("image", "Poster", "Posters"), "/lib");
    ASSERT_TRUE(center->message());
    const NotchMessage& shown = *center->message();
    EXPECT_EQ(shown.kind, Kind::saved);
    EXPECT_EQ(shown.title, "Poster");
    EXPECT_EQ(shown.subtitle, "Added to Posters");
    EXPECT_EQ(shown.itemID, "item-1");
    EXPECT_EQ(shown.thumb, std::nullopt); // no picture file exists
    EXPECT_EQ(shown.serial, 1);
    EXPECT_EQ(center->root(), fs::path("/lib"));
    EXPECT_EQ(center->shape(), NotchShape::notch);
    after(4.19);
    EXPECT_TRUE(center->isShowing());
    after(0.02);
    EXPECT_FALSE(center->isShowing());
    EXPECT_FALSE(center->hidePending());
}

TEST_F(NotchFixture, ANewerMessagesTimeCounts) {
    center->showSaved(item("link", ""), "/lib");
    EXPECT_EQ(shownTitle(), "Saved to Roza");
    EXPECT_EQ(center->message()->subtitle, "Link added");
    after(3);
    center->showNotice("");
    EXPECT_EQ(shownTitle(), "Done");
    EXPECT_EQ(center->message()->serial, 2);
    after(1.5); // past the save's 4.2 s: the notice's timer is the live one
    EXPECT_EQ(shownTitle(), "Done");
    after(1);
    EXPECT_FALSE(center->isShowing());
}

TEST_F(NotchFixture, WithAlertsOffNothingShowsButACaughtDropIsStillAnswered) {
    prefs->set(PrefKeys::notchAlerts, JSONValue::boolean(false));
    center->showSaved(item("image", "Poster"), "/lib");
    center->showNotice("Copied 5 items");
    EXPECT_FALSE(center->isShowing());
    EXPECT_EQ(center->root(), std::nullopt); // not even the library is remembered
    EXPECT_EQ(center->serial(), 0);

    center->present(NotchMessage::of(Kind::catchDrop, "Drop here", "Saves at once"), std::nullopt);
    center->caughtSaved({item("image", "Poster")}, "/lib");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(badge, 1);
    EXPECT_FALSE(center->isShowing()); // the tab closes at once

    center->alertsOverride = true; // the checks' override wins over the preference
    center->showNotice("Copied 5 items");
    EXPECT_EQ(shownTitle(), "Copied 5 items");
}

TEST_F(NotchFixture, OnlyAChosenGlassPreferenceDrawsGlass) {
    center->showNotice("One");
    EXPECT_EQ(center->shape(), NotchShape::notch);
    prefs->set(PrefKeys::notchShape, JSONValue::string("glass"));
    center->showNotice("Two");
    EXPECT_EQ(center->shape(), NotchShape::glass);
    prefs->set(PrefKeys::notchShape, JSONValue::string("auto"));
    center->showNotice("Three");
    EXPECT_EQ(center->shape(), NotchShape::notch);
}

TEST_F(NotchFixture, UndoRemovesTheSavedItemOnceAndHidesSoonAfter) {
    center->showNotice("Copied");
    center->undo(); // a notice cannot be undone
    EXPECT_TRUE(removed.empty());

    center->showSaved(item("image", "Poster"), "/lib");
    after(1);
    center->undo();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], (std::pair<fs::path, std::string>{"/lib", "item-1"}));
    ASSERT_TRUE(center->message());
    EXPECT_TRUE(center->message()->undone);
    EXPECT_EQ(center->message()->firstText(), "Undone");
    EXPECT_EQ(center->message()->serial, 2); // the same message, marked
    center->undo();
    EXPECT_EQ(removed.size(), 1u); // twice on the same save does nothing more
    after(0.89);
    EXPECT_TRUE(center->isShowing());
    after(0.02);
    EXPECT_FALSE(center->isShowing());
    center->undo(); // nothing shown: nothing happens
    EXPECT_EQ(removed.size(), 1u);
}

TEST_F(NotchFixture, UndoNeedsARememberedLibrary) {
    NotchMessage saved = NotchMessage::of(Kind::saved, "Poster", "Added to Roza");
    saved.itemID = "item-1";
    center->present(saved, NotchRules::savedSeconds);
    center->undo();
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(center->message()->undone);
}

TEST_F(NotchFixture, ReportsFromOutsideTheWindow) {
    std::vector<std::string> toasts;
    const auto toast = [&](const std::string& text) { toasts.push_back(text); };
    const std::string readOnly(NotchRules::readOnlyText);

    // The read-only refusal is a toast, even with an item.
    center->report(readOnly, std::nullopt, item("image", "Poster"), fs::path("/lib"), toast);
    EXPECT_EQ(toasts, std::vector<std::string>{readOnly});
    EXPECT_FALSE(center->isShowing());

    // An item with a writable library: its save notice.
    center->report("Saved to Roza", std::string("Poster"), item("font", "Poster"), fs::path("/lib"), toast);
    EXPECT_EQ(center->message()->kind, Kind::saved);
    EXPECT_EQ(center->message()->subtitle, "Font added");
    // A screenshot the desktop gave of the whole screen for an area or a window: its line says so.
    center->report(std::string(CaptureCommands::kSavedWholeScreen), std::string("Screenshot 2025-01-02 10:11:12"),
                   item("image", "Screenshot 2025-01-02 10:11:12"), fs::path("/lib"), toast);
    EXPECT_EQ(center->message()->kind, Kind::saved);
    EXPECT_EQ(center->message()->subtitle, NotchRules::wholeScreenAdded);

    // An item while the library is read-only: the report's own words.
    center->report("Saved to Roza", std::string("Poster"), item("image", "Poster"), std::nullopt, toast);
    EXPECT_EQ(center->message()->kind, Kind::notice);
    EXPECT_EQ(shownTitle(), "Saved to Roza");
    EXPECT_EQ(center->message()->subtitle, "Poster");

    center->report("", std::nullopt, std::nullopt, fs::path("/lib"), toast);
    EXPECT_EQ(shownTitle(), "Done");
    EXPECT_EQ(center->message()->subtitle, "");
    after(2.4);
    EXPECT_FALSE(center->isShowing());

    // Alerts off: reports without a usable item show nothing, and the save notice shows nothing itself.
    prefs->set(PrefKeys::notchAlerts, JSONValue::boolean(false));
    center->report("Couldn't capture", std::string("Allow Screen Recording in Settings › Capture"), std::nullopt,
                   fs::path("/lib"), toast);
    center->report("Saved to Roza", std::string("Poster"), item("image", "Poster"), fs::path("/lib"), toast);
    EXPECT_FALSE(center->isShowing());
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(NotchFixture, ACaughtDropIsAnsweredByItsOutcome) {
    center->present(NotchMessage::of(Kind::catchDrop, "Drop here", "Saves at once"), std::nullopt);
    center->dragEntered();
    EXPECT_TRUE(center->dragOver());
    center->beginCatch();
    EXPECT_FALSE(center->dragOver());
    // Only repeats: the saves they held back are let go without a question.
    const fs::path library = home / "lib";
    fs::create_directories(library / "pending" / "t1");
    PendingSave held;
    held.root = library.string();
    PendingSaves::shared().add("t1", held);
    center->caughtDuplicates({"t1"}, library);
    EXPECT_EQ(shownTitle(), "Already in Roza");
    EXPECT_FALSE(fs::exists(library / "pending" / "t1"));
    EXPECT_FALSE(PendingSaves::shared().take("t1"));
    center->caughtNothing("");
    EXPECT_EQ(shownTitle(), "Done");
    center->caughtNothing("Nothing to save in that drag");
    EXPECT_EQ(shownTitle(), "Nothing to save in that drag");
    center->refuseCatch();
    EXPECT_EQ(shownTitle(), "Nothing to save");
    center->caughtSaved({item("image", "First"), item("video", "Last")}, "/lib");
    EXPECT_EQ(center->message()->title, "Last");
    EXPECT_EQ(center->message()->subtitle, "Video added");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(badge, 1);
    // A drop that saved nothing new reloads and counts all the same, and shows nothing new.
    center->caughtSaved({}, "/lib");
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(center->message()->title, "Last");
}

TEST_F(NotchFixture, TheWindowIsShownAndMeasuredOnlyWhenItMayBe) {
    int shows = 0, ignores = 0;
    center->setWindow({[&](const std::optional<NotchCenter::Placement>&) { ++shows; }, [&] { ++ignores; },
                       [](const NotchMessage& m) { return 10.0 * m.title.size(); }});
    center->showNotice("Twelve chars");
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(center->contentWidth(), 120);
    EXPECT_EQ(center->pillWidth(), 220);
    after(2.4);
    EXPECT_EQ(ignores, 1); // the empty window lets clicks through
    center->showsWindow = false;
    center->showNotice("A much longer notice title here");
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(center->contentWidth(), 120);
    EXPECT_EQ(shownTitle(), "A much longer notice title here");
}

TEST_F(NotchFixture, HidingEndsTheDragAndAWithdrawnOfferLeavesTheNoticeThatReplacedIt) {
    center->present(NotchMessage::of(Kind::catchDrop, "Drop here", "Saves at once"), std::nullopt);
    EXPECT_FALSE(center->hidePending()); // the offer has no hide time
    center->showNotice("Already in Roza");
    center->clearCatchDrop(); // the notice is no offer: it stays
    EXPECT_EQ(shownTitle(), "Already in Roza");
    center->dragEntered();
    center->endDropOffer();
    EXPECT_FALSE(center->isShowing());
    EXPECT_FALSE(center->dragOver());
    EXPECT_FALSE(center->boxed());
    EXPECT_FALSE(center->offeringDrop());
    after(10); // the cancelled timer never fires on a later message
    center->showSaved(item("image", "Poster"), "/lib");
    after(4.1);
    EXPECT_TRUE(center->isShowing());
}

// The tray icon on the laptop screen, under its 37-point bar.
const NotchRules::Frame kIcon{1000, 0, 24, 37};

TEST_F(NotchFixture, OpeningTheOfferTwiceUnderOneAnchorCountsOneOffer) {
    center->offerDrop(std::nullopt, kIcon);
    ASSERT_TRUE(center->message());
    EXPECT_EQ(center->message()->kind, Kind::catchDrop);
    EXPECT_EQ(center->message()->title, "Drop here");
    EXPECT_EQ(center->message()->subtitle, "Saves at once");
    EXPECT_TRUE(center->offeringDrop());
    EXPECT_EQ(center->anchor(), kIcon);
    EXPECT_FALSE(center->hidePending()); // the offer stays until the drag leaves or drops
    const long serial = center->serial();
    center->offerDrop(screens[1], kIcon); // the screen is not compared
    EXPECT_EQ(center->offers(), 1);
    EXPECT_EQ(center->serial(), serial);
    center->offerDrop(std::nullopt, {1100, 0, 24, 37});
    EXPECT_EQ(center->offers(), 2);
    EXPECT_EQ(center->anchor(), (NotchRules::Frame{1100, 0, 24, 37}));
    center->withdrawDropOffer();
    EXPECT_FALSE(center->isShowing());
    EXPECT_FALSE(center->offeringDrop());
    EXPECT_EQ(center->anchor(), std::nullopt);
    EXPECT_EQ(center->screen(), std::nullopt);
}

TEST_F(NotchFixture, WithdrawingTheOfferKeepsANoticeThatReplacedIt) {
    center->offerDrop(std::nullopt, kIcon);
    center->showNotice("Copied 5 items");
    center->withdrawDropOffer();
    EXPECT_EQ(shownTitle(), "Copied 5 items");
    EXPECT_FALSE(center->offeringDrop());
    center->withdrawDropOffer(); // no offer open: nothing
    EXPECT_EQ(shownTitle(), "Copied 5 items");
}

TEST_F(NotchFixture, TheOfferHangsUnderItsAnchorInItsStyle) {
    std::vector<std::optional<NotchCenter::Placement>> placed;
    center->setWindow({[&](const std::optional<NotchCenter::Placement>& at) { placed.push_back(at); }, [] {},
                       [](const NotchMessage&) { return 200.0; }});
    // The tab: the window has room for the drop area around it, under the icon.
    center->offerDrop(std::nullopt, kIcon);
    ASSERT_TRUE(placed.back());
    EXPECT_TRUE(placed.back()->hung);
    EXPECT_EQ(placed.back()->frame, (NotchRules::Frame{692, 37, 640, 260}));
    EXPECT_EQ(center->shape(), NotchShape::notch);
    center->endDropOffer();

    // The box, near the right edge of the wider screen: kept on it.
    NotchCenter::dropStyleOverride() = "box";
    center->offerDrop(screens[1], {3400, 0, 24, 24});
    NotchCenter::dropStyleOverride().reset();
    EXPECT_TRUE(center->boxed());
    EXPECT_EQ(center->shape(), NotchShape::box);
    EXPECT_EQ(placed.back()->frame, (NotchRules::Frame{3184, 24, 248, 142}));
    EXPECT_EQ(center->hang(), placed.back()->frame);
    // What the drop says shows as the tab in the box's place; the box style holds till the offer ends.
    center->caughtDuplicates({}, home);
    EXPECT_EQ(shownTitle(), "Already in Roza");
    EXPECT_EQ(center->shape(), NotchShape::notch);
    EXPECT_TRUE(center->boxed());
    after(2.4);
    EXPECT_FALSE(center->boxed());

    // The stored style counts when nothing stands in for it; no anchor and no tray icon: the top
    // centre of the main screen.
    prefs->set(PrefKeys::dropStyle, JSONValue::string("box"));
    center->showNotice("Copied 5 items");
    EXPECT_FALSE(placed.back()->hung);
    EXPECT_EQ(placed.back()->frame, (NotchRules::Frame{566, 0, 380, 140}));
    center->endDropOffer();
    center->offerDrop(std::nullopt, kIcon);
    EXPECT_TRUE(center->boxed());
}

TEST_F(NotchFixture, AFirstNoticeHangsUnderTheTrayIconAndOneReplacingATopCentreNoticeStaysThere) {
    std::optional<NotchRules::Frame> icon;
    center->services().statusItemFrame = [&] { return icon; };
    std::vector<NotchRules::Frame> frames;
    center->setWindow({[&](const std::optional<NotchCenter::Placement>& at) { frames.push_back(at->frame); }, [] {},
                       [](const NotchMessage&) { return 200.0; }});
    center->showNotice("First");
    EXPECT_EQ(frames.back(), (NotchRules::Frame{566, 0, 380, 140}));
    icon = kIcon; // the tray now tells where its icon is
    center->showNotice("Second");
    EXPECT_EQ(frames.back(), (NotchRules::Frame{566, 0, 380, 140}));
    center->endDropOffer();
    center->showNotice("Third");
    EXPECT_EQ(frames.back(), (NotchRules::Frame{822, 37, 380, 140}));
    icon = {1450, 0, 24, 37};
    center->showNotice("Fourth"); // the last one hung: this one hangs too, kept on the screen
    EXPECT_EQ(frames.back(), (NotchRules::Frame{1132, 37, 380, 140}));
}

// A notice at the top centre hangs from the top of the screen's work area: under a panel along the
// top, or from the screen's very top on a desktop without one.
TEST_F(NotchFixture, ATopCentreNoticeHangsFromTheTopOfTheWorkArea) {
    std::vector<NotchRules::Frame> frames;
    center->setWindow({[&](const std::optional<NotchCenter::Placement>& at) { frames.push_back(at->frame); }, [] {},
                       [](const NotchMessage&) { return 200.0; }});
    double panel = 0;
    std::vector<NotchRules::Frame> asked;
    center->services().topInset = [&](const NotchRules::Frame& screen) {
        asked.push_back(screen);
        return panel;
    };
    center->showNotice("No panel");
    EXPECT_EQ(frames.back(), (NotchRules::Frame{566, 0, 380, 140}));
    panel = 32;
    center->showNotice("Under a panel");
    EXPECT_EQ(frames.back(), (NotchRules::Frame{566, 32, 380, 140}));
    EXPECT_EQ(asked.back(), screens.front()); // of the screen it shows on
}

TEST_F(NotchFixture, ADropWhoseSaveFailedSaysSoWhateverTheAlertsAndTheTabCloses) {
    for (const bool alerts : {true, false}) {
        errors.clear();
        center->alertsOverride = alerts;
        center->offerDrop(std::nullopt, kIcon);
        center->dragEntered();
        center->beginCatch();
        center->caughtFailed();
        EXPECT_EQ(errors, std::vector<std::string>{"Couldn't save that drop"});
        EXPECT_FALSE(center->isShowing()); // not shown as an empty drag
        EXPECT_FALSE(center->offeringDrop());
        EXPECT_FALSE(center->dragOver());
        EXPECT_EQ(reloads, 0); // nothing was saved
    }
}

TEST_F(NotchFixture, AnUndoWhoseRemovalFailedSaysSoAndTheSaveStays) {
    center->showSaved(item("image", "Poster"), "/lib");
    center->undo();
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_TRUE(center->message()->undone);
    removals[0](false);
    EXPECT_EQ(errors, std::vector<std::string>{"Couldn't save that change"});
    ASSERT_TRUE(center->message());
    EXPECT_FALSE(center->message()->undone); // it no longer says "Undone"
    // A removal that went through says nothing more.
    center->showSaved(item("image", "Poster"), "/lib");
    center->undo();
    removals[1](true);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(center->message()->undone);
    // An answer that comes after a newer notice leaves that notice alone.
    center->showSaved(item("image", "Poster"), "/lib");
    center->undo();
    center->showNotice("Copied 5 items");
    removals[2](false);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(shownTitle(), "Copied 5 items");
}

TEST_F(NotchFixture, AfterAnUndoThePillTakesTheWidthOfWhatItNowSays) {
    center->setWindow({[](const std::optional<NotchCenter::Placement>&) {}, [] {},
                       [](const NotchMessage& m) { return 8.0 * double(m.firstText().size()); }});
    center->showSaved(item("image", "Poster", "Moodboard for the spring campaign"), "/lib");
    const double saved = center->contentWidth();
    ASSERT_GT(center->pillWidth(), 220);
    center->undo();
    EXPECT_EQ(center->contentWidth(), 8.0 * double(std::string("Undone").size()));
    EXPECT_EQ(center->pillWidth(), 220);
    // An undo that failed puts the line back, and its width with it.
    ASSERT_EQ(removals.size(), 1u);
    removals[0](false);
    EXPECT_EQ(center->contentWidth(), saved);

    // A short line keeps the least width through its undo.
    center->showSaved(item("image", "Poster"), "/lib");
    EXPECT_EQ(center->pillWidth(), 220);
    center->undo();
    EXPECT_EQ(center->pillWidth(), 220);
}

// The real removal: under the library's line, off the main thread, then one reload on it.
TEST(NotchUndoTest, TheUndoneItemLeavesTheLibrary) {
    MainLoop loop;
    const fs::path root = fs::temp_directory_path() / ("roza-notch-undo-" + uuidString());
    LibraryStore store(root);
    store.ensureLibrary();
    LibraryItem kept, saved;
    kept.id = "kept";
    kept.kind = saved.kind = "link";
    kept.url = "https://example.com/a";
    saved.id = "saved";
    saved.url = "https://example.com/b";
    Manifest manifest = store.readManifest(false);
    manifest.items = {kept, saved};
    store.save(manifest);

    VirtualClock clock;
    NotchCenter::Services services = NotchCenter::defaultServices();
    services.after = clock.afterFunction();
    services.prefs = [] { return std::shared_ptr<Prefs>(); };
    NotchCenter center(services);
    center.showSaved(saved, root);
    center.undo();
    const bool gone = loop.runUntil(
        [&] {
            const Manifest now = store.readManifest(false);
            return now.items.size() == 1;
        },
        std::chrono::milliseconds(5000));
    EXPECT_TRUE(gone);
    EXPECT_EQ(store.readManifest(false).items.front().id, "kept");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
} // namespace roza
