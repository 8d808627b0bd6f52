#include "kit/OverlayStack.h"
#include "support/KitClock.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

// The window's children from the bottom up.
std::vector<QWidget*> stacking(QWidget& window) {
    std::vector<QWidget*> order;
    for (QObject* child : window.children())
        if (auto* widget = qobject_cast<QWidget*>(child)) order.push_back(widget);
    return order;
}

TEST(OverlayStack, LayersStackByLevelAboveTheContent) {
    qtApp();
    QWidget window;
    auto* content = new QWidget(&window);
    auto* tooltip = new QWidget;
    OverlayStack::place(tooltip, &window, OverlayStack::Level::tooltip);
    auto* menu = new QWidget;
    OverlayStack::place(menu, &window, OverlayStack::Level::menus);
    auto* flyout = new QWidget;
    OverlayStack::place(flyout, &window, OverlayStack::Level::menus);
    auto* dialog = new QWidget(&window);
    OverlayStack::place(dialog, &window, OverlayStack::Level::modal);
    // Content the window adds later still lies under every layer once a layer is placed.
    auto* late = new QWidget(&window);
    auto* welcome = new QWidget;
    OverlayStack::place(welcome, &window, OverlayStack::Level::welcome);
    auto* toasts = new QWidget;
    OverlayStack::place(toasts, &window, OverlayStack::Level::toasts);
    // The first start's welcome covers the toasts too.
    EXPECT_EQ(stacking(window), (std::vector<QWidget*>{content, late, toasts, welcome, dialog, menu, flyout, tooltip}));
    EXPECT_EQ(OverlayStack::levelOf(menu), 101);
    EXPECT_EQ(OverlayStack::levelOf(content), -1);
    EXPECT_EQ(tooltip->parentWidget(), &window);
    // Placing a layer again brings it to the top of its equals.
    OverlayStack::place(menu, &window, OverlayStack::Level::menus);
    EXPECT_EQ(stacking(window), (std::vector<QWidget*>{content, late, toasts, welcome, dialog, flyout, menu, tooltip}));
}

// A layer shown again comes up the newest of its equals and in its level's place, over a child added
// since, without a restack of its own; a sheet opened over a dialog lies over it, and the other way.
TEST(OverlayStack, AShownLayerComesUpInItsPlaceTheNewestOfItsEquals) {
    qtApp();
    QWidget window;
    auto* dialog = new QWidget;
    OverlayStack::place(dialog, &window, OverlayStack::Level::modal);
    auto* sheet = new QWidget;
    OverlayStack::place(sheet, &window, OverlayStack::Level::modal);
    auto* toasts = new QWidget;
    OverlayStack::place(toasts, &window, OverlayStack::Level::toasts);
    toasts->hide();
    auto* late = new QWidget(&window); // over every layer until a restack
    OverlayStack::show(toasts);
    EXPECT_EQ(stacking(window), (std::vector<QWidget*>{late, toasts, dialog, sheet}));
    dialog->hide();
    OverlayStack::show(dialog);
    EXPECT_EQ(stacking(window), (std::vector<QWidget*>{late, toasts, sheet, dialog}));
    // Shown while it shows, a layer stays where it is among its equals.
    OverlayStack::show(sheet);
    EXPECT_EQ(stacking(window), (std::vector<QWidget*>{late, toasts, sheet, dialog}));
}

} // namespace
} // namespace roza
