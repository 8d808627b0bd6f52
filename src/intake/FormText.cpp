/*
 * Picks out the groups of a regular expression's first match and builds form queries, formQuery
 * passing each name and value through formEncode before joining.
 */
#include "intake/FormText.h"

namespace roza {

std::optional<std::vector<std::string>> regexFirstMatchGroups(const std::optional<std::regex>& expression,
                                                              std::string_view text) {
    if (!expression) return std::nullopt;
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, *expression)) return std::nullopt;
    std::vector<std::string> groups;
    groups.reserve(match.size());
    for (const auto& group : match) groups.push_back(group.matched ? group.str() : std::string());
    return groups;
}

std::string formEncode(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so "é" (bytes C3 A9) indexes digits with 12, 3, 10 and 9 and gives "%C3%A9"; a
    // negative char would index before the table.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '*') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string formQuery(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Each pair adds at least "=", so the text is not empty after the first one and no
        // separator is missed, even for blank names.
        if (!out.empty()) out.push_back('&');
        out += formEncode(name) + "=" + formEncode(value);
    }
    return out;
}

} // namespace roza
