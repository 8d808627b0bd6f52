/*
 * Scans HTML bytes from left to right and pulls out tags, attributes and titles. htmlTags does the
 * walking: it finds each "<", hands the rest of the tag to readAttributes and jumps over comments,
 * scripts and styles. The meta and title functions work on the tags it returns, and the title ones
 * decode entities only in the text they have picked. Broken input makes a scan run to the end of
 * the text or step one byte on, so the loops keep moving and end.
 */
#include "intake/HTMLText.h"

#include "base/Text.h"

#include <cctype>

namespace roza {

namespace {

// The length check comes first because substr throws when the offset lies past the end.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    return at <= text.size() && startsWithIgnoringAsciiCase(text.substr(at), prefix);
}

// The offset of `needle` (lower-case) at or after `from`, ASCII case ignored.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from;
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at)
        if (asciiLowered(text[at]) == needle[0] && startsWithNoCase(text, at, needle)) return at;
    return std::string_view::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isNameChar(char c) { return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<'; }

// Reads one tag's attributes starting after its name; gives the offset past its ">".
std::size_t readAttributes(std::string_view html, std::size_t at, std::map<std::string, std::string>& out) {
    // One attribute a turn: ` class="a" hidden>` stores class as "a", then hidden with an empty
    // value, and the ">" ends the tag. A tag that is not closed ends at the end of the text.
    while (at < html.size()) {
        while (at < html.size() && (isSpace(html[at]) || html[at] == '/')) ++at;
        if (at >= html.size()) return at;
        if (html[at] == '>') return at + 1;
        std::size_t nameStart = at;
        while (at < html.size() && isNameChar(html[at])) ++at;
        if (at == nameStart) { // a stray character such as "<" or "="
            // Without this step the same character would be met again and the loop would not end.
            ++at;
            continue;
        }
        std::string name = asciiLowercased(html.substr(nameStart, at - nameStart));
        // Looked for with a second offset, so a name without "=" leaves `at` right behind the name
        // and the next word starts its own attribute.
        std::size_t look = at;
        while (look < html.size() && isSpace(html[look])) ++look;
        std::string value;
        if (look < html.size() && html[look] == '=') {
            at = look + 1;
            while (at < html.size() && isSpace(html[at])) ++at;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                const char quote = html[at];
                // A ">" inside quotes belongs to the value. A quote that does not close takes the
                // rest of the text as its value.
                const std::size_t close = html.find(quote, at + 1);
                const std::size_t stop = close == std::string_view::npos ? html.size() : close;
                value = std::string(html.substr(at + 1, stop - at - 1));
                at = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                // An unquoted value keeps its slashes: `href=/a/>` gives "/a/".
                const std::size_t start = at;
                while (at < html.size() && !isSpace(html[at]) && html[at] != '>') ++at;
                value = std::string(html.substr(start, at - start));
            }
        }
        out.emplace(std::move(name), std::move(value)); // the first of repeated attributes holds
    }
    return at;
}

// Past the end of a raw-text element (script, style) that starts at `at`.
std::size_t skipRawText(std::string_view html, std::size_t at, std::string_view name) {
    // Gives the offset of the closing "</" itself; htmlTags then meets it, reads no name before
    // the slash and steps over it. Without a closing tag the rest of the text counts as raw.
    const std::size_t close = findNoCase(html, "</" + std::string(name), at);
    return close == std::string_view::npos ? html.size() : close;
}

} // namespace

std::string decodeHTMLEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        const std::size_t semicolon = text.find(';', amp + 1);
        bool replaced = false;
        // The text between "&" and ";" may be 11 characters at most, so a lone "&" is not joined
        // to a semicolon far behind it.
        if (semicolon != std::string_view::npos && semicolon - amp <= 12) {
            std::string_view body = text.substr(amp + 1, semicolon - amp - 1);
            if (body.size() >= 2 && body[0] == '#') {
                const bool hex = body[1] == 'x' || body[1] == 'X';
                std::string_view digits = body.substr(hex ? 2 : 1);
                bool valid = !digits.empty();
                std::uint32_t value = 0;
                for (char c : digits) {
                    const int digit = std::isdigit(static_cast<unsigned char>(c))           ? c - '0'
                                      : hex && std::isxdigit(static_cast<unsigned char>(c)) ? asciiLowered(c) - 'a' + 10
                                                                                            : -1;
                    if (digit < 0) {
                        valid = false;
                        break;
                    }
                    // "&#x41;" runs 0, 4, 4 * 16 + 1 = 65, which is "A".
                    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
                    if (value > 0x10FFFF) value = 0x110000; // stays out of range without overflowing
                }
                if (valid) {
                    // Zero, the surrogates D800 to DFFF and values above 10FFFF become U+FFFD; the
                    // last two groups have no valid UTF-8 form.
                    const bool scalar = value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
                    appendUtf8(out, scalar ? static_cast<Scalar>(value) : U'\uFFFD');
                    replaced = true;
                }
            } else {
                static const std::pair<std::string_view, char> named[] = {
                    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
                for (const auto& [name, c] : named)
                    if (body == name) {
                        out.push_back(c);
                        replaced = true;
                        break;
                    }
            }
        }
        if (replaced) {
            at = semicolon + 1;
        } else {
            // Only the "&" is passed, not the text up to the semicolon, so "&x&lt;" still gives
            // "&x<".
            out.push_back('&');
            at = amp + 1;
        }
    }
    return out;
}

std::vector<HTMLTag> htmlTags(std::string_view html, std::string_view name) {
    std::vector<HTMLTag> tags;
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t open = html.find('<', at);
        if (open == std::string_view::npos) break;
        if (html.compare(open, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", open + 4);
            at = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        std::size_t nameEnd = open + 1;
        while (nameEnd < html.size() && isNameChar(html[nameEnd])) ++nameEnd;
        const std::string tagName = asciiLowercased(html.substr(open + 1, nameEnd - open - 1));
        // Closing tags such as "</p>" give an empty name, since "/" is no name character, and
        // "<!DOCTYPE" starts with no letter; both are stepped over.
        if (tagName.empty() || !std::isalpha(static_cast<unsigned char>(tagName[0]))) {
            at = open + 1;
            continue;
        }
        HTMLTag tag;
        tag.name = tagName;
        tag.end = readAttributes(html, nameEnd, tag.attributes);
        at = tag.end;
        // Only the scan position moves; tag.end keeps pointing just past the ">", where the
        // element's content starts.
        if (tagName == "script" || tagName == "style") at = skipRawText(html, at, tagName);
        if (tagName == name) tags.push_back(std::move(tag));
    }
    return tags;
}

std::optional<std::string> htmlMetaContent(std::string_view html, std::string_view key) {
    const std::string wanted = asciiLowercased(key);
    for (const auto& tag : htmlTags(html, "meta")) {
        const auto content = tag.attributes.find("content");
        if (content == tag.attributes.end()) continue;
        for (const char* attribute : {"property", "name"}) {
            const auto named = tag.attributes.find(attribute);
            if (named != tag.attributes.end() && asciiLowercased(trimmed(named->second)) == wanted)
                return content->second;
        }
    }
    return std::nullopt;
}

std::optional<std::string> htmlTitle(std::string_view html) {
    for (const auto& tag : htmlTags(html, "title")) {
        // The loop body returns in every case, so only the first title counts. Without a closing
        // tag the title runs to the end of the text.
        const std::size_t close = findNoCase(html, "</title", tag.end);
        std::string_view inner =
            html.substr(tag.end, (close == std::string_view::npos ? html.size() : close) - tag.end);
        // Decoded before the split, so white space written as an entity is already in the text
        // that words sees.
        std::string decoded = decodeHTMLEntities(inner);
        std::string single;
        for (const auto& word : words(decoded)) single += (single.empty() ? "" : " ") + word;
        if (single.empty()) return std::nullopt;
        return single;
    }
    return std::nullopt;
}

std::optional<std::string> htmlMetaTitle(std::string_view html) {
    for (const char* key : {"og:title", "twitter:title"})
        if (auto content = htmlMetaContent(html, key)) {
            std::string title = trimmed(decodeHTMLEntities(*content));
            if (!title.empty()) return title;
        }
    return std::nullopt;
}

std::optional<std::string> htmlPageTitle(std::string_view html) {
    if (auto title = htmlMetaTitle(html)) return title;
    return htmlTitle(html);
}

} // namespace roza
