/*
 * Checks the walk that lists what a view shows, as entries of kind, name and value. A sample view
 * mixes ordinary widgets, a widget that paints its own rows, a hidden label and one outside the
 * bounds. The walk runs once on the view unshown and once on screen beside another window, and
 * must find the same visible content each time.
 */
#include "kit/SnapshotShows.h"

#include "kit/PaintedParts.h"
#include "support/QtApp.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace roza {
namespace {

using ShownEntries::Shown;

bool shownHeld(const std::vector<Shown>& held, const Shown& element) {
    return std::find(held.begin(), held.end(), element) != held.end();
}

// Matches by name whatever the kind or value, so an unwanted element can't slip through by being
// listed under another kind.
bool shownNameHeld(const std::vector<Shown>& held, const std::string& name) {
    return std::any_of(held.begin(), held.end(), [&](const Shown& element) { return element.name == name; });
}

// A view of a title, a button, a field with typed words, a painted row, a hidden label and a label laid
// out below the view's bottom edge.
struct ShowsView {
    // The view owns the widgets made below through Qt's parent link, so none of them is deleted by
    // hand.
    std::unique_ptr<QWidget> view = std::make_unique<QWidget>();
    ShowsView() {
        view->resize(300, 200);
        (new QLabel(QStringLiteral("Sync this library"), view.get()))->setGeometry(10, 10, 200, 20);
        (new QPushButton(QStringLiteral("Close"), view.get()))->setGeometry(10, 40, 80, 24);
        auto* field = new QLineEdit(view.get());
        // The accessible name and the typed words are set apart because the walk reports them
        // apart: Search as the name, poster as the value.
        field->setAccessibleName(QStringLiteral("Search"));
        field->setText(QStringLiteral("poster"));
        field->setGeometry(10, 70, 120, 24);
        auto* painted = new QWidget(view.get());
        painted->setGeometry(10, 100, 200, 40);
        // The row is no widget, so it can be found just through the accessible parts the painter
        // exposes. The walk has to report both the list and the item in it.
        PaintedParts::expose(painted, QAccessible::List, QStringLiteral("Places"), [] {
            PaintedPart row;
            row.id = "nextcloud";
            row.name = QStringLiteral("Nextcloud");
            row.role = QAccessible::ListItem;
            row.frame = QRectF(0, 0, 200, 20);
            return std::vector<PaintedPart>{row};
        });
        auto* hidden = new QLabel(QStringLiteral("Secret"), view.get());
        hidden->setGeometry(10, 150, 100, 20);
        // Hidden explicitly: in a view that was never shown, no child is visible on screen, so the
        // walk must tell this label from those that merely wait for their parent.
        hidden->hide();
        (new QLabel(QStringLiteral("Below"), view.get()))->setGeometry(10, 500, 100, 20);
    }
};

TEST(SnapshotShowsTest, AViewDrawnOffTheScreenShowsItsShownWidgetsAndTheirPainted) {
    qtApp();
    ShowsView sample; // never shown: drawn to a picture as the kit's stills are
    const std::vector<Shown> held = SnapshotShows::walk(sample.view.get());
    EXPECT_TRUE(shownHeld(held, {"text", "Sync this library", ""}));
    EXPECT_TRUE(shownHeld(held, {"button", "Close", ""}));
    EXPECT_TRUE(shownHeld(held, {"field", "Search", "poster"}));
    EXPECT_TRUE(shownHeld(held, {"list", "Places", ""}));
    EXPECT_TRUE(shownHeld(held, {"item", "Nextcloud", ""}));
    EXPECT_FALSE(shownNameHeld(held, "Secret"));                                      // hidden
    EXPECT_FALSE(shownNameHeld(held, "Below"));                                       // outside the picture
    EXPECT_EQ(std::count(held.begin(), held.end(), Shown{"button", "Close", ""}), 1); // once, however reached
}

TEST(SnapshotShowsTest, AShownWindowShowsTheSameAndNothingOfAnotherWindow) {
    qtApp();
    ShowsView sample;
    // Set before show, where it takes effect, so the test window doesn't take the focus.
    sample.view->setAttribute(Qt::WA_ShowWithoutActivating);
    sample.view->show();
    QWidget other;
    (new QLabel(QStringLiteral("Elsewhere"), &other))->setGeometry(0, 0, 100, 20);
    other.show();
    const std::vector<Shown> held = SnapshotShows::walk(sample.view.get());
    EXPECT_TRUE(shownHeld(held, {"item", "Nextcloud", ""}));
    EXPECT_TRUE(shownHeld(held, {"button", "Close", ""}));
    EXPECT_FALSE(shownNameHeld(held, "Secret"));
    EXPECT_FALSE(shownNameHeld(held, "Below"));
    EXPECT_FALSE(shownNameHeld(held, "Elsewhere"));
    // A null view is allowed and gives an empty list.
    EXPECT_TRUE(SnapshotShows::walk(nullptr).empty());
}

} // namespace
} // namespace roza
