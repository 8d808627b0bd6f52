#include "kit/menu/MenuPanel.h"

#include "kit/design/Appearance.h"
#include "kit/design/SurfaceRecord.h"
#include "support/QtApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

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

} // namespace
} // namespace roza
