/*
 * Drops files, and a link if one is given, on the shelf of the running program, sends them and
 * times the way into the library and the grid. The coroutine run walks through the phases in order
 * and names each on the meter, while the meter's ticks call Run::observe, which notes when
 * something is first seen in the shelf, the library or the grid. Both write to one shared Run on
 * the main thread. At the end its contents become a Report, which reportText turns into JSON and
 * finish writes before ending the program. The shelf motion film borrows the folder and pasteboard
 * helpers.
 */
#include "selftest/probes/ShelfProbe.h"

#include "app/MainWindow.h"
#include "base/Clock.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "desktop/Pasteboard.h"
#include "desktop/RunEnd.h"
#include "kit/SnapshotShows.h"
#include "library/ItemTexts.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "selftest/probes/SpeedProbe.h"
#include "selftest/probes/WindowCheck.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DropRead.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Shelf/Shelf.h"
#include "UI/Shelf/ShelfPanel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace roza::ShelfProbe {

using Checks::CheckTask;
using Checks::pauseFor;

// Subfolders are listed as well, since the name is the one thing tested. A folder that cannot be
// read gives an empty list.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error is tested before the entry is used, and an error part of the way ends the loop
    // with what was found so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (!entry->path().filename().string().starts_with(".")) files.push_back(entry->path());
    // A directory is read in no fixed order, so sorting makes the drop the same from run to run.
    // Names compare character by character: "photo-10" comes before "photo-2".
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

// There is one board for all callers, and each call replaces what it held. Read it before calling
// again, and do not keep the reference for its old content.
SelfTest::PrivatePasteboard& filesPasteboard(const std::vector<fs::path>& files) {
    static SelfTest::PrivatePasteboard board;
    std::vector<Pasteboard::Written> items;
    for (const fs::path& file : files) {
        Pasteboard::Written item;
        item.strings = {{std::string(Pasteboard::fileURLType),
                         QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded().toStdString()}};
        items.push_back(std::move(item));
    }
    board.write(items);
    return board;
}

// One item carries the address in three forms: as a link, as the site's name and as plain text.
// The board is separate from the files' one, so writing a link leaves the files board alone.
SelfTest::PrivatePasteboard& linkPasteboard(const std::string& address) {
    static SelfTest::PrivatePasteboard board;
    Pasteboard::Written item;
    item.strings = {{std::string(Pasteboard::urlType), address},
                    {std::string(Pasteboard::urlNameType), siteName(address)},
                    {std::string(Pasteboard::stringType), address}};
    board.write({item});
    return board;
}

// 12.34 becomes 123.4, then 123, then 12.3. A half goes away from zero, so 0.25 gives 0.3.
double roundTenth(double value) { return std::round(value * 10) / 10; }

namespace {

JSONValue text(std::string value) { return JSONValue::string(std::move(value)); }
JSONValue tenth(double value) { return JSONValue::number(roundTenth(value)); }

std::string written(const JSONValue& value) {
    JSONWriter writer(true);
    writer.writeValue(value);
    return writer.takeBytes();
}

} // namespace

// Times are rounded as they are written out; the Report keeps them in full.
std::string reportText(const Report& report) {
    JSONObject top;
    top.set("build", text(std::string(SelfTest::buildKind())));
    top.set("library", text(report.library));
    top.set("saves before", JSONValue::integer(std::int64_t(report.savesBefore)));
    JSONValue::Array inputs;
    for (const auto& [name, megabytes] : report.inputs) {
        JSONObject input;
        input.set("name", text(name));
        input.set("MB", JSONValue::number(megabytes));
        inputs.push_back(JSONValue::object(std::move(input)));
    }
    // The link comes after the files as an entry with a "link" key in place of a name and size.
    if (report.link) {
        JSONObject input;
        input.set("link", text(*report.link));
        inputs.push_back(JSONValue::object(std::move(input)));
    }
    top.set("inputs", JSONValue::array(std::move(inputs)));
    JSONValue::Array saved;
    for (const LibraryItem& item : report.saved) {
        JSONObject entry;
        entry.set("title", text(item.title));
        entry.set("kind", text(item.kind));
        entry.set("file", text(item.file));
        saved.push_back(JSONValue::object(std::move(entry)));
    }
    top.set("saved", JSONValue::array(std::move(saved)));
    top.set("new ids seen", JSONValue::integer(std::int64_t(report.newIdsSeen)));
    JSONObject steps;
    for (const auto& [name, ms] : report.steps) steps.set(name, tenth(ms));
    top.set("steps ms", JSONValue::object(std::move(steps)));
    JSONValue::Array stalls;
    double longest = 0;
    std::map<std::string, double> byPhase;
    for (const MainThreadMeter::Stall& stall : report.stalls) {
        JSONObject entry;
        entry.set("at", tenth(stall.at));
        entry.set("ms", tenth(stall.ms));
        entry.set("phase", text(stall.phase));
        stalls.push_back(JSONValue::object(std::move(entry)));
        longest = std::max(longest, stall.ms);
        // Sums the unrounded times: three stalls of 10.04 ms give 30.1, where adding the rounded
        // ones would give 30.0.
        byPhase[stall.phase] += stall.ms;
    }
    top.set("stalls", JSONValue::array(std::move(stalls)));
    top.set("longest stall ms", tenth(longest));
    JSONObject phases;
    for (const auto& [phase, ms] : byPhase) phases.set(phase, tenth(ms));
    top.set("stall ms by phase", JSONValue::object(std::move(phases)));
    return written(JSONValue::object(std::move(top)));
}

// The object holds nothing but "error", which tells a run that could not start from a report.
std::string errorText(const std::string& error) {
    JSONObject top;
    top.set("error", text(error));
    return written(JSONValue::object(std::move(top)));
}

namespace {

// One run's state, on the main thread.
struct Run {
    QPointer<MainWindow> window;
    fs::path library;
    std::vector<fs::path> files;
    std::optional<std::string> link;
    // How many new items count as all: one for each file and one for the link.
    std::size_t expected = 0;
    // The ids in the library before the drop. Any id outside this set counts as new, so it must be
    // filled before the meter's first tick.
    std::set<std::string> idsBefore;
    // The zero of every step's time, in seconds of the monotonic clock; it has to be set before
    // the first record.
    double start = 0;
    std::map<std::string, double> steps;
    std::unique_ptr<MainThreadMeter> meter;
    std::vector<std::string> newIdsSeen;
    // No list has a count of -1, so the first look always works out the new ids, even for an empty
    // library.
    long lastLibraryCount = -1;
    long lastGridCount = -1;
    // Kept so that the window is not searched at each tick. The pointer clears itself if the
    // canvas is destroyed, and grid() then looks again.
    QPointer<GridCanvas> canvas;

    // The first time a step is noted stands; later calls for it change nothing. With the start at
    // 10.0 s, a time of 10.25 is kept as 250 ms. Passing `at` lets a moment be read before a call
    // and noted after it.
    void record(const std::string& step, std::optional<double> at = std::nullopt) {
        if (!steps.count(step)) steps.emplace(step, (at.value_or(monotonicSeconds()) - start) * 1000);
    }
    bool recorded(const std::string& step) const { return steps.count(step) > 0; }
    GridCanvas* grid() {
        if (!canvas && window) canvas = findGridCanvas(window);
        return canvas;
    }

    // Every tick of the meter: what has happened since the last one. Counts are compared first, so
    // new ids are worked out only when the library or the grid changed.
    void observe() {
        ShelfModel& shelf = Shelf::shared().model();
        if (!recorded("picture on shelf") && shelf.firstThumb()) record("picture on shelf");
        if (!recorded("sent") && shelf.phase() == ShelfModel::Phase::done) record("sent");
        // The shelf is looked at first because it does not depend on the window; the library and
        // the grid are reached through it.
        if (!window) return;
        if (const auto& reading = window->model().reading()) {
            const auto& items = reading->manifest().items;
            if (long(items.size()) != lastLibraryCount) {
                lastLibraryCount = long(items.size());
                std::vector<std::string> fresh;
                for (const LibraryItem& item : items)
                    if (!idsBefore.count(item.id)) fresh.push_back(item.id);
                if (!recorded("first in library") && !fresh.empty()) record("first in library");
                // Counts only ids that were not there before, so older items do not help to reach
                // the number. With nothing to drop the number is 0 and this holds at the first
                // look.
                if (!recorded("all in library") && fresh.size() >= expected) {
                    record("all in library");
                    // Filled once, when the last expected item is seen; if that does not happen
                    // the report gives 0 new ids.
                    newIdsSeen = std::move(fresh);
                }
            }
        }
        if (GridCanvas* canvas = grid(); canvas && canvas->controller()) {
            const ShownItems& items = canvas->controller()->items;
            if (long(items.size()) != lastGridCount) {
                lastGridCount = long(items.size());
                std::size_t fresh = 0;
                // Goes by ids and not by the growth of the count, as the grid's list may differ
                // from the library's.
                for (const LibraryItem& item : items) fresh += idsBefore.count(item.id) ? 0 : 1;
                if (!recorded("first in grid") && fresh > 0) record("first in grid");
                if (!recorded("all in grid") && fresh >= expected) record("all in grid");
            }
        }
    }
};

// Polls every 5 ms until the condition holds or `seconds` have gone by; a wait that runs out is no
// fault, what did not happen is missing from the report.
CheckTask<bool> waitFor(double seconds, std::function<bool()> condition) {
    // The condition is tested before the deadline, so it is asked at least once, even for 0
    // seconds, and one that comes true during the last pause still counts.
    const double deadline = monotonicSeconds() + seconds;
    while (!condition()) {
        if (monotonicSeconds() >= deadline) co_return false;
        co_await pauseFor(0.005);
    }
    co_return true;
}

void finish(const QString& path, const std::string& report) {
    try {
        writeReplacing(fs::path(path.toStdString()), report);
    } catch (const std::exception&) {
        // a report that cannot be written is left out; the line still tells where it was meant to go
    }
    RunEnd::endWith("[shelf-probe] report → " + path.toStdString());
}

ShelfDrop dropOf(const SelfTest::PrivatePasteboard& board) {
    return ShelfPanel::shelfDrop(DropSnapshot::fromPasteboard(board.read()));
}

// The parameters are held by value because the coroutine goes on after its caller has returned.
// The window is a guarded pointer, since it may close during one of the waits.
CheckTask<void> run(QPointer<MainWindow> window, QString path) {
    // The probe really saves into the library, so it goes no further without a root it may write
    // to.
    const auto library = KnownLibrary::writableLibraryRoot();
    if (!library || !window) {
        finish(path, errorText("needs a test library (ROZA_LIBRARY)"));
        co_return;
    }
    // Shared with the meter's callback, which may run at any pause below; the reference beside it
    // is good for as long as this frame holds the pointer.
    auto state = std::make_shared<Run>();
    Run& run = *state;
    run.window = window;
    run.library = *library;
    if (const auto folder = Environment::value("ROZA_SHELF_FILES")) run.files = filesIn(*folder);
    run.link = Environment::value("ROZA_SHELF_LINK");
    if (run.link && run.link->empty()) run.link.reset();
    const auto libraryShown = [&run] { return run.window && run.window->model().reading() && run.grid(); };
    auto loaded = waitFor(60, libraryShown);
    co_await std::move(loaded);
    // Asks afresh instead of using the wait's answer, so what follows rests on the state as it is
    // now.
    if (!libraryShown()) {
        finish(path, errorText("the library window never loaded"));
        co_return;
    }
    // Leaves the launch's remaining work time to finish, so that less of it falls into the
    // measured part.
    co_await pauseFor(6);
    // Each reading is held by name: a range over a temporary's list outlives the temporary.
    const LibraryReading before(run.library);
    for (const LibraryItem& item : before.manifest().items) run.idsBefore.insert(item.id);
    // Five files and a link make 6. This takes it that each file dropped becomes one item.
    run.expected = run.files.size() + (run.link ? 1 : 0);

    Shelf& shelf = Shelf::shared();
    ShelfModel& model = shelf.model();
    run.start = monotonicSeconds();
    run.meter = std::make_unique<MainThreadMeter>(run.start, [state] { state->observe(); });
    run.meter->start(run.start);

    // The phase is set before its work begins, because the report adds up stalls under the phase
    // name each one carries.
    run.meter->phase = "shelf opens";
    // 120 points in from the left of the main screen's work area and 300 up from its bottom.
    QPointF at(200, 300);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        at = QPointF(area.x() + 120, area.y() + area.height() - 300);
    }
    shelf.show(at.x(), at.y());
    run.record("shelf shown");
    model.dragEntered();
    co_await pauseFor(0.3);

    run.meter->phase = "drop files";
    // Read before the board is written and the drop taken. "files dropped" is thus the beginning
    // and "drop answered" the return, and their difference is how long the main thread was held.
    double noted = monotonicSeconds();
    model.takeDrop(dropOf(filesPasteboard(run.files)));
    run.record("files dropped", noted);
    run.record("drop answered");
    // Waits for a tick of the meter to see the picture. If none comes within 5 seconds the run
    // goes on.
    auto picture = waitFor(5, [&run] { return run.recorded("picture on shelf"); });
    co_await std::move(picture);
    co_await pauseFor(0.7);
    if (shelf.hasPanel()) SnapshotShows::look(&shelf.panel()); // the shelf holding what was dropped

    if (run.link) {
        run.meter->phase = "drop link";
        model.dragEntered();
        noted = monotonicSeconds();
        model.takeDrop(dropOf(linkPasteboard(*run.link)));
        run.record("link dropped", noted);
        run.record("link drop answered");
        co_await pauseFor(0.7);
    }

    run.meter->phase = "send";
    run.record("send pressed");
    model.send(std::nullopt);
    run.record("send answered");
    run.meter->phase = "saving";
    // A failed send ends the wait too, so the run need not sit out the 240 seconds.
    auto sent =
        waitFor(240, [&run, &model] { return run.recorded("sent") || model.phase() == ShelfModel::Phase::failed; });
    co_await std::move(sent);
    if (shelf.hasPanel()) SnapshotShows::look(&shelf.panel()); // and as the send ends

    run.meter->phase = "after sent";
    auto inGrid = waitFor(60, [&run] { return run.recorded("all in grid"); });
    co_await std::move(inGrid);

    run.meter->phase = "pictures";
    std::vector<fs::path> thumbs;
    // Read anew from the library's folder: the items that were sent are not in the reading taken
    // before the drop.
    const LibraryReading saved(run.library);
    for (const LibraryItem& item : saved.manifest().items)
        if (!run.idsBefore.count(item.id) && (item.kind == "image" || item.kind == "video") && !item.file.empty())
            thumbs.push_back(run.library / "thumbs" / (item.file + ".grid.v1.jpg"));
    // The list is copied into the condition, which the waiting task keeps. An empty list holds at
    // once and costs no wait.
    auto onDisk = waitFor(120, [thumbs] {
        return std::all_of(thumbs.begin(), thumbs.end(), [](const fs::path& thumb) {
            std::error_code ignored;
            return fs::exists(thumb, ignored);
        });
    });
    co_await std::move(onDisk);
    run.record("thumbnails on disk");

    run.meter->phase = "background after";
    // The meter keeps running for 12 more seconds, so stalls from work that goes on after the save
    // are booked under this phase.
    co_await pauseFor(12);
    run.meter->stop();

    Report report;
    report.library = run.library.string();
    report.savesBefore = run.idsBefore.size();
    for (const fs::path& file : run.files) {
        std::error_code error;
        const auto bytes = fs::file_size(file, error);
        // Millions of bytes: 2,500,000 gives 2.5. A file whose size cannot be read is listed with
        // 0.
        report.inputs.emplace_back(file.filename().string(), error ? 0.0 : double(bytes) / 1e6);
    }
    report.link = run.link;
    // One more reading, taken after the background wait, so the saved items are listed as they
    // stand at the end.
    const LibraryReading after(run.library);
    for (const LibraryItem& item : after.manifest().items)
        if (!run.idsBefore.count(item.id)) report.saved.push_back(item);
    report.newIdsSeen = run.newIdsSeen.size();
    report.steps = run.steps;
    report.stalls = run.meter->stalls();
    finish(path, reportText(report));
}

} // namespace

// A widget that is not a MainWindow becomes null, and the run then ends straight away with the
// error report.
void runAndReport(QWidget* window, const QString& path) {
    startCheck(run(QPointer<MainWindow>(qobject_cast<MainWindow*>(window)), path));
}

} // namespace roza::ShelfProbe
