/*
 * Holds the shadow tokens as lists of layers and sorts a token's layers by how they are painted. A
 * token is a static inside its function, built on the first call and kept from then on, so the
 * references handed out and the pointers in the catalogue stay valid. Splitting asks each layer
 * for its kind and copies it into the matching list, which leaves the shared token untouched.
 */
#include "kit/design/ShadowStyle.h"

namespace roza {

// The inset flag is tested first, so it wins over any blur: an inset layer with blur 0 is an
// inset, not a ring.
std::optional<ShadowLayer::Kind> ShadowLayer::kind() const {
    if (inset) return Kind::inset;
    if (blur == 0) return Kind::ring;
    if (blur > 0) return Kind::drop;
    return std::nullopt;
}

namespace {

constexpr double ink = 0.1222;

constexpr SRGB grey(double value, double alpha) { return {value, value, value, alpha}; }

ShadowLayer layer(double x, double y, double blur, double spread, bool inset, SRGB light, SRGB dark) {
    return ShadowLayer{x, y, blur, spread, inset, ColourToken(light, dark)};
}

} // namespace

const ShadowStyle& ShadowStyle::panel() {
    // The half-point ring is dark on light and white on dark, while the drop is dark in both.
    static const ShadowStyle style{{
        layer(0, 0, 0, 0.5, false, grey(ink, 0.06), grey(1, 0.06)),
        layer(0, 1, 2, 0, false, grey(ink, 0.04), grey(0, 0.3)),
    }};
    return style;
}

const ShadowStyle& ShadowStyle::card() {
    static const ShadowStyle style{{
        layer(0, 0, 0, 0.5, false, grey(ink, 0.08), grey(1, 0.08)),
        layer(0, 1, 2, 0, false, grey(ink, 0.05), grey(0, 0.35)),
        layer(0, 2, 6, 0, false, grey(ink, 0.05), grey(0, 0.35)),
    }};
    return style;
}

const ShadowStyle& ShadowStyle::float_() {
    static const ShadowStyle style{{
        layer(0, 0, 0, 0.5, false, grey(ink, 0.1), grey(1, 0.1)),
        layer(0, 2, 4, 0, false, grey(ink, 0.06), grey(0, 0.4)),
        layer(0, 6, 16, 0, false, grey(ink, 0.08), grey(0, 0.45)),
    }};
    return style;
}

const ShadowStyle& ShadowStyle::menu() {
    static const ShadowStyle style{{
        layer(0, 0, 0, 0.5, false, grey(ink, 0.12), grey(1, 0.12)),
        layer(0, 2, 6, 0, false, grey(ink, 0.08), grey(0, 0.45)),
        layer(0, 10, 28, 0, false, grey(ink, 0.12), grey(0, 0.5)),
    }};
    return style;
}

const ShadowStyle& ShadowStyle::modal() {
    static const ShadowStyle style{{
        layer(0, 0, 0, 0.5, false, grey(ink, 0.12), grey(1, 0.12)),
        layer(0, 4, 12, 0, false, grey(ink, 0.1), grey(0, 0.5)),
        layer(0, 24, 60, 0, false, grey(ink, 0.18), grey(0, 0.6)),
    }};
    return style;
}

const ShadowStyle& ShadowStyle::insetPressed() {
    // One layer drawn inside the shape. Its blur of 3 does not make it a drop, because it is
    // flagged inset.
    static const ShadowStyle style{{layer(0, 1, 3, 0, true, grey(0.0284, 0.25), grey(0, 0.55))}};
    return style;
}

const ShadowStyle& ShadowStyle::insetHairline() {
    static const ShadowStyle style{{layer(0, 0, 0, 0.5, true, grey(ink, 0.06), grey(1, 0.08))}};
    return style;
}

const ShadowStyle& ShadowStyle::notchPill() {
    // Light and dark get the same colours here, so this shadow does not change with the
    // appearance.
    static const ShadowStyle style{{
        layer(0, 20, 40, 0, false, grey(ink, 0.32), grey(ink, 0.32)),
        layer(0, 4, 12, 0, false, grey(ink, 0.2), grey(ink, 0.2)),
    }};
    return style;
}

const ShadowStyle& ShadowStyle::shelfPanel() {
    // The negative spread pulls the shadow in at the sides. In the first layer the shape shrinks
    // by 24 and moves down 34, so before blurring its lower edge lies 10 points below the panel.
    static const ShadowStyle style{{
        layer(0, 34, 60, -24, false, {0.0784, 0.0863, 0.1177, 0.38}, grey(0, 0.7)),
        layer(0, 10, 24, -10, false, {0.0784, 0.0863, 0.1177, 0.18}, grey(0, 0.45)),
    }};
    return style;
}

const std::vector<ShadowStyle::Entry>& ShadowStyle::catalogue() {
    // Taking these addresses builds the listed tokens if they are not built yet. The two role
    // shadows are not in the table.
    static const std::vector<Entry> table{
        {"shadow-panel", &panel()},
        {"shadow-card", &card()},
        {"shadow-float", &float_()},
        {"shadow-menu", &menu()},
        {"shadow-modal", &modal()},
        {"inset-shadow-pressed", &insetPressed()},
        {"inset-shadow-hairline", &insetHairline()},
    };
    return table;
}

ShadowLayerSplit splitShadowLayers(const ShadowStyle* shadow) {
    ShadowLayerSplit split;
    // No shadow gives three empty lists, so callers need no null test of their own.
    if (!shadow) return split;
    for (const ShadowLayer& layer : shadow->layers) {
        const auto kind = layer.kind();
        // An outside layer with a negative blur has no kind and lands in no list.
        if (!kind) continue;
        switch (*kind) {
        case ShadowLayer::Kind::ring:
            split.rings.push_back(layer);
            break;
        case ShadowLayer::Kind::drop:
            split.drops.push_back(layer);
            break;
        case ShadowLayer::Kind::inset:
            split.insets.push_back(layer);
            break;
        }
    }
    return split;
}

} // namespace roza
