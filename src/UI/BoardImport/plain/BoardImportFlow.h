#pragma once

// The one object between the main window and the board import runner: it follows the runner's jobs
// for the library the window shows and publishes them as job cards, notices a finished import, plays
// its sound and puts up its results dialog, polls every 2.5 s while a job is queued or running, has
// the library reloaded at most once a second while the runner reports, and runs the cards' and the
// dialog's job actions one at a time. What it needs of the window (the model, the sheets, the toasts)
// comes through its `Host`, and its work off the main thread and its timers through
// `BoardImportTasks`, so tests drive it without a window on a clock of their own.
//
// Main thread only, except the root box, which the runner reads from its own threads. Every closure
// kept by the runner, a timer, a sheet or a task holds the flow weakly.

#include "base/JSONValue.h"
#include "boards/BoardImportCard.h"
#include "boards/BoardImports.h"
#include "prefs/ToastTone.h"
#include "UI/BoardImport/plain/AddLink.h"
#include "UI/BoardImport/plain/BoardImportDialogs.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class BoardImportFlow : public std::enable_shared_from_this<BoardImportFlow> {
public:
    // --- the words of a paste --------------------------------------------------------------------
    // One word as a web link: "http://" or "https://" in any letter case with more after it (the
    // scheme then in lower case, the rest as it is), or a "www." word of at least 7 characters with
    // "https://" in front; nothing for anything else.
    static std::optional<std::string> normalizeWebLink(std::string_view piece);
    // The words of `text` (split at every run of white space and line breaks) that are web links, in
    // text order, repeats kept.
    static std::vector<std::string> linksInText(std::string_view text);
    // What a paste that held nothing usable says: nothing (or blank text) to paste, or text that is no link.
    static std::string pasteRefusal(const std::optional<std::string>& text);
    // The text a paste is about, from the clipboard's plain text, the address it carries beside it and
    // whether it holds a picture: the text when it holds a link or a picture is there (a copied
    // picture's address is left alone), else the address when it holds one, else the text.
    static std::optional<std::string> clipboardChoice(const std::optional<std::string>& text,
                                                      const std::optional<std::string>& address, bool picture);

    // --- what the flow needs of the window --------------------------------------------------------
    struct Toast {
        std::string text;
        ToastTone tone = ToastTone::info;
        std::optional<std::string> actionTitle;
        double seconds = 2;
        std::function<void()> action;
    };
    // What a results sheet does on its own: its close (Escape, a click outside), and the Escape and
    // Return rules the flow gives it.
    struct SheetHooks {
        std::function<void()> onClose;
        std::function<bool()> holdsOpen;
        std::function<void()> onReturn;
    };
    // Takes a shown sheet down; quietly, its close action does not run.
    using CloseSheet = std::function<void(bool quiet)>;

    struct Host {
        // Who the model is: attaching the same one twice changes nothing.
        const void* model = nullptr;
        // Whether the model still exists.
        std::function<bool()> alive;
        // The open library's folder when the library may be written; else none.
        std::function<std::optional<std::string>()> writableLibrary;
        std::function<bool()> canWrite;
        // The model's last error.
        std::function<void(const std::string&)> refuse;
        std::function<void()> reloadLibrary;
        // Shows the board in the main window (the sidebar's navigation, or the route directly).
        std::function<void(const std::string& board)> showBoard;
        std::function<void(Toast)> toast;
        // Puts up the results dialog of `card`; none when there is no window.
        std::function<std::optional<CloseSheet>(const BoardImportCard& card, SheetHooks hooks)> presentDone;
        // The dialogs' sheets, `finish` their close action; none when there is no window.
        std::function<std::optional<CloseSheet>(std::shared_ptr<BoardImportURLState>, std::function<void()> finish)>
            presentURL;
        std::function<std::optional<CloseSheet>(std::shared_ptr<BoardImportNameState>, std::function<void()> finish)>
            presentName;
        std::function<std::optional<CloseSheet>(std::shared_ptr<AddLinkState>, std::function<void()> finish)>
            presentLink;
        // The board the window shows, or none.
        std::function<std::optional<std::string>()> currentBoard;
        // The "Saving…" notice that shows only when the save still runs 0.3 s later; its end.
        std::function<std::function<void()>(const std::string& text)> progress;
        // The dock badge and the saved notice for the last item a link save saved.
        std::function<void(const LibraryItem& last, const std::string& root)> announceSaved;
    };

    // The runner's calls the flow makes, each off the main thread; made from a runner, replaceable.
    struct Runner {
        std::function<void(BoardImports::CurrentRoot)> setCurrentRoot;
        std::function<void(std::function<void()>)> setChanged;
        std::function<void(std::function<void()>)> setSaved;
        std::function<std::vector<JSONObject>()> cardRecords;
        std::function<std::vector<JSONObject>(const std::string& root)> importedBoards;
        std::function<void(const std::string& jobId, const std::string& action, const std::string& root)> perform;
        // The name dialog's look-up of a board's title and its start of the import.
        BoardImportNameState::Preview preview;
        BoardImportNameState::StartImport startImport;
        static Runner of(std::shared_ptr<BoardImports> imports);
    };

    static constexpr double kPollSeconds = 2.5;
    static constexpr double kReloadSeconds = 1.0;

    static std::shared_ptr<BoardImportFlow> make(Runner runner, BoardImportTasks tasks);

    // --- what the views read ----------------------------------------------------------------------
    const std::vector<BoardImportCard>& cards() const { return cards_; }
    const std::optional<BoardImportCard>& done() const { return done_; }
    const std::optional<std::string>& busyID() const { return busyID_; }
    const std::optional<std::string>& actionError() const { return actionError_; }
    bool isBusy(const BoardImportCard& card) const { return busyID_ && *busyID_ == card.id; }
    // The library the runner works in, as the runner reads it.
    std::optional<std::string> root() const;
    bool polling() const { return polling_; }
    bool doneSheetShown() const { return doneSheet_.has_value(); }
    bool still() const { return still_; }
    const Host& host() const { return host_; }
    const Runner& runner() const { return runner_; }
    const BoardImportTasks& tasks() const { return tasks_; }

    // Told after every change of the cards, the done card, the busy card or the action error.
    int observe(std::function<void()> observer);
    void unobserve(int token);

    // --- operations --------------------------------------------------------------------------------
    // Ties the flow to the window's model and the runner to the flow; the host's model must then tell
    // `syncRoot` of each change of its library.
    void attach(Host host);
    // Follows the model's library: a new writable library starts the cards and sounds over.
    void syncRoot();
    // Reads the runner's jobs again off the main thread and applies the latest answer.
    void refresh();
    // One job action ("dismiss", "cancel", "resume", "use-existing") unless one runs; `followUp` runs
    // after a success.
    void jobAction(const BoardImportCard& card, const std::string& action, std::function<void()> followUp = {});
    void showBoard(const std::string& board);
    void openBoard(const BoardImportCard& card) { showBoard(card.board); }
    // Asks the runner to fetch what the board's source has gained since its import, for the board of
    // the library at `library` (the one open when it was asked); its "Try again" asks for the same.
    void checkForNewItems(const std::string& board, const std::string& library);
    // Keeps the given cards, error and done card for good (still pictures).
    void holdStill(std::vector<BoardImportCard> cards, std::optional<std::string> error,
                   std::optional<BoardImportCard> done);

    // --- pastes and link saves ---------------------------------------------------------------------
    // Files on the clipboard are saved as a drop of them; else the web links of its text are saved as
    // links (a board address too: a paste never starts an import); else the clipboard goes to
    // `pasteOther`. A read-only library reads nothing.
    void paste();
    // What the caller of a link save is told: `began` as each run of it starts (the first, and each
    // Try again), `ended` once as that run ends, whatever the outcome (saved, already there, failed or
    // refused), with the ids of the items it saved (none when it saved nothing).
    struct LinkSaveWatch {
        std::function<void()> began;
        std::function<void(const std::vector<std::string>& saved)> ended;
    };
    // Saves links into the current library, onto `board` (none: the board the window shows), with a
    // notice per outcome, telling `watch` as it goes. Its notice and its "Try again" stay with that
    // library, whichever is open when they come.
    void saveFiles(std::vector<std::string> links, std::optional<std::string> board = std::nullopt,
                   LinkSaveWatch watch = {});
    std::optional<std::string> currentBoard() const;

    // The seams of a paste, each replaceable; the window gives the defaults that read the clipboard.
    std::function<std::optional<std::string>()> clipboardText = [] { return std::optional<std::string>(); };
    std::function<std::vector<std::string>()> clipboardFiles = [] { return std::vector<std::string>(); };
    std::function<void(const std::vector<std::string>&)> pasteFiles = [](const std::vector<std::string>&) {};
    std::function<void(const std::vector<std::string>&)> savePlain;
    std::function<void()> pasteOther = [] {};
    std::function<LinkSaveResult(const std::vector<std::string>&, const std::filesystem::path&,
                                 const std::optional<std::string>&)>
        linkRunner = LinkSave::saveLinks;

    // --- the dialogs -------------------------------------------------------------------------------
    // The address dialog, holding the clipboard's board address when it holds one.
    void openURLDialog();
    // Queues a board source (once) and opens the name dialog for the oldest waiting one unless one is open.
    void startOffer(const BoardSource& source);
    // The name dialog for `source`, already checking it; when it finishes the next source is offered.
    void openNameDialog(const BoardSource& source, int waiting);
    // Add link, holding the clipboard's first web link; one at a time.
    void openLinkDialog();

    const std::shared_ptr<BoardImportURLState>& urlDialog() const { return urlDialog_; }
    const std::shared_ptr<BoardImportNameState>& nameDialog() const { return nameDialog_; }
    const std::shared_ptr<AddLinkState>& linkDialog() const { return linkDialog_; }
    const std::vector<BoardSource>& offers() const { return offers_; }

    // The steps of a refresh, apart for tests: a new list of cards, and the once-a-second reload.
    void apply(std::vector<BoardImportCard> cards);
    void queueReload();

private:
    BoardImportFlow(Runner runner, BoardImportTasks tasks);
    void tell();
    void showDoneSheet();
    void startPolling();
    void stopPolling();
    void setRoot(std::optional<std::string> root);
    // saveFiles into the library at `root`, taken when the first run began.
    void saveLinksInto(std::vector<std::string> links, std::optional<std::string> board, std::string root,
                       LinkSaveWatch watch);
    // Shows a dialog's sheet; the close that runs `finish` once, through the sheet when one came up.
    std::function<void()> showDialog(const std::function<std::optional<CloseSheet>(std::function<void()>)>& present,
                                     std::function<void()> finish);
    // Refuses and says why when the model is gone or its library may not be written.
    bool mayWrite();

    // The library the runner works in, read under its lock from the runner's threads too.
    struct RootBox {
        mutable std::mutex lock;
        std::optional<std::string> value;
    };

    Runner runner_;
    BoardImportTasks tasks_;
    Host host_;
    bool attached_ = false;
    std::shared_ptr<RootBox> root_ = std::make_shared<RootBox>();

    std::vector<BoardImportCard> cards_;
    std::optional<BoardImportCard> done_;
    std::optional<std::string> busyID_;
    std::optional<std::string> actionError_;
    std::optional<CloseSheet> doneSheet_;
    std::map<std::string, std::string> known_;
    bool seeded_ = false;
    long long ticket_ = 0;
    bool polling_ = false;
    int pollGeneration_ = 0;
    std::shared_ptr<std::function<void()>> pollTick_;
    bool reloadQueued_ = false;
    bool still_ = false;

    std::shared_ptr<BoardImportURLState> urlDialog_;
    std::shared_ptr<BoardImportNameState> nameDialog_;
    std::shared_ptr<AddLinkState> linkDialog_;
    std::vector<BoardSource> offers_;

    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 0;
};

} // namespace roza
