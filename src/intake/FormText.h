#pragma once

// Small text helpers of the site readers: the groups of a regular expression's first match, and
// the form encoding of query texts.

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// The texts of the capture groups of the first match anywhere in `text`, the whole match first
// (a group that took part in no match gives an empty text); nothing when there is no expression or
// nothing matches.
std::optional<std::vector<std::string>> regexFirstMatchGroups(const std::optional<std::regex>& expression,
                                                              std::string_view text);

// Over the UTF-8 bytes: ASCII letters, digits and "-", ".", "_", "*" stay, a space becomes "+",
// every other byte "%" and two upper-case hexadecimal digits.
std::string formEncode(std::string_view text);
// Each name and value form-encoded, written "name=value", the pairs joined with "&" in order.
std::string formQuery(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace roza
