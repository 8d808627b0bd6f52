/*
 * Runs drops through WindowDrop into a real library in a temporary folder and checks what is
 * saved, what is asked and which toasts appear. The fixture records toasts in `shown` and answers
 * the question about repeats through a hook; a test starts an import, then runs the main loop
 * until the expected result arrives. Other tests send Qt drag events to a window, draw the
 * overlay, or step its visibility on a virtual clock. Hooks, clock and preview worker are shared
 * by the process, so TearDown has to put them back.
 */
#include "UI/Drag/WindowDrop.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "bridge/Bridge.h"
#include "bridge/MCPServer.h"
#include "intake/LinkPreviews.h"
#include "intake/LiveWeb.h"
#include "intake/PendingSaves.h"
#include "intake/WebFetching.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/design/SurfaceRecord.h"
#include "kit/KitTimers.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "platform/NetGuard.h"
#include "platform/Picture.h"
#include "prefs/Prefs.h"
#include "UI/Drag/WindowDropTarget.h"

#include "support/QtApp.h"
#include "ToastRecord.h"

#include <QAccessible>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Makes a square picture of one grey, three bytes a pixel: a side of 8 takes 8 * 8 * 3 = 192
// bytes. The same side and grey give the same picture, which is how the tests make a repeat under
// another name; another grey makes a new picture.
std::string greyPNG(int side, unsigned char grey) {
    Picture::Pixels pixels;
    pixels.width = side;
    pixels.height = side;
    pixels.data.assign(std::size_t(side) * side * 3, grey);
    return *Picture::encodePNG(pixels);
}

// A window model over a throw-away library, its drops saved for real; toasts on the virtual clock.
class WindowDropTest : public ::testing::Test {
protected:
    // Members are built in the order written, so `home` has to come before the overrides and
    // `library`, which are made from it. The uuid keeps one test's folder apart from another's.
    // The overrides end with the fixture, after TearDown has run.
    fs::path home = fs::temp_directory_path() / ("roza-window-drop-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    MainLoop loop;
    fs::path library = home / "lib";
    std::unique_ptr<AppModel> model;
    std::vector<ShownToast> shown;
    std::size_t asked = 0;
    std::size_t pairsAsked = 0;
    RepeatSaveChoice answer = RepeatSaveChoice::keep;
    LinkPreviews::Worker previousWorker;

    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        // Timers left by an earlier test would otherwise fire when this one moves the clock.
        KitTimers::clear();
        fs::create_directories(library);
        LibraryStore(library).ensureLibrary();
        writeReplacing(home / "prefs.json", "{}");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        model->setLibrary(KnownLibrary{"lib", library, "Roza"});
        recordToasts(&shown);
        // Takes the place of the window's question: counts it, notes how many pairs it carried and
        // replies within the same call with `answer`, which a test may change before it drops
        // anything. The hook captures `this`, so it must not outlive the fixture.
        WindowDrop::hooks().askRepeatSave = [this](std::vector<RepeatSavePair> pairs,
                                                   std::function<void(RepeatSaveChoice)> reply) {
            ++asked;
            pairsAsked = pairs.size();
            reply(answer);
        };
        // The empty worker makes no preview for the links saved here. The one it replaces is kept
        // for TearDown to put back.
        previousWorker = LinkPreviews::setWorker([](const fs::path&, const std::string&, bool) {});
        WindowDrop::installNoticeHandler(*model);
    }
    void TearDown() override {
        // The recorder points at `shown` and the question's hook at the fixture, so both are let
        // go before the members are destroyed.
        recordToasts(nullptr);
        WindowDrop::removeNoticeHandler();
        WindowDrop::hooks() = {};
        // Previews still under way have to end before the worker is changed back and their library
        // folder is deleted.
        LinkPreviews::shared().waitUntilAllOperationsAreFinished();
        LinkPreviews::setWorker(previousWorker);
        // The model goes while the virtual clock is still in force, and the timers are cleared
        // after it, so that one set during its end is dropped too.
        model.reset();
        KitTimers::clear();
        FrameClock::useReal();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // Input files lie under `in`, beside the library and not inside it, and are removed with
    // `home`. A name used a second time replaces the earlier file.
    fs::path fileAt(const std::string& name, const std::string& bytes) {
        const fs::path path = home / "in" / name;
        fs::create_directories(path.parent_path());
        writeReplacing(path, bytes);
        return path;
    }
    // Counts what the manifest on disk holds. Items in the Trash count as well, since `deleted` is
    // not looked at.
    std::size_t items() { return LibraryStore(library).readManifest().items.size(); }
    // Runs the main thread's work until the toasts reach `count`, then a little longer for stragglers.
    bool waitForToasts(std::size_t count) {
        // The result says whether `count` was reached within 20 seconds. More toasts than that
        // also give true, so a test that needs the exact number compares `shown` itself.
        const bool reached = loop.runUntil([&] { return shown.size() >= count; }, std::chrono::seconds(20));
        loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
        return reached;
    }
    bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, std::chrono::seconds(20)); }
};

} // namespace

TEST_F(WindowDropTest, FilesAreAnnouncedByToastsAndTheLibraryReloaded) {
    // The pictures differ in their grey, 1 and 2, so neither repeats the other. The text file is
    // refused without holding back the pictures, and the success is told before the error.
    WindowDrop::importDrop(
        DropSnapshot::ofFiles({fileAt("a.png", greyPNG(8, 1)).string(), fileAt("b.png", greyPNG(8, 2)).string(),
                               fileAt("notes.txt", "words").string()}),
        *model);
    ASSERT_TRUE(waitForToasts(2));
    EXPECT_EQ(shown, (std::vector<ShownToast>{{"Saved 2 to All", "success", std::nullopt},
                                              {"Couldn't import that .txt file", "error", "Got it"}}));
    // The toasts may come before the model has read the library again, and reading() can be null,
    // so it is tested before the items are counted.
    EXPECT_TRUE(waitFor([&] { return model->reading() && model->items().size() == 2; }));
}

TEST_F(WindowDropTest, AFileDropOfRepeatsAsksOnceAndReplaces) {
    const fs::path picture = fileAt("a.png", greyPNG(8, 1));
    WindowDrop::importDrop(DropSnapshot::ofFiles({picture.string()}), *model);
    ASSERT_TRUE(waitForToasts(1));
    EXPECT_EQ(shown.back().text, "Saved to All");

    answer = RepeatSaveChoice::replace;
    // Cleared so that the wait below counts from the second drop; the toast of the first would
    // satisfy it at once.
    shown.clear();
    // copy.png has the pixels of a.png under another name, so both files repeat the one saved
    // item. That makes one question with two pairs, and both are counted in the toast.
    WindowDrop::importDrop(DropSnapshot::ofFiles({picture.string(), fileAt("copy.png", greyPNG(8, 1)).string()}),
                           *model);
    ASSERT_TRUE(waitForToasts(1));
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(pairsAsked, 2u);
    EXPECT_EQ(shown, (std::vector<ShownToast>{{"Replaced 2", "success", std::nullopt}}));
    EXPECT_TRUE(PendingSaves::shared().ids().empty());
}

TEST_F(WindowDropTest, ARepeatedLinkIsAskedAboutOnceAndKeptLeavesNothingBehind) {
    DropSnapshot link;
    link.read.text = "https://pages.example/article";
    link.read.uris = {"https://pages.example/article"};
    WindowDrop::importDrop(link, *model);
    // The first link must be in the manifest before the second drop, or there would be nothing for
    // it to repeat.
    ASSERT_TRUE(waitFor([&] { return items() == 1; }));
    WindowDrop::importDrop(link, *model);
    ASSERT_TRUE(waitFor([&] { return asked == 1; }));
    EXPECT_TRUE(waitFor([] { return PendingSaves::shared().ids().empty(); }));
    // Allows 200 ms more in which a second question or a late toast would show itself.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(asked, 1u);
    EXPECT_TRUE(shown.empty()); // keep shows nothing further, and a saved link is the notch's to announce
    EXPECT_EQ(items(), 1u);
}

// A repeat the extension sends, or an AI app saves, is held back for the window's question; "Replace"
// then puts the saved item in the Trash and keeps the new copy: a picture, and a link dropped, sent
// by the extension or saved by an AI app, which comes back as the new save's own link.
TEST_F(WindowDropTest, RepeatsFromTheExtensionAndAIAppsAreAskedAboutAndReplaceReplaces) {
    // Answers web requests from memory: an address containing pages.example gives a page with a
    // title, and any other gives the picture in `png`.
    struct PictureWeb : WebFetching {
        std::string png;
        WebResult fetch(const WebRequest& request) override {
            if (request.url.find("pages.example") != std::string::npos)
                return WebResponse{200, {{"content-type", "text/html"}}, "<html><title>A page</title></html>"};
            return WebResponse{200, {{"content-type", "image/png"}}, png};
        }
    };
    auto web = std::make_shared<PictureWeb>();
    // Grey 2, unlike the grey 1 that the extension sends below, so the AI app's first picture is
    // new and only its second is a repeat.
    web->png = greyPNG(8, 2);
    const auto previousWeb = LiveWeb::setShared(web);
    // Every host name resolves to one fixed address, so the test does not depend on a real name
    // lookup.
    const auto previousResolver = NetGuard::setResolver([](const std::string&, int) {
        return std::optional<std::vector<IPAddress>>(std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")});
    });
    answer = RepeatSaveChoice::replace;
    // Gives the ids of the items outside the Trash, in manifest order. A replacement leaves their
    // number as it was and changes an id, so the lists are compared and not only their sizes.
    const auto live = [this] {
        std::vector<std::string> ids;
        for (const LibraryItem& item : LibraryStore(library).readManifest().items)
            if (!item.deleted) ids.push_back(item.id);
        return ids;
    };

    Bridge bridge(0, std::make_shared<QuietBridgeHost>("1.0", false), [this] { return std::optional(library); });
    Bridge::Request capture;
    capture.method = "POST";
    capture.target = "/capture";
    // The requests go straight to route(), with the bridge's own token in the header.
    capture.headers = {{"X-Roza-Token", bridge.token()}};
    capture.body = R"({"dataUrl":"data:image/png;base64,)" + base64Encode(greyPNG(8, 1)) + R"(","title":"Sent"})";
    ASSERT_EQ(bridge.route(capture).status, 200);
    const std::vector<std::string> first = live();
    ASSERT_EQ(first.size(), 1u);
    // The sender is told that the picture is already saved even though the answer is to replace
    // it. The replacement shows only in the toast and in the changed id.
    const Bridge::Reply again = bridge.route(capture);
    ASSERT_TRUE(again.body && again.body->valueForKey("status"));
    EXPECT_EQ(*again.body->valueForKey("status")->stringValue(), "already saved");
    ASSERT_TRUE(waitForToasts(1));
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(shown.back().text, "Replaced");
    const std::vector<std::string> replaced = live();
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_NE(replaced, first);

    MCPServer::Hooks hooks;
    hooks.enabled = [] { return true; };
    hooks.canSave = [] { return true; };
    hooks.writable = [this] { return MCPServer::Folder(library); };
    const MCPServer server("1.0", hooks);
    const auto saveImage = [&] {
        return server.callTool("save_image", *JSONValue::decode(R"({"url":"https://img.example/a.png"})"));
    };
    saveImage();
    ASSERT_EQ(live().size(), 2u);
    // Taken between the two calls: there are two live items before the repeat and two after it, so
    // only the ids can show that one was replaced.
    const std::vector<std::string> beforeRepeat = live();
    const JSONValue told = saveImage();
    ASSERT_TRUE(told.valueForKey("content"));
    EXPECT_NE(told.encoded().find("Roza already has this save."), std::string::npos);
    ASSERT_TRUE(waitForToasts(2));
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(shown.back().text, "Replaced");
    EXPECT_EQ(live().size(), 2u);
    EXPECT_NE(live(), beforeRepeat);
    EXPECT_TRUE(PendingSaves::shared().ids().empty());

    // One way for a link to reach the library. `how` names it in a failure, and `address` differs
    // for each way, so that one way's link does not repeat another's. `save` runs twice for each,
    // first to save and then to repeat.
    struct LinkSave {
        const char* how;
        std::string address;
        std::function<void(const std::string& title)> save;
    };
    const std::vector<LinkSave> links = {
        {"dropped", "https://pages.example/dropped",
         [&](const std::string&) {
             // A dropped address brings no title with it, so the one passed in is not used.
             DropSnapshot drop;
             drop.read.uris = {"https://pages.example/dropped"};
             WindowDrop::importDrop(drop, *model);
         }},
        {"sent by the extension", "https://pages.example/sent",
         [&](const std::string& title) {
             // Copied from the picture request for its method and token; only the target and the
             // body change.
             Bridge::Request link = capture;
             link.target = "/capture/link";
             link.body = R"({"url":"https://pages.example/sent","title":")" + title + R"("})";
             EXPECT_EQ(bridge.route(link).status, 200);
         }},
        {"saved by an AI app", "https://pages.example/told",
         [&](const std::string& title) {
             server.callTool("save_link", *JSONValue::decode(R"({"url":"https://pages.example/told","title":")" +
                                                             title + R"(","note":")" + title + R"( note"})"));
         }},
    };
    const auto liveLinks = [this](const std::string& address) {
        std::vector<LibraryItem> found;
        for (const LibraryItem& item : LibraryStore(library).readManifest().items)
            if (!item.deleted && item.kind == "link" && item.url == address) found.push_back(item);
        return found;
    };
    // The two pictures have left two toasts in `shown`, which is not cleared, so the three links
    // wait for 3, 4 and 5.
    std::size_t toasts = 2;
    for (const LinkSave& link : links) {
        const std::size_t before = live().size();
        link.save("First");
        // The wait is on the manifest and not on a toast, since the first save of a link adds none
        // to `shown`.
        ASSERT_TRUE(waitFor([&] { return live().size() == before + 1; })) << link.how;
        const std::vector<LibraryItem> first = liveLinks(link.address);
        ASSERT_EQ(first.size(), 1u) << link.how;
        link.save("Second");
        ASSERT_TRUE(waitForToasts(++toasts)) << link.how;
        EXPECT_EQ(shown.back().text, "Replaced") << link.how;
        const std::vector<LibraryItem> replaced = liveLinks(link.address);
        ASSERT_EQ(replaced.size(), 1u) << link.how;
        EXPECT_NE(replaced.front().id, first.front().id) << link.how;
        EXPECT_EQ(live().size(), before + 1) << link.how;
        const Manifest list = LibraryStore(library).readManifest();
        EXPECT_TRUE(std::any_of(list.items.begin(), list.items.end(),
                                [&](const LibraryItem& item) { return item.id == first.front().id && item.deleted; }))
            << link.how << ": the old link is in the Trash";
        EXPECT_TRUE(PendingSaves::shared().ids().empty()) << link.how;
    }
    // The new link is the held-back save's own: its title, and the note the AI app gave with it.
    const std::vector<LibraryItem> aiLink = liveLinks("https://pages.example/told");
    ASSERT_EQ(aiLink.size(), 1u);
    EXPECT_EQ(aiLink.front().title, "Second");
    ASSERT_EQ(aiLink.front().notes.size(), 1u);
    EXPECT_NE(aiLink.front().notes.front().encoded().find("Second note"), std::string::npos);
    // One question for the extension's picture, one for the AI app's and one for each of the three
    // links: 1 + 1 + 3 = 5.
    EXPECT_EQ(asked, 5u);

    // The fixture does not restore these two, so the test that changed them does.
    LiveWeb::setShared(previousWeb);
    NetGuard::setResolver(previousResolver);
}

TEST_F(WindowDropTest, NothingToSaveAndFailuresKeepTheirWords) {
    DropSnapshot words;
    words.read.text = "just words";
    words.read.types = {"public.utf8-plain-text"};
    WindowDrop::importDrop(words, *model);
    ASSERT_TRUE(waitForToasts(1));
    EXPECT_EQ(shown.back(), (ShownToast{"Nothing to save in that drag", "error", "Got it"}));

    // A library folder that is no folder: the save throws, and the drop may be tried again.
    fs::remove_all(library);
    writeReplacing(library, "not a folder");
    DropSnapshot link;
    link.read.uris = {"https://pages.example/a"};
    WindowDrop::importDrop(link, *model);
    ASSERT_TRUE(waitForToasts(2));
    EXPECT_EQ(shown.back(), (ShownToast{"Couldn't save that drop", "error", "Try again"}));
    fs::remove(library);
}

TEST_F(WindowDropTest, AReadOnlyLibraryRefusesBeforeAnyProgress) {
    model->setLibrary(std::nullopt);
    // With no library set, the refusal goes to lastError and not into a toast.
    WindowDrop::importDrop(DropSnapshot::ofFiles({fileAt("a.png", greyPNG(8, 1)).string()}), *model);
    EXPECT_EQ(model->lastError(), "Read-only in Roza. Your library is safe.");
    // Moves the virtual clock on by a second, so that a progress toast shown after a short delay
    // would have appeared by now.
    KitTimers::advance(1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowDropTest, ABoardDropNamesTheBoardShortened) {
    // Thirty letters against the 24 that a toast shows: the toast gets the first 24 and an
    // ellipsis, while the item's folder keeps the whole name. A name of exactly 24 letters is left
    // as it is.
    const std::string board(30, 'b');
    WindowDrop::importToBoard(DropSnapshot::ofFiles({fileAt("a.png", greyPNG(8, 1)).string()}), board, *model);
    ASSERT_TRUE(waitForToasts(1));
    EXPECT_EQ(shown.back(), (ShownToast{"Saved to " + std::string(24, 'b') + "…", "success", std::nullopt}));
    EXPECT_EQ(LibraryStore(library).readManifest().items.front().folder, board);
    EXPECT_EQ(WindowDrop::shownBoardName(std::string(24, 'c')), std::string(24, 'c'));
}

TEST_F(WindowDropTest, ALinkDroppedWhileABoardIsShownGoesOnTheBoardAndIsAnnouncedByTheNotch) {
    std::optional<std::string> announced;
    WindowDrop::hooks().showSaved = [&](const LibraryItem& item, const fs::path&) { announced = item.folder; };
    // The drop itself names no board. It comes from the route, which therefore has to be set
    // before the import.
    model->setRoute(Route::board("Posters"));
    DropSnapshot link;
    link.read.uris = {"https://pages.example/poster"};
    WindowDrop::importDrop(link, *model);
    ASSERT_TRUE(waitFor([&] { return announced.has_value(); }));
    EXPECT_EQ(announced, "Posters");
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowDropTest, TheDragFolderGoesOnceTheDropIsSettled) {
    QMimeData data;
    data.setData("image/png", QByteArray::fromStdString(greyPNG(9, 3)));
    // The data holds bytes and no file, so the snapshot writes them into a folder of their own,
    // and the import has to remove that folder when it is done.
    const DropSnapshot snapshot = DropSnapshot::fromPasteboard(Pasteboard(&data));
    ASSERT_TRUE(snapshot.imagePath);
    const fs::path folder = fs::path(*snapshot.imagePath).parent_path();
    std::optional<std::string> announced;
    WindowDrop::hooks().showSaved = [&](const LibraryItem& item, const fs::path&) { announced = item.file; };
    WindowDrop::importDrop(snapshot, *model);
    ASSERT_TRUE(waitFor([&] { return announced.has_value(); }));
    // The saved item takes the name of the temporary file, which ends in .png because no TIFF was
    // offered.
    EXPECT_EQ(announced, "dragged-image.png");
    // Waited for separately, as the save may be announced before the folder is removed.
    EXPECT_TRUE(waitFor([&] { return !fs::exists(folder); }));
}

TEST_F(WindowDropTest, AFileDroppedOnTheWindowIsSaved) {
    QWidget window;
    window.resize(400, 300);
    WindowDropTarget* target = WindowDropTarget::install(&window, *model);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fileAt("dropped.png", greyPNG(8, 5)).string()))});
    // The events come in the order Qt sends them. The enter brings up the overlay, and the drop
    // takes it down at once, without waiting for the save.
    QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(WindowDropState::shared().visible());
    EXPECT_FALSE(target->overlay()->isHidden());
    // What the overlay shows is not read out: its element is invisible and names nothing.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(target->overlay());
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_TRUE(element->text(QAccessible::Name).isEmpty());
    QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(WindowDropState::shared().visible());
    ASSERT_TRUE(waitForToasts(1));
    EXPECT_EQ(shown.back().text, "Saved to All");
    EXPECT_EQ(items(), 1u);
}

// The overlay's frost blurs the window's content under it: a sharp edge of the content shows through
// the veil softened.
TEST_F(WindowDropTest, TheOverlayFrostsTheContentUnderIt) {
    QWidget window;
    window.resize(400, 300);
    // Black fills the left half and the window's own lighter colour stays on the right, so the
    // sharp edge lies at x = 200, where the middle pixel is read below.
    auto* dark = new QWidget(&window);
    dark->setGeometry(0, 0, 200, 300);
    dark->setAutoFillBackground(true);
    QPalette palette = dark->palette();
    palette.setColor(QPalette::Window, Qt::black);
    dark->setPalette(palette);
    model->setSidebarCollapsed(true);
    WindowDropTarget* target = WindowDropTarget::install(&window, *model);
    const bool reduced = IllustrationView::reduceMotion();
    IllustrationView::setReduceMotion(true); // shown at once, not fading in
    WindowDropState::shared().enter();
    // Put back right after enter(), so that a failed assertion further down can't leave the
    // setting changed for other tests.
    IllustrationView::setReduceMotion(reduced);
    ASSERT_FALSE(target->overlay()->isHidden());

    SurfaceRecord record;
    QImage picture(target->overlay()->size(), QImage::Format_ARGB32_Premultiplied);
    // Starts out clear, so that the pixels read below come from the overlay's drawing alone.
    picture.fill(Qt::transparent);
    {
        // The record is filled while the scope lives, so the overlay has to be rendered inside
        // these braces.
        SurfaceRecord::Scope scope(record);
        target->overlay()->render(&picture);
    }
    ASSERT_EQ(record.backdrops.size(), 1u);
    EXPECT_TRUE(record.backdrops[0].sampled) << "the frost blurs what lies under the overlay";
    EXPECT_EQ(record.backdrops[0].size, QSizeF(400, 300));
    // The dark half shows through the veil, its edge softened: darker over it, lighter past it, and
    // in between where the edge was.
    const int overDark = picture.pixelColor(100, 40).lightness();
    const int atEdge = picture.pixelColor(200, 40).lightness();
    const int pastIt = picture.pixelColor(300, 40).lightness();
    // The margins rule out two wrong pictures. An opaque veil would leave less than 20 levels
    // between the halves, and an edge still sharp would match one of them and miss the 5 levels
    // wanted on either side.
    EXPECT_LT(overDark + 20, pastIt);
    EXPECT_GT(atEdge, overDark + 5);
    EXPECT_LT(atEdge + 5, pastIt);
    // The state is shared by the process; without this the entry would still be counted in the
    // next test.
    WindowDropState::shared().dropped();
}

TEST_F(WindowDropTest, TheProgramsOwnItemsAreRefused) {
    QWidget window;
    WindowDropTarget::install(&window, *model);
    QMimeData data;
    // The web address set beside the ids does not make the drag acceptable: data of the program's
    // own type decides, and the overlay stays away.
    data.setData(QString::fromLatin1(Pasteboard::kItemIdsMime.data()), R"(["i1"])");
    data.setUrls({QUrl(QStringLiteral("https://example.com/"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(WindowDropState::shared().visible());
}

TEST(WindowDropStateTest, CrossingKeepsTheOverlayAndLeavingHidesItAfterAMoment) {
    qtApp();
    FrameClock::useVirtual(100);
    KitTimers::clear();
    // An instance of its own and not the shared one, so what other tests did to the count has no
    // part here.
    WindowDropState state;
    state.enter();
    state.leave();
    state.enter(); // crossed into another part of the window within 0.08 s
    KitTimers::advance(0.1);
    EXPECT_TRUE(state.visible());
    // One entry is still counted from the crossing above, so the count goes to 2 here and back to
    // 1 with the leave, and no hiding begins.
    state.enter();
    state.leave();
    KitTimers::advance(0.1);
    EXPECT_TRUE(state.visible()); // one entry is still counted
    // Now the count reaches 0 and the delay of 0.08 s starts: the overlay still shows after 0.05 s
    // and is gone after 0.1 s.
    state.leave();
    KitTimers::advance(0.05);
    EXPECT_TRUE(state.visible());
    KitTimers::advance(0.05);
    EXPECT_FALSE(state.visible());
    state.leave(); // an exit of a refused drag
    // The count stops at 0. Were it to go to -1, the next enter would only bring it back to 0.
    EXPECT_EQ(state.inside(), 0);
    state.enter();
    // A drop hides the overlay without the delay and clears the count itself, since Qt sends no
    // leave event after a drop.
    state.dropped();
    EXPECT_FALSE(state.visible());
    EXPECT_EQ(state.inside(), 0);
    KitTimers::clear();
    FrameClock::useReal();
}

// A notice of files saved to the whole library names All only where All lists what was saved, for every
// kind a file can be: while nothing narrows, All shows pictures (a design file is saved as one),
// animated pictures, videos and links, and a font or an icon only under a filter.
TEST_F(WindowDropTest, ANoticeThatNamesAllListsThereWhatWasSaved) {
    const fs::path data = ROZA_TEST_DATA;
    // Read from the system's fonts and not from the test data, so the test needs this font
    // installed at that path.
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // One case below adds a space to the end of this text, which gives the second icon other
    // bytes, so it is not an exact copy of the first.
    const std::string svg = R"(<svg viewBox="0 0 24 24"><path d="M2 2h20v20z"/></svg>)";
    struct Case {
        std::string name;
        std::vector<fs::path> files;
        std::string said;
        std::size_t inAll; // how many of them All lists
    };
    // `said` and `inAll` go together. When All lists none of the files, the notice leaves its name
    // out; when it lists some, both numbers are given: the last case saves four files, and only
    // the GIF and the video are listed, so 4 and 2.
    const std::vector<Case> cases = {
        {"a picture", {fileAt("still.png", greyPNG(8, 3))}, "Saved to All", 1},
        {"an animated picture", {data / "colour-library" / "files" / "band.gif"}, "Saved to All", 1},
        {"a video", {data / "colour-library" / "files" / "band.mp4"}, "Saved to All", 1},
        {"an icon", {fileAt("mark.svg", svg)}, "Icon added", 0},
        {"a font", {font}, "Font added", 0},
        {"a design file, saved as a picture of it", {data / "design" / "landing.fig"}, "Saved to All", 1},
        {"two icons", {fileAt("a.svg", svg), fileAt("b.svg", svg + " ")}, "Saved 2", 0},
        {"a GIF, a video, an icon and a font",
         {data / "colour-library" / "files" / "band.gif", data / "colour-library" / "files" / "band.mp4",
          fileAt("mark.svg", svg), font},
         "Saved 4, 2 of them to All",
         2},
    };
    int round = 0;
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        // Each in a library of its own, so that nothing is a repeat of what an earlier one saved.
        const fs::path own = home / ("lib-" + std::to_string(++round));
        fs::create_directories(own);
        LibraryStore(own).ensureLibrary();
        model->setLibrary(KnownLibrary{"lib-" + std::to_string(round), own, "Roza"});
        model->reloadLibrary();
        // Compares the root as well, because until the reload is done the model may still hold the
        // reading of the round before.
        ASSERT_TRUE(waitFor([&] { return model->reading() && model->reading()->root() == own; }));
        shown.clear();
        std::vector<std::string> paths;
        for (const fs::path& file : one.files) paths.push_back(file.string());
        WindowDrop::importDrop(DropSnapshot::ofFiles(paths), *model);
        ASSERT_TRUE(waitForToasts(1));
        EXPECT_EQ(shown.front().text, one.said);
        // The model must hold all the files before the search, or a low count could mean that an
        // item was late and not that All leaves it out.
        ASSERT_TRUE(waitFor([&] { return model->items().size() == one.files.size(); }));
        model->setRoute(Route::of(Route::Case::all));
        std::size_t listed = 0;
        for (const LibraryItem& item : model->searchResults()) listed += !item.deleted;
        EXPECT_EQ(listed, one.inAll);
    }
}
