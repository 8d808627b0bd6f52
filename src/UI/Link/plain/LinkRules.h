#pragma once

// The rules of the full view of one saved link, apart from its window: what the link opens (its
// page, a YouTube video through the player page, or nothing), its title, which keys the view takes
// and what they do, when its bar is narrow, the width of the "Open in browser" button, the loading
// line, the video's box, the address bar's resting text and the look of a bar button. Pure
// functions, callable from any thread.

#include "library/LibraryItem.h"
#include "prefs/Accelerator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roza::LinkRules {

// What the view shows: the saved page, the video with its captions, or only a bar with Close.
enum class Mode { page, video, empty };

struct Target {
    std::string url;                  // the address the page opens; may be empty
    std::optional<std::string> video; // the YouTube video id, when the link is one

    Mode mode() const { return video ? Mode::video : (url.empty() ? Mode::empty : Mode::page); }
    bool operator==(const Target&) const = default;
};

// The link's address: its own `url` trimmed of spaces (Unicode's, the no-break one included) and tabs, else the web
// address of its source line; the video id of that address, or, when the source gave it, of the source as stored.
Target target(const LibraryItem& item);

// The first non-empty of the page's own title and the item's title, as stored; "Untitled" else.
std::string title(const LibraryItem& item);

// The keys of the link view. A key press as the view's key monitor sees it:
struct KeyPress {
    bool mainWindow = true;  // it belongs to the main window
    bool menuOpen = false;   // a menu of the program is open
    bool modal = false;      // a modal window or an in-window dialog is up
    bool textFocus = false;  // a text field has the keyboard
    bool inPage = false;     // the keyboard is inside the page's web view
    bool pageMode = false;   // the view shows a page (not a video, not empty)
    ModifierFlags modifiers; // Shift, Control, Option and Command only
    std::string characters;  // what it types ignoring modifiers, lower-cased; empty for none
    std::uint16_t keyCode = 0;
};

// What a press does. Anything but `pass` is taken, and the press goes no further.
enum class KeyAction { pass, close, reload, back, forward };
KeyAction keyAction(const KeyPress& press);

// The key code of Escape.
inline constexpr std::uint16_t kEscapeKey = 53;

// The bar leaves room for the wide "Open in browser" button only when it is at least this much wider
// than that button; before it was first measured (width 0) it always does.
inline constexpr double kWideBarRoom = 464;
bool narrow(double barWidth, double openButtonWidth);

// The wide open button's width from the width its words measure: glyph, gap and padding added,
// rounded up to a whole point.
double openButtonWidth(double wordsWidth);

// The line along the page's top while it loads: at least 4% of the width at 40%, then the whole
// width, faded out, once the load is over.
struct LoadingLine {
    double fraction = 1;
    double opacity = 0;
    bool operator==(const LoadingLine&) const = default;
};
LoadingLine loadingLine(bool loading, double progress);

// The video's player box in a body of that size: 16:9, at most 62% of the height, at least 32
// points from each side; zero when there is no room.
struct Box {
    double width = 0;
    double height = 0;
    bool operator==(const Box&) const = default;
};
Box videoBox(double bodyWidth, double bodyHeight);

// The address bar's resting text: the scheme of an http or https address (green for https), then a
// small gap, then the short address; any other text stands alone, unchanged.
struct RestText {
    std::string scheme;  // "https://", "http://" or empty
    bool secure = false; // the scheme is https
    std::string shown;   // the short address, or the text itself
    bool operator==(const RestText&) const = default;
};
RestText restText(std::string_view address);
// The extra space after "://", in points.
inline constexpr double kSchemeGap = 4;

// The address "Open in browser" opens: the page's own address once it is ready in page mode (after
// links and redirects), else the saved one.
std::string browserAddress(Mode mode, bool ready, const std::string& pageAddress, const std::string& url);

// YouTube's own watch page of a video, for the browser.
std::string watchPage(std::string_view videoId);

// How a bar button is filled: with the lit colour or the resting one, at what opacity, and its scale.
struct BarFillLook {
    bool lit = false; // the lit colour
    double opacity = 1;
    double scale = 1;
    bool operator==(const BarFillLook&) const = default;
};
BarFillLook barFill(bool pointer, bool shown, bool enabled, bool clear, bool pressed);

} // namespace roza::LinkRules
