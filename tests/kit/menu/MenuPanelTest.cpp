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
