#pragma once

// What assistive tools are told of the dialog kit's drawn controls: the tick box, the switch and the
// repeat-save side cards each read as one button with its label and value, whose default action
// does what a click does (the switch's flips without motion; a side card's picks without a sound).

class QWidget;

namespace roza::DialogAccessibility {

// Teaches the accessibility layer the kit's controls; safe to call more than once.
void install();

} // namespace roza::DialogAccessibility
