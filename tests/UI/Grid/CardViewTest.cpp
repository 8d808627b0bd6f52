#include "support/QtApp.h"

#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/LayerKit.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace roza;

namespace {

LibraryItem itemOf(std::string kind) {
    LibraryItem item;
    item.id = "i";
    item.kind = std::move(kind);
    item.title = "Item";
    item.file = "i.jpg";
    item.format = "JPG";
    item.width = 400;
    item.height = 300;
    return item;
}

class CardViewTest : public ::testing::Test {
protected:
    QApplication& app = qtApp();
    QWidget host;
    LibraryReading reading{std::filesystem::temp_directory_path() / "roza-no-library", Manifest{}, {}};

    std::unique_ptr<CardView> card(const LibraryItem& item, CardLook look = {}, CardState state = {},
                                   QRectF frame = QRectF(16, 16, 200, 150)) {
        auto made = std::make_unique<CardView>(&host);
        made->setFrame(frame);
        made->configure(item, reading, look, state);
        return made;
    }
};

} // namespace

TEST(CardFaces, LinkTitles) {
    struct Case {
        std::optional<std::string> url;
        std::string title;
        std::optional<std::string> preview;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {"https://www.example.com/", " HTTPS://WWW.example.com/ ", std::nullopt, "example.com"},
             {"https://www.example.com/", "Example", std::string("  A page  "), "A page"},
             {"https://www.example.com/", "Example", std::string("   "), "Example"},
             {std::nullopt, "", std::nullopt, "Link"},
             {"not an address", "", std::nullopt, "Link"},
             {"https://WWW.Example.com/a", "", std::nullopt, "WWW.Example.com"},
             {"https://site.org/page", "site.org", std::nullopt, "site.org"},
             {"https://site.org/page", "Site.ORG/", std::nullopt, "site.org"},
         }) {
        LibraryItem item = itemOf("link");
        item.url = c.url;
        item.title = c.title;
        item.makeRare().previewTitle = c.preview;
        EXPECT_EQ(CardView::linkTitle(item), c.shown) << c.title;
    }
}

TEST(CardFaces, BadgesAndStyles) {
    LibraryItem video = itemOf("video");
    video.format = "mov";
    EXPECT_EQ(CardView::badgeWords(video), "mov");
    EXPECT_TRUE(CardView::isPlayableVideo(video));
    video.makeRare().convertError = "broken";
    EXPECT_EQ(CardView::badgeWords(video), "MOV · can't play");
    EXPECT_FALSE(CardView::isPlayableVideo(video));
    video.converting = true;
    EXPECT_EQ(CardView::badgeWords(video), "Converting…");
    EXPECT_EQ(CardView::badgeWords(itemOf("link")), "");
    EXPECT_EQ(CardView::badgeWords(itemOf("icon")), "");
    EXPECT_EQ(CardView::fontStylesText(1), "1 style");
    EXPECT_EQ(CardView::fontStylesText(12), "12 styles");
    LibraryItem gif = itemOf("image");
    gif.format = "gif";
    EXPECT_TRUE(CardView::isAnimatedPicture(gif));
}

TEST_F(CardViewTest, StateChangesDoTheLeastWork) {
    auto c = card(itemOf("image"));
    const int layouts = c->counts.layouts;
    CardState hovered;
    hovered.hovered = true;
    c->applyState(c->look, hovered);
    EXPECT_EQ(c->counts.animatedRestyles, 1);
    EXPECT_EQ(c->counts.layouts, layouts); // a state change restyles without a layout
    CardState playing = hovered;
    playing.playing = true;
    c->applyState(c->look, playing);
    EXPECT_EQ(c->counts.animatedRestyles, 1);
    const int restyles = c->counts.restyles;
    c->applyState(c->look, playing); // nothing changed
    EXPECT_EQ(c->counts.restyles, restyles);
    CardState held = playing; // the grid moving holds the card's motion: it looks as it did
    held.hold = CardState::Hold::frame;
    c->applyState(c->look, held);
    c->applyState(c->look, playing);
    EXPECT_EQ(c->counts.restyles, restyles);
    EXPECT_EQ(c->state.hold, CardState::Hold::none);

    CardState picked = playing;
    picked.picked = true;
    c->applyState(c->look, picked);
    EXPECT_EQ(c->counts.pops, 1);
    c->applyState(c->look, playing); // turning the pick off does not pop
    EXPECT_EQ(c->counts.pops, 1);

    c->setFrame(QRectF(40, 40, 200, 150)); // moved, same size: no layout
    EXPECT_EQ(c->counts.layouts, layouts);
    c->setFrame(QRectF(40, 40, 220, 150));
    EXPECT_EQ(c->counts.layouts, layouts + 1);
}

TEST_F(CardViewTest, RingsShadowsAndControls) {
    CardState selected;
    selected.selected = true;
    auto picture = card(itemOf("image"), {}, selected);
    EXPECT_FALSE(picture->ringOuter.hidden);
    EXPECT_FALSE(picture->ringGap.hidden);
    EXPECT_TRUE(picture->restShadow.hidden && picture->hoverShadow.hidden);
    auto icon = card(itemOf("icon"), {}, selected);
    EXPECT_FALSE(icon->ringOuter.hidden);
    EXPECT_TRUE(icon->ringGap.hidden);

    CardLook bare;
    bare.bare = true;
    bare.scale = 0.3;
    EXPECT_TRUE(card(itemOf("image"), bare)->restShadow.hidden);
    bare.scale = 0.35;
    auto shown = card(itemOf("image"), bare);
    EXPECT_FALSE(shown->restShadow.hidden);
    EXPECT_TRUE(shown->hoverShadow.dormant);

    CardLook trash;
    trash.trash = true;
    CardState all;
    all.hovered = all.picked = all.picking = true;
    EXPECT_TRUE(card(itemOf("image"), trash, all)->pick.hidden);
    CardState picking;
    picking.picking = true;
    EXPECT_FALSE(card(itemOf("image"), {}, picking)->pick.hidden);
    EXPECT_TRUE(card(itemOf("icon"), {}, picking)->pick.hidden);
    EXPECT_FALSE(card(itemOf("icon"), {}, picking)->iconCheck.hidden);
}

TEST_F(CardViewTest, GeometryOfTheChrome) {
    auto c = card(itemOf("image"), {}, {}, QRectF(0, 0, 200, 150));
    EXPECT_EQ(c->pickHitArea(), QRectF(200 - 6 - 22, 6 + 8 - 14, 28, 28));
    EXPECT_EQ(c->expandHitArea(), QRectF(200 - 6 - 20, 150 - 6 - 20, 20, 20));
    EXPECT_EQ(c->ringOuter.frame, QRectF(-2.5, -2.5, 205, 155));
    CardLook fixed;
    fixed.fit = GridFit::fixed;
    auto tile = card(itemOf("image"), fixed, {}, QRectF(0, 0, 200, 200));
    EXPECT_EQ(tile->well.frame, QRectF(8, 8, 184, 184));

    LibraryItem font = itemOf("font");
    font.makeRare().styles = 3;
    auto f = card(font, {}, {}, QRectF(0, 0, 200, 110));
    EXPECT_EQ(f->well.frame.height(), 80);
    EXPECT_FALSE(f->fontStyles.hidden);
    font.makeRare().styles.reset();
    auto g = card(font, {}, {}, QRectF(0, 0, 200, 300));
    EXPECT_EQ(g->well.frame.height(), 80); // the responsive fit: 80 whatever the height
    EXPECT_TRUE(g->fontStyles.hidden);
    EXPECT_EQ(g->fontName.frame.width(), 200 - 16);

    auto icon = card(itemOf("icon"), {}, {}, QRectF(0, 0, 64, 64));
    EXPECT_EQ(icon->iconSurface.frame, QRectF(4, 4, 56, 56));
    EXPECT_EQ(icon->iconCheckHitArea(), QRectF(4 + 3 - 4, 4 + 3 - 4, 20, 20));
}

TEST_F(CardViewTest, AReusedCardShowsItsNewIcon) {
    LibraryItem first = itemOf("icon");
    first.makeRare().path = "<path d=\"M2 2h20v20H2z\" stroke=\"currentColor\"/>";
    auto c = card(first, {}, {}, QRectF(0, 0, 64, 64));
    ASSERT_FALSE(c->iconContents.isNull());
    const qint64 firstKey = c->iconContents.cacheKey();
    LibraryItem second = first;
    second.id = "other";
    second.makeRare().path = "<circle cx=\"12\" cy=\"12\" r=\"8\" fill=\"currentColor\"/>";
    c->reset();
    EXPECT_TRUE(c->iconContents.isNull());
    c->configure(second, reading, {}, {});
    ASSERT_FALSE(c->iconContents.isNull());
    EXPECT_NE(c->iconContents.cacheKey(), firstKey);
    EXPECT_EQ(c->itemID, "other");
}

TEST_F(CardViewTest, PaintsWithoutAWindow) {
    LibraryItem link = itemOf("link");
    link.url = "https://example.com";
    CardState state;
    state.selected = state.hovered = true;
    auto c = card(link, {}, state, QRectF(10, 10, 200, 150));
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    c->paint(painter);
    painter.end();
    EXPECT_NE(image.pixelColor(10, 80), QColor(Qt::white)); // the tile is drawn at the card's frame
}

namespace {

// The card painted on white into a picture of `size` points at `scale`: through paint(), or its
// parts painted directly at its frame.
QImage painted(const CardView& card, QSize size, double scale, bool direct,
               const CardView::ComposeBudget* budget = nullptr) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (direct) {
        painter.translate(card.frame().topLeft());
        card.paintParts(painter);
    } else {
        card.paint(painter, budget);
    }
    painter.end();
    return image;
}

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// The smallest rectangle holding every pixel that is not white.
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QImage stripes() {
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x, (x + y) % 256, (y * 3) % 256));
    return image;
}

} // namespace

// A card at rest paints from its layer the pixels its parts give when painted directly, at either
// scale and wherever within a pixel its frame lies (the rasteriser places edges on a grid of 1/64
// of a pixel from a different start, so an antialiased edge may differ by a few levels).
TEST_F(CardViewTest, LayerGivesThePixelsOfItsParts) {
    struct Case {
        std::string kind;
        CardState state;
        QRectF frame;
        double scale;
    };
    CardState hovered;
    hovered.hovered = true;
    CardState picked;
    picked.selected = picked.picked = true;
    for (const Case& c : std::vector<Case>{
             {"image", {}, QRectF(16, 16, 200, 150), 1},
             {"image", hovered, QRectF(16.25, 20.5, 200, 150), 1},
             {"image", picked, QRectF(16.3, 20.7, 201.4, 150.2), 2},
             {"link", hovered, QRectF(12.5, 14, 180, 170), 2},
         }) {
        LibraryItem item = itemOf(c.kind);
        item.url = "https://example.com/a";
        auto made = card(item, {}, c.state, c.frame);
        made->pictureContents = stripes();
        const QImage direct = painted(*made, QSize(260, 220), c.scale, true);
        const QImage layered = painted(*made, QSize(260, 220), c.scale, false);
        EXPECT_LE(largestDifference(direct, layered), 8) << c.kind << " at " << c.scale;
        EXPECT_EQ(painted(*made, QSize(260, 220), c.scale, false), layered) << c.kind << " copied again";
        EXPECT_EQ(made->layer().drawn(), 1) << c.kind;
    }
}

// A change of look draws the layer again; a paint of the same look, or the card moved by whole
// points, copies it.
TEST_F(CardViewTest, LayerFollowsTheLook) {
    auto made = card(itemOf("image"));
    made->pictureContents = stripes();
    const QImage rest = painted(*made, QSize(240, 200), 1, false);
    painted(*made, QSize(240, 200), 1, false);
    made->setFrame(made->frame().translated(4, 8));
    painted(*made, QSize(240, 200), 1, false);
    EXPECT_EQ(made->layer().drawn(), 1);

    made->setFrame(made->frame().translated(-4, -8));
    FrameClock::useVirtual(100);
    CardState hovered;
    hovered.hovered = true;
    made->applyState({}, hovered);
    FrameClock::advance(0.1); // past the hover's fade: the card is at rest again
    const QImage hover = painted(*made, QSize(240, 200), 1, false);
    EXPECT_EQ(made->layer().drawn(), 2);
    EXPECT_NE(hover, rest); // the pick and expand controls show
    EXPECT_LE(largestDifference(hover, painted(*made, QSize(240, 200), 1, true)), 8);
    FrameClock::useReal();
}

// An edge dragged resizes the cards frame after frame: one new size composes the layer again at
// once, but a run of them stretches the last layer over each new frame, composing nothing, until the
// size holds; then the card is composed once at its new size.
TEST_F(CardViewTest, ARunOfNewSizesStretchesTheLayerUntilTheSizeHolds) {
    FrameClock::useVirtual(100);
    KitTimers::clear();
    auto made = card(itemOf("image"));
    made->pictureContents = stripes();
    painted(*made, QSize(260, 220), 2, false);
    EXPECT_EQ(made->layer().drawn(), 1);

    KitTimers::advance(1);
    made->setFrame(QRectF(16, 16, 210, 158)); // a lone change: composed at once
    EXPECT_FALSE(made->stretching());
    painted(*made, QSize(260, 220), 2, false);
    EXPECT_EQ(made->layer().drawn(), 2);

    QImage stretched;
    for (int k = 1; k <= 6; ++k) {
        KitTimers::advance(k == 1 ? CardView::kRunSeconds * 0.9 : 1.0 / 60); // the first after a slow frame
        made->setFrame(QRectF(16, 16, 210 - 2 * k, 158 - 1.5 * k));
        EXPECT_TRUE(made->stretching()) << k;
        stretched = painted(*made, QSize(260, 220), 2, false);
    }
    EXPECT_EQ(made->layer().drawn(), 2); // nothing composed while the size moves

    KitTimers::advance(CardView::kSettleSeconds / 2);
    EXPECT_TRUE(made->stretching());
    KitTimers::advance(CardView::kSettleSeconds);
    EXPECT_FALSE(made->stretching());
    const QImage settled = painted(*made, QSize(260, 220), 2, false);
    EXPECT_EQ(made->layer().drawn(), 3);
    EXPECT_LE(largestDifference(settled, painted(*made, QSize(260, 220), 2, true)), 8);
    // The stand-in covered the new frame, as the card composed at that size does, within a pixel or two.
    const QRect standIn = inkBounds(stretched), composed = inkBounds(settled);
    for (const int gap : {standIn.left() - composed.left(), standIn.top() - composed.top(),
                          standIn.right() - composed.right(), standIn.bottom() - composed.bottom()})
        EXPECT_LE(std::abs(gap), 2);

    // A card taken for another item starts afresh: its next size is no part of a run.
    made->setFrame(QRectF(16, 16, 180, 140));
    KitTimers::advance(1.0 / 60);
    made->setFrame(QRectF(16, 16, 176, 138));
    EXPECT_TRUE(made->stretching());
    made->reset();
    EXPECT_FALSE(made->stretching());
    made->setFrame(QRectF(16, 16, 150, 120));
    EXPECT_FALSE(made->stretching());
    KitTimers::clear();
    FrameClock::useReal();
}

// A paint pass that has spent its composing budget lets a card whose layer is out of date stand in
// its last layer and asks for its area again; the next pass composes it. A card with no layer yet
// composes whatever the budget.
TEST_F(CardViewTest, ACardPastThePassBudgetStandsInItsLayerAndComposesNext) {
    FrameClock::useVirtual(100);
    KitTimers::clear();
    const CardView::ComposeBudget spent(0);
    auto made = card(itemOf("image"));
    made->pictureContents = stripes();
    int damaged = 0;
    made->setDamageHook([&](const QRectF&) { ++damaged; });
    const auto paintedWith = [&](const CardView::ComposeBudget* budget) {
        return painted(*made, QSize(260, 220), 2, false, budget);
    };
    paintedWith(&spent);
    EXPECT_EQ(made->layer().drawn(), 1); // nothing to stand in for it yet

    KitTimers::advance(1);
    made->setFrame(QRectF(16, 16, 210, 158)); // a lone change, which would compose at once
    damaged = 0;
    const QImage standIn = paintedWith(&spent);
    EXPECT_EQ(made->layer().drawn(), 1);
    EXPECT_EQ(damaged, 0);
    EXPECT_TRUE(spinUntil([&] { return damaged > 0; }, 60000)); // its area is asked for again

    const CardView::ComposeBudget fresh;
    const QImage composed = paintedWith(&fresh);
    EXPECT_EQ(made->layer().drawn(), 2);
    EXPECT_EQ(composed, paintedWith(nullptr));
    const QRect standInInk = inkBounds(standIn), composedInk = inkBounds(composed);
    for (const int gap : {standInInk.left() - composedInk.left(), standInInk.top() - composedInk.top(),
                          standInInk.right() - composedInk.right(), standInInk.bottom() - composedInk.bottom()})
        EXPECT_LE(std::abs(gap), 2);
    KitTimers::clear();
    FrameClock::useReal();
}

namespace {

// A widget that paints one card, as the grid and the board canvas do, and keeps what its last paint
// showed at the middle of the card.
class CardFadeHost : public QWidget {
public:
    CardView* card = nullptr;
    QColor lastMiddle;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!card) return;
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter into(&image);
        card->paint(into);
        into.end();
        lastMiddle = image.pixelColor(card->frame().center().toPoint());
        QPainter(this).drawImage(0, 0, image);
    }
};

} // namespace

// A picture that arrives fades in; the card asks its host for the frames of the fade and for one
// more once it is over, so what stays painted is the picture whole, though nothing else repaints
// the card (the pointer away, no window manager exposing it).
TEST_F(CardViewTest, APictureThatFadesInStaysPaintedWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "files");
    const QColor blue(48, 100, 201);
    QImage flat(400, 300, QImage::Format_RGB32);
    flat.fill(blue);
    ASSERT_TRUE(flat.save(QString::fromStdString((root / "files" / "flat.png").string())));
    LibraryItem item = itemOf("image");
    item.file = "flat.png";
    item.format = "PNG";
    const LibraryReading onDisk{root, Manifest{}, {}};

    CardFadeHost shown;
    shown.resize(240, 200);
    CardView card(&shown);
    shown.card = &card;
    shown.show();
    card.setFrame(QRectF(16, 16, 200, 150));
    card.configure(item, onDisk, {}, {});
    ASSERT_TRUE(spinUntil([&] { return card.hasPicture; }));
    EXPECT_TRUE(spinUntil([&] { return !card.wantsFrames() && shown.lastMiddle == blue; }))
        << "the last frame painted showed " << shown.lastMiddle.name().toStdString();
    // Nothing paints it faded again once the loop has settled.
    spinFor(100);
    EXPECT_EQ(shown.lastMiddle, blue);
}

TEST(LayerKit, FontsAndFitting) {
    qtApp();
    TextStyle bold = TextStyle::body;
    bold.weight = TextStyle::Weight::bold;
    EXPECT_EQ(nsFont(bold).weight(), QFont::Normal);
    TextStyle mono = TextStyle::code;
    mono.weight = TextStyle::Weight::medium;
    EXPECT_EQ(nsFont(mono).weight(), QFont::Medium);

    const AttributedText text =
        attributed(TextStyle::body, QStringLiteral("A long title that will not fit"), Qt::black);
    EXPECT_EQ(fitAttributedText(1, 0, 18, text), text);
    const double whole = text.naturalWidth();
    const AttributedText cut = fitAttributedText(1, whole * 0.5, 18, text);
    EXPECT_TRUE(cut.text.endsWith(QStringLiteral("…")));
    EXPECT_FALSE(cut.text.contains(QStringLiteral(" …")));
    EXPECT_LE(cut.naturalWidth(), whole * 0.5);
    EXPECT_EQ(fitAttributedText(1, 1, 18, text).text, QStringLiteral("…"));
    EXPECT_EQ(fitAttributedText(2, whole * 0.7, 18, text), text); // two lines of 18 hold it
    TextStyle upper = TextStyle::caption;
    upper.uppercase = true;
    EXPECT_EQ(attributed(upper, QStringLiteral("mov"), Qt::white).text, QStringLiteral("MOV"));
}

TEST(LayerKit, ShadowStacksAndGlyphs) {
    qtApp();
    ShadowStyle style;
    style.layers.push_back(ShadowLayer{0, 1, 2, 0, false, Colours::black});
    style.layers.push_back(ShadowLayer{0, 0, 0, 1, false, Colours::black});
    style.layers.push_back(ShadowLayer{0, 0, 4, 0, true, Colours::black});
    ShadowStack stack;
    stack.apply(&style, Appearance::light, 8, 1);
    ASSERT_EQ(stack.entries().size(), 2u);
    EXPECT_EQ(stack.entries()[1].spread, 1);
    EXPECT_EQ(stack.entries()[1].blur, 0);
    ShadowStyle one;
    one.layers.push_back(style.layers[0]);
    stack.apply(&one, Appearance::light, 8, 1);
    EXPECT_EQ(stack.entries().size(), 1u);
    stack.dormant = true;
    stack.fit(QSizeF(100, 100));
    EXPECT_FALSE(stack.fitted);
    stack.dormant = false;
    stack.fit(QSizeF(100, 100));
    EXPECT_EQ(stack.fitted, std::optional<QSizeF>(QSizeF(100, 100)));

    IconShapeLayer glyph;
    glyph.show(IconDrawing::play(), Qt::black, 16);
    glyph.show(IconDrawing::play(), Qt::red, 12);
    EXPECT_EQ(glyph.builds(), 1);
    EXPECT_EQ(glyph.colour, QColor(Qt::red));
    glyph.show(IconDrawing::pause(), Qt::red, 12);
    EXPECT_EQ(glyph.builds(), 2);
    EXPECT_NEAR(IconShapeLayer::shapeOpacity(0.4), 0.44, 1e-9);
    EXPECT_EQ(IconShapeLayer::shapeOpacity(1), 1);
}

// A kept shadow picture gives the pixels of the stack painted directly, follows a new size, and
// reaches as far as the stack's extent says.
TEST(LayerKit, KeptShadowPictures) {
    qtApp();
    ShadowStack stack;
    stack.apply(&ShadowStyle::card(), Appearance::light, 8, 1);
    stack.fit(QSizeF(120, 90));
    const auto painted = [&](bool kept, double scale) {
        QImage image(QSize(200, 170) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        QPainter painter(&image);
        stack.paint(painter, QPointF(30.25, 30.5), scale, kept);
        return image;
    };
    for (double scale : {1.0, 2.0}) {
        const QImage direct = painted(false, scale);
        EXPECT_LE(largestDifference(direct, painted(true, scale)), 8) << scale;
        // Nothing is drawn beyond the extent.
        const QRect reach = QRectF(stack.extent(QPointF(30.25, 30.5))).toAlignedRect();
        for (int x = 0; x < direct.width(); ++x) {
            for (int y = 0; y < direct.height(); ++y) {
                if (QRectF(reach).contains(QPointF(x + 0.5, y + 0.5) / scale)) continue;
                ASSERT_EQ(direct.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y << " at " << scale;
            }
        }
    }
    const QImage small = painted(true, 1);
    stack.fit(QSizeF(140, 110));
    EXPECT_NE(painted(true, 1), small);
    EXPECT_LE(largestDifference(painted(false, 1), painted(true, 1)), 8);
}

// A hover or a pick eases the chrome (shadows, ring, controls) over 0.08 s on the glide curve,
// judged on a stepped clock against a card made in each end state; Reduce Motion goes at once.
TEST_F(CardViewTest, HoverAndPickChangesEaseTheChromeOverTheFade) {
    CardState rest, hovered, picked;
    hovered.hovered = true;
    picked.hovered = picked.picked = picked.selected = true;
    struct Case {
        const char* name;
        CardState from, to;
    };
    const auto still = [&](const CardState& state) {
        auto made = card(itemOf("image"), {}, state);
        made->pictureContents = stripes();
        return painted(*made, QSize(240, 200), 1, true);
    };
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        for (const Case& c : std::vector<Case>{{"hover in", rest, hovered},
                                               {"hover out", hovered, rest},
                                               {"pick on", hovered, picked},
                                               {"pick off", picked, hovered}}) {
            FrameClock::useVirtual(100);
            const QImage from = still(c.from), to = still(c.to);
            auto made = card(itemOf("image"), {}, c.from);
            made->pictureContents = stripes();
            made->applyState({}, c.to);
            const QImage start = painted(*made, QSize(240, 200), 1, true);
            if (reduce) {
                EXPECT_LE(largestDifference(start, to), 2) << c.name << ": Reduce Motion goes at once";
                EXPECT_FALSE(made->wantsFrames()) << c.name;
                continue;
            }
            EXPECT_TRUE(made->wantsFrames()) << c.name;
            FrameClock::advance(0.02);
            const QImage between = painted(*made, QSize(240, 200), 1, true);
            EXPECT_GT(largestDifference(between, from), 4) << c.name << ": under way at 0.02 s";
            EXPECT_GT(largestDifference(between, to), 4) << c.name << ": not there at 0.02 s";
            FrameClock::advance(0.13); // past the fade and the pick's pop
            EXPECT_FALSE(made->wantsFrames()) << c.name;
            EXPECT_LE(largestDifference(painted(*made, QSize(240, 200), 1, true), to), 2) << c.name;
            // The card's own frame clock sees the fade over, and the shadows take their resting form.
            EXPECT_TRUE(spinUntil([&] { return made->hoverShadow.dormant == (c.to.selected || !c.to.hovered); }))
                << c.name;
        }
    }
    IllustrationView::setReduceMotion(false);
    FrameClock::useReal();
}

// The pick pop and the waiting shimmer run on the glide curve, on the card's own clock.
TEST_F(CardViewTest, ThePopAndTheShimmerRunOnTheGlideCurve) {
    FrameClock::useVirtual(100);
    CardState hovered, picked;
    hovered.hovered = true;
    picked.hovered = picked.picked = true;
    auto made = card(itemOf("image"), {}, hovered);
    made->applyState({}, picked);
    EXPECT_DOUBLE_EQ(made->pickScale(), 0.6);
    FrameClock::advance(0.3 * 0.14);
    // A third of the time in, the eased pop is past its 1.12 peak; on linear time it would be at 0.86.
    EXPECT_GT(made->pickScale(), 1.0);
    EXPECT_LT(made->pickScale(), 1.12);
    FrameClock::advance(0.1);
    EXPECT_DOUBLE_EQ(made->pickScale(), 1.0);

    LibraryItem unmeasured = itemOf("image");
    unmeasured.width = unmeasured.height = 0;
    auto waiting = card(unmeasured);
    // A picture of a size not yet known shimmers until its answer comes (nothing spins the loop here).
    ASSERT_TRUE(waiting->wantsFrames());
    const double width = waiting->well.frame.width();
    const double start = waiting->shineCentre();
    EXPECT_DOUBLE_EQ(start, -0.5 * width);
    for (const double t : {0.25, 0.5, 0.9}) {
        FrameClock::useVirtual(100);
        waiting.reset();
        waiting = card(unmeasured);
        FrameClock::advance(t * 2.8);
        EXPECT_NEAR(waiting->shineCentre(), -0.5 * width + 3 * width * Fade::curve().at(t), 1e-6) << t;
    }
    FrameClock::advance(2.8); // round again
    EXPECT_NEAR(waiting->shineCentre(), -0.5 * width + 3 * width * Fade::curve().at(0.9), 1e-6);
    FrameClock::useReal();
}

// The count of a font's styles keeps one width whatever its digits, and its frame follows.
TEST_F(CardViewTest, AFontsStyleCountHasDigitsOfEqualWidth) {
    std::vector<double> widths;
    for (const std::uint32_t styles : {11u, 44u, 80u}) {
        LibraryItem font = itemOf("font");
        font.makeRare().styles = styles;
        auto made = card(font);
        widths.push_back(made->fontStyles.frame.width());
        EXPECT_DOUBLE_EQ(made->fontStyles.frame.width(), std::ceil(made->fontStyles.text.naturalWidth())) << styles;
        EXPECT_DOUBLE_EQ(made->fontName.frame.right() + 8, made->fontStyles.frame.left()) << styles;
    }
    EXPECT_DOUBLE_EQ(widths[0], widths[1]);
    EXPECT_DOUBLE_EQ(widths[1], widths[2]);
}
