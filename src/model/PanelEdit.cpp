// The item panel's one save path: every edit made in the panel (a name, a board, a tag taken off, a
// comment added or deleted) is written here, on the window's one queue of edits in the order made,
// with the journal author "panel".

#include "model/AppModel.h"

#include "base/Clock.h"
#include "library/LibraryStore.h"
#include "library/PanelEdits.h"
#include "model/plain/LibraryEdits.h"

namespace roza {

bool AppModel::savePanelEdit(std::string failureText, Edit write) {
    if (!library_) return false;
    if (!canWriteLibrary()) {
        setLastError(std::string(kReadOnlyNotice));
        return false;
    }
    queueEdit("panel", library_->path, std::move(failureText), FailureWords::callersOnly, nullptr, nullptr,
              std::move(write));
    return true;
}

std::exception_ptr AppModel::runPanelEdit(const Edit& write, const std::filesystem::path& folder) {
    return runEdit("panel", write, folder);
}

bool AppModel::addComment(const std::string& text, const std::vector<std::string>& ids) {
    const std::int64_t at = static_cast<std::int64_t>(wallSeconds() * 1000);
    return savePanelEdit("Couldn't save the comment",
                         [text, at, ids](const LibraryStore& store) { appendComment(store, text, at, ids); });
}

} // namespace roza
