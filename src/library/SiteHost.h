#pragma once

// The host of a text that looks like a web address, as the tag suggestions and the inspector's
// source line show it.

#include <string>
#include <string_view>

namespace roza {

// "https://" is put in front of a text that starts with neither "http://" nor "https://" (any case);
// the host of that address is taken, with a leading "www." (any case) removed. When no host can be
// read, the first piece between "/" of the text without a leading "https://" or "http://" and "www.".
// The result keeps the text's case.
std::string siteHost(std::string_view text);

} // namespace roza
