/*
 * Checks when MenuWatch lets a card's onClose reach the handler given with it. Under a key, the
 * handler runs if its card is still the latest one there; without a key, each close runs it. The
 * tests call onClose themselves, so closes can come late, twice or after the watch is gone.
 */
#include "kit/menu/MenuWatch.h"
#include "kit/menu/MenuLevel.h"

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

// Makes a new level on each call, so the tests can tell cards apart by pointer.
std::shared_ptr<MenuLevel> card() {
    return std::make_shared<MenuLevel>(std::vector<MenuEntry>{MenuEntry(MenuItem(QStringLiteral("Row"), [] {}))}, 0,
                                       nullptr, 216, 300);
}

TEST(MenuWatchTest, OnlyTheLatestCardUnderAKeyRunsItsHandler) {
    MenuWatch watch;
    auto first = card();
    auto second = card();
    int firstRan = 0, secondRan = 0;
    watch.watch(first, QStringLiteral("toolbar"), [&] { ++firstRan; });
    watch.watch(second, QStringLiteral("toolbar"), [&] { ++secondRan; });
    EXPECT_EQ(watch.latest(QStringLiteral("toolbar")), second);
    // The first card closes late: the newer card keeps the key and the old handler stays quiet.
    first->onClose();
    EXPECT_EQ(firstRan, 0);
    EXPECT_EQ(watch.latest(QStringLiteral("toolbar")), second);
    second->onClose();
    EXPECT_EQ(secondRan, 1);
    // The latest card's close also frees its key.
    EXPECT_EQ(watch.latest(QStringLiteral("toolbar")), nullptr);
    // Keys do not disturb each other.
    auto backup = card();
    int backupRan = 0;
    watch.watch(backup, QStringLiteral("backup"), [&] { ++backupRan; });
    watch.watch(card(), QStringLiteral("sidebar.boards"), [] {});
    backup->onClose();
    EXPECT_EQ(backupRan, 1);
}

TEST(MenuWatchTest, WithoutAKeyTheHandlerIsTheClose) {
    MenuWatch watch;
    auto level = card();
    int ran = 0;
    watch.watch(level, std::nullopt, [&] { ++ran; });
    level->onClose();
    level->onClose();
    EXPECT_EQ(ran, 2);
}

TEST(MenuWatchTest, AHandlerOutlivingItsWatchDoesNothing) {
    auto level = card();
    int ran = 0;
    {
        // The level outlives this scope and keeps its onClose, which must therefore cope with the
        // watch being destroyed.
        MenuWatch watch;
        watch.watch(level, QStringLiteral("toolbar"), [&] { ++ran; });
    }
    level->onClose();
    EXPECT_EQ(ran, 0);
}

} // namespace
} // namespace roza
