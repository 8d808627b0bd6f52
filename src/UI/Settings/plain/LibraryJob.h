#pragma once

// The long library jobs of the settings' library tab as their rows read them: the running job's
// record, its bar's share and the words under the bar, the pace that thins a worker's progress
// reports before they cross to the main thread, and the tab's own order and move-row rules.

#include "platform/CloudPlace.h"
#include "UI/Sidebar/plain/LibraryChoices.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

enum class LibraryJobKind { move, merge, cloudRestore };
std::string_view rawText(LibraryJobKind kind);

struct LibraryJob {
    LibraryJobKind kind = LibraryJobKind::move;
    std::uint64_t done = 0;          // items for a merge or a restore, bytes for a move
    std::uint64_t total = 0;         // the same unit
    std::string name;                // what the worker reports with its progress
    bool started = false;            // the first progress report has arrived
    bool stopping = false;           // the user asked the job to stop
    std::int64_t downloaded = 0;     // a move: files brought down from the cloud before copying
    std::int64_t toDownload = 0;     // a move: files that must come down first
    std::optional<CloudPlace> place; // a move: the cloud that holds the library's folder
    std::optional<double> began;     // seconds since 1970 of the first progress report
    bool operator==(const LibraryJob&) const = default;

    // The bar's filled share, 0 … 1: the downloads before copying starts, then done of total.
    double fraction() const;
    // "Getting ready…", the download words, "1,204 of 5,311 items · 22% · About 3 minutes left",
    // "40 of 120 — Studio", "1.20 GB of 3.45 GB — Studio".
    std::string progressText(double now) const;
    // "About 3 minutes left" from the time since the first report; "Estimating time…" for the first
    // 3 s or below 1%; empty before any report, without a total, or once done.
    std::string timeLeftText(double now) const;
};

// Lets a worker's reports through at most once every 0.1 s, and a final one (done reached total)
// always. Safe from any thread.
class JobPace {
public:
    bool shouldShow(bool final, double now);

private:
    std::mutex lock_;
    double shown_ = -std::numeric_limits<double>::infinity();
};

namespace LibraryTabRules {

// The default places of a library, standardised: "Roza Library" and the flavour's folder name inside
// the Pictures folder.
std::set<std::string> defaultPlaces(const std::string& pictures, const std::string& flavourFolder);
// The rows in the tab's order: libraries in a default place first, then the others, each group in
// the list's order.
std::vector<LibraryChoice> rowOrder(const std::vector<LibraryChoice>& choices, const std::set<std::string>& places);

// The badges of a row, in order.
enum class Badge { main, inUse, missing };
std::vector<Badge> badges(const LibraryChoice& choice, bool only, bool main);

} // namespace LibraryTabRules

} // namespace roza
