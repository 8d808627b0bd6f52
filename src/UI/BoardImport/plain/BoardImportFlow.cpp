/*
 * Follows the import jobs of the open library and runs the user's pastes, link saves and import
 * dialogs. The window's side is a host handed over by attach(), which wires the runner's reports
 * and starts the first read of the jobs. refresh() reads job records off the main thread, and
 * apply() turns the answer into the card list, one results dialog, a sound and the polling state,
 * then tells the observers. Work sent off the main thread carries copies of the closures and
 * values it needs plus a weak pointer, so it does not touch the flow until it is back on the main
 * thread.
 */
#include "UI/BoardImport/plain/BoardImportFlow.h"

#include "base/Text.h"
#include "library/BoardImportJob.h"
#include "model/plain/LibraryEdits.h"

#include <algorithm>
#include <exception>

namespace roza {

namespace {

// A partial job counts as finished, so it goes to the results dialog instead of the card list. A
// status in neither of these two sets stays in the list but does not keep the poll running.
bool finished(const std::string& status) { return status == "completed" || status == "partial"; }
bool active(const std::string& status) { return status == "queued" || status == "running"; }

std::string failureText(const std::exception_ptr& failure) {
    return boardImportFailureText(failure, "Roza couldn't reach the library just now. Try again.");
}

} // namespace

// --- the words of a paste ----------------------------------------------------------------------------

std::optional<std::string> BoardImportFlow::normalizeWebLink(std::string_view piece) {
    // The prefixes are ASCII, so a lower-cased head of the piece compares like a lower-cased piece.
    const std::string head = asciiLowercased(piece.substr(0, 8));
    for (std::string_view prefix : {std::string_view("http://"), std::string_view("https://")}) {
        if (!head.starts_with(prefix)) continue;
        if (scalarCount(piece) <= 8) return std::nullopt;
        return std::string(prefix) + std::string(piece.substr(prefix.size()));
    }
    if (head.starts_with("www.")) {
        if (scalarCount(piece) < 7) return std::nullopt;
        return "https://" + std::string(piece);
    }
    return std::nullopt;
}

std::vector<std::string> BoardImportFlow::linksInText(std::string_view text) {
    std::vector<std::string> links;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        if (end > start)
            if (auto link = normalizeWebLink(text.substr(start, end - start))) links.push_back(std::move(*link));
    };
    for (std::size_t at = 0; at < text.size();) {
        // Decoding moves `at` past the character, so the piece ends at the offset from before it
        // and the next one starts after it. Two spaces in a row give an empty piece, which take()
        // skips.
        const std::size_t here = at;
        if (isWhiteSpace(decodeUtf8At(text, at))) {
            take(here);
            start = at;
        }
    }
    // The last piece has no white space after it to close it.
    take(text.size());
    return links;
}

std::string BoardImportFlow::pasteRefusal(const std::optional<std::string>& text) {
    if (!text || trimmed(*text).empty()) return "Nothing to paste. Copy a link, picture or file first.";
    return "That's text, not a link. Roza saves links, pictures and files.";
}

std::optional<std::string> BoardImportFlow::clipboardChoice(const std::optional<std::string>& text,
                                                            const std::optional<std::string>& address, bool picture) {
    // Text that holds a link wins over the rest. With a picture present the separate address is
    // passed over, so an address copied along with a picture does not stand in for it; the text
    // comes back as it is, even when it is empty or missing.
    if (text && !linksInText(*text).empty()) return text;
    if (picture) return text;
    if (address && !linksInText(*address).empty()) return address;
    return text;
}

// --- the runner ----------------------------------------------------------------------------------------

BoardImportFlow::Runner BoardImportFlow::Runner::of(std::shared_ptr<BoardImports> imports) {
    // Each closure holds its own reference to the imports object, which therefore lives as long as
    // any copy of a closure, including one in use on a worker thread.
    Runner runner;
    runner.setCurrentRoot = [imports](BoardImports::CurrentRoot root) { imports->setCurrentRoot(std::move(root)); };
    runner.setChanged = [imports](std::function<void()> changed) { imports->setChanged(std::move(changed)); };
    runner.setSaved = [imports](std::function<void()> saved) {
        imports->setSaved([saved = std::move(saved)](const std::string&, const std::vector<std::string>&) { saved(); });
    };
    runner.cardRecords = [imports] { return imports->jobs(); };
    runner.importedBoards = [imports](const std::string& root) { return imports->boards(root); };
    runner.perform = [imports](const std::string& jobId, const std::string& action, const std::string& root) {
        imports->perform(jobId, action, root);
    };
    runner.preview = [imports](const std::string& address) { return imports->preview(address).first.value_or(""); };
    runner.startImport = [imports](const std::string& address, const std::string& name, const std::string& library) {
        return BoardImportCard::fromRecord(imports->start(address, name, library));
    };
    return runner;
}

// The flow has to be owned by a shared_ptr: its callbacks find it through weak_from_this(), which
// is empty for an object that no shared_ptr owns, and they would then do nothing.
std::shared_ptr<BoardImportFlow> BoardImportFlow::make(Runner runner, BoardImportTasks tasks) {
    return std::shared_ptr<BoardImportFlow>(new BoardImportFlow(std::move(runner), std::move(tasks)));
}

BoardImportFlow::BoardImportFlow(Runner runner, BoardImportTasks tasks)
    : runner_(std::move(runner)), tasks_(std::move(tasks)) {
    // Links found in a paste or typed in Add link go onto the board the window shows.
    savePlain = [this](const std::vector<std::string>& links) { saveFiles(links); };
}

std::optional<std::string> BoardImportFlow::root() const {
    // The root sits in a shared box behind a lock because the runner asks for it through its own
    // closure, outside the main thread's control.
    std::lock_guard guard(root_->lock);
    return root_->value;
}

void BoardImportFlow::setRoot(std::optional<std::string> root) {
    std::lock_guard guard(root_->lock);
    root_->value = std::move(root);
}

int BoardImportFlow::observe(std::function<void()> observer) {
    const int token = ++nextObserver_;
    observers_[token] = std::move(observer);
    return token;
}

void BoardImportFlow::unobserve(int token) { observers_.erase(token); }

void BoardImportFlow::tell() {
    // An observer may add or remove observers while it is told.
    const auto observers = observers_;
    // The loop walks a copy, so changes to the map don't disturb it. The lookup skips an observer
    // removed earlier in the same round; one added during the round is first told in the next.
    for (const auto& [token, observer] : observers)
        if (observers_.count(token)) observer();
}

// --- following the library ---------------------------------------------------------------------------

void BoardImportFlow::attach(Host host) {
    // The same window's model again keeps the host; one made where a model that is gone stood does not.
    if (attached_ && host.model == host_.model && host_.alive && host_.alive()) return;
    // The host is replaced before syncRoot() runs below, since that reads the library from it.
    host_ = std::move(host);
    attached_ = true;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    const std::shared_ptr<RootBox> box = root_;
    if (runner_.setCurrentRoot)
        runner_.setCurrentRoot([box]() -> std::optional<std::string> {
            // This closure holds the box and not the flow, so the runner can still ask after the
            // flow is gone.
            std::lock_guard guard(box->lock);
            return box->value;
        });
    // The runner reports from its worker threads; the flow answers on the main thread.
    const auto toMain = tasks_.toMain;
    if (runner_.setChanged)
        runner_.setChanged([weak, toMain] {
            // The cards are read again at once, while the heavier library reload is queued and
            // shared by reports that come close together.
            toMain([weak] {
                if (auto flow = weak.lock()) {
                    flow->refresh();
                    flow->queueReload();
                }
            });
        });
    if (runner_.setSaved)
        runner_.setSaved([weak, toMain] {
            toMain([weak] {
                if (auto flow = weak.lock()) flow->queueReload();
            });
        });
    syncRoot();
}

// Call this when the window's library may have changed. Forgetting the known statuses and clearing
// `seeded_` makes the next answer a silent baseline, so jobs that had already finished in the
// newly opened library play no sound.
void BoardImportFlow::syncRoot() {
    if (!host_.alive || !host_.alive()) return;
    std::optional<std::string> next = host_.writableLibrary ? host_.writableLibrary() : std::nullopt;
    // The same library is left alone only once a first answer has come in; until then another call
    // reads again.
    if (next == root() && seeded_) return;
    setRoot(std::move(next));
    known_.clear();
    seeded_ = false;
    refresh();
}

void BoardImportFlow::refresh() {
    if (still_) return;
    // Without a library there is nothing to read, so the empty list is applied right here, which
    // also closes the results dialog and stops the poll.
    if (!root()) {
        apply({});
        return;
    }
    // Reads may overlap and answer out of order. Each read takes the next number, and an answer
    // whose number is no longer the latest is dropped.
    const long long ticket = ++ticket_;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    auto records = runner_.cardRecords;
    auto toMain = tasks_.toMain;
    tasks_.offMain([weak, ticket, records, toMain] {
        std::vector<BoardImportCard> cards;
        try {
            // A record that makes no card is skipped, but a throw part of the way through discards
            // the cards gathered so far.
            for (const JSONObject& record : records())
                if (auto card = BoardImportCard::fromRecord(record)) cards.push_back(std::move(*card));
        } catch (...) {
            // A library that can't be read has no cards to show.
            cards.clear();
        }
        toMain([weak, ticket, cards = std::move(cards)]() mutable {
            auto flow = weak.lock();
            if (!flow || flow->ticket_ != ticket || flow->still_) return;
            flow->apply(std::move(cards));
        });
    });
}

void BoardImportFlow::apply(std::vector<BoardImportCard> cards) {
    // A sound needs a job seen unfinished in the last answer and finished in this one. With job 7
    // known as "running", "completed" and no failed items plays ready; "partial", or "completed"
    // with 2 failed, plays error. A job first seen finished is silent, and the break limits one
    // answer to one sound even when several jobs end together.
    if (seeded_) {
        for (const BoardImportCard& card : cards) {
            if (!finished(card.status)) continue;
            const auto was = known_.find(card.id);
            if (was == known_.end() || finished(was->second)) continue;
            const bool failed = card.status == "partial" || card.failed >= 1;
            boardImportSound()(failed ? "board-import-error" : "board-import-ready");
            break;
        }
    }
    // The statuses are replaced only after the comparison above, which needs the previous ones.
    known_.clear();
    for (const BoardImportCard& card : cards) known_.emplace(card.id, card.status);
    seeded_ = true;

    cards_.clear();
    for (const BoardImportCard& card : cards)
        if (!finished(card.status)) cards_.push_back(card);

    // One finished job is shown at a time, the first in the runner's order. Others wait until a
    // later answer lists them first.
    std::optional<BoardImportCard> first;
    for (const BoardImportCard& card : cards)
        if (finished(card.status)) {
            first = card;
            break;
        }
    // The same job again, or none both times, leaves an open dialog alone; only the stored card is
    // renewed.
    const bool same = (done_ && first && done_->id == first->id) || (!done_ && !first);
    if (same) {
        done_ = first;
    } else {
        // The close function is copied out and the member cleared before the call. Closing may
        // come back into the flow, which must then find no open sheet and must not destroy the
        // function that is still running.
        if (doneSheet_) {
            const CloseSheet close = *doneSheet_;
            doneSheet_.reset();
            close(true);
        }
        done_ = first;
        if (done_) {
            // An error left from an earlier action does not belong to the job shown next.
            actionError_.reset();
            showDoneSheet();
        }
    }

    // Polling lasts as long as a job is queued or running. Each answer decides afresh, so the poll
    // ends with the answer that shows the last one done.
    bool working = false;
    for (const BoardImportCard& card : cards) working = working || active(card.status);
    if (working)
        startPolling();
    else
        stopPolling();
    tell();
}

void BoardImportFlow::startPolling() {
    if (polling_) return;
    polling_ = true;
    // A one-shot timer can't be taken back, so a leftover tick is told apart by its number. Start,
    // stop and start again give 1, 2 and 3: the tick armed under 1 still fires but returns without
    // arming another, and two chains never run side by side.
    const int generation = ++pollGeneration_;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    auto after = tasks_.after;
    // A repeating tick made of one-shots: each tick arms the next while the poll stands.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weak, generation, after, tick = std::weak_ptr<std::function<void()>>(tick)] {
        auto flow = weak.lock();
        if (!flow || !flow->polling_ || flow->pollGeneration_ != generation) return;
        // The tick refers to itself weakly, because a strong reference would be a cycle that keeps
        // it alive for good. After stopPolling() has let it go, the lock fails and nothing more is
        // armed.
        if (auto next = tick.lock()) after(kPollSeconds, *next);
        flow->refresh();
    };
    // The flow keeps the tick alive while its poll stands.
    pollTick_ = tick;
    after(kPollSeconds, *tick);
}

void BoardImportFlow::stopPolling() {
    if (!polling_) return;
    polling_ = false;
    ++pollGeneration_;
    pollTick_.reset();
}

// Merges a burst of reports into one library reload: calls made while the timer runs add nothing
// and do not push it back.
void BoardImportFlow::queueReload() {
    if (reloadQueued_) return;
    reloadQueued_ = true;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    tasks_.after(kReloadSeconds, [weak] {
        auto flow = weak.lock();
        if (!flow) return;
        // Cleared before the reload, so a change reported during it queues another one.
        flow->reloadQueued_ = false;
        if (flow->host_.alive && flow->host_.alive() && flow->host_.reloadLibrary) flow->host_.reloadLibrary();
    });
}

// --- the results dialog --------------------------------------------------------------------------------

void BoardImportFlow::showDoneSheet() {
    if (!done_ || !host_.presentDone) return;
    // The hooks keep their own copy of the card, so they act on the job the dialog shows even if
    // `done_` has moved on.
    const BoardImportCard card = *done_;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    SheetHooks hooks;
    // Closing the dialog dismisses its job. The handle is dropped first, so the refresh that
    // follows does not try to close a sheet that is already gone.
    hooks.onClose = [weak, card] {
        auto flow = weak.lock();
        if (!flow) return;
        flow->doneSheet_.reset();
        flow->jobAction(card, "dismiss");
    };
    // The dialog is held open while an action on its own job is running; an action on another job
    // does not hold it.
    hooks.holdsOpen = [weak, id = card.id] {
        auto flow = weak.lock();
        return flow && flow->busyID_ == id;
    };
    hooks.onReturn = [weak, card] {
        auto flow = weak.lock();
        if (!flow) return;
        // The board opens only if the dismissal succeeds. On failure the follow-up is skipped and
        // the error is kept for the card, and the sheet stays up as long as the answers still list
        // this job first.
        flow->jobAction(card, "dismiss", [weak, card] {
            if (auto again = weak.lock()) again->openBoard(card);
        });
    };
    doneSheet_ = host_.presentDone(card, std::move(hooks));
}

// --- job actions -----------------------------------------------------------------------------------------

void BoardImportFlow::jobAction(const BoardImportCard& card, const std::string& action,
                                std::function<void()> followUp) {
    // One action runs at a time for all jobs. A second request is dropped, not queued, and its
    // follow-up is dropped with it.
    if (busyID_) return;
    busyID_ = card.id;
    actionError_.reset();
    tell();
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    auto perform = runner_.perform;
    auto toMain = tasks_.toMain;
    // The library comes from the card and not from the current root, so the action reaches the
    // job's own library even if the window has switched meanwhile.
    tasks_.offMain([weak, perform, toMain, id = card.id, action, library = card.libraryPath,
                    followUp = std::move(followUp)]() mutable {
        std::optional<std::string> failure;
        try {
            perform(id, action, library);
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        toMain([weak, failure = std::move(failure), followUp = std::move(followUp)] {
            auto flow = weak.lock();
            if (!flow) return;
            // Released before the follow-up runs, so that may start an action of its own.
            flow->busyID_.reset();
            if (failure) {
                flow->actionError_ = *failure;
                boardImportSound()("board-import-error");
            } else if (followUp) {
                followUp();
            }
            flow->tell();
            // The jobs are read again after a failure too, since the action may have changed
            // something before it threw.
            flow->refresh();
        });
    });
}

void BoardImportFlow::showBoard(const std::string& board) {
    if (host_.showBoard) host_.showBoard(board);
}

void BoardImportFlow::checkForNewItems(const std::string& board, const std::string& library) {
    if (!host_.alive || !host_.alive()) return;
    if (!host_.canWrite || !host_.canWrite()) {
        if (host_.refuse) host_.refuse(std::string(kReadOnlyNotice));
        return;
    }
    // With no library named there is nowhere to look, and nothing is shown.
    if (library.empty()) return;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    auto boards = runner_.importedBoards;
    auto perform = runner_.perform;
    auto toMain = tasks_.toMain;
    // The board is the one of that library, and so is its "Try again": another library opened
    // meanwhile has its own board of the name.
    tasks_.offMain([weak, boards, perform, toMain, board, library] {
        // Stays false when no import has this board name as well as when a call throws, so both
        // end in the same error message. It turns true only after the refresh request has
        // returned.
        bool accepted = false;
        try {
            for (const JSONObject& summary : boards(library)) {
                // Summaries whose "board" or "id" is missing or not a string are passed over, and
                // the first one with the right name is used.
                const JSONValue* name = summary.find("board");
                const JSONValue* id = summary.find("id");
                if (!name || !name->stringValue() || *name->stringValue() != board || !id || !id->stringValue())
                    continue;
                perform(*id->stringValue(), "refresh", library);
                accepted = true;
                break;
            }
        } catch (...) {
            accepted = false;
        }
        toMain([weak, accepted, board, library] {
            auto flow = weak.lock();
            if (!flow || !flow->host_.toast) return;
            if (accepted) {
                flow->host_.toast({"Checking for new items…", ToastTone::info, std::nullopt, 2, {}});
                return;
            }
            flow->host_.toast(
                {"Couldn't check for new items", ToastTone::error, std::string("Try again"), 6, [weak, board, library] {
                     if (auto again = weak.lock()) again->checkForNewItems(board, library);
                 }});
        });
    });
}

void BoardImportFlow::holdStill(std::vector<BoardImportCard> cards, std::optional<std::string> error,
                                std::optional<BoardImportCard> done) {
    // From here on refresh() returns at once and a read already under way is dropped when it
    // answers, so the cards given here stay as they are.
    still_ = true;
    stopPolling();
    cards_ = std::move(cards);
    actionError_ = std::move(error);
    const bool shown = done.has_value();
    done_ = std::move(done);
    if (shown) showDoneSheet();
    tell();
}

// --- pastes and link saves -------------------------------------------------------------------------------

bool BoardImportFlow::mayWrite() {
    // Asked first by the user's paste and dialog commands. A window that is gone is refused
    // silently; a read-only library, or a host that can't tell, gets the read-only notice.
    if (!host_.alive || !host_.alive()) return false;
    if (!host_.canWrite || !host_.canWrite()) {
        if (host_.refuse) host_.refuse(std::string(kReadOnlyNotice));
        return false;
    }
    return true;
}

std::optional<std::string> BoardImportFlow::currentBoard() const {
    if (!host_.alive || !host_.alive() || !host_.currentBoard) return std::nullopt;
    return host_.currentBoard();
}

void BoardImportFlow::paste() {
    if (!mayWrite()) return;
    // Files come before text, so a clipboard with both is pasted as files and links in its text
    // are ignored. Whatever is neither file nor link goes on to pasteOther().
    const std::vector<std::string> files = clipboardFiles();
    if (!files.empty()) {
        pasteFiles(files);
        return;
    }
    const std::vector<std::string> links = linksInText(clipboardText().value_or(""));
    if (!links.empty()) {
        savePlain(links);
        return;
    }
    pasteOther();
}

void BoardImportFlow::saveFiles(std::vector<std::string> links, std::optional<std::string> board, LinkSaveWatch watch) {
    if (watch.began) watch.began();
    // A caller that was told `began` must also be told `ended`, here with no ids. The lambda
    // refers to `watch` itself, so it can't be used after the move at the end.
    const auto refused = [&watch] {
        if (watch.ended) watch.ended({});
    };
    if (links.empty() || !host_.alive || !host_.alive()) return refused();
    const std::optional<std::string> root = host_.writableLibrary ? host_.writableLibrary() : std::nullopt;
    if (!root) {
        if (host_.refuse) host_.refuse(std::string(kReadOnlyNotice));
        return refused();
    }
    // The board is settled now, on the main thread, so switching boards during the save does not
    // redirect the links.
    if (!board) board = currentBoard();
    saveLinksInto(std::move(links), std::move(board), *root, std::move(watch));
}

void BoardImportFlow::saveLinksInto(std::vector<std::string> links, std::optional<std::string> board, std::string root,
                                    LinkSaveWatch watch) {
    std::function<void()> endProgress = host_.progress ? host_.progress("Saving…") : std::function<void()>();
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    auto run = linkRunner;
    auto toMain = tasks_.toMain;
    // Everything is captured by value, as the locals are gone by the time this runs.
    tasks_.offMain([=]() {
        LinkSaveResult result;
        try {
            result = run(links, root, board);
        } catch (...) {
            // A save that threw saved none of its links, as far as anyone can tell.
            result = {};
            // With 3 links the count is 3, which leads to the failure message with its "Try again"
            // below.
            result.failed = int(links.size());
        }
        toMain([=]() {
            // The progress display and the watcher are served before the flow is looked up, so
            // both are finished even if the flow has gone meanwhile.
            if (endProgress) endProgress();
            std::vector<std::string> ids;
            for (const LibraryItem& item : result.saved) ids.push_back(item.id);
            // Told before the library is read again, so the caller knows the new items when they show.
            if (watch.ended) watch.ended(ids);
            auto flow = weak.lock();
            if (!flow) return;
            const Host& host = flow->host_;
            // The three outcomes are reported independently: 5 links may give 2 saved, 2 already
            // there and 1 failed, and then three messages are shown.
            if (!result.saved.empty()) {
                if (host.toast)
                    host.toast(
                        {LinkSave::savedText(result.saved.size(), board), ToastTone::success, std::nullopt, 2, {}});
                if (host.reloadLibrary && host.alive && host.alive()) host.reloadLibrary();
                if (host.announceSaved) host.announceSaved(result.saved.back(), root);
            }
            if (!result.already.empty() && host.toast)
                host.toast({LinkSave::alreadyText(result.already), ToastTone::success, std::nullopt, 2, {}});
            // Its "Try again" saves into the same library, onto the same board: the links the first
            // run saved are there already.
            if (result.failed >= 1 && host.toast)
                host.toast({LinkSave::failedText(result.failed), ToastTone::error, std::string("Try again"), 6,
                            [weak, links, board, root, watch] {
                                // The retry skips saveFiles(), which would take the library open
                                // by then, and so it has to pair `began` with `ended` itself. If
                                // the flow is gone it returns before `began`, and neither is
                                // called.
                                auto again = weak.lock();
                                if (!again) return;
                                if (watch.began) watch.began();
                                if (!again->host_.alive || !again->host_.alive()) {
                                    if (watch.ended) watch.ended({});
                                    return;
                                }
                                again->saveLinksInto(links, board, root, watch);
                            }});
        });
    });
}

// --- the dialogs ----------------------------------------------------------------------------------------------

std::function<void()>
BoardImportFlow::showDialog(const std::function<std::optional<CloseSheet>(std::function<void()>)>& present,
                            std::function<void()> finish) {
    // However many of a dialog's close paths fire, its finish runs once.
    auto held = std::make_shared<std::function<void()>>(std::move(finish));
    std::function<void()> once = [held] {
        // The function is moved out and the slot emptied before it runs, so a finish that sets off
        // another close path finds nothing left to run.
        auto run = std::move(*held);
        *held = nullptr;
        if (run) run();
    };
    const std::optional<CloseSheet> sheet = present ? present(once) : std::nullopt;
    // With no sheet on screen, the returned close function runs the finish directly. With one, it
    // closes the sheet and relies on the presenter to call the finish it was given.
    if (!sheet) return once;
    return [close = *sheet] { close(false); };
}

void BoardImportFlow::openURLDialog() {
    if (!mayWrite()) return;
    const std::string copied = trimmed(clipboardText().value_or(""));
    // The field is filled in only when the whole trimmed clipboard text is a board address; other
    // text leaves it empty.
    auto state = std::make_shared<BoardImportURLState>(BoardSource::fromText(copied) ? copied : std::string());
    urlDialog_ = state;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    std::weak_ptr<BoardImportURLState> shown = state;
    const auto present = [this, state](std::function<void()> finish) -> std::optional<CloseSheet> {
        if (!host_.presentURL) return std::nullopt;
        return host_.presentURL(state, std::move(finish));
    };
    const std::function<void()> close = showDialog(present, [weak, shown] {
        auto flow = weak.lock();
        // Opening the dialog again replaces the stored state, so the finish of an older dialog
        // must not clear the newer one.
        if (flow && flow->urlDialog_ == shown.lock()) flow->urlDialog_.reset();
    });
    // The handlers need the close function, so they are set after the dialog has been presented.
    // Until then the state's empty defaults stand.
    state->onCancel = [close] {
        const auto closing = close;
        closing();
    };
    // Closing lets the dialog's state go, and with it this closure: what it needs is taken first.
    state->onContinue = [weak, close](const BoardSource& source) {
        const auto flow = weak.lock();
        const BoardSource chosen = source;
        const auto closing = close;
        closing();
        if (flow) flow->startOffer(chosen);
    };
}

void BoardImportFlow::startOffer(const BoardSource& source) {
    if (!mayWrite()) return;
    // Offers are told apart by address, so continuing twice with the same one leaves a single
    // entry.
    const bool queued = std::any_of(offers_.begin(), offers_.end(),
                                    [&](const BoardSource& waiting) { return waiting.url == source.url; });
    if (!queued) offers_.push_back(source);
    // One name dialog is up at a time. Its offer stays at the front of the queue until it closes,
    // so with 3 offers the dialog is told that 2 are waiting.
    if (nameDialog_) return;
    openNameDialog(offers_.front(), int(offers_.size()) - 1);
}

void BoardImportFlow::openNameDialog(const BoardSource& source, int waiting) {
    // The library is fixed when the dialog opens, and the import goes there even if the window
    // switches later.
    const std::optional<std::string> library = root();
    if (!library) return;
    auto state = BoardImportNameState::make(source, *library, waiting, tasks_);
    // Without a runner closure the state keeps its own default: an empty title for the check, no
    // card for the start.
    if (runner_.preview) state->preview = runner_.preview;
    if (runner_.startImport) state->startImport = runner_.startImport;
    nameDialog_ = state;
    // Carries the started card from onStarted to the finish below; it stays empty when the dialog
    // is cancelled.
    auto started = std::make_shared<std::optional<BoardImportCard>>();
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    const auto present = [this, state](std::function<void()> finish) -> std::optional<CloseSheet> {
        if (!host_.presentName) return std::nullopt;
        return host_.presentName(state, std::move(finish));
    };
    const std::function<void()> close = showDialog(present, [weak, source, started] {
        auto flow = weak.lock();
        if (!flow) return;
        // The dialog is cleared first so that the next offer can open from here. The offer is
        // looked up by address, since others may have joined the queue while the dialog was up.
        flow->nameDialog_.reset();
        const auto found = std::find_if(flow->offers_.begin(), flow->offers_.end(),
                                        [&](const BoardSource& offer) { return offer.url == source.url; });
        if (found != flow->offers_.end()) flow->offers_.erase(found);
        if (*started) flow->showBoard((*started)->board);
        // Showing the board calls out to the host, so the slot is checked again before the next
        // offer takes it.
        if (!flow->nameDialog_ && !flow->offers_.empty())
            flow->openNameDialog(flow->offers_.front(), int(flow->offers_.size()) - 1);
    });
    state->onCancel = [close] {
        const auto closing = close;
        closing();
    };
    state->onStarted = [weak, started, close](const BoardImportCard& card) {
        // What is needed after closing is copied first, because closing may destroy the state and
        // this closure with it. The card is stored before the close, since the finish reads it to
        // open the board.
        const auto flow = weak.lock();
        const auto closing = close;
        *started = card;
        closing();
        if (flow) flow->refresh();
    };
    // The check comes last, when the preview and the handlers are in place.
    state->check();
}

void BoardImportFlow::openLinkDialog() {
    if (!mayWrite()) return;
    // A second request while the dialog is open is ignored, so what the user has typed there is
    // kept.
    if (linkDialog_) return;
    const std::vector<std::string> links = linksInText(clipboardText().value_or(""));
    // Of several copied links only the first is offered, in its normalised form.
    auto state = std::make_shared<AddLinkState>(links.empty() ? std::string() : links.front(), currentBoard());
    linkDialog_ = state;
    std::weak_ptr<BoardImportFlow> weak = weak_from_this();
    const auto present = [this, state](std::function<void()> finish) -> std::optional<CloseSheet> {
        if (!host_.presentLink) return std::nullopt;
        return host_.presentLink(state, std::move(finish));
    };
    const std::function<void()> close = showDialog(present, [weak] {
        if (auto flow = weak.lock()) flow->linkDialog_.reset();
    });
    state->onCancel = [close] {
        const auto closing = close;
        closing();
    };
    state->onSave = [weak, close](const std::string& link) {
        const auto flow = weak.lock();
        // The link may be a reference into the state that closing lets go, so it is copied before
        // the close and saved after it.
        const std::string saved = link;
        const auto closing = close;
        closing();
        if (flow) flow->savePlain({saved});
    };
}

} // namespace roza
