#pragma once

// The paint of SVG icons: which paint attributes of an icon's <svg> tag are safe to carry into the
// drawing the program keeps, and whether a drawing paints at all. Markup is outside input: it is
// scanned as text by a careful tag reader of our own (no entities, no references, nothing loaded),
// and only plain values of known paint attributes ever come out.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace roza::IconPaint {

// The set of SVG files (full paths) that gave no paint, so that none is read twice.
class Memo {
public:
    bool contains(const std::string& path) const;
    void insert(std::string path);

private:
    mutable std::mutex lock_;
    std::unordered_set<std::string> paths_;
};

// The memo of the whole process.
Memo& sharedMemo();

// The safe paint attributes of an <svg> tag's attribute text, in their order, each written as a
// blank, the name, "=" and the value in double quotes, so that the text can stand right after "<g".
// Kept: known paint attributes whose values are 1 to 64 plain characters and no url reference;
// dropped: everything else (event attributes, style, class, references, entities).
std::string safePaint(std::string_view attributes);

// True when some element of the markup has a fill or a stroke other than none.
bool hasPaint(std::string_view svg);

// The paint of an icon item's SVG file, for a drawing (`path`) saved without it: nothing when the
// item has no file, when the drawing already paints, or when the file is in the memo; otherwise the
// safe paint of the file's <svg> tag (read from its first 8192 bytes) when that paints, else the
// file joins the memo. A file that cannot be read, or that is not inside the library's files
// (fileInsideLibrary: a link leading out is never read), gives nothing, and sets `unread` when given.
std::optional<std::string> svgPaint(std::string_view path, std::string_view file, const std::filesystem::path& root,
                                    Memo& memo, bool* unread = nullptr);

inline constexpr std::string_view kDefaultViewBox = "0 0 24 24";

// An icon's SVG split into what an icon item keeps.
struct ParsedSVG {
    // The markup inside the root <svg> element, comments dropped, trimmed, and wrapped in a <g>
    // that carries the root's safe paint when it has any.
    std::string drawing;
    // The root's view box when it holds only digits, signs, points, "e", "E" and white space; a
    // root without one but with plain numeric width and height gets "0 0 <width> <height>";
    // otherwise "0 0 24 24".
    std::string viewBox;
    // Whether the root names a fill of its own (whatever its value).
    bool rootFills = false;
};
// Nothing when the text has no <svg> element.
std::optional<ParsedSVG> parseSVG(std::string_view svg);

} // namespace roza::IconPaint
