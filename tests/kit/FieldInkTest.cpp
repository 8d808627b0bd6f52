#include "kit/FieldInk.h"

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "support/QtApp.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace roza {
namespace {

// A field's ink is the tokens' in the appearance it is drawn in: after the program turns dark (or a
// picture of it is drawn in dark), its next paint carries the dark text and placeholder colours.
TEST(FieldInkTest, AFieldsInkFollowsTheAppearanceItIsDrawnIn) {
    qtApp();
    Appearances::setApplicationOwn(Appearance::light);
    QLineEdit field;
    field.resize(200, 24);
    FieldInk::follow(field, Colours::gray12, &Colours::gray10);
    EXPECT_EQ(field.palette().color(QPalette::Text), Colours::gray12.color(Appearance::light));
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), Colours::gray10.color(Appearance::light));

    Appearances::setApplicationOwn(Appearance::dark);
    field.grab();
    EXPECT_EQ(field.palette().color(QPalette::Text), Colours::gray12.color(Appearance::dark));
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), Colours::gray10.color(Appearance::dark));
    {
        DrawingAppearance light(Appearance::light);
        field.grab();
        EXPECT_EQ(field.palette().color(QPalette::Text), Colours::gray12.color(Appearance::light));
    }
    Appearances::setApplicationOwn(std::nullopt);

    // Without a placeholder token the placeholder's colour is left as it was.
    QLineEdit plain;
    const QColor placeholder = plain.palette().color(QPalette::PlaceholderText);
    FieldInk::apply(plain, Colours::textPrimary);
    EXPECT_EQ(plain.palette().color(QPalette::PlaceholderText), placeholder);
}

// A label's words follow the same way, through its window-text colour.
TEST(FieldInkTest, ALabelsWordsFollowTheAppearanceTheyAreDrawnIn) {
    qtApp();
    Appearances::setApplicationOwn(Appearance::light);
    QLabel label(QStringLiteral("Words"));
    label.resize(200, 24);
    FieldInk::followWords(label, Colours::gray11);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Colours::gray11.color(Appearance::light));
    Appearances::setApplicationOwn(Appearance::dark);
    label.grab();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Colours::gray11.color(Appearance::dark));
    Appearances::setApplicationOwn(std::nullopt);
}

// A field that scrolls is painted through its viewport: its ink follows all the same when only the
// viewport is drawn.
TEST(FieldInkTest, AScrollingFieldsInkFollowsWhenOnlyItsViewportIsDrawn) {
    qtApp();
    Appearances::setApplicationOwn(Appearance::light);
    QPlainTextEdit field;
    field.resize(200, 60);
    FieldInk::follow(field, Colours::gray12);
    Appearances::setApplicationOwn(Appearance::dark);
    field.viewport()->grab();
    EXPECT_EQ(field.palette().color(QPalette::Text), Colours::gray12.color(Appearance::dark));
    Appearances::setApplicationOwn(std::nullopt);
}

// A style sheet of tokens is made again as the widget is next drawn after a switch, and set only when
// its text changed.
TEST(FieldInkTest, ASheetOfTokensFollowsTheAppearanceItIsDrawnIn) {
    qtApp();
    Appearances::setApplicationOwn(Appearance::light);
    QLabel label(QStringLiteral("Words"));
    label.resize(200, 24);
    const auto sheetIn = [](Appearance look) {
        return QString("QLabel { color: %1; }").arg(Colours::gray12.color(look).name(QColor::HexArgb));
    };
    FieldInk::followSheet(
        label, [] { return QString("QLabel { color: %1; }").arg(Colours::gray12.color().name(QColor::HexArgb)); });
    EXPECT_EQ(label.styleSheet(), sheetIn(Appearance::light));
    int restyled = 0;
    struct Count : QObject {
        int& count;
        explicit Count(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::StyleChange) ++count;
            return false;
        }
    } counter(restyled);
    label.installEventFilter(&counter);
    label.grab();
    EXPECT_EQ(restyled, 0) << "the same sheet is not set again";
    Appearances::setApplicationOwn(Appearance::dark);
    label.grab();
    EXPECT_EQ(label.styleSheet(), sheetIn(Appearance::dark));
    Appearances::setApplicationOwn(std::nullopt);
}

} // namespace
} // namespace roza
