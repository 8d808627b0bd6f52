// Work belongs to the library it began in. Every job, question, toast, notice and dialog that can
// outlive a switch of the open library is begun in a library A, the switch to B lands in the middle
// through the seam the program has for it (a question's answer, a toast's action, a background save
// finishing after it, a folder panel's answer), and then:
//
//   - B's list is byte for byte what it was: B starts as a byte copy of A (the folder a Move leaves
//     behind), so an id-keyed write that goes to the wrong library shows instead of doing nothing;
//   - what B shows is what B's disk holds;
//   - every saved notice names A, and its Undo takes the item out of A, never out of B;
//   - no switch happens behind the person's back: the window ends where the person went;
//   - and the row's own check: what A holds afterwards.

#include "UI/Sidebar/SidebarFixture.h"

#include "support/TestPictures.h"

#include "app/SyncFlows.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "boards/BoardImports.h"
#include "boards/BoardNet.h"
#include "bridge/Bridge.h"
#include "bridge/CaptureCommands.h"
#include "chat/ChatScreenState.h"
#include "cloud/ArchiveJob.h"
#include "cloud/ArchiveTexts.h"
#include "cloud/BackupPlaces.h"
#include "intake/Importer.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/FillButton.h"
#include "kit/KitTimers.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/JournalLines.h"
#include "library/LibraryEnter.h"
#include "library/LibraryLine.h"
#include "library/LibraryPrefs.h"
#include "library/SyncIdentity.h"
#include "model/CloudBackupState.h"
#include "model/LinkCoverProgress.h"
#include "model/plain/LibraryEdits.h"
#include "platform/ExtendedAttributes.h"
#include "platform/GoogleDrive.h"
#include "prefs/PrefKeys.h"
#include "sync/MacCard.h"
#include "sync/SyncBridge.h"
#include "sync/SyncMailbox.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/Chat/FoundStrip.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/ExportFlow.h"
#include "UI/Grid/GridController.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Settings/CloudBackupCard.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SyncSettingsState.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/Shelf.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"
#include "UI/Tags/TagPicker.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace roza {
namespace {

namespace fs = std::filesystem;

// A gate a background step waits at until the test opens it.
struct SwitchMidGate {
    // Guards both flags, since the held step and the test are on different threads: a worker sets
    // reached in wait while the test polls it, and the test sets open while the worker sleeps on
    // it.
    std::mutex lock;
    std::condition_variable opened;
    // Nothing sets this back to false, so a gate works once: after release, later calls of wait
    // pass straight through. A hook that still holds an opened gate therefore holds up nobody.
    bool open = false;
    bool reached = false; // the step came to the gate
    // Marks the arrival before sleeping, so a test that sees reached knows the step has come this
    // far. The condition is tested before the first sleep and after each wake, so a release that
    // came earlier is not missed and a stray wake does not let the step through.
    void wait() {
        std::unique_lock guard(lock);
        reached = true;
        opened.wait(guard, [this] { return open; });
    }
    // Looks and returns without waiting. Rows call it inside until, to go on once the background
    // step is known to be under way rather than merely asked for.
    bool hasReached() {
        std::lock_guard guard(lock);
        return reached;
    }
    // May be called more than once. Rows open the gate at a chosen moment, and a scope guard or
    // destructor opens it again at the end; the second call finds the flag set and changes
    // nothing.
    void release() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        // Wakes all the waiters, not one, because a hook can bring several calls to the same gate.
        opened.notify_all();
    }
};

// A step of the program's held at a gate, by the hook it runs first, until the test opens it; opened
// and the hook emptied however the row ends, so that no worker waits past it.
struct SwitchMidHeldStep {
    // Shared between this object and the function put in the hook. Declared before hook, so it
    // already exists when the constructor body copies it into the lambda.
    std::shared_ptr<SwitchMidGate> gate = std::make_shared<SwitchMidGate>();
    // Refers to the program's own hook, not to a copy. Use one holder per hook at a time: release
    // empties the hook and does not put back what was there before.
    std::function<void()>& hook;
    // From this line on, whatever step runs the hook stops at the gate, so the object has to be
    // made before the job is started. The lambda takes the shared pointer by value and keeps no
    // reference to this object.
    explicit SwitchMidHeldStep(std::function<void()>& hook) : hook(hook) {
        hook = [held = gate] { held->wait(); };
    }
    // Covers a row that leaves early: a failed ASSERT returns from the row's lambda, and without
    // this the worker would sleep on and settle could not see its pool become idle.
    ~SwitchMidHeldStep() { release(); }
    void release() {
        gate->release();
        hook = nullptr;
    }
    // A copy would open the gate and empty the hook when it was destroyed, while the first holder
    // still counted on both.
    SwitchMidHeldStep(const SwitchMidHeldStep&) = delete;
    SwitchMidHeldStep& operator=(const SwitchMidHeldStep&) = delete;
};

// The "src" of an inline picture a page fragment carries.
std::string switchMidDataPicture(int width) {
    // The shade follows the width, so fragments of different widths are different pictures: width
    // 9 gives shade 49, width 18 gives 58. The cast keeps eight bits, so the shade would start
    // again from 0 at width 216.
    const std::string png = test::greyPNG(width, 4, std::uint8_t(40 + width));
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t at = 0;
    // Whole groups of three bytes become four digits; the loop stops with zero, one or two bytes
    // left. Each char goes through uint8_t first, as a negative char would otherwise spread ones
    // over the upper bits. A PNG starts with the bytes 89 50 4E, which make n = 0x89504E, the
    // six-bit values 34, 21, 1, 14 and so the text "iVBO".
    for (; at + 2 < png.size(); at += 3) {
        const unsigned n = (unsigned(std::uint8_t(png[at])) << 16) | (unsigned(std::uint8_t(png[at + 1])) << 8) |
                           unsigned(std::uint8_t(png[at + 2]));
        for (int shift : {18, 12, 6, 0}) out += digits[(n >> shift) & 63];
    }
    // The rest is filled up with zero bits and padded to four characters: one byte gives two
    // digits and "==", two bytes give three digits and "=". A last single byte 0x82 makes n =
    // 0x820000, the values 32 and 32, and the text "gg==". When the size is a multiple of three,
    // nothing is added.
    if (at < png.size()) {
        const bool two = at + 1 < png.size();
        const unsigned n =
            (unsigned(std::uint8_t(png[at])) << 16) | (two ? unsigned(std::uint8_t(png[at + 1])) << 8 : 0u);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += two ? digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return "data:image/png;base64," + out;
}

// The export flow's main window and model are the test's for the time, and its hooks put back after.
struct SwitchMidExportHooks {
    QWidget window;
    // Copies the whole set of hooks before the constructor body changes two of them. What a row
    // sets afterwards, such as folderPanel or savePanel, is therefore undone by the destructor as
    // well.
    ExportFlow::Hooks before = ExportFlow::hooks();
    explicit SwitchMidExportHooks(AppModel& model) {
        // Hands out this object's own widget through this, so the object must stay where it was
        // built, and an export must have ended before it goes. The export rows call settle just
        // before they return for that reason.
        ExportFlow::hooks().window = [this] { return &window; };
        ExportFlow::hooks().model = [&model] { return &model; };
    }
    // The hooks are shared by the process; left alone they would keep pointing at a widget and a
    // row that are gone.
    ~SwitchMidExportHooks() { ExportFlow::hooks() = before; }
    SwitchMidExportHooks(const SwitchMidExportHooks&) = delete;
    SwitchMidExportHooks& operator=(const SwitchMidExportHooks&) = delete;
};

// One fixture serves the whole table: model, sidebar and settings live through all rows, while
// resetLibraries gives each row fresh folders and clears toasts, questions and answers. A row sets
// answer, panelAnswer or beforeAnswer before it starts its job, since the interceptors read them
// at the moment the program asks. checkRow then compares disk, window and notice.
class SwitchMidJobTest : public SidebarFixture {
public: // the rows reach the fixture through a reference
    using SidebarFixture::home;
    using SidebarFixture::kPatience;
    using SidebarFixture::loop;
    using SidebarFixture::model;
    using SidebarFixture::until;
    using SidebarFixture::untilOnKitClock;
    // Rows are written as plain lists in this field order, so a new field belongs at the end with
    // a default. A row closing with "true, true" sets endsInB and notices; one closing with
    // "false, false, false" goes to a third library, waits for no notice and loses B.
    struct Row {
        // Shown in the failure trace of the row. Only the pointer is kept, so it must be a string
        // literal or something else that outlives the table.
        const char* place;
        std::function<void(SwitchMidJobTest&)> run;       // begins the job in A; the switch lands within it
        // May be null, for rows that check all they need while running; checkRow tests it before
        // calling. It runs before the notice's Undo is pressed, because the Undo takes the saved
        // item out of A again.
        std::function<void(SwitchMidJobTest&)> landedInA; // what A holds afterwards
        bool endsInB = true;                              // the person went to B, and the window stays there
        bool notices = false;                             // the save ends in a saved notice, waited for
        // When false, the byte comparison of B is skipped, as a deleted B has no list left to
        // read. Rows that clear it clear endsInB too, since the window cannot end in a library
        // that went to the Trash.
        bool bStays = true;                               // B is there afterwards: only a delete of B takes it
    };

    // Each row's two libraries lie in a folder of the row's own, so that nothing a row leaves running
    // (a picture's thumbnail, a late write) lands in the next row's libraries.
    int round = 0;
    // Starting values only. resetLibraries raises round before it sets the two paths, so the first
    // row works in folder "1". Code that runs later than its row must copy the path, not refer to
    // this field.
    fs::path a = home / "0" / "A";
    fs::path b = home / "0" / "B";
    // Points ROZA_LIBRARY at the library that is open. An optional, so openLibrary can drop the
    // old setting and make the next one, and TearDown can end it before the base fixture goes.
    std::optional<Environment::Override> current;
    SidebarState sidebar;
    // Built in SetUp, as it needs the model, and reset in TearDown before the base fixture is torn
    // down, because it holds a pointer to that model.
    std::unique_ptr<SettingsModel> settings;
    // Each question that comes up as the system alert: its title and message ("title / message"), and
    // what runs before it is answered.
    std::vector<std::string> asked;
    // Runs for one question only: the interceptor takes it out before calling it. One left unused
    // is cleared by the next resetLibraries.
    std::function<void()> beforeAnswer;
    bool answer = true;
    // Read when the folder panel is asked for, not when a job is set up. With no value the panel's
    // caller gets nullopt.
    std::optional<std::string> panelAnswer;
    // The raw text of B's library.json as it stood when the row began. A row that prepares B's
    // list itself must read this again afterwards, or its own preparation counts as a stray write.
    std::string bBefore;
    // The serial of the notice already on show when the row began, or 0 for none. A notice counts
    // as the row's own when its serial differs from this.
    long noticeBefore = 0;

    // Built on each call, because the folder behind the name changes with every row.
    KnownLibrary libraryA() const { return {"A", a, std::string(KnownLibrary::kOverrideChannel)}; }
    KnownLibrary libraryB() const { return {"B", b, std::string(KnownLibrary::kOverrideChannel)}; }

    void SetUp() override {
        SidebarFixture::SetUp();
        sidebar.attach(*model);
        settings = std::make_unique<SettingsModel>(model->prefs(), Channel::current(), model.get());
        // Settings runs with its effects emptied, and the permission reader drops its callback, so
        // no answer about the machine's permissions reaches the model from here.
        settings->effects = {};
        settings->readPermissions = [](std::function<void(MacPermissions::States)>) {};
        // Answers on the spot, in three steps whose order matters: the words are kept first, so
        // asked shows what was said before the switch; then beforeAnswer makes the switch; then
        // the answer goes back to a caller that began in A with B now open.
        Dialogs::alertInterceptor = [this](const Dialogs::AlertText& alert) {
            asked.push_back((alert.message + " / " + alert.informative).toStdString());
            // The function is moved out before it is called, so a second question, even one raised
            // during the switch itself, is answered without switching again.
            if (auto before = std::exchange(beforeAnswer, nullptr)) before();
            return answer;
        };
        // The callback is called before the panel's own call returns, so a row that needs a switch
        // between asking and choosing puts in its own chooser instead.
        FolderPanel::standIn = [this](const FolderPanel::Request&, QWidget*, FolderPanel::Chosen chosen) {
            chosen(panelAnswer);
        };
        NotchCenter& center = NotchCenter::shared();
        center.showsWindow = false;
        center.alertsOverride = true;
        // Sends the drop's notice, together with the root it was saved under, to the shared
        // centre. checkRow later reads that root from the same centre to see which library the
        // notice names.
        WindowDrop::hooks().showSaved = [](const LibraryItem& item, const fs::path& root) {
            NotchCenter::shared().showSaved(item, root);
        };
        // Captures and pastes reach the notch through this function, again with the item's root
        // passed on. TearDown clears it along with the drop hooks, since all of them are shared by
        // the process.
        setCaptureNotice([](const std::string& title, const std::optional<std::string>& detail,
                            const std::optional<LibraryItem>& item, const std::optional<fs::path>& root) {
            NotchWindow::notchSaveNotice(title, detail, item, root);
        });
        WindowDrop::installNoticeHandler(*model);
        BoardImportWindow::attach(nullptr, *model);
        CloudBackupState::shared().attach(*model);
    }
    void TearDown() override {
        // First of all: work still running may call the hooks, the settings or the model, which
        // the following lines take away one after the other.
        settle();
        CloudBackupState::shared().setPlace(std::nullopt, CloudBackup::Keep::latest);
        WindowDrop::removeNoticeHandler();
        WindowDrop::hooks().showSaved = nullptr;
        WindowDrop::hooks().askRepeatSave = nullptr;
        setCaptureNotice(nullptr);
        CaptureCommands::install({});
        NotchCenter::shared().alertsOverride.reset();
        Dialogs::alertInterceptor = nullptr;
        FolderPanel::standIn = nullptr;
        // Rows put functions with their own gates and paths here. The hook is given an empty
        // function again, so a later test's openings are not looked at by a row that is over.
        LibraryEnter::beforeLook = [](const fs::path&) {};
        // Some rows replace the link runner with one that writes the list directly. It is put back
        // here and not between rows, so a row that saves links has to set its own.
        BoardImportWindow::flow()->linkRunner = LinkSave::saveLinks;
        clearToasts();
        settings.reset();
        current.reset();
        SidebarFixture::TearDown();
    }

    // Works on the shared stack alone. Settings has a stack of its own, which clearAllToasts
    // empties as well; a toast left from an earlier row could otherwise be found by its text and
    // pressed.
    static void clearToasts() {
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    }
    void clearAllToasts() {
        clearToasts();
        while (!settings->toasts().stack().empty()) settings->toasts().removeOldest();
    }
    // Every write of the window and every pool has finished, and their ends have reached this loop.
    void settle() {
        // Window edits come first, then the pools. A row that holds a step at a gate must open the
        // gate before calling this, or the held worker keeps its pool busy for the whole patience.
        AppModel::waitForWindowEdits(kPatience);
        // One pass is not enough: a worker's end is handled by the loop, and handling it can start
        // another job. Three passes follow such a chain three steps; a longer one needs an until
        // on its result. The counter hides the field of the same name, which stays as it was.
        for (int round = 0; round < 3; ++round) {
            ThreadPool::userInitiated().waitUntilIdle(kPatience);
            ThreadPool::utility().waitUntilIdle(kPatience);
            loop.drain();
            QCoreApplication::processEvents();
        }
    }

    // --- the two libraries ---------------------------------------------------------------------------
    static LibraryItem pictureItem(const std::string& id, std::optional<std::string> board) {
        // Static and public, because the helpers outside the class build items with it too. The
        // file itself is not written here: the caller puts it at files/<id>.png.
        LibraryItem item;
        item.id = id;
        item.kind = "image";
        // The title repeats the id, so an item that gets a new id on its way into another library
        // can still be told by its title, as the restore rows do with "ra" and "rb".
        item.title = id;
        item.file = id + ".png";
        item.format = "PNG";
        item.width = 8;
        item.height = 4;
        // A fixed time, so that two items made alike do not differ by when the test ran.
        item.addedAt = 1000;
        if (board) item.folder = *board;
        return item;
    }
    // A: a0 on the board "Moodboard" and tagged "blue", a1 and a2 on no board. B: a byte copy of A.
    void makeLibraries() {
        // A is finished and saved before it is copied. The copy then has the same ids, board, tag
        // and list bytes, which is what lets a misdirected write by id find something in B to
        // change.
        fs::create_directories(a);
        LibraryStore store(a);
        store.ensureLibrary();
        Manifest manifest;
        for (int i = 0; i < 3; ++i) {
            LibraryItem item =
                pictureItem("a" + std::to_string(i), i == 0 ? std::optional<std::string>("Moodboard") : std::nullopt);
            if (i == 0) item.tags = {"blue"};
            // Shades 60, 61 and 62 make the three pictures different files, so a comparison of
            // bytes tells one from another.
            writeFresh(a / "files" / item.file, test::greyPNG(8, 4, std::uint8_t(60 + i)));
            manifest.items.push_back(item);
        }
        // Boards and tags have lists of their own besides the fields on the items. Both are
        // filled, so that deleting or renaming one has to change the list and the item alike.
        manifest.folders = {"Moodboard"};
        manifest.tags = {"blue"};
        store.save(manifest);
        fs::copy(a, b, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void openLibrary(const KnownLibrary& library) {
        // The old setting ends before the new one begins, and the variable is changed before the
        // model is, so both name the same library during the switch.
        current.reset();
        current.emplace("ROZA_LIBRARY", library.path.string());
        model->switchLibrary(library);
        // Waits for the first reading, not merely for the library's name, so a row that goes on
        // afterwards sees the new library's items. A failed ASSERT leaves only this function; the
        // calling row carries on and fails in its own checks.
        ASSERT_TRUE(until([&] { return model->reading() && model->reading()->root() == library.path; }));
    }
    // The switch the person makes from the sidebar's pill or from Settings.
    void switchToB() { openLibrary(libraryB()); }
    // Both libraries opened once, so their tidying on opening is done, then A open, nothing on show.
    void resetLibraries() {
        // The row before may still have work running. Its end is awaited while a and b still point
        // at that row's folders.
        settle();
        ++round;
        a = home / std::to_string(round) / "A";
        b = home / std::to_string(round) / "B";
        makeLibraries();
        // B is opened first and A second, because a row starts with A open. Each opening is
        // followed by settle, so that what the opening itself writes is on disk before anything is
        // compared.
        openLibrary(libraryB());
        settle();
        openLibrary(libraryA());
        settle();
        // After the two openings and not before, since a switch may leave toasts of its own.
        clearAllToasts();
        asked.clear();
        beforeAnswer = nullptr;
        answer = true;
        panelAnswer.reset();
        // Settings' folder panel answers panelAnswer, unless a row puts its own in place.
        settings->library().chooseFolder =
            [this](const std::string&, std::function<void(std::optional<std::string>)> chosen) { chosen(panelAnswer); };
        model->setLastError(std::nullopt);
        // Read last, once B has been opened and left. Taken earlier, B's own tidying would look
        // like something the row wrote.
        bBefore = listOf(b);
        const auto& message = NotchCenter::shared().message();
        noticeBefore = message ? message->serial : 0;
    }

    // Compares as text and not as a parsed list, so even a rewrite that says the same in other
    // words shows. A missing file reads as empty text, which differs from the list of a library
    // that was there.
    static std::string listOf(const fs::path& folder) { return readFile(folder / "library.json").value_or(""); }
    // Reads the disk again on each call, so it can be polled inside until while a write is still
    // on its way.
    static Manifest manifestOf(const fs::path& folder) { return LibraryStore(folder).readManifest(false); }
    static std::optional<LibraryItem> itemIn(const fs::path& folder, const std::string& id) {
        // Looks at every entry, whatever its deleted flag. An item in the Trash is found with
        // deleted set, and nullopt means it has left the list altogether; the checks of Undo and
        // of deleting forever depend on that difference.
        for (const LibraryItem& item : manifestOf(folder).items)
            if (item.id == id) return item;
        return std::nullopt;
    }
    // Counts items in the Trash too, so moving one there does not change the number that aGains
    // waits for.
    static std::size_t countIn(const fs::path& folder) { return manifestOf(folder).items.size(); }
    // The board an item of the library is on, when it is there.
    static std::optional<std::string> boardOf(const fs::path& folder, const std::string& id) {
        // Returns nullopt both for an item that is not there and for one on no board, so a row
        // that must tell them apart asks itemIn first.
        const auto item = itemIn(folder, id);
        return item ? std::optional<std::string>(item->folder) : std::nullopt;
    }
    // What the window shows of the open library, and what its disk holds, in the same words.
    static std::vector<std::string> wordsOf(const Manifest& manifest) {
        // Turns a list into lines that can be compared in order. For A as made, the first is "a0
        // on Moodboard tagged 1", then "a1 on - tagged 0", and at the end "board Moodboard" and
        // "tag blue". Tags on an item are compared by number and not by name.
        std::vector<std::string> words;
        for (const LibraryItem& item : manifest.items)
            words.push_back(item.id.str() + (item.deleted ? " trashed" : "") + " on " + item.folder.value_or("-") +
                            " tagged " + std::to_string(item.tags.size()));
        for (const std::string& board : manifest.folders) words.push_back("board " + board);
        for (const std::string& tag : manifest.tags) words.push_back("tag " + tag);
        return words;
    }
    bool shownAsOnDisk() {
        // With nothing open there is nothing to compare, so the answer is no at once and not after
        // the full wait.
        if (!model->reading() || !model->library()) return false;
        // The window may show an edit before it is written, or learn of a write a little later.
        // Both sides are therefore read again on each turn until they agree.
        return until([&] {
            return model->reading() &&
                   wordsOf(model->reading()->manifest()) == wordsOf(manifestOf(model->library()->path));
        });
    }

    // --- the seams ---------------------------------------------------------------------------------
    // The id of the toast on the shared stack with this text, once it shows.
    std::optional<std::string> toastOf(const std::string& text, Toasts* toasts = nullptr) {
        // Settings tells its results on its own stack, so a row about Settings passes that one.
        // With none given, the shared stack of the main window is searched.
        Toasts& stack = toasts ? *toasts : Toasts::shared();
        std::optional<std::string> found;
        // The result of until is not used: if the time runs out, found stays empty and the
        // caller's ASSERT reports it. When two toasts have the same text, the later one in the
        // stack is taken.
        until([&] {
            for (const Toasts::Toast& toast : stack.stack())
                if (toast.text == text) found = toast.id;
            return found.has_value();
        });
        return found;
    }
    // The person switches to B, then presses the toast's button.
    void switchThenPress(const std::string& text, Toasts* toasts = nullptr) {
        // The id is taken while A is still open, so the button pressed after the switch is the one
        // A's job put up, not one that B raised with the same words.
        const auto id = toastOf(text, toasts);
        ASSERT_TRUE(id) << "no toast \"" << text << "\"";
        switchToB();
        (toasts ? *toasts : Toasts::shared()).perform(*id);
    }
    // The next question is answered after the person switched to B.
    void switchBeforeTheAnswer() {
        // Only arms the switch, so it has to be called before the step that asks. It works for
        // questions that go through the alert interceptor; those with a hook of their own make the
        // switch in that hook.
        beforeAnswer = [this] { switchToB(); };
    }
    LibraryChoice choiceOf(const fs::path& folder, const std::string& name) const {
        // Whether the library is open is decided when the choice is made. A choice taken before a
        // switch keeps the old answer, just as a menu or dialog that was already up would, and the
        // rename rows are built on that.
        return LibraryChoice{name, folder, true, model->isOpen(folder), false};
    }
    fs::path picturePng(const std::string& name, int width) {
        // These files lie beside the rows' folders and not in them, so each row uses a file name
        // of its own.
        const fs::path file = home / "in" / name;
        fs::create_directories(file.parent_path());
        // Height 5 and a shade that starts at 100 keep these apart from the libraries' pictures of
        // 8 by 4. A drop of such a file is a new picture; the repeat-save row needs a true copy of
        // a1 to raise its question.
        writeFresh(file, test::greyPNG(width, 5, std::uint8_t(100 + width)));
        return file;
    }
    DropSnapshot pageFragment(int width) {
        // Holds page text alone and no file, with the picture inside the text itself, so saving it
        // needs no network.
        DropSnapshot snapshot;
        snapshot.read.html = "<img src=\"" + switchMidDataPicture(width) + "\" alt=\"Fragment\">";
        return snapshot;
    }
    // Another library, "Studio", beside this row's two, holding one picture of its own, s1.
    fs::path studioLibrary() const {
        // Written afresh on disk by each call, under the row's folder. With exactly one item whose
        // id neither A nor B has, a merge adds 1, which is the number the expected question and
        // toast name.
        const fs::path studio = a.parent_path() / "Studio";
        LibraryStore store(studio);
        store.ensureLibrary();
        Manifest manifest;
        manifest.items.push_back(pictureItem("s1", std::nullopt));
        writeFresh(studio / "files" / "s1.png", test::greyPNG(6, 6, 7));
        store.save(manifest);
        return studio;
    }
    std::vector<std::string> newIdsIn(const fs::path& folder) {
        // The program picks the id of what it saves, so a new item is known as one that is none of
        // the three made at the start.
        std::vector<std::string> ids;
        for (const LibraryItem& item : manifestOf(folder).items)
            if (item.id != "a0" && item.id != "a1" && item.id != "a2") ids.push_back(item.id.str());
        return ids;
    }
    bool aGains(std::size_t count) {
        // Three is the number makeLibraries wrote. The count has to match exactly, so an item
        // saved twice fails the check just as a missing one does.
        return until([&] { return countIn(a) == 3 + count; });
    }
    // A holds one new item, on its board "Moodboard": a dropped picture is saved first and put on the
    // board by a second write.
    bool aGainsOnMoodboard() {
        return until([&] {
            // The size is tested first, which keeps ids[0] in range while the save has not landed
            // yet.
            const auto ids = newIdsIn(a);
            return ids.size() == 1 && boardOf(a, ids[0]) == std::optional<std::string>("Moodboard");
        });
    }

    // --- the checks every row makes ---------------------------------------------------------------
    void checkRow(const Row& row) {
        // Must come before the comparison of B: a write sent to the wrong library may still be
        // queued when the row's steps return.
        settle();
        if (row.bStays) {
            EXPECT_EQ(listOf(b), bBefore) << "something was written into B";
        }
        if (row.endsInB) {
            // An ASSERT, since the next line reads through the pointer.
            ASSERT_TRUE(model->library());
            EXPECT_EQ(model->library()->path, b) << "the window went somewhere the person did not";
            EXPECT_TRUE(shownAsOnDisk()) << "B shows what its disk does not hold";
        }
        if (row.landedInA) row.landedInA(*this);
        NotchCenter& center = NotchCenter::shared();
        // The notice may come later than the save it tells of, so it is waited for. The test on
        // the serial keeps an earlier row's notice from passing as this one's.
        if (row.notices) {
            EXPECT_TRUE(until([&] {
                const auto& shown = center.message();
                return shown && shown->serial != noticeBefore && shown->kind == NotchMessage::Kind::saved;
            })) << "the save's notice never came";
        }
        const auto& message = center.message();
        // Made for rows without the notices flag as well: if such a row did raise a saved notice,
        // that notice has to name A too.
        if (message && message->serial != noticeBefore && message->kind == NotchMessage::Kind::saved) {
            ASSERT_TRUE(center.root());
            EXPECT_EQ(*center.root(), a) << "the saved notice names another library";
            ASSERT_TRUE(message->itemID);
            // Copied out before undo is called, because message refers to the centre's own state
            // and undo may replace it.
            const std::string id = *message->itemID;
            EXPECT_TRUE(itemIn(a, id)) << "the notice's item is not in A";
            // Pressed after the switch, so where the row ends in B the Undo has to go by the
            // library the notice carries and not by the open one.
            center.undo();
            EXPECT_TRUE(until([&] { return !itemIn(a, id); })) << "the notice's Undo left the item in A";
            // Gives a misdirected removal time to reach the disk before B's bytes are compared a
            // second time.
            settle();
            EXPECT_EQ(listOf(b), bBefore) << "the notice's Undo reached B";
        }
    }
};

// --- the rows ---------------------------------------------------------------------------------------

using Row = SwitchMidJobTest::Row;

// In the Try again rows A's list is damaged so that the first save fails, and restored byte for
// byte before the switch. The retry then has A's three items to add to, and aGains still counts
// from three.
std::vector<Row> unguardedBefore() {
    return {
        {"WindowDrop.cpp importDrop: a page fragment's picture saved while the switch lands, and its notice",
         [](SwitchMidJobTest& t) {
             t.model->setRoute(Route());
             WindowDrop::importDrop(t.pageFragment(9), *t.model);
             // There is no wait between the drop and the switch, so the save may end on either
             // side of it. The checks are written to hold for both orders, as they are in the
             // other rows built this way.
             t.switchToB();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }, true, true},
        {"WindowDrop.cpp importDrop's Try again after a failed save",
         [](SwitchMidJobTest& t) {
             // A's list cannot be read while the first save runs, so it fails; mended before Try again.
             const std::string list = t.listOf(t.a);
             writeReplacing(t.a / "library.json", "{ not a list");
             WindowDrop::importDrop(DropSnapshot::ofFiles({t.picturePng("try.png", 11).string()}), *t.model);
             const auto id = t.toastOf("Couldn't import those files");
             ASSERT_TRUE(id);
             writeReplacing(t.a / "library.json", list);
             t.switchToB();
             Toasts::shared().perform(*id);
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
        {"WindowDrop.cpp importToBoard's Try again after a failed save",
         [](SwitchMidJobTest& t) {
             const std::string list = t.listOf(t.a);
             writeReplacing(t.a / "library.json", "{ not a list");
             // Here the retry has to remember two things, the library and the board. B has a
             // "Moodboard" as well, so a retry that looked the board up in the open library would
             // find one and change B.
             WindowDrop::importToBoard(t.pageFragment(12), "Moodboard", *t.model);
             const auto id = t.toastOf("Couldn't save that drop");
             ASSERT_TRUE(id);
             writeReplacing(t.a / "library.json", list);
             t.switchToB();
             Toasts::shared().perform(*id);
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGainsOnMoodboard()); }, true, true},
        {"WindowDrop.cpp chooseFiles: files chosen in the panel after a switch from Settings",
         [](SwitchMidJobTest& t) {
             QWidget window;
             // Lent only while chooseFiles puts up its panel. The hook refers to a widget local to
             // this row, so it is cleared again two lines below, before the widget can go.
             WindowDrop::hooks().mainWindow = [&window] { return &window; };
             WindowDrop::chooseFiles(*t.model);
             WindowDrop::hooks().mainWindow = nullptr;
             QFileDialog* panel = nullptr;
             // chooseFiles hands back nothing, so its panel is looked for among the visible
             // top-level windows.
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (auto* found = qobject_cast<QFileDialog*>(top); found && found->isVisible()) panel = found;
             ASSERT_NE(panel, nullptr);
             t.switchToB();
             // The person's choice is made by sending the panel's signal, with B already open. The
             // panel was asked for in A, so that is where the file belongs.
             emit panel->filesSelected({QString::fromStdString(t.picturePng("chosen.png", 13).string())});
             panel->close();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
    };
}

std::vector<Row> unguardedNotices() {
    return {
        {"CaptureCommands.cpp Paste Picture: its notice comes after the switch",
         [](SwitchMidJobTest& t) {
             // The desk replaces the real clipboard with one fixed picture. It stays installed
             // until another row installs its own or TearDown puts in an empty one.
             CaptureCommands::Desk desk;
             desk.readPasteboard = [] { return Capture::Clipboard{test::greyPNG(14, 6, 91), std::nullopt}; };
             CaptureCommands::install(std::move(desk));
             CaptureCommands::paste();
             t.switchToB();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }, true, true},
        {"CaptureCommands.cpp Capture Screen: the desktop's picture saved while the switch lands",
         [](SwitchMidJobTest& t) {
             // Shared, since the desk keeps its function, and with it the gate, after the row has
             // returned.
             auto gate = std::make_shared<SwitchMidGate>();
             CaptureCommands::Desk desk;
             desk.whyNoCapture = [] { return std::optional<std::string>(); };
             // The person takes their time with the desktop's dialog; the switch comes meanwhile.
             desk.takeScreenshot = [gate](Capture::Mode) {
                 gate->wait();
                 return Capture::Shot{test::greyPNG(15, 6, 92), std::nullopt, false};
             };
             CaptureCommands::install(std::move(desk));
             CaptureCommands::capture(Capture::Mode::screen);
             // There is no need to wait for the worker to reach the gate: the gate opens only
             // after the switch, so the picture cannot exist before B is open, however late the
             // worker starts.
             t.switchToB();
             gate->release();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }, true, true},
        {"BridgeRoutes.cpp POST /capture from the extension, announced by WindowBridgeHost::saved",
         [](SwitchMidJobTest& t) {
             // The bridge is asked directly through route, without a connection. The library it
             // writes to comes from a function it calls, not from a path fixed here.
             auto bridge = std::make_shared<Bridge>(0, std::make_shared<WindowBridgeHost>("1.0", false),
                                                    [] { return KnownLibrary::writableLibraryRoot(); });
             JSONObject body;
             body.set("title", JSONValue::string("From the extension"));
             body.set("dataUrl", JSONValue::string(switchMidDataPicture(16)));
             Bridge::Request request;
             request.method = "POST";
             request.target = "/capture";
             request.body = JSONValue::object(std::move(body)).encoded();
             // The token is read from this very bridge, so the request is accepted as the
             // extension's own.
             request.headers = {{"X-Roza-Token", bridge->token()}};
             int status = 0;
             // The call is made on a thread of its own and joined at once. The join blocks this
             // thread, so whatever the save posts to the window's loop can be handled only later,
             // with the switch already begun. It also makes status ready to read.
             std::thread([bridge, request, &status]() mutable {
                 status = bridge->route(std::move(request)).status;
             }).join();
             ASSERT_EQ(status, 200);
             t.switchToB();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }, true, true},
        {"BoardImportWindow.cpp the window's paste of a picture",
         [](SwitchMidJobTest& t) {
             QImage picture(17, 6, QImage::Format_RGB32);
             picture.fill(QColor(120, 30, 30));
             QGuiApplication::clipboard()->setImage(picture);
             BoardImportWindow::paste();
             t.switchToB();
             // The clipboard belongs to the whole process, so it is emptied for the rows that
             // follow.
             QGuiApplication::clipboard()->clear();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }, true, true},
    };
}

// After a pick of B refused while B went to the Trash: the window is in C, opened first, B is in the
// Trash, A is untouched, and, the delete ended, nothing of it is left to refuse an opening.
void switchMidLandedInC(SwitchMidJobTest& t) {
    // Shared by the rows in which B is deleted, both as a check of its own and as the last part of
    // another. The library is asserted first because the next line reads through it.
    ASSERT_TRUE(t.model->library());
    EXPECT_EQ(t.model->library()->path, t.a.parent_path() / "C");
    EXPECT_FALSE(fs::exists(t.b));
    EXPECT_TRUE(fs::exists(t.a / "library.json"));
    // Clears the refusal left on the window's error line. deleteWhileOpened checks that text
    // before it calls this function, so the order of the two must stay.
    t.model->setLastError(std::nullopt);
    EXPECT_FALSE(LibraryEnter::isBeingDeleted(t.b));
}

// A confirmed delete of B, from Settings or from the sidebar, held under B's library line just before
// its folder moves, while the person opens C and then B from the pill: B's opening is refused before it
// begins, so C's, begun first, still lands, and B goes to the Trash as asked, never opened.
Row deleteWhileOpened(bool fromSettings) {
    return {fromSettings ? "LibrarySettingsState.cpp Delete library from Settings: B opened from the pill while it goes"
                         : "LibrarySwitcher.cpp Delete library from the sidebar: B opened from the pill while it goes",
            [fromSettings](SwitchMidJobTest& t) {
                // Declared before the delete is started, so the hook is in place when the worker
                // gets there, and its destructor opens the gate if an ASSERT ends the row early.
                SwitchMidHeldStep trashing(LibrarySwitcher::beforeTrash);
                if (fromSettings)
                    t.settings->library().startDelete(t.choiceOf(t.b, "B"));
                else
                    LibrarySwitcher::deleteLibrary(t.choiceOf(t.b, "B"), t.sidebar);
                // Until the delete has reached the gate, a pick of B could still come before it,
                // which is the case that deleteWhileOpening covers.
                ASSERT_TRUE(t.until([&] { return trashing.gate->hasReached(); })) << "the delete never held B's line";
                const fs::path c = t.a.parent_path() / "C";
                // C is only given the bare files of a library, enough to be opened. It lies in the
                // row's own folder, like A and B.
                LibraryStore(c).ensureLibrary();
                LibrarySwitcher::choose(t.choiceOf(c, "C"), t.sidebar);
                LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
                // The opening ends, refused or not, before the folder moves.
                ASSERT_TRUE(t.until([&] { return t.model->lastError() || t.model->isOpen(t.b); }));
                // Checked while the delete is still held, so C's landing does not depend on B's
                // folder having moved.
                EXPECT_TRUE(t.until([&] { return t.model->isOpen(c); }))
                    << "the refused pick of B dropped the opening of C begun before it";
                trashing.release();
                // The two places report on different stacks and in different words: Settings names
                // the library, the sidebar does not.
                if (fromSettings)
                    ASSERT_TRUE(t.toastOf("B moved to Trash", &t.settings->toasts()));
                else
                    ASSERT_TRUE(t.toastOf("Library moved to Trash"));
            },
            [](SwitchMidJobTest& t) {
                ASSERT_TRUE(t.model->library());
                // lastError still holds the refusal here and is compared before the shared check
                // clears it.
                EXPECT_NE(t.model->library()->path, t.b) << "B was opened while it went to the Trash";
                EXPECT_EQ(t.model->lastError(), std::optional(std::string(LibraryEnter::kOpenDeletingText)));
                switchMidLandedInC(t);
            },
            false,
            false,
            false};
}

// Whether the stack shows a toast with the text now.
bool switchMidShows(Toasts& toasts, const std::string& text) {
    // Looks once and does not wait, unlike toastOf. That lets a caller put two texts into one
    // until and go on with whichever comes first.
    const auto& stack = toasts.stack();
    return std::any_of(stack.begin(), stack.end(), [&](const Toasts::Toast& toast) { return toast.text == text; });
}

// B opening slowly from the pill, its folder still being looked at, when its delete from Settings or
// the sidebar is confirmed: the delete is refused, so the opening's work never meets the move to the
// Trash, and B opens as the person asked.
Row deleteWhileOpening(bool fromSettings) {
    return {fromSettings ? "LibrarySettingsState.cpp Delete library from Settings while B still opens from the pill"
                         : "LibrarySwitcher.cpp Delete library from the sidebar while B still opens from the pill",
            [fromSettings](SwitchMidJobTest& t) {
                auto gate = std::make_shared<SwitchMidGate>();
                // The path is copied into the hook because t.b changes with the next row. The hook
                // itself stays in place after this row; by then its gate is open and no later
                // library has this path, so it holds nobody up.
                LibraryEnter::beforeLook = [gate, b = t.b](const fs::path& folder) {
                    if (folder == b) gate->wait();
                };
                // Opens the gate if an ASSERT below ends the row, so the opening's worker is not
                // left waiting. After the normal release further down it does nothing more.
                const auto opened = qScopeGuard([gate] { gate->release(); });
                LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
                // The delete is confirmed only once B's opening is known to be under way; before
                // that it could be accepted rightly.
                ASSERT_TRUE(t.until([&] { return gate->hasReached(); })) << "B's opening never began";
                Toasts& told = fromSettings ? t.settings->toasts() : Toasts::shared();
                if (fromSettings)
                    t.settings->library().startDelete(t.choiceOf(t.b, "B"));
                else
                    LibrarySwitcher::deleteLibrary(t.choiceOf(t.b, "B"), t.sidebar);
                const std::string refused(LibraryEnter::kDeleteOpeningText);
                const std::string trashed = fromSettings ? "B moved to Trash" : "Library moved to Trash";
                // Waits for either outcome. With the refusal alone, a delete that wrongly went
                // through would show up only as a wait that ran out, without saying what happened.
                ASSERT_TRUE(t.until([&] { return switchMidShows(told, refused) || switchMidShows(told, trashed); }))
                    << "the delete never ended";
                EXPECT_TRUE(switchMidShows(told, refused)) << "B went to the Trash while it opened";
                // Opened only after the delete has been answered, so the opening was unfinished
                // during the whole of it.
                gate->release();
                ASSERT_TRUE(t.until([&] { return t.model->isOpen(t.b); })) << "B never opened";
            },
            [](SwitchMidJobTest& t) {
                EXPECT_TRUE(fs::exists(t.b / "library.json"));
                // The mark of an opening has to end with it, as the refusal above is given for a
                // library that is still being opened.
                EXPECT_FALSE(LibraryEnter::isOpening(t.b)) << "the opening that landed left its mark";
            }};
}

// How the person picks a library: from the pill, Settings' Open, or Add a library from the sidebar or
// from Settings (the folder panel answering it).
enum class SwitchMidPick { pill, settingsOpen, add, settingsAdd };

// While a delete of B from the sidebar holds B's line, the person picks C, whose opening is still
// looking at its folder, and then B: B is refused where the person asked (Settings tells it in its own
// window, the sidebar on the window's error line), before anything of its opening runs. So the turn
// of the openings stays, and C still lands; and nothing looks at B but Add a library's panel, which
// reads what the folder holds.
Row pickWhileDeleted(SwitchMidPick pick) {
    // Decides which of the two windows has to show the refusal; the other must stay silent.
    const bool fromSettings = pick == SwitchMidPick::settingsOpen || pick == SwitchMidPick::settingsAdd;
    // Adding a folder reads it before it is known to be B, so exactly one look at B is expected
    // from these two ways and none from the others.
    const bool adds = pick == SwitchMidPick::add || pick == SwitchMidPick::settingsAdd;
    const char* place = "LibrarySwitcher.cpp choose: B picked from the pill while it goes to the Trash";
    if (pick == SwitchMidPick::settingsOpen)
        place = "LibrarySettingsState.cpp openChoice: B opened from Settings while it goes to the Trash";
    if (pick == SwitchMidPick::add)
        place = "LibrarySwitcher.cpp openFolder: B added from the sidebar while it goes to the Trash";
    if (pick == SwitchMidPick::settingsAdd)
        place = "LibrarySettingsState.cpp addLibrary: B added from Settings while it goes to the Trash";
    return {place,
            [pick, fromSettings, adds](SwitchMidJobTest& t) {
                // Made before the guard for C's look, so on an early return C's look is let go
                // first and the delete after it.
                SwitchMidHeldStep trashing(LibrarySwitcher::beforeTrash);
                LibrarySwitcher::deleteLibrary(t.choiceOf(t.b, "B"), t.sidebar);
                ASSERT_TRUE(t.until([&] { return trashing.gate->hasReached(); })) << "the delete never held B's line";
                const fs::path c = t.a.parent_path() / "C";
                LibraryStore(c).ensureLibrary();
                auto looking = std::make_shared<SwitchMidGate>();
                // Atomic, because the look may run on a worker while the test reads the count, and
                // shared, because the hook outlives the row.
                auto looksAtB = std::make_shared<std::atomic<int>>(0);
                LibraryEnter::beforeLook = [looking, looksAtB, b = t.b, c](const fs::path& folder) {
                    if (folder == c) looking->wait();
                    // The panel hands the folder over as text, which may come back spelt
                    // differently, so the path is brought to its standard form before it is
                    // compared with B.
                    if (KnownLibrary::standardised(folder) == b) ++*looksAtB;
                };
                const auto looked = qScopeGuard([looking] { looking->release(); });
                LibrarySwitcher::choose(t.choiceOf(c, "C"), t.sidebar);
                ASSERT_TRUE(t.until([&] { return looking->hasReached(); })) << "C's opening never began";
                // Noted once C's pick has taken its turn. The landing of an opening depends on its
                // turn still being the current one, so a refused pick must leave this number as it
                // is.
                const int turn = t.sidebar.openTurn;
                // Both ways of adding read this value, the sidebar's through FolderPanel and
                // Settings' through its own chooseFolder. The pill and Settings' Open are given
                // the choice directly and do not ask.
                t.panelAnswer = t.b.string();
                switch (pick) {
                case SwitchMidPick::pill:
                    LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
                    break;
                case SwitchMidPick::settingsOpen:
                    t.settings->library().openChoice(t.choiceOf(t.b, "B"));
                    break;
                case SwitchMidPick::add:
                    LibrarySwitcher::runAddLibrary(t.sidebar);
                    break;
                case SwitchMidPick::settingsAdd:
                    t.settings->library().addLibrary();
                    break;
                }
                const std::string refused(LibraryEnter::kOpenDeletingText);
                Toasts& settingsToasts = t.settings->toasts();
                // Both places are watched, so a refusal told in the wrong window ends the wait too
                // and is caught by the checks that follow.
                ASSERT_TRUE(t.untilOnKitClock([&] {
                    return t.model->lastError() || switchMidShows(settingsToasts, refused);
                })) << "B's pick was never refused";
                if (fromSettings) {
                    EXPECT_TRUE(switchMidShows(settingsToasts, refused)) << "Settings did not tell its refusal";
                    EXPECT_FALSE(t.model->lastError()) << "a refusal in Settings went to the main window";
                } else {
                    EXPECT_EQ(t.model->lastError(), std::optional(refused));
                }
                EXPECT_EQ(t.sidebar.openTurn, turn) << "the refused pick of B dropped the opening of C begun before it";
                // C's look is let go while the delete is still held, so C must be able to land
                // without waiting for B's line.
                looking->release();
                EXPECT_TRUE(t.until([&] { return t.model->isOpen(c); })) << "C, opened first, never landed";
                trashing.release();
                ASSERT_TRUE(t.toastOf("Library moved to Trash"));
                // A look at B may still be on its way in a pool; the count is read only after the
                // pools are idle.
                t.settle();
                EXPECT_EQ(looksAtB->load(), adds ? 1 : 0) << "an opening refused still looked at B";
            },
            switchMidLandedInC,
            false,
            false,
            false};
}

std::vector<Row> unguardedToastsAndQuestions() {
    return {
        {"GridControllerActions.cpp the Trash's Undo, pressed after a switch",
         [](SwitchMidJobTest& t) {
             // The grid lives only in this row, so the toast's button is pressed before the row
             // returns.
             GridController grid;
             grid.attach(t.model.get());
             grid.moveToTrash({"a1"});
             // Waits until A's disk has the item in the Trash. Without it the Undo might run with
             // nothing yet to undo, and the check at the end would pass for the wrong reason.
             ASSERT_TRUE(t.until([&] { return t.itemIn(t.a, "a1")->deleted; }));
             t.switchThenPress("Moved to Trash");
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.until([&] { return !t.itemIn(t.a, "a1")->deleted; })); }},
        {"GridControllerActions.cpp the Trash's Undo through Edit › Undo (the notice's offered undo)",
         [](SwitchMidJobTest& t) {
             GridController grid;
             grid.attach(t.model.get());
             grid.moveToTrash({"a2"});
             ASSERT_TRUE(t.until([&] { return t.itemIn(t.a, "a2")->deleted; }));
             t.switchToB();
             // Takes the undo that Edit › Undo would use, not one found by a toast's text, so this
             // way into the same action is tried apart from the button.
             const auto offered = Toasts::shared().offeredUndo();
             ASSERT_TRUE(offered);
             Toasts::shared().perform(*offered);
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.until([&] { return !t.itemIn(t.a, "a2")->deleted; })); }},
        {"GridControllerActions.cpp \"Delete it for everyone?\", answered after a switch",
         [](SwitchMidJobTest& t) {
             // Written into A after B was copied from it, so B has no such file. The check that
             // asked is not empty shows that the question really came up.
             writeFresh(SyncIdentity::syncFolder(t.a) / "shared.json", "{}");
             GridController grid;
             grid.attach(t.model.get());
             t.switchBeforeTheAnswer();
             grid.confirmDeleteForever({"a1"});
         },
         [](SwitchMidJobTest& t) {
             EXPECT_FALSE(t.asked.empty());
             // Deleting forever takes the entry out of the list, so the check is for no entry at
             // all and not for the deleted flag.
             EXPECT_TRUE(t.until([&] { return !t.itemIn(t.a, "a1"); }));
         }},
        {"SidebarMenus.cpp Delete board, answered after a switch",
         [](SwitchMidJobTest& t) {
             // Kept by hand and put back right after the call. The function put in its place
             // refers to this row's fixture and must not stay behind.
             const auto ask = SidebarState::askDeleteBoard;
             SidebarState::askDeleteBoard = [&t](const std::string&, int,
                                                 std::function<void(std::optional<bool>)> reply) {
                 // This question does not go through the alert interceptor, so the switch is made
                 // here, between asking and replying. The reply true sends the board's pictures to
                 // the Trash as well, which the check on a0 confirms.
                 t.switchToB();
                 reply(true);
             };
             t.sidebar.deleteBoard("Moodboard");
             SidebarState::askDeleteBoard = ask;
         },
         [](SwitchMidJobTest& t) {
             EXPECT_TRUE(t.until([&] { return t.manifestOf(t.a).folders.empty(); }));
             EXPECT_TRUE(t.itemIn(t.a, "a0")->deleted);
         }},
        {"SidebarMenus.cpp \"Board deleted\"'s Undo, pressed after a switch",
         [](SwitchMidJobTest& t) {
             const auto ask = SidebarState::askDeleteBoard;
             SidebarState::askDeleteBoard = [](const std::string&, int,
                                               std::function<void(std::optional<bool>)> reply) { reply(true); };
             t.sidebar.deleteBoard("Moodboard");
             SidebarState::askDeleteBoard = ask;
             t.switchThenPress("Board deleted, pictures in Trash");
         },
         [](SwitchMidJobTest& t) {
             // Both halves have to come back, the board in the list and its picture out of the
             // Trash. The check after this one makes sure the picture is on the board again and
             // not loose.
             EXPECT_TRUE(t.until([&] {
                 return t.manifestOf(t.a).folders == std::vector<std::string>{"Moodboard"} &&
                        !t.itemIn(t.a, "a0")->deleted;
             }));
             EXPECT_EQ(t.boardOf(t.a, "a0"), std::optional<std::string>("Moodboard"));
         }},
        {"SidebarMenus.cpp Delete tag, answered after a switch",
         [](SwitchMidJobTest& t) {
             t.switchBeforeTheAnswer();
             t.sidebar.deleteTag("blue", 1);
         },
         [](SwitchMidJobTest& t) {
             EXPECT_TRUE(t.until([&] { return t.manifestOf(t.a).tags.empty(); }));
             EXPECT_TRUE(t.itemIn(t.a, "a0")->tags.empty());
         }},
        {"LibrarySwitcher.cpp Delete library from the sidebar: the library asked about is opened meanwhile",
         [](SwitchMidJobTest& t) {
             t.switchBeforeTheAnswer();
             // The choice is made while A is open, so it says that B is not the open library. By
             // the time of the answer B is open, and the delete can be refused only if that is
             // asked again after the question.
             LibrarySwitcher::deleteLibrary(t.choiceOf(t.b, "B"), t.sidebar);
             ASSERT_TRUE(t.toastOf(std::string(LibraryEnter::kDeleteCurrentText)));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(fs::exists(t.b / "library.json")); }},
        {"LibrarySettingsState.cpp Delete library from Settings: the library asked about is opened meanwhile",
         [](SwitchMidJobTest& t) {
             t.switchBeforeTheAnswer();
             t.settings->library().startDelete(t.choiceOf(t.b, "B"));
             ASSERT_TRUE(t.toastOf(std::string(LibraryEnter::kDeleteCurrentText), &t.settings->toasts()));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(fs::exists(t.b / "library.json")); }},
        deleteWhileOpened(true),
        deleteWhileOpened(false),
        deleteWhileOpening(true),
        deleteWhileOpening(false),
        pickWhileDeleted(SwitchMidPick::pill),
        pickWhileDeleted(SwitchMidPick::settingsOpen),
        pickWhileDeleted(SwitchMidPick::add),
        pickWhileDeleted(SwitchMidPick::settingsAdd),
        {"LibrarySwitcher.cpp Delete library that fails (its folder gone): the mark ends, and B opens once it is back",
         [](SwitchMidJobTest& t) {
             // The folder is moved aside so that the delete finds nothing at B's path, and moved
             // back below with the same bytes, so B's own check still holds.
             const fs::path aside = t.b.parent_path() / "B aside";
             fs::rename(t.b, aside);
             LibrarySwitcher::deleteLibrary(t.choiceOf(t.b, "B"), t.sidebar);
             ASSERT_TRUE(t.toastOf(std::string(LibraryEnter::kDeleteMissingText)));
             // Checked before the folder comes back. A mark that stayed would have the pick of B
             // refused, as in the rows where B is really on its way to the Trash.
             EXPECT_FALSE(LibraryEnter::isBeingDeleted(t.b)) << "a failed delete left its mark";
             fs::rename(aside, t.b);
             LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
             ASSERT_TRUE(t.until([&] { return t.model->isOpen(t.b); })) << "B, its delete failed, is still refused";
         },
         [](SwitchMidJobTest& t) { EXPECT_FALSE(t.model->lastError()); }},
        {"LibrarySwitcher.cpp Rename library from the sidebar, answered after a switch",
         [](SwitchMidJobTest& t) {
             // Taken while A is the open library. The answer comes with B open, and a rename that
             // went by this old state would give the window's library A's new name.
             const LibraryChoice choice = t.choiceOf(t.a, "A");
             t.switchToB();
             LibrarySwitcher::answerRename(choice, std::string("Archive"), t.sidebar);
         },
         [](SwitchMidJobTest& t) { EXPECT_EQ(t.model->library()->name, "B"); }},
        {"LibrarySettingsState.cpp Rename library from Settings, answered after a switch",
         [](SwitchMidJobTest& t) {
             const LibraryChoice choice = t.choiceOf(t.a, "A");
             t.switchToB();
             t.settings->library().rename(choice, std::string("Archive"));
         },
         [](SwitchMidJobTest& t) { EXPECT_EQ(t.model->library()->name, "B"); }},
        {"LibrarySettingsState.cpp Rename the library opened while the dialog was up",
         [](SwitchMidJobTest& t) {
             const LibraryChoice choice = t.choiceOf(t.b, "B");
             // The opposite case of the two rows above: the choice says that B is not open, yet it
             // is when the answer comes, so the window has to show the new name.
             ASSERT_FALSE(choice.isCurrent);
             t.switchToB();
             t.settings->library().rename(choice, std::string("Archive"));
         },
         [](SwitchMidJobTest& t) { EXPECT_EQ(t.model->library()->name, "Archive"); }},
    };
}

// Every exchange fails, as if the machine were offline.
struct SwitchMidOffline : BoardTransport {
    // Hands back a reply with nothing filled in and sends nothing, so a check that uses it fails
    // without touching the network.
    BoardReply send(const BoardRequest&) override { return {}; }
};

std::vector<Row> unguardedRetriesAndShows() {
    return {
        {"BoardImportFlow.cpp \"Couldn't save that link\"'s Try again, pressed after a switch",
         [](SwitchMidJobTest& t) {
             // Shared with the runner, which is called once for the first save and again for Try
             // again. The first call fails all the links it is given, the second writes them.
             auto runs = std::make_shared<int>(0);
             BoardImportWindow::flow()->linkRunner = [runs](const std::vector<std::string>& links, const fs::path& root,
                                                            const std::optional<std::string>& board) {
                 LinkSaveResult result;
                 if (++*runs == 1) {
                     result.failed = int(links.size());
                     return result;
                 }
                 // Held from the reading to the saving, so another writer of the same library
                 // cannot change the list in between and be overwritten.
                 LibraryLine::Guard line(root);
                 // The runner writes wherever it is told to. The library that gets the link is
                 // therefore the one the flow remembered for the retry, which is what this row is
                 // about.
                 const LibraryStore store(root);
                 Manifest manifest = store.readManifest();
                 LibraryItem item = SwitchMidJobTest::pictureItem("link1", board);
                 item.kind = "link";
                 item.url = links.front();
                 manifest.items.push_back(item);
                 store.save(manifest);
                 result.saved.push_back(item);
                 return result;
             };
             BoardImportWindow::flow()->saveFiles({"https://example.org/a"}, std::string("Moodboard"));
             t.switchThenPress("Couldn't save that link");
         },
         [](SwitchMidJobTest& t) {
             ASSERT_TRUE(t.until([&] { return t.itemIn(t.a, "link1").has_value(); }));
             EXPECT_EQ(t.boardOf(t.a, "link1"), std::optional<std::string>("Moodboard"));
         }},
        {"BoardImportFlow.cpp \"Couldn't check for new items\"'s Try again, pressed after a switch",
         [](SwitchMidJobTest& t) {
             // B has an imported board of the name; A's board was never imported, so its check fails.
             Manifest other = t.manifestOf(t.b);
             BoardImportJob job;
             job.id = "job1";
             job.url = "https://www.are.na/someone/moodboard";
             job.slug = "moodboard";
             job.board = "Moodboard";
             job.status = "completed";
             // With this job in B's list, a retry that looked the board up in the open library
             // would find something to refresh, while A has nothing of the kind.
             other.boardImports.push_back(job);
             LibraryStore(t.b).save(other);
             // The row has just rewritten B's list itself, so the text to compare with is taken
             // again.
             t.bBefore = t.listOf(t.b);
             const auto transport = BoardImports::shared()->transport();
             BoardImports::shared()->setTransport(std::make_shared<SwitchMidOffline>());
             t.sidebar.refreshBoard("Moodboard");
             t.switchThenPress("Couldn't check for new items");
             t.settle();
             // Put back only after settle, so a check still running keeps the offline transport to
             // its end.
             BoardImports::shared()->setTransport(transport);
         },
         [](SwitchMidJobTest& t) {
             // Asked again for A's board, which A still has none of: said again, and nothing runs.
             EXPECT_TRUE(t.toastOf("Couldn't check for new items"));
         }},
        {"ExportFlow.cpp \"Couldn't export the board\"'s Try again, pressed after a switch",
         [](SwitchMidJobTest& t) {
             // B's board holds another picture than A's.
             Manifest other = t.manifestOf(t.b);
             for (std::size_t at = 0; at < other.items.size(); ++at) {
                 // Items are reached by index here because changing is what gives an entry that
                 // may be written. Afterwards B's "Moodboard" holds a1 where A's holds a0, so the
                 // name of the exported file tells which library was read.
                 LibraryItem& item = other.items.changing(at);
                 item.folder = std::nullopt;
                 if (item.id == "a1") item.folder = std::string("Moodboard");
             }
             LibraryStore(t.b).save(other);
             t.bBefore = t.listOf(t.b);
             const SwitchMidExportHooks held(*t.model);
             ExportFlow::Hooks& hooks = ExportFlow::hooks();
             auto panels = std::make_shared<std::vector<fs::path>>();
             const fs::path blocked = t.home / "not a folder";
             // A plain file where a folder is expected makes the first export fail.
             writeFresh(blocked, "x");
             const fs::path out = t.home / "out";
             fs::create_directories(out);
             *panels = {blocked, out};
             // Gives out the prepared folders in order: the first panel gets the blocked one and
             // the next gets the good one. A third panel would get no answer, as if it were still
             // open.
             hooks.folderPanel = [panels](QWidget*, const std::string&, ExportFlow::Chosen chosen) {
                 if (panels->empty()) return;
                 const fs::path next = panels->front();
                 panels->erase(panels->begin());
                 chosen(next);
             };
             ExportFlow::exportBoard("Moodboard");
             t.switchThenPress("Couldn't export the board");
             ASSERT_TRUE(t.until([&] { return fs::exists(out / "Moodboard"); }));
             // The board's folder appears before the export is over. This waits for its files, and
             // for the end of work that still uses the hooks held above.
             t.settle();
         },
         [](SwitchMidJobTest& t) {
             EXPECT_TRUE(fs::exists(t.home / "out" / "Moodboard" / "a0.png"));
             EXPECT_FALSE(fs::exists(t.home / "out" / "Moodboard" / "a1.png"));
         }},
        {"AppModel.cpp an edit shown ahead of its write, made just before a switch",
         [](SwitchMidJobTest& t) {
             LibraryStore::ListChange none;
             // A's write waits behind the line while the switch lands and B's first reading is shown.
             auto line = std::make_unique<LibraryLine::Guard>(t.a);
             LibraryChange change = boardAddition("Posters", std::nullopt);
             change.failText = "Couldn't add the board";
             t.model->changeLibrary(std::move(change));
             t.switchToB();
             // Compared at once, without until, while A's write still waits behind its line. That
             // is the moment in which an edit shown ahead of its write could be laid over B's
             // reading.
             EXPECT_EQ(t.wordsOf(t.model->reading()->manifest()), t.wordsOf(t.manifestOf(t.b)))
                 << "B's first reading shows A's edit";
             // Lets the write go on with B open. It was queued in A, so "Posters" must still
             // appear in A's list.
             line.reset();
         },
         [](SwitchMidJobTest& t) {
             const auto boards = [&] { return t.manifestOf(t.a).folders; };
             EXPECT_TRUE(t.until([&] { return boards() == std::vector<std::string>{"Moodboard", "Posters"}; }));
         }},
        {"AppModel.cpp A's link-preview pass still counting after a switch",
         [](SwitchMidJobTest& t) {
             t.switchToB();
             // A's pass goes on and reports from its thread.
             LinkCoverProgress::shared().report(t.a, 1, 3);
             // Made after the switch, so it speaks for B, while the only progress known is 1 of 3
             // for A.
             CloudBackupCard card(*t.settings, t.settings->library(), CloudBackupState::shared());
             EXPECT_FALSE(card.restoreSub().startsWith(QStringLiteral("Getting link previews")))
                 << card.restoreSub().toStdString();
             // Reports the pass as complete, because the progress is shared and a half-done count
             // would be seen by later rows.
             LinkCoverProgress::shared().report(t.a, 3, 3);
         },
         nullptr},
        {"FoundStrip.cpp an Ask AI answer's found tile, clicked after a switch",
         [](SwitchMidJobTest& t) {
             // The id a1 exists in both libraries, so a tile that looked its item up by id alone
             // would find B's and seem to work.
             LibraryItem found = SwitchMidJobTest::pictureItem("a1", std::nullopt);
             QWidget rail;
             // Declared after its parent widget, so it is destroyed first; the other way round the
             // parent would delete a child that lives on the stack.
             FoundStrip strip(*t.model, &rail);
             strip.setItems(ChatScreenState::foundItems({found}, t.a.string()));
             ASSERT_EQ(strip.tiles().size(), 1u);
             ASSERT_TRUE(strip.tiles()[0]->hasLibraryItem());
             const auto recent = t.model->recentIds();
             t.switchToB();
             strip.followLibrary(FoundStrip::libraryItems(*t.model, strip.ids()));
             EXPECT_FALSE(strip.tiles()[0]->hasLibraryItem()) << "the tile shows B's twin for A's find";
             // A click on a tile without an item has to do nothing: the selection stays empty and
             // the list of recent items stays as it was before the switch.
             strip.tiles()[0]->open();
             EXPECT_TRUE(t.model->selection().empty());
             EXPECT_EQ(t.model->recentIds(), recent);
         },
         nullptr},
        {"SidebarState.cpp an inline rename begun in A's sidebar, ended after a switch",
         [](SwitchMidJobTest& t) {
             // The edit belongs to the library in which the field was opened. B has a board of the
             // same name, so a rename that went by the open library would succeed there and show
             // in B's bytes.
             t.sidebar.setEditing(SidebarEditing::of(SidebarEditing::Case::renameBoard, "Moodboard"));
             t.switchToB();
             t.sidebar.finish(std::string("Posters"), "");
         },
         [](SwitchMidJobTest& t) {
             EXPECT_TRUE(t.until([&] { return t.manifestOf(t.a).folders == std::vector<std::string>{"Posters"}; }));
         }},
        {"SidebarState.cpp a new tag begun in A's sidebar, ended after a switch",
         [](SwitchMidJobTest& t) {
             t.sidebar.setEditing(SidebarEditing::of(SidebarEditing::Case::newTag));
             t.switchToB();
             t.sidebar.finish(std::string("pink"), "");
         },
         [](SwitchMidJobTest& t) {
             const auto tags = [&] { return t.manifestOf(t.a).tags; };
             EXPECT_TRUE(t.until([&] { return tags() == std::vector<std::string>{"blue", "pink"}; }));
         }},
    };
}

// A library opening slowly, and the person choosing B meanwhile: B wins.
std::vector<Row> unguardedSlowOpens() {
    return {
        {"LibrarySwitcher.cpp openFolder (Add a library) of a slow folder, B chosen meanwhile",
         [](SwitchMidJobTest& t) {
             const fs::path slow = t.home / "Slow";
             fs::create_directories(slow);
             auto gate = std::make_shared<SwitchMidGate>();
             // Holds the slow folder only; B's own look passes the hook freely and can finish
             // first.
             LibraryEnter::beforeLook = [gate, slow](const fs::path& folder) {
                 if (folder == slow) gate->wait();
             };
             bool done = false;
             LibrarySwitcher::openFolder(slow.string(), t.sidebar, [&done] { done = true; });
             LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
             ASSERT_TRUE(t.untilOnKitClock([&] { return t.model->library() && t.model->library()->path == t.b; }));
             gate->release();
             // Waits for the overtaken opening to end as well. Only then does the check below
             // prove that B stayed, and done is not written to after the row has left.
             ASSERT_TRUE(t.untilOnKitClock([&] { return done; }));
             LibraryEnter::beforeLook = [](const fs::path&) {};
             ASSERT_TRUE(t.until([&] { return t.model->reading() && t.model->reading()->root() == t.b; }));
         },
         [](SwitchMidJobTest& t) {
             // The preferences are read from their file again: not only the window but also the
             // remembered library must be the one chosen last.
             EXPECT_EQ(LibraryPrefs::load(t.model->prefs()->url()).libraryRoot(), t.b.string());
         }},
        {"LibrarySwitcher.cpp startNewLibrary, B chosen while the new one is made",
         [](SwitchMidJobTest& t) {
             // The new library is made only once B is open: the choice made later is the one the window
             // ends in.
             SwitchMidHeldStep making(LibrarySwitcher::beforeNewLibrary);
             LibrarySwitcher::startNewLibrary(t.home / "newhome", t.model->prefs()->url(), "New Library", t.sidebar,
                                              *t.model);
             LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
             ASSERT_TRUE(t.untilOnKitClock([&] { return t.model->library() && t.model->library()->path == t.b; }));
             ASSERT_TRUE(t.until([&] { return t.model->reading() && t.model->reading()->root() == t.b; }));
             // From here the new library is made with B already on show, so its end comes after
             // the person's later choice.
             making.release();
             t.settle();
             // The new library is listed, to be opened later.
             const auto madeListed = [&t] {
                 const LibraryPrefs prefs = LibraryPrefs::load(t.model->prefs()->url());
                 const JSONValue* list = prefs.data.valueForKey("libraries");
                 // No list, or something else in its place, counts as not listed yet, and the
                 // polling goes on.
                 if (!list || !list->arrayValue()) return false;
                 const std::string newHome = (t.home / "newhome").string();
                 for (const JSONValue& entry : *list->arrayValue()) {
                     const JSONValue* path = entry.valueForKey("path");
                     // A test for the beginning of the path: the program chooses the name of the
                     // new folder, so only the place it lies in is known.
                     if (path && path->stringValue() && path->stringValue()->rfind(newHome, 0) == 0) return true;
                 }
                 return false;
             };
             ASSERT_TRUE(t.untilOnKitClock(madeListed));
             t.settle();
             // Looked at again after the new library is listed, since an unwanted opening of it
             // would come as the last step.
             ASSERT_TRUE(t.untilOnKitClock([&] { return t.model->reading() && t.model->reading()->root() == t.b; }));
         },
         [](SwitchMidJobTest& t) {
             EXPECT_EQ(LibraryPrefs::load(t.model->prefs()->url()).libraryRoot(), t.b.string());
         }},
        {"SyncFlows.cpp join of a synced library, B chosen while it is joined",
         [](SwitchMidJobTest& t) {
             const Environment::Override offered("ROZA_SYNC", "1");
             // Sync's saved states go into the test's own folder for the length of the row. The
             // former folder is kept and put back at the end.
             const auto statesBefore = SyncBridge::setStateFolder(t.home / "states");
             const fs::path place = t.home / "SyncPlace";
             const fs::path synced = t.home / "elsewhere" / "Shared";
             fs::create_directories(place);
             fs::create_directories(synced);
             LibraryStore(synced).ensureLibrary();
             const SyncCloud cloud = SyncCloud::inFolder("SyncPlace", place.string());
             // Turning sync on writes the shared library into the place. Its bridge is then
             // stopped, so what is left there is a library that another computer could join.
             SyncSettingsState::stopBridge(SyncBridge::turnOn(synced, cloud, place));
             // Asked from A's side; there must be exactly one to join, as the next step uses the
             // first entry.
             const std::vector<SyncJoinable> found = SyncSettingsState::lookAt(t.a, {{cloud, place}}).joinable;
             ASSERT_EQ(found.size(), 1u);
             auto state = std::make_unique<SyncSettingsState>();
             SyncFlows::install(*state);
             state->watch(*t.model);
             // The library the join made, beside A, once it is in the list.
             const auto joinedListed = [&t] {
                 const LibraryPrefs prefs = LibraryPrefs::load(t.model->prefs()->url());
                 const JSONValue* list = prefs.data.valueForKey("libraries");
                 if (!list || !list->arrayValue()) return false;
                 for (const JSONValue& entry : *list->arrayValue()) {
                     const JSONValue* path = entry.valueForKey("path");
                     // The joined copy is placed beside A. Its name is compared by its beginning
                     // only, so a number added to make it unique does no harm.
                     if (path && path->stringValue() &&
                         fs::path(*path->stringValue()).parent_path() == t.a.parent_path() &&
                         fs::path(*path->stringValue()).filename().string().rfind("Shared", 0) == 0)
                         return true;
                 }
                 return false;
             };
             // The join ends only once B is open.
             SwitchMidHeldStep joining(SyncFlows::beforeJoin);
             SyncFlows::join(*state, found[0]);
             LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
             ASSERT_TRUE(t.untilOnKitClock([&] { return t.model->library() && t.model->library()->path == t.b; }));
             ASSERT_TRUE(t.until([&] { return t.model->reading() && t.model->reading()->root() == t.b; }));
             // B is open and read by now, so the join ends after the person has chosen something
             // else.
             joining.release();
             // The joined library is listed, to be opened later, and the window stays in B.
             ASSERT_TRUE(t.untilOnKitClock(joinedListed));
             t.settle();
             ASSERT_TRUE(t.untilOnKitClock([&] { return t.model->reading() && t.model->reading()->root() == t.b; }));
             // The order matters: the state and its bridge go first, settle lets their last writes
             // end, and only then does the folder for saved states change back. Otherwise a late
             // write could land in the former folder.
             state.reset();
             t.settle();
             SyncBridge::setStateFolder(statesBefore);
         },
         [](SwitchMidJobTest& t) {
             EXPECT_EQ(LibraryPrefs::load(t.model->prefs()->url()).libraryRoot(), t.b.string());
         }},
    };
}

// A backup of the library at `library` in the place, holding one picture of its own.
void switchMidBackup(const fs::path& place, const std::string& folderName, const fs::path& library,
                     const std::string& id) {
    // Builds the layout in which a restore looks for a backup: the common root folder, then one
    // folder per library, which is itself a complete library with a mark beside its list.
    const fs::path backup = place / std::string(CloudBackup::kBackupRootName) / folderName;
    LibraryStore store(backup);
    store.ensureLibrary();
    Manifest manifest;
    manifest.items.push_back(SwitchMidJobTest::pictureItem(id, std::nullopt));
    writeFresh(backup / "files" / (id + ".png"), test::greyPNG(9, 9, std::uint8_t(id.size() * 30)));
    store.save(manifest);
    // The mark says whose backup this is, by the library's standard path and this computer's name.
    // With A's and B's backups in one place, it is the mark that tells them apart, while the title
    // of the single picture shows which one was restored.
    writeFresh(backup / std::string(CloudBackup::kMarkFileName),
               CloudBackup::markText(KnownLibrary::standardised(library).string(), CloudBackup::macName(), std::nullopt,
                                     backup));
}

std::vector<Row> unguardedBackups() {
    return {
        {"LibrarySettingsState.cpp Restore from the backup card, confirmed after a switch",
         [](SwitchMidJobTest& t) {
             const fs::path place = t.home / "Nextcloud";
             switchMidBackup(place, "A (here)", t.a, "ra");
             t.switchBeforeTheAnswer();
             // The backup's folder is passed in directly, so this row tries the question and the
             // restore without the search.
             t.settings->library().startCloudRestore(place / "Roza Backup" / "A (here)", std::nullopt, "the backup");
             // Both conditions are needed: not busy is also true before the restore has started,
             // and a recorded question shows that it did.
             ASSERT_TRUE(t.until([&] { return !t.asked.empty() && !t.settings->library().isBusy(); }));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
        {"LibrarySettingsState.cpp the restore's result line, when the restore into A ends after a switch",
         [](SwitchMidJobTest& t) {
             // In the row's own folder, because the row above made a place of the same name
             // directly under home.
             const fs::path place = t.a.parent_path() / "Nextcloud";
             switchMidBackup(place, "A (here)", t.a, "ra");
             t.switchBeforeTheAnswer();
             LibrarySettingsState& library = t.settings->library();
             library.startCloudRestore(place / "Roza Backup" / "A (here)", std::nullopt, "the backup");
             // Built with the program's own function for one restored item, so the check follows
             // if its wording changes.
             const std::string words = LibraryArchive::restoreSummaryText(1, 0, 0, {});
             // Over B, the toast names the library restored into; A's card keeps the words as they are.
             ASSERT_TRUE(t.toastOf("Restored 1 item into “A”", &t.settings->toasts()));
             // Made with B open. The result must be kept for A and reported for A, with nothing
             // for B.
             CloudBackupCard card(*t.settings, library, CloudBackupState::shared());
             EXPECT_NE(card.restoreSub().toStdString(), words) << "B's card tells of A's restore";
             EXPECT_EQ(library.lastCloudRestore(t.a), words);
             EXPECT_FALSE(library.lastCloudRestore(t.b));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
        {"CloudBackupState.cpp the restore's search, which ends after a switch",
         [](SwitchMidJobTest& t) {
             const fs::path place = t.home / "Nextcloud";
             fs::create_directories(place);
             switchMidBackup(place, "A (here)", t.a, "ra");
             // Both backups lie in the same place, so a search that took the open library when it
             // ended would offer B's, and "rb" would turn up in A.
             switchMidBackup(place, "B (here)", t.b, "rb");
             CloudBackupState& cloud = CloudBackupState::shared();
             cloud.setPlace(place, CloudBackup::Keep::latest);
             CloudBackupCard card(*t.settings, t.settings->library(), cloud);
             card.findAndRestore();
             // The card has only begun its search, so the switch comes before the question and not
             // during it.
             t.switchToB();
             ASSERT_TRUE(t.until([&] { return !t.asked.empty() && !cloud.findingBackup(); }));
             ASSERT_TRUE(t.until([&] { return !t.settings->library().isBusy(); }));
         },
         [](SwitchMidJobTest& t) {
             // The question came up with B open, so it names the library it restores into.
             ASSERT_EQ(t.asked.size(), 1u);
             EXPECT_NE(t.asked[0].find(" / Everything in it is added to “A”. Nothing there is replaced."),
                       std::string::npos)
                 << t.asked[0];
             ASSERT_TRUE(t.aGains(1));
             const auto ids = t.newIdsIn(t.a);
             ASSERT_EQ(ids.size(), 1u);
             // The item came in under an id that is not known beforehand, so its title is
             // compared.
             EXPECT_EQ(t.itemIn(t.a, ids[0])->title.str(), "ra") << "B's backup was restored into A";
         }},
        {"CloudBackupState.cpp a failed backup's Try again, pressed after a switch",
         [](SwitchMidJobTest& t) {
             CloudBackupState& cloud = CloudBackupState::shared();
             // The folder is not made yet, as with a drive that is not connected, so the first run
             // has to fail.
             const fs::path place = t.home / "unplugged";
             cloud.setPlace(place, CloudBackup::Keep::latest);
             cloud.start(true);
             // Waits for a run that ended badly. lastRun may be empty at first, so it is tested
             // before it is read.
             ASSERT_TRUE(t.until([&] { return !cloud.isBackingUp() && cloud.lastRun() && !cloud.lastRun()->ok; }));
             fs::create_directories(place);
             t.switchThenPress("Backup folder not found. Is your cloud drive on?");
             ASSERT_TRUE(t.until([&] { return !cloud.isBackingUp() && cloud.lastRun() && cloud.lastRun()->ok; }));
         },
         [](SwitchMidJobTest& t) {
             EXPECT_EQ(CloudBackupState::shared().lastRun()->library, t.a.string());
             // The backup's folder carries the library's name and this computer's. "A" in it shows
             // that the retry copied A although B was open.
             EXPECT_TRUE(fs::exists(t.home / "unplugged" / "Roza Backup" / ("A (" + CloudBackup::macName() + ")")));
         }},
        {"CloudBackupState.cpp Back up now into a refused folder, the switch landing while it is looked into again",
         [](SwitchMidJobTest& t) {
             // A folder of the kind the system guards, so that its look is waited for as a person's answer.
             const Environment::Override guardedHome("ROZA_HOME", t.home.string());
             const fs::path place = t.home / "Documents";
             fs::create_directories(place);
             std::function<GoogleDrive::Access(const fs::path&)>& listing = GoogleDrive::listingProbe();
             auto gate = std::make_shared<SwitchMidGate>();
             // Keeps the real probe and puts it back however the row ends, opening the gate first
             // so that a look in progress can finish.
             const auto putBack = qScopeGuard([gate, &listing, probe = listing] {
                 gate->release();
                 listing = probe;
             });
             // Has to be in place before the folder is set, because the state must learn of the
             // refusal first for the row to begin where it should.
             listing = [](const fs::path&) { return GoogleDrive::Access::refused; };
             CloudBackupState& cloud = CloudBackupState::shared();
             cloud.setPlace(place, CloudBackup::Keep::latest);
             ASSERT_TRUE(t.until([&] { return cloud.placeAccess() == GoogleDrive::Access::refused; }));
             // The folder is let in, but the look says so only once B is open.
             listing = [gate](const fs::path&) {
                 gate->wait();
                 return GoogleDrive::Access::allowed;
             };
             cloud.backUpNow(nullptr);
             t.switchToB();
             // The access is granted only now, with B open. The run that was asked for in A goes
             // on from here and must still copy A.
             gate->release();
             ASSERT_TRUE(t.until([&] { return !cloud.isBackingUp() && cloud.lastRun(); }));
         },
         [](SwitchMidJobTest& t) {
             EXPECT_EQ(CloudBackupState::shared().lastRun()->library, t.a.string());
             EXPECT_TRUE(fs::exists(t.home / "Documents" / "Roza Backup" / ("A (" + CloudBackup::macName() + ")")));
         }},
        {"CloudBackupState.cpp choosing a backup place: its first run starts after a switch",
         [](SwitchMidJobTest& t) {
             CloudBackupState& cloud = CloudBackupState::shared();
             const fs::path place = t.home / "Chosen";
             fs::create_directories(place);
             bool taken = false;
             // The callback reports that the place was taken, which may come after the switch; the
             // wait below asks for this, the end of the run and its result together.
             cloud.choose(CloudBackup::placeForFolder(place, t.home), nullptr, [&taken](bool took) { taken = took; });
             t.switchToB();
             ASSERT_TRUE(t.until([&] { return taken && !cloud.isBackingUp() && cloud.lastRun(); }));
         },
         [](SwitchMidJobTest& t) { EXPECT_EQ(CloudBackupState::shared().lastRun()->library, t.a.string()); }},
        {"CloudBackupState.cpp the upload watch of A's run into a cloud folder, begun after a switch",
         [](SwitchMidJobTest& t) {
             const Environment::Override cloudHome("ROZA_HOME", t.home.string());
             // Below the test's own home this is the path of iCloud Drive, so the place counts as
             // one whose uploads are watched.
             const fs::path place = t.home / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
             fs::create_directories(place);
             // The cloud has A's pictures already: their copies say so, and the watch sees them uploaded.
             for (const char* name : {"a0.png", "a1.png", "a2.png"}) {
                 ExtendedAttributes::set(t.a / "files" / name, "roza.ubiquitous", "1");
                 ExtendedAttributes::set(t.a / "files" / name, "roza.uploaded", "1");
             }
             CloudBackupState& cloud = CloudBackupState::shared();
             cloud.setPlace(place, CloudBackup::Keep::latest);
             cloud.start(false);
             t.switchToB();
             ASSERT_TRUE(t.until([&] { return !cloud.isBackingUp() && cloud.lastRun(); }));
             // A second wait, as the watch begins only when the copying is over, and its end is
             // what sets uploaded on the run.
             ASSERT_TRUE(t.until([&] { return !cloud.isWatchingUploads(); }));
         },
         [](SwitchMidJobTest& t) {
             const auto last = CloudBackupState::shared().lastRun();
             ASSERT_TRUE(last);
             EXPECT_EQ(last->library, t.a.string());
             // The watch ended with B open, so its result has to be written to the run it was
             // watching, which was A's.
             EXPECT_TRUE(last->uploaded) << "A's run, uploaded, is still waiting";
         }},
    };
}

std::vector<Row> guardedRows() {
    return {
        {"WindowDrop.cpp importToBoard: a drop on A's board row saved while the switch lands",
         [](SwitchMidJobTest& t) {
             WindowDrop::importToBoard(t.pageFragment(18), "Moodboard", *t.model);
             t.switchToB();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGainsOnMoodboard()); }, true, true},
        {"WindowDrop.cpp importDrop of files, saved while the switch lands",
         [](SwitchMidJobTest& t) {
             WindowDrop::importDrop(DropSnapshot::ofFiles({t.picturePng("dropped.png", 19).string()}), *t.model);
             t.switchToB();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
        {"WindowDrop.cpp the repeat-save question, answered Replace after a switch",
         [](SwitchMidJobTest& t) {
             // This question has a hook of its own, so the switch is made here before the reply
             // goes back.
             WindowDrop::hooks().askRepeatSave = [&t](std::vector<RepeatSavePair>,
                                                      std::function<void(RepeatSaveChoice)> reply) {
                 t.switchToB();
                 reply(RepeatSaveChoice::replace);
             };
             const fs::path again = t.home / "in" / "again.png";
             fs::create_directories(again.parent_path());
             // A byte copy of A's a1, so the drop is recognised as a picture the library already
             // has. The target may be overwritten, as the folder is shared between rows.
             fs::copy_file(t.a / "files" / "a1.png", again, fs::copy_options::overwrite_existing);
             WindowDrop::importDrop(DropSnapshot::ofFiles({again.string()}), *t.model);
             // The switch happens inside the question, so B being open shows that the question was
             // asked.
             ASSERT_TRUE(t.until([&] { return t.model->library()->path == t.b; }));
             ASSERT_TRUE(t.toastOf("Replaced"));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.until([&] { return t.itemIn(t.a, "a1")->deleted; })); }},
        {"NotchWindow.cpp a drop on the notch, saved while the switch lands",
         [](SwitchMidJobTest& t) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(QString::fromStdString(t.picturePng("notch.png", 20).string()))});
             NotchWindow::catchDrop(data);
             t.switchToB();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
        {"Shelf.cpp the shelf's Send, saved while the switch lands",
         [](SwitchMidJobTest& t) {
             ShelfModel shelf(Shelf::services());
             ShelfDrop drop;
             drop.paths = {t.picturePng("shelf.png", 21).string()};
             shelf.takeDrop(drop);
             // Send needs something staged, and the staging ends on its own time.
             ASSERT_TRUE(t.until([&] { return shelf.phase() == ShelfModel::Phase::staged; }));
             shelf.send(std::nullopt);
             t.switchToB();
             // Awaited inside the row because the shelf is local to it: its sending must be over
             // before it is destroyed.
             ASSERT_TRUE(t.aGains(1));
             t.settle();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
        {"BoardImportFlow.cpp a link save and its notice, ending after the switch",
         [](SwitchMidJobTest& t) {
             BoardImportWindow::flow()->linkRunner = [](const std::vector<std::string>& links, const fs::path& root,
                                                        const std::optional<std::string>& board) {
                 LibraryLine::Guard line(root);
                 const LibraryStore store(root);
                 Manifest manifest = store.readManifest();
                 LibraryItem item = SwitchMidJobTest::pictureItem("link2", board);
                 item.kind = "link";
                 item.url = links.front();
                 manifest.items.push_back(item);
                 store.save(manifest);
                 LinkSaveResult result;
                 result.saved.push_back(item);
                 return result;
             };
             // No board is named this time, and the first save succeeds, so this row is about
             // where the notice points.
             BoardImportWindow::flow()->saveFiles({"https://example.org/b"}, std::nullopt);
             t.switchToB();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.until([&] { return t.itemIn(t.a, "link2").has_value(); })); }},
        {"AppModel.cpp a window edit queued before the switch, written after it",
         [](SwitchMidJobTest& t) {
             auto line = std::make_unique<LibraryLine::Guard>(t.a);
             // The edit takes A's line inside its function, and the row holds that line, so it
             // cannot be written before the guard is dropped after the switch.
             t.model->writeLibrary("Couldn't save that change", {}, {}, [](const LibraryStore& store) {
                 LibraryLine::Guard held(store.root);
                 store.setBoardColor("Moodboard", "green");
             });
             t.switchToB();
             line.reset();
         },
         [](SwitchMidJobTest& t) {
             EXPECT_TRUE(t.until([&] {
                 // The colour is asked for with count first, as at would throw while the write has
                 // not landed.
                 return t.manifestOf(t.a).folderColors.count("Moodboard") &&
                        t.manifestOf(t.a).folderColors.at("Moodboard") == "green";
             }));
         }},
        {"PanelEdit.cpp an item panel edit queued before the switch, written after it",
         [](SwitchMidJobTest& t) {
             auto line = std::make_unique<LibraryLine::Guard>(t.a);
             // A true result means that the comment was accepted; its write then waits behind the
             // line held above.
             ASSERT_TRUE(t.model->addComment("Kept", {"a1"}));
             t.switchToB();
             line.reset();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.until([&] { return !t.itemIn(t.a, "a1")->notes.empty(); })); }},
        {"AppModel.cpp A's reading arriving after the switch, and A's look-alikes",
         [](SwitchMidJobTest& t) {
             t.model->reloadLibrary();
             // Both requests are still under way when the switch lands, and settle lets their
             // results arrive over B. Neither may change what B shows.
             t.model->findLookAlikes("a1");
             t.switchToB();
             t.settle();
             EXPECT_FALSE(t.model->view().similar) << "A's look-alikes narrowed B's view";
         },
         nullptr},
        {"TagPicker.cpp a tag picked after a switch from Settings",
         [](SwitchMidJobTest& t) {
             TagPicker& picker = TagPicker::shared();
             // Works on a copy of A's item, taken before the switch. B has an a2 too, so picking
             // by the open library would tag the wrong one.
             picker.open({*t.itemIn(t.a, "a2")}, t.model.get(), {});
             t.switchToB();
             picker.textChanged("pink");
             const auto& rows = picker.list().rows;
             // Finds the row that makes a new tag. Its position depends on the suggestions above
             // it, and choose wants an index, so the iterator is turned into one.
             const auto create = std::find_if(rows.begin(), rows.end(), [](const TagSuggest::Row& row) {
                 return row.kind == TagSuggest::Kind::create || row.kind == TagSuggest::Kind::newWord;
             });
             ASSERT_NE(create, rows.end());
             picker.choose(std::size_t(create - rows.begin()));
             // The picker is shared by the process and would otherwise stay open for the next row.
             picker.close(false);
         },
         [](SwitchMidJobTest& t) {
             EXPECT_TRUE(t.until([&] { return t.itemIn(t.a, "a2")->tags == std::vector<std::string>{"pink"}; }));
         }},
        {"ExportFlow.cpp exporting items: the folder panel answered after a switch",
         [](SwitchMidJobTest& t) {
             // B's a0 is another picture than A's.
             writeFresh(t.b / "files" / "a0.png", test::greyPNG(3, 3, 200));
             const SwitchMidExportHooks held(*t.model);
             ExportFlow::Hooks& hooks = ExportFlow::hooks();
             const fs::path out = t.home / "items";
             fs::create_directories(out);
             // The switch comes while the save panel is up. Only B's picture file was changed
             // above and not its list, so the byte check of B's list still holds.
             hooks.savePanel = [&t, out](QWidget*, const std::string& name, ExportFlow::Chosen chosen) {
                 t.switchToB();
                 chosen(out / name);
             };
             ExportFlow::exportItems({"a0"});
             ASSERT_TRUE(t.until([&] { return fs::exists(out / "a0.png"); }));
             t.settle();
         },
         [](SwitchMidJobTest& t) {
             // The names are the same in both libraries, so only the content shows whose picture
             // was exported.
             EXPECT_EQ(readFile(t.home / "items" / "a0.png"), readFile(t.a / "files" / "a0.png"));
         }},
        {"LibrarySettingsState.cpp Merge: \"Merge into this library?\" answered after a switch",
         [](SwitchMidJobTest& t) {
             t.panelAnswer = t.studioLibrary().string();
             t.switchBeforeTheAnswer();
             t.settings->library().startMerge();
             ASSERT_TRUE(t.until([&] { return !t.asked.empty() && !t.settings->library().isBusy(); }));
             // Ending over B, the merge's toast names the library merged into.
             EXPECT_TRUE(t.toastOf("Merged 1 item into “A”", &t.settings->toasts()));
         },
         [](SwitchMidJobTest& t) {
             // Asked while A was open, so the words say "this library". The next row asks the same
             // with B open and has to name A instead.
             EXPECT_EQ(t.asked, std::vector<std::string>{"Merge into this library? / Adds 1 new item. “Studio” isn't "
                                                         "changed."});
             EXPECT_TRUE(t.aGains(1));
         }},
        {"LibrarySettingsState.cpp Merge: the library to merge in chosen after a switch, so the question names A",
         [](SwitchMidJobTest& t) {
             const fs::path studio = t.studioLibrary();
             // Put in for this row only; resetLibraries sets the usual chooser again before the
             // next one.
             t.settings->library().chooseFolder = [&t, studio](const std::string&,
                                                               std::function<void(std::optional<std::string>)> chosen) {
                 t.switchToB();
                 chosen(studio.string());
             };
             t.settings->library().startMerge();
             ASSERT_TRUE(t.until([&] { return !t.asked.empty() && !t.settings->library().isBusy(); }));
             EXPECT_TRUE(t.toastOf("Merged 1 item into “A”", &t.settings->toasts()));
         },
         [](SwitchMidJobTest& t) {
             EXPECT_EQ(t.asked, std::vector<std::string>{"Merge into “A”? / Adds 1 new item. “Studio” isn't changed."});
             EXPECT_TRUE(t.aGains(1));
         }},
        {"LibrarySettingsState.cpp the merge's \"Try again\", pressed after a switch",
         [](SwitchMidJobTest& t) {
             t.panelAnswer = t.studioLibrary().string();
             // Another merge or restore holds the process's one job while the first run starts, so it fails.
             auto busy = std::make_unique<ArchiveJob::Claim>();
             t.settings->library().startMerge();
             const std::string busyText(ArchiveJob::kBusyText);
             ASSERT_TRUE(t.toastOf(busyText, &t.settings->toasts()));
             // Freed before the button is pressed, so the second attempt can claim the job.
             busy.reset();
             t.switchThenPress(busyText, &t.settings->toasts());
             ASSERT_TRUE(t.toastOf("Merged 1 item into “A”", &t.settings->toasts()));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(t.aGains(1)); }},
        {"LibrarySettingsState.cpp Move: \"Move library to …?\" answered after a switch",
         [](SwitchMidJobTest& t) {
             t.panelAnswer = (t.home / "Elsewhere").string();
             fs::create_directories(*t.panelAnswer);
             t.switchBeforeTheAnswer();
             t.settings->library().startMove();
             // A move needs its library open. The answer came with B open, so the move is refused
             // and A's folder has to stay.
             ASSERT_TRUE(t.toastOf("Switch to this library first", &t.settings->toasts()));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(fs::exists(t.a / "library.json")); }},
        {"LibrarySettingsState.cpp a move of A that ends after a switch",
         [](SwitchMidJobTest& t) {
             const fs::path elsewhere = t.a.parent_path() / "Elsewhere";
             fs::create_directories(elsewhere);
             t.panelAnswer = elsewhere.string();
             // The move takes A's line for its last steps, so it cannot end before the switch.
             auto line = std::make_unique<LibraryLine::Guard>(t.a);
             t.settings->library().startMove();
             // The move must have begun before the switch, or this would be the refused case of
             // the row above.
             ASSERT_TRUE(t.until([&] { return t.settings->library().isBusy(); }));
             t.switchToB();
             line.reset();
             ASSERT_TRUE(t.toastOf("“A” moved. You can delete the old folder.", &t.settings->toasts()));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(fs::exists(t.a.parent_path() / "Elsewhere" / "library.json")); }},
        {"LibrarySwitcher.cpp a move of A from the library menu that ends after a switch",
         [](SwitchMidJobTest& t) {
             const fs::path elsewhere = t.a.parent_path() / "Elsewhere";
             fs::create_directories(elsewhere);
             // The move takes A's line for its last steps, so it cannot end before the switch.
             auto line = std::make_unique<LibraryLine::Guard>(t.a);
             LibrarySwitcher::moveTo(elsewhere.string(), t.libraryA(), t.sidebar);
             // This toast shows that the move is under way; the line held above keeps it from
             // ending yet.
             ASSERT_TRUE(t.toastOf("Moving library…"));
             t.switchToB();
             line.reset();
             ASSERT_TRUE(t.toastOf("“A” moved"));
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(fs::exists(t.a.parent_path() / "Elsewhere" / "library.json")); }},
        {"CloudBackupState.cpp a backup run of A, ending after the switch",
         [](SwitchMidJobTest& t) {
             CloudBackupState& cloud = CloudBackupState::shared();
             const fs::path place = t.home / "Folder place";
             fs::create_directories(place);
             cloud.setPlace(place, CloudBackup::Keep::latest);
             cloud.start(false);
             t.switchToB();
             ASSERT_TRUE(t.until([&] { return !cloud.isBackingUp() && cloud.lastRun(); }));
         },
         [](SwitchMidJobTest& t) { EXPECT_EQ(CloudBackupState::shared().lastRun()->library, t.a.string()); }},
        {"CloudBackupCard.cpp Restore from a folder the person picks, picked after a switch",
         [](SwitchMidJobTest& t) {
             // With no place set, the card has to ask for a folder, and that is where the switch
             // is made.
             CloudBackupState::shared().setPlace(std::nullopt, CloudBackup::Keep::latest);
             const fs::path picked = t.home / "Picked";
             switchMidBackup(picked, "A (here)", t.a, "ra");
             switchMidBackup(picked, "B (here)", t.b, "rb");
             CloudBackupCard card(*t.settings, t.settings->library(), CloudBackupState::shared());
             t.settings->library().chooseFolder = [&t, picked](const std::string&,
                                                               std::function<void(std::optional<std::string>)> chosen) {
                 t.switchToB();
                 chosen(picked.string());
             };
             card.findAndRestore();
             // The card does this search itself, so its own finding flag is waited for too. The
             // card is local and must not go while the search still reports to it.
             ASSERT_TRUE(
                 t.until([&] { return !t.asked.empty() && !t.settings->library().isBusy() && !card.finding(); }));
         },
         [](SwitchMidJobTest& t) {
             ASSERT_TRUE(t.aGains(1));
             EXPECT_EQ(t.itemIn(t.a, t.newIdsIn(t.a).front())->title.str(), "ra");
         }},
        {"ExportFlow.cpp \"Couldn't export\"'s Try again, pressed after a switch",
         [](SwitchMidJobTest& t) {
             // B's file gets other bytes, so reading the picture from the open library on the
             // retry would show in the comparison.
             writeFresh(t.b / "files" / "a0.png", test::greyPNG(3, 3, 201));
             const SwitchMidExportHooks held(*t.model);
             ExportFlow::Hooks& hooks = ExportFlow::hooks();
             const fs::path out = t.home / "later";
             // Gives a path in a folder that does not exist until just before Try again.
             hooks.savePanel = [out](QWidget*, const std::string& name, ExportFlow::Chosen chosen) {
                 chosen(out / name);
             };
             // The folder is not there yet, so the write fails; made before Try again.
             ExportFlow::exportItems({"a0"});
             const auto id = t.toastOf("Couldn't export");
             ASSERT_TRUE(id);
             fs::create_directories(out);
             t.switchToB();
             Toasts::shared().perform(*id);
             ASSERT_TRUE(t.until([&] { return fs::exists(out / "a0.png"); }));
             t.settle();
         },
         [](SwitchMidJobTest& t) {
             EXPECT_EQ(readFile(t.home / "later" / "a0.png"), readFile(t.a / "files" / "a0.png"));
         }},
        {"CaptureCommands.cpp the upkeep of A begun at launch, running across the switch",
         [](SwitchMidJobTest& t) {
             // Removed so that the folder's return proves the upkeep worked on A. B's thumbnails
             // are left alone.
             fs::remove_all(t.a / "thumbs");
             // The work is bound to A's folder here, before the switch. Its pauses are set to zero
             // and its callbacks emptied, so what remains is the work on the files.
             CaptureCommands::UpkeepWork work = CaptureCommands::upkeepFor(t.a);
             work.sweeps = false;
             work.firstPause = 0;
             work.pace = 0;
             work.mark = [](std::string_view) {};
             work.reload = [] {};
             work.reloadWhenIdle = [] {};
             work.announceSharpened = [](std::set<std::string>) {};
             work.recogniseText = [](std::function<void()>) {};
             auto gate = std::make_shared<SwitchMidGate>();
             std::thread upkeep([gate, work] {
                 gate->wait();
                 CaptureCommands::runUpkeep(work);
             });
             t.switchToB();
             // The upkeep starts only once B is open, and the join makes its result complete
             // before the checks.
             gate->release();
             upkeep.join();
         },
         [](SwitchMidJobTest& t) { EXPECT_TRUE(fs::exists(t.a / "thumbs")); }},
        {"AppModel.cpp the tidying of A as it opens, running across the switch",
         [](SwitchMidJobTest& t) {
             // Taking the file away gives the tidying something to do when A is opened again.
             fs::remove(SyncIdentity::syncFolder(t.a) / "ids.json");
             // Returns when A's reading is in, which may be before the tidying has ended; the
             // switch follows at once, to land in that gap.
             t.openLibrary(t.libraryA());
             t.switchToB();
         },
         [](SwitchMidJobTest& t) {
             EXPECT_TRUE(t.until([&] { return fs::exists(SyncIdentity::syncFolder(t.a) / "ids.json"); }));
         }},
        {"Viewer.cpp the full view of A's item, open across the switch",
         [](SwitchMidJobTest& t) {
             Viewer viewer;
             viewer.attach(t.model.get());
             viewer.openFull("a1");
             ASSERT_EQ(viewer.fullID(), std::optional<std::string>("a1"));
             t.switchToB();
             EXPECT_FALSE(viewer.fullID()) << "A's item stays in the full view over B";
         },
         nullptr},
        {"LibrarySwitcher.cpp two quick choices: the later one opens, and only it says \"Now in\"",
         [](SwitchMidJobTest& t) {
             const fs::path third = t.home / "Third";
             LibraryStore(third).ensureLibrary();
             auto gate = std::make_shared<SwitchMidGate>();
             LibraryEnter::beforeLook = [gate, third](const fs::path& folder) {
                 if (folder == third) gate->wait();
             };
             LibrarySwitcher::choose(t.choiceOf(third, "Third"), t.sidebar);
             LibrarySwitcher::choose(t.choiceOf(t.b, "B"), t.sidebar);
             ASSERT_TRUE(t.untilOnKitClock([&] { return t.model->reading() && t.model->reading()->root() == t.b; }));
             // The older choice is let go with B already open. It must end quietly, without
             // opening its library or announcing it.
             gate->release();
             t.settle();
             LibraryEnter::beforeLook = [](const fs::path&) {};
             for (const Toasts::Toast& toast : Toasts::shared().stack()) EXPECT_NE(toast.text, "Now in Third");
         },
         nullptr},
    };
}

// A and B syncing into one place as libraries of their own, then A open again: the sync card's
// state follows the window's library.
struct SwitchMidSyncing {
    SwitchMidJobTest& t;
    // The order of these fields is part of how this works: sync is switched on first, then the
    // folder for saved states is moved, and only then is the state object made, so it starts with
    // both in place.
    const Environment::Override offered{"ROZA_SYNC", "1"};
    const std::optional<fs::path> statesBefore;
    std::unique_ptr<SyncSettingsState> state = std::make_unique<SyncSettingsState>();
    // Noted by start while B is open. Rows read B's saved sync from it later, when the state's own
    // bridge belongs to A.
    fs::path bState;

    explicit SwitchMidSyncing(SwitchMidJobTest& test)
        : t(test), statesBefore(SyncBridge::setStateFolder(test.home / "states")) {}
    ~SwitchMidSyncing() {
        // The state goes first and its work is given time to end, before the saved states' folder
        // is put back; the other order could let a late write reach the former folder.
        state.reset();
        t.settle();
        SyncBridge::setStateFolder(statesBefore);
    }
    SwitchMidSyncing(const SwitchMidSyncing&) = delete;
    SwitchMidSyncing& operator=(const SwitchMidSyncing&) = delete;

    // Waits until the card's bridge is the given library's, as the state changes bridges some time
    // after the window changes libraries.
    bool syncing(const fs::path& root) {
        return t.until([&] { return state->bridge() && state->bridge()->root() == root; });
    }
    // Both syncing, A open; `inB` runs while B is open and synced.
    void start(const std::function<void()>& inB = {}) {
        const fs::path place = t.home / "SyncPlace";
        fs::create_directories(place);
        // B syncs as a library of its own: the copy's identity goes, and opening makes it a new one.
        std::error_code ignored;
        // Errors are ignored because the folder may not be there at all, which serves as well.
        fs::remove_all(SyncIdentity::syncFolder(t.b), ignored);
        SyncFlows::install(*state);
        state->watch(*t.model);
        const SyncCloud cloud = SyncCloud::inFolder("SyncPlace", place.string());
        SyncFlows::startSync(*state, t.a, cloud, place);
        ASSERT_TRUE(syncing(t.a));
        t.switchToB();
        SyncFlows::startSync(*state, t.b, cloud, place);
        ASSERT_TRUE(syncing(t.b));
        // Can be read only now, while the bridge is B's.
        bState = state->bridge()->stateDir();
        if (inB) inB();
        // Back to A, since the row's question has to be asked there while B's sync stays set up.
        t.openLibrary(t.libraryA());
        ASSERT_TRUE(syncing(t.a));
        t.settle();
        // Starting sync may have written to B, so the text to compare with is taken again after
        // it.
        t.bBefore = t.listOf(t.b);
    }
    // The next question is answered after the person switched to B.
    void switchBeforeTheAnswer() {
        // Besides the switch, this waits until the sync state has moved to B. Only then could an
        // answer meant for A be carried out on B.
        t.beforeAnswer = [this] {
            t.switchToB();
            syncing(t.b);
        };
    }
};

std::vector<Row> unguardedSync() {
    return {
        {"SyncFlows.cpp \"Leave sync?\" asked in A, answered after a switch to B, which syncs too",
         [](SwitchMidJobTest& t) {
             SwitchMidSyncing sync(t);
             sync.start();
             // An ASSERT that fails inside start leaves only start, so the row has to ask and stop
             // by itself.
             if (testing::Test::HasFatalFailure()) return;
             sync.switchBeforeTheAnswer();
             SyncFlows::askLeave(*sync.state, nullptr);
             t.settle();
             ASSERT_FALSE(t.asked.empty());
             // Leaving sync would take away B's saved state, so its being there shows that B was
             // not touched.
             EXPECT_TRUE(SyncBridge::readKept(sync.bState)) << "B left sync for A's answer";
             ASSERT_TRUE(sync.state->bridge());
             EXPECT_EQ(sync.state->bridge()->root(), t.b);
         },
         nullptr},
        {"SyncFlows.cpp the sync folder gone: Upload again, pressed after a switch to B, which syncs too",
         [](SwitchMidJobTest& t) {
             SwitchMidSyncing sync(t);
             // Empty both when there is no upload in progress and when there is no saved state, so
             // it is used after start has shown that B syncs.
             const auto uploadOfB = [&] {
                 const auto kept = SyncBridge::readKept(sync.bState);
                 return kept ? kept->firstUpload : std::nullopt;
             };
             // B's first upload ends, then its sync is paused, so that an upload begun again in it stays
             // in its saved state.
             sync.start([&] {
                 ASSERT_TRUE(t.until([&] { return !uploadOfB(); }));
                 SyncFlows::setPaused(*sync.state, true);
                 ASSERT_TRUE(t.until([&] {
                     const auto kept = SyncBridge::readKept(sync.bState);
                     return kept && kept->paused;
                 }));
             });
             if (testing::Test::HasFatalFailure()) return;
             // The state to begin from: with no upload recorded for B, one that is there at the
             // end was started by the answer.
             ASSERT_FALSE(uploadOfB());
             QWidget window;
             window.resize(480, 360);
             // This question is a dialog inside a window, not an alert, so it needs a real window
             // and its button is pressed by a click.
             window.show();
             SyncFlows::askAfterFolderGone(*sync.state, &window);
             FillButton* again = nullptr;
             for (FillButton* button : window.findChildren<FillButton*>())
                 if (button->text() == "Upload again") again = button;
             ASSERT_TRUE(again);
             t.switchToB();
             ASSERT_TRUE(sync.syncing(t.b));
             again->click();
             // Once the dialog has closed the answer has been taken, and the checks can tell what
             // it did.
             ASSERT_TRUE(t.untilOnKitClock([&] { return !Dialogs::isShowing(&window); }));
             t.settle();
             EXPECT_NE(sync.state->phase().kind, SyncPhase::Kind::uploading);
             EXPECT_FALSE(uploadOfB()) << "B began its upload again for A's answer";
         },
         nullptr},
        {"SyncFlows.cpp \"Send … deletes to your other computers?\" asked in A, answered after a switch to B, which "
         "holds some",
         [](SwitchMidJobTest& t) {
             SwitchMidSyncing sync(t);
             fs::path journal;
             std::string mac;
             sync.start([&] {
                 // Both are B's, read while B's bridge is the current one; the held changes below
                 // are written in its name and into its journal.
                 journal = sync.state->bridge()->journalFolder();
                 mac = sync.state->bridge()->identity().mac;
             });
             if (testing::Test::HasFatalFailure()) return;
             // B's last save moved its three items to Trash at once: its list says so, and its journal
             // holds the changes marked as a mass move, which B's sync holds back for the person.
             std::string list = t.listOf(t.b);
             const std::string kept = "\"deleted\": false";
             // Ends by itself, as the replaced text no longer matches. The check after it makes
             // sure that all three items were really turned.
             for (std::size_t at; (at = list.find(kept)) != std::string::npos;)
                 list.replace(at, kept.size(), "\"deleted\": true");
             writeFresh(t.b / "library.json", list);
             const Manifest trashed = t.manifestOf(t.b);
             ASSERT_EQ(trashed.items.size(), 3u);
             for (const LibraryItem& item : trashed.items) ASSERT_TRUE(item.deleted);
             t.bBefore = list;
             std::string lines;
             for (std::uint64_t n = 0; n < 3; ++n) {
                 // One change per item, a0 to a2, each setting "trash", under B's own computer id,
                 // so they read as changes made here and not received.
                 const SyncChange trashed{ChangeID{mac, 1, 1000001 + n}, Stamp{2000, 0, mac},
                                          SyncTarget{SyncTarget::Kind::item, "a" + std::to_string(n)},
                                          SyncOp{SyncOp::Set{"trash", SyncValue::flag(true)}}};
                 lines += *Journal::changeLine(trashed) + "\n";
             }
             writeFresh(journal / "held.jsonl",
                        lines + "{\"held\":\"mass\",\"ids\":[]}\n{\"by\":\"window\",\"wall\":5}\n");
             const auto heldInB = [&] {
                 const auto kept = SyncBridge::readKept(sync.bState);
                 return kept && !kept->held.empty();
             };
             // Also waits until B's sync knows of its three held deletes. Without them an answer
             // wrongly given to B would have nothing to send, and the row would prove nothing.
             t.beforeAnswer = [&] {
                 t.switchToB();
                 ASSERT_TRUE(sync.syncing(t.b));
                 ASSERT_TRUE(t.until([&] { return sync.state->facts() && sync.state->facts()->holding == 3; }));
             };
             SyncFlows::askSendHeld(*sync.state, nullptr);
             t.settle();
             ASSERT_FALSE(t.asked.empty());
             EXPECT_TRUE(t.until(heldInB)) << "B sent its held deletes for A's answer";
             ASSERT_TRUE(sync.state->facts());
             EXPECT_EQ(sync.state->facts()->holding, 3);
         },
         nullptr},
        {"SyncFlows.cpp \"Forget <computer>?\" asked in A, answered after a switch to B, which knows it too",
         [](SwitchMidJobTest& t) {
             SwitchMidSyncing sync(t);
             std::set<std::string> libraries;
             sync.start([&] { libraries.insert(sync.state->bridge()->identity().library); });
             if (testing::Test::HasFatalFailure()) return;
             // B's id was added inside start and A's is added here, so the set has both before the
             // mailboxes are looked for.
             libraries.insert(sync.state->bridge()->identity().library);
             // One more computer syncs both libraries: its card in each library's mailbox.
             MacCard other;
             other.mac = "m0000000000000042";
             other.name = "Studio computer";
             other.incarnation = 1;
             // In milliseconds, while the clock gives seconds. The present time is used, so the
             // card looks like that of a computer seen just now.
             other.at = std::int64_t(wallSeconds() * 1000);
             std::vector<fs::path> cards;
             // The names of the folders in the place are not known here, so they are searched for:
             // one called "cards" whose parent carries the mark of either library.
             for (const auto& entry : fs::recursive_directory_iterator(t.home / "SyncPlace"))
                 if (entry.is_directory() && entry.path().filename() == "cards" &&
                     libraries.contains(SyncMailbox::markerLibraryId(entry.path().parent_path()).value_or("")))
                     cards.push_back(entry.path());
             ASSERT_EQ(cards.size(), 2u);
             // The same card goes into both mailboxes. B therefore knows a computer with the very
             // id that A's question is about.
             for (const fs::path& folder : cards) writeFresh(folder / (other.mac + ".card"), other.sealed());
             const auto knowsOther = [&] {
                 if (!sync.state->facts()) return false;
                 const auto& others = sync.state->facts()->others;
                 return std::any_of(others.begin(), others.end(), [&](const auto& mac) { return mac.id == other.mac; });
             };
             t.beforeAnswer = [&] {
                 t.switchToB();
                 ASSERT_TRUE(sync.syncing(t.b));
                 // If B did not know the computer yet, forgetting it there would change nothing
                 // and the row could not fail.
                 ASSERT_TRUE(t.until(knowsOther)) << "B never learnt of the other computer";
             };
             SyncFlows::askForget(*sync.state, SyncFacts::OtherMac{other.name, other.mac, std::nullopt, 0}, nullptr);
             t.settle();
             ASSERT_FALSE(t.asked.empty());
             // Goes through the cards of both libraries: answered over B, the question must mark
             // the computer as gone in neither.
             for (const fs::path& folder : cards) {
                 const auto card = MacCard::unseal(readFile(folder / (other.mac + ".card")).value_or(""));
                 ASSERT_TRUE(card);
                 EXPECT_FALSE(card->left.value_or(false)) << "B forgot the computer for A's answer";
             }
             EXPECT_TRUE(knowsOther()) << "B's card no longer lists the computer";
         },
         nullptr},
    };
}

} // namespace

TEST_F(SwitchMidJobTest, EveryJobEndsInTheLibraryItBeganIn) {
    CloudBackupState& cloud = CloudBackupState::shared();
    // The shared state outlives this test, so its clock is kept here and put back after the last
    // row.
    const auto clock = cloud.clock;
    // Every library counts as changed a moment ago, so the backup's own tick starts no run meanwhile.
    cloud.clock = [] { return 0.0; };
    std::vector<Row> rows;
    // Each table is copied out of the list, whose elements cannot be changed, and its rows are
    // then moved into one vector.
    for (std::vector<Row> table :
         {unguardedBefore(), unguardedNotices(), unguardedToastsAndQuestions(), unguardedRetriesAndShows(),
          unguardedSlowOpens(), unguardedBackups(), unguardedSync(), guardedRows()})
        rows.insert(rows.end(), std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.place);
        // A row that throws (a library gone from under the window) fails alone; the table goes on.
        try {
            resetLibraries();
            // A failed ASSERT in a row returns from the row's function alone, so checkRow still
            // runs and may report more about the same row.
            row.run(*this);
            checkRow(row);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "threw: " << error.what();
        }
        // Outside the try, so it also runs after a row that threw. A place left set could start a
        // backup during later rows.
        cloud.setPlace(std::nullopt, CloudBackup::Keep::latest);
    }
    cloud.clock = clock;
}

} // namespace roza
