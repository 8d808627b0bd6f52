#pragma once

// The window side's part in a change of light and dark: every widget told to restyle and draw
// again, and the desktop's own switches followed while the program runs. Colour tokens resolve as
// they are drawn, so a redraw is all a view needs; views that keep colours or pictures made for one
// appearance make them again on the style change. Main thread only.

namespace roza {

class AppearanceObserver;

namespace DesktopSettings {
class Portal;
}

namespace AppearanceFollow {

// Every widget of the program restyled and drawn again, in the appearance now in force.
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
