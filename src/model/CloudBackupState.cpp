#include "model/CloudBackupState.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "cloud/BackupPlaces.h"
#include "cloud/BackupRestore.h"
#include "cloud/BackupRun.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/MainWindowSlot.h"
#include "kit/Toasts.h"
#include "library/LibraryActionError.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "platform/CloudPlace.h"
#include "platform/Places.h"
#include "platform/SystemLog.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "sync/SharedFolderRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

namespace roza {

namespace {

namespace fs = std::filesystem;
using Tone = Toasts::Tone;
using namespace CloudBackupRules;

constexpr const char* kBackupCategory = "backup";
constexpr int kTickMilliseconds = 60'000;
constexpr int kFirstTickMilliseconds = 20'000;
constexpr double kProgressInterval = 0.1;
// A search rests this long before showing the card searches again.
constexpr double kSearchRestSeconds = 60;
// How long the restore waits for a search: 300 looks, 0.1 s apart.
constexpr int kSearchLooks = 300;
constexpr int kSearchLookMilliseconds = 100;
// The upload watch looks once a second, and measures the room left in iCloud at most once a minute.
constexpr int kUploadLookMilliseconds = 1000;
constexpr double kRoomMeasureSeconds = 60;

std::string pathText(const fs::path& path) { return CloudBackup::standardized(path).string(); }

// The machine's name, read once: the card's line asks for it on every redraw.
const std::string& thisMachine() {
    static const std::string name = CloudBackup::macName();
    return name;
}

} // namespace

void backupLog(const std::string& line) { SystemLog::info(kBackupCategory, line); }

void backupError(const std::string& line) { SystemLog::error(kBackupCategory, line); }

CloudBackupState::CloudBackupState() {
    clock = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); };
}

CloudBackupState& CloudBackupState::shared() {
    static CloudBackupState* state = new CloudBackupState();
    return *state;
}

std::function<void(QWidget*, FolderPanel::Chosen)>& CloudBackupState::folderPanel() {
    static std::function<void(QWidget*, FolderPanel::Chosen)> panel = [](QWidget* window, FolderPanel::Chosen chosen) {
        FolderPanel::chooseFolder({"Choose a folder to back up into", std::nullopt, "Back Up Here"}, window,
                                  std::move(chosen));
    };
    return panel;
}

double CloudBackupState::now() const { return clock(); }

Prefs* CloudBackupState::prefs() const {
    if (app_ && app_->prefs()) return app_->prefs().get();
    return ownPrefs.get();
}

void CloudBackupState::bump() {
    ++revision_;
    emit changed();
}

// --- attaching and the tick ------------------------------------------------------------------------------

void CloudBackupState::attach(AppModel& model) {
    app_ = &model;
    QObject::disconnect(readings_);
    readings_ = connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::reading || field == AppModel::Field::library) bump();
    });
    // No move to iCloud-only backups here: a folder a sync client carries is this desktop's only place.
    if (timer_) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(kTickMilliseconds);
    connect(timer_.get(), &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
    QTimer::singleShot(kFirstTickMilliseconds, this, [this] { tick(); });
    refreshPlaces();
    stageForSnapshot();
    lookForBackups();
}

void CloudBackupState::stageForSnapshot() {
    const auto stage = Environment::value("ROZA_SNAPSHOT_BACKUP");
    const auto library = libraryFolder();
    if (!Environment::value("ROZA_SNAPSHOT") || !stage || !library) return;
    const Path place = Places::homeFollowingOverride() / "Backups";
    std::error_code ignored;
    fs::create_directories(place, ignored);
    setPlace(place, CloudBackup::Keep::latest);
    Last last;
    last.at = now() - 120;
    last.ok = true;
    last.library = pathText(*library);
    last.signature = CloudBackup::librarySignature(*library);
    last.files = app_ && app_->reading() ? static_cast<std::int64_t>(app_->reading()->manifest().items.size()) : 0;
    last.bytes = last.files * 240'000;
    if (*stage == "waiting") last.signature = "-";
    if (*stage == "failed") {
        last.ok = false;
        last.message = "Backup folder not found. Is your cloud drive on?";
    }
    writeLast(last);
    // The library is written again as it opens (its format brought up to date, its pictures' colours):
    // a library backed up "just now" was backed up as it stands, so each reading takes its signature.
    if (*stage == "backedUp" && app_)
        connect(app_, &AppModel::changed, this, [this, last](AppModel::Field field) mutable {
            const auto now = libraryFolder();
            if ((field != AppModel::Field::reading && field != AppModel::Field::library) || !now) return;
            last.signature = CloudBackup::librarySignature(*now);
            writeLast(last);
            bump();
        });
    if (*stage == "running") {
        progress_ = Progress{{42, 100, 4, 10, "a.png"}, false, "Backups", now()};
        emit changed();
    }
}

void CloudBackupState::tick() {
    // A run under way has its place worked out already: the tick then only redraws the words.
    if (!progress_) {
        described_.reset();
        refreshPlaces();
    }
    bump();
    if (progress_) return;
    const auto place = storedPlace();
    const auto library = libraryFolder();
    if (!place || !library) return;
    // A folder the system keeps us out of waits for the person to let us in (the button says how).
    if (placeAccess() == GoogleDrive::Access::refused) return;
    resumeUploadWatch();
    TickFacts facts;
    facts.last = lastRun();
    facts.libraryPath = pathText(*library);
    facts.signature = CloudBackup::librarySignature(*library);
    facts.changedAt = CloudBackup::libraryChangedAt(*library);
    facts.now = now();
    if (tickDecision(facts) == TickAction::backUp) start(false);
}

void CloudBackupState::backUpNow(QWidget* anchor) {
    const auto place = storedPlace();
    if (!place) {
        turnOn(anchor, false);
        return;
    }
    // A folder the system kept the program out of is looked into again first: let in since, it is backed
    // up into at once; still refused, it is named and nothing runs. The run is of the library open now,
    // whichever is open when the answer comes.
    if (placeAccess() == GoogleDrive::Access::refused) {
        QPointer<CloudBackupState> self(this);
        allowPlace(*place, [self, library = libraryFolder()](bool allowed) {
            if (self && allowed && library) self->start(true, library);
        });
        return;
    }
    start(true);
}

void CloudBackupState::turnOff() {
    if (!storedPlace()) return;
    if (cancel_) cancel_->set();
    setPlace(std::nullopt, storedKeep());
}

// --- the run -------------------------------------------------------------------------------------------

void CloudBackupState::start(bool loud, std::optional<Path> library) {
    if (progress_) return;
    const auto place = storedPlace();
    if (!library) library = libraryFolder();
    if (!place || !library) return;
    cancel_ = std::make_shared<CancelFlag>();
    const auto described = describedPlace();
    const std::string title = described ? described->title : place->filename().string();
    progress_ = Progress{{}, false, title, now()};
    emit changed();
    const std::string service = placeShortName();
    const auto remembered = backupFolderForLibrary(library);
    if (loud) backingUpNotice_ = Toasts::shared().show("Backing up to " + service + "…", Tone::info, std::nullopt, 4);
    const std::string signature = CloudBackup::librarySignature(*library);
    const bool plainFolder = described && described->kind == CloudBackup::Place::Kind::folder;
    auto shownAt = std::make_shared<ShownAt>();
    const std::string mac = CloudBackup::macName();
    const double started = now();
    std::shared_ptr<CancelFlag> flag = cancel_;
    QPointer<CloudBackupState> self(this);
    const Path libraryPath = *library;
    const Path placePath = *place;
    ThreadPool::userInitiated().async([=] {
        std::optional<CloudBackup::Outcome> outcome;
        std::string failure;
        const auto report = [self, shownAt](const CloudBackup::Step& step) {
            const double at =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            if (!shownAt->due(step.files, step.totalFiles, kProgressInterval, at)) return;
            MainActor::post([self, step] {
                if (!self || !self->progress_) return;
                self->progress_->step = step;
                emit self->changed();
            });
        };
        try {
            // Every run keeps the latest copy only; the stored keep choice is carried in the record and
            // handed back to the place when it is set again, and no screen offers another.
            outcome = CloudBackup::backUp(libraryPath, placePath, CloudBackup::Keep::latest, mac, started, remembered,
                                          *flag, report);
        } catch (const std::exception& error) {
            failure = LibraryActionError::messageFor(error);
        }
        MainActor::post([self, outcome, failure, loud, libraryPath, signature, plainFolder] {
            if (self) self->finishRun(outcome, failure, loud, libraryPath, signature, plainFolder);
        });
    });
}

void CloudBackupState::finishRun(const std::optional<CloudBackup::Outcome>& outcome, const std::string& failure,
                                 bool loud, const Path& library, const std::string& signature, bool plainFolder) {
    progress_.reset();
    cancel_.reset();
    emit changed();
    Last last;
    last.at = now();
    last.library = pathText(library);
    last.signature = signature;
    if (!outcome) {
        if (failure == "Stopped.") {
            bump();
            return;
        }
        last.ok = false;
        last.message = failure.empty() ? "Couldn't back up." : failure;
        last.uploaded = true;
        writeLast(last);
        QPointer<CloudBackupState> self(this);
        recheckGoogleTrouble([self, failure, loud, library] {
            if (self) self->tellFailure(failure, loud, library);
        });
        return;
    }
    toldError_.reset();
    if (Prefs* store = prefs()) {
        JSONValue record = store->value(PrefKeys::cloudBackup);
        if (JSONObject* object = record.objectValue(); object && object->find("place")) {
            object->set("folder", JSONValue::string(outcome->folder.string()));
            object->set("folderFor", JSONValue::string(pathText(library)));
            store->set(PrefKeys::cloudBackup, std::move(record));
        }
    }
    last.ok = true;
    last.files = outcome->files;
    last.bytes = outcome->bytes;
    last.skipped = outcome->skipped;
    // A cloud place's client says nothing here of what it has sent, so only a plain folder's copy is
    // whole once it is written; a cloud copy waits for its upload to be seen.
    last.uploaded = plainFolder;
    writeLast(last);
    // What was just written may be the backup another library wants restored.
    beginSearch();
    if (outcome->skipped > 0)
        backupLog(std::to_string(outcome->skipped) + " files weren't on this computer; they wait for the next run");
    QPointer<CloudBackupState> self(this);
    recheckGoogleTrouble([self, folder = outcome->folder, loud, plainFolder, library] {
        if (!self) return;
        if (plainFolder) {
            if (loud) {
                const auto described = self->describedPlace();
                self->tellBackedUp(described ? described->title : self->placeShortName());
            }
            return;
        }
        // A cloud place's copy is followed until the cloud holds it; its "Backed up" comes from there,
        // unless Google Drive is closed and nothing is sending it.
        const bool closed = self->googleTrouble() == GoogleDrive::Trouble::closed;
        self->watchBackup(folder, self->placeShortName(), loud && !closed, library);
        // Opening Google Drive would be this notice's button, but nothing here can open it.
        if (closed && loud)
            Toasts::shared().show("Google Drive is closed, so this copy isn't uploading", Tone::info, std::nullopt, 10);
    });
}

void CloudBackupState::tellFailure(const std::string& message, bool loud, const Path& library) {
    const std::string recorded = message.empty() ? "Couldn't back up." : message;
    if (recorded.starts_with("Waiting for ")) {
        if (loud) Toasts::shared().show(recorded + "…", Tone::info, std::nullopt, 6);
        return;
    }
    if (toldError_ == recorded) return;
    toldError_ = recorded;
    if (auto fix = currentFix()) {
        Toasts::shared().show(recorded, Tone::error, fix->title, 10, fix->run);
        return;
    }
    QPointer<CloudBackupState> self(this);
    // Its "Try again" backs up the library that failed, whichever is open when it is pressed.
    Toasts::shared().show(message.empty() ? "Couldn't back up. Roza will try again." : message, Tone::error,
                          std::string("Try again"), 10, [self, library] {
                              if (self) self->start(true, library);
                          });
}

void CloudBackupState::stop() {
    if (!progress_ || progress_->stopping) return;
    progress_->stopping = true;
    emit changed();
    if (cancel_) cancel_->set();
}

// --- choosing a place ----------------------------------------------------------------------------------

void CloudBackupState::choose(const std::optional<CloudBackup::Place>& place, QWidget* anchor,
                              std::function<void(bool)> answer) {
    if (!answer) answer = [](bool) {};
    const QString window = anchor ? anchor->windowTitle() : QString();
    backupLog("choose " + (place ? place->title : std::string("Off")) + " in " +
              (window.isEmpty() ? std::string("no window") : window.toStdString()));
    if (!libraryFolder()) {
        backupLog("choose: no library open");
        Toasts::shared().show("Open a library first, then turn on backup", Tone::error, std::string("Got it"), 8);
        return answer(false);
    }
    if (!place) {
        turnOff();
        return answer(false);
    }
    if (const auto stored = storedPlace(); stored && pathText(*stored) == pathText(place->url)) {
        backupLog("choose: already backing up there");
        return answer(false);
    }
    // Taken: a run still under way to the old place is asked to stop; the new place's run, of the
    // library open when the place was chosen, starts now, or at the tick after that one has ended.
    const auto take = [library = libraryFolder()](CloudBackupState& state, const Path& folder) {
        if (state.cancel_) state.cancel_->set();
        state.setPlace(folder, state.storedKeep());
        state.start(true, library);
    };
    QPointer<CloudBackupState> self(this);
    ThreadPool::utility().async([self, place = *place, answer = std::move(answer), take] {
        std::error_code error;
        const bool folder = fs::is_directory(place.url, error);
        MainActor::post([self, place, folder, answer, take] {
            if (!self) return answer(false);
            // A place that is not there is taken all the same: its run says what it finds.
            if (!folder) {
                take(*self, place.url);
                return answer(true);
            }
            self->allowPlace(place.url, [self, place, answer, take](bool allowed) {
                if (!self) return answer(false);
                if (!allowed) {
                    backupLog("choose: not allowed into " + place.title);
                    return answer(false);
                }
                take(*self, place.url);
                answer(true);
            });
        });
    });
}

void CloudBackupState::turnOn(QWidget* anchor, bool fromNudge) {
    if (storedPlace() || isBackingUp()) return;
    QPointer<CloudBackupState> self(this);
    const auto rested = [self, fromNudge](bool taken) {
        if (self && !taken && fromNudge) self->postponeNudge();
    };
    // The place turning on takes is worked out by the look at the places; before the first look has
    // ended there is none yet.
    if (!knownPlaces_) refreshPlaces();
    if (knownPlaces_ && !knownPlaces_->empty()) return choose(knownPlaces_->front(), anchor, rested);
    // This computer offers no cloud folder of its own: a folder the user's sync client carries will do.
    QPointer<QWidget> from(anchor);
    folderPanel()(anchor ? anchor : MainWindowSlot::window(), [self, from, rested](std::optional<std::string> folder) {
        if (!self || !folder) return;
        self->choose(CloudBackup::placeForFolder(Path(*folder), Places::homeFollowingOverride()), from, rested);
    });
}

void CloudBackupState::allowPlace(const Path& folder, std::function<void(bool)> answer, bool quiet) {
    const MacPrivacy::Need need = MacPrivacy::needFor(folder, Places::homeFollowingOverride());
    QPointer<CloudBackupState> self(this);
    const auto settle = [self, need, answer, quiet](GoogleDrive::Access access) {
        if (!self) return answer(false);
        // Still no answer: the run that follows says what it meets.
        if (access == GoogleDrive::Access::asking) return answer(true);
        self->bump();
        if (access == GoogleDrive::Access::allowed) return answer(true);
        // A refusal is told in a toast, not a dialog offering to open the privacy settings: this
        // desktop has no such settings to open.
        if (!quiet)
            Toasts::shared().show(MacPrivacy::notAllowedText(need.name, need.pane), Tone::error, std::string("Got it"),
                                  10);
        answer(false);
    };
    GoogleDrive::access(folder, 0.5, false, [folder, need, settle](GoogleDrive::Access access) {
        backupLog("allow " + need.name + ": the desktop says " + GoogleDrive::accessName(access));
        if (access != GoogleDrive::Access::asking || need.pane == MacPrivacy::Pane::fullDisk) return settle(access);
        // No desktop here asks the person first: the listing under way is waited for as long as a person
        // would take to answer.
        GoogleDrive::access(folder, 120, false, [need, settle](GoogleDrive::Access later) {
            backupLog("allow " + need.name + ": after waiting, the desktop says " + GoogleDrive::accessName(later));
            settle(later);
        });
    });
}

// --- the upload watch ----------------------------------------------------------------------------------

void CloudBackupState::watchUploads(const std::vector<Path>& files, const std::string& service, bool announce,
                                    std::optional<Path> library) {
    const std::uint64_t watch = ++watch_;
    watching_ = true;
    unsent_ = mergeUnsent(unsent_, files);
    if (!library) library = libraryFolder();
    lookAtUploads(watch, watchedCount(unsent_), unsent_, library ? std::optional(pathText(*library)) : std::nullopt,
                  service, announce);
}

void CloudBackupState::lookAtUploads(std::uint64_t watch, std::int64_t total, std::vector<Path> list,
                                     std::optional<std::string> library, std::string service, bool announce) {
    if (watch != watch_) return;
    std::vector<Path> sample;
    for (std::size_t index : uploadSample(list.size())) sample.push_back(list[index]);
    // The room is measured only while iCloud complains about an iCloud place, and at most once a minute.
    const auto described = describedPlace();
    const bool icloud = described && described->kind == CloudBackup::Place::Kind::icloud;
    const bool measureRoom = icloud && now() - roomAt_ >= kRoomMeasureSeconds;
    QPointer<CloudBackupState> self(this);
    ThreadPool::utility().async([=, list = std::move(list), sample = std::move(sample)]() mutable {
        auto answer = CloudBackup::uploads(sample, std::numeric_limits<std::int64_t>::max());
        std::optional<std::optional<std::pair<std::int64_t, std::int64_t>>> measured;
        if (answer && answer->error && measureRoom) {
            const auto free = CloudBackup::iCloudQuota();
            const std::int64_t size = CloudBackup::totalSize(list);
            measured = free && *free < size ? std::optional(std::pair(size, *free)) : std::nullopt;
        }
        MainActor::post([=, list = std::move(list), answer = std::move(answer)]() mutable {
            if (!self || watch != self->watch_) return;
            if (!answer) {
                // The cloud says nothing of these files: the run stays not uploaded, and the tick
                // looks again, rather than calling backed up what nobody saw arrive.
                self->endUploadWatch();
                return;
            }
            if (!answer->error) {
                self->room_.reset();
            } else if (measured) {
                self->room_ = *measured;
                self->roomAt_ = self->now();
            }
            std::vector<Path> next = unsentAfter(list, answer->waiting);
            self->unsent_ = next;
            const std::int64_t done = total - watchedCount(next);
            self->upload_ =
                nextUpload(self->upload_, service, total, done, answer->error, answer->full, self->room_, self->now());
            emit self->changed();
            if (next.empty()) return self->finishUploads(library, service, announce);
            QTimer::singleShot(kUploadLookMilliseconds, self.data(), [=, next = std::move(next)]() mutable {
                if (self) self->lookAtUploads(watch, total, std::move(next), library, service, announce);
            });
        });
    });
}

void CloudBackupState::endUploadWatch() {
    ++watch_;
    watching_ = false;
    unsent_.clear();
    upload_.reset();
    emit changed();
}

void CloudBackupState::finishUploads(const std::optional<std::string>& library, const std::string& service,
                                     bool announce) {
    endUploadWatch();
    if (auto last = lastRun(); last && last->ok && !last->uploaded && library && last->library == *library) {
        last->uploaded = true;
        writeLast(*last);
    }
    if (announce) tellBackedUp(service);
}

void CloudBackupState::tellBackedUp(const std::string& place) {
    // A run that ends within the 4 s of its "Backing up to …" would otherwise stand beside it.
    if (backingUpNotice_) Toasts::shared().dismiss(*backingUpNotice_);
    backingUpNotice_.reset();
    Toasts::shared().show("Backed up to " + place, Tone::success, std::nullopt, 8);
}

void CloudBackupState::stopUploadWatch() {
    if (!watching_ && !upload_ && unsent_.empty()) return;
    endUploadWatch();
}

void CloudBackupState::resumeUploadWatch() {
    if (watching_ || upload_) return;
    const auto last = lastRunOfLibrary(lastRun());
    if (!last || !last->ok || last->uploaded) return;
    const auto folder = backupFolderForLibrary();
    const auto library = libraryFolder();
    if (!folder || !library) return;
    watchBackup(*folder, placeShortName(), false, *library);
}

void CloudBackupState::watchBackup(const Path& folder, const std::string& service, bool announce, const Path& library) {
    // The listing runs off the window's thread and counts as watching; a watch started meanwhile (or a
    // place change) wins over it.
    const std::uint64_t watch = ++watch_;
    watching_ = true;
    QPointer<CloudBackupState> self(this);
    ThreadPool::utility().async([self, watch, folder, service, announce, library] {
        std::vector<Path> files = CloudBackup::uploadFiles(folder);
        MainActor::post([self, watch, files = std::move(files), service, announce, library] {
            if (self && watch == self->watch_) self->watchUploads(files, service, announce, library);
        });
    });
}

void CloudBackupState::stageUploadForSnapshot(const std::string& mode) {
    if (!Environment::value("ROZA_SNAPSHOT")) return;
    setPlace(Places::homeFollowingOverride() / "Library" / "Mobile Documents" / "com~apple~CloudDocs", storedKeep());
    const bool full = mode == "full";
    upload_ = Upload{std::string(kICloudWord),
                     9456,
                     full ? 0 : 1204,
                     std::string(CloudBackup::kServerAwayText),
                     now(),
                     0,
                     -1e300,
                     false,
                     full ? std::optional(std::pair<std::int64_t, std::int64_t>(4'800'000'000, 10'686)) : std::nullopt};
    emit changed();
}

// --- the records ---------------------------------------------------------------------------------------

std::optional<CloudBackupState::Path> CloudBackupState::storedPlace() const {
    const Prefs* store = prefs();
    if (!store) return std::nullopt;
    const auto place = placeOf(store->value(PrefKeys::cloudBackup));
    if (!place) return std::nullopt;
    return Path(*place);
}

CloudBackup::Keep CloudBackupState::storedKeep() const {
    const Prefs* store = prefs();
    if (!store) return CloudBackup::Keep::latest;
    return keepFromText(store->value(PrefKeys::cloudBackup).valueForKey("keep"));
}

void CloudBackupState::setPlace(const std::optional<Path>& folder, CloudBackup::Keep keep) {
    if (Prefs* store = prefs()) {
        const JSONValue old = store->value(PrefKeys::cloudBackup);
        const auto before = placeOf(old);
        if (before.value_or("") != (folder ? folder->string() : std::string())) stopUploadWatch();
        store->set(PrefKeys::cloudBackup,
                   recordWithPlace(old, folder ? std::optional(folder->string()) : std::nullopt, keep));
    }
    described_.reset();
    refreshPlaces();
    bump();
}

std::optional<CloudBackupState::Path> CloudBackupState::backupFolderForLibrary(std::optional<Path> library) const {
    const Prefs* store = prefs();
    if (!library) library = libraryFolder();
    std::error_code error;
    if (!store || !library || !fs::is_directory(*library, error)) return std::nullopt;
    const auto folder = rememberedFolder(store->value(PrefKeys::cloudBackup), pathText(*library));
    if (!folder) return std::nullopt;
    return Path(*folder);
}

std::optional<CloudBackupState::Last> CloudBackupState::lastRun() const {
    const Prefs* store = prefs();
    if (!store) return std::nullopt;
    return lastFromJSON(store->value(PrefKeys::cloudBackupLast));
}

void CloudBackupState::writeLast(const Last& last) {
    if (Prefs* store = prefs()) store->set(PrefKeys::cloudBackupLast, lastToJSON(last));
    bump();
}

void CloudBackupState::postponeNudge() {
    if (Prefs* store = prefs()) store->set(PrefKeys::cloudBackupNudge, nudgeRest(now()));
    bump();
}

std::optional<CloudBackupState::Last> CloudBackupState::lastRunOfLibrary(const std::optional<Last>& last) const {
    const auto library = libraryFolder();
    if (!library) return std::nullopt;
    return lastOfLibrary(last, pathText(*library));
}

// --- what the views read -------------------------------------------------------------------------------

std::optional<CloudBackupState::Path> CloudBackupState::libraryFolder() const {
    if (!app_ || !app_->library()) return std::nullopt;
    return Path(app_->library()->path);
}

std::optional<CloudBackup::Place> CloudBackupState::describedPlace() {
    const auto place = storedPlace();
    if (!place) return std::nullopt;
    const std::string path = pathText(*place);
    if (described_ && described_->first == path) return described_->second;
    CloudBackup::Place found = CloudBackup::placeForFolder(*place, Places::homeFollowingOverride());
    described_ = std::pair(path, found);
    return found;
}

std::string CloudBackupState::placeShortName() {
    const auto described = describedPlace();
    if (!described) return "";
    return serviceName(*described);
}

bool CloudBackupState::isUploading() const {
    if (progress_ || !upload_) return false;
    const auto place = storedPlace();
    return !(place && troubled_ && troubled_->first == pathText(*place) && troubled_->second);
}

bool CloudBackupState::needsBackup() {
    if (isBackingUp()) return false;
    const auto library = libraryFolder();
    if (!storedPlace() || !library) return false;
    return CloudBackupRules::needsBackup(lastRunOfLibrary(lastRun()), CloudBackup::librarySignature(*library),
                                         googleTrouble());
}

// --- the place's trouble and access ---------------------------------------------------------------------

void CloudBackupState::refreshPlaces() {
    if (lookingAtNames_) {
        namesWaiting_ = true;
        return;
    }
    lookingAtNames_ = true;
    const auto place = storedPlace();
    const auto described = describedPlace();
    const bool google = described && described->kind == CloudBackup::Place::Kind::google;
    QPointer<CloudBackupState> self(this);
    ThreadPool::utility().async([self, place, google, home = Places::homeFollowingOverride()] {
        std::vector<CloudBackup::Place> known;
        for (CloudBackup::Place& offered : CloudBackup::places(home))
            if (offered.kind == CloudBackup::Place::Kind::icloud) known.push_back(std::move(offered));
        std::optional<std::pair<std::string, std::optional<GoogleDrive::Trouble>>> troubled;
        std::error_code error;
        bool listable = false;
        if (place && google)
            troubled = std::pair(pathText(*place), GoogleDrive::trouble(*place));
        else if (place)
            listable = fs::is_directory(*place, error);
        MainActor::post([self, place, troubled, listable, known = std::move(known)]() mutable {
            if (!self) return;
            self->knownPlaces_ = std::move(known);
            if (!listable) return self->endRefresh(troubled);
            // The system's answer about a folder it may guard is kept by GoogleDrive::known, which
            // placeAccess reads; the look ends with its answer or after a moment.
            GoogleDrive::access(*place, 0.3, false, [self, troubled](GoogleDrive::Access) {
                if (self) self->endRefresh(troubled);
            });
        });
    });
}

void CloudBackupState::endRefresh(std::optional<std::pair<std::string, std::optional<GoogleDrive::Trouble>>> troubled) {
    troubled_ = std::move(troubled);
    lookingAtNames_ = false;
    bump();
    if (namesWaiting_) {
        namesWaiting_ = false;
        refreshPlaces();
    }
}

std::optional<GoogleDrive::Trouble> CloudBackupState::googleTrouble() {
    const auto place = storedPlace();
    const auto described = describedPlace();
    if (!place || !described || described->kind != CloudBackup::Place::Kind::google) return std::nullopt;
    if (troubled_ && troubled_->first == pathText(*place)) return troubled_->second;
    refreshPlaces();
    return std::nullopt;
}

void CloudBackupState::recheckGoogleTrouble(std::function<void()> then) {
    const auto place = storedPlace();
    const auto described = describedPlace();
    if (!place || !described || described->kind != CloudBackup::Place::Kind::google) {
        troubled_.reset();
        then();
        return;
    }
    QPointer<CloudBackupState> self(this);
    ThreadPool::utility().async([self, folder = *place, then = std::move(then)] {
        const auto trouble = GoogleDrive::trouble(folder);
        MainActor::post([self, folder, trouble, then] {
            if (!self) return;
            self->troubled_ = std::pair(pathText(folder), trouble);
            then();
        });
    });
}

std::optional<GoogleDrive::Access> CloudBackupState::placeAccess() {
    const auto place = storedPlace();
    return CloudBackupRules::placeAccess(place.has_value(), googleTrouble(),
                                         place ? GoogleDrive::known(*place) : std::nullopt);
}

std::optional<CloudBackupState::Fix> CloudBackupState::currentFix() {
    const auto place = storedPlace();
    const MacPrivacy::Need need =
        place ? MacPrivacy::needFor(*place, Places::homeFollowingOverride()) : MacPrivacy::Need{};
    const auto rule = fixRule(place.has_value(), placeAccess(), need, lastRunOfLibrary(lastRun()), googleTrouble());
    if (!rule) return std::nullopt;
    // Each remedy opens another program: the system's privacy settings at a pane, or Google Drive for
    // desktop. This desktop has neither (no privacy pane; GoogleDrive::open does nothing), so no
    // button is offered, and a failure's notice offers "Try again" instead.
    return std::nullopt;
}

bool CloudBackupState::showsNudge() {
    if (isBackingUp()) return false;
    const Prefs* store = prefs();
    if (!store || !app_ || !app_->library()) return false;
    const std::int64_t saves =
        app_->reading() ? static_cast<std::int64_t>(app_->reading()->manifest().items.size()) : 0;
    return CloudBackupRules::showsNudge(*store, saves, now());
}

CloudBackupRules::Status CloudBackupState::status() {
    Status status;
    status.on = storedPlace().has_value();
    status.last = lastRunOfLibrary(lastRun());
    status.waiting = needsBackup();
    status.progress = progress_;
    status.upload = upload_;
    status.placeName = placeShortName();
    status.placeLine = SharedFolderRunner::placeLine();
    status.trouble = googleTrouble();
    status.access = placeAccess();
    status.libraryOpen = libraryFolder().has_value();
    if (const auto place = storedPlace()) status.need = MacPrivacy::needFor(*place, Places::homeFollowingOverride());
    return status;
}

CloudBackupState::Words CloudBackupState::buttonWords() { return cardWords(status(), now()); }

MenuItem CloudBackupState::menuItem(QWidget* anchor) {
    const MenuRow row = menuRow(status(), now());
    MenuItem item(QString::fromStdString(row.title));
    item.icon = IconDrawing::cloud();
    item.isEnabled = row.enabled;
    if (row.enabled)
        item.action = [self = QPointer<CloudBackupState>(this), from = QPointer<QWidget>(anchor)] {
            if (self) self->backUpNow(from);
        };
    if (row.value) item.value = QString::fromStdString(*row.value);
    if (row.fresh) item.valueColor = Colours::green11;
    return item;
}

std::string CloudBackupState::cardSummary() { return CloudBackupRules::cardSummary(status()); }

CloudBackupRules::Detail CloudBackupState::cardDetail() { return CloudBackupRules::cardDetail(status(), now()); }

// --- the restore search ----------------------------------------------------------------------------------

std::function<bool(const CloudBackupState::Path&)>& CloudBackupState::mayRead() {
    static std::function<bool(const Path&)> test = [](const Path& folder) {
        // Only a refusal keeps a place out; a missing folder is searched and simply holds nothing.
        if (::access(folder.c_str(), R_OK | X_OK) == 0) return true;
        return errno != EACCES && errno != EPERM;
    };
    return test;
}

void CloudBackupState::lookForBackups() {
    if (looking_ || now() - lookedAt_ <= kSearchRestSeconds) return;
    beginSearch();
}

bool CloudBackupState::beginSearch() {
    if (looking_) return false;
    looking_ = true;
    searchBackups(describedPlace());
    return true;
}

void CloudBackupState::searchBackups(const std::optional<CloudBackup::Place>& place) {
    QPointer<CloudBackupState> self(this);
    const Path home = Places::homeFollowingOverride();
    const auto readable = mayRead();
    ThreadPool::utility().async([self, place, home, readable] {
        std::vector<CloudBackup::Place> places;
        for (const CloudBackup::Place& offered : CloudBackup::places(home))
            if (offered.kind == CloudBackup::Place::Kind::icloud) places.push_back(offered);
        // The backup place itself is searched whatever its kind: on this computer it is mostly a
        // folder a sync client carries, and that is where this library's backup lies.
        if (place && std::none_of(places.begin(), places.end(), [&](const CloudBackup::Place& listed) {
                return pathText(listed.url) == pathText(place->url);
            }))
            places.push_back(*place);
        std::vector<bool> allowed;
        for (const CloudBackup::Place& listed : places) allowed.push_back(readable(listed.url));
        MainActor::post([self, places, allowed] {
            if (self) self->searchPlaces(places, allowed);
        });
    });
}

void CloudBackupState::searchPlaces(const std::vector<CloudBackup::Place>& places, const std::vector<bool>& readable) {
    listed_ = places;
    // What was found before stays while its place is listed and may still be read; a place this
    // program may not read takes its backups from the list.
    std::vector<CloudBackup::Found> kept;
    for (const CloudBackup::Found& found : backups_.value_or(std::vector<CloudBackup::Found>{}))
        for (std::size_t index = 0; index < places.size(); ++index)
            if (readable[index] && places[index].url == found.place.url) {
                kept.push_back(found);
                break;
            }
    backups_ = std::move(kept);
    notAllowed_.clear();
    stillLooking_.clear();
    for (std::size_t index = 0; index < places.size(); ++index)
        (readable[index] ? stillLooking_ : notAllowed_).push_back(places[index]);
    emit changed();
    if (stillLooking_.empty()) return endSearch();
    answersDue_ = stillLooking_.size();
    QPointer<CloudBackupState> self(this);
    for (const CloudBackup::Place& place : stillLooking_)
        ThreadPool::utility().async([self, place] {
            std::vector<CloudBackup::Found> found = CloudBackup::findBackups({place});
            MainActor::post([self, place, found = std::move(found)]() mutable {
                if (self) self->placeAnswered(place, std::move(found));
            });
        });
}

void CloudBackupState::placeAnswered(const CloudBackup::Place& place, std::vector<CloudBackup::Found> found) {
    std::vector<CloudBackup::Found> list = backups_.value_or(std::vector<CloudBackup::Found>{});
    std::erase_if(list, [&](const CloudBackup::Found& backup) { return backup.place.url == place.url; });
    list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    sortNewestFirst(list);
    backups_ = std::move(list);
    std::erase_if(stillLooking_, [&](const CloudBackup::Place& left) { return left.url == place.url; });
    emit changed();
    if (answersDue_ > 0 && --answersDue_ == 0) endSearch();
}

void CloudBackupState::endSearch() {
    lookedAt_ = now();
    looking_ = false;
    emit changed();
}

void CloudBackupState::waitForSearch(int looksLeft, std::function<void()> then) {
    if (!looking_ || looksLeft <= 0) return then();
    QPointer<CloudBackupState> self(this);
    QTimer::singleShot(kSearchLookMilliseconds, this, [self, looksLeft, then = std::move(then)]() mutable {
        if (self) self->waitForSearch(looksLeft - 1, std::move(then));
    });
}

void CloudBackupState::findBackupToRestore(std::function<void(std::optional<CloudBackup::Found>)> answer,
                                           std::optional<Path> library) {
    findingBackup_ = true;
    emit changed();
    beginSearch();
    // The backup is picked for the library the restore was asked in, however long the search takes.
    if (!library) library = libraryFolder();
    QPointer<CloudBackupState> self(this);
    const auto offer = [self, library, answer = std::move(answer)] {
        if (!self) return;
        std::optional<CloudBackup::Found> picked =
            pickBackup(self->backups_.value_or(std::vector<CloudBackup::Found>{}),
                       library ? std::optional(pathText(*library)) : std::nullopt, thisMachine());
        self->findingBackup_ = false;
        emit self->changed();
        answer(std::move(picked));
    };
    waitForSearch(kSearchLooks, [self, offer] {
        if (!self) return;
        if ((self->backups_ && !self->backups_->empty()) || self->notAllowed_.empty()) return offer();
        // Nothing found, and places this program may not read: each is looked into again, then the
        // search runs once more. One still refused is named by the restore that asked, in its own
        // window, once: not here as well.
        self->allowEach(self->notAllowed_, [self, offer] {
            if (!self) return;
            self->beginSearch();
            self->waitForSearch(kSearchLooks, offer);
        });
    });
}

void CloudBackupState::allowEach(std::vector<CloudBackup::Place> places, std::function<void()> then) {
    if (places.empty()) return then();
    const Path folder = places.front().url;
    places.erase(places.begin());
    QPointer<CloudBackupState> self(this);
    allowPlace(
        folder,
        [self, places = std::move(places), then = std::move(then)](bool) mutable {
            if (self) self->allowEach(std::move(places), std::move(then));
        },
        true);
}

std::string CloudBackupState::restoreSearchText() {
    std::optional<std::string> where;
    if (storedPlace()) {
        if (const auto place = describedPlace()) where = serviceName(*place);
    } else if (std::any_of(listed_.begin(), listed_.end(), [](const CloudBackup::Place& place) {
                   return place.kind == CloudBackup::Place::Kind::icloud;
               })) {
        where = std::string(kICloudWord);
    }
    std::optional<CloudBackup::Found> offered;
    const auto library = libraryFolder();
    if (backups_)
        offered = pickBackup(*backups_, library ? std::optional(pathText(*library)) : std::nullopt, thisMachine());
    return CloudBackupRules::restoreSearchText(where, backups_.has_value(), !stillLooking_.empty(), offered, now());
}

} // namespace roza
