/*
 * Holds what the library window shows (the open library and its reading, the route, query, view
 * and selection, and the panel settings) and announces changes through one signal that names the
 * field. Setters compare first and stay silent when nothing changed, except setReading, which
 * signals on every call. A reload reads on a thread pool and posts its result to the main actor,
 * where publishReading decides whether it replaces the shown list. The constructor loads the view,
 * recent ids and panel settings from the preferences; setters write them back, apart from the two
 * widths, which have their own save calls.
 */
#include "app/AppModel.h"

#include "app/LaunchClock.h"
#include "app/Prefs.h"
#include "app/SearchResults.h"
#include "base/Clock.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "library/LibraryStore.h"

#include <algorithm>
#include <charconv>

namespace roza {

// Runs on the pool thread, after the change stamp is taken and before the result of the read is
// fetched, so it must not touch the model.
std::function<void(const std::filesystem::path&)> AppModel::beforeRead;

namespace {

// A stored value that is neither a whole number nor a number gives the fallback. The result is
// clamped in every case: with limits 180 and 320, a stored 500 comes back as 320.
double widthOr(const JSONValue& stored, double fallback, double least, double most) {
    double width = fallback;
    if (auto whole = stored.integerValue())
        width = static_cast<double>(*whole);
    else if (const auto* number = stored.numberValue())
        width = number->value;
    return std::clamp(width, least, most);
}

// A whole number in decimal: an optional sign and digits only.
std::optional<long long> strictWhole(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    // from_chars takes no plus sign, so the sign is cut off here. A second sign, as in "+-5", then
    // fails the digits test below.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The text is all digits by now, so this refuses numbers too large for long long. The sign is
    // applied afterwards, and negating a value that is zero or more cannot overflow.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

// items() returns a reference, so the empty list it gives without a reading must outlive the call.
const std::vector<LibraryItem>& noItems() {
    static const std::vector<LibraryItem> none;
    return none;
}

} // namespace

AppModel::AppModel(std::shared_ptr<Prefs> prefs) : prefs_(std::move(prefs)), alive_(std::make_shared<AppModel*>(this)) {
    sidebarCollapsed_ = prefs_->value("native.sidebarCollapsed").boolValue().value_or(false);
    sidebarWidth_ = widthOr(prefs_->value("panelWidth.sidebar"), 200, 180, 320);
    inspectorOpen_ = prefs_->value("native.inspectorOpen").boolValue() == true ||
                     Environment::value("ROZA_INSPECTOR") == std::optional<std::string>("open");
    inspectorWidth_ = widthOr(prefs_->value("panelWidth.inspector"), 280, 240, 420);

    const JSONValue saved = prefs_->value("native.view");
    view_ = LibraryViewState::fromSaved(saved);
    // Written before the overrides below are applied, so this rewrite holds the saved view alone.
    if (LibraryViewState::needsRewrite(saved)) LibraryViewState::save(*prefs_, view_);
    // Overrides of the rendering checks; never saved.
    if (auto fit = Environment::value("ROZA_GRID_FIT"))
        view_.layout = *fit == "fixed" ? LibraryViewState::Fit::uniform : LibraryViewState::Fit::masonry;
    if (auto tiles = Environment::value("ROZA_GRID_TILES"))
        if (auto columns = strictWhole(*tiles))
            view_.cols = static_cast<int>(std::clamp<long long>(*columns, LibraryViewState::kFewestColumns,
                                                                LibraryViewState::kMostColumns));
    recentIds_ = recentIdsIn(prefs_->value("native.recent"));

    reloadCommand_ = Command::observe([this](Command command) {
        if (command.value() == Command::reload) reloadLibrary();
    });
}

// Reads still under way share this cell. Emptying it makes their posted results do nothing instead
// of calling a destroyed model.
AppModel::~AppModel() { *alive_ = nullptr; }

// The field is stored before the signal, so a listener that reads the model back sees the new
// value.
template <class T> void AppModel::assign(T& field, T value, Field which) {
    if (field == value) return;
    field = std::move(value);
    emit changed(which);
}

void AppModel::setLibrary(std::optional<KnownLibrary> library) { assign(library_, std::move(library), Field::library); }

void AppModel::setReading(std::optional<LibraryReading> reading) {
    reading_ = std::move(reading);
    // The index belongs to the reading just replaced. Listeners of the signal below find none yet;
    // publishReading puts the new one in afterwards.
    queryCache_.reset();
    emit changed(Field::reading);
}

const std::vector<LibraryItem>& AppModel::items() const { return reading_ ? reading_->manifest().items : noItems(); }
std::vector<std::string> AppModel::tags() const { return reading_ ? reading_->manifest().tags : std::vector<std::string>{}; }
std::vector<std::string> AppModel::folders() const {
    return reading_ ? reading_->manifest().folders : std::vector<std::string>{};
}

void AppModel::reloadLibrary() {
    if (!library_) return;
    const KnownLibrary read = *library_;
    std::shared_ptr<const LibraryQuery> prior;
    // The earlier index is handed on only when it was built from the same folder.
    if (reading_ && reading_->root() == read.path) prior = queryCache_;
    std::optional<FirstReading::Task> launchRead;
    // A read started ahead at launch is asked for only while nothing is shown; later reloads read
    // the disk anew.
    if (!reading_) launchRead = FirstReading::shared().take(read.path);
    // Numbered when asked for, not when finished, so publishReading can tell a late result from a
    // newer one.
    const std::uint64_t generation = generations_.begin();
    // Captures the shared cell and copies, not the model, which may be gone before the read ends.
    ThreadPool::userInitiated().async([alive = alive_, read, prior, launchRead, generation] {
        // A stamp taken before the read, so a change made during it is seen by the next look.
        std::string stamp = launchRead ? std::string() : LibraryStore(read.path).changeStamp();
        if (beforeRead) beforeRead(read.path);
        std::optional<PreparedReading> prepared;
        try {
            prepared = launchRead ? launchRead->get() : PreparedReading::make(read.path, prior.get());
        } catch (const std::exception&) {
            return; // a read always yields a reading; a failed launch-time read is simply not shown
        }
        MainActor::post([alive, read, generation, stamp = std::move(stamp), prepared = std::move(*prepared)]() mutable {
            if (AppModel* model = *alive) model->publishReading(read, generation, stamp, std::move(prepared));
        });
    });
}

void AppModel::publishReading(const KnownLibrary& read, std::uint64_t generation, const std::string& stamp,
                              PreparedReading prepared) {
    const bool sameLibrary = library_ && library_->path == read.path;
    // A result for a library that is no longer open does not reach its generation, so it cannot
    // count against reads of the current one.
    const bool reached = sameLibrary && generations_.reach(generation);
    // Refers into the prepared reading, so its last use must come before that reading is moved out
    // below.
    const Manifest& manifest = prepared.reading.manifest();
    std::optional<ShownReading> shown;
    if (reading_) shown = ShownReading{reading_->root(), reading_->manifest().items.size()};
    const Publication publication =
        decidePublication(library_ ? std::optional(library_->path) : std::nullopt,
                          {read.path, manifest.fileUnreadable, manifest.items.size()}, reached, shown);
    if (publication == Publication::dropped) return;
    seenOnDisk_ = stamp;
    listWasCut_ = manifest.fileUnreadable;
    // The shown list stays, but the stamp and the cut mark above already describe the newer read.
    if (publication == Publication::keptShown) return;
    auto index = std::make_shared<const LibraryQuery>(std::move(prepared.query));
    setReading(std::move(prepared.reading));
    // Must follow setReading, which clears the index.
    queryCache_ = std::move(index);
    assign(readMilliseconds_, std::optional(prepared.readMilliseconds), Field::readMilliseconds);
    LaunchClock::shared().mark("library-shown");
}

void AppModel::setRoute(Route route) { assign(route_, std::move(route), Field::route); }

void AppModel::setQuery(std::string query) { assign(query_, std::move(query), Field::query); }

void AppModel::setView(LibraryViewState view) {
    if (view_ == view) return;
    // Kept because the save compares the old view with the new one.
    LibraryViewState before = view_;
    view_ = std::move(view);
    emit changed(Field::view);
    LibraryViewState::saveIfChanged(*prefs_, before, view_);
}

void AppModel::setSelection(std::set<std::string> ids) { assign(selection_, std::move(ids), Field::selection); }

std::vector<LibraryItem> AppModel::searchResults() {
    // Takes the recent ids from the preferences at each search, not from recentIds_.
    const std::vector<std::string> recent = recentIdsIn(prefs_->value("native.recent"));
    const Calendar calendar = Calendar::current();
    return roza::searchResults(items(), queryCache_,
                               {route_, query_, view_, recent, wallSeconds(), calendar});
}

bool AppModel::isNarrowed() const { return roza::isNarrowed(route_, view_); }

std::vector<SearchChip> AppModel::chips() const { return SearchChip::makeChips(route_, view_); }

void AppModel::removeChip(const SearchChip& chip) {
    if (auto route = chip.routeAfterRemoval()) setRoute(*route);
    // The views are worked out once, after the route has changed, and applied in turn, each with
    // its own signal and save.
    for (auto& view : chip.viewsAfterRemoval(view_)) setView(std::move(view));
}

bool AppModel::takeColourWord() {
    auto word = typedColourWord(query_);
    if (!word) return false;
    LibraryViewState coloured = view_;
    coloured.color = *word;
    setView(coloured);
    // The colour is set first and the exact hex dropped in a second step, which is silent when
    // there was no hex.
    coloured.colorHex.reset();
    setView(coloured);
    setQuery("");
    return true;
}

void AppModel::clearNarrowing() { setView(view_.withoutPanelNarrowing()); }

void AppModel::clearSearch(bool keepBoard) {
    setQuery("");
    setView(view_.withoutNarrowing());
    // A tag route always goes back to the default route, a board route only without keepBoard;
    // other routes stay.
    if (route_.kind() == Route::Case::tag || (route_.kind() == Route::Case::board && !keepBoard)) setRoute(Route());
}

// Moves the id to the front without a duplicate and cuts the list at kRecentKept: noting c on a,
// b, c gives c, a, b.
void AppModel::noteRecent(const std::string& id) {
    std::vector<std::string> recent{id};
    for (const auto& other : recentIds_)
        if (other != id && recent.size() < kRecentKept) recent.push_back(other);
    JSONValue::Array stored;
    for (const auto& entry : recent) stored.push_back(JSONValue::string(entry));
    assign(recentIds_, std::move(recent), Field::recentIds);
    prefs_->set("native.recent", JSONValue::array(std::move(stored)));
}

void AppModel::setSidebarCollapsed(bool collapsed) {
    assign(sidebarCollapsed_, collapsed, Field::sidebarCollapsed);
    prefs_->set("native.sidebarCollapsed", JSONValue::boolean(collapsed));
}

void AppModel::setInspectorOpen(bool open) {
    assign(inspectorOpen_, open, Field::inspectorOpen);
    prefs_->set("native.inspectorOpen", JSONValue::boolean(open));
}

// Changes the width in memory only; saveSidebarWidth writes it.
void AppModel::setSidebarWidth(double width) { assign(sidebarWidth_, width, Field::sidebarWidth); }
void AppModel::setInspectorWidth(double width) { assign(inspectorWidth_, width, Field::inspectorWidth); }

void AppModel::saveSidebarWidth() {
    // The fraction is dropped: 243.7 is stored as 243. Limits are applied when the next model
    // loads it.
    prefs_->set("panelWidth.sidebar", JSONValue::integer(static_cast<std::int64_t>(sidebarWidth_)));
}

void AppModel::saveInspectorWidth() {
    prefs_->set("panelWidth.inspector", JSONValue::integer(static_cast<std::int64_t>(inspectorWidth_)));
}

// Applies sort, layout and columns as three steps. A step that changes nothing is silent, so a new
// column count alone gives one signal.
void AppModel::setGridArrangement(LibrarySort sort, bool uniform, int columns) {
    LibraryViewState next = view_;
    next.sort = sort;
    setView(next);
    next.layout = uniform ? LibraryViewState::Fit::uniform : LibraryViewState::Fit::masonry;
    setView(next);
    next.cols = columns;
    setView(next);
}

void AppModel::setLastError(std::optional<std::string> error) { assign(lastError_, std::move(error), Field::lastError); }

} // namespace roza
