#pragma once

// The one model of the main window: the library it shows and its current reading, the route, the
// picks, the search text, the view, the panels, and the bookkeeping of reloading the library. Every
// change of a published field is announced through `changed`. Main thread only; the rules it applies
// are the plain functions of the app folder (routes, view state, chips, search results, publication).

#include "library/KnownLibrary.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"
#include "library/ShownItems.h"
#include "model/BoardCanvasLink.h"
#include "model/plain/LibraryEdits.h"
#include "model/plain/LibraryViewState.h"
#include "model/plain/PreparedReading.h"
#include "model/plain/ReadingPublication.h"
#include "model/plain/Route.h"
#include "model/plain/SearchChip.h"
#include "prefs/Command.h"
#include "UI/Grid/plain/GridLayout.h"
#include "UI/Sidebar/plain/SidebarRules.h"
#include "updates/Updater.h"

#include <QObject>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace roza {

class Prefs;
class SearchSettledCue;

// The note shown while a library is slow to open.
struct LibraryOpening {
    std::string id;                   // fresh each time the note is shown
    std::string name;                 // the library's name
    std::optional<std::string> cloud; // the cloud service keeping its folder, in the user's words
    bool canGoBack = false;           // there is another library to return to
    bool stalled = false;             // the opening has taken long
    bool operator==(const LibraryOpening&) const = default;

    // The note's words (made with the note, in UI/Grid/OpeningNote.cpp): "<name> hasn't arrived"
    // when stalled, else "Opening <name>…"; and the line saying where the list comes from, or why it
    // has not come.
    std::string title() const;
    std::string line() const;
};

class AppModel : public QObject {
    Q_OBJECT
public:
    // The published fields.
    enum class Field {
        library,
        reading,
        readMilliseconds,
        opening,
        lastError,
        route,
        selection,
        query,
        focusedItem,
        view,
        recentIds,
        sidebarCollapsed,
        sidebarWidth,
        inspectorOpen,
        inspectorWidth,
        hiddenTop,
        fullScreen,
        menuBarDrop,
        boardCanvas
    };
    Q_ENUM(Field)

    static constexpr std::size_t kRecentKept = 50;

    // The sidebar's counts of a reading: everything, the items on no board, and each board.
    using Counts = SidebarRules::Counts;
    // The counts of these items: live pictures, videos and links.
    static Counts countsOf(const ItemList& items);

    // How the grid lays out the current view.
    struct GridArrangement {
        LibrarySort sort = LibrarySort::newest;
        bool uniform = false;
        int cols = 0;
        bool operator==(const GridArrangement&) const = default;
    };

    // The waits of the disk watch and of the opening note; checks shorten them.
    struct Timings {
        std::chrono::milliseconds look{5000};
        // How much later than `look` a look may come, riding on another timer's wake to save energy.
        std::chrono::milliseconds lookTolerance{833};
        std::chrono::milliseconds openingNote{1000};
        std::chrono::milliseconds openingStall{60000};
        // How long a change of the list waits for the next before its save is written, and the
        // longest a run of changes that keep coming is held: those in it are written as one.
        std::chrono::milliseconds listQuiet{250};
        std::chrono::milliseconds listLongest{1500};
    };
    static Timings timings;

    // Builds the model over the window's preferences, reading the saved panels, view and recent items.
    explicit AppModel(std::shared_ptr<Prefs> prefs);
    ~AppModel() override;

    // The window's preferences store.
    const std::shared_ptr<Prefs>& prefs() const { return prefs_; }

    // --- the library and its reading ---------------------------------------------------------------
    const std::optional<KnownLibrary>& library() const { return library_; }
    void setLibrary(std::optional<KnownLibrary> library);
    const std::optional<LibraryReading>& reading() const { return reading_; }
    // Sets the reading and empties the search index kept for the one before.
    void setReading(std::optional<LibraryReading> reading);
    std::optional<std::int64_t> readMilliseconds() const { return readMilliseconds_; }
    const ItemList& items() const;
    std::vector<std::string> tags() const;
    std::vector<std::string> folders() const;
    // The sidebar counts of the current reading, worked out once per reading.
    const Counts& counts();
    // The card shapes and layout room a first reading was given off the main thread, for the grid to
    // take once (it makes again the runs of a list changed since).
    std::optional<FirstGrid> takeFirstGrid() { return std::exchange(firstGrid_, std::nullopt); }
    bool firstGridWaiting() const { return firstGrid_.has_value(); }
    // The locale the search index sorts names by (Collator::userLocale).
    static std::string searchLanguage();

    // Renews the reading of the current library off the main thread (taking over the launch-time read
    // when nothing is shown yet) and publishes it when it may still be shown. Returns at once.
    void reloadLibrary();
    // Called before every reload's read, on the reading thread (checks hold a read back with it); one
    // that throws fails the read, as a list that cannot be read at all does.
    static std::function<void(const std::filesystem::path&)> beforeRead;
    // The change stamp of the folder taken before the last read that reached the model, and whether
    // that read found its list cut.
    const std::string& seenOnDisk() const { return seenOnDisk_; }
    bool listWasCut() const { return listWasCut_; }
    // Asks for the one quiet reload after background work (shared by the whole process): at least
    // 10 seconds after the last one, once the user pauses. Capture commands call it after saving.
    static void scheduleQuietReload();

    // --- opening and switching libraries ---------------------------------------------------------------
    // Opens the current library at launch (nothing when there is none).
    void openAtLaunch();
    // Shows another library (or the same one, read again from scratch); nothing when it may not be
    // opened now (mayOpen).
    void switchLibrary(const KnownLibrary& library);
    // Why the window may not open a folder now: its delete is under way (LibraryEnter::markDeleting);
    // nothing when it may.
    static std::optional<std::string> refusalToOpen(const std::filesystem::path& folder);
    // False, with the reason on the error line, for a folder the window may not open now
    // (refusalToOpen). Every switch asks it; a caller that writes the preferences for the switch
    // first asks it before that write.
    bool mayOpen(const std::filesystem::path& folder);
    const std::optional<KnownLibrary>& cameFrom() const { return cameFrom_; }
    const std::optional<LibraryOpening>& opening() const { return opening_; }
    // The opening note's two actions.
    void retryOpening();
    void cancelOpening();
    // Opens the settings window on its library pane: where the opening note goes back to when no
    // library was shown before. Installed by the program; nothing happens without it.
    static std::function<void()> openLibrarySettings;
    // Brings the board canvas in line with the route and the reading.
    void openRoute();
    // The open board's canvas model, or none (published as boardCanvas).
    BoardCanvasLink* boardCanvas() const { return boardCanvas_.get(); }
    // Before a board is renamed or deleted: ends editing in its open canvas and waits, bounded, until
    // its changes are on disk, so they go with the board.
    void settleBoardCanvas(const std::string& board);

    // --- watching the disk ------------------------------------------------------------------------------
    // Starts the repeating look at the library folder (once), and looks when the application activates.
    void startDiskWatch();
    // One look at the folder's change stamp, off the main thread; reloads when the folder changed.
    void lookAtDisk();
    // Whether a look is on its way (until it is judged).
    bool lookingAtDisk() const { return looking_; }
    // Called on the look's thread once it took the folder's stamp (checks hold a look back with it).
    static std::function<void(const std::filesystem::path&)> afterLookStamp;

    // --- where the window is and what it shows ------------------------------------------------------
    const Route& route() const { return route_; }
    void setRoute(Route route);
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    const LibraryViewState& view() const { return view_; }
    // Sets the view and saves it when its saved form changed.
    void setView(LibraryViewState view);
    const std::set<std::string>& selection() const { return selection_; }
    void setSelection(std::set<std::string> ids);
    const std::optional<std::string>& focusedItem() const { return focusedItem_; }
    void setFocusedItem(std::optional<std::string> id);

    // Narrows the view to the items that look like this one (worked out off the main thread).
    void findLookAlikes(const std::string& id);

    // The items the window shows for its route, typed text and view, read through the search index.
    ShownItems shownItems();
    // The same as a list of their own.
    ItemList searchResults();
    // The window's search index of the current reading, shared by the search and the palette: built
    // by whichever asks first, emptied when a new reading is published. It is built over the index of
    // the reading before, so a reading that differs by a change costs what the change touched. It
    // finds words: while the reading's own index of words is still being made, the words are indexed
    // over the index of words before it, or, for a library's first reading, that index is waited for.
    std::shared_ptr<const LibraryQuery> searchIndex();
    // The same, of orders alone (the reading's own, as published) when no words are asked.
    std::shared_ptr<const LibraryQuery> searchIndex(bool words);
    bool isNarrowed() const;
    std::vector<SearchChip> chips() const;
    void removeChip(const SearchChip& chip);
    bool takeColourWord();
    void clearNarrowing();
    void clearSearch(bool keepBoard);

    // --- remembered items and panels ------------------------------------------------------------------
    const std::vector<std::string>& recentIds() const { return recentIds_; }
    void noteRecent(const std::string& id);
    bool sidebarCollapsed() const { return sidebarCollapsed_; }
    void setSidebarCollapsed(bool collapsed);
    bool inspectorOpen() const { return inspectorOpen_; }
    void setInspectorOpen(bool open);
    double sidebarWidth() const { return sidebarWidth_; }
    void setSidebarWidth(double width);
    void saveSidebarWidth();
    double inspectorWidth() const { return inspectorWidth_; }
    void setInspectorWidth(double width);
    void saveInspectorWidth();
    GridArrangement gridArrangement() const;
    // Sort, uniform tiles and columns, each set (and saved) on its own.
    void setGridArrangement(LibrarySort sort, bool uniform, int columns);

    // Full screen, kept by the main window: how much of its top is above the screen, and how far the
    // menu bar has slid down over it.
    double hiddenTop() const { return hiddenTop_; }
    void setHiddenTop(double points);
    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool fullScreen);
    double menuBarDrop() const { return menuBarDrop_; }
    void setMenuBarDrop(double points);

    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> error);
    ToastTone lastErrorTone() const { return lastErrorTone_; }
    void setLastErrorTone(ToastTone tone) { lastErrorTone_ = tone; }

    // --- the window's edits of the library ------------------------------------------------------------
    // Every edit the window makes, its own and the item panel's, is written on one serial queue in the
    // order made, so two edits of one item land as they were made, and a failure is reported one way:
    // the error line (lastError, with its tone), which the shell shows as a toast.
    using Edit = std::function<void(const LibraryStore&)>;
    // Whether the current library may be written at all.
    bool canWriteLibrary() const;
    // Waits until the window's edits made so far (the panel's among them) have reached the disk, at
    // most `most`; answers whether they did. Changes of the list held for those that may follow are
    // written at once. Any thread but the edits' own.
    static bool waitForWindowEdits(std::chrono::milliseconds most);
    // Each edit names the library it is for. The forms without one are for the library open now, for
    // what the person does as they do it; work that waits (a question, a toast's Undo, a field begun
    // before a switch) takes its library when it is made and passes it here, so it is written where
    // it began whatever is open when it ends. An edit of a library that is not shown is written all
    // the same, and shows nothing ahead of the store, reads nothing again and leaves the window alone.
    //
    // Writes the library on the edits' queue as the "window"; on success reloads and calls onLanded,
    // on failure sets the error line and calls onFailed.
    void writeLibrary(std::optional<std::string> failText, std::function<void()> onLanded,
                      std::function<void()> onFailed, Edit edit);
    void writeLibrary(const KnownLibrary& library, std::optional<std::string> failText, std::function<void()> onLanded,
                      std::function<void()> onFailed, Edit edit);
    // The same write with the change shown at once, ahead of the store, until it lands or fails.
    void changeLibrary(std::optional<std::string> failText, bool reindex, std::function<void(Manifest&)> apply,
                       std::function<bool(const Manifest&)> landed, Edit edit, std::function<void()> onLanded = {},
                       std::function<void()> onFailed = {});
    void changeLibrary(LibraryChange change);
    void changeLibrary(const KnownLibrary& library, LibraryChange change);
    // Whether this is the library the window shows (compared by folder, as written, standardised).
    bool isOpen(const KnownLibrary& library) const;
    bool isOpen(const std::filesystem::path& folder) const;
    // A change of the list alone (its items, boards and tags): `ahead` is shown over the reading at
    // once, and `list` (LibraryStore::changeList; each says whether it changed anything) is written
    // in one save with the list changes of the same library queued right behind it, none other
    // between: changes that follow closely (each within `timings.listQuiet` of the one before, for
    // at most `timings.listLongest`, or while the one before is being written) are written as one.
    // Another edit queued behind them has them written at once, before it. On success calls onLanded
    // (the last change of a save reloads, once, for all it held), on failure (of the one save, so of
    // every change it held) sets the error line and calls onFailed, as writeLibrary does.
    void changeList(std::optional<std::string> failText, std::function<bool(Manifest&)> ahead,
                    std::function<bool(Manifest&)> list, std::function<void()> onLanded = {},
                    std::function<void()> onFailed = {});
    void changeList(const KnownLibrary& library, std::optional<std::string> failText,
                    std::function<bool(Manifest&)> ahead, std::function<bool(Manifest&)> list,
                    std::function<void()> onLanded = {}, std::function<void()> onFailed = {});
    // A change of the list on the queue of edits, for the first of a run to write (AppModel.cpp).
    struct ListWrite;
    // The reading with the edits still in flight replayed on it (those it holds already are dropped).
    LibraryReading readingWithAhead(const LibraryReading& reading);
    const std::vector<Ahead>& ahead() const { return ahead_; }
    void dropAhead(const std::string& id);
    void dropAheadAndReload(const std::string& id);

    // --- the item panel's edits (model/PanelEdit.cpp) ---------------------------------------------
    // The one path of every edit made in the item panel. With no library it answers false and writes
    // nothing; when the library may not be written it sets the line "Read-only in Roza. Your library
    // is safe." and answers false. Otherwise it queues the write with the window's edits, as the
    // journal author "panel", and answers true; after the write the library is read again, and a write
    // that threw sets the error line to `failureText`, tone error (the error's own words are never
    // shown), which the shell shows as a toast as it does a window edit's failure.
    bool savePanelEdit(std::string failureText, Edit write);
    // Runs one panel write on the calling thread as the journal author "panel", putting the thread's
    // author back after; what it threw, or nothing.
    static std::exception_ptr runPanelEdit(const Edit& write, const std::filesystem::path& folder);
    // Stamps a comment with the current time, in whole milliseconds, and adds it to every listed item
    // through savePanelEdit ("Couldn't save the comment"); answers what that answered.
    bool addComment(const std::string& text, const std::vector<std::string>& ids);

    // The updater's published state and its two entry points (the sidebar's update card reads it).
    Updater& updater() { return updater_; }

    // Renames a board (a colour that is not empty colours it too) or a tag of the library open now, or
    // of the library given; the route follows when that library is the one shown.
    void renameBoard(const std::string& old, const std::string& typed, const std::string& colour);
    void renameBoard(const KnownLibrary& library, const std::string& old, const std::string& typed,
                     const std::string& colour);
    void renameTag(const std::string& old, const std::string& typed);
    void renameTag(const KnownLibrary& library, const std::string& old, const std::string& typed);

signals:
    void changed(roza::AppModel::Field field);
    // After every switchLibrary, the same library chosen again included; `folderChanged` is false
    // for the same folder (a rename, or the library chosen again).
    void switched(bool folderChanged);

private:
    // Runs one edit on the calling thread with `author` as the journal's author, putting the thread's
    // author back after; what it threw, or nothing.
    static std::exception_ptr runEdit(const char* author, const Edit& edit, const std::filesystem::path& folder);
    // Whose words a failed edit's error line says: the library's refusal where it gave one, else the
    // caller's text (the window's edits); the caller's text always (the panel's).
    enum class FailureWords { errorsFirst, callersOnly };
    // Queues an edit of the library in `folder` on the window's one queue of edits: on success the
    // library is read again and onLanded runs, on failure the error line is set and onFailed runs.
    // `list` is the change of the list the edit writes, when it is one.
    void queueEdit(const char* author, std::filesystem::path folder, std::optional<std::string> failText,
                   FailureWords words, std::function<void()> onLanded, std::function<void()> onFailed, Edit edit,
                   std::shared_ptr<ListWrite> list = nullptr);
    // writeLibrary and changeLibrary of a library (none: nothing is open), with the change of the
    // list the edit writes, when it is one.
    void writeWindowEdit(const std::optional<KnownLibrary>& library, std::optional<std::string> failText,
                         std::function<void()> onLanded, std::function<void()> onFailed, Edit edit,
                         std::shared_ptr<ListWrite> list);
    void changeShown(const std::optional<KnownLibrary>& library, std::optional<std::string> failText, bool reindex,
                     std::function<void(Manifest&)> apply, std::function<bool(const Manifest&)> landed, Edit edit,
                     std::function<void()> onLanded, std::function<void()> onFailed, std::shared_ptr<ListWrite> list);
    void changeOf(const std::optional<KnownLibrary>& library, LibraryChange change);
    void changeListOf(const std::optional<KnownLibrary>& library, std::optional<std::string> failText,
                      std::function<bool(Manifest&)> ahead, std::function<bool(Manifest&)> list,
                      std::function<void()> onLanded, std::function<void()> onFailed);
    void renameBoardOf(const std::optional<KnownLibrary>& library, const std::string& old, const std::string& typed,
                       const std::string& colour);
    void renameTagOf(const std::optional<KnownLibrary>& library, const std::string& old, const std::string& typed);
    void tidyOpenedLibrary();
    void watchOpening(const KnownLibrary& library);
    void runOpeningWatch(const std::filesystem::path& folder);
    void endOpeningWatch(const std::filesystem::path& folder);
    void judgeLook(const std::filesystem::path& folder, const std::string& stamp);
    void startEnrichment(const LibraryReading& read);
    static void startEnrichmentOf(const LibraryReading& read, bool writable);
    static void warmUpMeanings();
    // Indexes the words of the reading just published off the main thread; the index replaces the
    // orders-only one the reading came with, unless the window moved on from it meanwhile.
    void indexWords(const LibraryReading& reading, std::int64_t readMilliseconds,
                    std::shared_ptr<const LibraryQuery> prior);
    // `counted` and `grid`, the sidebar's counts and the grid's shapes and room of a first reading,
    // made off the main thread.
    void publishReading(const KnownLibrary& read, std::uint64_t generation, const std::string& stamp,
                        PreparedReading prepared, std::shared_ptr<const LibraryQuery> prior,
                        std::optional<SidebarRules::Counter> counted = std::nullopt,
                        std::optional<FirstGrid> grid = std::nullopt);
    template <class T> void assign(T& field, T value, Field which);

    std::shared_ptr<Prefs> prefs_;
    std::optional<KnownLibrary> library_;
    std::optional<LibraryReading> reading_;
    std::optional<std::int64_t> readMilliseconds_;
    std::optional<LibraryOpening> opening_;
    std::optional<KnownLibrary> cameFrom_;
    std::optional<std::filesystem::path> watchingOpening_;
    std::optional<std::string> focusedItem_;
    std::optional<std::string> lastError_;
    Route route_;
    std::set<std::string> selection_;
    std::string query_;
    LibraryViewState view_;
    std::vector<std::string> recentIds_;
    bool sidebarCollapsed_ = false;
    double sidebarWidth_ = 200;
    bool inspectorOpen_ = false;
    double inspectorWidth_ = 280;
    double hiddenTop_ = 0;
    bool fullScreen_ = false;
    double menuBarDrop_ = 0;
    std::unique_ptr<SearchSettledCue> searchCue_;
    // The counts of the reading, brought from those of the reading before.
    SidebarRules::Counter counter_;
    bool countsCounted_ = false;
    std::optional<FirstGrid> firstGrid_;

    ToastTone lastErrorTone_ = ToastTone::error;
    std::vector<Ahead> ahead_;
    Updater updater_;

    std::shared_ptr<const LibraryQuery> queryCache_;
    // The index of the reading before, which the next index is built over, until it is.
    std::shared_ptr<const LibraryQuery> priorIndex_;
    // The index of words on its way for the orders-only index `wordsFor_`; a search waits for it.
    std::shared_ptr<const LibraryQuery> wordsFor_;
    std::shared_future<std::shared_ptr<const LibraryQuery>> wordsIndex_;
    std::string seenOnDisk_;
    bool listWasCut_ = false;
    bool readAgain_ = false; // a damaged list under `seenOnDisk_` was read once more already (DiskLook)
    bool lookStarted_ = false;
    bool looking_ = false;
    QMetaObject::Connection lookWake_;
    ReloadGenerations generations_;
    // Lets reloads that finish after the model is gone see that it is.
    std::shared_ptr<AppModel*> alive_;
    std::unique_ptr<BoardCanvasLink> boardCanvas_;
};

} // namespace roza
