#include "UI/Palette/CommandPaletteLayer.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/KitOverlay.h"
#include "kit/KitTimers.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/DrawnWindow.h"
#include "support/QtApp.h"
#include "UI/Grid/GridController.h"

#include <QAccessible>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class CommandPaletteLayerTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-palette-layer-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override route{"ROZA_ROUTE", std::nullopt};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    CommandPaletteLayer* layer = nullptr;
    CommandPalette& palette = CommandPalette::shared();

    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        IllustrationView::setReduceMotion(false);
        fs::create_directories(home / "lib");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        palette.close();
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        layer = new CommandPaletteLayer(*model, palette, window.get());
        layer->setGeometry(0, 0, 1200, 800);
        window->show();
        KitTimers::advance(1);
    }
    void TearDown() override {
        palette.close();
        KitTimers::advance(1);
        window.reset();
        model.reset();
        KitTimers::clear();
        FrameClock::useReal();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    static LibraryItem item(const std::string& id, const std::string& title, const std::string& kind) {
        LibraryItem made;
        made.id = id;
        made.kind = kind;
        made.title = title;
        made.file = id + (kind == "font" ? ".otf" : ".jpg");
        return made;
    }
    void show(std::vector<LibraryItem> items) {
        Manifest manifest;
        manifest.items = std::move(items);
        model->setReading(LibraryReading(home / "lib", manifest, {}));
    }
    static void press(QWidget* widget, QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
};

TEST_F(CommandPaletteLayerTest, TheCardFollowsTheLayersWidthAndItsTopStandsAtTwentyTwoPercent) {
    palette.show();
    ASSERT_NE(layer->card(), nullptr);
    EXPECT_EQ(layer->cardFace().width(), 640);
    EXPECT_NEAR(layer->cardFace().top(), 0.22 * 800, 1);
    EXPECT_NEAR(layer->cardFace().center().x(), 600, 1);
    layer->setGeometry(0, 0, 600, 800);
    EXPECT_EQ(layer->cardFace().width(), 536);
}

TEST_F(CommandPaletteLayerTest, MountedAndShownFollowTheOpenFlagOnTheClock) {
    EXPECT_FALSE(layer->mounted());
    palette.show();
    EXPECT_TRUE(layer->mounted());
    EXPECT_FALSE(layer->shown()); // for one loop turn
    KitTimers::advance(0);
    EXPECT_TRUE(layer->shown());
    EXPECT_LT(layer->look(), 1);
    KitTimers::advance(CommandPaletteLayer::kInSeconds);
    EXPECT_EQ(layer->look(), 1);

    palette.close();
    EXPECT_TRUE(layer->mounted());
    EXPECT_FALSE(layer->shown());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents)); // clicks reach the window at once
    CommandPaletteCard* card = layer->card();
    KitTimers::advance(0.04);
    palette.show(); // a quick reopen keeps the card
    KitTimers::advance(CommandPaletteLayer::kOutSeconds);
    EXPECT_TRUE(layer->mounted());
    EXPECT_TRUE(layer->shown());
    EXPECT_EQ(layer->card(), card);

    palette.close();
    KitTimers::advance(CommandPaletteLayer::kOutSeconds + 0.01);
    EXPECT_FALSE(layer->mounted());
    EXPECT_EQ(layer->card(), nullptr);
}

// The card comes in through the kit's card effect: faded, grown from 97 % about the top middle of its
// face and brought down 4 points, all on the one shown look; shown, it is at rest.
TEST_F(CommandPaletteLayerTest, TheCardComesInGrowingFromTheTopOfItsFace) {
    palette.show();
    KitTimers::advance(0);
    auto* effect = dynamic_cast<CardEffect*>(layer->card()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    KitTimers::advance(CommandPaletteLayer::kInSeconds / 3);
    const double shown = layer->look();
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, 1);
    const CardEffect::Look look = effect->look();
    EXPECT_DOUBLE_EQ(look.opacity, shown);
    EXPECT_DOUBLE_EQ(look.scale, 0.97 + 0.03 * shown);
    EXPECT_DOUBLE_EQ(look.shiftY, -4 * (1 - shown));
    ASSERT_TRUE(look.pivot);
    const QRectF face = layer->cardFace().translated(-layer->card()->pos());
    EXPECT_EQ(*look.pivot, QPointF(face.center().x(), face.top()));
    EXPECT_TRUE(effect->isEnabled());
    KitTimers::advance(CommandPaletteLayer::kInSeconds);
    EXPECT_EQ(effect->look().opacity, 1);
    EXPECT_EQ(effect->look().scale, 1);
    EXPECT_EQ(effect->look().shiftY, 0);
    // At rest the effect still draws the glass's room past the card, the card painting itself over it.
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_EQ(effect->boundingRectFor(QRectF(layer->card()->rect())),
              QRectF(layer->card()->rect()).marginsAdded(DesignSystem::glassReach(ShadowStyle::menu())));
}

TEST_F(CommandPaletteLayerTest, UnderReduceMotionTheCardLeavesRightAfterClosing) {
    IllustrationView::setReduceMotion(true);
    palette.show();
    KitTimers::advance(0);
    EXPECT_EQ(layer->look(), 1);
    palette.close();
    EXPECT_EQ(layer->look(), 0);
    KitTimers::advance(0);
    EXPECT_FALSE(layer->mounted());
    IllustrationView::setReduceMotion(false);
}

TEST_F(CommandPaletteLayerTest, AClickOnTheDimmingClosesAndOneInTheCardDoesNot) {
    palette.show();
    KitTimers::advance(1);
    CommandPaletteCard* card = layer->card();
    press(card, card->face().topLeft() + QPointF(20, 20)); // the header's glyph
    EXPECT_TRUE(palette.isOpen());
    press(layer, QPointF(10, 10));
    EXPECT_FALSE(palette.isOpen());
}

// The card's shadow falls below it with no step: its glass has the whole room its blur reaches, where a
// 24-point room cut it off. Its rounded corners, like the room, are the dimming's.
TEST_F(CommandPaletteLayerTest, TheCardsShadowFadesOutBelowItWithNoStep) {
    palette.show();
    KitTimers::advance(1);
    const QRectF card = layer->cardFace();
    const test::DrawnWindow drawn(*window);
    EXPECT_LT(drawn.under(card, 10), drawn.under(card, 150)) << "a shadow under the card";
    EXPECT_LT(drawn.under(card, 30), drawn.under(card, 150)) << "still past 24 points";
    int steepest = 0;
    for (int by = 1; by < 60; ++by) steepest = std::max(steepest, drawn.under(card, by + 1) - drawn.under(card, by));
    EXPECT_LE(steepest, 3) << "it lightens a little a point, never in a step";
    EXPECT_EQ(window->childAt(card.center().toPoint()), layer->card());
    EXPECT_EQ(window->childAt(card.topLeft().toPoint() + QPoint(1, 1)), layer) << "a corner is the dimming's";
    EXPECT_EQ(window->childAt(QPoint(int(card.center().x()), int(card.bottom()) + 10)), layer);
}

TEST_F(CommandPaletteLayerTest, EmptyStates) {
    palette.show();
    EXPECT_EQ(layer->card()->emptyLine(), "Nothing opened yet. Type to search your library.");
    EXPECT_TRUE(layer->card()->rowFrames().empty());
    palette.setText("  zzz");
    EXPECT_EQ(layer->card()->emptyLine(), "No results for “  zzz”");
}

// A long text that finds nothing is not cut to one line: its line wraps onto more, centred, in a box
// at least 64 high, and the card grows with it; a short one keeps the 64-point box.
TEST_F(CommandPaletteLayerTest, ALongNoResultsLineWrapsAndTheCardGrowsWithIt) {
    palette.show();
    KitTimers::advance(1);
    CommandPaletteCard* card = layer->card();
    palette.setText("zzz");
    EXPECT_EQ(card->emptyBox().height(), 64);
    EXPECT_EQ(card->faceHeight(), 56 + 1 + 16 + 64);
    const std::string sentence = "a pasted sentence that goes on and on about posters, palettes and the "
                                 "type of a book cover, far past what one line of the palette holds, "
                                 "and still it is not done with its words, nor with its commas, yet";
    ASSERT_GE(sentence.size(), 200u);
    palette.setText(sentence + " " + sentence); // some six lines of the 624-point list
    const QRectF box = card->emptyBox();
    EXPECT_GE(box.height(), 5 * TextStyle::body.lineHeight) << "the words wrap onto more lines";
    EXPECT_EQ(card->faceHeight(), 56 + 1 + 16 + box.height());
    EXPECT_EQ(card->height(), int(std::ceil(card->faceHeight())));
    // The reader's frame is the same box.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->childCount(), 2);
    EXPECT_EQ(element->child(1)->rect().height(), int(box.height()));
    // Drawn, the words reach the box's last line: ink in its lower part, none below it.
    const QImage picture = card->grab().toImage();
    const double scale = picture.devicePixelRatio();
    auto inkIn = [&](double top, double bottom) {
        int inked = 0;
        for (int y = int(top * scale); y < int(bottom * scale); ++y)
            for (int x = int(box.left() * scale); x < int(box.right() * scale); ++x)
                if (qGray(picture.pixel(x, y)) < 160) ++inked;
        return inked;
    };
    EXPECT_GT(inkIn(box.bottom() - 24, box.bottom()), 0);
    EXPECT_GT(inkIn(box.top(), box.top() + 24), 0);
}

TEST_F(CommandPaletteLayerTest, OneMatchShowsTheAllRowAndOneRowBelowIt) {
    LibraryItem untitled = item("u", "", "image");
    untitled.folder = "UX";
    show({item("a", "zebra", "image"), untitled});
    palette.show();
    palette.setText("zebra");
    CommandPaletteCard* card = layer->card();
    EXPECT_EQ(card->rows().total, 1u);
    const auto frames = card->rowFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].all);
    EXPECT_EQ(frames[1].position, 1);
    EXPECT_EQ(card->faceHeight(), 56 + 1 + 16 + 48 + 32 + 56);
    // The pointer over the row lights it; Down from the All row goes to it and stops there.
    palette.move(1, palettePositions(card->rows()));
    palette.move(1, palettePositions(card->rows()));
    EXPECT_EQ(palette.lit(), 1);
}

// The pointer lights a row as it goes into it, not as it moves about inside it: the keys moved the
// light off the row the pointer rests in, and a nudge of the mouse there leaves it where they put it.
TEST_F(CommandPaletteLayerTest, ThePointerLightsARowOnlyAsItGoesIntoIt) {
    show({item("a", "red one", "image"), item("b", "red two", "image"), item("c", "red three", "image")});
    palette.show();
    palette.setText("red");
    CommandPaletteCard* card = layer->card();
    const auto frames = card->rowFrames();
    ASSERT_EQ(frames.size(), 4u); // the All row and three results
    const auto moveTo = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, card->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(card, &event);
    };
    const QPointF inFirst = frames[1].rect.center();
    moveTo(inFirst);
    EXPECT_EQ(palette.lit(), 1);
    palette.move(1, palettePositions(card->rows()));
    palette.move(1, palettePositions(card->rows()));
    ASSERT_EQ(palette.lit(), 3);
    moveTo(inFirst + QPointF(3, 1));
    EXPECT_EQ(palette.lit(), 3) << "a move inside the row the pointer is in";
    moveTo(frames[2].rect.center());
    EXPECT_EQ(palette.lit(), 2) << "a move into another row";
    // Out of the rows and back into the same one is going into it again.
    palette.move(1, palettePositions(card->rows()));
    moveTo(QPointF(frames[2].rect.center().x(), card->face().top() + 10)); // the header
    moveTo(frames[2].rect.center());
    EXPECT_EQ(palette.lit(), 2);
    // So is a move after the pointer left the card, and one after the rows changed under it.
    palette.move(1, palettePositions(card->rows()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    moveTo(frames[2].rect.center());
    EXPECT_EQ(palette.lit(), 2);
    palette.setText("red ");
    ASSERT_EQ(palette.lit(), 0);
    moveTo(frames[2].rect.center() + QPointF(1, 0));
    EXPECT_EQ(palette.lit(), 2);
}

// While the palette is open its rows follow the typed text alone: a new reading, or the window's own
// search changing, leaves them as they are until the next keystroke, which answers from the library
// as it now is.
TEST_F(CommandPaletteLayerTest, ANewReadingShowsInTheOpenCardAtTheNextKeystroke) {
    show({item("a", "zebra", "image")});
    palette.show();
    palette.setText("zebra");
    CommandPaletteCard* card = layer->card();
    ASSERT_EQ(card->rows().total, 1u);
    show({item("a", "zebra", "image"), item("b", "zebra stripes", "image")});
    model->setQuery("horse");
    EXPECT_EQ(card->rows().total, 1u);
    palette.setText("zebra ");
    EXPECT_EQ(card->rows().total, 2u);
    show({item("c", "horse", "image")});
    EXPECT_EQ(card->rows().total, 2u);
    palette.setText("zebra");
    EXPECT_EQ(card->rows().total, 0u);
    EXPECT_EQ(card->emptyLine(), "No results for “zebra”");
}

TEST_F(CommandPaletteLayerTest, AFontRowAsksForNoPicture) {
    show({item("f", "Grotesk", "font"), item("p", "Grotesk poster", "image")});
    palette.show();
    palette.setText("Grotesk");
    ASSERT_EQ(layer->card()->rows().results.size(), 2u);
    EXPECT_EQ(layer->card()->pictureRequests(), 1); // the picture's, not the font's
}

TEST_F(CommandPaletteLayerTest, TheFieldsKeysReachThePalette) {
    show({item("a", "red one", "image"), item("b", "red two", "image")});
    palette.show();
    CommandPaletteField& field = layer->card()->field();
    auto key = [&](int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        return QApplication::sendEvent(&field, &event);
    };
    field.setText("red");
    emit field.textEdited("red");
    EXPECT_EQ(palette.text(), "red");
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(palette.lit(), 1);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(palette.lit(), 0);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(palette.isOpen());
}

// The painted rows reach assistive technologies as the card's children: the field, the All row, the
// heading and each result row with its label, the lit row selected, and a press opening it.
TEST_F(CommandPaletteLayerTest, AssistiveTechnologiesReachThePaintedRows) {
    LibraryItem untitled = item("u", "", "image");
    untitled.folder = "UX";
    show({item("a", "zebra", "image"), untitled});
    palette.show();
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(layer->card());
    ASSERT_NE(card, nullptr);
    auto name = [](QAccessibleInterface* element) { return element->text(QAccessible::Name).toStdString(); };
    ASSERT_EQ(card->childCount(), 2);
    EXPECT_EQ(card->child(0)->object(), &layer->card()->field());
    EXPECT_EQ(card->child(1)->role(), QAccessible::StaticText);
    EXPECT_EQ(name(card->child(1)), "Nothing opened yet. Type to search your library.");

    palette.setText("zebra");
    ASSERT_EQ(card->childCount(), 4);
    QAccessibleInterface* all = card->child(1);
    EXPECT_EQ(all->role(), QAccessible::Button);
    EXPECT_EQ(name(all), "Search results for zebra, 1 items");
    EXPECT_TRUE(all->state().selected);
    EXPECT_EQ(card->child(2)->role(), QAccessible::Heading);
    EXPECT_EQ(name(card->child(2)), "Closest");
    QAccessibleInterface* row = card->child(3);
    EXPECT_EQ(name(row), "zebra, Image");
    EXPECT_FALSE(row->state().selected);
    EXPECT_EQ(card->indexOfChild(row), 3);
    EXPECT_EQ(row->parent(), card);
    EXPECT_TRUE(layer->card()->rect().contains(layer->card()->mapFromGlobal(row->rect().center())));
    palette.setLit(1);
    EXPECT_TRUE(row->state().selected);

    palette.setText("UX");
    ASSERT_EQ(card->childCount(), 4);
    EXPECT_EQ(name(card->child(3)), ", Image · UX"); // the stored title is empty

    const auto hook = GridController::openFullHook;
    std::vector<std::string> opened;
    GridController::openFullHook = [&](const std::string& id) { opened.push_back(id); };
    auto* action =
        static_cast<QAccessibleActionInterface*>(card->child(3)->interface_cast(QAccessible::ActionInterface));
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    GridController::openFullHook = hook;
    EXPECT_EQ(opened, std::vector<std::string>{"u"});
    EXPECT_FALSE(palette.isOpen());
    EXPECT_EQ(card->child(2)->interface_cast(QAccessible::ActionInterface), nullptr); // the heading does nothing
}

} // namespace
