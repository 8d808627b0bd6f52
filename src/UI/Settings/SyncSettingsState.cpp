/*
 * Keeps the sync state of one library for the settings window, and turns clicks, folder picks and
 * bridge reports into changes of it. A folder switch enters through follow, which clears the old
 * state and sends disk work to the utility pool; results return through MainActor::post and are
 * checked against root_ again before they are stored. attach puts a bridge in bridge_, whose
 * reports then reach takeFacts. Menu actions end in setCloud, chooseFolder or a function of
 * flows_. Flows must be installed before a folder is followed for its saved bridge to be opened,
 * since flows_.open is consulted only when the folder changes.
 */
#include "UI/Settings/SyncSettingsState.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "cloud/BackupPlaces.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/OpenLink.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "library/Manifest.h"
#include "library/SyncIdentity.h"
#include "model/AppModel.h"
#include "model/CloudBackupState.h"
#include "platform/Places.h"
#include "platform/SystemLog.h"
#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "sync/SyncBridge.h"
#include "UI/Grid/KeepOnMacCard.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QWidget>

#include <system_error>

namespace roza {

namespace {

using Path = SyncSettingsState::Path;

// Two absent folders count as the same and an absent one never equals a present one, so following
// nothing twice is no change. Present paths are compared in standardized form, so two spellings of
// a folder don't restart its bridge.
bool sameFolder(const std::optional<Path>& a, const std::optional<Path>& b) {
    if (!a || !b) return !a && !b;
    return CloudBackup::standardized(*a) == CloudBackup::standardized(*b);
}

} // namespace

// Static and working only from its arguments, so it can run on the utility pool while the main
// thread goes on changing the state.
SyncSettingsState::Look SyncSettingsState::lookAt(const Path& folder, const std::vector<SyncPlace>& places) {
    Look look;
    look.size = SyncRules::uploadSize(LibraryReading(folder).manifest().items);
    // A library that has no sync id yet can't be among the synced ones, so then each library found
    // is joinable.
    const std::optional<std::string> own = SyncIdentity::libraryId(folder);
    for (const SyncBridge::Found& found : SyncBridge::findSyncedLibraries(places))
        if (!own || found.library != *own) look.joinable.push_back(SyncJoinable::of(found));
    const Path self = CloudBackup::standardized(folder);
    for (KnownLibrary& known : KnownLibrary::all(false)) {
        std::error_code missing;
        if (CloudBackup::standardized(known.path) == self) continue;
        // The error_code overload makes an unreadable path, such as one on an unmounted disk,
        // count as missing instead of throwing out of the pool task.
        if (!std::filesystem::is_regular_file(known.path / LibraryReading::kListName, missing)) continue;
        look.known.push_back(std::move(known));
    }
    return look;
}

SyncSettingsState& SyncSettingsState::shared() {
    // Allocated once and not deleted, so the destructor doesn't run for this instance at exit,
    // when other statics may already be gone.
    static SyncSettingsState* state = new SyncSettingsState;
    return *state;
}

SyncSettingsState::SyncSettingsState() { thisMac_ = SyncBridge::macName(); }

SyncSettingsState::~SyncSettingsState() {
    stopBridge(std::move(bridge_));
    stopBridge(std::move(joined_));
}

void SyncSettingsState::watch(AppModel& app) {
    // Drops the connection of an earlier watch, so a second call replaces the model followed
    // rather than reacting to both.
    disconnect(appEar_);
    QPointer<AppModel> held(&app);
    appEar_ = connect(&app, &AppModel::changed, this, [this, held](AppModel::Field field) {
        if (field != AppModel::Field::library || !held) return;
        follow(held->library() ? std::optional(held->library()->path) : std::nullopt, held);
    });
    // The signal tells only of later changes, so the library already open is followed here.
    follow(app.library() ? std::optional(app.library()->path) : std::nullopt, &app);
}

void SyncSettingsState::follow(const std::optional<Path>& folder, AppModel* app) {
    if (!syncPreviewOn() || now_) return;
    // Set before the same-folder test: a new window model showing the same library must still
    // become the one whose preferences keptPicks and takeFolder use.
    app_ = app;
    if (sameFolder(folder, root_)) return;
    stopBridge(std::move(bridge_));
    bridge_.reset();
    root_ = folder;
    cloud_.reset();
    facts_.reset();
    phase_ = SyncPhase::off();
    emit changed();
    if (!root_) return;
    lookAround();
    std::shared_ptr<SyncBridge> joined = std::move(joined_);
    joined_.reset();
    // A joined bridge is used only if it belongs to the folder now followed; joined_ has been
    // emptied either way.
    if (joined && !sameFolder(joined->root(), root_)) joined.reset();
    if (!joined && !flows_.open) return;
    const Path followed = *root_;
    QPointer<SyncSettingsState> held(this);
    // The open function is copied into the task because flows_ belongs to the main thread and may
    // be replaced while the task waits. The QPointer is only carried through the pool and tested
    // back on the main thread.
    ThreadPool::utility().async([held, followed, joined = std::move(joined), open = flows_.open]() mutable {
        // A joined bridge is already made, so it goes ahead of opening a saved one; a null answer
        // from open leaves the phase off.
        std::shared_ptr<SyncBridge> bridge = joined ? std::move(joined) : open(followed);
        if (!bridge) return;
        MainActor::post([held, bridge = std::move(bridge)]() mutable {
            if (held)
                held->attach(std::move(bridge));
            else
                stopBridge(std::move(bridge));
        });
    });
}

void SyncSettingsState::attach(std::shared_ptr<SyncBridge> bridge) {
    if (!bridge) return;
    // Opening takes time, so the folder may have changed meanwhile: if the user goes from A to B
    // while A's bridge is opening, it arrives with root A while root_ is B, and is stopped. A
    // second bridge for the same folder ends the same way.
    if (bridge_ || !sameFolder(bridge->root(), root_)) {
        stopBridge(std::move(bridge));
        return;
    }
    // Stored before run is called, because takeFacts accepts reports only from the bridge held
    // here.
    bridge_ = bridge;
    cloud_ = bridge->cloud();
    phase_ = SyncPhase::on();
    emit changed();
    // Sync and a backup into a cloud folder would both write there: backup goes off, as its card and
    // button then say.
    CloudBackupState& backup = CloudBackupState::shared();
    if (backup.storedPlace()) {
        backup.turnOff();
        SystemLog::notice("Cloud backup is off while this library syncs.");
    }
    // Reports hold the bridge weakly and by address: a live bridge's address is its own, and no
    // report ever holds the last reference on the main thread.
    const std::weak_ptr<SyncBridge> reporting = bridge;
    const SyncBridge* address = bridge.get();
    QPointer<SyncSettingsState> held(this);
    bridge->run([held, reporting, address](const SyncFacts& facts) {
        MainActor::post([held, reporting, address, facts] {
            if (held && !reporting.expired()) held->takeFacts(facts, address);
        });
    });
}

// Takes the pointer by value, so a caller that moves its member in is left with null. A null
// bridge is accepted, which spares callers the check. stop() runs on the calling thread; only the
// release of this reference is sent to the pool.
void SyncSettingsState::stopBridge(std::shared_ptr<SyncBridge> bridge) {
    if (!bridge) return;
    bridge->stop();
    // The bridge's last reference goes where waiting for its queue keeps no window still.
    ThreadPool::utility().async([bridge = std::move(bridge)]() mutable { bridge.reset(); });
}

void SyncSettingsState::lookAround() { lookAround(nullptr); }

// Runs `then` on the main thread after the new lists are stored and announced. If the look is
// refused or its result dropped, `then` isn't called at all.
void SyncSettingsState::lookAround(std::function<void()> then) {
    if (!syncPreviewOn() || now_ || !root_) return;
    const Path folder = *root_;
    QPointer<SyncSettingsState> held(this);
    // placesWithFolders is evaluated here, before the task is queued, because it reads app_ and
    // pickedNow_, which belong to the main thread.
    ThreadPool::utility().async([held, folder, places = placesWithFolders(), then = std::move(then)]() mutable {
        Look look = lookAt(folder, places);
        MainActor::post([held, folder, look = std::move(look), then = std::move(then)] {
            // While the disk was read the state may have gone, a sample may have been shown, or
            // another folder followed; in each case these results describe something no longer on
            // show.
            if (!held || held->now_ || !sameFolder(held->root_, folder)) return;
            held->size_ = look.size;
            held->joinable_ = std::move(look.joinable);
            held->otherPaths_.clear();
            held->others_.clear();
            for (const KnownLibrary& known : look.known) {
                held->otherPaths_.emplace(known.name, known.path); // the first of a name wins
                // The list keeps the order of the look for the menu; the map, sorted by name, only
                // answers which path belongs to a name.
                held->others_.push_back(known.name);
            }
            emit held->changed();
            if (then) then();
        });
    });
}

void SyncSettingsState::chooseFolder(Pick pick) {
    QWidget* window = SettingsWindow::shared();
    // The panel needs a visible window to belong to, so the dialogs' host window stands in when
    // the settings window is closed or hidden.
    if (!window || !window->isVisible()) window = Dialogs::hostWindow();
    QPointer<SyncSettingsState> held(this);
    FolderPanel::chooseFolder({"Choose a folder your sync app keeps", std::nullopt, "Choose"}, window,
                              [held, pick](std::optional<std::string> chosen) {
                                  // A cancelled panel answers with no value, and then nothing
                                  // changes.
                                  if (held && chosen) held->takeFolder(Path(*chosen), pick);
                              });
}

void SyncSettingsState::takeFolder(const Path& folder, Pick pick) {
    std::error_code missing;
    if (!std::filesystem::is_directory(folder, missing)) return notify("Couldn't use that folder", ToastTone::error);
    const Path chosen = CloudBackup::standardized(folder);
    if (root_) {
        // A mailbox inside the library would sync the library into itself.
        const std::string library = CloudBackup::standardized(*root_).string();
        // The added slash keeps siblings apart: for the library /a/Pics, the folder /a/Pics/x is
        // refused while /a/Pics2 is accepted.
        if (chosen.string() == library || chosen.string().starts_with(library + "/"))
            return notify("Choose a folder outside the library", ToastTone::error);
    }
    // Read before the new folder is recorded, so placeOfPicked judges it against the places that
    // stood before this pick.
    const std::vector<SyncPlace> offered = placesWithFolders();
    if (std::find(pickedNow_.begin(), pickedNow_.end(), chosen) == pickedNow_.end()) pickedNow_.push_back(chosen);
    const JSONValue kept = SyncRules::keepPicked(keptPicks(), chosen);
    // Writes to the same source keptPicks reads: the followed model's preferences if there are
    // any, else the preferences file of the current channel.
    if (app_ && app_->prefs())
        app_->prefs()->set(PrefKeys::syncFolders, kept);
    else
        Prefs::open(Prefs::fileURL(Channel::current()))->set(PrefKeys::syncFolders, kept);
    const SyncPlace place = SyncRules::placeOfPicked(chosen, offered);
    if (pick == Pick::place) return setCloud(place.first);
    QPointer<SyncSettingsState> held(this);
    // The search waits for a fresh look, since joinable_ doesn't yet cover a folder picked a
    // moment ago. Only libraries in the picked place count, so one found elsewhere doesn't hold
    // back the notice.
    lookAround([held, place] {
        if (!held) return;
        const bool found =
            std::any_of(held->joinable_.begin(), held->joinable_.end(),
                        [&](const SyncJoinable& library) { return library.found && library.cloud == place.first; });
        if (found)
            emit held->joinableFound();
        else
            notify(SyncRules::nothingToJoinNotice(place.first), ToastTone::info);
    });
}

void SyncSettingsState::takeFacts(const SyncFacts& facts, const SyncBridge* from) {
    // A report posted by an earlier bridge can arrive after a switch. The address is only
    // compared, never followed, so it doesn't matter here whether that bridge still exists.
    if (!from || from != bridge_.get()) return;
    facts_ = facts;
    phase_ = SyncRules::phaseFor(facts);
    emit changed();
}

void SyncSettingsState::showSample(const std::string& name) {
    // The live bridge goes first, so that none of its reports can overwrite the sample's facts.
    stopBridge(std::move(bridge_));
    bridge_.reset();
    SyncRules::Sample sample = SyncRules::sample(name);
    now_ = sample.now;
    stillClouds_ = std::move(sample.stillClouds);
    size_ = sample.size;
    joinable_ = std::move(sample.joinable);
    others_ = std::move(sample.others);
    cloud_ = std::move(sample.cloud);
    if (sample.facts) facts_ = std::move(sample.facts);
    phase_ = sample.phase;
    emit changed();
}

std::vector<SyncCloud> SyncSettingsState::clouds() const {
    if (stillClouds_) return *stillClouds_;
    std::vector<SyncCloud> offered;
    for (SyncPlace& place : placesWithFolders()) offered.push_back(std::move(place.first));
    return offered;
}

JSONValue SyncSettingsState::keptPicks() const {
    if (app_ && app_->prefs()) return app_->prefs()->value(PrefKeys::syncFolders);
    const JSONObject prefs = Prefs::fileContent(Prefs::fileURL(Channel::current()));
    const JSONValue* kept = prefs.find(PrefKeys::syncFolders.name);
    return kept ? *kept : JSONValue();
}

// Joins the stored picks with those of this run, without repeats: stored A, B and this run's B, C
// give A, B, C. A pick is therefore offered at once, even before the preference returns it.
std::vector<SyncSettingsState::Path> SyncSettingsState::pickedFolders() const {
    std::vector<Path> folders = SyncRules::pickedFolders(keptPicks());
    for (const Path& folder : pickedNow_)
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    return folders;
}

std::vector<SyncPlace> SyncSettingsState::placesWithFolders() const {
    std::vector<Path> picked = pickedFolders();
    // A folder that is missing now is left out of the answer but stays in the preference, so it is
    // offered again once its disk is back.
    std::erase_if(picked, [](const Path& folder) {
        std::error_code missing;
        return !std::filesystem::is_directory(folder, missing);
    });
    return SyncRules::withPicked(SyncRules::placesOf(CloudBackup::places(Places::home())), picked);
}

void SyncSettingsState::notify(const std::string& text, ToastTone tone) {
    if (SettingsWindow* window = SettingsWindow::shared()) window->settings().toasts().show(text, tone);
}

// Static, so it has no followed model to ask and reads the preferences file itself. follow and
// lookAround both ask it again on each call.
bool SyncSettingsState::syncPreviewOn() {
    const JSONObject prefs = Prefs::fileContent(Prefs::fileURL(Channel::current()));
    const JSONValue* preference = prefs.find("syncPreview");
    return SyncRules::offered(Environment::value("ROZA_SYNC"), preference ? *preference : JSONValue());
}

// A sample's fixed moment keeps relative times in its texts the same however late the picture is
// drawn.
double SyncSettingsState::moment() const { return now_.value_or(wallSeconds()); }

std::string SyncSettingsState::sizeText(std::int64_t bytes) { return KeepOnMacCard::fileSizeText(bytes); }

SyncStatusWords SyncSettingsState::words() const {
    return SyncStatusWords::make(SyncRules::factsOrOff(facts_, cloud_), moment());
}

std::string SyncSettingsState::offLine() const { return SyncRules::offLine(cloud_, size_, sizeText(size_.bytes)); }

std::string SyncSettingsState::macLine(const SyncFacts::OtherMac& other) const {
    return SyncRules::macLine(other, moment());
}

// Turns plain rows into menu entries. Each action copies its row and the callback, because the
// menu outlives this call and the rows passed in. The held test matters to the callers too: their
// callbacks capture a bare `this`, which is reached only while the state still exists.
std::vector<MenuEntry> SyncSettingsState::entries(const std::vector<SyncMenuRow>& rows,
                                                  std::function<void(const SyncMenuRow&)> choose) {
    std::vector<MenuEntry> made;
    QPointer<SyncSettingsState> held(this);
    for (const SyncMenuRow& row : rows) {
        if (row.kind == SyncMenuRow::Kind::header) {
            made.push_back(MenuEntry::header(QString::fromStdString(row.title)));
            continue;
        }
        if (row.kind == SyncMenuRow::Kind::separator) {
            made.push_back(MenuEntry::separator());
            continue;
        }
        MenuItem item(QString::fromStdString(row.title));
        item.isOn = row.ticked;
        item.isEnabled = row.enabled;
        if (row.value) item.value = QString::fromStdString(*row.value);
        if (row.destructive) {
            item.role = MenuItem::Role::destructive;
            item.icon = IconDrawing::trash();
        }
        // A row without a choice gets no action and is only there to be read.
        if (row.choice != SyncMenuRow::Choice::none)
            item.action = [held, row, choose] {
                if (held) choose(row);
            };
        made.emplace_back(std::move(item));
    }
    return made;
}

std::vector<MenuEntry> SyncSettingsState::placesMenu() {
    // row.index counts in the list the menu was built from. The copy keeps index 2 on the same
    // place even if the places change while the menu is open.
    const std::vector<SyncCloud> offered = clouds();
    return entries(SyncRules::placesMenu(offered, cloud_), [this, offered](const SyncMenuRow& row) {
        if (row.choice == SyncMenuRow::Choice::chooseFolder) return chooseFolder(Pick::place);
        // Choices other than a folder pick or a place clear the place.
        setCloud(row.choice == SyncMenuRow::Choice::pickCloud ? std::optional(offered[row.index]) : std::nullopt);
    });
}

std::vector<MenuEntry> SyncSettingsState::joinMenu() {
    // Copied for the same reason: a look around may replace joinable_ while the menu is open.
    const std::vector<SyncJoinable> libraries = joinable_;
    return entries(SyncRules::joinMenu(libraries), [this, libraries](const SyncMenuRow& row) {
        if (row.choice == SyncMenuRow::Choice::chooseFolder) return chooseFolder(Pick::join);
        if (flows_.join) flows_.join(libraries[row.index]);
    });
}

std::vector<MenuEntry> SyncSettingsState::addMenu() {
    const std::vector<std::string> names = others_;
    return entries(SyncRules::addMenu(names), [this, names](const SyncMenuRow& row) {
        // The name comes from the copied list but its path from the current map, so a library that
        // has dropped out since the menu was built makes the click do nothing.
        const auto found = otherPaths_.find(names[row.index]);
        if (found != otherPaths_.end() && flows_.add) flows_.add(found->first, found->second);
    });
}

std::vector<MenuEntry> SyncSettingsState::macMenu(const SyncFacts::OtherMac& other, QWidget* window) {
    // The window may close before the row is clicked; the flow then receives null instead of a
    // dangling pointer.
    QPointer<QWidget> shownOn(window);
    return entries(SyncRules::macMenu(), [this, other, shownOn](const SyncMenuRow&) {
        if (flows_.forget) flows_.forget(other, shownOn);
    });
}

void SyncSettingsState::setCloud(std::optional<SyncCloud> cloud) {
    // Setting the place already held stays silent, so listeners to changed() aren't woken for
    // nothing; setPhase does the same.
    if (cloud_ == cloud) return;
    cloud_ = std::move(cloud);
    emit changed();
}

void SyncSettingsState::setPhase(SyncPhase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    emit changed();
}

// Does nothing unless a place is picked, a library followed, the flow installed, no bridge
// attached and the phase off.
void SyncSettingsState::turnOn() {
    if (!cloud_ || !root_ || bridge_ || !flows_.turnOn || phase_.kind != SyncPhase::Kind::off) return;
    // The folders are looked up anew, because the picked one may have vanished since; the phase
    // then stays off.
    const auto place = SyncRules::folderOf(placesWithFolders(), *cloud_);
    if (!place) return;
    // Set before the flow starts, so the card shows the upload at once and a second press fails
    // the phase test above. It also means a phase the flow sets during the call isn't overwritten.
    setPhase(SyncPhase::uploading({0, size_.pictures, 0, size_.bytes}));
    flows_.turnOn(*root_, *cloud_, *place);
}

void SyncSettingsState::pause() {
    // Marks the pause ahead of the bridge's answer so the card reacts at once; the next report
    // replaces the facts as a whole.
    if (facts_) facts_->paused = true;
    phase_ = SyncPhase::on();
    emit changed();
    if (flows_.setPaused) flows_.setPaused(true);
}

void SyncSettingsState::leave(QWidget* window) {
    if (flows_.leave) flows_.leave(window);
}

void SyncSettingsState::perform(SyncStatusWords::Action action) {
    using Action = SyncStatusWords::Action;
    switch (action) {
    case Action::openCloud: {
        // No drive app or account pane here: the place's folder opens in the file manager.
        const SyncCloud cloud = SyncRules::factsOrOff(facts_, cloud_).cloud;
        // A picked folder carries its own path. Other places are looked up among those offered,
        // and nothing opens if the place is no longer there.
        if (cloud.kind == SyncCloud::Kind::folder && !cloud.path.empty())
            OpenLink::showItems({Path(cloud.path)}, nullptr);
        else if (const auto place = SyncRules::folderOf(placesWithFolders(), cloud))
            OpenLink::showItems({*place}, nullptr);
        break;
    }
    case Action::update:
        SettingsWindow::open(SettingsTab::account);
        break;
    case Action::resume:
        // Unlike pause, this changes no facts here: the card goes on showing the pause until a
        // report says otherwise.
        if (flows_.setPaused) flows_.setPaused(false);
        break;
    case Action::chooseAfterFolderGone:
        if (flows_.folderGone) flows_.folderGone();
        break;
    case Action::sendHeld:
        if (flows_.sendHeld) flows_.sendHeld();
        break;
    }
}

AppModel* SyncSettingsState::app() const { return app_; }

// Leaves bridge_, root_ and cloud_ alone. The bridge has to be handed over with takeBridge first,
// since turnOn refuses to run while one is attached.
void SyncSettingsState::leftSync() {
    facts_.reset();
    phase_ = SyncPhase::off();
    emit changed();
    lookAround();
}

void SyncSettingsState::dropOther(const SyncFacts::OtherMac& mac) {
    if (!facts_) return;
    std::erase_if(facts_->others, [&](const SyncFacts::OtherMac& other) {
        // With an id, the id alone decides, whatever the name. With an empty id, an entry must
        // have an empty id and the same name, so a sample's "Studio" goes while its other entries
        // without ids stay.
        return other.id == mac.id && (!mac.id.empty() || other.name == mac.name);
    });
    emit changed();
}

void SyncSettingsState::installFlows(Flows flows) {
    flows_ = std::move(flows);
    // canAct depends on flows_.turnOn, so the card has to be told that its buttons may now work.
    emit changed();
}

} // namespace roza
