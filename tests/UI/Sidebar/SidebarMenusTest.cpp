/*
 * Drives SidebarState against a model showing a real library in a throw-away folder, and judges it
 * by the menu rows it builds, the toasts that appear and the manifest read back from disk. The two
 * question hooks are replaced by ones that record the question and answer it on the spot, so a
 * delete runs from the call to the edit without a dialog. Edits reach the disk later than the call
 * that starts them, so a test waits for a toast, for the model's reading or for waitForWindowEdits
 * before it trusts stored(). Toasts, menus, hooks and the default locale belong to the whole
 * process, so what a test changes there has to be put back.
 */
#include "SidebarFixture.h"

#include "kit/design/Spring.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/Toasts.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Channel.h"
#include "UI/Sidebar/BoardFacePicker.h"
#include "UI/Sidebar/SidebarState.h"

#include <QAccessible>

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace roza {
namespace {

// The toast stack is shared and outlives a test, so leftovers would be found by the next
// toastShows or toastTexts.
void clearToasts() {
    while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
}

// Holds the canned answers and the records of what was asked. Set deleteAnswer or confirmAnswer
// before the call under test, because the hooks read them at the moment of asking.
class SidebarMenusTest : public SidebarFixture {
protected:
    // The base comes first: it creates the model that the connection at the end needs.
    void SetUp() override {
        SidebarFixture::SetUp();
        clearToasts();
        // The hooks are static, and their replacements capture this fixture. Unless the old ones
        // came back in TearDown, later code would call into a destroyed object.
        askDeleteBoard = SidebarState::askDeleteBoard;
        askConfirm = SidebarState::askConfirm;
        // The questions are answered here: the board question with the answer set below.
        SidebarState::askDeleteBoard = [this](const std::string& board, int items,
                                              std::function<void(std::optional<bool>)> answer) {
            // One string for each question, board and count together: a board "A" holding two
            // items is recorded as "A:2".
            asked.push_back(board + ":" + std::to_string(items));
            // Answered inside the ask itself, so the caller has its answer before the hook
            // returns.
            answer(deleteAnswer);
        };
        SidebarState::askConfirm = [this](const Dialogs::ConfirmQuestion& question, std::function<void(bool)> answer) {
            questions.push_back(question);
            answer(confirmAnswer);
        };
        // Collects each notice as it is set; clearing lastError also reaches this slot but is
        // skipped. The base TearDown destroys the model, and the connection with it, while the
        // errors vector still exists.
        QObject::connect(model.get(), &AppModel::changed, [this](AppModel::Field field) {
            if (field == AppModel::Field::lastError && model->lastError()) errors.push_back(*model->lastError());
        });
    }
    // The reverse of SetUp: the base goes last, since it waits for pending edits and then destroys
    // the model.
    void TearDown() override {
        SidebarState::askDeleteBoard = askDeleteBoard;
        SidebarState::askConfirm = askConfirm;
        clearToasts();
        SidebarFixture::TearDown();
    }
    // Waits for the window's edits to land and the toast they end with.
    bool toastShows(const std::string& text) {
        // The text must match exactly, but anywhere in the stack, so an older toast with the same
        // text is enough. Call clearToasts first when a text may repeat. The stack is fetched anew
        // on each poll.
        return until([&] {
            const auto& stack = Toasts::shared().stack();
            return std::any_of(stack.begin(), stack.end(),
                               [&](const Toasts::Toast& toast) { return toast.text == text; });
        });
    }
    // The whole stack in its own order, for checks that nothing else is showing; toastShows can't
    // tell that.
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> texts;
        for (const auto& toast : Toasts::shared().stack()) texts.push_back(toast.text);
        return texts;
    }

    decltype(SidebarState::askDeleteBoard) askDeleteBoard;
    decltype(SidebarState::askConfirm) askConfirm;
    // Three answers: nullopt cancels, false deletes the board but keeps its pictures, true sends
    // them to Trash as well.
    std::optional<bool> deleteAnswer = false;
    bool confirmAnswer = true;
    std::vector<std::string> asked;
    std::vector<Dialogs::ConfirmQuestion> questions;
    std::vector<std::string> errors;
};

TEST_F(SidebarMenusTest, TheRowsFollowTheStateTheyAreBuiltIn) {
    // With no model attached, board and tag menus come out empty, while the group menu still has
    // its rows.
    SidebarState loose;
    EXPECT_TRUE(loose.boardMenu("A").empty());
    EXPECT_TRUE(loose.tagMenu("red").empty());
    EXPECT_EQ(titles(loose.groupMenu("G")), (std::vector<std::string>{"Rename", "Ungroup"}));

    const auto folder = showLibrary({"A", "Empty"}, {"red"});
    Manifest manifest = stored(folder);
    // showLibrary numbers its pictures by board, so index 1 is "i1", the only one on the second
    // board. The board itself stays in the manifest's folders.
    manifest.items.erase(manifest.items.begin() + 1); // "Empty" holds nothing
    BoardImportJob removed;
    removed.id = "j1";
    removed.board = "A";
    removed.status = "removed";
    manifest.boardImports.push_back(removed);
    LibraryStore(folder).save(manifest);
    model->reloadLibrary();
    // Menus are built from the model's reading and not from the disk, so the saved import must
    // show up there first.
    ASSERT_TRUE(until([&] { return model->reading() && model->reading()->manifest().boardImports.size() == 1; }));

    SidebarState state;
    state.attach(*model);
    EXPECT_EQ(titles(state.addMenu()), (std::vector<std::string>{"New board", "From Pinterest, Are.na or Cosmos",
                                                                 "New tag", "—", "Collapse sidebar"}));
    model->setSidebarCollapsed(true);
    EXPECT_EQ(titles(state.addMenu()).back(), "Show sidebar");
    model->setSidebarCollapsed(false);

    // A board whose only import was removed has no Refresh row; Export follows the board's count.
    const auto a = state.boardMenu("A");
    // These rows are a snapshot: the pointers rowTitled gives point into this vector, so it has to
    // stay alive for as long as they are used.
    EXPECT_EQ(titles(a), (std::vector<std::string>{"Rename", "Export", "Icon", "—", "Delete board"}));
    EXPECT_TRUE(rowTitled(a, "Export")->isEnabled);
    EXPECT_FALSE(rowTitled(state.boardMenu("Empty"), "Export")->isEnabled);
    // A board the library doesn't have still gets a menu, with Export off just as for an empty
    // board.
    EXPECT_FALSE(rowTitled(state.boardMenu("Missing"), "Export")->isEnabled);
    EXPECT_EQ(rowTitled(a, "Delete board")->role, MenuItem::Role::destructive);
    const MenuItem* icon = rowTitled(a, "Icon");
    ASSERT_EQ(icon->children.size(), 1u);
    // The submenu's one entry is a custom widget and not a titled item, so it is reached through
    // the variant.
    const auto* picker = std::get_if<MenuEntry::Custom>(&icon->children.front().value);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->id.toStdString(), "board-face-picker-A");
    // The face is carried by the leading slot; the plain icon is left unset.
    EXPECT_TRUE(icon->leading);
    EXPECT_FALSE(icon->icon);

    // A later paused job brings Refresh back; it asks the board import with the library folder.
    BoardImportJob paused = removed;
    // The local manifest already holds "j1", so this save leaves two jobs for board "A", one
    // removed and one paused. A single job that isn't removed is enough for Refresh.
    paused.id = "j2";
    paused.status = "paused";
    manifest.boardImports.push_back(paused);
    LibraryStore(folder).save(manifest);
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return model->reading()->manifest().boardImports.size() == 2; }));
    const auto refreshed = state.boardMenu("A");
    EXPECT_EQ(titles(refreshed),
              (std::vector<std::string>{"Rename", "Export", "Refresh", "Icon", "—", "Delete board"}));
    std::vector<std::string> refreshes;
    // This hook is shared and the lambda refers to a local vector, so it is emptied again right
    // after the one call.
    SidebarState::boardImport().refreshBoard = [&](const std::string& board, const std::filesystem::path& library) {
        refreshes.push_back(board + "@" + library.filename().string());
    };
    rowTitled(refreshed, "Refresh")->action();
    SidebarState::boardImport().refreshBoard = {};
    // The folder's last part is "lib", the name showLibrary gives it, hence "A@lib".
    EXPECT_EQ(refreshes, (std::vector<std::string>{"A@lib"}));

    // The tag menu, and Rename on each menu opening the right field.
    EXPECT_EQ(titles(state.tagMenu("red")), (std::vector<std::string>{"Rename", "—", "Delete tag"}));
    // The menu is a temporary that lives until the end of the statement, so the action runs while
    // its row still exists.
    rowTitled(state.tagMenu("red"), "Rename")->action();
    EXPECT_EQ(state.editing(), SidebarEditing::of(SidebarEditing::Case::renameTag, "red"));
    // Built before the second import was saved, yet its action still works on the live state. Each
    // action here replaces the field opened by the one before.
    rowTitled(a, "Rename")->action();
    EXPECT_EQ(state.editing(), SidebarEditing::of(SidebarEditing::Case::renameBoard, "A"));
    rowTitled(state.addBoardMenu(), "Empty board")->action();
    EXPECT_EQ(state.editing(), SidebarEditing::of(SidebarEditing::Case::newBoard));
    rowTitled(state.addMenu(), "New tag")->action();
    EXPECT_EQ(state.editing(), SidebarEditing::of(SidebarEditing::Case::newTag));
    // The field for a new tag sits in the tags section, so asking for one also opens that section.
    EXPECT_TRUE(state.tagsOpen());
}

TEST_F(SidebarMenusTest, ColourAndFaceAreSavedAtOnceWithTheirToasts) {
    const auto folder = showLibrary({"A"});
    SidebarState state;
    state.attach(*model);
    state.pickBoardColor("teal", "A");
    // The toast ends the edit, so once it shows, the manifest on disk can be read.
    ASSERT_TRUE(toastShows("Colour updated"));
    EXPECT_EQ(stored(folder).folderColors.at("A"), "teal");
    state.pickBoardFace("bolt", "A");
    ASSERT_TRUE(toastShows("Icon updated"));
    EXPECT_EQ(stored(folder).folderIcons.at("A"), "bolt");
    // Three picks in a row: three saves and three toasts, never more than three on screen.
    for (const char* colour : {"red", "gold", "blue"}) state.pickBoardColor(colour, "A");
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    // Five toasts have been raised by now: colour, icon, colour, colour, colour. With room for
    // three, the last two picks push out the first colour toast and then the icon one, leaving
    // three alike. The kit's clock isn't moved, so none of them goes by timing out.
    ASSERT_TRUE(until([&] { return toastTexts() == std::vector<std::string>(3, "Colour updated"); }));
    // The saves land in the order of the picks, so the last colour is the one that stays.
    EXPECT_EQ(stored(folder).folderColors.at("A"), "blue");
}

TEST_F(SidebarMenusTest, DeletingABoardSaysWhereItsPicturesWentAndUndoPutsItBack) {
    const auto folder = showLibrary({"A", "B", "C", "Empty"});
    {
        Manifest manifest = stored(folder);
        manifest.items.pop_back(); // "Empty" holds nothing
        // A copy of "i0" that keeps its board and differs only in its id, so deleting "A" has two
        // pictures to move and to bring back.
        manifest.items.push_back(manifest.items.front());
        manifest.items.changing(manifest.items.size() - 1).id = "i9"; // "A" holds two
        LibraryStore(folder).save(manifest);
        LibraryStore store(folder);
        // The group lists "C" before "A", the opposite of the board order, so undo has two
        // separate orders to restore.
        store.makeGroup("Work", {"C", "A"});
        store.setBoardColor("A", "teal");
        store.setBoardIcon("A", "bolt");
    }
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return model->reading() && model->reading()->manifest().boardGroups.size() == 1; }));
    // Read after the group, colour and face are stored: this is the state that undo is measured
    // against.
    const Manifest before = stored(folder);
    SidebarState state;
    state.attach(*model);

    // Cancelled: nothing changes.
    deleteAnswer = std::nullopt;
    state.deleteBoard("A");
    EXPECT_EQ(asked, (std::vector<std::string>{"A:2"}));
    // Nothing should be pending after a cancel, but an edit started by mistake would land only
    // later; without this wait the check below could pass too early.
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    EXPECT_EQ(stored(folder).folders, before.folders);

    // Ticked, with items, shown by the window: the window goes to All at once, the pictures to Trash.
    model->setRoute(Route::board("A"));
    deleteAnswer = true;
    state.deleteBoard("A");
    // Checked before any waiting: the route changes during the call, ahead of the save.
    EXPECT_EQ(model->route(), Route());
    ASSERT_TRUE(toastShows("Board deleted, pictures in Trash"));
    const Manifest gone = stored(folder);
    EXPECT_EQ(gone.folders, (std::vector<std::string>{"B", "C", "Empty"}));
    // The group survives with the one board it has left.
    EXPECT_EQ(gone.boardGroups, (std::vector<BoardGroup>{{"Work", {"C"}}}));
    EXPECT_TRUE(std::all_of(gone.items.begin(), gone.items.end(),
                            [](const auto& item) { return item.folder != "A" || item.deleted; }));
    // A copy, because the stack changes below while the toast's id is still needed.
    const Toasts::Toast toast = *Toasts::shared().latest();
    EXPECT_EQ(toast.tone, Toasts::Tone::quiet);
    EXPECT_EQ(toast.actionTitle, "Undo");

    // Undo within the 8 seconds: back in its group and place, with its colour, face and items.
    KitTimers::advance(7.5);
    // 7.5 of the 8 seconds have gone, so the action must still be on offer.
    ASSERT_TRUE(Toasts::shared().hasAction(toast.id));
    Toasts::shared().perform(toast.id);
    ASSERT_TRUE(toastShows("Board is back"));
    const Manifest back = stored(folder);
    // Whole lists are compared, so a board that came back at the end instead of in its old place
    // would fail.
    EXPECT_EQ(back.folders, before.folders);
    EXPECT_EQ(back.boardGroups, before.boardGroups);
    EXPECT_EQ(back.folderColors.at("A"), "teal");
    EXPECT_EQ(back.folderIcons.at("A"), "bolt");
    for (const std::string id : {"i0", "i9"}) {
        const auto found =
            std::find_if(back.items.begin(), back.items.end(), [&](const auto& i) { return i.id == id; });
        ASSERT_NE(found, back.items.end());
        // Both marks of the delete are undone: the picture is on its board again and no longer
        // counts as deleted.
        EXPECT_EQ(found->folder, "A");
        EXPECT_FALSE(found->deleted) << id;
    }

    // Not ticked: the items stay in All. An empty board ticked still says only "Board deleted".
    clearToasts();
    deleteAnswer = false;
    state.deleteBoard("B");
    ASSERT_TRUE(toastShows("Board deleted"));
    const Manifest kept = stored(folder);
    // "i1" is the only picture showLibrary put on board "B".
    const auto b = std::find_if(kept.items.begin(), kept.items.end(), [](const auto& i) { return i.id == "i1"; });
    ASSERT_NE(b, kept.items.end());
    EXPECT_FALSE(b->deleted);
    // The picture's folder is optional, so the comparison also holds when it is on no board at
    // all.
    EXPECT_NE(b->folder, std::optional<std::string>("B"));
    // The toast for "B" has the same text as the one awaited next and would satisfy the wait
    // before "Empty" is deleted.
    clearToasts();
    deleteAnswer = true;
    state.deleteBoard("Empty");
    ASSERT_TRUE(toastShows("Board deleted"));
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Board deleted"}));

    // Past the 8 seconds there is nothing left to undo.
    const std::string last = Toasts::shared().latest()->id;
    KitTimers::advance(8.1);
    EXPECT_FALSE(Toasts::shared().hasAction(last));
}

TEST_F(SidebarMenusTest, DeletingATagAsksWithItsCountInTheLocale) {
    const icu::Locale locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // The thousands separator in the question comes from ICU's default locale, which is set for
    // this test and put back at its end.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    const auto folder = showLibrary({"A"}, {"red", "blue"});
    {
        Manifest manifest = stored(folder);
        // "red" is now on one item and "blue" on none, which gives the singular and the zero
        // wording below.
        manifest.items.changing(0).tags = {"red"};
        LibraryStore(folder).save(manifest);
    }
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return !model->items().empty() && !model->items().front().tags.empty(); }));
    SidebarState state;
    state.attach(*model);

    // Declining lets both questions be recorded without an edit. The menu row works out its own
    // count, while the direct call hands over 1234 for a tag the library needn't have.
    confirmAnswer = false;
    rowTitled(state.tagMenu("blue"), "Delete tag")->action();
    state.deleteTag("many", 1234);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].title, "Delete “blue”?");
    EXPECT_EQ(questions[0].message, "It comes off 0 items. The items aren't deleted.");
    EXPECT_EQ(questions[0].confirm, "Delete tag");
    EXPECT_EQ(questions[0].cancel, "Cancel");
    EXPECT_TRUE(questions[0].destructive);
    EXPECT_EQ(questions[1].message, "It comes off 1,234 items. The items aren't deleted.");

    confirmAnswer = true;
    model->setRoute(Route::tag("red"));
    rowTitled(state.tagMenu("red"), "Delete tag")->action();
    EXPECT_EQ(questions.back().message, "It comes off 1 item. The item isn't deleted.");
    // The window was showing the deleted tag, so it falls back to the default route at once.
    EXPECT_EQ(model->route(), Route());
    ASSERT_TRUE(toastShows("Tag deleted"));
    const Manifest after = stored(folder);
    EXPECT_EQ(after.tags, (std::vector<std::string>{"blue"}));
    // The tag leaves the items that carried it as well as the library's list.
    EXPECT_TRUE(after.items.front().tags.empty());
    icu::Locale::setDefault(locale, status);
}

TEST_F(SidebarMenusTest, AReadOnlyLibraryRefusesBeforeAnyQuestion) {
    const auto folder = showLibrary({"A", "B"}, {"red"});
    SidebarState state;
    state.attach(*model);
    // Set only after showLibrary has written its files; the override lasts until the end of the
    // test.
    Channel::BundleIdOverride readOnly{std::string(kReadOnlyBundleId)};
    const std::vector<std::function<void()>> actions = {
        [&] { state.deleteBoard("A"); },
        [&] { state.deleteTag("red", 0); },
        [&] { state.pickBoardColor("teal", "A"); },
        [&] { state.moveBoard("B", "A", false); },
        [&] { state.moveItems({"i0"}, "B"); },
        [&] { state.refreshBoard("A"); },
    };
    for (const auto& action : actions) {
        // Cleared before each action so that every refusal sets the notice anew. The clearing adds
        // nothing to errors, which must end with exactly one entry for each action.
        model->setLastError(std::nullopt);
        action();
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(errors, std::vector<std::string>(actions.size(), std::string(kReadOnlyNotice)));
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    EXPECT_EQ(stored(folder).folders, (std::vector<std::string>{"A", "B"}));
}

TEST_F(SidebarMenusTest, UngroupKeepsTheBoardOrder) {
    const auto folder = showLibrary({"A", "B", "C", "D"});
    // The group's order, "D" before "B", goes against the board order, so an ungroup that wrote
    // the group's order back would show.
    LibraryStore(folder).makeGroup("Work", {"D", "B"});
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return model->reading()->manifest().boardGroups.size() == 1; }));
    SidebarState state;
    state.attach(*model);
    rowTitled(state.groupMenu("Work"), "Ungroup")->action();
    // Ungrouping raises no toast, so the wait is on the model's reading instead.
    ASSERT_TRUE(until([&] { return model->reading()->manifest().boardGroups.empty(); }));
    EXPECT_EQ(stored(folder).folders, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

TEST_F(SidebarMenusTest, AnOpenedMenuKeepsItsFlagUntilItsOwnCardCloses) {
    showLibrary({"A"});
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The slot keeps a pointer to this local window, so it is cleared at the end of the test,
    // before the window goes.
    MainWindowSlot::set(&window);
    SidebarState state;
    state.attach(*model);
    MenuController& menus = MenuController::shared();
    const QRectF anchor(8, 600, 184, 32); // the Add board row, low in the window
    // Times as the test moves them; a dismissal before the test (at another time) is forgotten, as
    // any click but a plain left one forgets it.
    FrameClock::useVirtual(100);
    menus.dismiss(false, QPointF());
    // Puts the real clock back however the test ends, also when a failed ASSERT returns early.
    struct RealClock {
        ~RealClock() { FrameClock::useReal(); }
    } real;

    state.openMenu(state.addBoardMenu(), false, SidebarState::MenuFlag::addMenuOpen, anchor);
    ASSERT_TRUE(menus.isOpen());
    EXPECT_TRUE(state.addMenuOpen());
    // Room above: it opens upward, its bottom 6 points above the row.
    const QRectF control = MenuController::toMenu(&window, anchor);
    const QRectF card = menus.levels().front()->cardFrame;
    EXPECT_NEAR(card.bottom(), control.top() - 6, 1);
    EXPECT_NEAR(card.left(), control.left() + 4, 4.1); // raised to 12 inside the window

    // Opened again at once: the first card closing does not clear the newer one's flag.
    state.openMenu(state.addBoardMenu(), false, SidebarState::MenuFlag::addMenuOpen, anchor);
    ASSERT_TRUE(menus.isOpen());
    // Long enough for the replaced card to fade and report that it closed. Both cards share one
    // flag, so that late report must not touch it.
    KitTimers::advance(0.5);
    EXPECT_TRUE(state.addMenuOpen());

    // A click on the row closes it; the same click's open within 0.4 s does nothing.
    menus.dismiss(true, control.center());
    KitTimers::advance(0.2); // it fades out, then its flag clears
    EXPECT_FALSE(state.addMenuOpen());
    // 0.2 + 0.19 = 0.39 s since the click, still inside the 0.4 s, so the open below is ignored. A
    // further 0.02 makes 0.41 and the next one works.
    KitTimers::advance(0.19);
    state.openMenu(state.addBoardMenu(), false, SidebarState::MenuFlag::addMenuOpen, anchor);
    EXPECT_FALSE(menus.isOpen());
    KitTimers::advance(0.02);
    state.openMenu(state.addBoardMenu(), false, SidebarState::MenuFlag::addMenuOpen, anchor);
    EXPECT_TRUE(menus.isOpen());
    EXPECT_TRUE(state.addMenuOpen());
    // The library switcher's flag is its own.
    EXPECT_FALSE(state.libraryMenuOpen());
    // Closing without animation clears the flag in the same call; the clock isn't moved in
    // between.
    menus.closeAll(false);
    EXPECT_FALSE(state.addMenuOpen());
    MainWindowSlot::set(nullptr);
}

TEST_F(SidebarMenusTest, TheIconFlyoutHoldsTheFacePickerWhosePicksAreSaved) {
    const auto folder = showLibrary({"A"});
    LibraryStore(folder).setBoardColor("A", "amber");
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return model->reading()->manifest().folderColors.count("A") == 1; }));
    QWidget window;
    window.resize(900, 700);
    window.show();
    SidebarState state;
    state.attach(*model);
    MenuController& menus = MenuController::shared();
    menus.openAt(state.boardMenu("A"), &window, window.mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(menus.isOpen());
    menus.openChild(*menus.levels().front(), 2, false); // Rename, Export, Icon
    ASSERT_EQ(menus.levels().size(), 2u);
    // The flyout is built inside the window, so its picker is found among the window's
    // descendants. The size check guards the front() below.
    const auto pickers = window.findChildren<BoardFacePicker*>();
    ASSERT_EQ(pickers.size(), 1);
    BoardFacePicker& picker = *pickers.front();
    // An old colour name reads as its new one; no stored face is the folder.
    EXPECT_EQ(picker.chosenColour(), "gold");
    EXPECT_EQ(picker.chosenFace(), "folder");
    EXPECT_EQ(picker.size(), BoardFacePicker::idealSize(28, 4).toSize());
    // The 28 and 4 given to idealSize add up to the 32 from one swatch to the next.
    EXPECT_EQ(picker.swatchRect(1).left() - picker.swatchRect(0).left(), 32);

    picker.clickAt(picker.swatchRect(8).center()); // teal
    // The picker shows the choice at once, before the save and its toast.
    EXPECT_EQ(picker.chosenColour(), "teal");
    ASSERT_TRUE(toastShows("Colour updated"));
    EXPECT_EQ(stored(folder).folderColors.at("A"), "teal");
    const auto& faces = IconDrawing::boardIcons();
    picker.clickAt(picker.glyphRect(3).center());
    // Glyphs are laid out in the order of boardIcons(), so cell 3 is faces[3].
    EXPECT_EQ(picker.chosenFace(), faces[3].name);
    ASSERT_TRUE(toastShows("Icon updated"));
    EXPECT_EQ(stored(folder).folderIcons.at("A"), faces[3].name);

    // Assistive technologies see every swatch and glyph by name, the chosen ones selected.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_TRUE(element);
    // Swatches come first and glyphs after them, so glyph n is child 15 + n, and child 8 is the
    // teal swatch clicked above.
    ASSERT_EQ(element->childCount(), 15 + 69);
    EXPECT_EQ(element->child(1)->text(QAccessible::Name), "Vermilion");
    EXPECT_TRUE(element->child(8)->state().selected); // teal
    EXPECT_FALSE(element->child(1)->state().selected);
    EXPECT_EQ(element->child(15)->text(QAccessible::Name), "Folder");
    EXPECT_TRUE(element->child(15 + 3)->state().selected);
    // Each part of a hyphenated name gets its own capital, and the other letters become lower
    // case.
    EXPECT_EQ(BoardFacePicker::spokenName("folder-new"), "Folder-New");
    EXPECT_EQ(BoardFacePicker::spokenName("GOLD"), "Gold");

    // Hover: entering the next cell lights it; leaving the grid lights none.
    picker.hoverAt(picker.glyphRect(5).center());
    EXPECT_EQ(picker.hoverFace(), faces[5].name);
    picker.hoverAt(picker.glyphRect(6).center());
    EXPECT_EQ(picker.hoverFace(), faces[6].name);
    picker.hoverAt(std::nullopt);
    EXPECT_EQ(picker.hoverFace(), std::nullopt);
    // The open cards live in the local window, so they are closed before it is destroyed.
    menus.closeAll(false);
}

} // namespace
} // namespace roza
