#include "UI/Settings/ServiceRow.h"

#include "support/QtApp.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace roza {
namespace {

// The note's element a screen reader finds now: the shown text's, with its role.
QAccessibleInterface* shownNote(NoteLine& line) {
    QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(&line);
    if (!whole) return nullptr;
    for (int i = 0; i < whole->childCount(); ++i)
        if (QAccessibleInterface* child = whole->child(i); child && !child->state().invisible) return child;
    return nullptr;
}

// An error note is an alert a screen reader speaks as it comes; a plain note is only a text.
TEST(NoteLineTest, AnErrorNoteIsAnAlertAndAPlainNoteIsAText) {
    qtApp();
    using Note = ChatSettingsState::Note;
    NoteLine line;
    line.resize(300, 40);
    line.show();
    line.setNote(Note{"Key saved", false});
    QAccessibleInterface* plain = shownNote(line);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->role(), QAccessible::StaticText);
    EXPECT_EQ(plain->text(QAccessible::Name), "Key saved");
    line.setNote(Note{"Couldn't reach OpenAI", true});
    QAccessibleInterface* error = shownNote(line);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->role(), QAccessible::AlertMessage);
    EXPECT_EQ(error->text(QAccessible::Name), "Couldn't reach OpenAI");
}

} // namespace
} // namespace roza
