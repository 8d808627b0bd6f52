#include "UI/Tags/SearchTagMenu.h"

#include "kit/MainWindowSlot.h"
#include "model/AppModel.h"
#include "UI/Search/SearchTextField.h"
#include "UI/Sidebar/SidebarFixture.h"
#include "UI/Tags/TagPicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace roza;

namespace {

struct SearchTagMenuTest : SidebarFixture {
    // A search field the menu drives, in a shown window, with the keyboard; the window's other
    // children come first.
    SearchTextField* typingField(QWidget& window, SearchTextField::Actions& actions) {
        auto* field = new SearchTextField(focus, box, {}, &window);
        field->setGeometry(10, 10, 300, 24);
        SearchTagMenu::shared().model = model.get();
        SearchTagMenu::shared().drive(*field, actions);
        field->setActions(actions);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        focus.focus(false);
        return field;
    }
    static void type(QWidget* field, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
            QApplication::sendEvent(field, &press);
        }
    }
    void TearDown() override {
        SearchTagMenu::shared().close();
        SearchTagMenu::shared().model = nullptr;
        SearchTagMenu::shared().editor = nullptr;
        SidebarFixture::TearDown();
    }
    SearchFocus focus;
    ToolbarPlace box;
};

} // namespace

TEST_F(SearchTagMenuTest, APickPutsTheWindowOnTheTagAndKeepsTheOtherWords) {
    showLibrary({"B"}, {"poster", "postal"});
    SearchTagMenu& menu = SearchTagMenu::shared();
    menu.model = model.get();
    QLineEdit field;
    field.setText("blue #po");
    menu.editor = &field;
    menu.textChanged("blue #po", 8, false); // the library's own tags, read afresh
    ASSERT_TRUE(menu.isOpen());
    ASSERT_FALSE(menu.list().rows.empty());
    const std::string first = menu.list().rows.front().name;
    EXPECT_TRUE(menu.handleKey(FieldCommand::insertNewline));
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(model->route(), Route::tag(first));
    EXPECT_EQ(model->query(), "blue");
    EXPECT_EQ(field.text(), "blue");
    EXPECT_EQ(field.cursorPosition(), 4);
    // The field's report of its new text does not open the card again.
    menu.textChanged("blue", 4, false);
    EXPECT_FALSE(menu.isOpen());
    // The tag the window is on is left out of the next list.
    menu.textChanged("#pos", 4, false);
    for (const auto& row : menu.list().rows) EXPECT_NE(row.name, first);
}

TEST_F(SearchTagMenuTest, EndingTheEditingClosesTheCardAndShutMenusTakeNoKeys) {
    SearchTagMenu& menu = SearchTagMenu::shared();
    menu.load({"poster"}, {{"poster", 2}}, std::nullopt);
    menu.textChanged("#p", 2, false);
    ASSERT_TRUE(menu.isOpen());
    menu.editingEnded(std::nullopt);
    EXPECT_FALSE(menu.isOpen());
    for (FieldCommand command : {FieldCommand::moveDown, FieldCommand::moveUp, FieldCommand::insertNewline,
                                 FieldCommand::cancelOperation, FieldCommand::insertTab})
        EXPECT_FALSE(menu.handleKey(command));
    menu.load({"poster"}, {{"poster", 2}}, std::nullopt);
    menu.textChanged("#xyz", 4, false);
    EXPECT_FALSE(menu.isOpen()); // a word that fits nothing shows no card
}

// The card follows the caret, not only the typing: the arrows and a selection open and close it.
TEST_F(SearchTagMenuTest, TheCaretMovingInAndOutOfTheWordOpensAndClosesTheCard) {
    showLibrary({"B"}, {"poster"});
    SearchTagMenu& menu = SearchTagMenu::shared();
    QWidget window;
    window.resize(400, 100);
    SearchTextField::Actions actions;
    SearchTextField* field = typingField(window, actions);
    ASSERT_TRUE(field->hasFocus());
    const auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(field, &press);
    };
    type(field, QStringLiteral("blue #po"));
    ASSERT_TRUE(menu.isOpen());
    key(Qt::Key_Home); // the caret in "blue"
    EXPECT_FALSE(menu.isOpen());
    key(Qt::Key_End); // back in "#po"
    EXPECT_TRUE(menu.isOpen());
    key(Qt::Key_Left, Qt::ShiftModifier); // a selection closes it
    EXPECT_FALSE(menu.isOpen());
    key(Qt::Key_End); // the selection dropped, the caret after the word
    EXPECT_TRUE(menu.isOpen());
    // A text set while someone else has the keyboard reports nothing.
    field->clearFocus();
    menu.close();
    field->setText(QStringLiteral("#po"));
    EXPECT_FALSE(menu.isOpen());
}

// A click in the open card takes the keyboard from the field for a moment; the field then has it
// back, caret at the end, so the click can pick its row and the typing goes on.
TEST_F(SearchTagMenuTest, AClickInTheCardGivesTheKeyboardBackToTheField) {
    showLibrary({"B"}, {"poster"});
    SearchTagMenu& menu = SearchTagMenu::shared();
    QWidget window;
    window.resize(400, 300);
    MainWindowSlot::set(&window);
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 200, 100, 24);
    menu.cardFrame = QRectF(10, 40, 200, 120);
    const QPointF inCard = QPointF(window.mapToGlobal(QPoint(100, 100)));
    SearchTextField::Actions actions;
    SearchTextField* field = typingField(window, actions);
    actions.ended = [&menu, inCard] { menu.editingEnded(inCard); }; // the press lands in the card
    field->setActions(actions);
    ASSERT_TRUE(field->hasFocus());
    type(field, QStringLiteral("blue #po"));
    ASSERT_TRUE(menu.isOpen());
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(menu.isOpen());
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 8);
    EXPECT_TRUE(menu.isOpen());
    MainWindowSlot::set(nullptr);
}

// With a screen reader on, the lit row is said from the menu's own card, not from the tag picker's,
// which is hidden while only the menu shows.
TEST_F(SearchTagMenuTest, TheLitRowIsSaidFromTheMenusOwnCard) {
    SearchTagMenu& menu = SearchTagMenu::shared();
    const auto readerBefore = TagPicker::screenReaderRuns;
    const auto pickerBefore = TagPicker::shared().announcer;
    TagPicker::screenReaderRuns = [] { return true; };
    std::vector<std::string> byMenu, byPicker;
    menu.announcer = [&](const QString& words) { byMenu.push_back(words.toStdString()); };
    TagPicker::shared().announcer = [&](const QString& words) { byPicker.push_back(words.toStdString()); };
    menu.load({"poster", "postal"}, {{"poster", 3}, {"postal", 1}}, std::nullopt);
    menu.textChanged("#pos", 4, false);
    ASSERT_TRUE(menu.isOpen());
    ASSERT_GE(menu.list().rows.size(), 2u);
    menu.move(1);
    const auto& lit = menu.list().rows[*menu.list().lit];
    EXPECT_EQ(byMenu, std::vector<std::string>{lit.name + (lit.hint ? ", " + *lit.hint : "")});
    EXPECT_TRUE(byPicker.empty());
    menu.announcer = nullptr;
    TagPicker::shared().announcer = pickerBefore;
    TagPicker::screenReaderRuns = readerBefore;
}
