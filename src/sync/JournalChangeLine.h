#pragma once

// Reading one change line of this machine's journal straight from its text. A line in exactly the
// layout our own writer gives (compact, keys in its order, texts and numbers as it writes them) is
// read without a JSON tree in between; a line that departs from it in any way (another layout, a
// case it rarely writes, a number or text the general reader treats its own way, bytes that are not
// UTF-8) gives nothing, and is left to the general reader, which reads it as before.

#include "records/SyncChange.h"

#include <optional>
#include <string_view>

namespace roza {

// The change the line holds, the same as the general reader makes of it; nothing when the line is
// not in our writer's layout.
std::optional<SyncChange> readWrittenChangeLine(std::string_view line);

} // namespace roza
