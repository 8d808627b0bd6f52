// Another program's window over a spot of the screen, for the desktop checks on a private X server:
// a magenta window named "another program" at the place its command line gives, that the window
// manager leaves alone (override-redirect), so it stays over whatever windows come up or go full
// screen below it. It prints "ready" once the server shows it and stays until it is ended.
//   roza_cover_window <x> <y> <width> <height>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: roza_cover_window <x> <y> <width> <height>\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "roza_cover_window: no X display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {0xff00ff, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(std::atoi(argv[1])),
                      std::int16_t(std::atoi(argv[2])), std::uint16_t(std::atoi(argv[3])),
                      std::uint16_t(std::atoi(argv[4])), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    static constexpr char name[] = "another program";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    xcb_map_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);
    // Until the server goes, or the process is ended.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) std::free(event);
    xcb_disconnect(connection);
    return 0;
}
