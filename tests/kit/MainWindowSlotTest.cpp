#include "kit/MainWindowSlot.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <limits>

namespace roza {
namespace {

// A size asked of the main window is its content's, under the menu row; a window that is not the
// main one is given the size whole.
TEST(MainWindowSlot, ASizeForTheContentLeavesTheMenuRowAbove) {
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* content = new QWidget;
    window.setCentralWidget(content);
    window.resize(700, 500);
    window.show();
    QApplication::processEvents();
    MainWindowSlot::set(&window, content);
    const int menuRow = window.height() - content->height();
    ASSERT_GT(menuRow, 0);

    MainWindowSlot::sizeContent(window, QSizeF(1000.4, 640.6));
    QApplication::processEvents();
    EXPECT_EQ(content->size(), QSize(1000, 641));
    EXPECT_EQ(window.size(), QSize(1000, 641 + menuRow));

    QWidget other;
    MainWindowSlot::sizeContent(other, QSizeF(320, 200));
    EXPECT_EQ(other.size(), QSize(320, 200));
    // A size read from outside past what a widget may be is held to it.
    MainWindowSlot::sizeContent(other, QSizeF(1e300, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(other.width(), QWIDGETSIZE_MAX);
    EXPECT_EQ(other.height(), other.minimumHeight());
    MainWindowSlot::set(nullptr);
}

} // namespace
} // namespace roza
