#include "UI/FullView/FullView.h"
#include "kit/BottomStack.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KeyMonitors.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/FullView/DotGround.h"
#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/LibraryMiddle.h"
#include "UI/FullView/LibraryPicture.h"
#include "UI/FullView/MovingPicture.h"
#include "UI/FullView/QuickLookLayer.h"
#include "UI/FullView/QuickLookPlayer.h"
#include "UI/FullView/Viewer.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"
#include "UI/Grid/SelectionBar.h"
#include "UI/Link/LinkFullView.h"
#include "UI/Link/LinkViewModel.h"
#include "UI/Toolbar/FitPill.h"

#include "kit/BottomStack.h"
#include "kit/Toasts.h"
#include "library/LibraryStore.h"
#include "library/TempLibrary.h"
#include "prefs/Command.h"
#include "support/AccessibleWalk.h"
#include "support/GifWriter.h"
#include "support/GridFixture.h"
#include "support/InkFollows.h"
#include "support/QtApp.h"
#include "support/VideoClip.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace roza;

namespace {

LibraryItem made(std::string id, std::string kind, std::uint32_t width = 2000, std::uint32_t height = 1000) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = std::move(kind);
    item.width = width;
    item.height = height;
    return item;
}

// A viewer of its own over a model of a throw-away library; the grid's hooks are put back after.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        hooks_ = {GridController::openFullHook, GridController::quickLookHook, GridController::viewerShowingHook,
                  GridController::closeQuickLookHook};
        model_ = std::make_unique<AppModel>(Prefs::open(library_.root / "prefs.json"));
        viewer_ = std::make_unique<Viewer>();
        viewer_->cue = [this](Sounds::Event event) { cues_.push_back(event); };
        read({made("a", "image"), made("b", "font"), made("c", "video"), made("a", "link")});
        viewer_->attach(model_.get());
    }
    void TearDown() override {
        viewer_.reset();
        std::tie(GridController::openFullHook, GridController::quickLookHook, GridController::viewerShowingHook,
                 GridController::closeQuickLookHook) = hooks_;
    }
    void read(std::vector<LibraryItem> items, LibraryReading::ThumbNames thumbs = {}) {
        Manifest manifest;
        manifest.items = std::move(items);
        model_->setReading(LibraryReading(library_.root, std::move(manifest), std::move(thumbs)));
    }
    void writePicture(const std::string& relative, int width, int height, QColor colour = Qt::darkCyan) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(colour);
        std::filesystem::create_directories((library_.root / relative).parent_path());
        ASSERT_TRUE(picture.save(QString::fromStdString((library_.root / relative).string()), "PNG"));
    }
    // The window's middle over a real grid, 1000 × 700, shown.
    std::unique_ptr<LibraryMiddle> shownMiddle() {
        auto middle = std::make_unique<LibraryMiddle>(*model_, new GridView(model_.get()), *viewer_);
        middle->resize(1000, 700);
        middle->show();
        return middle;
    }
    // The board "Wall" of these items open as its canvas.
    void showWallAsCanvas(std::vector<LibraryItem> items) {
        BoardCanvasModel::installInAppModel();
        Manifest manifest;
        manifest.items = std::move(items);
        manifest.folders = {"Wall"};
        model_->setReading(LibraryReading(library_.root, std::move(manifest), {}));
        model_->setRoute(Route::board("Wall"));
        ASSERT_NE(model_->boardCanvas(), nullptr);
        model_->boardCanvas()->setMode(BoardCanvas::Mode::canvas);
    }
    // A library of one 1600 × 1000 picture, "p", dark magenta.
    void readOnePicture() {
        writePicture("files/p.png", 1600, 1000, Qt::darkMagenta);
        LibraryItem picture = made("p", "image", 1600, 1000);
        picture.file = "p.png";
        read({picture});
    }
    TempLibrary library_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<Viewer> viewer_;
    std::vector<Sounds::Event> cues_;
    std::tuple<decltype(GridController::openFullHook), decltype(GridController::quickLookHook),
               decltype(GridController::viewerShowingHook), decltype(GridController::closeQuickLookHook)>
        hooks_;
};

TEST_F(ViewerTest, ALinkShowsItsOwnViewAndAPictureItsCanvas) {
    LibraryItem link = made("l", "link");
    link.url = "https://example.com/a";
    read({made("p", "image"), link});
    FullView linkScreen("l", *model_, *viewer_);
    EXPECT_EQ(linkScreen.showing(), FullView::Showing::link);
    ASSERT_NE(linkScreen.linkView(), nullptr);
    EXPECT_EQ(linkScreen.linkView()->model().url(), "https://example.com/a");
    EXPECT_EQ(linkScreen.canvasView(), nullptr);
    FullView pictureScreen("p", *model_, *viewer_);
    EXPECT_EQ(pictureScreen.showing(), FullView::Showing::canvas);
    EXPECT_NE(pictureScreen.canvasView(), nullptr);
    EXPECT_EQ(pictureScreen.linkView(), nullptr);
}

TEST_F(ViewerTest, TheFirstItemOfAnIdWinsAndFontsNeverOpen) {
    ASSERT_TRUE(viewer_->item("a"));
    EXPECT_EQ(viewer_->item("a")->kind, "image");
    model_->setInspectorOpen(false);
    viewer_->openFull("b");
    viewer_->showQuickLook("b", true);
    viewer_->openFull("zz");
    EXPECT_FALSE(viewer_->fullID());
    EXPECT_FALSE(viewer_->look());
    EXPECT_FALSE(model_->focusedItem());
    EXPECT_FALSE(model_->inspectorOpen());
    EXPECT_TRUE(cues_.empty());
}

// The items by id follow every reading: an edit's reading (the same places, some items changed),
// one whose items moved, and one with fewer.
TEST_F(ViewerTest, TheItemsByIdFollowEditsMovesAndRemovals) {
    ASSERT_TRUE(viewer_->item("c"));
    auto edited = [&](std::size_t at, std::string title) {
        Manifest manifest = model_->reading()->manifest();
        manifest.items.changing(at).title = std::move(title);
        model_->setReading(LibraryReading(library_.root, std::move(manifest), {}));
    };
    edited(2, "edited");
    EXPECT_EQ(viewer_->item("c")->title, "edited");
    EXPECT_EQ(viewer_->byID().at("c").node.get(), model_->items().nodeAddress(2));
    EXPECT_EQ(viewer_->byID().at("b").node.get(), model_->items().nodeAddress(1));
    EXPECT_FALSE(viewer_->inListOrder({"a", "b"})); // "a" stands twice: only a walk of the list finds both
    // The second item of an id changed: the first still wins.
    edited(3, "second");
    EXPECT_EQ(viewer_->item("a")->kind, "image");
    EXPECT_EQ(viewer_->item("c")->title, "edited");

    read({made("c", "video"), made("a", "link"), made("b", "font"), made("a", "image")});
    EXPECT_EQ(viewer_->item("a")->kind, "link");
    EXPECT_EQ(viewer_->byID().size(), 3u);
    read({made("b", "font")});
    EXPECT_FALSE(viewer_->item("a"));
    EXPECT_EQ(viewer_->byID().size(), 1u);
}

// In a list of several runs of places, an edit in one run is followed there while the runs the
// lists share are passed over.
TEST_F(ViewerTest, TheItemsByIdFollowAnEditInALongList) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 1300; ++i) items.push_back(made("i" + std::to_string(i), "image"));
    read(items);
    ASSERT_TRUE(viewer_->item("i1299"));
    for (std::size_t at : {std::size_t(700), std::size_t(512), std::size_t(1299), std::size_t(3)}) {
        Manifest manifest = model_->reading()->manifest();
        manifest.items.changing(at).title = "edited " + std::to_string(at);
        model_->setReading(LibraryReading(library_.root, std::move(manifest), {}));
        const std::string id = "i" + std::to_string(at);
        EXPECT_EQ(viewer_->item(id)->title, "edited " + std::to_string(at));
        EXPECT_EQ(viewer_->byID().at(id).node.get(), model_->items().nodeAddress(at));
    }
    EXPECT_EQ(viewer_->byID().size(), 1300u);
    for (std::size_t at : {std::size_t(0), std::size_t(511), std::size_t(512), std::size_t(1298)})
        EXPECT_EQ(viewer_->byID().at("i" + std::to_string(at)).node.get(), model_->items().nodeAddress(at)) << at;
}

// Picks put in the list's order by the places the items by id keep, through an edit and a move.
TEST_F(ViewerTest, PicksComeInTheListsOrderThroughEditsAndMoves) {
    auto ids = [&](const std::set<std::string>& picks) {
        std::vector<std::string> got;
        if (auto nodes = viewer_->inListOrder(picks))
            for (const ItemList::Node& node : *nodes) got.push_back(node->id);
        return got;
    };
    read({made("c", "video"), made("a", "link"), made("b", "image"), made("d", "image")});
    EXPECT_EQ(ids({"a", "b", "c", "zz"}), (std::vector<std::string>{"c", "a", "b"}));
    Manifest manifest = model_->reading()->manifest();
    manifest.items.changing(1).title = "edited"; // the same places: the items by id are patched
    model_->setReading(LibraryReading(library_.root, std::move(manifest), {}));
    EXPECT_EQ(ids({"d", "a"}), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(viewer_->inListOrder({"a"})->front()->title, "edited");
    read({made("d", "image"), made("b", "image"), made("a", "link")});
    EXPECT_EQ(ids({"a", "b", "c", "d"}), (std::vector<std::string>{"d", "b", "a"}));
}

TEST_F(ViewerTest, OpeningFocusesOpensThePanelAndCuesOnce) {
    model_->setInspectorOpen(false);
    GridController::openFullHook("a"); // the grid's way in
    EXPECT_EQ(viewer_->fullID(), "a");
    EXPECT_EQ(model_->focusedItem(), "a");
    EXPECT_TRUE(model_->inspectorOpen());
    viewer_->openFull("a");
    EXPECT_EQ(cues_, std::vector<Sounds::Event>{Sounds::Event::itemOpen});
    EXPECT_TRUE(GridController::viewerShowingHook());
    viewer_->closeFull(true);
    EXPECT_FALSE(viewer_->fullID());
    // Back to the library plays the navigation cue.
    EXPECT_EQ(cues_, (std::vector<Sounds::Event>{Sounds::Event::itemOpen, Sounds::Event::navigation}));
}

TEST_F(ViewerTest, LooksPinnedAndHover) {
    const std::size_t monitors = KeyMonitors::count();
    GridController::quickLookHook("a", false);
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"a", false}));
    EXPECT_EQ(KeyMonitors::count(), monitors + 1);
    EXPECT_FALSE(GridController::viewerShowingHook());
    viewer_->showQuickLook("c", true); // a pinned request replaces a hover look
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"c", true}));
    viewer_->showQuickLook("a", false); // a hover never replaces a pinned look
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"c", true}));
    GridController::closeQuickLookHook(); // the end of a hover leaves a pinned look
    EXPECT_TRUE(viewer_->look());
    EXPECT_TRUE(GridController::viewerShowingHook());
    viewer_->openFull("a"); // opening ends the look and its key monitor
    EXPECT_FALSE(viewer_->look());
    EXPECT_EQ(KeyMonitors::count(), monitors);
}

QKeyEvent keyDown(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers);
}

TEST_F(ViewerTest, QuickLookKeysInBothModes) {
    read({made("p", "image"), made("f", "font"), made("v", "video"), made("q", "image")});
    viewer_->showQuickLook("p", true);
    EXPECT_FALSE(viewer_->quickLookKey(keyDown(Qt::Key_C, Qt::ControlModifier))); // Command passes
    EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_A)));                       // swallowed, the look stays
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"p", true}));
    EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Left))); // the first item: nothing before it
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"p", true}));
    EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Right))); // over the font
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"v", true}));
    EXPECT_EQ(model_->focusedItem(), "v"); // no grid: the model's focus follows
    viewer_->quickLookKey(keyDown(Qt::Key_Right));
    EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Right))); // the last: no wrap-around
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"q", true}));

    // Space asks the video of the look's id; an answer keeps the look, none closes it.
    std::vector<std::string> asked;
    viewer_->togglePlay = [&](const std::string& id) {
        asked.push_back(id);
        return id == "v";
    };
    viewer_->quickLookKey(keyDown(Qt::Key_Left));
    EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Space)));
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"v", true}));
    viewer_->quickLookKey(keyDown(Qt::Key_Right));
    EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Space)));
    EXPECT_FALSE(viewer_->look());
    EXPECT_EQ(asked, (std::vector<std::string>{"v", "q"}));
    EXPECT_FALSE(viewer_->quickLookKey(keyDown(Qt::Key_Escape))); // no look: every key passes

    // A hover look goes with any key; Space and Escape are used, any other goes on to the grid.
    const std::size_t monitors = KeyMonitors::count();
    viewer_->showQuickLook("p", false);
    EXPECT_FALSE(viewer_->quickLookKey(keyDown(Qt::Key_A)));
    EXPECT_FALSE(viewer_->look());
    EXPECT_EQ(KeyMonitors::count(), monitors);
    viewer_->showQuickLook("p", false);
    EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Escape)));
    EXPECT_FALSE(viewer_->look());
    viewer_->showQuickLook("p", false);
    EXPECT_FALSE(viewer_->quickLookKey(keyDown(Qt::Key_Right))); // no step: it closes
    EXPECT_FALSE(viewer_->look());

    // A modifier pressed alone is no key to either look: Shift before a Shift-click on the card
    // under a hover look leaves it open, and passes on.
    for (const bool pinned : {false, true})
        for (const int modifier : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Super_L}) {
            viewer_->showQuickLook("p", pinned);
            EXPECT_FALSE(viewer_->quickLookKey(keyDown(modifier))) << modifier;
            EXPECT_EQ(viewer_->look(), (Viewer::Look{"p", pinned})) << modifier;
            viewer_->endQuickLook();
        }
}

TEST_F(ViewerTest, EndingAQuickLookOfEitherMode) {
    viewer_->showQuickLook("a", true);
    viewer_->closeQuickLook(); // the end of a hover
    EXPECT_TRUE(viewer_->look());
    viewer_->endQuickLook(); // a click on the backdrop
    EXPECT_FALSE(viewer_->look());
    viewer_->showQuickLook("a", false);
    viewer_->endQuickLook();
    EXPECT_FALSE(viewer_->look());
}

TEST_F(ViewerTest, QuickLookLayerTakesClicksOnlyWhilePinned) {
    QWidget window;
    window.resize(1440, 900);
    QuickLookLayer layer(*viewer_, &window);
    layer.setGeometry(window.rect());
    window.show();
    EXPECT_FALSE(layer.isVisible());
    viewer_->showQuickLook("a", false);
    ASSERT_TRUE(layer.isVisible());
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents)); // a hover look lets clicks through
    viewer_->endQuickLook();
    EXPECT_FALSE(layer.isVisible());

    viewer_->showQuickLook("a", true); // a 2000 × 1000 picture in a 1440 × 900 window
    EXPECT_FALSE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QRectF card = layer.cardFrame();
    EXPECT_EQ(card.size(), QSizeF(1382, 691));
    EXPECT_EQ(card.center(), QPointF(720, 450));
    auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, layer.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&layer, &press);
    };
    click(card.center()); // on the card: the look stays
    EXPECT_TRUE(viewer_->look());
    click(QPointF(5, 5)); // on the backdrop: it closes
    EXPECT_FALSE(viewer_->look());
}

TEST_F(ViewerTest, QuickLookMeasuresAPictureWithoutSizeOnce) {
    std::filesystem::create_directories(library_.root / "files");
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString((library_.root / "files" / "p.png").string())));
    LibraryItem unsized = made("p", "image", 0, 0);
    unsized.file = "p.png";
    read({unsized, made("q", "image", 0, 0)});
    QWidget window;
    window.resize(1440, 900);
    QuickLookLayer layer(*viewer_, &window);
    layer.setGeometry(window.rect());
    window.show();
    viewer_->showQuickLook("p", true);
    EXPECT_EQ(layer.cardFrame().size(), QSizeF(1382, 720)); // the whole box until it reports a size
    ASSERT_TRUE(spinUntil([&] { return layer.showsFullPicture(); }));
    ASSERT_TRUE(layer.measured());
    EXPECT_EQ(*layer.measured(), (QuickLookRules::Size{400, 300}));
    EXPECT_EQ(layer.cardFrame().size(), QSizeF(400, 300));
    ASSERT_TRUE(spinUntil([&] { return layer.shownPart() >= 1; }));
    EXPECT_EQ(layer.grab().toImage().pixelColor(layer.cardFrame().center().toPoint()), QColor(Qt::darkCyan))
        << "the file, the one layer without a thumbnail, is drawn";
    viewer_->stepQuickLook(true); // stepping resets what was measured
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"q", true}));
    EXPECT_FALSE(layer.measured());
    EXPECT_FALSE(layer.showsFullPicture());
    EXPECT_EQ(layer.cardFrame().size(), QSizeF(1382, 720));
}

// A layer over the whole of a 1440 × 900 window.
struct LookWindow {
    explicit LookWindow(Viewer& viewer) : layer(viewer, &window) {
        window.resize(1440, 900);
        layer.setGeometry(window.rect());
        window.show();
    }
    QWidget window;
    QuickLookLayer layer;
};

TEST_F(ViewerTest, QuickLookShowsTheThumbnailThenFadesInTheFullPicture) {
    writePicture("files/p.png", 1600, 1000);
    writePicture("thumbs/p.png.thumb.v2.jpg", 160, 100);
    LibraryItem picture = made("p", "image", 1600, 1000);
    picture.file = "p.png";
    read({picture}, {"p.png.thumb.v2.jpg"});
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("p", true);
    ASSERT_TRUE(shown.layer.thumbnailPicture());
    ASSERT_TRUE(shown.layer.fullPicture());
    EXPECT_EQ(shown.layer.fullPicture()->sources(),
              std::vector<std::string>{(library_.root / "files" / "p.png").string()});
    ASSERT_TRUE(spinUntil([&] { return shown.layer.showsFullPicture(); }));
    EXPECT_EQ(shown.layer.fullPicture()->image().size(), QSize(1152, 720)) << "decoded at the drawn size";
    EXPECT_EQ(shown.layer.cardFrame().size(), QSizeF(1152, 720));
    ASSERT_TRUE(spinUntil([&] { return shown.layer.shownPart() >= 1; }));
    ASSERT_TRUE(spinUntil([&] { return !shown.layer.thumbnailPicture(); }))
        << "the thumbnail's layer goes once the full picture is in";
    EXPECT_EQ(shown.layer.grab().toImage().pixelColor(QPoint(720, 450)), QColor(Qt::darkCyan));
}

// The frame clock on virtual time while a test steps it, real again after.
struct VirtualFrameClock {
    VirtualFrameClock() { FrameClock::useVirtual(100); }
    ~VirtualFrameClock() { FrameClock::useReal(); }
};

TEST_F(ViewerTest, TheFullPictureFadesInOverTheThumbnail) {
    writePicture("files/o.png", 320, 200, Qt::darkMagenta);
    writePicture("files/p.png", 3200, 2000);
    writePicture("thumbs/p.png.thumb.v2.jpg", 160, 100, Qt::yellow);
    LibraryItem first = made("o", "image", 320, 200), second = made("p", "image", 3200, 2000);
    first.file = "o.png";
    second.file = "p.png";
    read({first, second}, {"p.png.thumb.v2.jpg"});
    const VirtualFrameClock clock;
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("o", true);
    spinFor(20);
    FrameClock::advance(0.3); // past the entrance
    ASSERT_TRUE(spinUntil([&] { return shown.layer.shownPart() >= 1; }));
    viewer_->stepQuickLook(true); // its thumbnail shows first, then its file fades in over it
    ASSERT_EQ(viewer_->look(), (Viewer::Look{"p", true}));
    ASSERT_TRUE(spinUntil([&] { return shown.layer.showsFullPicture(); }));
    FrameClock::advance(0.03); // part of the way through the fade
    spinFor(40);
    EXPECT_TRUE(shown.layer.thumbnailPicture()) << "the thumbnail stays under the fading picture";
    const QColor middle = shown.layer.grab().toImage().pixelColor(QPoint(720, 450));
    // Between the yellow thumbnail and the dark cyan picture, not between the card's fill and the picture.
    EXPECT_LT(middle.blue(), 128) << middle.name().toStdString();
    EXPECT_GT(middle.red(), 8) << middle.name().toStdString();
    EXPECT_LT(middle.red(), 247) << middle.name().toStdString();

    FrameClock::advance(0.1); // the fade is over
    ASSERT_TRUE(spinUntil([&] { return !shown.layer.thumbnailPicture(); }));
    EXPECT_EQ(shown.layer.grab().toImage().pixelColor(QPoint(720, 450)), QColor(Qt::darkCyan));
}

// The full view arrives with the item's picture in it: a frame on the way in, once the canvas has
// the picture, is drawn from the screen holding it, the picture scaled, blurred and fading in with
// the rest, where the arrival moved an empty stage and the picture came in only as it ended.
TEST_F(ViewerTest, TheFullViewArrivesWithTheItemsPictureInIt) {
    readOnePicture();
    const VirtualFrameClock clock;
    const std::unique_ptr<LibraryMiddle> middle = shownMiddle();
    viewer_->openFull("p");
    FullView* full = middle->fullView();
    ASSERT_TRUE(full && full->arriving());
    ASSERT_TRUE(spinUntil([&] { return full->canvasView() && !full->canvasView()->picture().isNull(); }));
    FrameClock::advance(FullView::arrivalSeconds / 2);
    const QPoint centre(500, 350);
    const auto holdsThePicture = [&] {
        const QImage picture = full->arrivalPicture();
        const QSize logical = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
        return logical == QSize(1000, 700) &&
               picture.pixelColor(centre * picture.devicePixelRatio()) == QColor(Qt::darkMagenta);
    };
    ASSERT_TRUE(spinUntil(holdsThePicture)) << "a frame on the way in holds the picture";
    const double part = full->arrivalPart();
    ASSERT_GT(part, 0);
    ASSERT_LT(part, 1);
    // The frame drawn: the picture faded in over the stage as far as the arrival has come. The cover
    // takes the part at its next frame, which may come after the picture was taken.
    const QColor stage = Colours::stageBackground.color();
    QColor drawn = stage;
    EXPECT_TRUE(spinUntil([&] {
        drawn = full->grab().toImage().pixelColor(centre);
        return drawn.rgb() != stage.rgb();
    })) << "a frame on the way in draws the picture over the stage";
    const QColor magenta(Qt::darkMagenta);
    EXPECT_LT(std::abs(drawn.green() - magenta.green()), std::abs(stage.green() - magenta.green()))
        << drawn.name().toStdString() << " between " << stage.name().toStdString() << " and the picture";
    FrameClock::advance(1);
    EXPECT_TRUE(spinUntil([&] { return !full->arriving(); }));
    EXPECT_EQ(full->arrivalPart(), 1);
}

TEST_F(ViewerTest, AStepToAPictureAlreadyInMemoryShowsItWholeInItsFirstFrame) {
    writePicture("files/p.png", 1600, 1000);
    writePicture("files/q.png", 1600, 1000, Qt::darkMagenta);
    writePicture("thumbs/q.png.thumb.v2.jpg", 160, 100, Qt::yellow);
    LibraryItem first = made("p", "image", 1600, 1000), second = made("q", "image", 1600, 1000);
    first.file = "p.png";
    second.file = "q.png";
    read({first, second}, {"q.png.thumb.v2.jpg"});
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("p", true);
    ASSERT_TRUE(spinUntil([&] { return shown.layer.shownPart() >= 1; }));
    viewer_->stepQuickLook(true);
    ASSERT_TRUE(spinUntil([&] { return shown.layer.showsFullPicture(); })); // now held in memory
    viewer_->stepQuickLook(false);
    spinFor(50);

    viewer_->stepQuickLook(true);
    EXPECT_TRUE(shown.layer.showsFullPicture()) << "answered from memory within the step";
    EXPECT_FALSE(shown.layer.thumbnailPicture());
    EXPECT_EQ(shown.layer.grab().toImage().pixelColor(QPoint(720, 450)), QColor(Qt::darkMagenta))
        << "nothing was shown to fade over: the picture shows whole at once";
}

TEST_F(ViewerTest, TheCardIsFilledBesideAPictureThatDoesNotCoverIt) {
    writePicture("files/p.png", 1000, 1000); // square, though the stored size is wider
    LibraryItem picture = made("p", "image", 1600, 1000);
    picture.file = "p.png";
    read({picture});
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("p", true);
    ASSERT_TRUE(spinUntil([&] { return shown.layer.showsFullPicture() && shown.layer.shownPart() >= 1; }));
    const QRectF card = shown.layer.cardFrame();
    ASSERT_EQ(card.size(), QSizeF(1152, 720));
    const QImage frame = shown.layer.grab().toImage();
    EXPECT_EQ(frame.pixelColor(card.center().toPoint()), QColor(Qt::darkCyan));
    EXPECT_EQ(frame.pixelColor(QPoint(int(card.left()) + 100, int(card.center().y()))), Colours::card.color())
        << "the card's own fill beside the picture";
}

TEST_F(ViewerTest, AStepToACardOfTheSameShapeRedrawsOnlyTheCardAndTheCaptions) {
    // Three pictures without files: two of one shape, then a wider one.
    LibraryItem first = made("p", "image", 1600, 1000), second = made("q", "image", 1600, 1000),
                wide = made("r", "image", 2000, 1000);
    first.title = "First";
    second.title = "A much longer second title";
    read({first, second, wide});
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("p", true);
    ASSERT_TRUE(spinUntil([&] { return shown.layer.shownPart() >= 1; }));
    spinFor(50);
    const QRectF card = shown.layer.cardFrame();
    const QRectF caption = shown.layer.captionFrame();
    ASSERT_FALSE(caption.isEmpty());
    QImage frame(shown.layer.size(), QImage::Format_ARGB32_Premultiplied);
    shown.layer.render(&frame); // the frame as drawn, which every later step starts from
    ASSERT_TRUE(shown.layer.askedArea().isEmpty());

    viewer_->stepQuickLook(true);
    ASSERT_EQ(viewer_->look(), (Viewer::Look{"q", true}));
    EXPECT_EQ(shown.layer.cardFrame(), card);
    const QRegion asked = shown.layer.askedArea();
    EXPECT_TRUE(asked.contains(card.toAlignedRect()));
    EXPECT_TRUE(asked.contains(caption.toAlignedRect()));
    EXPECT_TRUE(asked.contains(shown.layer.captionFrame().toAlignedRect()));
    // The shadow around the card and the backdrop are not drawn again.
    EXPECT_FALSE(asked.contains(QPoint(int(card.left()) - 20, int(card.center().y()))));
    EXPECT_FALSE(asked.contains(QPoint(5, 5)));
    shown.layer.render(&frame);

    viewer_->stepQuickLook(true); // a card of another shape: the old card's area and the new one's
    ASSERT_EQ(viewer_->look(), (Viewer::Look{"r", true}));
    EXPECT_NE(shown.layer.cardFrame(), card);
    const QRegion moved = shown.layer.askedArea();
    EXPECT_TRUE(moved.contains(QPoint(int(card.left()) - 20, int(card.center().y()))));
    EXPECT_TRUE(moved.contains(shown.layer.drawnArea().boundingRect().topLeft()));
}

TEST_F(ViewerTest, AStepRedrawingOnlyWhatItAsksForGivesTheFrameAWholeRedrawGives) {
    // Opaque pictures of one shape, the card's edges on whole points or between them (a fraction of
    // a point tall, or narrow and placed at a fraction): what the picture hides is drawn by it alone.
    const struct { int width, height; } shapes[] = {{1600, 1000}, {1600, 999}, {999, 1600}};
    for (const auto& shape : shapes) {
        const std::string tag = std::to_string(shape.width) + "x" + std::to_string(shape.height);
        SCOPED_TRACE(tag);
        writePicture("files/p" + tag + ".png", shape.width, shape.height);
        writePicture("files/q" + tag + ".png", shape.width, shape.height, Qt::darkMagenta);
        LibraryItem first = made("p", "image", shape.width, shape.height),
                    second = made("q", "image", shape.width, shape.height);
        first.file = "p" + tag + ".png";
        first.title = "First";
        second.file = "q" + tag + ".png";
        second.title = "A much longer second title";
        read({first, second});
        LookWindow shown(*viewer_);
        viewer_->showQuickLook("p", true);
        ASSERT_TRUE(spinUntil([&] { return shown.layer.showsFullPicture() && shown.layer.shownPart() >= 1; }));
        viewer_->stepQuickLook(true);
        ASSERT_TRUE(spinUntil([&] { return shown.layer.showsFullPicture(); })); // now held in memory
        viewer_->stepQuickLook(false);
        ASSERT_TRUE(shown.layer.showsFullPicture());
        spinFor(150); // past any fade
        // Drawn without the window's background, over red: a pixel the layer leaves out stays red.
        const QWidget::RenderFlags layerAlone = QWidget::DrawChildren;
        QImage frame(shown.layer.size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::red);
        shown.layer.render(&frame, QPoint(), QRegion(), layerAlone);

        viewer_->stepQuickLook(true);
        ASSERT_TRUE(shown.layer.showsFullPicture()) << "answered from memory within the step";
        const QRectF card = shown.layer.cardFrame();
        EXPECT_FALSE(shown.layer.askedArea().contains(QPoint(int(card.left()) - 2, int(card.center().y()))))
            << "the shadow beside the card is not drawn again";
        const QRegion asked = shown.layer.askedArea();
        {
            QPainter under(&frame); // what lies under the layer is drawn again first, as in a window
            for (const QRect& piece : asked) under.fillRect(piece, Qt::red);
        }
        shown.layer.render(&frame, asked.boundingRect().topLeft(), asked, layerAlone); // drawn in place
        QImage whole(shown.layer.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::red);
        shown.layer.render(&whole, QPoint(), QRegion(), layerAlone);
        int left = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) left += whole.pixel(x, y) == qRgb(255, 0, 0);
        EXPECT_EQ(left, 0) << "pixels the layer does not draw: the backdrop left out beside the picture";
        EXPECT_EQ(frame.pixelColor(card.center().toPoint()), QColor(Qt::darkMagenta));
        EXPECT_TRUE(frame == whole) << "the step's frame differs from the whole frame";
        viewer_->endQuickLook();
    }
}

// A widget under the layer, as the grid is, that notes what it is asked to paint.
class PaintedBeneath : public QWidget {
public:
    using QWidget::QWidget;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted += event->region();
        QPainter(this).fillRect(event->rect(), Qt::white);
    }
};

// A layer over a 1440 × 900 window filled by a widget that notes what it paints.
struct LookOverAWidget {
    explicit LookOverAWidget(Viewer& viewer) : beneath(new PaintedBeneath(&window)), layer(viewer, &window) {
        window.resize(1440, 900);
        beneath->setGeometry(window.rect());
        layer.setGeometry(window.rect());
        window.show();
    }
    QWidget window;
    PaintedBeneath* beneath;
    QuickLookLayer layer;
};

TEST_F(ViewerTest, TheEntranceDrawsTheWindowUnderItWithoutTheWindowRepaintingIt) {
    readOnePicture();
    const VirtualFrameClock clock;
    LookOverAWidget shown(*viewer_);
    QuickLookLayer& layer = shown.layer;
    PaintedBeneath* beneath = shown.beneath;
    spinFor(20);
    viewer_->showQuickLook("p", true);
    spinFor(20);
    FrameClock::advance(0.05); // a frame on the way in
    beneath->painted = QRegion();
    spinFor(40);
    ASSERT_LT(layer.shownPart(), 1);
    EXPECT_TRUE(beneath->painted.isEmpty()) << "the window under the layer is not drawn again each frame";
    // The layer's own frame has the window in it, dimmed as far as the backdrop has come in.
    const double part = layer.shownPart();
    const QColor scrim = Colours::scrim.color();
    const double dim = scrim.alphaF() * part;
    const QColor corner = layer.grab().toImage().pixelColor(QPoint(10, 10));
    EXPECT_NEAR(corner.red(), 255 * (1 - dim) + scrim.red() * dim, 3) << corner.name().toStdString();
    EXPECT_NEAR(corner.blue(), 255 * (1 - dim) + scrim.blue() * dim, 3) << corner.name().toStdString();

    FrameClock::advance(0.3); // past the entrance
    ASSERT_TRUE(spinUntil([&] { return layer.shownPart() >= 1 && !beneath->painted.isEmpty(); }));
    EXPECT_TRUE(beneath->painted.contains(QPoint(10, 10))) << "drawn live again once the card has come in";
    EXPECT_EQ(layer.entranceBytes(), 0u) << "the entrance's pictures are let go";
    beneath->painted = QRegion();
    shown.window.update();
    ASSERT_TRUE(spinUntil([&] { return !beneath->painted.isEmpty(); }));
    EXPECT_TRUE(beneath->painted.contains(QPoint(10, 10))) << "and the layer lets it show through";
}

TEST_F(ViewerTest, ALookClosedWhileItComesInLetsGoOfTheEntrancesPictures) {
    readOnePicture();
    const VirtualFrameClock clock;
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("p", true);
    FrameClock::advance(0.05);
    // A frame on the way in holds the window's pixels under the layer, the frame and the card's picture.
    const std::size_t window = std::size_t(1440 * 900 * 4);
    ASSERT_TRUE(spinUntil([&] { return shown.layer.entranceBytes() > 2 * window; }));
    viewer_->endQuickLook();
    EXPECT_EQ(shown.layer.entranceBytes(), 0u);
}

TEST_F(ViewerTest, AStepBetweenOpaquePicturesRepaintsNothingUnderThePicture) {
    writePicture("files/p.png", 1600, 1000);
    writePicture("files/q.png", 1600, 1000, Qt::darkMagenta);
    LibraryItem first = made("p", "image", 1600, 1000), second = made("q", "image", 1600, 1000);
    first.file = "p.png";
    second.file = "q.png";
    read({first, second});
    LookOverAWidget shown(*viewer_);
    QuickLookLayer& layer = shown.layer;
    PaintedBeneath* beneath = shown.beneath;
    viewer_->showQuickLook("p", true);
    ASSERT_TRUE(spinUntil([&] { return layer.showsFullPicture() && layer.shownPart() >= 1; }));
    viewer_->stepQuickLook(true);
    ASSERT_TRUE(spinUntil([&] { return layer.showsFullPicture(); }));
    viewer_->stepQuickLook(false);
    spinFor(150); // past any fade
    const QRectF card = layer.cardFrame();
    EXPECT_TRUE(layer.faceFrame().contains(card.center().toPoint())) << "the picture's middle is its own widget";
    EXPECT_FALSE(layer.faceFrame().contains(card.topLeft().toPoint() + QPoint(2, 2))) << "not the corners";

    beneath->painted = QRegion();
    viewer_->stepQuickLook(true);
    ASSERT_TRUE(layer.showsFullPicture());
    spinFor(50);
    EXPECT_FALSE(beneath->painted.isEmpty()) << "the corners and the caption are drawn over it again";
    EXPECT_FALSE(beneath->painted.intersects(layer.faceFrame())) << "nothing under the picture is drawn again";
    EXPECT_EQ(layer.grab().toImage().pixelColor(card.center().toPoint()), QColor(Qt::darkMagenta));

    viewer_->endQuickLook(); // and the window is drawn in full again once the look is gone
    spinFor(50);
    EXPECT_TRUE(beneath->painted.contains(card.center().toPoint()));
}

TEST_F(ViewerTest, QuickLookMovesAGifThatIsHere) {
    test::GifFile gif;
    for (int i = 0; i < 3; ++i) gif.frames.push_back({5, 1 + i});
    library_.write("files/m.gif", test::gifBytes(gif));
    LibraryItem moving = made("m", "image", 4, 4);
    moving.file = "m.gif";
    moving.format = "gif";
    read({moving});
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("m", true);
    EXPECT_LT(shown.layer.shownPart(), 1);
    EXPECT_FALSE(shown.layer.grab().isNull()) << "a frame of the entrance, the card blurred";
    ASSERT_TRUE(shown.layer.movingPicture());
    EXPECT_TRUE(spinUntil([&] { return shown.layer.movingPicture()->moving(); }));
    EXPECT_FALSE(shown.layer.fullPicture());
    // Assistive technologies find it in the dialog, as a picture named "Picture" where the card is,
    // followed by the caption drawn under the card, where it is drawn.
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&shown.layer);
    ASSERT_TRUE(dialog);
    ASSERT_GE(dialog->childCount(), 2);
    QAccessibleInterface* picture = dialog->child(dialog->childCount() - 2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), "Picture");
    EXPECT_EQ(picture->parent(), dialog);
    EXPECT_EQ(dialog->indexOfChild(picture), dialog->childCount() - 2);
    const QRect card = shown.layer.cardFrame().toAlignedRect();
    EXPECT_EQ(picture->rect(), QRect(shown.layer.mapToGlobal(card.topLeft()), card.size()));
    QAccessibleInterface* caption = dialog->child(dialog->childCount() - 1);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->role(), QAccessible::StaticText);
    EXPECT_FALSE(shown.layer.captionText().isEmpty());
    EXPECT_EQ(caption->text(QAccessible::Name), shown.layer.captionText());
    EXPECT_EQ(caption->parent(), dialog);
    EXPECT_EQ(dialog->indexOfChild(caption), dialog->childCount() - 1);
    const QRect under = shown.layer.captionFrame().toAlignedRect();
    EXPECT_EQ(caption->rect(), QRect(shown.layer.mapToGlobal(under.topLeft()), under.size()));
}

TEST_F(ViewerTest, QuickLookPlaysOneVideoMutedAndSpacePausesIt) {
    const std::filesystem::path clip = test::makeClip(library_.root / "files", 160, 120);
    ASSERT_FALSE(clip.empty());
    std::filesystem::copy_file(clip, library_.root / "files" / "w.mp4");
    LibraryItem first = made("v", "video", 160, 120);
    first.file = clip.filename().string();
    LibraryItem second = made("w", "video", 0, 0); // no stored size: measured from the file
    second.file = "w.mp4";
    LibraryItem converting = made("c", "video", 160, 120);
    converting.file = first.file;
    converting.converting = true;
    std::vector<LibraryItem> items{first, second, made("p", "image"), converting};
    read(items);
    QuickLookPlayer& player = QuickLookPlayer::shared();
    EXPECT_FALSE(player.togglePlay("v")) << "nothing loaded";
    {
        LookWindow shown(*viewer_);
        viewer_->showQuickLook("v", true);
        ASSERT_EQ(player.id(), std::optional<std::string>("v"));
        VideoState* video = player.video();
        ASSERT_TRUE(video);
        EXPECT_TRUE(video->muted());
        EXPECT_FALSE(player.togglePlay("w")) << "another id answers false";
        ASSERT_TRUE(spinUntil([&] { return video->player().playbackState() == QMediaPlayer::PlayingState; }));
        EXPECT_TRUE(spinUntil([&] { return !video->frame().isNull(); }, 60000));
        read(items); // a redraw of the same item neither restarts nor rewinds it
        EXPECT_EQ(player.video(), video);

        EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Space)));
        EXPECT_EQ(video->player().playbackState(), QMediaPlayer::PausedState);
        EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Space)));
        EXPECT_EQ(video->player().playbackState(), QMediaPlayer::PlayingState);
        EXPECT_EQ(viewer_->look(), (Viewer::Look{"v", true})) << "the look stays both times";

        viewer_->quickLookKey(keyDown(Qt::Key_Right)); // the next video replaces the first
        ASSERT_EQ(player.id(), std::optional<std::string>("w"));
        EXPECT_EQ(shown.layer.cardFrame().size(), QSizeF(16, 9)) << "the placeholder until it is measured";
        ASSERT_TRUE(spinUntil([&] { return shown.layer.measured().has_value(); }, 60000));
        EXPECT_EQ(shown.layer.cardFrame().size(), QSizeF(160, 120));
        viewer_->quickLookKey(keyDown(Qt::Key_Right)); // a picture: no player
        EXPECT_FALSE(player.video());
        EXPECT_FALSE(player.id());
        viewer_->quickLookKey(keyDown(Qt::Key_Right)); // a converting video says so and plays nothing
        EXPECT_FALSE(player.video());
        EXPECT_TRUE(viewer_->quickLookKey(keyDown(Qt::Key_Space)));
        EXPECT_FALSE(viewer_->look()) << "no video answers: Space closes";

        viewer_->showQuickLook("v", true);
        ASSERT_TRUE(player.video());
        viewer_->quickLookKey(keyDown(Qt::Key_Escape));
        EXPECT_FALSE(player.video()) << "closing stops and drops the player";
        viewer_->showQuickLook("v", true);
    }
    EXPECT_FALSE(player.video()) << "the layer going takes its player along";
}

TEST_F(ViewerTest, APinnedQuickLookOfAVideoHasItsPlaybackControls) {
    const std::filesystem::path clip = test::makeClip(library_.root / "files", 640, 360);
    ASSERT_FALSE(clip.empty());
    LibraryItem video = made("v", "video", 640, 360);
    video.file = clip.filename().string();
    read({video, made("p", "image")});
    QuickLookPlayer& player = QuickLookPlayer::shared();
    LookWindow shown(*viewer_);
    QuickLookLayer& layer = shown.layer;

    viewer_->showQuickLook("v", false);
    EXPECT_FALSE(layer.videoBar()) << "a hover look takes no clicks, so it has no controls";
    viewer_->showQuickLook("v", true);
    ASSERT_TRUE(spinUntil([&] { return layer.shownPart() >= 1 && layer.videoBar(); }));
    VideoBar* bar = layer.videoBar();
    EXPECT_FALSE(bar->fullScreenButton()->isVisibleTo(bar)) << "the card has no full screen";
    const QRectF card = layer.cardFrame();
    EXPECT_TRUE(card.contains(QRectF(bar->geometry()))) << "over the card's foot";
    EXPECT_NEAR(bar->geometry().bottom() + 1, card.bottom() - 16, 1);
    ASSERT_TRUE(spinUntil([&] { return player.video()->playing(); }, 60000));
    EXPECT_EQ(bar->playButton()->accessibleName(), QStringLiteral("Pause"));

    // The controls take their own clicks: the video pauses and the look stays.
    bar->playButton()->click();
    EXPECT_EQ(player.video()->player().playbackState(), QMediaPlayer::PausedState);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), bar->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    EXPECT_EQ(viewer_->look(), (Viewer::Look{"v", true}));
    ASSERT_TRUE(spinUntil([&] { return !player.video()->playing(); }));
    EXPECT_EQ(bar->playButton()->accessibleName(), QStringLiteral("Play"));

    viewer_->stepQuickLook(true); // a picture: the controls go with the player
    EXPECT_FALSE(layer.videoBar());
    viewer_->stepQuickLook(false);
    EXPECT_TRUE(layer.videoBar());
    viewer_->endQuickLook();
    EXPECT_FALSE(layer.videoBar());
}

TEST_F(ViewerTest, QuickLookCaptionAndWhatAssistiveTechnologiesHear) {
    LibraryItem hero = made("h", "image");
    hero.title = "Hero";
    hero.format = "JPG";
    hero.size = "2 MB";
    LibraryItem untitled = made("u", "image");
    LibraryItem longer = made("l", "image");
    longer.title = std::string(400, 'w');
    read({hero, untitled, longer});
    LookWindow shown(*viewer_);
    viewer_->showQuickLook("h", true);
    EXPECT_EQ(shown.layer.captionText(), QString::fromUtf8("Hero \u00B7 JPG \u00B7 2 MB"));
    QRectF caption = shown.layer.captionFrame();
    EXPECT_DOUBLE_EQ(caption.bottom(), 900 - 28);
    EXPECT_DOUBLE_EQ(caption.center().x(), 720);
    // The view pill or the selection bar standing at the window's bottom, dimmed under the backdrop,
    // lifts the caption off it: the words never lie on the switch, whose top is 16 + 32 above the
    // window's bottom, nor on the bar; once it goes the caption is back at 28.
    for (const auto kind : {BottomStack::Standing::viewPill, BottomStack::Standing::selectionBar}) {
        ASSERT_TRUE(spinUntil([&] { return shown.layer.askedArea().isEmpty(); })); // painted
        auto* standing = new QWidget(&shown.window);
        standing->setGeometry(680, 900 - 48, 80, 32);
        BottomStack::shared().stand(standing, kind);
        standing->show();
        caption = shown.layer.captionFrame();
        EXPECT_DOUBLE_EQ(caption.bottom(), 900 - 48 - 8);
        EXPECT_FALSE(caption.intersects(QRectF(standing->geometry())));
        EXPECT_TRUE(shown.layer.askedArea().intersects(caption.toAlignedRect())) << "drawn again where it now stands";
        delete standing;
        EXPECT_DOUBLE_EQ(shown.layer.captionFrame().bottom(), 900 - 28);
    }
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&shown.layer);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Dialog);
    EXPECT_EQ(element->text(QAccessible::Name), "Hero");
    EXPECT_TRUE(element->state().modal);
    for (int i = 0; i < element->childCount(); ++i)
        EXPECT_NE(element->child(i)->role(), QAccessible::Graphic) << "a still picture is no moving one";

    viewer_->stepQuickLook(true);
    EXPECT_EQ(element->text(QAccessible::Name), "Preview") << "an empty title";
    viewer_->stepQuickLook(true);
    EXPECT_TRUE(shown.layer.captionText().endsWith(QChar(0x2026))) << "cut with an ellipsis at its end";
    EXPECT_LE(shown.layer.captionFrame().width(), 0.7 * 1440);

    viewer_->endQuickLook();
    viewer_->showQuickLook("h", false);
    EXPECT_FALSE(element->state().modal) << "a hover look is not modal";
}

// With Reduce Motion the look is at full opacity, upright and sharp in its first frame: no entrance
// runs and none of its pictures is made; without it the first frame is the entrance's start.
TEST_F(ViewerTest, WithReduceMotionQuickLookShowsWholeInItsFirstFrame) {
    readOnePicture();
    for (const bool still : {true, false}) {
        IllustrationView::setReduceMotion(still);
        LookWindow shown(*viewer_);
        viewer_->showQuickLook("p", true);
        EXPECT_EQ(shown.layer.shownPart() >= 1, still) << still;
        EXPECT_EQ(shown.layer.entranceBytes() == 0, still) << still;
        viewer_->endQuickLook();
    }
    IllustrationView::setReduceMotion(false);
}

// A pinned look takes the keyboard, so a screen reader hears the look by the item's name and not the
// grid or the comment field behind it; a hover look leaves the keyboard where it is.
TEST_F(ViewerTest, APinnedQuickLookTakesTheKeyboardAndIsHeardByItsName) {
    LibraryItem hero = made("h", "image");
    hero.title = "Hero";
    read({hero, made("u", "image")});
    LookWindow shown(*viewer_);
    auto* behind = new QLineEdit(&shown.window); // the comment field the keyboard was in
    behind->show();
    shown.layer.raise();
    shown.window.activateWindow();
    QApplication::setActiveWindow(&shown.window);
    behind->setFocus();
    ASSERT_TRUE(behind->hasFocus());
    viewer_->showQuickLook("h", false);
    EXPECT_TRUE(behind->hasFocus()) << "a hover look leaves the keyboard";
    viewer_->endQuickLook();
    viewer_->showQuickLook("h", true);
    EXPECT_TRUE(shown.layer.hasFocus());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&shown.layer);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().focused);
    EXPECT_TRUE(element->state().focusable);
    EXPECT_EQ(element->text(QAccessible::Name), "Hero");
    viewer_->stepQuickLook(true);
    EXPECT_TRUE(shown.layer.hasFocus()) << "a step keeps it";
    EXPECT_EQ(element->text(QAccessible::Name), "Preview");
    viewer_->endQuickLook();
}

TEST_F(ViewerTest, ClosingWithNothingOpenQueuesNothing) {
    int changes = 0;
    QObject::connect(viewer_.get(), &Viewer::fullChanged, [&] { ++changes; });
    viewer_->closeFull(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(cues_.empty());
}

TEST_F(ViewerTest, RoutesBetweenBoardsPlayNothingAndALibrarySwitchCloses) {
    model_->setRoute(Route::board("One"));
    model_->setRoute(Route::board("Two"));
    EXPECT_TRUE(cues_.empty());
    model_->setRoute(Route::of(Route::Case::saved));
    EXPECT_EQ(cues_, std::vector<Sounds::Event>{Sounds::Event::navigation});
    viewer_->openFull("a");
    viewer_->libraryChanged();
    EXPECT_FALSE(viewer_->fullID());
}

TEST_F(ViewerTest, ARenameOfTheLibraryKeepsTheFullViewAndAnotherFolderClosesIt) {
    model_->switchLibrary(KnownLibrary{"lib", library_.root, "Roza"});
    read({made("a", "image")});
    viewer_->openFull("a");
    // A rename is a switch to the same folder.
    model_->switchLibrary(KnownLibrary{"renamed", library_.root, "Roza"});
    EXPECT_EQ(viewer_->fullID(), "a");
    TempLibrary other;
    model_->switchLibrary(KnownLibrary{"other", other.root, "Roza"});
    EXPECT_FALSE(viewer_->fullID());
}

TEST(FullCanvasModelTest, OperationsWithoutACanvas) {
    qtApp();
    FullCanvasModel model;
    EXPECT_EQ(model.zoom(), 1);
    EXPECT_TRUE(model.fitted());
    EXPECT_FALSE(model.missing());
    EXPECT_FALSE(model.natural());
    model.toggleActualSize(std::nullopt);
    EXPECT_EQ(model.zoom(), 1);
    EXPECT_FALSE(model.fitted());
    model.toggleActualSize(std::nullopt);
    EXPECT_TRUE(model.fitted());
    model.pinch(-20, {});
    EXPECT_NEAR(model.zoom(), 1.1, 1e-12);
    model.fitToWindow();
    model.zoomBy(1, {});
    EXPECT_TRUE(model.fitted()); // a factor of 1 changes nothing
    model.pinch(200, {});
    EXPECT_DOUBLE_EQ(model.zoom(), 0.1);
    model.setFit(8);
    model.zoomBy(1.1, {});
    EXPECT_EQ(model.zoom(), 8);
    EXPECT_FALSE(model.fitted());
    Command::perform(Command::zoomOut);
    EXPECT_EQ(model.zoom(), 6);
    Command::perform(Command::zoomFit);
    EXPECT_EQ(model.zoom(), 1); // no natural size: the fit is 1
    EXPECT_TRUE(model.fitted());
    Command::perform(Command::reload); // not the canvas's
    EXPECT_TRUE(model.fitted());
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
    std::unique_ptr<FullCanvasView> canvas(LibraryItem item, QSize size, FullCanvasModel& model) {
        auto view = std::make_unique<FullCanvasView>(item, LibraryReading(library_.root, Manifest{}, {}), model);
        view->resize(size);
        view->show();
        view->load();
        return view;
    }
    TempLibrary library_;
};

TEST_F(CanvasTest, PlacementAddsTheMarginOnlyWhereTheMediaIsLarger) {
    FullCanvasModel model;
    auto view = canvas(made("w", "image", 2000, 1000), {1000, 700}, model);
    model.toggleActualSize(std::nullopt); // 100 %
    EXPECT_EQ(view->documentSize(), QSizeF(2160, 1160));
    EXPECT_EQ(view->box().topLeft(), QPointF(80, 80));
    EXPECT_TRUE(view->scrollable());

    FullCanvasModel smallModel;
    auto small = canvas(made("s", "image", 400, 300), {1000, 700}, smallModel);
    smallModel.toggleActualSize(std::nullopt);
    EXPECT_EQ(small->documentSize(), QSizeF(1000, 700));
    EXPECT_EQ(small->box().topLeft(), QPointF(300, 200));
    EXPECT_FALSE(small->scrollable());

    FullCanvasModel wideModel;
    auto wide = canvas(made("x", "image", 1500, 500), {1000, 700}, wideModel);
    wideModel.toggleActualSize(std::nullopt);
    EXPECT_EQ(wide->documentSize(), QSizeF(1660, 700)); // scrolls only across
}

TEST_F(CanvasTest, AZoomKeepsThePixelUnderThePointer) {
    FullCanvasModel model;
    auto view = canvas(made("w", "image", 2000, 1000), {1000, 700}, model);
    model.toggleActualSize(QPointF(900, 350)); // right edge, fitted → 100 %
    const QPointF pointer(700, 300);
    auto mediaPoint = [&] {
        const QPointF inDocument = view->offset() + pointer;
        return QPointF((inDocument.x() - view->box().left()) / view->box().width(),
                       (inDocument.y() - view->box().top()) / view->box().height());
    };
    const QPointF before = mediaPoint();
    model.zoomBy(1.15, pointer);
    const QPointF after = mediaPoint();
    EXPECT_NEAR(before.x(), after.x(), 1e-3);
    EXPECT_NEAR(before.y(), after.y(), 1e-3);
}

TEST_F(CanvasTest, AFittedCanvasStaysFittedThroughAResize) {
    FullCanvasModel model;
    auto view = canvas(made("w", "image", 2000, 1000), {1000, 700}, model);
    EXPECT_TRUE(model.fitted());
    EXPECT_NEAR(model.zoom(), (1000.0 - 160) / 2000, 1e-9);
    view->resize(600, 700);
    EXPECT_NEAR(model.zoom(), (600.0 - 160) / 2000, 1e-9);
    EXPECT_EQ(view->offset(), QPointF(0, 0));
    model.stepZoom(true);
    const double zoomed = model.zoom();
    view->resize(700, 700);
    EXPECT_EQ(model.zoom(), zoomed);
}

TEST_F(CanvasTest, ADragPansOnlyAfterThreePoints) {
    FullCanvasModel model;
    auto view = canvas(made("w", "image", 2000, 1000), {1000, 700}, model);
    model.toggleActualSize(std::nullopt);
    view->show();
    const QPointF start = view->offset();
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, {});
        QCoreApplication::sendEvent(view.get(), &event);
    };
    send(QEvent::MouseButtonPress, QPointF(500, 350), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(502, 352), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(view->offset(), start);
    EXPECT_FALSE(view->dragging());
    send(QEvent::MouseMove, QPointF(480, 350), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(view->dragging());
    EXPECT_EQ(view->offset(), start + QPointF(20, 0)); // the media follows the pointer
    send(QEvent::MouseButtonRelease, QPointF(480, 350), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view->dragging());
}

TEST(DotGroundTest, TilesAtRatiosOneAndTwo) {
    qtApp();
    for (const auto& [ratio, side] : std::vector<std::pair<double, int>>{{1, 16}, {2, 32}}) {
        const QImage tile = DotGround::tile(Qt::black, ratio);
        EXPECT_EQ(tile.width(), side);
        EXPECT_GT(qAlpha(tile.pixel(side / 2, side / 2)), 150) << ratio;                // the disc's centre
        EXPECT_EQ(qAlpha(tile.pixel(side / 2 - int(ratio) - 1, side / 2)), 0) << ratio; // just outside it
        EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0);
    }
    DotGround ground;
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    ground.paint(painter, QRectF(0, 0, 40, 40), Appearance::light, 1);
    ground.paint(painter, QRectF(0, 0, 40, 40), Appearance::light, 1);
    EXPECT_EQ(ground.tilesMade(), 1);
    ground.paint(painter, QRectF(0, 0, 40, 40), Appearance::dark, 1);
    ground.paint(painter, QRectF(0, 0, 40, 40), Appearance::dark, 2);
    EXPECT_EQ(ground.tilesMade(), 3);
}

// Painted into a 40 × 40 picture the ground is the stage colour with a dot whose 2-point square starts
// at 7, 23 and 39 on both axes, the one at 39 cut by the picture's edge.
TEST(DotGroundTest, APictureOfTheGroundHasItsDotsEverySixteenPointsFromSeven) {
    qtApp();
    for (const double ratio : {1.0, 2.0}) {
        QImage picture(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        {
            QPainter painter(&picture);
            DotGround().paint(painter, QRectF(0, 0, 40, 40), Appearance::light, ratio);
        }
        const QRgb stage = Colours::stageBackground.color(Appearance::light).rgb();
        const auto at = [&](double x, double y) { return picture.pixel(int(x * ratio), int(y * ratio)); };
        for (const double y : {7.5, 23.5, 39.5})
            for (const double x : {7.5, 23.5, 39.5})
                EXPECT_NE(at(x, y), stage) << ratio << ": a dot at " << x << ", " << y;
        for (const double y : {0.5, 15.5, 31.5})
            for (const double x : {0.5, 12.5, 31.5})
                EXPECT_EQ(at(x, y), stage) << ratio << ": stage at " << x << ", " << y;
    }
}

TEST(ViewerPartsTest, GhostStyleAndMarks) {
    GhostButtonStyle capsule{{28, 28}, 999, 0.92, false, true, nullptr};
    EXPECT_EQ(capsule.radius(), 14);
    capsule.corner = 8;
    EXPECT_EQ(capsule.radius(), 8);
    GhostButtonStyle on{{28, 28}, 999, 0.92, true, true, nullptr};
    EXPECT_EQ(on.fill(true, true), &Colours::fillSelected);
    GhostButtonStyle quiet{{52, 28}, 8, 0.92, false, false, nullptr};
    EXPECT_EQ(quiet.fill(false, true), nullptr);
    EXPECT_EQ(quiet.fill(true, true), &Colours::fillPressed);
    const QRectF plus = StrokeMark::path(StrokeMark::Kind::plus, QRectF(0, 0, 36, 36)).boundingRect();
    EXPECT_EQ(plus, QRectF(9, 9, 18, 18));
    // The press the fill follows: none at rest, whole once pressed (at once without motion), also for a
    // button that does not shrink.
    qtApp();
    QWidget owner;
    for (const double scale : {0.92, 1.0}) {
        PressScale press(scale, &owner);
        EXPECT_EQ(press.pressAmount(), 0) << scale;
        IllustrationView::setReduceMotion(true);
        press.setPressed(true);
        IllustrationView::setReduceMotion(false);
        EXPECT_EQ(press.pressAmount(), 1) << scale;
        EXPECT_EQ(press.current(), scale);
    }
}

// A pressed ghost button shows the pressed fill, whether or not it shrinks when pressed (the item
// panel's source and folder buttons do not).
TEST(ViewerPartsTest, APressedGhostButtonShowsThePressedFillWithoutAShrinkToo) {
    qtApp();
    IllustrationView::setReduceMotion(true);
    for (const double press : {0.92, 1.0}) {
        GhostButton button({{60, 28}, 999, press, false, true, nullptr}, {});
        button.resize(60, 28);
        const QPointF middle(30, 14);
        QMouseEvent down(QEvent::MouseButtonPress, middle, button.mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&button, &down);
        ASSERT_TRUE(button.isDown());
        QImage drawn(button.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        button.render(&drawn);
        QImage wanted(1, 1, QImage::Format_ARGB32_Premultiplied);
        wanted.fill(Qt::transparent);
        {
            QPainter painter(&wanted);
            painter.fillRect(QRectF(0, 0, 1, 1), Colours::fillPressed.color());
        }
        const QColor got = drawn.pixelColor(30, 14), want = wanted.pixelColor(0, 0);
        EXPECT_NEAR(got.alpha(), want.alpha(), 2) << press;
        EXPECT_NEAR(got.red(), want.red(), 2) << press;
        QMouseEvent up(QEvent::MouseButtonRelease, middle, button.mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&button, &up);
    }
    IllustrationView::setReduceMotion(false);
}

// A ghost button takes a click on its shape only: a capsule's corner misses, its middle presses.
TEST(ViewerPartsTest, AGhostButtonTakesClicksOnItsShape) {
    qtApp();
    struct Case {
        const char* what;
        GhostButtonStyle style;
        QPointF corner;
    };
    const Case cases[] = {
        {"a capsule", {{28, 28}, 999, 0.92, false, true, nullptr}, {1, 1}},
        {"a rounded rectangle", {{52, 28}, 8, 0.92, false, false, nullptr}, {0.5, 0.5}},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.what);
        GhostButton button(check.style, {});
        button.resize(check.style.size.toSize());
        int clicks = 0;
        QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
        const auto click = [&](QPointF at) {
            for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&button, &event);
            }
        };
        click(check.corner);
        EXPECT_EQ(clicks, 0) << "the corner outside the shape";
        click(QRectF(button.rect()).center());
        EXPECT_EQ(clicks, 1);
    }
}

// The middle over a real grid: opening lays the full view over the grid, which stays alive undrawn.
// A screen reader hears the percentage apart from the fit button at every zoom: at actual size both
// buttons fit when pressed and are named so, and the percentage is what tells them apart.
TEST(ViewerPartsTest, TheZoomBarsPercentageIsHeardApartFromItsFitButton) {
    qtApp();
    FullCanvasModel model;
    ZoomBar bar(model);
    const auto heard = [](QWidget* button) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
        return (element->text(QAccessible::Name) + " | " + element->text(QAccessible::Value) + " | " +
                element->text(QAccessible::Description))
            .toStdString();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string percentage;
    };
    const Step steps[] = {
        {"fitted", [] {}, "Show at actual size | 100% | 100%"},
        {"at actual size", [&] { model.toggleActualSize(std::nullopt); }, "Fit to window | 100% | 100%"},
        {"zoomed in", [&] { model.stepZoom(true); }, "Fit to window | 150% | 150%"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(heard(bar.percentButton()), step.percentage);
        EXPECT_NE(heard(bar.percentButton()), heard(bar.fitButton()));
    }
}

TEST_F(ViewerTest, TheMiddleReactsToRoutesSearchesAndViews) {
    auto* grid = new GridView(model_.get());
    LibraryMiddle middle(*model_, grid, *viewer_);
    middle.resize(1000, 700);
    middle.show();
    viewer_->openFull("a");
    ASSERT_TRUE(middle.fullView());
    EXPECT_FALSE(middle.gridLive());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(middle.fullView()->showing(), FullView::Showing::canvas);
    model_->setQuery("  ");
    EXPECT_TRUE(viewer_->fullID());
    model_->setQuery("p");
    EXPECT_FALSE(viewer_->fullID());
    EXPECT_FALSE(middle.fullView());
    viewer_->openFull("c");
    model_->setRoute(Route::of(Route::Case::trash));
    EXPECT_FALSE(viewer_->fullID());
    EXPECT_TRUE(middle.gridLive());

    viewer_->openFull("a");
    read({made("c", "video")}); // the reading drops the open item: its page shows
    ASSERT_TRUE(middle.fullView());
    EXPECT_EQ(middle.fullView()->showing(), FullView::Showing::page);
    EXPECT_EQ(middle.fullView()->pageText(), "That item is not in the library any more.");
    // Its words follow a change of light and dark while it shows.
    auto* words = middle.fullView()->findChild<QLabel*>();
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(test::inkFollowsTheLook(*words, QPalette::WindowText, Colours::textSecondary));
}

// The library header goes while an item is open and comes back when it closes.
TEST_F(ViewerTest, TheHeaderStandsOnlyWhileNoItemIsOpen) {
    QWidget page;
    auto* header = new QWidget(&page);
    auto* middle = new LibraryMiddle(*model_, new GridView(model_.get()), *viewer_, &page);
    middle->setHeader(header);
    page.show();
    EXPECT_TRUE(header->isVisible());
    viewer_->openFull("a");
    EXPECT_FALSE(header->isVisible());
    viewer_->closeFull(false);
    EXPECT_TRUE(header->isVisible());
    viewer_->openFull("a");
    auto* late = new QWidget(&page);
    middle->setHeader(late); // one given while an item is open stays away until it closes
    EXPECT_FALSE(late->isVisible());
    viewer_->closeFull(false);
    EXPECT_TRUE(late->isVisible());
}

// In canvas mode the grid's keyboard stop gives the keyboard to the board canvas over the grid.
TEST_F(ViewerTest, TheGridStopInCanvasModeFocusesTheBoardCanvas) {
    showWallAsCanvas({made("a", "image")});
    auto* grid = new GridView(model_.get());
    LibraryMiddle middle(*model_, grid, *viewer_);
    middle.resize(1000, 700);
    middle.show();
    ASSERT_NE(middle.canvasScreen(), nullptr);
    middle.focusGrid();
    EXPECT_EQ(middle.focusWidget(), static_cast<QWidget*>(middle.canvasScreen()->view()));
    model_->boardCanvas()->setMode(BoardCanvas::Mode::grid);
    ASSERT_EQ(middle.canvasScreen(), nullptr);
    middle.focusGrid();
    ASSERT_NE(grid->controller()->canvas, nullptr);
    EXPECT_EQ(middle.focusWidget(), static_cast<QWidget*>(grid->controller()->canvas.data()));
}

// In canvas mode the grid is not on screen: closing a pinned quick look or the full view hands the
// keyboard back to the board canvas over it, not to the grid under it.
TEST_F(ViewerTest, ClosingAQuickLookOrTheFullViewInCanvasModeGivesTheKeyboardToTheBoardCanvas) {
    showWallAsCanvas({made("a", "image"), made("b", "image")});
    auto* grid = new GridView(model_.get());
    LibraryMiddle middle(*model_, grid, *viewer_);
    middle.resize(1000, 700);
    middle.show();
    ASSERT_NE(middle.canvasScreen(), nullptr);
    QWidget* board = middle.canvasScreen()->view();
    ASSERT_NE(grid->controller()->canvas, nullptr);
    QWidget* cards = grid->controller()->canvas.data();

    cards->setFocus();
    viewer_->showQuickLook("a", true);
    viewer_->endQuickLook();
    EXPECT_EQ(middle.focusWidget(), board) << "a pinned look closes to the board canvas";

    cards->setFocus();
    viewer_->openFull("b");
    viewer_->closeFull(true);
    spinFor(50); // the hand-back runs on the next turn of the main queue
    EXPECT_EQ(middle.focusWidget(), board) << "the full view closes to it too";
}

// The selection bars stand outside the grid and the board's canvas screen (over the panels beside a
// narrow middle): the grid's shows only while nothing lies over the grid, the canvas screen's only
// while the full view does not lie over the board.
TEST_F(ViewerTest, TheSelectionBarsShowOnlyOverWhatShows) {
    LibraryItem a = made("a", "image");
    LibraryItem b = made("b", "image");
    a.folder = "Wall";
    b.folder = "Wall";
    showWallAsCanvas({a, b});
    auto* grid = new GridView(model_.get());
    LibraryMiddle middle(*model_, grid, *viewer_);
    middle.resize(1000, 700);
    middle.show();
    ASSERT_NE(middle.canvasScreen(), nullptr);
    SelectionBar* gridBar = grid->selectionBar();
    SelectionBar* boardBar = middle.canvasScreen()->selectionBar();
    model_->setSelection({"a", "b"});
    ASSERT_TRUE(spinUntil([&] { return boardBar->isVisible(); }));
    EXPECT_FALSE(gridBar->isVisible()) << "the canvas screen lies over the grid";
    viewer_->openFull("a");
    EXPECT_FALSE(boardBar->isVisible());
    viewer_->closeFull(false);
    model_->setSelection({"a", "b"});
    EXPECT_TRUE(boardBar->isVisible());

    model_->boardCanvas()->setMode(BoardCanvas::Mode::grid);
    ASSERT_EQ(middle.canvasScreen(), nullptr);
    model_->setSelection({"a", "b"});
    ASSERT_TRUE(spinUntil([&] { return gridBar->isVisible(); }));
    viewer_->openFull("a");
    EXPECT_FALSE(gridBar->isVisible());
    viewer_->closeFull(false);
    model_->setSelection({"a", "b"});
    EXPECT_TRUE(gridBar->isVisible());
}

// While an item is open, assistive technologies reach the full view and not the grid layer under it.
TEST_F(ViewerTest, TheGridLayerIsHiddenFromAssistiveTechnologiesWhileAnItemIsOpen) {
    auto* grid = new GridView(model_.get());
    LibraryMiddle middle(*model_, grid, *viewer_);
    middle.resize(1000, 700);
    middle.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&middle);
    QAccessibleInterface* layer = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(element && layer);
    auto reaches = [&](QObject* object) {
        for (int i = 0; i < element->childCount(); ++i)
            if (element->child(i)->object() == object) return true;
        return false;
    };
    EXPECT_TRUE(reaches(grid));
    EXPECT_FALSE(layer->state().invisible);

    viewer_->openFull("a");
    ASSERT_TRUE(middle.fullView());
    EXPECT_FALSE(reaches(grid));
    EXPECT_TRUE(reaches(middle.fullView()));
    EXPECT_EQ(element->indexOfChild(layer), -1);
    EXPECT_TRUE(layer->state().invisible);
    const QPoint inside = middle.mapToGlobal(QPoint(500, 350));
    ASSERT_TRUE(element->childAt(inside.x(), inside.y()));
    EXPECT_EQ(element->childAt(inside.x(), inside.y())->object(), middle.fullView());

    viewer_->closeFull(false);
    EXPECT_TRUE(reaches(grid));
    EXPECT_GE(element->indexOfChild(layer), 0);
    EXPECT_FALSE(layer->state().invisible);
}

// On a board in canvas mode the canvas screen is the layer under the full view: it too is out of
// what assistive technologies reach while an item is open.
TEST_F(ViewerTest, TheCanvasScreenIsHiddenFromAssistiveTechnologiesWhileAnItemIsOpen) {
    showWallAsCanvas({made("a", "image")});
    LibraryMiddle middle(*model_, new GridView(model_.get()), *viewer_);
    middle.resize(1000, 700);
    middle.show();
    ASSERT_NE(middle.canvasScreen(), nullptr);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&middle);
    ASSERT_TRUE(element);
    auto reaches = [&](QObject* object) {
        for (int i = 0; i < element->childCount(); ++i)
            if (element->child(i)->object() == object) return true;
        return false;
    };
    EXPECT_TRUE(reaches(middle.canvasScreen()));
    viewer_->openFull("a");
    ASSERT_TRUE(middle.fullView());
    EXPECT_FALSE(reaches(middle.canvasScreen()));
    EXPECT_TRUE(reaches(middle.fullView()));
    viewer_->closeFull(false);
    EXPECT_TRUE(reaches(middle.canvasScreen()));
}

// The open picture takes the keyboard as a picture named by its item's title ("Picture" without
// one), and the walk of every place that takes a click reaches it.
TEST_F(ViewerTest, TheOpenPictureIsANamedPictureAScreenReaderReaches) {
    readOnePicture();
    const std::unique_ptr<LibraryMiddle> shown = shownMiddle();
    LibraryMiddle& middle = *shown;
    viewer_->openFull("p");
    ASSERT_TRUE(middle.fullView());
    auto* canvas = middle.fullView()->findChild<FullCanvasView*>();
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), "Picture");
    std::string faults;
    for (const AccessibleWalk::Unreachable& fault : AccessibleWalk::unreachable(&middle))
        if (fault.widget.contains("FullCanvasView")) faults += fault.describe() + "\n";
    EXPECT_TRUE(faults.empty()) << faults;
    viewer_->closeFull(false);

    LibraryItem titled = made("p", "image", 1600, 1000);
    titled.file = "p.png";
    titled.title = "Dusk over the bay";
    read({titled});
    viewer_->openFull("p");
    canvas = middle.fullView()->findChild<FullCanvasView*>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(canvas)->text(QAccessible::Name), "Dusk over the bay");
}

// The view-mode pill is one group named "View" whose segments are buttons, the lit one selected, and
// a screen reader's press of another chooses it as a click does.
TEST_F(ViewerTest, ThePillReadsAsOneGroupOfItsSegments) {
    const std::unique_ptr<LibraryMiddle> middle = shownMiddle();
    FitPill* pill = middle->fitPill();
    ASSERT_NE(pill, nullptr);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(pill);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "View");
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    std::vector<QAccessibleInterface*> options; // what shows of it
    for (int i = 0; i < element->childCount(); ++i)
        if (!element->child(i)->state().invisible) options.push_back(element->child(i));
    ASSERT_EQ(options.size(), 2u);
    const auto option = [&](std::size_t index) { return options[index]; };
    EXPECT_EQ(option(0)->role(), QAccessible::Button);
    EXPECT_EQ(option(1)->role(), QAccessible::Button);
    EXPECT_EQ(option(0)->text(QAccessible::Name), "Responsive");
    EXPECT_EQ(option(1)->text(QAccessible::Name), "Fixed");
    EXPECT_TRUE(option(0)->state().selected);
    EXPECT_FALSE(option(1)->state().selected);

    QAccessibleActionInterface* fixed = option(1)->actionInterface();
    ASSERT_NE(fixed, nullptr);
    ASSERT_FALSE(fixed->actionNames().isEmpty());
    fixed->doAction(fixed->actionNames().first());
    EXPECT_EQ(model_->view().layout, LibraryViewState::Fit::uniform);
    EXPECT_TRUE(option(1)->state().selected);
    EXPECT_FALSE(option(0)->state().selected);
    // Choosing the lit one again changes nothing.
    fixed->doAction(fixed->actionNames().first());
    EXPECT_EQ(model_->view().layout, LibraryViewState::Fit::uniform);
    EXPECT_TRUE(option(1)->state().selected);
}

// The view-mode pill floats 16 points over the grid's bottom centre while nothing is open and fewer
// than two items are picked.
TEST_F(ViewerTest, ThePillStandsAtTheGridsBottomCentreWhileFewerThanTwoArePicked) {
    const std::unique_ptr<LibraryMiddle> shown = shownMiddle();
    LibraryMiddle& middle = *shown;
    FitPill* pill = middle.fitPill();
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->geometry(), QRect((1000 - 76) / 2, 700 - 16 - 32, 76, 32));
    EXPECT_TRUE(pill->shown());
    model_->setSelection({"a"});
    EXPECT_TRUE(pill->shown());
    model_->setSelection({"a", "c"});
    EXPECT_FALSE(pill->shown()); // the selection bar takes the place
    model_->setSelection({});
    EXPECT_TRUE(pill->shown());
    viewer_->openFull("a");
    EXPECT_FALSE(pill->shown());
    viewer_->closeFull(false);
    EXPECT_TRUE(pill->shown());
    middle.resize(800, 600);
    EXPECT_EQ(pill->geometry().topLeft(), QPoint((800 - 76) / 2, 600 - 16 - 32));
}

// The full view over a window writing a library of its own: Delete there moves the open item to the
// Trash, the view goes on to the item beside it, and Edit › Undo (at once, before the move has even
// been written) brings it back, shown and in the item panel.
class FullViewTrashTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
        viewer = std::make_unique<Viewer>();
        viewer->cue = [](Sounds::Event) {};
        LibraryStore store(home / "lib");
        store.ensureLibrary();
        Manifest manifest;
        for (int i = 0; i < 3; ++i) manifest.items.push_back(picture("p" + std::to_string(i), 400, 300, 100 - i));
        store.save(manifest);
        model->setLibrary(KnownLibrary{"lib", home / "lib", "Roza"});
        model->reloadLibrary();
        ASSERT_TRUE(spinUntil([&] { return model->reading() && model->items().size() == 3; }));
        grid = new GridView(model.get());
        middle = std::make_unique<LibraryMiddle>(*model, grid, *viewer);
        middle->resize(1000, 700);
        middle->show();
        ASSERT_TRUE(
            spinUntil([&] { return GridController::current() && GridController::current()->items.size() == 3; }));
    }
    void TearDown() override {
        AppModel::waitForWindowEdits(std::chrono::milliseconds(60000));
        spinFor(50);
        middle.reset();
        viewer.reset();
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
        GridFixture::TearDown();
    }
    bool trashedOnDisk(const std::string& id) {
        for (const auto& each : LibraryStore(home / "lib").readManifest(false).items)
            if (each.id == id) return each.deleted;
        return false;
    }
    void pressDelete() {
        ASSERT_TRUE(middle->fullView() && middle->fullView()->canvasView());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(middle->fullView()->canvasView(), &press);
    }
    std::unique_ptr<Viewer> viewer;
    GridView* grid = nullptr;
    std::unique_ptr<LibraryMiddle> middle;
};

TEST_F(FullViewTrashTest, DeleteMovesTheOpenItemToTheTrashAndAnUndoAtOnceBringsItBack) {
    viewer->openFull("p1");
    ASSERT_EQ(model->focusedItem(), std::optional<std::string>("p1"));
    pressDelete();
    // The view stays on the item, now in the Trash: its page says so and offers the way back.
    EXPECT_EQ(viewer->fullID(), std::optional<std::string>("p1"));
    ASSERT_TRUE(middle->fullView());
    EXPECT_EQ(middle->fullView()->showing(), FullView::Showing::page);
    // Undo is offered before the move is written, and takes it back.
    const std::optional<std::string> offered = Toasts::shared().offeredUndo();
    ASSERT_TRUE(offered);
    Toasts::shared().perform(*offered);
    ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::milliseconds(60000)));
    spinFor(100);
    EXPECT_FALSE(trashedOnDisk("p1"));
    EXPECT_EQ(viewer->fullID(), std::optional<std::string>("p1"));
    EXPECT_EQ(middle->fullView()->showing(), FullView::Showing::canvas);
    // The clearing of the picks after both writes leaves the open item in the panel.
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p1"));
    for (const auto& toast : Toasts::shared().stack()) EXPECT_NE(toast.text, "Moved to Trash");

    // Moving it to the Trash works again, from Edit's row as from the key.
    Command::perform(Command::moveToTrash);
    ASSERT_TRUE(spinUntil([&] { return trashedOnDisk("p1"); }));
    ASSERT_TRUE(spinUntil([] { return Toasts::shared().latest().has_value(); }));
    EXPECT_EQ(Toasts::shared().latest()->text, "Moved to Trash");
    EXPECT_EQ(middle->fullView()->showing(), FullView::Showing::page);
    // The item panel shows what is picked and in the library: the item in the Trash leaves it, and
    // the way back to the library does not bring it again.
    EXPECT_TRUE(spinUntil([&] { return !model->focusedItem(); }));
    viewer->closeFull(true);
    spinFor(50);
    EXPECT_FALSE(model->focusedItem());
    // The toast stands above the page's own controls, not over the bottom of the view.
    viewer->openFull("p2");
    ZoomBar* bar = middle->fullView()->zoomBar();
    ASSERT_TRUE(spinUntil([&] { return bar && bar->isVisible(); }));
    const int barTop = bar->mapTo(middle.get(), QPoint(0, 0)).y();
    EXPECT_LE(BottomStack::shared().floor(middle.get(), BottomStack::Floating::notice, 700 - 24), barTop - 8);
}

} // namespace
