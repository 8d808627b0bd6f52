#pragma once

// Colour tokens: every colour the interface paints. A token holds one colour for the light
// appearance and one for the dark, and answers with the one in force each time it is drawn, so an
// appearance change recolours everything on its next paint without rebuilding anything. Tokens with
// equal values are still separate objects; views use the one their place names.

#include "kit/design/Appearance.h"

#include <QColor>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// An sRGB colour with alpha, each component 0 to 1.
struct SRGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const SRGB&, const SRGB&) = default;
    QColor qcolor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }
};

class ColourToken {
public:
    constexpr ColourToken(SRGB light, SRGB dark) : light_(light), dark_(dark) {}

    const SRGB& light() const { return light_; }
    const SRGB& dark() const { return dark_; }

    // The value for an appearance's best match between light and dark; light when there is none.
    const SRGB& resolve(std::optional<Appearance> bestMatch) const {
        return bestMatch == Appearance::dark ? dark_ : light_;
    }
    // The colour in the appearance in force on this thread (Appearances::current()).
    QColor color() const { return resolve(Appearances::current()).qcolor(); }
    QColor color(Appearance appearance) const { return resolve(appearance).qcolor(); }

private:
    SRGB light_;
    SRGB dark_;
};

using ColourEntry = std::pair<std::string_view, const ColourToken*>;

namespace Colours {

// The named tokens, in catalogue order.
extern const ColourToken white;
extern const ColourToken black;
extern const ColourToken gray0;
extern const ColourToken gray1;
extern const ColourToken gray2;
extern const ColourToken gray3;
extern const ColourToken gray4;
extern const ColourToken gray5;
extern const ColourToken gray6;
extern const ColourToken gray7;
extern const ColourToken gray8;
extern const ColourToken gray9;
extern const ColourToken gray10;
extern const ColourToken gray11;
extern const ColourToken gray12;
extern const ColourToken blue3;
extern const ColourToken blue4;
extern const ColourToken blue5;
extern const ColourToken blue9;
extern const ColourToken blue10;
extern const ColourToken blue11;
extern const ColourToken red3;
extern const ColourToken red4;
extern const ColourToken red5;
extern const ColourToken red9;
extern const ColourToken red10;
extern const ColourToken red11;
extern const ColourToken green3;
extern const ColourToken green9;
extern const ColourToken green10;
extern const ColourToken green11;
extern const ColourToken amber3;
extern const ColourToken amber9;
extern const ColourToken amber10;
extern const ColourToken amber11;
extern const ColourToken purple3;
extern const ColourToken purple9;
extern const ColourToken purple10;
extern const ColourToken purple11;
extern const ColourToken fillRest;
extern const ColourToken fillHover;
extern const ColourToken fillPressed;
extern const ColourToken fillSelected;
extern const ColourToken hud;
extern const ColourToken hudForeground;
extern const ColourToken hudMuted;
extern const ColourToken hudDivider;
extern const ColourToken hudKey;
extern const ColourToken hudFill;
extern const ColourToken hudFillHover;
extern const ColourToken hudFillPressed;
extern const ColourToken toast;
extern const ColourToken onFill;
extern const ColourToken onLight;
extern const ColourToken boardBlue;
extern const ColourToken boardGreen;
extern const ColourToken boardPurple;
extern const ColourToken boardBrown;
extern const ColourToken boardMagenta;
extern const ColourToken boardRed;
extern const ColourToken boardOrange;
extern const ColourToken boardGold;
extern const ColourToken boardAzure;
extern const ColourToken boardTeal;
extern const ColourToken boardEmerald;
extern const ColourToken boardVermilion;
extern const ColourToken boardLime;
extern const ColourToken boardOcean;
extern const ColourToken boardViolet;
extern const ColourToken boardGraphite;
extern const ColourToken boardStone;
extern const ColourToken divider;
extern const ColourToken hairline;
extern const ColourToken scrim;
extern const ColourToken focusRing;
extern const ColourToken warningMeter;
extern const ColourToken textPrimary;
extern const ColourToken textSecondary;
extern const ColourToken textTertiary;
extern const ColourToken background;
extern const ColourToken foreground;
extern const ColourToken card;
extern const ColourToken cardForeground;
extern const ColourToken popover;
extern const ColourToken popoverForeground;
extern const ColourToken primary;
extern const ColourToken primaryForeground;
extern const ColourToken secondary;
extern const ColourToken secondaryForeground;
extern const ColourToken muted;
extern const ColourToken mutedForeground;
extern const ColourToken accent;
extern const ColourToken accentForeground;
extern const ColourToken destructive;
extern const ColourToken destructiveForeground;
extern const ColourToken border;
extern const ColourToken input;
extern const ColourToken ring;
extern const ColourToken sidebar;
extern const ColourToken sidebarForeground;
extern const ColourToken sidebarPrimary;
extern const ColourToken sidebarPrimaryForeground;
extern const ColourToken sidebarAccent;
extern const ColourToken sidebarAccentForeground;
extern const ColourToken sidebarBorder;
extern const ColourToken sidebarRing;

// Text and glyph inks.
extern const ColourToken primaryInk;
extern const ColourToken secondaryInk;
extern const ColourToken mutedInk;
extern const ColourToken fieldText;
extern const ColourToken onDarkText;
extern const ColourToken countInk;
extern const ColourToken bubbleText;
extern const ColourToken deleteMark;
extern const ColourToken stuckLineDark;
extern const ColourToken addressGlyph;
extern const ColourToken secureScheme;
extern const ColourToken menuTickInk;

// Fills of controls and rows.
extern const ColourToken fieldFill;
extern const ColourToken rowHover;
extern const ColourToken chatRowHover;
extern const ColourToken railHover;
extern const ColourToken glideHighlight; // the gliding rows' plate
extern const ColourToken menuTickFill;
extern const ColourToken facePickerCell;
extern const ColourToken fitPillTrack;
extern const ColourToken inverseFill;
extern const ColourToken inverseText;
extern const ColourToken bubbleFill;
extern const ColourToken settingsCard;
extern const ColourToken settingsPane;
extern const ColourToken toastAlert;

// Strokes, edges and gradients.
extern const ColourToken glassStroke;
extern const ColourToken glassEdge;
extern const ColourToken focusEdge;
extern const ColourToken raisedHover;
extern const ColourToken panelHairline;
extern const ColourToken menuDivider;
extern const ColourToken menuCardBorder;
extern const ColourToken flyoutFieldEdge;
extern const ColourToken frameLine;
extern const ColourToken glassHighlightTop;
extern const ColourToken glassHighlightBottom;
extern const ColourToken iconSheenTop;
extern const ColourToken iconSheenBottom;

// Veils, scrims and frost.
extern const ColourToken backgroundVeil;
extern const ColourToken closeOnPicture;
extern const ColourToken dropOverlayFill;
extern const ColourToken frostInk;
extern const ColourToken darkFrostTint;

// Menu and palette cards.
extern const ColourToken menuCard;
extern const ColourToken paletteCard;
// The hairline of panels and the palette card's divider.
extern const ColourToken panelRule;

// Cards and pictures.
extern const ColourToken overPictureWhite;
extern const ColourToken cardWell;
extern const ColourToken iconTile;
extern const ColourToken playDisc;
extern const ColourToken pickVeil;
extern const ColourToken pictureScrim;
extern const ColourToken selectionBlue;
extern const ColourToken sweepCyan;
extern const ColourToken sweepViolet;
extern const ColourToken sweepMagenta;
extern const ColourToken stackCardFill;
// The hairline edge of stacked picture cards.
extern const ColourToken stackCardEdge;
extern const ColourToken skeletonTile;
extern const ColourToken skeletonShimmer;
// Unnamed tokens of the cards: the check on a picked icon tile and the stops of the waiting shimmer.
extern const ColourToken pickedCheck;
extern const ColourToken shineCyan;
extern const ColourToken shineViolet;
extern const ColourToken shineMagenta;

// Canvas, full view and tiles.
extern const ColourToken paperWhite;
extern const ColourToken tileFill;
extern const ColourToken stageBackground;
extern const ColourToken backdropDots;
// The 1-point line round the media of the full canvas.
extern const ColourToken mediaFrameLine;

// Drop box and notch pill.
extern const ColourToken dropPillBody;
extern const ColourToken dropPillEdge;
extern const ColourToken dropPillText;
extern const ColourToken dropPillMuted;
extern const ColourToken dropPillButton;
extern const ColourToken dropPillButtonHover;
extern const ColourToken dropPillRing;
extern const ColourToken dropPillRingSoft;
extern const ColourToken dropPillWell;

// Shelf.
extern const ColourToken shelfBorder;
extern const ColourToken shelfText;
extern const ColourToken shelfMutedText;
extern const ColourToken shelfStrongInk;
extern const ColourToken shelfLabel;
extern const ColourToken shelfTitle;
extern const ColourToken shelfButtonFill;
extern const ColourToken shelfButtonHover;
extern const ColourToken shelfPictureEdge;
extern const ColourToken shelfPictureFill;
extern const ColourToken shelfShade;
extern const ColourToken shelfGlowEdge;
extern const ColourToken shelfGlowShadow;
extern const ColourToken shelfGlowFill;
extern const ColourToken shelfRing;
extern const ColourToken shelfRingTrack;

// Web page, address bar and link view.
extern const ColourToken addressField;
extern const ColourToken addressFieldActive;
extern const ColourToken linkButton;
extern const ColourToken linkButtonHover;
extern const ColourToken linkHeaderFill;
extern const ColourToken pageScrollThumb;
extern const ColourToken pageScrollThumbHover;

// Theme previews of the settings.
extern const ColourToken themeDarkBase;
extern const ColourToken themeDarkStrip;
extern const ColourToken themeDarkSquare;
extern const ColourToken themeLightBase;
extern const ColourToken themeLightStrip;
extern const ColourToken themeLightSquare;

// Welcome flow.
extern const ColourToken welcomeTitle;
extern const ColourToken welcomeSecondary;
extern const ColourToken welcomeTertiary;
extern const ColourToken welcomeMuted;
extern const ColourToken welcomeGlyph;
extern const ColourToken welcomeGranted;

// Scroll thumbs.
extern const ColourToken scrollThumb;

// Swatches.
extern const ColourToken swatchBlack;
extern const ColourToken swatchBlue;
extern const ColourToken swatchBrown;
extern const ColourToken swatchCyan;
extern const ColourToken swatchGreen;
extern const ColourToken swatchGrey;
extern const ColourToken swatchOrange;
extern const ColourToken swatchPink;
extern const ColourToken swatchPurple;
extern const ColourToken swatchRed;
extern const ColourToken swatchWhite;
extern const ColourToken swatchYellow;

// Note colours.
extern const ColourToken noteBlue;
extern const ColourToken noteGold;
extern const ColourToken noteGreen;
extern const ColourToken noteInk;
extern const ColourToken noteMagenta;
extern const ColourToken noteOrange;
extern const ColourToken notePaper;

// Other names that views use for the tokens above: the same objects, not copies.
inline const ColourToken& alertRed = toastAlert;
inline const ColourToken& scrollKnob = scrollThumb;
// The notch pill's names for the drop pill tokens.
inline const ColourToken& notchGlassTint = dropPillBody;
inline const ColourToken& notchGlassEdge = dropPillEdge;
inline const ColourToken& dropPillSubtext = dropPillMuted;
inline const ColourToken& dropPillHover = dropPillButton;
inline const ColourToken& dropPillSwatchEdge = dropPillRing;
inline const ColourToken& dropPillThumbBack = dropPillWell;
inline const ColourToken& dropPillThumbEdge = dropPillRingSoft;

// The 106 named tokens with their names, in order; only the design-token sheet iterates it.
// The colour `t` of the way from `from` to `to` (0 gives `from`, 1 `to`), every channel and the
// opacity alike; `t` is held within 0 and 1.
QColor between(const QColor& from, const QColor& to, double t);

const std::vector<ColourEntry>& catalogue();
// The same table under the sheet's name for it.
inline const std::vector<ColourEntry>& named() { return catalogue(); }

// The swatch of a search colour chip's word (exact, case-sensitive), gray8 for any other word.
const ColourToken& swatchForWord(std::string_view word);
// The filter panel's colour words with their swatches: every swatch word but "white".
const std::vector<std::pair<std::string_view, const ColourToken*>>& filterSwatches();
// The hue bar's stops, in order: red, orange, yellow, green, cyan, blue, purple, pink, red.
const std::vector<const ColourToken*>& hueBarStops();

} // namespace Colours

} // namespace roza
