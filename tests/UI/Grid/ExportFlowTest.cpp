#include "UI/Grid/ExportFlow.h"

#include "base/Files.h"
#include "kit/Toasts.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"

#include "library/TempLibrary.h"
#include "support/QtApp.h"

#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The parts of a toast a test compares. The generated id is left out, and the defaulted equality
// lets whole stacks be compared as vectors.
struct Shown {
    std::string text;
    Toasts::Tone tone;
    std::optional<std::string> action;
    bool operator==(const Shown&) const = default;
};

// The flow runs over a model of a throw-away library; the panels are stand-ins that remember what
// they were asked and answer with the place a test chooses (or, with none, as if cancelled).
class ExportFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        window_ = std::make_unique<QWidget>();
        clearToasts();
        previous_ = ExportFlow::hooks();
        model_ = std::make_unique<AppModel>(Prefs::open(library_.root / "prefs.json"));
        auto& hooks = ExportFlow::hooks();
        // The flag is read at each call, so a test can take the window away after SetUp.
        hooks.window = [this]() -> QWidget* { return hasWindow_ ? window_.get() : nullptr; };
        hooks.model = [this]() -> AppModel* { return model_.get(); };
        hooks.savePanel = [this](QWidget* window, const std::string& name, ExportFlow::Chosen chosen) {
            EXPECT_EQ(window, window_.get());
            savePanels_.push_back(name);
            // The answer arrives before the panel call returns. Without one the callback is
            // dropped, which is how a cancelled panel looks to the flow.
            if (answer_) chosen(*answer_);
        };
        hooks.folderPanel = [this](QWidget* window, const std::string& message, ExportFlow::Chosen chosen) {
            EXPECT_EQ(window, window_.get());
            folderPanels_.push_back(message);
            if (answer_) chosen(*answer_);
        };
        // The run is counted before the thread starts. Nothing joins the thread, so its end can
        // only be seen through the toasts settle() watches.
        hooks.background = [this](std::function<void()> work) {
            ++backgroundRuns_;
            std::thread(std::move(work)).detach();
        };
        hooks.reveal = [this](const std::vector<fs::path>& paths) { revealed_.push_back(paths); };
        fs::create_directories(library_.root / "files");
        fs::create_directories(out());
    }
    void TearDown() override {
        ExportFlow::hooks() = previous_;
        clearToasts();
    }

    static void clearToasts() {
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    }

    fs::path out() const { return library_.root / "out"; }

    // Collects an item for the next read(); the model doesn't see it before that. With onDisk
    // false the item is listed but its file is absent, the "not found" case. The returned
    // reference points into a vector, so use it before the next add(), which may move the items.
    LibraryItem& add(std::string id, std::string title, std::string file, bool onDisk = true) {
        LibraryItem item;
        item.id = std::move(id);
        item.kind = "image";
        item.title = std::move(title);
        item.file = std::move(file);
        if (onDisk) library_.write("files/" + item.file, "bytes of " + item.id);
        items_.push_back(std::move(item));
        return items_.back();
    }
    // Copies the collected items into a new reading. Changes made to items_ afterwards stay
    // unknown to the model until read() is called again.
    void read() {
        Manifest manifest;
        manifest.items = items_;
        model_->setReading(LibraryReading(library_.root, std::move(manifest), {}));
    }

    // Waits for the background write of every pass started so far to report back.
    void settle() {
        // A running pass is recognised by its "Exporting…" toast, so this returns as soon as none
        // is left on the stack.
        ASSERT_TRUE(spinUntil([this] {
            const auto& stack = Toasts::shared().stack();
            return std::none_of(stack.begin(), stack.end(),
                                [](const Toasts::Toast& t) { return t.text == "Exporting…"; });
        }));
    }
    std::vector<Shown> toasts() const {
        std::vector<Shown> shown;
        for (const auto& toast : Toasts::shared().stack()) shown.push_back({toast.text, toast.tone, toast.actionTitle});
        return shown;
    }
    // Performs the action of the last toast on the stack. The id is copied first, so it stays
    // valid if the action changes the stack.
    void press() {
        ASSERT_FALSE(Toasts::shared().stack().empty());
        const std::string id = Toasts::shared().stack().back().id;
        Toasts::shared().perform(id);
    }

    TempLibrary library_;
    std::vector<LibraryItem> items_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<QWidget> window_;
    bool hasWindow_ = true;
    std::optional<fs::path> answer_;
    std::vector<std::string> savePanels_;
    std::vector<std::string> folderPanels_;
    std::vector<std::vector<fs::path>> revealed_;
    int backgroundRuns_ = 0;
    ExportFlow::Hooks previous_;
};

} // namespace

// Two ids are asked for, but "b" has no file. That leaves one item, so the save panel is used
// instead of the folder panel, and the missing one appears only as "1 not found". The existing
// Poster.jpg is overwritten rather than avoided with a numbered name.
TEST_F(ExportFlowTest, oneItemGoesThroughTheSavePanelAndReplacesWhatTheUserConfirmed) {
    add("a", "Poster", "p1.jpg");
    add("b", "Gone", "gone.jpg", false);
    read();
    library_.write("out/Poster.jpg", "old");
    answer_ = out() / "Poster.jpg";
    ExportFlow::exportItems({"b", "a"});
    EXPECT_EQ(savePanels_, std::vector<std::string>{"Poster.jpg"});
    EXPECT_TRUE(folderPanels_.empty());
    settle();
    EXPECT_EQ(*readFile(out() / "Poster.jpg"), "bytes of a");
    EXPECT_EQ(toasts(), (std::vector<Shown>{{"Exported Poster.jpg · 1 not found", Toasts::Tone::success,
                                             std::string("Show in Folder")}}));
    press();
    EXPECT_EQ(revealed_, std::vector<std::vector<fs::path>>{{out() / "Poster.jpg"}});
}

// Known items without files give an error toast, worded for one or for several. Ids the library
// doesn't know, or no ids, give no toast. No case gets as far as a panel.
TEST_F(ExportFlowTest, nothingToExportSaysSoOrNothingAtAll) {
    add("a", "A", "a.jpg", false);
    add("b", "B", "b.jpg", false);
    add("c", "C", "c.jpg", false);
    read();
    answer_ = out();
    struct Case {
        std::vector<std::string> ids;
        std::optional<std::string> toast;
    } cases[] = {
        {{"a", "b", "c"}, "Couldn't find the files"},
        {{"a"}, "Couldn't find the file"},
        {{"nothing", "here"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        clearToasts();
        ExportFlow::exportItems(c.ids);
        if (c.toast)
            EXPECT_EQ(toasts(), (std::vector<Shown>{{*c.toast, Toasts::Tone::error, std::string("Got it")}}));
        else
            EXPECT_TRUE(toasts().empty()) << c.ids.size();
    }
    EXPECT_TRUE(savePanels_.empty());
    EXPECT_TRUE(folderPanels_.empty());
}

TEST_F(ExportFlowTest, withoutAWindowOrALibraryNothingHappens) {
    add("a", "A", "a.jpg");
    add("b", "B", "b.jpg");
    answer_ = out();
    ExportFlow::exportItems({"a", "b"}); // no reading yet
    // From here the library is there, so the missing window alone has to stop the export.
    read();
    hasWindow_ = false;
    ExportFlow::exportItems({"a", "b"});
    ExportFlow::exportBoard("Board");
    EXPECT_TRUE(folderPanels_.empty());
    EXPECT_TRUE(toasts().empty());
}

// answer_ stays empty, so both panels act as cancelled. One item asks through the save panel, two
// through the folder panel.
TEST_F(ExportFlowTest, aCancelledPanelLeavesNoTrace) {
    add("a", "A", "a.jpg");
    add("b", "B", "b.jpg");
    read();
    ExportFlow::exportItems({"a"});
    ExportFlow::exportItems({"a", "b"});
    EXPECT_EQ(savePanels_.size(), 1u);
    EXPECT_EQ(folderPanels_, std::vector<std::string>{"Choose where to put 2 items."});
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(backgroundRuns_, 0);
    // A default-constructed directory_iterator is the end iterator, so equality means the folder
    // is empty.
    EXPECT_EQ(fs::directory_iterator(out()), fs::directory_iterator());
}

TEST_F(ExportFlowTest, aPassWithFailuresCountsThemAndTryAgainWritesOnlyThose) {
    add("a", "Pic", "a.jpg");
    add("b", "Pic", "b.jpg");
    add("c", "Other", "c.png");
    add("d", "Pic", "d.jpg");
    add("e", "Last", "e.gif");
    read();
    // Two files go after the plan is made, before the copies are written.
    answer_ = out();
    auto& hooks = ExportFlow::hooks();
    // Copied by value because hooks.background is replaced next; calling through the hook from
    // inside its replacement would recurse without end.
    auto background = hooks.background;
    hooks.background = [&, background](std::function<void()> work) {
        // The wrapped hook raises the counter, so it is 0 only during the first pass and the retry
        // finds its files in place.
        if (backgroundRuns_ == 0) {
            fs::rename(library_.root / "files/b.jpg", library_.root / "b.jpg");
            fs::rename(library_.root / "files/e.gif", library_.root / "e.gif");
        }
        background(std::move(work));
    };
    ExportFlow::exportItems({"a", "b", "c", "d", "e"});
    EXPECT_EQ(folderPanels_, std::vector<std::string>{"Choose where to put 5 items."});
    settle();
    EXPECT_EQ(toasts(),
              (std::vector<Shown>{{"Couldn't export 2 of 5", Toasts::Tone::error, std::string("Try again")}}));
    // Differs from "Pic 3.jpg" only in case, yet has to count as taken when the retry looks for a
    // free name.
    library_.write("out/pic 3.jpg", "taken meanwhile");
    fs::rename(library_.root / "b.jpg", library_.root / "files/b.jpg");
    fs::rename(library_.root / "e.gif", library_.root / "files/e.gif");
    press();
    settle();
    // The retry is a second background run into the folder already chosen, with no second panel.
    EXPECT_EQ(backgroundRuns_, 2);
    EXPECT_EQ(folderPanels_.size(), 1u);
    // The count covers both passes: three copies from the first and two from the retry.
    EXPECT_EQ(toasts(),
              (std::vector<Shown>{{"Exported 5 items", Toasts::Tone::success, std::string("Show in Folder")}}));
    press();
    ASSERT_EQ(revealed_.size(), 1u);
    // First-pass copies come first, then the retried ones. As "b" failed, "d" got "Pic 2.jpg". On
    // the retry "b" finds Pic.jpg, Pic 2.jpg and pic 3.jpg taken and becomes "Pic 4.jpg".
    EXPECT_EQ(revealed_[0], (std::vector<fs::path>{out() / "Pic.jpg", out() / "Other.png", out() / "Pic 2.jpg",
                                                   out() / "Pic 4.jpg", out() / "Last.gif"}));
    EXPECT_EQ(*readFile(out() / "Pic 4.jpg"), "bytes of b");
    EXPECT_EQ(*readFile(out() / "pic 3.jpg"), "taken meanwhile");
}

// The chosen folder doesn't exist, so both copies fail, and the export must not create it.
TEST_F(ExportFlowTest, aPassInWhichEverythingFailsSaysSoWithoutCounts) {
    add("a", "A", "a.jpg");
    add("b", "B", "b.jpg");
    read();
    answer_ = out() / "missing folder";
    ExportFlow::exportItems({"a", "b"});
    settle();
    EXPECT_EQ(toasts(), (std::vector<Shown>{{"Couldn't export", Toasts::Tone::error, std::string("Try again")}}));
    EXPECT_FALSE(fs::exists(out() / "missing folder"));
}

// The parent folder is missing on the first try. Once it exists, the retry writes to the path
// already chosen, so the save panel count stays at 1.
TEST_F(ExportFlowTest, aFailedSingleWriteTriesAgainWithoutAPanel) {
    add("a", "Poster", "a.jpg");
    read();
    answer_ = out() / "later" / "Poster.jpg";
    ExportFlow::exportItems({"a"});
    settle();
    EXPECT_EQ(toasts(), (std::vector<Shown>{{"Couldn't export", Toasts::Tone::error, std::string("Try again")}}));
    fs::create_directories(out() / "later");
    press();
    settle();
    EXPECT_EQ(savePanels_.size(), 1u);
    EXPECT_EQ(toasts(),
              (std::vector<Shown>{{"Exported Poster.jpg", Toasts::Tone::success, std::string("Show in Folder")}}));
    EXPECT_EQ(*readFile(out() / "later" / "Poster.jpg"), "bytes of a");
    EXPECT_EQ(fs::directory_iterator(out() / "later")->path().filename(), "Poster.jpg");
}

TEST_F(ExportFlowTest, aBoardGoesIntoANewFolderOfItsNameWithItsLiveItemsOnly) {
    add("a", "One", "a.jpg").folder = "St. Louis";
    add("b", "Trashed", "b.jpg").folder = "St. Louis";
    // back() is still "b" here, so this has to come before the next add().
    items_.back().deleted = true;
    add("c", "Elsewhere", "c.jpg").folder = "Other";
    add("d", "Two", "d.jpg").folder = "St. Louis";
    add("e", "Gone", "e.jpg", false).folder = "St. Louis";
    read();
    answer_ = out();
    ExportFlow::exportBoard("St. Louis");
    settle();
    // The name is taken now, so this export gets a folder of its own, "St. Louis 2". The number
    // goes at the end: the dot in the name doesn't start an extension.
    ExportFlow::exportBoard("St. Louis");
    settle();
    EXPECT_EQ(folderPanels_, std::vector<std::string>(2, "Choose where to put the St. Louis folder."));
    const Shown exported{"Exported St. Louis (2 items) · 1 not found", Toasts::Tone::success,
                         std::string("Show in Folder")};
    EXPECT_EQ(toasts(), (std::vector<Shown>{exported, exported}));
    press();
    EXPECT_EQ(revealed_, std::vector<std::vector<fs::path>>{{out() / "St. Louis 2"}});
    for (const char* folder : {"St. Louis", "St. Louis 2"}) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out() / folder))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"One.jpg", "Two.jpg"})) << folder;
    }

    // Trashed items picked by id are exported.
    clearToasts();
    answer_ = out() / "Trashed.jpg";
    ExportFlow::exportItems({"b"});
    settle();
    EXPECT_TRUE(fs::exists(out() / "Trashed.jpg"));
}

// "Lost" has a live item without a file and reports it. "Empty" holds only a trashed item and
// stays as silent as a board that doesn't exist.
TEST_F(ExportFlowTest, boardsWithNothingToExport) {
    add("a", "Gone", "a.jpg", false).folder = "Lost";
    add("b", "Trashed", "b.jpg").folder = "Empty";
    items_.back().deleted = true;
    read();
    answer_ = out();
    ExportFlow::exportBoard("Lost");
    EXPECT_EQ(toasts(), (std::vector<Shown>{{"Couldn't find the file", Toasts::Tone::error, std::string("Got it")}}));
    clearToasts();
    ExportFlow::exportBoard("Empty");
    ExportFlow::exportBoard("No such board");
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(folderPanels_.empty());
}

// The board's folder is made before any background work, so a failure there leaves the run count
// at 0. Trying again asks for the place anew, which lets the second answer succeed.
TEST_F(ExportFlowTest, aBoardFolderThatCannotBeMadeTriesTheWholeExportAgain) {
    add("a", "One", "a.jpg").folder = "Board";
    read();
    answer_ = out() / "missing";
    ExportFlow::exportBoard("Board");
    EXPECT_EQ(backgroundRuns_, 0);
    EXPECT_EQ(toasts(),
              (std::vector<Shown>{{"Couldn't export the board", Toasts::Tone::error, std::string("Try again")}}));
    answer_ = out();
    press();
    settle();
    EXPECT_EQ(folderPanels_.size(), 2u);
    EXPECT_TRUE(fs::exists(out() / "Board" / "One.jpg"));
}

TEST(ExportFlowTexts, countsAndSkipNotes) {
    EXPECT_EQ(ExportFlow::countText(1), "1 item");
    EXPECT_EQ(ExportFlow::countText(0), "0 items");
    EXPECT_EQ(ExportFlow::countText(12), "12 items");
    EXPECT_EQ(ExportFlow::exportSkipNote(0), "");
    // The note brings its own leading space and dot, so it can be appended straight to a toast's
    // text.
    EXPECT_EQ(ExportFlow::exportSkipNote(3), " \u00B7 3 not found");
}

// The result follows the order of the ids, not of the items. The unknown "x" is skipped, and of
// the two items with id "a" the earlier one wins.
TEST(ExportFlowPicks, idsPickTheFirstItemOfEachIdInTheirOrder) {
    std::vector<LibraryItem> items(4);
    items[0].id = "a";
    items[0].title = "first a";
    items[1].id = "b";
    items[2].id = "a";
    items[2].title = "second a";
    items[3].id = "c";
    const auto picked = ExportFlow::itemsForIds(items, {"c", "x", "a", "b"});
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].id, "c");
    EXPECT_EQ(picked[1].title, "first a");
    EXPECT_EQ(picked[2].id, "b");
}

TEST(ExportFlowPanels, thePanelsAskOnTheWindowAndAnswerOnlyWhenAccepted) {
    qtApp();
    TempLibrary place;
    QWidget window;
    window.show();
    std::vector<fs::path> chosen;
    const ExportFlow::Hooks panels = ExportFlow::defaultHooks();
    // The dialogs are children of the window, and children are listed in the order they were
    // added, so the last one is the newest even if an earlier dialog is still there.
    auto lastDialog = [&window] {
        const auto dialogs = window.findChildren<QFileDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    };

    panels.savePanel(&window, "Poster.jpg", [&](const fs::path& path) { chosen.push_back(path); });
    QFileDialog* save = lastDialog();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->windowModality(), Qt::WindowModal);
    // Suffix and filter both come from the extension of the suggested name.
    EXPECT_EQ(save->defaultSuffix(), "jpg");
    ASSERT_EQ(save->nameFilters().size(), 1);
    EXPECT_TRUE(save->nameFilters().front().endsWith("(*.jpg)")) << save->nameFilters().front().toStdString();
    // The directory is set first because the bare file name is resolved against it.
    save->setDirectory(QString::fromStdString(place.root.string()));
    save->selectFile(QStringLiteral("Poster.jpg"));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(save)->accept();
    EXPECT_EQ(chosen, std::vector<fs::path>{place.root / "Poster.jpg"});

    panels.folderPanel(&window, "Choose where to put 2 items.", [&](const fs::path& path) { chosen.push_back(path); });
    QFileDialog* folder = lastDialog();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(folder->labelText(QFileDialog::Accept), "Export");
    // The sentence is the window's title, without its closing full stop, as the desktops' titles are.
    EXPECT_EQ(folder->windowTitle(), "Choose where to put 2 items");
    // A rejected dialog must not call back, so the only path chosen is still the one from the save
    // panel.
    folder->reject();
    EXPECT_EQ(chosen.size(), 1u);
}
