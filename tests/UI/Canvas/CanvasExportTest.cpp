// The canvas export: what a scene holds, the PNG's size and density, the PDF's page, the icon's
// cleaned drawing, and the command with its panel and notices.

#include "UI/Canvas/CanvasExport.h"

#include "kit/Toasts.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/Grid/ExportFlow.h"

#include "support/CanvasViewFixture.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QPdfDocument>

using namespace roza;
using End = BoardCanvas::Thing::End;
using Rect = BoardCanvas::Rect;

namespace {

// Every test here runs with the two shared export hooks replaced: background work runs at once on
// the caller's thread, and the save panel only records the proposed name. It answers with
// chosenFile when one is set; while that is empty the callback is never called, as if the panel
// had been cancelled.
class CanvasExportTest : public CanvasViewTest {
protected:
    void SetUp() override {
        CanvasViewTest::SetUp();
        // The hooks are shared by the whole process, so they are copied before being replaced.
        // TearDown must put them back, because the savePanel hook captures this fixture and would
        // outlive it.
        previous_ = ExportFlow::hooks();
        ExportFlow::hooks().background = [](std::function<void()> work) { work(); };
        ExportFlow::hooks().savePanel = [this](QWidget*, const std::string& name, ExportFlow::Chosen chosen) {
            proposed = name;
            if (chosenFile) chosen(*chosenFile);
        };
    }
    void TearDown() override {
        ExportFlow::hooks() = previous_;
        CanvasViewTest::TearDown();
    }
    // Without ids the scene takes the whole board; with a set it takes those things and what
    // belongs to them. The reading is dereferenced, so a test has to call open() first.
    std::optional<CanvasExport::Scene> scene(std::optional<std::set<std::string>> ids = std::nullopt) {
        return CanvasExport::makeScene(state(), ids, *model->reading(), Appearance::light);
    }
    std::string note(Rect frame) { return add(BoardCanvas::noteThing("gold", "", frame)); }

    std::optional<std::string> proposed;
    std::optional<std::filesystem::path> chosenFile;

private:
    ExportFlow::Hooks previous_;
};

// Gives a null image when no data was made, so a size check in the caller fails instead of reading
// pixels that are not there.
QImage pngOf(const CanvasExport::Scene& scene) {
    const auto data = CanvasExport::pngData(scene);
    return data ? QImage::fromData(*data, "PNG") : QImage();
}

// The first page's size in points, as QtPdf reads the file back.
QSizeF pdfPage(const QByteArray& data) {
    QBuffer buffer;
    // The data has to be set before the buffer is opened, since QBuffer ignores setData while
    // open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A file that did not load, or one with more or fewer pages than one, gives an invalid size
    // that equals no expected page.
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() != 1) return {};
    return document.pagePointSize(0);
}

} // namespace

// The note's 200 units get a margin of 32 on each side: 200 + 2 * 32 = 264. The PNG draws two
// pixels per unit, hence 528, and states 2 * 72 = 144 dots per inch so that its printed size stays
// 264 points.
TEST_F(CanvasExportTest, OneNoteIsA528PixelPngAt144DpiAndA264PointPage) {
    open();
    note({0, 0, 200, 200});
    const auto made = scene();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->bounds, QRectF(-32, -32, 264, 264));
    const QImage png = pngOf(*made);
    EXPECT_EQ(png.size(), QSize(528, 528));
    // PNG density is a whole number of dots per metre. 144 / 0.0254 is about 5669.3, stored as
    // 5669, which reads back as 143.99, so an exact comparison would fail.
    EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 144, 0.05);
    EXPECT_NEAR(png.dotsPerMeterY() * 0.0254, 144, 0.05);
    EXPECT_EQ(png.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // The note's gold paper where it sits, the stage around it.
    EXPECT_EQ(png.pixelColor(264, 264).rgb(), Colours::noteGold.color(Appearance::light).rgb());
    // The margin is 32 * 2 = 64 pixels wide, so pixel (4, 4) lies well inside it, while (264, 264)
    // is the middle of the note.
    EXPECT_EQ(png.pixelColor(4, 4).rgb(), Colours::stageBackground.color(Appearance::light).rgb());
    const auto pdf = CanvasExport::pdfData(*made);
    ASSERT_TRUE(pdf);
    // The page takes one point per canvas unit; the PNG's doubling does not apply to it.
    EXPECT_EQ(pdfPage(*pdf), QSizeF(264, 264));
}

TEST_F(CanvasExportTest, ThePngHoldsTheDrawnPixelsAsQtsOwnWriterWritesThem) {
    open();
    const std::string a = add(BoardCanvas::noteThing("blue", "Words on a note", {0, 0, 200, 160}));
    const std::string b = add(BoardCanvas::shapeThing("circle", "A shape", {260, 40, 120, 120}));
    add(BoardCanvas::arrowThing(End::thing(a), End::thing(b)));
    add(BoardCanvas::penThing({{-20, 180}, {200, 240}, {400, 190}}, "highlighter"));
    const auto made = scene();
    ASSERT_TRUE(made);
    // The scene is drawn here and once more inside pngOf, so the test also relies on the same
    // scene drawing the same pixels each time.
    const QImage drawn = CanvasExport::pngImage(*made);
    ASSERT_FALSE(drawn.isNull());
    QByteArray qtBytes;
    QBuffer buffer(&qtBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(drawn));
    const QImage ours = pngOf(*made), qts = QImage::fromData(qtBytes, "PNG");
    ASSERT_EQ(ours.size(), drawn.size());
    // Both images go to one format first, so that the check compares pixels and not the format
    // each file happens to decode to.
    EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32), qts.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(ours.colorSpace(), qts.colorSpace());
    EXPECT_EQ(ours.dotsPerMeterX(), qts.dotsPerMeterX());
}

TEST_F(CanvasExportTest, LargeBoardsAreScaledToTheirPixelCaps) {
    struct Case {
        QRectF bounds;
        double scale;
        QSize pixels;
    };
    // Each case meets a different limit. 20000 wide is held to 16384 on the long side, a scale of
    // 0.8192, so 1000 becomes 819. 30000 by 30000 would pass that limit at 0.546 but is held to
    // 100 million pixels, so 1/3. A small board keeps the full scale of 2. At 1e7 wide the scale
    // stops at 0.05, and that floor wins over the side limit.
    for (const Case& c :
         {Case{{0, 0, 20000, 1000}, 16384.0 / 20000, {16384, 819}}, Case{{0, 0, 30000, 30000}, 1.0 / 3, {10000, 10000}},
          Case{{0, 0, 264, 264}, 2, {528, 528}}, Case{{0, 0, 1e7, 10}, 0.05, {500000, 1}}}) {
        const double s = CanvasExport::pixelScale(c.bounds);
        EXPECT_NEAR(s, c.scale, 1e-9);
        // lround takes halves away from zero, so the last case's height of 10 * 0.05 = 0.5 becomes
        // 1 and not an empty 0.
        EXPECT_EQ(QSize(int(std::lround(s * c.bounds.width())), int(std::lround(s * c.bounds.height()))), c.pixels);
    }
}

TEST_F(CanvasExportTest, PickedThingsBringTheirArrowsAndSectionsTheirInsides) {
    open();
    const std::string a = note({0, 0, 100, 100});
    const std::string b = note({300, 0, 100, 100});
    const std::string loose = note({3000, 3000, 100, 100});
    add(BoardCanvas::arrowThing(End::thing(a), End::thing(b)));
    add(BoardCanvas::arrowThing(End::thing(a), End::point({-900, -900})));
    // Counts the parts drawn as strokes. Notes add none, so in the first scene the count is the
    // number of arrows taken along.
    auto lines = [](const CanvasExport::Scene& s) {
        return std::count_if(s.parts.begin(), s.parts.end(),
                             [](const auto& part) { return std::holds_alternative<CanvasExport::Line>(part); });
    };
    auto made = scene(std::set<std::string>{a, b});
    ASSERT_TRUE(made);
    EXPECT_EQ(lines(*made), 1); // the free-ended arrow stays out
    // The notes span 0 to 400 by 0 to 100, plus 32 on each side. Had the arrow to (-900, -900)
    // come along, the left and top edges would lie beyond -900.
    EXPECT_EQ(made->bounds, QRectF(-32, -32, 464, 164));

    // The section spans 2900 to 3300 both ways and so surrounds the note at 3000. Only the
    // section's id is picked below; the note has to come in through it.
    const std::string section = add(BoardCanvas::sectionThing("Ideas", {2900, 2900, 400, 400}));
    made = scene(std::set<std::string>{section});
    ASSERT_TRUE(made);
    // The section, its title, the note inside: the title above the section widens the bounds.
    const Rect label = state().sectionLabelFrame(*state().placedIndexOf(section), 1.0);
    // Makes sure the title really stands above the section, as otherwise the check of the top edge
    // would not show that the title was counted.
    EXPECT_LT(label.y, 2900);
    EXPECT_EQ(made->bounds.top(), std::floor(label.y - 32));
    EXPECT_EQ(made->bounds.right(), 3300 + 32);
    EXPECT_EQ(made->parts.size(), 4u); // the section's panel and title, the note's paper and words
    (void)loose;

    // Ids that match nothing on the board give no scene at all, not an empty one.
    EXPECT_FALSE(scene(std::set<std::string>{"nothing"}));
}

TEST_F(CanvasExportTest, AHighlighterIsWideAndTranslucentAndReachesPastItsFrame) {
    open();
    const std::string line = add(BoardCanvas::penThing({{100, 100}, {300, 200}}, "highlighter"));
    const auto made = scene();
    ASSERT_TRUE(made);
    const auto& part = std::get<CanvasExport::Line>(made->parts.front());
    EXPECT_EQ(part.width, 18);
    EXPECT_NEAR(part.color.alphaF(), 0.7, 0.01);
    // The frame does not include the stroke's thickness. Half of the width of 18 is added on each
    // side, then the margin of 32, so the bounds lie 41 units outside the frame. The near edge
    // rounds down and the far edge up, so that rounding never cuts into the stroke.
    const Rect frame = frameOf(line);
    EXPECT_EQ(made->bounds.left(), std::floor(frame.x - 9 - 32));
    EXPECT_EQ(made->bounds.bottom(), std::ceil(frame.maxY() + 9 + 32));
}

TEST_F(CanvasExportTest, PictureCardsAskForTheirFilesAndTallOnesForTheirTop) {
    LibraryItem tall = picture("tall", 300, 1000, 1);
    LibraryItem wide = picture("wide", 1600, 800, 2);
    open({tall, wide});
    // The file has to be in place before scene() runs, because a card lists only the sources found
    // on disk.
    const std::filesystem::path file = tall.filePath(home / "lib");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << test::greyPNG(30, 100);
    auto made = scene();
    ASSERT_TRUE(made);
    std::vector<const CanvasExport::Card*> cards;
    for (const auto& part : made->parts)
        if (const auto* card = std::get_if<CanvasExport::Card>(&part)) cards.push_back(card);
    ASSERT_EQ(cards.size(), 2u);
    for (const auto* card : cards) {
        ASSERT_TRUE(card->picture);
        // Two pixels per unit of card width, the PNG's full scale, rounded up so that a fractional
        // width does not leave the picture short.
        EXPECT_EQ(card->picture->pixelWidth, int(std::ceil(2 * card->frame.width())));
        EXPECT_EQ(card->pictureRect, card->frame);
    }
    // Only the tall picture's file is there; the wide one has no source and draws its card alone.
    const bool firstTall = cards[0]->picture->crop == Thumbnails::Crop::top(0.42);
    // The order of the cards among the parts is not relied on, so the crop tells them apart. If
    // neither card had the top crop, or both had it, one of the crop checks below would fail.
    const auto* tallCard = firstTall ? cards[0] : cards[1];
    const auto* wideCard = firstTall ? cards[1] : cards[0];
    EXPECT_EQ(tallCard->picture->crop, Thumbnails::Crop::top(0.42));
    EXPECT_EQ(tallCard->picture->sources.size(), 1u);
    EXPECT_EQ(wideCard->picture->crop, Thumbnails::Crop::none());
    EXPECT_TRUE(wideCard->picture->sources.empty());
    // A card whose picture has no source must not keep the rest of the board from being written.
    EXPECT_FALSE(pngOf(*made).isNull());
}

TEST_F(CanvasExportTest, AnIconsColourCountsOnlyWhenItIsAColour) {
    LibraryItem icon;
    icon.id = "i";
    icon.kind = "icon";
    icon.makeRare().path = R"x(<path stroke="currentColor" d="M0 0"/><script>x</script>)x";
    const std::string ink = SavedIcon::inkText(Appearance::light);
    // Sets the colour on the shared icon, where it stays until the next call or reset. A missing
    // document becomes an empty text, which the checks for wanted text then report.
    auto document = [&](std::optional<std::string> colour) {
        icon.makeRare().color = std::move(colour);
        return CanvasExport::iconDocument(icon, Appearance::light, 48).value_or("");
    };
    EXPECT_EQ(document(std::nullopt), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
                                      "viewBox=\"0 0 24 24\" fill=\"none\" color=\"" +
                                          ink + "\"><path stroke=\"" + ink + "\" d=\"M0 0\"/></svg>");
    EXPECT_NE(document("#FF0000").find(R"(<path stroke="#FF0000")"), std::string::npos);
    // The icon's own colour replaces currentColor in the strokes only; the root element keeps the
    // ink.
    EXPECT_NE(document("#FF0000").find("color=\"" + ink + "\""), std::string::npos);
    // A colour text that would close the attribute and bring a picture back in is not a colour.
    const std::string injected = document(R"x(red"/><image href="file:///etc/passwd"/><path d=")x");
    EXPECT_EQ(injected.find("image"), std::string::npos);
    // A refused colour is treated like none, so the stroke falls back to the ink.
    EXPECT_NE(injected.find("<path stroke=\"" + ink + "\""), std::string::npos);
    // The ink follows the appearance; the stored view box only when it is numbers.
    icon.makeRare().color.reset();
    // The colour was reset just above, so nothing but the ink can make the two documents differ.
    EXPECT_NE(CanvasExport::iconDocument(icon, Appearance::dark, 48),
              CanvasExport::iconDocument(icon, Appearance::light, 48));
    icon.makeRare().viewBox = "0 0 48 48";
    EXPECT_NE(document(std::nullopt).find("viewBox=\"0 0 48 48\""), std::string::npos);
    // Numbers parted by commas do not count as a view box here, and the default of 24 by 24 is
    // used.
    icon.makeRare().viewBox = "0,0,48,48";
    EXPECT_NE(document(std::nullopt).find("viewBox=\"0 0 24 24\""), std::string::npos);
    EXPECT_TRUE(CanvasExport::iconImage(icon, Appearance::light, 48));
    icon.makeRare().path.reset();
    EXPECT_FALSE(CanvasExport::iconImage(icon, Appearance::light, 48));
}

TEST_F(CanvasExportTest, TheCommandProposesTheBoardsNameAndTellsHowTheWriteWent) {
    open();
    note({0, 0, 200, 200});
    // Nothing picked: no selection to export, no panel.
    view->exportBoard(CanvasExport::Format::png, true);
    EXPECT_FALSE(proposed);
    // Slashes and colons become dashes, so a board's name cannot be taken for a path with folders.
    EXPECT_EQ(CanvasExport::proposedName("a/b:c", CanvasExport::Format::pdf), "a-b-c.pdf");

    chosenFile = home / "Wall.png";
    key(*view, Qt::Key_E, "E", Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(proposed, std::optional<std::string>("Wall.png"));
    // The notice arrives while events are processed, even with the background hook running work at
    // once, so the test has to wait for it.
    spinUntil([] { return Toasts::shared().latest() && Toasts::shared().latest()->text == "Exported Wall.png"; },
              60000);
    EXPECT_EQ(Toasts::shared().latest()->text, "Exported Wall.png");
    EXPECT_EQ(QImage(QString::fromStdString(chosenFile->string())).size(), QSize(528, 528));

    // The folder does not exist yet, which makes the write fail.
    chosenFile = home / "missing" / "Wall.pdf";
    view->exportBoard(CanvasExport::Format::pdf, false);
    spinUntil(
        [] { return Toasts::shared().latest() && Toasts::shared().latest()->text == "Couldn't export the board"; },
        60000);
    // Kept in a local, since its id is needed for the retry and the latest notice changes once
    // that succeeds.
    const auto failed = Toasts::shared().latest();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "Couldn't export the board");
    EXPECT_EQ(failed->actionTitle, std::optional<std::string>("Try again"));
    // Try again writes the same scene once the folder is there.
    std::filesystem::create_directories(home / "missing");
    Toasts::shared().perform(failed->id);
    spinUntil([] { return Toasts::shared().latest() && Toasts::shared().latest()->text == "Exported Wall.pdf"; },
              60000);
    EXPECT_TRUE(std::filesystem::exists(*chosenFile));
}
