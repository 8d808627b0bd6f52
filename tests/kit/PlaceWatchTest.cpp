#include "kit/PlaceWatch.h"
#include "support/QtApp.h"
#include "support/ScrollColumn.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

// A field in a scrolling column hears of every move of the column, and of its own; after it is put
// under another parent it follows the new chain and no longer the old one.
TEST(PlaceWatchTest, AFieldHearsOfEveryMoveOfItsAncestorsUpToTheTop) {
    qtApp();
    QWidget window;
    window.resize(400, 300);
    auto* content = new QWidget(&window);
    content->setGeometry(0, 0, 400, 300);
    const test::ScrollColumn panel = test::scrollColumn(content, {0, 0, 200, 200}, {200, 1000});
    auto* field = new QWidget(panel.column);
    field->setGeometry(10, 500, 100, 24);
    window.show();
    int told = 0;
    PlaceWatch watch([&] { ++told; });
    watch.watch(field, content);
    panel.scrollTo(300);
    EXPECT_GT(told, 0) << "the column moved";
    told = 0;
    field->move(10, 520);
    EXPECT_GT(told, 0);
    told = 0;
    content->resize(380, 280);
    EXPECT_GT(told, 0) << "the top itself is watched";
    told = 0;
    window.resize(420, 320); // above the top: no place below it changed
    EXPECT_EQ(told, 0);
    // Put under another parent, it follows the new chain.
    auto* other = new QWidget(content);
    other->setGeometry(200, 0, 200, 300);
    other->show();
    field->setParent(other);
    field->show();
    told = 0;
    panel.scrollTo(0);
    EXPECT_EQ(told, 0) << "the old column is no longer followed";
    other->move(190, 10);
    EXPECT_GT(told, 0);
}

// Without a top, a button follows its chain up to its window but not the window's own moves; made
// without a parent, it starts following once it has one.
TEST(PlaceWatchTest, WithoutATopTheChainEndsBelowTheWindow) {
    qtApp();
    QWidget window;
    auto* bar = new QWidget(&window);
    window.show();
    int told = 0;
    auto* button = new QWidget;
    PlaceWatch watch([&] { ++told; }, button);
    watch.watch(button);
    button->setParent(bar);
    EXPECT_GT(told, 0);
    button->show();
    told = 0;
    bar->move(5, 5);
    EXPECT_GT(told, 0);
    told = 0;
    window.move(50, 60);
    EXPECT_EQ(told, 0);
}

} // namespace
} // namespace roza
