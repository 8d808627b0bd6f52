#pragma once

namespace roza::Probes {

// Installs the live probes the environment asks for (`ROZA_AUTOPLAY_PROBE`, `ROZA_EDGE_SCROLL_PROBE`
// set to "1") in the hooks of the window parts they drive; nothing when none is asked for.
void installFromEnvironment();

} // namespace roza::Probes
