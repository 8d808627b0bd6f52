#include "UI/Tags/SearchTagMenu.h"

#include "model/AppModel.h"
#include "UI/Sidebar/SidebarFixture.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace roza;

namespace {

struct SearchTagMenuTest : SidebarFixture {
    void TearDown() override {
        SearchTagMenu::shared().close();
        SearchTagMenu::shared().model = nullptr;
        SearchTagMenu::shared().editor = nullptr;
        SidebarFixture::TearDown();
    }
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
