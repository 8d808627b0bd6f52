/*
 * Turns stored glyph data into painter paths and paints them, keeping finished pictures so that a
 * repeated draw is one image copy. Data flows from the GlyphArt tables through layersOf into
 * shared, read-only layer lists, and the sets, lookups and named accessors hand out drawings that
 * refer to those lists. The main set is the base: the navigation set and the board icons draw on
 * it, and the role set copies glyphs from the named accessors, each table being built on first
 * use. Icon::paint centres a square and passes it to IconDrawing::draw, which looks in a
 * per-thread cache and composes the layers offscreen on a miss.
 */
#include "kit/design/IconDrawing.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/GlyphArt.h"
#include "kit/design/SurfaceRecord.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <unordered_map>

namespace roza {

std::vector<PathElement> PathData::decode(const std::vector<double>& data) {
    std::vector<PathElement> elements;
    size_t i = 0;
    while (i < data.size()) {
        const double code = data[i++];
        PathElement element;
        size_t count = 0;
        if (code == 0)
            element.op = PathElement::Op::move, count = 2;
        else if (code == 1)
            element.op = PathElement::Op::line, count = 2;
        else if (code == 2)
            element.op = PathElement::Op::curve, count = 6;
        else
            element.op = PathElement::Op::close;
        // Checked before the operands are copied, so a cut list loses its last operation whole:
        // {0, 5, 6, 1, 7} yields the move to (5, 6), then the line wants two numbers, finds one,
        // and decoding stops. makePath relies on this when it indexes the operands unchecked.
        if (i + count > data.size()) break;
        element.operands.assign(data.begin() + long(i), data.begin() + long(i + count));
        i += count;
        elements.push_back(std::move(element));
    }
    return elements;
}

// Only what the kind uses is compared: two fills of different widths are equal if evenOdd agrees,
// and two strokes ignore evenOdd.
bool IconLayer::Paint::operator==(const Paint& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::fill) return evenOdd == other.evenOdd;
    return width == other.width && cap == other.cap && join == other.join && miter == other.miter;
}

// Current ink takes the foreground when drawn, so its stored red, green and blue play no part in
// equality.
bool IconLayer::Ink::operator==(const Ink& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::current || (red == other.red && green == other.green && blue == other.blue);
}

// The parameter is emptied by the move, so the path is built from this->data. That needs data
// declared before path in the class, since members are initialised in declaration order.
IconLayer::IconLayer(Paint paint, Ink color, double opacity, std::vector<double> data)
    : paint(paint), color(color), opacity(opacity), data(std::move(data)), path(makePath(this->data)) {
    if (paint.kind == Paint::Kind::fill) path.setFillRule(paint.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
}

bool IconLayer::operator==(const IconLayer& other) const {
    // Equal lists settle it cheaply. Otherwise both are decoded, so {0, 1, 2} equals {0, 1, 2, 1,
    // 5}, whose unfinished line is dropped.
    return paint == other.paint && color == other.color && opacity == other.opacity &&
           (data == other.data || PathData::decode(data) == PathData::decode(other.data));
}

QPainterPath IconLayer::makePath(const std::vector<double>& data) {
    QPainterPath path;
    for (const PathElement& e : PathData::decode(data)) {
        const auto& p = e.operands;
        switch (e.op) {
        case PathElement::Op::move:
            path.moveTo(p[0], p[1]);
            break;
        case PathElement::Op::line:
            path.lineTo(p[0], p[1]);
            break;
        case PathElement::Op::curve:
            path.cubicTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case PathElement::Op::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// A stored 0.5 draws at about 0.533 and 0 at about 0.067, so even a layer stored as fully
// transparent leaves a faint mark.
double IconLayer::drawnOpacity(double opacity) {
    if (opacity >= 1) return opacity;
    return opacity + (1 - opacity) * 0.06666666666666664;
}

// Caps and joins other than 1 and 2 fall back to flat and mitre. A positive width scales with the
// painter: 1.5 grid units in a 32-pixel glyph come out about 2.7 pixels wide.
QPen IconLayer::pen(const Paint& paint, const QColor& color) {
    QPen pen(color, paint.width);
    pen.setCapStyle(paint.cap == 1 ? Qt::RoundCap : paint.cap == 2 ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(paint.join == 1 ? Qt::RoundJoin : paint.join == 2 ? Qt::BevelJoin : Qt::MiterJoin);
    pen.setMiterLimit(paint.miter);
    return pen;
}

// A drawing without a layer list reads as one with no layers. The empty list is static because a
// reference to it is returned.
const std::vector<IconLayer>& IconDrawing::layerList() const {
    static const std::vector<IconLayer> none;
    return layers ? *layers : none;
}

// Layers are compared by content, so separate but equal lists match; a glyph without a role and
// its copy with one do not.
bool IconDrawing::operator==(const IconDrawing& other) const {
    return name == other.name && nav == other.nav && role == other.role && layerList() == other.layerList();
}

namespace {

// The glyphs a view paints on every frame come out of one small table of their finished pictures:
// a glyph in one colour, size, scale and sheen is composed once. What is laid on the canvas is the
// same picture a fresh draw composes: the layers and sheen go through one offscreen group either
// way, and the key holds everything that group is drawn from (the layers, the foreground and both
// sheen colours as resolved in the appearance in force, the device pixels). So a cached picture
// never outlives an appearance change or a change of scale; it only spares composing a group again
// for every glyph of every frame. Each entry holds the glyph's layers, so their address, which names
// the glyph in the key, is never reused while it is kept. Per thread, since pictures may be drawn off
// the main one.
struct GroupKey {
    // Compared as an address and never followed. Drawings that share a list, such as a glyph and
    // its role copies, share one cached picture.
    const void* layers;
    QRgba64 foreground;
    QRgba64 sheenTop;
    QRgba64 sheenBottom;
    // Device pixels, not points. The scale itself is not in the key, so draw checks the picture's
    // ratio as well.
    int width;
    int height;
    bool shine;
    bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& key) const {
        std::size_t hash = std::hash<const void*>()(key.layers);
        const auto mix = [&hash](std::uint64_t value) {
            hash ^= std::hash<std::uint64_t>()(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        };
        mix(quint64(key.foreground));
        mix(quint64(key.sheenTop));
        mix(quint64(key.sheenBottom));
        // Both sizes go into one 64-bit word, the width above the height; passing through 32
        // unsigned bits keeps a sign from spreading into the other half.
        mix((std::uint64_t(std::uint32_t(key.width)) << 32) | std::uint32_t(key.height));
        mix(key.shine);
        return hash;
    }
};

struct Group {
    std::shared_ptr<const std::vector<IconLayer>> layers;
    QImage picture;
};

// The limit holds for each thread's table, not for the program.
constexpr std::size_t kGroupsKept = 512;

} // namespace

void IconDrawing::draw(QPainter& painter, const QRectF& rect, const QColor& foreground, bool shine) const {
    if (rect.width() <= 0 || rect.height() <= 0 || layerList().empty()) return;
    // Stands before the lookup, so it is called for a cached picture as well as for a fresh one.
    SurfaceRecord::notePlain();
    // The layers and the shine are composed in one group offscreen and laid on the canvas once.
    const double scale = std::max(1.0, DesignSystem::pixelScale(painter));
    // Rounded up so that a fractional size is not cut: 15 points at scale 1.25 are 18.75, giving
    // 19 pixels, and the 18 grid units are then spread over all 19.
    const QSize pixels(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)));
    // With the sheen off both sheen colours stay zero, so a change in them does not split the
    // entries of plain glyphs.
    const GroupKey key{layers.get(),
                       foreground.rgba64(),
                       shine ? Colours::iconSheenTop.color().rgba64() : QRgba64(),
                       shine ? Colours::iconSheenBottom.color().rgba64() : QRgba64(),
                       pixels.width(),
                       pixels.height(),
                       shine};
    thread_local std::unordered_map<GroupKey, Group, GroupKeyHash> groups;
    // The same key can come from another scale: 16 points at scale 2 and 32 points at scale 1 are
    // both 32 pixels. A picture with the wrong ratio would be laid down at the wrong size, so it
    // counts as a miss.
    if (auto found = groups.find(key); found != groups.end() && found->second.picture.devicePixelRatio() == scale) {
        painter.drawImage(rect.topLeft(), found->second.picture);
        return;
    }
    QImage group(pixels, QImage::Format_ARGB32_Premultiplied);
    group.fill(Qt::transparent);
    {
        QPainter p(&group);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(group.width() / 18.0, group.height() / 18.0);
        for (const IconLayer& layer : layerList()) {
            const QColor color =
                layer.color.kind == IconLayer::Ink::Kind::current
                    ? foreground
                    : QColor::fromRgbF(float(layer.color.red), float(layer.color.green), float(layer.color.blue), 1.f);
            p.save();
            p.setOpacity(IconLayer::drawnOpacity(layer.opacity));
            if (layer.paint.kind == IconLayer::Paint::Kind::fill) {
                p.fillPath(layer.path, color);
            } else {
                p.setBrush(Qt::NoBrush);
                p.setPen(IconLayer::pen(layer.paint, color));
                p.drawPath(layer.path);
            }
            p.restore();
        }
        if (shine) {
            QLinearGradient gradient(0, 0, 0, 18);
            gradient.setColorAt(0, Colours::iconSheenTop.color());
            gradient.setColorAt(1, Colours::iconSheenBottom.color());
            // Source-atop keeps the alpha already in the group, so the sheen tints painted pixels
            // and leaves transparent ones clear. It is set after the last layer, which must still
            // be laid down normally.
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.fillRect(QRectF(0, 0, 18, 18), gradient);
        }
    }
    // Set only after painting: a painter opened on an image of ratio 2 already scales by 2, so the
    // 18-unit scaling above would come out twice as large.
    group.setDevicePixelRatio(scale);
    painter.drawImage(rect.topLeft(), group);
    // A full table is emptied whole. The new picture is stored afterwards, so it survives, and it
    // replaces an entry with the same key but another ratio.
    if (groups.size() >= kGroupsKept) groups.clear();
    groups[key] = Group{layers, std::move(group)};
}

// A 16-point icon in a 24 by 24 frame at the origin is drawn from (4, 4). The frame does not
// shrink or clip it: a larger icon reaches past the frame equally on both sides.
void Icon::paint(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    if (size <= 0) return;
    const QPointF centre = frame.center();
    drawing.draw(painter, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), foreground, shine);
}

namespace {

// Each call makes a list with its own address, which the picture cache takes for another glyph.
// The sets therefore call it once for a glyph, and copies pass the pointer on.
std::shared_ptr<const std::vector<IconLayer>> layersOf(const std::vector<GlyphArt::Layer>& art) {
    auto layers = std::make_shared<std::vector<IconLayer>>();
    for (const auto& layer : art) layers->emplace_back(layer.paint, layer.ink, layer.opacity, layer.data);
    return layers;
}

const IconDrawing& mainNamed(std::string_view name) {
    const IconDrawing* found = IconDrawing::byName(name);
    return *found; // the names asked for here are all in the set
}

} // namespace

// The set does not change once built, which lets byName keep pointers and name views into it.
const std::vector<IconDrawing>& IconDrawing::mainSet() {
    static const std::vector<IconDrawing> set = [] {
        std::vector<IconDrawing> glyphs;
        for (const auto& glyph : GlyphArt::mainSet())
            glyphs.push_back({glyph.name, false, std::nullopt, layersOf(glyph.layers)});
        return glyphs;
    }();
    return set;
}

const IconDrawing* IconDrawing::byName(std::string_view name) {
    static const std::unordered_map<std::string_view, const IconDrawing*> table = [] {
        std::unordered_map<std::string_view, const IconDrawing*> names;
        // For a repeated name emplace keeps the first glyph, the same one the scan in indexOfMain
        // finds.
        for (const IconDrawing& glyph : mainSet()) names.emplace(glyph.name, &glyph);
        return names;
    }();
    const auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

const std::vector<IconDrawing>& IconDrawing::navSet() {
    static const std::vector<IconDrawing> set = [] {
        std::vector<IconDrawing> glyphs;
        for (const auto& glyph : GlyphArt::navSet()) {
            if (glyph.layers.empty()) {
                // Drawn as in the main set.
                const IconDrawing& same = mainNamed(glyph.name);
                // Sharing the list also shares the cached pictures; the nav flag still keeps the
                // two drawings unequal.
                glyphs.push_back({glyph.name, true, std::nullopt, same.layers});
            } else {
                glyphs.push_back({glyph.name, true, std::nullopt, layersOf(glyph.layers)});
            }
        }
        return glyphs;
    }();
    return set;
}

const std::vector<IconDrawing>& IconDrawing::boardIcons() {
    static const std::vector<IconDrawing> set = [] {
        // Each name must be in the main set, because mainNamed dereferences what it finds. The
        // first one is the fallback of boardIcon, so its place matters.
        static const char* const names[]{
            "folder",    "bolt",   "compass",  "cube",       "flag",    "flower",    "globe",     "heart",
            "image",     "leaf",   "mac",      "mobile",     "moon",    "rocket",    "ship",      "shopping",
            "star",      "car",    "bus",      "train",      "plane",   "house",     "building",  "museum",
            "bed",       "photo",  "film",     "microphone", "music",   "play-disc", "printer",   "book",
            "pen",       "paints", "crop",     "letter",     "squares", "mail",      "chat",      "phone",
            "key",       "coffee", "food",     "cocktail",   "gift",    "sun",       "weather",   "umbrella",
            "snowflake", "tree",   "mountain", "drop",       "padlock", "eye",       "bell",      "clock",
            "pin",       "map",    "target",   "person",     "people",  "thumbs",    "briefcase", "box",
            "ticket",    "card",   "crown",    "ribbon",     "bulb",
        };
        std::vector<IconDrawing> glyphs;
        for (const char* name : names) glyphs.push_back(mainNamed(name));
        return glyphs;
    }();
    return set;
}

const IconDrawing& IconDrawing::boardIcon(std::string_view name) {
    for (const IconDrawing& glyph : boardIcons())
        if (glyph.name == name) return glyph;
    return boardIcons().front();
}

namespace {

IconDrawing withRole(const IconDrawing& source, const char* role) {
    IconDrawing glyph = source; // the layers are shared with the source, not copied
    glyph.role = role;
    return glyph;
}

} // namespace

// The accessors below read this list by position, so an entry put anywhere but at the end shifts
// their indexes. Entries keep the name of the glyph they copy; the role tells them apart, as with
// the sidebar and library arrows, both made from chevronDown.
const std::vector<IconDrawing>& IconDrawing::roleSet() {
    static const std::vector<IconDrawing> set{
        withRole(chevronRight(), "menu-arrow"),
        withRole(chevronDown(), "sidebar-arrow"),
        withRole(chevronDown(), "library-arrow"),
        withRole(chevronUp(), "library-arrow-open"),
        withRole(chevronDown(), "field-arrow"),
        withRole(chevronDown(), "settings-menu-arrow"),
        withRole(navSort(), "sort-button"),
        withRole(navArrowLeft(), "full-view-back"),
        withRole(chevronRight(), "link-back"),
        withRole(chevronRight(), "link-forward"),
        withRole(rewind(), "restore"),
        withRole(arrowUp(), "comment-send"),
    };
    return set;
}

const IconDrawing& IconDrawing::menuArrow() { return roleSet()[0]; }
const IconDrawing& IconDrawing::sidebarArrow() { return roleSet()[1]; }
const IconDrawing& IconDrawing::libraryArrow() { return roleSet()[2]; }
const IconDrawing& IconDrawing::libraryArrowOpen() { return roleSet()[3]; }
const IconDrawing& IconDrawing::fieldArrow() { return roleSet()[4]; }
const IconDrawing& IconDrawing::settingsMenuArrow() { return roleSet()[5]; }
const IconDrawing& IconDrawing::sortButton() { return roleSet()[6]; }
const IconDrawing& IconDrawing::fullViewBack() { return roleSet()[7]; }
const IconDrawing& IconDrawing::linkBack() { return roleSet()[8]; }
const IconDrawing& IconDrawing::linkForward() { return roleSet()[9]; }
const IconDrawing& IconDrawing::restore() { return roleSet()[10]; }
const IconDrawing& IconDrawing::commentSend() { return roleSet()[11]; }

namespace {

// A name that is not found gives 0, and with it the first glyph of the set.
int indexOfMain(std::string_view name) {
    const auto& set = IconDrawing::mainSet();
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i].name == name) return int(i);
    return 0;
}

int indexOfNav(std::string_view name) {
    const auto& set = IconDrawing::navSet();
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i].name == name) return int(i);
    return 0;
}

} // namespace

// Each entry of the include list becomes one accessor here, while the header expands the same list
// into the declarations. The name is searched for on the first call and the index kept, so later
// calls only index the set.
#define ROZA_GLYPH(constant, name)                                                                                     \
    const IconDrawing& IconDrawing::constant() {                                                                       \
        static const int index = indexOfMain(name);                                                                    \
        return mainSet()[size_t(index)];                                                                               \
    }
#include "kit/design/GlyphNames.inc"
#undef ROZA_GLYPH

// Searches the navigation set, since a name can stand in both sets: a navigation glyph without
// layers of its own has a namesake in the main set, and this returns the one flagged nav.
#define ROZA_NAV_GLYPH(constant, name)                                                                                 \
    const IconDrawing& IconDrawing::constant() {                                                                       \
        static const int index = indexOfNav(name);                                                                     \
        return navSet()[size_t(index)];                                                                                \
    }
#include "kit/design/NavGlyphNames.inc"
#undef ROZA_NAV_GLYPH

} // namespace roza
