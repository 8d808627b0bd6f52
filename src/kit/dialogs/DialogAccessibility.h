#pragma once

// What assistive tools are told of the dialog kit's drawn controls: the tick box and the switch each
// read as one check box with its label, its checked state and its value in words, toggled as a click
// flips it (the switch without motion); the repeat-save side cards as buttons with their label and
// value, whose press picks without a sound.

class QWidget;

namespace roza::DialogAccessibility {

// Teaches the accessibility layer the kit's controls; safe to call more than once.
void install();

} // namespace roza::DialogAccessibility
