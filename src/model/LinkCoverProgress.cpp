#include "model/LinkCoverProgress.h"

#include "base/Text.h"

namespace roza {

LinkCoverProgress& LinkCoverProgress::shared() {
    static LinkCoverProgress* progress = new LinkCoverProgress(); // made on first use, kept for the process
    return *progress;
}

std::optional<std::string> LinkCoverProgress::lineFor(std::size_t done, std::size_t total, const std::string& locale) {
    if (done >= total) return std::nullopt;
    return "Getting link previews " + groupedWhole(static_cast<std::int64_t>(done), locale) + " of " +
           groupedWhole(static_cast<std::int64_t>(total), locale);
}

std::optional<std::string> LinkCoverProgress::line(const std::filesystem::path& folder) const {
    const auto found = lines_.find(folder);
    if (found == lines_.end()) return std::nullopt;
    return found->second;
}

void LinkCoverProgress::report(const std::filesystem::path& folder, std::size_t done, std::size_t total) {
    std::optional<std::string> next = lineFor(done, total);
    if (next == line(folder)) return;
    if (next)
        lines_[folder] = std::move(*next);
    else
        lines_.erase(folder);
    emit lineChanged();
}

} // namespace roza
