/*
 * Converts tool names both ways and passes frame reports along: PlaceReader drops a repeat of its
 * last frame and hands the rest to record, which updates the shared table and then the bound
 * field.
 */
#include "UI/Toolbar/plain/ToolbarPlaces.h"

#include <algorithm>

namespace roza {

std::optional<ToolbarTool> toolbarToolFromText(std::string_view text) {
    if (text == "sort") return ToolbarTool::sort;
    if (text == "filter") return ToolbarTool::filter;
    if (text == "add") return ToolbarTool::add;
    return std::nullopt;
}

std::string_view toolbarToolText(ToolbarTool tool) {
    switch (tool) {
    case ToolbarTool::sort:
        return "sort";
    case ToolbarTool::filter:
        return "filter";
    case ToolbarTool::add:
        return "add";
    }
    return {};
}

GridRect ToolbarPlaces::frame(ToolbarTool tool) const {
    auto found = frames.find(tool);
    return found == frames.end() ? GridRect{} : found->second;
}

namespace ToolbarPlacesTable {

std::map<std::string, GridRect>& all() {
    static std::map<std::string, GridRect> table;
    return table;
}

bool record(const std::string& name, GridRect* bound, const GridRect& frame) {
    all()[name] = frame;
    // The table already has the frame here; only the bound write is skipped.
    if (!bound || *bound == frame) return false;
    *bound = frame;
    return true;
}

} // namespace ToolbarPlacesTable

bool PlaceReader::read(const GridRect& frame) {
    // An empty last_ equals no frame, so even a zero frame is reported the first time.
    if (last_ == frame) return false;
    last_ = frame;
    ToolbarPlacesTable::record(name_, bound_, frame);
    return true;
}

} // namespace roza
