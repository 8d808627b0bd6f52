/*
 * Holds the palette as constant tokens and offers a few ways to reach them by name or in a fixed
 * order. A token has two groups of four components from 0 to 1, the last being opacity: the first
 * group puts dark ink on light surfaces, the second light ink on dark ones, called the light and
 * dark columns below. catalogue() lists the leading tokens by name, while swatchForWord,
 * filterSwatches and hueBarStops draw on the swatches. Tables hold pointers to the tokens, and
 * between() mixes two resolved colours without touching any of them.
 */
#include "kit/design/Colours.h"

#include <algorithm>

namespace roza::Colours {

// The named tokens, in catalogue order.
const ColourToken white{{1, 1, 1, 1}, {1, 1, 1, 1}};
// Black, like white, is the same in both columns, so it does not follow the appearance. Surfaces
// and text that must flip take a pair such as background and foreground instead.
const ColourToken black{{0, 0, 0, 1}, {0, 0, 0, 1}};
// In the light column the grays darken steadily from gray0 at 1 to gray12 at 0.1222. The dark
// column rises from gray1 to gray12 but starts out of step: gray0 is 0.1409, between gray2 at
// 0.1362 and gray3 at 0.1599, so a card in gray0 stands out from a gray1 background in both.
const ColourToken gray0{{1, 1, 1, 1}, {0.1409, 0.1409, 0.1409, 1}};
const ColourToken gray1{{0.9737, 0.9737, 0.9737, 1}, {0.113, 0.113, 0.113, 1}};
const ColourToken gray2{{0.9475, 0.9475, 0.9475, 1}, {0.1362, 0.1362, 0.1362, 1}};
const ColourToken gray3{{0.9215, 0.9215, 0.9215, 1}, {0.1599, 0.1599, 0.1599, 1}};
const ColourToken gray4{{0.8956, 0.8956, 0.8956, 1}, {0.1841, 0.1841, 0.1841, 1}};
const ColourToken gray5{{0.8698, 0.8698, 0.8698, 1}, {0.2089, 0.2089, 0.2089, 1}};
const ColourToken gray6{{0.8442, 0.8442, 0.8442, 1}, {0.2341, 0.2341, 0.2341, 1}};
const ColourToken gray7{{0.7934, 0.7934, 0.7934, 1}, {0.2649, 0.2649, 0.2649, 1}};
// Also the answer of swatchForWord for a word it does not know, so a change here shows there too.
const ColourToken gray8{{0.7183, 0.7183, 0.7183, 1}, {0.3017, 0.3017, 0.3017, 1}};
const ColourToken gray9{{0.5726, 0.5726, 0.5726, 1}, {0.4334, 0.4334, 0.4334, 1}};
const ColourToken gray10{{0.4165, 0.4165, 0.4165, 1}, {0.5726, 0.5726, 0.5726, 1}};
const ColourToken gray11{{0.3017, 0.3017, 0.3017, 1}, {0.7183, 0.7183, 0.7183, 1}};
const ColourToken gray12{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
// The hues carry only some of the twelve steps, with the grays' numbering kept: blue has 3 to 5
// and 9 to 11, green just 3 and 9 to 11.
const ColourToken blue3{{0.9257, 0.9485, 0.9978, 1}, {0.1142, 0.1642, 0.2868, 1}};
const ColourToken blue4{{0.8803, 0.9096, 0.9732, 1}, {0.1424, 0.1944, 0.3195, 1}};
const ColourToken blue5{{0.8354, 0.871, 0.9485, 1}, {0.1713, 0.2251, 0.3528, 1}};
const ColourToken blue9{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
// Step 10 moves away from step 9 in opposite directions: darker in the light column (red 0.2268 to
// 0.1913) and brighter in the dark one (0.2476 to 0.2634). The same holds for the red, green,
// amber and purple pairs.
const ColourToken blue10{{0.1913, 0.349, 0.8472, 1}, {0.2634, 0.4373, 0.9426, 1}};
const ColourToken blue11{{0.1867, 0.3373, 0.8055, 1}, {0.3793, 0.5461, 0.9775, 1}};
const ColourToken red3{{0.9955, 0.9315, 0.9227, 1}, {0.2692, 0.1185, 0.1042, 1}};
const ColourToken red4{{0.9698, 0.8877, 0.8764, 1}, {0.3024, 0.1483, 0.1325, 1}};
const ColourToken red5{{0.944, 0.8442, 0.8306, 1}, {0.3361, 0.1785, 0.1616, 1}};
const ColourToken red9{{0.8088, 0.1643, 0.1603, 1}, {0.83, 0.1894, 0.1792, 1}};
const ColourToken red10{{0.7596, 0.0953, 0.114, 1}, {0.8795, 0.2431, 0.222, 1}};
const ColourToken red11{{0.7312, 0.1196, 0.1249, 1}, {0.9364, 0.4037, 0.3619, 1}};
const ColourToken green3{{0.9062, 0.9674, 0.9156, 1}, {0.0816, 0.1871, 0.1072, 1}};
const ColourToken green9{{0.0196, 0.5356, 0.2428, 1}, {0.0842, 0.5598, 0.2657, 1}};
const ColourToken green10{{0, 0.4937, 0.2026, 1}, {0.1553, 0.6024, 0.306, 1}};
const ColourToken green11{{0.0751, 0.4661, 0.2198, 1}, {0.2488, 0.7574, 0.4081, 1}};
const ColourToken amber3{{0.9981, 0.9374, 0.871, 1}, {0.2214, 0.1413, 0.0371, 1}};
const ColourToken amber9{{0.61, 0.3908, 0.0516, 1}, {0.6348, 0.4139, 0.0938, 1}};
const ColourToken amber10{{0.567, 0.3507, 0, 1}, {0.6786, 0.4548, 0.1508, 1}};
const ColourToken amber11{{0.5359, 0.3404, 0.0348, 1}, {0.9407, 0.6509, 0.2727, 1}};
const ColourToken purple3{{0.9597, 0.936, 0.9921, 1}, {0.1874, 0.1272, 0.2525, 1}};
const ColourToken purple9{{0.5439, 0.3047, 0.7678, 1}, {0.5674, 0.3292, 0.794, 1}};
const ColourToken purple10{{0.5031, 0.2616, 0.7223, 1}, {0.6091, 0.372, 0.8402, 1}};
const ColourToken purple11{{0.4802, 0.2563, 0.6861, 1}, {0.7318, 0.542, 0.9384, 1}};
// The control fills start at gray3's values in both columns, then climb at different rates: hover
// is gray4 in the light column but gray6 in the dark one, since neighbouring dark grays lie closer
// together.
const ColourToken fillRest{{0.9215, 0.9215, 0.9215, 1}, {0.1599, 0.1599, 0.1599, 1}};
const ColourToken fillHover{{0.8956, 0.8956, 0.8956, 1}, {0.2341, 0.2341, 0.2341, 1}};
const ColourToken fillPressed{{0.8698, 0.8698, 0.8698, 1}, {0.2649, 0.2649, 0.2649, 1}};
// Selected and pressed differ in the light column (0.8442 against 0.8698) but share 0.2649 in the
// dark one, so there the fill alone does not tell the two states apart.
const ColourToken fillSelected{{0.8442, 0.8442, 0.8442, 1}, {0.2649, 0.2649, 0.2649, 1}};
// From here to boardStone the two columns are equal, boardGraphite excepted: these colours sit on
// a surface that stays dark, or carry their own fill, whatever the appearance.
const ColourToken hud{{0.1222, 0.1222, 0.1222, 0.94}, {0.1222, 0.1222, 0.1222, 0.94}};
const ColourToken hudForeground{{1, 1, 1, 1}, {1, 1, 1, 1}};
const ColourToken hudMuted{{1, 1, 1, 0.72}, {1, 1, 1, 0.72}};
const ColourToken hudDivider{{1, 1, 1, 0.16}, {1, 1, 1, 0.16}};
const ColourToken hudKey{{1, 1, 1, 0.16}, {1, 1, 1, 0.16}};
// The three fills are white laid over the hud colour at rising opacity. Over an opaque 0.1222 they
// come to about 0.19, 0.25 and 0.30, so drawn on a light surface they would hardly show.
const ColourToken hudFill{{1, 1, 1, 0.08}, {1, 1, 1, 0.08}};
const ColourToken hudFillHover{{1, 1, 1, 0.14}, {1, 1, 1, 0.14}};
const ColourToken hudFillPressed{{1, 1, 1, 0.2}, {1, 1, 1, 0.2}};
const ColourToken toast{{0, 0, 0, 0.7}, {0, 0, 0, 0.7}};
const ColourToken onFill{{1, 1, 1, 1}, {1, 1, 1, 1}};
// Stays dark in both columns, unlike textPrimary, which turns to 0.9345 in the dark one; it
// belongs on fills that are light in either appearance.
const ColourToken onLight{{0.1222, 0.1222, 0.1222, 1}, {0.1222, 0.1222, 0.1222, 1}};
const ColourToken boardBlue{{0.22, 0.4863, 0.8119, 1}, {0.22, 0.4863, 0.8119, 1}};
const ColourToken boardGreen{{0.2197, 0.5686, 0.2513, 1}, {0.2197, 0.5686, 0.2513, 1}};
const ColourToken boardPurple{{0.5967, 0.3724, 0.7265, 1}, {0.5967, 0.3724, 0.7265, 1}};
const ColourToken boardBrown{{0.6351, 0.431, 0.3093, 1}, {0.6351, 0.431, 0.3093, 1}};
const ColourToken boardMagenta{{0.7253, 0.3216, 0.5333, 1}, {0.7253, 0.3216, 0.5333, 1}};
const ColourToken boardRed{{0.7651, 0.3222, 0.3414, 1}, {0.7651, 0.3222, 0.3414, 1}};
const ColourToken boardOrange{{0.7345, 0.3727, 0.0153, 1}, {0.7345, 0.3727, 0.0153, 1}};
const ColourToken boardGold{{0.6275, 0.5259, 0.0274, 1}, {0.6275, 0.5259, 0.0274, 1}};
const ColourToken boardAzure{{0.1234, 0.5171, 0.7402, 1}, {0.1234, 0.5171, 0.7402, 1}};
const ColourToken boardTeal{{0.0249, 0.5568, 0.5569, 1}, {0.0249, 0.5568, 0.5569, 1}};
const ColourToken boardEmerald{{0.019, 0.5646, 0.3884, 1}, {0.019, 0.5646, 0.3884, 1}};
const ColourToken boardVermilion{{0.7619, 0.3371, 0.223, 1}, {0.7619, 0.3371, 0.223, 1}};
const ColourToken boardLime{{0.4899, 0.5766, 0.046, 1}, {0.4899, 0.5766, 0.046, 1}};
const ColourToken boardOcean{{0.0053, 0.5377, 0.6757, 1}, {0.0053, 0.5377, 0.6757, 1}};
const ColourToken boardViolet{{0.4742, 0.4157, 0.7999, 1}, {0.4742, 0.4157, 0.7999, 1}};
// The one board colour with two values: at 0.3473 it would be close to the dark column's surfaces,
// so that column lifts it to about 0.5.
const ColourToken boardGraphite{{0.3473, 0.3473, 0.3176, 1}, {0.5048, 0.505, 0.4733, 1}};
const ColourToken boardStone{{0.5375, 0.5249, 0.4947, 1}, {0.5375, 0.5249, 0.4947, 1}};
const ColourToken divider{{0.1222, 0.1222, 0.1222, 0.06}, {1, 1, 1, 0.07}};
// Differs from divider only in the dark column, 0.08 against 0.07, so swapping one for the other
// changes nothing in the light appearance and is easy to miss.
const ColourToken hairline{{0.1222, 0.1222, 0.1222, 0.06}, {1, 1, 1, 0.08}};
// The dark column needs far more opacity, 0.55 against 0.25, because darkening a surface that is
// already dark shows less.
const ColourToken scrim{{0.0284, 0.0284, 0.0284, 0.25}, {0, 0, 0, 0.55}};
// ring and sidebarRing repeat these numbers, so a change to the focus colour has to be made in all
// three.
const ColourToken focusRing{{0.0284, 0.0284, 0.0284, 0.28}, {1, 1, 1, 0.32}};
const ColourToken warningMeter{{0.7572, 0.4794, 0, 1}, {0.907, 0.6307, 0.235, 1}};
// The three text levels repeat gray12, gray11 and gray10, in that order. The values are written
// out, not taken from the grays, so editing a gray leaves the text as it was.
const ColourToken textPrimary{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken textSecondary{{0.3017, 0.3017, 0.3017, 1}, {0.7183, 0.7183, 0.7183, 1}};
const ColourToken textTertiary{{0.4165, 0.4165, 0.4165, 1}, {0.5726, 0.5726, 0.5726, 1}};
// Background and foreground repeat gray1 and gray12, the widest contrast the numbered steps 1 to
// 12 give in the dark column.
const ColourToken background{{0.9737, 0.9737, 0.9737, 1}, {0.113, 0.113, 0.113, 1}};
const ColourToken foreground{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken card{{1, 1, 1, 1}, {0.1409, 0.1409, 0.1409, 1}};
const ColourToken cardForeground{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken popover{{1, 1, 1, 1}, {0.1409, 0.1409, 0.1409, 1}};
const ColourToken popoverForeground{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
// The same numbers as blue9, written out again. sidebarPrimary, menuTickFill, bubbleFill,
// focusEdge, selectionBlue and swatchBlue repeat them as well, so a new primary blue means
// changing every one of these.
const ColourToken primary{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
const ColourToken primaryForeground{{1, 1, 1, 1}, {1, 1, 1, 1}};
const ColourToken secondary{{0.9215, 0.9215, 0.9215, 1}, {0.1599, 0.1599, 0.1599, 1}};
const ColourToken secondaryForeground{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken muted{{0.9215, 0.9215, 0.9215, 1}, {0.1599, 0.1599, 0.1599, 1}};
const ColourToken mutedForeground{{0.3017, 0.3017, 0.3017, 1}, {0.7183, 0.7183, 0.7183, 1}};
// One gray step beyond secondary and muted, which share gray3's values: 0.8956 against 0.9215 in
// the light column, 0.1841 against 0.1599 in the dark one. border and input use this same step.
const ColourToken accent{{0.8956, 0.8956, 0.8956, 1}, {0.1841, 0.1841, 0.1841, 1}};
const ColourToken accentForeground{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken destructive{{0.8088, 0.1643, 0.1603, 1}, {0.83, 0.1894, 0.1792, 1}};
const ColourToken destructiveForeground{{1, 1, 1, 1}, {1, 1, 1, 1}};
const ColourToken border{{0.8956, 0.8956, 0.8956, 1}, {0.1841, 0.1841, 0.1841, 1}};
const ColourToken input{{0.8956, 0.8956, 0.8956, 1}, {0.1841, 0.1841, 0.1841, 1}};
const ColourToken ring{{0.0284, 0.0284, 0.0284, 0.28}, {1, 1, 1, 0.32}};
// Mixes two steps, gray3 in the light column and gray5 in the dark one, so it is darker than the
// background at 0.9737 but lighter than the background at 0.113.
const ColourToken sidebar{{0.9215, 0.9215, 0.9215, 1}, {0.2089, 0.2089, 0.2089, 1}};
const ColourToken sidebarForeground{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken sidebarPrimary{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
const ColourToken sidebarPrimaryForeground{{1, 1, 1, 1}, {1, 1, 1, 1}};
// Contrasts with the sidebar in opposite directions: lighter than it in the light column (1 over
// 0.9215), darker in the dark one (0.113 over 0.2089).
const ColourToken sidebarAccent{{1, 1, 1, 1}, {0.113, 0.113, 0.113, 1}};
const ColourToken sidebarAccentForeground{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken sidebarBorder{{0.9215, 0.9215, 0.9215, 1}, {0.1599, 0.1599, 0.1599, 1}};
// The last token that catalogue() lists. Those below can be reached only by identifier or, for the
// swatches, through the functions at the end.
const ColourToken sidebarRing{{0.0284, 0.0284, 0.0284, 0.28}, {1, 1, 1, 0.32}};

// Text and glyph inks.
const ColourToken primaryInk{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
// Not the same as textSecondary: this is gray9's pair, 0.5726 and 0.4334, with less contrast than
// gray11's 0.3017 and 0.7183. The same goes for mutedInk beside mutedForeground.
const ColourToken secondaryInk{{0.5726, 0.5726, 0.5726, 1}, {0.4334, 0.4334, 0.4334, 1}};
const ColourToken mutedInk{{0.5726, 0.5726, 0.5726, 1}, {0.4334, 0.4334, 0.4334, 1}};
const ColourToken fieldText{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken onDarkText{{1, 1, 1, 1}, {1, 1, 1, 1}};
// Dark in both columns, so it needs a light fill behind it in the dark appearance as well.
const ColourToken countInk{{0.1222, 0.1222, 0.1222, 1}, {0.1222, 0.1222, 0.1222, 1}};
const ColourToken bubbleText{{1, 1, 1, 1}, {1, 1, 1, 1}};
const ColourToken deleteMark{{0.7312, 0.1196, 0.1249, 1}, {0.9364, 0.4037, 0.3619, 1}};
const ColourToken stuckLineDark{{1, 1, 1, 0.72}, {1, 1, 1, 0.72}};
const ColourToken addressGlyph{{0.7183, 0.7183, 0.7183, 1}, {0.3017, 0.3017, 0.3017, 1}};
const ColourToken secureScheme{{0.0751, 0.4661, 0.2198, 1}, {0.2488, 0.7574, 0.4081, 1}};
const ColourToken menuTickInk{{1, 1, 1, 1}, {1, 1, 1, 1}};

// Fills of controls and rows.
const ColourToken fieldFill{{0.8698, 0.8698, 0.8698, 1}, {0.2649, 0.2649, 0.2649, 1}};
// Translucent black in one column and translucent white in the other, so a hover darkens a light
// row and lightens a dark one whatever lies beneath. Over the background it gives about 0.925 from
// 0.9737, and 0.166 from 0.113. The next three tokens share these values.
const ColourToken rowHover{{0, 0, 0, 0.05}, {1, 1, 1, 0.06}};
const ColourToken chatRowHover{{0, 0, 0, 0.05}, {1, 1, 1, 0.06}};
const ColourToken railHover{{0, 0, 0, 0.05}, {1, 1, 1, 0.06}};
const ColourToken glideHighlight{{0, 0, 0, 0.05}, {1, 1, 1, 0.06}};
const ColourToken menuTickFill{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
const ColourToken facePickerCell{{1, 1, 1, 1}, {0.113, 0.113, 0.113, 1}};
const ColourToken fitPillTrack{{0.8956, 0.8956, 0.8956, 0.6}, {1, 1, 1, 0.12}};
// With inverseText this swaps the usual roles: the fill takes the foreground's values, and the
// text is white on the dark fill and 0.113 on the light one. Changing just one of the pair can
// lose the contrast.
const ColourToken inverseFill{{0.1222, 0.1222, 0.1222, 1}, {0.9345, 0.9345, 0.9345, 1}};
const ColourToken inverseText{{1, 1, 1, 1}, {0.113, 0.113, 0.113, 1}};
const ColourToken bubbleFill{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
const ColourToken settingsCard{{0.9737, 0.9737, 0.9737, 1}, {0.113, 0.113, 0.113, 1}};
// The pane is lighter than the cards on it in both columns: 1 against 0.9737, and 0.1409 against
// 0.113. The cards thus read as sunken, not raised.
const ColourToken settingsPane{{1, 1, 1, 1}, {0.1409, 0.1409, 0.1409, 1}};
const ColourToken toastAlert{{0.9843, 0.1725, 0.2116, 1}, {0.9843, 0.1725, 0.2116, 1}};

// Strokes, edges and gradients.
const ColourToken glassStroke{{0.7934, 0.7934, 0.7934, 1}, {0.2649, 0.2649, 0.2649, 1}};
const ColourToken glassEdge{{0.8442, 0.8442, 0.8442, 1}, {0.2341, 0.2341, 0.2341, 1}};
const ColourToken focusEdge{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
// Starting from a card's colour, this darkens in the light column (1 to 0.9737) and lightens in
// the dark one (0.1409 to 0.1841), as the card is already white in the first.
const ColourToken raisedHover{{0.9737, 0.9737, 0.9737, 1}, {0.1841, 0.1841, 0.1841, 1}};
// Twice the opacity of hairline in both columns, 0.12 and 0.16 against 0.06 and 0.08.
const ColourToken panelHairline{{0.1222, 0.1222, 0.1222, 0.12}, {1, 1, 1, 0.16}};
const ColourToken menuDivider{{0.1222, 0.1222, 0.1222, 0.06}, {1, 1, 1, 0.08}};
const ColourToken menuCardBorder{{0, 0, 0, 0.08}, {1, 1, 1, 0.12}};
const ColourToken flyoutFieldEdge{{0, 0, 0, 0.04}, {1, 1, 1, 0.06}};
const ColourToken frameLine{{0, 0, 0, 0.06}, {1, 1, 1, 0.08}};
// The light column has opacity 0, so the highlight draws nothing there; in the dark one it runs
// from 0.16 at this end to 0.05 at the other.
const ColourToken glassHighlightTop{{1, 1, 1, 0}, {1, 1, 1, 0.16}};
const ColourToken glassHighlightBottom{{1, 1, 1, 0}, {1, 1, 1, 0.05}};
const ColourToken iconSheenTop{{1, 1, 1, 0}, {1, 1, 1, 0.34}};
// Turns from a white end to a black end in the dark column, so the sheen lightens one side of an
// icon and shades the other. Both ends are clear in the light column.
const ColourToken iconSheenBottom{{1, 1, 1, 0}, {0, 0, 0, 0.16}};

// Veils, scrims and frost.
const ColourToken backgroundVeil{{0.9737, 0.9737, 0.9737, 0.9}, {0.113, 0.113, 0.113, 0.9}};
const ColourToken closeOnPicture{{0, 0, 0, 0.28}, {0, 0, 0, 0.28}};
const ColourToken dropOverlayFill{{1, 1, 1, 0.7}, {0.1409, 0.1409, 0.1409, 0.7}};
const ColourToken frostInk{{0.1222, 0.1222, 0.1222, 1}, {0, 0, 0, 1}};
const ColourToken darkFrostTint{{0.1989, 0.1989, 0.1989, 0.35}, {0.1989, 0.1989, 0.1989, 0.35}};

// Menu and palette cards.
const ColourToken menuCard{{1, 1, 1, 1}, {0.104, 0.104, 0.104, 0.62}};
// Shares menuCard's dark value, but lets 28% of what lies behind show through in the light column,
// where menuCard is opaque.
const ColourToken paletteCard{{1, 1, 1, 0.72}, {0.104, 0.104, 0.104, 0.62}};
const ColourToken panelRule{{0.1222, 0.1222, 0.1222, 0.06}, {1, 1, 1, 0.08}};

// Cards and pictures.
const ColourToken overPictureWhite{{1, 1, 1, 1}, {1, 1, 1, 1}};
const ColourToken cardWell{{0.8956, 0.8956, 0.8956, 1}, {0.1841, 0.1841, 0.1841, 1}};
const ColourToken iconTile{{1, 1, 1, 1}, {0.113, 0.113, 0.113, 1}};
const ColourToken playDisc{{0.9488, 0.9488, 0.9488, 0.85}, {0.9488, 0.9488, 0.9488, 0.8}};
const ColourToken pickVeil{{1, 1, 1, 0.55}, {1, 1, 1, 0.55}};
const ColourToken pictureScrim{{0, 0, 0, 0.4}, {0, 0, 0, 0.4}};
const ColourToken selectionBlue{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
// The three sweep tokens have the same values as the three shine tokens below, each a separate
// copy to keep in step if the two effects are to match.
const ColourToken sweepCyan{{0.1451, 0.754, 0.9038, 0.16}, {0.1451, 0.754, 0.9038, 0.16}};
const ColourToken sweepViolet{{0.409, 0.3785, 0.9459, 0.16}, {0.409, 0.3785, 0.9459, 0.16}};
const ColourToken sweepMagenta{{0.8135, 0.2198, 0.7866, 0.14}, {0.8135, 0.2198, 0.7866, 0.14}};
const ColourToken stackCardFill{{1, 1, 1, 0.9}, {0.1792, 0.1792, 0.1792, 0.94}};
const ColourToken stackCardEdge{{0.1222, 0.1222, 0.1222, 0.12}, {1, 1, 1, 0.16}};
const ColourToken skeletonTile{{0.9215, 0.9215, 0.9215, 1}, {0.1599, 0.1599, 0.1599, 1}};
const ColourToken skeletonShimmer{{1, 1, 1, 0.55}, {1, 1, 1, 0.55}};
const ColourToken pickedCheck{{1, 1, 1, 1}, {1, 1, 1, 1}};
const ColourToken shineCyan{{0.1451, 0.754, 0.9038, 0.16}, {0.1451, 0.754, 0.9038, 0.16}};
const ColourToken shineViolet{{0.409, 0.3785, 0.9459, 0.16}, {0.409, 0.3785, 0.9459, 0.16}};
const ColourToken shineMagenta{{0.8135, 0.2198, 0.7866, 0.14}, {0.8135, 0.2198, 0.7866, 0.14}};

// Canvas, full view and tiles.
const ColourToken paperWhite{{1, 1, 1, 1}, {0.113, 0.113, 0.113, 1}};
const ColourToken tileFill{{0.9737, 0.9737, 0.9737, 1}, {0.1599, 0.1599, 0.1599, 1}};
const ColourToken stageBackground{{0.9215, 0.9215, 0.9215, 1}, {0.2089, 0.2089, 0.2089, 1}};
const ColourToken backdropDots{{0, 0, 0, 0.045}, {1, 1, 1, 0.035}};
const ColourToken mediaFrameLine{{0, 0, 0, 0.06}, {1, 1, 1, 0.08}};

// Drop box and notch pill.
const ColourToken dropPillBody{{0.0784, 0.0784, 0.0784, 0.96}, {0.0784, 0.0784, 0.0784, 0.96}};
// The whole pill group is alike in both columns: its body stays near black, so its edge, text and
// buttons can be white at different opacities in either appearance.
const ColourToken dropPillEdge{{1, 1, 1, 0.08}, {1, 1, 1, 0.08}};
const ColourToken dropPillText{{1, 1, 1, 0.92}, {1, 1, 1, 0.92}};
const ColourToken dropPillMuted{{1, 1, 1, 0.6}, {1, 1, 1, 0.6}};
const ColourToken dropPillButton{{1, 1, 1, 0.1}, {1, 1, 1, 0.1}};
const ColourToken dropPillButtonHover{{1, 1, 1, 0.16}, {1, 1, 1, 0.16}};
const ColourToken dropPillRing{{1, 1, 1, 0.18}, {1, 1, 1, 0.18}};
const ColourToken dropPillRingSoft{{1, 1, 1, 0.06}, {1, 1, 1, 0.06}};
const ColourToken dropPillWell{{0.1503, 0.1503, 0.1503, 1}, {0.1503, 0.1503, 0.1503, 1}};

// Shelf.
const ColourToken shelfBorder{{0.1098, 0.1137, 0.1294, 0.08}, {1, 1, 1, 0.12}};
const ColourToken shelfText{{0.2314, 0.2431, 0.2706, 1}, {0.8863, 0.8902, 0.9059, 1}};
// shelfText's colour at 0.7 opacity; shelfRingTrack uses it again at 0.18. A change of the shelf's
// text colour has to reach all three.
const ColourToken shelfMutedText{{0.2314, 0.2431, 0.2706, 0.7}, {0.8863, 0.8902, 0.9059, 0.7}};
const ColourToken shelfStrongInk{{0.1098, 0.1137, 0.1294, 1}, {1, 1, 1, 1}};
const ColourToken shelfLabel{{0.1222, 0.1222, 0.1222, 0.95}, {1, 1, 1, 0.95}};
const ColourToken shelfTitle{{0.1222, 0.1222, 0.1222, 0.95}, {1, 1, 1, 0.92}};
const ColourToken shelfButtonFill{{0.1098, 0.1137, 0.1294, 0.08}, {1, 1, 1, 0.12}};
const ColourToken shelfButtonHover{{0.1098, 0.1137, 0.1294, 0.13}, {1, 1, 1, 0.18}};
const ColourToken shelfPictureEdge{{1, 1, 1, 0.75}, {1, 1, 1, 0.14}};
const ColourToken shelfPictureFill{{0.9737, 0.9737, 0.9737, 0.55}, {0.0706, 0.0706, 0.0784, 0.52}};
const ColourToken shelfShade{{0, 0, 0, 0.06}, {1, 1, 1, 0.1}};
const ColourToken shelfGlowEdge{{1, 1, 1, 0.95}, {0.7451, 0.8039, 1, 0.55}};
// The glow's shadow and fill are shelfRing's blue at lower opacity, 0.35 and 0.08 in the light
// column, 0.4 and 0.12 in the dark one.
const ColourToken shelfGlowShadow{{0.2275, 0.4274, 0.9412, 0.35}, {0.4196, 0.5765, 1, 0.4}};
const ColourToken shelfGlowFill{{0.2275, 0.4274, 0.9412, 0.08}, {0.4196, 0.5765, 1, 0.12}};
const ColourToken shelfRing{{0.2275, 0.4274, 0.9412, 1}, {0.4196, 0.5765, 1, 1}};
const ColourToken shelfRingTrack{{0.2314, 0.2431, 0.2706, 0.18}, {0.8863, 0.8902, 0.9059, 0.18}};

// Web page, address bar and link view.
const ColourToken addressField{{0.8442, 0.8442, 0.8442, 1}, {0.113, 0.113, 0.113, 1}};
// The active field moves away from the resting one by column: darker in the light one (0.8442 to
// 0.7934), lighter in the dark one (0.113 to 0.1362).
const ColourToken addressFieldActive{{0.7934, 0.7934, 0.7934, 1}, {0.1362, 0.1362, 0.1362, 1}};
const ColourToken linkButton{{1, 1, 1, 1}, {0.2649, 0.2649, 0.2649, 1}};
const ColourToken linkButtonHover{{0.9475, 0.9475, 0.9475, 1}, {0.3017, 0.3017, 0.3017, 1}};
const ColourToken linkHeaderFill{{0.9215, 0.9215, 0.9215, 1}, {0.2089, 0.2089, 0.2089, 1}};
const ColourToken pageScrollThumb{{0.4982, 0.4982, 0.4982, 0.35}, {0.4982, 0.4982, 0.4982, 0.35}};
// Hovering changes only the opacity, 0.35 to 0.55. The mid gray is alike in both columns and shows
// on light and dark pages, whose colours need not follow the app's.
const ColourToken pageScrollThumbHover{{0.4982, 0.4982, 0.4982, 0.55}, {0.4982, 0.4982, 0.4982, 0.55}};

// Theme previews of the settings.
const ColourToken themeDarkBase{{0.0588, 0.0588, 0.0588, 1}, {0.0588, 0.0588, 0.0588, 1}};
// A preview of a theme has to look the same whichever theme is in use, so both columns of the dark
// and light preview tokens are equal.
const ColourToken themeDarkStrip{{0.1695, 0.1695, 0.1695, 1}, {0.1695, 0.1695, 0.1695, 1}};
const ColourToken themeDarkSquare{{0.2189, 0.2189, 0.2189, 1}, {0.2189, 0.2189, 0.2189, 1}};
const ColourToken themeLightBase{{0.9098, 0.9098, 0.9098, 1}, {0.9098, 0.9098, 0.9098, 1}};
const ColourToken themeLightStrip{{0.949, 0.949, 0.949, 1}, {0.949, 0.949, 0.949, 1}};
const ColourToken themeLightSquare{{1, 1, 1, 1}, {1, 1, 1, 1}};

// Welcome flow.
const ColourToken welcomeTitle{{0, 0, 0, 1}, {1, 1, 1, 1}};
// This token, welcomeTertiary and welcomeMuted repeat gray11, gray10 and gray9, each fainter
// against the background than the one before.
const ColourToken welcomeSecondary{{0.3017, 0.3017, 0.3017, 1}, {0.7183, 0.7183, 0.7183, 1}};
const ColourToken welcomeTertiary{{0.4165, 0.4165, 0.4165, 1}, {0.5726, 0.5726, 0.5726, 1}};
const ColourToken welcomeMuted{{0.5726, 0.5726, 0.5726, 1}, {0.4334, 0.4334, 0.4334, 1}};
const ColourToken welcomeGlyph{{0.5726, 0.5726, 0.5726, 1}, {0.4334, 0.4334, 0.4334, 1}};
const ColourToken welcomeGranted{{0.0751, 0.4661, 0.2198, 1}, {0.2488, 0.7574, 0.4081, 1}};

// Scroll thumbs.
const ColourToken scrollThumb{{0, 0, 0, 0.4}, {1, 1, 1, 0.4}};

// Swatches.
const ColourToken swatchBlack{{0.0861, 0.0861, 0.0861, 1}, {0.0861, 0.0861, 0.0861, 1}};
// The one swatch whose columns differ; the other swatches look the same in both appearances.
const ColourToken swatchBlue{{0.2268, 0.3932, 0.8947, 1}, {0.2476, 0.4184, 0.922, 1}};
const ColourToken swatchBrown{{0.4817, 0.275, 0.1176, 1}, {0.4817, 0.275, 0.1176, 1}};
// Used as a hue bar stop but absent from chipWords(), so swatchForWord("cyan") gives gray8 rather
// than this.
const ColourToken swatchCyan{{0.0713, 0.7967, 0.96, 1}, {0.0713, 0.7967, 0.96, 1}};
const ColourToken swatchGreen{{0.1851, 0.6249, 0.2387, 1}, {0.1851, 0.6249, 0.2387, 1}};
const ColourToken swatchGrey{{0.5607, 0.5607, 0.5607, 1}, {0.5607, 0.5607, 0.5607, 1}};
const ColourToken swatchOrange{{0.9137, 0.4497, 0, 1}, {0.9137, 0.4497, 0, 1}};
const ColourToken swatchPink{{0.8367, 0.2396, 0.6849, 1}, {0.8367, 0.2396, 0.6849, 1}};
const ColourToken swatchPurple{{0.4245, 0.1779, 0.7872, 1}, {0.4245, 0.1779, 0.7872, 1}};
const ColourToken swatchRed{{0.8311, 0.0337, 0.1415, 1}, {0.8311, 0.0337, 0.1415, 1}};
const ColourToken swatchWhite{{0.9606, 0.9606, 0.9606, 1}, {0.9606, 0.9606, 0.9606, 1}};
const ColourToken swatchYellow{{0.9228, 0.7856, 0.1938, 1}, {0.9228, 0.7856, 0.1938, 1}};

// Note colours.
const ColourToken noteBlue{{0.7718, 0.9066, 0.9836, 1}, {0.7718, 0.9066, 0.9836, 1}};
const ColourToken noteGold{{0.9888, 0.8781, 0.724, 1}, {0.9888, 0.8781, 0.724, 1}};
const ColourToken noteGreen{{0.7805, 0.9426, 0.8424, 1}, {0.7805, 0.9426, 0.8424, 1}};
// Fixed dark ink, because the note colours stay pale in both columns; an ink that turned light in
// the dark appearance would vanish on them.
const ColourToken noteInk{{0.1222, 0.1222, 0.1222, 1}, {0.1222, 0.1222, 0.1222, 1}};
const ColourToken noteMagenta{{0.9912, 0.8328, 0.8992, 1}, {0.9912, 0.8328, 0.8992, 1}};
const ColourToken noteOrange{{0.9928, 0.8509, 0.7652, 1}, {0.9928, 0.8509, 0.7652, 1}};
const ColourToken notePaper{{0.9741, 0.9601, 0.9264, 1}, {0.9741, 0.9601, 0.9264, 1}};

// Moves each channel and the opacity in a straight line from one colour to the other. Colour is
// not weighted by opacity: halfway from clear black to opaque white is mid gray at half opacity,
// not half-clear white. To fade a colour in or out without a tint, give both ends the same red,
// green and blue.
QColor between(const QColor& from, const QColor& to, double t) {
    // Without the clamp a t beyond the ends would overshoot: from 0.5 to 1 at t = 1.2 gives 1.1.
    // With it, -0.3 yields `from` and 1.2 yields `to`.
    const double k = std::clamp(t, 0.0, 1.0);
    QColor mixed;
    // Opacity 0.2 going to 0.8 at k = 0.25 becomes 0.2 + 0.6 * 0.25 = 0.35, and the other three
    // channels follow the same sum.
    mixed.setRgbF(from.redF() + (to.redF() - from.redF()) * k, from.greenF() + (to.greenF() - from.greenF()) * k,
                  from.blueF() + (to.blueF() - from.blueF()) * k, from.alphaF() + (to.alphaF() - from.alphaF()) * k);
    return mixed;
}

// The order here is the order callers see. Nothing ties this list to the definitions above, so a
// new named token needs both its definition and an entry, its name in lower case with hyphens:
// fillHover becomes "fill-hover".
const std::vector<ColourEntry>& catalogue() {
    // Built on the first call and kept for the program's life, so references to it stay good. It
    // stores only addresses of the tokens, never copies of their values.
    static const std::vector<ColourEntry> table{
        {"white", &white},
        {"black", &black},
        {"gray-0", &gray0},
        {"gray-1", &gray1},
        {"gray-2", &gray2},
        {"gray-3", &gray3},
        {"gray-4", &gray4},
        {"gray-5", &gray5},
        {"gray-6", &gray6},
        {"gray-7", &gray7},
        {"gray-8", &gray8},
        {"gray-9", &gray9},
        {"gray-10", &gray10},
        {"gray-11", &gray11},
        {"gray-12", &gray12},
        {"blue-3", &blue3},
        {"blue-4", &blue4},
        {"blue-5", &blue5},
        {"blue-9", &blue9},
        {"blue-10", &blue10},
        {"blue-11", &blue11},
        {"red-3", &red3},
        {"red-4", &red4},
        {"red-5", &red5},
        {"red-9", &red9},
        {"red-10", &red10},
        {"red-11", &red11},
        {"green-3", &green3},
        {"green-9", &green9},
        {"green-10", &green10},
        {"green-11", &green11},
        {"amber-3", &amber3},
        {"amber-9", &amber9},
        {"amber-10", &amber10},
        {"amber-11", &amber11},
        {"purple-3", &purple3},
        {"purple-9", &purple9},
        {"purple-10", &purple10},
        {"purple-11", &purple11},
        {"fill-rest", &fillRest},
        {"fill-hover", &fillHover},
        {"fill-pressed", &fillPressed},
        {"fill-selected", &fillSelected},
        {"hud", &hud},
        {"hud-foreground", &hudForeground},
        {"hud-muted", &hudMuted},
        {"hud-divider", &hudDivider},
        {"hud-key", &hudKey},
        {"hud-fill", &hudFill},
        {"hud-fill-hover", &hudFillHover},
        {"hud-fill-pressed", &hudFillPressed},
        {"toast", &toast},
        {"on-fill", &onFill},
        {"on-light", &onLight},
        {"board-blue", &boardBlue},
        {"board-green", &boardGreen},
        {"board-purple", &boardPurple},
        {"board-brown", &boardBrown},
        {"board-magenta", &boardMagenta},
        {"board-red", &boardRed},
        {"board-orange", &boardOrange},
        {"board-gold", &boardGold},
        {"board-azure", &boardAzure},
        {"board-teal", &boardTeal},
        {"board-emerald", &boardEmerald},
        {"board-vermilion", &boardVermilion},
        {"board-lime", &boardLime},
        {"board-ocean", &boardOcean},
        {"board-violet", &boardViolet},
        {"board-graphite", &boardGraphite},
        {"board-stone", &boardStone},
        {"divider", &divider},
        {"hairline", &hairline},
        {"scrim", &scrim},
        {"focus-ring", &focusRing},
        {"warning-meter", &warningMeter},
        {"text-primary", &textPrimary},
        {"text-secondary", &textSecondary},
        {"text-tertiary", &textTertiary},
        {"background", &background},
        {"foreground", &foreground},
        {"card", &card},
        {"card-foreground", &cardForeground},
        {"popover", &popover},
        {"popover-foreground", &popoverForeground},
        {"primary", &primary},
        {"primary-foreground", &primaryForeground},
        {"secondary", &secondary},
        {"secondary-foreground", &secondaryForeground},
        {"muted", &muted},
        {"muted-foreground", &mutedForeground},
        {"accent", &accent},
        {"accent-foreground", &accentForeground},
        {"destructive", &destructive},
        {"destructive-foreground", &destructiveForeground},
        {"border", &border},
        {"input", &input},
        {"ring", &ring},
        {"sidebar", &sidebar},
        {"sidebar-foreground", &sidebarForeground},
        {"sidebar-primary", &sidebarPrimary},
        {"sidebar-primary-foreground", &sidebarPrimaryForeground},
        {"sidebar-accent", &sidebarAccent},
        {"sidebar-accent-foreground", &sidebarAccentForeground},
        {"sidebar-border", &sidebarBorder},
        {"sidebar-ring", &sidebarRing},
    };
    return table;
}

namespace {

// The words a colour chip can carry, matched to swatches. Both swatchForWord and filterSwatches
// read this one list, so a word added here is known to both, and its place here sets its place in
// the filter.
const std::vector<std::pair<std::string_view, const ColourToken*>>& chipWords() {
    // The views point at string literals and the pointers at namespace constants, both of which
    // last as long as the program, so nothing here needs owning.
    static const std::vector<std::pair<std::string_view, const ColourToken*>> words{
        {"blue", &swatchBlue},     {"purple", &swatchPurple}, {"pink", &swatchPink},   {"red", &swatchRed},
        {"orange", &swatchOrange}, {"yellow", &swatchYellow}, {"green", &swatchGreen}, {"brown", &swatchBrown},
        {"grey", &swatchGrey},     {"black", &swatchBlack},   {"white", &swatchWhite},
    };
    return words;
}

} // namespace

// Compares whole words with case counting: "grey" finds swatchGrey, while "Grey", "gray" and an
// empty word fall through to gray8. The result refers to a lasting token, so callers may keep its
// address.
const ColourToken& swatchForWord(std::string_view word) {
    // A straight scan is enough for eleven short words, and as no word appears twice, the first
    // match is the only one.
    for (const auto& [name, token] : chipWords())
        if (name == word) return *token;
    // The fallback is a token that differs between the columns and is not one of the chip
    // swatches, so an unknown word still gets something to draw and no caller has to deal with a
    // missing result.
    return gray8;
}

// The chip words without white, ten in all, in the same order. White is left out only here:
// swatchForWord("white") still finds its swatch.
const std::vector<std::pair<std::string_view, const ColourToken*>>& filterSwatches() {
    // The lambda runs once, on the first call, so the filtering is not repeated and later calls
    // return the same vector.
    static const std::vector<std::pair<std::string_view, const ColourToken*>> table = [] {
        std::vector<std::pair<std::string_view, const ColourToken*>> words;
        for (const auto& entry : chipWords())
            if (entry.first != "white") words.push_back(entry);
        return words;
    }();
    return table;
}

// The stops in drawing order round the hues. Red stands at both ends so that the bar closes on the
// colour it began with; nine stops therefore make eight spans. Brown, grey, black and white have
// no place on it.
const std::vector<const ColourToken*>& hueBarStops() {
    static const std::vector<const ColourToken*> stops{&swatchRed,    &swatchOrange, &swatchYellow,
                                                       &swatchGreen,  &swatchCyan,   &swatchBlue,
                                                       &swatchPurple, &swatchPink,   &swatchRed};
    return stops;
}

} // namespace roza::Colours
