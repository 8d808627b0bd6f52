#pragma once

// A moment told relative to another in words ("3 minutes ago", "in 2 days"): the largest whole unit of
// the span, in the long numeric style of ICU's relative date-time formatter for the default locale.

#include <string>

namespace roza {

// `date` and `now` in seconds since 1970. A span under a second reads as "0 seconds ago".
std::string relativeTimeText(double date, double now);

} // namespace roza
