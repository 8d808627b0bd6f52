/*
 * Works out the quick-look card from the values passed in, with no state kept between calls.
 * fitted scales a natural size into the room that box gives, shown picks the content from the
 * item's kind and where its file is, and keyAction turns a key, as named by keyOf, into what the
 * look does.
 */
#include "UI/FullView/plain/QuickLookRules.h"

#include <algorithm>
#include <cmath>

namespace roza::QuickLookRules {

Size box(Size window) {
    // The 48 points decide in windows narrower than 1200, the 96 % in wider ones: 1000 gives 952,
    // while 1600 gives 1536 and is then cut to 1400.
    double width = std::min(window.width - 48, 0.96 * window.width);
    if (0.96 * window.width > 1400) width = std::min(width, 1400.0);
    const double height = std::min(window.height - 48, 0.8 * window.height);
    return {std::max(width, 1.0), std::max(height, 1.0)};
}

Size fitted(Size window, Size natural) {
    if (natural.width <= 0 || natural.height <= 0) return {0, 0};
    const Size room = box(window);
    // A 1904 × 640 picture in a 1000 × 800 window has a room of 952 × 640, so the scale is 0.5 and
    // the result 952 × 320.
    const double scale = std::min({room.width / natural.width, room.height / natural.height, 1.0});
    return {std::round(natural.width * scale), std::round(natural.height * scale)};
}

Shown shown(const LibraryItem& item, bool reading, FileHere::State fileState, bool coverListed) {
    if (!reading) return {};
    const bool here = fileState == FileHere::State::here;
    if (item.kind == "video") {
        // The order decides the message: a video still converting says so even when its file is
        // missing.
        if (item.converting) return {Content::message, "Converting video…"};
        if (item.rare().convertError) return {Content::message, "This video can't play here"};
        if (!here) return {Content::message, "Not here yet"};
        return {Content::video, {}};
    }
    if (item.kind == "image") return {item.movesAsPicture() && here ? Content::movingPicture : Content::picture, {}};
    if (item.kind == "link")
        return {item.rare().previewImage && coverListed ? Content::linkCover : Content::linkTitle, {}};
    if (item.kind == "icon") return {Content::icon, {}};
    return {};
}

Key keyOf(std::uint16_t macKeyCode) {
    switch (macKeyCode) {
    case 49:
        return Key::space;
    case 53:
        return Key::escape;
    case 123:
        return Key::left;
    case 124:
        return Key::right;
    default:
        return Key::other;
    }
}

KeyAction keyAction(bool lookShows, bool pinned, bool command, Key key) {
    if (!lookShows || command) return KeyAction::pass;
    if (!pinned) return key == Key::space || key == Key::escape ? KeyAction::closeAndSwallow : KeyAction::closeAndPass;
    switch (key) {
    case Key::space:
        return KeyAction::playOrClose;
    case Key::escape:
        return KeyAction::closeToGrid;
    case Key::right:
        return KeyAction::stepForward;
    case Key::left:
        return KeyAction::stepBackward;
    default:
        return KeyAction::swallow;
    }
}

} // namespace roza::QuickLookRules
