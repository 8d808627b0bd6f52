#pragma once

// The program's own connection to the X server: Qt's, while the program runs on its X platform and
// the connection is sound; none elsewhere (Wayland, offscreen) or once the server is gone.

#include <xcb/xcb.h>

namespace roza::Xcb {

xcb_connection_t* programConnection();

} // namespace roza::Xcb
