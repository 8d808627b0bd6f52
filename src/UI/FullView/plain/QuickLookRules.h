#pragma once

// The window-free rules of quick look: the card's fit in the window, what the card shows for an
// item, and what a key does while a look shows.

#include "library/LibraryItem.h"
#include "platform/FileHere.h"

#include <cstdint>
#include <string>

namespace roza::QuickLookRules {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// The room the card may take in a window of content size `window`: 48 points less than the window
// and at most 96 % of its width (at most 1400 beyond that) and 80 % of its height; each at least 1.
Size box(Size window);
// A natural size fitted into the box, never enlarged, rounded to whole points (halves away from zero).
Size fitted(Size window, Size natural);

// What the card holds for an item.
enum class Content { none, message, picture, movingPicture, video, linkCover, linkTitle, icon };
struct Shown {
    Content content = Content::none;
    std::string message; // for Content::message
    bool operator==(const Shown&) const = default;
};
// `fileState` is where the item's file is; `coverListed` whether a link's preview picture is among the
// reading's thumbnails. Without a reading nothing shows.
Shown shown(const LibraryItem& item, bool reading, FileHere::State fileState, bool coverListed);

// A key while a look may show.
enum class Key { space, escape, left, right, other };
// The key of a Mac virtual key code: Space 49, Escape 53, the left arrow 123 and the right arrow 124.
Key keyOf(std::uint16_t macKeyCode);
enum class KeyAction {
    pass,           // the key goes on unchanged
    swallow,        // used, and nothing else happens
    stepForward,    // the look moves to the next result
    stepBackward,   // the look moves to the previous result
    playOrClose,    // the look's video pauses or resumes; without one the look closes as for Escape
    closeToGrid,    // the look closes and the grid takes the keyboard with its card in view
    closeAndPass,   // a hover look closes, and the key goes on
    closeAndSwallow // a hover look closes, and the key is used
};
KeyAction keyAction(bool lookShows, bool pinned, bool command, Key key);

} // namespace roza::QuickLookRules
