// Every control that takes itself away, or the view it stands in, clicked or keyed as a person does:
// the pointer moved onto it first, through the window system, so that it is the application's last
// mouse receiver, pressed and let go there, and left resting on whatever stands there afterwards.
// Under AddressSanitizer any read of what went is named; everywhere, what each click left is checked:
// the chip gone is the one clicked, the typed name kept, the comment deleted the one pressed.

#include "app/MainMenu.h"
#include "app/MainWindow.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "chat/ChatSession.h"
#include "kit/KeyFocus.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "kit/ScreenKit.h"
#include "kit/Toasts.h"
#include "kit/ToastView.h"
#include "library/LibraryStore.h"
#include "library/PanelEdits.h"
#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "UI/Chat/ChatHistoryList.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/FullView.h"
#include "UI/FullView/LibraryMiddle.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Inspector/CommentsSection.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Inspector/TagsSection.h"
#include "UI/Link/LinkBar.h"
#include "UI/Link/LinkBody.h"
#include "UI/Link/LinkFullView.h"
#include "UI/Link/VideoTalk.h"
#include "UI/Link/VideoTalkView.h"
#include "UI/Screens/Screens.h"
#include "UI/Settings/plain/SettingsTab.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SyncSettingsState.h"
#include "UI/Sidebar/SidebarState.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Sidebar/TagsFlyout.h"
#include "UI/Toolbar/LibraryHeader.h"
#include "UI/Toolbar/ToolbarView.h"
#include "UI/WebPage/WebPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <qpa/qwindowsysteminterface.h>
#include <QWindow>

#include "support/HeldPort.h"
#include "support/QtApp.h"
#include "support/TestPictures.h"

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

// The pointer and the keyboard as the window system hands them to the program: through the
// application, which follows the widget under the pointer, tells enters and leaves, and runs shortcuts.
class Hand {
public:
    // Moves the pointer onto `at` of `widget` (its own coordinates).
    static void moveTo(QWidget* widget, QPointF at) { send(widget, at, Qt::NoButton, Qt::NoButton, QEvent::MouseMove); }
    // The button counts as held because it is down once a press is over. No move is sent, so a
    // caller that wants the enter to come first calls moveTo() itself.
    static void press(QWidget* widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        send(widget, at, button, button, QEvent::MouseButtonPress);
    }
    // Nothing is held after a release, yet the button that changed is still named. The point is
    // mapped through the widget at this moment, so the widget must still exist, though what it
    // shows there may have changed since the press.
    static void release(QWidget* widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        send(widget, at, Qt::NoButton, button, QEvent::MouseButtonRelease);
    }
    // A move onto the point, a press and a release there; the pointer stays.
    static void click(QWidget* widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        moveTo(widget, at);
        press(widget, at, button);
        release(widget, at, button);
    }
    // The floating rectangle gives the true middle: a 40 by 30 widget is clicked at (20, 15),
    // where the integer rectangle would give (19, 14).
    static void clickMiddle(QWidget* widget) { click(widget, QRectF(widget->rect()).center()); }
    // A key pressed and let go in `window`, to whatever has the keyboard there.
    static void key(QWidget* window, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = {}) {
        // The key goes to the native window, not to a widget, so Qt itself tries the shortcuts and
        // then finds the focused receiver. Any child may be passed, as its top-level window is
        // looked up here.
        QWindow* handle = window->window()->windowHandle();
        ASSERT_NE(handle, nullptr);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, ++stamp_, QEvent::KeyPress, code, modifiers, text);
        // Uses the handle taken before the press: the widget passed in may have been removed by
        // the press, and only its window has to survive it.
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, ++stamp_, QEvent::KeyRelease, code, modifiers, text);
    }
    static void type(QWidget* window, const QString& text) {
        // Qt's codes for plain Latin letters equal their capitals, while the text keeps the letter
        // as written: "m" is sent as the code of M with the text "m". No Shift is reported for a
        // capital.
        for (const QChar letter : text) key(window, letter.toUpper().unicode(), Qt::NoModifier, QString(letter));
    }
    // The pointer goes one point on, then out of the window.
    static void wanderOff(QWidget* window) {
        // Does nothing for a window that was never shown, so clean-up can call it at any stage.
        if (!window || !window->windowHandle()) return;
        // Even one point of movement makes Qt look again at what lies under the pointer and at
        // what it left, so a receiver that went away and is still remembered is touched here,
        // while its own case runs.
        moveTo(window, last_ + QPointF(1, 0));
        QWindowSystemInterface::handleLeaveEvent<QWindowSystemInterface::SynchronousDelivery>(window->windowHandle());
    }

private:
    // Turns a point of the widget into one of its window and one of the screen, then hands the
    // event in. Delivery is synchronous: when this returns the handlers have run, and the widget
    // may already be gone, so nothing after the delivery reads it.
    static void send(QWidget* widget, QPointF at, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type) {
        QWidget* window = widget->window();
        QWindow* handle = window->windowHandle();
        // An assertion leaves only this helper. The failure is recorded, but the calling case goes
        // on without the event.
        ASSERT_NE(handle, nullptr) << "the widget's window is not shown";
        const QPointF local = widget->mapTo(window, at);
        // Kept in window coordinates, because wanderOff() continues from here when the widget
        // itself may no longer exist.
        last_ = local;
        const QPoint global = handle->mapToGlobal(local.toPoint());
        // Where the desktop says the pointer is, which views read outside an event, moves with it.
        if (QCursor::pos() != global) QCursor::setPos(global);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, ++stamp_, local, global, held, button, type);
    }
    // Shared by mouse and key events and raised before each, so event times keep rising through
    // the whole run.
    static inline ulong stamp_ = 1;
    static inline QPointF last_;
};

// Runs the loop a while: the queued removals, the deferred deletes and the fades after a click.
void settle(int milliseconds = 250) { spinFor(milliseconds); }

// Looks at descendants only, not at `root`, and passes over hidden ones, so a leftover that is no
// longer on show is not taken for the live one. Null means none fits, which callers assert on.
QWidget* firstWhere(QWidget* root, const std::function<bool(QWidget*)>& wanted) {
    for (QWidget* each : root->findChildren<QWidget*>())
        if (each->isVisible() && wanted(each)) return each;
    return nullptr;
}

// An icon button may carry its words only as its accessible name, so either one counts. The match
// is exact, capitals included.
QAbstractButton* buttonTitled(QWidget* root, const QString& title) {
    for (QAbstractButton* each : root->findChildren<QAbstractButton*>())
        if (each->isVisible() && (each->text() == title || each->accessibleName() == title)) return each;
    return nullptr;
}

// Makes a note in the stored JSON shape, the one notesOf() later decodes back into text.
JSONValue comment(const std::string& text, std::int64_t at) {
    JSONObject note;
    note.set("text", JSONValue::string(text));
    note.set("at", JSONValue::integer(at));
    return JSONValue::object(std::move(note));
}

// The main window over a small library in a throw-away home, past the first start, with the item
// panel open on a picture with two tags and five comments, three boards (one in a group) and three
// tags; the window's menu bar holds the program's shortcuts.
class RemovedUnderThePointerTest : public ::testing::Test {
public:
    // A fresh name for each fixture keeps parallel runs apart. It is declared first because the
    // overrides below build their paths from it.
    fs::path home = fs::temp_directory_path() / ("roza-removed-" + uuidString());
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override secrets{"ROZA_SECRETS_FILE", (home / "secrets.json").string()};
    Environment::Override sync{"ROZA_SYNC", "1"};
    int seeded = 0;
    bool opened = false; // whether the last open() came through
    fs::path lib = home / "lib";
    // Optional so that seed() can end one case's override and begin the next. Declared before the
    // window, so it outlives it on destruction.
    std::optional<Environment::Override> library; // each case's library folder of its own
    std::unique_ptr<MainWindow> window;
    std::vector<std::unique_ptr<QWidget>> others; // the scenes of their own, shown beside it
    // These two handlers are static and so shared by the process; the copies taken here are what
    // TearDown() puts back.
    decltype(SidebarState::askDeleteBoard) askDeleteBoard = SidebarState::askDeleteBoard;
    decltype(SidebarState::askConfirm) askConfirm = SidebarState::askConfirm;

    void SetUp() override {
        qtApp();
        // Cases close windows of their own, and Qt would otherwise take the last one closing as a
        // request to quit, which would disturb the loop the later cases wait in.
        QApplication::setQuitOnLastWindowClosed(false);
        if (Screens::shared().welcome()) Screens::shared().finishWelcome();
        // The questions a removal asks are answered yes, and the board's pictures kept.
        SidebarState::askDeleteBoard = [](const std::string&, int, std::function<void(std::optional<bool>)> answer) {
            // The answer is given before the question returns, so no dialog is left waiting for a
            // person.
            answer(false);
        };
        SidebarState::askConfirm = [](const Dialogs::ConfirmQuestion&, std::function<void(bool)> answer) {
            answer(true);
        };
    }
    void TearDown() override {
        close();
        SidebarState::askDeleteBoard = askDeleteBoard;
        SidebarState::askConfirm = askConfirm;
        std::error_code ignored;
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not fail the test.
        fs::remove_all(home, ignored);
    }

    // The library as every case starts from it, in a folder of its own.
    void seed() {
        // The count gives lib-1, lib-2 and so on: what one case deletes or renames is never the
        // next one's starting state.
        lib = home / ("lib-" + std::to_string(++seeded));
        library.reset();
        library.emplace("ROZA_LIBRARY", lib.string());
        fs::create_directories(lib / "files");
        LibraryStore store(lib);
        store.ensureLibrary();
        Manifest manifest;
        manifest.folders = {"Alpha", "Beta", "Gamma"};
        manifest.boardGroups = {{"Group", {"Gamma"}}};
        // The order matters to the Tags list case: with "blue" gone, "green" moves up a row and
        // "red" comes to stand where "green" was pressed.
        manifest.tags = {"blue", "green", "red"};
        // The cases share these out: "a" is opened in the full view, "b" fills the item panel, "c"
        // goes to the Trash, and "l" is the link. "d" stands on a board.
        for (const char* id : {"a", "b", "c", "d", "l"}) {
            LibraryItem item;
            item.id = id;
            item.title = std::string("Item ") + id;
            item.addedAt = 1000;
            if (item.id == "l") {
                item.kind = "link"; // with no address: it sticks at once, and no page loads
            } else {
                item.kind = "image";
                item.file = item.id + ".png";
                item.format = "PNG";
                item.width = 40;
                item.height = 30;
                // A real picture of the size the item states, so the file and its record agree
                // when a view loads it.
                writeReplacing(lib / "files" / item.file, test::greyPNG(40, 30));
            }
            if (item.id == "b") {
                item.tags = std::vector<std::string>{"blue", "red"};
                // Five different texts, so that what is left after a delete tells which comment
                // went, not merely that one did.
                item.notes = {comment("one", 1000), comment("two", 2000), comment("three", 3000), comment("four", 4000),
                              comment("five", 5000)};
            }
            if (item.id == "d") item.folder = std::string("Alpha");
            manifest.items.push_back(item);
        }
        store.save(manifest);
        const fs::path prefs = Channel::current().supportFolder() / "prefs.json";
        fs::create_directories(prefs.parent_path());
        // Written before the window is built, as open() seeds first, so a choice made in an
        // earlier case does not carry over.
        writeReplacing(prefs, R"({"welcomeCompleted": true, "inspectorOpen": true})");
    }
    // The window, made afresh for each case over the library written afresh.
    void open() {
        // The old window has to be gone before seed() points the environment at another folder and
        // rewrites the preferences beneath it.
        close();
        seed();
        // A failed assertion below returns only from open(), not from the test. The flag stays
        // false then, and that is how the loop over the cases knows to skip this one.
        opened = false;
        window = std::make_unique<MainWindow>();
        window->setMenuBar(MainMenu::build("Roza"));
        // The slot is given a plain pointer and does not own the window, so close() empties it
        // before the window is destroyed.
        MainWindowSlot::set(window.get());
        window->resize(1400, 1200); // the item panel shows the five comments whole
        window->show();
        window->activateWindow();
        // activateWindow() only asks the platform, which may answer late or not at all. Setting it
        // in Qt as well makes sure that focus and shortcuts have an active window to work in.
        QApplication::setActiveWindow(window.get());
        KeyFocus::shared().installMonitor();
        // The reading comes some time after the window is built, and the cases need both it and
        // the header that stands over it.
        ASSERT_TRUE(spinUntil([&] { return model().reading().has_value() && shown<LibraryHeader>(); }));
        model().setInspectorOpen(true);
        model().setFocusedItem("b");
        // Item "b" has exactly two tags, so two chips show that the panel has caught up with the
        // focused item.
        ASSERT_TRUE(spinUntil([&] { return panelTags() && panelTags()->chips().size() == 2; }));
        settle();
        opened = true;
    }
    void close() {
        // Lets open() call this before there is a first window, and TearDown() after a case that
        // has none.
        if (!window) return;
        // The order below matters. The pointer leaves while there is still a window to leave, then
        // menus close and queued edits finish while the model they report to exists. Only then do
        // the side windows go, then the full view, and last the main window. The short settle
        // before and after lets posted events and deferred deletes run in between.
        Hand::wanderOff(window.get());
        MenuController::shared().closeAll(false);
        AppModel::waitForWindowEdits(std::chrono::seconds(60));
        settle(50);
        others.clear();
        // The viewer is shared by the process and outlives the window, so an item left open would
        // still be open in the next case.
        Viewer::shared().closeFull(false);
        MainWindowSlot::set(nullptr);
        window.reset();
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
        settle(50);
    }
    // Another window of its own beside the main one, holding `view`.
    template <class View> View* beside(View* view, QSize size) {
        // Takes ownership: the host becomes the view's parent and `others` holds the host, so
        // clearing `others` deletes both. The returned pointer is good only until then.
        auto host = std::make_unique<QWidget>();
        view->setParent(host.get());
        view->setGeometry(QRect(QPoint(0, 0), size));
        host->resize(size);
        host->show();
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
        // Qt hides a widget when its parent changes, so the view is shown in its own right.
        view->show();
        others.push_back(std::move(host));
        settle();
        return view;
    }

    // Valid only between open() and close(), as it goes through the window.
    AppModel& model() { return window->model(); }
    // What the library holds now, as read back.
    const LibraryItem* item(const std::string& id) {
        // For use at once: an edit that lands brings a new reading, so callers look the item up
        // again instead of keeping the pointer.
        for (const auto& each : model().items())
            if (each.id == id) return &each;
        return nullptr;
    }
    // An item that is missing and an item without comments both give an empty list, so a check for
    // named texts fails for either.
    std::vector<std::string> notesOf(const std::string& id) {
        std::vector<std::string> texts;
        if (const LibraryItem* found = item(id))
            for (const PanelNote& note : PanelNote::decode(found->notes)) texts.push_back(note.text);
        return texts;
    }
    std::vector<std::string> boards() {
        return model().reading() ? model().reading()->manifest().folders : std::vector<std::string>{};
    }
    // Waits for the edits the window queued and the reading they bring.
    bool landed(const std::function<bool()>& done) {
        // Two waits, because an edit written to disk is not yet in the model: first the queued
        // edits finish, then the loop runs until the reading they cause makes `done` true. False
        // means that it never did in the time allowed.
        AppModel::waitForWindowEdits(std::chrono::seconds(60));
        return spinUntil(done);
    }

    LibraryHeader* header() { return shown<LibraryHeader>(); }
    std::vector<std::string> chipIds() {
        std::vector<std::string> ids;
        for (const SearchChipView& chip : header()->chips()) ids.push_back(chip.chip.id());
        return ids;
    }
    // Changes a copy and sets it back whole, so filters set earlier in the same case stay. The
    // settle gives the header time to show the chips that follow from it.
    void narrowBy(const std::function<void(LibraryViewState&)>& change) {
        LibraryViewState view = model().view();
        change(view);
        model().setView(view);
        settle();
    }
    // A chip's cross, at its trailing end, and its words.
    static QPointF crossOf(QWidget* host) { return {host->width() - 12.0, host->height() / 2.0}; }
    static QPointF wordsOf(QWidget* host) { return {host->width() / 2.0, host->height() / 2.0}; }
    void clickChip(std::size_t index, bool onCross) {
        // The index counts the chips on show now, so after a removal the same number means the
        // next chip along.
        ASSERT_LT(index, header()->chips().size());
        QWidget* host = header()->chipHost(index);
        // The last use of `host`: the click takes the chip away, and the widget may go with it.
        Hand::click(host, onCross ? crossOf(host) : wordsOf(host));
        settle();
    }

    // The one of its kind on show (the panel keeps others, hidden), told by its C++ type: not every
    // view has a meta-object of its own.
    template <class View> View* shown() {
        // isVisible() also takes the ancestors into account, so a view inside a hidden panel is
        // passed over. While a panel is being rebuilt there may be none, hence the null and the
        // waits around the calls.
        for (QWidget* each : window->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<View*>(each); view && each->isVisible()) return view;
        return nullptr;
    }
    TagsSection* panelTags() { return shown<TagsSection>(); }
    CommentsSection* comments() { return shown<CommentsSection>(); }
    // The bin of a comment, hovered over its row first as it shows only then.
    QPointF binOf(std::size_t index) {
        // The bubble is hovered before the bin is asked for, and the order cannot be turned round:
        // the bin's place is read from the state the hover brings about.
        CommentsSection* section = comments();
        const auto bubble = section->bubbleRect(index);
        if (bubble) Hand::moveTo(section, bubble->center());
        const auto bin = section->deleteRect(index);
        // A point outside the widget when there is no bin, so that the click misses and the case's
        // own check fails instead of something else being pressed.
        return bin ? bin->center() : QPointF(-1, -1);
    }
    SidebarView* sidebar() { return shown<SidebarView>(); }
    QPointF rowPoint(const SidebarRowID& id) {
        // Shares the rule of binOf(): a row that is not placed gives a point outside the view.
        const SidebarView::Placed* placed = sidebar()->placed(id);
        return placed ? placed->frame.center() : QPointF(-1, -1);
    }
    // The Tags list, opened.
    TagsFlyout* tagsList() {
        // Opened through the state, as the way in is not what these cases test. The list is looked
        // up again after settling, in case it was rebuilt meanwhile.
        sidebar()->state().setTagsOpen(true);
        if (!spinUntil([&] {
                auto* tags = shown<TagsFlyout>();
                return tags && tags->isVisible();
            }))
            return nullptr;
        settle();
        return shown<TagsFlyout>();
    }
    // The middle of a tag's row in the Tags list, in the list's own points.
    static QPointF tagPoint(const TagsFlyout& tags, const std::string& name) {
        // A row's frame is counted from the top of the unscrolled list, so the list's own corner
        // is added and the scrolling taken off: a row centred at 60 in a list that starts at 40
        // and is scrolled by 20 is clicked at 60 + 40 - 20 = 80.
        for (const TagsFlyout::Row& row : tags.rows())
            if (row.kind == TagsFlyout::Row::Kind::tag && row.name == name)
                return row.frame.translated(tags.listFrame().topLeft()).center() - QPointF(0, tags.scrollOffset());
        return {-1, -1};
    }
    // A row of the menu open now, clicked where it stands.
    void clickMenuRow(const QString& title) {
        // The menu follows the right click through the loop, so it is waited for, and then left to
        // settle so that its rows stand where they will be clicked.
        ASSERT_TRUE(spinUntil([] { return MenuController::shared().isOpen(); }));
        settle();
        // The last level is the deepest one open; for a menu with no submenu open, that is the
        // menu itself.
        const auto& level = MenuController::shared().levels().back();
        for (int i = 0; i < int(level->entries().size()); ++i) {
            // An entry may have no item behind it, and such entries are passed over.
            const MenuItem* row = level->item(i);
            if (!row || row->title != title) continue;
            QWidget* panel = level->panel.data();
            ASSERT_NE(panel, nullptr);
            // Row frames are in screen coordinates, and Hand wants the panel's own. Nothing of the
            // level or row is read after the click, which can close the menu and free both.
            Hand::click(panel, panel->mapFromGlobal(level->rowFrame(i).center()));
            settle();
            return;
        }
        // Reached only when no title matched; listing the titles that were there tells a renamed
        // row from a wrong menu.
        std::string titles;
        for (int i = 0; i < int(level->entries().size()); ++i)
            if (const MenuItem* row = level->item(i)) titles += " \"" + row->title.toStdString() + "\"";
        FAIL() << "no menu row " << title.toStdString() << " among" << titles;
    }
    // Settings on a tab, its model reaching nothing outside the test, with the keyboard.
    SettingsWindow* settingsOn(SettingsTab tab) {
        SettingsWindow* settings = SettingsWindow::open(tab);
        if (!settings) return nullptr;
        settings->settings().effects = {};
        settings->activateWindow();
        QApplication::setActiveWindow(settings);
        settle();
        return settings;
    }
    // A button of the pane (right of the rail) that takes the keyboard.
    static QAbstractButton* paneButton(SettingsWindow* settings) {
        // Being in the same window leaves out buttons of popups, and a left edge beyond 220 leaves
        // out the rail. A key pressed on the rail would not take away the button that received it,
        // which is the thing under test.
        for (QAbstractButton* each : settings->findChildren<QAbstractButton*>())
            if (each->isVisible() && each->window() == settings && each->focusPolicy() != Qt::NoFocus &&
                each->mapTo(settings, QPoint()).x() > 220)
                return each;
        return nullptr;
    }
    static void closeSettings(SettingsWindow* settings) {
        // Closing alone may merely hide the window. The delete removes it now, along with any
        // deferred delete that closing had posted, so the next case gets a fresh one.
        settings->close();
        delete settings;
        settle();
    }
    // Null both when the library's middle is not on show and when it holds no full view; the cases
    // read null as "closed".
    FullView* full() {
        auto* middle = shown<LibraryMiddle>();
        return middle ? middle->fullView() : nullptr;
    }
    void openFull(const std::string& id) {
        Viewer::shared().openFull(id);
        // The full view can be there before its content is, so this waits for either a picture or
        // a link inside it.
        ASSERT_TRUE(spinUntil([&] { return full() && (full()->canvasView() || full()->linkView()); }));
        settle();
    }
};

// One removal: the state it starts from, what the person does, and what it leaves.
struct Removal {
    // Goes into the failure trace, as it is the only thing that tells which row of the table
    // failed.
    const char* name;
    // Takes the fixture as an argument because the table's functions are not members of it; its
    // members are public for the same reason.
    std::function<void(RemovedUnderThePointerTest&)> does;
};

// One test walks the whole table, each row in a window and a library made afresh. An assertion
// that fails inside a row ends that row alone, and the rest still run.
TEST_F(RemovedUnderThePointerTest, EveryControlGoesSafelyUnderItsOwnClickOrKey) {
    using T = RemovedUnderThePointerTest;
    const auto kind = [](LibraryViewState& v) { v.kind = "image"; };
    // Three settings for three chips, enough to tell the first, the middle and the last apart.
    const auto three = [](LibraryViewState& v) {
        v.kind = "image";
        v.date = "week";
        v.untagged = true;
    };
    const auto settingsKey = [](int key, SettingsTab to) {
        // Key and tab are captured by value, since the function returned here runs long after
        // settingsKey() has ended.
        return [key, to](T& t) {
            SettingsWindow* settings = t.settingsOn(SettingsTab::library);
            ASSERT_NE(settings, nullptr);
            QAbstractButton* control = paneButton(settings);
            ASSERT_NE(control, nullptr);
            Hand::moveTo(control, QRectF(control->rect()).center());
            // The button itself gets the keyboard, so the key that changes tabs arrives through a
            // control of the pane that is about to go.
            control->setFocus(Qt::TabFocusReason);
            Hand::key(settings, key);
            settle();
            EXPECT_EQ(settings->settings().tab(), to);
            closeSettings(settings);
        };
    };
    const Removal removals[] = {
        {"the only chip, by its cross",
         [&](T& t) {
             t.narrowBy(kind);
             ASSERT_EQ(t.chipIds().size(), 1u);
             t.clickChip(0, true);
             EXPECT_TRUE(t.chipIds().empty());
         }},
        {"the only chip, by its words",
         [&](T& t) {
             t.narrowBy(kind);
             t.clickChip(0, false);
             EXPECT_TRUE(t.chipIds().empty());
         }},
        {"the middle chip, then the last",
         [&](T& t) {
             t.narrowBy(three);
             const std::vector<std::string> ids = t.chipIds();
             ASSERT_EQ(ids.size(), 3u);
             t.clickChip(1, true);
             EXPECT_EQ(t.chipIds(), (std::vector<std::string>{ids[0], ids[2]}));
             // Index 1 is now the chip that was third: of three, taking 1 left 0 and 2, and taking
             // 1 again leaves only 0.
             t.clickChip(1, true);
             EXPECT_EQ(t.chipIds(), (std::vector<std::string>{ids[0]}));
         }},
        {"the last of three",
         [&](T& t) {
             t.narrowBy(three);
             const std::vector<std::string> ids = t.chipIds();
             t.clickChip(2, true);
             EXPECT_EQ(t.chipIds(), (std::vector<std::string>{ids[0], ids[1]}));
         }},
        {"a chip beside a similar one",
         [&](T& t) {
             t.narrowBy([](LibraryViewState& v) {
                 v.similar = LookAlike{"a", "Item a", {"a"}};
                 v.kind = "image";
             });
             const std::vector<std::string> ids = t.chipIds();
             ASSERT_EQ(ids.size(), 2u);
             // The second of two goes, so the first must be the one that stays.
             t.clickChip(1, false);
             EXPECT_EQ(t.chipIds(), (std::vector<std::string>{ids[0]}));
         }},
        {"a cut chip, then a rebuild",
         [&](T& t) {
             t.narrowBy([](LibraryViewState& v) {
                 v.similar = LookAlike{"a", "Item a", {"a"}};
                 v.color = "blue";
                 v.kind = "image";
                 v.date = "week";
                 v.untagged = true;
             });
             // Narrow enough that the chips no longer fit; the check below makes sure of it, since
             // without a cut chip the case would prove nothing.
             t.header()->resize(300, t.header()->height());
             settle();
             bool cut = false;
             for (std::size_t i = 0; i < t.header()->chips().size(); ++i) cut = cut || t.header()->chipTip(i);
             ASSERT_TRUE(cut) << "no chip is cut at 300 points";
             const std::vector<std::string> ids = t.chipIds();
             t.clickChip(0, true);
             // The first chip goes and the others keep their order, now laid out again in the
             // narrow header.
             EXPECT_EQ(t.chipIds(), (std::vector<std::string>(ids.begin() + 1, ids.end())));
         }},
        {"the Filter button's clear cross",
         [&](T& t) {
             t.narrowBy(kind);
             auto* toolbar = t.shown<ToolbarView>();
             ASSERT_NE(toolbar, nullptr);
             ASSERT_TRUE(toolbar->filterApplied());
             QWidget* cross = toolbar->host(ToolbarView::Control::filterClear);
             ASSERT_TRUE(cross && cross->isVisible());
             // The cross exists only while a filter applies, so its own click hides it. The
             // toolbar stays, and can be asked afterwards.
             Hand::clickMiddle(cross);
             settle();
             EXPECT_FALSE(toolbar->filterApplied());
             EXPECT_TRUE(t.chipIds().empty());
         }},
        {"a tag of the item panel, by its cross",
         [&](T& t) {
             TagChip* red = nullptr;
             // Found by its tag and not by its place, so the order of the chips does not matter.
             for (TagChip* chip : t.panelTags()->chips())
                 if (chip->tag() == "red") red = chip;
             ASSERT_NE(red, nullptr);
             Hand::clickMiddle(red->mark());
             // The panel is asked for again on each try, since the new reading may rebuild it and
             // its chips.
             EXPECT_TRUE(t.landed([&] { return t.panelTags()->chips().size() == 1; }));
             const PackedTags& tags = t.item("b")->tags;
             EXPECT_EQ(std::vector<std::string>(tags.begin(), tags.end()), (std::vector<std::string>{"blue"}));
         }},
        {"a comment's bin",
         [&](T& t) {
             // Index 3 is the fourth comment, "four", so the list must close up as one, two,
             // three, five.
             const QPointF bin = t.binOf(3);
             Hand::click(t.comments(), bin);
             EXPECT_TRUE(t.landed([&] { return t.notesOf("b").size() == 4; }));
             EXPECT_EQ(t.notesOf("b"), (std::vector<std::string>{"one", "two", "three", "five"}));
         }},
        {"a comment's bin, let go after an earlier delete landed",
         [&](T& t) {
             const QPointF bin = t.binOf(3);
             Hand::press(t.comments(), bin);
             // The first comment goes meanwhile, and the rows below it move up under the pointer.
             const std::vector<PanelNote> notes = t.comments()->notes();
             t.model().savePanelEdit(
                 "", [note = notes[0]](const LibraryStore& store) { removeComment(0, note, "b", store); });
             ASSERT_TRUE(t.landed([&] { return t.comments()->notes().size() == 4; }));
             // The press was on "four" at index 3. With "one" gone, index 3 is "five", so a
             // release that went by index alone would delete the wrong comment. Four must remain,
             // "four" and "five" among them.
             Hand::release(t.comments(), bin);
             settle();
             // Nothing should have been deleted, and an absence cannot be waited for. Finishing
             // all queued edits first gives a wrong delete the time to show.
             AppModel::waitForWindowEdits(std::chrono::seconds(60));
             settle();
             EXPECT_EQ(t.notesOf("b"), (std::vector<std::string>{"two", "three", "four", "five"}));
         }},
        {"a board row's Delete board",
         [&](T& t) {
             Hand::click(t.sidebar(), t.rowPoint(SidebarRowID::board("Beta")), Qt::RightButton);
             t.clickMenuRow("Delete board");
             EXPECT_TRUE(t.landed([&] { return t.boards() == std::vector<std::string>{"Alpha", "Gamma"}; }));
         }},
        {"a group row's Ungroup",
         [&](T& t) {
             Hand::click(t.sidebar(), t.rowPoint(SidebarRowID::group("Group")), Qt::RightButton);
             t.clickMenuRow("Ungroup");
             // The group has to be gone from the manifest as read back, not only from the sidebar.
             EXPECT_TRUE(t.landed([&] { return t.model().reading()->manifest().boardGroups.empty(); }));
         }},
        {"a tag row's Delete tag",
         [&](T& t) {
             TagsFlyout* tags = t.tagsList();
             ASSERT_NE(tags, nullptr);
             Hand::click(tags, t.tagPoint(*tags, "green"), Qt::RightButton);
             t.clickMenuRow("Delete tag");
             EXPECT_TRUE(t.landed([&] { return t.model().tags() == std::vector<std::string>{"blue", "red"}; }));
         }},
        {"a board's rename given way to File › New Board",
         [&](T& t) {
             t.sidebar()->state().setEditing(SidebarEditing::of(SidebarEditing::Case::renameBoard, "Alpha"));
             // The name field appears only once the state has reached the view, and the keys below
             // need it to have the keyboard.
             ASSERT_TRUE(spinUntil([&] { return t.sidebar()->nameField() != nullptr; }));
             settle();
             // Selects the old name, so that typing replaces "Alpha" instead of adding to it.
             Hand::key(t.window.get(), Qt::Key_A, Qt::ControlModifier);
             Hand::type(t.window.get(), "Omega");
             // The shortcut takes the name field away while it still has the keyboard and an
             // unsaved name in it. The name must be kept before the new board's field takes over.
             Hand::key(t.window.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
             EXPECT_TRUE(t.landed([&] {
                 const std::vector<std::string> now = t.boards();
                 return std::find(now.begin(), now.end(), "Omega") != now.end();
             }));
             // "Omega" stands in the place "Alpha" had, and still three boards are listed: the new
             // one is only being named.
             EXPECT_EQ(t.boards(), (std::vector<std::string>{"Omega", "Beta", "Gamma"}));
             EXPECT_EQ(t.sidebar()->state().editing(), SidebarEditing::of(SidebarEditing::Case::newBoard));
         }},
        {"a toast by its button",
         [&](T& t) {
             // Sixty seconds is far longer than the case takes, so an empty stack afterwards is
             // the button's doing and not the toast's time running out.
             Toasts::shared().show("Saved", Toasts::Tone::info, std::string("Got it"), 60, Toasts::noAction);
             settle();
             QWidget* card = firstWhere(t.window.get(), [](QWidget* w) { return dynamic_cast<ToastCard*>(w); });
             ASSERT_NE(card, nullptr);
             // Thirty points in from the trailing edge, halfway down, which is where the card has
             // its button.
             Hand::click(card, {card->width() - 30.0, card->height() / 2.0});
             // Longer than the usual wait, to leave room for the card's departure.
             settle(600);
             EXPECT_TRUE(Toasts::shared().stack().empty());
         }},
        {"a card's Move to Trash",
         [&](T& t) {
             auto* canvas = t.shown<GridCanvas>();
             ASSERT_NE(canvas, nullptr);
             // Only cards that have been built have a frame to click, and at() below would throw
             // for a missing one.
             ASSERT_TRUE(canvas->built().count("c"));
             Hand::click(canvas, canvas->built().at("c")->frame().center(), Qt::RightButton);
             t.clickMenuRow("Move to Trash");
             // The Trash keeps the item and marks it, so it must still be found in the library,
             // with the mark on.
             EXPECT_TRUE(t.landed([&] { return t.item("c") && t.item("c")->deleted; }));
         }},
        {"a card's Delete key",
         [&](T& t) {
             auto* canvas = t.shown<GridCanvas>();
             // The click comes first so that the canvas has the keyboard and "c" is the card the
             // Delete key is meant for.
             Hand::click(canvas, canvas->built().at("c")->frame().center());
             Hand::key(canvas, Qt::Key_Delete);
             EXPECT_TRUE(t.landed([&] { return t.item("c") && t.item("c")->deleted; }));
         }},
        {"the full view's Escape",
         [&](T& t) {
             t.openFull("a");
             FullCanvasView* picture = t.full()->canvasView();
             // Gives the picture the keyboard, so Escape arrives at the very view that it closes.
             // `picture` is not read after the key.
             Hand::click(picture, QRectF(picture->rect()).center());
             Hand::key(picture, Qt::Key_Escape);
             settle();
             EXPECT_EQ(t.full(), nullptr);
         }},
        {"the full view's Delete, then Back to the library",
         [&](T& t) {
             t.openFull("a");
             FullCanvasView* picture = t.full()->canvasView();
             Hand::click(picture, QRectF(picture->rect()).center());
             Hand::key(picture, Qt::Key_Delete);
             settle();
             EXPECT_TRUE(t.landed([&] { return t.item("a") && t.item("a")->deleted; }));
             // Deleting the item leaves the full view open, and the button clicked next belongs to
             // what it shows then. The view goes only with that second click.
             ASSERT_NE(t.full(), nullptr);
             QAbstractButton* back = buttonTitled(t.full(), "Back to the library");
             ASSERT_NE(back, nullptr);
             Hand::clickMiddle(back);
             settle();
             EXPECT_EQ(t.full(), nullptr);
         }},
        {"the full view's Back",
         [&](T& t) {
             t.openFull("a");
             QWidget* back = reinterpret_cast<QWidget*>(t.full()->backButton());
             ASSERT_NE(back, nullptr);
             Hand::clickMiddle(back);
             settle();
             EXPECT_EQ(t.full(), nullptr);
         }},
        {"a link's Close",
         [&](T& t) {
             t.openFull("l");
             QWidget* header = firstWhere(t.full(), [](QWidget* w) { return dynamic_cast<LinkHeader*>(w); });
             ASSERT_NE(header, nullptr);
             Hand::clickMiddle(reinterpret_cast<QWidget*>(static_cast<LinkHeader*>(header)->closeButton()));
             settle();
             EXPECT_EQ(t.full(), nullptr);
         }},
        {"a tag of the Tags list",
         [&](T& t) {
             TagsFlyout* tags = t.tagsList();
             ASSERT_NE(tags, nullptr);
             Hand::click(tags, t.tagPoint(*tags, "green"));
             settle();
             EXPECT_EQ(t.model().route(), Route::tag("green"));
         }},
        {"a tag of the Tags list, let go after the tag above it went",
         [&](T& t) {
             TagsFlyout* tags = t.tagsList();
             ASSERT_NE(tags, nullptr);
             // Taken before the change and used for both press and release: the pointer rests
             // while the rows move beneath it.
             const QPointF green = t.tagPoint(*tags, "green");
             Hand::moveTo(tags, green);
             Hand::press(tags, green);
             // Another computer's change takes "blue" away meanwhile: the rows below it move up.
             t.model().writeLibrary("", {}, {},
                                    [](const LibraryStore& store) { store.deleteBoard(false, "blue", false); });
             ASSERT_TRUE(t.landed([&] { return t.model().tags().size() == 2; }));
             settle();
             Hand::release(tags, green);
             settle();
             // Only "red" is ruled out: the case passes whether the release opens "green" or
             // nothing.
             EXPECT_NE(t.model().route(), Route::tag("red")) << "the tag that took the pressed one's place opened";
         }},
        {"the chat history's row and bin",
         [&](T& t) {
             ChatSessionStore store(t.home / "chats.json");
             std::vector<ChatSession> chats;
             for (const char* id : {"first", "second"}) {
                 ChatSession session;
                 session.id = id;
                 session.title = std::string("Chat ") + id;
                 session.updated = double(wallMillis());
                 ChatMessage asked;
                 asked.content = "Posters?";
                 session.messages.push_back(asked);
                 chats.push_back(session);
             }
             store.save(chats);
             auto chat = std::make_shared<ChatScreenModel>(Prefs::open(t.home / "chat-prefs.json"), nullptr, store);
             auto* list = t.beside(new ChatHistoryList(*chat), QSize(320, 480));
             // The empty function's copy of the shared pointer lives as long as the connection,
             // which ends only when the list is destroyed.
             QObject::connect(list, &QObject::destroyed, [chat] {}); // the model outlives the list
             ASSERT_NE(list->row("second"), nullptr);
             Hand::clickMiddle(list->row("second"));
             settle();
             EXPECT_EQ(chat->currentId(), std::optional<std::string>("second"));
             // Looked up only now, since opening the other chat may have rebuilt the rows.
             HistoryRow* first = list->row("first");
             ASSERT_NE(first, nullptr);
             Hand::moveTo(first, QRectF(first->rect()).center());
             settle();
             ASSERT_FALSE(first->bin()->isHidden());
             // The bin goes together with the row that holds it, under the pointer that pressed
             // it; `first` is not read again.
             Hand::clickMiddle(first->bin());
             settle();
             ASSERT_EQ(chat->sessions().size(), 1u);
             EXPECT_EQ(chat->sessions().front().id, "second");
             // The list is destroyed here, while the chat model that it refers to is still held by
             // this function.
             t.others.clear();
         }},
        {"a stuck link page's Try again",
         [&](T& t) {
             // The page's address answers with a refused connection: the load fails, and the page is
             // stuck, at once.
             ClosedPort closed;
             // The made-up host gets its address here without a DNS query, and the override below
             // sends the connection to a closed port on this machine, so the outcome does not
             // depend on a network.
             const NetGuard::Resolver kept = NetGuard::setResolver([](const std::string&, int) {
                 return std::optional<std::vector<IPAddress>>(
                     std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")});
             });
             Http::LoopbackOverride nowhere("stuck.example", closed.port());
             LibraryItem link;
             link.id = "s";
             link.kind = "link";
             link.title = "A stuck page";
             link.url = "http://stuck.example/";
             auto* view = t.beside(new LinkFullView(link), QSize(900, 700));
             EXPECT_TRUE(spinUntil([&] { return view->body()->stuck() != nullptr; }));
             if (Stuck* stuck = view->body()->stuck()) {
                 ASSERT_EQ(stuck->buttons().front()->text(), "Try again");
                 Hand::clickMiddle(stuck->buttons().front());
                 // Checked before any settling: the click itself must put the stuck panel away.
                 // Only the pointer's value is compared, as the panel may be gone already.
                 EXPECT_NE(view->body()->stuck(), stuck);
                 settle();
             }
             t.others.clear();
             EXPECT_TRUE(spinUntil([] { return WebPage::liveViews() == 0; })); // the engine let go of its view
             NetGuard::setResolver(kept);
         }},
        {"failed captions' Try again",
         [&](T& t) {
             // The reader is given a fixed page that lists no captions, so trying again has
             // something to read without fetching a video.
             auto talk = std::make_shared<VideoTalk>("walk-video", "A video", nullptr, [] {
                 return std::make_unique<CaptionReader>("<!doctype html><script>window.ytInitialPlayerResponse = "
                                                        "{playabilityStatus:{status:'OK'}};</script><body></body>");
             });
             // Puts the talk straight into the failed state, the one that offers the button.
             talk->show(TalkCaptions::failed(), TalkSummary::idle(), std::nullopt);
             auto* view = t.beside(new VideoTalkView(talk.get(), [](double) {}), QSize(480, 400));
             ASSERT_NE(view->tryAgainButton(), nullptr);
             Hand::clickMiddle(view->tryAgainButton());
             // Read before the loop runs again, because looking is a passing state that the
             // reader's answer would soon replace.
             EXPECT_EQ(talk->captions().kind, TalkCaptions::Kind::looking);
             settle();
             talk->stop();
             // The view holds a plain pointer to the talk, so it is destroyed while `talk` still
             // keeps that alive.
             t.others.clear();
         }},
        {"the sync card's Check for Updates",
         [&](T& t) {
             // Set before Settings opens, so that the card offers its update button from the
             // start.
             SyncSettingsState::shared().showSample("newer");
             SettingsWindow* settings = t.settingsOn(SettingsTab::library);
             ASSERT_NE(settings, nullptr);
             QAbstractButton* update = buttonTitled(settings, "Check for Updates");
             ASSERT_NE(update, nullptr);
             Hand::clickMiddle(update);
             settle();
             // The button leads to another tab, so the click replaces the pane in which the button
             // stood.
             EXPECT_EQ(settings->settings().tab(), SettingsTab::account);
             closeSettings(settings);
             SyncSettingsState::shared().showSample("");
         }},
        // A key that walks the tabs while one of the pane's own controls has the keyboard.
        {"the Settings pane under its button's Down", settingsKey(Qt::Key_Down, SettingsTab::account)},
        {"the Settings pane under its button's Up", settingsKey(Qt::Key_Up, SettingsTab::ai)},
        {"the Settings pane under its button's Home", settingsKey(Qt::Key_Home, SettingsTab::general)},
        {"the Settings pane under its button's End", settingsKey(Qt::Key_End, SettingsTab::account)},
    };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(removal.name);
        open();
        // open() has already recorded its failure; running the row on a half-built window would
        // only add misleading ones.
        if (!opened) continue;
        removal.does(*this);
        // The pointer leaves while this row's trace is still in force, so a late touch of the
        // removed control is reported under the row that caused it.
        Hand::wanderOff(window.get());
        settle();
    }
}

} // namespace
} // namespace roza
