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

void LinkCoverProgress::report(std::size_t done, std::size_t total) {
    std::optional<std::string> next = lineFor(done, total);
    if (next == line_) return;
    line_ = std::move(next);
    emit lineChanged();
}

} // namespace roza
