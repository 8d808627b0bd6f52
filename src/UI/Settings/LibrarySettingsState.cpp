/*
 * Carries out what the settings window offers for libraries: the menu entries of each, then
 * opening, renaming, deleting, adding, merging, moving and restoring. A change to the list loads
 * the prefs, stores the new list through writeLibraries and mirrors it into the app model. Long
 * work runs on a thread pool and returns through MainActor::post, while job_ describes the running
 * job until its end is handled. Callbacks that may outlast the state hold it through a QPointer.
 * Listeners learn of changes through the changed signal, which bump and publishJob emit.
 */
#include "UI/Settings/LibrarySettingsState.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "cloud/ArchiveJob.h"
#include "cloud/ArchiveTexts.h"
#include "cloud/BackupRestore.h"
#include "cloud/LibraryArchive.h"
#include "kit/design/IconDrawing.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/OpenLink.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/FolderPresence.h"
#include "library/JournalTurn.h"
#include "library/LibraryActionError.h"
#include "library/LibraryEnter.h"
#include "library/LibraryMove.h"
#include "library/SharedLibrary.h"
#include "model/AppModel.h"
#include "model/CloudBackupState.h"
#include "model/plain/LibraryEdits.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Sidebar/LibraryEntering.h"
#include "UI/Sidebar/LibraryNameField.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"

#include <QTimer>

namespace roza {

namespace fs = std::filesystem;

namespace {

using Held = QPointer<LibrarySettingsState>;

constexpr const char* kReadOnly = "Read-only in Roza. Your library is safe.";

MenuItem menuRow(const char* title, const IconDrawing& glyph, std::function<void()> action) {
    MenuItem item(QString::fromUtf8(title), std::move(action));
    item.icon = glyph;
    return item;
}

// A menu action runs later, when the state may already be gone. The QPointer turns null once the
// state is destroyed, and the action is then dropped.
std::function<void()> whileAlive(LibrarySettingsState& state, std::function<void(LibrarySettingsState&)> action) {
    Held held(&state);
    return [held, action = std::move(action)] {
        if (held) action(*held);
    };
}

// The folder's own name, for use in questions. The path is standardised first because filename()
// is empty for a path that ends in a slash.
std::string lastComponent(const std::string& path) {
    fs::path folder = KnownLibrary::standardised(fs::path(path));
    return folder.filename().string();
}

} // namespace

// chooseFolder is a replaceable function, and the default set here opens the folder panel over the
// settings window. It captures this directly, which holds because the function is a member and is
// used through the state.
LibrarySettingsState::LibrarySettingsState(SettingsModel* settings) : settings_(settings) {
    chooseFolder = [this](const std::string& title, std::function<void(std::optional<std::string>)> chosen) {
        FolderPanel::chooseFolder({title, std::nullopt, {}}, window(), std::move(chosen));
    };
    // The list follows every switch of the window's library and what the folder-presence cache learns:
    // a folder found gone (or back) shows its "Missing" badge and its menu changes at once.
    if (AppModel* model = app()) appEar_ = connect(model, &AppModel::switched, this, [this] { bump(); });
    // This observer is not a Qt connection, so Qt does not end it with the object. The id is kept
    // for the destructor, and the QPointer covers a call that arrives late.
    presenceEar_ = FolderPresence::shared().observe([held = Held(this)] {
        if (held) held->bump();
    });
}

LibrarySettingsState::~LibrarySettingsState() {
    disconnect(appEar_);
    FolderPresence::shared().unobserve(presenceEar_);
}

AppModel* LibrarySettingsState::app() const { return settings_ ? settings_->app() : nullptr; }

QWidget* LibrarySettingsState::window() const { return settings_ ? settings_->window() : nullptr; }

// A clock that has been set replaces the wall clock here, so the start time of a job can be
// controlled. The pacing in reportProgress reads wallSeconds directly and does not follow it.
double LibrarySettingsState::now() const { return clock ? clock() : wallSeconds(); }

// Raises the revision as well as emitting, for changes to the list itself. Job and restore updates
// emit changed without touching the revision.
void LibrarySettingsState::bump() {
    ++revision_;
    emit changed();
}

// The one place that writes job_; nullopt means no job is running. An equal job returns early, so
// repeated progress with the same numbers does not make listeners refresh.
void LibrarySettingsState::publishJob(std::optional<Job> job) {
    if (job == job_) return;
    job_ = std::move(job);
    emit changed();
}

void LibrarySettingsState::pretendJob(const std::optional<Job>& job) { publishJob(job); }

// Files the outcome under the open library's folder, and does nothing when no library is open. The
// signal goes out only when set returns true.
void LibrarySettingsState::pretendRestoreOutcome(const std::string& words, bool failed) {
    if (const auto folder = currentFolder(); folder && lastCloudRestore_.set(*folder, RestoreOutcome{words, failed}))
        emit changed();
}

std::optional<std::string> LibrarySettingsState::lastCloudRestore(const Path& folder) const {
    const auto outcome = lastCloudRestore_.at(folder);
    return outcome ? std::optional<std::string>(outcome->words) : std::nullopt;
}

// False both for a restore that went well and for a folder with no recorded outcome;
// lastCloudRestore tells the two apart by returning nullopt for the latter.
bool LibrarySettingsState::lastCloudRestoreFailed(const Path& folder) const {
    const auto outcome = lastCloudRestore_.at(folder);
    return outcome && outcome->failed;
}

// --- the list ------------------------------------------------------------------------------------

std::vector<LibraryChoice> LibrarySettingsState::choices() const {
    AppModel* model = app();
    return model ? LibrarySwitcher::choices(*model) : std::vector<LibraryChoice>();
}

std::optional<fs::path> LibrarySettingsState::currentFolder() const {
    AppModel* model = app();
    if (!model || !model->library()) return std::nullopt;
    return model->library()->path;
}

std::optional<KnownLibrary> LibrarySettingsState::currentLibrary() const {
    AppModel* model = app();
    return model ? model->library() : std::nullopt;
}

// Each action captures its own copy of the choice, so it acts on the library as it was when the
// menu was built, even if the list has been laid out again since.
std::vector<MenuEntry> LibrarySettingsState::menuEntries(const LibraryChoice& choice, bool isOnly) {
    std::vector<MenuEntry> out;
    // A missing folder is decided first and returns early, so such a library gets just these two
    // entries, even when it is the current one. Only its place in the list can still be changed.
    if (!choice.exists) {
        MenuItem finder = menuRow("Show in Folder", IconDrawing::navFinder(), {});
        finder.isEnabled = false;
        finder.tooltip = QStringLiteral("The folder is missing");
        out.emplace_back(std::move(finder));
        MenuItem forget = menuRow("Remove from list", IconDrawing::trash(),
                                  whileAlive(*this, [choice](LibrarySettingsState& s) { s.removeFromList(choice); }));
        forget.role = MenuItem::Role::destructive;
        out.emplace_back(std::move(forget));
        return out;
    }
    if (!choice.isCurrent)
        out.emplace_back(menuRow("Open", IconDrawing::arrowRight(),
                                 whileAlive(*this, [choice](LibrarySettingsState& s) { s.openChoice(choice); })));
    out.emplace_back(menuRow("Rename", IconDrawing::rename(),
                             whileAlive(*this, [choice](LibrarySettingsState& s) { s.startRename(choice); })));
    MenuItem finder = menuRow("Show in Folder", IconDrawing::navFinder(),
                              whileAlive(*this, [choice](LibrarySettingsState& s) { s.revealInFinder(choice); }));
    // Showing the folder is offered for the open library alone; the others keep the entry visible
    // but disabled, with the reason as its tooltip.
    finder.isEnabled = choice.isCurrent;
    if (!choice.isCurrent) finder.tooltip = QStringLiteral("Switch to this library first");
    out.emplace_back(std::move(finder));
    if (choice.isCurrent)
        out.emplace_back(menuRow("Merge into this library", IconDrawing::databasePlus(),
                                 whileAlive(*this, [](LibrarySettingsState& s) { s.startMerge(); })));
    MenuItem remove = menuRow("Delete", IconDrawing::trash(),
                              whileAlive(*this, [choice](LibrarySettingsState& s) { s.startDelete(choice); }));
    remove.role = MenuItem::Role::destructive;
    // Both conditions must be clear: the last library can't be deleted, nor can the open one. A
    // library that is both gets the "keeps one library" tooltip, since switching away first would
    // not be possible.
    remove.isEnabled = !isOnly && !choice.isCurrent;
    if (isOnly)
        remove.tooltip = QStringLiteral("Roza always keeps one library");
    else if (choice.isCurrent)
        remove.tooltip = QStringLiteral("Switch to another library first");
    out.emplace_back(std::move(remove));
    return out;
}

// --- the shared services -------------------------------------------------------------------------

void LibrarySettingsState::toast(const std::string& text, ToastTone tone, std::optional<double> seconds) {
    if (!settings_) return;
    // Success and info go away by themselves after 2 seconds without a button. Other tones, quiet
    // included, stay 6 seconds and carry "Got it". A caller's own seconds replace only the time: a
    // success toast given 10 still has no button.
    const bool quietAction = tone == ToastTone::success || tone == ToastTone::info;
    const double shown = seconds.value_or(quietAction ? 2.0 : 6.0);
    settings_->toasts().show(text, tone, quietAction ? std::nullopt : std::optional<std::string>("Got it"), shown);
}

// The message text decides how an error is told. "cancelled" was the person's own choice and shows
// nothing, the stop messages show quietly, and the rest show as errors. The order matters, since
// the later branches would present a stop as a failure.
void LibrarySettingsState::reportError(const std::exception_ptr& error, const std::string& fallback) {
    const std::string message = error ? LibraryActionError::messageFor(error) : std::string();
    if (message == "cancelled") return;
    if (message == LibraryMove::kStoppedText) return toast(message, ToastTone::quiet);
    if (message == "Stopped.") return toast("Stopped. Nothing changed.", ToastTone::quiet);
    if (!settings_) return;
    // rfind with position 0 tests only the start of the message, so this matches the prefix
    // whatever name follows it.
    if (message.rfind("Roza isn't allowed to use ", 0) == 0) {
        // This desktop has no privacy settings to open: the notice only tells.
        settings_->toasts().show(message, ToastTone::error, std::string("Got it"), 12);
        return;
    }
    // An error without words of its own falls back to the caller's sentence, so the toast is not
    // left blank by an empty message.
    toast(message.empty() ? fallback : message, ToastTone::error, 10);
}

// True means the refusal has already been told and the caller just returns. Without a model it
// answers false, so a caller that needs the app must check app() itself.
bool LibrarySettingsState::refuseReadOnly() {
    AppModel* model = app();
    if (!model || model->canWriteLibrary()) return false;
    toast(kReadOnly, ToastTone::defaultTone);
    return true;
}

// Loads the prefs at each call instead of keeping a copy, so an edit made after a dialog starts
// from what is stored then. Empty when the settings or the app are gone.
std::optional<LibraryPrefs> LibrarySettingsState::readLibraryPrefs() const {
    if (!settings_ || !app()) return std::nullopt;
    return LibraryPrefs::load(app()->prefs()->url());
}

// Call this after a successful write: it brings the running app in line with the stored prefs,
// then bumps so that the list is read again.
void LibrarySettingsState::mirrorLibraryPrefs(const LibraryPrefs& prefs) {
    if (AppModel* model = app()) LibrarySwitcher::mirrorPrefs(prefs, *model);
    bump();
}

void LibrarySettingsState::confirm(const std::string& title, const std::string& message,
                                   const std::string& confirmLabel, std::function<void(bool)> answer) {
    Dialogs::ConfirmQuestion question;
    question.title = title;
    question.message = message;
    question.confirm = confirmLabel;
    question.cancel = "Cancel";
    Dialogs::confirm(question, window(), std::move(answer));
}

// Names are clipped before they are stored. The new list goes into the caller's prefs, which the
// caller then mirrors. On false the error has already been reported, so the caller must neither
// mirror nor report again.
bool LibrarySettingsState::writeLibraries(LibraryPrefs& prefs, JSONValue::Array list, const std::string& fallback) {
    try {
        prefs.setValue(PrefKeys::libraries, LibraryPrefs::clipLibraryNames(JSONValue::array(std::move(list))));
        return true;
    } catch (...) {
        reportError(std::current_exception(), fallback);
        return false;
    }
}

// --- the actions ---------------------------------------------------------------------------------

void LibrarySettingsState::openChoice(const LibraryChoice& choice) {
    // A refusal is told here, where the person is, as the other actions tell theirs.
    Held held(this);
    // Without a sidebar there is nothing to carry out the switch, and only the refresh below
    // happens.
    if (SidebarState* sidebar = SidebarState::current())
        LibrarySwitcher::choose(choice, *sidebar, [held](const std::exception_ptr& refusal) {
            if (held) held->reportError(refusal, "Couldn't open that library");
        });
    bump();
}

void LibrarySettingsState::revealInFinder(const LibraryChoice& choice) {
    OpenLink::showItems({filesLinkHome(choice.path).value_or(choice.path)}, nullptr);
}

// A choice marked isTodays is refused before the dialog opens, as it is for deleting and for
// removing from the list.
void LibrarySettingsState::startRename(const LibraryChoice& choice) {
    if (choice.isTodays) return toast(kReadOnly, ToastTone::defaultTone);
    if (refuseReadOnly()) return;
    auto box = std::make_shared<NameBox>(tidyBoardName(choice.name));
    Held held(this);
    presentRenameDialog(
        box,
        [held, choice](std::optional<std::string> answer) {
            if (held) held->rename(choice, answer);
        },
        window());
}

// Runs when the dialog is answered. No answer, a blank one or the unchanged name leaves everything
// alone: for a library called "Work", typing " Work " trims to "Work" and stops here. The prefs
// are read only now, not when the dialog opened.
void LibrarySettingsState::rename(const LibraryChoice& choice, const std::optional<std::string>& answer) {
    if (!answer) return;
    const std::string typed = trimmed(*answer);
    if (typed.empty() || typed == choice.name) return;
    std::optional<LibraryPrefs> prefs = readLibraryPrefs();
    if (!prefs) return;
    const std::string name = tidyBoardName(typed);
    // The list is stored before the model or the toast mention the new name, so a failed write
    // leaves the old name showing.
    if (!writeLibraries(*prefs,
                        LibraryChoices::renamed(LibraryChoices::librariesOf(prefs->data), choice.path.string(), name),
                        "Couldn't rename that library"))
        return;
    mirrorLibraryPrefs(*prefs);
    AppModel* model = app();
    // The open library takes the name when it is the one renamed, at the answer: a switch while the
    // dialog was up decides it, not the list it was asked from.
    if (model && model->library() && model->isOpen(choice.path))
        model->switchLibrary(KnownLibrary{name, model->library()->path, model->library()->channel});
    toast("Renamed to " + name, ToastTone::success);
}

// The switcher does the deleting and gets two callbacks: one puts its question over the settings
// window, the other handles the result. The entry leaves the list only after the folder was
// deleted without failure, so a failed delete keeps the library reachable.
void LibrarySettingsState::startDelete(const LibraryChoice& choice) {
    if (choice.isTodays) return toast(kReadOnly, ToastTone::defaultTone);
    if (refuseReadOnly()) return;
    AppModel* model = app();
    if (!model || !model->library()) return;
    Held held(this);
    const std::string name = tidyBoardName(choice.name);
    LibrarySwitcher::confirmDelete(
        choice, *model,
        [window = window()](const Dialogs::ConfirmQuestion& question, std::function<void(bool)> answered) {
            Dialogs::confirm(question, window, std::move(answered));
        },
        [held, choice, name](const std::exception_ptr& failure) {
            if (!held) return;
            if (failure) return held->reportError(failure, "Couldn't delete that library");
            held->removeFromList(choice);
            held->toast(name + " moved to Trash", ToastTone::success);
        });
}

// Edits the stored list and leaves the folder itself alone. It serves both a missing library's
// menu entry and the end of a delete, where the folder has already been dealt with.
void LibrarySettingsState::removeFromList(const LibraryChoice& choice) {
    if (choice.isTodays) return toast(kReadOnly, ToastTone::defaultTone);
    std::optional<LibraryPrefs> prefs = readLibraryPrefs();
    if (!prefs) return;
    if (writeLibraries(*prefs, LibraryChoices::without(LibraryChoices::librariesOf(prefs->data), choice.path.string()),
                       "Couldn't remove that library"))
        mirrorLibraryPrefs(*prefs);
}

void LibrarySettingsState::addLibrary() {
    // The loaded prefs are dropped here; the call only makes sure they can be had before the add
    // begins.
    if (!app() || refuseReadOnly() || !readLibraryPrefs()) return;
    // The switcher's add (the folder panel, what the folder holds, one write of both keys, the switch),
    // over the settings window and told in it.
    QPointer<SettingsModel> settings(settings_);
    LibrarySwitcher::Arrival arrival;
    arrival.window = [settings]() -> QWidget* { return settings ? settings->window() : nullptr; };
    // The settings may close while the add is still going on, and its notices then go to the
    // shared toasts.
    arrival.toasts = [settings]() -> Toasts& { return settings ? settings->toasts() : Toasts::shared(); };
    arrival.added = true;
    if (SidebarState* sidebar = SidebarState::current()) LibrarySwitcher::runAddLibrary(*sidebar, std::move(arrival));
}

// --- the jobs ------------------------------------------------------------------------------------

void LibrarySettingsState::stopJob() {
    // A second press does nothing while the first stop is under way. job_ is not cleared here: the
    // work ends in its own time, and the handler of its end clears it.
    if (!job_ || job_->stopping) return;
    Job stopping = *job_;
    stopping.stopping = true;
    const JobKind kind = stopping.kind;
    // Shown as stopping before the work is told to stop. Moves have their own cancel; merges and
    // restores both stop through ArchiveJob.
    publishJob(stopping);
    if (kind == JobKind::move)
        LibraryMove::cancel();
    else
        ArchiveJob::shared().stop();
}

// Thins out progress that may arrive for every file: the pace decides which reports reach the main
// thread. Whether done has reached total is passed along, so the pace can tell the last report
// from the others.
void LibrarySettingsState::reportProgress(const std::shared_ptr<JobPace>& pace, std::uint64_t done, std::uint64_t total,
                                          const std::string& name) {
    if (!pace->shouldShow(done >= total, wallSeconds())) return;
    Held held(this);
    MainActor::post([held, done, total, name] {
        if (held) held->applyProgress(done, total, name);
    });
}

// Progress posted before the end of a job can arrive after it, and without the job_ check it would
// bring a finished job back. Working on a copy of job_ keeps the fields not set here, such as
// stopping and place.
void LibrarySettingsState::applyProgress(std::uint64_t done, std::uint64_t total, const std::string& name) {
    if (!job_) return;
    Job job = *job_;
    job.done = done;
    job.total = total;
    job.name = name;
    job.started = true;
    // Set by the first progress only, so elapsed time counts from when the work began to advance
    // and leaves out the wait before it.
    if (!job.began) job.began = now();
    publishJob(job);
}

void LibrarySettingsState::showDownloads(std::int64_t downloaded, std::int64_t toDownload) {
    Held held(this);
    MainActor::post([held, downloaded, toDownload] {
        // Download counts belong to the time before the real work. Once progress has marked the
        // job as started, a late count is ignored.
        if (!held || !held->job_ || held->job_->started) return;
        Job job = *held->job_;
        job.downloaded = downloaded;
        job.toDownload = toDownload;
        held->publishJob(job);
    });
}

// Shared by merge and restore. The work runs on the pool and ends in either a summary or a caught
// exception, and both go to finishJob on the main thread. With retry set, a failure offers to run
// the same work again.
void LibrarySettingsState::runJob(JobKind kind, const KnownLibrary& library, bool retry, Work work,
                                  std::function<void(const Summary&)> finish) {
    if (!app()) return;
    // Checks the library the job writes to, which need not be the open one. A retry comes through
    // here too and is checked again.
    if (!canWriteLibrary(library, Channel::current().id)) return toast(kReadOnly, ToastTone::defaultTone);
    Job fresh;
    fresh.kind = kind;
    publishJob(fresh);
    // A new pace for each run, so a retry does not inherit the timing of the run before it.
    auto pace = std::make_shared<JobPace>();
    Held held(this);
    Progress progress = [held, pace](std::uint64_t done, std::uint64_t total, const std::string& name) {
        if (held) held->reportProgress(pace, done, total, name);
    };
    ThreadPool::userInitiated().async([held, progress, kind, library, retry, work, finish] {
        std::exception_ptr error;
        std::optional<Summary> summary;
        {
            // The journal lines of the job name the window, as its other edits do.
            Journal::AuthorScope author("window");
            try {
                summary = work(progress);
            } catch (...) {
                // The exception is carried to the main thread as a pointer, because it must not
                // leave the pool's task and toasts are shown from the main thread.
                error = std::current_exception();
            }
        }
        MainActor::post([held, error, summary, kind, library, retry, work, finish] {
            if (held) held->finishJob(error, summary, kind, library, retry, work, finish);
        });
    });
}

void LibrarySettingsState::finishJob(const std::exception_ptr& error, const std::optional<Summary>& summary,
                                     JobKind kind, const KnownLibrary& library, bool retry, Work work,
                                     std::function<void(const Summary&)> finish) {
    // The job is cleared before anything is told, so that a retry or a new job can start from the
    // notice. The library is reloaded after failures as well, since work that failed may have
    // changed something first.
    publishJob(std::nullopt);
    if (AppModel* model = app()) model->reloadLibrary();
    if (summary) return finish(*summary);
    const std::string words = error ? LibraryActionError::messageFor(error) : std::string();
    const std::string fallback = kind == JobKind::merge ? "Couldn't merge libraries" : "Couldn't read that backup";
    // A stop or a cancel gets no "Try again", even when retry is set. reportError then stays
    // silent for "cancelled" and shows a quiet notice for "Stopped.".
    if (!retry || words == "cancelled" || words == "Stopped.")
        return reportError(error ? error : std::make_exception_ptr(LibraryActionError("")), fallback);
    Held held(this);
    showRetry(words.empty() ? fallback : words, [held, kind, library, work, finish] {
        if (held) held->runJob(kind, library, true, work, finish);
    });
}

void LibrarySettingsState::showRetry(const std::string& words, std::function<void()> again) {
    if (!settings_) return;
    settings_->toasts().show(words, ToastTone::error, std::string("Try again"), 10, std::move(again));
}

// A library that is not the open one is called by its name. An empty result from the switcher
// means that "this library" is clear enough.
std::string LibrarySettingsState::libraryWords(const KnownLibrary& library) const {
    const std::string named = LibrarySwitcher::nameUnlessOpen(library, app());
    return named.empty() ? "this library" : named;
}

void LibrarySettingsState::startMerge() {
    if (job_ || !app() || refuseReadOnly()) return;
    AppModel* model = app();
    if (!model->library()) return;
    chooseAndMerge(*model->library());
}

// The target library is passed by value through every step, so the merge goes into the library it
// was started from even if another is opened meanwhile. The steps are: choose a folder, plan on
// the pool, ask on the main thread, then run the job.
void LibrarySettingsState::chooseAndMerge(const KnownLibrary& library) {
    Held held(this);
    chooseFolder("Choose the library to merge in", [held, library](std::optional<std::string> chosen) {
        if (!held || !chosen) return;
        const std::string source = *chosen;
        ThreadPool::userInitiated().async([held, source, library] {
            std::exception_ptr failure;
            LibraryArchive::MergePlan plan;
            try {
                plan = LibraryArchive::planMerge(source, library.path);
            } catch (...) {
                failure = std::current_exception();
            }
            MainActor::post([held, source, library, plan, failure] {
                if (!held) return;
                if (failure) return held->reportError(failure, "Couldn't merge libraries");
                // What the question calls new: 120 items with 20 duplicates make 100. If the plan
                // counted more duplicates than items, say 3 and 5, the result is 0 and not -2.
                const std::int64_t fresh = std::max<std::int64_t>(0, plan.items - plan.duplicates);
                const std::string message =
                    LibraryArchive::mergeQuestionText(fresh, plan.duplicates, lastComponent(source),
                                                      LibrarySwitcher::nameUnlessOpen(library, held->app()));
                const std::string question = "Merge into " + held->libraryWords(library) + "?";
                held->confirm(question, message, "Merge", [held, source, library](bool yes) {
                    if (!yes || !held) return;
                    held->runJob(
                        JobKind::merge, library, true,
                        [source, folder = library.path](const Progress& progress) {
                            return LibraryArchive::merge(
                                source, folder,
                                [progress](std::int64_t done, std::int64_t total, const std::string& title) {
                                    // Negative counts are raised to 0 before the cast, because -1
                                    // as an unsigned 64-bit number would become an enormous count.
                                    progress(std::uint64_t(std::max<std::int64_t>(0, done)),
                                             std::uint64_t(std::max<std::int64_t>(0, total)), title);
                                });
                        },
                        [held, library](const Summary& summary) {
                            if (held) held->finishMerge(library, summary);
                        });
                });
            });
        });
    });
}

// A stopped merge returns a summary instead of throwing, so it is told here and does not pass
// through reportError.
void LibrarySettingsState::finishMerge(const KnownLibrary& library, const Summary& summary) {
    if (summary.cancelled) return toast("Stopped. Nothing changed.", ToastTone::quiet);
    toast(LibraryArchive::mergeSummaryText(summary.added, summary.duplicates, summary.failed, summary.failedTitles,
                                           LibrarySwitcher::nameUnlessOpen(library, app())),
          ToastTone::success, 10);
}

void LibrarySettingsState::startMove() {
    if (job_ || !app() || refuseReadOnly()) return;
    std::optional<LibraryPrefs> prefs = readLibraryPrefs();
    AppModel* model = app();
    if (!prefs || !model->library()) return;
    const KnownLibrary library = *model->library();
    // A shared library is not moved, and this returns without a notice.
    if (libraryIsShared(library.path)) return;
    Held held(this);
    chooseFolder("Move library to\u2026", [held, prefs = *prefs, library](std::optional<std::string> chosen) {
        if (!held || !chosen) return;
        const std::string destination = *chosen;
        held->confirm("Move library to “" + lastComponent(destination) + "”?",
                      "Roza copies every file, checks them, then switches over. The old folder stays until you "
                      "delete it.",
                      "Move library", [held, destination, prefs, library](bool yes) {
                          if (yes && held) held->beginMove(destination, prefs, library);
                      });
    });
}

// Checked again here because the folder panel and the question leave time for a switch or another
// job, and "Try again" comes back through this method too. Comparing folders, not names, decides
// whether the library is still the open one.
void LibrarySettingsState::beginMove(const std::string& destination, const LibraryPrefs& prefs,
                                     const KnownLibrary& library) {
    if (job_ || !app()) return;
    AppModel* model = app();
    if (!model->library() || !LibraryMove::isSameFolder(model->library()->path, library.path))
        return toast("Switch to this library first", ToastTone::defaultTone);
    runMove(destination, prefs, library);
}

// Has its own path beside runJob because a move ends with a new folder and changed prefs, not a
// summary. The place is classified on the pool first, so the job already carries it when it is
// first shown.
void LibrarySettingsState::runMove(const std::string& destination, LibraryPrefs prefs, const KnownLibrary& library) {
    Held held(this);
    ThreadPool::userInitiated().async([held, destination, prefs, library]() mutable {
        const std::optional<CloudPlace> place = CloudPlace::classify(library.path, Places::home());
        MainActor::post([held, destination, prefs, library, place]() mutable {
            // Classifying took a trip through the pool, and another job may have started
            // meanwhile. This check and publishJob run in the same main-thread step, so nothing
            // slips in between them.
            if (!held || held->job_) return;
            Job job;
            job.kind = JobKind::move;
            job.place = place;
            held->publishJob(job);
            auto pace = std::make_shared<JobPace>();
            // The task is mutable so that the move works with its own copy of the prefs. That
            // copy, as the move left it, is what gets mirrored and used for the switch below.
            ThreadPool::userInitiated().async([held, destination, prefs, library, pace]() mutable {
                std::exception_ptr failure;
                std::string moved;
                try {
                    std::optional<fs::path> open = library.path;
                    moved = LibraryMove::run(
                        library.path, fs::path(destination), open, prefs,
                        [held](int done, int total) {
                            if (held) held->showDownloads(done, total);
                        },
                        [held, pace](std::uint64_t done, std::uint64_t total, const std::string& relative) {
                            if (held) held->reportProgress(pace, done, total, relative);
                        });
                } catch (...) {
                    failure = std::current_exception();
                }
                MainActor::post([held, destination, prefs, library, failure, moved] {
                    if (!held) return;
                    held->publishJob(std::nullopt);
                    if (!failure) {
                        held->mirrorLibraryPrefs(prefs);
                        AppModel* model = held->app();
                        // Moved while another library is open, the notice names the one that moved.
                        const std::string named = LibrarySwitcher::nameUnlessOpen(library, model);
                        // The window follows the library to its new folder only if the old folder
                        // is still the one open. If the person has switched elsewhere, that
                        // library stays open and only the notice tells of the move.
                        if (model && model->library() &&
                            LibraryMove::isSameFolder(model->library()->path, library.path))
                            model->switchLibrary(KnownLibrary::forPath(library, moved, prefs.data));
                        held->toast((named.empty() ? std::string("Library") : named) +
                                        " moved. You can delete the old folder.",
                                    ToastTone::success, 10);
                        return;
                    }
                    const std::string words = LibraryActionError::messageFor(failure);
                    // Only these two failures offer "Try again", the second recognised by how its
                    // message starts. The retry goes through beginMove, so the open library and
                    // the running job are checked afresh; other failures are just reported.
                    if (words == LibraryMove::kChangedText || words.rfind("Some pictures are still only in ", 0) == 0)
                        return held->showRetry(words, [held, destination, prefs, library] {
                            if (held) held->beginMove(destination, prefs, library);
                        });
                    held->reportError(failure, "Couldn't move that library");
                });
            });
        });
    });
}

// Without a named library the open one is meant and its write check applies. A named one is
// checked itself, since whether the open library can be written says nothing about it.
void LibrarySettingsState::startCloudRestore(const Path& backup, const std::optional<std::string>& day,
                                             const std::string& label, std::optional<KnownLibrary> into) {
    if (job_ || !app()) return;
    if (!into) {
        if (refuseReadOnly()) return;
        into = app()->library();
    } else if (!canWriteLibrary(into, Channel::current().id)) {
        return toast(kReadOnly, ToastTone::defaultTone);
    }
    // Still empty when no library was named and none is open.
    if (!into) return;
    // The backup is restored into this library, whichever is open when the question is answered.
    confirmRestore(backup, label, day, *into);
}

void LibrarySettingsState::confirmRestore(const Path& backup, const std::string& label,
                                          const std::optional<std::string>& day, const KnownLibrary& library) {
    Held held(this);
    // The backup's folder is looked into first: one the system keeps this program out of is named, and
    // nothing is asked.
    CloudBackupState::shared().allowPlace(backup, [held, backup, label, day, library](bool allowed) {
        if (allowed && held) held->askToRestore(backup, label, day, library);
    });
}

void LibrarySettingsState::askToRestore(const Path& backup, const std::string& label,
                                        const std::optional<std::string>& day, const KnownLibrary& library) {
    Held held(this);
    confirm("Restore " + label + "?",
            "Everything in it is added to " + libraryWords(library) + ". Nothing " +
                std::string(LibraryArchive::placeWord(LibrarySwitcher::nameUnlessOpen(library, app()))) +
                " is replaced.",
            "Restore", [held, backup, day, library](bool yes) {
                if (!yes || !held || !held->app()) return;
                // Runs with retry off, so a failed restore is reported without "Try again". The
                // library is the one named in the question, not whichever is open at the answer.
                held->runJob(
                    JobKind::cloudRestore, library, false,
                    [backup, day, folder = library.path](const Progress& progress) {
                        return CloudBackup::restore(
                            backup, day, folder,
                            [progress](std::int64_t done, std::int64_t total, const std::string& title) {
                                progress(std::uint64_t(std::max<std::int64_t>(0, done)),
                                         std::uint64_t(std::max<std::int64_t>(0, total)), title);
                            });
                    },
                    [held, library](const Summary& summary) {
                        if (held) held->finishRestore(library, summary);
                    });
            });
}

// Items that could not be read do not make the restore throw; they arrive as counts in the
// summary. They go to the backup log, to the outcome kept for this folder and to the toast, which
// turns to the error tone as soon as one failed.
void LibrarySettingsState::finishRestore(const KnownLibrary& library, const Summary& summary) {
    if (summary.cancelled) return toast("Stopped. Nothing changed.", ToastTone::quiet);
    const std::string words =
        LibraryArchive::restoreSummaryText(summary.added, summary.duplicates, summary.failed, summary.failedTitles);
    if (summary.failed > 0) {
        std::string titles;
        // Joined with a bar between titles and none in front: "A" and "B" become "A | B".
        for (const std::string& title : summary.failedTitles) titles += (titles.empty() ? "" : " | ") + title;
        backupError("restore: couldn't read " + titles);
    }
    if (lastCloudRestore_.set(library.path, RestoreOutcome{words, summary.failed > 0})) emit changed();
    // The card shows the outcome under the library's own card; the toast, which shows over whichever
    // library is open, names the library restored into when that is another one.
    const std::string named = LibrarySwitcher::nameUnlessOpen(library, app());
    toast(named.empty() ? words
                        : LibraryArchive::restoreSummaryText(summary.added, summary.duplicates, summary.failed,
                                                             summary.failedTitles, named),
          summary.failed > 0 ? ToastTone::error : ToastTone::success, 10);
}

} // namespace roza
