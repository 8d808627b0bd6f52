#include "UI/Drag/DragOut.h"
#include "base/Digest.h"
#include "desktop/OverlayPanel.h"
#include "kit/design/Spring.h"
#include "kit/DragSlideBack.h"
#include "kit/KitTimers.h"
#include "library/LibraryReading.h"
#include "UI/Drag/DropRead.h"
#include "UI/Drag/WindowDropTarget.h"

#include "support/QtApp.h"
#include "ToastRecord.h"
#include "xvfb/XDesktop.h"

#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A library folder on disk with pictures, a video, a font and links, some of whose files are gone.
class DragOutTest : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("roza-drag-out-" + uuidString());
    std::vector<ShownToast> shown;
    std::vector<DragOut::Drag> performed;
    std::function<void(const DragOut::Drag&)> previousPerformer;

    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        recordToasts(&shown);
        previousPerformer = DragOut::performer();
        DragOut::performer() = [this](const DragOut::Drag& drag) { performed.push_back(drag); };
        DragOut::dragging = false;
        fs::create_directories(root / "files");
        fs::create_directories(root / "thumbs");
    }
    void TearDown() override {
        DragOut::performer() = previousPerformer;
        DragOut::dragging = false;
        recordToasts(nullptr);
        KitTimers::clear();
        FrameClock::useReal();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void picture(const fs::path& path, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    }
    void bytes(const fs::path& path) { std::ofstream(path) << "bytes"; }

    static LibraryItem item(const std::string& id, const std::string& kind, const std::string& file) {
        LibraryItem out;
        out.id = id;
        out.kind = kind;
        out.title = "Title of " + id;
        out.file = file;
        return out;
    }
    static LibraryItem link(const std::string& id, std::optional<std::string> url, const std::string& title) {
        LibraryItem out = item(id, "link", "");
        out.url = std::move(url);
        out.title = title;
        return out;
    }
    LibraryReading reading(std::vector<LibraryItem> items, LibraryReading::ThumbNames thumbs = {}) {
        Manifest manifest;
        manifest.items = std::move(items);
        return LibraryReading(root, manifest, std::move(thumbs));
    }
    std::string filesPath(const std::string& name) const { return (root / "files" / name).string(); }
};

} // namespace

TEST_F(DragOutTest, IdsToDragFollowThePressAndThePick) {
    struct Case {
        std::string pressed;
        std::vector<std::string> picked;
        bool trash;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"b", {"a", "b", "c"}, false, {"a", "b", "c"}}, // one of three picked: all three, in grid order
        {"z", {"a", "b", "c"}, false, {"z"}},           // outside the pick: the pressed card alone
        {"a", {"a"}, false, {"a"}},                     // a pick of one
        {"a", {}, false, {"a"}},                        // no pick
        {"b", {"c", "b"}, false, {"c", "b"}},           // the order given stays
        {"b", {"a", "b", "c"}, true, {}},               // nothing leaves the Trash
        {"z", {}, true, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DragOut::idsToDrag(c.pressed, c.picked, c.trash), c.expected) << c.pressed;
}

TEST_F(DragOutTest, EntriesLeaveOutWhatCannotLeave) {
    bytes(root / "files" / "a.jpg");
    bytes(root / "files" / "clip one.mp4");
    bytes(root / "files" / "face.otf");
    const LibraryReading read = reading({
        item("a", "image", "a.jpg"),
        item("gone", "image", "gone.jpg"), // its file was deleted
        item("v", "video", "clip one.mp4"),
        item("f", "font", "face.otf"),
        item("nofile", "design", ""),
        link("l", std::string(" \n https://example.org/page?q=1 \t\n"), "A page"),
        link("blank", std::string(" \n "), "Blank"),
        link("none", std::nullopt, "None"),
        link("bad", std::string("http://exa mple.org"), "Not an address"),
    });
    const auto list = DragOut::entries({"l", "gone", "a", "missing", "v", "f", "nofile", "blank", "none", "bad"}, read);
    std::vector<std::string> ids;
    for (const auto& e : list) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"l", "a", "v", "f"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].link, std::optional<std::string>("https://example.org/page?q=1"));
    EXPECT_FALSE(list[0].file);
    EXPECT_EQ(list[0].title, "A page");
    EXPECT_EQ(list[1].file, std::optional<std::string>(filesPath("a.jpg")));
    EXPECT_FALSE(list[1].link);
    EXPECT_EQ(list[2].file, std::optional<std::string>(filesPath("clip one.mp4")));
    EXPECT_EQ(list[3].file, std::optional<std::string>(filesPath("face.otf")));
}

TEST_F(DragOutTest, AnEntrysPicturesComeBestFirst) {
    bytes(root / "files" / "a.jpg");
    bytes(root / "files" / "v.mp4");
    LibraryItem withPreview = link("l", std::string("https://example.org"), "L");
    withPreview.makeRare().previewImage = "l-cover.jpg";
    LibraryItem unlisted = link("u", std::string("https://example.org"), "U");
    unlisted.makeRare().previewImage = "not-listed.jpg";
    const LibraryReading read =
        reading({item("a", "image", "a.jpg"), item("v", "video", "v.mp4"), withPreview, unlisted},
                {"a.jpg.grid.v1.jpg", "a.jpg.thumb.v2.jpg", "v.mp4.thumb.v2.jpg", "l-cover.jpg"});
    const auto list = DragOut::entries({"a", "v", "l", "u"}, read);
    ASSERT_EQ(list.size(), 4u);
    const std::string thumbs = (root / "thumbs").string() + "/";
    EXPECT_EQ(list[0].pictures, (std::vector<std::string>{thumbs + "a.jpg.grid.v1.jpg", thumbs + "a.jpg.thumb.v2.jpg",
                                                          filesPath("a.jpg")}));
    EXPECT_EQ(list[1].pictures,
              (std::vector<std::string>{thumbs + "v.mp4.thumb.v2.jpg"})); // a video's own file is no picture
    EXPECT_EQ(list[2].pictures, (std::vector<std::string>{thumbs + "l-cover.jpg"}));
    EXPECT_TRUE(list[3].pictures.empty());
}

TEST_F(DragOutTest, TheLaterOfTwoItemsWithOneIdCounts) {
    bytes(root / "files" / "second.jpg");
    const LibraryReading read = reading({item("a", "image", "first.jpg"), item("a", "image", "second.jpg")});
    const auto list = DragOut::entries({"a"}, read);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].file, std::optional<std::string>(filesPath("second.jpg")));
}

TEST_F(DragOutTest, ThePayloadReadsBackAsFilesLinksAndTheProgramsOwnIds) {
    bytes(root / "files" / "one two.jpg");
    bytes(root / "files" / "b.gif");
    const LibraryReading read = reading({link("l", std::string("https://example.org/a"), "The title"),
                                         item("a", "image", "one two.jpg"), item("b", "image", "b.gif")});
    const std::vector<std::string> ids = {"l", "a", "b"};
    const auto list = DragOut::entries(ids, read);
    ASSERT_EQ(list.size(), 3u);
    std::vector<Pasteboard::Written> items;
    for (const auto& e : list) items.push_back(DragOut::pasteboardItem(e, ids));

    // Every item carries all three ids.
    for (const auto& one : items)
        EXPECT_EQ(one.string(Pasteboard::itemIdsType), std::optional<std::string>(R"(["l","a","b"])"));
    EXPECT_EQ(items[0].string(Pasteboard::urlType), std::optional<std::string>("https://example.org/a"));
    EXPECT_EQ(items[0].string(Pasteboard::stringType), std::optional<std::string>("https://example.org/a"));
    EXPECT_EQ(items[0].string(Pasteboard::urlNameType), std::optional<std::string>("The title"));
    EXPECT_FALSE(items[0].string(Pasteboard::fileURLType));
    EXPECT_FALSE(items[1].string(Pasteboard::urlType));
    EXPECT_FALSE(items[1].string(Pasteboard::stringType));

    const auto data = Pasteboard::mimeData(items);
    QStringList uris;
    for (const QUrl& url : data->urls()) uris << url.toString();
    EXPECT_EQ(uris, (QStringList{"https://example.org/a",
                                 QUrl::fromLocalFile(QString::fromStdString(filesPath("one two.jpg"))).toString(),
                                 QUrl::fromLocalFile(QString::fromStdString(filesPath("b.gif"))).toString()}));
    EXPECT_EQ(data->text(), QString("https://example.org/a"));

    // The program's own drop surfaces read the same drag back.
    const DropRead back = DropRead::fromPasteboard(Pasteboard(data.get()));
    EXPECT_EQ(back.rozaIds, std::optional<std::vector<std::string>>(ids));
    EXPECT_EQ(back.origin(), DropRead::Origin(DropRead::Items{ids}));
    EXPECT_EQ(back.paths, (std::vector<std::string>{filesPath("one two.jpg"), filesPath("b.gif")}));
    EXPECT_EQ(back.url, std::optional<std::string>("https://example.org/a"));
    EXPECT_EQ(back.urlName, std::optional<std::string>("The title"));
}

TEST_F(DragOutTest, ALinkWithoutATitleHasNoName) {
    const LibraryReading read = reading({link("l", std::string("https://example.org/a"), "")});
    const auto list = DragOut::entries({"l"}, read);
    ASSERT_EQ(list.size(), 1u);
    const auto written = DragOut::pasteboardItem(list[0], {"l"});
    EXPECT_FALSE(written.string(Pasteboard::urlNameType));
    const auto data = Pasteboard::mimeData({written});
    EXPECT_EQ(DropRead::fromPasteboard(Pasteboard(data.get())).urlName, std::nullopt);
}

TEST_F(DragOutTest, TheShownSizeNeverPassesTheCardOr160Points) {
    struct Case {
        double w, h, cardW, cardH;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {2000, 1000, 120, 90, {120, 60}},                                  // a small card bounds it
        {2000, 1000, 300, 300, {160, 80}},                                 // a big card: 160 on the longest side
        {1000, 2000, 300, 200, {80, 160}}, {100, 50, 300, 300, {100, 50}}, // never enlarged
        {100, 50, 80, 60, {80, 40}},       {0, 50, 300, 300, {64, 64}},    // no known size
        {50, -1, 300, 300, {64, 64}},      {333, 333, 100, 100, {100, 100}},
        {3, 1, 100, 40, {3, 1}},           {301, 99, 150, 150, {150, 49}},   // 49.3 rounds down
        {1000, 333, 200, 200, {160, 53}},  {1000, 337, 200, 200, {160, 54}}, // 53.92 rounds up
    };
    for (const auto& c : cases)
        EXPECT_EQ(DragOut::dragImageSize(c.w, c.h, c.cardW, c.cardH), c.expected) << c.w << "x" << c.h;
}

TEST_F(DragOutTest, TheDragPictureIsAThumbnailOfTheFirstReadablePicture) {
    picture(root / "files" / "wide.png", 2000, 1000);
    bytes(root / "thumbs" / "broken.jpg"); // not a picture: the next one is tried
    DragOut::Entry entry{
        "a",
        "A",
        filesPath("wide.png"),
        std::nullopt,
        {(root / "thumbs" / "broken.jpg").string(), (root / "thumbs" / "absent.jpg").string(), filesPath("wide.png")}};
    const QPixmap shown = DragOut::dragImage(entry);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(320, 160));
    const QSizeF points = shown.deviceIndependentSize();
    EXPECT_DOUBLE_EQ(points.width() * shown.devicePixelRatio(), 320);

    picture(root / "files" / "small.png", 40, 30);
    entry.pictures = {filesPath("small.png")};
    EXPECT_EQ(DragOut::dragImage(entry).size(), QSize(40, 30)); // small pictures keep their size
}

TEST_F(DragOutTest, TenItemsFanOutFivePicturesUnderThePointer) {
    std::vector<LibraryItem> items;
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) {
        const std::string id = "p" + std::to_string(i);
        picture(root / "files" / (id + ".png"), 200 + 100 * i, 100);
        items.push_back(item(id, "image", id + ".png"));
        ids.push_back(id);
    }
    const LibraryReading read = reading(items);
    QWidget view;
    ASSERT_TRUE(DragOut::begin(ids, read, &view, QPointF(500, 400), 300, 300));
    EXPECT_TRUE(DragOut::dragging);
    ASSERT_EQ(performed.size(), 1u);
    const DragOut::Drag& drag = performed[0];
    EXPECT_EQ(drag.ids, ids);
    EXPECT_TRUE(drag.pile);
    EXPECT_EQ(drag.source.data(), &view);
    EXPECT_EQ(drag.pictures.size(), 5u);
    ASSERT_EQ(drag.items.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto& one = drag.items[i];
        EXPECT_EQ(one.picture, i < 5 ? i : 0u) << i;
        const double shift = 8.0 * double(std::min<std::size_t>(i, 4));
        EXPECT_EQ(one.frame.center(), QPointF(500 + shift, 400 + shift)) << i;
        // Every item tells a board of all ten.
        EXPECT_EQ(one.pasteboard.string(Pasteboard::itemIdsType)->front(), '[');
        EXPECT_EQ(DropRead::fromPasteboard(Pasteboard(Pasteboard::mimeData({one.pasteboard}).get())).rozaIds,
                  std::optional<std::vector<std::string>>(ids));
    }
    // The first picture (200 × 100 pixels) shows at its size for the card.
    const double scale = drag.pictures[0].devicePixelRatio();
    EXPECT_EQ(drag.items[0].frame.size(), QSizeF(DragOut::dragImageSize(200 / scale, 100 / scale, 300, 300)));
    EXPECT_EQ(drag.items[9].frame.size(), drag.items[0].frame.size()); // reuses the first one's picture
    EXPECT_TRUE(shown.empty());

    // A drag out is refused by the window until it ends, cancelled or not.
    DropRead files;
    files.paths = {"/tmp/x.png"};
    files.types = {std::string(Pasteboard::fileURLType)};
    EXPECT_FALSE(WindowDropJudge::acceptable(files));
    DragOut::Source::shared().ended();
    EXPECT_FALSE(DragOut::dragging);
    EXPECT_TRUE(WindowDropJudge::acceptable(files));
}

// The picture under the pointer lets what it lies over show through: at half its opacity under a
// compositor, through every other pixel without one (where the window system shows it opaque).
TEST_F(DragOutTest, TheDragPictureLetsWhatItLiesOverShowThrough) {
    QImage opaque(6, 4, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(0, 200, 100));
    QPixmap picture = QPixmap::fromImage(opaque);
    picture.setDevicePixelRatio(2);
    for (const bool composites : {true, false}) {
        SCOPED_TRACE(composites ? "under a compositor" : "without a compositor");
        const QPixmap shown = DragOut::seeThrough(picture, composites);
        EXPECT_EQ(shown.size(), picture.size());
        EXPECT_EQ(shown.devicePixelRatio(), 2);
        const QImage pixels = shown.toImage();
        int clear = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor colour = pixels.pixelColor(x, y);
                if (composites) {
                    EXPECT_NEAR(colour.alpha(), 127, 1) << x << ", " << y;
                    EXPECT_NEAR(colour.green(), 200, 2) << "the colour stays, only fainter";
                } else if ((x + y) % 2 == 1) {
                    EXPECT_EQ(colour.alpha(), 0) << x << ", " << y;
                } else {
                    EXPECT_EQ(colour.alpha(), 255) << x << ", " << y;
                    EXPECT_EQ(colour.green(), 200);
                }
                if (colour.alpha() == 0) ++clear;
            }
        EXPECT_EQ(clear, composites ? 0 : 12);
    }
}

TEST_F(DragOutTest, OneItemIsNoPile) {
    bytes(root / "files" / "a.jpg");
    QWidget view;
    ASSERT_TRUE(DragOut::begin({"a"}, reading({item("a", "image", "a.jpg")}), &view, QPointF(10, 10), 100, 100));
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_FALSE(performed[0].pile);
    ASSERT_EQ(performed[0].items.size(), 1u);
    EXPECT_EQ(performed[0].items[0].frame.center(), QPointF(10, 10));
}

TEST_F(DragOutTest, NothingThatCanLeaveShowsTheErrorAndStartsNoDrag) {
    QWidget view;
    const LibraryReading read = reading({item("gone", "image", "gone.jpg")});
    EXPECT_FALSE(DragOut::begin({"gone"}, read, &view, QPointF(1, 1), 100, 100));
    EXPECT_FALSE(DragOut::dragging);
    EXPECT_TRUE(performed.empty());
    EXPECT_EQ(shown, (std::vector<ShownToast>{{"Couldn't drag that out", "error", std::string("Got it")}}));
}

// A drag out of the grid that is cancelled, or let go where nothing takes it, glides its pictures back
// from where they were let go to where the drag began, over 0.3 s, and then they go; a drag a target
// took (as a copy, a link or a move) leaves them where they went.
TEST_F(DragOutTest, ARefusedDragGlidesItsPicturesBackToWhereItBegan) {
    QWidget grid;
    grid.resize(400, 300);
    grid.show();
    QPixmap fanned(80, 60);
    fanned.fill(Qt::darkCyan);
    const QPointF startedAt(100, 80);
    const QPointF began(grid.mapToGlobal(startedAt.toPoint()));
    const QPoint letGo = grid.mapToGlobal(QPoint(600, 280));
    const std::pair<Qt::DropAction, bool> ends[] = {
        {Qt::IgnoreAction, true}, {Qt::CopyAction, false}, {Qt::LinkAction, false}, {Qt::MoveAction, false}};
    for (const auto& [action, glides] : ends) {
        SCOPED_TRACE(int(action));
        DragOut::glideHomeIfRefused(action, fanned, QPoint(40, 30), letGo, &grid, startedAt);
        QWidget* glide = DragSlideBack::gliding();
        EXPECT_EQ(glide && glide->isVisible(), glides);
        if (!glides) continue;
        EXPECT_EQ(glide->size(), QSize(80, 60));
        EXPECT_EQ(DragSlideBack::glidingAt(), QPointF(letGo));
        KitTimers::advance(DragSlideBack::kSeconds * 0.999);
        EXPECT_LT(QLineF(DragSlideBack::glidingAt(), began).length(), 2) << "home where the drag began";
        KitTimers::advance(DragSlideBack::kSeconds * 0.01);
        EXPECT_TRUE(!DragSlideBack::gliding() || !DragSlideBack::gliding()->isVisible());
    }
    // With no view left to go back to, nothing glides.
    DragOut::glideHomeIfRefused(Qt::IgnoreAction, fanned, QPoint(40, 30), letGo, nullptr, startedAt);
    EXPECT_TRUE(!DragSlideBack::gliding() || !DragSlideBack::gliding()->isVisible());
}

TEST_F(DragOutTest, OutsideTheProgramOnlyACopyIsOffered) {
    const DragOut::Source& source = DragOut::Source::shared();
    EXPECT_EQ(source.operationMask(false), Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(source.operationMask(true), Qt::CopyAction | Qt::LinkAction | Qt::MoveAction);
}

// Under a compositor the half see-through picture lies over the pointer where the fan put it; without
// one its gaps still hide half of a board's name, so it stands below and right of the pointer.
TEST_F(DragOutTest, WithoutACompositorThePictureStandsBesideThePointer) {
    EXPECT_EQ(DragOut::pointerOnPicture(QPoint(70, 52), true), QPoint(70, 52));
    EXPECT_EQ(DragOut::pointerOnPicture(QPoint(70, 52), false), -DragOut::kBeside);
    EXPECT_GT(DragOut::kBeside.x(), 0);
    EXPECT_GT(DragOut::kBeside.y(), 0);
}

namespace {

// On a real X server (rows xvfb.drag-picture, a window manager without a compositor, and
// xvfb.compositor): a card's picture dragged over another program's window lets that window show
// through it around the pointer, as the board row a drag is over must, and still shows itself. Under
// the compositor the picture lies over the pointer, half see-through; without one it stands below and
// right of it, and the band of the window the pointer is over (a board row and its name) shows whole.
class DragOutOnXTest : public DragOutTest {
protected:
    void SetUp() override {
        DragOutTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        DragOut::performer() = previousPerformer; // the window system's own drag
    }
};

// Whether `window` stands on the root (a frame of the window manager's, say).
bool standsOnTheRoot(const xvfb::Desktop& desktop, xcb_window_t window) {
    auto* tree =
        xcb_query_tree_reply(desktop.connection(), xcb_query_tree(desktop.connection(), desktop.root()), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const bool stands = std::find(children, children + xcb_query_tree_children_length(tree), window) !=
                        children + xcb_query_tree_children_length(tree);
    std::free(tree);
    return stands;
}

TEST_F(DragOutOnXTest, TheDraggedPictureLetsTheWindowUnderThePointerShowThrough) {
    xvfb::Desktop desktop;
    const QRect room(300, 200, 500, 400);
    std::optional<xvfb::OtherWindow> behind(std::in_place, desktop, room, true);
    ASSERT_TRUE(spinUntil([&] { return desktop.magentaIn(behind->place()) == room.width() * room.height(); }))
        << "the other program's window never showed";
    // A card's picture, 140 × 104 and shown at that size for its card, in a green the window under it lacks.
    QImage green(140, 104, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 100));
    ASSERT_TRUE(green.save(QString::fromStdString(filesPath("g.png")), "PNG"));
    const LibraryReading read = reading({item("g", "image", "g.png")});
    auto source = std::make_unique<QWidget>();
    source->setGeometry(40, 40, 200, 150);
    source->show();
    ASSERT_TRUE(spinUntil([&] { return source->isVisible() && source->windowHandle()->isExposed(); }));
    const QPoint start = source->mapToGlobal(QPoint(100, 75));
    desktop.pointerTo(start);

    xvfb::Heartbeat heart;
    const QPoint over = room.center();
    const bool composites = OverlayPanel::desktopComposites();
    // The picture: centred on the pointer under a compositor, below and right of it without one.
    const QRect frame =
        composites ? QRect(over - QPoint(70, 52), QSize(140, 104)) : QRect(over + DragOut::kBeside, QSize(140, 104));
    // A board row's height across the pointer, as wide as a sidebar.
    const QRect row(over.x() - 110, over.y() - 12, 220, 24);
    std::atomic<double> under{0}, itself{0}, rowShown{0};
    std::atomic<bool> ended{false};
    std::thread hand([&] {
        xvfb::Desktop own;
        heart.waitBeats(10); // the drag has begun
        for (int step = 1; step <= 20; ++step) {
            own.pointerTo(start + (over - start) * step / 20);
            heart.waitBeats(2);
        }
        // Read until the picture stands at the pointer: something of its green shows there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            heart.waitBeats(2);
            const QImage pixels = own.pixels(frame);
            int magentaSeen = 0, greenSeen = 0;
            for (int y = 0; y < pixels.height(); ++y)
                for (int x = 0; x < pixels.width(); ++x) {
                    const QColor colour = pixels.pixelColor(x, y);
                    if (colour.red() >= 64) ++magentaSeen; // the picture has no red, the window under it
                    if (colour.green() >= 64) ++greenSeen; // no green
                }
            const double area = double(frame.width() * frame.height());
            under = magentaSeen / area;
            itself = greenSeen / area;
            const QImage band = own.pixels(row);
            int bandMagenta = 0;
            for (int y = 0; y < band.height(); ++y)
                for (int x = 0; x < band.width(); ++x)
                    if (band.pixelColor(x, y).red() >= 64 && band.pixelColor(x, y).green() < 64) ++bandMagenta;
            rowShown = bandMagenta / double(row.width() * row.height());
        } while (itself.load() < 0.4 && std::chrono::steady_clock::now() < deadline);
        own.key(XK_Escape); // given up: nothing lands anywhere
        while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(DragOut::begin({"g"}, read, source.get(), QPointF(100, 75), 140, 104));
    ended = true;
    hand.join();
    heart.stop();
    EXPECT_GE(itself.load(), 0.4) << "the dragged picture does not show at the pointer";
    EXPECT_GE(under.load(), 0.4) << "the dragged picture hides the window under the pointer";
    if (!composites) {
        EXPECT_GE(rowShown.load(), 0.95) << "the picture hides the row under the pointer, its name";
    }
    EXPECT_FALSE(DragOut::dragging);
    // Given up, the picture glides home and then goes, leaving nothing over the next test's screen.
    QPointer<QWidget> glide = DragSlideBack::gliding();
    EXPECT_TRUE(glide && glide->isVisible()) << "the cancelled drag's picture does not glide home";
    KitTimers::advance(DragSlideBack::kSeconds * 1.01);
    EXPECT_TRUE(!glide || !glide->isVisible()) << "the glide stays after its time";
    // The window manager lets go of both windows before the next test's windows come (which the
    // server may give the other's id) and reads the screen around them.
    const xcb_window_t frames[] = {desktop.topOf(behind->id()), desktop.topOf(xcb_window_t(source->winId()))};
    behind.reset();
    source.reset();
    for (const xcb_window_t framed : frames)
        EXPECT_TRUE(spinUntil([&] { return !standsOnTheRoot(desktop, framed); }))
            << "the window manager still frames a window of the test";
}

} // namespace
