#include "support/KitClock.h"
#include "support/ScaledPicture.h"
#include "UI/Settings/SettingsPaneFixture.h"

#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "UI/Settings/SettingsControls.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPainter>
#include <QPainterPath>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>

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

// How far a widget's painted corner is from a fill of `shape`: the sum of the alpha differences over
// the square of 1.5 times the radius at its top-left corner, at eight pixels a point. The widget's fill
// may be see-through: the shape's coverage is scaled by the alpha of the widget's plain middle.
double cornerApart(QWidget& widget, const QPainterPath& shape, double radius) {
    constexpr int scale = 8;
    const auto picture = [&](const std::function<void(QPainter&)>& paint) {
        return test::scaledPicture(widget.size(), scale, paint);
    };
    const QImage shown = picture([&](QPainter& painter) { widget.render(&painter, QPoint(), QRegion(), {}); });
    const QImage fill = picture([&](QPainter& painter) { painter.fillPath(shape, Qt::black); });
    const int full = qAlpha(shown.pixel(widget.width() * scale / 2, 1 * scale));
    double sum = 0;
    const int reach = int(radius * 1.5 * scale);
    for (int x = 0; x < reach; ++x)
        for (int y = 0; y < reach; ++y)
            sum += std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(fill.pixel(x, y)) * full / 255.0);
    return sum;
}

// A settings field (corner 8) and a settings card (corner 12) fill continuous corners, as the pane's
// buttons and tiles do, not circular ones.
TEST_F(SettingsFieldTest, FieldsAndCardsHaveContinuousCorners) {
    qtApp();
    SettingsField field(
        QString(), [](const QString&) {}, SettingsField::Options{});
    field.resize(200, 28);
    SettingsCard card;
    card.resize(200, 80);
    for (const auto& [widget, radius] : {std::pair<QWidget*, double>{&field, 8}, {&card, 12}}) {
        const QRectF frame(QPointF(), QSizeF(widget->size()));
        QPainterPath circular;
        circular.addRoundedRect(frame, radius, radius);
        const double fromContinuous = cornerApart(*widget, Shapes::continuousRect(frame, radius), radius);
        const double fromCircular = cornerApart(*widget, circular, radius);
        EXPECT_LT(fromContinuous * 4, fromCircular) << radius << ": " << fromContinuous << " against " << fromCircular;
    }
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

namespace roza {
namespace {

using SettingsButtonTest = KitMotionTest;

// A settings button's hover fill eases in over 0.08 s where it had snapped, and only its rounded shape
// takes a click: a capsule's corner is the pane's.
TEST_F(SettingsButtonTest, TheHoverFillEasesInAndOnlyTheShapeTakesAClick) {
    SettingsButton button("Check", SettingsButton::Kind::secondary);
    button.resize(button.sizeHint());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.hoverFraction(), 0);
    FrameClock::advance(0.04);
    EXPECT_GT(button.hoverFraction(), 0.5);
    EXPECT_LT(button.hoverFraction(), 1);
    FrameClock::advance(0.04);
    EXPECT_EQ(button.hoverFraction(), 1);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    for (const QPoint at : {QPoint(0, 0), button.rect().center()}) {
        QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&button, &press);
        QCoreApplication::sendEvent(&button, &release);
    }
    EXPECT_EQ(clicks, 1);
}

// The label's glyph is pulled 4 points towards the leading side, 6 points before the title: drawn alone
// in a square button it stands left of the middle.
TEST_F(SettingsButtonTest, TheGlyphIsPulledFourPointsLeading) {
    SettingsButton button("", SettingsButton::Kind::primary, true);
    button.setIcon(&IconDrawing::close());
    button.resize(button.sizeHint());
    ASSERT_EQ(button.size(), QSize(28, 28));
    QImage drawn(button.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    button.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // The fill is blue; the glyph is the only white. Its ink stands where the glyph drawn from x 4 (the
    // 12-point row centred in 28, less the pull) puts it.
    const auto inkMiddle = [](const QImage& image) {
        double sum = 0, count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y);
                    c.alpha() == 255 && c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                    sum += x;
                    ++count;
                }
        return count > 0 ? sum / count : -1.0;
    };
    QImage expected(button.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(expected.rect()), Colours::blue9.color());
        Icon{IconDrawing::close(), 16, true}.paint(painter, QRectF(4, 6, 16, 16), Colours::onFill.color());
    }
    EXPECT_NEAR(inkMiddle(drawn), inkMiddle(expected), 0.25);
}

} // namespace
} // namespace roza

namespace roza {
namespace {

using SettingsRowFlashTest = SettingsPaneFixture;

// A row after the first stands 1 higher than the first: its rule is a line of its own over the body's
// 12-point inset, not painted inside it.
TEST_F(SettingsRowFlashTest, ARuleAddsItsPointAboveTheRowsInset) {
    SettingsRow::Options first, next;
    first.first = true;
    const auto heightOf = [&](const SettingsRow::Options& options) {
        SettingsRow row(model.get(), "Open at login", options, nullptr);
        row.resize(500, row.sizeHint().height());
        return row.sizeHint().height();
    };
    EXPECT_EQ(heightOf(next), heightOf(first) + 1);
}

// A found setting's row flashes in over 0.2 s on the glide curve, quick at first, where it had eased
// out on a cubic; a row that is not the one found stays dark. The flash moves nothing, so it fades the
// same under Reduce Motion, where it had lit at once; and it fades out again the same way.
TEST_F(SettingsRowFlashTest, AFoundRowFlashesInOverAFifthOfASecondOnTheGlideCurve) {
    for (const bool reduced : {false, true}) {
        IllustrationView::setReduceMotion(reduced);
        SettingsRow::Options found, other;
        found.anchor = "cloudBackup";
        other.anchor = "cloudNow";
        SettingsRow row(model.get(), "Cloud backup", found, nullptr);
        SettingsRow beside(model.get(), "Back up now", other, nullptr);
        model->reveal("cloudBackup", true);
        EXPECT_EQ(row.highlightOpacity(), 0) << "reduce motion " << reduced;
        FrameClock::advance(0.1);
        const TimingCurve glide{0.22, 1, 0.36, 1};
        EXPECT_NEAR(row.highlightOpacity(), glide.at(0.5), 1e-9) << "reduce motion " << reduced;
        FrameClock::advance(0.1);
        EXPECT_EQ(row.highlightOpacity(), 1);
        EXPECT_EQ(beside.highlightOpacity(), 0);
        // The model lets go of the found row 1.2 s after it lit: halfway out 0.1 s later.
        KitTimers::advance(1.1);
        EXPECT_NEAR(row.highlightOpacity(), 1 - glide.at(0.5), 1e-9) << "reduce motion " << reduced;
        FrameClock::advance(0.1);
        EXPECT_EQ(row.highlightOpacity(), 0);
    }
    IllustrationView::setReduceMotion(false);
}

} // namespace
} // namespace roza
