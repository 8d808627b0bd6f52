/*
 * Words the progress of fetching link previews and keeps one line per library folder, signalling
 * when the store reports a change.
 */
#include "model/LinkCoverProgress.h"

#include "base/Text.h"

namespace roza {

LinkCoverProgress& LinkCoverProgress::shared() {
    static LinkCoverProgress* progress = new LinkCoverProgress(); // made on first use, kept for the process
    return *progress;
}

std::optional<std::string> LinkCoverProgress::lineFor(std::size_t done, std::size_t total, const std::string& locale) {
    // Also covers 0 of 0, so a pass with nothing to fetch shows no line. An empty result passed on
    // by report() replaces the folder's earlier line.
    if (done >= total) return std::nullopt;
    return "Getting link previews " + groupedWhole(static_cast<std::int64_t>(done), locale) + " of " +
           groupedWhole(static_cast<std::int64_t>(total), locale);
}

std::optional<std::string> LinkCoverProgress::line(const std::filesystem::path& folder) const {
    return lines_.at(folder);
}

void LinkCoverProgress::report(const std::filesystem::path& folder, std::size_t done, std::size_t total) {
    if (lines_.set(folder, lineFor(done, total))) emit lineChanged();
}

} // namespace roza
