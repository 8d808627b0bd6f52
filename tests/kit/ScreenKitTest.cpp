#include "kit/ScreenKit.h"
#include "desktop/OpenInBrowser.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/dialogs/Dialogs.h"
#include "support/KitClock.h"
#include "support/QtApp.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace roza;

namespace {

using Kind = ScreenButtonStyle::Kind;

ScreenButtonStyle style(Kind kind, bool bare = false) {
    ScreenButtonStyle s;
    s.kind = kind;
    s.bare = bare;
    return s;
}

// The fill by kind and state: pressed before hovered, nothing for a resting or bare ghost, and a
// disabled button shows its rest colours whatever the pointer does.
TEST(ScreenButtonStyleTest, FillByKindAndState) {
    struct Case {
        Kind kind;
        bool bare, hovered, pressed, enabled;
        const ColourToken* fill;
    };
    const std::vector<Case> cases = {
        {Kind::primary, false, false, false, true, &Colours::blue9},
        {Kind::primary, false, true, false, true, &Colours::blue10},
        {Kind::primary, false, true, true, true, &Colours::blue11},
        {Kind::primary, true, true, false, true, &Colours::blue10}, // a bare primary keeps its fills
        {Kind::primary, false, true, true, false, &Colours::blue9},
        {Kind::secondary, false, false, false, true, &Colours::fillRest},
        {Kind::secondary, false, true, false, true, &Colours::fillHover},
        {Kind::secondary, false, false, true, true, &Colours::fillPressed},
        {Kind::ghost, false, false, false, true, nullptr},
        {Kind::ghost, false, true, false, true, &Colours::fillHover},
        {Kind::ghost, false, true, true, true, &Colours::fillPressed},
        {Kind::ghost, true, true, true, true, nullptr},
        {Kind::ghost, false, true, true, false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(style(c.kind, c.bare).fill(c.hovered, c.pressed, c.enabled), c.fill)
            << int(c.kind) << c.bare << c.hovered << c.pressed << c.enabled;
}

TEST(ScreenButtonStyleTest, LabelColoursAndRadius) {
    EXPECT_EQ(&style(Kind::primary).label(true, true), &Colours::onFill);
    EXPECT_EQ(&style(Kind::secondary).label(true, true), &Colours::gray12);
    EXPECT_EQ(&style(Kind::ghost).label(false, true), &Colours::gray11);
    EXPECT_EQ(&style(Kind::ghost).label(true, true), &Colours::gray12);
    const ScreenButtonStyle skip = ScreenButtonStyle::skipLink();
    EXPECT_EQ(&skip.label(false, true), &Colours::gray10);
    EXPECT_EQ(&skip.label(true, true), &Colours::gray11);
    ScreenButtonStyle s;
    s.height = 36;
    for (auto [corner, radius] : std::vector<std::pair<double, double>>{{999, 18}, {0, 0}, {6, 6}}) {
        s.corner = corner;
        EXPECT_EQ(s.radius(), radius);
    }
}

TEST(ScreenButtonStyleTest, AGhostButtonTakesClicksOverItsWholeShape) {
    qtApp();
    ScreenButton button("Skip for now", ScreenButtonStyle::skipLink());
    button.resize(button.sizeHint());
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.click();
    EXPECT_EQ(clicks, 1);
    ScreenButton arrow("Continue", ScreenButtonStyle::primaryCapsule());
    const int plain = arrow.sizeHint().width();
    arrow.setArrow(true);
    EXPECT_EQ(arrow.sizeHint().width(), plain + 12 + 18 - 4);
}

TEST(ScreenKitTest, BottomRoundedRectangleRoundsOnlyTheBottom) {
    const QPainterPath path = bottomRoundedRectangle(QRectF(0, 0, 100, 30), 20);
    EXPECT_TRUE(path.contains(QPointF(0.5, 0.5))) << "square top corners";
    EXPECT_TRUE(path.contains(QPointF(99.5, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 29.5))) << "a radius of 15 at the bottom";
    EXPECT_TRUE(bottomRoundedRectangle(QRectF(0, 0, 100, 30), 0).contains(QPointF(0.5, 29.5)));

    // A card's bottom bar follows the card's continuous corners exactly: nothing of the bar shows
    // outside the card, and nothing of the card's foot is left unfilled.
    const QRectF card(0, 0, 420, 336), bar(0, 336 - 52, 420, 52);
    const QPainterPath foot = bottomRoundedRectangle(bar, 16), shape = Shapes::continuousRect(card, 16);
    for (double x = 0.25; x < 30; x += 0.5)
        for (double y = bar.bottom() - 30; y < bar.bottom(); y += 0.5)
            for (const QPointF at : {QPointF(x, y), QPointF(card.right() - x, y)})
                ASSERT_EQ(foot.contains(at), shape.contains(at)) << at.x() << ", " << at.y();
}

} // namespace

namespace {

TEST(FillFieldTest, FocusWinsOverHoverAndReturnSubmitsOnce) {
    qtApp();
    const FillField::Fills fills;
    const auto same = [](const ColourToken& a, const ColourToken& b) {
        return a.light() == b.light() && a.dark() == b.dark();
    };
    EXPECT_TRUE(same(FillField::fillFor(fills, true, 1), Colours::fieldFill));
    EXPECT_TRUE(same(FillField::fillFor(fills, true, 0.5), Colours::fieldFill)) << "focus is not eased";
    EXPECT_TRUE(same(FillField::fillFor(fills, false, 1), Colours::fillHover));
    EXPECT_TRUE(same(FillField::fillFor(fills, false, 0), Colours::fillRest));
    EXPECT_TRUE(same(FillField::fillFor(fills, false, 0.5), mixed(Colours::fillRest, Colours::fillHover, 0.5)));
    int submits = 0;
    FillField field("Paste a link", 36, TextStyle::body, fills, 8, false, &IconDrawing::folder(), [&] { ++submits; });
    field.setText("https://example.com");
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(field.field(), &typed);
    EXPECT_EQ(submits, 0) << "typing does not submit";
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(field.field(), &enter);
    EXPECT_EQ(submits, 1);
    int closes = 0;
    SheetCloseMark mark([&] { ++closes; });
    EXPECT_EQ(mark.accessibleName(), "Close");
    EXPECT_EQ(mark.focusPolicy(), Qt::NoFocus);
    mark.click();
    EXPECT_EQ(closes, 1);
}

} // namespace

namespace {

// A wrapping text's height as wrapping it at the width gives: the measure a text that fits on one
// line skips.
int wrappedHeight(const TextStyle& style, const QString& text, int width) {
    const QFontMetricsF metrics(style.font());
    const QRectF bound = metrics.boundingRect(QRectF(0, 0, width, 100000), Qt::TextWordWrap, text);
    const int lines = std::max(1, int(std::lround(bound.height() / metrics.lineSpacing())));
    return int(std::ceil(lines * style.lineHeight));
}

} // namespace

// A text that fits on one line is given one line's height without being wrapped; at widths about
// its own width, at narrower ones, and for texts with breaks of their own or letters of other faces,
// the height is the one wrapping finds.
TEST(ScreenTextTest, HeightIsWhatWrappingGivesAtWidthsAboutTheText) {
    qtApp();
    const QStringList texts{QStringLiteral("In sync"),
                            QStringLiteral("MacBook Air saw your last change 2 minutes ago."),
                            QStringLiteral("Two  spaces and a trailing one "),
                            QStringLiteral("A first line\nand a second"),
                            QStringLiteral("Caf\u00e9 \u2014 \u201cquoted\u201d \u2026"),
                            QStringLiteral("\u540c\u671f\u3057\u3066\u3044\u307e\u3059 \U0001F600"),
                            QStringLiteral("Averyveryverylongwordwithnobreaks")};
    for (const TextStyle* style : {&TextStyle::body, &TextStyle::caption}) {
        for (const QString& text : texts) {
            const int advance = int(std::ceil(QFontMetricsF(style->font()).horizontalAdvance(text)));
            for (const int width : {1, 40, advance / 2, advance - 2, advance - 1, advance, advance + 1, advance + 2,
                                    advance + 40, 2000}) {
                ScreenText screen(text, *style, Colours::gray12);
                EXPECT_EQ(screen.heightForWidth(width), wrappedHeight(*style, text, std::max(1, width)))
                    << text.toStdString() << " at " << width;
            }
        }
    }
}

// What is drawn is what is measured: at the height it asks for at a width, a text draws as many lines
// as that height holds, and they hold all its letters, its own breaks and scripts without spaces too;
// given a height of one line less, its last line is not drawn.
TEST(ScreenTextTest, TheLinesDrawnAreTheLinesMeasured) {
    qtApp();
    const QStringList texts{
        QStringLiteral("MacBook Air saw your last change 2 minutes ago."), QStringLiteral("A first line\nand a second"),
        QStringLiteral("Caf\u00e9 \u2014 \u201cquoted\u201d \u2026 and more words after it"),
        QStringLiteral("\u540c\u671f\u3057\u3066\u3044\u307e\u3059\u540c\u671f\u3057\u3066 \U0001F600"),
        QStringLiteral("The shelf and the drop spot follow drags from other apps on X11 only: a Wayland "
                       "session lets no app watch the pointer.")};
    QWidget holder;
    for (const TextStyle* style : {&TextStyle::body, &TextStyle::caption}) {
        for (const QString& text : texts) {
            const int advance = int(std::ceil(QFontMetricsF(style->font()).horizontalAdvance(text)));
            for (const int width : {std::max(120, advance / 3), std::max(120, advance / 2), advance - 1, advance + 1}) {
                ScreenText screen(text, *style, Colours::gray12, &holder);
                const int height = screen.heightForWidth(width);
                holder.resize(width, height);
                screen.setGeometry(0, 0, width, height);
                EXPECT_EQ(int(std::ceil(double(screen.drawnLines().size()) * style->lineHeight)), height)
                    << text.toStdString() << " at " << width;
                EXPECT_TRUE(screen.drawnWhole())
                    << text.toStdString() << " at " << width << ": " << screen.drawnLines().join(" | ").toStdString();
                if (height > int(std::ceil(style->lineHeight))) {
                    screen.setGeometry(0, 0, width, height - int(std::ceil(style->lineHeight)));
                    EXPECT_FALSE(screen.drawnWhole()) << text.toStdString() << " at " << width;
                }
            }
        }
    }
}

// In a layout, a wrapping text is given the height of its lines at the width it is given, though its
// row holds it to its height (a fixed one): a note under a heading once kept one line of two.
TEST(ScreenTextTest, ALayoutGivesAWrappingTextTheHeightOfItsLines) {
    qtApp();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    row->addSpacing(24);
    auto* note = new ScreenText(QStringLiteral("A Wayland session lets no app place its windows: notifications hang "
                                               "from the top of Roza's window."),
                                TextStyle::caption, Colours::gray10);
    row->addWidget(note, 1);
    column->addLayout(row);
    auto* head = new ScreenText(QStringLiteral("Drag anything to the spot that opens at the top of the screen. Pick "
                                               "how the drop spot looks."),
                                TextStyle::bodyLarge, Colours::gray10);
    column->addWidget(head);
    column->addStretch(1);
    for (const int width : {260, 420, 700}) {
        window.resize(width, 600);
        window.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (const ScreenText* text : {note, head}) {
            EXPECT_EQ(text->height(), text->heightForWidth(text->width()))
                << text->text().toStdString() << " at " << width;
            EXPECT_TRUE(text->drawnWhole()) << text->drawnLines().join(" | ").toStdString() << " at " << width;
        }
    }
}

// A new text is measured afresh: the one-line answer of the text before is not kept for it.
TEST(ScreenTextTest, ANewTextIsMeasuredAfresh) {
    qtApp();
    ScreenText screen(QStringLiteral("Short"), TextStyle::caption, Colours::gray10);
    const int width = 120;
    const int oneLine = screen.heightForWidth(width);
    const QString longer = QStringLiteral("This computer stops syncing. The library stays here as it is.");
    screen.setText(longer);
    EXPECT_EQ(screen.heightForWidth(width), wrappedHeight(TextStyle::caption, longer, width));
    EXPECT_GT(screen.heightForWidth(width), oneLine);
    EXPECT_GT(screen.sizeHint().width(), width);
    screen.setText(QStringLiteral("Short"));
    EXPECT_EQ(screen.heightForWidth(width), oneLine);
    EXPECT_LT(screen.sizeHint().width(), width);
}

namespace {

class ScreenHoverTest : public KitMotionTest {
protected:
    static void enter(QWidget& widget, QPointF at) {
        QEnterEvent event(at, at, at);
        QApplication::sendEvent(&widget, &event);
    }
    static void leave(QWidget& widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    }
};

// A button's hover look and a field's hover fill ease in and out over 0.08 s on the glide curve, from
// where they had got to; the pointer in a capsule's corner, outside its shape, lights nothing. The
// button's look and the field's fill are changes of colour and ease under Reduce Motion too.
TEST_F(ScreenHoverTest, TheHoverLookEasesInAndOutOverAnEighthOfASecond) {
    const TimingCurve glide{0.22, 1, 0.36, 1};
    ScreenButton button("Continue", ScreenButtonStyle::primaryCapsule());
    button.resize(button.sizeHint());
    FillField field("Paste a link", 36, TextStyle::body, FillField::Fills{}, 8, false, nullptr, {});
    field.resize(200, 36);
    enter(button, QPointF(1, 1));
    EXPECT_FALSE(button.hovered()) << "the capsule's corner";
    const QPointF middle = QRectF(button.rect()).center();
    // A change of fill moves nothing: under Reduce Motion it eases the same.
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        for (QWidget* widget : {static_cast<QWidget*>(&button), static_cast<QWidget*>(&field)}) {
            const auto lit = [&] { return widget == &button ? button.hoverFraction() : field.hoverFraction(); };
            enter(*widget, middle);
            EXPECT_EQ(lit(), 0);
            FrameClock::advance(0.04);
            EXPECT_NEAR(lit(), glide.at(0.5), 1e-9) << reduce;
            FrameClock::advance(0.04);
            EXPECT_EQ(lit(), 1);
            leave(*widget);
            FrameClock::advance(0.02);
            EXPECT_NEAR(lit(), 1 - glide.at(0.25), 1e-9) << reduce;
            FrameClock::advance(0.1);
            EXPECT_EQ(lit(), 0);
        }
    }
}

// The arrow moves by its shift alone: the title stays and the button keeps its size.
TEST_F(ScreenHoverTest, TheArrowsShiftMovesOnlyTheGlyph) {
    const auto drawn = [](double shift) {
        ScreenButton button("Continue", ScreenButtonStyle::primaryCapsule());
        button.setArrow(true, shift);
        button.resize(button.sizeHint());
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button.render(&image);
        return std::pair{button.sizeHint(), image};
    };
    const auto [still, at] = drawn(0);
    const auto [moved, shifted] = drawn(3);
    EXPECT_EQ(still, moved);
    EXPECT_NE(at, shifted);
    // The title's half is untouched.
    EXPECT_EQ(at.copy(0, 0, at.width() / 2, at.height()), shifted.copy(0, 0, at.width() / 2, at.height()));
}

} // namespace

namespace {

// A line of parts, some links: only a part whose address parses is one, in its colour, its pointing
// hand and where a click opens it alike.
TEST(LinkedLineTest, OnlyAPartWithAnAddressThatParsesIsALink) {
    qtApp();
    static constexpr ColourToken plain({0, 0, 0, 1}, {0, 0, 0, 1});
    static constexpr ColourToken link({1, 0, 0, 1}, {1, 0, 0, 1});
    LinkedLine line({{"See ", std::nullopt},
                     {"Terms", QStringLiteral("https://example.com/terms")},
                     {" and ", std::nullopt},
                     {"Privacy", QStringLiteral("https://exa mple.com/privacy")},
                     {" or ", std::nullopt},
                     {"Mail", QStringLiteral("mailto:hello@example.com")}},
                    TextStyle::body, plain, link);
    line.resize(line.sizeHint() + QSize(40, 0));
    EXPECT_FALSE(line.isLink(0));
    EXPECT_TRUE(line.isLink(1));
    EXPECT_FALSE(line.isLink(3)) << "an address that does not parse leaves its part plain";
    EXPECT_TRUE(line.isLink(5));
    const auto rects = line.partRects();
    // The red of the links shows only over the link parts.
    const QImage drawn = line.grab().toImage();
    const auto reddest = [&](const QRectF& rect) {
        int most = 0;
        for (int y = int(rect.top()); y < int(rect.bottom()); ++y)
            for (int x = int(rect.left()); x < int(rect.right()); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                most = std::max(most, c.red() - std::max(c.green(), c.blue()));
            }
        return most;
    };
    EXPECT_GT(reddest(rects[1]), 100);
    EXPECT_LT(reddest(rects[3]), 20);
    const auto move = [&](const QPointF& at) {
        QMouseEvent moved(QEvent::MouseMove, at, line.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&line, &moved);
        return line.cursor().shape();
    };
    EXPECT_EQ(move(rects[1].center()), Qt::PointingHandCursor);
    EXPECT_EQ(move(rects[3].center()), Qt::ArrowCursor) << "no hand over a part that is not a link";
    EXPECT_EQ(move(rects[0].center()), Qt::ArrowCursor);
    // What a click would open.
    EXPECT_EQ(line.linkAt(rects[1].center()), std::optional<int>(1));
    EXPECT_EQ(line.linkAt(rects[5].center()), std::optional<int>(5));
    EXPECT_FALSE(line.linkAt(rects[3].center()));
    EXPECT_FALSE(line.linkAt(rects[2].center()));
}

} // namespace

namespace {

// With no browser to take it, a click on a link says so and gives the address, and "Copy address"
// puts it on the clipboard; where a browser takes it, nothing is asked.
TEST(LinkedLineTest, ALinkNoBrowserTakesSaysSoAndOffersItsAddress) {
    qtApp();
    static constexpr ColourToken plain({0, 0, 0, 1}, {0, 0, 0, 1});
    LinkedLine line(
        {{"By continuing, you agree to the ", std::nullopt}, {"Terms", QStringLiteral("https://example.com/terms")}},
        TextStyle::body, plain, plain);
    line.resize(line.sizeHint() + QSize(40, 0));
    const QPointF terms = line.partRects()[1].center();
    const auto click = [&] {
        QMouseEvent released(QEvent::MouseButtonRelease, terms, line.mapToGlobal(terms), Qt::LeftButton, Qt::NoButton,
                             {});
        QCoreApplication::sendEvent(&line, &released);
    };
    std::vector<std::string> opened;
    bool browser = false;
    browserInterceptor = [&](const std::string& address) {
        opened.push_back(address);
        return browser;
    };
    std::vector<Dialogs::AlertText> asked;
    Dialogs::alertInterceptor = [&](const Dialogs::AlertText& alert) {
        asked.push_back(alert);
        return true; // "Copy address"
    };
    QGuiApplication::clipboard()->clear();
    click();
    ASSERT_EQ(opened, std::vector<std::string>{"https://example.com/terms"});
    ASSERT_TRUE(spinUntil([&] { return !asked.empty(); })) << "the click ended in nothing";
    EXPECT_EQ(asked[0].message.toStdString(), "Couldn't open that link");
    EXPECT_NE(asked[0].informative.toStdString().find("https://example.com/terms"), std::string::npos);
    EXPECT_EQ(asked[0].first.toStdString(), "Copy address");
    EXPECT_EQ(asked[0].second.toStdString(), "Close");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "https://example.com/terms");

    browser = true;
    click();
    spinFor(100);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(asked.size(), 1u) << "a browser took it, yet a dialog asked";
    browserInterceptor = nullptr;
    Dialogs::alertInterceptor = nullptr;
}

} // namespace
