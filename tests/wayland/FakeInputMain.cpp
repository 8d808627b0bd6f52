// roza_fake_input: a person's pointer and keys for a row under KWin, through KWin's fake-input
// protocol (org_kde_kwin_fake_input, offered to every client where KWIN_WAYLAND_NO_PERMISSION_CHECKS
// is set). One request a line on standard input, each answered "done" once the compositor has had it
// (or "error: ..."):
//   move <x> <y>          the pointer to that point of the screen, in logical pixels
//   button <code> <0|1>   a button (evdev code, 272 the left) released or pressed
//   key <code> <0|1>      a key (evdev code) released or pressed
// The status is 0 at the end of the input, 1 when the compositor offers no fake input.

#include "fake-input-client.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;
uint32_t fakeInputVersion = 0;

void announced(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0) return;
    fakeInputVersion = std::min<uint32_t>(version, 4);
    fakeInput = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fakeInputVersion));
}

void withdrawn(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {announced, withdrawn};

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "roza_fake_input: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput || fakeInputVersion < 4) {
        std::fprintf(stderr, "roza_fake_input: the compositor offers no fake input (version 4)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "Roza's row", "drives the window as a person would");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string request;
        words >> request;
        double x = 0, y = 0;
        uint32_t code = 0, state = 0;
        if (request == "move" && words >> x >> y) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_double(x),
                                                            wl_fixed_from_double(y));
        } else if (request == "button" && words >> code >> state) {
            org_kde_kwin_fake_input_button(fakeInput, code, state);
        } else if (request == "key" && words >> code >> state) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, code, state);
        } else {
            std::printf("error: not a request: %s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::printf("error: the compositor went away\n");
            return 1;
        }
        std::printf("done\n");
        std::fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
