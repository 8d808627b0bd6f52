#include "app/MainWindow.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "kit/design/Appearance.h"
#include "kit/dialogs/FillButton.h"
#include "kit/FocusStop.h"
#include "kit/KeyFocus.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/ScreenKit.h"
#include "kit/ScreenSheet.h"
#include "kit/Toasts.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"
#include "shell/InspectorSlot.h"
#include "shell/LibraryShell.h"
#include "UI/BoardImport/AddLinkCard.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/FullView.h"
#include "UI/FullView/LibraryMiddle.h"
#include "UI/FullView/Viewer.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridView.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Link/LinkFullView.h"
#include "UI/Screens/Screens.h"
#include "UI/Sidebar/plain/SidebarRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include "support/FocusHeard.h"
#include "support/QtApp.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace roza {
namespace {

namespace fs = std::filesystem;

// The main window over a library of three pictures in a throw-away home, past the first start, its
// keyboard focus listening as the launch sets it up; keys are sent to the widget with the keyboard,
// through the application's filters, as the window system's are.
class MainWindowKeysTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-keys-" + uuidString());
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override library{"ROZA_LIBRARY", (home / "lib").string()};
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        qtApp();
        QApplication::setQuitOnLastWindowClosed(false);
        // A first start's welcome that a window of an earlier test left in the one set of screens
        // would cover this window too.
        if (Screens::shared().welcome()) Screens::shared().finishWelcome();
        fs::create_directories(home / "lib" / "files");
        LibraryStore store(home / "lib");
        store.ensureLibrary();
        Manifest manifest;
        for (const char* id : {"a", "b", "c"}) {
            LibraryItem item;
            item.id = id;
            item.kind = "image";
            item.title = std::string("Item ") + id;
            item.file = item.id + ".png";
            item.format = "PNG";
            item.width = 40;
            item.height = 30;
            item.addedAt = 1000;
            writeReplacing(home / "lib" / "files" / item.file, test::greyPNG(40, 30));
            manifest.items.push_back(item);
        }
        store.save(manifest);
        const fs::path prefs = Channel::current().supportFolder() / "prefs.json";
        fs::create_directories(prefs.parent_path());
        writeReplacing(prefs, R"({"welcomeCompleted": true, "inspectorOpen": true})");
        window = std::make_unique<MainWindow>();
        MainWindowSlot::set(window.get());
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        KeyFocus::shared().installMonitor();
        ASSERT_TRUE(spinUntil([&] { return model().reading().has_value() && middle(); }));
        ASSERT_FALSE(KeyFocus::shared().surroundings().somethingOver &&
                     KeyFocus::shared().surroundings().somethingOver())
            << "nothing over the window";
        model().setInspectorOpen(true);
        model().setFocusedItem("b");
        ASSERT_TRUE(spinUntil([&] { return shown() == std::vector<std::string>{"b"}; }));
    }
    void TearDown() override {
        AppModel::waitForWindowEdits(std::chrono::seconds(60));
        spinFor(50);
        Viewer::shared().closeFull(false);
        MainWindowSlot::set(nullptr);
        window.reset();
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    AppModel& model() { return window->model(); }
    LibraryMiddle* middle() { return window->findChild<LibraryMiddle*>(); }
    FullView* full() { return middle() ? middle()->fullView() : nullptr; }
    // The Add link sheet's card while it is in the window (its class has no meta-object of its own).
    AddLinkCard* addLinkCard() {
        for (QWidget* each : window->findChildren<QWidget*>())
            if (auto* card = dynamic_cast<AddLinkCard*>(each)) return card;
        return nullptr;
    }
    std::vector<std::string> shown() {
        std::vector<std::string> ids;
        for (const auto& item : window->shell().inspector().view().items()) ids.push_back(item->id);
        return ids;
    }
    // A key press and its release, to the widget with the keyboard.
    static void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        static quint64 stamp = 1;
        QWidget* to = QApplication::focusWidget();
        if (!to) to = QApplication::activeWindow();
        ASSERT_TRUE(to);
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        press.setTimestamp(++stamp);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        release.setTimestamp(++stamp);
        // The press may have taken the widget away (Escape closing the full view).
        if (QWidget* now = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow())
            QApplication::sendEvent(now, &release);
        QApplication::processEvents();
    }
    static void tab() { key(Qt::Key_Tab); }
    static void backTab() { key(Qt::Key_Backtab, Qt::ShiftModifier); }
    static std::string current() { return KeyFocus::shared().current().value_or(""); }
    // The focus rings drawn in the window now.
    std::vector<QWidget*> shownRings() const {
        std::vector<QWidget*> rings;
        for (QWidget* each : window->findChildren<QWidget*>())
            if (dynamic_cast<FocusRing*>(each) && each->isVisible()) rings.push_back(each);
        return rings;
    }
    QTextEdit* commentEditor() const { return window->findChild<QTextEdit*>(QStringLiteral("commentEditor")); }
    // Types a comment on the shown item into the item panel's comment field and sends it with Return;
    // the field keeps the keyboard.
    void comment(const std::string& id, const QString& text) {
        QTextEdit* editor = commentEditor();
        ASSERT_TRUE(editor);
        KeyFocus::shared().focus("panel.comment");
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == editor; }));
        editor->insertPlainText(text);
        key(Qt::Key_Return);
        const auto commented = [&] {
            for (const auto& item : model().items())
                if (item.id == id) return !item.notes.empty();
            return false;
        };
        ASSERT_TRUE(spinUntil(commented)) << "the comment was sent";
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(editor)) << "the field keeps the keyboard";
    }
    // Opens the item in the full view and waits for it to arrive, the picture with the keyboard.
    void openFull(const std::string& id) {
        Viewer::shared().openFull(id);
        ASSERT_TRUE(spinUntil([&] {
            return full() && full()->arrived() && full()->canvasView() &&
                   QApplication::focusWidget() == full()->canvasView();
        }));
        spinFor(200); // the arrival's motion
    }
};

// While an item is open the window's keyboard focus leaves every key alone: Tab walks the window's
// own chain of fields (the open picture and the item panel's comment field), never the library under
// the view, and rings nothing; the picture keeps Space and Return, and Escape closes the view at once,
// also when Tab has just brought the keyboard back to the picture and its mark shows.
TEST_F(MainWindowKeysTest, InTheFullViewTheKeysAreTheOpenItems) {
    openFull("a");
    FullCanvasView* picture = full()->canvasView();
    auto* editor = commentEditor();
    ASSERT_TRUE(editor);
    GridView* library = middle()->grid();
    std::vector<QWidget*> walked;
    for (int step = 0; step < 12; ++step) {
        tab();
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        walked.push_back(now);
        EXPECT_FALSE(library == now || library->isAncestorOf(now))
            << "Tab reached the library under the view: a " << now->metaObject()->className();
        EXPECT_TRUE(now->isVisible()) << now->metaObject()->className();
        EXPECT_FALSE(KeyFocus::shared().visible()) << "no ring in the full view";
        EXPECT_EQ(shownRings(), std::vector<QWidget*>{});
        ASSERT_TRUE(full()) << "Tab closed nothing";
    }
    EXPECT_NE(std::find(walked.begin(), walked.end(), editor), walked.end()) << "Tab reaches the comment field";
    for (int step = 0; step < 12 && QApplication::focusWidget() != picture; ++step) tab();
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(picture)) << "the walk comes round to the picture";
    EXPECT_TRUE(picture->showsFocusMark());
    for (int code : {Qt::Key_Space, Qt::Key_Return}) {
        key(code);
        ASSERT_TRUE(full()) << "the picture's own key";
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(picture));
    }
    backTab();
    EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(picture));
    tab();
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(picture));
    ASSERT_TRUE(picture->showsFocusMark());
    key(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !full() && qobject_cast<GridCanvas*>(QApplication::focusWidget()); }))
        << "one Escape closes the view and gives the keyboard to the grid";
}

// Over the grid the walk reaches the layout switch's two options after the toolbar, each lit by its
// ring and chosen by Return.
TEST_F(MainWindowKeysTest, TabOverTheGridReachesTheLayoutSwitchsOptions) {
    std::vector<std::string> walked;
    for (int step = 0; step < 40 && current() != "grid"; ++step) {
        tab();
        walked.push_back(current());
    }
    const auto at = std::find(walked.begin(), walked.end(), "toolbar.view.responsive");
    ASSERT_NE(at, walked.end());
    ASSERT_NE(at + 1, walked.end());
    EXPECT_EQ(*(at + 1), "toolbar.view.fixed");
    for (int step = 0; step < 40 && current() != "toolbar.view.fixed"; ++step) backTab();
    ASSERT_EQ(current(), "toolbar.view.fixed");
    EXPECT_TRUE(KeyFocus::shared().showsRing("toolbar.view.fixed"));
    key(Qt::Key_Return);
    EXPECT_EQ(model().view().layout, LibraryViewState::Fit::uniform);
    backTab();
    EXPECT_EQ(current(), "toolbar.view.responsive");
    key(Qt::Key_Return);
    EXPECT_EQ(model().view().layout, LibraryViewState::Fit::masonry);
}

// The tag field keeps Tab while it is being edited (Tab makes the lit suggestion its text), where the
// window's focus took it on to the comment field.
TEST_F(MainWindowKeysTest, TheTagFieldKeepsTabWhileItIsEdited) {
    ASSERT_TRUE(spinUntil([] { // once the panel is laid out
        KeyFocus::shared().focus("panel.add-tag");
        return current() == "panel.add-tag";
    }));
    key(Qt::Key_Return); // opens the tag field
    QLineEdit* field = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return field && field->objectName() != "panelNameEditor";
    }));
    key(Qt::Key_P);
    tab();
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(field));
    EXPECT_EQ(current(), "panel.add-tag");
    backTab();
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(field));
    key(Qt::Key_Escape);
}

// The open picture has the keyboard from the moment the full view shows, while its arrival is drawn
// over it, and not the grid left under it: a key pressed at once is the picture's.
TEST_F(MainWindowKeysTest, ThePictureHasTheKeyboardWhileTheFullViewArrives) {
    KeyFocus::shared().focus("grid");
    ASSERT_TRUE(qobject_cast<GridCanvas*>(QApplication::focusWidget()));
    Viewer::shared().openFull("a");
    ASSERT_TRUE(full() && full()->canvasView());
    ASSERT_TRUE(full()->arriving());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(full()->canvasView()));
    key(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !full() && qobject_cast<GridCanvas*>(QApplication::focusWidget()); }))
        << "Escape closed the full view";
    // Its controls stand shown under the arrival.
    Viewer::shared().openFull("b");
    ASSERT_TRUE(full() && full()->arriving());
    EXPECT_TRUE(full()->zoomBar()->isVisible());
    EXPECT_TRUE(full()->backButton()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !full()->arriving(); }));
}

// Escape closes the full view with the keyboard on the window (the page of an item no longer in the
// library) as from the picture; Escape in the panel's name field is the field's and leaves it open.
TEST_F(MainWindowKeysTest, EscapeClosesTheFullViewFromTheWindowButNotFromTheNameField) {
    openFull("a");
    window->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window.get()));
    key(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !full() && qobject_cast<GridCanvas*>(QApplication::focusWidget()); }));

    openFull("a");
    KeyFocus::shared().focus("panel.name");
    ASSERT_TRUE(spinUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(full()) << "the name field's Escape is its own";
}

// A board named in the sidebar with Return leaves the keyboard with the grid, not with the item
// panel's comment field, which comes next in Qt's chain of fields: letters typed then land in no
// field, and the grid's Escape puts the focused card's ring away.
TEST_F(MainWindowKeysTest, ABoardNamedWithReturnLeavesTheKeyboardWithTheGrid) {
    auto* editor = commentEditor();
    ASSERT_TRUE(editor);
    Command::perform(Command::newBoard);
    QLineEdit* name = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return name && name->accessibleName() == QStringLiteral("Board name");
    }));
    name->insert(QStringLiteral("Refs"));
    key(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] {
        const auto boards = model().folders();
        return std::find(boards.begin(), boards.end(), "Refs") != boards.end();
    }));
    EXPECT_TRUE(qobject_cast<GridCanvas*>(QApplication::focusWidget())) << "the grid has the keyboard";
    EXPECT_EQ(current(), "grid");
    EXPECT_FALSE(editor->hasFocus());
}

// The comment field keeps the keyboard after a send, for the next comment; Escape then lets it go to
// the open item's picture, whose own Escape closes the full view. In the library it goes to the grid,
// and what was typed stays in the field.
TEST_F(MainWindowKeysTest, EscapeInTheCommentFieldGivesTheKeyboardToThePictureOrTheGrid) {
    openFull("a");
    ASSERT_NO_FATAL_FAILURE(comment("a", QStringLiteral("Lovely light")));
    QTextEdit* editor = commentEditor();
    key(Qt::Key_Escape);
    ASSERT_TRUE(full()) << "the first Escape only leaves the field";
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(full()->canvasView()));
    EXPECT_EQ(current(), "fullview.picture");
    key(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !full() && qobject_cast<GridCanvas*>(QApplication::focusWidget()); }));

    KeyFocus::shared().focus("panel.comment");
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == editor; }));
    editor->insertPlainText(QStringLiteral("Half a thought"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(qobject_cast<GridCanvas*>(QApplication::focusWidget())) << "the grid has the keyboard";
    EXPECT_EQ(current(), "grid");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Half a thought"));
}

// A saved link's view gives the comment field's Escape the same way back: the link's own key holder
// takes the keyboard, and the next Escape closes the view. The link has no address, so nothing loads.
TEST_F(MainWindowKeysTest, EscapeInTheCommentFieldOfALinkGivesTheKeyboardBackAndTheNextClosesIt) {
    LibraryStore store(home / "lib");
    Manifest manifest = store.readManifest();
    LibraryItem link;
    link.id = "l";
    link.kind = "link";
    link.title = "A pasted link";
    link.source = "Pasted";
    link.addedAt = 2000;
    manifest.items.push_back(link);
    store.save(manifest);
    model().reloadLibrary();
    ASSERT_TRUE(spinUntil([&] {
        const auto& items = model().items();
        return std::any_of(items.begin(), items.end(), [](const auto& item) { return item.id == "l"; });
    }));
    Viewer::shared().openFull("l");
    ASSERT_TRUE(spinUntil(
        [&] { return full() && full()->linkView() && QApplication::focusWidget() == full()->linkView()->keyHome(); }));
    ASSERT_TRUE(spinUntil([&] { return shown() == std::vector<std::string>{"l"}; }));
    ASSERT_NO_FATAL_FAILURE(comment("l", QStringLiteral("Read later")));
    key(Qt::Key_Escape);
    ASSERT_TRUE(full()) << "the first Escape only leaves the field";
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(full()->linkView()->keyHome()));
    EXPECT_EQ(current(), "fullview.link");
    key(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !full() && qobject_cast<GridCanvas*>(QApplication::focusWidget()); }));
}

// After Delete in the full view the view stays on the item's page, and the item panel lets go of the
// item now in the Trash, also once the way back to the library is taken.
TEST_F(MainWindowKeysTest, TheItemPanelLetsGoOfAnItemMovedToTheTrashFromTheFullView) {
    openFull("a");
    ASSERT_EQ(shown(), std::vector<std::string>{"a"});
    key(Qt::Key_Delete);
    ASSERT_TRUE(spinUntil([&] { return full() && full()->showing() == FullView::Showing::page; }));
    EXPECT_TRUE(spinUntil([&] { return shown().empty(); })) << "the panel shows what is picked and in the library";
    // The keyboard is not left to whatever widget came next when the picture went.
    QWidget* keyboard = QApplication::focusWidget();
    EXPECT_EQ(keyboard, static_cast<QWidget*>(window.get()))
        << "the keyboard went to a " << (keyboard ? keyboard->metaObject()->className() : "nothing") << " named \""
        << (keyboard ? keyboard->objectName().toStdString() : "") << "\"";
    auto* back = full()->page()->findChild<FillButton*>();
    ASSERT_TRUE(back);
    back->click();
    ASSERT_TRUE(spinUntil([&] { return !full(); }));
    spinFor(100);
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(model().focusedItem());
}

// A screen reader hears where the keys are: each row of the Add menu as the keys light it, the Add
// button again once the menu or the Add link sheet it opened has closed (not the window's frame), and
// on Tab the sidebar's collapse button and then its rows, never the sidebar's panel as a stop of its own.
TEST_F(MainWindowKeysTest, AScreenReaderHearsTheAddMenusRowsTheAddButtonAgainAndEachSidebarStop) {
    test::FocusHeard heard;
    KeyFocus::shared().focus("toolbar.add");
    ASSERT_EQ(current(), "toolbar.add");
    EXPECT_EQ(heard.last(), "Add");
    key(Qt::Key_Return); // the menu, opened from the keyboard with its first row lit
    ASSERT_TRUE(MenuController::shared().isOpen());
    EXPECT_EQ(heard.last(), "Add files") << heard.all();
    key(Qt::Key_Down);
    EXPECT_EQ(heard.last(), "Add link") << heard.all();
    key(Qt::Key_Escape);
    EXPECT_FALSE(MenuController::shared().isOpen());
    EXPECT_TRUE(spinUntil([&] { return heard.last() == "Add"; })) << heard.all();
    EXPECT_TRUE(KeyFocus::shared().showsRing("toolbar.add"));

    key(Qt::Key_Return);
    key(Qt::Key_Down);
    key(Qt::Key_Return); // Add link: the sheet, its Link field with the keyboard
    ASSERT_TRUE(spinUntil([&] {
        AddLinkCard* card = addLinkCard();
        return card && ScreenSheet::open("add-link") && card->isAncestorOf(QApplication::focusWidget());
    }));
    heard.clear();
    key(Qt::Key_Escape);
    EXPECT_FALSE(ScreenSheet::open("add-link"));
    EXPECT_TRUE(KeyFocus::shared().showsRing("toolbar.add")) << "the ring is back on Add";
    EXPECT_TRUE(spinUntil([&] { return heard.last() == "Add"; })) << "heard: " << heard.all();
    ASSERT_TRUE(spinUntil([&] { return !addLinkCard(); }));
    EXPECT_EQ(heard.last(), "Add") << heard.all();

    // The sidebar: its first stop is the collapse button, heard by its name, then a row.
    model().setSidebarCollapsed(false);
    KeyFocus::shared().focus("sidebar.collapse");
    ASSERT_EQ(current(), "sidebar.collapse");
    EXPECT_EQ(heard.last(), "Collapse sidebar") << heard.all();
    tab();
    ASSERT_EQ(current().rfind("sidebar.", 0), 0u);
    ASSERT_FALSE(heard.told().empty());
    EXPECT_NE(heard.last(), "Sidebar") << heard.all();
    EXPECT_EQ(heard.told().back().role, QAccessible::Button);
    for (const auto& told : heard.told())
        EXPECT_NE(told.name.toStdString(), "Sidebar") << "the panel is no stop of its own";
    Viewer::shared().closeFull(false);
}

// The Add link sheet keeps Tab and Shift-Tab in its Link field (its buttons are no keyboard stops:
// Return saves and Escape cancels), and when it closes the keyboard goes back to where it was.
TEST_F(MainWindowKeysTest, TheAddLinkSheetKeepsTabInItsFieldAndGivesTheKeyboardBack) {
    KeyFocus::shared().focus("grid");
    QWidget* grid = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<GridCanvas*>(grid));
    const auto openSheet = [&]() -> AddLinkCard* {
        Command::perform(Command::saveLink);
        AddLinkCard* card = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            card = addLinkCard();
            return card && ScreenSheet::open("add-link") && qobject_cast<QLineEdit*>(QApplication::focusWidget()) &&
                   card->isAncestorOf(QApplication::focusWidget());
        })) << "card "
            << (card != nullptr) << ", sheet " << bool(ScreenSheet::open("add-link")) << ", keyboard on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
            << ", sheets " << ScreenSheet::openSheets().size() << ", active "
            << (QApplication::activeWindow() == window.get());
        return card;
    };
    AddLinkCard* card = openSheet();
    ASSERT_TRUE(card);
    QWidget* field = QApplication::focusWidget(); // the Link field, the card's one text field
    for (int step = 0; step < 3; ++step) {
        tab();
        EXPECT_EQ(QApplication::focusWidget(), field);
        backTab();
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
    key(Qt::Key_Escape);
    EXPECT_FALSE(ScreenSheet::open("add-link"));
    EXPECT_EQ(QApplication::focusWidget(), grid) << "back to the grid, not on to the panel's comment field";
    ASSERT_TRUE(spinUntil([&] { return !addLinkCard(); }));
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // Cancel closes it the same way.
    card = openSheet();
    ASSERT_TRUE(card);
    FillButton* cancel = nullptr;
    for (FillButton* button : card->findChildren<FillButton*>())
        if (button != card->saveButton()) cancel = button;
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_FALSE(ScreenSheet::open("add-link"));
    ASSERT_TRUE(spinUntil([&] { return !addLinkCard(); }));
    EXPECT_EQ(QApplication::focusWidget(), grid);
}

// The Menu key, and Shift+F10, on a ringed board row open the menu a right click on the row opens; on
// a navigation row, whose right click opens nothing, they open nothing either.
TEST_F(MainWindowKeysTest, TheMenuKeyOnARingedSidebarRowOpensItsMenu) {
    model().setSidebarCollapsed(false);
    Command::perform(Command::newBoard);
    QLineEdit* name = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return name && name->accessibleName() == QStringLiteral("Board name");
    }));
    name->insert(QStringLiteral("Refs"));
    key(Qt::Key_Return);
    const std::string board = "sidebar." + SidebarRowID::board("Refs").text();
    ASSERT_TRUE(spinUntil([&] {
        const auto& stops = KeyFocus::shared().stops();
        return std::any_of(stops.begin(), stops.end(), [&](const KeyFocus::Stop& stop) { return stop.id == board; });
    }));
    for (const auto& [what, code, modifiers] :
         {std::tuple{"the Menu key", int(Qt::Key_Menu), Qt::KeyboardModifiers()},
          std::tuple{"Shift+F10", int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        SCOPED_TRACE(what);
        KeyFocus::shared().focus(board);
        ASSERT_EQ(current(), board);
        ASSERT_TRUE(KeyFocus::shared().showsRing(board));
        key(code, modifiers);
        ASSERT_TRUE(spinUntil([] { return MenuController::shared().isOpen(); }));
        QStringList rows;
        for (const MenuEntry& entry : MenuController::shared().levels().front()->entries())
            if (const auto* row = std::get_if<MenuItem>(&entry.value)) rows << row->title;
        EXPECT_TRUE(rows.contains("Delete board")) << "not the board's menu: " << rows.join(", ").toStdString();
        key(Qt::Key_Escape);
        EXPECT_TRUE(spinUntil([] { return !MenuController::shared().isOpen(); }));
        EXPECT_EQ(current(), board) << "the ring stays on the row";

        KeyFocus::shared().focus("sidebar.trash");
        ASSERT_EQ(current(), "sidebar.trash");
        key(code, modifiers);
        spinFor(50);
        EXPECT_FALSE(MenuController::shared().isOpen()) << "the Trash's right click opens nothing";
    }
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// Tab walks on from the grid through the item panel and round to the sidebar, whose rows open what
// they name with Return: a board, Tags, the Trash; the Menu key on a ringed card opens that card's
// right-click menu.
TEST_F(MainWindowKeysTest, TabReachesTheSidebarsRowsAndReturnOpensThem) {
    model().setSidebarCollapsed(false);
    KeyFocus::shared().focus("grid");
    std::vector<std::string> walked;
    for (int step = 0; step < 80 && current() != "sidebar.trash"; ++step) {
        tab();
        walked.push_back(current());
    }
    std::string seen;
    for (const std::string& id : walked) seen += id + " ";
    ASSERT_EQ(current(), "sidebar.trash") << seen;
    key(Qt::Key_Return);
    EXPECT_EQ(model().route(), Route::of(Route::Case::trash)) << seen;
}

// The Menu key, and Shift+F10, on the ringed card open that card's right-click menu.
TEST_F(MainWindowKeysTest, TheMenuKeyOnTheRingedCardOpensItsMenu) {
    for (const auto& [what, code, modifiers] :
         {std::tuple{"the Menu key", int(Qt::Key_Menu), Qt::KeyboardModifiers()},
          std::tuple{"Shift+F10", int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        SCOPED_TRACE(what);
        KeyFocus::shared().focus("grid");
        model().setFocusedItem("b");
        key(code, modifiers);
        ASSERT_TRUE(spinUntil([] { return MenuController::shared().isOpen(); }));
        QStringList rows;
        for (const MenuEntry& entry : MenuController::shared().levels().front()->entries())
            if (const auto* row = std::get_if<MenuItem>(&entry.value)) rows << row->title;
        EXPECT_TRUE(rows.contains("Move to Trash")) << "not the card's menu: " << rows.join(", ").toStdString();
        key(Qt::Key_Escape);
        EXPECT_TRUE(spinUntil([] { return !MenuController::shared().isOpen(); }));
    }
}

} // namespace
} // namespace roza
