#include "support/QtApp.h"

#include "kit/design/Appearance.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KeyMonitors.h"
#include "kit/KitTimers.h"
#include "kit/ScreenSheet.h"
#include "kit/ScrollThumb.h"
#include "kit/Sounds.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/ShortcutsCard.h"
#include "UI/Screens/ShortcutTrainerCard.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace roza;

namespace {

QKeyEvent key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers = {}, const QString& text = {},
              bool repeat = false) {
    return QKeyEvent(type, qtKey, modifiers, text, repeat);
}

class TrainerCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        Sounds::shared().output = [](Sounds::Sound, float) {};
    }
    void TearDown() override {
        for (const auto& [id, sheet] : std::map(ScreenSheet::openSheets())) sheet->close(true);
        KitTimers::advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KitTimers::clear();
        FrameClock::useReal();
    }
    std::shared_ptr<TrainerState> state(int start) {
        auto made = std::make_shared<TrainerState>(TrainerShortcut::all(), start, [](double, std::function<void()>) {});
        made->still = true;
        return made;
    }
};

} // namespace

TEST_F(TrainerCardTest, ReadingQtKeyEvents) {
    using T = TrainerKeyEvent::Type;
    // Qt has no modifier-change event: a modifier key's press or release is one.
    const auto shiftDown = trainerKeyEvent(key(QEvent::KeyPress, Qt::Key_Shift));
    EXPECT_EQ(shiftDown.type, T::modifiersChanged);
    EXPECT_EQ(shiftDown.modifiers, ModifierFlags({Modifier::shift}));
    const auto ctrlUp =
        trainerKeyEvent(key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(ctrlUp.type, T::modifiersChanged);
    EXPECT_EQ(ctrlUp.modifiers, ModifierFlags({Modifier::shift})) << "the released key is no longer held";
    EXPECT_EQ(trainerKeyEvent(key(QEvent::KeyPress, Qt::Key_Meta)).modifiers, ModifierFlags({Modifier::control}));

    const auto question = trainerKeyEvent(key(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier, "?"));
    EXPECT_EQ(TrainerKeyboard::heldKeyIds(question), (std::set<std::string>{"ShiftL", "/"}));
    const auto newBoard = trainerKeyEvent(key(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(TrainerKeyboard::chordMatches(TrainerKeyboard::heldKeyIds(newBoard), {"Ctrl", "Shift", "N"}));
    EXPECT_EQ(trainerKeyEvent(key(QEvent::KeyPress, Qt::Key_Return)).macKeyCode, std::optional<int>(36));
    EXPECT_EQ(TrainerKeyboard::heldKeyIds(trainerKeyEvent(key(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier))),
              (std::set<std::string>{"ENTER"}));
    EXPECT_EQ(TrainerKeyboard::heldKeyIds(trainerKeyEvent(key(QEvent::KeyPress, Qt::Key_Space, {}, " "))),
              (std::set<std::string>{"space"}));
    EXPECT_EQ(trainerKeyEvent(key(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier)).type, T::keyUp);
}

TEST_F(TrainerCardTest, TheLessonCardsPartsAndButtons) {
    int closes = 0;
    auto first = state(0);
    ShortcutTrainerCard card(first, ShortcutGroup::all(), [&] { ++closes; });
    card.resize(900, 700);
    EXPECT_EQ(card.counterText(), "1 of 12");
    EXPECT_TRUE(card.parts().back.isEmpty()) << "no Back on the first lesson";
    EXPECT_EQ(card.nextTitle(), "Next");
    EXPECT_DOUBLE_EQ(card.scale(), 1);
    EXPECT_DOUBLE_EQ(ShortcutTrainerCard::scaleFor(600), 600.0 / 712);
    EXPECT_DOUBLE_EQ(card.parts().stage.height(), 298);
    EXPECT_DOUBLE_EQ(card.parts().line.height(), 22);
    card.next();
    EXPECT_EQ(card.counterText(), "2 of 12");
    EXPECT_FALSE(card.parts().back.isEmpty());
    card.back();
    EXPECT_EQ(first->index(), 0);

    auto last = state(11);
    ShortcutTrainerCard lastCard(last, ShortcutGroup::all(), [&] { ++closes; });
    EXPECT_EQ(lastCard.counterText(), "12 of 12");
    EXPECT_EQ(lastCard.nextTitle(), "Done");
    lastCard.next();
    EXPECT_EQ(closes, 1);

    // See all stops the demo and gives way to the full list, whose close closes the trainer.
    card.seeAll();
    ASSERT_NE(card.allCard(), nullptr);
    EXPECT_TRUE(first->showAll());
    EXPECT_FALSE(first->demoRunning());
}

// The lesson's painted texts and buttons are the card's element's children, in reading order, each
// where it is drawn; the stage, only a picture of what the texts say, is none of them.
TEST_F(TrainerCardTest, AScreenReaderReadsTheLessonAndPressesItsButtons) {
    int closes = 0;
    auto lesson = state(0);
    ShortcutTrainerCard card(lesson, ShortcutGroup::all(), [&] { ++closes; });
    card.resize(900, 700);
    card.show();
    QCoreApplication::processEvents();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Dialog);
    EXPECT_EQ(element->text(QAccessible::Name), "Keyboard shortcut trainer");
    const auto read = [&] {
        std::vector<std::pair<QAccessible::Role, QString>> children;
        for (int i = 0; i < element->childCount(); ++i)
            children.emplace_back(element->child(i)->role(), element->child(i)->text(QAccessible::Name));
        return children;
    };
    using Read = std::vector<std::pair<QAccessible::Role, QString>>;
    const QString title = QString::fromStdString(lesson->current().title);
    const QString caption = "Press the keys to try it. Each one lights up.";
    // The header is one heading that reads its counter, title and line together.
    EXPECT_EQ(read(), (Read{{QAccessible::Button, "Close"},
                            {QAccessible::Heading, "1 of 12, " + title + ", " + caption},
                            {QAccessible::Button, "See all"},
                            {QAccessible::Button, "Next"}}));
    // Each is where it is drawn: the close button on its 28-point square in the card's top corner.
    const QRect close = element->child(0)->rect();
    EXPECT_EQ(close.size(), QSize(28, 28));
    const QPoint cardCorner = card.mapToGlobal(QPoint(450 - 340, 350 - int(ShortcutTrainerCard::kCardHeight) / 2));
    EXPECT_EQ(close.topLeft() - cardCorner, QPoint(680 - 14 - 28, 14));

    const auto press = [&](int child) {
        element->child(child)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    press(3);
    EXPECT_EQ(lesson->index(), 1);
    ASSERT_EQ(element->childCount(), 5);
    EXPECT_TRUE(element->child(1)->text(QAccessible::Name).startsWith("2 of 12, "));
    EXPECT_EQ(element->child(3)->text(QAccessible::Name), "Back");
    press(3);
    EXPECT_EQ(lesson->index(), 0);
    lesson->setDone(true);
    EXPECT_TRUE(element->child(1)->text(QAccessible::Name).endsWith(", That's it"));
    press(0);
    EXPECT_EQ(closes, 1);
    // See all: the full list stands over the lesson, and is all a screen reader finds there.
    press(2);
    ASSERT_NE(card.allCard(), nullptr);
    ASSERT_EQ(element->childCount(), 1);
    EXPECT_EQ(element->child(0)->object(), card.allCard());
}

// The close button is round: a click in a corner of its square, off the circle, is the card's, and
// closes nothing; the circle takes the click to its edge.
TEST_F(TrainerCardTest, TheCloseButtonTakesClicksOnItsCircleOnly) {
    int closes = 0;
    ShortcutTrainerCard card(state(0), ShortcutGroup::all(), [&] { ++closes; });
    card.resize(900, 700);
    card.show();
    QCoreApplication::processEvents();
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(&card)->child(0);
    ASSERT_EQ(close->text(QAccessible::Name), "Close");
    const QRectF square(card.mapFromGlobal(close->rect().topLeft()), QSizeF(28, 28));
    const auto click = [&](QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, card.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent up(QEvent::MouseButtonRelease, at, card.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&card, &down);
        QCoreApplication::sendEvent(&card, &up);
    };
    const QPointF centre = square.center();
    for (const QPointF corner : {square.topLeft() + QPointF(1, 1), square.topRight() + QPointF(-1, 1),
                                 square.bottomLeft() + QPointF(1, -1), square.bottomRight() + QPointF(-1, -1)})
        click(corner);
    EXPECT_EQ(closes, 0) << "a corner of the square is off the circle";
    click(centre + QPointF(13, 0));
    EXPECT_EQ(closes, 1) << "inside the circle, by its edge";
    click(centre + QPointF(0, -13));
    EXPECT_EQ(closes, 2);
}

// The footer's buttons are capsules: the pointer lights one only inside its shape, and its hover look
// eases in over 0.08 s where it had snapped.
TEST_F(TrainerCardTest, TheButtonsLightInsideTheirCapsulesAndEaseIn) {
    ShortcutTrainerCard card(state(0), ShortcutGroup::all(), [] {});
    card.resize(900, 700);
    const QTransform toCard = card.cardTransform();
    const QRectF next = card.parts().next;
    const auto moveTo = [&](QPointF inCard) {
        const QPointF at = toCard.map(inCard);
        QMouseEvent moved(QEvent::MouseMove, at, card.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&card, &moved);
    };
    // Under Reduce Motion too: the look is a change of colour.
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        moveTo(next.topLeft() + QPointF(1, 1));
        FrameClock::advance(0.1);
        EXPECT_EQ(card.hoverFraction(ShortcutTrainerCard::Spot::next), 0) << "a corner of its frame is the card's";
        moveTo(next.center());
        FrameClock::advance(0.04);
        const double partway = card.hoverFraction(ShortcutTrainerCard::Spot::next);
        EXPECT_GT(partway, 0.5) << reduce;
        EXPECT_LT(partway, 1) << reduce;
        FrameClock::advance(0.04);
        EXPECT_EQ(card.hoverFraction(ShortcutTrainerCard::Spot::next), 1) << reduce;
    }
    IllustrationView::setReduceMotion(false);
}

TEST_F(TrainerCardTest, TheCardDrawsEveryStateOfTheStage) {
    auto lesson = state(2);
    ShortcutTrainerCard card(lesson, ShortcutGroup::all(), [] {});
    card.resize(760, 640);
    QImage rest(760, 640, QImage::Format_ARGB32_Premultiplied);
    rest.fill(Qt::transparent);
    card.render(&rest);
    lesson->setKeyboardShown(true);
    lesson->setAllAtSpot(true);
    lesson->setDone(true);
    lesson->setHeld({"ShiftL", "CtrlL", "N"});
    FrameClock::advance(2);
    QImage done(760, 640, QImage::Format_ARGB32_Premultiplied);
    done.fill(Qt::transparent);
    card.render(&done);
    EXPECT_NE(rest, done);
    // The caption's change lights the primary colour where the grey caption was.
    const QRectF line = card.parts().line;
    EXPECT_GT(line.width(), 0);
}

TEST_F(TrainerCardTest, TheShortcutsCardForItsRoom) {
    ShortcutsCard card(ShortcutGroup::all(), [] {});
    card.resize(600, 900);
    EXPECT_DOUBLE_EQ(card.cardRect().width(), 536);
    card.resize(1000, 300);
    EXPECT_DOUBLE_EQ(card.cardRect().width(), 720);
    EXPECT_DOUBLE_EQ(card.cardRect().height(), 236) << "a long list scrolls inside the card";
    EXPECT_EQ(card.list().split(), 4);
    const double tall = card.list().contentHeight(720);
    EXPECT_GT(tall, 900);
    ShortcutsCard small({ShortcutGroup::all()[1]}, [] {});
    small.resize(1000, 900);
    EXPECT_DOUBLE_EQ(small.cardRect().height(), small.list().contentHeight(720)) << "a short list hugs its content";
    // "Move to Trash": Delete, or, Ctrl Backspace is wider than one combination.
    const Shortcut trash{"Move to Trash", {{"Delete"}, {"Ctrl", "Backspace"}}, {}};
    const Shortcut one{"Copy", {{"Ctrl", "C"}}, {}};
    EXPECT_GT(ShortcutsList::keysWidth(trash), ShortcutsList::keysWidth(one) + 20);
    EXPECT_DOUBLE_EQ(ShortcutsList::rowHeight(one, 300), 36);
    EXPECT_GT(ShortcutsList::rowHeight({"Save picked items", {{"S"}}, "Two or more picked"}, 300), 36);
}

// A screen reader reads the list as it is drawn: the heading, then each column's group titles as
// headings and its rows with their notes and keys, then the footnote; the card is a dialog.
TEST_F(TrainerCardTest, AScreenReaderReadsTheShortcutsListRowByRow) {
    const std::vector<ShortcutGroup> groups{{"Library",
                                             {{"Copy", {{"Ctrl", "C"}}, {}},
                                              {"Move to Trash", {{"Delete"}, {"Ctrl", "Backspace"}}, {}},
                                              {"Save picked items", {{"S"}}, "Two or more picked"}}},
                                            {"App", {{"Settings", {{"Ctrl", ","}}, {}}}}};
    ShortcutsCard card(groups, [] {});
    card.resize(1000, 760);
    ShortcutsList& list = card.list();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(element, nullptr);
    using Read = std::vector<std::pair<QAccessible::Role, QString>>;
    Read read;
    for (int i = 0; i < element->childCount(); ++i)
        read.emplace_back(element->child(i)->role(), element->child(i)->text(QAccessible::Name));
    EXPECT_EQ(read, (Read{{QAccessible::Heading, "Keyboard shortcuts"},
                          {QAccessible::Heading, "Library"},
                          {QAccessible::StaticText, "Copy, Ctrl+C"},
                          {QAccessible::StaticText, "Move to Trash, Delete or Ctrl+Backspace"},
                          {QAccessible::StaticText, "Save picked items, Two or more picked, S"},
                          {QAccessible::Heading, "App"},
                          {QAccessible::StaticText, "Settings, Ctrl+,"},
                          {QAccessible::StaticText, "Capture keys can be changed in Settings."}}));
    // Each where it is drawn: a row in its column, the second column's group beside the first's.
    const std::vector<ShortcutsList::Line> lines = list.lines();
    ASSERT_EQ(lines.size(), 6u);
    const QRectF trash = lines[2].frame;
    EXPECT_EQ(element->child(3)->rect(), QRect(list.mapToGlobal(trash.topLeft().toPoint()), trash.size().toSize()));
    EXPECT_GT(lines[4].frame.left(), lines[0].frame.right());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&card)->role(), QAccessible::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&card)->text(QAccessible::Name), "Keyboard shortcuts");
}

TEST_F(TrainerCardTest, TheShortcutsCardIsFilledInItsAppearance) {
    const std::optional<Appearance> kept = Appearances::applicationOwn();
    ShortcutsCard card(ShortcutGroup::all(), [] {});
    card.resize(1000, 760);
    // A point of the card between its two columns, where only the card's own fill lies.
    const QRectF frame = card.cardRect();
    const QPoint between = QPointF(frame.center().x(), frame.top() + 200).toPoint();
    const auto lightness = [&](Appearance appearance) {
        Appearances::setApplicationOwn(appearance);
        return card.grab().toImage().pixelColor(between).lightness();
    };
    EXPECT_LT(lightness(Appearance::dark), 100) << "the list lays no light fill over a dark card";
    EXPECT_GT(lightness(Appearance::light), 200);
    Appearances::setApplicationOwn(kept);
}

TEST_F(TrainerCardTest, TheCoordinatorOpensTogglesAndWalksTheTrainer) {
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(1000, 760);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    spinFor(50);
    Screens& screens = Screens::shared();
    screens.showTrainer(false, 0, false);
    auto sheet = ScreenSheet::open("shortcuts");
    ASSERT_TRUE(sheet);
    TrainerState* state = screens.trainerForStill();
    ASSERT_NE(state, nullptr);
    // Return walks the lessons; on the last it closes.
    ASSERT_TRUE(sheet->onReturn);
    sheet->onReturn();
    EXPECT_EQ(state->index(), 1);
    // Held Ctrl+Shift+N on "Start a new board" says so, and the key is the trainer's.
    sheet->onReturn();
    const QKeyEvent press = key(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(KeyMonitors::offer(press));
    EXPECT_TRUE(state->done());
    KeyMonitors::offerKeyUp(key(QEvent::KeyRelease, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(state->held(), (std::set<std::string>{"ShiftL", "CtrlL"}));
    // The chord is the trainer's, not a menu's: the shortcut override is claimed, so no board is made.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    override.ignore();
    QCoreApplication::sendEvent(window.centralWidget(), &override);
    EXPECT_TRUE(override.isAccepted());
    QKeyEvent plainReturn(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(KeyMonitors::claimsShortcut(plainReturn)) << "a plain Return is left to the sheet";
    // A plain Return is the sheet's: it moves on.
    EXPECT_TRUE(KeyMonitors::offer(key(QEvent::KeyPress, Qt::Key_Return)));
    EXPECT_EQ(state->index(), 3);
    // The command again closes it, and the trainer's keys go with it.
    const std::size_t monitors = KeyMonitors::count();
    screens.showTrainer(true, 0, false);
    EXPECT_FALSE(ScreenSheet::open("shortcuts"));
    EXPECT_LT(KeyMonitors::count(), monitors);
    EXPECT_FALSE(KeyMonitors::claimsShortcut(press)) << "with the trainer gone the menus have their keys";

    // The full list: Return closes at once.
    screens.showTrainer(false, 0, true);
    auto all = ScreenSheet::open("shortcuts");
    ASSERT_TRUE(all);
    all->onReturn();
    EXPECT_FALSE(ScreenSheet::open("shortcuts"));
}

// The keys that opened the trainer are let go on its first lesson: that is no try of the lesson, so
// the demo goes on with the lesson's keys in the middle of the stage and nothing lit.
TEST_F(TrainerCardTest, LettingGoOfTheKeysThatOpenedItIsNoTry) {
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(1000, 760);
    window.show();
    spinFor(50);
    Screens& screens = Screens::shared();
    screens.showTrainer(false, 0, false); // as Ctrl+/ or "?" opens it
    ASSERT_TRUE(ScreenSheet::open("shortcuts"));
    TrainerState* state = screens.trainerForStill();
    ASSERT_NE(state, nullptr);
    KeyMonitors::offerKeyUp(key(QEvent::KeyRelease, Qt::Key_Slash, Qt::ControlModifier, "/"));
    KeyMonitors::offerKeyUp(key(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier));
    EXPECT_FALSE(state->live());
    EXPECT_FALSE(state->keyboardShown());
    EXPECT_TRUE(state->held().empty());
    EXPECT_EQ(state->atSpot(), (std::vector<bool>{false, false}));
    // A key pressed on the lesson is a try: Ctrl+K lights both while held, then Ctrl alone; the
    // lesson is Ctrl+F, which completes it.
    EXPECT_FALSE(KeyMonitors::offer(key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier)));
    EXPECT_TRUE(state->live());
    EXPECT_TRUE(KeyMonitors::offer(key(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, "k")));
    EXPECT_EQ(state->held(), (std::set<std::string>{"CtrlL", "K"}));
    EXPECT_FALSE(state->done());
    KeyMonitors::offerKeyUp(key(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier, "k"));
    EXPECT_EQ(state->held(), (std::set<std::string>{"CtrlL"}));
    EXPECT_TRUE(KeyMonitors::offer(key(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, "f")));
    EXPECT_TRUE(state->done());
    screens.showTrainer(true, 0, false);
}

// Open, the trainer holds the keyboard focus as one element a screen reader names, not the field or
// the grid behind its sheet; Tab keeps it there, and its full list takes it in turn.
TEST_F(TrainerCardTest, TheTrainerTakesTheKeyboardFocusOnANamedElement) {
    QMainWindow window;
    auto* behind = new QLineEdit; // the item panel's comment field, say
    window.setCentralWidget(behind);
    window.resize(1000, 760);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    behind->setFocus();
    spinFor(50);
    ASSERT_TRUE(behind->hasFocus());
    Screens& screens = Screens::shared();
    screens.showTrainer(false, 0, false);
    ASSERT_TRUE(ScreenSheet::open("shortcuts"));
    ShortcutTrainerCard* card = screens.trainerCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == card; }))
        << "the focus stayed on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    const auto focusedElement = [] {
        QWidget* focused = QApplication::focusWidget();
        return focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    };
    QAccessibleInterface* element = focusedElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), "Keyboard shortcut trainer");
    EXPECT_EQ(element->role(), QAccessible::Dialog);
    EXPECT_TRUE(element->state().focused);
    // Tab on a lesson is a key to try; it never takes the focus behind the sheet.
    QKeyEvent tab = key(QEvent::KeyPress, Qt::Key_Tab);
    if (!KeyMonitors::offer(tab)) QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
    EXPECT_EQ(QApplication::focusWidget(), card);

    // The full list: its card takes the focus, Tab stays on it, and the page keys scroll it.
    card->seeAll();
    ShortcutsCard* all = card->allCard();
    ASSERT_TRUE(all);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == all; }));
    element = focusedElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), "Keyboard shortcuts");
    EXPECT_TRUE(element->state().focused);
    for (const int pressed : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
        QKeyEvent press =
            key(QEvent::KeyPress, pressed, pressed == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        if (!KeyMonitors::offer(press)) QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        EXPECT_EQ(QApplication::focusWidget(), all) << "Tab stays on the list";
    }
    QScrollBar* bar = all->scroll().verticalScrollBar();
    if (bar->maximum() > 0) {
        QKeyEvent down = key(QEvent::KeyPress, Qt::Key_PageDown);
        if (!KeyMonitors::offer(down)) QCoreApplication::sendEvent(QApplication::focusWidget(), &down);
        EXPECT_GT(bar->value(), 0) << "Page Down scrolls the list";
    }
    screens.showTrainer(true, 0, false);
}

TEST_F(TrainerCardTest, TheQuestionKey) {
    QMainWindow window;
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    window.resize(1000, 760);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    spinFor(50);
    Screens& screens = Screens::shared();
    const auto question = [](Qt::KeyboardModifiers modifiers, bool repeat = false) {
        return key(QEvent::KeyPress, Qt::Key_Question, modifiers, "?", repeat);
    };
    field->setFocus();
    EXPECT_FALSE(screens.questionKey(question(Qt::ShiftModifier))) << "typed into a text field it is text";
    field->clearFocus();
    window.setFocus();
    EXPECT_FALSE(screens.questionKey(question(Qt::ShiftModifier | Qt::ControlModifier)));
    EXPECT_FALSE(screens.questionKey(question(Qt::ShiftModifier, true)));
    EXPECT_FALSE(screens.questionKey(key(QEvent::KeyPress, Qt::Key_Slash, Qt::ShiftModifier, "/")));
    // A window shown earlier in this program may have left the first start's welcome up: never over it.
    if (screens.welcome()) {
        EXPECT_FALSE(screens.questionKey(question(Qt::ShiftModifier)));
        screens.finishWelcome();
    }
    EXPECT_TRUE(screens.questionKey(question(Qt::ShiftModifier)));
    ASSERT_TRUE(ScreenSheet::open("shortcuts"));
    EXPECT_FALSE(screens.questionKey(question(Qt::ShiftModifier))) << "never over a sheet";
}
