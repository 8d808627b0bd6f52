#pragma once

// The window a start shows when the copy that runs holds the single-instance socket and does not
// answer: it names that copy's process and what the person can do about it, with Try Again and Quit.

#include "kit/dialogs/Dialogs.h"

#include <chrono>
#include <string>

namespace roza::CopyNotAnswering {

// Why that copy cannot be handed over to: it is stopped, it has been silent for the wait, or it
// answered with what no copy answers (another version, or another program at its socket).
enum class Why { stopped, silent, unsound };

// The words for the copy of `name` running as process `pid`; `waited` is how long it was silent.
Dialogs::AlertText alert(const std::string& name, long long pid, Why why, std::chrono::milliseconds waited);

} // namespace roza::CopyNotAnswering
