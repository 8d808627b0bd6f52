/*
 * Decides what a saved link's view shows and how it reacts, as plain functions of the values
 * handed in. target() settles the address and the video id, and the mode follows from those two;
 * the other functions answer single questions about keys, sizes, texts and looks. None of them
 * keeps state, so the caller has to ask again whenever a width, a mode or the loading progress
 * changes.
 */
#include "UI/Link/plain/LinkRules.h"

#include "base/Text.h"
#include "base/WebAddress.h"
#include "library/PanelSource.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <algorithm>
#include <cmath>

namespace roza::LinkRules {

Target target(const LibraryItem& item) {
    Target target;
    // Blanks only, no-break and the other Unicode spaces among them; a line end stays.
    target.url = trimmedWhere(item.url.value_or(""), isBlank);
    // The item's own address settles both fields; its source is looked at only when that address
    // is empty.
    if (!target.url.empty()) {
        target.video = WebPageRules::youTubeId(target.url);
        return target;
    }
    if (const PanelSource line = PanelSource::of(item); line.kind == PanelSource::Kind::link) target.url = line.target;
    // A source the line had to complete ("www.…") is a page, never a video: the id is read from the
    // source as it was stored.
    target.video = WebPageRules::youTubeId(item.source);
    return target;
}

std::string title(const LibraryItem& item) {
    if (item.rare().previewTitle && !item.rare().previewTitle->empty()) return std::string(*item.rare().previewTitle);
    if (!item.title.empty()) return item.title;
    return "Untitled";
}

KeyAction keyAction(const KeyPress& press) {
    // Comes before the other tests, so that even the close keys are left alone while a menu or
    // dialog is up.
    if (!press.mainWindow || press.menuOpen || press.modal) return KeyAction::pass;
    // An exact match: with Shift or another modifier held as well, none of these shortcuts
    // applies.
    if (press.modifiers == ModifierFlags{Modifier::command}) {
        // Ctrl+W closes the link in every mode, even while a field is being edited.
        if (press.characters == "w") return KeyAction::close;
        if (press.pageMode && !press.textFocus) {
            if (press.characters == "r") return KeyAction::reload;
            if (press.characters == "[") return KeyAction::back;
            if (press.characters == "]") return KeyAction::forward;
            return KeyAction::pass;
        }
    }
    if (press.keyCode == kEscapeKey && press.modifiers.empty() && !press.textFocus)
        return press.inPage ? KeyAction::pass : KeyAction::close; // the page gets its own Escape
    return KeyAction::pass;
}

bool narrow(double barWidth, double openButtonWidth) {
    // With a button 150 wide the bar is narrow below 614, and 614 itself is still wide. A width of
    // 0 means not measured yet and counts as wide.
    return barWidth > 0 && barWidth < openButtonWidth + kWideBarRoom;
}

double openButtonWidth(double wordsWidth) { return std::ceil(wordsWidth + 28 + 12); }

LoadingLine loadingLine(bool loading, double progress) {
    if (!loading) return {1, 0};
    // The lower bound keeps a piece of the line visible at progress 0; the upper one stops it at
    // the full width.
    return {std::clamp(progress, 0.04, 1.0), 0.4};
}

Box videoBox(double bodyWidth, double bodyHeight) {
    // The smaller of two limits wins. A body of 1000 by 500 allows a height of 310 and so a width
    // of about 551; a body of 400 by 500 is held by its sides to 336, which gives a height of 189.
    const double width = std::min(bodyHeight * 0.62 * 16 / 9, bodyWidth - 64);
    // A body 64 wide or less, or one without height, leaves no room and gives the zero box.
    if (!(width > 0)) return {};
    return {width, width * 9 * 0.0625};
}

RestText restText(std::string_view address) {
    RestText rest;
    rest.shown = WebPageRules::shortAddress(address);
    // Nothing was shortened, so the text stands whole, and a scheme put before it could appear
    // twice.
    if (rest.shown == address) return rest;
    const auto parsed = WebAddress::parse(address);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return rest;
    rest.secure = parsed->scheme == "https";
    rest.scheme = parsed->scheme + "://";
    return rest;
}

std::string browserAddress(Mode mode, bool ready, const std::string& pageAddress, const std::string& url) {
    // All three are needed: before the page is ready, or while it has no address, the saved one is
    // used.
    if (mode == Mode::page && ready && !pageAddress.empty()) return pageAddress;
    return url;
}

std::string watchPage(std::string_view videoId) {
    return "https://" + std::string(WebPageRules::WebHosts::youTubeWww) +
           "/watch?v=" + WebPageRules::percentEncoded(videoId);
}

// A clear button has no fill until the pointer is on it or it is shown; when disabled it never
// lights and so stays unfilled. Pressing shrinks only an enabled button, to 0.94.
BarFillLook barFill(bool pointer, bool shown, bool enabled, bool clear, bool pressed) {
    const bool lit = (pointer || shown) && enabled;
    return {lit, (!clear || lit) ? 1.0 : 0.0, pressed && enabled ? 0.94 : 1.0};
}

} // namespace roza::LinkRules
