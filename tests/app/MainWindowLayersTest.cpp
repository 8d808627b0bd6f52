// What stands over the main window. Every layer stands in its place the moment it comes up: each is
// brought up again last, the way the program brings it up, with no layout of the shell in between, and
// its stacking is then compared with that of every other layer still shown. And what a screen reader
// hears of each card that holds the keys and blocks what lies behind it, and of each control whose
// kind says what it is: a card is a modal element of its own role that holds what the keys are in, a
// control has its role and the state or value its kind names.

#include "app/MainWindow.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "boards/BoardSources.h"
#include "kit/design/Illustration.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/dialogs/RozaTickBox.h"
#include "kit/KitOverlay.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "kit/pick/PickCard.h"
#include "kit/ScreenSheet.h"
#include "kit/TitleBarButton.h"
#include "kit/Toasts.h"
#include "kit/ToastView.h"
#include "kit/Tooltips.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Channel.h"
#include "shell/LibraryShell.h"
#include "shell/ResizeHandle.h"
#include "UI/BoardImport/AddLinkCard.h"
#include "UI/BoardImport/BoardImportCardViews.h"
#include "UI/BoardImport/BoardImportDialogViews.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/FullView/QuickLookLayer.h"
#include "UI/FullView/VideoBar.h"
#include "UI/FullView/Viewer.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Palette/CommandPalette.h"
#include "UI/Palette/CommandPaletteLayer.h"
#include "UI/Screens/FeatureTour.h"
#include "UI/Screens/plain/Guides.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/ShortcutsCard.h"
#include "UI/Screens/ShortcutTrainerCard.h"
#include "UI/Screens/TipHost.h"
#include "UI/Screens/WelcomeView.h"
#include "UI/Screens/WhatsNewCard.h"
#include "UI/Settings/ChoiceControls.h"
#include "UI/Sidebar/SidebarState.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Sidebar/TagsFlyout.h"
#include "UI/Tags/TagPickerCard.h"
#include "UI/Toolbar/FilterPanel.h"
#include "UI/Toolbar/FitPill.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace roza {
namespace {

namespace fs = std::filesystem;

// The first widget under `root` of the class `Kind`, told by its C++ type (many of these views have
// no meta-object of their own, which findChild would need).
template <class Kind> Kind* layerOfKind(const QObject* root) {
    // The search covers the whole subtree but not `root` itself, and each widget is tried with a
    // dynamic_cast, so a subclass of `Kind` matches too. With several matches the first in the
    // order of findChildren wins, which need not be the one on top.
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<Kind*>(widget)) return found;
    // Callers pass this null on as the layer or element, where the ASSERT_NE in the test loops
    // stops the test.
    return nullptr;
}

// Whether `a` is drawn over `b`: of the two children of their lowest common ancestor that hold them,
// the later one in that ancestor's children lies on top; a widget inside another lies over it.
bool drawnOver(const QWidget* a, const QWidget* b) {
    // Each chain starts with the widget itself and climbs to its window, so index 0 is the widget
    // and every later entry is the parent of the one before it.
    std::vector<const QWidget*> upA, upB;
    for (const QWidget* w = a; w; w = w->parentWidget()) upA.push_back(w);
    for (const QWidget* w = b; w; w = w->parentWidget()) upB.push_back(w);
    // The first entry of upA that also occurs in upB is the lowest common ancestor. For a card in
    // the shell and a dialog's frame in the room, upA is {card, shell, room, window} and upB is
    // {frame, room, window}: the match comes at i = 2, and the shell is then compared with the
    // frame.
    for (std::size_t i = 0; i < upA.size(); ++i) {
        const auto found = std::find(upB.begin(), upB.end(), upA[i]);
        if (found == upB.end()) continue;
        // This also answers false when `a` and `b` are the same widget.
        if (i == 0) return false;              // b lies inside a
        if (found == upB.begin()) return true; // a lies inside b
        // Qt keeps a parent's children in stacking order, and raise() moves a widget to the end of
        // the list. The two returns above leave i > 0 and `found` past the beginning, so both
        // upA[i - 1] and *(found - 1) exist, and both are direct children of upA[i].
        const QObjectList& children = upA[i]->children();
        return children.indexOf(upA[i - 1]) > children.indexOf(*(found - 1));
    }
    // No common ancestor means the two widgets belong to different windows, where the order of
    // children says nothing.
    return false;
}

// One layer: its place in the order (bottom first; equal places are one level, the newest on top),
// the region it must be a child of, and how the program brings it up (answering the widget) and
// takes it down.
struct LayerRow {
    const char* name;
    // Compared with >= against the ranks of the other rows, so a layer that has just come up must
    // lie over those of its own rank as well as those below.
    int rank;
    // A function, as are `up` and `down`: the test calls it when the layer is checked, not when
    // the table is built.
    std::function<QWidget*()> region;
    // Called twice for each row, once to fill the window and once to bring the layer up again, so
    // it must work after `down`. It may answer a different widget the second time, as a dialog's
    // new frame is.
    std::function<QWidget*()> up;
    // Gets what `up` answered, read back through a QPointer, so it is null if that widget has been
    // deleted since.
    std::function<void(QWidget*)> down;
};

// Whether `outer` is `inner` or one of the elements above it.
bool elementHolds(QAccessibleInterface* outer, QAccessibleInterface* inner) {
    // Two interfaces count as the same element when they stand for the same QObject, even if the
    // pointers differ. An element with no object behind it matches by pointer alone.
    for (QAccessibleInterface* up = inner; up; up = up->parent())
        if (up == outer || (up->object() && up->object() == outer->object())) return true;
    return false;
}

// The first element under `root` (itself included) of `role` whose name starts with `name`.
QAccessibleInterface* elementNamed(QAccessibleInterface* root, QAccessible::Role role, const QString& name,
                                   int depth = 0) {
    // The depth limit ends the walk in a tree that is very deep or loops back on itself. A null
    // root is let through because elements can have null children and callers may pass the result
    // of a failed lookup.
    if (!root || depth > 40) return nullptr;
    // Only the beginning of the name has to fit, so the role does part of the telling apart:
    // "Filter" as a Grouping passes over the slider named "Filter by colour".
    if (root->role() == role && root->text(QAccessible::Name).startsWith(name)) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = elementNamed(root->child(i), role, name, depth + 1)) return found;
    return nullptr;
}

// One card or control: how it is brought up in the window (answering the element a reader finds
// it as), the role it has, whether it is modal, and what else its kind says of it.
struct HeardRow {
    const char* name;
    std::function<QAccessibleInterface*()> open;
    QAccessible::Role role;
    // Compared both ways: a card must report itself modal, and a control must not.
    bool modal;
    // Left empty where role and modality are all there is to check; the loop tests it before
    // calling, as it does `close`.
    std::function<void(QAccessibleInterface*)> more = {};
    std::function<void()> close = {};
};

// A main window in a throw-away home, past its welcome, with one picture in its library; whatever
// comes and goes does so at once (Reduce Motion).
class MainWindowLayersTest : public ::testing::Test {
protected:
    // Declared first because the initialisers below build their paths from it, and members are
    // initialised in the order of their declaration. The uuid keeps runs apart that share one temp
    // directory.
    fs::path home = fs::temp_directory_path() / ("roza-layers-" + uuidString());
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override stateVar{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override library{"ROZA_LIBRARY", std::nullopt};
    MainLoop loop;
    std::unique_ptr<MainWindow> made;

    // The steps depend on their order: the application has to exist before any widget, and the
    // preferences are on disk before the window is built, so that it starts past its welcome. The
    // library is handed to the model last, once the window is shown.
    void SetUp() override {
        qtApp();
        // By default Qt quits the application when its last window closes, and here each test
        // closes its only window.
        QApplication::setQuitOnLastWindowClosed(false);
        fs::create_directories(home / "data");
        const fs::path prefs = Channel::current().supportFolder() / "prefs.json";
        fs::create_directories(prefs.parent_path());
        writeReplacing(prefs, "{\"welcomeCompleted\": true, \"onboardingComplete\": true}");
        MainWindow::statusItemShown = nullptr;
        // A static setting that outlives the window, so TearDown puts it back to false.
        IllustrationView::setReduceMotion(true);
        made = std::make_unique<MainWindow>();
        // Large enough for the fixed places the tests use: the lowest card ends at y = 340 + 120 =
        // 460 and the menus open at x = 600.
        made->resize(1280, 860);
        made->show();
        // The item's id "a" is what both tests pass to showQuickLook. Only the lib folder is
        // created; the a.jpg that the item names is not written.
        Manifest manifest;
        LibraryItem item;
        item.id = "a";
        item.kind = "image";
        item.title = "Dusk";
        item.file = "a.jpg";
        item.width = item.height = 400;
        manifest.items.push_back(item);
        manifest.tags = {"posters"};
        fs::create_directories(home / "lib");
        made->model().setReading(LibraryReading(home / "lib", manifest, {}));
    }
    void TearDown() override {
        // The menu and the tooltip belong to shared controllers that live on after the test but
        // stand inside this window, so they are taken down while it still exists.
        MenuController::shared().closeAll(false);
        Tooltips::shared().hide();
        // The window goes before its home folder is removed and while the environment overrides,
        // which are members of the fixture, are still in force.
        made.reset();
        IllustrationView::setReduceMotion(false);
        // With an error_code, remove_all reports a failure instead of throwing, so leftovers on
        // disk do not fail the test.
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

// Every row of the table is brought up once, then each is taken down and brought up again while
// the others stay. After each return the layer is compared by drawnOver with all the others still
// shown, so a layer that fails to raise itself, or raises itself too far, is caught against every
// neighbour.
TEST_F(MainWindowLayersTest, EveryLayerStandsInItsOrderTheMomentItComesUp) {
    MainWindow& window = *made;
    LibraryShell& shell = window.shell();
    QWidget* room = window.centralWidget();
    // The item panel is open: the import cards stand at the window's corner all the same.
    window.model().setInspectorOpen(true);
    // The panel gets its width only as events run. The corner check at the end means something
    // only if the panel really takes up room on the right.
    ASSERT_TRUE(spinUntil([&] { return shell.rightRegion()->width() > 0; }));

    // The three regions nest: the room is the window's content and the shell lies within it.
    // Layers of different regions are therefore compared through the ancestors that hold them, not
    // directly.
    const auto inShell = [&]() -> QWidget* { return &shell; };
    const auto inRoom = [&]() -> QWidget* { return room; };
    const auto inWindow = [&]() -> QWidget* { return &window; };
    // The shell holds more than one PickCard, so the class is not enough; the name a screen reader
    // would hear, "Tags" or "Boards", picks the right one.
    const auto pickCard = [&](const char* label) -> PickCard* {
        for (QWidget* widget : shell.findChildren<QWidget*>())
            if (auto* card = dynamic_cast<PickCard*>(widget))
                if (QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name) == label) return card;
        return nullptr;
    };
    // Down as the program takes it down: once its going has run its course, it is hidden (one the
    // program only covers or leaves is hidden by hand).
    const auto hidden = [](QWidget* widget) {
        // The widget may be deleted while the loop spins, so it is watched through a QPointer:
        // gone counts as done, and a null `widget` ends the wait at once. The wait is bounded, and
        // a widget that is still there afterwards is hidden whatever the outcome.
        QPointer<QWidget> held(widget);
        spinUntil([&] { return !held || held->isHidden(); }, 500);
        if (held) held->hide();
    };
    const auto byHand = [](QWidget* widget) {
        if (widget) widget->hide();
    };
    SidebarState& sidebar = shell.sidebarView().state();
    // The flow is shared by the program's import window and not made by this test, so the cards
    // put into it have to be emptied out again at the end.
    const std::shared_ptr<BoardImportFlow>& flow = BoardImportWindow::flow();
    BoardImportCard running;
    running.id = "job";
    running.board = "Posters";
    running.status = "running";
    // The sheet and the notice's id are declared outside the table because `up` stores them and
    // `down` reads them. Both are overwritten when the layer comes up again, so `down` acts on the
    // latest one.
    std::shared_ptr<ScreenSheet> sheet;
    std::string notice;
    // The notch's panel is hosted in the window here, before the table, since its row only brings
    // it up and hides it.
    NotchPanel& notch = NotchWindow::panel();
    NotchWindow::hostIn(notch, &window);
    notch.resize(200, 40);

    // Position in the table is the order of the first round; the rank is the order expected on
    // screen. The two differ for the notch, which stands last but has rank 13. The functions
    // capture locals by reference, so the table must not outlive this test's body.
    const std::vector<LayerRow> rows = {
        {"tags flyout", 0, inShell,
         [&]() -> QWidget* {
             sidebar.setTagsAnchor(QRectF(10, 200, 180, 32));
             sidebar.setTagsOpen(true);
             return layerOfKind<TagsFlyoutLayer>(&shell);
         },
         [&](QWidget* layer) {
             sidebar.closeTagsFlyout();
             hidden(layer);
         }},
        {"tag picker's card", 1, inShell,
         [&]() -> QWidget* {
             // The card already exists in the shell, so it is looked up, not made. The test gives
             // it its geometry by hand, since no layout of the shell runs here to place it.
             auto* card = layerOfKind<TagPickerCard>(&shell);
             card->setGeometry(400, 300, 240, 120);
             card->setShown(true, QPointF(0.5, 0));
             return card;
         },
         [&](QWidget* card) {
             static_cast<TagPickerCard*>(card)->setShown(false, {});
             hidden(card);
         }},
        {"#tag menu's card", 2, inShell,
         [&]() -> QWidget* {
             // This card and the next overlap the tag picker's card, but the check rests on the
             // order of children and not on geometry, so it would hold for cards that do not
             // touch.
             PickCard* card = pickCard("Tags");
             card->setGeometry(420, 320, 216, 120);
             card->setShown(true, QPointF(0.5, 0));
             return card;
         },
         [&](QWidget* card) {
             static_cast<PickCard*>(card)->setShown(false, {});
             hidden(card);
         }},
        {"board find's card", 3, inShell,
         [&]() -> QWidget* {
             PickCard* card = pickCard("Boards");
             card->setGeometry(440, 340, 216, 120);
             card->setShown(true, QPointF(0.5, 0));
             return card;
         },
         [&](QWidget* card) {
             static_cast<PickCard*>(card)->setShown(false, {});
             hidden(card);
         }},
        {"quick look", 4, inShell,
         [&]() -> QWidget* {
             Viewer::shared().showQuickLook("a", true);
             return layerOfKind<QuickLookLayer>(&shell);
         },
         [&](QWidget* layer) {
             Viewer::shared().endQuickLook();
             hidden(layer);
         }},
        {"quick-open palette", 5, inShell,
         [&]() -> QWidget* {
             CommandPalette::shared().show();
             return &shell.paletteLayer();
         },
         [&](QWidget* layer) {
             CommandPalette::shared().close();
             hidden(layer);
         }},
        {"drop overlay", 6, inShell,
         [&]() -> QWidget* {
             WindowDropState::shared().enter();
             return layerOfKind<DropOverlayView>(&shell);
         },
         [&](QWidget* overlay) {
             WindowDropState::shared().dropped();
             hidden(overlay);
         }},
        {"board-import cards", 7, inShell,
         [&]() -> QWidget* {
             // Showing the cards means giving the flow one running job. Taking them down is the
             // same call with an empty list, so there is no separate hide and no wait.
             flow->holdStill({running}, std::nullopt, std::nullopt);
             return layerOfKind<BoardImportCards>(&shell);
         },
         [&](QWidget*) { flow->holdStill({}, std::nullopt, std::nullopt); }},
        {"notices", 8, inShell,
         [&]() -> QWidget* {
             // The id is kept because dismiss needs it, and each call of `up` stores the id of the
             // new notice.
             notice = Toasts::shared().show("Saved to Roza");
             // Only direct children of the shell are looked at, which is also what the region
             // check will ask of the view.
             for (QWidget* widget : shell.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                 if (auto* view = dynamic_cast<ToastView*>(widget)) return view;
             return nullptr;
         },
         [&](QWidget* view) {
             Toasts::shared().dismiss(notice);
             hidden(view);
         }},
        {"welcome", 9, inShell,
         [&]() -> QWidget* {
             Screens::shared().showWelcome(true);
             return layerOfKind<WelcomeView>(&shell);
         },
         byHand},
        {"tip", 10, inRoom,
         [&]() -> QWidget* {
             TipHost::shared().show(Tip::all(true).front(), &window, {}, {});
             return TipHost::shared().host();
         },
         [&](QWidget*) { TipHost::shared().hide(false); }},
        {"dialog", 11, inRoom,
         [&]() -> QWidget* {
             Dialogs::confirm({"Delete the board?", std::nullopt, std::nullopt, "Delete", "Cancel", true}, &window,
                              [](bool) {});
             // The loop runs to the end without a break, so the last visible frame, the topmost
             // one, wins. Frames whose session is a ScreenSheet are passed over: the sheet's row
             // shares this rank and also stands in an OverlayFrame, and it would otherwise be
             // taken for the dialog.
             QWidget* newest = nullptr;
             for (QObject* child : room->children())
                 if (auto* frame = qobject_cast<OverlayFrame*>(child);
                     frame && frame->isVisible() && !std::dynamic_pointer_cast<ScreenSheet>(frame->session()))
                     newest = frame;
             return newest;
         },
         [&](QWidget* frame) {
             Dialogs::cancelAll(&window);
             hidden(frame);
         }},
        {"sheet", 11, inRoom,
         [&]() -> QWidget* {
             sheet = ScreenSheet::present("selftest-clicks", &window, true, {}, new QLabel("A sheet"));
             return sheet ? sheet->host() : nullptr;
         },
         [&](QWidget* frame) {
             if (sheet) sheet->close(true);
             hidden(frame);
         }},
        {"window's buttons", 12, inRoom,
         [&]() -> QWidget* {
             // The first button stands for the group. Placing the buttons is what must put them
             // over dialogs and sheets again.
             window.placeWindowButtons();
             return window.titleBarButtons()[0];
         },
         byHand},
        {"menu card", 14, inWindow,
         [&]() -> QWidget* {
             MenuController::shared().openAt({MenuEntry(MenuItem("Copy")), MenuEntry(MenuItem("Cut"))}, &window,
                                             QPointF(window.mapToGlobal(QPoint(600, 40))));
             // An empty list of levels means no menu opened; the null then fails the row's
             // ASSERT_NE instead of reading past the end.
             const auto& levels = MenuController::shared().levels();
             return levels.empty() ? nullptr : levels.front()->panel.data();
         },
         [&](QWidget*) { MenuController::shared().closeAll(false); }},
        {"tooltip", 15, inWindow,
         [&]() -> QWidget* {
             // Both the anchor and the bounds are given in global coordinates, hence mapToGlobal.
             // The anchor is captured by value because the tooltip may ask for it after this
             // function has returned.
             const QRectF anchor(window.mapToGlobal(QPoint(640, 30)), QSizeF(20, 20));
             Tooltips::shared().show(
                 "layers-test", "A tooltip", std::nullopt, [anchor] { return std::optional<QRectF>(anchor); },
                 [&window] { return QRectF(window.mapToGlobal(QPoint()), QSizeF(window.size())); }, &window);
             // The panel need not exist when show returns, so the row waits for it before
             // answering.
             spinUntil([] { return Tooltips::shared().panel() != nullptr; });
             return Tooltips::shared().panel();
         },
         [&](QWidget*) { Tooltips::shared().hide(); }},
        // Last, so that it comes up again while a menu card and the tooltip show.
        {"notch", 13, inWindow,
         [&]() -> QWidget* {
             // The menu card and the tooltip, ranks 14 and 15, are already up by now, so bringing
             // the notch up must leave it beneath both while it rises over everything else.
             NotchWindow::bringUp(notch);
             return &notch;
         },
         byHand},
    };

    // All of them up, in order; then each again, last.
    std::vector<QPointer<QWidget>> shown(rows.size());
    // Nulls are not checked in this round. A layer that another one dismisses later turns null or
    // hidden and is skipped in the comparison below.
    for (std::size_t i = 0; i < rows.size(); ++i) shown[i] = rows[i].up();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LayerRow& row = rows[i];
        SCOPED_TRACE(row.name);
        // Taking the layer down first makes the next call a real arrival. The entry in `shown` is
        // then replaced, so later rows are compared with the new widget and not the old one.
        row.down(shown[i]);
        shown[i] = row.up();
        QWidget* layer = shown[i];
        ASSERT_NE(layer, nullptr);
        // Asks whether the layer and its parents up to the window are shown, leaving aside whether
        // the window itself is.
        ASSERT_TRUE(layer->isVisibleTo(&window));
        EXPECT_EQ(layer->parentWidget(), row.region()) << "in the region of its kind";
        for (std::size_t j = 0; j < rows.size(); ++j) {
            QWidget* other = shown[j];
            if (j == i || !other || !other->isVisibleTo(&window)) continue; // one that cannot stand with it
            // Welcome (9) against the tip (10) gives 9 >= 10, false, so the welcome must not be
            // drawn over it. The dialog against the sheet gives 11 >= 11, true, so whichever came
            // up last must lie on top. The message names the opposite of what was expected, as
            // that is what was found.
            EXPECT_EQ(drawnOver(layer, other), row.rank >= rows[j].rank)
                << row.name << (row.rank >= rows[j].rank ? " under " : " over ") << rows[j].name;
        }
    }

    // The import cards stand at the window's bottom-trailing corner, over the open item panel.
    auto* cards = layerOfKind<BoardImportCards>(&shell);
    ASSERT_NE(cards, nullptr);
    // The frame's corner is turned from the parent's coordinates into the cards' own by taking off
    // pos(), then mapped to the shell. A QRect's right side is its last pixel, so 1 is added to
    // get the edge: in a shell 1280 wide the last pixel is at 1255 and the edge at 1256, which is
    // 1280 - 24.
    EXPECT_EQ(cards->mapTo(&shell, cards->columnFrame().topRight() - cards->pos()).x() + 1, shell.width() - 24);
    flow->holdStill({}, std::nullopt, std::nullopt);
    // Most of these layers are driven by shared objects that outlive the window, so each is taken
    // down and not left for the fixture.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].down(shown[i]);
}

// Here the rows come up one at a time: each is opened, checked and closed before the next, so that
// only one card holds the keys. The controls need no opening, since they are built beforehand and
// live to the end of the test.
TEST_F(MainWindowLayersTest, AScreenReaderHearsEachCardAsModalAndEachControlAsItsKindSays) {
    MainWindow& window = *made;
    LibraryShell& shell = window.shell();
    QWidget* room = window.centralWidget();

    // Null goes through as null, so a layer that was not found fails the row's ASSERT_NE.
    const auto of = [](QObject* object) { return object ? QAccessible::queryAccessibleInterface(object) : nullptr; };
    // The newest card shown in a frame over the window's content view.
    const auto newestCard = [&]() -> QWidget* {
        QWidget* newest = nullptr;
        for (QObject* child : room->children())
            if (auto* frame = qobject_cast<OverlayFrame*>(child); frame && frame->isVisible()) newest = frame;
        if (!newest) return nullptr;
        // The frame only carries the dialog; the element with the role and the modal state is the
        // RozaDialog inside it.
        QWidget* card = layerOfKind<RozaDialog>(newest);
        return card ? card : nullptr;
    };
    // Events are processed between showing the sheet and reading the card, so that whatever was
    // posted on showing, such as a change of focus, has happened when holdsTheKeys looks.
    const auto sheetCard = [&](const char* id, QWidget* card) -> QAccessibleInterface* {
        ScreenSheet::present(id, &window, false, {}, card);
        QApplication::processEvents();
        return of(card);
    };
    // The inner function keeps the bare pointer, which is sound because every id passed is a
    // string literal. The trainer and the list of shortcuts use the same id, so one has to be
    // closed before the other is presented.
    const auto closeSheet = [](const char* id) {
        return [id] {
            if (auto sheet = ScreenSheet::open(id)) sheet->close(true);
        };
    };
    // The keys are in the card: the focused widget's element lies inside the card's.
    const auto holdsTheKeys = [](QAccessibleInterface* card) {
        // The focused widget is usually a field deep inside the card, so its element is followed
        // upwards until the card is met. A failed ASSERT here leaves only this function; the row
        // is still closed and the loop goes on.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keys";
        EXPECT_TRUE(elementHolds(card, QAccessible::queryAccessibleInterface(focus)))
            << focus->metaObject()->className() << " has the keys, outside the card";
    };
    // Of the three functions, the second runs its work at once and the first and third drop
    // theirs. Nothing started through these tasks can therefore come back later, on another thread
    // or by a timer.
    BoardImportTasks tasks{[](std::function<void()>) {}, [](std::function<void()> work) { work(); },
                           [](double, std::function<void()>) {}};
    // The result of fromText is dereferenced unchecked, so the address must be one that
    // BoardSource recognises.
    auto nameState =
        BoardImportNameState::make(*BoardSource::fromText("https://www.are.na/jane/paper-shapes"), "/lib", 0, tasks);
    // Replaced before the name card is made from this state, so the preview always answers the
    // same name.
    nameState->preview = [](const std::string&) { return std::string("Paper Shapes"); };
    // A sheet's card is named, with its parts inside it.
    const auto namedWithParts = [](const char* name) {
        return [name](QAccessibleInterface* card) {
            EXPECT_EQ(card->text(QAccessible::Name), name);
            EXPECT_GT(card->childCount(), 0);
        };
    };
    ReleaseNote note;
    note.version = "0.1.0";
    note.changes = {"**A:** a", "**B:** b"};
    auto tour = std::make_shared<TourState>(TourPage::all(), 0);
    tour->still = true;
    // The last argument takes delayed work and never runs it, so the lesson stays at its first
    // step.
    auto lesson = std::make_shared<TrainerState>(TrainerShortcut::all(), 0, [](double, std::function<void()>) {});
    lesson->still = true;
    BoardImportCard done;
    done.id = "job";
    done.board = "Posters";
    done.status = "completed";
    done.imported = 3;

    // These are the values behind the controls, held by reference in their functions. The rows
    // rely on the starting points: the switch off, the box ticked, the volume at 0.78.
    bool switchOn = false, ticked = true;
    double level = 0.78;
    VideoState video{QUrl()};
    // The controls read from what is above: they go first.
    QWidget controls;
    auto* onOff =
        new RozaSwitch({[&] { return switchOn; }, [&](bool on) { switchOn = on; }}, "Sound effects", false, &controls);
    auto* tickBox =
        new RozaTickBox({[&] { return ticked; }, [&](bool on) { ticked = on; }}, "Move the pictures too", &controls);
    auto* volume = new VolumeSlider(
        level, [&](double now) { level = now; }, &controls);
    auto* pill = new FitPill(window.model(), &controls);
    auto* bar = new VideoBar(
        video, [] {}, &controls);
    auto* filters = new FilterPanel(window.model(), &controls);
    auto* tags = new PickCard(
        "Tags", [](std::size_t) {}, [](std::size_t) {}, &controls);
    // The 1 is the index of the lit row, counted from zero, so "prints" is lit and "posters" is
    // not; the last row of the table checks both.
    tags->setList({{{"posters", TypeToPick::Row::Kind::tag, std::nullopt, false},
                    {"prints", TypeToPick::Row::Kind::tag, std::nullopt, false}},
                   1,
                   std::nullopt});
    tags->resize(216, 120);

    // The order matters little between rows, but not within one: `more` reads the element that
    // `open` answered, and `close` may destroy it.
    const std::vector<HeardRow> rows = {
        // The cards.
        {"confirm dialog",
         [&] {
             Dialogs::confirm({"Empty the Trash?", std::nullopt, std::nullopt, "Empty", "Cancel", true}, &window,
                              [](bool) {});
             return of(newestCard());
         },
         QAccessible::Dialog,
         true,
         {},
         [&] { Dialogs::cancelAll(&window); }},
        {"delete-board dialog",
         [&] {
             Dialogs::deleteBoard("Posters", 3, &window, [](std::optional<bool>) {});
             return of(newestCard());
         },
         QAccessible::Dialog,
         true,
         {},
         [&] { Dialogs::cancelAll(&window); }},
        {"What's New",
         [&] {
             return sheetCard("whats-new",
                              new WhatsNewCard(note, "0.1.0", QImage(), std::make_shared<WhatsNewPager>(2, 0), [] {}));
         },
         QAccessible::Dialog, true, namedWithParts("What's New"), closeSheet("whats-new")},
        {"feature tour", [&] { return sheetCard("tour", new FeatureTourCard(tour, [] {})); }, QAccessible::Dialog, true,
         namedWithParts("Feature tour"), closeSheet("tour")},
        {"shortcut trainer",
         [&] { return sheetCard("shortcuts", new ShortcutTrainerCard(lesson, ShortcutGroup::all(), [] {})); },
         QAccessible::Dialog, true, namedWithParts("Keyboard shortcut trainer"), closeSheet("shortcuts")},
        {"list of shortcuts", [&] { return sheetCard("shortcuts", new ShortcutsCard(ShortcutGroup::all(), [] {})); },
         QAccessible::Dialog, true, namedWithParts("Keyboard shortcuts"), closeSheet("shortcuts")},
        {"board import's address card",
         [&] {
             return sheetCard("board-import-url", BoardImportURLCard::make(std::make_shared<BoardImportURLState>()));
         },
         QAccessible::Dialog, true, holdsTheKeys, closeSheet("board-import-url")},
        {"board import's name card",
         [&] { return sheetCard("board-import-name", BoardImportNameCard::make(nameState)); },
         QAccessible::Dialog,
         true,
         {},
         closeSheet("board-import-name")},
        {"add-link card",
         [&] {
             return sheetCard("add-link",
                              AddLinkCard::make(std::make_shared<AddLinkState>(std::string(), std::nullopt)));
         },
         QAccessible::Dialog, true, holdsTheKeys, closeSheet("add-link")},
        {"import-done card",
         [&] { return sheetCard("board-import-done", BoardImportDoneCard::make(BoardImportWindow::flow(), done)); },
         QAccessible::Dialog,
         true,
         {},
         closeSheet("board-import-done")},
        {"quick look, pinned",
         [&] {
             // The layer is looked up afresh on each turn, as it may not exist yet, and has to be
             // both visible and pinned before its state is read.
             Viewer::shared().showQuickLook("a", true);
             spinUntil([&] {
                 auto* look = layerOfKind<QuickLookLayer>(&shell);
                 return look && look->isVisible() && look->pinned();
             });
             return of(layerOfKind<QuickLookLayer>(&shell));
         },
         QAccessible::Dialog,
         true,
         {},
         [] { Viewer::shared().endQuickLook(); }},
        {"quick-open palette",
         [&] {
             // The wait ends only when the focused widget lies inside the card, which is what
             // holdsTheKeys then checks through the accessibility tree.
             CommandPalette::shared().show();
             spinUntil([&] {
                 auto* card = layerOfKind<CommandPaletteCard>(&shell);
                 return card && QApplication::focusWidget() && card->isAncestorOf(QApplication::focusWidget());
             });
             return of(layerOfKind<CommandPaletteCard>(&shell));
         },
         QAccessible::Dialog, true, holdsTheKeys, [] { CommandPalette::shared().close(); }},
        {"welcome",
         [&] {
             Screens::shared().showWelcome(true);
             return of(layerOfKind<WelcomeView>(&shell));
         },
         QAccessible::Dialog, true, holdsTheKeys,
         [&] {
             // Deleted and not just hidden, so that no later lookup in the shell finds it and it
             // cannot keep the keys.
             if (auto* welcome = layerOfKind<WelcomeView>(&shell)) delete welcome;
         }},
        {"tags flyout",
         [&] {
             // The element read is the TagsFlyout, a modal list, whereas the stacking test takes
             // the TagsFlyoutLayer that is the shell's child.
             SidebarState& sidebar = shell.sidebarView().state();
             sidebar.setTagsAnchor(QRectF(10, 200, 180, 32));
             sidebar.setTagsOpen(true);
             return of(layerOfKind<TagsFlyout>(&shell));
         },
         QAccessible::List, true, holdsTheKeys, [&] { shell.sidebarView().state().closeTagsFlyout(); }},
        {"menu card",
         [&] {
             MenuItem current("Newest first");
             current.isCurrent = true;
             MenuController::shared().openAt({MenuEntry(current), MenuEntry(MenuItem("Oldest first"))}, &window,
                                             QPointF(window.mapToGlobal(QPoint(600, 200))));
             // front() is taken without a check for an empty list, so this relies on openAt having
             // opened a level. The element is that of the panel's area, whose children are the
             // menu's entries.
             return of(MenuController::shared().levels().front()->panel->area());
         },
         QAccessible::PopupMenu, true,
         [](QAccessibleInterface* card) {
             // The current choice is read as selected.
             ASSERT_GT(card->childCount(), 0);
             EXPECT_TRUE(card->child(0)->state().selected);
             EXPECT_FALSE(card->child(1)->state().selected);
         },
         [] { MenuController::shared().closeAll(false); }},
        {"Filter menu",
         [&] {
             MenuController::shared().openAt(filterMenuEntries(window.model()), &window,
                                             QPointF(window.mapToGlobal(QPoint(600, 100))));
             return of(MenuController::shared().levels().front()->panel->area());
         },
         QAccessible::PopupMenu, true,
         [](QAccessibleInterface* card) {
             // The filter panel's own controls stand inside the card.
             QAccessibleInterface* panel = elementNamed(card, QAccessible::Grouping, "Filter");
             ASSERT_NE(panel, nullptr) << "the Filter panel is not inside the menu's card";
             // elementNamed came down through child links; this goes back up through parent links,
             // so the two directions of the tree have to agree.
             EXPECT_TRUE(elementHolds(card, panel));
         },
         [] { MenuController::shared().closeAll(false); }},
        // The controls.
        {"switch", [&] { return of(onOff); }, QAccessible::CheckBox, false,
         [&](QAccessibleInterface* element) {
             EXPECT_FALSE(element->state().checked);
             EXPECT_EQ(element->text(QAccessible::Value), "Off");
             // The toggle goes through the accessibility action, as a screen reader would do it,
             // and writes `switchOn`. The same element is then read again, so its state must
             // follow the value.
             element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
             EXPECT_TRUE(element->state().checked);
             EXPECT_EQ(element->text(QAccessible::Value), "On");
         }},
        {"tick box", [&] { return of(tickBox); }, QAccessible::CheckBox, false,
         [&](QAccessibleInterface* element) {
             EXPECT_TRUE(element->state().checked);
             EXPECT_EQ(element->text(QAccessible::Value), "Ticked");
             element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
             EXPECT_FALSE(element->state().checked);
             EXPECT_EQ(element->text(QAccessible::Value), "Not ticked");
         }},
        {"view pill's lit segment", [&] { return of(pill->segments()[0]); }, QAccessible::Button, false,
         [&](QAccessibleInterface* element) {
             EXPECT_TRUE(element->state().selected);
             // Both segments are read, so a pill that reported every segment as selected would
             // fail.
             EXPECT_FALSE(of(pill->segments()[1])->state().selected);
             EXPECT_FALSE(element->state().checkable) << "a button, not one of a set of radio buttons";
         }},
        {"hue bar", [&] { return of(layerOfKind<ColourBarView>(filters)); }, QAccessible::Slider, false,
         [&](QAccessibleInterface* element) {
             EXPECT_EQ(element->text(QAccessible::Name), "Filter by colour");
             EXPECT_EQ(element->text(QAccessible::Value), "Any colour");
             ASSERT_NE(element->valueInterface(), nullptr);
             // With no colour chosen the value is the words "Any colour". The first increase picks
             // the first hue, so the number becomes 0 and the words "Red": 0 is a colour here, not
             // the absence of one.
             element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
             EXPECT_EQ(element->text(QAccessible::Value), "Red");
             EXPECT_EQ(element->valueInterface()->currentValue().toInt(), 0);
         }},
        {"volume", [&] { return of(volume); }, QAccessible::Slider, false,
         [&](QAccessibleInterface* element) {
             EXPECT_EQ(element->text(QAccessible::Value), "78%");
             ASSERT_NE(element->valueInterface(), nullptr);
             element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
             // One step adds 0.05, from 0.78 to 0.83. The sum of two doubles need not be exact,
             // hence the tolerance.
             EXPECT_NEAR(level, 0.83, 1e-9);
         }},
        {"sidebar's resize handle", [&] { return of(&shell.sidebarHandle()); }, QAccessible::Slider, false,
         [&](QAccessibleInterface* element) {
             EXPECT_EQ(element->text(QAccessible::Name), "Resize sidebar");
             ASSERT_NE(element->valueInterface(), nullptr);
             EXPECT_EQ(element->valueInterface()->currentValue().toDouble(), 200);
             element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
             // The handle starts at 200 and one step adds 8. The result is read from the model,
             // which shows that the action changed the width itself and not only the handle's own
             // value.
             EXPECT_EQ(window.model().sidebarWidth(), 208);
         }},
        {"video's position", [&] { return elementNamed(of(bar), QAccessible::Slider, "Position"); },
         QAccessible::Slider, false,
         [&](QAccessibleInterface* element) {
             EXPECT_EQ(element->text(QAccessible::Value), "0:00");
             ASSERT_NE(element->valueInterface(), nullptr) << "a slider whose value is only words";
             // The words and the number are checked apart, since an element can give a text value
             // without offering a numeric one.
             EXPECT_EQ(element->valueInterface()->currentValue().toDouble(), 0);
         }},
        {"sidebar's current row", [&] { return elementNamed(of(&shell.sidebarView()), QAccessible::Button, "All"); },
         QAccessible::Button, false, [](QAccessibleInterface* element) { EXPECT_TRUE(element->state().selected); }},
        {"pick card's lit row", [&] { return of(tags)->child(1); }, QAccessible::Button, false,
         [&](QAccessibleInterface* element) {
             EXPECT_EQ(element->text(QAccessible::Name), "prints");
             EXPECT_TRUE(element->state().selected);
             EXPECT_FALSE(of(tags)->child(0)->state().selected);
         }},
    };

    for (const HeardRow& row : rows) {
        SCOPED_TRACE(row.name);
        QAccessibleInterface* element = row.open();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), row.role);
        // The state's flags are one-bit fields, so this one is turned into a bool to compare like
        // with like.
        EXPECT_EQ(bool(element->state().modal), row.modal) << (row.modal ? "not modal" : "modal");
        if (row.more) row.more(element);
        // Only after `more`, because closing can delete the widget behind the element. The events
        // processed next let the closing take effect before another row opens.
        if (row.close) row.close();
        QApplication::processEvents();
    }
    // Gone before what they read from.
    for (QWidget* control : std::vector<QWidget*>{onOff, tickBox, volume, pill, bar, filters, tags}) delete control;
}

} // namespace
} // namespace roza
