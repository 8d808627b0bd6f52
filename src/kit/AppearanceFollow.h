#pragma once

// The window side's part in a change of light and dark: the application's palette made again from
// the colour tokens, every widget told to restyle and draw again, and the desktop's own switches
// followed while the program runs. Colour tokens resolve as they are drawn, so a redraw is all a
// view of our own needs; what Qt's style draws (the menu row and its menus, native tooltips, a
// field's caret and selection, dialogs of the desktop's) takes the palette. Views that keep colours
// or pictures made for one appearance make them again on the style change. Main thread only.

#include "kit/design/Appearance.h"

#include <QPalette>

namespace roza {

class AppearanceObserver;

namespace DesktopSettings {
class Portal;
}

namespace AppearanceFollow {

// The palette of Qt's own drawing in an appearance, from the colour tokens: the window and menu row
// in the card colour, menus and fields on the popover, text in the primary ink, the selection in
// the primary blue.
QPalette palette(Appearance appearance);
// The colours of a window that is in front, for every window: its inactive colours are the active
// ones. A background rendering check asks for it with ROZA_SNAPSHOT_LOOK=front.
QPalette frontLook(QPalette palette);
// The application's palette for the appearance in force (Appearances::effective()), in front
// look when the run asks for it; set only where it differs.
void applyPalette();

// The application's palette made again, and every widget of the program restyled and drawn again, in the appearance now
// in force.
void restyleAll();

// From now on, each light or dark switch the desktop announces becomes the desktop's appearance
// (`Appearances::setDesktop`), and, while the program follows the desktop (no appearance of its
// own), every window and dialog takes it at once; so does what a portal silent at the start says once
// it answers. The session's portal unless another is given; the observer lives as long as the
// application.
AppearanceObserver* followDesktop();
AppearanceObserver* followDesktop(DesktopSettings::Portal& portal);

} // namespace AppearanceFollow

} // namespace roza
