// The item panel's one save path: every edit made in the panel (a name, a board, a tag taken off, a
// comment added or deleted) is written here, one at a time in the order made, with the journal
// author "panel".

#include "UI/Model/AppModel.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/SerialQueue.h"
#include "kit/Toasts.h"
#include "library/JournalTurn.h"
#include "library/LibraryStore.h"
#include "library/PanelEdits.h"
#include "UI/Model/plain/LibraryEdits.h"

namespace roza {

namespace {

// One queue for every panel edit, so two edits made one after the other (a name committed twice, two
// comments sent quickly) reach the disk in that order. It lives as long as the process.
SerialQueue& panelEdits() {
    static auto* edits = new SerialQueue("roza.panel-edits");
    return *edits;
}

} // namespace

bool AppModel::savePanelEdit(std::string failureText, Edit write) {
    if (!library_) return false;
    if (!canWriteLibrary()) {
        setLastError(std::string(kReadOnlyNotice));
        return false;
    }
    const std::filesystem::path folder = library_->path;
    panelEdits().async([alive = alive_, folder, failureText = std::move(failureText), write = std::move(write)] {
        const std::exception_ptr error = runPanelEdit(write, folder);
        MainActor::post([alive, failureText, failed = static_cast<bool>(error)] {
            if (failed) {
                showPanelEditFailure(failureText);
                return;
            }
            if (AppModel* model = *alive) model->reloadLibrary();
        });
    });
    return true;
}

std::exception_ptr AppModel::runPanelEdit(const Edit& write, const std::filesystem::path& folder) {
    Journal::AuthorScope author("panel");
    try {
        write(LibraryStore(folder));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void AppModel::showPanelEditFailure(const std::string& failureText) {
    Toasts::shared().show(failureText, Toasts::Tone::error);
}

bool AppModel::addComment(const std::string& text, const std::vector<std::string>& ids) {
    const std::int64_t at = static_cast<std::int64_t>(wallSeconds() * 1000);
    return savePanelEdit("Couldn't save the comment",
                         [text, at, ids](const LibraryStore& store) { appendComment(store, text, at, ids); });
}

bool AppModel::waitForPanelEdits(std::chrono::milliseconds most) { return panelEdits().waitForQueued(most); }

} // namespace roza
