#pragma once

// The replies xcb hands over are the caller's to free: one holder for them, the atom of a name and
// the plain readings of a window's properties.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace roza::Xcb {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* raw) { return Reply<T>(raw, &std::free); }

// The atom of `name`, made when the server has none yet; none when the server does not answer.
inline xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first 32-bit value of a window's property (a CARDINAL or a WINDOW), when it has one.
inline std::optional<std::uint32_t> cardinalOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
}

// A window's 8-bit property of `type` (XCB_ATOM_ANY for any) as it stands, when it has one: a
// title, or WM_CLASS's two names each ended by a zero byte.
inline std::optional<std::string> textOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type) {
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!r || r->format != 8) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       std::size_t(xcb_get_property_value_length(r.get())));
}

} // namespace roza::Xcb
