#pragma once

// Shadow tokens, layered like a web box-shadow: each layer has an offset, a blur, a spread, an inset
// flag and a colour token of its own. A layer is a ring (outside, no blur: a hard outline of width
// spread), a drop (outside, blurred) or an inset (inside the shape); an outside layer with a negative
// blur is none of them and never drawn.

#include "kit/design/Colours.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;
class QPainterPath;

namespace roza {

struct ShadowLayer {
    enum class Kind { ring, drop, inset };

    double x = 0;      // points, positive to the right
    double y = 0;      // points, positive downwards
    double blur = 0;   // in the web sense: the drawn blur radius is half of it
    double spread = 0; // how far the shadow's shape grows beyond the casting shape
    bool inset = false;
    ColourToken color{{}, {}};

    std::optional<Kind> kind() const;
};

struct ShadowStyle {
    std::vector<ShadowLayer> layers;

    // Paints the drop layers cast by `path` filled with `fill` into a plain drawing context, each on a
    // fresh copy of its state so effects never pile up. Ring and inset layers are not drawn here.
    void drawInContext(QPainter& painter, const QPainterPath& path, const QColor& fill) const;

    // The depth ladder and the two inset effects, built once on first use.
    static const ShadowStyle& panel();
    static const ShadowStyle& card();
    static const ShadowStyle& float_(); // "shadow-float"; float is a word of the language
    static const ShadowStyle& menu();
    static const ShadowStyle& modal();
    static const ShadowStyle& insetPressed();
    static const ShadowStyle& insetHairline();
    // The two role shadows: under the notch pill and under the shelf's panel.
    static const ShadowStyle& notchPill();
    static const ShadowStyle& shelfPanel();
    // The glass notch pill's shadow: the notch pill's own.
    static const ShadowStyle& notchGlass() { return notchPill(); }

    using Entry = std::pair<std::string_view, const ShadowStyle*>;
    // The seven named tokens with their names, lightest to deepest; only the design-token sheet
    // iterates it.
    static const std::vector<Entry>& catalogue();
    static const std::vector<Entry>& named() { return catalogue(); }
};

// A shadow's layers by kind, each list in the order of the shadow's layers. The solid surface draws
// all three; the glass surface draws rings and drops only.
struct ShadowLayerSplit {
    std::vector<ShadowLayer> rings;
    std::vector<ShadowLayer> drops;
    std::vector<ShadowLayer> insets;
};

ShadowLayerSplit splitShadowLayers(const ShadowStyle* shadow);

} // namespace roza
