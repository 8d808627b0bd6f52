#include "support/KitClock.h"

#include "UI/Settings/SettingsControls.h"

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

} // namespace
} // namespace roza
