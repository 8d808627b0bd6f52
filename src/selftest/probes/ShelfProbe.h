#pragma once

// The shelf probe ("shelf-probe" snapshot run): how fast a drop on the drop shelf reaches the
// library and the grid in the real main window, and how long the main thread is held on the way.
// It drives the program's own shelf through the calls a drag, a drop and Send make: shows the
// shelf, drops every file of the ROZA_SHELF_FILES folder on it (and the ROZA_SHELF_LINK address,
// when given), presses Send, and watches the shelf, the window's model and the grid until the
// saves show and their grid thumbnails are on disk. It writes one JSON report (sorted keys) to the
// snapshot path, prints "[shelf-probe] report → <path>" and ends the program; it judges nothing.

#include "desktop/MainThreadMeter.h"
#include "library/LibraryItem.h"
#include "selftest/Fixtures.h"

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza::ShelfProbe {

void runAndReport(QWidget* window, const QString& path);

// --- the pieces of the run and its report ---
// The entries of a folder to drop, without names that begin with ".", in ascending order of their
// names, each joined to the folder; none when it cannot be listed.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder);
// The probe's two drop boards, boards of its own (the clipboard is never touched), each emptied and
// filled anew on every call with what a drag would deliver: these files' addresses in order, or one
// web link (its address, its site's name, its address as words). The shelf motion's photo drops use
// the files board too. Main thread.
SelfTest::PrivatePasteboard& filesPasteboard(const std::vector<std::filesystem::path>& files);
SelfTest::PrivatePasteboard& linkPasteboard(const std::string& address);
// Halves away from zero, to one decimal.
double roundTenth(double value);

struct Report {
    std::string library;
    std::size_t savesBefore = 0;
    std::vector<std::pair<std::string, double>> inputs; // a file's name and its size in MB
    std::optional<std::string> link;
    std::vector<LibraryItem> saved;
    std::size_t newIdsSeen = 0;
    std::map<std::string, double> steps; // ms since the start
    std::vector<MainThreadMeter::Stall> stalls;
};
// The report as pretty JSON, keys sorted.
std::string reportText(const Report& report);
std::string errorText(const std::string& error);

} // namespace roza::ShelfProbe
