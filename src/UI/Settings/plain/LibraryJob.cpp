/*
 * Turns a job's raw counts into the bar's share and the words under it, paces a worker's reports,
 * and orders and badges the library rows. progressText builds on timeLeftText, and both take their
 * share from fraction, so words and bar agree. The caller passes the current time in, on the same
 * clock as `began`. Apart from JobPace, which keeps the last time it let through under its lock,
 * nothing here holds state.
 */
#include "UI/Settings/plain/LibraryJob.h"

#include "base/ByteCount.h"
#include "base/Text.h"
#include "library/KnownLibrary.h"
#include "model/plain/CloudBackupRules.h"

#include <algorithm>
#include <cmath>

namespace roza {

std::string_view rawText(LibraryJobKind kind) {
    switch (kind) {
    case LibraryJobKind::move:
        return "move";
    case LibraryJobKind::merge:
        return "merge";
    case LibraryJobKind::cloudRestore:
        return "cloudRestore";
    }
    return "move";
}

// Until `started` the share follows the downloads: 10 of 40 files give 0.25. From the first report
// it follows done of total, so the bar can fall back to 0 between the two. The cap at 1 covers
// counts that run past their total, and a zero total gives 0 instead of a division by zero.
double LibraryJob::fraction() const {
    if (!started && toDownload >= 1)
        return std::min(1.0, static_cast<double>(downloaded) / static_cast<double>(toDownload));
    if (total == 0) return 0;
    return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
}

std::string LibraryJob::timeLeftText(double now) const {
    if (!began || total == 0 || done >= total) return {};
    const double elapsed = now - *began;
    const double share = fraction();
    // Assumes the pace so far holds: 60 s for a share of 0.25 means 240 s in all, so 180 s left.
    // The 1% floor also keeps the division away from a zero share.
    if (elapsed >= 3 && share >= 0.01)
        return "About " + CloudBackupRules::durationText(elapsed / share - elapsed) + " left";
    return "Estimating time\u2026";
}

std::string LibraryJob::progressText(double now) const {
    if (!started) {
        if (toDownload < 1) return "Getting ready\u2026";
        return CloudPlace::downloadingText(place, downloaded, toDownload);
    }
    std::string text;
    switch (kind) {
    case LibraryJobKind::cloudRestore: {
        // Rounded down, so 100% shows only once done reaches total: 1204 of 5311 is 22.67% and
        // reads 22%. This case returns by itself, so a restore never shows `name`.
        text = CloudBackupRules::countText(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total)) +
               " \u00B7 " + std::to_string(static_cast<int>(std::floor(fraction() * 100))) + "%";
        const std::string left = timeLeftText(now);
        if (!left.empty()) text += " \u00B7 " + left;
        return text;
    }
    case LibraryJobKind::merge:
        text = groupedWhole(static_cast<std::int64_t>(done)) + " of " + groupedWhole(static_cast<std::int64_t>(total));
        break;
    case LibraryJobKind::move:
        text = byteCountText(done) + " of " + byteCountText(total);
        break;
    }
    if (!name.empty()) text += " \u2014 " + name;
    return text;
}

bool JobPace::shouldShow(bool final, double now) {
    // The check and the write of shown_ share one lock, so two threads cannot both pass within the
    // same 0.1 s. A final report also restarts the wait, and the initial minus infinity lets the
    // first one through.
    std::lock_guard<std::mutex> guard(lock_);
    if (!final && now - shown_ < 0.1) return false;
    shown_ = now;
    return true;
}

namespace LibraryTabRules {

std::set<std::string> defaultPlaces(const std::string& pictures, const std::string& flavourFolder) {
    const std::filesystem::path folder(pictures);
    return {KnownLibrary::standardised(folder / "Roza Library").string(),
            KnownLibrary::standardised(folder / flavourFolder).string()};
}

// Two passes keep the list's order inside each group. Paths are compared as exact text, so a
// choice counts as default only when its path is spelt like the standardised one in `places`.
std::vector<LibraryChoice> rowOrder(const std::vector<LibraryChoice>& choices, const std::set<std::string>& places) {
    std::vector<LibraryChoice> rows;
    rows.reserve(choices.size());
    for (const LibraryChoice& choice : choices)
        if (places.count(choice.path.string())) rows.push_back(choice);
    for (const LibraryChoice& choice : choices)
        if (!places.count(choice.path.string())) rows.push_back(choice);
    return rows;
}

std::vector<Badge> badges(const LibraryChoice& choice, bool only, bool main) {
    std::vector<Badge> out;
    if (main) out.push_back(Badge::main);
    // "In use" tells rows apart, so a library that is the only one goes without it.
    if (choice.isCurrent && !only) out.push_back(Badge::inUse);
    if (!choice.exists) out.push_back(Badge::missing);
    return out;
}

} // namespace LibraryTabRules

} // namespace roza
