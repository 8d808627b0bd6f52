#pragma once

// The toolbar's three tools, and where its controls are: each control reports its frame (window
// content coordinates, top-left origin) into one process-wide table under a place name, and into
// the field of the toolbar's places that is bound to it. A bound field is written only when the
// frame really changed, so frame reports never feed back into endless layout passes. Main thread only.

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

struct ToolbarRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    ToolbarRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    // Edges included.
    bool contains(double px, double py) const { return px >= minX() && px <= maxX() && py >= minY() && py <= maxY(); }
    ToolbarRect intersected(const ToolbarRect& other) const;
    bool operator==(const ToolbarRect&) const = default;
};

// One control's frame, kept by a view; zero until a frame is reported.
struct ToolbarPlace {
    ToolbarRect rect;
};

// The frames of the tool buttons and of the whole toolbar.
struct ToolbarPlaces {
    std::map<ToolbarTool, ToolbarRect> frames;
    ToolbarRect bar;
    // The tool's button frame, zero while none was reported.
    ToolbarRect frame(ToolbarTool tool) const;
};

namespace ToolbarPlacesTable {

// Every frame reported, by place name ("bar", "expand", "search", "sort", "filter", "filter-clear",
// "add"); the toolbar snapshot runs find controls in it.
std::map<std::string, ToolbarRect>& all();
// Stores the frame under the name, and in `bound` when given and not exactly equal; answers whether
// `bound` was written.
bool record(const std::string& name, ToolbarRect* bound, const ToolbarRect& frame);

} // namespace ToolbarPlacesTable

// Reports one control's frame under its place name: when it is first read and whenever it changed,
// never again for the same frame.
class PlaceReader {
public:
    PlaceReader(std::string name, ToolbarRect* bound) : name_(std::move(name)), bound_(bound) {}
    // Whether the frame was reported.
    bool read(const ToolbarRect& frame);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    ToolbarRect* bound_;
    std::optional<ToolbarRect> last_;
};

} // namespace roza
