/*
 * Finds an item's neighbours among the stored looks and turns the result into a narrowing, a
 * notice or both. The run does the file reading and any analysis, and leaves only ids and two
 * counts, from which outcome decides without touching the disk.
 */
#include "model/plain/LookAlikeSearch.h"

#include "intake/LooksReader.h"

#include <algorithm>

namespace roza {

LookAlikeSearch LookAlikeSearch::run(const std::filesystem::path& looksFile, const LibraryReading& reading,
                                     const LibraryItem& item) {
    LooksReader::PrintTable table = LooksReader::readPrintFile(looksFile);
    auto stored = table.find(item.id);
    // An empty stored look counts as none, so it is worked out again.
    if (stored == table.end() || stored->second.empty()) {
        // No look kept for it yet: work it out now and keep it for the next time.
        std::optional<std::filesystem::path> picture;
        if (!item.deleted) picture = LooksReader::pictureFile(item, reading);
        if (picture) {
            LooksReader::Analysis analysis = LooksReader::analyse(*picture, true, false);
            if (analysis.print && !analysis.print->empty()) {
                // Put in the table as well as the file, because the search below reads only the
                // table.
                table[item.id] = *analysis.print;
                LooksReader::appendPrints({{item.id, *analysis.print}}, looksFile);
            }
        }
    }
    LookAlikeSearch found;
    found.near = LooksReader::idsForKey(item.id, table, kMostNeighbours);
    found.known = table.size();
    const auto& items = reading.manifest().items;
    found.pictures = static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](const LibraryItem& each) {
        return !each.deleted && (each.kind == "image" || each.kind == "video");
    }));
    return found;
}

LookAlikeSearch::Outcome LookAlikeSearch::outcome(const LibraryItem& item) const {
    Outcome shown;
    if (near.empty()) {
        // With fewer than two looks there is nothing to compare with, so the item itself is not
        // blamed.
        shown.notice = std::string(known < 2 ? kStillLooking : kUnreadable);
        return shown;
    }
    LookAlike similar{item.id, item.title, {item.id}};
    similar.order.insert(similar.order.end(), near.begin(), near.end());
    shown.similar = std::move(similar);
    // Matches are shown with the notice while under half are known: 40 looks for 100 pictures give
    // it, 50 do not.
    if (known * 2 < pictures) shown.notice = std::string(kStillLooking);
    return shown;
}

} // namespace roza
