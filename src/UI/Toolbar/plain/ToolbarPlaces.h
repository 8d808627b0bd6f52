#pragma once

// The toolbar's three tools, and where its controls are: each control reports its frame (window
// content coordinates, top-left origin) into one process-wide table under a place name, and into
// the field of the toolbar's places that is bound to it. A bound field is written only when the
// frame really changed, so frame reports never feed back into endless layout passes. Main thread only.

#include "UI/Grid/plain/GridRect.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

// The tools, in their order: the sort menu, the filter panel, the add menu.
enum class ToolbarTool { sort, filter, add };
// Exactly "sort", "filter" or "add"; nothing for any other text.
std::optional<ToolbarTool> toolbarToolFromText(std::string_view text);
std::string_view toolbarToolText(ToolbarTool tool);

// One control's frame, kept by a view; zero until a frame is reported.
struct ToolbarPlace {
    GridRect rect;
};

// The frames of the tool buttons and of the whole toolbar.
struct ToolbarPlaces {
    std::map<ToolbarTool, GridRect> frames;
    GridRect bar;
    // The tool's button frame, zero while none was reported.
    GridRect frame(ToolbarTool tool) const;
};

namespace ToolbarPlacesTable {

// Every frame reported, by place name ("bar", "expand", "search", "sort", "filter", "filter-clear",
// "add"); the toolbar snapshot runs find controls in it.
std::map<std::string, GridRect>& all();
// Stores the frame under the name, and in `bound` when given and not exactly equal; answers whether
// `bound` was written.
bool record(const std::string& name, GridRect* bound, const GridRect& frame);

} // namespace ToolbarPlacesTable

// Reports one control's frame under its place name: when it is first read and whenever it changed,
// never again for the same frame.
class PlaceReader {
public:
    PlaceReader(std::string name, GridRect* bound) : name_(std::move(name)), bound_(bound) {}
    // Whether the frame was reported.
    bool read(const GridRect& frame);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    GridRect* bound_;
    std::optional<GridRect> last_;
};

} // namespace roza
