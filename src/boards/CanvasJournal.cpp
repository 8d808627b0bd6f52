#include "boards/CanvasJournal.h"

namespace roza {

namespace {

std::int64_t unjournalled = 0;

} // namespace

std::mutex& CanvasJournal::lock() {
    static std::mutex shared;
    return shared;
}

void CanvasJournal::journalWrite(const std::filesystem::path&, std::string_view, const std::optional<std::string>&,
                                 const FileState&, const FileState&, std::string_view, const std::set<std::string>&,
                                 const std::optional<std::set<std::string>>&) {
    // Canvases are not yet recorded thing by thing: the write is counted, and the library journal's
    // reconciliation of the canvas file when the library next opens picks the change up.
    std::lock_guard guard(lock());
    ++unjournalled;
}

std::int64_t CanvasJournal::unjournalledSaves() {
    std::lock_guard guard(lock());
    return unjournalled;
}

} // namespace roza
