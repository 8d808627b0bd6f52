/*
 * Turns plain values into what the notch window needs: words, picture paths, pill widths, shapes,
 * rectangles and animation looks. Nothing here keeps state, and the one reach outside the
 * arguments is the file check behind a notice's picture. Placement builds up in steps: an anchor
 * strip is worked out for a screen, the window is hung under it, and the hold area joins that
 * window with the area that opened the offer. Frames count y downwards, so a bottom edge is y plus
 * height.
 */
#include "UI/Notch/plain/NotchRules.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace roza {

std::string_view notchShapeName(NotchShape shape) {
    switch (shape) {
    case NotchShape::glass:
        return "glass";
    case NotchShape::notch:
        return "notch";
    case NotchShape::box:
        return "box";
    }
    return "notch";
}

std::optional<NotchShape> notchShapeFromText(std::string_view text) {
    // Compares against notchShapeName, so both directions share one spelling; a new shape must
    // also join this list to be found. Case counts.
    for (NotchShape shape : {NotchShape::glass, NotchShape::notch, NotchShape::box})
        if (notchShapeName(shape) == text) return shape;
    return std::nullopt;
}

std::string_view NotchMessage::kindName(Kind kind) {
    switch (kind) {
    case Kind::saved:
        return "saved";
    case Kind::notice:
        return "notice";
    case Kind::catchDrop:
        return "catchDrop";
    }
    return "notice";
}

std::string NotchMessage::identity() const {
    // Serial, picture and colour stay out, so presenting the same words again gives an equal
    // identity although the messages compare unequal.
    return std::string(kindName(kind)) + title + subtitle + (undone ? "true" : "false");
}

std::string NotchMessage::firstText() const {
    // A save's title appears in neither text, and so is not spoken either.
    if (kind == Kind::saved) return undone ? std::string("Undone") : subtitle;
    return title;
}

std::optional<std::string> NotchMessage::secondText() const {
    if (kind == Kind::saved) return std::nullopt;
    std::string text = undone ? std::string("Undone") : subtitle;
    if (text.empty()) return std::nullopt;
    return text;
}

std::string NotchMessage::spokenText() const {
    const auto second = secondText();
    return second ? firstText() + ", " + *second : firstText();
}

namespace NotchRules {

double pillSize(NotchShape shape, double contentWidth) {
    // In the tab, content of 200 gives 232, 150 gives 182 and is raised to 220, and 400 is held at
    // 330, gives 362 and is cut to 356. Glass stops at 354.
    const double padded = std::min(contentWidth, 330.0) + (shape == NotchShape::glass ? 24.0 : 32.0);
    return std::clamp(std::ceil(padded), 220.0, 356.0);
}

std::string savedLine(const std::string& kind, const std::optional<std::string>& board) {
    if (board && !board->empty()) return "Added to " + *board;
    if (kind == "font") return "Font added";
    if (kind == "icon") return "Icon added";
    if (kind == "video") return "Video added";
    if (kind == "link") return "Link added";
    return "Added to Roza";
}

std::string savedTitle(const LibraryItem& item) {
    return item.title.empty() ? std::string(savedFallbackTitle) : item.title.str();
}

std::string noticeTitle(const std::string& title) { return title.empty() ? std::string(emptyNoticeTitle) : title; }

std::vector<fs::path> thumbCandidates(const LibraryItem& item, const fs::path& root) {
    std::vector<fs::path> candidates;
    if ((item.kind == "image" || item.kind == "video") && !item.file.empty())
        candidates.push_back(root / "thumbs" / (item.file + ".thumb.v2.jpg"));
    if (item.rare().previewImage && !item.rare().previewImage->empty())
        candidates.push_back(root / *item.rare().previewImage);
    // A video's own file is not offered as a picture; it has only its thumbnail or preview.
    if (item.kind == "image" && !item.file.empty()) candidates.push_back(root / "files" / item.file);
    return candidates;
}

std::optional<fs::path> thumbFor(const LibraryItem& item, const fs::path& root) {
    for (const fs::path& candidate : thumbCandidates(item, root)) {
        // With an error code the check does not throw; a path that cannot be examined counts as
        // absent and the next one is tried.
        std::error_code ignored;
        if (fs::is_regular_file(candidate, ignored)) return candidate;
    }
    return std::nullopt;
}

bool alertsOn(std::optional<bool> override, const JSONValue& stored) {
    if (override) return *override;
    return stored.boolValue().value_or(true);
}

std::string shapePreference(const JSONValue& stored) {
    const std::string* text = stored.stringValue();
    return text ? *text : std::string("auto");
}

NotchShape shapeFor(NotchMessage::Kind kind, bool boxed, const std::string& preference) {
    const bool offer = kind == NotchMessage::Kind::catchDrop;
    // The box style is settled before the preference is read, so a notice replacing the box is a
    // tab even under "glass".
    if (boxed) return offer ? NotchShape::box : NotchShape::notch;
    if (offer) return NotchShape::notch;
    return preference == "glass" ? NotchShape::glass : NotchShape::notch;
}

Frame notchFrame(const Frame& screen, double topInset) {
    return {screen.x + (screen.width - panelWidth) / 2, screen.y + std::max(topInset, 0.0), panelWidth, panelHeight};
}

Frame flipped(const Frame& frame, double mainHeight) {
    // With a main height of 1080, a frame at y 0 and 140 high goes to 940, and a second pass
    // brings it back to 0.
    return {frame.x, mainHeight - frame.y - frame.height, frame.width, frame.height};
}

bool isBoxStyle(std::string_view style) { return style == "box"; }

bool contains(const Frame& outer, const Frame& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool contains(const Frame& outer, double x, double y) {
    return x >= outer.x && y >= outer.y && x <= outer.x + outer.width && y <= outer.y + outer.height;
}

Frame united(const Frame& a, const Frame& b) {
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

namespace {

// The left edge of a span of `width` centred on `middle`, kept on the screen (its left edge wins).
double keptOnScreen(double middle, double width, const Frame& screen) {
    // On a screen from 0 to 1920, a 360 wide span around 1900 would start at 1720 and is moved to
    // 1560. For a span wider than the screen the right limit falls left of the screen, so the
    // outer max must come last.
    return std::max(std::min(middle - width / 2, screen.x + screen.width - width), screen.x);
}

} // namespace

Frame hangFrame(const Frame& anchor, const Frame& screen, double width, double height) {
    return {keptOnScreen(anchor.x + anchor.width / 2, width, screen), anchor.y + anchor.height, width, height};
}

Frame openArea(const Frame& anchor, const Frame& screen) {
    return {keptOnScreen(anchor.x + anchor.width / 2, openAreaWidth, screen), screen.y, openAreaWidth, openAreaDepth};
}

Frame holdArea(const Frame& anchor, const Frame& screen, double width, double height) {
    return united(openArea(anchor, screen), hangFrame(anchor, screen, width, height));
}

Frame notchAnchorRectFor(const std::optional<Frame>& item, const std::optional<Frame>& itemScreen, double distance,
                         bool remembered, const Frame& screen, double barHeight) {
    const double height = std::max(barHeight, 0.0);
    const double width = std::max(height, 24.0);
    const double right = screen.x + screen.width;
    double middle = 0;
    if (!item || !itemScreen)
        middle = remembered ? right - distance : screen.x + screen.width / 2;
    else if (*itemScreen == screen)
        return *item;
    else
        middle = right - (itemScreen->x + itemScreen->width - (item->x + item->width / 2));
    return {middle - width / 2, screen.y, width, height};
}

Cutout cutout(const Frame& rect, double radius, double fillet, double grown) {
    Frame r = rect;
    if (grown != 1) {
        const double g = std::max(grown, 0.0);
        const double width = (0.45 * g + 0.55) * rect.width;
        r = {rect.x + (rect.width - width) / 2, rect.y, width, g * rect.height};
    }
    // The corner is settled first and the fillet gets the height left over, so together they never
    // exceed it. A 200 by 32 rectangle grown to 0.5 becomes 155 by 16; radius 20 is then cut to 8,
    // and fillet 10 to 8.
    const double corner = std::min({radius, r.height / 2, r.width / 2});
    return {r, corner, std::min(fillet, r.height - corner)};
}

Bloom bloom(double progress, bool reduceMotion) {
    const double p = std::max(progress, 0.0);
    Bloom look;
    if (reduceMotion) {
        look.opacity = std::min(p, 1.0);
        look.masked = false;
        return look;
    }
    // The content stays invisible until progress 0.35 while the mask already opens. At 0.675, q is
    // 0.5: opacity 0.5, scale 0.92, blur 4.
    const double q = std::clamp((p - 0.35) / 0.65, 0.0, 1.0);
    look.opacity = q;
    look.scale = 0.84 + 0.16 * q;
    look.blur = (1 - q) * 8;
    if (p < 1) {
        look.maskX = 0.45 * p + 0.55;
        // The floor keeps the mask's height scale above zero at progress 0.
        look.maskY = std::max(p, 0.001);
    }
    // Overshoot goes here alone: at 1.1 the mask and content rest at full size and the stretch is
    // 1.1.
    look.stretch = std::max(p, 1.0);
    return look;
}

} // namespace NotchRules

} // namespace roza
