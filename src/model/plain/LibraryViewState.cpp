/*
 * Turns the window's view into a small JSON object and back, and gives copies of it with the
 * narrowing cleared. Reading starts from a default view and replaces one field at a time, so an
 * unusable value costs that field alone. Writing goes through save, and saveIfChanged compares
 * saved forms rather than whole views, so a change of narrowing alone writes nothing.
 */
#include "model/plain/LibraryViewState.h"

#include "base/Environment.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace roza {

std::string_view LibraryViewState::rawValue(Fit fit) { return fit == Fit::uniform ? "uniform" : "masonry"; }

std::optional<LibraryViewState::Fit> LibraryViewState::fitFromRaw(std::string_view raw) {
    if (raw == "masonry") return Fit::masonry;
    if (raw == "uniform") return Fit::uniform;
    return std::nullopt;
}

JSONValue LibraryViewState::savedForm() const {
    return JSONValue::object(JSONObject::fromMembers({{"sort", JSONValue::string(std::string(roza::rawValue(sort)))},
                                                      {"layout", JSONValue::string(std::string(rawValue(layout)))},
                                                      {"cols", JSONValue::integer(cols)}}));
}

namespace {

int clampColumns(double value) {
    // Neither NaN nor an infinity is taken as a wish for few or many columns: both give the
    // starting count.
    if (std::isnan(value) || std::isinf(value)) return 5;
    double whole = std::round(value); // halves away from zero
    // The bounds are tested on the double, so the cast below only meets 2 to 10: 4.5 rounds to 5,
    // and 1e12 stops at 10 instead of overflowing an int.
    if (whole < LibraryViewState::kFewestColumns) return LibraryViewState::kFewestColumns;
    if (whole > LibraryViewState::kMostColumns) return LibraryViewState::kMostColumns;
    return static_cast<int>(whole);
}

} // namespace

LibraryViewState LibraryViewState::fromSaved(const JSONValue& saved) {
    LibraryViewState view;
    if (!saved.objectValue()) return view;
    if (const JSONValue* sort = saved.valueForKey("sort"))
        if (const std::string* text = sort->stringValue())
            if (auto known = librarySortFromRaw(*text)) view.sort = *known;
    if (const JSONValue* layout = saved.valueForKey("layout"))
        if (const std::string* text = layout->stringValue(); text && *text == "uniform") view.layout = Fit::uniform;
    if (const JSONValue* cols = saved.valueForKey("cols")) {
        // Clamped at 64 bits before it is narrowed to int, so a huge count ends at 10 and cannot
        // wrap.
        if (auto whole = cols->integerValue())
            view.cols = static_cast<int>(std::clamp<std::int64_t>(*whole, kFewestColumns, kMostColumns));
        else if (cols->kind() == JSONValue::Kind::number)
            view.cols = clampColumns(cols->numberValue()->value);
    }
    return view;
}

bool LibraryViewState::needsRewrite(const JSONValue& saved) {
    const JSONValue* sort = saved.objectValue() ? saved.valueForKey("sort") : nullptr;
    const std::string* text = sort ? sort->stringValue() : nullptr;
    // A missing sort, or one that is not text, gives false: the default order is used without a
    // rewrite.
    return text && !librarySortFromRaw(*text);
}

void LibraryViewState::save(Prefs& prefs, const LibraryViewState& view) {
    if (Environment::value("ROZA_SNAPSHOT")) return;
    prefs.set(PrefKeys::view, view.savedForm());
}

void LibraryViewState::saveIfChanged(Prefs& prefs, const LibraryViewState& before, const LibraryViewState& now) {
    if (!(before.savedForm() == now.savedForm())) save(prefs, now);
}

LibraryViewState LibraryViewState::withoutPanelNarrowing() const {
    LibraryViewState view = *this;
    view.color.reset();
    view.colorHex.reset();
    view.kind = "all";
    view.date.reset();
    return view;
}

LibraryViewState LibraryViewState::withoutNarrowing() const {
    LibraryViewState view = withoutPanelNarrowing();
    view.untagged = false;
    view.similar.reset();
    return view;
}

} // namespace roza
