/*
 * Carries a drop, or files chosen in a panel, through to a saved library item and a toast. A drop
 * that holds a board address goes to the board import hook; the rest is saved on a thread of its
 * own, and the answer comes back to the main thread for toasts, reload and showing the item. Saves
 * held back as repeats take another path: the notice handler groups them by library on the saving
 * thread, then queues them on the main thread, where one question is asked at a time. The library
 * root is fixed when a save starts, so a later switch does not redirect it.
 */
#include "UI/Drag/WindowDrop.h"

#include "base/MainActor.h"
#include "base/Text.h"
#include "boards/BoardSources.h"
#include "kit/design/IconDrawing.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/MainWindowSlot.h"
#include "library/LibraryReading.h"
#include "library/Manifest.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/BoardImport/plain/AddLink.h"
#include "UI/Drag/DropToasts.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace roza::WindowDrop {

namespace {

constexpr const char* kReadOnly = "Read-only in Roza. Your library is safe.";

using DropToasts::Tone;

void toast(const std::string& text, Tone tone, std::optional<std::string> actionTitle = std::nullopt,
           std::function<void()> action = {}) {
    DropToasts::show(text, tone, std::move(actionTitle), std::move(action));
}

// An empty path or a file Qt cannot decode gives no picture, and the question is then asked
// without it.
std::optional<QImage> pictureAt(const std::string& path) {
    if (path.empty()) return std::nullopt;
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return std::nullopt;
    return image;
}

// --- the settling of repeats --------------------------------------------------------------------------

struct Settling {
    // Only the first three repeats, for the question to show; `tokens` holds them all. Five
    // repeats give three pairs and five tokens, and the one answer settles all five.
    std::vector<RepeatSavePair> pairs;
    std::vector<std::string> tokens;
    fs::path root;
    QPointer<AppModel> model;
    // A null `model` alone cannot tell a model that was never given from one destroyed since;
    // `settle` treats the two differently.
    bool hasModel = false;
};

// One question at a time; repeats reported while one is open wait their turn.
struct RepeatDesk {
    std::deque<Settling> waiting;
    // True from the moment a settling leaves the queue until its answer comes.
    bool asking = false;
    std::set<std::string> offered; // every token ever settled here, so that no save is settled twice
};

// There is no lock here, so whatever reaches the desk must run on the main thread.
RepeatDesk& desk() {
    static RepeatDesk instance;
    return instance;
}

void askNext();

// Carries out one answer off the main thread. The choice becomes a flag, true for replace and
// false for anything else, and the number of entries `discardPending` returns is the count
// announced.
void settle(Settling settling, RepeatSaveChoice choice) {
    std::thread([settling = std::move(settling), choice] {
        std::size_t count = 0;
        try {
            count = Importer(settling.root).discardPending(settling.tokens, choice == RepeatSaveChoice::replace).size();
        } catch (const std::exception&) {
            count = 0; // a failed settling shows nothing
        }
        MainActor::post([model = settling.model, hasModel = settling.hasModel, count] {
            // A model that was given but is gone ends the matter silently. Without one from the
            // start, null is passed on and `announceReplaced` reloads by command.
            if (hasModel && !model) return;
            announceReplaced(count, model.data());
        });
    }).detach();
}

// Takes the oldest waiting settling unless a question is open. It is called both when repeats are
// queued and after each answer, which is how the queue empties.
void askNext() {
    RepeatDesk& state = desk();
    if (state.asking || state.waiting.empty()) return;
    state.asking = true;
    auto settling = std::make_shared<Settling>(std::move(state.waiting.front()));
    state.waiting.pop_front();
    // Shared by all copies of `answer`, so only the first call counts. A second would settle
    // tokens already moved away and open another question too early.
    auto answered = std::make_shared<bool>(false);
    auto answer = [settling, answered](RepeatSaveChoice choice) {
        if (*answered) return;
        *answered = true;
        settle(std::move(*settling), choice);
        // Must be cleared before `askNext`, which returns at once while a question is marked open.
        desk().asking = false;
        askNext();
    };
    // A hook that is set takes the question in place of the dialog. It has to call `answer` in the
    // end, or the desk stays busy and later repeats are not asked about.
    if (hooks().askRepeatSave) {
        hooks().askRepeatSave(settling->pairs, answer);
        return;
    }
    // With no window to show it in, the dialog answers keep at once: the library keeps what it has.
    Dialogs::repeatSave(settling->pairs, hooks().mainWindow ? hooks().mainWindow() : MainWindowSlot::window(), answer);
}

struct NoticeHits {
    fs::path root;
    std::vector<DuplicateHit> hits;
};

// Turns a notice into hits grouped by library root, groups in order of first appearance. A
// duplicates notice brings its hits; a follow-up brings tokens only, and their hits are rebuilt
// from the pending saves and the library's list. Other kinds give no groups. Tokens a, b, c with
// roots X, Y, X give X with a and c, then Y with b.
std::vector<NoticeHits> groupedHitsOfNotice(const Importer::Notice& notice) {
    std::vector<std::string> tokens;
    std::map<std::string, DuplicateHit> given;
    if (notice.kind == Importer::Notice::Kind::duplicates) {
        for (const auto& hit : notice.duplicates) {
            tokens.push_back(hit.token);
            given.emplace(hit.token, hit);
        }
    } else if (notice.kind == Importer::Notice::Kind::followUp) {
        tokens = notice.pendingIds;
    }
    std::vector<NoticeHits> groups;
    // The list as the library's own reading has it (bounded, never through a link leading out), and
    // usually its remembered reading: the save that tells this holds the library line meanwhile.
    std::map<std::string, std::shared_ptr<const Manifest>> lists;
    for (const auto& token : tokens) {
        std::optional<PendingSave> save;
        {
            PendingSaves& pending = PendingSaves::shared();
            // The entry is copied out and the lock released at the end of this block, so the list
            // below is read without holding up other users of the pending saves.
            std::lock_guard lock(pending.lock);
            if (auto it = pending.saves.find(token); it != pending.saves.end()) save = it->second;
        }
        if (!save || save->root.empty()) continue; // settled already
        const fs::path root = save->root;
        DuplicateHit hit;
        if (auto it = given.find(token); it != given.end()) {
            hit = it->second;
        } else {
            // Each root's list is fetched once per notice, and only when a token came without its
            // hit.
            std::shared_ptr<const Manifest>& list = lists[save->root];
            if (!list) list = LibraryReading::sharedList(root);
            const Manifest& manifest = *list;
            const auto existing = std::find_if(manifest.items.begin(), manifest.items.end(),
                                               [&](const LibraryItem& item) { return item.id == save->existingId; });
            std::optional<std::string> incoming;
            if (save->staged) incoming = (root / *save->staged).string();
            // The null pointer stands for no existing item: either the list no longer has it, or
            // the save names none. The test for an empty id keeps an item with an empty id from
            // passing as a match.
            hit = Importer::duplicateHit(
                token, save->title.value_or(""),
                existing == manifest.items.end() || save->existingId.empty() ? nullptr : &*existing, root, incoming);
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const NoticeHits& g) { return g.root == root; });
        // Growing the vector invalidates the old iterator, so the new group's place is taken from
        // `insert`.
        if (group == groups.end()) group = groups.insert(groups.end(), NoticeHits{root, {}});
        group->hits.push_back(std::move(hit));
    }
    return groups;
}

// The sink that was in force before ours, kept so that `removeNoticeHandler` can put it back.
Importer::NoticeSink& replacedSink() {
    static Importer::NoticeSink sink;
    return sink;
}

// Kept apart from the sink because the one replaced may itself be empty, which would look like no
// installation.
bool& handlerInstalled() {
    static bool installed = false;
    return installed;
}

} // namespace

// Made at the first call with the board recogniser filled in. The functions here test a hook
// before calling it, so an unset one just leaves its step out.
Hooks& hooks() {
    static Hooks instance = [] {
        Hooks made;
        // A board address is recognised here, offline; its import is the board import's to start.
        made.boardSourceFromText = [](std::string_view text) -> std::optional<std::string> {
            if (auto source = BoardSource::fromText(text)) return source->url;
            return std::nullopt;
        };
        return made;
    }();
    return instance;
}

// The gate before a save. Without write access or an open library it sets the model's last error
// and gives no path, and the callers then stop.
std::optional<fs::path> writableRoot(AppModel& model) {
    if (model.canWriteLibrary() && model.library()) return model.library()->path;
    model.setLastError(std::string(kReadOnly));
    return std::nullopt;
}

// Gives the first dragged address that is recognised as a board. Files rule it out. So does a
// picture source that is not among the dragged addresses, as the drag then carries more than its
// link: with addresses {A}, sources {A} go on to the test of A, while sources {A, B} give none and
// leave the drop to the ordinary save.
std::optional<std::string> boardSourceInDrop(const DropSnapshot& snapshot) {
    const DropRead& read = snapshot.read;
    if (!read.paths.empty()) return std::nullopt;
    for (const auto& address : DropImporter::pictureSources(read.html.value_or(""), read.uris))
        if (std::find(read.uris.begin(), read.uris.end(), address) == read.uris.end()) return std::nullopt;
    if (!hooks().boardSourceFromText) return std::nullopt;
    for (const auto& uri : read.uris)
        if (auto source = hooks().boardSourceFromText(uri)) return source;
    return std::nullopt;
}

std::string shownBoardName(const std::string& board) { return LinkSave::shownBoard(board); }

// The returned pointer is null even when it holds something: only its deleter matters, and it
// removes the folder when the last copy goes. Keep it, do not test it. The name test limits
// removal to drag folders: "/tmp/roza-drag-7/dragged-image.png" gives up "/tmp/roza-drag-7", while
// a picture in any other folder is left alone.
std::shared_ptr<void> holdDragFolder(const std::optional<std::string>& imagePath) {
    if (!imagePath) return nullptr;
    const fs::path folder = fs::path(*imagePath).parent_path();
    if (!folder.filename().string().starts_with("roza-drag-")) return nullptr;
    return std::shared_ptr<void>(nullptr, [folder](void*) {
        // With an error code `remove_all` reports failure without throwing, which matters inside a
        // deleter.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
}

// Each call starts its own detached thread, so two saves may overlap and answer in either order.
// An exception leaving a thread would end the program, so it is caught and carried across: the
// answer gets a result or an exception, not both.
void saveInBackground(std::function<DropImporter::Result()> save,
                      std::function<void(std::optional<DropImporter::Result>, std::exception_ptr)> answer) {
    std::thread([save = std::move(save), answer = std::move(answer)]() mutable {
        std::optional<DropImporter::Result> result;
        std::exception_ptr error;
        try {
            result = save();
        } catch (...) {
            error = std::current_exception();
        }
        MainActor::post([answer = std::move(answer), result = std::move(result), error]() mutable {
            answer(std::move(result), error);
        });
    }).detach();
}

// The importer, drop and board move into the closure, so the save owns what it reads after the
// caller has returned.
void saveInBackground(DropImporter importer, DropSnapshot snapshot, std::optional<std::string> board,
                      std::function<void(std::optional<DropImporter::Result>, std::exception_ptr)> answer) {
    saveInBackground([importer = std::move(importer), snapshot = std::move(snapshot),
                      board = std::move(board)] { return importer.save(snapshot, board); },
                     std::move(answer));
}

namespace {

// The save of a window drop into the library at `root`, taken when the drop came: its notice, its
// Undo and its "Try again" stay with that library, whichever is open when they come.
void saveWindowDrop(DropSnapshot snapshot, fs::path root, std::optional<std::string> board, AppModel& model) {
    // Settled once, because it picks the progress words and time limit, the failure text and how
    // the result is announced.
    const bool files = !snapshot.read.paths.empty();
    auto endProgress = files ? DropToasts::progress("Importing…", 120) : DropToasts::progress("Saving…", 60);
    // Copies go into the answer and on into the "Try again" action, so the dragged picture
    // outlasts the save and is still there for a retry.
    auto folder = holdDragFolder(snapshot.imagePath);
    QPointer<AppModel> watched(&model);
    saveInBackground(DropImporter(root), snapshot, board,
                     [snapshot, root, board, watched, files, endProgress,
                      folder](std::optional<DropImporter::Result> result, std::exception_ptr error) {
                         // Comes before the model is checked, so the progress toast ends even when
                         // the model is gone.
                         endProgress();
                         if (!watched) return;
                         AppModel& model = *watched;
                         if (error || !result) {
                             toast(files ? "Couldn't import those files" : "Couldn't save that drop", Tone::error,
                                   "Try again", [snapshot, root, board, watched, folder] {
                                       if (watched) saveWindowDrop(snapshot, root, board, *watched);
                                   });
                             return;
                         }
                         if (files) {
                             announceFiles(*result);
                             // The grid shows the new items at once.
                             if (result->outcome.savedCase()) model.reloadLibrary();
                             return;
                         }
                         if (const auto* nothing = result->outcome.nothingCase()) {
                             toast(nothing->text, Tone::error, "Got it");
                         } else if (const auto* saved = result->outcome.savedCase()) {
                             model.reloadLibrary();
                             // Of several saved items only the last is shown.
                             if (!saved->items.empty() && hooks().showSaved)
                                 hooks().showSaved(saved->items.back(), root);
                         }
                         // A duplicate was reported to the notice handler by the save that held it back.
                     });
}

// The save of a drop on a board row into the library at `root`, as saveWindowDrop.
void saveBoardDrop(DropSnapshot snapshot, std::string board, fs::path root, AppModel& model) {
    auto endProgress = DropToasts::progress("Saving…", 60);
    // The save uses `board` as given; this form is for the toasts alone.
    const std::string shown = shownBoardName(board);
    auto folder = holdDragFolder(snapshot.imagePath);
    QPointer<AppModel> watched(&model);
    saveInBackground(DropImporter(root), snapshot, board,
                     [snapshot, board, shown, watched, endProgress, folder,
                      root](std::optional<DropImporter::Result> result, std::exception_ptr error) {
                         endProgress();
                         if (!watched) return;
                         AppModel& model = *watched;
                         // Shared by a thrown error, a drop that saved nothing and a save with an
                         // empty item list; each offers the same drop again for the same board and
                         // library.
                         const auto failed = [&] {
                             toast("Couldn't save that drop", Tone::error, "Try again",
                                   [snapshot, board, root, watched, folder] {
                                       if (watched) saveBoardDrop(snapshot, board, root, *watched);
                                   });
                         };
                         // Unlike a window drop, one that saved nothing counts as a failure here
                         // and can be retried.
                         if (error || !result || result->outcome.nothingCase()) return failed();
                         if (result->outcome.duplicateCase()) {
                             toast("Already in your library", Tone::success);
                             return; // the notice handler asks about the repeats
                         }
                         // Failure, nothing and duplicate have returned above, so what is left is
                         // taken as saved and dereferenced untested. A new kind of outcome needs
                         // its own branch before this line.
                         const auto& items = result->outcome.savedCase()->items;
                         if (items.empty())
                             failed();
                         else if (items.size() == 1)
                             toast("Saved to " + shown, Tone::success);
                         else
                             toast("Saved " + std::to_string(items.size()) + " to " + shown, Tone::success);
                         model.reloadLibrary();
                         if (!items.empty() && hooks().showSaved) hooks().showSaved(items.back(), root);
                     });
}

} // namespace

// The board address is looked for before write access, so a board import is handed on even when
// the library is read-only.
void importDrop(DropSnapshot snapshot, AppModel& model) {
    if (const auto source = boardSourceInDrop(snapshot)) {
        if (hooks().importBoards) hooks().importBoards({*source}, std::nullopt);
        return;
    }
    const auto root = writableRoot(model);
    if (!root) return;
    std::optional<std::string> board;
    // The open board receives the drop only when it is not of files: files dropped while a board
    // shows are saved without one.
    if (snapshot.read.paths.empty() && model.route().kind() == Route::Case::board) board = model.route().name();
    saveWindowDrop(std::move(snapshot), *root, std::move(board), model);
}

// Keeps the order of `importDrop`, but the row's board goes with either path, to the import hook
// or to the save, and files are put into it too.
void importToBoard(DropSnapshot snapshot, std::string board, AppModel& model) {
    if (const auto source = boardSourceInDrop(snapshot)) {
        if (hooks().importBoards) hooks().importBoards({*source}, board);
        return;
    }
    const auto root = writableRoot(model);
    if (!root) return;
    saveBoardDrop(std::move(snapshot), std::move(board), *root, model);
}

// One result can be both saved and skipped. Two files saved, one still converting, and a third
// skipped give three toasts.
void announceFiles(const DropImporter::Result& result) {
    if (const auto* saved = result.outcome.savedCase()) {
        toast(savedFilesText(saved->items), Tone::success);
        if (std::any_of(saved->items.begin(), saved->items.end(),
                        [](const LibraryItem& item) { return item.converting; }))
            toast("Converting video…", Tone::info);
    }
    if (!result.skipped.empty()) toast(dropFailureText(result.skipped), Tone::error, "Got it");
}

// Queues a question for the hits that have an existing item and discards the strays, which have
// none to compare with. Main thread only. A token passes once in the life of the program, so the
// same hits reported by two notices are asked about once.
void offerRepeatSave(const std::vector<DuplicateHit>& hits, const fs::path& root, AppModel* model) {
    RepeatDesk& state = desk();
    std::vector<DuplicateHit> repeats;
    std::vector<std::string> strays;
    for (const auto& hit : hits) {
        if (!state.offered.insert(hit.token).second) continue; // settled or being settled already
        if (hit.existingId.empty())
            strays.push_back(hit.token);
        else
            repeats.push_back(hit);
    }
    if (!strays.empty()) {
        try {
            // The flag is the one `settle` passes for keep. This runs on the calling thread,
            // before any question is queued.
            Importer(root).discardPending(strays, false);
        } catch (const std::exception&) {
            // Strays that cannot be discarded stay in pending/ for the next start's sweep.
        }
    }
    if (repeats.empty()) return;
    Settling settling;
    settling.root = root;
    settling.model = model;
    settling.hasModel = model != nullptr;
    for (std::size_t i = 0; i < repeats.size(); ++i) {
        if (i < 3) settling.pairs.push_back(repeatSavePair(repeats[i]));
        settling.tokens.push_back(repeats[i].token);
    }
    state.waiting.push_back(std::move(settling));
    // Does nothing while a question is open; the answer to that one brings this settling up.
    askNext();
}

// Decodes both pictures on the calling thread, taking the existing item's thumbnail when there is
// one and its file otherwise.
RepeatSavePair repeatSavePair(const DuplicateHit& hit) {
    RepeatSavePair pair;
    pair.saved = pictureAt(hit.existingThumbPath.value_or(hit.existingFilePath));
    if (hit.incomingPath) pair.new_ = pictureAt(*hit.incomingPath);
    // Zero means no known time, so the pair goes without a date. Other values are milliseconds
    // since the epoch: 60000 is one minute after it.
    if (hit.existingAddedAt != 0)
        pair.savedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(hit.existingAddedAt));
    // Any kind other than video or link gets the picture icon.
    pair.kindIcon = hit.existingKind == "video"  ? IconDrawing::video()
                    : hit.existingKind == "link" ? IconDrawing::link()
                                                 : IconDrawing::image();
    return pair;
}

// A count of zero, which a failed settling also gives, neither reloads nor shows a toast.
void announceReplaced(std::size_t count, AppModel* model) {
    if (count == 0) return;
    if (model)
        model->reloadLibrary();
    else
        Command::perform(Command::reload);
    toast(count == 1 ? std::string("Replaced") : "Replaced " + std::to_string(count), Tone::success);
}

// Flattens the groups, so hits of one library stand together and may leave the notice's order: a,
// b, c with roots X, Y, X come out as a, c, b.
std::vector<DuplicateHit> hitsOfNotice(const Importer::Notice& notice) {
    std::vector<DuplicateHit> hits;
    for (auto& group : groupedHitsOfNotice(notice))
        for (auto& hit : group.hits) hits.push_back(std::move(hit));
    return hits;
}

void installNoticeHandler(AppModel& model) {
    QPointer<AppModel> watched(&model);
    auto previous = Importer::setOnNotice([watched](const Importer::Notice& notice) {
        if (notice.kind == Importer::Notice::Kind::liveItems) return;
        // Told on the saving thread, under the library line: the held-back saves are read now and
        // the question asked on the main thread.
        auto groups = groupedHitsOfNotice(notice);
        if (groups.empty()) return;
        MainActor::post([watched, groups = std::move(groups)] {
            for (const auto& group : groups) {
                AppModel* model = watched.data();
                // Decided on the main thread, when the question is queued: the model goes along
                // only if its open library is the one the repeats belong to.
                const bool ours = model && model->library() && model->library()->path == group.root;
                offerRepeatSave(group.hits, group.root, ours ? model : nullptr);
            }
        });
    });
    // Only the first installation keeps the previous sink. On a second one the previous sink is
    // our own handler, and keeping it would make removal put that back.
    if (!handlerInstalled()) replacedSink() = std::move(previous);
    handlerInstalled() = true;
}

// Puts the earlier sink back and clears the copy, so that a later installation starts afresh.
// Without an installation it changes nothing.
void removeNoticeHandler() {
    if (!handlerInstalled()) return;
    Importer::setOnNotice(std::move(replacedSink()));
    replacedSink() = {};
    handlerInstalled() = false;
}

void chooseFiles(AppModel& model) {
    // The library is the one open when the panel is asked for: files chosen after a switch from
    // Settings still go there.
    const auto root = writableRoot(model);
    if (!root) return;
    QWidget* window = hooks().mainWindow ? hooks().mainWindow() : MainWindowSlot::window();
    // A hidden window is not used as parent; the panel then stands alone, and closing it is what
    // deletes it.
    auto* dialog = new QFileDialog(window && window->isVisible() ? window : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Choose pictures, videos or other files to add"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (window && window->isVisible()) dialog->setWindowModality(Qt::WindowModal);
    QPointer<AppModel> watched(&model);
    // The panel is still open when this function returns, so the closure holds its own copy of the
    // root and only watches the model. With the dialog as context, the connection ends when the
    // dialog does.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [watched, root = *root](const QStringList& chosen) {
        if (!watched || chosen.isEmpty()) return;
        std::vector<std::string> paths;
        for (const QString& path : chosen) paths.push_back(path.toStdString());
        saveWindowDrop(DropSnapshot::ofFiles(std::move(paths)), root, std::nullopt, *watched);
    });
    dialog->open();
}

} // namespace roza::WindowDrop

namespace roza {

void DropImporter::chooseFiles(AppModel& model) { WindowDrop::chooseFiles(model); }

} // namespace roza
