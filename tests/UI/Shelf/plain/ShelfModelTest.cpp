#include "UI/Shelf/plain/ShelfModel.h"

#include "base/Digest.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace roza {
namespace {

using Phase = ShelfModel::Phase;
using ShelfSend::Outcome;

// A shelf model over made-up services: a clock and timers that move only when told, files known by
// a table of sizes and times, a thumbnail decoder and an import that answer when told.
struct ShelfFixture : ::testing::Test {
    double now = 0;
    std::multimap<double, std::function<void()>> timers;
    std::map<std::string, ShelfModel::FileFacts> files;
    std::vector<std::string> sounds;
    std::vector<std::string> toasts;
    std::vector<bool> holdings;
    int hides = 0, reloads = 0, badge = 0;
    std::optional<std::string> shownSaved;
    std::optional<std::filesystem::path> library = std::filesystem::path("/libraries/Roza");
    std::vector<std::function<void()>> pendingThumbs;
    struct Run {
        std::vector<ShelfDrop> drops;
        std::vector<ShelfSend::Range> chunks;
        std::optional<std::string> board;
        std::function<void(std::size_t, std::size_t, bool)> progress;
        std::function<void(ShelfSend::Tally)> done;
    };
    std::optional<Run> run;
    std::unique_ptr<ShelfModel> model;

    void SetUp() override {
        ShelfModel::Services services;
        services.after = [this](double seconds, std::function<void()> work) {
            timers.emplace(now + seconds, std::move(work));
        };
        services.now = [this] { return now; };
        services.play = [this](std::string_view sound, double) { sounds.emplace_back(sound); };
        services.toast = [this](const std::string& text) { toasts.push_back(text); };
        services.library = [this] { return library; };
        services.fileFacts = [this](const std::string& path) {
            const auto found = files.find(path);
            return found == files.end() ? ShelfModel::FileFacts{} : found->second;
        };
        services.drawThumb = [this](const std::string&,
                                    std::function<void(std::shared_ptr<const Picture::Pixels>)> done) {
            pendingThumbs.push_back([done] { done(std::make_shared<Picture::Pixels>()); });
        };
        services.importRun = [this](std::vector<ShelfDrop> drops, std::vector<ShelfSend::Range> chunks,
                                    std::filesystem::path, std::optional<std::string> board,
                                    std::function<void(std::size_t, std::size_t, bool)> progress,
                                    std::function<void(ShelfSend::Tally)> done) {
            run = Run{std::move(drops), std::move(chunks), std::move(board), std::move(progress), std::move(done)};
        };
        services.reload = [this] { ++reloads; };
        services.bumpBadge = [this](int count) { badge += count; };
        services.showSaved = [this](const LibraryItem& item, const std::filesystem::path&) { shownSaved = item.id; };
        services.holding = [this](bool held) { holdings.push_back(held); };
        services.hide = [this](std::function<void()> then) {
            ++hides;
            then();
        };
        model = std::make_unique<ShelfModel>(std::move(services));
    }

    // Moves the clock on, running the timers that fall due, in order.
    void advance(double seconds) {
        const double until = now + seconds;
        while (!timers.empty() && timers.begin()->first <= until) {
            auto next = timers.begin();
            now = next->first;
            auto work = std::move(next->second);
            timers.erase(next);
            work();
        }
        now = until;
    }

    static ShelfDrop filesDrop(std::vector<std::string> paths) {
        ShelfDrop drop;
        drop.paths = std::move(paths);
        return drop;
    }
    void stageFiles(const std::vector<std::string>& paths) {
        for (std::size_t at = 0; at < paths.size(); ++at) files[paths[at]] = {100 + at, 1000};
        model->takeDrop(filesDrop(paths));
    }
    static Outcome saved(const std::string& id) {
        LibraryItem item;
        item.id = id;
        return {Outcome::Kind::saved, {item}, {}, {}};
    }
    std::vector<std::string> stagedNames() const {
        std::vector<std::string> names;
        for (const ShelfItem& item : model->staged()) names.push_back(item.name);
        return names;
    }
};

TEST_F(ShelfFixture, AFileAlreadyStagedIsARepeatWhateverItsFolder) {
    files["/a/poster.png"] = {10, 5};
    files["/b/poster.png"] = {10, 5}; // same name, size and time elsewhere: the same thing
    files["/a/notes.pdf"] = {20, 5};
    model->takeDrop(filesDrop({"/a/poster.png"}));
    ASSERT_EQ(model->staged().size(), 1u);
    EXPECT_EQ(model->staged()[0].key, "file:poster.png:10:5");
    EXPECT_EQ(model->phase(), Phase::staged);
    EXPECT_EQ(model->headline(), "1 image");

    model->takeDrop(filesDrop({"/b/poster.png", "/a/notes.pdf", "/a/notes.pdf"}));
    EXPECT_EQ(stagedNames(), (std::vector<std::string>{"poster.png", "notes.pdf"}));
    EXPECT_EQ(model->toast(), "Already on the shelf");
    EXPECT_EQ(model->headline(), "2 items");
    // The notice goes 2.8 s after the latest flash.
    advance(2.7);
    model->flash("Already on the shelf");
    advance(0.2);
    EXPECT_TRUE(model->toast());
    advance(2.7);
    EXPECT_FALSE(model->toast());

    // Touched since (a new modification time), it is new.
    files["/a/poster.png"] = {10, 6};
    model->takeDrop(filesDrop({"/a/poster.png"}));
    EXPECT_EQ(model->staged().size(), 3u);
}

// A file is a picture when its type is a picture's, vector pictures, icons, Photoshop files and
// camera raws as much as PNGs; a PDF, an Illustrator file or a name of no known type is an item.
TEST_F(ShelfFixture, TheHeadlineCountsEveryKindOfPictureAsAnImage) {
    const struct {
        const char* file;
        const char* headline;
    } cases[] = {
        {"/d/logo.svg", "1 image"},  {"/d/shot.PNG", "1 image"},  {"/d/scan.cr2", "1 image"},
        {"/d/app.ico", "1 image"},   {"/d/cover.psd", "1 image"}, {"/d/mark.eps", "1 image"},
        {"/d/frame.jxl", "1 image"}, {"/d/brief.pdf", "1 item"},  {"/d/logo.ai", "1 item"},
        {"/d/notes.what", "1 item"}, {"/d/README", "1 item"},
    };
    for (const auto& c : cases) {
        model->reset();
        stageFiles({c.file});
        EXPECT_EQ(model->headline(), c.headline) << c.file;
    }
    model->reset();
    stageFiles({"/d/logo.svg", "/d/scan.cr2"});
    EXPECT_EQ(model->headline(), "2 images");
}

TEST_F(ShelfFixture, AWebDragIsKeyedByItsAddressElseItsHtmlElseItsTypes) {
    ShelfDrop picture;
    picture.uris = {"https://pictures.example.com/set/x.jpg"};
    model->takeDrop(picture);
    ASSERT_EQ(model->staged().size(), 1u);
    EXPECT_EQ(model->staged()[0].key, "web:https://pictures.example.com/set/x.jpg");
    EXPECT_EQ(model->staged()[0].name, "x.jpg");
    model->takeDrop(picture);
    EXPECT_EQ(model->staged().size(), 1u);

    ShelfDrop shape;
    shape.types = {"com.figma.shape", "public.tiff"};
    model->takeDrop(shape);
    ASSERT_EQ(model->staged().size(), 2u);
    EXPECT_EQ(model->staged()[1].key, "web:com.figma.shape,public.tiff");
    EXPECT_EQ(model->staged()[1].name, "Item");
    EXPECT_EQ(model->headline(), "2 items"); // the address saved no picture file
}

TEST_F(ShelfFixture, ThePileIsTheNewestFourAndTheirThumbnailsAreDrawnNewestFirst) {
    stageFiles({"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png", "/p/5.png"});
    const auto pile = model->pileItems();
    ASSERT_EQ(pile.size(), 4u);
    EXPECT_EQ(pile.front()->name, "2.png");
    EXPECT_EQ(model->moreCount(), 1);
    // One at a time: the newest is being drawn, the rest wait for it.
    EXPECT_TRUE(model->drawing());
    EXPECT_EQ(pendingThumbs.size(), 1u);
    for (std::size_t drawn = 0; drawn < pendingThumbs.size(); ++drawn) {
        const auto draw = pendingThumbs[drawn]; // the next one is queued while this one answers
        draw();
    }
    EXPECT_EQ(pendingThumbs.size(), 4u); // only the pile's four
    EXPECT_TRUE(model->staged()[4].thumb);
    EXPECT_FALSE(model->staged()[0].thumb);
    EXPECT_FALSE(model->drawing());
}

TEST_F(ShelfFixture, AThumbnailLandingAfterAResetIsDropped) {
    stageFiles({"/p/1.png"});
    ASSERT_EQ(pendingThumbs.size(), 1u);
    model->reset();
    EXPECT_FALSE(model->drawing());
    pendingThumbs[0]();
    EXPECT_TRUE(model->staged().empty());
    EXPECT_FALSE(model->drawing());
}

TEST_F(ShelfFixture, RemovingFollowsThePhase) {
    stageFiles({"/p/1.png", "/p/2.png"});
    model->send(std::nullopt);
    ASSERT_EQ(model->phase(), Phase::importing);
    model->removeNewest();
    EXPECT_EQ(model->staged().size(), 2u); // nothing while sending
    model->reset();
    stageFiles({"/p/1.png"});
    library.reset();
    model->send(std::nullopt);
    ASSERT_EQ(model->phase(), Phase::failed);
    model->dragEntered();
    EXPECT_FALSE(model->over()); // a failed card does not light up
    model->removeNewest();       // while failed it does
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(holdings.back(), false);
}

TEST_F(ShelfFixture, ALibraryThatMustNotBeWrittenIsRefusedInWords) {
    stageFiles({"/p/1.png"});
    library.reset();
    model->send(std::nullopt);
    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(model->headline(), "Read-only in Roza. Your library is safe.");
    EXPECT_EQ(toasts, std::vector<std::string>{"Read-only in Roza. Your library is safe."});
    EXPECT_FALSE(run);
    model->prepareToShow();
    EXPECT_EQ(model->phase(), Phase::staged);
}

TEST_F(ShelfFixture, AWholeSendSaysSentThenHidesAndEmptiesTheShelf) {
    stageFiles({"/p/1.png", "/p/2.png"});
    ShelfDrop web;
    web.uris = {"https://example.com/a"};
    model->takeDrop(web);
    model->send(std::string("UX"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->board, "UX");
    EXPECT_EQ(run->chunks.size(), 2u);
    EXPECT_EQ(run->drops[1].paths, std::vector<std::string>{"/p/2.png"}); // each file its own drop
    advance(0.2);
    EXPECT_TRUE(model->ringUp());
    run->progress(0, 2, true);
    EXPECT_DOUBLE_EQ(model->progress(), 0.5);
    EXPECT_EQ(reloads, 1); // the window lists what landed while the rest is saved
    run->done({{saved("a"), saved("b"), {Outcome::Kind::already, {}, {"t"}, {}}}});
    EXPECT_EQ(badge, 2);
    EXPECT_EQ(shownSaved, "b");
    EXPECT_EQ(model->phase(), Phase::importing); // the full ring shows a moment first
    advance(0.24);
    EXPECT_EQ(model->phase(), Phase::done);
    EXPECT_EQ(model->sendPill(), (ShelfModel::Pill{"Sent", true, false}));
    advance(0.4);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_TRUE(model->staged().empty());
}

TEST_F(ShelfFixture, APartlyFailedSendKeepsWhatFailedOnTheShelfWithWhy) {
    stageFiles({"/p/1.png", "/p/2.txt", "/p/3.png"});
    model->send(std::nullopt);
    ASSERT_TRUE(run);
    run->done({{saved("a"), Outcome::failedWith("Couldn't import that .txt file"), saved("c")}});
    advance(0.5);
    EXPECT_EQ(model->phase(), Phase::done); // what was saved is said
    advance(0.4);
    EXPECT_EQ(hides, 0);
    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(model->headline(), "Couldn't import that .txt file");
    EXPECT_EQ(stagedNames(), std::vector<std::string>{"2.txt"});
    EXPECT_EQ(holdings.back(), true); // the shelf stays up
    // Shown again, it can be sent again.
    model->prepareToShow();
    EXPECT_EQ(model->phase(), Phase::staged);
}

TEST_F(ShelfFixture, ASendThatSavesNothingSaysWhy) {
    stageFiles({"/p/1.png"});
    model->send(std::nullopt);
    run->done({{{Outcome::Kind::already, {}, {"t"}, {}}}});
    EXPECT_EQ(model->phase(), Phase::staged);
    EXPECT_EQ(model->toast(), "Already in Roza");
    model->send(std::nullopt);
    run->done({{Outcome::failedWith("")}});
    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(model->reason(), "Couldn't save that drop");
    EXPECT_FALSE(model->ringUp());
}

TEST_F(ShelfFixture, ASendWhoseShelfWasClosedEndsQuietly) {
    stageFiles({"/p/1.png"});
    model->send(std::nullopt);
    model->reset();
    run->progress(0, 1, true);
    run->done({{saved("a")}});
    advance(2);
    EXPECT_EQ(badge, 0);
    EXPECT_FALSE(shownSaved);
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_DOUBLE_EQ(model->progress(), 0);
}

// Closing the shelf, or emptying it, during a send of many files stops its progress steps, not its
// reloads: the window still lists what each chunk saved but the last while the rest is saved, as the
// saves go on landing in the library.
TEST_F(ShelfFixture, ASendWhoseShelfWasClosedStillReloadsAfterEachChunkThatSaved) {
    std::vector<std::string> paths;
    for (int k = 1; k <= 8; ++k) paths.push_back("/p/" + std::to_string(k) + ".png");
    stageFiles(paths);
    model->send(std::nullopt);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->chunks.size(), 4u);
    run->progress(0, 4, true);
    EXPECT_EQ(reloads, 1);
    model->reset();
    run->progress(1, 4, true);
    EXPECT_EQ(reloads, 2);
    EXPECT_DOUBLE_EQ(model->progress(), 0); // its progress steps are gone
    run->progress(2, 4, false);
    EXPECT_EQ(reloads, 2); // a chunk that saved nothing lists nothing new
    // The shelf's model itself gone: the send's reloads still happen.
    auto progress = run->progress;
    model.reset();
    progress(2, 4, true);
    EXPECT_EQ(reloads, 3);
    progress(3, 4, true);
    EXPECT_EQ(reloads, 3); // the last chunk's saves are the end of the send's to list
}

// The shelf's picture of a file is a thumbnail of longest side 384, and none for a file that is no picture.
TEST(ShelfFilePicture, IsAThumbnailOfLongestSide384OrNone) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("roza-shelf-picture-" + uuidString());
    std::filesystem::create_directories(folder);
    const auto write = [&folder](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    const std::shared_ptr<const Picture::Pixels> wide =
        ShelfModel::filePicture(write("wide.png", test::greyPNG(1000, 500)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 384);
    EXPECT_EQ(wide->height, 192);
    const std::shared_ptr<const Picture::Pixels> small =
        ShelfModel::filePicture(write("small.png", test::greyPNG(40, 30)));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 40);
    EXPECT_FALSE(ShelfModel::filePicture(write("notes.txt", "no picture here")));
    EXPECT_FALSE(ShelfModel::filePicture((folder / "missing.png").string()));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace roza
