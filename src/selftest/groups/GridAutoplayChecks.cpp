// The grid group's autoplay checks, after its layout checks: the preference that switches autoplay,
// the rule that gates it, which cards it picks and how many, the headroom level that sizes it, the
// items that may move, then stand-alone cards playing a GIF and a short film under the grid's motion
// holds, and the motion previews those cards play. Everything lives in one throw-away folder; the
// runner's thread waits for the fixtures and previews, the cards live on the main thread.

#include "selftest/groups/GridGroup.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "intake/MotionPreviews.h"
#include "library/LibraryReading.h"
#include "platform/Places.h"
#include "platform/VideoProbe.h"
#include "prefs/Channel.h"
#include "prefs/FrameHeadroom.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "shell/Snapshot.h"
#include "UI/FullView/MovingPicture.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/plain/GridAutoplay.h"
#include "UI/Inspector/PictureWell.h"
#include "UI/Inspector/plain/PictureSources.h"

#include <QWidget>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// A test item read from the fixed text of a saved item, with `extra` members added at its end.
LibraryItem autoplayItem(const std::string& id, const std::string& kind, const std::string& file,
                         const std::string& format, const std::string& extra = "") {
    // The arguments go into the JSON as they stand, without escaping, so they must hold no quotes
    // or backslashes. `id` doubles as the title, and `extra` has to begin with its own comma
    // because it follows the height directly.
    const std::string json = R"({"id":")" + id + R"(","kind":")" + kind + R"(","title":")" + id + R"(","file":")" +
                             file + R"(","size":"1 KB","bytes":1,"format":")" + format +
                             R"(","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,)"
                             R"("deleted":false,"width":160,"height":120)" +
                             extra + "}";
    return decodeTestItem(json);
}

// `converting` and `broken` repeat the id, file and format of `video` and differ from it by one
// added member, so a different answer from mayMove() can come from that member alone.
struct Items {
    LibraryItem video = autoplayItem("v", "video", "clip.mp4", "MP4");
    LibraryItem gif = autoplayItem("g", "image", "moving.gif", "GIF");
    LibraryItem still = autoplayItem("s", "image", "still.png", "PNG");
    LibraryItem converting = autoplayItem("v", "video", "clip.mp4", "MP4", R"(,"converting":true)");
    LibraryItem broken = autoplayItem("v", "video", "clip.mp4", "MP4", R"(,"convertError":"unsupported")");
};

bool mayMove(const LibraryItem& item) { return CardView::isPlayableVideo(item) || CardView::isAnimatedPicture(item); }

// Only a stored false counts as off. A value that is missing or not a boolean gives an empty
// optional, which compares unequal to false, so it reads as "not off".
bool readsOff(const Prefs& prefs) {
    return prefs.value(PrefKeys::autoplayMedia).boolValue() == std::optional<bool>(false);
}

// The comma goes before each id but the first, so an empty list gives an empty string and the
// result can be compared with one literal such as "peeking,left,right".
std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

// A movie that can't be read yields default facts instead of an empty optional, so the callers can
// read the members without a test and leave the verdict to their checks.
VideoProbe::MovieFacts factsOf(const fs::path& movie) {
    return VideoProbe::movieFacts(movie).value_or(VideoProbe::MovieFacts{});
}

// Compares text only: links are not resolved and the disk is not asked. The slash test keeps
// "/a/library" from counting as inside "/a/lib", where character 6 is "r". A path equal to the
// folder is not inside it, and `folder` must come without a trailing slash or nothing matches.
bool startsWithPath(const fs::path& path, const fs::path& folder) {
    const std::string inner = path.lexically_normal().string();
    const std::string outer = folder.lexically_normal().string();
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

void preferenceChecks(const fs::path& folder) {
    // No file of this name has been written in the new folder, while older.json holds a theme and
    // no autoplay member. The two stores reach the default by different ways, so both are asked.
    const std::shared_ptr<Prefs> fresh = Prefs::open(folder / "fresh.json");
    try {
        writeFresh(folder / "older.json", R"({"theme":"dark"})");
    } catch (const std::exception&) {
        // a store on a missing file starts from its defaults, which the check then judges
    }
    const std::shared_ptr<Prefs> older = Prefs::open(folder / "older.json");
    check("autoplay: on for a new Roza and for an older prefs file without it", !readsOff(*fresh) && !readsOff(*older));
    older->set(PrefKeys::autoplayMedia, JSONValue::boolean(false));
    // The value is read through a second open of the same path, not from `older`, so it has to
    // have reached that path by the time set() returns.
    check("autoplay: turned off, it stays off", readsOff(*Prefs::open(folder / "older.json")));
}

void gateChecks() {
    const JSONValue on = JSONValue::boolean(true);
    // The untouched conditions are the baseline that has to play. Each of the other three changes
    // one field of it, so each shows that its condition is enough by itself to stop autoplay.
    const AutoplayConditions calm;
    AutoplayConditions reduce, saver, stills;
    reduce.reduceMotion = true;
    saver.lowPower = true;
    stills.animatedImagesAllowed = false;
    check("autoplay: plays with the setting on and the Mac asking nothing", autoplayAnswer(false, false, on, calm));
    check("autoplay: Reduce Motion, Low Power Mode or the Mac's still animated pictures stop it",
          !autoplayAnswer(false, false, on, reduce) && !autoplayAnswer(false, false, on, saver) &&
              !autoplayAnswer(false, false, on, stills));
    check("autoplay: the setting off stops it", !autoplayAnswer(false, false, JSONValue::boolean(false), calm));
}

void candidateChecks(int level) {
    // The view spans 1000 to 1700 in y. "peeking" ends at 1010 and shows by 10, while "above" ends
    // exactly at 1000 and "below" starts exactly at 1700: touching an edge is not showing. "right"
    // is listed before "left" at the same height, so the expected order can't come from the input
    // order.
    const GridRect visible{0, 1000, 900, 700};
    const std::vector<AutoplayCandidate> six = {{"right", {500, 1100, 200, 200}}, {"left", {12, 1100, 200, 200}},
                                                {"peeking", {12, 900, 200, 110}}, {"above", {12, 700, 200, 300}},
                                                {"below", {12, 1700, 200, 300}},  {"far", {12, 40000, 200, 300}}};
    // The cap depends on the headroom level passed in. The first check expects three names, so it
    // also needs a cap of at least 3 at that level.
    const std::size_t k = std::size_t(AutoplayBudget::cap(level));
    check("autoplay: only cards that show play, top first, then left",
          joined(autoplayCandidates(six, k, visible)) == "peeking,left,right");
    std::vector<AutoplayCandidate> sixty;
    std::vector<std::string> first;
    for (int i = 0; i < 60; ++i) {
        const std::string id = "c" + std::to_string(i);
        // Ten cards to a row, rows 90 apart: card 23 sits at x 270, y 1180. The integer division
        // picks the row. The last row ends at 1530, inside the view, so all sixty show and the cap
        // alone decides how many play.
        sixty.push_back({id, {double(i % 10) * 90, 1000 + 90.0 * double(i / 10), 80, 80}});
        if (std::size_t(i) < k) first.push_back(id);
    }
    check("autoplay: at most " + std::to_string(k) + " at once, the first rows",
          autoplayCandidates(sixty, k, visible) == first);
}

void headroomChecks() {
    check("headroom: Intel and small Macs start low, an M4 Mac mini at today's amounts, bigger Macs higher",
          Headroom::maximumFor(2, 8) == 1 && Headroom::maximumFor(10, 16) == 3 && Headroom::maximumFor(16, 64) == 4);
    MainActor::run([] {
        FrameWatch& watch = FrameWatch::shared();
        // This leaves the lambda before any change to the shared watch, so with a fixed level the
        // stepping check is not recorded at all.
        if (watch.isOverridden()) return; // ROZA_HEADROOM fixes the level: nothing steps
        // The watch is shared with the rest of the app. Its ceiling is noted here and handed back
        // to startOver() after the check, followed by publish(), so the made-up scrolls don't
        // decide the level used later.
        const int kept = watch.ceiling();
        // Starting from 3, the first bad scroll must leave the level alone and the second must
        // bring it to 2. After six clean ones the expected level is the smaller of 3 and the Mac's
        // maximum: 3 where the maximum is 4, 2 where it is 2.
        watch.startOver(3);
        watch.judge(100, 20);
        const int a = watch.headroomLevel();
        watch.judge(100, 20);
        const int b = watch.headroomLevel();
        for (int i = 0; i < 6; ++i) watch.judge(100, 0);
        const int c = watch.headroomLevel();
        check("headroom: two scrolls missing frames step down, six clean ones step back up, never past the Mac's own",
              a == 3 && b == 2 && c == std::min(watch.maximum(), 3));
        watch.startOver(kept);
        watch.publish();
    });
}

// A card's playing state through one sequence of states and holds, on a stand-alone card.
struct CardRun {
    // Parent of the cards the methods below make on the stack. Each card ends with its method,
    // before this widget does. Because of the widget, a CardRun has to be made, used and destroyed
    // on the main thread.
    QWidget host;
    LibraryReading reading;
    CardLook look;
    explicit CardRun(const fs::path& folder) : reading(folder, Manifest{}, {}) {}

    static CardState state(bool autoplay, bool hovered = false, CardState::Hold hold = CardState::Hold::none) {
        CardState s;
        s.autoplay = autoplay;
        s.hovered = hovered;
        s.hold = hold;
        return s;
    }
    // Idle and resting both mean "not playing". The difference is what the card still holds: a
    // resting card keeps its animation or player and can go on from there, an idle one has let go
    // of both.
    static bool idle(const CardView& card) { return !card.isPlaying() && !card.animating && !card.player; }
    static bool resting(const CardView& card) { return !card.isPlaying() && (card.animating || card.player); }

    // Takes one card through off, autoplay, off, configured again with autoplay, then autoplay off
    // with the pointer on it. The playing state is read straight after each call, so the card must
    // report it at once, without waiting for an event.
    bool playsThrough(const LibraryItem& item) {
        CardView card(&host);
        card.setFrame(QRectF(0, 0, 240, 180));
        card.configure(item, reading, look, state(false));
        const bool p1 = card.isPlaying();
        card.applyState(look, state(true));
        const bool p2 = card.isPlaying();
        card.applyState(look, state(false));
        const bool p3 = card.isPlaying();
        card.configure(item, reading, look, state(true));
        const bool p4 = card.isPlaying();
        card.applyState(look, state(false, true));
        const bool p5 = card.isPlaying();
        card.reset();
        return !p1 && p2 && !p3 && p4 && p5;
    }

    // A frame hold on a playing card must leave it resting, and lifting the hold must start it
    // again; a still hold must make it idle. After the reset the same frame hold is there from the
    // start, and now the card must be idle: with nothing loaded yet, it may not begin loading.
    bool holds(const LibraryItem& item) {
        CardView card(&host);
        card.setFrame(QRectF(0, 0, 240, 180));
        card.configure(item, reading, look, state(true));
        card.applyState(look, state(true, false, CardState::Hold::frame));
        const bool m1 = resting(card);
        card.applyState(look, state(true));
        const bool m2 = card.isPlaying();
        card.applyState(look, state(true, false, CardState::Hold::still));
        const bool m3 = idle(card);
        card.reset();
        card.configure(item, reading, look, state(true, false, CardState::Hold::frame));
        const bool m4 = idle(card);
        card.reset();
        return m1 && m2 && m3 && m4;
    }

    // What a card of that size plays once configured to autoplay: the movie or file, if it plays.
    std::optional<fs::path> plays(const LibraryItem& item, double width, double height) {
        CardView card(&host);
        card.setFrame(QRectF(0, 0, width, height));
        card.configure(item, reading, look, state(true));
        // The path is copied out before reset(), so the answer doesn't depend on what the card
        // keeps afterwards.
        std::optional<fs::path> played = card.isPlaying() ? card.playing : std::nullopt;
        card.reset();
        return played;
    }
};

void cardChecks(CardRun& run, const Items& items) {
    const std::pair<const char*, const LibraryItem*> subjects[] = {{"GIF", &items.gif}, {"video", &items.video}};
    for (const auto& [kind, item] : subjects)
        check(std::string("autoplay: a ") + kind +
                  " card rests still, plays while it shows, stops when it leaves, and the pointer still plays it",
              run.playsThrough(*item));
    for (const auto& [kind, item] : subjects)
        check(std::string("motion: a ") + kind +
                  " card rests on its frame while the view moves, goes on after, lets go out of view, and one that "
                  "comes in waits",
              run.holds(*item));
}

void previewChecks(const fs::path& folder, CardRun& run, const Items& items) {
    const fs::path gif = items.gif.filePath(folder);
    const fs::path clip = items.video.filePath(folder);

    // The result has three outcomes: empty, true and false. This check accepts false alone, while
    // the wide picture below needs just some value, because there the size is what is judged.
    const std::optional<bool> limited = MotionPreviews::makeGIFPreview(gif, folder / "preview-gif.mov");
    const VideoProbe::MovieFacts ofGIF = factsOf(folder / "preview-gif.mov");
    check("motion preview: a GIF's has its 3 frames over 0.6 s and loops (" + std::to_string(ofGIF.frames) +
              " frames, " + Snapshot::decimal(ofGIF.seconds) + " s)",
          limited == std::optional<bool>(false) && ofGIF.frames == 3 && std::abs(ofGIF.seconds - 0.6) <= 0.01 &&
              ofGIF.width == 160);

    const bool made = MotionPreviews::makeVideoPreview(clip, folder / "preview-clip.mov");
    const VideoProbe::MovieFacts ofClip = factsOf(folder / "preview-clip.mov");
    check("motion preview: a video's keeps its 16 frames over 1 s, no sound (" + std::to_string(ofClip.frames) +
              " frames, " + Snapshot::decimal(ofClip.seconds) + " s)",
          made && ofClip.frames == 16 && std::abs(ofClip.seconds - 1) <= 0.05 && !ofClip.hasSound);

    // Both sides are odd on purpose for the even-sides rule. Scaled to 640 wide, 563 becomes about
    // 359.96, and the check asks for a positive even height, not for one exact number.
    const fs::path wide = folder / "files" / "wide.gif";
    const bool wideMade =
        makeMovingGIF(wide, 1001, 563) && MotionPreviews::makeGIFPreview(wide, folder / "preview-wide.mov").has_value();
    const VideoProbe::MovieFacts ofWide = factsOf(folder / "preview-wide.mov");
    check("motion preview: a wide picture's is 640 wide, even sides",
          wideMade && ofWide.width == 640 && ofWide.height > 0 && ofWide.height % 2 == 0);

    const fs::path previews = MotionPreviews::folder(folder);
    check("motion preview: kept in this Mac's caches, outside the library",
          !startsWithPath(previews, folder) && startsWithPath(previews, Places::caches() / Channel::current().id));

    if (MotionPreviews::wants(items.gif) && !MotionPreviews::readyPreview(items.gif, folder))
        MotionPreviews::shared().request(items.gif, folder, gif, MotionPreviews::Priority::high);
    // The preview is made on its own worker; the card is configured once it is there.
    const bool ready = MotionPreviews::shared().waitUntilIdle(std::chrono::seconds(30));

    std::optional<fs::path> small, large;
    // The lambda fills both results by reference and they are read right after, so run() has to
    // have finished it by then. The same item is asked at two sizes, so a different file can only
    // come from the card's size.
    MainActor::run([&] {
        small = run.plays(items.gif, 240, 180);
        large = run.plays(items.gif, 832, 400);
    });
    check("motion preview: once made, the card plays it, not the file",
          ready && small && startsWithPath(*small, previews));
    check("motion preview: a card wider than the preview plays the file", large && *large == gif);
    // The previews lie outside the throw-away folder, as checked above, so removing that folder at
    // the end would leave them behind.
    removeQuietly(previews);
}

// The item panel's moving picture: which items move in its well, the GIF's own frames running there,
// and the still taking over when the file is gone.
void panelChecks(const fs::path& folder, const Items& items) {
    check("item panel: a GIF plays when GIFs and videos play on their own", playsInPanel(items.gif, true));
    check("item panel: a video or a still stays still",
          !playsInPanel(items.video, true) && !playsInPanel(items.still, true));

    // The item panel's own well, 248 points wide, showing the GIF while autoplay is allowed and the
    // panel shows: a well that never starts its frames, or never gives up on a file that is gone,
    // fails here.
    const LibraryReading reading(folder, Manifest{}, {});
    // Held by pointer so that the well can be made and destroyed on the main thread while this
    // function runs on the runner's.
    std::unique_ptr<PictureWell> well;
    MainActor::run([&] {
        well = std::make_unique<PictureWell>(nullptr);
        well->show(items.gif, reading, 248, 1);
        well->setMoving(true);
    });
    int frames = 0;
    bool animates = false;
    // The file opens off the main thread; the well has its frames once it answers.
    waitOnMain(
        [&] {
            const MovingPicture* moving = well->moving();
            frames = moving ? moving->frameCount() : 0;
            animates = moving && moving->moving();
            // Either outcome ends the wait. A well that has failed stops it at once with 0 frames,
            // and the check below fails without using up the whole waiting time.
            return frames != 0 || well->failed();
        },
        kPatience);
    check("item panel: the GIF's own frames run in the well (" + std::to_string(frames) + " frames)",
          frames == 3 && animates);

    // A copy with its own id and a file name that is never written to the folder, so opening it
    // has to fail while the rest of the item stays that of a working GIF.
    LibraryItem goneItem = items.gif;
    goneItem.id = "gone";
    goneItem.file = "gone.gif";
    std::unique_ptr<PictureWell> gone;
    MainActor::run([&] {
        gone = std::make_unique<PictureWell>(nullptr);
        gone->show(goneItem, reading, 248, 1);
        gone->setMoving(true);
    });
    check("item panel: a GIF whose file is gone falls back to its still",
          waitOnMain([&] { return gone->failed() && !gone->playing(); }, kPatience));
    // The wells must go here, on the main thread; left to the end of the function, they would be
    // destroyed on the runner's thread.
    MainActor::run([&] {
        well.reset();
        gone.reset();
    });
}

} // namespace

void gridAutoplay() {
    // The fresh id in the name keeps two runs from sharing prefs files or fixtures.
    const fs::path folder = Places::temporary() / ("roza-selftest-autoplay-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder / "files", ignored);

    preferenceChecks(folder);
    gateChecks();
    int level = 0;
    // The level is read on the main thread and passed on as a plain number. It is taken before
    // headroomChecks() moves the shared watch through its own levels.
    MainActor::run([&level] { level = FrameWatch::shared().headroomLevel(); });
    candidateChecks(level);
    headroomChecks();

    const Items items;
    check("autoplay: GIFs and videos play by themselves; stills and videos still converting or that failed to "
          "convert never do",
          mayMove(items.video) && mayMove(items.gif) && !mayMove(items.still) && !mayMove(items.converting) &&
              !mayMove(items.broken));

    // The cards need real files from here on. If one can't be made, that is recorded as a failed
    // check, so the skipped part doesn't pass unnoticed, and the folder is still removed.
    if (!makeMovingGIF(items.gif.filePath(folder)) || !makeShortVideo(items.video.filePath(folder))) {
        check("autoplay: a GIF and a video can be made for the check", false);
        removeQuietly(folder);
        return;
    }

    std::unique_ptr<CardRun> run;
    MainActor::run([&] {
        run = std::make_unique<CardRun>(folder);
        cardChecks(*run, items);
    });
    // Called from the runner's thread, unlike cardChecks(), because it waits for the preview
    // worker. It goes over to the main thread itself for the two moments when it touches `run`.
    previewChecks(folder, *run, items);
    MainActor::run([&] { run.reset(); });
    panelChecks(folder, items);
    removeQuietly(folder);
}

} // namespace roza::SelfTest
