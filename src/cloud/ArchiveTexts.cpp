/*
 * Builds the merge and restore sentences by joining optional clauses. Both summaries take the same
 * path: a lead chosen by the number added, then the duplicates, then the tail from unreadText,
 * which brings its own leading full stop. Nothing is kept between calls.
 */
#include "cloud/ArchiveTexts.h"

#include "base/Text.h"

#include <algorithm>

namespace roza::LibraryArchive {

namespace {

std::string count(std::int64_t value) { return groupedWhole(value); }

// A long title keeps its first 23 characters and an ellipsis.
std::string shortTitle(const std::string& title) {
    // The limit is 24 because a cut title is itself 24 characters long: one of 25 becomes 23 and
    // the ellipsis, while cutting one of 24 would lose a letter and gain no room.
    if (characterCount(title) <= 24) return title;
    return clippedCharacters(title, 23) + "\u2026";
}

} // namespace

std::string unreadText(std::int64_t failed, const std::vector<std::string>& titles) {
    if (failed <= 0) return {};
    const std::size_t taken = std::min<std::size_t>(2, titles.size());
    // Counted from `failed`, not from the titles, so failures without a title still show: 5 failed
    // with titles A, B and C ends in ": A, B and 3 more", 2 failed with A and B in ": A and B".
    const std::int64_t rest = failed - std::int64_t(taken);
    std::string names;
    if (taken > 0) {
        names = ": " + shortTitle(titles[0]);
        if (taken == 2) names += (rest > 0 ? ", " : " and ") + shortTitle(titles[1]);
        if (rest > 0) names += " and " + count(rest) + " more";
    }
    return ". " + count(failed) + " couldn't be read" + names;
}

std::string_view placeWord(std::string_view into) { return into.empty() ? "here" : "there"; }

std::string restoreSummaryText(std::int64_t added, std::int64_t duplicates, std::int64_t failed,
                               const std::vector<std::string>& titles, std::string_view into) {
    const std::string named = into.empty() ? std::string() : " into " + std::string(into);
    const std::string already = count(duplicates) + " already " + std::string(placeWord(into));
    std::string text;
    if (added == 1)
        text = "Restored 1 item" + named;
    else if (added > 1)
        text = "Restored " + count(added) + " items" + named;
    else if (duplicates > 0) {
        const std::string in = into.empty() ? std::string("here") : "in " + std::string(into);
        // Returns early only when nothing failed. With 3 duplicates and 2 failures the line must
        // go on to the tail: "Nothing new: 3 already here. 2 couldn't be read".
        if (failed == 0) return "Everything is already " + in;
        text = "Nothing new: " + count(duplicates) + " already " + in;
    } else
        text = failed > 0 ? "Restored nothing" : "Nothing to restore";
    // The "Nothing new" lead has already counted the duplicates, so they are added only after a
    // "Restored" lead.
    if (added >= 1 && duplicates > 0) text += ", " + already;
    return text + unreadText(failed, titles);
}

std::string mergeSummaryText(std::int64_t added, std::int64_t duplicates, std::int64_t failed,
                             const std::vector<std::string>& titles, std::string_view into) {
    std::string text = added == 1 ? std::string("Merged 1 item") : "Merged " + count(added) + " items";
    if (!into.empty()) text += " into " + std::string(into);
    if (duplicates > 0) text += ", " + count(duplicates) + " already " + std::string(placeWord(into));
    return text + unreadText(failed, titles);
}

std::string mergeQuestionText(std::int64_t newItems, std::int64_t already, std::string_view name,
                              std::string_view into) {
    std::string text = newItems == 1 ? std::string("Adds 1 new item.") : "Adds " + count(newItems) + " new items.";
    const std::string place(placeWord(into));
    if (already == 1)
        text += " 1 is already " + place + ".";
    else if (already > 1)
        text += " " + count(already) + " are already " + place + ".";
    return text + " \u201c" + std::string(name) + "\u201d isn't changed.";
}

} // namespace roza::LibraryArchive
