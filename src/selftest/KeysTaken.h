#pragma once

// The registration trial of the hot-key checks: whether the X server refuses a key combination to
// another client, as it does while this program (or any other) holds it.

#include <string>

namespace roza::SelfTest {

// Tries the combination over an X connection of its own and gives it straight back. False for a
// text that is no accelerator, and without an X server.
bool keysTaken(const std::string& text);

} // namespace roza::SelfTest
