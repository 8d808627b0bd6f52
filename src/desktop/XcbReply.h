#pragma once

// The replies xcb hands over are the caller's to free: one holder for them, and the atom of a name.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace roza::Xcb {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* raw) { return Reply<T>(raw, &std::free); }

// The atom of `name`, made when the server has none yet; none when the server does not answer.
inline xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace roza::Xcb
