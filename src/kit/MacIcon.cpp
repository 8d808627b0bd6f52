/*
 * Works out which kind of computer a machine is and draws a small line picture for it. Facts read
 * from system files pass through detect(), which tries them in turn until one yields a kind;
 * symbol() turns that kind into a name, and the name is looked up in a glyph table built once.
 * Painting scales the glyph's strokes to the font weight and keeps each scaled copy for reuse. The
 * names symbol() returns must match those in the table, since a name without a glyph paints
 * nothing.
 */
#include "kit/MacIcon.h"

#include "base/Files.h"
#include "base/Text.h"
#include "kit/design/Colours.h"
#include "kit/design/GlyphArt.h"

#include <QPainter>
#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace roza {

namespace {

// A file's text up to its first zero byte, as UTF-8 with bad sequences replaced, trimmed; none when
// it cannot be read or holds nothing.
std::optional<std::string> factIn(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    std::string_view text(*bytes);
    // Device tree strings end in a zero byte, which trimming might leave in place. Without a zero
    // byte, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    std::string decoded = trimmed(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString());
    if (decoded.empty()) return std::nullopt;
    return decoded;
}

// The pretty name the user gave the machine (PRETTY_HOSTNAME of /etc/machine-info), or none.
std::optional<std::string> prettyHostName(const std::optional<std::string>& machineInfo) {
    if (!machineInfo) return std::nullopt;
    std::string_view rest(*machineInfo);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline; rest then becomes empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (!line.starts_with(key)) continue;
        std::string value = trimmed(line.substr(key.size()));
        // Only a matching pair of quotes is stripped, so "Desk iMac" in double quotes gives Desk
        // iMac. The length check keeps a lone quote character from counting as both ends of a
        // pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An empty value does not end the search; a later line with the same key can still supply
        // the name.
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

} // namespace

// Matches by substring after folding, so "Mac mini" becomes "macmini" and gives mini. Only spaces
// are removed: "mac-mini" keeps its hyphen and matches nothing. When a text holds several words,
// table order decides, not their position in the text.
std::optional<MacKind> MacKind::named(std::string_view text) {
    std::string folded = fullLowercased(text);
    std::erase(folded, ' ');
    static constexpr std::array<std::pair<std::string_view, Case>, 5> words{{
        {"macmini", mini},
        {"macbook", laptop},
        {"imac", iMac},
        {"macstudio", studio},
        {"macpro", pro},
    }};
    for (const auto& [word, kind] : words)
        if (folded.find(word) != std::string::npos) return MacKind(kind);
    return std::nullopt;
}

// The file holds the type as decimal text, so "10" gives laptop, while text that is not a whole
// number gives none. None lets detect() go on to the machine's name.
std::optional<MacKind> MacKind::ofChassis(std::string_view chassisType) {
    const std::optional<long long> type = wholeDecimal(trimmed(chassisType));
    if (!type) return std::nullopt;
    switch (*type) {
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 30:
    case 31:
    case 32:
        return MacKind(laptop); // portables
    case 13:
        return MacKind(iMac); // all in one
    case 15:
    case 16:
    case 35:
    case 36:
        return MacKind(mini); // space-saving, lunch box, mini and stick PCs
    case 3:
    case 4:
    case 5:
    case 24:
        return MacKind(studio); // desktop boxes
    case 6:
    case 7:
    case 17:
    case 23:
    case 28:
        return MacKind(pro); // towers, servers, racks, blades
    default:
        return std::nullopt;
    }
}

// A fact that is present but names no kind falls through to the next one. With a product name of
// "Model 5" and a chassis type of "9", the name matches nothing and the chassis gives laptop.
MacKind MacKind::detect(const Facts& facts) {
    if (facts.deviceTreeModel)
        if (auto kind = named(*facts.deviceTreeModel)) return *kind;
    if (facts.productName)
        if (auto kind = named(*facts.productName)) return *kind;
    if (facts.chassisType)
        if (auto kind = ofChassis(*facts.chassisType)) return *kind;
    return named(facts.hostName.value_or("")).value_or(MacKind(other));
}

MacKind::Facts MacKind::readFacts() {
    Facts facts;
    facts.deviceTreeModel = factIn(readFile("/proc/device-tree/model"));
    facts.productName = factIn(readFile("/sys/class/dmi/id/product_name"));
    facts.chassisType = factIn(readFile("/sys/class/dmi/id/chassis_type"));
    facts.hostName = prettyHostName(readFile("/etc/machine-info"));
    // The network host name is only a fallback, used when the machine-info file gives no pretty
    // name.
    if (!facts.hostName) facts.hostName = factIn(QSysInfo::machineHostName().toStdString());
    return facts;
}

MacKind MacKind::current() {
    // A function-local static is initialised once even when several threads call together, so the
    // files are read a single time and a later rename of the machine is not noticed.
    static const MacKind kind = detect(readFacts());
    return kind;
}

std::string_view MacKind::symbol() const {
    switch (value_) {
    case mini:
        return "macmini";
    case laptop:
        // The plainer laptop glyph stands in if the table has no "macbook" entry.
        return SystemGlyph::drawing("macbook") ? "macbook" : "laptopcomputer";
    case iMac:
        return "desktopcomputer";
    case studio:
        return "macstudio";
    case pro:
        return "macpro.gen3";
    case other:
        break;
    }
    return "display";
}

// --- the glyphs -------------------------------------------------------------------------------------

namespace {

using namespace GlyphArt;

IconDrawing drawingOf(std::string name, const std::vector<Layer>& layers) {
    auto built = std::make_shared<std::vector<IconLayer>>();
    for (const Layer& layer : layers) built->emplace_back(layer.paint, layer.ink, layer.opacity, layer.data);
    return IconDrawing{std::move(name), false, std::nullopt, std::move(built)};
}

// On the 18-unit grid, drawn with 1.5-unit round strokes.
const std::vector<IconDrawing>& machineGlyphs() {
    // Built on first use and never changed afterwards, so the pointers that SystemGlyph::drawing()
    // hands out into this vector stay valid until static destruction.
    static const std::vector<IconDrawing> glyphs = [] {
        std::vector<IconDrawing> all;
        // A low square box with its status light.
        all.push_back(drawingOf("macmini", {R(roundRect(2, 6.5, 16, 12.5, 2)), F(circle(4.75, 10.25, 0.75)),
                                            R(polyline({4, 14.75, 14, 14.75}))}));
        // An open laptop: the screen and the base it stands on.
        all.push_back(
            drawingOf("macbook", {R(roundRect(3.5, 3.5, 14.5, 11.75, 1.25)),
                                  R(roundRect(1.25, 13.25, 16.75, 14.75, 0.75)), R(polyline({7.75, 14, 10.25, 14}))}));
        // A screen on a foot, with its chin.
        all.push_back(drawingOf("desktopcomputer",
                                {R(roundRect(1.75, 2.25, 16.25, 12.5, 1.75)), R(polyline({1.75, 10, 16.25, 10})),
                                 R(polyline({7.5, 12.5, 7, 15.5})), R(polyline({10.5, 12.5, 11, 15.5})),
                                 R(polyline({5.5, 15.75, 12.5, 15.75}))}));
        // A tall square box with its front ports and light.
        all.push_back(drawingOf("macstudio", {R(roundRect(2.5, 5, 15.5, 14.5, 2)), R(polyline({5, 11.75, 6.5, 11.75})),
                                              R(polyline({8.5, 11.75, 10, 11.75})), F(circle(13, 11.75, 0.75))}));
        // A tower with its handles and its lattice of holes.
        std::vector<Layer> pro{R(roundRect(3.75, 3.25, 14.25, 16, 1.5)),
                               R(polyline({6, 3.25, 6, 1.5, 12, 1.5, 12, 3.25}))};
        // Nine holes in three rows of three. Columns are 2.25 units apart and each hole is 1.7
        // across, which leaves 0.55 between neighbours.
        for (double y : {6.5, 9.5, 12.5})
            for (double x : {6.75, 9.0, 11.25}) pro.push_back(F(circle(x, y, 0.85)));
        all.push_back(drawingOf("macpro.gen3", pro));
        // A laptop drawn more plainly, the name of the general symbol.
        all.push_back(drawingOf("laptopcomputer",
                                {R(roundRect(3.5, 3.5, 14.5, 11.75, 1.25)), R(polyline({1.25, 14.25, 16.75, 14.25}))}));
        // A display on a stand.
        all.push_back(drawingOf("display", {R(roundRect(1.75, 2.5, 16.25, 12.5, 1.5)), R(polyline({9, 12.5, 9, 15.25})),
                                            R(polyline({5.75, 15.5, 12.25, 15.5}))}));
        return all;
    }();
    return glyphs;
}

// A weight's stroke scale: the glyphs are drawn for medium.
double strokeScale(QFont::Weight weight) {
    // Bold (700) over medium (500) gives 1.4, so a 1.5-unit stroke becomes 2.1. Thin (100) would
    // give 0.2 and is held at 0.5 so that the lines stay visible.
    return std::clamp(static_cast<double>(weight) / static_cast<double>(QFont::Medium), 0.5, 1.8);
}

// The glyph with its strokes scaled, kept per name and weight.
const IconDrawing& weighted(const IconDrawing& drawing, QFont::Weight weight) {
    // Medium needs no scaling, so it returns the table's own drawing without taking the lock.
    if (weight == QFont::Medium) return drawing;
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, IconDrawing> kept;
    std::lock_guard guard(lock);
    // The name stands for the whole drawing in this key, so two different drawings must not share
    // a name.
    auto key = std::make_pair(drawing.name, static_cast<int>(weight));
    auto found = kept.find(key);
    if (found == kept.end()) {
        auto layers = std::make_shared<std::vector<IconLayer>>();
        for (const IconLayer& layer : drawing.layerList()) {
            IconLayer::Paint paint = layer.paint;
            // The width is scaled on a copy of the paint; the medium drawing in the table is left
            // as it was.
            paint.width *= strokeScale(weight);
            layers->emplace_back(paint, layer.color, layer.opacity, layer.data);
        }
        found = kept.emplace(key, IconDrawing{drawing.name, false, std::nullopt, std::move(layers)}).first;
    }
    // The reference outlives the lock: map nodes do not move when others are added, and no entry
    // is erased.
    return found->second;
}

} // namespace

const IconDrawing* SystemGlyph::drawing(std::string_view name) {
    const auto& glyphs = machineGlyphs();
    auto found =
        std::find_if(glyphs.begin(), glyphs.end(), [&](const IconDrawing& glyph) { return glyph.name == name; });
    return found == glyphs.end() ? nullptr : &*found;
}

// The side comes from the glyph's own size, and the frame supplies only the centre. At size 20 the
// side is 15.6, so a 20-unit frame keeps a margin of 2.2 all round.
QRectF SystemGlyph::glyphRect(const QRectF& frame) const {
    const double side = size * 0.78;
    return {frame.center().x() - side / 2, frame.center().y() - side / 2, side, side};
}

void SystemGlyph::paint(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const IconDrawing* glyph = drawing(name);
    if (!glyph) return; // an unknown symbol leaves its frame empty
    weighted(*glyph, weight).draw(painter, glyphRect(frame), foreground);
}

// Medium weight means the table's drawing is painted as it stands, without an entry in the scaled
// copies.
SystemGlyph MacIcon::glyph() const { return {std::string(kind.symbol()), size, QFont::Medium}; }

void MacIcon::paint(QPainter& painter, const QRectF& frame) const {
    glyph().paint(painter, frame, Colours::secondaryInk.color());
}

} // namespace roza
