#include "app/ApplicationHide.h"

#include "support/QtApp.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

// The hide minimises every shown window of the program but a pop-up and one already minimised, and
// showing again brings back exactly those it took.
TEST(ApplicationHide, minimisesTheShownWindowsAndBringsThemBack) {
    qtApp();
    QWidget library(nullptr, Qt::Window), settings(nullptr, Qt::Window), popup(nullptr, Qt::Popup),
        put(nullptr, Qt::Window);
    for (QWidget* window : {&library, &settings, &popup, &put}) {
        window->resize(200, 100);
        window->show();
    }
    put.showMinimized();
    ApplicationHide::hide();
    EXPECT_TRUE(spinUntil([&] { return library.isMinimized() && settings.isMinimized(); }));
    EXPECT_FALSE(popup.isMinimized());
    ApplicationHide::showWithoutActivating();
    EXPECT_TRUE(spinUntil([&] { return !library.isMinimized() && !settings.isMinimized(); }));
    EXPECT_TRUE(library.isVisible());
    EXPECT_TRUE(settings.isVisible());
    // The window minimised before the hide stays so.
    EXPECT_TRUE(put.isMinimized());
}

} // namespace
} // namespace roza
