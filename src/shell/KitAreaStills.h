#pragma once

// The kit stills that draw the window areas' own components (the settings' segmented control, the
// canvas's note colours, the sidebar's backup button and card). The areas sit above the kit, so the
// start hands them to the kit's still table here, each under its snapshot name.

namespace roza::KitAreaStills {

// Adds them to the table; once is enough, again changes nothing.
void install();

} // namespace roza::KitAreaStills
