#include "support/KitClock.h"

#include "kit/design/IconDrawing.h"
#include "UI/Settings/SettingsControls.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

class SettingsFieldTest : public KitClockTest {};

void type(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

TEST_F(SettingsFieldTest, InsetsFillsAndTheTwoWaysOut) {
    qtApp();
    EXPECT_EQ(SettingsField::sideInset(28), 8);
    EXPECT_EQ(SettingsField::sideInset(36), 12);
    EXPECT_EQ(&SettingsField::fillFor(Colours::fillRest, true, true), &Colours::fillPressed); // focus wins
    EXPECT_EQ(&SettingsField::fillFor(Colours::fillRest, false, true), &Colours::fillHover);
    EXPECT_EQ(&SettingsField::fillFor(Colours::fillRest, false, false), &Colours::fillRest);

    QString changed;
    int submitted = 0;
    SettingsField::Options options;
    options.placeholder = "Paste key";
    options.secure = true;
    options.onSubmit = [&submitted] { ++submitted; };
    SettingsField field(
        "", [&changed](const QString& text) { changed = text; }, options);
    field.show();
    EXPECT_TRUE(field.placeholderShown());
    EXPECT_EQ(field.editor()->echoMode(), QLineEdit::Password);
    for (const QChar c : QString("sk-1")) type(field.editor(), 0, QString(c));
    EXPECT_EQ(changed, "sk-1");
    EXPECT_FALSE(field.placeholderShown());
    type(field.editor(), Qt::Key_Return, "\r");
    EXPECT_EQ(submitted, 1);
    field.setText("");
    EXPECT_TRUE(field.placeholderShown());
}

// What a screen reader meets in a section's head: the heading, never a nameless element for the
// glyph beside it.
TEST_F(SettingsFieldTest, ASectionsGlyphIsNotReadOut) {
    qtApp();
    auto* content = new QWidget;
    content->setAccessibleName("Content");
    SettingsSection section(QString("Backup"), &IconDrawing::plus(), QString("Where copies go"), content);
    section.show();
    QStringList heard;
    int nameless = 0;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* element) {
        if (element->state().invisible) return;
        const QString name = element->text(QAccessible::Name);
        if (!name.isEmpty()) heard << name;
        if (element->childCount() == 0 && name.isEmpty()) ++nameless;
        for (int i = 0; i < element->childCount(); ++i) walk(element->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&section));
    EXPECT_TRUE(heard.contains("Backup")) << heard.join(", ").toStdString();
    EXPECT_EQ(nameless, 0) << heard.join(", ").toStdString();
}

} // namespace
} // namespace roza
