// The "cardlive" run: two computers set up sync as a person does, each a process with a home of its
// own, meeting in one folder that stands for a sync app's. Computer A opens Settings › Library, picks
// "Choose a folder…" in the sync card's places menu, chooses the folder in the desktop's folder panel
// and clicks "Turn on sync"; computer B, whose Syncthing carries the same folder, joins the library
// from the card's "Join a synced library" menu. Then an item added on A reaches B, a rename on B
// reaches A, a delete on A lands in B's Trash, and A is killed half way through writing its changes
// and started again: both end with the same items. The steps go through the card's own state, menus
// and buttons, on the main thread, as clicks would; side A reads B's library from disk for its checks
// and the two meet through mark files in a work folder.

#include "app/SyncFlows.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "intake/Importer.h"
#include "kit/Toasts.h"
#include "library/KnownLibrary.h"
#include "library/NameIds.h"
#include "library/PanelEdits.h"
#include "model/AppModel.h"
#include "platform/CloudBackup.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "selftest/BridgeLive.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/LiveLibrary.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"
#include "sync/SyncBridge.h"
#include "sync/SyncFolderFiles.h"
#include "UI/Grid/GridController.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SyncSettingsState.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

constexpr const char* kLibraryOfA = "Roza Library";
constexpr const char* kLibraryOfB = "My Library";
constexpr const char* kRenamed = "Renamed on B";
const std::vector<std::string> kKillTitles = {"Kill 1", "Kill 2", "Kill 3"};

void cardCheck(const std::string& label, bool ok) { check("cardlive: " + label, ok); }

// The window a person has open: the main window's model over the library, the sync card's state
// following it with its flows, the settings window on the Library tab, and the grid's actions.
struct Desk {
    AppModel* model = nullptr;
    GridController* grid = nullptr;
};

Desk openDesk(const fs::path& library, const std::string& name) {
    Desk desk;
    MainActor::run([&] {
        // Made once for the process and kept to its end, as the window's own are.
        desk.model = new AppModel(Prefs::open(Prefs::fileURL(Channel::current())));
        desk.model->setLibrary(KnownLibrary{name, library, std::string(KnownLibrary::kOverrideChannel)});
        desk.model->reloadLibrary();
        desk.grid = new GridController;
        desk.grid->attach(desk.model);
        SyncSettingsState& sync = SyncSettingsState::shared();
        SyncFlows::install(sync);
        sync.watch(*desk.model);
        AppModel* model = desk.model;
        SettingsWindow::setAppModelSource([model] { return model; });
        SettingsWindow::open(SettingsTab::library);
    });
    return desk;
}

// Each row of a menu as it reads: an item's title (and its value after " — "), a header's text
// after "# ".
std::vector<std::string> rowsOf(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> rows;
    for (const MenuEntry& entry : entries) {
        if (const MenuItem* item = entry.item()) {
            std::string row = item->title.toStdString();
            if (item->value) row += " \u2014 " + item->value->toStdString();
            rows.push_back(row);
        } else if (const auto* header = std::get_if<MenuEntry::Header>(&entry.value)) {
            rows.push_back("# " + header->text.toStdString());
        }
    }
    return rows;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += (text.empty() ? "" : " | ") + row;
    return text;
}

// Clicks the enabled row of that title, as a person choosing it would; whether there was one.
bool chooseRow(const std::vector<MenuEntry>& entries, const std::string& title) {
    for (const MenuEntry& entry : entries)
        if (const MenuItem* item = entry.item(); item && item->isEnabled && item->title.toStdString() == title) {
            item->action();
            return true;
        }
    return false;
}

// Opens the folder in the desktop's folder panel once it is up, as a double click on it would, and
// clicks the panel's choosing button.
bool pickInFolderPanel(const fs::path& folder) {
    QFileDialog* panel = nullptr;
    const bool up = waitOnMain(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) panel = dialog;
            return panel != nullptr;
        },
        kPatience);
    if (!up) return false;
    // Into the folder, then its choosing button with no name typed, once the panel shows the folder
    // and the button takes a click: the folder shown is the one chosen.
    const QString shown = QString::fromStdString(folder.string());
    MainActor::run([&] { panel->setDirectory(shown); });
    const auto chooseButton = [&]() -> QPushButton* {
        auto* buttons = panel->findChild<QDialogButtonBox*>();
        QPushButton* choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        return choose && choose->isEnabled() && QDir(panel->directory()) == QDir(shown) ? choose : nullptr;
    };
    bool clicked = false;
    waitOnMain(
        [&] {
            QPushButton* choose = chooseButton();
            if (choose) choose->click();
            clicked = choose != nullptr;
            return clicked;
        },
        kPatience);
    return clicked;
}

// Clicks the visible, enabled button of that title in the settings window.
bool clickButton(const QString& title) {
    bool clicked = false;
    MainActor::run([&] {
        SettingsWindow* window = SettingsWindow::shared();
        if (!window) return;
        for (SettingsButton* button : window->findChildren<SettingsButton*>())
            if (button->text() == title && button->isVisible() && button->isEnabled()) {
                button->click();
                clicked = true;
                return;
            }
    });
    return clicked;
}

// Whether the settings window shows a notice of that text.
bool noticeShown(const std::string& text) {
    SettingsWindow* window = SettingsWindow::shared();
    if (!window) return false;
    const auto& stack = window->settings().toasts().stack();
    return std::any_of(stack.begin(), stack.end(), [&](const Toasts::Toast& toast) { return toast.text == text; });
}

fs::path freshLibrary(const fs::path& library) {
    makeEmptyLibrary(library);
    quietly([&] {
        LibraryLine::Guard line(library);
        NameIds::refresh(library);
    });
    return library;
}

void sideAAgain(const BridgeLive& marks, const fs::path& a);

void sideA(const BridgeLive& marks, const fs::path& shared) {
    const fs::path a = Places::pictures() / kLibraryOfA;
    const bool again = marks.readMark("a", "killing").has_value();
    if (again) return sideAAgain(marks, a);
    freshLibrary(a);
    const auto one = marks.savePicture(a, "One", std::nullopt);
    const auto two = one ? marks.savePicture(a, "Two", std::nullopt) : std::nullopt;
    if (!one || !two) return cardCheck("A saves two pictures", false);
    Desk desk = openDesk(a, kLibraryOfA);
    SyncSettingsState& sync = SyncSettingsState::shared();
    waitOnMain([&] { return desk.model->reading().has_value() && sync.size().pictures == 2; }, 30);

    // --- the places menu, a folder picked in the folder panel, Turn on sync ---
    std::vector<std::string> rows;
    MainActor::run([&] { rows = rowsOf(sync.placesMenu()); });
    cardCheck("with no sync app here the places menu reads " + joined(rows),
              rows ==
                  std::vector<std::string>{"Off", "Pick a folder your sync app keeps first", "Choose a folder\u2026"});
    bool chosen = false;
    MainActor::run([&] { chosen = chooseRow(sync.placesMenu(), "Choose a folder\u2026"); });
    const SyncCloud place = SyncCloud::inFolder(shared.filename().string(), shared.string());
    const bool picked = chosen && pickInFolderPanel(shared) && waitOnMain([&] { return sync.cloud() == place; }, 20);
    std::string line;
    MainActor::run([&] {
        line = sync.offLine();
        rows = rowsOf(sync.placesMenu());
    });
    cardCheck("the folder chosen in the folder panel is the place: " + line,
              picked && line.starts_with("Uploads 2 pictures, ") && line.ends_with(", to Shared.") &&
                  std::count(rows.begin(), rows.end(), "Shared") == 1);
    const std::string on = "Sync is on. Your library is in Shared.";
    const bool clicked = clickButton(QStringLiteral("Turn on sync"));
    cardCheck("Turn on sync says \"" + on + "\"", clicked && waitOnMain([&] { return noticeShown(on); }, 60));
    std::string thisComputer;
    const bool running = waitOnMain(
        [&] {
            thisComputer = SyncRules::thisMacLine(sync.facts());
            return sync.bridge() && sync.phase().kind == SyncPhase::Kind::on && sync.facts();
        },
        60);
    cardCheck("the card shows sync on: " + thisComputer, running && thisComputer == "Syncs with Shared");
    std::string library;
    MainActor::run([&] { library = sync.bridge() ? sync.bridge()->identity().library : ""; });
    marks.writeMark("on", library + "\n" + a.string());

    // --- B joins; changes both ways ---
    const auto where = marks.waitForMark("b", "joined");
    if (!where) return cardCheck("B joins", false);
    const fs::path b = *where;
    cardCheck(
        "B joined through Join a synced library and holds A's pictures, byte for byte",
        marks.waitUntil([&] { return liveList(b).items.size() == 2 && BridgeLive::sameLibraries(a, b); }).has_value());

    const auto added = marks.savePicture(a, "Added on A", std::nullopt);
    if (!added) return cardCheck("A adds a picture", false);
    cardCheck("an item added on A appears on B", marks
                                                     .waitUntil([&] {
                                                         const auto there = liveItem(b, added->id);
                                                         return there && BridgeLive::sameLibraries(a, b);
                                                     })
                                                     .has_value());
    marks.writeMark("added", added->id);
    if (!marks.waitForMark("b", "renamed")) return cardCheck("B renames", false);
    cardCheck("a rename on B reaches A", marks
                                             .waitUntil([&] {
                                                 const auto here = liveItem(a, added->id);
                                                 return here && here->title == kRenamed;
                                             })
                                             .has_value());

    MainActor::run([&] { desk.grid->moveToTrash({one->id}); });
    cardCheck("a delete on A is in B's Trash", marks
                                                   .waitUntil([&] {
                                                       const auto there = liveItem(b, one->id);
                                                       return there && there->deleted;
                                                   })
                                                   .has_value());

    // --- killed half way through writing its changes, then started again (sideAAgain) ---
    std::vector<std::string> files;
    for (const std::string& title : kKillTitles) {
        const fs::path file = Places::temporary() / (title + ".png");
        quietly([&] { writeReplacing(file, makeTextPicture({title, "A", uuidString().substr(0, 8)}).value_or("")); });
        files.push_back(file.string());
    }
    // The bridge is held between its turns while the pictures are saved, so that the write it is
    // killed in is one of theirs, after they are in the list: a pass still writing the move to the
    // Trash when the kill was armed would end the process before the pictures were saved.
    std::shared_ptr<SyncBridge> bridge;
    MainActor::run([&] { bridge = sync.bridge(); });
    if (!bridge) return cardCheck("A's bridge runs before the kill", false);
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> held = entered->get_future();
    std::promise<void> release;
    bridge->turn([entered, released = release.get_future().share()](SyncBridge&) {
        entered->set_value();
        released.wait();
    });
    if (held.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        release.set_value();
        return cardCheck("A's bridge comes to a turn of its own before the kill", false);
    }
    marks.writeMark("killing", "");
    liveLog("card", "a", "killing this process half way through writing its changes");
    pieceWritePause = 0.005;
    Importer(a).importFilePaths(files);
    stopHalfway = true;
    release.set_value();
    // The bridge kills the process in its next pass; nothing below should run.
    marks.waitUntil([] { return false; }, 120);
    cardCheck("A was killed half way through writing", false);
}

// Started again after the kill: the window opens on the library, the card's state follows it and
// runs its saved bridge, and what A held when it was killed reaches B.
void sideAAgain(const BridgeLive& marks, const fs::path& a) {
    liveLog("card", "a", "started again after the kill");
    Desk desk = openDesk(a, kLibraryOfA);
    SyncSettingsState& sync = SyncSettingsState::shared();
    cardCheck("started again, the card shows sync on again, with nothing asked of the person",
              waitOnMain([&] { return sync.bridge() && sync.phase().kind == SyncPhase::Kind::on; }, 60));
    const auto where = marks.readMark("b", "joined");
    if (!where) return cardCheck("B's library is known", false);
    const fs::path b = *where;
    std::size_t kept = 0;
    const bool same = marks
                          .waitUntil([&] {
                              kept = 0;
                              for (const std::string& title : kKillTitles)
                                  if (liveTitled(a, title) && liveTitled(b, title)) ++kept;
                              return BridgeLive::sameLibraries(a, b);
                          })
                          .has_value();
    const std::size_t items = liveList(a).items.size();
    cardCheck(liveFormat("after the kill both end with the same %zu items, the %zu saved as it was killed among them",
                         items, kept),
              same && items >= 3 && kept == kKillTitles.size());
    marks.writeMark("done", "");
    MainActor::run([&] { SyncSettingsState::shared().follow(std::nullopt, desk.model); });
}

void sideB(const BridgeLive& marks, const fs::path& shared) {
    const fs::path mine = freshLibrary(Places::pictures() / kLibraryOfB);
    Desk desk = openDesk(mine, kLibraryOfB);
    SyncSettingsState& sync = SyncSettingsState::shared();
    const auto on = marks.waitForMark("a", "on");
    if (!on) return cardCheck("B: A turns sync on", false);

    // --- the join menu lists the library in the folder Syncthing carries here ---
    const std::string heading = "# Syncthing \u00B7 " + shared.filename().string();
    std::vector<std::string> rows;
    const bool listed = marks
                            .waitUntil([&] {
                                MainActor::run([&] {
                                    sync.lookAround();
                                    rows = rowsOf(sync.joinMenu());
                                });
                                return std::find(rows.begin(), rows.end(), heading) != rows.end();
                            })
                            .has_value();
    cardCheck("B: Join a synced library reads " + joined(rows),
              listed && rows.size() == 3 && rows[0] == heading &&
                  rows[1].starts_with(std::string(kLibraryOfA) + " \u2014 ") && rows[2] == "Choose a folder\u2026");
    bool chosen = false;
    MainActor::run([&] { chosen = chooseRow(sync.joinMenu(), kLibraryOfA); });
    const std::string joinedNotice = liveFormat("Joined %s. Its pictures arrive as they download.", kLibraryOfA);
    fs::path joinedFolder;
    const bool opened = chosen && waitOnMain(
                                      [&] {
                                          if (!desk.model->library() || desk.model->library()->path == mine)
                                              return false;
                                          joinedFolder = desk.model->library()->path;
                                          return noticeShown(joinedNotice);
                                      },
                                      60);
    cardCheck(liveFormat("B: joining says \"%s\" and opens the library here", joinedNotice.c_str()), opened);
    cardCheck("B: the joined library syncs", waitOnMain(
                                                 [&] {
                                                     return sync.bridge() && sync.root() &&
                                                            CloudBackup::standardized(*sync.root()) ==
                                                                CloudBackup::standardized(joinedFolder);
                                                 },
                                                 60));
    marks.writeMark("joined", joinedFolder.string());

    // --- the rename A asks for, of the item A added ---
    const auto added = marks.waitForMark("a", "added");
    if (!added) return cardCheck("B: A adds a picture", false);
    const std::string id = *added;
    marks.waitUntil([&] { return liveItem(joinedFolder, id).has_value(); });
    MainActor::run([&] {
        desk.model->savePanelEdit("Couldn't save the name",
                                  [id](const LibraryStore& store) { writeTitle(store, id, kRenamed); });
    });
    AppModel::waitForWindowEdits(std::chrono::seconds(30));
    marks.writeMark("renamed", "");
    if (!marks.waitForMark("a", "done")) cardCheck("B: A ends", false);
}

} // namespace

void cardLive() {
    const auto role = Environment::value("ROZA_CARD_ROLE");
    const auto shared = Environment::value("ROZA_CARD_SHARED");
    const auto work = Environment::value("ROZA_CARD_WORK");
    if (!role || !shared || !work || (*role != "a" && *role != "b")) {
        check("cardlive: ROZA_CARD_ROLE (a or b), ROZA_CARD_SHARED and ROZA_CARD_WORK are set", false);
        return;
    }
    if (!SyncSettingsState::syncPreviewOn()) {
        check("cardlive: sync is offered (ROZA_SYNC=1)", false);
        return;
    }
    // The sync app's folder is there on both computers before Roza looks for it.
    std::error_code ignored;
    fs::create_directories(*shared, ignored);
    BridgeLive marks(*role, *shared, *work, SyncCloud::inFolder("", *shared));
    fs::create_directories(marks.work / "marks", ignored);
    if (*role == "a")
        sideA(marks, *shared);
    else
        sideB(marks, *shared);
}

} // namespace roza::SelfTest
