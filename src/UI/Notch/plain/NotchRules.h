#pragma once

// The rules of the notch window, the small dark window at the top centre of the screen that tells
// the user an item was saved from outside the main window: one notice (`NotchMessage`), the shape it
// is drawn in (`NotchShape`), its words, its picture, how long it stays, how wide its pill is and
// where the window sits. Plain arithmetic and text rules; the views and the model use them.

#include "base/JSONValue.h"
#include "library/LibraryItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// `notch`: the small dark tab hanging from the top edge; `glass`: a floating pill just below it;
// `box`: the larger drop box of the catch-drop offer.
enum class NotchShape { glass, notch, box };

// "glass", "notch" or "box".
std::string_view notchShapeName(NotchShape shape);
// The shape of its exact name; none for any other text.
std::optional<NotchShape> notchShapeFromText(std::string_view text);

// The accent colour of a notice, sRGB with alpha, each 0 to 1.
struct NotchColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const NotchColour&, const NotchColour&) = default;
};

// One notice of the notch window.
struct NotchMessage {
    // `saved`: a new library item, which can be undone; `notice`: a short word; `catchDrop`: the drop
    // offer.
    enum class Kind { saved, notice, catchDrop };

    Kind kind = Kind::notice;
    std::string title;                          // the first line
    std::string subtitle;                       // the second line; empty for the notices made here
    std::optional<std::filesystem::path> thumb; // the saved item's picture file
    std::optional<NotchColour> color;           // a notice's accent colour, from its caller
    std::optional<std::string> itemID;          // the saved item (saved notices only)
    bool undone = false;                        // the save was undone
    long serial = 0;                            // the centre's running count when it was presented

    friend bool operator==(const NotchMessage&, const NotchMessage&) = default;

    // A message of a kind with its two lines and nothing else.
    static NotchMessage of(Kind kind, std::string title, std::string subtitle = {}) {
        NotchMessage message;
        message.kind = kind;
        message.title = std::move(title);
        message.subtitle = std::move(subtitle);
        return message;
    }

    // "saved", "notice" or "catchDrop".
    static std::string_view kindName(Kind kind);
    // What the pill's content is known by: the kind's name, the title, the subtitle and "true" or
    // "false" for `undone`, run together. A change of it cross-fades the content.
    std::string identity() const;
    // The pill's first text: for a save "Undone" once undone, else its second line; else the title.
    std::string firstText() const;
    // The dimmer second text of a notice or the offer ("Undone" once undone, else the subtitle);
    // none for a save, or when that text is empty.
    std::optional<std::string> secondText() const;
    // What a screen reader says of the pill: its first text, then its second after a comma.
    std::string spokenText() const;
};

namespace NotchRules {

// How long each notice stays before it hides.
inline constexpr double savedSeconds = 4.2;
inline constexpr double noticeSeconds = 2.4;
inline constexpr double undoneSeconds = 0.9;

// The notch window's size, points.
inline constexpr double panelWidth = 380;
inline constexpr double panelHeight = 140;

inline constexpr std::string_view savedFallbackTitle = "Saved to Roza";
inline constexpr std::string_view emptyNoticeTitle = "Done";
inline constexpr std::string_view readOnlyText = "Read-only in Roza. Your library is safe.";
inline constexpr std::string_view nothingToSave = "Nothing to save";
inline constexpr std::string_view nothingInDrag = "Nothing to save in that drag";
inline constexpr std::string_view alreadyInRoza = "Already in Roza";
// The line of a save notice of a screenshot that is the whole screen where an area or a window was asked for.
inline constexpr std::string_view wholeScreenAdded = "Whole screen added";
inline constexpr std::string_view dropHere = "Drop here";
inline constexpr std::string_view savesAtOnce = "Saves at once";
// The error toasts of a caught drop whose save failed and of an undo whose removal failed.
inline constexpr std::string_view dropFailed = "Couldn't save that drop";
inline constexpr std::string_view undoFailed = "Couldn't save that change";

// The window's size while it hangs the drop box, and while the tab is offered (room for the drop
// area around it).
inline constexpr double boxWindowWidth = 248;
inline constexpr double boxWindowHeight = 142;
inline constexpr double offerWindowWidth = 640;
inline constexpr double offerWindowHeight = 260;
// The area under the tray icon that opens the offer: 360 wide, 240 deep from the screen's top.
inline constexpr double openAreaWidth = 360;
inline constexpr double openAreaDepth = 240;
// The height of the menu bar the illustrations of the notch's sheets draw when the desktop has no
// panel along the top.
inline constexpr double defaultBarHeight = 24;

// The pill's width for a shape and a content width: the content held at 330 at most, plus 24 for
// glass or 32 for the other shapes, rounded up to a whole point, then held within 220 and 356.
double pillSize(NotchShape shape, double contentWidth);

// Where a saved item went: "Added to <board>" when it is on a board, else by kind "Font added",
// "Icon added", "Video added", "Link added", and "Added to Roza" for every other kind.
std::string savedLine(const std::string& kind, const std::optional<std::string>& board);
// A save notice's title: the item's title, or "Saved to Roza" when that is empty.
std::string savedTitle(const LibraryItem& item);
// A notice's title: "Done" for an empty one.
std::string noticeTitle(const std::string& title);

// The files a save notice's picture may come from, in the order they are tried: the item's
// thumbnail (pictures and videos), its preview picture (a link's cover), its own file (pictures).
std::vector<std::filesystem::path> thumbCandidates(const LibraryItem& item, const std::filesystem::path& root);
// The first candidate whose file exists; none when none does.
std::optional<std::filesystem::path> thumbFor(const LibraryItem& item, const std::filesystem::path& root);

// Whether notch notices show: `override` when set, else off only when the stored "notchAlerts"
// value is the boolean false (a missing key or any other value counts as on).
bool alertsOn(std::optional<bool> override, const JSONValue& stored);
// The "notchShape" preference as a word: its text, or "auto" when it is missing or not a text.
std::string shapePreference(const JSONValue& stored);
// The shape a message is drawn in: the box for the offer in the box style, the tab for anything
// else shown in the box's place and for the offer, else glass only when the preference is exactly
// "glass" (so "auto", "notch" and any other word give the tab).
NotchShape shapeFor(NotchMessage::Kind kind, bool boxed, const std::string& preference);
// Whether a drop style picks the drop box: only the exact word "box" (the tab is the default).
bool isBoxStyle(std::string_view style);

// A rectangle in screen coordinates, points, y growing downwards (as the desktop counts them).
struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};
// The notch window's frame on a screen: 380 x 140, centred across the screen, its top on the
// screen's top edge pushed down by the top inset of a cutout (a negative inset counts as 0; a
// desktop screen has no cutout and passes 0).
Frame notchFrame(const Frame& screen, double topInset = 0);

// The frame in the other screen coordinates: between the desktop's (y growing downwards from the
// top of the main screen) and those counted upwards from the bottom of the main screen, whose
// height is `mainHeight`. The same function both ways.
Frame flipped(const Frame& frame, double mainHeight);

// Whether `outer` holds the whole of `inner`, edges included.
bool contains(const Frame& outer, const Frame& inner);
// Whether `outer` holds the point, edges included.
bool contains(const Frame& outer, double x, double y);
// The smallest rectangle holding both.
Frame united(const Frame& a, const Frame& b);

// The window of `width` x `height` hung under an anchor on a screen: its middle under the anchor's
// middle, moved sideways just enough to stay on the screen, its top on the anchor's bottom edge.
Frame hangFrame(const Frame& anchor, const Frame& screen, double width, double height);
// The area under an anchor that opens the offer: 360 wide, 240 deep from the screen's top, its
// middle under the anchor's middle, moved sideways just enough to stay on the screen.
Frame openArea(const Frame& anchor, const Frame& screen);
// Where an open offer stays open while the pointer moves: the open area and the window hung under
// the anchor for that size, together.
Frame holdArea(const Frame& anchor, const Frame& screen, double width, double height);

// The strip of the menu bar under the tray icon on a screen, from which the offer hangs. `item` is
// the icon's rectangle and `itemScreen` the frame of the screen it is on (none when the tray told
// nothing); `distance` the icon middle's distance from its screen's right edge as last seen and
// `remembered` whether one was; `barHeight` how far below the screen's top its work area begins (0,
// or less, on a desktop without a panel along the top: the strip is then the screen's top edge).
// On the icon's own screen the result is the icon itself; on another, as far in from the right
// edge; with no icon, where it was last seen, else the top middle.
Frame notchAnchorRectFor(const std::optional<Frame>& item, const std::optional<Frame>& itemScreen, double distance,
                         bool remembered, const Frame& screen, double barHeight);

// The notch outline in a rectangle: with `grown` other than 1 the rectangle shrinks about its top
// centre (width (0.45·g + 0.55)·w, height g·h, g = max(grown, 0)); the bottom corners round by
// r = min(radius, h/2, w/2), the top corners flare out by f = min(fillet, h − r).
struct Cutout {
    Frame rect;
    double radius = 0;
    double fillet = 0;
};
Cutout cutout(const Frame& rect, double radius, double fillet, double grown);

// The look of the bloom out of the notch at an animated progress (a spring may carry it past 1).
struct Bloom {
    double opacity = 1; // of the content
    double scale = 1;   // of the content, about its top centre
    double blur = 0;    // radius of the content's blur
    double maskX = 1;   // the mask's scale about its top centre
    double maskY = 1;
    double stretch = 1; // the whole stretched down by a spring's overshoot
    bool masked = true; // false under reduce motion: only the opacity changes
};
Bloom bloom(double progress, bool reduceMotion);

} // namespace NotchRules

} // namespace roza
