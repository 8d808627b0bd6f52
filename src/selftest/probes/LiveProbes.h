#pragma once

namespace roza::Probes {

// Installs the live probes the environment asks for (`ROZA_AUTOPLAY_PROBE`, `ROZA_EDGE_SCROLL_PROBE`
// set to "1") in the hooks of the window parts they drive; nothing when none is asked for. The
// toolbar and Move to board snapshot runs go into the snapshot dispatcher's hooks on every start; the
// scroll probe (`ROZA_SCROLL_REPORT` set and not empty), or else the Wayland check
// (`ROZA_WAYLAND_CHECK` set to "1"), or else the desktop check (`ROZA_DESKTOP_CHECK` set to "1"), into
// the launch's last step, and the speed probe's run
// (`ROZA_SPEED_REPORT`) into the launch's own step.
void installFromEnvironment();

} // namespace roza::Probes
