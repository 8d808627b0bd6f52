#pragma once

// The window a start shows when the copy that runs holds the single-instance socket and does not
// answer: it names that copy's process and what the person can do about it, with Try Again and Quit.

#include "kit/dialogs/Dialogs.h"

#include <chrono>
#include <string>

namespace roza::CopyNotAnswering {

// The words for the copy of `name` running as process `pid`, either stopped or silent for `waited`.
Dialogs::AlertText alert(const std::string& name, long long pid, bool stopped, std::chrono::milliseconds waited);

} // namespace roza::CopyNotAnswering
