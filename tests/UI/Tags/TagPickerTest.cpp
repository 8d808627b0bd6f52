#include "UI/Tags/TagPicker.h"

#include "chat/ChatSession.h"
#include "kit/Toasts.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Screens/Screens.h"
#include "UI/Sidebar/SidebarFixture.h"
#include "UI/Tags/TagEntryField.h"
#include "UI/Tags/TagPickerCard.h"

#include "support/DrawnWindow.h"
#include "support/InkFollows.h"
#include "support/ScrollColumn.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace roza;
using Kind = TagSuggest::Kind;

namespace {

TagSuggest::Context contextOf(std::vector<std::string> tags, std::vector<std::string> onAll = {}) {
    TagSuggest::Context context;
    context.picks = 1;
    context.tags = std::move(tags);
    for (const std::string& tag : context.tags) {
        context.folded[tag] = TagSuggest::fold(tag);
        context.counts[tag] = 1;
    }
    context.onAll.insert(onAll.begin(), onAll.end());
    return context;
}

bool offered(const TagPicker& picker, const std::string& name) {
    for (const auto& row : picker.list().rows)
        if (row.name == name && row.kind == Kind::tag) return true;
    return false;
}

struct TagPickerTest : SidebarFixture {};

// A shown window content 600 wide whose tag field, at (20, 100), reports its place while it lives.
struct ContentWithField {
    explicit ContentWithField(int height) {
        content.resize(600, height);
        field = new QWidget(&content);
        field->setGeometry(20, 100, 248, 36);
        content.show();
        TagPickerSpot::shared().setField(field);
    }
    ~ContentWithField() { TagPickerSpot::shared().setField(nullptr); }
    QWidget content;
    QWidget* field = nullptr;
};

} // namespace

TEST_F(TagPickerTest, AReopeningEndsTheFirstAndItsLateContextIsDropped) {
    TagPicker picker;
    std::vector<std::string> closed;
    picker.open(contextOf({"blue"}), {"a"}, [&] { closed.push_back("first"); });
    const std::uint64_t first = picker.generation();
    picker.open(contextOf({"red"}), {"b"}, [&] { closed.push_back("second"); });
    EXPECT_EQ(closed, std::vector<std::string>{"first"});
    picker.takeFullContext(first, contextOf({"stale"}));
    EXPECT_EQ(picker.generation(), first + 2);
    EXPECT_FALSE(offered(picker, "stale"));
    EXPECT_TRUE(offered(picker, "red"));
    // The full context of the current opening keeps what was added meanwhile.
    TagSuggest::Context full = contextOf({"red", "green"});
    full.some["red"] = 1;
    TagSuggest::Context now = contextOf({"red"}, {"red"});
    picker.open(now, {"b"}, nullptr);
    EXPECT_EQ(closed, (std::vector<std::string>{"first", "second"}));
    picker.takeFullContext(picker.generation(), full);
    EXPECT_TRUE(picker.ready());
    EXPECT_FALSE(offered(picker, "red"));
    EXPECT_TRUE(offered(picker, "green"));
    picker.close(false);
    EXPECT_EQ(closed.size(), 2u);
}

TEST_F(TagPickerTest, TypingKeepsFortyLettersAndReturnOnTextEmptiesIt) {
    TagPicker picker;
    picker.textChanged("ignored while closed");
    EXPECT_TRUE(picker.text().empty());
    picker.open(contextOf({"poster"}, {"poster"}), {"a"}, nullptr);
    const auto stamp = picker.stamp();
    picker.textChanged(std::string(50, 'x'));
    EXPECT_EQ(picker.text(), std::string(40, 'x'));
    EXPECT_EQ(picker.stamp(), stamp + 1);
    picker.textChanged("poster"); // on every pick already: nothing lit
    EXPECT_FALSE(picker.list().lit);
    picker.pressReturn();
    EXPECT_TRUE(picker.isOpen());
    EXPECT_TRUE(picker.text().empty());
    picker.hover(99);
    picker.choose(99);
    picker.pressTab();
    EXPECT_TRUE(picker.isOpen());
}

TEST_F(TagPickerTest, AFailedWriteGivesTheTagBackAndSaysSo) {
    const auto folder = showLibrary({"B"}, {"blue"});
    TagPicker picker;
    std::vector<LibraryItem> picks(model->items().begin(), model->items().end());
    picker.open(picks, model.get(), nullptr);
    ASSERT_TRUE(offered(picker, "blue"));
    std::filesystem::rename(folder, home / "moved"); // the write now finds no library
    picker.textChanged("blue");
    picker.pressReturn();
    EXPECT_FALSE(offered(picker, "blue")); // marked at once
    ASSERT_TRUE(
        until([&] { return Toasts::shared().latest() && Toasts::shared().latest()->text == "Couldn't save the tag"; }));
    EXPECT_EQ(Toasts::shared().latest()->actionTitle, std::optional<std::string>("Got it"));
    EXPECT_TRUE(offered(picker, "blue"));
    // The recent tag stays.
    EXPECT_EQ(TagSuggest::recentTags(folder, *model->prefs()), std::vector<std::string>{"blue"});
    picker.close(false);
}

TEST_F(TagPickerTest, ATagIsWrittenToThePicksAndTheLibraryReloads) {
    const auto folder = showLibrary({"B", "C"});
    TagPicker picker;
    std::vector<LibraryItem> picks(model->items().begin(), model->items().end());
    picker.open(picks, model.get(), nullptr);
    picker.textChanged("fresh, ");
    ASSERT_TRUE(until([&] { return model->tags() == std::vector<std::string>{"fresh"}; }));
    for (const LibraryItem& item : stored(folder).items) EXPECT_EQ(item.tags, std::vector<std::string>{"fresh"});
    picker.close(false);
}

// The card menu and the selection bar ask while Ask AI may hold the right side: the rail gives the
// side up, so the item panel that takes the request is on screen.
TEST_F(TagPickerTest, AskingClosesTheAskAIRailAndOpensTheItemPanel) {
    auto chat = std::make_shared<ChatScreenModel>(model->prefs(), nullptr, ChatSessionStore::forChannel());
    Screens::shared().setChat(chat);
    chat->setOpen(true);
    TagPicker picker;
    picker.ask({"a", "b"}, model.get());
    EXPECT_FALSE(chat->open());
    EXPECT_TRUE(model->inspectorOpen());
    EXPECT_EQ(picker.request(), (std::optional<std::vector<std::string>>{{"a", "b"}}));
    // With the rail closed already, asking leaves it so.
    picker.ask({"c"}, model.get());
    EXPECT_FALSE(chat->open());
    Screens::shared().setChat(nullptr);
}

// The entry field's words follow a change of light and dark while the picker is open.
TEST_F(TagPickerTest, TheFieldsWordsFollowAChangeOfLightAndDark) {
    TagPicker picker;
    picker.open(contextOf({"warm"}), {"a"}, nullptr);
    QWidget window;
    TagEntryField field(picker, &window);
    window.show();
    EXPECT_TRUE(test::inkFollowsTheLook(field, QPalette::Text, Colours::textPrimary));
}

TEST_F(TagPickerTest, TheFieldHandsTheListKeysToThePickerAndKeepsItsOwn) {
    TagPicker picker;
    picker.open(contextOf({"warm", "winter"}), {"a"}, nullptr);
    QWidget window;
    TagEntryField field(picker, &window);
    window.show();
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&field, &event);
    };
    for (QChar c : QString("war")) press(0, Qt::NoModifier, c);
    picker.textChanged("war"); // what the edit reports
    EXPECT_EQ(field.text(), "war");
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_EQ(picker.list().lit, 0u);
    press(Qt::Key_Tab);
    EXPECT_EQ(picker.text(), "warm");
    EXPECT_EQ(field.text(), "warm"); // the field follows the picker, caret at the end
    EXPECT_EQ(field.cursorPosition(), 4);
    press(Qt::Key_Left);
    EXPECT_EQ(field.cursorPosition(), 3); // the field's own key
    press(Qt::Key_Escape);
    EXPECT_FALSE(picker.isOpen());
}

// Another program coming to the front, or the field's own menu, borrows the keyboard without ending
// the editing: the picker stays open with the half-typed text and nothing is written. Any other loss
// of focus ends it and saves the tag.
TEST_F(TagPickerTest, ASwitchToAnotherProgramOrAPopupKeepsTheTypingUnsaved) {
    const auto folder = showLibrary({"B"});
    TagPicker picker;
    std::vector<LibraryItem> picks(model->items().begin(), model->items().end());
    picker.open(picks, model.get(), nullptr);
    QWidget window;
    TagEntryField field(picker, &window);
    window.show();
    picker.textChanged("hal");
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(&field, &out);
        EXPECT_TRUE(picker.isOpen()) << reason;
        EXPECT_EQ(picker.text(), "hal") << reason;
    }
    spinFor(50);
    for (const LibraryItem& item : stored(folder).items) EXPECT_TRUE(item.tags.empty());
    QFocusEvent away(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&field, &away);
    EXPECT_FALSE(picker.isOpen());
    ASSERT_TRUE(until([&] { return model->tags() == std::vector<std::string>{"hal"}; }));
}

// A click on the entry box's padding puts the caret back in its field; a click in a corner outside
// its rounded shape is not the box's.
TEST_F(TagPickerTest, TheEntryBoxTakesClicksOnItsRoundedShape) {
    TagPicker picker; // left closed: its watch of clicks outside the card and the field plays no part
    int refocused = 0;
    QWidget window;
    window.resize(300, 100);
    auto& box = *new TagEntryBox(picker, &window);
    box.setGeometry(20, 20, 200, 36);
    window.show();
    picker.refocus = [&] { ++refocused; };
    const auto press = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, box.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(press({3, 18}));
    EXPECT_EQ(refocused, 1);
    EXPECT_FALSE(press({0.5, 0.5}));
    EXPECT_EQ(refocused, 1);
}

// Near the tag's limit of 40 characters the box tells the letters left at its end, as the sidebar's
// name fields do, and the field makes room for them; the count is of characters, as the picker cuts.
TEST_F(TagPickerTest, TheEntryBoxTellsTheLettersLeftNearTheLimit) {
    TagPicker picker;
    picker.open(contextOf({"warm"}), {"a"}, nullptr);
    QWidget window;
    window.resize(300, 100);
    auto& box = *new TagEntryBox(picker, &window);
    box.setGeometry(20, 20, 216, 36);
    window.show();
    const int roomy = box.field()->geometry().right();
    const std::string accented = "e\u0301"; // one character of two scalars
    std::string thirtyTwoAccented;
    for (int i = 0; i < 32; ++i) thirtyTwoAccented += accented;
    struct Case {
        std::string typed;
        std::optional<int> left;
    } cases[] = {
        {"", std::nullopt},        {std::string(31, 'a'), std::nullopt},
        {std::string(32, 'a'), 8}, {std::string(39, 'a'), 1},
        {std::string(40, 'a'), 0}, {std::string(45, 'a'), 0}, // the picker keeps the first 40
        {thirtyTwoAccented, 8},
    };
    for (const Case& c : cases) {
        picker.textChanged(c.typed);
        EXPECT_EQ(box.lettersLeft(), c.left) << c.typed.size();
        if (c.left)
            EXPECT_LT(box.field()->geometry().right(), roomy - 8) << "the field makes room for the count";
        else
            EXPECT_EQ(box.field()->geometry().right(), roomy);
    }
    EXPECT_EQ(picker.text(), thirtyTwoAccented);
}

// A screen reader finds each suggestion as a button it can press, the lit one selected.
TEST_F(TagPickerTest, TheCardsRowsAreButtonsForAssistiveTechnologies) {
    TagPicker picker;
    picker.open(contextOf({"warm", "winter"}), {"a"}, nullptr);
    picker.textChanged("w");
    ASSERT_GE(picker.list().rows.size(), 2u);
    int refocused = 0;
    picker.refocus = [&] { ++refocused; };
    QWidget window;
    TagPickerCard card(picker, &window);
    card.resize(248, 300);
    card.setLines(TagPickerCard::lines(picker.list().rows, true));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Tag suggestions"));
    std::vector<QAccessibleInterface*> buttons;
    for (int i = 0; i < element->childCount(); ++i)
        if (element->child(i)->role() == QAccessible::Button) buttons.push_back(element->child(i));
    ASSERT_EQ(buttons.size(), picker.list().rows.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(QAccessible::Name), TagPickerCard::rowLabel(picker.list().rows[i], "w"));
        EXPECT_EQ(buttons[i]->state().selected, picker.list().lit == i) << i;
    }
    buttons[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picker.text(), ""); // chosen: the field empties for the next tag
    EXPECT_EQ(refocused, 1);
    picker.close(false);
}

// The lit row's one pill slides from row to row and fades in and out over 0.08 s, and lighting a row
// below the card scrolls it in by the smallest scroll that shows it.
TEST_F(TagPickerTest, TheCardsPillFadesAndSlidesAndTheLitRowScrollsJustIntoView) {
    FrameClock::useVirtual(100);
    std::vector<std::string> tags;
    for (int i = 0; i < 12; ++i) tags.push_back("wave " + std::to_string(10 + i));
    TagPicker picker;
    picker.open(contextOf(tags), {"a"}, nullptr);
    picker.textChanged("wave");
    ASSERT_GE(picker.list().rows.size(), 10u);
    ASSERT_EQ(picker.list().lit, std::optional<std::size_t>(0));
    QWidget window;
    TagPickerCard card(picker, &window);
    card.resize(248, 120);
    card.setShown(true, {0.5, 0});
    FrameClock::advance(1);
    card.setLines(TagPickerCard::lines(picker.list().rows, true));
    // The row at the top lights where none was: the pill fades in at its place.
    EXPECT_EQ(card.litPillOpacity(), 0);
    EXPECT_EQ(card.litPillTop(), card.lineRect(0).top());
    FrameClock::advance(0.08);
    EXPECT_EQ(card.litPillOpacity(), 1);
    picker.move(1);
    card.setLines(TagPickerCard::lines(picker.list().rows, true));
    FrameClock::advance(0.04);
    EXPECT_GT(card.litPillTop(), card.lineRect(0).top());
    EXPECT_LT(card.litPillTop(), card.lineRect(1).top());
    FrameClock::advance(0.04);
    EXPECT_EQ(card.litPillTop(), card.lineRect(1).top());
    for (int i = 0; i < 4; ++i) picker.move(1);
    card.setLines(TagPickerCard::lines(picker.list().rows, true));
    EXPECT_EQ(card.scrollOffset(), card.lineRect(5).bottom() - card.height());
    picker.close(false);
    FrameClock::useReal();
}

// The first tag made goes on the picks; with nothing else to offer, the card does not come up to say
// "No tags yet" under that tag and over what lies below the field. A library without tags says so.
TEST_F(TagPickerTest, TheCardSaysNoTagsYetOnlyWhileThereAreNone) {
    showLibrary({"B"});
    TagPicker picker;
    ContentWithField shown(500);
    TagPickerLayer layer(&shown.content, picker);
    std::vector<LibraryItem> picks(model->items().begin(), model->items().end());
    picker.open(picks, model.get(), nullptr);
    ASSERT_TRUE(until([&] { return picker.ready(); }));
    EXPECT_TRUE(layer.card()->shown());
    EXPECT_EQ(layer.card()->shownLines(), std::vector<TagPickerCard::Line>{TagPickerCard::Note{"No tags yet"}});

    picker.textChanged("ux");
    picker.pressReturn(); // Create "ux"
    EXPECT_TRUE(picker.isOpen()) << "open for the next tag";
    EXPECT_FALSE(layer.card()->shown()) << "nothing to offer, nothing to say";
    EXPECT_EQ(picker.cardFrame, QRectF());
    ASSERT_TRUE(until([&] { return model->tags() == std::vector<std::string>{"ux"}; }));
    EXPECT_FALSE(layer.card()->shown());
    picker.textChanged("w");
    EXPECT_TRUE(layer.card()->shown()) << "typing offers to create the tag";
    picker.close(false);
}

// The field and its section sit in the item panel's scrolling column: a scroll moves the column, not
// them in it, and the card and both frames follow the field wherever the scroll takes it.
TEST_F(TagPickerTest, TheCardFollowsTheFieldWhenThePanelsColumnScrolls) {
    TagPicker picker;
    QWidget content;
    content.resize(600, 700);
    const test::ScrollColumn panel = test::scrollColumn(&content, {300, 0, 300, 700}, {300, 2000});
    auto* section = new QWidget(panel.column);
    section->setGeometry(12, 300, 260, 120);
    auto* field = new QWidget(section);
    field->setGeometry(8, 40, 244, 36);
    content.show();
    TagPickerSpot::shared().setSection(section);
    TagPickerSpot::shared().setField(field);
    TagPickerLayer layer(&content, picker);
    picker.open(contextOf({"warm", "winter"}), {"a"}, nullptr);
    picker.textChanged("w");
    ASSERT_TRUE(layer.card()->shown());
    const QRectF before = picker.fieldFrame;
    panel.scrollTo(200);
    const QRectF now(QPointF(field->mapTo(&content, QPoint(0, 0))), QSizeF(field->size()));
    ASSERT_NE(now, before) << "the scroll moved the field in the window";
    EXPECT_EQ(picker.fieldFrame, now);
    EXPECT_EQ(picker.cardFrame.top(), now.bottom() + 6);
    EXPECT_EQ(QRectF(layer.card()->geometry()), picker.cardFrame);
    picker.close(false);
    TagPickerSpot::shared().setField(nullptr);
    TagPickerSpot::shared().setSection(nullptr);
}

// The card casts the menu's shadow past its widget, which is the card alone; its rounded corners take
// no clicks.
TEST_F(TagPickerTest, TheCardsShadowFallsBelowItAndItsCornersTakeNoClicks) {
    FrameClock::useVirtual(100);
    TagPicker picker;
    ContentWithField shown(600);
    QWidget& content = shown.content;
    TagPickerLayer layer(&content, picker);
    picker.open(contextOf({"warm", "winter"}), {"a"}, nullptr);
    picker.textChanged("w");
    FrameClock::advance(1);
    const QRectF card = picker.cardFrame;
    ASSERT_FALSE(card.isEmpty());
    const test::DrawnWindow drawn(content);
    EXPECT_LT(drawn.under(card, 12), drawn.under(card, 250)) << "a shadow under the card";
    EXPECT_GT(drawn.under(card, 30), drawn.under(card, 12)) << "softening as it goes";
    EXPECT_EQ(content.childAt(card.center().toPoint()), layer.card());
    EXPECT_EQ(content.childAt(card.topLeft().toPoint() + QPoint(1, 1)), nullptr) << "a corner outside the shape";
    picker.close(false);
    FrameClock::useReal();
}

TEST(TagPickerLayer, TheCardStandsOnTheSideWithRoomInsideTheWindow) {
    const QSizeF room(800, 600);
    struct Case {
        QRectF field, section;
        double natural;
        QRectF frame;
        bool above;
    };
    const Case cases[] = {
        // Room below: under the field, 6 apart, as wide as the section.
        {{20, 100, 200, 36}, {12, 90, 260, 80}, 300, {12, 142, 260, 300}, false},
        // Near the bottom with more room above: above, growing upwards.
        {{20, 500, 200, 36}, {20, 500, 200, 36}, 300, {20, 194, 216, 300}, true},
        // A narrow section still gives 216; at the right edge it moves left to stay 12 inside.
        {{700, 100, 100, 36}, {700, 100, 100, 36}, 16, {572, 142, 216, 16}, false},
        // Equal room on both sides and not enough below: below, cut to the room.
        {{20, 282, 200, 36}, {20, 282, 200, 36}, 300, {20, 324, 216, 264}, false},
    };
    for (const Case& test : cases) {
        const auto placed = TagPickerLayer::place(test.field, test.section, room, test.natural);
        EXPECT_EQ(placed.frame, test.frame) << test.field.y();
        EXPECT_EQ(placed.above, test.above);
    }
    EXPECT_EQ(TagPickerCard::naturalHeight({}, 248), 16);
    EXPECT_EQ(TagPickerCard::rowTitle({"x", Kind::create, TagSuggest::Section::matches, std::nullopt}, "  Big idea "),
              "Create \u201CBig idea\u201D");
    EXPECT_EQ(TagPickerCard::rowLabel({"poster", Kind::tag, TagSuggest::Section::matches, "3"}, ""), "poster, 3");
}
