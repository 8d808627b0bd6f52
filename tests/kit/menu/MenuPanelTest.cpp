#include "kit/menu/MenuPanel.h"

#include "kit/design/Appearance.h"
#include "kit/design/Illustration.h"
#include "kit/design/SurfaceRecord.h"
#include "support/KitClock.h"
#include "support/QtApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace roza {
namespace {

// The card's glass blurs the window under the card, across the whole card, cut to its corners.
TEST(MenuPanelTest, TheCardBlursTheWindowUnderIt) {
    qtApp();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    auto level = std::make_shared<MenuLevel>(std::vector<MenuEntry>{}, 0, nullptr, 216, 300);
    level->cardFrame = QRectF(window.mapToGlobal(QPoint(80, 60)), QSizeF(216, 80));
    level->setShown(true, MenuLevel::glide, 0);
    MenuPanel panel(level, &window);
    panel.place();

    const DesignSystem::GlassBackdrop backdrop = panel.backdrop();
    EXPECT_EQ(backdrop.source, &window);
    EXPECT_EQ(backdrop.rectInSource, QRectF(80, 60, 216, 80));

    DrawingAppearance light(Appearance::light);
    QImage picture(panel.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    SurfaceRecord record;
    {
        SurfaceRecord::Scope scope(record);
        panel.render(&picture);
    }
    ASSERT_EQ(record.backdrops.size(), 1u);
    EXPECT_TRUE(record.backdrops[0].sampled);
    EXPECT_EQ(record.backdrops[0].size, QSizeF(216, 80));
    EXPECT_EQ(record.backdrops[0].cornerRadius, 16);
    panel.orderOut();
}

// The panel's 40 points around the card hold what shows of the card's shadow, in either appearance
// and at either scale: the soft tail below the card, the longest, fades out inside the panel. At twice
// the scale in the dark its last trace runs a point or two further, at 1 or 2 of 255, which no screen
// shows over anything; the panel's outermost rows and columns carry no more than that.
TEST(MenuPanelTest, TheShadowFadesOutInsideThePanel) {
    qtApp();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(100, 100, 600, 500);
    window.show();
    auto level = std::make_shared<MenuLevel>(std::vector<MenuEntry>{}, 0, nullptr, 216, 300);
    level->cardFrame = QRectF(window.mapToGlobal(QPoint(150, 100)), QSizeF(216, 120));
    level->setShown(true, MenuLevel::glide, 0);
    MenuPanel panel(level, &window);
    panel.place();
    const QRectF card(level->cardFrame.topLeft() - QPointF(panel.mapToGlobal(QPoint())), level->cardFrame.size());
    EXPECT_EQ(card.bottom() + MenuPanel::margin, panel.height());

    constexpr int trace = 2; // of 255
    for (const Appearance appearance : {Appearance::light, Appearance::dark})
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(std::string(appearance == Appearance::dark ? "dark" : "light") + " at " +
                         std::to_string(scale));
            DrawingAppearance drawing(appearance);
            QImage picture(panel.size() * scale, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(scale);
            picture.fill(Qt::transparent);
            panel.render(&picture);
            int lowest = -1; // the lowest row with more than a trace of the shadow
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (qAlpha(picture.pixel(x, y)) > trace) lowest = y;
            EXPECT_GT(double(lowest) / scale - card.bottom(), 20) << "the tail falls well below the card";
            // The most the shadow leaves on an edge of the panel, where it would be cut.
            const auto most = [&](QPoint from, QPoint step, int count) {
                int found = 0;
                for (int i = 0; i < count; ++i) found = std::max(found, qAlpha(picture.pixel(from + i * step)));
                return found;
            };
            const int w = picture.width(), h = picture.height();
            EXPECT_LE(most({0, 0}, {1, 0}, w), trace) << "top";
            EXPECT_LE(most({0, h - 1}, {1, 0}, w), trace) << "bottom";
            EXPECT_LE(most({0, 0}, {0, 1}, h), trace) << "left";
            EXPECT_LE(most({w - 1, 0}, {0, 1}, h), trace) << "right";
        }
    panel.orderOut();
}

using MenuPanelMotionTest = KitMotionTest;

// How strongly a joined card's row stands out from the card drawn without it: the largest difference
// of any pixel, over white, of the card drawn at `now` with its row and without it.
int rowContrast(const MenuLevel& withRow, const MenuLevel& bare, double now) {
    const auto draw = [now](const MenuLevel& level) {
        QImage picture(300, 120, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        MenuPanel::paintCard(painter, level, QPointF(20, 20), now);
        return picture;
    };
    const QImage a = draw(withRow);
    const QImage b = draw(bare);
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max(
                {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// Under Reduce Motion a joined card does not unroll: it fades as a whole, its rows with it, by the
// card's opacity alone (not faded a second time by the unrolling, which would make them fade as the
// square of the card).
TEST_F(MenuPanelMotionTest, AJoinedCardUnderReduceMotionFadesItsRowsOnceWithTheCard) {
    IllustrationView::setReduceMotion(true);
    DrawingAppearance light(Appearance::light);
    const auto joined = [](std::vector<MenuEntry> entries) {
        auto level = std::make_shared<MenuLevel>(std::move(entries), 0, nullptr, 216, 300);
        level->cardFrame = QRectF(100, 100, 216, 48);
        level->tab = QRectF(100, 60, 80, 32);
        return level;
    };
    auto withRow = joined({MenuEntry(MenuItem(QStringLiteral("Copy")))});
    auto bare = joined({MenuEntry::heading(QString())});
    for (auto* level : {withRow.get(), bare.get()}) level->setShown(true, MenuLevel::glide, 0);
    const int whole = rowContrast(*withRow, *bare, FrameClock::now());
    ASSERT_GT(whole, 60);
    EXPECT_EQ(MenuPanel::unrolledAt(*withRow, FrameClock::now()), 1);

    for (auto* level : {withRow.get(), bare.get()}) level->setShown(false, MenuLevel::glide, 0.14);
    const double start = FrameClock::now();
    while (withRow->shownProgressAt(FrameClock::now()) > 0.5 && FrameClock::now() - start < 0.14)
        FrameClock::advance(0.002);
    const double shown = withRow->shownProgressAt(FrameClock::now());
    ASSERT_GT(shown, 0.3);
    ASSERT_LT(shown, 0.7);
    EXPECT_DOUBLE_EQ(MenuPanel::opacityAt(*withRow, FrameClock::now()), shown);
    const double share = double(rowContrast(*withRow, *bare, FrameClock::now())) / whole;
    EXPECT_NEAR(share, shown, 0.1) << "faded as the square of the card: " << shown * shown;
}

} // namespace
} // namespace roza
